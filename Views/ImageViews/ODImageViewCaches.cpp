// The two images the view draws from the document's ready-to-draw bitmap, the
// rectangles the painting tools refresh, and the eraser's sizes.
//
// Memory: the image-size cache shares the bitmap's own pixels (no copy of the image);
// it is dropped before the bitmap is recomposed, which every invalidation does first.
// An observer that keeps contentImage longer than until the next "contentImage" notice
// copies it. The backing-size cache holds only the visible part of the image area and a
// margin around it, cut from the same scaled grid as the whole area, so that a large
// image at a large zoom costs one screen-sized buffer.
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {

namespace {

// Backing pixels kept beyond the visible part on every side, so that small scrolls draw
// from the cache.
constexpr double kScaledCacheMargin = 256;

bool imageViewMatchesColours() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  return p && getParamUseColorSyncMatching(p) != 0;
}

T_ParameterRec* imageViewParameters() {
  ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults();
  return prefs ? prefs->paramPtr() : nullptr;
}

// The area filter of the reduced cache: each source pixel counts once, in the cache
// pixel whose share of the grid holds its top-left corner, each of the four 8-bit
// components summed on its own (premultiplied colour and alpha average alike). The bounds
// of cache pixel i on an axis of n source pixels drawn over `full` pixels start at
// floor(i * n / full); an axis that is enlarged repeats its nearest source pixel.
// False when the bitmap is not of four 8-bit components or a cache pixel would gather too
// many source pixels for 32-bit sums; the caller then draws through Quartz.
bool reduceIntoScaledCacheByArea(CGContextRef ready, CGContextRef scaled, CGRect part, CGSize full) {
  if (CGBitmapContextGetBitsPerComponent(ready) != 8 || CGBitmapContextGetBitsPerPixel(ready) != 32 ||
      CGBitmapContextGetBitsPerComponent(scaled) != 8 || CGBitmapContextGetBitsPerPixel(scaled) != 32 ||
      CGBitmapContextGetBitmapInfo(ready) != CGBitmapContextGetBitmapInfo(scaled))
    return false;
  const auto* source = static_cast<const std::uint8_t*>(CGBitmapContextGetData(ready));
  auto* target = static_cast<std::uint8_t*>(CGBitmapContextGetData(scaled));
  const std::size_t W = CGBitmapContextGetWidth(ready), H = CGBitmapContextGetHeight(ready);
  const std::size_t sourceRow = CGBitmapContextGetBytesPerRow(ready), targetRow = CGBitmapContextGetBytesPerRow(scaled);
  const std::size_t fullW = std::size_t(full.width), fullH = std::size_t(full.height);
  const std::size_t w = CGBitmapContextGetWidth(scaled), h = CGBitmapContextGetHeight(scaled);
  if (!source || !target || W == 0 || H == 0 || fullW == 0 || fullH == 0) return false;
  // The part's first column, and its first row counted from the top of the whole grid.
  const std::size_t left = std::size_t(part.origin.x);
  const std::size_t top = fullH - std::size_t(part.origin.y + part.size.height);
  if (left + w > fullW || top + h > fullH) return false;
  const auto bounds = [](std::size_t i, std::size_t n, std::size_t outCount) {
    const std::size_t a = std::min(n - 1, std::size_t(std::uint64_t(i) * n / outCount));
    const std::size_t b = std::max(a + 1, std::min(n, std::size_t(std::uint64_t(i + 1) * n / outCount)));
    return std::pair<std::size_t, std::size_t>(a, b);
  };
  std::vector<std::uint32_t> columnStart(w + 1);
  std::size_t widest = 1, tallest = 1;
  for (std::size_t i = 0; i < w; ++i) {
    const auto [a, b] = bounds(left + i, W, fullW);
    columnStart[i] = std::uint32_t(a);
    columnStart[i + 1] = std::uint32_t(b);
    widest = std::max(widest, b - a);
  }
  for (std::size_t r = 0; r < h; ++r) {
    const auto [a, b] = bounds(top + r, H, fullH);
    tallest = std::max(tallest, b - a);
  }
  if (widest * tallest > (std::size_t(1) << 24)) return false;  // 255 x count must fit 32 bits
  // Enlarged columns (one source pixel each, possibly repeated) are taken one by one.
  std::vector<std::uint32_t> columnEnd(w);
  for (std::size_t i = 0; i < w; ++i) {
    const auto [a, b] = bounds(left + i, W, fullW);
    columnEnd[i] = std::uint32_t(b);
  }
  // Per cache row: the source rows it gathers are summed column by column first (one
  // contiguous add per source byte), then each cache pixel adds up its columns once.
  const std::size_t x0 = columnStart[0], span = 4 * (std::size_t(columnEnd[w - 1]) - x0);
  forRowBands(h, w * widest * tallest, [&](std::size_t first, std::size_t end) {
    std::vector<std::uint32_t> columns(span);
    for (std::size_t r = first; r < end; ++r) {
      const auto [y0, y1] = bounds(top + r, H, fullH);
      std::fill(columns.begin(), columns.end(), 0u);
      std::size_t y = y0;
      // Four source rows per pass over the sums (their 16-bit sum cannot overflow).
      for (; y + 4 <= y1; y += 4) {
        const std::uint8_t* a = source + y * sourceRow + 4 * x0;
        const std::uint8_t *b = a + sourceRow, *c = b + sourceRow, *d = c + sourceRow;
        std::uint32_t* sum = columns.data();
        for (std::size_t j = 0; j < span; ++j)
          sum[j] += std::uint32_t(std::uint16_t(a[j] + b[j]) + std::uint16_t(c[j] + d[j]));
      }
      for (; y < y1; ++y) {
        const std::uint8_t* row = source + y * sourceRow + 4 * x0;
        std::uint32_t* sum = columns.data();
        for (std::size_t j = 0; j < span; ++j) sum[j] += row[j];
      }
      std::uint8_t* out = target + r * targetRow;
      const std::uint32_t rows = std::uint32_t(y1 - y0);
      // Rounded quotients by the pixel's count through exact reciprocals: for sums below
      // 2^32 and a count d, floor(n / d) = floor(n * (floor(2^64 / d) + 1) / 2^64).
      std::uint32_t lastCount = 0;
      std::uint64_t reciprocal = 0;
      const auto quotient = [&](std::uint32_t n, std::uint32_t d) -> std::uint32_t {
        if (d == 1) return n;
        return std::uint32_t((unsigned __int128)n * reciprocal >> 64);
      };
      for (std::size_t i = 0; i < w; ++i) {
        const std::uint32_t* p = columns.data() + 4 * (std::size_t(columnStart[i]) - x0);
        const std::uint32_t* stop = columns.data() + 4 * (std::size_t(columnEnd[i]) - x0);
        std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
#if defined(__SSE2__)
        // The four components of each column added as one vector.
        __m128i sums = _mm_setzero_si128();
        for (; p < stop; p += 4) sums = _mm_add_epi32(sums, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        alignas(16) std::uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
        s0 = lanes[0], s1 = lanes[1], s2 = lanes[2], s3 = lanes[3];
#else
        for (; p < stop; p += 4) s0 += p[0], s1 += p[1], s2 += p[2], s3 += p[3];
#endif
        const std::uint32_t count = (columnEnd[i] - columnStart[i]) * rows;
        if (count != lastCount) {
          lastCount = count;
          reciprocal = count > 1 ? std::uint64_t(~std::uint64_t(0) / count) + 1 : 0;
        }
        out[4 * i] = std::uint8_t(quotient(s0 + count / 2, count));
        out[4 * i + 1] = std::uint8_t(quotient(s1 + count / 2, count));
        out[4 * i + 2] = std::uint8_t(quotient(s2 + count / 2, count));
        out[4 * i + 3] = std::uint8_t(quotient(s3 + count / 2, count));
      }
    }
  });
  return true;
}

}  // namespace

CGImageRef ODImageView::cachedImage() {
  auto data = imageData();
  if (!data) return nullptr;
  if (!updateImageFlag_) {
    data->updateImageReadyToDrawContext();
    updateImageFlag_ = true;
  }
  if (cachedImage_) return cachedImage_.get();
  CGContextRef ready = data->cachedImageReadyToDrawContext();
  ODDocumentData* document = data->docData().get();
  CGImageRef image = nullptr;
  if (ready && !data->transparentColor()) {
    // The bitmap's own pixels with the document's profile attached.
    CGPtr<CGColorSpace> space(createDocumentColorSpace(document, imageViewMatchesColours()));
    const bool sameModel = space && CGColorSpaceGetModel(space.get()) ==
                                        CGColorSpaceGetModel(CGBitmapContextGetColorSpace(ready));
    image = ODQCreateImageSharingContextPixels(ready, sameModel ? space.get() : nullptr, kCGRenderingIntentDefault);
  }
  // A masked transparent colour needs an image of its own.
  if (!image) image = data->newCachedReadyToDrawImageMatchedWithProfile();
  cachedImage_ = CGPtr<CGImage>(image);
  return cachedImage_.get();
}

CGSize ODImageView::scaledImageAreaSize() const {
  const CGRect area = imageViewBounds();
  const double s = scaleFactor();
  return CGSizeMake(std::max(0.0, std::floor(area.size.width * s)), std::max(0.0, std::floor(area.size.height * s)));
}

// The visible part of the image area in backing pixels of the scaled area, with the margin,
// on whole pixels and inside the area.
CGRect ODImageView::visibleScaledRect() const {
  const CGRect area = imageViewBounds();
  const CGSize full = scaledImageAreaSize();
  const CGRect visible = CGRectIntersection(visibleRect(), area);
  if (CGRectIsEmpty(visible) || full.width < 1 || full.height < 1) return CGRectZero;
  const double s = scaleFactor();
  CGRect part = CGRectMake((visible.origin.x - area.origin.x) * s, (visible.origin.y - area.origin.y) * s,
                           visible.size.width * s, visible.size.height * s);
  part = CGRectIntegral(CGRectInset(part, -kScaledCacheMargin, -kScaledCacheMargin));
  return CGRectIntersection(part, CGRectMake(0, 0, full.width, full.height));
}

CGImageRef ODImageView::buildScaledCache(CGRect part, CGInterpolationQuality quality) {
  auto data = imageData();
  CGContextRef ready = data ? data->cachedImageReadyToDrawContext() : nullptr;
  if (!ready || CGRectIsEmpty(part)) return nullptr;
  const CGSize full = scaledImageAreaSize();
  CGPtr<CGContext> scaled(
      ODQCreateBitmapContextLike(ready, std::size_t(part.size.width), std::size_t(part.size.height)));
  if (!scaled) return nullptr;
  // The smooth qualities reduce by area, each source pixel read once; the others (and
  // layouts the area filter does not take) draw through Quartz.
  const bool smooth = quality == kCGInterpolationDefault || quality == kCGInterpolationLow ||
                      quality == kCGInterpolationMedium;
  if (!smooth || !reduceIntoScaledCacheByArea(ready, scaled.get(), part, full)) {
    CGContextSetInterpolationQuality(scaled.get(), quality);
    // The whole area's grid, moved so that the part falls on the buffer.
    CGContextTranslateCTM(scaled.get(), -part.origin.x, -part.origin.y);
    CGPtr<CGImage> shared(ODQCreateImageSharingContextPixels(ready, nullptr, kCGRenderingIntentDefault));
    if (shared) ODQDrawImageInBands(scaled.get(), shared.get(), CGRectMake(0, 0, full.width, full.height));
  }
  // The image keeps the buffer it was drawn into: no second copy of it.
  CGImageRef image = ODQCreateImageSharingContextPixels(scaled.get(), nullptr, kCGRenderingIntentDefault);
  ODDocumentData* document = data->docData().get();
  if (isPlainSingleLayer(document)) maskTransparentColorInImage(document, &image);
  convertImageToDocumentColorSpace(document, &image, imageViewMatchesColours());
  return image;
}

CGImageRef ODImageView::cachedScaledImageWithInterpolation(CGInterpolationQuality quality) {
  auto data = imageData();
  if (!data) return nullptr;
  if (!updateImageFlag_) {
    data->updateImageReadyToDrawContext();
    updateImageFlag_ = true;
  }
  // The first request after a clear fixes the quality until the next clear.
  if (!scaledQualityFixed_) {
    scaledQuality_ = quality;
    scaledQualityFixed_ = true;
  }
  const CGRect wanted = visibleScaledRect();
  if (cachedScaledImage && !CGRectIsEmpty(scaledRect_) &&
      (CGRectIsEmpty(wanted) || CGRectContainsRect(scaledRect_, wanted)))
    return cachedScaledImage.get();
  // Scrolled past the part held: the part around the new visible area, same grid. The
  // old part goes first, so that no more than one screen-sized cache is ever held.
  cachedScaledImage = {};
  scaledRect_ = CGRectZero;
  cachedScaledImage = CGPtr<CGImage>(buildScaledCache(wanted, scaledQuality_));
  scaledRect_ = cachedScaledImage ? wanted : CGRectZero;
  return cachedScaledImage.get();
}

void ODImageView::clearCachedImage() {
  updateImageFlag_ = false;
  cachedImage_ = {};
  clearCachedScaledImage();
}

void ODImageView::clearCachedScaledImage() {
  cachedScaledImage = {};
  scaledRect_ = CGRectZero;
  scaledQualityFixed_ = false;
}

void ODImageView::invalidateCachedImage() {
  willChangeValueForKey("contentImage");
  clearCachedImage();
  setNeedsDisplay();
  didChangeValueForKey("contentImage");
}

void ODImageView::updateCachedImageForImageRect(CGRect rect) {
  willChangeValueForKey("contentImage");
  clearCachedImage();
  if (auto data = imageData()) data->updateImageReadyToDrawContextInRect(rect);
  updateImageFlag_ = true;
  didChangeValueForKey("contentImage");
}

CGRect ODImageView::imageUpdateRectForImagePoints(CGPoint p, CGPoint q, double pressure) const {
  auto data = imageData();
  if (!data) return CGRectZero;
  const T_ParameterRec* prefs = imageViewParameters();
  double d = 0;
  switch (data->currentTool()) {
    case 8: d = double(eraserToolPointSize()); break;
    case 9: d = double(data->toolSize()) * pressure; break;
    case 22: d = prefs ? 2.0 * getParamStampRadius(prefs) : 0; break;
    case 24: d = prefs ? 2.0 * getParamSmudgeRadius(prefs) : 0; break;
    case 28: d = imageViewDefaultDouble("ODToolBrushDiameter") * pressure; break;
    case 29: d = imageViewDefaultDouble("ODToolDodgeBrushDiameter"); break;
    case 30: d = imageViewDefaultDouble("ODToolBurnBrushDiameter"); break;
    case 31: d = imageViewDefaultDouble("ODToolBlurBrushDiameter"); break;
    case 32: d = imageViewDefaultDouble("ODToolSharpenBrushDiameter"); break;
    case 33: d = imageViewDefaultDouble("ODToolSpongeBrushDiameter"); break;
    default: d = double(data->toolSize()); break;
  }
  CGRect r = imageViewSpannedRect(p, q);
  r = CGRectMake(r.origin.x - d / 2, r.origin.y - 1 - d / 2, r.size.width + d, r.size.height + 2 + d);
  r = CGRectIntersection(r, CGRectMake(0, 0, imageWidth(), imageHeight()));
  if (CGRectIsEmpty(r)) return CGRectZero;
  return CGRectIntegral(r);
}

CGRect ODImageView::viewUpdateRectFromImageUpdateRect(CGRect rect) const {
  const CGRect grown = CGRectInset(rect, -0.5, -0.5);
  const CGRect view = imageViewSpannedRect(
      viewPointFromImagePoint(grown.origin),
      viewPointFromImagePoint(CGPointMake(grown.origin.x + grown.size.width, grown.origin.y + grown.size.height)));
  return CGRectIntegral(view);
}

void ODImageView::invalidateImageForImagePoints(CGPoint p, CGPoint q, double pressure) {
  const CGRect r = imageUpdateRectForImagePoints(p, q, pressure);
  imageUpdateRect = r;
  updateCachedImageForImageRect(r);
  setNeedsDisplayInRect(viewUpdateRectFromImageUpdateRect(r));
}

void ODImageView::setNeedsDisplayInRect(CGRect rect) {
  const CGRect inside = CGRectIntersection(rect, bounds());
  if (CGRectIsEmpty(inside)) return;
  if (auto h = host()) h->setNeedsDisplayInRect(inside);
}

void ODImageView::setNeedsDisplay() {
  if (auto h = host()) h->setNeedsDisplay();
}

std::int64_t ODImageView::eraserToolPointSize() const {
  const T_ParameterRec* prefs = imageViewParameters();
  if (!prefs) return 1;
  const double w = getParamEraserToolWidth(prefs), h = getParamEraserToolHeight(prefs);
  if (getParamIsEraserActualSize(prefs)) {
    // Points on the screen: as many image pixels as they cover at this zoom.
    const double x = std::max(1.0, std::ceil(w / displayXFactor()));
    const double y = std::max(1.0, std::ceil(h / displayYFactor()));
    const double size = std::max(x, y);
    return std::isfinite(size) ? std::int64_t(std::min(size, 1e9)) : 1;
  }
  return std::int64_t(std::max(w, h));
}

CGSize ODImageView::eraserToolSize() const {
  const T_ParameterRec* prefs = imageViewParameters();
  if (!prefs) return CGSizeMake(1, 1);
  const double w = getParamEraserToolWidth(prefs), h = getParamEraserToolHeight(prefs);
  if (getParamIsEraserActualSize(prefs)) return CGSizeMake(w, h);
  return CGSizeMake(double(std::ceil(float(w * displayXFactor()))), double(std::ceil(float(h * displayYFactor()))));
}

CGImageRef ODImageView::copyScaledLayerImage(bool, bool, bool) {
  auto data = imageData();
  if (!data) return nullptr;
  if (displayXFactor() >= 1 || displayYFactor() >= 1) return data->copyCGImageWithAlpha(true, true, true);
  const CGRect area = imageViewBounds();
  const double s = scaleFactor();
  return data->copyCGImageScaledToSize(CGSizeMake(area.size.width * s, area.size.height * s), true, true, true);
}

}  // namespace od
