/*
 * Computes histograms and simple statistics of a document's pixels, and adds, removes or exchanges
 * the alpha of its current layer. The statistics all go through computeHistogramsOfContext, fed
 * either with the current image or with a temporary flattened copy. The two sync functions are
 * counterparts: one carries the master's alpha into a mask document's grey image, the other
 * carries it back. Both read the same preference to decide on inversion, so an unedited round trip
 * gives the original levels as long as the preference does not change in between.
 */
#include "Backend/Shared/ImageOps/FlattenedImage.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/ImageOps/Histograms.h"
#include "Backend/Shared/ImageOps/ImageKernels.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

namespace {

// The bins are zeroed up front because counting can leave some of them untouched: a grey image
// fills the colour bins only when all three are requested. Null pointers stand for histograms the
// caller does not want.
void clearHistograms(std::int32_t* luminance, std::int32_t* red, std::int32_t* green, std::int32_t* blue) {
  for (std::int32_t* h : {luminance, red, green, blue})
    if (h) std::fill(h, h + 256, 0);
}

using ContextPtr = CGPtr<CGContext>;

constexpr SInt16 kFlattenUndoRemoveAlpha = 66;
constexpr SInt16 kFlattenUndoAddAlpha = 67;

// A null context falls back to the shared manager. Without a defaults store the answer is false,
// which makes both sync functions invert.
bool showsAlphaWhiteAsTransparent(ODBContextManager* context) {
  ODBContextManager& c = context ? *context : *ODBContextManager::sharedInstance();
  ODUserDefaultsStore* defaults = c.stdUserDefaults();
  return defaults && defaults->boolForKey("ODShowAlphaWhiteAsTransparent");
}

// Compares pixel sizes only, not depth or layout. A null context counts as different, so a mask
// document without an image takes the path that builds a new one.
bool sameBounds(CGContextRef a, CGContextRef b) {
  return a && b && CGBitmapContextGetWidth(a) == CGBitmapContextGetWidth(b) &&
         CGBitmapContextGetHeight(a) == CGBitmapContextGetHeight(b);
}

/// A new grey context of the source's size and component depth holding its samples.
ContextPtr copyIntoGrayContext(CGContextRef source) {
  const std::size_t w = CGBitmapContextGetWidth(source), h = CGBitmapContextGetHeight(source);
  // Any depth other than 16 bits per component ends up as 8.
  ContextPtr gray(ODQCreateGrayBitmapContext(w, h, CGBitmapContextGetBitsPerComponent(source) == 16 ? 16 : 8));
  if (gray) ODQCopyContextRect(source, gray.get(), nullptr, ODQGetBitmapContextBounds(source),
                               ODQGetBitmapContextBounds(gray.get()));
  return gray;
}

void copyWholeContext(CGContextRef source, CGContextRef destination) {
  ODQCopyContextRect(source, destination, nullptr, ODQGetBitmapContextBounds(source),
                     ODQGetBitmapContextBounds(destination));
}

}  // namespace

void calculateFlattenedHistograms(ODBContextManager* context, ODDocumentData* document, std::int32_t* luminance,
                                  std::int32_t* red, std::int32_t* green, std::int32_t* blue) {
  ContextPtr flat(createFlattenedLayersContext(context, document, false, false));
  clearHistograms(luminance, red, green, blue);
  computeHistogramsOfContext(luminance, red, green, blue, flat.get(), 0, 0, 0, 0);
}

void calculateDocHistograms(ODDocumentData* document, std::int32_t* luminance, std::int32_t* red,
                            std::int32_t* green, std::int32_t* blue) {
  clearHistograms(luminance, red, green, blue);
  computeHistogramsOfContext(luminance, red, green, blue, getCurrentImageContext(document), 0, 0, 0, 0);
}

