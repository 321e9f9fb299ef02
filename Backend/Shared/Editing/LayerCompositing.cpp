#include "Backend/Shared/Editing/LayerCompositing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Backend/Shared/Editing/ShapeDrawing.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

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

// ---- Composing by rows ---------------------------------------------------------------------

/// Whether a context is 8-bit RGB with the alpha or unused byte first (ARGB or xRGB).
bool isEightBitAlphaFirst(CGContextRef c) {
  if (!c || CGBitmapContextGetBitsPerComponent(c) != 8 || CGBitmapContextGetBitsPerPixel(c) != 32) return false;
  if ((CGBitmapContextGetBitmapInfo(c) & kCGBitmapByteOrderMask) != kCGBitmapByteOrderDefault) return false;
  const CGImageAlphaInfo a = CGBitmapContextGetAlphaInfo(c);
  return !ODQIsBitmapContextGray(c) && (a == kCGImageAlphaPremultipliedFirst || a == kCGImageAlphaNoneSkipFirst);
}

/// Where a layer lies when it can be composed by rows: unturned, unscaled, at whole
/// pixels, 8-bit RGB with an 8-bit alpha context or none, no overlay, and either opaque
/// or drawn through its alpha.
bool layerComposesByRows(const ODBitmapLayer& layer, bool withAlpha, long* x, long* y) {
  const CGAffineTransform t = layer.layerToImageTransform();
  if (t.a != 1 || t.b != 0 || t.c != 0 || t.d != 1 || t.tx != std::floor(t.tx) || t.ty != std::floor(t.ty) ||
      std::abs(t.tx) > 1e9 || std::abs(t.ty) > 1e9)
    return false;
  if (layer.overlay() || !isEightBitAlphaFirst(layer.imageContext())) return false;
  CGContextRef alpha = layer.imageAlphaContext();
  if (alpha && (CGBitmapContextGetBitsPerPixel(alpha) != 8 ||
                CGBitmapContextGetWidth(alpha) != CGBitmapContextGetWidth(layer.imageContext()) ||
                CGBitmapContextGetHeight(alpha) != CGBitmapContextGetHeight(layer.imageContext())))
    return false;
  if (!(withAlpha && alpha) && layer.opacity() != 1) return false;
  *x = long(t.tx);
  *y = long(t.ty);
  return true;
}

