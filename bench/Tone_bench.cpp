// Tone and colour kernels over a 24-megapixel (6,000 x 4,000) 32-bit picture: a profile
// conversion (sRGB to a wide-gamut RGB) beside Little CMS's own transform of the same
// buffer, levels, and contrast-limited adaptive equalisation.
//
// The editing engine's tone kernels beside libvips 8.14 at 8 and 16 bits per component
// (bench/VipsComparison.h's picture and loops; "/onethread" runs ours on one thread):
//   Gaussian row blur (sigma 3)        vips_gaussblur sigma 3 to 2 sigmas (both directions)
//   unsharp mask (radius 2, 100 %)     vips_gaussblur, vips_subtract, vips_linear, vips_add
//   highlights and shadows, equalizer  vips_colourspace sRGB -> HSV, vips_maplut, -> sRGB
//   image calculator (sum)             vips_add and a cast back to the picture's format
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/CalculatorKernels.h"
#include "Backend/Shared/Editing/GaussianKernels.h"
#include "Backend/Shared/Editing/ToneKernels.h"
#include "Backend/Shared/ImageOps/AdaptiveEqualization.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageOps/Levels.h"
#include "Backend/Utils/ODQContexts.h"
#include "bench/VipsComparison.h"

namespace {

constexpr std::size_t kWidth = 6000;
constexpr std::size_t kHeight = 4000;
const std::string kSRGB = OD_SOURCE_DIR "/Resources/Profiles/sRGB.icc";
const std::string kWide = OD_SOURCE_DIR "/Resources/Profiles/adobeRGB.icc";

using ContextPtr = od::CGPtr<od::CGContext>;

/// An xRGB picture of scattered colours (no long runs for a one-pixel cache to catch).
ContextPtr picture() {
  ContextPtr c(od::ODQCreateXRGBBitmapContext(kWidth, kHeight));
  auto* p = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(c.get()));
  const std::size_t bytes = od::CGBitmapContextGetBytesPerRow(c.get()) * kHeight;
  std::uint32_t x = 2463534242u;
  for (std::size_t i = 0; i < bytes; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    p[i] = std::uint8_t(x >> 24);
  }
  return c;
}

