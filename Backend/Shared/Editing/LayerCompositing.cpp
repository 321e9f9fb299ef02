#include "Backend/Shared/Editing/LayerCompositing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Backend/Shared/Editing/BrushOverlays.h"
#include "Backend/Shared/Editing/ShapeDrawing.h"
#include "Backend/Shared/Editing/SharpeningStrength.h"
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
// The preview adjusts only the part of the current layer a view shows. Every step reads
// the source pixels the part depends on (the sharpening's neighbours, the rotation's
// interpolation reach) and computes each pixel from its place in the whole adjusted
// layer, so a part equals the same rectangle of the whole layer adjusted. The kernels
// work on the colour components of an opaque layer context: grey 8 or 16 (one sample),
// 32 bits (bytes 1 to 3; byte 0 unused) or 64 bits (16-bit components 0 to 2; the
// fourth unused); other layouts are copied (and turned) unadjusted. Rows run in bands
// on the process's pool, each row written by one thread.

struct Layout {
  int components = 0;  // colour components per pixel: 1 or 3; 0 for unsupported
  int first = 0;       // index of the first colour sample within a pixel
};

Layout layoutOf(CGContextRef c) {
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c);
  const bool gray = ODQIsBitmapContextGray(c);
  if (gray && (bpp == 8 || bpp == 16)) return {1, 0};
  if (!gray && bpp == 32) return {3, 1};
  if (!gray && bpp == 64) return {3, 0};
  return {};
}

/// Whole pixels [x0, x1) x [y0, y1), rows counted from the top.
struct PixelRect {
  long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  long width() const { return x1 - x0; }
  long height() const { return y1 - y0; }
  PixelRect grown(long m, long w, long h) const {
    return {std::max(0L, x0 - m), std::max(0L, y0 - m), std::min(w, x1 + m), std::min(h, y1 + m)};
  }
};

/// A row-major buffer of samples covering a rectangle of the layer (or of the turned
/// layer); 8 or 16-bit samples, spp per pixel.
struct Plane {
  PixelRect at;
  std::size_t spp = 0, sampleBytes = 1, rowBytes = 0;
  std::uint8_t* data = nullptr;
  template <class T>
  T* row(long y) const {
    return reinterpret_cast<T*>(data + std::size_t(y - at.y0) * rowBytes);
  }
};

Plane planeOf(CGContextRef c, PixelRect at) {
  Plane p;
  p.at = at;
  p.sampleBytes = CGBitmapContextGetBitsPerComponent(c) / 8;
  p.spp = CGBitmapContextGetBitsPerPixel(c) / CGBitmapContextGetBitsPerComponent(c);
  p.rowBytes = CGBitmapContextGetBytesPerRow(c);
  p.data = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  return p;
}

/// A table of a curve on 0..1 over every sample value; empty for the identity.
std::vector<std::uint16_t> curveTable(bool wide, const std::function<double(double)>& curve) {
  const std::size_t levels = wide ? 65536 : 256;
  const double top = double(levels - 1);
  std::vector<std::uint16_t> table(levels);
  bool identity = true;
  for (std::size_t i = 0; i < levels; ++i) {
    table[i] = std::uint16_t(std::lround(std::clamp(curve(double(i) / top), 0.0, 1.0) * top));
    identity = identity && table[i] == i;
  }
  if (identity) table.clear();
  return table;
}

/// first then second (either may be empty).
std::vector<std::uint16_t> chainTables(const std::vector<std::uint16_t>& first, const std::vector<std::uint16_t>& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  std::vector<std::uint16_t> both(first.size());
  for (std::size_t i = 0; i < first.size(); ++i) both[i] = second[first[i]];
  return both;
}

/// The five-point tone curve through (0, 0), (1/4, 1/4 + s/4), (1/2, 1/2),
/// (3/4, 3/4 - h/4), (1, 1), linear between the points: shadows lift the dark
/// quarter, highlights lower the bright one.
double highlightsShadowsCurve(double v, double highlights, double shadows) {
  const double xs[5] = {0, 0.25, 0.5, 0.75, 1};
  const double ys[5] = {0, 0.25 + shadows / 4, 0.5, 0.75 - highlights / 4, 1};
  for (int i = 0; i < 4; ++i)
    if (v <= xs[i + 1]) return ys[i] + (ys[i + 1] - ys[i]) * (v - xs[i]) / (xs[i + 1] - xs[i]);
  return 1.0;
}

/// One pass of the sharpening cross: the centre weighted `centre`, the four neighbours
/// -1, the sum divided by their sum, centre - 4 (at least 4). A positive sum (below
/// 2^31) is divided through a multiplication: with l the bits of the divisor,
/// ceil(2^(32 + l) / divisor) x sum >> (32 + l) is the truncated quotient.
struct SharpenPass {
  std::int32_t centre = 8;
  std::uint64_t multiplier = 1;
  int shift = 0;
  static SharpenPass of(std::int32_t centre) {
    SharpenPass p;
    p.centre = centre;
    const std::uint64_t divisor = std::uint64_t(centre - 4);
    p.shift = 32 + std::bit_width(divisor - 1);
    p.multiplier = ((std::uint64_t(1) << p.shift) + divisor - 1) / divisor;
    return p;
  }
};

/// The adjustments as the passes run them: a table before the saturation, the
/// saturation factor, the sharpening passes, and one table after (levels, gamma and the
/// tone curve chained).
struct AdjustPlan {
  Layout layout;
  bool wide = false;
  std::vector<std::uint16_t> before, after;
  double saturation = 1;
  bool saturate = false;
  bool sharpen = false;
  std::vector<SharpenPass> passes;  // the cross mask's, as the apply filters with them
};

AdjustPlan planOf(CGContextRef image, const PendingAdjustments& a) {
  AdjustPlan p;
  p.layout = layoutOf(image);
  if (!p.layout.components) return p;
  p.wide = CGBitmapContextGetBitsPerComponent(image) == 16;
  if (a.brightness != 100 || a.contrast != 100 || a.saturation != 100) {
    const double offset = (a.brightness - 100) / 100.0, contrast = a.contrast / 100.0;
    p.before = curveTable(p.wide, [&](double v) { return (v - 0.5) * contrast + 0.5 + offset; });
    p.saturation = a.saturation / 100.0;
    p.saturate = p.layout.components == 3 && p.saturation != 1.0;
  }
  p.sharpen = a.sharpness != 0;
  if (p.sharpen) {
    // The apply's filter: the strength sets the first pass's centre and the number of
    // passes, every later pass is the fixed mask.
    std::int64_t centre = 0, passes = 1;
    sharpenWeightAndPasses(adjustmentSharpnessStrength(a.sharpness), &centre, &passes);
    p.passes.assign(std::size_t(passes), SharpenPass::of(8));
    p.passes[0] = SharpenPass::of(std::int32_t(centre));
  }
  if (a.levels != 100) {
    const double g = std::max(a.levels / 100.0, 0.01);
    p.after = chainTables(p.after, curveTable(p.wide, [g](double v) { return std::pow(v, 1.0 / g); }));
  }
  if (a.gamma != 100) {
    const double g = std::max(a.gamma / 100.0, 0.01);
    p.after = chainTables(p.after, curveTable(p.wide, [g](double v) { return std::pow(v, 1.0 / g); }));
  }
  // A non-finite amount has no curve: the preview leaves that step out.
  if ((a.highlights != 0 || a.shadows != 0) && std::isfinite(a.highlights) && std::isfinite(a.shadows))
    p.after = chainTables(p.after, curveTable(p.wide, [&](double v) {
                            return highlightsShadowsCurve(v, a.highlights, a.shadows);
                          }));
  // Without saturation and sharpening between them, the two tables are one.
  if (!p.saturate && !p.sharpen) {
    p.before = chainTables(p.before, p.after);
    p.after.clear();
  }
  return p;
}

/// The point steps before the sharpening on one row of n pixels, in place.
template <class T>
void adjustRowBefore(const AdjustPlan& p, T* row, long n, std::size_t spp) {
  const std::size_t first = std::size_t(p.layout.first), components = std::size_t(p.layout.components);
  if (!p.before.empty()) {
    const std::uint16_t* table = p.before.data();
    for (long x = 0; x < n; ++x)
      for (std::size_t k = 0; k < components; ++k) {
        T& s = row[std::size_t(x) * spp + first + k];
        s = T(table[s]);
      }
  }
  if (p.saturate) {
    // Single precision holds every 16-bit level exactly; the clamp keeps v + 0.5 in range.
    const float top = p.wide ? 65535.0f : 255.0f, sat = float(p.saturation);
    for (long x = 0; x < n; ++x) {
      T* px = row + std::size_t(x) * spp + first;
      const float lum = 0.299f * float(px[0]) + 0.587f * float(px[1]) + 0.114f * float(px[2]);
      for (int k = 0; k < 3; ++k) px[k] = T(std::min(std::max(lum + (float(px[k]) - lum) * sat, 0.0f), top) + 0.5f);
    }
  }
}

/// The source's pixels over the plane's rectangle with the steps before the sharpening
/// (and, without sharpening, all of them).
template <class T>
void fillAdjusted(const Plane& source, const Plane& to, const AdjustPlan& p) {
  const std::size_t rowBytes = std::size_t(to.at.width()) * to.spp * sizeof(T);
  forRowBands(std::size_t(to.at.height()), rowBytes, [&](std::size_t first, std::size_t end) {
    for (long y = to.at.y0 + long(first); y < to.at.y0 + long(end); ++y) {
      T* row = to.row<T>(y);
      std::memcpy(row, reinterpret_cast<const T*>(source.data + std::size_t(y) * source.rowBytes) +
                           std::size_t(to.at.x0) * source.spp,
                  rowBytes);
      if (p.layout.components) adjustRowBefore(p, row, to.at.width(), to.spp);
    }
  });
}

