#include "Backend/Shared/EditingOperations/EditingStandIns.h"

#include <algorithm>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

void selectWithMagicPenStandIn(ODBContextManager*, ODDocumentData*, bool, double, double) {}

CGContextRef updateReadyToDrawContextStandIn(ODBContextManager* context, ODDocumentData* document) {
  if (!document || !getCurrentImageContext(document)) return nullptr;
  T_BildRecS* r = document->bildPtr();
  CGContextRef ready = nullptr;
  if (isPlainSingleLayer(document) && !hasSelectionContext(document)) {
    ready = CGContextRetain(getCurrentImageContext(document));
    r->ImageReadyAllocated = 0;
  } else {
    ready = composeLayersIntoNewContext(context, document, *getLayerList(document), false, nullptr, false);
    if (!ready) return nullptr;
    if (CGContextRef floating = getSelectionContext(document)) {
      auto region = copySelectionRegion(document);
      const CGRect at = region ? region->bounds() : ODQGetBitmapContextBounds(floating);
      CGPtr<CGPath> path(region ? region->newCGPath() : nullptr);
      ODQDrawContextThroughMask(floating, getSelectionMaskContext(document), ready, path.get(),
                                CGRectMake(at.origin.x, at.origin.y, double(CGBitmapContextGetWidth(floating)),
                                           double(CGBitmapContextGetHeight(floating))));
    }
    r->ImageReadyAllocated = 1;
  }
  if (r->ImageReadyToDraw) CGContextRelease(r->ImageReadyToDraw);
  r->ImageReadyToDraw = ready;
  return ready;
}

namespace {

/// Adds the pixel's colour components to the sums by the context's depth.
void addSample(CGContextRef c, SInt64 x, SInt64 y, UInt64 sum[3]) {
  const std::size_t w = CGBitmapContextGetWidth(c), h = CGBitmapContextGetHeight(c);
  if (w == 0 || h == 0) return;
  x = std::clamp<SInt64>(x, 0, SInt64(w) - 1);
  y = std::clamp<SInt64>(y, 0, SInt64(h) - 1);
  const auto* row = static_cast<const UInt8*>(CGBitmapContextGetData(c)) +
                    (h - 1 - std::size_t(y)) * CGBitmapContextGetBytesPerRow(c);
  switch (CGBitmapContextGetBitsPerPixel(c)) {
    case 8: sum[0] += row[x], sum[1] += row[x], sum[2] += row[x]; break;
    case 16: {
      const UInt16 v = reinterpret_cast<const UInt16*>(row)[x];
      sum[0] += v, sum[1] += v, sum[2] += v;
      break;
    }
    case 32:
      for (int k = 0; k < 3; ++k) sum[k] += row[4 * x + 1 + k];
      break;
    case 64:
      for (int k = 0; k < 3; ++k) sum[k] += reinterpret_cast<const UInt16*>(row)[4 * x + k];
      break;
  }
}

void finishAverage(UInt64 sum[3], UInt64 count, std::size_t bitsPerPixel, std::size_t bitsPerComponent, SInt32* index,
                   RGBColor* color) {
  if (count) for (int k = 0; k < 3; ++k) sum[k] /= count;
  if (bitsPerPixel == 8 && index) *index = SInt32(sum[0]);
  if (!color) return;
  const UInt64 scale = bitsPerComponent == 16 ? 1 : 257;
  *color = RGBColor{UInt16(sum[0] * scale), UInt16(sum[1] * scale), UInt16(sum[2] * scale)};
}

SInt32 sampleRadius(SInt32 n, std::size_t bitsPerPixel) { return bitsPerPixel <= 16 ? 0 : n - 1; }

}  // namespace

void averageColorInContextStandIn(CGContextRef context, SInt32 x, SInt32 y, SInt32* index, RGBColor* color,
                                  SInt32 n) {
  if (index) *index = 0;
  if (!context) return;
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(context);
  const SInt32 r = sampleRadius(n, bpp);
  UInt64 sum[3] = {0, 0, 0}, count = 0;
  if (n >= 1)
    for (SInt64 dy = -r; dy <= r; ++dy)
      for (SInt64 dx = -r; dx <= r; ++dx, ++count) addSample(context, SInt64(x) + dx, SInt64(y) + dy, sum);
  finishAverage(sum, count, bpp, CGBitmapContextGetBitsPerComponent(context), index, color);
}

void averageDocumentColorAtPointStandIn(ODDocumentData* document, SInt32 x, SInt32 y, SInt32* index,
                                        RGBColor* color, SInt32 n) {
  if (index) *index = 0;
  CGContextRef layer = getCurrentImageContext(document);
  if (!layer) return;
  const T_BildRecS* rec = document->bildPtr();
  const SInt32 r = sampleRadius(n, std::size_t(std::max<SInt64>(rec->BitsProPixel, 0)));
  auto region = copySelectionRegion(document);
  CGContextRef floating = getSelectionContext(document);
  const CGRect origin = region ? region->bounds() : CGRectZero;
  const SInt64 w = std::max<SInt64>(rec->Breite, 1), h = std::max<SInt64>(rec->Hoehe, 1);
  UInt64 sum[3] = {0, 0, 0}, count = 0;
  if (n >= 1)
    for (SInt64 dy = -r; dy <= r; ++dy)
      for (SInt64 dx = -r; dx <= r; ++dx, ++count) {
        const SInt64 sx = std::clamp<SInt64>(x + dx, 0, w - 1), sy = std::clamp<SInt64>(y + dy, 0, h - 1);
        if (region && floating && region->hitTest(CGPointMake(double(sx), double(sy))))
          addSample(floating, sx - SInt64(origin.origin.x), sy - SInt64(origin.origin.y), sum);
        else
          addSample(layer, sx, sy, sum);
      }
  finishAverage(sum, count, CGBitmapContextGetBitsPerPixel(layer), CGBitmapContextGetBitsPerComponent(layer), index,
                color);
}

void copyLuminanceIntoGreenChannelStandIn(CGContextRef source, CGContextRef destination) {
  if (!source || !destination) return;
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(destination);
  if (bpp != CGBitmapContextGetBitsPerPixel(source) || (bpp != 32 && bpp != 64)) return;
  const std::size_t w = std::min(CGBitmapContextGetWidth(source), CGBitmapContextGetWidth(destination));
  const std::size_t h = std::min(CGBitmapContextGetHeight(source), CGBitmapContextGetHeight(destination));
  const auto* s = static_cast<const UInt8*>(CGBitmapContextGetData(source));
  auto* d = static_cast<UInt8*>(CGBitmapContextGetData(destination));
  const std::size_t srb = CGBitmapContextGetBytesPerRow(source), drb = CGBitmapContextGetBytesPerRow(destination);
  for (std::size_t y = 0; y < h; ++y) {
    const UInt8* sr = s + y * srb;
    UInt8* dr = d + y * drb;
    if (bpp == 32) {
      for (std::size_t x = 0; x < w; ++x)
        dr[4 * x + 2] = UInt8((30u * sr[4 * x + 1] + 59u * sr[4 * x + 2] + 11u * sr[4 * x + 3]) / 100u);
    } else {
      const auto* sp = reinterpret_cast<const UInt16*>(sr);
      auto* dp = reinterpret_cast<UInt16*>(dr);
      for (std::size_t x = 0; x < w; ++x)
        dp[4 * x + 1] = UInt16((30u * sp[4 * x] + 59u * sp[4 * x + 1] + 11u * sp[4 * x + 2]) / 100u);
    }
  }
}

}  // namespace od
