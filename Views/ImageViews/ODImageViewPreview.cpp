// The effect preview over the visible area: the current layer copied once at backing
// resolution with its opaque-area mask and its neighbours composited, and each effect
// run on a fresh copy of that copy (refilled in memory kept for the preview's length).
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Bridge/DataBridge/ODDataBridgeStandIns.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

/// Turns colour matching off while the preview's buffers are built and restores the
/// saved value on every way out.
class PreviewMatchingPause {
 public:
  explicit PreviewMatchingPause(ODUserDefaultsBridge* prefs) : prefs_(prefs) {
    if (!prefs_) return;
    saved_ = prefs_->valueForKey("useColorSyncMatching");
    prefs_->setValueForKey(PropertyValue(false), "useColorSyncMatching");
  }
  ~PreviewMatchingPause() {
    if (prefs_) prefs_->setValueForKey(saved_, "useColorSyncMatching");
  }
  PreviewMatchingPause(const PreviewMatchingPause&) = delete;
  PreviewMatchingPause& operator=(const PreviewMatchingPause&) = delete;

 private:
  ODUserDefaultsBridge* prefs_;
  PropertyValue saved_;
};

CGRect previewBackingRect(CGRect r, double scale) {
  return CGRectMake(r.origin.x * scale, r.origin.y * scale, r.size.width * scale, r.size.height * scale);
}

constexpr CGBitmapInfo kBuffer8Info = kCGImageAlphaNoneSkipFirst;
constexpr CGBitmapInfo kBuffer16Info = kCGBitmapByteOrder16Little | kCGImageAlphaNoneSkipLast;

/// True when every sample of the grey mask is 0 (shown) or its largest value (hidden).
bool isPlainMask(CGContextRef mask) {
  const std::size_t w = CGBitmapContextGetWidth(mask), h = CGBitmapContextGetHeight(mask);
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(mask), rowBytes = CGBitmapContextGetBytesPerRow(mask);
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(mask));
  if (!base || (bpc != 8 && bpc != 16) || CGBitmapContextGetBitsPerPixel(mask) != bpc) return false;
  std::atomic<bool> plain{true};
  forRowBands(h, w, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end && plain.load(std::memory_order_relaxed); ++y) {
      const std::uint8_t* p = base + y * rowBytes;
      if (bpc == 8) {
        for (std::size_t x = 0; x < w; ++x)
          if (p[x] != 0 && p[x] != 0xFF) return plain.store(false);
      } else {
        for (std::size_t x = 0; x < w; ++x) {
          const std::uint16_t v = std::uint16_t(p[2 * x] | p[2 * x + 1] << 8);
          if (v != 0 && v != 0xFFFF) return plain.store(false);
        }
      }
    }
  });
  return plain.load();
}

