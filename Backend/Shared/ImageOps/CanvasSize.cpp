/*
 * Changes the canvas size around an anchor, resamples a document to a new resolution and rotates a
 * picture by one pixel with wrap-around. A canvas change is turned into four margins, which the
 * margin commands apply with the fill colour placed in the record for the duration of the call. A
 * resolution change first validates factors and sizes, then replaces the image contexts, and last
 * updates the record's dimensions, display factors and resolution. Canvas and resolution changes
 * each come in two variants, one for the current image and one for layered documents, sharing the
 * steps around the pixel work.
 */
#include "Backend/Shared/ImageOps/CanvasSize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

// Margins are computed in 64 bits but passed on in 32; values out of range saturate instead of
// wrapping, so 3000000000 becomes 2147483647 and not a negative margin.
SInt32 toMargin(std::int64_t v) { return SInt32(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

/// The colour's RGBColor: each component of its RGB value x 65535, truncated (a grey
/// colour gives its level to all three).
RGBColor rgbColorOf(CGColorRef colour, RGBColor fallback) {
  // The component count includes alpha: grey has 2, RGB has 4. The fallback serves a null colour
  // and one with fewer than two components. Clamping to 0 to 1 keeps the product within UInt16;
  // 0.5 gives 32767.
  if (!colour) return fallback;
  const CGFloat* c = CGColorGetComponents(colour);
  const std::size_t n = CGColorGetNumberOfComponents(colour);
  if (!c || n < 2) return fallback;
  auto component = [](CGFloat v) { return UInt16(std::clamp(v, 0.0, 1.0) * 65535); };
  if (n < 4) return RGBColor{component(c[0]), component(c[0]), component(c[0])};
  return RGBColor{component(c[0]), component(c[1]), component(c[2])};
}

void changeCanvasSize(ODBContextManager* context, std::int64_t newWidth, std::int64_t newHeight, SInt32 anchor,
                      CGColorRef colour, bool useTransparentColor, ODDocumentData* document, bool markChanged,
                      bool layered) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  // Must be taken from the record before the margins are applied, as it needs the old width and
  // height.
  const CanvasMargins m = computeAnchorMargins(r->Breite, r->Hoehe, newWidth, newHeight, anchor);
  const RGBColor background = r->HFarbe;
  // The margin commands receive no colour argument, so the fill colour is handed over in HFarbe. A
  // null colour leaves the document's own background in place.
  r->HFarbe = rgbColorOf(colour, background);
  if (layered)
    changeLayeredCanvasMarginsWithOptions(context, document, toMargin(m.top), toMargin(m.bottom), toMargin(m.left),
                                          toMargin(m.right), true, false, false, 0, kUndoActionCanvasSize,
                                          useTransparentColor);
  else
    changeCanvasMarginsWithOptions(context, document, toMargin(m.top), toMargin(m.bottom), toMargin(m.left),
                                   toMargin(m.right), true, false, false, 0, kUndoActionCanvasSize, true,
                                   useTransparentColor);
  // Puts the user's background colour back, so that the fill colour chosen for this change does
  // not stay in the document.
  r->HFarbe = background;
  if (markChanged) {
    markDocumentChanged(document);
    touchImageRecord(r);
  }
}

std::string fileNameOf(ODDocumentData* document) {
  if (!document->fileURL().empty()) return std::filesystem::path(document->fileURL()).filename().string();
  return document->displayName();
}

// A missing context, user defaults or parameter record counts as not gamma aware.
bool jobGammaAware(ODBContextManager* context) {
  T_ParameterRec* p = context && context->userDefaults() ? context->userDefaults()->paramPtr() : nullptr;
  return p && getParamUsesGammaAware(p) != 0;
}

/// Steps 1 to 3 of both resolution changes: the factors and the new size, message 76
/// for a size (or resolution) that cannot be, the floating selection and undo history.
struct ResolutionChange {
  // New resolution divided by old, one factor per axis, since the two resolutions may differ.
  double fx = 0, fy = 0;
  std::int64_t width = 0, height = 0;
  bool gammaAware = false;
};

// Does all checks before it touches the document, so a refused request leaves picture, selection
// and undo history as they were. Going from 72 to 144 dpi gives a factor of 2, which turns a side
// of 100 pixels into 200. The caller does the resampling and then calls finishResolutionChange.
bool prepareResolutionChange(ODBContextManager* context, ODDocumentData* document, bool userEdit, SInt32 reportMode,
                             bool discardUndo, double newXdpi, double newYdpi, ResolutionChange* change) {
  double* fx = &change->fx;
  double* fy = &change->fy;
  std::int64_t* width = &change->width;
  std::int64_t* height = &change->height;
  change->gammaAware = jobGammaAware(context);
  const T_BildRecS* r = document->bildPtr();
  // A resolution of 0 (or not a number) would make infinite factors: refused like a
  // size out of range rather than divided by.
  const bool valid = r->Xdpi > 0 && r->Ydpi > 0 && newXdpi > 0 && newYdpi > 0 && std::isfinite(newXdpi) &&
                     std::isfinite(newYdpi);
  *fx = valid ? newXdpi / r->Xdpi : 0;
  *fy = valid ? newYdpi / r->Ydpi : 0;
  *width = scaledSide(double(r->Breite), *fx);
  *height = scaledSide(double(r->Hoehe), *fy);
  // An invalid resolution has set both factors to 0. The message needs a context; without one the
  // refusal is reported by the return value alone.
  if (!valid || *width < 1 || *height < 1 || *width > kMaxCanvasSide || *height > kMaxCanvasSide) {
    if (context)
      reportNumberedMessage(*context, kMessageResolutionOutOfRange, fileNameOf(document), "", SInt16(reportMode));
    return false;
  }
  if (userEdit) {
    // Has to come before the callers fetch the image contexts, because what they fetch is what
    // gets scaled. Film documents lose their undo history even when discardUndo is false.
    endFloatingSelection(context, document, true);
    if (discardUndo || isFrameAnimationFilm(document)) discardUndoHistory(document);
  }
  return true;
}

// Runs after the contexts have been replaced and brings the record into line with them. The
// factors must be the nonzero ones accepted by prepareResolutionChange, as they are divided by
// here.
void finishResolutionChange(ODBContextManager* context, ODDocumentData* document, bool userEdit, double newXdpi,
                            double newYdpi, double fx, double fy, std::int64_t width, std::int64_t height) {
  T_BildRecS* r = document->bildPtr();
  if (isFrameAnimationFilm(document)) scaleFilmFrames(context, document, width, height, false, fx, fy);
  setImageDimensions(document, width, height);
  // Keeps the displayed size: 100 pixels at factor 1 become 200 pixels at factor 0.5.
  r->displayXFak /= fx;
  r->displayYFak /= fy;
  r->Xdpi = newXdpi;
  r->Ydpi = newYdpi;
  if (userEdit) {
    markDocumentChanged(document);
    touchImageRecord(r);
  }
}

}  // namespace

