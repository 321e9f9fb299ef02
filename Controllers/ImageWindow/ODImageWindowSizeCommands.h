// The image window's size commands: each runs its dialog over the window and, after OK,
// hands the result to the document (scale, pixel count, canvas, resolution, margins) or
// to the window's zoom (display sizes). The Image menu and the View menu's display-size
// items call them.
#pragma once

#include <functional>

class QMenuBar;

namespace od {

class ODImageDocumentWindowController;

/// Each answers whether the dialog ended with OK (the margins dialog: whether it was shown).
bool pictureSizeScale(ODImageDocumentWindowController& window, bool usingLastValues);
bool pictureSizeScaleToPixelCount(ODImageDocumentWindowController& window);
bool pictureCanvasSize(ODImageDocumentWindowController& window);
bool pictureResolution(ODImageDocumentWindowController& window);
/// Shown as a child window of the image window; OK changes the margins and closes it.
bool bordertrimize(ODImageDocumentWindowController& window);
bool zoomAtProportional(ODImageDocumentWindowController& window);
bool zoomAtNonProportional(ODImageDocumentWindowController& window);

/// Adds the Image menu (tag 700) with the size commands, and the display-size items to
/// the View menu (tag 600) when the bar has one; both act on the window the function
/// answers and are enabled while it shows an image.
void addImageSizeMenus(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);

}  // namespace od
