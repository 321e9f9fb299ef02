// Tone and colour kernels over a 24-megapixel (6,000 x 4,000) 32-bit picture: a profile
// conversion (sRGB to a wide-gamut RGB) beside Little CMS's own transform of the same
// buffer, levels, and contrast-limited adaptive equalisation.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <string>

#include "Backend/Shared/ImageOps/AdaptiveEqualization.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageOps/Levels.h"
#include "Backend/Utils/ODQContexts.h"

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

}  // namespace