// The anchor runs from 0 to 8, row by row from the top left: anchor % 3 is the column and anchor /
// 3 the row. For 100 x 50 on 140 x 80 with anchor 4, left is 20 and top 15, leaving 20 on the
// right and 15 at the bottom. A smaller canvas gives negative margins, which crop.
CanvasMargins computeAnchorMargins(std::int64_t width, std::int64_t height, std::int64_t newWidth,
                                   std::int64_t newHeight, SInt32 anchor) {
  // R is the old picture (left, top, right, bottom from the top left), N the canvas.
  std::int64_t left = 0, top = 0;
  switch (anchor % 3) {
    case 2: left = newWidth - width; break;
    case 1: left = (newWidth - width) / 2; break;
    default: break;
  }
  switch (anchor / 3) {
    case 2: top = newHeight - height; break;
    case 1: top = (newHeight - height) / 2; break;
    default: break;
  }
  // Right and bottom are what remains, so opposite margins add up to the exact change in size even
  // when halving truncates: 100 to 105 centred gives 2 on the left and 3 on the right.
  return CanvasMargins{top, newHeight - (top + height), left, newWidth - (left + width)};
}

void changeCanvasSizeWithAnchor(ODBContextManager* context, std::int64_t newWidth, std::int64_t newHeight,
                                SInt32 anchor, CGColorRef colour, bool useTransparentColor, ODDocumentData* document,
                                bool markChanged) {
  changeCanvasSize(context, newWidth, newHeight, anchor, colour, useTransparentColor, document, markChanged, false);
}

