// The image window's size commands: each runs its dialog over the window and, after OK,
// hands the result to the document (scale, pixel count, canvas, resolution, margins) or
// to the window's zoom (display sizes). The Image menu and the View menu's display-size
// items call them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "Platform/Quartz/CoreGraphics.h"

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

// ---- Size, crop, border and colour-swap commands -------------------------------------

/// The texts' shift after a canvas change by (dw, dh) anchored at position p (0 to 8,
/// three per row): none, half (truncated toward zero) or all of the change per axis;
/// nothing for another position.
void canvasTextShift(std::int64_t position, std::int64_t dw, std::int64_t dh, std::int64_t* x, std::int64_t* y);

/// What the scale dialog left for a scale with the last values.
struct ODScaleLastValues {
  /// 0 width in pixels, 1 width in percent, 2 height in pixels, 3 height in percent.
  std::int64_t item = 0;
  double widthPercent = 0, heightPercent = 0;
  std::int64_t widthPixel = 0, heightPixel = 0;
  bool proportional = false;
};
/// The target size on an image of width W and height H: the percentages when one was
/// edited last (and the width's is above 0), else the pixels; proportional keeps the
/// other side in the image's ratio. Each side at least one pixel, as the dialog holds it.
CGSize scaleWithLastValuesDimensions(const ODScaleLastValues& last, std::int64_t width, std::int64_t height);
/// The stored last values.
ODScaleLastValues storedScaleLastValues();
/// The window's image's last-values target size.
void getScaleWithLastValuesDimensions(ODImageDocumentWindowController& window, double* width, double* height);

/// The crop presets: size1 and size2 of each action (0 : 0 is 1 : square root of 2);
/// false for an action that is none.
bool cropPresetForAction(std::string_view action, std::int32_t* size1, std::int32_t* size2);

/// Runs a size, crop, border or colour-swap command; false for an action that is none.
bool performSizeAction(ODImageDocumentWindowController& window, std::string_view action, std::int64_t tag);

/// The modeless dialogs the window holds while they are open (null when closed).
class ODWindowController;
ODWindowController* findAndReplaceColorsDialog(ODImageDocumentWindowController& window);
ODWindowController* bordertrimizeDialog(ODImageDocumentWindowController& window);
ODWindowController* swapColorsDialog(ODImageDocumentWindowController& window);

/// Adds the Image menu (tag 700) with the size commands, and the display-size items to
/// the View menu (tag 600) when the bar has one; both act on the window the function
/// answers and are enabled while it shows an image.
void addImageSizeMenus(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);

}  // namespace od
