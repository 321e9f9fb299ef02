#include "Backend/Shared/Editing/LayerCompositing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
using ImagePtr = CGPtr<CGImage>;
constexpr double kPi = 3.14159265358979323846;

// ---- Display adjustment kernels --------------------------------------------------------------
// Every kernel works on the colour components of an opaque layer context: grey 8 or 16
// (one sample), 32 bits (bytes 1 to 3; byte 0 unused) or 64 bits (16-bit little-endian
// components 0 to 2; the fourth unused). Other layouts are left alone.

struct Layout {
  int components = 0;  // colour components per pixel: 1 or 3; 0 for unsupported
  int first = 0;       // index of the first colour sample within a pixel
  int samples = 0;     // samples per pixel
  bool wide = false;   // 16-bit samples
};

Layout layoutOf(CGContextRef c) {
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c);
  const bool gray = ODQIsBitmapContextGray(c);
  if (gray && bpp == 8) return {1, 0, 1, false};
  if (gray && bpp == 16) return {1, 0, 1, true};
  if (!gray && bpp == 32) return {3, 1, 4, false};
  if (!gray && bpp == 64) return {3, 0, 4, true};
  return {};
}

/// Runs fn(row, width) over the rows; the row is a pointer to 8 or 16-bit samples.
template <class T, class Fn>
void forRows(CGContextRef c, Fn&& fn) {
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(c), w = CGBitmapContextGetWidth(c),
                    h = CGBitmapContextGetHeight(c);
  for (std::size_t y = 0; y < h; ++y) fn(reinterpret_cast<T*>(base + y * rb), w, y);
}

/// Applies one curve (on 0..1) to every colour sample through a table.
void applyCurve(CGContextRef c, const std::function<double(double)>& curve) {
  const Layout l = layoutOf(c);
  if (!l.components) return;
  const std::size_t levels = l.wide ? 65536 : 256;
  const double top = double(levels - 1);
  std::vector<std::uint16_t> table(levels);
  for (std::size_t i = 0; i < levels; ++i)
    table[i] = std::uint16_t(std::lround(std::clamp(curve(double(i) / top), 0.0, 1.0) * top));
  auto run = [&](auto* row, std::size_t w, std::size_t) {
    for (std::size_t x = 0; x < w; ++x)
      for (int k = 0; k < l.components; ++k) {
        auto& s = row[x * std::size_t(l.samples) + std::size_t(l.first + k)];
        s = decltype(+s)(table[s]);
      }
  };
  if (l.wide)
    forRows<std::uint16_t>(c, run);
  else
    forRows<std::uint8_t>(c, run);
}

/// Brightness offset and contrast factor on every channel, then the saturation factor
/// (mixing each channel with the pixel's luminance; no effect on grey).
void applyColorAdjustment(CGContextRef c, double offset, double contrast, double saturation) {
  applyCurve(c, [&](double v) { return (v - 0.5) * contrast + 0.5 + offset; });
  const Layout l = layoutOf(c);
  if (l.components != 3 || saturation == 1.0) return;
  const double top = l.wide ? 65535.0 : 255.0;
  auto run = [&](auto* row, std::size_t w, std::size_t) {
    for (std::size_t x = 0; x < w; ++x) {
      auto* p = row + x * 4 + std::size_t(l.first);
      const double lum = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      for (int k = 0; k < 3; ++k)
        p[k] = decltype(+p[k])(std::lround(std::clamp(lum + (p[k] - lum) * saturation, 0.0, top)));
    }
  };
  if (l.wide)
    forRows<std::uint16_t>(c, run);
  else
    forRows<std::uint8_t>(c, run);
}

/// The 3 x 3 sharpening matrix: the centre weighted 1 + 4a, the four neighbours -a,
/// with a = amount / 100; edges repeat their outer pixels.
void applySharpen(CGContextRef c, double amount) {
  const Layout l = layoutOf(c);
  if (!l.components) return;
  const std::size_t rb = CGBitmapContextGetBytesPerRow(c), w = CGBitmapContextGetWidth(c),
                    h = CGBitmapContextGetHeight(c);
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  const std::vector<std::uint8_t> source(base, base + rb * h);
  const double a = amount / 100.0, top = l.wide ? 65535.0 : 255.0;
  auto sharpen = [&](auto sample) {
    using T = decltype(sample);
    auto at = [&](std::size_t x, std::size_t y, int k) {
      return double(reinterpret_cast<const T*>(source.data() + y * rb)[x * std::size_t(l.samples) + std::size_t(l.first + k)]);
    };
    for (std::size_t y = 0; y < h; ++y) {
      T* row = reinterpret_cast<T*>(base + y * rb);
      const std::size_t up = y ? y - 1 : 0, down = y + 1 < h ? y + 1 : y;
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t left = x ? x - 1 : 0, right = x + 1 < w ? x + 1 : x;
        for (int k = 0; k < l.components; ++k) {
          const double v = at(x, y, k) * (1 + 4 * a) - a * (at(left, y, k) + at(right, y, k) + at(x, up, k) + at(x, down, k));
          row[x * std::size_t(l.samples) + std::size_t(l.first + k)] = T(std::lround(std::clamp(v, 0.0, top)));
        }
      }
    }
  };
  if (l.wide)
    sharpen(std::uint16_t{});
  else
    sharpen(std::uint8_t{});
}