/// One sharpened sample: the weighted sum divided with truncation and clamped to the
/// sample range, as the matrix filters divide.
template <class T>
inline T sharpenedSample(std::int32_t c, std::int32_t sum, std::int32_t centre, std::uint64_t multiplier, int shift,
                         std::uint32_t top, const std::uint16_t* after) {
  const std::int32_t v = c * centre - sum;
  const T sample = v <= 0 ? T(0) : T(std::min<std::uint64_t>(top, (std::uint64_t(v) * multiplier) >> shift));
  return after ? T(after[sample]) : sample;
}

/// One row of the sharpening: the colour samples of [x0, x1) from the row and its two
/// neighbours (x - fromX0 indexes them), each edge repeating its outer pixel. Spp and
/// First fixed for the common layouts (0: read at run time); the pixels inside the
/// edges run without the edge tests.
template <class T, std::size_t Spp, std::size_t First, std::size_t Components>
void sharpenRow(const T* up, const T* mid, const T* down, T* out, long fromX0, long x0, long x1, long w,
                std::size_t spp, std::size_t first, std::size_t components, SharpenPass pass, std::int32_t top,
                const std::uint16_t* after) {
  if (Spp) spp = Spp, first = First, components = Components;
  const std::int32_t centre = pass.centre;
  const std::uint64_t multiplier = pass.multiplier;
  const int shift = pass.shift;
  const auto one = [&](long x) {
    const std::size_t c = std::size_t(x - fromX0) * spp;
    const std::size_t l = x > 0 ? c - spp : c, r = x + 1 < w ? c + spp : c;
    T* o = out + std::size_t(x - x0) * spp;
    for (std::size_t k = first; k < first + components; ++k)
      o[k] = sharpenedSample<T>(mid[c + k], std::int32_t(mid[l + k]) + mid[r + k] + up[c + k] + down[c + k], centre,
                                multiplier, shift, std::uint32_t(top), after);
  };
  const long inner0 = std::max(x0, 1L), inner1 = std::min(x1, w - 1);
  if (inner0 >= inner1) {
    for (long x = x0; x < x1; ++x) one(x);
    return;
  }
  for (long x = x0; x < inner0; ++x) one(x);
  const T* m = mid + std::size_t(inner0 - fromX0) * spp;
  const T* u = up + std::size_t(inner0 - fromX0) * spp;
  const T* d = down + std::size_t(inner0 - fromX0) * spp;
  T* o = out + std::size_t(inner0 - x0) * spp;
  if constexpr (Spp == 4 && Components == 3) {
    // Every sample of the run at once, in single precision, a loop the compiler
    // vectorises: a sum below 2^23 and a divisor below 2^7 are exact there, and the
    // quotient's rounding stays within the distance to the next whole number, so its
    // truncation is the integer quotient. The unused sample is put back, and the table
    // after runs on its own.
    const std::size_t n = std::size_t(inner1 - inner0) * spp;
    const float divisor = float(centre - 4), high = float(top);
    // The neighbours as rows of their own: m[j - spp] wrapped its unsigned index below zero.
    const auto* left = m - spp;
    const auto* right = m + spp;
    for (std::size_t j = 0; j < n; ++j) {
      const float v = float(std::int32_t(m[j]) * centre - (std::int32_t(left[j]) + right[j] + u[j] + d[j]));
      o[j] = T(std::min(std::max(v, 0.0f) / divisor, high));
    }
    for (std::size_t j = First == 0 ? 3 : 0; j < n; j += spp) o[j] = m[j];
    if (after)
      for (std::size_t j = 0; j < n; j += spp)
        for (std::size_t k = First; k < First + 3; ++k) o[j + k] = T(after[o[j + k]]);
  } else {
    for (long n = inner1 - inner0; n-- > 0; m += spp, u += spp, d += spp, o += spp)
      for (std::size_t k = first; k < first + components; ++k)
        o[k] = sharpenedSample<T>(m[k], std::int32_t((m - spp)[k]) + m[k + spp] + u[k] + d[k], centre, multiplier,
                                  shift, std::uint32_t(top), after);
  }
  for (long x = inner1; x < x1; ++x) one(x);
}

/// One pass of the 3 x 3 sharpening cross over the rectangle `at` of the plane `to`,
/// read from a plane covering it and its neighbours inside the layer (w x h); the
/// layer's edges repeat their outer pixels. Then the table `after` (null: none). Other
/// samples of a pixel keep the source's. Every sum of the cross fits 32 bits: at most
/// 65,535 x 107.
template <class T>
void sharpenInto(const Plane& from, const Plane& to, const PixelRect& at, const AdjustPlan& p, SharpenPass pass,
                 const std::uint16_t* after, long w, long h) {
  const std::size_t spp = to.spp, first = std::size_t(p.layout.first), components = std::size_t(p.layout.components);
  const std::int32_t top = p.wide ? 65535 : 255;
  forRowBands(std::size_t(at.height()), std::size_t(at.width()) * spp * 8, [&](std::size_t f, std::size_t e) {
    for (long y = at.y0 + long(f); y < at.y0 + long(e); ++y) {
      const T* mid = from.row<T>(y);
      const T* up = from.row<T>(y > 0 ? y - 1 : 0);
      const T* down = from.row<T>(y + 1 < h ? y + 1 : y);
      T* out = to.row<T>(y) + std::size_t(at.x0 - to.at.x0) * spp;
      std::memcpy(out, mid + std::size_t(at.x0 - from.at.x0) * spp, std::size_t(at.width()) * spp * sizeof(T));
      if (spp == 4 && first == 1 && components == 3)
        sharpenRow<T, 4, 1, 3>(up, mid, down, out, from.at.x0, at.x0, at.x1, w, spp, first, components, pass, top,
                               after);
      else if (spp == 4 && first == 0 && components == 3)
        sharpenRow<T, 4, 0, 3>(up, mid, down, out, from.at.x0, at.x0, at.x1, w, spp, first, components, pass, top,
                               after);
      else
        sharpenRow<T, 0, 0, 0>(up, mid, down, out, from.at.x0, at.x0, at.x1, w, spp, first, components, pass, top,
                               after);
    }
  });
}

/// The turn of a w x h layer by an angle (counter-clockwise) about its centre onto an
/// nw x nh canvas: where each canvas pixel samples the layer (rows from the top), in
/// fixed point with 32 fraction bits. A position is a sum of whole multiples of the
/// steps, so stepping along a row gives every pixel the same position as computing it
/// alone: a part of the canvas samples exactly as the whole does.
struct Turn {
  static constexpr double kOne = 4294967296.0;  // 2^32
  double w = 0, h = 0, nw = 0, nh = 0;
  std::int64_t x0 = 0, xx = 0, xy = 0, y0 = 0, yx = 0, yy = 0;
  std::int64_t x(long xd, long yd) const { return x0 + std::int64_t(xd) * xx + std::int64_t(yd) * xy; }
  std::int64_t y(long xd, long yd) const { return y0 + std::int64_t(xd) * yx + std::int64_t(yd) * yy; }
  /// Inside the layer's pixels, each reaching half a pixel around its centre.
  bool inside(std::int64_t sx, std::int64_t sy) const {
    constexpr std::int64_t half = std::int64_t(1) << 31;
    return sx >= -half && sy >= -half && sx <= (std::int64_t(w) << 32) - half && sy <= (std::int64_t(h) << 32) - half;
  }
};

Turn turnOf(std::size_t w, std::size_t h, double degrees) {
  constexpr double kRadians = kPi / 180.0;
  Turn t;
  const double cs = std::cos(degrees * kRadians), sn = std::sin(degrees * kRadians);
  t.w = double(w), t.h = double(h);
  t.nw = double(std::max<std::size_t>(1, std::size_t(std::ceil(t.w * std::fabs(cs) + t.h * std::fabs(sn) - 1e-9))));
  t.nh = double(std::max<std::size_t>(1, std::size_t(std::ceil(t.w * std::fabs(sn) + t.h * std::fabs(cs) - 1e-9))));
  // Canvas pixel centres from the canvas centre (y up), turned back into the layer.
  const double u0 = 0.5 - t.nw / 2, v0 = -(0.5 - t.nh / 2);
  const auto fixed = [](double v) { return std::int64_t(std::llround(v * Turn::kOne)); };
  t.xx = fixed(cs), t.xy = fixed(-sn), t.x0 = fixed(cs * u0 + sn * v0 + t.w / 2 - 0.5);
  t.yx = fixed(sn), t.yy = fixed(cs), t.y0 = fixed(sn * u0 - cs * v0 + t.h / 2 - 0.5);
  return t;
}

/// The layer pixels the turned part reads: the bounding box of where its corners
/// sample, with the interpolation's neighbour and one pixel for rounding; empty when
/// the part takes the fill only.
PixelRect turnedSourceRect(const Turn& t, const PixelRect& part) {
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
  for (long yd : {part.y0, part.y1 - 1})
    for (long xd : {part.x0, part.x1 - 1}) {
      const double sx = double(t.x(xd, yd)) / Turn::kOne, sy = double(t.y(xd, yd)) / Turn::kOne;
      x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
    }
  const double w = t.w, h = t.h;
  if (x1 < -0.5 || y1 < -0.5 || x0 > w - 0.5 || y0 > h - 0.5) return {};
  const auto lo = [](double v, double size) { return long(std::floor(std::clamp(v, 0.0, size - 1))) - 1; };
  const auto hi = [](double v, double size) { return long(std::floor(std::clamp(v, 0.0, size - 1))) + 3; };
  return PixelRect{lo(x0, w), lo(y0, h), hi(x1, w), hi(y1, h)}.grown(0, long(w), long(h));
}

