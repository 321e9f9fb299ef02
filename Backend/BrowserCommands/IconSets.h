// Icon files built from a folder of PNG images named by their sizes: a Mac .icns from
// the parts ("icon_16x16.png" ... "icon_512x512@2x.png") anywhere in the folder, or
// from an .iconset folder. The icon file is written beside the folder.
#pragma once

#include <string>

namespace od {

class ODBContextManager;

/// The largest icon family built from parts, in bytes.
inline constexpr std::size_t kLargestIconFamily = 2048000;

/// kind 0: "<folder>.icns" from the parts; 1: a Windows .ico (not available here: an
/// alert says so); 2: an .iconset folder's "<name>.icns" from its parts. Alerts tell of
/// a folder without parts and of kind 2 without the .iconset extension. True when an
/// icon file was written.
bool createIconSetFromFolder(ODBContextManager* context, const std::string& folderPath, int kind);

}  // namespace od
