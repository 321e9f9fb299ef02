// The soft brush (tool 28) and the filter brushes: dodge (29), burn (30), blur (31),
// sharpen (32) and sponge (33). A stroke never writes into the layer while it runs: its
// dabs collect in an overlay attached to the current layer, which the ready-to-draw
// composition shows on top of the layer; the stroke's end records one undo step (tool
// number + 80) and merges the overlay into the layer in one go.
//
// Brush settings are the user defaults "ODTool<Kind>BrushDiameter", "...Hardness",
// "...Spacing", "...Flow" (the soft brush's kind is empty: "ODToolBrushDiameter"), with
// "ODToolBrushAlpha" (overlay opacity), "ODTool{Dodge,Burn}BrushRange" and "...Exposure",
// "ODTool{Blur,Sharpen,Sponge}BrushStrength" and "ODToolSpongeBrushMode".
#pragma once

#include <functional>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// Creates the tool's overlay on the current layer, asks for a composed ready-to-draw
/// image and stamps the first dab at (x, y) (layer coordinates).
void prepareBrushPainting(ODBContextManager* context, ODDocumentData* document, double x, double y, double pressure);
/// Stamps dabs every S = max(0.5, trunc(D) x spacing) along the segment, continuing the
/// spacing of the previous segment through leftOver; answers the new leftover.
double doBrushPainting(ODBContextManager* context, ODDocumentData* document, bool* stampDrawn, double x0, double y0,
                       double x1, double y1, double leftOver, double pressure);
/// Records the tool's undo step (the layer before the stroke), merges the overlay into
/// the layer and removes it.
void finishBrushPainting(ODBContextManager* context, ODDocumentData* document);

/// The soft round brush image of createBrushMaskContext; null when it cannot be made.
CGImageRef newBrushMaskImage(double radius, double flow, double hardness);

/// The spacing walk of one segment, in single precision: calls dab with each offset from
/// (x0, y0) and answers the distance left over (see doBrushPainting).
double walkBrushSegment(double x0, double y0, double x1, double y1, double leftOver, double step, bool* stampDrawn,
                        const std::function<void(double x, double y)>& dab);

}  // namespace od
