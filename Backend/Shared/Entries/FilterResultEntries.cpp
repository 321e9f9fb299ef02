/*
 * Brings the results of image filters back into a document, into the floating selection when there
 * is one and otherwise into the current layer. An entry first records the undo step and raises the
 * depth, then draws the result into an RGB bitmap, adds an alpha context if needed and has the
 * bitmap written through the optional region. The target contexts are looked up only after the
 * depth change, since that may replace them. Colours and alpha are stored apart, the alpha
 * inverted in a grey context where 0 is opaque. Filter chains and automatic adjustments work out
 * their image first and then take the same path.
 */
#include "Backend/Shared/Entries/FilterResultEntries.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Editing/BrushOverlays.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/Entries/AutoAdjustments.h"
#include "Backend/Shared/Entries/EntrySupport.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/RedEye.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;
using ImagePtr = CGPtr<CGImage>;
using SpacePtr = CGPtr<CGColorSpace>;

// Looked up anew where it is needed and not kept across a depth conversion, which can exchange the
// context behind it.
CGContextRef filterTarget(ODDocumentData* document) {
  return hasSelectionContext(document) ? getSelectionContext(document) : getCurrentImageContext(document);
}

// Makes the same choice as filterTarget, so colours and alpha belong to the same target. Null is
// taken to mean that the target has no alpha.
CGContextRef filterTargetAlpha(ODDocumentData* document) {
  return hasSelectionContext(document) ? getSelectionMaskContext(document) : getCurrentAlphaContext(document);
}

/// A grey context of inverted alpha, fully opaque (black).
ContextPtr opaqueAlphaContext(std::size_t width, std::size_t height, std::size_t bitsPerComponent) {
  ContextPtr alpha(ODQCreateGrayBitmapContext(width, height, bitsPerComponent));
  fillContextBlack(alpha.get());
  return alpha;
}

/// Gives the picture (and a floating selection) an opaque alpha context.
bool addOpaqueAlpha(ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return false;
  ContextPtr alpha = opaqueAlphaContext(CGBitmapContextGetWidth(image), CGBitmapContextGetHeight(image),
                                        CGBitmapContextGetBitsPerComponent(image));
  if (!alpha) return false;
  setCurrentAlphaContext(document, alpha.get());
  // Only a floating selection without a mask gets one; an existing mask holds the selection's
  // transparency and is kept.
  if (CGContextRef selection = hasSelectionContext(document) ? getSelectionContext(document) : nullptr;
      selection && !hasSelectionMaskContext(document)) {
    // The mask takes its component depth from the picture, as the picture's own alpha above does.
    ContextPtr mask = opaqueAlphaContext(CGBitmapContextGetWidth(selection), CGBitmapContextGetHeight(selection),
                                         CGBitmapContextGetBitsPerComponent(image));
    // A mask that cannot be created does not fail the call: the alpha lookup then gives null, and
    // only colours are written to the selection.
    if (mask) setSelectionMaskContext(document, mask.get());
  }
  return true;
}

/// Makes the document able to hold a filter result: the step when asked and 32 or 64
/// bits per pixel. False when there is no picture or the depth cannot be changed.
bool prepareDocumentForFilterResult(ODBContextManager* context, ODDocumentData* document, bool undo, SInt16 action) {
  // Recorded before the conversion, so that undo leads back to the picture at its former depth.
  if (undo) registerUndoStep(context, document, action, kFilterResultUndoFlags, true);
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return false;
  // 8-bit grey or indexed pictures go to 32 bits per pixel and 16-bit grey to 64, which keeps the
  // component size. Pictures with 32 bits or more stay as they are.
  if (CGBitmapContextGetBitsPerPixel(image) < 32) {
    // The alpha context is converted with the picture and kept: a grey picture keeps its
    // transparency even when the filter result brings no alpha of its own.
    const SInt64 depth = CGBitmapContextGetBitsPerComponent(image) == 16 ? 64 : 32;
    if (!convertCurrentImageDepth(context, document, depth, true, false, 0)) return false;
  }
  // The context is fetched again because the conversion may have put a new one in place of the one
  // held in image.
  return getCurrentImageContext(document) != nullptr;
}

// Null gives 0, for which ODQCreateFilterBitmapContext chooses 8-bit components.
std::size_t bitsPerPixelOf(CGContextRef context) { return context ? CGBitmapContextGetBitsPerPixel(context) : 0; }

