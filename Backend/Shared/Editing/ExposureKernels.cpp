#include "Backend/Shared/Editing/ExposureKernels.h"

#include <cmath>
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

}  // namespace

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
