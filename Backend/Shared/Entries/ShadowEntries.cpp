#include "Backend/Shared/Entries/ShadowEntries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Entries/FieldColourEntries.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ContextPixels.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

constexpr SInt16 kFlagsShadow = kUndoPixels | kUndoPixelsAndSlices;  // 6
constexpr SInt16 kFlagsFeathering = kUndoEverything | kUndoPixels;  // 10

/// Opacity of the shadow next to the picture and at its outer edge.
constexpr double kShadowInnerAlpha = 0.686;
constexpr double kShadowOuterAlpha = 0.059;

/// Fills the rectangle with the colour, or clears it to transparent.
void paintBackground(CGContextRef c, CGRect rect, bool transparent, RGBColor colour) {
  if (transparent) {
    CGContextClearRect(c, rect);
    return;
  }
  CGContextSetRGBFillColor(c, colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1.0);
  CGContextFillRect(c, rect);
}

/// The shadow in the margins of a (w + d) x (h + d) canvas, Quartz coordinates: radial
/// fades in the three corner squares, linear ones in the bottom and right bands.
void paintShadow(CGContextRef c, double w, double h, double d) {
  CGPtr<CGColorSpace> grey(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
  const CGFloat components[4] = {0, kShadowInnerAlpha, 0, kShadowOuterAlpha};
  const CGFloat locations[2] = {0, 1};
  CGPtr<CGGradient> gradient(CGGradientCreateWithColorComponents(grey.get(), components, locations, 2));
  if (!gradient) return;
  const auto noExtension = CGGradientDrawingOptions(0);

  CGContextSaveGState(c);
  CGContextAddRect(c, CGRectMake(0, 0, d, d));
  CGContextAddRect(c, CGRectMake(w, 0, d, d));
  CGContextAddRect(c, CGRectMake(w, h, d, d));
  CGContextClip(c);
  for (const CGPoint centre : {CGPointMake(d, d), CGPointMake(w, d), CGPointMake(w, h)})
    CGContextDrawRadialGradient(c, gradient.get(), centre, 0, centre, d, noExtension);
  CGContextRestoreGState(c);

  // The bands lie between the corners; a picture no wider (higher) than the shadow has
  // no bottom (right) band.
  CGContextSaveGState(c);
  bool band = false;
  if (w > d) {
    CGContextAddRect(c, CGRectMake(d, 0, w - d, d));
    band = true;
  }
  if (h > d) {
    CGContextAddRect(c, CGRectMake(w, d, d, h - d));
    band = true;
  }
  if (band) {
    CGContextClip(c);
    CGContextDrawLinearGradient(c, gradient.get(), CGPointMake(d, d), CGPointMake(d, 0), noExtension);
    CGContextDrawLinearGradient(c, gradient.get(), CGPointMake(w, d), CGPointMake(w + d, d), noExtension);
  }
  CGContextRestoreGState(c);
}

/// Each colour of a pixel whose opacity o (its alpha component) is below the maximum
/// moves towards the colour: (colour (max - o) + component o) / max.
template <bool Wide>
void blendTowardsColour(const ContextPixels& px, RGBColor colour) {
  constexpr std::uint32_t kMax = Wide ? 65535 : 255;
  const std::uint32_t target[3] = {Wide ? colour.red : std::uint32_t(colour.red >> 8),
                                   Wide ? colour.green : std::uint32_t(colour.green >> 8),
                                   Wide ? colour.blue : std::uint32_t(colour.blue >> 8)};
  for (std::size_t y = 0; y < px.height; ++y) {
    std::uint8_t* p = px.row(y);
    for (std::size_t x = 0; x < px.width; ++x, p += Wide ? 8 : 4) {
      const std::uint32_t o = Wide ? loadSample16(p + 6) : p[0];
      if (o >= kMax) continue;
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t v = Wide ? loadSample16(p + 2 * c) : p[1 + c];
        const std::uint32_t blended = (target[c] * (kMax - o) + v * o) / kMax;
        if constexpr (Wide) storeSample16(p + 2 * c, std::uint16_t(blended));
        else p[1 + c] = std::uint8_t(blended);
      }
    }
  }
}

/// The outline feathering follows, in layer coordinates: the selection's (its bounds
/// when it is a rectangle), else the whole picture's.
CGMutablePathRef newFeatheringArea(ODDocumentData* document, CGRect picture) {
  CGMutablePathRef path = nullptr;
  if (std::shared_ptr<ODSelectionRegion> region = copySelectionRegion(document)) {
    moveRegionToLayerCoordinates(document, region.get());
    if (region->isRectangle()) {
      path = CGPathCreateMutable();
      CGPathAddRect(path, nullptr, region->bounds());
    } else {
      path = region->newCGPath();
    }
  }
  if (!path) {
    path = CGPathCreateMutable();
    CGPathAddRect(path, nullptr, picture);
  }
  return path;
}

}  // namespace