/// The buffer's pixels through a mask of whole samples into the premultiplied RGBA
/// context out, every pixel written: shown pixels opaque, hidden ones clear. The same
/// pixels as drawing the buffer clipped to the mask over a cleared context, without
/// resampling or a clip; false (nothing written) for layouts other than the preview's own.
/// Out may lie over the source's own memory: each pixel is read before it is written.
bool drawThroughPlainMask(CGContextRef source, CGContextRef mask, CGContextRef out) {
  const std::size_t w = CGBitmapContextGetWidth(source), h = CGBitmapContextGetHeight(source);
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(source);
  const CGBitmapInfo info = CGBitmapContextGetBitmapInfo(source);
  const bool wide = bpc == 16;
  if (!((bpc == 8 && info == kBuffer8Info) || (wide && info == kBuffer16Info)) ||
      CGBitmapContextGetBitsPerPixel(source) != 4 * bpc || CGBitmapContextGetWidth(out) != w ||
      CGBitmapContextGetHeight(out) != h || CGBitmapContextGetBitsPerComponent(out) != bpc ||
      CGBitmapContextGetBitmapInfo(out) != CGBitmapInfo(kCGImageAlphaPremultipliedLast))
    return false;
  if (mask && (CGBitmapContextGetWidth(mask) != w || CGBitmapContextGetHeight(mask) != h ||
               CGBitmapContextGetBitsPerComponent(mask) != bpc || CGBitmapContextGetBitsPerPixel(mask) != bpc))
    return false;
  const auto* src = static_cast<const std::uint8_t*>(CGBitmapContextGetData(source));
  const auto* msk = mask ? static_cast<const std::uint8_t*>(CGBitmapContextGetData(mask)) : nullptr;
  auto* dst = static_cast<std::uint8_t*>(CGBitmapContextGetData(out));
  if (!src || !dst || (mask && !msk)) return false;
  const std::size_t srb = CGBitmapContextGetBytesPerRow(source), drb = CGBitmapContextGetBytesPerRow(out);
  const std::size_t mrb = mask ? CGBitmapContextGetBytesPerRow(mask) : 0;
  forRowBands(h, 4 * w, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const std::uint8_t* s = src + y * srb;
      const std::uint8_t* m = msk ? msk + y * mrb : nullptr;
      std::uint8_t* d = dst + y * drb;
      if (!wide) {
        // x r g b in, r g b a out: one word each (read as little-endian words, the
        // move is a shift), the hidden ones cleared; a short run at a time through
        // words of its own, so that the loop vectorises when out is the source.
        static_assert(std::endian::native == std::endian::little);
        constexpr std::size_t kRun = 64;
        std::uint32_t run[kRun];
        for (std::size_t x0 = 0; x0 < w; x0 += kRun) {
          const std::size_t n = std::min(kRun, w - x0);
          std::memcpy(run, s + 4 * x0, 4 * n);
          for (std::size_t i = 0; i < n; ++i) run[i] = m && m[x0 + i] ? 0 : run[i] >> 8 | 0xFF000000u;
          std::memcpy(d + 4 * x0, run, 4 * n);
        }
      } else {
        // Little-endian r g b x in, big-endian r g b a out.
        for (std::size_t x = 0; x < w; ++x, s += 8, d += 8) {
          if (m && (m[2 * x] | m[2 * x + 1])) {
            std::memset(d, 0, 8);
            continue;
          }
          const std::uint8_t r0 = s[0], r1 = s[1], g0 = s[2], g1 = s[3], b0 = s[4], b1 = s[5];
          d[0] = r1;
          d[1] = r0;
          d[2] = g1;
          d[3] = g0;
          d[4] = b1;
          d[5] = b0;
          d[6] = d[7] = 0xFF;
        }
      }
    }
  });
  return true;
}

}  // namespace

void ODImageView::releaseFullScreenPreview() {
  screenImage_ = CGPtr<CGImage>();
  for (auto& work : screenWork_) work.reset();
  screenMaskedMemory_.reset();
  screenMaskPlain_ = false;
  screenImageBefore_ = CGPtr<CGImage>();
  screenImageAfter_ = CGPtr<CGImage>();
  screenBufferBitmap_ = CGPtr<CGContext>();
  screenMask_ = CGPtr<CGContext>();
}

void ODImageView::stopFullScreenPreviewMode() {
  releaseFullScreenPreview();
  setNeedsDisplayInRect(visibleRect());
}

