// The image windows' floating palettes as the Window menu shows and hides them: the
// information palette shows the image of the window that is main.
#pragma once

#include <functional>
#include <memory>

class QMenuBar;

namespace od {

class ODImageDocumentDataBridge;
class ODImageDocumentWindowController;

/// Adds the Window menu with "Information" (action "toggleInfoPalette:") and "Toolbox"
/// (action "showToolboxPalette:"), each checked while its palette shows; each shows or
/// hides its palette for the window the function answers.
void addWindowMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);
/// Shows the information palette with the window's image, hung under the window.
void showInfoPaletteForWindow(ODImageDocumentWindowController& window);
/// Whether the information palette shows.
bool infoPaletteShown();
/// Shows the information palette for the window, or hides it.
void setInfoPaletteShown(ODImageDocumentWindowController& window, bool shown);
/// The window became main: a shown information palette takes its image.
void aimInfoPaletteAtWindow(ODImageDocumentWindowController& window);
/// Whether the toolbox shows.
bool toolboxShown();
/// Shows the toolbox bound to the window's image (placed 4 points right of the window's
/// top-right corner the first time, where it has no place of its own), or hides it.
void setToolboxShown(ODImageDocumentWindowController& window, bool shown);
/// The window became main: a shown toolbox follows its image.
void aimToolboxAtWindow(ODImageDocumentWindowController& window);

}  // namespace od

#include <optional>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageView;

// ---- The inspector palettes: position, overview, detail ---------------------------------

enum class ODInspectorPalette { position, overview, detail, slices, text };
bool inspectorPaletteShown(ODInspectorPalette which);
/// Shows the palette following the window's image and view, or hides it letting go.
void setInspectorPaletteShown(ODImageDocumentWindowController& window, ODInspectorPalette which, bool shown);
/// The window became main: the shown inspector palettes follow it.
void aimInspectorPalettesAtWindow(ODImageDocumentWindowController& window);
/// The pointer at a view point of the image view, or gone: the position and detail
/// palettes show the image pixel under it ((-1, -1) outside the image).
void inspectorPalettesPointerAt(ODImageView& view, std::optional<CGPoint> viewPoint);
/// The image pixel under a view point; (-1, -1) outside the image.
CGPoint inspectorImagePoint(const ODImageView& view, CGPoint viewPoint);
void positionPaletteSelection(CGSize size);
void positionPaletteSelectionMode(bool on);
void positionPaletteRectangleSelection(bool on);
/// Red, green, blue, alpha in 0...1; null clears the colour.
void positionPaletteColor(const CGFloat* rgba);
void positionPaletteAngle(double degrees);
/// The view's current slice or slice list changed: a shown slice palette follows.
void slicePaletteFollowView(ODImageDocumentWindowController& window);
/// The palettes bound to a tool follow the window's current tool: the text tool shows
/// the text palette, the red-eye tool the red-eye palette over the image; another tool
/// hides them.
void toolPalettesFollowTool(ODImageDocumentWindowController& window);
/// The slice palette shows following the window of the image (the toolbox's double
/// click on the slice tool); nothing when no window shows the image.
void showSlicePaletteForImage(const std::shared_ptr<ODImageDocumentDataBridge>& data);

}  // namespace od

#include <optional>
#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

// ---- The palettes as a group ----------------------------------------------------------------

/// Whether a group operation acts: hiding unless the window is main with no special
/// mode on, showing only then; force acts always.
bool palettesGroupActs(bool hiding, bool force, bool isMain, bool specialMode);
/// The point of a "{x, y}" text (the stored brush palette position); none for another.
std::optional<CGPoint> pointFromText(const std::string& text);

/// The palettes let go of the window's image and hide for a while (unless the window is
/// main with no special mode on, or forced); the ones shown come back with
/// showAgainPalettes.
void temporaryHidePalettes(ODImageDocumentWindowController& window, bool force = false);
inline void forceHidePalettes(ODImageDocumentWindowController& window) { temporaryHidePalettes(window, true); }
/// The palettes hidden for a while come back with this window's image (only for the
/// main window with no special mode on, unless forced), the toolbox beside the window.
void showAgainPalettes(ODImageDocumentWindowController& window, bool force = false);
inline void forceShowPalettes(ODImageDocumentWindowController& window) { showAgainPalettes(window, true); }
/// The toolbox 4 points right of the window's top-right corner (when it follows the
/// main window).
void alignPalettes(ODImageDocumentWindowController& window);
/// The brush palette of the current tool shows (at "ODBrushPalettePosition" when
/// stored), the one of another tool hides.
void showBrushPalette(ODImageDocumentWindowController& window);
/// The window's image follows its tool with the tool-bound palettes while it is main.
void followToolWithPalettes(ODImageDocumentWindowController& window);

}  // namespace od
