// The image window's animation and text objects palettes: Window > Animation and
// Window > Text Objects show and hide them; while shown they follow the main window's
// film and texts and send their commands to it.
#pragma once

#include <functional>

class QMenu;

namespace od {

class ODImageDocumentWindowController;

/// Adds "Animation" ("showGIFAnimationPalette:") and "Text Objects"
/// ("showTextObjectsPalette:"), each checked while its palette shows.
void addFilmAndTextPaletteCommands(QMenu* menu, std::function<ODImageDocumentWindowController*()> currentWindow);
bool gifAnimationPaletteShown();
/// Hides a shown animation palette; otherwise shows it with the window's film, first
/// offering to convert a picture without frames (Cancel leaves the palette hidden).
void toggleGIFAnimationPalette(ODImageDocumentWindowController& window);
bool textObjectsPaletteShown();
/// With the text tool current shows the palette with the window's texts; otherwise
/// hides it.
void toggleTextObjectsPalette(ODImageDocumentWindowController& window);
/// The window became main: the shown palettes follow its film and texts.
void aimFilmAndTextPalettesAtWindow(ODImageDocumentWindowController& window);
/// With the other palettes: both let go of the window's film and texts and hide for a
/// while; the ones hidden so come back following the window.
void temporaryHideFilmAndTextPalettes();
void showFilmAndTextPalettesAgain(ODImageDocumentWindowController& window);

}  // namespace od