/// Whether a pixel of the filter bitmap (8 or 16 bits a component, alpha first or last)
/// is less than opaque. A bitmap without alpha is opaque.
bool bitmapHasTransparency(CGContextRef bitmap) {
  // Only formats with a real alpha component are examined; one that is merely skipped says nothing
  // about transparency.
  const CGImageAlphaInfo info = CGBitmapContextGetAlphaInfo(bitmap);
  const bool first = info == kCGImageAlphaPremultipliedFirst || info == kCGImageAlphaFirst;
  if (!first && info != kCGImageAlphaPremultipliedLast && info != kCGImageAlphaLast) return false;
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(bitmap));
  const std::size_t bits = CGBitmapContextGetBitsPerComponent(bitmap);
  if (!base || (bits != 8 && bits != 16)) return false;
  const std::size_t width = CGBitmapContextGetWidth(bitmap), height = CGBitmapContextGetHeight(bitmap);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(bitmap), pixel = 4 * (bits / 8);
  // Byte offset of the alpha within a pixel: 0 when it comes first, otherwise 3 for 8-bit and 6
  // for 16-bit components.
  const std::size_t at = (first ? 0 : 3) * (bits / 8);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* p = base + y * rowBytes + at;
    if (bits == 8) {
      for (std::size_t x = 0; x < width; ++x)
        if (p[x * pixel] != 255) return true;
    } else {
      // Opaque is 65535, both bytes 255, so the test does not depend on the byte order.
      for (std::size_t x = 0; x < width; ++x)
        if (p[x * pixel] != 255 || p[x * pixel + 1] != 255) return true;
    }
  }
  return false;
}

/// A result that leaves transparency gives the picture an alpha context when it has
/// none; an opaque result keeps the picture's channels as they were.
bool addAlphaForResult(ODDocumentData* document, CGContextRef bitmap, bool wantAlpha) {
  // The conditions run from cheap to costly: the pixels are scanned only if alpha is wanted and
  // the target has none. True means that writing can go on, so false is left for an alpha context
  // that could not be made.
  if (!wantAlpha || filterTargetAlpha(document) || !bitmapHasTransparency(bitmap)) return true;
  return addOpaqueAlpha(document);
}

/// Writes max minus the bitmap's alpha into the grey context over the rectangle's rows
/// and columns (Quartz rows from the bottom of each).
void writeInvertedAlpha(CGContextRef bitmap, CGContextRef gray, std::size_t width, std::size_t height) {
  // Copies without regard to a region; a caller that has one writes into a work context first and
  // clips the copy from there.
  const auto* source = static_cast<const std::uint8_t*>(CGBitmapContextGetData(bitmap));
  auto* destination = static_cast<std::uint8_t*>(CGBitmapContextGetData(gray));
  if (!source || !destination) return;
  const std::size_t sourceBits = CGBitmapContextGetBitsPerComponent(bitmap);
  const std::size_t grayBits = CGBitmapContextGetBitsPerComponent(gray);
  if ((sourceBits != 8 && sourceBits != 16) || (grayBits != 8 && grayBits != 16)) return;
  const CGImageAlphaInfo info = CGBitmapContextGetAlphaInfo(bitmap);
  const bool alphaFirst = info == kCGImageAlphaPremultipliedFirst || info == kCGImageAlphaFirst ||
                          info == kCGImageAlphaNoneSkipFirst;
  const std::size_t component = alphaFirst ? 0 : 3;
  const std::size_t sourceHeight = CGBitmapContextGetHeight(bitmap), grayHeight = CGBitmapContextGetHeight(gray);
  const std::size_t sourceRowBytes = CGBitmapContextGetBytesPerRow(bitmap), grayRowBytes = CGBitmapContextGetBytesPerRow(gray);
  // Limited to the smallest of the three sizes, so a bitmap larger or smaller than the target is
  // neither read nor written beyond its rows.
  const std::size_t columns = std::min({width, std::size_t(CGBitmapContextGetWidth(bitmap)),
                                        std::size_t(CGBitmapContextGetWidth(gray))});
  const std::size_t rows = std::min({height, sourceHeight, grayHeight});
  for (std::size_t y = 0; y < rows; ++y) {
    // Memory starts with the top row while Quartz counts from the bottom, so the bottoms are lined
    // up: with 10 source rows and 8 grey rows, y = 0 reads row 9 and writes row 7. This matches an
    // image drawn at the origin.
    const std::uint8_t* s = source + (sourceHeight - 1 - y) * sourceRowBytes;
    std::uint8_t* d = destination + (grayHeight - 1 - y) * grayRowBytes;
    for (std::size_t x = 0; x < columns; ++x) {
      // Both 16-bit layouts here are little-endian (the filter bitmap and grey 16).
      unsigned a;
      if (sourceBits == 16) {
        const std::uint8_t* p = s + x * 8 + component * 2;
        a = unsigned(p[0]) | unsigned(p[1]) << 8;
      } else {
        // 8-bit alpha is widened to the 16-bit range so that one inversion serves both depths.
        // Alpha 128 becomes 32896, its inverse 32639, and the high byte of that is 127 = 255 -
        // 128.
        a = s[x * 4 + component] * 257u;
      }
      const unsigned inverse = 65535u - a;
      if (grayBits == 16) {
        const std::uint16_t v = std::uint16_t(inverse);
        // Copied as bytes because the row pointer is a byte pointer; this avoids an access through
        // a wrongly typed pointer.
        std::memcpy(d + x * 2, &v, 2);
      } else {
        d[x] = std::uint8_t(inverse >> 8);
      }
    }
  }
}