void changeLayeredCanvasSizeWithAnchor(ODBContextManager* context, std::int64_t newWidth, std::int64_t newHeight,
                                       SInt32 anchor, CGColorRef colour, bool useTransparentColor,
                                       ODDocumentData* document, bool markChanged) {
  changeCanvasSize(context, newWidth, newHeight, anchor, colour, useTransparentColor, document, markChanged, true);
}

bool resampleDocumentToResolution(ODBContextManager* context, ODDocumentData* document, bool userEdit,
                                  SInt32 reportMode, bool discardUndo, double newXdpi, double newYdpi) {
  ResolutionChange change;
  if (!document ||
      !prepareResolutionChange(context, document, userEdit, reportMode, discardUndo, newXdpi, newYdpi, &change))
    return false;
  // The names bind to the fields of ResolutionChange by position, so reordering fields of the same
  // type there would silently swap values here and in the layered variant.
  const auto [fx, fy, width, height, gammaAware] = change;
  ContextPtr image(createScaledContext(context, getCurrentImageContext(document), width, height,
                                       document->bildPtr()->BitsProPixel, 2, gammaAware));
  // Returns before the record is updated, so dimensions and resolution still match the unscaled
  // image.
  if (!image) return false;
  setCurrentImageContext(document, image.get());
  if (CGContextRef alpha = getCurrentAlphaContext(document)) {
    ContextPtr scaled(createScaledContext(context, alpha, width, height,
                                          std::int64_t(CGBitmapContextGetBitsPerPixel(alpha)), 2, gammaAware));
    if (scaled) setCurrentAlphaContext(document, scaled.get());
  }
  finishResolutionChange(context, document, userEdit, newXdpi, newYdpi, fx, fy, width, height);
  return true;
}

bool resampleLayeredDocumentToResolution(ODBContextManager* context, ODDocumentData* document, bool userEdit,
                                         SInt32 reportMode, bool discardUndo, double newXdpi, double newYdpi) {
  ResolutionChange change;
  if (!document ||
      !prepareResolutionChange(context, document, userEdit, reportMode, discardUndo, newXdpi, newYdpi, &change))
    return false;
  const auto [fx, fy, width, height, gammaAware] = change;
  for (const auto& layer : *getLayerList(document)) {
    if (!layer) continue;
    const CGRect bounds = layer->bounds();
    // The document's size has been checked, but a layer can be far smaller: a side of 1 pixel at
    // factor 0.25 could round to 0, so at least 1 pixel is kept.
    const std::int64_t w = std::max<std::int64_t>(1, scaledSide(bounds.size.width, fx));
    const std::int64_t h = std::max<std::int64_t>(1, scaledSide(bounds.size.height, fy));
    if (CGContextRef image = layer->imageContext()) {
      ContextPtr scaled(createScaledContext(context, image, w, h, std::int64_t(CGBitmapContextGetBitsPerPixel(image)),
                                            2, gammaAware));
      if (scaled) {
        layer->setImageContext(scaled.get());
        // The alpha is scaled only after its image was, so a layer whose image could not be scaled
        // keeps an alpha of the matching old size.
        if (CGContextRef alpha = layer->imageAlphaContext()) {
          ContextPtr scaledAlpha(createScaledContext(
              context, alpha, w, h, std::int64_t(CGBitmapContextGetBitsPerPixel(alpha)), 2, gammaAware));
          if (scaledAlpha) layer->setImageAlphaContext(scaledAlpha.get());
        }
      }
    }
    // Outside the image test, so a layer without an image moves too. The product is not rounded,
    // and a position may become fractional.
    layer->setPosition(CGPoint{layer->position().x * fx, layer->position().y * fy});
  }
  finishResolutionChange(context, document, userEdit, newXdpi, newYdpi, fx, fy, width, height);
  return true;
}

// ---- Pixel shift --------------------------------------------------------------------------

