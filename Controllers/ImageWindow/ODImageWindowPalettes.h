// The image windows' floating palettes as the Window menu shows and hides them: the
// information palette shows the image of the window that is main.
#pragma once

#include <functional>

class QMenuBar;

namespace od {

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