/// The blend of every layer that composes by rows, on the screen and in every flattening:
/// one row of a layer over the target: each source pixel (xRGB, made opaque) at the
/// coverage of its alpha (255 minus the inverted value) times the opacity, over the
/// premultiplied target pixel. Two components at a time in the halves of a 32-bit word;
/// (x + 128 + ((x + 128) >> 8)) >> 8 is x / 255 rounded for every sum that can occur.
template <bool Opaque>
void blendRow(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* inverted, long n, std::uint32_t opacity,
              bool targetAlpha) {
  for (long i = 0; i < n; ++i) {
    const std::uint32_t c = Opaque ? 255u - inverted[i] : ((255u - inverted[i]) * opacity + 127) / 255, k = 255 - c;
    std::uint32_t s, d;
    std::memcpy(&s, src + 4 * i, 4);
    std::memcpy(&d, dst + 4 * i, 4);
    s |= 0xFF;  // the first byte (alpha or unused) of an opaque source, on a little-endian word
    std::uint32_t lo = (s & 0x00FF00FF) * c + (d & 0x00FF00FF) * k + 0x00800080;
    std::uint32_t hi = ((s >> 8) & 0x00FF00FF) * c + ((d >> 8) & 0x00FF00FF) * k + 0x00800080;
    lo = ((lo + ((lo >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    hi = (hi + ((hi >> 8) & 0x00FF00FF)) & 0xFF00FF00;
    d = lo | hi;
    if (!targetAlpha) d |= 0xFF;
    std::memcpy(dst + 4 * i, &d, 4);
  }
}

#if defined(__SSE2__)
/// x / 255 rounded in every 16-bit lane, for x up to 255 x 255: ((x + 128) x 257) >> 16
/// is the formula above in one multiplication.
inline __m128i divideBy255Rounded(__m128i x) {
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

/// Two pixels of blendRow in 16-bit lanes: s and d their components, c the coverage of
/// each pixel over its four lanes.
inline __m128i blendTwoPixels(__m128i s, __m128i d, __m128i c) {
  const __m128i k = _mm_sub_epi16(_mm_set1_epi16(255), c);
  return divideBy255Rounded(_mm_add_epi16(_mm_mullo_epi16(s, c), _mm_mullo_epi16(d, k)));
}

/// blendRow for eight pixels at a time: the same sums and rounding, so the same bytes;
/// answers how many pixels it did (the rest go through blendRow).
template <bool Opaque>
long blendRowEightAtATime(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* inverted, long n,
                          std::uint32_t opacity, bool targetAlpha) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i firstBytes = _mm_set1_epi32(0xFF);  // byte 0 of every pixel
  const __m128i opacityLanes = _mm_set1_epi16(std::int16_t(opacity));
  const __m128i keepFirst = targetAlpha ? zero : firstBytes;
  long i = 0;
  for (; i + 8 <= n; i += 8) {
    // The eight coverages in 16-bit lanes, then each over its pixel's four lanes.
    __m128i c = _mm_sub_epi16(_mm_set1_epi16(255),
                              _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(inverted + i)), zero));
    if constexpr (!Opaque) c = divideBy255Rounded(_mm_mullo_epi16(c, opacityLanes));
    const __m128i c03 = _mm_unpacklo_epi16(c, c), c47 = _mm_unpackhi_epi16(c, c);
    for (int half = 0; half < 2; ++half) {
      const __m128i quarter = half == 0 ? c03 : c47;
      const __m128i cLo = _mm_unpacklo_epi32(quarter, quarter), cHi = _mm_unpackhi_epi32(quarter, quarter);
      std::uint8_t* d4 = dst + 4 * (i + 4 * half);
      const __m128i s =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * (i + 4 * half))), firstBytes);
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d4));
      const __m128i lo = blendTwoPixels(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), cLo);
      const __m128i hi = blendTwoPixels(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), cHi);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d4), _mm_or_si128(_mm_packus_epi16(lo, hi), keepFirst));
    }
  }
  return i;
}
#endif

void blendRowThroughCoverage(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* inverted, long n,
                             std::uint32_t opacity, bool targetAlpha) {
  long done = 0;
#if defined(__SSE2__)
  done = opacity == 255 ? blendRowEightAtATime<true>(dst, src, inverted, n, opacity, targetAlpha)
                        : blendRowEightAtATime<false>(dst, src, inverted, n, opacity, targetAlpha);
#endif
  dst += 4 * done, src += 4 * done, inverted += done, n -= done;
  if (opacity == 255)
    blendRow<true>(dst, src, inverted, n, opacity, targetAlpha);
  else
    blendRow<false>(dst, src, inverted, n, opacity, targetAlpha);
}

/// n copies of a 4-byte word from p on.
void fillWords(std::uint8_t* p, std::size_t n, std::uint32_t word) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i words = _mm_set1_epi32(std::int32_t(word));
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), words);
#endif
  for (; i < n; ++i) std::memcpy(p + 4 * i, &word, 4);
}

/// A layer's part of the rectangle, composed by rows.
struct RowSpan {
  long layerX = 0, layerY = 0, layerHeight = 0;
  long x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // the covered part, image coordinates
  const std::uint8_t* pixels = nullptr;
  const std::uint8_t* alphas = nullptr;  // inverted alpha, or none (opaque)
  std::size_t pixelRowBytes = 0, alphaRowBytes = 0;
  std::uint32_t opacity = 255;
};

/// The span of a layer that composes by rows over the rectangle [x0, x1) x [y0, y1).
RowSpan rowSpanOf(const ODBitmapLayer& layer, long layerX, long layerY, bool withAlpha, long x0, long x1, long y0,
                  long y1) {
  RowSpan s;
  CGContextRef image = layer.imageContext();
  CGContextRef alphaContext = withAlpha ? layer.imageAlphaContext() : nullptr;
  const long w = long(CGBitmapContextGetWidth(image));
  s.layerX = layerX, s.layerY = layerY;
  s.layerHeight = long(CGBitmapContextGetHeight(image));
  s.x0 = std::max(x0, layerX), s.x1 = std::min(x1, layerX + w);
  s.y0 = std::max(y0, layerY), s.y1 = std::min(y1, layerY + s.layerHeight);
  s.pixels = static_cast<const std::uint8_t*>(CGBitmapContextGetData(image));
  s.pixelRowBytes = CGBitmapContextGetBytesPerRow(image);
  s.alphas = alphaContext ? static_cast<const std::uint8_t*>(CGBitmapContextGetData(alphaContext)) : nullptr;
  s.alphaRowBytes = alphaContext ? CGBitmapContextGetBytesPerRow(alphaContext) : 0;
  s.opacity = std::uint32_t(std::lround(std::clamp(layer.opacity(), 0.0, 1.0) * 255));
  return s;
}

