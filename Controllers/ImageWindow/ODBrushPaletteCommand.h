// The Window menu's "Brush Palette": shows the palette of the window's brush tool (the
// soft brush and the five retouching brushes) at the place the brush palettes share.
#pragma once

#include <functional>

class QMenu;

namespace od {

class ODImageDocumentWindowController;

/// Adds "Brush Palette" (action "showBrushPalette:"), enabled while the window the
/// function answers has a brush tool (28 to 33) as its tool.
void addBrushPaletteCommand(QMenu* menu, std::function<ODImageDocumentWindowController*()> currentWindow);

}  // namespace od