void addDropShadow(ODBContextManager* context, ODDocumentData* document, bool recordUndo, const SInt32* shadowWidth,
                   const RGBColor* colour) {
  if (!document || !shadowWidth) return;
  T_BildRecS* r = document->bildPtr();
  if (r->BitsProPixel < 32) return;
  // A width of 0 or less has no shadow to paint, and a canvas beyond the limit cannot be
  // held: nothing is recorded for either.
  const std::int64_t d = *shadowWidth, w = r->Breite, h = r->Hoehe;
  if (d <= 0 || w <= 0 || h <= 0 || w > kMaxCanvasSide - d || h > kMaxCanvasSide - d) return;
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return;
  const bool transparent = getCurrentAlphaContext(document) != nullptr;
  ContextPtr canvas(ODQCreateBitmapContextForColorModel(std::size_t(w + d), std::size_t(h + d),
                                                        std::size_t(r->BitsProPixel), kODQModelRGB, true));
  if (!canvas) return;
  CGContextRef c = canvas.get();
  const RGBColor fill = colour ? *colour : r->HFarbe;
  const double W = double(w), H = double(h), D = double(d);
  paintBackground(c, ODQGetBitmapContextBounds(c), transparent, fill);
  paintShadow(c, W, H, D);
  const CGRect pictureRect = CGRectMake(0, D, W, H);
  paintBackground(c, pictureRect, transparent, fill);
  if (CGImageRef picture = createCompositeImage(document)) {
    ODQDrawImageInBands(c, picture, pictureRect);
    CGImageRelease(picture);
  }
  if (recordUndo) registerUndoStep(context, document, kUndoActionShadow, kFlagsShadow, true);
  setCurrentContextsFromBitmap(document, c, transparent, false);
  setImageDimensions(document, w + d, h + d);
  markDocumentChanged(document);
}

void featherSelectionEdge(ODBContextManager* context, ODDocumentData* document, SInt32 undoMode, SInt32 kind,
                          SInt32 pixelCount, RGBColor colour) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  SInt32 pixels = pixelCount;
  if (p) {
    setParamFeatheringKind(p, kind);
    setParamFeatheringPixels(p, pixelCount);
    pixels = getParamFeatheringPixels(p);
  }
  pixels = std::clamp(pixels, kFeatheringPixelsMin, kFeatheringPixelsMax);
  if (p) setParamFeatheringPixels(p, pixels);
  r->HFarbe = colour;

  CGContextRef image = getCurrentImageContext(document);
  if (!image) return;
  CGPtr<CGPath> area(newFeatheringArea(document, ODQGetBitmapContextBounds(image)));
  // The step comes before the floating selection is put down, so that undo brings back
  // the selection as well as the pixels.
  if (undoMode == 0 || undoMode == 5) registerUndoStep(context, document, kUndoActionFeathering, kFlagsFeathering, true);
  endFloatingSelection(context, document, true);
  if (r->BitsProPixel < 32) {
    if (!raiseToColourDepth(context, document, false, 0)) return;
    setCurrentAlphaContext(document, nullptr);
  }
  image = getCurrentImageContext(document);
  if (!image) return;

  ContextPtr madeAlpha;
  CGContextRef alpha = getCurrentAlphaContext(document);
  if (!alpha) {
    createBlackGrayBitmapContext(&alpha, CGBitmapContextGetWidth(image), CGBitmapContextGetHeight(image),
                                 CGBitmapContextGetBitsPerComponent(image));
    if (!alpha) return;
    madeAlpha = ContextPtr(alpha);
  }
  CGContextSaveGState(alpha);
  // Outside the area the picture becomes transparent (white in the inverted alpha).
  CGContextAddRect(alpha, ODQGetBitmapContextBounds(alpha));
  CGContextAddPath(alpha, area.get());
  CGContextSetGrayFillColor(alpha, 1, 1);
  CGContextEOFillPath(alpha);
  // Inside, ever narrower and lighter strokes along the outline: the clip keeps the inner
  // half of each, so the edge ends nearly transparent and the opacity rises over the
  // pixels inwards.
  CGContextAddPath(alpha, area.get());
  CGContextClip(alpha);
  for (SInt32 k = 1; k <= pixels; ++k) {
    const double level = double(std::lround(double(k) / double(pixels + 1) * 255.0)) * 257.0 / 65535.0;
    CGContextSetLineWidth(alpha, 2.0 * double(pixels - k + 1));
    CGContextSetRGBStrokeColor(alpha, level, level, level, 1);
    CGContextAddPath(alpha, area.get());
    CGContextStrokePath(alpha);
  }
  CGContextRestoreGState(alpha);
  if (madeAlpha) setCurrentAlphaContext(document, alpha);
  mergeAlphaIntoImageContext(document);

  if (kind != 0) {
    const ContextPixels px(image);
    if (px.bitsPerPixel == 64) blendTowardsColour<true>(px, colour);
    else if (px.bitsPerPixel == 32) blendTowardsColour<false>(px, colour);
    setCurrentAlphaContext(document, nullptr);
  }
  markDocumentChanged(document);
}

}  // namespace od