/// The rectangle's whole pixels inside the target; false when none.
bool pixelBounds(CGContextRef target, CGRect rect, long* x0, long* x1, long* y0, long* y1) {
  const long W = long(CGBitmapContextGetWidth(target)), H = long(CGBitmapContextGetHeight(target));
  const CGRect r = CGRectIntersection(CGRectIntegral(rect), CGRectMake(0, 0, double(W), double(H)));
  if (CGRectIsNull(r) || CGRectIsEmpty(r)) return false;
  *x0 = long(r.origin.x), *x1 = long(CGRectGetMaxX(r)), *y0 = long(r.origin.y), *y1 = long(CGRectGetMaxY(r));
  return true;
}

/// Rows y0 to y1 of the 8-bit target: the background word first when one is given,
/// then every span (lowest first) through the one blend of this file. Row bands on the
/// cores, each row written by one thread, so the pixels do not depend on the split.
void composeSpansByRows(CGContextRef target, const std::vector<RowSpan>& spans, long x0, long x1, long y0, long y1,
                        const std::uint32_t* backgroundWord) {
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(target));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(target);
  const long H = long(CGBitmapContextGetHeight(target));
  const bool targetAlpha = ODQHasBitmapContextAlpha(target);
  const std::size_t rows = std::size_t(y1 - y0), width = std::size_t(x1 - x0);
  forRowBands(rows, width * (spans.size() + 1) * 4, [&](std::size_t first, std::size_t end) {
    // Image rows run upwards while the buffers keep them downwards: going down the
    // image walks every buffer forwards, as the memory prefetchers expect.
    for (long y = y0 + long(end); y-- > y0 + long(first);) {
      std::uint8_t* row = base + std::size_t(H - 1 - y) * rowBytes;
      if (backgroundWord) fillWords(row + std::size_t(x0) * 4, width, *backgroundWord);
      for (const RowSpan& s : spans) {
        if (y < s.y0 || y >= s.y1 || s.x0 >= s.x1) continue;
        const long layerRow = s.layerHeight - 1 - (y - s.layerY);
        const std::uint8_t* src = s.pixels + std::size_t(layerRow) * s.pixelRowBytes + std::size_t(s.x0 - s.layerX) * 4;
        std::uint8_t* dst = row + std::size_t(s.x0) * 4;
        const long n = s.x1 - s.x0;
        if (!s.alphas) {
          // Opaque: the source's colour with the first byte 255, a word at a time.
          for (long i = 0; i < n; ++i) {
            std::uint32_t v;
            std::memcpy(&v, src + 4 * i, 4);
            v |= 0xFF;
            std::memcpy(dst + 4 * i, &v, 4);
          }
          continue;
        }
        const std::uint8_t* inverted = s.alphas + std::size_t(layerRow) * s.alphaRowBytes + std::size_t(s.x0 - s.layerX);
        blendRowThroughCoverage(dst, src, inverted, n, s.opacity, targetAlpha);
      }
    }
  });
}

/// Whether the row kernels can write the target: 8-bit RGB alpha-first pixels read as
/// little-endian words.
bool targetTakesRows(CGContextRef target) {
  return std::endian::native == std::endian::little && isEightBitAlphaFirst(target);
}

