// The effect preview over the visible area: the current layer copied once at backing
// resolution with its opaque-area mask and its neighbours composited, and each effect
// run on a fresh copy of that copy.
#include <cmath>

#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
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

}  // namespace

void ODImageView::releaseFullScreenPreview() {
  screenImage_ = CGPtr<CGImage>();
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
    screenBufferBitmap_ = CGPtr<CGContext>(ODQCreateRGBBitmapContext(
        width, height, bits, deep ? CGBitmapInfo(kCGBitmapByteOrder16Little | kCGImageAlphaNoneSkipLast)
                                  : CGBitmapInfo(kCGImageAlphaNoneSkipFirst)));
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
  }
  setScreenPreviewImageWithContext(screenBufferBitmap_.get(), screenMask_.get());
  setNeedsDisplayInRect(visibleRect());
}

void ODImageView::applyFullScreenPreviewEffect(const std::function<void(CGContextRef)>& effect) {
  if (CGContextRef buffer = screenBufferBitmap_.get()) {
    CGPtr<CGContext> copy(ODQCreateCroppedBitmapContext(
        buffer, CGRectMake(0, 0, double(CGBitmapContextGetWidth(buffer)), double(CGBitmapContextGetHeight(buffer)))));
    if (copy) {
      if (effect) effect(copy.get());
      setScreenPreviewImageWithContext(copy.get(), screenMask_.get());
    }
  }
  setNeedsDisplayInRect(visibleRect());
}

void ODImageView::setScreenPreviewImageWithContext(CGContextRef context, CGContextRef mask) {
  screenImage_ = CGPtr<CGImage>();
  if (!context) return;
  const std::size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  CGPtr<CGContext> masked(ODQCreateRGBBitmapContext(width, height, CGBitmapContextGetBitsPerComponent(context),
                                                    kCGImageAlphaPremultipliedLast));
  if (!masked) return;
  ODQDrawContextThroughMask(context, mask, masked.get(), nullptr, CGRectMake(0, 0, double(width), double(height)));
  CGPtr<CGImage> image(CGBitmapContextCreateImage(masked.get()));
  if (!image) return;
  auto data = imageData();
  CGImageRef profiled = data ? data->copyImageApplyColorProfile(image.get()) : nullptr;
  screenImage_ = CGPtr<CGImage>(profiled ? profiled : image.take());
}

}  // namespace od
