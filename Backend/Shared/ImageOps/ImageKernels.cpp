#include "Backend/Shared/ImageOps/ImageKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/ColorSync/ColorSync.h"

namespace od {

namespace {

struct Pixels {
  std::uint8_t* base = nullptr;
  std::size_t width = 0, height = 0, rowBytes = 0, pixelBytes = 0;
};

bool pixelsOf(CGContextRef c, Pixels* p) {
  if (!c) return false;
  p->base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  p->width = CGBitmapContextGetWidth(c);
  p->height = CGBitmapContextGetHeight(c);
  p->rowBytes = CGBitmapContextGetBytesPerRow(c);
  p->pixelBytes = CGBitmapContextGetBitsPerPixel(c) / 8;
  return p->base && p->width && p->height && p->pixelBytes;
}

using ContextPtr = CGPtr<CGContext>;

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------

CGContextRef createQuarterTurnedContext(CGContextRef context, bool clockwise) {
  Pixels s;
  if (!pixelsOf(context, &s)) return nullptr;
  CGContextRef turned = ODQCreateBitmapContextLike(context, s.height, s.width);
  Pixels d;
  if (!pixelsOf(turned, &d) || d.pixelBytes != s.pixelBytes) {
    CGContextRelease(turned);
    return nullptr;
  }
  // Rows are stored from the top. Clockwise: destination (x, y) takes source
  // (y, H - 1 - x); counter-clockwise: source (W - 1 - y, x).
  for (std::size_t y = 0; y < d.height; ++y) {
    std::uint8_t* out = d.base + y * d.rowBytes;
    for (std::size_t x = 0; x < d.width; ++x) {
      const std::size_t sx = clockwise ? y : s.width - 1 - y;
      const std::size_t sy = clockwise ? s.height - 1 - x : x;
      std::memcpy(out + x * d.pixelBytes, s.base + sy * s.rowBytes + sx * s.pixelBytes, d.pixelBytes);
    }
  }
  return turned;
}

CGContextRef convert16BitContextTo32Bit(CGContextRef context) {
  if (!context) return nullptr;
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  CGContextRef out = ODQCreateXRGBBitmapContext(w, h);
  if (!out) return nullptr;
  CGPtr<CGImage> image(CGBitmapContextCreateImage(context));
  if (image) CGContextDrawImage(out, CGRectMake(0, 0, double(w), double(h)), image.get());
  return out;
}

ColorSyncRenderingIntent colorSyncIntentForRenderingIntent(SInt32 quartzIntent) {
  switch (quartzIntent) {
    case kCGRenderingIntentAbsoluteColorimetric: return kColorSyncRenderingIntentAbsolute;
    case kCGRenderingIntentRelativeColorimetric: return kColorSyncRenderingIntentRelative;
    case kCGRenderingIntentSaturation: return kColorSyncRenderingIntentSaturation;
    default: return kColorSyncRenderingIntentPerceptual;
  }
}

// ---- Document operations ------------------------------------------------------------------

bool rotateImage90Counterclockwise(ODBContextManager*, ODDocumentData* document, SInt32) {
  if (!document) return false;
  ODLayerList* layers = getLayerList(document);
  if (!layers) return false;
  T_BildRecS* r = document->bildPtr();
  struct Turned {
    ContextPtr image, alpha;
  };
  std::vector<Turned> turned;
  for (const auto& layer : *layers) {
    Turned t;
    if (layer && layer->imageContext()) {
      t.image = ContextPtr(createQuarterTurnedContext(layer->imageContext(), false));
      if (!t.image) return false;
    }
    if (layer && layer->imageAlphaContext()) {
      t.alpha = ContextPtr(createQuarterTurnedContext(layer->imageAlphaContext(), false));
      if (!t.alpha) return false;
    }
    turned.push_back(std::move(t));
  }
  // A layer at (x, y) of size (w, h) in an image of height H lands at (H - y - h, x).
  const double imageHeight = double(r->Hoehe);
  for (std::size_t i = 0; i < layers->size(); ++i) {
    ODBitmapLayer* layer = (*layers)[i].get();
    if (!layer) continue;
    const CGPoint at = layer->position();
    const double h = layer->imageContext() ? double(CGBitmapContextGetHeight(layer->imageContext())) : 0;
    if (turned[i].image) layer->setImageContext(turned[i].image.get());
    if (turned[i].alpha) layer->setImageAlphaContext(turned[i].alpha.get());
    layer->setPosition(CGPoint{imageHeight - at.y - h, at.x});
  }
  std::swap(r->Breite, r->Hoehe);
  return true;
}

bool scaleDocument(ODBContextManager*, ODDocumentData* document, SInt64 width, SInt64 height, bool sizeFlag,
                   SInt32, double xFactor, double yFactor) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  if (sizeFlag) {
    if (r->Breite < 1 || r->Hoehe < 1 || width < 1 || height < 1) return false;
    xFactor = double(width) / double(r->Breite);
    yFactor = double(height) / double(r->Hoehe);
  }
  if (!(xFactor > 0) || !(yFactor > 0)) return false;
  ODLayerList* layers = getLayerList(document);
  auto scaled = [&](CGContextRef c) -> ContextPtr {
    const auto w = std::size_t(std::max(1.0, std::round(double(CGBitmapContextGetWidth(c)) * xFactor)));
    const auto h = std::size_t(std::max(1.0, std::round(double(CGBitmapContextGetHeight(c)) * yFactor)));
    ContextPtr out(ODQCreateBitmapContextLike(c, w, h));
    if (out && !ODQScaleBitmapContext(c, out.get())) {
      CGPtr<CGImage> image(CGBitmapContextCreateImage(c));
      CGContextSetInterpolationQuality(out.get(), kCGInterpolationHigh);
      if (image) CGContextDrawImage(out.get(), CGRectMake(0, 0, double(w), double(h)), image.get());
    }
    return out;
  };
  std::vector<std::pair<ContextPtr, ContextPtr>> results;
  for (const auto& layer : *layers) {
    std::pair<ContextPtr, ContextPtr> p;
    if (layer && layer->imageContext() && !(p.first = scaled(layer->imageContext()))) return false;
    if (layer && layer->imageAlphaContext() && !(p.second = scaled(layer->imageAlphaContext()))) return false;
    results.push_back(std::move(p));
  }
  for (std::size_t i = 0; i < layers->size(); ++i) {
    ODBitmapLayer* layer = (*layers)[i].get();
    if (!layer) continue;
    if (results[i].first) layer->setImageContext(results[i].first.get());
    if (results[i].second) layer->setImageAlphaContext(results[i].second.get());
    layer->setPosition(CGPoint{layer->position().x * xFactor, layer->position().y * yFactor});
  }
  r->Breite = SInt64(std::max(1.0, std::round(double(r->Breite) * xFactor)));
  r->Hoehe = SInt64(std::max(1.0, std::round(double(r->Hoehe) * yFactor)));
  return true;
}

}  // namespace od