/// The bilinear blend of four neighbours. 8-bit samples take weights in 1/128 of a
/// pixel, blended across then down in 16-bit products (as the SSE2 lanes below do);
/// 16-bit samples take 1/256, one sum of four 32-bit products.
template <class T>
struct Bilinear {
  static constexpr int kBits = sizeof(T) == 1 ? 7 : 8;
  static constexpr std::uint32_t kOne = 1u << kBits;
  static std::uint32_t fraction(std::int64_t position) {
    return std::uint32_t(((position & 0xFFFFFFFF) + (std::int64_t(1) << (31 - kBits))) >> (32 - kBits));
  }
  static T blend(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t e, std::uint32_t fx,
                 std::uint32_t fy) {
    if constexpr (sizeof(T) == 1) {
      const std::uint32_t top = a * (kOne - fx) + b * fx, bottom = c * (kOne - fx) + e * fx;
      return T((top * (kOne - fy) + bottom * fy + 8192) >> 14);
    } else {
      // Weights summing to 65536: every sum of four 16-bit samples fits 32 bits.
      return T((a * ((kOne - fx) * (kOne - fy)) + b * (fx * (kOne - fy)) + c * ((kOne - fx) * fy) + e * (fx * fy) +
                32768) >>
               16);
    }
  }
};

/// The pixels [a, b) of row yd within [x0, x1) whose four neighbours all lie inside the
/// w x h layer (w, h > 1): there a sample needs no clamp and no fill. The positions are
/// linear along the row, so the pixels form one run; its ends are found in floating
/// point and then checked exactly.
void interiorRun(const Turn& t, long yd, long x0, long x1, long w, long h, long* a, long* b) {
  const std::int64_t right = (std::int64_t(w) - 1) << 32, bottom = (std::int64_t(h) - 1) << 32;
  const auto inner = [&](long xd) {
    const std::int64_t sx = t.x(xd, yd), sy = t.y(xd, yd);
    return sx >= 0 && sx < right && sy >= 0 && sy < bottom;
  };
  double lo = double(x0), hi = double(x1);
  // Where p0 + d * xd lies in [0, top).
  const auto within = [&](double p0, double d, double top) {
    if (d == 0) {
      if (!(p0 >= 0 && p0 < top)) hi = lo;
      return;
    }
    double e0 = -p0 / d, e1 = (top - p0) / d;
    if (d < 0) std::swap(e0, e1);
    lo = std::max(lo, std::ceil(e0));
    hi = std::min(hi, std::floor(e1) + 1);
  };
  within(double(t.x(0, yd)), double(t.xx), double(right));
  within(double(t.y(0, yd)), double(t.yx), double(bottom));
  *a = *b = x1;
  if (!(lo < hi)) return;
  long from = long(lo), to = long(hi);
  while (from < to && !inner(from)) ++from;
  while (to > from && !inner(to - 1)) --to;
  if (from < to) *a = from, *b = to;
}

/// One row of the turned canvas, pixels [x0, x1), spp samples each (a constant for the
/// common layouts, 0 to read spp at run time).
template <class T, std::size_t Fixed>
void turnRow(const Plane& from, T* row, long yd, long x0, long x1, const Turn& t, const T* fill, std::size_t spp) {
  if (Fixed) spp = Fixed;
  using B = Bilinear<T>;
  const long w = long(t.w), h = long(t.h);
  const std::int64_t right = (std::int64_t(w) - 1) << 32, bottom = (std::int64_t(h) - 1) << 32;
  // One pixel from its four neighbours r0, r0 + next (the row) and r1, r1 + next below.
  const auto blend = [&](T* out, const T* r0, const T* r1, std::size_t next, std::uint32_t fx, std::uint32_t fy) {
#if defined(__SSE2__)
    if constexpr (sizeof(T) == 1 && Fixed == 4) {
      // The same sums four samples at a time: across with (128 - fx, fx), then down.
      const auto word = [](const T* p) {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
      };
      const __m128i zero = _mm_setzero_si128();
      const __m128i wx = _mm_set1_epi32(std::int32_t(fx << 16 | (B::kOne - fx)));
      const __m128i wy = _mm_set1_epi32(std::int32_t(fy << 16 | (B::kOne - fy)));
      const __m128i upper = _mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(word(r0), word(r0 + next)), zero), wx);
      const __m128i lower = _mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(word(r1), word(r1 + next)), zero), wx);
      const __m128i down =
          _mm_madd_epi16(_mm_unpacklo_epi16(_mm_packs_epi32(upper, zero), _mm_packs_epi32(lower, zero)), wy);
      const __m128i v = _mm_srli_epi32(_mm_add_epi32(down, _mm_set1_epi32(8192)), 14);
      const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, zero), zero));
      std::memcpy(out, &packed, 4);
      return;
    }
    if constexpr (sizeof(T) == 2 && Fixed == 4) {
      // The same sum in two steps, exactly: across, a x (256 - fx) + b x fx in 32-bit
      // lanes (16-bit products taken whole from their low and high halves), then down
      // in 64-bit lanes, where each product is below 2^32.
      const auto pair = [](const T* p, const T* q) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)));
      };
      const short left = short(B::kOne - fx), right = short(fx);
      const __m128i wx = _mm_set_epi16(right, right, right, right, left, left, left, left);
      const auto across = [&](__m128i v) {
        const __m128i lo = _mm_mullo_epi16(v, wx), hi = _mm_mulhi_epu16(v, wx);
        return _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
      };
      const __m128i top = across(pair(r0, r0 + next)), bottom = across(pair(r1, r1 + next));
      const __m128i up = _mm_set1_epi32(std::int32_t(B::kOne - fy)), down = _mm_set1_epi32(std::int32_t(fy));
      const __m128i round = _mm_set1_epi64x(32768);
      const __m128i even = _mm_srli_epi64(
          _mm_add_epi64(_mm_add_epi64(_mm_mul_epu32(top, up), _mm_mul_epu32(bottom, down)), round), 16);
      const __m128i odd = _mm_srli_epi64(_mm_add_epi64(_mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(top, 32), up),
                                                                      _mm_mul_epu32(_mm_srli_epi64(bottom, 32), down)),
                                                        round),
                                         16);
      // Four results of at most 65,535 in 32-bit lanes, packed to 16 bits through a bias.
      const __m128i v = _mm_sub_epi32(_mm_or_si128(even, _mm_slli_epi64(odd, 32)), _mm_set1_epi32(32768));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                       _mm_add_epi16(_mm_packs_epi32(v, v), _mm_set1_epi16(std::int16_t(-32768))));
      return;
    }
#endif
    for (std::size_t k = 0; k < spp; ++k) out[k] = B::blend(r0[k], r0[next + k], r1[k], r1[next + k], fx, fy);
  };
  // Any pixel: the fill outside the layer, the edges' neighbours clamped.
  const auto edge = [&](long xa, long xb) {
    std::int64_t sx = t.x(xa, yd), sy = t.y(xa, yd);
    for (long xd = xa; xd < xb; ++xd, sx += t.xx, sy += t.yx) {
      T* out = row + std::size_t(xd - x0) * spp;
      if (!t.inside(sx, sy) || from.at.empty()) {
        for (std::size_t k = 0; k < spp; ++k) out[k] = fill[k];
        continue;
      }
      const std::int64_t cx = std::clamp<std::int64_t>(sx, 0, right), cy = std::clamp<std::int64_t>(sy, 0, bottom);
      const long px = long(cx >> 32), py = long(cy >> 32);
      const std::size_t next = px + 1 < w ? spp : 0;
      const T* r0 = from.row<T>(py) + std::size_t(px - from.at.x0) * spp;
      const T* r1 = py + 1 < h ? from.row<T>(py + 1) + std::size_t(px - from.at.x0) * spp : r0;
      blend(out, r0, r1, next, B::fraction(cx), B::fraction(cy));
    }
  };
  long a = x1, b = x1;
  if (!from.at.empty() && w > 1 && h > 1) interiorRun(t, yd, x0, x1, w, h, &a, &b);
  edge(x0, a);
  // Inside, the same samples without the tests: the neighbours are the next pixel and
  // the next row of the plane.
  std::int64_t sx = t.x(a, yd), sy = t.y(a, yd);
  for (long xd = a; xd < b; ++xd, sx += t.xx, sy += t.yx) {
    const T* r0 = from.row<T>(long(sy >> 32)) + std::size_t((sx >> 32) - from.at.x0) * spp;
    const T* r1 = reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(r0) + from.rowBytes);
    blend(row + std::size_t(xd - x0) * spp, r0, r1, spp, B::fraction(sx), B::fraction(sy));
  }
  edge(b, x1);
}

/// The turned canvas over the part from a plane of the layer (where it has one; the
/// fill elsewhere): bilinear samples with weights in 1/256 of a pixel, the fill where
/// the source lies outside.
template <class T>
void turnInto(const Plane& from, const Plane& to, const Turn& t, const T* fill) {
  const std::size_t spp = to.spp;
  forRowBands(std::size_t(to.at.height()), std::size_t(to.at.width()) * spp * 16, [&](std::size_t f, std::size_t e) {
    for (long yd = to.at.y0 + long(f); yd < to.at.y0 + long(e); ++yd) {
      T* row = to.row<T>(yd);
      if (spp == 4)
        turnRow<T, 4>(from, row, yd, to.at.x0, to.at.x1, t, fill, spp);
      else if (spp == 1)
        turnRow<T, 1>(from, row, yd, to.at.x0, to.at.x1, t, fill, spp);
      else
        turnRow<T, 0>(from, row, yd, to.at.x0, to.at.x1, t, fill, spp);
    }
  });
}

using ContextOwner = CGPtr<CGContext>;

