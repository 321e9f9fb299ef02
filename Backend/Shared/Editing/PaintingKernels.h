// The plain pixel kernels the painting tools share: colour sampling with an averaging
// square, the two round brush-tip masks, the smudge box filter, the red-eye dot, the
// paint bucket, the magic-pen region and the white correction. None keeps state
// between calls.
//
// Contexts are bitmap contexts in Quartz coordinates (x right, y up from the bottom
// row): point (x, y) lies in memory row height - 1 - y. Pixel layouts by bits per
// pixel: 8 grey, 16 one little-endian grey sample, 32 alpha (or skip) byte first then
// red, green, blue, 64 four little-endian components red, green, blue, alpha (or skip).
// The alpha (or skip) component is never changed here.
#pragma once

#include <cstdint>
#include <memory>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// Undo steps recorded by the kernels.
inline constexpr SInt16 kUndoActionFill = 3;
inline constexpr SInt16 kUndoActionRedEye = 35;
inline constexpr SInt16 kUndoActionWhiteCorrection = 53;

/// The largest tool or brush mask, in pixels: sizes come from preferences, and a mask
/// beyond this would only ever be an allocation the user did not mean.
inline constexpr std::uint64_t kToolMaskPixelLimit = 100'000'000;

/// Averages the (2r + 1)² pixels around (x, y) with r = n - 1 (0 at 16 bits per pixel
/// and below, so grey and indexed pixels are read singly; no samples for n below 1),
/// coordinates clamped to the context. *index gets the red average at 8 bits per pixel,
/// else 0; *color the averages (16-bit components as they are, 8-bit ones × 257).
void averageColorInContext(CGContextRef context, SInt32 x, SInt32 y, SInt32* index, RGBColor* color, SInt32 n);
/// The same over a document: samples clamped to the image; a sample on a floating
/// selection is read from its pixels, any other from the current layer.
void averageDocumentColorAtPoint(ODDocumentData* document, SInt32 x, SInt32 y, SInt32* index, RGBColor* color,
                                 SInt32 n);

/// A 2r × 2r premultiplied ARGB context holding a black disc whose alpha falls from
/// flow at the centre to e = max(0.001, flow - 0.7 (1 - hardness)) at r·√e and to 0 at
/// r. *out is null when the context cannot be made or would exceed the mask limit.
void createBrushMaskContext(CGContextRef* out, double radius, double flow, double hardness);
/// A 2a × 2a grey context (2a + 2 with a one-pixel white border) of concentric filled
/// ellipses: white (no effect) at the rim, black (full effect) in the middle, the inner
/// rings darkened by the smoothness (percent). *out is null when it cannot be made.
void createRoundToolMask(CGContextRef* out, UInt32 radius, bool border, SInt32 smoothness);

/// 3 × 3 box average in place from the unchanged source values (edges clamped), each
/// value rounded half away from zero. Component sizes other than 8 and 16 bits are
/// refused as an internal inconsistency before any pixel changes.
void DoSmudge(CGContextRef context);

/// Paints a black dot fading to its rim on the current layer at (x, y), of round(
/// redEyeSize / zoom) image pixels radius (redEyeSize raised to the zoom first when the
/// zoom is larger). Undo step "Red Eye", holding the tiles under the dot. The layer's
/// rectangle the dot changed (origin bottom left); null when nothing was drawn.
CGRect removeRedEyeAtPoint(ODBContextManager* context, ODDocumentData* document, double x, double y);

/// The paint bucket at (x, y) of the current layer: a flood fill with the foreground
/// colour within "fillTolerance", or with fill pattern FuellMuster; the filled area
/// becomes opaque in the layer's alpha. Undo step "Fill", holding the tiles of the filled
/// area, which is found before anything changes. The layer's rectangle the fill changed
/// (origin bottom left); null when it changed nothing.
CGRect fillAtPoint(ODBContextManager* context, ODDocumentData* document, double x, double y);
/// The connected area around (x, y) within "magicPenTolerance" of the colour there, as
/// a region in the current layer's coordinates; null when it cannot be made.
std::shared_ptr<ODSelectionRegion> FindOutContour(ODBContextManager* context, ODDocumentData* document, double x,
                                                  double y);
/// Adds the magic-pen region to the selection (without extend, a floating selection is
/// put down first) and remembers the outline as the last selection.
void selectWithMagicPen(ODBContextManager* context, ODDocumentData* document, bool extend, double x, double y);

/// White correction of a 32 or 64-bit context (others are left alone). The reference is
/// (red, green, blue) or, with pick, the pixel at (x, y) (nothing for a point outside the
/// context). With scale each channel is multiplied by mean / reference (gray balance);
/// without, each channel is stretched so that the reference becomes white.
/// The reference a white correction picked at (x, y) of the 32 or 64-bit context takes:
/// its three colour components at the context's depth; false off the picture or for
/// another layout.
bool pickWhiteReference(CGContextRef context, double x, double y, std::int64_t reference[3]);
void applyWhiteCorrectionToContext(CGContextRef context, bool pick, SInt32 red, SInt32 green, SInt32 blue, double x,
                                   double y, bool scale);
/// Records undo step "White Correction", then corrects the current layer's image.
void applyWhiteCorrectionToDocument(ODBContextManager* context, ODDocumentData* document, bool pick, SInt32 red,
                                    SInt32 green, SInt32 blue, double x, double y, bool scale);
/// White correction with the reference picked at an image point (32 bits per pixel and
/// above only); kind non-zero balances grey, zero stretches to white.
void correctWhitePointAtImagePoint(ODBContextManager* context, ODDocumentData* document, SInt32 kind, double x,
                                   double y);

}  // namespace od