void ODImageView::startFullScreenPreviewMode() {
  releaseFullScreenPreview();
  auto data = imageData();
  if (!data) return;
  ODBContextManager* manager = ODImageDocumentDataBridge::sharedContext();
  {
    PreviewMatchingPause pause(manager ? manager->userDefaults() : ODUserDefaultsBridge::sharedUserDefaults());
    const CGInterpolationQuality quality =
        data->displayXFactor() <= 0.95 || data->displayYFactor() <= 0.95 ? kCGInterpolationHigh : kCGInterpolationNone;
    const double s = scaleFactor();
    const CGRect V = previewBackingRect(visibleRect(), s);
    const CGRect A = previewBackingRect(imageViewBounds(), s);
    const CGRect I = CGRectIntersection(V, A);
    const double W = imageWidth(), H = imageHeight();
    CGImageRef cached = cachedImage();
    const bool deep = cached && CGImageGetBitsPerPixel(cached) > 32;
    const std::size_t bits = deep ? 16 : 8;
    const auto width = std::size_t(CGRectIsNull(I) ? 0 : I.size.width);
    const auto height = std::size_t(CGRectIsNull(I) ? 0 : I.size.height);
    if (width == 0 || height == 0 || W <= 0 || H <= 0) return;
    // One image pixel onto the image area at backing resolution, the visible part landing
    // in the buffer.
    const auto placeImage = [&](CGContextRef c) {
      CGContextTranslateCTM(c, -(I.origin.x - A.origin.x), -(I.origin.y - A.origin.y));
      CGContextScaleCTM(c, A.size.width / I.size.width, A.size.height / I.size.height);
      CGContextScaleCTM(c, I.size.width / W, I.size.height / H);
    };
    screenBufferBitmap_ =
        CGPtr<CGContext>(ODQCreateRGBBitmapContext(width, height, bits, deep ? kBuffer16Info : kBuffer8Info));
    screenMask_ = CGPtr<CGContext>(ODQCreateGrayBitmapContext(width, height, bits));
    if (!screenBufferBitmap_) {
      screenMask_ = CGPtr<CGContext>();
      return;
    }
    CGContextRef buffer = screenBufferBitmap_.get();
    CGContextSetInterpolationQuality(buffer, quality);
    const std::shared_ptr<ODBitmapLayer> currentLayer = data->currentLayer();
    ODBitmapLayer* layer = currentLayer.get();
    CGPtr<CGColor> back(ODQCreateCGColorFromRGBColor(data->toolBackColor()));
    CGContextSetFillColorWithColor(buffer, back.get());
    CGContextFillRect(buffer, CGRectMake(0, 0, double(width), double(height)));
    placeImage(buffer);
    if (layer && layer->imageContext()) {
      CGPtr<CGImage> image(CGBitmapContextCreateImage(layer->imageContext()));
      CGContextConcatCTM(buffer, layer->layerToImageTransform());
      if (image) ODQDrawImageInBands(buffer, image.get(), layer->bounds());
    }
    if (CGContextRef mask = screenMask_.get()) {
      CGContextSetGrayFillColor(mask, 1, 1);
      CGContextFillRect(mask, CGRectMake(0, 0, double(width), double(height)));
      placeImage(mask);
      CGPtr<CGImage> alpha(layer && layer->imageAlphaContext() ? CGBitmapContextCreateImage(layer->imageAlphaContext())
                                                               : nullptr);
      if (alpha) {
        // Alpha contexts keep inverted alpha: transparent pixels come out white.
        CGContextConcatCTM(mask, layer->layerToImageTransform());
        ODQDrawImageInBands(mask, alpha.get(), layer->bounds());
      } else if (layer) {
        CGContextSetGrayFillColor(mask, 0, 1);
        CGContextFillRect(mask, layer->frame());
      }
    }

    ODLayerList* layers = getLayerList(data->docData().get());
    const std::size_t n = std::size_t(data->currentLayerIndex());
    const std::optional<RGBColor> transparent = data->transparentColor();
    const auto composite = [&](std::size_t first, std::size_t end) -> CGImageRef {
      CGPtr<CGContext> c(ODQCreateRGBBitmapContext(width, height, bits, kCGImageAlphaPremultipliedLast));
      if (!c) return nullptr;
      CGContextSetInterpolationQuality(c.get(), quality);
      placeImage(c.get());
      const ODLayerList part(layers->begin() + std::ptrdiff_t(first), layers->begin() + std::ptrdiff_t(end));
      fillAndCompositeLayers(manager, c.get(), data->toolBackColor(), transparent ? &*transparent : nullptr, part, true,
                             CGRectMake(0, 0, W, H), -1, nullptr);
      return CGBitmapContextCreateImage(c.get());
    };
    if (layers && n > 0 && n <= layers->size()) screenImageAfter_ = CGPtr<CGImage>(composite(0, n));
    if (layers && n + 1 < layers->size()) screenImageBefore_ = CGPtr<CGImage>(composite(n + 1, layers->size()));
    screenMaskPlain_ = !screenMask_ || isPlainMask(screenMask_.get());
    // The two blocks the effects take turns in, faulted in now rather than by the first
    // two changes: fresh memory costs more to fault in (huge pages compacted first) than
    // most effects cost to compute.
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(buffer);
    for (auto& work : screenWork_) {
      CGPtr<CGContext> c(newContextOnKeptMemory(work, 0, width, height, bits, rowBytes,
                                                CGBitmapContextGetColorSpace(buffer), CGBitmapContextGetBitmapInfo(buffer)));
      auto* d = c ? static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get())) : nullptr;
      if (!d) break;
      forRowBands(height, rowBytes, [&](std::size_t first, std::size_t end) {
        std::memset(d + first * rowBytes, 0, (end - first) * rowBytes);
      });
    }
  }
  setScreenPreviewImageWithContext(screenBufferBitmap_.get(), screenMask_.get());
  setNeedsDisplayInRect(visibleRect());
}