void getDocMinMaxMean(ODDocumentData* document, double* minimum, double* maximum, double* mean, SInt32 left,
                      SInt32 top, SInt32 right, SInt32 bottom) {
  std::array<std::int32_t, 256> bins{};
  // Corners come in either order.
  computeHistogramsOfContext(bins.data(), nullptr, nullptr, nullptr, getCurrentImageContext(document),
                             std::min(left, right), std::min(top, bottom), std::max(left, right),
                             std::max(top, bottom));
  // These starting values are also the result for a rectangle without pixels, since the loop then
  // skips each bin.
  double low = 255, high = 0, sum = 0, count = 0;
  bool seen = false;
  for (int v = 0; v < 256; ++v) {
    if (!bins[std::size_t(v)]) continue;
    // Bins are visited in ascending order, so the first filled one is the minimum and the last
    // filled one the maximum.
    if (!seen) low = v;
    seen = true;
    high = v;
    // Four pixels of 17 and four of 200 give a sum of 868 and a count of 8, hence a mean of 108.5.
    sum += double(v) * bins[std::size_t(v)];
    count += bins[std::size_t(v)];
  }
  if (minimum) *minimum = low;
  if (maximum) *maximum = high;
  // Divided by the pixels counted, not the rectangle's area: the all-zero rectangle
  // (the whole image) has no area, and a rectangle reaching past the image holds fewer
  // pixels than its area.
  if (mean) *mean = count > 0 ? sum / count : 0;
}

void toggleDocAlphaMask(ODBContextManager* context, ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return;
  if (getCurrentAlphaContext(document)) {
    // The undo step is registered while the alpha context is still in place; after the removal
    // there would be nothing left to save.
    registerUndoStep(context, document, kFlattenUndoRemoveAlpha, kUndoPixels, true);
    removeDocAlphaMask(document);
  } else {
    registerUndoStep(context, document, kFlattenUndoAddAlpha, kUndoPixels, true);
    CGContextRef alpha = nullptr;
    // Black means opaque here, so the new alpha leaves the picture looking as before.
    createBlackGrayBitmapContext(&alpha, CGBitmapContextGetWidth(image), CGBitmapContextGetHeight(image),
                                 CGBitmapContextGetBitsPerComponent(image) == 16 ? 16 : 8);
    if (alpha) setCurrentAlphaContext(document, alpha);
    // CGContextRelease accepts null, so this also covers the case in which no context was made.
    CGContextRelease(alpha);
  }
  markDocumentChanged(document);
}

void syncMaskDocumentFromMasterAlpha(ODBContextManager* context, ODDocumentData* master, ODDocumentData* mask) {
  CGContextRef alpha = getCurrentAlphaContext(master);
  if (!alpha || !mask) return;
  CGContextRef image = getCurrentImageContext(mask);
  if (sameBounds(alpha, image)) {
    copyWholeContext(alpha, image);
  } else {
    fillGrayPalette(mask->bildPtr()->Palette, 8, false);
    ContextPtr gray = copyIntoGrayContext(alpha);
    if (!gray) return;
    setCurrentImageContext(mask, gray.get());
    setImageDimensions(mask, SInt64(CGBitmapContextGetWidth(gray.get())), SInt64(CGBitmapContextGetHeight(gray.get())));
  }
  // The image is fetched again because the branch above may have replaced it. Inverting cannot
  // accumulate over repeated calls, as the samples were just overwritten from the alpha: a level
  // of 180 shows as 75 each time.
  if (!showsAlphaWhiteAsTransparent(context)) invertGrayContext(getCurrentImageContext(mask));
}

void syncMasterAlphaFromMaskDocument(ODBContextManager* context, ODDocumentData* master, ODDocumentData* mask) {
  CGContextRef alpha = getCurrentAlphaContext(master);
  CGContextRef image = getCurrentImageContext(mask);
  if (!alpha || !image) return;
  const bool invert = !showsAlphaWhiteAsTransparent(context);
  // The mask image is inverted in place, copied and inverted back below, so the two calls must
  // stay paired. A mask level of 100 reaches the master as 155 and reads 100 again afterwards,
  // even when the grey copy could not be made.
  if (invert) invertGrayContext(image);
  if (sameBounds(alpha, image)) {
    copyWholeContext(image, alpha);
  } else if (ContextPtr gray = copyIntoGrayContext(image)) {
    setCurrentAlphaContext(master, gray.get());
    setImageDimensions(master, getImageWidth(mask), getImageHeight(mask));
  }
  if (invert) invertGrayContext(image);
}

}  // namespace od