void shiftContextPixelsInPlace(CGContextRef context, SInt32 direction) {
  // Rotates the picture by one pixel: a row A B C becomes B C A to the left and C A B to the
  // right. Nothing leaves the picture, so the opposite shift restores it. An unknown direction
  // changes nothing.
  if (!context) return;
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  const std::size_t pixelBytes = CGBitmapContextGetBitsPerPixel(context) / 8;
  // Depths below 8 bits give 0 bytes per pixel and cannot be moved bytewise; 16 is the size of the
  // buffer that holds the saved pixel.
  if (!base || pixelBytes == 0 || pixelBytes > 16) return;
  const std::size_t used = width * pixelBytes;  // bytes beyond these stay
  if (direction == kShiftLeft || direction == kShiftRight) {
    if (width < 2) return;
    std::uint8_t saved[16];
    for (std::size_t y = 0; y < height; ++y) {
      std::uint8_t* row = base + y * rowBytes;
      if (direction == kShiftLeft) {
        std::memcpy(saved, row, pixelBytes);
        // Source and destination overlap by all but one pixel, which memmove permits and memcpy
        // does not. The edge pixel was saved first because this overwrites it.
        std::memmove(row, row + pixelBytes, used - pixelBytes);
        std::memcpy(row + used - pixelBytes, saved, pixelBytes);
      } else {
        std::memcpy(saved, row + used - pixelBytes, pixelBytes);
        std::memmove(row + pixelBytes, row, used - pixelBytes);
        std::memcpy(row, saved, pixelBytes);
      }
    }
    return;
  }
  if (direction != kShiftUp && direction != kShiftDown) return;
  if (height < 2) return;
  // Allocated before the first row is written, so a failed allocation leaves the picture unshifted
  // rather than half moved.
  std::unique_ptr<std::uint8_t[]> saved(new (std::nothrow) std::uint8_t[used]);
  if (!saved) return;
  // Rows lie from the top down: up moves row y + 1 to row y.
  if (direction == kShiftUp) {
    std::memcpy(saved.get(), base, used);
    // Runs from the top so that each row is read before it is overwritten.
    for (std::size_t y = 0; y + 1 < height; ++y) std::memcpy(base + y * rowBytes, base + (y + 1) * rowBytes, used);
    std::memcpy(base + (height - 1) * rowBytes, saved.get(), used);
  } else {
    std::memcpy(saved.get(), base + (height - 1) * rowBytes, used);
    // Runs from the bottom for the same reason; from the top, row 0 would be copied into every
    // row.
    for (std::size_t y = height - 1; y > 0; --y) std::memcpy(base + y * rowBytes, base + (y - 1) * rowBytes, used);
    std::memcpy(base, saved.get(), used);
  }
}

// The same rotation drawn into a new context, with the source left unchanged. The caller owns the
// result. An unknown direction leaves offset and strip unset, so the picture is redrawn in place.
CGContextRef createShiftedContext(SInt32 direction, CGContextRef context) {
  ContextPtr shifted(ODQDuplicateBitmapContext(context));
  if (!shifted) return nullptr;
  const CGRect bounds = ODQGetBitmapContextBounds(context);
  const double w = bounds.size.width, h = bounds.size.height;
  // The duplicate still holds the source's pixels, which would show through transparent parts of
  // the picture drawn over it.
  CGContextClearRect(shifted.get(), bounds);
  CGPtr<CGImage> image(CGBitmapContextCreateImage(context));
  if (!image) return nullptr;
  // In Quartz coordinates (y up): the picture moves, and the strip that left the canvas
  // comes back at the opposite edge.
  double dx = 0, dy = 0;
  CGRect strip = CGRectNull, stripTo = CGRectNull;
  switch (direction) {
    // With w = 4 the column at x = 0 leaves on the left and reappears at x = 3.
    case kShiftLeft: dx = -1, strip = CGRectMake(0, 0, 1, h), stripTo = CGRectMake(w - 1, 0, 1, h); break;
    case kShiftRight: dx = 1, strip = CGRectMake(w - 1, 0, 1, h), stripTo = CGRectMake(0, 0, 1, h); break;
    case kShiftUp: dy = 1, strip = CGRectMake(0, h - 1, w, 1), stripTo = CGRectMake(0, 0, w, 1); break;
    case kShiftDown: dy = -1, strip = CGRectMake(0, 0, w, 1), stripTo = CGRectMake(0, h - 1, w, 1); break;
    default: break;
  }
  CGContextDrawImage(shifted.get(), CGRectOffset(bounds, dx, dy), image.get());
  // Reads the strip from the source, because in the shifted context it has already moved off the
  // canvas.
  if (!CGRectIsNull(strip)) ODQCopyContextRect(context, shifted.get(), nullptr, strip, stripTo);
  return shifted.take();
}

}  // namespace od