void BM_ProfileConversion(benchmark::State& state) {
  ContextPtr image = picture();
  for (auto _ : state)
    benchmark::DoNotOptimize(od::convertContextBetweenProfiles(image.get(), kSRGB, kWide,
                                                               od::kCGRenderingIntentRelativeColorimetric));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_ProfileConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Little CMS on the same buffer; with range 1 the profiles are opened and linked on
/// every pass, as the conversion above does, with 0 only the transform is timed.
void BM_LittleCMSTransform(benchmark::State& state) {
  ContextPtr image = picture();
  const bool linkEachPass = state.range(0) == 1;
  auto link = [] {
    cmsHPROFILE in = cmsOpenProfileFromFile(kSRGB.c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(kWide.c_str(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_ARGB_8, out, TYPE_ARGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_COPY_ALPHA);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return t;
  };
  void* pixels = od::CGBitmapContextGetData(image.get());
  cmsHTRANSFORM kept = linkEachPass ? nullptr : link();
  for (auto _ : state) {
    cmsHTRANSFORM t = kept ? kept : link();
    cmsDoTransform(t, pixels, pixels, cmsUInt32Number(kWidth * kHeight));
    if (!kept) cmsDeleteTransform(t);
  }
  if (kept) cmsDeleteTransform(kept);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_LittleCMSTransform)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Levels(benchmark::State& state) {
  ContextPtr image = picture();
  auto* p = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(image.get()));
  const std::size_t rowBytes = od::CGBitmapContextGetBytesPerRow(image.get());
  for (auto _ : state) od::applyLevelsGammaTable8(p, rowBytes, 32, kWidth, kHeight, 12, 1.2, 240, 0, 255);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_Levels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdaptiveEqualization(benchmark::State& state) {
  ContextPtr image = picture();
  auto* p = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(image.get()));
  const std::size_t rowBytes = od::CGBitmapContextGetBytesPerRow(image.get());
  for (auto _ : state) benchmark::DoNotOptimize(od::equalizeAdaptiveRGB8(p, rowBytes, kWidth, kHeight));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_AdaptiveEqualization)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The editing engine's tone kernels beside libvips ---------------------------------

/// sRGB -> HSV, a lookup table on every band, -> sRGB: the libvips counterpart of a
/// lightness curve through hue, saturation and lightness.
int vipsLightnessCurve(VipsImage* in, VipsImage** out) {
  static VipsImage* lut = [] {
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = std::uint8_t(std::lround(255.0 * std::pow(i / 255.0, 0.8)));
    return vips_image_new_from_memory_copy(table, 256, 256, 1, 1, VIPS_FORMAT_UCHAR);
  }();
  VipsImage *hsv = nullptr, *mapped = nullptr;
  int r = vips_colourspace(in, &hsv, VIPS_INTERPRETATION_HSV, nullptr);
  if (r == 0) r = vips_maplut(hsv, &mapped, lut, nullptr);
  if (r == 0) {
    mapped->Type = VIPS_INTERPRETATION_HSV;
    r = vips_colourspace(mapped, out, VIPS_INTERPRETATION_sRGB, nullptr);
  }
  if (hsv) g_object_unref(hsv);
  if (mapped) g_object_unref(mapped);
  return r;
}

/// Blur to two sigmas, as our kernel does.
int vipsBlur(VipsImage* in, VipsImage** out) {
  return vips_gaussblur(in, out, 3.0, "min_ampl", std::exp(-2.0), nullptr);
}

int vipsUnsharp(VipsImage* in, VipsImage** out) {
  VipsImage *blur = nullptr, *difference = nullptr, *scaled = nullptr, *sum = nullptr;
  int r = vipsBlur(in, &blur);
  if (r == 0) r = vips_subtract(in, blur, &difference, nullptr);
  if (r == 0) r = vips_linear1(difference, &scaled, 1.0, 0.0, nullptr);
  if (r == 0) r = vips_add(in, scaled, &sum, nullptr);
  if (r == 0) r = vips_cast(sum, out, in->BandFmt, nullptr);
  for (VipsImage* i : {blur, difference, scaled, sum})
    if (i) g_object_unref(i);
  return r;
}

int vipsSum(VipsImage* in, VipsImage** out) {
  VipsImage* sum = nullptr;
  int r = vips_add(in, in, &sum, nullptr);
  if (r == 0) r = vips_cast(sum, out, in->BandFmt, nullptr);
  if (sum) g_object_unref(sum);
  return r;
}

[[maybe_unused]] const bool kToneKernelsRegistered = [] {
  using Case = od::bench::VipsCase;
  static const double kBands[9] = {0.3, 0.2, 0.1, 0, -0.1, -0.2, 0.1, 0.2, 0.3};
  // The blur's destination, touched once here rather than inside the first timed pass.
  static std::vector<std::uint8_t> blurred(od::bench::kWidth * od::bench::kHeight * 8, 0);
  std::vector<Case> cases;
  for (const bool wide : {false, true}) {
    const std::string depth = wide ? "16" : "8";
    cases.push_back({"GaussianBlur/" + depth, wide,
                     [wide](od::CGContextRef c) {
                       const std::size_t pixel = wide ? 8 : 4;
                       od::blurRowsWithGaussian(static_cast<const std::uint8_t*>(od::CGBitmapContextGetData(c)),
                                                od::CGBitmapContextGetBytesPerRow(c), blurred.data(),
                                                od::bench::kWidth * pixel, od::bench::kWidth, od::bench::kHeight,
                                                int(pixel), od::makeGaussianKernel(2.0));
                     },
                     vipsBlur});
    cases.push_back({"UnsharpMask/" + depth, wide,
                     [wide](od::CGContextRef c) {
                       od::applyUnsharpMaskToContext(c, od::bench::kWidth, od::bench::kHeight, wide ? 8 : 4, 0,
                                                     nullptr, 2.0, 1.0, 0);
                     },
                     vipsUnsharp});
    cases.push_back({"HighlightsShadows/" + depth, wide,
                     [](od::CGContextRef c) {
                       od::applyHighlightsShadowsToRows(od::CGBitmapContextGetData(c),
                                                        od::CGBitmapContextGetBytesPerRow(c), od::bench::kHeight,
                                                        od::CGBitmapContextGetBitsPerComponent(c),
                                                        od::CGBitmapContextGetBitsPerPixel(c), 0.7, 0.3);
                     },
                     vipsLightnessCurve});
    cases.push_back({"Equalizer/" + depth, wide,
                     [](od::CGContextRef c) {
                       od::applyEqualizerToRows(od::CGBitmapContextGetData(c), od::CGBitmapContextGetBytesPerRow(c),
                                                od::bench::kHeight, od::CGBitmapContextGetBitsPerComponent(c),
                                                od::CGBitmapContextGetBitsPerPixel(c), kBands);
                     },
                     vipsLightnessCurve});
    cases.push_back({"Calculator/" + depth, wide,
                     [wide](od::CGContextRef c) {
                       od::combineContextsByOperation(c, od::bench::picture(wide).get(), c, od::kCalculatorAdd, 1000,
                                                      0);
                     },
                     vipsSum});
  }
  return od::bench::registerVipsComparisons("od_bench_Tone", "BM_ToneKernel", std::move(cases));
}();

}  // namespace
