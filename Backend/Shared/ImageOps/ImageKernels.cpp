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

/// The context's own profile: its colour space's ICC data, else the built-in profile
/// of its model.
ColorSyncProfileRef profileOfContext(CGContextRef c) {
  CGColorSpaceRef space = CGBitmapContextGetColorSpace(c);
  std::vector<std::uint8_t> icc = CGColorSpaceCopyICCData(space);
  if (!icc.empty())
    if (ColorSyncProfileRef p = ColorSyncProfileCreate(icc.data(), icc.size())) return p;
  switch (CGColorSpaceGetModel(space)) {
    case kCGColorSpaceModelRGB: return ColorSyncProfileCreateWithName(kColorSyncSRGBProfile);
    case kCGColorSpaceModelMonochrome: return ColorSyncProfileCreateWithName(kColorSyncGenericGrayProfile);
    case kCGColorSpaceModelCMYK: return ColorSyncProfileCreateWithURL(ColorSyncGenericCMYKProfilePath());
    default: return {};
  }
}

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

bool convertContextFromProfile(CGContextRef context, const std::string& profileURL, SInt32 renderingIntent) {
  Pixels p;
  if (!pixelsOf(context, &p) || ODQIsBitmapContextGray(context)) return false;
  ColorSyncProfileRef source = ColorSyncProfileCreateWithURL(profileURL);
  ColorSyncProfileRef own = profileOfContext(context);
  if (!source || !own) return false;
  const ColorSyncRenderingIntent intent = colorSyncIntentForRenderingIntent(renderingIntent);
  ColorSyncTransformRef t = ColorSyncTransformCreate(
      {{source, intent, kColorSyncTransformDeviceToPCS}, {own, intent, kColorSyncTransformPCSToDevice}});
  const ColorSyncDataDepth depth = CGBitmapContextGetBitsPerComponent(context) == 16 ? kColorSync16BitInteger
                                                                                    : kColorSync8BitInteger;
  const ColorSyncDataLayout layout = CGBitmapContextGetBitmapInfo(context) & (kColorSyncAlphaInfoMask | 0x7000);
  return ColorSyncTransformConvert(t, p.width, p.height, p.base, depth, layout, p.rowBytes, p.base, depth, layout,
                                   p.rowBytes);
}

void computeHistogramsOfContext(std::int32_t* luminance, std::int32_t* red, std::int32_t* green,
                                std::int32_t* blue, CGContextRef context, LongRectangleS rect) {
  for (std::int32_t* h : {luminance, red, green, blue})
    if (h) std::fill(h, h + 256, 0);
  Pixels p;
  if (!pixelsOf(context, &p)) return;
  long left = 0, top = 0, right = long(p.width), bottom = long(p.height);
  if (rect.left || rect.top || rect.right || rect.bottom) {
    left = std::max<long>(0, std::min(rect.left, rect.right));
    right = std::min<long>(long(p.width), std::max(rect.left, rect.right));
    top = std::max<long>(0, std::min(rect.top, rect.bottom));
    bottom = std::min<long>(long(p.height), std::max(rect.top, rect.bottom));
  }
  const bool gray = ODQIsBitmapContextGray(context);
  const bool wide = CGBitmapContextGetBitsPerComponent(context) == 16;
  const bool alphaFirst = ODQIsBitmapContextAlphaFirst(context);
  for (long y = top; y < bottom; ++y) {
    const std::uint8_t* row = p.base + std::size_t(y) * p.rowBytes;
    for (long x = left; x < right; ++x) {
      const std::uint8_t* px = row + std::size_t(x) * p.pixelBytes;
      unsigned r, g, b;
      if (gray) {
        r = g = b = wide ? px[1] : px[0];  // little-endian: high byte second
      } else if (wide) {
        r = px[1], g = px[3], b = px[5];
      } else if (p.pixelBytes == 4) {
        const std::uint8_t* c = alphaFirst ? px + 1 : px;
        r = c[0], g = c[1], b = c[2];
      } else {
        continue;  // 5-5-5 and other packings are not counted
      }
      if (luminance) ++luminance[gray ? r : (30 * r + 59 * g + 11 * b) / 100];
      if (red) ++red[r];
      if (green) ++green[g];
      if (blue) ++blue[b];
    }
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

}  // namespace od