/// The bitmap's colours read with its alpha component skipped (same memory).
ContextPtr skippingAlphaView(CGContextRef bitmap) {
  // The view owns no pixels and is valid only as long as the bitmap's memory. It is meant for
  // premultiplied formats whose colours have already been divided by alpha, as it hands them on as
  // plain opaque colours.
  const CGBitmapInfo info = CGBitmapContextGetBitmapInfo(bitmap);
  const CGImageAlphaInfo alpha = CGBitmapContextGetAlphaInfo(bitmap);
  const CGImageAlphaInfo skipped = alpha == kCGImageAlphaPremultipliedFirst ? kCGImageAlphaNoneSkipFirst
                                                                            : kCGImageAlphaNoneSkipLast;
  // The byte order bits are carried over; without them the little-endian 16-bit components would
  // be read with their bytes exchanged.
  return ContextPtr(CGBitmapContextCreate(CGBitmapContextGetData(bitmap), CGBitmapContextGetWidth(bitmap),
                                          CGBitmapContextGetHeight(bitmap), CGBitmapContextGetBitsPerComponent(bitmap),
                                          CGBitmapContextGetBytesPerRow(bitmap), CGBitmapContextGetColorSpace(bitmap),
                                          (info & kCGBitmapByteOrderMask) | CGBitmapInfo(skipped)));
}

}  // namespace

// The caller owns the returned context and must release it. An empty size gives null. The layouts
// match the document's pixels: above 32 bits per pixel 16-bit components with alpha last,
// otherwise 8-bit components with alpha first.
CGContextRef ODQCreateFilterBitmapContext(std::size_t width, std::size_t height, std::size_t bitsPerPixel,
                                          CGColorSpaceRef space, bool withAlpha) {
  if (width == 0 || height == 0) return nullptr;
  const bool wide = bitsPerPixel > 32;
  const std::size_t bitsPerComponent = wide ? 16 : 8;
  CGBitmapInfo info = 0;
  if (wide)
    info = CGBitmapInfo(withAlpha ? kCGImageAlphaPremultipliedLast : kCGImageAlphaNoneSkipLast) |
           kCGBitmapByteOrder16Little;
  else
    info = CGBitmapInfo(withAlpha ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst);
  // Holds the fallback colour space until the bitmap has been created; the context then keeps its
  // own reference. A space that is missing or not RGB, such as that of a grey picture, does not
  // fit the bitmap's three colour components.
  SpacePtr generic;
  if (!space || CGColorSpaceGetModel(space) != kCGColorSpaceModelRGB) {
    generic = SpacePtr(CGColorSpaceCreateDeviceRGB());
    space = generic.get();
  }
  CGContextRef bitmap = CGBitmapContextCreate(nullptr, width, height, bitsPerComponent, 0, space, info);
  // Without alpha nothing could mark a spot the image does not cover, so the ground is white.
  if (bitmap && !withAlpha) fillContextWithColor(bitmap, RGBColor{65535, 65535, 65535});
  return bitmap;
}

