// The layers palette as the image windows use it: each window owns the controller of its
// image's layers and hands it to the palette while it is main (not for the channel or
// mask view of another image); Window > Layers shows and hides the palette.
#pragma once

#include <functional>

#include "Controllers/ImageWindow/ODLayerCommandRules.h"

class QMenu;

namespace od {

class ODImageDocumentWindowController;
class ODLayerArrayController;

/// The window's layer array controller, made on first use and owned by the window.
ODLayerArrayController* layerArrayControllerOf(ODImageDocumentWindowController& window);
/// The rows selected in the window's layers palette; empty while the palette shows
/// another image or none.
ODLayerIndexes layerPaletteSelection(ODImageDocumentWindowController& window);
bool layerPaletteShown();
/// Shows the palette with the window's layers (without the checks of following the
/// main window), or hides it letting go.
void setLayerPaletteShown(ODImageDocumentWindowController& window, bool shown);
/// The window became main or its palettes came back: a shown palette follows its layers
/// when it has no master image, else shows none. The first window shows the palette
/// when it was shown at the last quit.
void aimLayerPaletteAtWindow(ODImageDocumentWindowController& window);
/// The palette lets go of the window's layers and hides for a while.
void temporaryHideLayerPalette(ODImageDocumentWindowController& window);
/// The palette hidden for a while shows again with the window's layers.
void showAgainLayerPalette(ODImageDocumentWindowController& window);
/// Adds the checkable "Layers" item (action "toggleLayerObjectsPalette:").
void addLayerPaletteMenuItem(QMenu* windowMenu, std::function<ODImageDocumentWindowController*()> currentWindow);

}  // namespace od
