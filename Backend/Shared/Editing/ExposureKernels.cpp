#include "Backend/Shared/Editing/ExposureKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Backend/Utils/ContextPixels.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

namespace od {

namespace {

/// Where red sits and how far apart the components are, by layout; false for layouts
/// the merge does not take.
struct ExposureLayout {
  int redByte;        // byte offset of red in a pixel
  bool sixteenBits;   // 16-bit components
};
bool exposureLayout(const ContextPixels& px, ExposureLayout* layout) {
  if (!px.valid()) return false;
  if (px.bitsPerPixel == 32 && px.bitsPerComponent == 8) *layout = {1, false};
  else if (px.bitsPerPixel == 64 && px.bitsPerComponent == 16) *layout = {0, true};
  else return false;
  return true;
}

struct RGB {
  std::int64_t r, g, b;
};
inline RGB loadRGB(const std::uint8_t* p, const ExposureLayout& layout) {
  if (layout.sixteenBits) return {loadSample16(p), loadSample16(p + 2), loadSample16(p + 4)};
  return {p[1], p[2], p[3]};
}
inline void storeRGB(std::uint8_t* p, const ExposureLayout& layout, const RGB& c) {
  if (layout.sixteenBits) {
    storeSample16(p, std::uint16_t(c.r));
    storeSample16(p + 2, std::uint16_t(c.g));
    storeSample16(p + 4, std::uint16_t(c.b));
  } else {
    p[1] = std::uint8_t(c.r);
    p[2] = std::uint8_t(c.g);
    p[3] = std::uint8_t(c.b);
  }
}

/// One level of a luma pyramid: 8-bit samples, rows from the top.
struct LumaPlane {
  std::size_t width = 0, height = 0;
  std::vector<std::uint8_t> v;
  std::uint8_t at(std::size_t x, std::size_t y) const { return v[y * width + x]; }
};

LumaPlane lumaOf(const ContextPixels& px, const ExposureLayout& layout) {
  LumaPlane plane;
  plane.width = px.width;
  plane.height = px.height;
  plane.v.resize(px.width * px.height);
  forRowBands(px.height, px.width * 4, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const std::uint8_t* p = px.row(y);
      std::uint8_t* out = plane.v.data() + y * px.width;
      for (std::size_t x = 0; x < px.width; ++x, p += px.pixelBytes()) {
        const RGB c = loadRGB(p, layout);
        const std::int64_t luma = (54 * c.r + 183 * c.g + 19 * c.b) / 256;
        out[x] = std::uint8_t(layout.sixteenBits ? luma / 257 : luma);
      }
    }
  });
  return plane;
}

LumaPlane halved(const LumaPlane& from) {
  LumaPlane half;
  half.width = from.width / 2;
  half.height = from.height / 2;
  half.v.resize(half.width * half.height);
  for (std::size_t y = 0; y < half.height; ++y)
    for (std::size_t x = 0; x < half.width; ++x)
      half.v[y * half.width + x] = std::uint8_t((from.at(2 * x, 2 * y) + from.at(2 * x + 1, 2 * y) +
                                                 from.at(2 * x, 2 * y + 1) + from.at(2 * x + 1, 2 * y + 1) + 2) / 4);
  return half;
}

/// The level's median-threshold bitmap: 1 above the median, 0 at or below it; and the
/// mask of pixels far enough from the median to count (noise around it left out).
struct ThresholdBitmap {
  std::vector<std::uint8_t> bits, counted;
};
ThresholdBitmap thresholdBitmap(const LumaPlane& plane) {
  constexpr int kNoise = 4;
  std::array<std::size_t, 256> histogram{};
  for (std::uint8_t v : plane.v) ++histogram[v];
  std::size_t seen = 0;
  int median = 0;
  while (median < 255 && (seen += histogram[std::size_t(median)]) * 2 < plane.v.size()) ++median;
  ThresholdBitmap t;
  t.bits.resize(plane.v.size());
  t.counted.resize(plane.v.size());
  for (std::size_t i = 0; i < plane.v.size(); ++i) {
    t.bits[i] = plane.v[i] > median;
    t.counted[i] = std::abs(int(plane.v[i]) - median) > kNoise;
  }
  return t;
}