// Records no step and does not mark the document changed; the callers do both. The bitmap itself
// is altered when it is premultiplied, so it should not be drawn again as premultiplied
// afterwards.
void writeFilterBitmapToDoc(ODDocumentData* document, CGContextRef bitmap, const ODSelectionRegion* region) {
  if (!document || !bitmap) return;
  CGContextRef target = filterTarget(document);
  if (!target) return;
  const bool floating = hasSelectionContext(document);
  // The target rectangle in the target's own coordinates: the floating selection's
  // context holds just the selection's bounds.
  const CGRect rect = ODQGetBitmapContextBounds(target);
  CGPtr<CGPath> clip;
  if (region) {
    // The region is moved on a copy, because the caller's region is const and must keep its
    // position.
    std::shared_ptr<ODSelectionRegion> copy = region->copyRegion();
    if (floating) {
      const CGRect bounds = copy->bounds();
      // A selection with bounds starting at (40, 30) is shifted by (-40, -30), so that its corner
      // falls on the origin of the selection's context.
      copy->offset(-bounds.origin.x, -bounds.origin.y);
    } else {
      moveRegionToLayerCoordinates(document, copy.get());
    }
    clip = CGPtr<CGPath>(copy->newCGPath());
  }

  ContextPtr colours;
  const CGImageAlphaInfo alphaInfo = CGBitmapContextGetAlphaInfo(bitmap);
  if (alphaInfo == kCGImageAlphaPremultipliedFirst || alphaInfo == kCGImageAlphaPremultipliedLast) {
    // The document stores colours not multiplied by alpha: a red of 128 at alpha 128 has to be
    // stored as 255. The division must come before the view is drawn, or half-transparent pixels
    // would be darkened; the alpha is still read from the bitmap further down.
    ODQUnpremultiplyBitmapContext(bitmap, false);
    colours = skippingAlphaView(bitmap);
    if (!colours) return;
  } else {
    // The extra reference balances the release by the smart pointer, so the caller's bitmap
    // survives this path as well.
    colours = ContextPtr(CGContextRetain(bitmap));
  }
  ImagePtr part(ODQCreateImageFromContextRect(colours.get(), true, rect));
  if (!part) return;
  // Gives the values the target's colour space without converting them, so that drawing does no
  // colour matching and the components arrive unchanged. If the copy fails, the untagged part is
  // drawn instead.
  ImagePtr tagged(CGImageCreateCopyWithColorSpace(part.get(), CGBitmapContextGetColorSpace(target)));
  ODQDrawImageClipped(tagged ? tagged.get() : part.get(), target, clip.get(), rect);

  CGContextRef alpha = filterTargetAlpha(document);
  if (!alpha) return;
  const auto width = std::size_t(rect.size.width), height = std::size_t(rect.size.height);
  // With no region the whole target is replaced, and the alpha can be written directly.
  if (!clip) {
    writeInvertedAlpha(bitmap, alpha, width, height);
    return;
  }
  // Starts opaque and has the size and depth of the target's alpha, so spots the bitmap does not
  // reach count as opaque.
  ContextPtr work = opaqueAlphaContext(CGBitmapContextGetWidth(alpha), CGBitmapContextGetHeight(alpha),
                                       CGBitmapContextGetBitsPerComponent(alpha));
  if (!work) return;
  writeInvertedAlpha(bitmap, work.get(), width, height);
  // Only the inside of the region is copied; the alpha outside it keeps its old values.
  ODQCopyContextRect(work.get(), alpha, clip.get(), rect, rect);
}

// The bitmap takes the size of the image, not of the target, and what sticks out is cut off when
// it is written. A null document or image is refused before a step is recorded.
bool applyFilteredImageToDoc(ODBContextManager* context, ODDocumentData* document, CGImageRef image,
                             const ODSelectionRegion* region, bool undo, SInt16 actionCode, bool addAlpha) {
  if (!document || !image) return false;
  if (!prepareDocumentForFilterResult(context, document, undo, actionCode)) return false;
  CGContextRef target = filterTarget(document);
  const std::size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
  ContextPtr bitmap(ODQCreateFilterBitmapContext(width, height, bitsPerPixelOf(target),
                                                 target ? CGBitmapContextGetColorSpace(target) : nullptr,
                                                 ODQHasImageAlpha(image)));
  if (!bitmap) return false;
  CGContextDrawImage(bitmap.get(), CGRectMake(0, 0, double(width), double(height)), image);
  // Has to come before the writing, which looks up the alpha context and skips the alpha if there
  // is none.
  if (!addAlphaForResult(document, bitmap.get(), addAlpha)) return false;
  writeFilterBitmapToDoc(document, bitmap.get(), region);
  markDocumentChanged(document);
  return true;
}