/// The memory of the last preview step's buffers, kept for the next: a slider step asks
/// for about the same sizes again (a rotation's canvas grows a little with each tenth of
/// a degree), and fresh memory of that size costs more to fault in than the adjustments
/// cost to compute. A context made here lies on a kept block at least as large as it
/// needs, and its block comes back when the context goes; the blocks go when the preview
/// ends, and a block that comes back after that is freed.
struct PartBlock {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  std::uint64_t generation = 0;
};

struct PartBuffers {
  std::mutex lock;
  std::vector<PartBlock> kept;
  std::uint64_t generation = 0;
};

PartBuffers& partBuffers() {
  // Never destroyed: a context may hand its block back while the process exits.
  static PartBuffers* buffers = new PartBuffers;
  return *buffers;
}

// One step holds at most five at once: the filled copy, two sharpening passes, the
// adjusted part and the turned canvas.
constexpr std::size_t kKeptPartBuffers = 5;

/// A context's block comes back (the release callback of the contexts made here).
void returnPartBlock(void* info, void*) {
  std::unique_ptr<PartBlock> block(static_cast<PartBlock*>(info));
  PartBuffers& b = partBuffers();
  const std::lock_guard<std::mutex> hold(b.lock);
  if (block->generation != b.generation) return;
  b.kept.push_back(std::move(*block));
  if (b.kept.size() > kKeptPartBuffers)
    b.kept.erase(std::min_element(b.kept.begin(), b.kept.end(),
                                  [](const PartBlock& x, const PartBlock& y) { return x.size < y.size; }));
}

/// A buffer made here goes back for the next step (null is ignored): its block returns
/// when the context goes.
void keepPartBuffer(ContextOwner c) { c = {}; }

/// A context like the source over the rectangle, with a plane on it, on the smallest
/// kept block large enough, else on a new one. Its pixels are not cleared: every one is
/// written.
ContextOwner newPlaneContext(CGContextRef like, const PixelRect& at, Plane* plane) {
  const std::size_t w = std::size_t(std::max(1L, at.width())), h = std::size_t(std::max(1L, at.height()));
  const std::size_t rowBytes = w * (CGBitmapContextGetBitsPerPixel(like) / 8);
  if (rowBytes == 0 || h > SIZE_MAX / rowBytes) return {};
  const std::size_t need = rowBytes * h;
  auto block = std::make_unique<PartBlock>();
  {
    PartBuffers& b = partBuffers();
    const std::lock_guard<std::mutex> hold(b.lock);
    auto best = b.kept.end();
    for (auto i = b.kept.begin(); i != b.kept.end(); ++i)
      if (i->size >= need && (best == b.kept.end() || i->size < best->size)) best = i;
    if (best != b.kept.end()) {
      *block = std::move(*best);
      b.kept.erase(best);
    }
    block->generation = b.generation;
  }
  if (!block->bytes) {
    block->bytes.reset(new (std::nothrow) std::uint8_t[need]);
    if (!block->bytes) return {};
    block->size = need;
  }
  std::uint8_t* data = block->bytes.get();
  ContextOwner c(CGBitmapContextCreateWithData(data, w, h, CGBitmapContextGetBitsPerComponent(like), rowBytes,
                                               CGBitmapContextGetColorSpace(like), CGBitmapContextGetBitmapInfo(like),
                                               returnPartBlock, block.get()));
  if (c) block.release();  // the context hands it back
  if (c) *plane = planeOf(c.get(), at);
  return c;
}

/// The samples of a colour in the context's layout (the fill of uncovered corners).
std::vector<std::uint8_t> fillSamplesLike(CGContextRef like, const RGBColor& fill) {
  ContextOwner one(ODQCreateBitmapContextLike(like, 1, 1));
  if (!one) return {};
  CGContextSetRGBFillColor(one.get(), fill.red / 65535.0, fill.green / 65535.0, fill.blue / 65535.0, 1);
  CGContextFillRect(one.get(), CGRectMake(0, 0, 1, 1));
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(one.get()));
  return std::vector<std::uint8_t>(p, p + CGBitmapContextGetBitsPerPixel(like) / 8);
}

template <class T>
bool adjustPartAs(CGContextRef image, const AdjustPlan& plan, const Turn* turn, const RGBColor& fill,
                  const PixelRect& part, ContextOwner* out) {
  const long w = long(CGBitmapContextGetWidth(image)), h = long(CGBitmapContextGetHeight(image));
  const Plane source = planeOf(image, PixelRect{0, 0, w, h});
  // The layer pixels the output reads: the part itself, or what its turn samples.
  const PixelRect needed = turn ? turnedSourceRect(*turn, part) : part;
  Plane adjusted, filled;
  ContextOwner adjustedContext, filledContext;
  ContextOwner passContexts[2];
  // The steps between go back for the next part when this one is made.
  struct KeepSteps {
    ContextOwner &first, &second, &third, &fourth;
    ~KeepSteps() {
      keepPartBuffer(std::move(first));
      keepPartBuffer(std::move(second));
      keepPartBuffer(std::move(third));
      keepPartBuffer(std::move(fourth));
    }
  } keepSteps{adjustedContext, filledContext, passContexts[0], passContexts[1]};
  if (!needed.empty()) {
    // Each pass of the sharpening reads one pixel around what it makes.
    const long reach = plan.sharpen ? long(plan.passes.size()) : 0;
    const PixelRect before = needed.grown(reach, w, h);
    if (plan.before.empty() && !plan.saturate && (turn || plan.sharpen) && plan.layout.components) {
      // Nothing to do before the sharpening or the turn: they read the layer itself.
      filled = source;
    } else {
      filledContext = newPlaneContext(image, before, &filled);
      if (!filledContext) return false;
      fillAdjusted<T>(source, filled, plan);
    }
    if (plan.sharpen && plan.layout.components) {
      // The passes shrink the rectangle by a pixel each, between two planes of the
      // first's size; the last writes the part itself and applies the table after.
      adjustedContext = newPlaneContext(image, needed, &adjusted);
      if (!adjustedContext) return false;
      Plane passPlanes[2];
      const Plane* from = &filled;
      for (std::size_t k = 0; k < plan.passes.size(); ++k) {
        const bool last = k + 1 == plan.passes.size();
        const Plane* to = &adjusted;
        if (!last) {
          ContextOwner& c = passContexts[k % 2];
          if (!c && !(c = newPlaneContext(image, before, &passPlanes[k % 2]))) return false;
          to = &passPlanes[k % 2];
        }
        const PixelRect at = needed.grown(reach - 1 - long(k), w, h);
        sharpenInto<T>(*from, *to, at, plan, plan.passes[k], last && !plan.after.empty() ? plan.after.data() : nullptr,
                       w, h);
        from = to;
      }
    } else {
      adjusted = filled;
      adjustedContext = std::move(filledContext);
    }
  }
  if (!turn) {
    if (!adjustedContext) return false;
    *out = std::move(adjustedContext);
    return bool(*out);
  }
  Plane turned;
  ContextOwner turnedContext = newPlaneContext(image, part, &turned);
  const std::vector<std::uint8_t> fillBytes = fillSamplesLike(image, fill);
  if (!turnedContext || fillBytes.size() != turned.spp * sizeof(T)) return false;
  std::vector<T> fillSamples(turned.spp);
  std::memcpy(fillSamples.data(), fillBytes.data(), fillBytes.size());
  turnInto<T>(adjusted, turned, *turn, fillSamples.data());
  *out = std::move(turnedContext);
  return true;
}

/// The part of the adjusted (and turned) image over the rectangle (rows from the top,
/// inside the adjusted image); null when it cannot be made.
ContextOwner newAdjustedPart(CGContextRef image, const AdjustPlan& plan, const Turn* turn, const RGBColor& fill,
                             const PixelRect& part) {
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(image), bpp = CGBitmapContextGetBitsPerPixel(image);
  if ((bpc != 8 && bpc != 16) || bpp % bpc != 0 || part.empty()) return {};
  ContextOwner out;
  const bool made = bpc == 16 ? adjustPartAs<std::uint16_t>(image, plan, turn, fill, part, &out)
                              : adjustPartAs<std::uint8_t>(image, plan, turn, fill, part, &out);
  return made ? std::move(out) : ContextOwner{};
}

void releaseViewedContext(void* info, void*) { CGContextRelease(static_cast<CGContextRef>(info)); }

/// A context over the rectangle of another's pixels (no copy); it keeps the other alive.
ContextOwner newContextViewOfRect(CGContextRef c, const PixelRect& at) {
  if (at.empty() || at.x1 > long(CGBitmapContextGetWidth(c)) || at.y1 > long(CGBitmapContextGetHeight(c)))
    return {};
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c), pixelBytes = CGBitmapContextGetBitsPerPixel(c) / 8;
  auto* data = static_cast<std::uint8_t*>(CGBitmapContextGetData(c)) + std::size_t(at.y0) * rowBytes +
               std::size_t(at.x0) * pixelBytes;
  CGContextRetain(c);
  ContextOwner view(CGBitmapContextCreateWithData(data, std::size_t(at.width()), std::size_t(at.height()),
                                                  CGBitmapContextGetBitsPerComponent(c), rowBytes,
                                                  CGBitmapContextGetColorSpace(c), CGBitmapContextGetBitmapInfo(c),
                                                  releaseViewedContext, c));
  if (!view) CGContextRelease(c);
  return view;
}

/// The rectangle in Quartz coordinates of a size x height image as whole pixels from
/// the top, inside the image.
PixelRect pixelRectOf(CGRect r, long width, long height) {
  r = CGRectIntersection(CGRectIntegral(CGRectStandardize(r)), CGRectMake(0, 0, double(width), double(height)));
  if (CGRectIsNull(r) || CGRectIsEmpty(r)) return {};
  return {long(r.origin.x), height - long(CGRectGetMaxY(r)), long(CGRectGetMaxX(r)), height - long(r.origin.y)};
}

// ---- Composing by rows ---------------------------------------------------------------------

