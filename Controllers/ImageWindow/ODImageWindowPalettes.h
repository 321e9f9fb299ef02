// The image windows' floating palettes as the Window menu shows and hides them: the
// information palette shows the image of the window that is main.
#pragma once

#include <functional>

class QMenuBar;

namespace od {

class ODImageDocumentWindowController;

/// Adds the Window menu with "Information" (action "toggleInfoPalette:"), checked while
/// the palette shows; it shows or hides the palette for the window the function answers.
void addWindowMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);
/// Shows the information palette with the window's image, hung under the window.
void showInfoPaletteForWindow(ODImageDocumentWindowController& window);
/// Whether the information palette shows.
bool infoPaletteShown();
/// Shows the information palette for the window, or hides it.
void setInfoPaletteShown(ODImageDocumentWindowController& window, bool shown);
/// The window became main: a shown information palette takes its image.
void aimInfoPaletteAtWindow(ODImageDocumentWindowController& window);

}  // namespace od
