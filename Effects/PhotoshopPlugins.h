// The process-wide list of scanned Photoshop-compatible plug-ins, from which the
// filter, acquire and export menus are built and by whose menu command numbers the
// plug-ins are found. Such plug-ins are macOS code bundles: no Linux build of the
// program can load one, so the scan finds none and the list is empty.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace od {

/// A scanned plug-in, known by the resource type of its kind ('8BFM' filters, '8BAM'
/// acquire, '8BEM' export modules).
class ODPhotoShopPlugin {
 public:
  explicit ODPhotoShopPlugin(std::uint32_t resourceType) : resourceType_(resourceType) {}
  std::uint32_t resourceType() const { return resourceType_; }

 private:
  std::uint32_t resourceType_;
};
using PhotoshopPluginList = std::vector<std::shared_ptr<ODPhotoShopPlugin>>;

/// Scans the plug-in folders and builds the list (empty on Linux); a list left from
/// before is released first.
void scanPhotoshopPlugins();
/// Releases the list; there is none until the next scan.
void releasePhotoshopPluginList();
/// The list of the last scan; null before a scan and after the release.
const PhotoshopPluginList* photoshopPluginList();
/// Calls the block with each plug-in of the list whose resource type is the one given, in
/// the list's order, until the block sets its stop flag.
void enumeratePluginFiltersOfType(std::uint32_t resourceType,
                                  const std::function<void(const ODPhotoShopPlugin& plugin, bool* stop)>& block);

}  // namespace od