/// Whether a context is 8-bit RGB with the alpha or unused byte first (ARGB or xRGB).
bool isEightBitAlphaFirst(CGContextRef c) {
  if (!c || CGBitmapContextGetBitsPerComponent(c) != 8 || CGBitmapContextGetBitsPerPixel(c) != 32) return false;
  if ((CGBitmapContextGetBitmapInfo(c) & kCGBitmapByteOrderMask) != kCGBitmapByteOrderDefault) return false;
  const CGImageAlphaInfo a = CGBitmapContextGetAlphaInfo(c);
  return !ODQIsBitmapContextGray(c) && (a == kCGImageAlphaPremultipliedFirst || a == kCGImageAlphaNoneSkipFirst);
}

/// Whether a context is 16-bit RGB in little-endian samples with the alpha or unused
/// sample last (RGBA or RGBx).
bool isSixteenBitAlphaLast(CGContextRef c) {
  if (!c || CGBitmapContextGetBitsPerComponent(c) != 16 || CGBitmapContextGetBitsPerPixel(c) != 64) return false;
  if ((CGBitmapContextGetBitmapInfo(c) & kCGBitmapByteOrderMask) != kCGBitmapByteOrder16Little) return false;
  const CGImageAlphaInfo a = CGBitmapContextGetAlphaInfo(c);
  return !ODQIsBitmapContextGray(c) && (a == kCGImageAlphaPremultipliedLast || a == kCGImageAlphaNoneSkipLast);
}

/// The bytes of a pixel of a layout the row kernels take (8-bit xRGB or 16-bit RGBx, read
/// on a little-endian machine); 0 for any other.
std::size_t rowPixelBytes(CGContextRef c) {
  if (std::endian::native != std::endian::little) return 0;
  return isEightBitAlphaFirst(c) ? 4 : isSixteenBitAlphaLast(c) ? 8 : 0;
}

/// Whether a context is CMYK in 8-bit samples (C, M, Y, K bytes), a layout the row
/// kernels take into an 8-bit xRGB target, each row converted as the drawing does.
bool isEightBitCMYK(CGContextRef c) {
  return c && CGBitmapContextGetBitsPerComponent(c) == 8 && CGBitmapContextGetBitsPerPixel(c) == 32 &&
         CGColorSpaceGetModel(CGBitmapContextGetColorSpace(c)) == kCGColorSpaceModelCMYK &&
         CGBitmapContextGetAlphaInfo(c) == kCGImageAlphaNone;
}

/// The bytes of a source pixel the row kernels take into the target: the target's own
/// layout, or 8-bit CMYK into 8-bit xRGB; 0 for any other.
std::size_t rowSourcePixelBytes(CGContextRef image, CGContextRef target) {
  const std::size_t bytes = rowPixelBytes(target);
  if (bytes != 0 && rowPixelBytes(image) == bytes) return bytes;
  return bytes == 4 && std::endian::native == std::endian::little && isEightBitCMYK(image) ? 4 : 0;
}

/// Whether the row kernels read an alpha context: 8-bit, or 16-bit in little-endian
/// samples (the alpha a 16-bit picture gets).
bool alphaTakesRows(CGContextRef alpha) {
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(alpha);
  return bits == 8 || (bits == 16 && std::endian::native == std::endian::little &&
                       (CGBitmapContextGetBitmapInfo(alpha) & kCGBitmapByteOrderMask) == kCGBitmapByteOrder16Little);
}

/// Where a layer lies when it can be composed by rows into the target: unturned,
/// unscaled, at whole pixels, of the target's row layout (8 or 16-bit RGB) with an 8 or
/// 16-bit alpha context or none, no overlay, and either opaque or drawn through its alpha.
bool contextsComposeByRows(CGContextRef target, CGContextRef image, CGContextRef alpha, CGAffineTransform t,
                           bool overlay, double opacity, bool withAlpha, long* x, long* y) {
  if (t.a != 1 || t.b != 0 || t.c != 0 || t.d != 1 || t.tx != std::floor(t.tx) || t.ty != std::floor(t.ty) ||
      std::abs(t.tx) > 1e9 || std::abs(t.ty) > 1e9)
    return false;
  if (overlay || rowSourcePixelBytes(image, target) == 0) return false;
  if (alpha && (!alphaTakesRows(alpha) || CGBitmapContextGetWidth(alpha) != CGBitmapContextGetWidth(image) ||
                CGBitmapContextGetHeight(alpha) != CGBitmapContextGetHeight(image)))
    return false;
  if (!(withAlpha && alpha) && opacity != 1) return false;
  *x = long(t.tx);
  *y = long(t.ty);
  return true;
}

bool layerComposesByRows(CGContextRef target, const ODBitmapLayer& layer, bool withAlpha, long* x, long* y) {
  return contextsComposeByRows(target, layer.imageContext(), layer.imageAlphaContext(), layer.layerToImageTransform(),
                               bool(layer.overlay()), layer.opacity(), withAlpha, x, y);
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

/// x / 65535 rounded, for x up to 65535 x 65535: the 16-bit form of blendRow's division,
/// (x + 32768 + ((x + 32768) >> 16)) >> 16, inside 32 bits for every sum that can occur.
inline std::uint32_t divideBy65535Rounded(std::uint32_t x) {
  x += 32768;
  return (x + (x >> 16)) >> 16;
}

/// blendRow for 16-bit RGBx pixels: each source pixel (its last sample counting as 65535)
/// at the coverage of its alpha (255 minus the inverted value, times 257) times the
/// opacity (of 65535), over the premultiplied target pixel.
template <bool Opaque>
void blendRow16(std::uint16_t* dst, const std::uint16_t* src, const std::uint8_t* inverted, long n,
                std::uint32_t opacity, bool targetAlpha) {
  for (long i = 0; i < n; ++i) {
    std::uint32_t c = (255u - inverted[i]) * 257u;
    if constexpr (!Opaque) c = divideBy65535Rounded(c * opacity);
    const std::uint32_t k = 65535u - c;
    std::uint16_t* d = dst + 4 * i;
    const std::uint16_t* s = src + 4 * i;
    for (int j = 0; j < 3; ++j) d[j] = std::uint16_t(divideBy65535Rounded(s[j] * c + d[j] * k));
    d[3] = targetAlpha ? std::uint16_t(divideBy65535Rounded(65535u * c + d[3] * k)) : std::uint16_t(65535);
  }
}

#if defined(__SSE2__)
/// a x b + c x d for the 16-bit lanes of four samples, as 32-bit lanes.
inline void multiplyAdd16(__m128i a, __m128i b, __m128i c, __m128i d, __m128i* low, __m128i* high) {
  const __m128i abLo = _mm_mullo_epi16(a, b), abHi = _mm_mulhi_epu16(a, b);
  const __m128i cdLo = _mm_mullo_epi16(c, d), cdHi = _mm_mulhi_epu16(c, d);
  *low = _mm_add_epi32(_mm_unpacklo_epi16(abLo, abHi), _mm_unpacklo_epi16(cdLo, cdHi));
  *high = _mm_add_epi32(_mm_unpackhi_epi16(abLo, abHi), _mm_unpackhi_epi16(cdLo, cdHi));
}

/// divideBy65535Rounded in 32-bit lanes (unsigned: the sums reach 2^32 - 2^17).
inline __m128i divideBy65535Rounded(__m128i x) {
  x = _mm_add_epi32(x, _mm_set1_epi32(32768));
  return _mm_srli_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 16)), 16);
}

/// blendRow16 two pixels at a time: the same sums and rounding, so the same samples;
/// answers how many pixels it did (the rest go through blendRow16).
template <bool Opaque>
long blendRow16TwoAtATime(std::uint16_t* dst, const std::uint16_t* src, const std::uint8_t* inverted, long n,
                          std::uint32_t opacity, bool targetAlpha) {
  const __m128i lastSamples = _mm_set1_epi64x(std::int64_t(0xFFFF000000000000ull));
  const __m128i keepLast = targetAlpha ? _mm_setzero_si128() : lastSamples;
  const __m128i bias = _mm_set1_epi32(32768), unbias = _mm_set1_epi16(-32768);
  long i = 0;
  for (; i + 2 <= n; i += 2) {
    std::uint32_t c0 = (255u - inverted[i]) * 257u, c1 = (255u - inverted[i + 1]) * 257u;
    if constexpr (!Opaque) {
      c0 = divideBy65535Rounded(c0 * opacity);
      c1 = divideBy65535Rounded(c1 * opacity);
    }
    const __m128i c = _mm_set_epi64x(std::int64_t(c1 * 0x0001000100010001ull), std::int64_t(c0 * 0x0001000100010001ull));
    const __m128i k = _mm_xor_si128(c, _mm_set1_epi16(-1));  // 65535 - c
    const __m128i s = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i)), lastSamples);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
    __m128i low, high;
    multiplyAdd16(s, c, d, k, &low, &high);
    low = _mm_sub_epi32(divideBy65535Rounded(low), bias);
    high = _mm_sub_epi32(divideBy65535Rounded(high), bias);
    // Samples up to 65535 through the signed pack: moved down by 32768 and back.
    const __m128i out = _mm_or_si128(_mm_xor_si128(_mm_packs_epi32(low, high), unbias), keepLast);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), out);
  }
  return i;
}
#endif