bool applyCoreImageFilterToDoc(ODBContextManager* context, ODDocumentData* document, CGImageRef inputImage,
                               CGImageRef outputImage, bool useInputAsBackground, const ODSelectionRegion* region,
                               bool undo) {
  if (!document || !outputImage) return false;
  if (!prepareDocumentForFilterResult(context, document, undo, kUndoActionPlugIn)) return false;
  CGContextRef target = filterTarget(document);
  if (!target) return false;
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // May be null or not RGB, for instance for a grey document; the target's own space is then used.
  SpacePtr documentSpace(createDocumentColorSpace(document, p && getParamUseColorSyncMatching(p) != 0));
  CGColorSpaceRef space = documentSpace && CGColorSpaceGetModel(documentSpace.get()) == kCGColorSpaceModelRGB
                              ? documentSpace.get()
                              : CGBitmapContextGetColorSpace(target);
  // Unlike applyFilteredImageToDoc this makes the bitmap as large as the target and always with
  // alpha, since two images of different sizes may be laid over each other in it.
  ContextPtr bitmap(ODQCreateFilterBitmapContext(CGBitmapContextGetWidth(target), CGBitmapContextGetHeight(target),
                                                 bitsPerPixelOf(target), space, true));
  if (!bitmap) return false;
  // Each image at its own size from the origin; what lies beyond the bitmap is cut off.
  auto drawAtOrigin = [&](CGImageRef image) {
    CGContextDrawImage(bitmap.get(),
                       CGRectMake(0, 0, double(CGImageGetWidth(image)), double(CGImageGetHeight(image))), image);
  };
  // The input goes in first, so it shows through where the output is transparent or does not
  // reach.
  if (useInputAsBackground && inputImage) drawAtOrigin(inputImage);
  drawAtOrigin(outputImage);
  if (!addAlphaForResult(document, bitmap.get(), true)) return false;
  writeFilterBitmapToDoc(document, bitmap.get(), region);
  markDocumentChanged(document);
  return true;
}

bool applyFilterChainToDoc(ODBContextManager* context, ODDocumentData* document,
                           const std::vector<std::shared_ptr<ODNamedFilter>>& filters, bool undo, SInt16 actionCode) {
  if (!document || filters.empty()) return false;
  // The chain runs on images apart from the document. If a filter yields nothing, the function
  // returns before a step is recorded or a pixel changed.
  ImagePtr current(copyDocCGImage(document, true, false, false, CGSize{0, 0}, false));
  for (const auto& filter : filters) {
    if (!current || !filter) return false;
    // The new image is made before the assignment lets go of the old one, so the filter's input
    // lives long enough.
    current = ImagePtr(filter->createOutputImage(current.get()));
  }
  // The check in the loop sees only the result of the filter before; this one catches a failure of
  // the last filter.
  if (!current) return false;
  // No region is passed, so the whole target is replaced. An existing alpha is updated, but none
  // is added for a result with transparency.
  return applyFilteredImageToDoc(context, document, current.get(), nullptr, undo, actionCode, false);
}

namespace {
bool autoAdjustDoc(ODBContextManager* context, ODDocumentData* document, const AutoAdjustmentRequest& request,
                   bool undo, SInt16 actionCode) {
  if (!document) return false;
  ImagePtr picture(copyDocCGImage(document, true, false, false, CGSize{0, 0}, false));
  // The picture is used only to choose the filters; the chain makes its own copy to work on. An
  // empty list means that there is nothing to adjust, and the document stays without a step.
  const auto filters = autoAdjustmentFilters(picture.get(), request);
  if (filters.empty()) return false;
  return applyFilterChainToDoc(context, document, filters, undo, actionCode);
}
}  // namespace

bool autoEnhanceDoc(ODBContextManager* context, ODDocumentData* document, bool undo) {
  return autoAdjustDoc(context, document, AutoAdjustmentRequest{true, true}, undo, kUndoActionAutoEnhancement);
}

// Differs from autoEnhanceDoc only in the first flag of the request and in the action recorded for
// undo.
bool autoRedEyeDoc(ODBContextManager* context, ODDocumentData* document, bool undo) {
  return autoAdjustDoc(context, document, AutoAdjustmentRequest{false, true}, undo, kUndoRedEye);
}

}  // namespace od
