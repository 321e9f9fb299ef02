// Image window commands on the whole picture or its selection that other windows do not
// offer: stamping the capture date and time into the picture, growing or shrinking the
// selection by offsets, a new image from the selection (through the clipboard), and the
// picture as a folder's custom icon.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Quartz/CoreGraphics.h"

class QMenuBar;

namespace od {

class ODImageDocumentWindowController;

/// The stamp's box in image pixels (origin at the bottom left) for a text measured
/// measuredWidth x height: the box is measuredWidth + 1 wide (2 for a text of at most one
/// pixel), at offsets xo, yo from the corner of the position (0 top left, 1 bottom left,
/// 2 top right, 3 bottom right; any other at the origin).
CGRect dateStampRect(std::int64_t position, std::int64_t xo, std::int64_t yo, std::int64_t imageWidth,
                     std::int64_t imageHeight, double measuredWidth, double height);
/// The type size in image pixels for a size in points of the printed picture.
double dateStampFontSize(double points, double horizontalDpi);

/// Stamps the capture date (and time, by the options) into the picture with undo; false
/// when the image has no capture date (nothing drawn).
bool insertCaptureDateTime(ODImageDocumentWindowController& window);
/// The picture as the custom icon of the folder or file; false (told) when not set.
bool setImageWindowFolderIcon(ODImageDocumentWindowController& window, const std::string& path);

bool performPictureCommandAction(ODImageDocumentWindowController& window, std::string_view action);

/// The Image and Edit menus' items of these commands.
void addPictureCommandMenus(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);

}  // namespace od