void ODImageView::applyFullScreenPreviewEffect(const std::function<void(CGContextRef)>& effect) {
  if (CGContextRef buffer = screenBufferBitmap_.get()) {
    const std::size_t width = CGBitmapContextGetWidth(buffer), height = CGBitmapContextGetHeight(buffer);
    const std::size_t bpc = CGBitmapContextGetBitsPerComponent(buffer), rowBytes = CGBitmapContextGetBytesPerRow(buffer);
    // The work block the shown image does not hold; a context of its own over it, so
    // every effect starts from the drawing state of a new context and from the
    // unchanged buffer.
    std::shared_ptr<ODScaledCacheMemory>& block = screenWork_[0].use_count() > 1 ? screenWork_[1] : screenWork_[0];
    CGPtr<CGContext> copy(newContextOnKeptMemory(block, 0, width, height, bpc, rowBytes,
                                                 CGBitmapContextGetColorSpace(buffer), CGBitmapContextGetBitmapInfo(buffer)));
    if (copy) {
      const auto* s = static_cast<const std::uint8_t*>(CGBitmapContextGetData(buffer));
      auto* d = static_cast<std::uint8_t*>(CGBitmapContextGetData(copy.get()));
      forRowBands(height, rowBytes, [&](std::size_t first, std::size_t end) {
        std::memcpy(d + first * rowBytes, s + first * rowBytes, (end - first) * rowBytes);
      });
      if (effect) effect(copy.get());
      // Through a plain mask the result is turned into the shown layout in place (the
      // same row bytes at either depth): no second block and no second pass over memory.
      CGPtr<CGContext> shown;
      if (screenMaskPlain_ && 4 * width * bpc / 8 == rowBytes) {
        CGPtr<CGColorSpace> space(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
        shown = CGPtr<CGContext>(
            newContextOnMemory(block, width, height, bpc, rowBytes, space.get(), kCGImageAlphaPremultipliedLast));
        if (shown && !drawThroughPlainMask(copy.get(), screenMask_.get(), shown.get())) shown = CGPtr<CGContext>();
      }
      if (shown) {
        copy = CGPtr<CGContext>();
        screenImage_ = CGPtr<CGImage>();
        screenMaskedMemory_.reset();  // held by the start's image alone: freed with it
        showScreenPreviewContext(shown.get());
      } else {
        setScreenPreviewImageWithContext(copy.get(), screenMask_.get());
      }
    }
  }
  setNeedsDisplayInRect(visibleRect());
}

void ODImageView::setScreenPreviewImageWithContext(CGContextRef context, CGContextRef mask) {
  screenImage_ = CGPtr<CGImage>();
  if (!context) return;
  const std::size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  // Into the memory the last shown image had (fresh memory costs more to fault in than
  // most effects cost to compute), unless something still holds that image.
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(context);
  CGPtr<CGColorSpace> space(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  CGPtr<CGContext> masked(newContextOnKeptMemory(screenMaskedMemory_, 0, width, height, bpc, width * bpc / 2,
                                                 space.get(), kCGImageAlphaPremultipliedLast));
  if (!masked) return;
  // The buffer's own mask holds whole samples for the usual opaque layer: the pixels are
  // then moved straight across; a soft mask (an alpha channel, resampled edges) is drawn
  // over the cleared memory.
  const bool plain = mask == screenMask_.get() && screenMaskPlain_;
  if (!plain || !drawThroughPlainMask(context, mask, masked.get())) {
    auto* d = static_cast<std::uint8_t*>(CGBitmapContextGetData(masked.get()));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(masked.get());
    forRowBands(height, rowBytes, [&](std::size_t first, std::size_t end) {
      std::memset(d + first * rowBytes, 0, (end - first) * rowBytes);
    });
    ODQDrawContextThroughMask(context, mask, masked.get(), nullptr, CGRectMake(0, 0, double(width), double(height)));
  }
  showScreenPreviewContext(masked.get());
}

void ODImageView::showScreenPreviewContext(CGContextRef masked) {
  // The masked context is not drawn into again: the image keeps its pixels, uncopied.
  CGPtr<CGImage> image(ODQCreateImageSharingContextPixels(masked, nullptr, kCGRenderingIntentDefault));
  if (!image) return;
  auto data = imageData();
  CGImageRef profiled = data ? data->copyImageApplyColorProfile(image.get()) : nullptr;
  screenImage_ = CGPtr<CGImage>(profiled ? profiled : image.take());
}

}  // namespace od