/// The share of differing counted pixels where further, moved by (dx, dy), overlaps base.
double differingShare(const ThresholdBitmap& b, const ThresholdBitmap& f, std::size_t width, std::size_t height,
                      int dx, int dy) {
  const std::int64_t w = std::int64_t(width), h = std::int64_t(height);
  const std::int64_t x0 = std::max<std::int64_t>(0, -dx), x1 = std::min<std::int64_t>(w, w - dx);
  const std::int64_t y0 = std::max<std::int64_t>(0, -dy), y1 = std::min<std::int64_t>(h, h - dy);
  if (x0 >= x1 || y0 >= y1) return 2.0;
  std::vector<std::uint64_t> differ(std::size_t(y1 - y0)), counted(std::size_t(y1 - y0));
  forRowBands(std::size_t(y1 - y0), std::size_t(x1 - x0), [&](std::size_t first, std::size_t end) {
    for (std::size_t r = first; r < end; ++r) {
      const std::int64_t y = y0 + std::int64_t(r);
      const std::size_t bi = std::size_t(y * w), fi = std::size_t((y + dy) * w + dx);
      std::uint64_t d = 0, n = 0;
      for (std::int64_t x = x0; x < x1; ++x) {
        const std::uint8_t both = b.counted[bi + std::size_t(x)] & f.counted[fi + std::size_t(x)];
        n += both;
        d += both & (b.bits[bi + std::size_t(x)] ^ f.bits[fi + std::size_t(x)]);
      }
      differ[r] = d;
      counted[r] = n;
    }
  });
  std::uint64_t d = 0, n = 0;
  for (std::size_t r = 0; r < differ.size(); ++r) d += differ[r], n += counted[r];
  return n ? double(d) / double(n) : 2.0;
}

/// Moves further's pixels by the shift (further(x, y) takes further(x + dx, y + dy)); the
/// border it uncovers takes base's pixels.
void shiftInPlace(const ContextPixels& base, const ContextPixels& further, ExposureShift s) {
  const std::size_t step = further.pixelBytes();
  const std::int64_t w = std::int64_t(further.width), h = std::int64_t(further.height);
  std::vector<std::uint8_t> copy(further.width * step * further.height);
  for (std::size_t y = 0; y < further.height; ++y)
    std::memcpy(copy.data() + y * further.width * step, further.row(y), further.width * step);
  const std::size_t rowLength = further.width * step;
  forRowBands(further.height, further.width, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* out = further.row(y);
      const std::int64_t sy = std::int64_t(y) + s.dy;
      if (sy < 0 || sy >= h) {
        std::memcpy(out, base.row(y), rowLength);
        continue;
      }
      const std::uint8_t* from = copy.data() + std::size_t(sy) * rowLength;
      const std::int64_t x0 = std::max<std::int64_t>(0, -s.dx), x1 = std::min<std::int64_t>(w, w - s.dx);
      if (x0 > 0) std::memcpy(out, base.row(y), std::size_t(x0) * step);
      if (x1 > x0)
        std::memcpy(out + std::size_t(x0) * step, from + std::size_t(x0 + s.dx) * step, std::size_t(x1 - x0) * step);
      if (x1 < w) std::memcpy(out + std::size_t(x1) * step, base.row(y) + std::size_t(x1) * step, std::size_t(w - x1) * step);
    }
  });
}

}  // namespace