/// One row of a layer with alpha over the target, 8-bit (T std::uint8_t, opacity of 255)
/// or 16-bit samples (std::uint16_t, of 65535), four to a pixel: the vector kernel for
/// as many pixels as it takes, the scalar one for the rest.
template <class T>
void blendRowThroughCoverage(T* dst, const T* src, const std::uint8_t* inverted, long n, std::uint32_t opacity,
                             bool targetAlpha) {
  const auto blend = [&](auto opaque) {
    constexpr bool Opaque = decltype(opaque)::value;
    long done = 0;
#if defined(__SSE2__)
    if constexpr (sizeof(T) == 1)
      done = blendRowEightAtATime<Opaque>(dst, src, inverted, n, opacity, targetAlpha);
    else
      done = blendRow16TwoAtATime<Opaque>(dst, src, inverted, n, opacity, targetAlpha);
#endif
    if constexpr (sizeof(T) == 1)
      blendRow<Opaque>(dst + 4 * done, src + 4 * done, inverted + done, n - done, opacity, targetAlpha);
    else
      blendRow16<Opaque>(dst + 4 * done, src + 4 * done, inverted + done, n - done, opacity, targetAlpha);
  };
  if (opacity == (sizeof(T) == 1 ? 255u : 65535u))
    blend(std::true_type{});
  else
    blend(std::false_type{});
}

/// n copies of a pixel of 4 or 8 bytes from p on.
template <class Pixel>
void fillPixels(std::uint8_t* p, std::size_t n, Pixel pixel) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i pixels = sizeof(Pixel) == 4 ? _mm_set1_epi32(std::int32_t(pixel)) : _mm_set1_epi64x(std::int64_t(pixel));
  constexpr std::size_t perStore = 16 / sizeof(Pixel);
  for (; i + perStore <= n; i += perStore)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + sizeof(Pixel) * i), pixels);
#endif
  for (; i < n; ++i) std::memcpy(p + sizeof(Pixel) * i, &pixel, sizeof(Pixel));
}

/// A layer's part of the rectangle, composed by rows.
struct RowSpan {
  long layerX = 0, layerY = 0, layerHeight = 0;
  long x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // the covered part, image coordinates
  const std::uint8_t* pixels = nullptr;
  const std::uint8_t* alphas = nullptr;  // inverted alpha, or none (opaque)
  std::size_t pixelRowBytes = 0, alphaRowBytes = 0;
  std::size_t alphaBytes = 1;  // 1 (8-bit alpha) or 2 (16-bit, little-endian)
  std::size_t pixelBytes = 4;  // 4 (8-bit xRGB or CMYK) or 8 (16-bit RGBx)
  bool cmyk = false;  // 8-bit CMYK pixels, made xRGB row by row
  std::uint32_t opacity = 255;  // of 255, or of 65535 for 16-bit pixels
};

/// The span of an image (and its alpha, null for none) placed at (layerX, layerY) that
/// composes by rows over the rectangle [x0, x1) x [y0, y1).
RowSpan rowSpanOfContexts(CGContextRef image, CGContextRef alphaContext, double opacity, long layerX, long layerY,
                          long x0, long x1, long y0, long y1) {
  RowSpan s;
  const long w = long(CGBitmapContextGetWidth(image));
  s.layerX = layerX, s.layerY = layerY;
  s.layerHeight = long(CGBitmapContextGetHeight(image));
  s.x0 = std::max(x0, layerX), s.x1 = std::min(x1, layerX + w);
  s.y0 = std::max(y0, layerY), s.y1 = std::min(y1, layerY + s.layerHeight);
  s.pixels = static_cast<const std::uint8_t*>(CGBitmapContextGetData(image));
  s.pixelRowBytes = CGBitmapContextGetBytesPerRow(image);
  s.alphas = alphaContext ? static_cast<const std::uint8_t*>(CGBitmapContextGetData(alphaContext)) : nullptr;
  s.alphaRowBytes = alphaContext ? CGBitmapContextGetBytesPerRow(alphaContext) : 0;
  s.alphaBytes = alphaContext && CGBitmapContextGetBitsPerPixel(alphaContext) == 16 ? 2 : 1;
  s.cmyk = isEightBitCMYK(image);
  s.pixelBytes = s.cmyk ? 4 : rowPixelBytes(image);
  s.opacity = std::uint32_t(std::lround(std::clamp(opacity, 0.0, 1.0) * (s.pixelBytes == 8 ? 65535 : 255)));
  return s;
}

/// The span of a layer that composes by rows over the rectangle [x0, x1) x [y0, y1).
RowSpan rowSpanOf(const ODBitmapLayer& layer, long layerX, long layerY, bool withAlpha, long x0, long x1, long y0,
                  long y1) {
  return rowSpanOfContexts(layer.imageContext(), withAlpha ? layer.imageAlphaContext() : nullptr, layer.opacity(),
                           layerX, layerY, x0, x1, y0, y1);
}

/// The rectangle's whole pixels inside the target; false when none.
bool pixelBounds(CGContextRef target, CGRect rect, long* x0, long* x1, long* y0, long* y1) {
  const long W = long(CGBitmapContextGetWidth(target)), H = long(CGBitmapContextGetHeight(target));
  const CGRect r = CGRectIntersection(CGRectIntegral(rect), CGRectMake(0, 0, double(W), double(H)));
  if (CGRectIsNull(r) || CGRectIsEmpty(r)) return false;
  *x0 = long(r.origin.x), *x1 = long(CGRectGetMaxX(r)), *y0 = long(r.origin.y), *y1 = long(CGRectGetMaxY(r));
  return true;
}

/// Rows y0 to y1 of the target (8-bit xRGB or 16-bit RGBx, the spans alike): the
/// background pixel first when one is given (its first 4 or 8 bytes), then every span
/// (lowest first) through the one blend of this file for its depth. Row bands on the
/// cores, each row written by one thread, so the pixels do not depend on the split.
void composeSpansByRows(CGContextRef target, std::span<const RowSpan> spans, long x0, long x1, long y0, long y1,
                        const std::uint64_t* backgroundPixel) {
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(target));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(target);
  const long H = long(CGBitmapContextGetHeight(target));
  const bool targetAlpha = ODQHasBitmapContextAlpha(target);
  const std::size_t bytes = rowPixelBytes(target);
  const std::size_t rows = std::size_t(y1 - y0), width = std::size_t(x1 - x0);
  const bool wideAlpha = std::any_of(spans.begin(), spans.end(), [](const RowSpan& s) { return s.alphaBytes == 2; });
  const bool anyCMYK = std::any_of(spans.begin(), spans.end(), [](const RowSpan& s) { return s.cmyk; });
  forRowBands(rows, width * (spans.size() + 1) * bytes, [&](std::size_t first, std::size_t end) {
    // A 16-bit alpha's row at the 8 bits of coverage the kernels take (those a mask drawn
    // through it gives), in a buffer each thread keeps: a stroke's step allocates nothing.
    thread_local std::vector<std::uint8_t> narrowed;
    if (wideAlpha && narrowed.size() < width) narrowed.resize(width);
    thread_local std::vector<std::uint8_t> converted;
    if (anyCMYK && converted.size() < 4 * width) converted.resize(4 * width);
    // Image rows run upwards while the buffers keep them downwards: going down the
    // image walks every buffer forwards, as the memory prefetchers expect.
    for (long y = y0 + long(end); y-- > y0 + long(first);) {
      std::uint8_t* row = base + std::size_t(H - 1 - y) * rowBytes;
      if (backgroundPixel && bytes == 8) fillPixels(row + std::size_t(x0) * 8, width, *backgroundPixel);
      if (backgroundPixel && bytes == 4) fillPixels(row + std::size_t(x0) * 4, width, std::uint32_t(*backgroundPixel));
      for (const RowSpan& s : spans) {
        if (y < s.y0 || y >= s.y1 || s.x0 >= s.x1) continue;
        const long layerRow = s.layerHeight - 1 - (y - s.layerY);
        const std::uint8_t* src =
            s.pixels + std::size_t(layerRow) * s.pixelRowBytes + std::size_t(s.x0 - s.layerX) * bytes;
        std::uint8_t* dst = row + std::size_t(s.x0) * bytes;
        const long n = s.x1 - s.x0;
        const std::uint8_t* inverted =
            s.alphas ? s.alphas + std::size_t(layerRow) * s.alphaRowBytes + std::size_t(s.x0 - s.layerX) * s.alphaBytes
                     : nullptr;
        if (s.cmyk) {
          // The drawing's conversion, (1 - c)(1 - k) of each ink at 8 bits rounded, with
          // integers (no sum lies halfway between two levels).
          for (long i = 0; i < n; ++i) {
            const std::uint8_t* ink = src + 4 * i;
            std::uint8_t* rgb = converted.data() + 4 * i;
            const unsigned white = 255u - ink[3];
            rgb[0] = 255;
            for (int k = 0; k < 3; ++k) rgb[1 + k] = std::uint8_t(((255u - ink[k]) * white + 127) / 255);
          }
          src = converted.data();
        }
        if (inverted && s.alphaBytes == 2) {
          // v / 257 rounded: 255 less the coverage round((65535 - v) x 255 / 65535).
          for (long i = 0; i < n; ++i) {
            const unsigned v = unsigned(inverted[2 * i]) | unsigned(inverted[2 * i + 1]) << 8;
            narrowed[std::size_t(i)] = std::uint8_t((v + 128) / 257);
          }
          inverted = narrowed.data();
        }
        if (bytes == 8) {
          // 16-bit samples: the buffers' rows and pixels are 2-byte aligned.
          auto* d16 = reinterpret_cast<std::uint16_t*>(dst);
          const auto* s16 = reinterpret_cast<const std::uint16_t*>(src);
          if (inverted) {
            blendRowThroughCoverage(d16, s16, inverted, n, s.opacity, targetAlpha);
          } else {
            // Opaque: the source's colour with the last sample 65535.
            std::memcpy(d16, s16, std::size_t(n) * 8);
            for (long i = 0; i < n; ++i) d16[4 * i + 3] = 65535;
          }
          continue;
        }
        if (!inverted) {
          // Opaque: the source's colour with the first byte 255, a word at a time.
          for (long i = 0; i < n; ++i) {
            std::uint32_t v;
            std::memcpy(&v, src + 4 * i, 4);
            v |= 0xFF;
            std::memcpy(dst + 4 * i, &v, 4);
          }
          continue;
        }
        blendRowThroughCoverage(dst, src, inverted, n, s.opacity, targetAlpha);
      }
    }
  });
}

