// The canvas-size command (the old picture placed at one of nine anchors in a canvas of
// a new size), the resolution change with resampling (every bitmap rescaled so that the
// printed size stays the same at the new dots per inch) and the one-pixel cyclic shift
// of a bitmap.
#pragma once

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// Undo action of the canvas-size command ("Canvas Size"), recorded by the margin worker.
inline constexpr SInt16 kUndoActionCanvasSize = 62;
/// "Sorry, you can’t change the resolution to your selected value because the width
/// would exceed the QuickDraw limit."
inline constexpr SInt32 kMessageResolutionOutOfRange = 76;

/// The four margins that place a width x height picture at the anchor (0 to 8: column
/// anchor mod 3 left, centre, right; row anchor div 3 top, middle, bottom) in a canvas of
/// newWidth x newHeight; negative where the canvas shrinks.
struct CanvasMargins {
  std::int64_t top, bottom, left, right;
  friend bool operator==(const CanvasMargins&, const CanvasMargins&) = default;
};
CanvasMargins computeAnchorMargins(std::int64_t width, std::int64_t height, std::int64_t newWidth,
                                   std::int64_t newHeight, SInt32 anchor);

/// The canvas-size command for a plain single-layer document: new margins take the
/// colour (or the transparent colour with useTransparentColor), new alpha margins are
/// transparent; undo step "Canvas Size".
void changeCanvasSizeWithAnchor(ODBContextManager* context, std::int64_t newWidth, std::int64_t newHeight,
                                SInt32 anchor, CGColorRef colour, bool useTransparentColor, ODDocumentData* document,
                                bool markChanged);
/// The same for a layered document: the layers move.
void changeLayeredCanvasSizeWithAnchor(ODBContextManager* context, std::int64_t newWidth, std::int64_t newHeight,
                                       SInt32 anchor, CGColorRef colour, bool useTransparentColor,
                                       ODDocumentData* document, bool markChanged);

/// Rescales every bitmap by new dpi / old dpi (drawn with algorithm 2), divides the
/// display factors by the same ratios and stores the new resolution. A resolution that
/// is not above 0, or a side that would come out below 1 or beyond the canvas limit, is
/// refused with message 76 and false, nothing changed; false too (nothing changed) when
/// the image cannot be scaled.
bool resampleDocumentToResolution(ODBContextManager* context, ODDocumentData* document, bool userEdit,
                                  SInt32 reportMode, bool discardUndo, double newXdpi, double newYdpi);
/// The same for a layered document, layer by layer; true once the sizes are valid.
bool resampleLayeredDocumentToResolution(ODBContextManager* context, ODDocumentData* document, bool userEdit,
                                         SInt32 reportMode, bool discardUndo, double newXdpi, double newYdpi);

/// Shift directions: one pixel with wrap-around.
enum : SInt32 { kShiftLeft = 1, kShiftRight = 2, kShiftUp = 3, kShiftDown = 4 };
/// Shifts the bitmap's own pixels; any other direction, or a bitmap too small for it,
/// is left alone. Bytes of a row beyond its pixels do not move.
void shiftContextPixelsInPlace(CGContextRef context, SInt32 direction);
/// A new context (the caller releases it) holding the shifted bitmap; any other
/// direction gives an unshifted copy. Null when it cannot be made.
CGContextRef createShiftedContext(SInt32 direction, CGContextRef context);

}  // namespace od
