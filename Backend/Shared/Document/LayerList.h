// The document's layer list as the layer commands see it: whether the image is
// layered, the current layer, new layers (empty, from the selection, merged), unique
// names, moving layers with undo, cropping layers to the canvas, and the text objects.
// The bridge inserts the layers made here into its own observed array.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionMoveLayer = 103;
inline constexpr SInt16 kUndoActionCropLayersToCanvas = 104;

bool isDocOneLayerImage(ODDocumentData* document);
bool getDocUseLayers(ODDocumentData* document);
void setDocUseLayers(ODDocumentData* document, bool flag);
/// Sets the current layer only when the index is below the layer count.
void setDocCurrentLayerIndex(ODDocumentData* document, UInt64 index);
/// The layer list, created (one background layer) on first use.
ODLayerList* getDocLayers(ODDocumentData* document);

/// A visible background layer of opacity 1 named "Background Layer".
std::shared_ptr<ODBitmapLayer> createDocBackgroundLayer();
/// The name itself when no layer bears it, else "name 1", "name 2", ... up to 999
/// (which is answered when all are taken).
std::string findUniqueLayerName(ODDocumentData* document, const std::string& name);
/// A fully transparent layer of the image size named uniquely from "Layer".
std::shared_ptr<ODBitmapLayer> createNewBitmapLayer(ODDocumentData* document);
/// A layer holding the selected pixels, opaque exactly where the selection is; a
/// transparent layer of the image size without a selection.
std::shared_ptr<ODBitmapLayer> createLayerFromSelection(ODBContextManager* context, ODDocumentData* document);
/// A new layer holding the layers composited; null when no context can be made.
std::shared_ptr<ODBitmapLayer> mergeLayersIntoNewLayer(ODBContextManager* context, ODDocumentData* document,
                                                       const ODLayerList& layers);
/// Moves the layers from the start points to the end points as one undo step.
void moveLayersWithUndo(ODBContextManager* context, ODDocumentData* document, const ODLayerList& layers,
                        const std::vector<CGPoint>& from, const std::vector<CGPoint>& to);
/// Cuts every layer to the image rectangle (one undo step); a layer wholly outside
/// becomes a 1 x 1 layer at (-1, -1).
void cropDocLayersToCanvas(ODBContextManager* context, ODDocumentData* document);

ODTextList* getDocTextObjects(ODDocumentData* document);
SInt64 getDocEditedTextIndex(ODDocumentData* document);
void setDocEditedTextIndex(ODDocumentData* document, SInt64 index);

}  // namespace od