void applyGamma(CGContextRef c, double gamma) {
  const double g = std::max(gamma, 0.01);
  applyCurve(c, [g](double v) { return std::pow(v, 1.0 / g); });
}

/// The five-point tone curve through (0, 0), (1/4, 1/4 + s/4), (1/2, 1/2),
/// (3/4, 3/4 - h/4), (1, 1), linear between the points: shadows lift the dark
/// quarter, highlights lower the bright one.
void applyHighlightsShadows(CGContextRef c, double highlights, double shadows) {
  const double xs[5] = {0, 0.25, 0.5, 0.75, 1};
  const double ys[5] = {0, 0.25 + shadows / 4, 0.5, 0.75 - highlights / 4, 1};
  applyCurve(c, [&](double v) {
    for (int i = 0; i < 4; ++i)
      if (v <= xs[i + 1]) return ys[i] + (ys[i + 1] - ys[i]) * (v - xs[i]) / (xs[i + 1] - xs[i]);
    return 1.0;
  });
}

/// A new context holding the source turned by the angle (counter-clockwise, degrees)
/// about its centre, just large enough for it, the uncovered corners filled. Samples
/// are interpolated bilinearly; pixels whose source lies outside take the fill.
CGContextRef createRotatedContext(CGContextRef source, double degrees, const RGBColor& fill) {
  if (!source) return nullptr;
  const std::size_t w = CGBitmapContextGetWidth(source), h = CGBitmapContextGetHeight(source);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(source), bpc = CGBitmapContextGetBitsPerComponent(source);
  if ((bpc != 8 && bpc != 16) || bpp % bpc != 0) return nullptr;
  const double rad = degrees * kPi / 180.0, cs = std::cos(rad), sn = std::sin(rad);
  const auto nw = std::max<std::size_t>(1, std::size_t(std::ceil(double(w) * std::fabs(cs) + double(h) * std::fabs(sn) - 1e-9)));
  const auto nh = std::max<std::size_t>(1, std::size_t(std::ceil(double(w) * std::fabs(sn) + double(h) * std::fabs(cs) - 1e-9)));
  ContextPtr out(ODQCreateBitmapContextLike(source, nw, nh));
  ContextPtr fillPixel(ODQCreateBitmapContextLike(source, 1, 1));
  if (!out || !fillPixel) return nullptr;
  CGContextSetRGBFillColor(fillPixel.get(), fill.red / 65535.0, fill.green / 65535.0, fill.blue / 65535.0, 1);
  CGContextFillRect(fillPixel.get(), CGRectMake(0, 0, 1, 1));
  const std::size_t samples = bpp / bpc, srb = CGBitmapContextGetBytesPerRow(source),
                    drb = CGBitmapContextGetBytesPerRow(out.get());
  const auto* src = static_cast<const std::uint8_t*>(CGBitmapContextGetData(source));
  auto* dst = static_cast<std::uint8_t*>(CGBitmapContextGetData(out.get()));
  const auto* fillBytes = static_cast<const std::uint8_t*>(CGBitmapContextGetData(fillPixel.get()));
  auto rotate = [&](auto sample) {
    using T = decltype(sample);
    const T* fillSamples = reinterpret_cast<const T*>(fillBytes);
    for (std::size_t yd = 0; yd < nh; ++yd) {
      T* row = reinterpret_cast<T*>(dst + yd * drb);
      const double v = -(double(yd) + 0.5 - double(nh) / 2);  // y up, from the centre
      for (std::size_t xd = 0; xd < nw; ++xd) {
        const double u = double(xd) + 0.5 - double(nw) / 2;
        // Inverse rotation into the source, then to sample positions (rows from the top).
        const double sx = cs * u + sn * v + double(w) / 2 - 0.5;
        const double sy = -(-sn * u + cs * v) + double(h) / 2 - 0.5;
        T* out = row + xd * samples;
        if (sx < -0.5 || sy < -0.5 || sx > double(w) - 0.5 || sy > double(h) - 0.5) {
          std::memcpy(out, fillSamples, samples * sizeof(T));
          continue;
        }
        const double cx = std::clamp(sx, 0.0, double(w - 1)), cy = std::clamp(sy, 0.0, double(h - 1));
        const auto x0 = std::size_t(cx), y0 = std::size_t(cy);
        const std::size_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        const double fx = cx - double(x0), fy = cy - double(y0);
        const T* r0 = reinterpret_cast<const T*>(src + y0 * srb);
        const T* r1 = reinterpret_cast<const T*>(src + y1 * srb);
        for (std::size_t k = 0; k < samples; ++k) {
          const double top = r0[x0 * samples + k] * (1 - fx) + r0[x1 * samples + k] * fx;
          const double bottom = r1[x0 * samples + k] * (1 - fx) + r1[x1 * samples + k] * fx;
          out[k] = T(std::lround(top * (1 - fy) + bottom * fy));
        }
      }
    }
  };
  if (bpc == 16)
    rotate(std::uint16_t{});
  else
    rotate(std::uint8_t{});
  return out.take();
}

