// The image window's slice files and slice covers: save the slices to a slice file, open
// one in their place, copy them as an HTML image map, and cover the picture with slices
// of one size. The context menu offers them with the slice tool; the Image menu's Slices
// submenu always.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QMenuBar;

namespace od {

class ODImageDocumentWindowController;

/// Writes the window's slices to the file; false (told) when it was not written.
bool saveImageWindowSlices(ODImageDocumentWindowController& window, const std::string& path);
/// Replaces the view's slices by the file's (one undo step each); the number taken.
std::int64_t openImageWindowSlices(ODImageDocumentWindowController& window, const std::string& path);

bool performSliceAction(ODImageDocumentWindowController& window, std::string_view action);

/// The Image menu's Slices submenu.
void addSliceMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);

}  // namespace od