/// Whether the row kernels can write the target: 8-bit xRGB or 16-bit RGBx pixels read
/// as little-endian words.
bool targetTakesRows(CGContextRef target) { return rowPixelBytes(target) != 0; }

/// The part of a layer's own rectangle (layer coordinates) that the rectangle of the image
/// meets.
CGRect layerRectOf(const ODBitmapLayer& layer, CGRect rect) {
  const CGRect r = CGRectIntersection(rect, layer.frame());
  return CGRectIntersection(CGRectApplyAffineTransform(r, CGAffineTransformInvert(layer.layerToImageTransform())),
                            layer.bounds());
}

/// A layer under a brush stroke of one colour, drawn through its alpha at whole pixels,
/// with the stroke through its mask and the alpha, by rows: what the drawing through
/// image masks below gives, without its images and clips. False, with nothing drawn,
/// where the rows do not apply.
bool composeStrokedLayerByRows(CGContextRef target, const ODBitmapLayer& layer, CGRect rect) {
  const auto* overlay = dynamic_cast<const ODBrushOverlay*>(layer.overlay().get());
  if (!overlay || dynamic_cast<const ODFilterBrushOverlay*>(overlay) || overlay->pattern() || !overlay->color() ||
      !overlay->maskContext() || !layer.imageAlphaContext())
    return false;
  const CGAffineTransform t = layer.layerToImageTransform();
  if (t.a != 1 || t.b != 0 || t.c != 0 || t.d != 1) return false;
  const CGRect r = CGRectIntegral(layerRectOf(layer, rect));
  if (CGRectIsEmpty(r) || CGRectIsNull(r)) return false;
  // A part as wide as the target takes the stroke without the alpha's clip (the overlay
  // then paints on a copy of the rows): left to that drawing.
  if (r.size.width >= double(CGBitmapContextGetWidth(target))) return false;
  const CGRect dirty = overlay->dirtyRect();
  const CGRect stroke = CGRectIsEmpty(dirty) ? CGRectZero : CGRectIntersection(r, CGRectIntegral(dirty));
  return ODQDrawLayerRectWithFillThroughMasksByRows(target, layer.imageContext(), layer.imageAlphaContext(),
                                                    CGPointMake(t.tx, t.ty), layer.opacity(), r,
                                                    overlay->maskContext(), stroke, overlay->color(),
                                                    overlay->opacity(), CGBlendMode(overlay->blendMode()));
}

/// The pending adjustments' copy of the part of a layer (image and alpha, null for none)
/// that the rectangle of the image shows: r (the part wanted, whole pixels in the layer)
/// and place (the layer's placement) become the part's rectangle in the adjusted layer
/// and its placement. A rotation grows the image: it stays centred on the layer's
/// former frame, to the whole pixel, so that the preview is drawn unresampled.
bool adjustLayerPart(CGContextRef image, CGContextRef alpha, const PendingAdjustments& a, CGRect rect, CGRect frame,
                     CGRect* r, CGAffineTransform* place, CGContextRef* partImage, CGContextRef* partAlpha) {
  const double w0 = double(CGBitmapContextGetWidth(image)), h0 = double(CGBitmapContextGetHeight(image));
  const CGSize size = adjustedLayerSize(image, a);
  CGRect wanted = *r;
  CGAffineTransform turnedPlace = *place;
  if (size.width != w0 || size.height != h0) {
    frame = CGRectMake(frame.origin.x - std::floor((size.width - w0) / 2),
                       frame.origin.y - std::floor((size.height - h0) / 2), size.width, size.height);
    wanted = CGRectIntegral(CGRectOffset(CGRectIntersection(rect, frame), -frame.origin.x, -frame.origin.y));
    turnedPlace = CGAffineTransformMakeTranslation(frame.origin.x, frame.origin.y);
  }
  CGRect part = CGRectZero;
  if (!newAdjustedLayerPart(image, alpha, a, wanted, partImage, partAlpha, &part)) return false;
  *r = part;
  *place = turnedPlace;
  return true;
}

/// Whether an adjusted part (r in the adjusted layer, placed by place) of the layer
/// composes by rows into the target, and where it lies.
bool partComposesByRows(CGContextRef target, const ODBitmapLayer& layer, CGContextRef image, CGContextRef alpha,
                        CGRect r, CGAffineTransform place, bool withAlpha, long* x, long* y) {
  return contextsComposeByRows(target, image, alpha,
                               CGAffineTransformConcat(CGAffineTransformMakeTranslation(r.origin.x, r.origin.y), place),
                               bool(layer.overlay()), layer.opacity(), withAlpha, x, y);
}