ExposureShift alignExposure(CGContextRef base, CGContextRef further) {
  const ContextPixels b(base), f(further);
  ExposureLayout layout;
  if (!exposureLayout(b, &layout) || !b.sameLayout(f) || f.width != b.width || f.height != b.height) return {};
  if (b.width < 21 || b.height < 21 || b.base == f.base) return {};
  try {
    // Halved while both sides stay above 41 pixels, so the smallest level still holds
    // enough of the picture to compare.
    std::vector<LumaPlane> basePyramid, furtherPyramid;
    basePyramid.push_back(lumaOf(b, layout));
    furtherPyramid.push_back(lumaOf(f, layout));
    while (basePyramid.back().width > 41 && basePyramid.back().height > 41) {
      basePyramid.push_back(halved(basePyramid.back()));
      furtherPyramid.push_back(halved(furtherPyramid.back()));
    }
    static constexpr std::array<std::array<int, 2>, 9> kSteps = {
        {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
    ExposureShift shift;
    for (std::size_t level = basePyramid.size(); level-- > 0;) {
      const LumaPlane& bl = basePyramid[level];
      const ThresholdBitmap bt = thresholdBitmap(bl), ft = thresholdBitmap(furtherPyramid[level]);
      const ExposureShift from{shift.dx * 2, shift.dy * 2};  // the coarser level's shift, at this scale
      double best = 3.0;
      for (const auto& step : kSteps) {
        const ExposureShift tried{from.dx + step[0], from.dy + step[1]};
        const double share = differingShare(bt, ft, bl.width, bl.height, tried.dx, tried.dy);
        if (share < best) best = share, shift = tried;
      }
    }
    if (shift == ExposureShift{}) return shift;
    shiftInPlace(b, f, shift);
    return shift;
  } catch (const std::bad_alloc&) {
    return {};  // no room to compare: the exposure stays as drawn
  }
}

double computeMeanExposureLuminance(CGContextRef context) {
  const ContextPixels px(context);
  ExposureLayout layout;
  if (!exposureLayout(px, &layout)) return 0.0;
  const double maximum = layout.sixteenBits ? 65535.0 : 255.0;
  // Each pixel's luminance is a single-precision value; the sums are kept in double per
  // row and added in row order. A single-precision running sum stops growing correctly
  // after a few million pixels (a white picture of 24 megapixels rated far from 10).
  std::vector<double> rowSums(px.height, 0.0);
  forRowBands(px.height, px.width * 8, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const std::uint8_t* p = px.row(y);
      double sum = 0.0;
      for (std::size_t x = 0; x < px.width; ++x, p += px.pixelBytes()) {
        const RGB c = loadRGB(p, layout);
        sum += float((double(c.r) * 3.0 + double(c.g) * 5.9 + double(c.b) * 1.1) / maximum);
      }
      rowSums[y] = sum;
    }
  });
  double total = 0.0;
  for (double s : rowSums) total += s;
  return total / (double(px.width) * double(px.height));
}

CGContextRef mergeExposures(CGContextRef base, CGContextRef further, std::int32_t threshold, std::int32_t luminance,
                            std::int32_t response) {
  const ContextPixels b(base), f(further);
  ExposureLayout layout;
  if (!exposureLayout(b, &layout) || !b.sameLayout(f) || f.width != b.width || f.height != b.height) return nullptr;
  CGContextRef result =
      layout.sixteenBits
          ? ODQCreateRGBBitmapContext(b.width, b.height, 16, kCGBitmapByteOrder16Little | kCGImageAlphaNoneSkipLast)
          : ODQCreateRGBBitmapContext(b.width, b.height, 8, kCGImageAlphaNoneSkipFirst);
  const ContextPixels out(result);
  if (!out.valid()) {
    if (result) CGContextRelease(result);
    return nullptr;
  }
  const float t = float(threshold / 100.0);
  const float l = float(luminance / 100.0);
  const float r = float(response / 100.0);
  const std::int64_t maximum = layout.sixteenBits ? 65535 : 255;
  const double luminanceScale = layout.sixteenBits ? 655350.0 : 2550.0;
  const std::size_t step = b.pixelBytes();

  forRowBands(b.height, b.width * 16, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const std::uint8_t* pb = b.row(y);
      const std::uint8_t* pf = f.row(y);
      std::uint8_t* po = out.row(y);
      for (std::size_t x = 0; x < b.width; ++x, pb += step, pf += step, po += step) {
        const RGB c = loadRGB(pb, layout);
        const float w = float(double(30 * c.r + 59 * c.g + 11 * c.b) / luminanceScale);
        if (w <= t) {
          storeRGB(po, layout, c);
          continue;
        }
        // The weight falls from the full response at the threshold to 0 one luminance
        // span above it; beyond the span the further exposure is taken whole (a weight
        // below 0 read as "above the cap" would bring the bright base back at once).
        const float weight = (1.0f - (w - t) / l) * r * float(maximum);
        const std::int64_t a = weight > 0.0f ? (weight < float(maximum) ? std::int64_t(weight) : maximum) : 0;
        const RGB d = loadRGB(pf, layout);
        storeRGB(po, layout,
                 {(c.r * a + d.r * (maximum - a)) / maximum, (c.g * a + d.g * (maximum - a)) / maximum,
                  (c.b * a + d.b * (maximum - a)) / maximum});
      }
    }
  });
  return result;
}

}  // namespace od
