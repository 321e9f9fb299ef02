// The process-wide list of scanned Photoshop-compatible plug-ins, from which the
// filter, acquire and export menus are built and by whose menu command numbers the
// plug-ins are found. Such plug-ins are macOS code bundles: no Linux build of the
// program can load one, so the scan finds none and the list is empty.
#pragma once

#include <memory>
#include <vector>

namespace od {

class ODPhotoShopPlugin;
using PhotoshopPluginList = std::vector<std::shared_ptr<ODPhotoShopPlugin>>;

/// Scans the plug-in folders and builds the list (empty on Linux); a list left from
/// before is released first.
void scanPhotoshopPlugins();
/// Releases the list; there is none until the next scan.
void releasePhotoshopPluginList();
/// The list of the last scan; null before a scan and after the release.
const PhotoshopPluginList* photoshopPluginList();

}  // namespace od
