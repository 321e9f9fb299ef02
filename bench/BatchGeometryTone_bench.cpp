// The batch functions' heavy steps on a 24-megapixel (6,000 x 4,000) RGB picture beside
// libvips in one process (bench/VipsComparison.h's picture and loops; "/onethread" runs
// ours on one thread):
//   fitted 1920 x 1080 with bands   the batch scaler's rule for method 3, then the bands
//                                   vips_thumbnail_image to fit, vips_embed with white
//   free rotation 12.25 degrees     the pixel mapping with error correction (bilinear)
//                                   vips_rotate (bilinear)
//   levels and gamma                levels (12..240) and gamma 1.2, each one table pass
//                                   vips_maplut of the combined table
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageOps/FreeRotation.h"
#include "Backend/Shared/ImageOps/Levels.h"
#include "bench/VipsComparison.h"

namespace {

using od::bench::kHeight;
using od::bench::kWidth;

constexpr std::int64_t kFrameWidth = 1920, kFrameHeight = 1080;
constexpr double kAngle = 12.25, kGamma = 1.2;
constexpr int kLow = 12, kHigh = 240;

/// The fitted picture centred on a white 1920 x 1080 canvas, as the frame function leaves it.
void fittedHere(od::CGContextRef c) {
  const double f = std::min(double(kFrameWidth) / kWidth, double(kFrameHeight) / kHeight);
  const std::int64_t w = std::int64_t(std::lround(kWidth * f)), h = std::int64_t(std::lround(kHeight * f));
  od::bench::ContextPtr scaled(od::createContextScaledByPathRule(nullptr, c, w, h, 32, 3, false, 0));
  od::bench::ContextPtr frame(od::ODQCreateBitmapContextForColorModel(kFrameWidth, kFrameHeight, 32,
                                                                      od::kODQModelRGB, false));
  if (!scaled || !frame) return;
  auto* out = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(frame.get()));
  const auto* in = static_cast<const std::uint8_t*>(od::CGBitmapContextGetData(scaled.get()));
  const std::size_t outRow = od::CGBitmapContextGetBytesPerRow(frame.get());
  const std::size_t inRow = od::CGBitmapContextGetBytesPerRow(scaled.get());
  std::memset(out, 255, outRow * kFrameHeight);
  const std::int64_t dx = (kFrameWidth - w) / 2, dy = (kFrameHeight - h) / 2;
  for (std::int64_t y = 0; y < h; ++y)
    std::memcpy(out + std::size_t(y + dy) * outRow + std::size_t(dx) * 4, in + std::size_t(y) * inRow,
                std::size_t(w) * 4);
  benchmark::DoNotOptimize(out);
}

int fittedVips(VipsImage* in, VipsImage** out) {
  VipsImage* thumb = nullptr;
  int r = vips_thumbnail_image(in, &thumb, int(kFrameWidth), "height", int(kFrameHeight), nullptr);
  if (r == 0) {
    const int x = (int(kFrameWidth) - thumb->Xsize) / 2, y = (int(kFrameHeight) - thumb->Ysize) / 2;
    r = vips_embed(thumb, out, x, y, int(kFrameWidth), int(kFrameHeight), "extend", VIPS_EXTEND_WHITE, nullptr);
  }
  if (thumb) g_object_unref(thumb);
  return r;
}

void rotatedHere(od::CGContextRef c) {
  bool hasAlpha = false;
  od::bench::ContextPtr turned(
      od::createRotatedContextByMapping(c, nullptr, 1, od::RGBColor{0, 0, 0}, true, false, kAngle, &hasAlpha));
  benchmark::DoNotOptimize(turned.get());
}

int rotatedVips(VipsImage* in, VipsImage** out) {
  return vips_rotate(in, out, kAngle, "interpolate", vips_interpolate_bilinear_static(), nullptr);
}

void levelsGammaHere(od::CGContextRef c) {
  od::applyLevelsToRGBContext8(c, kLow, kHigh, 0, 255, 1.0);
  od::applyGammaToContext(c, kGamma);
}

int levelsGammaVips(VipsImage* in, VipsImage** out) {
  static VipsImage* lut = [] {
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
      const double v = std::clamp((i - kLow) / double(kHigh - kLow), 0.0, 1.0);
      table[i] = std::uint8_t(std::lround(255.0 * std::pow(v, 1.0 / kGamma)));
    }
    return vips_image_new_from_memory_copy(table, 256, 256, 1, 1, VIPS_FORMAT_UCHAR);
  }();
  return vips_maplut(in, out, lut, nullptr);
}

[[maybe_unused]] const bool kRegistered = od::bench::registerVipsComparisons(
    "od_bench_BatchGeometryTone", "BM_BatchStep",
    {{"FittedHD/8", false, fittedHere, fittedVips},
     {"FreeRotation/8", false, rotatedHere, rotatedVips},
     {"LevelsGamma/8", false, levelsGammaHere, levelsGammaVips}});

}  // namespace
