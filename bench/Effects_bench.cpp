// The effect kernels beside libvips 8.14 on a 24-megapixel RGB picture (6,000 x 4,000)
// at 8 and 16 bits per component:
//   median radius 1 and 2          vips_median 3 and 5
//   gradient intensity             vips_sobel
//   box blur 5 x 5 (8-bit)         vips_conv with a 5 x 5 mask of ones, scale 25
//   atmosphere, channel shift      vips_recomb with the same 3 x 3 matrix
//   invert luminance               vips_colourspace sRGB -> HSV -> sRGB
//   lens correction                vips_mapim over a precomputed coordinate map
// The picture and timing loops are bench/VipsComparison.h's. "/onethread" runs ours with
// one thread; run libvips on one thread with VIPS_CONCURRENCY=1.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Effects/ColorEffectKernels.h"
#include "Effects/EdgeKernels.h"
#include "Effects/LensKernels.h"
#include "Effects/MedianNoiseKernels.h"
#include "bench/VipsComparison.h"

namespace {

using od::bench::kHeight;
using od::bench::kWidth;

// Output band i of the result is row i of m applied to the input's three bands. Returns 0 on
// success and libvips' non-zero code otherwise; the caller owns *out and unrefs it.
int recomb(VipsImage* in, VipsImage** out, const double m[9]) {
  VipsImage* matrix = vips_image_new_matrix_from_array(3, 3, m, 9);
  VipsImage* t = nullptr;
  int r = vips_recomb(in, &t, matrix, nullptr);
  // Released on success and failure alike: a result that still needs the matrix holds its own
  // reference.
  g_object_unref(matrix);
  if (r == 0) {
    // vips_recomb gives float bands for 8- and 16-bit input, so the result is cast back to the
    // input's format. libvips computes pixels on demand: this only adds a step to the pipeline,
    // and out keeps t alive after the unref below.
    r = vips_cast(t, out, in->BandFmt, nullptr);
    g_object_unref(t);
  }
  return r;
}

/// The source coordinates of the lens mapping (amount 30, edge -10, scale 10).
VipsImage* lensMap() {
  // Built by the first call and kept for the process. Callers borrow the pointer and must not
  // unref it.
  static VipsImage* map = nullptr;
  if (map) return map;
  std::vector<float> xy(kWidth * kHeight * 2);
  const double cx = kWidth / 2.0, cy = kHeight / 2.0, k = std::pow(2.0, -0.1);
  const double d2 = double(kWidth) * kWidth + double(kHeight) * kHeight;
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x) {
      // Squared distance from the centre over the squared half diagonal, so 0 at the centre and 1
      // at a corner. For x = y = 0: 4 * (3000² + 2000²) / (6000² + 4000²) = 52M / 52M = 1.
      const double dx = double(x) - cx, dy = double(y) - cy, r2 = 4 * (dx * dx + dy * dy) / d2;
      // At the centre t is k, about 0.933; at a corner it is 1.1 * k, about 1.026, so pixel (0, 0)
      // reads from x = 3000 - 3079 = -79, outside the picture. These constants belong to the
      // arguments of the Lens case below; change both together.
      const double t = (1 + 0.15 * r2 - 0.05 * r2 * r2) * k;
      xy[(y * kWidth + x) * 2] = float(cx + t * dx);
      xy[(y * kWidth + x) * 2 + 1] = float(cy + t * dy);
    }
  // Two interleaved float bands, x then y, as vips_mapim reads them. The copy is needed because xy
  // is freed on return while the map lives on.
  map = vips_image_new_from_memory_copy(xy.data(), xy.size() * sizeof(float), kWidth, kHeight, 2, VIPS_FORMAT_FLOAT);
  return map;
}

// The initialiser is run for its side effect, registering the cases during static initialisation;
// the value itself is not read here.
[[maybe_unused]] const bool kRegistered = [] {
  using Case = od::bench::VipsCase;
  // Each output channel is the mean of the other two: (100, 40, 20) becomes (30, 60, 70). Static
  // storage lets the captureless lambdas below use the matrices after this initialiser has
  // returned.
  static const double kAtmosphere[9] = {0, 0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5, 0};
  // Red takes green, green takes blue and blue takes red: (100, 40, 20) becomes (40, 20, 100).
  static const double kShift[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  std::vector<Case> cases;
  for (const bool wide : {false, true}) {
    const std::string depth = wide ? "16" : "8";
    // The lambdas capture r by value because they are called after this loop has ended.
    for (const int r : {1, 2})
      cases.push_back({"Median" + std::to_string(r) + "/" + depth, wide,
                       [r](od::CGContextRef c) { od::applyMedianToContext(nullptr, c, r, false, 0, nullptr); },
                       [r](VipsImage* in, VipsImage** out) { return vips_median(in, out, 2 * r + 1, nullptr); }});
    cases.push_back({"Gradient/" + depth, wide, od::applyGradientIntensityToContext,
                     [](VipsImage* in, VipsImage** out) { return vips_sobel(in, out, nullptr); }});
    if (!wide)
      cases.push_back({"BoxBlur5x5/8", wide,
                       [](od::CGContextRef c) {
                         od::boxBlur5x5(od::CGBitmapContextGetData(c), od::CGBitmapContextGetBytesPerRow(c), kWidth,
                                        kHeight, 32);
                       },
                       [](VipsImage* in, VipsImage** out) {
                         VipsImage* mask = vips_image_new_matrix(5, 5);
                         // Column i % 5, row i / 5: i = 7 sets column 2 of row 1.
                         for (int i = 0; i < 25; ++i) VIPS_MATRIX(mask, i % 5, i / 5)[0] = 1;
                         // The sum is divided by the scale, so a flat area keeps its value: 25 *
                         // 200 / 25 = 200. It must be set before vips_conv reads the mask.
                         vips_image_set_double(mask, "scale", 25);
                         const int r = vips_conv(in, out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr);
                         g_object_unref(mask);
                         return r;
                       }});
    cases.push_back({"Atmosphere/" + depth, wide, od::applyAtmosphereToContext,
                     [](VipsImage* in, VipsImage** out) { return recomb(in, out, kAtmosphere); }});
    cases.push_back({"ShiftChannels/" + depth, wide, [](od::CGContextRef c) { od::shiftColorChannels(c, 0); },
                     [](VipsImage* in, VipsImage** out) { return recomb(in, out, kShift); }});
    cases.push_back({"InvertLuminance/" + depth, wide, [](od::CGContextRef c) { od::invertHueOrLuminance(c, 1); },
                     [](VipsImage* in, VipsImage** out) {
                       VipsImage* hsv = nullptr;
                       // On failure there is no hsv image to release, and out is left unset.
                       if (vips_colourspace(in, &hsv, VIPS_INTERPRETATION_HSV, nullptr) != 0) return -1;
                       const int r = vips_colourspace(hsv, out, VIPS_INTERPRETATION_sRGB, nullptr);
                       g_object_unref(hsv);
                       return r;
                     }});
    cases.push_back({"Lens/" + depth, wide,
                     [](od::CGContextRef c) {
                       od::applyLensCorrectionToContext(c, true, false, false, 30, -10, 10, 0, 0, nullptr, nullptr,
                                                        nullptr, nullptr);
                     },
                     [](VipsImage* in, VipsImage** out) { return vips_mapim(in, out, lensMap(), nullptr); }});
  }
  return od::bench::registerVipsComparisons("od_bench_Effects", "BM_Effect", std::move(cases));
}();

}  // namespace
