// Layer operations that painting and the layer commands need: growing the current layer
// to the canvas, baking a pending layer transform into pixels, and writing a layer out as
// a PNG file. (Growing to any rectangle, expandCurrentLayerToRect, is in EditContexts.h.)
#pragma once

#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionTransformLayer = 134;

/// expandCurrentLayerToRect with the image rectangle (0, 0, Breite, Hoehe); run before a
/// painting or brush stroke begins. True when the layer was grown.
bool expandCurrentLayerToImage(ODBContextManager* context, ODDocumentData* document);

/// Makes the current layer's pending placement final. originalPosition is where the layer
/// was before the user began moving or transforming it; the undo step holds the layer
/// there.
///   - Untransformed (identity `transform`): the anchor point becomes (0, 0) without moving
///     the layer; a move is recorded ("Transform Layer", the geometry of all layers) when
///     the layer left its original position. Answers false.
///   - Otherwise the layer is drawn through its placement into new contexts of its
///     whole-pixel frame (its alpha clipping it), split into an opaque colour context and
///     an inverted-alpha context; the layer is reset (anchor (0, 0), angle 0, scale 1) at
///     the frame's origin with the new contexts, after the step "Transform Layer" (the
///     geometry and pixels of all layers). Answers true. When the new contexts cannot be
///     made the layer is reset at the original position and nothing is recorded.
bool applyCurrentLayerGeometry(ODBContextManager* context, ODDocumentData* document, double originalX,
                               double originalY);

/// Writes a layer (its colours, with alpha from the inverted-alpha context when given)
/// as a PNG file into the folder, under the first free name of "<base> layer <n>.png",
/// then "<base> layer <n> - <k>.png" for k = 1, 2, ... (n = layerIndex + 1). True when the
/// file was written.
bool exportLayerAsPNG(CGContextRef image, CGContextRef alpha, SInt64 layerIndex, const std::string& folder,
                      const std::string& baseName);

}  // namespace od