/// fillAndCompositeLayers when every visible layer composes by rows: the fill and all
/// layers in one pass over the rows. False, with nothing done, when any of it does not
/// apply.
bool fillAndCompositeLayersByRows(CGContextRef target, RGBColor fill, const ODLayerList& layers, bool withAlpha,
                                  CGRect rect) {
  if (!targetTakesRows(target)) return false;
  struct Placed {
    const ODBitmapLayer* layer;
    long x, y;
  };
  std::vector<Placed> placed;
  for (std::size_t n = layers.size(); n-- > 0;) {
    const ODBitmapLayer* layer = layers[n].get();
    if (!layer || !layer->visible() || !layer->imageContext()) continue;
    Placed p{layer, 0, 0};
    if (!layerComposesByRows(*layer, withAlpha, &p.x, &p.y)) return false;
    placed.push_back(p);
  }
  long x0, x1, y0, y1;
  if (!pixelBounds(target, rect, &x0, &x1, &y0, &y1)) return true;
  const bool clear = withAlpha && ODQHasBitmapContextAlpha(target);
  const auto to8 = [](UInt16 v) { return std::uint8_t((std::uint32_t(v) * 255 + 32767) / 65535); };
  const std::uint8_t background[4] = {std::uint8_t(clear ? 0 : 255), clear ? std::uint8_t(0) : to8(fill.red),
                                      clear ? std::uint8_t(0) : to8(fill.green), clear ? std::uint8_t(0) : to8(fill.blue)};
  std::uint32_t backgroundWord;
  std::memcpy(&backgroundWord, background, 4);
  std::vector<RowSpan> spans;
  for (const Placed& p : placed) spans.push_back(rowSpanOf(*p.layer, p.x, p.y, withAlpha, x0, x1, y0, y1));
  composeSpansByRows(target, spans, x0, x1, y0, y1, &backgroundWord);
  return true;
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
    // A non-finite amount has no curve: the preview leaves that step out.
    if ((a.highlights != 0 || a.shadows != 0) && std::isfinite(a.highlights) && std::isfinite(a.shadows))
      applyHighlightsShadows(copy, a.highlights, a.shadows);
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
  if (!adjustments && !transparentColor && fillAndCompositeLayersByRows(target, background, layers, drawWithAlpha, rect))
    return;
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
    const bool adjusted = adjustments && SInt64(n) == currentLayerIndex;
    long layerX, layerY;
    if (!adjusted && !transparentColor && targetTakesRows(target) &&
        layerComposesByRows(*layer, drawWithAlpha, &layerX, &layerY)) {
      // The blend of the row kernels, as when all layers compose by rows.
      long x0, x1, y0, y1;
      if (pixelBounds(target, rect, &x0, &x1, &y0, &y1))
        composeSpansByRows(target, {rowSpanOf(*layer, layerX, layerY, drawWithAlpha, x0, x1, y0, y1)}, x0, x1, y0, y1,
                           nullptr);
      continue;
    }
    CGContextRef image = CGContextRetain(layer->imageContext());
    CGContextRef alpha = layer->imageAlphaContext() ? CGContextRetain(layer->imageAlphaContext()) : nullptr;
    CGAffineTransform place = toImage;
    if (adjusted) {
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
                                         bool drawTexts) {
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
  if (drawTexts) {
    if (const auto& texts = document->textObjects()) {
      const bool erase = ODUserDefaults::boolForKey("ODTextEraseBackground", false);
      const bool antialias = ODUserDefaults::antialias();
      // The first text of the list lies on top: drawn last.
      for (auto it = texts->rbegin(); it != texts->rend(); ++it) {
        const ODText* text = it->get();
        if (!text || !text->isVisible() || !text->attributedString()) continue;
        const CGRect box = text->rectWithoutMargins();
        drawAttributedTextInContexts(out, nullptr, *text->attributedString(), erase, r->HFarbe, r->VFarbe,
                                     text->angle(), box.origin.x, box.origin.y, box.size.width, box.size.height,
                                     antialias);
      }
    }
  }
  return out;
}

CGContextRef createFlattenedLayersContext(ODBContextManager* context, ODDocumentData* document, bool withAlpha,
                                          bool withTransparentColor) {
  ODLayerList* layers = getLayerList(document);
  if (!layers) return nullptr;
  const T_BildRecS* r = document->bildPtr();
  const RGBColor* transparent = withTransparentColor && r->TransparentAktiv ? &r->TransparentRGB : nullptr;
  return composeLayersIntoNewContext(context, document, *layers, withAlpha, transparent, false);
}

}  // namespace od
