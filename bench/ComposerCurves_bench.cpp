// The adjustments composer's preview update for curves and levels on a 6,000 x 4,000
// picture at zoom 0.33: one render from the kept scaled copy with the buffers kept from
// the previous render, as the window runs it when a curve point or a levels slider
// moves. Beside libvips in one process: the decoded picture resized to the same scale
// once, then vips_maplut with the same two tables (levels, then the three colour
// curves), each table read back from the composer's own effects on a ramp.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "AdjustmentsComposer/Rules/ODComposerWork.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Utils/ODQContexts.h"
#include "bench/VipsComparison.h"

namespace {

constexpr double kZoom = 0.33;

// The picture as a camera JPEG, written once by libvips.
const std::string& jpegPath() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "od_bench_composer_curves_6000x4000.jpg").string();
    VipsImage* in = od::bench::vipsPicture(false);
    if (vips_jpegsave(in, p.c_str(), "Q", 90, nullptr) != 0) std::abort();
    g_object_unref(in);
    return p;
  }();
  return path;
}

void startOnce() {
  static const bool started = [] {
    od::startCore();
    return true;
  }();
  (void)started;
}

// A stack with levels and an S-shaped, per-channel curve in use, the rest at rest.
od::ODImageEffects curvesAndLevels() {
  od::ODImageEffects set = od::ODImageEffects::defaultEffectSet();
  set.sortInDefaultOrder();
  auto* levels = static_cast<od::ODImageEffectLevels*>(set.fetchEffectOfType(od::kEffectLevels));
  auto* curves = static_cast<od::ODImageEffectCurves*>(set.fetchEffectOfType(od::kEffectCurves));
  if (!levels || !curves) std::abort();
  levels->low = 12;
  levels->high = 236;
  levels->medium = 1.15;
  curves->redCurve = {od::CGPointMake(0, 0), od::CGPointMake(64, 48), od::CGPointMake(192, 210), od::CGPointMake(255, 255)};
  curves->greenCurve = {od::CGPointMake(0, 8), od::CGPointMake(128, 140), od::CGPointMake(255, 250)};
  curves->blueCurve = {od::CGPointMake(0, 0), od::CGPointMake(90, 70), od::CGPointMake(170, 190), od::CGPointMake(255, 240)};
  return set;
}

// The effect's table for each colour channel, as a 256 x 1 three-band libvips image.
VipsImage* tableOf(const od::ODImageEffectBase& effect) {
  od::CGPtr<od::CGContext> ramp(od::ODQCreateXRGBBitmapContext(256, 1));
  auto* p = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(ramp.get()));
  for (int i = 0; i < 256; ++i) p[4 * i] = 255, p[4 * i + 1] = p[4 * i + 2] = p[4 * i + 3] = std::uint8_t(i);
  od::CGContextRelease(effect.createContextApplyToContext(ramp.get()));
  std::vector<std::uint8_t> lut(256 * 3);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) lut[std::size_t(3 * i + c)] = p[4 * i + 1 + c];
  return vips_image_new_from_memory_copy(lut.data(), lut.size(), 256, 1, 3, VIPS_FORMAT_UCHAR);
}

void BM_UpdateFromScaledCopy(benchmark::State& state) {
  startOnce();
  const od::ODImageEffects set = curvesAndLevels();
  const od::ODComposerLoadResult loaded = od::loadComposerImage(jpegPath());
  if (!loaded.image) {
    state.SkipWithError("the picture did not load");
    return;
  }
  // The buffers the window keeps from one render to the next.
  od::ODComposerPreviewBuffers buffers;
  od::ODComposerRenderResult first = od::renderComposerPreview(loaded.image, nullptr, set, kZoom, 1, &buffers);
  for (auto _ : state) {
    od::ODComposerRenderResult r =
        od::renderComposerPreview(loaded.image, first.workingCopy, set, kZoom, kZoom, &buffers);
    benchmark::DoNotOptimize(r.previewImage);
  }
}

void BM_VipsUpdateFromScaledCopy(benchmark::State& state) {
  startOnce();
  const od::ODImageEffects set = curvesAndLevels();
  VipsImage* levels = tableOf(*set.fetchEffectOfType(od::kEffectLevels));
  VipsImage* curves = tableOf(*set.fetchEffectOfType(od::kEffectCurves));
  VipsImage* decoded = vips_image_new_from_file(jpegPath().c_str(), "access", VIPS_ACCESS_RANDOM, nullptr);
  VipsImage *scaled = nullptr, *kept = nullptr;
  if (!levels || !curves || !decoded || vips_resize(decoded, &scaled, kZoom, nullptr) ||
      !(kept = vips_image_copy_memory(scaled))) {
    state.SkipWithError(vips_error_buffer());
    return;
  }
  for (auto _ : state) {
    VipsImage *leveled = nullptr, *out = nullptr;
    if (vips_maplut(kept, &leveled, levels, nullptr) || vips_maplut(leveled, &out, curves, nullptr)) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    VipsImage* memory = vips_image_copy_memory(out);
    for (VipsImage* i : {leveled, out, memory})
      if (i) g_object_unref(i);
  }
  for (VipsImage* i : {levels, curves, decoded, scaled, kept}) g_object_unref(i);
}

[[maybe_unused]] const bool kRegistered = [] {
  if (VIPS_INIT("od_bench_ComposerCurves") != 0) std::abort();
  vips_cache_set_max(0);
  for (auto* b : {benchmark::RegisterBenchmark("ComposerCurves/Update/here", BM_UpdateFromScaledCopy),
                  benchmark::RegisterBenchmark("ComposerCurves/Update/libvips", BM_VipsUpdateFromScaledCopy)})
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
  return true;
}();

}  // namespace