RGBColor grayOf(double level) {
  const auto v = UInt16(std::lround(level * 65535));
  return RGBColor{v, v, v};
}

}  // namespace

PendingAdjustments pendingAdjustmentsOfDocument(ODDocumentData* document) {
  PendingAdjustments a;
  if (!document) return a;
  const T_BildRecS* r = document->bildPtr();
  a.brightness = r->curVal[0];
  a.sharpness = r->curVal[1];
  a.contrast = r->curVal[2];
  a.levels = r->curVal[3];
  a.saturation = r->curVal[4];
  a.rotation = r->curVal[5];
  a.gamma = r->curVal[6];
  a.shadows = r->curShadows;
  a.highlights = r->curHighlights;
  return a;
}

bool arePendingAdjustmentsNeutral(const PendingAdjustments& a) {
  return a.brightness == 100 && a.contrast == 100 && a.saturation == 100 && a.sharpness == 0 && a.levels == 100 &&
         a.gamma == 100 && a.rotation == 100 && a.shadows == 0 && a.highlights == 0;
}

void applyPendingAdjustmentsToLayerImage(ODBContextManager*, CGContextRef* image, CGContextRef* alpha,
                                         const PendingAdjustments& a) {
  if (!image || !*image) return;
  PendingAdjustments others = a;
  others.rotation = 100;
  if (!arePendingAdjustmentsNeutral(others)) {
    // Adjust a copy: the stored pixels never change.
    CGContextRef copy = ODQDuplicateBitmapContext(*image);
    if (!copy) return;
    CGContextRelease(*image);
    *image = copy;
    if (a.brightness != 100 || a.contrast != 100 || a.saturation != 100)
      applyColorAdjustment(copy, (a.brightness - 100) / 100.0, a.contrast / 100.0, a.saturation / 100.0);
    if (a.sharpness != 0) applySharpen(copy, a.sharpness);
    if (a.levels != 100) applyGamma(copy, a.levels / 100.0);
    if (a.gamma != 100) applyGamma(copy, a.gamma / 100.0);
    if (a.highlights != 0 || a.shadows != 0) applyHighlightsShadows(copy, a.highlights, a.shadows);
  }
  if (a.rotation != 100) {
    const double degrees = (a.rotation - 100) / 10.0;
    ContextPtr rotated(createRotatedContext(*image, degrees, a.rotationFill));
    if (!rotated) return;
    if (alpha && *alpha) {
      ContextPtr rotatedAlpha(createRotatedContext(*alpha, degrees, grayOf(1)));
      if (!rotatedAlpha) return;  // the image stays unrotated with its alpha
      CGContextRelease(*alpha);
      *alpha = rotatedAlpha.take();
    }
    CGContextRelease(*image);
    *image = rotated.take();
  }
}

// ---- Compositing ------------------------------------------------------------------------------

void fillAndCompositeLayers(ODBContextManager* context, CGContextRef target, RGBColor background,
                            const RGBColor* transparentColor, const ODLayerList& layers, bool drawWithAlpha,
                            CGRect rect, SInt64 currentLayerIndex, const PendingAdjustments* adjustments) {
  if (!target) return;
  if (drawWithAlpha && ODQHasBitmapContextAlpha(target)) {
    CGContextClearRect(target, rect);
  } else {
    CGContextSaveGState(target);
    CGContextSetRGBFillColor(target, background.red / 65535.0, background.green / 65535.0, background.blue / 65535.0, 1);
    CGContextFillRect(target, rect);
    CGContextRestoreGState(target);
  }
  compositeLayersIntoContext(context, target, transparentColor, layers, drawWithAlpha, currentLayerIndex, rect,
                             adjustments);
}