/// fillAndCompositeLayers when every visible layer composes by rows: the fill and all
/// layers in one pass over the rows, the current layer's adjusted part (made last, when
/// adjustments are pending) among them. False, with nothing done, when any of it does
/// not apply.
bool fillAndCompositeLayersByRows(CGContextRef target, RGBColor fill, const ODLayerList& layers, bool withAlpha,
                                  CGRect rect, SInt64 currentLayerIndex, const PendingAdjustments* adjustments) {
  if (!targetTakesRows(target)) return false;
  struct Placed {
    const ODBitmapLayer* layer;
    long x, y;
    bool adjusted;
  };
  // The lists of this thread's last composition, kept: a stroke recomposes its segment
  // at every mouse step. (Nothing below composes again before they are used up.)
  thread_local std::vector<Placed> placed;
  thread_local std::vector<RowSpan> spans;
  placed.clear();
  spans.clear();
  for (std::size_t n = layers.size(); n-- > 0;) {
    const ODBitmapLayer* layer = layers[n].get();
    if (!layer || !layer->visible() || !layer->imageContext()) continue;
    Placed p{layer, 0, 0, adjustments && SInt64(n) == currentLayerIndex};
    if (!layerComposesByRows(target, *layer, withAlpha, &p.x, &p.y)) return false;
    placed.push_back(p);
  }
  long x0, x1, y0, y1;
  if (!pixelBounds(target, rect, &x0, &x1, &y0, &y1)) return true;
  // The adjusted part; it goes back for the next step when composed.
  ContextOwner partImage, partAlpha;
  long partX = 0, partY = 0;
  for (const Placed& p : placed) {
    if (!p.adjusted) continue;
    CGRect r = CGRectIntegral(layerRectOf(*p.layer, rect));
    CGAffineTransform place = p.layer->layerToImageTransform();
    CGContextRef image = nullptr, alpha = nullptr;
    const CGContextRef layerAlpha = withAlpha ? p.layer->imageAlphaContext() : nullptr;
    if (!adjustLayerPart(p.layer->imageContext(), layerAlpha, *adjustments, rect, p.layer->frame(), &r, &place,
                         &image, &alpha))
      return false;
    partImage = ContextOwner(image);
    partAlpha = ContextOwner(alpha);
    if (!partComposesByRows(target, *p.layer, image, alpha, r, place, withAlpha, &partX, &partY)) {
      keepPartBuffer(std::move(partImage));
      return false;
    }
  }
  const bool clear = withAlpha && ODQHasBitmapContextAlpha(target);
  std::uint64_t backgroundPixel = 0;  // cleared
  if (!clear && rowPixelBytes(target) == 8) {
    const std::uint16_t background[4] = {fill.red, fill.green, fill.blue, 65535};
    std::memcpy(&backgroundPixel, background, 8);
  } else if (!clear) {
    const auto to8 = [](UInt16 v) { return std::uint8_t((std::uint32_t(v) * 255 + 32767) / 65535); };
    const std::uint8_t background[4] = {255, to8(fill.red), to8(fill.green), to8(fill.blue)};
    std::uint32_t word;
    std::memcpy(&word, background, 4);
    backgroundPixel = word;
  }
  for (const Placed& p : placed)
    spans.push_back(p.adjusted ? rowSpanOfContexts(partImage.get(), partAlpha.get(), p.layer->opacity(), partX, partY,
                                                   x0, x1, y0, y1)
                               : rowSpanOf(*p.layer, p.x, p.y, withAlpha, x0, x1, y0, y1));
  composeSpansByRows(target, spans, x0, x1, y0, y1, &backgroundPixel);
  if (partImage) keepPartBuffer(std::move(partImage));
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

CGSize adjustedLayerSize(CGContextRef image, const PendingAdjustments& a) {
  if (!image) return CGSizeMake(0, 0);
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  if (a.rotation == 100) return CGSizeMake(double(w), double(h));
  const Turn t = turnOf(w, h, (a.rotation - 100) / 10.0);
  return CGSizeMake(t.nw, t.nh);
}

void releaseAdjustedPartBuffers() {
  PartBuffers& b = partBuffers();
  std::vector<PartBlock> gone;
  {
    const std::lock_guard<std::mutex> hold(b.lock);
    gone.swap(b.kept);
    ++b.generation;
  }
}

bool newAdjustedLayerPart(CGContextRef image, CGContextRef alpha, const PendingAdjustments& a, CGRect rect,
                          CGContextRef* partImage, CGContextRef* partAlpha, CGRect* part) {
  if (!image || !partImage) return false;
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const bool turning = a.rotation != 100;
  if (partAlpha && alpha && (CGBitmapContextGetWidth(alpha) != w || CGBitmapContextGetHeight(alpha) != h))
    return false;
  const Turn turn = turnOf(w, h, turning ? (a.rotation - 100) / 10.0 : 0);
  const CGSize size = adjustedLayerSize(image, a);
  const long nw = long(size.width), nh = long(size.height);
  const PixelRect at = pixelRectOf(rect, nw, nh);
  if (at.empty()) return false;
  ContextOwner made = newAdjustedPart(image, planOf(image, a), turning ? &turn : nullptr, a.rotationFill, at);
  if (!made) return false;
  ContextOwner madeAlpha;
  if (partAlpha && alpha) {
    // The alpha turns alike, the corners it uncovers fully transparent (white); else the
    // part sees the alpha's own pixels.
    madeAlpha = turning ? newAdjustedPart(alpha, planOf(alpha, PendingAdjustments{}), &turn, grayOf(1), at)
                        : newContextViewOfRect(alpha, at);
    if (!madeAlpha) return false;
  }
  *partImage = made.take();
  if (partAlpha) *partAlpha = madeAlpha.take();
  if (part) *part = CGRectMake(double(at.x0), double(nh - at.y1), double(at.width()), double(at.height()));
  return true;
}

void applyPendingAdjustmentsToLayerImage(ODBContextManager*, CGContextRef* image, CGContextRef* alpha,
                                         const PendingAdjustments& a) {
  if (!image || !*image || arePendingAdjustmentsNeutral(a)) return;
  const CGSize size = adjustedLayerSize(*image, a);
  CGContextRef adjusted = nullptr, adjustedAlpha = nullptr;
  // Only a rotation changes the alpha.
  const bool turnAlpha = a.rotation != 100 && alpha && *alpha;
  if (!newAdjustedLayerPart(*image, turnAlpha ? *alpha : nullptr, a, CGRectMake(0, 0, size.width, size.height),
                            &adjusted, turnAlpha ? &adjustedAlpha : nullptr, nullptr))
    return;
  CGContextRelease(*image);
  *image = adjusted;
  if (adjustedAlpha) {
    CGContextRelease(*alpha);
    *alpha = adjustedAlpha;
  }
}

// ---- Compositing ------------------------------------------------------------------------------

void fillAndCompositeLayers(ODBContextManager* context, CGContextRef target, RGBColor background,
                            const RGBColor* transparentColor, const ODLayerList& layers, bool drawWithAlpha,
                            CGRect rect, SInt64 currentLayerIndex, const PendingAdjustments* adjustments) {
  if (!target) return;
  if (!transparentColor &&
      fillAndCompositeLayersByRows(target, background, layers, drawWithAlpha, rect, currentLayerIndex, adjustments))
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

void compositeLayersIntoContext(ODBContextManager*, CGContextRef target, const RGBColor* transparentColor,
                                const ODLayerList& layers, bool drawWithAlpha, SInt64 currentLayerIndex,
                                CGRect rect, const PendingAdjustments* adjustments) {
  if (!target) return;
  for (std::size_t n = layers.size(); n-- > 0;) {
    const ODBitmapLayer* layer = layers[n].get();
    if (!layer || !layer->visible() || !layer->imageContext()) continue;
    const CGAffineTransform toImage = layer->layerToImageTransform();
    const CGRect frame = layer->frame();
    CGRect r = layerRectOf(*layer, rect);
    const bool adjusted = adjustments && SInt64(n) == currentLayerIndex;
    long layerX, layerY;
    if (!adjusted && !transparentColor && targetTakesRows(target) &&
        layerComposesByRows(target, *layer, drawWithAlpha, &layerX, &layerY)) {
      // The blend of the row kernels, as when all layers compose by rows.
      long x0, x1, y0, y1;
      if (pixelBounds(target, rect, &x0, &x1, &y0, &y1)) {
        const RowSpan span = rowSpanOf(*layer, layerX, layerY, drawWithAlpha, x0, x1, y0, y1);
        composeSpansByRows(target, {&span, 1}, x0, x1, y0, y1, nullptr);
      }
      continue;
    }
    if (!adjusted && !transparentColor && drawWithAlpha && composeStrokedLayerByRows(target, *layer, rect)) continue;
    CGContextRef image = CGContextRetain(layer->imageContext());
    CGContextRef alpha = layer->imageAlphaContext() ? CGContextRetain(layer->imageAlphaContext()) : nullptr;
    CGAffineTransform place = toImage;
    r = CGRectIntegral(r);
    // Where r's pixels are read in the image and in the alpha: the same rectangle, but
    // an adjusted layer's part holds only r.
    CGRect from = r, alphaFrom = r;
    bool ownPart = false;  // image is a part made here: it goes back for the next step
    if (adjusted) {
      CGContextRef partImage = nullptr, partAlpha = nullptr;
      if (adjustLayerPart(image, alpha, *adjustments, rect, frame, &r, &place, &partImage, &partAlpha)) {
        CGContextRelease(image);
        image = partImage;
        ownPart = true;
        if (alpha) CGContextRelease(alpha);
        alpha = partAlpha;
        from = alphaFrom = CGRectMake(0, 0, r.size.width, r.size.height);
      }
      // A part at whole pixels joins the row kernels' blend.
      long partX, partY;
      CGContextRef rowAlpha = drawWithAlpha ? alpha : nullptr;
      if (ownPart && !transparentColor && targetTakesRows(target) &&
          partComposesByRows(target, *layer, image, rowAlpha, r, place, drawWithAlpha, &partX, &partY)) {
        long x0, x1, y0, y1;
        if (pixelBounds(target, rect, &x0, &x1, &y0, &y1)) {
          const RowSpan span = rowSpanOfContexts(image, rowAlpha, layer->opacity(), partX, partY, x0, x1, y0, y1);
          composeSpansByRows(target, {&span, 1}, x0, x1, y0, y1, nullptr);
        }
        keepPartBuffer(ContextOwner(image));
        if (alpha) CGContextRelease(alpha);
        continue;
      }
    }
    if (!CGRectIsEmpty(r) && !CGRectIsNull(r)) {
      CGContextSaveGState(target);
      CGContextSetAlpha(target, layer->opacity());
      CGContextConcatCTM(target, place);
      if (drawWithAlpha && alpha) {
        // The pixels are only read while they are drawn: a layer drawn whole is drawn from
        // its own pixels, not from copies of the picture and its alpha.
        const auto pieceOf = [](CGContextRef c, CGRect rect) {
          const CGRect whole = ODQGetBitmapContextBounds(c);
          const bool all = rect.origin.x == whole.origin.x && rect.origin.y == whole.origin.y &&
                           rect.size.width == whole.size.width && rect.size.height == whole.size.height;
          return all ? ImagePtr(ODQCreateSharedImageOfContext(c)) : ImagePtr(ODQCreateImageFromContextRect(c, true, rect));
        };
        ImagePtr piece = pieceOf(image, from);
        ImagePtr alphaPiece = pieceOf(alpha, alphaFrom);
        ImagePtr mask(ODQCreateImageMask(alphaPiece.get()));
        if (mask) CGContextClipToMask(target, r, mask.get());
        if (piece) ODQDrawImageInBands(target, piece.get(), r);
      } else if (transparentColor) {
        ImagePtr piece(ODQCreateImageFromContextRect(image, true, from));
        const RGBColor& t = *transparentColor;
        CGPtr<CGColor> key(ODQIsBitmapContextGray(image)
                               ? CGColorCreateGenericGray(t.red / 65535.0, 1)
                               : CGColorCreateGenericRGB(t.red / 65535.0, t.green / 65535.0, t.blue / 65535.0, 1));
        ImagePtr masked(ODQCreateImageMaskingColor(piece.get(), key.get(), 0));
        CGImageRef drawn = masked ? masked.get() : piece.get();
        if (drawn) ODQDrawImageClipped(drawn, target, nullptr, r);
      } else {
        ODQCopyContextRect(image, target, nullptr, from, r);
      }
      if (const auto& overlay = layer->overlay()) overlay->drawIntoContext(target, r.origin, r, drawWithAlpha);
      CGContextRestoreGState(target);
    }
    if (ownPart)
      keepPartBuffer(ContextOwner(image));
    else
      CGContextRelease(image);
    if (alpha) CGContextRelease(alpha);
  }
}

bool composedLayersContextKind(ODDocumentData* document, const ODLayerList& layers, bool withAlpha,
                               std::size_t* width, std::size_t* height, std::size_t* bitsPerPixel, int* model,
                               bool* alpha) {
  if (!document || layers.empty()) return false;
  const T_BildRecS* r = document->bildPtr();
  if (r->Breite <= 0 || r->Hoehe <= 0) return false;
  const bool gray = r->FarbModus < 4;
  const std::size_t bpc = getImageBitsPerComponent(document) > 8 ? 16 : 8;
  bool withAlphaLayer = false;
  if (withAlpha && !gray)
    withAlphaLayer = std::any_of(layers.begin(), layers.end(), [](const auto& l) { return l && l->imageAlphaContext(); });
  *width = std::size_t(r->Breite);
  *height = std::size_t(r->Hoehe);
  *bitsPerPixel = gray ? bpc : 4 * bpc;
  *model = gray ? kODQModelGray : kODQModelRGB;
  *alpha = withAlphaLayer;
  return true;
}

void composeLayersIntoContext(ODBContextManager* context, ODDocumentData* document, const ODLayerList& layers,
                              CGContextRef out, const RGBColor* transparentColor, bool drawTexts) {
  if (!document || !out) return;
  const T_BildRecS* r = document->bildPtr();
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
}

CGContextRef composeLayersIntoNewContext(ODBContextManager* context, ODDocumentData* document,
                                         const ODLayerList& layers, bool withAlpha, const RGBColor* transparentColor,
                                         bool drawTexts) {
  std::size_t width = 0, height = 0, bpp = 0;
  int model = 0;
  bool alpha = false;
  if (!composedLayersContextKind(document, layers, withAlpha, &width, &height, &bpp, &model, &alpha)) return nullptr;
  CGContextRef out = ODQCreateBitmapContextForColorModel(width, height, bpp, model, alpha);
  if (!out) return nullptr;
  composeLayersIntoContext(context, document, layers, out, transparentColor, drawTexts);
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