void compositeLayersIntoContext(ODBContextManager* context, CGContextRef target, const RGBColor* transparentColor,
                                const ODLayerList& layers, bool drawWithAlpha, SInt64 currentLayerIndex,
                                CGRect rect, const PendingAdjustments* adjustments) {
  if (!target) return;
  for (std::size_t n = layers.size(); n-- > 0;) {
    const ODBitmapLayer* layer = layers[n].get();
    if (!layer || !layer->visible() || !layer->imageContext()) continue;
    const CGAffineTransform toImage = layer->layerToImageTransform();
    CGRect frame = layer->frame();
    CGRect r = CGRectIntersection(rect, frame);
    r = CGRectIntersection(CGRectApplyAffineTransform(r, CGAffineTransformInvert(toImage)), layer->bounds());
    CGContextRef image = CGContextRetain(layer->imageContext());
    CGContextRef alpha = layer->imageAlphaContext() ? CGContextRetain(layer->imageAlphaContext()) : nullptr;
    CGAffineTransform place = toImage;
    if (adjustments && SInt64(n) == currentLayerIndex) {
      const std::size_t w0 = CGBitmapContextGetWidth(image), h0 = CGBitmapContextGetHeight(image);
      applyPendingAdjustmentsToLayerImage(context, &image, &alpha, *adjustments);
      const double w1 = double(CGBitmapContextGetWidth(image)), h1 = double(CGBitmapContextGetHeight(image));
      if (w1 != double(w0) || h1 != double(h0)) {
        // A rotation grew the image: keep it centred on the layer's former frame.
        frame = CGRectMake(frame.origin.x - (w1 - double(w0)) / 2, frame.origin.y - (h1 - double(h0)) / 2, w1, h1);
        r = CGRectOffset(CGRectIntersection(rect, frame), -frame.origin.x, -frame.origin.y);
        place = CGAffineTransformMakeTranslation(frame.origin.x, frame.origin.y);
      }
    }
    r = CGRectIntegral(r);
    if (!CGRectIsEmpty(r) && !CGRectIsNull(r)) {
      CGContextSaveGState(target);
      CGContextSetAlpha(target, layer->opacity());
      CGContextConcatCTM(target, place);
      if (drawWithAlpha && alpha) {
        ImagePtr piece(ODQCreateImageFromContextRect(image, true, r));
        ImagePtr alphaPiece(ODQCreateImageFromContextRect(alpha, true, r));
        ImagePtr mask(ODQCreateImageMask(alphaPiece.get()));
        if (mask) CGContextClipToMask(target, r, mask.get());
        if (piece) ODQDrawImageInBands(target, piece.get(), r);
      } else if (transparentColor) {
        ImagePtr piece(ODQCreateImageFromContextRect(image, true, r));
        const RGBColor& t = *transparentColor;
        CGPtr<CGColor> key(ODQIsBitmapContextGray(image)
                               ? CGColorCreateGenericGray(t.red / 65535.0, 1)
                               : CGColorCreateGenericRGB(t.red / 65535.0, t.green / 65535.0, t.blue / 65535.0, 1));
        ImagePtr masked(ODQCreateImageMaskingColor(piece.get(), key.get(), 0));
        CGImageRef drawn = masked ? masked.get() : piece.get();
        if (drawn) ODQDrawImageClipped(drawn, target, nullptr, r);
      } else {
        ODQCopyContextRect(image, target, nullptr, r, r);
      }
      if (const auto& overlay = layer->overlay()) overlay->drawIntoContext(target, r.origin, r, drawWithAlpha);
      CGContextRestoreGState(target);
    }
    CGContextRelease(image);
    if (alpha) CGContextRelease(alpha);
  }
}

CGContextRef composeLayersIntoNewContext(ODBContextManager* context, ODDocumentData* document,
                                         const ODLayerList& layers, bool withAlpha, const RGBColor* transparentColor,
                                         bool /*drawTexts*/) {
  if (!document || layers.empty()) return nullptr;
  const T_BildRecS* r = document->bildPtr();
  if (r->Breite <= 0 || r->Hoehe <= 0) return nullptr;
  const bool gray = r->FarbModus < 4;
  const std::size_t bpc = getImageBitsPerComponent(document) > 8 ? 16 : 8;
  bool alpha = false;
  if (withAlpha && !gray)
    alpha = std::any_of(layers.begin(), layers.end(), [](const auto& l) { return l && l->imageAlphaContext(); });
  CGContextRef out = ODQCreateBitmapContextForColorModel(std::size_t(r->Breite), std::size_t(r->Hoehe),
                                                         gray ? bpc : 4 * bpc, gray ? kODQModelGray : kODQModelRGB,
                                                         alpha);
  if (!out) return nullptr;
  fillAndCompositeLayers(context, out, r->HFarbe, transparentColor, layers, true,
                         ODQGetBitmapContextBounds(out), 0, nullptr);
  // Text objects are drawn by the editing engine's text layer over this result.
  return out;
}

}  // namespace od
