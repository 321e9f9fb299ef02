// The adjustments composer's preview of a 6,000 x 4,000 JPEG with four used effects
// (colour, levels, highlights and shadows, sharpen edges) at the working scale of a
// 1,920 x 1,080 viewport: one render from the kept scaled copy (a slider pause), and the
// first preview of a newly selected picture (load, scaled copy, render). Beside libvips
// 8.14 doing the same in one process: the decoded picture resized to the same scale, then
// vips_linear, two vips_maplut and vips_sharpen; and its load with that pipeline.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "AdjustmentsComposer/Rules/ODComposerWork.h"
#include "Backend/Shared/Core/StartCore.h"
#include "bench/VipsComparison.h"

namespace {

using od::bench::kHeight;
using od::bench::kWidth;

const double kScale = std::min(1920.0 / kWidth, 1080.0 / kHeight);

od::ODImageEffects composerSet() {
  od::ODImageEffects set = od::ODImageEffects::defaultEffectSet();
  set.sortInDefaultOrder();
  auto* color = static_cast<od::ODImageEffectBrightnessContrast*>(set.fetchEffectOfType(od::kEffectBrightnessContrast));
  color->brightnessAll = 110;
  color->contrastAll = 115;
  auto* levels = static_cast<od::ODImageEffectLevels*>(set.fetchEffectOfType(od::kEffectLevels));
  levels->low = 10;
  levels->high = 240;
  auto* hs = static_cast<od::ODImageEffectHighlightsShadows*>(set.fetchEffectOfType(od::kEffectHighlightsShadows));
  hs->shadows = 0.2;
  static_cast<od::ODImageEffectSharpenEdges*>(set.fetchEffectOfType(od::kEffectSharpenEdges))->sharpness = 40;
  return set;
}

// The picture as a camera JPEG, written once by libvips.
const std::string& jpegPath() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "od_bench_composer_6000x4000.jpg").string();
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

void BM_RenderFromScaledCopy(benchmark::State& state) {
  startOnce();
  const od::ODImageEffects set = composerSet();
  const od::ODComposerLoadResult loaded = od::loadComposerImage(jpegPath());
  if (!loaded.image) {
    state.SkipWithError("the picture did not load");
    return;
  }
  od::ODComposerRenderResult first = od::renderComposerPreview(loaded.image, nullptr, set, kScale, 1);
  for (auto _ : state) {
    od::ODComposerRenderResult r = od::renderComposerPreview(loaded.image, first.workingCopy, set, kScale, kScale);
    benchmark::DoNotOptimize(r.previewImage);
  }
}

void BM_FirstPreview(benchmark::State& state) {
  startOnce();
  const od::ODImageEffects set = composerSet();
  for (auto _ : state) {
    const od::ODComposerLoadResult loaded = od::loadComposerImage(jpegPath());
    od::ODComposerRenderResult r = od::renderComposerPreview(loaded.image, nullptr, set, kScale, 1);
    benchmark::DoNotOptimize(r.previewImage);
  }
}

int vipsToneSteps(VipsImage* in, VipsImage** out) {
  const double a[3] = {1.15, 1.15, 1.15}, b[3] = {25.5 - 0.15 * 127.5, 25.5 - 0.15 * 127.5, 25.5 - 0.15 * 127.5};
  std::vector<unsigned char> lut1(256), lut2(256);
  for (int v = 0; v < 256; ++v) {
    lut1[std::size_t(v)] = static_cast<unsigned char>(std::lround(255 * std::clamp((v - 10) / 230.0, 0.0, 1.0)));
    const double x = v / 255.0;
    lut2[std::size_t(v)] = static_cast<unsigned char>(std::lround(255 * std::clamp(x + 0.2 * (1 - x) * (1 - x) * x, 0.0, 1.0)));
  }
  VipsImage* l1 = vips_image_new_from_memory_copy(lut1.data(), 256, 256, 1, 1, VIPS_FORMAT_UCHAR);
  VipsImage* l2 = vips_image_new_from_memory_copy(lut2.data(), 256, 256, 1, 1, VIPS_FORMAT_UCHAR);
  VipsImage *linear = nullptr, *cast = nullptr, *levels = nullptr, *tone = nullptr;
  int r = vips_linear(in, &linear, a, b, 3, nullptr);
  if (!r) r = vips_cast(linear, &cast, VIPS_FORMAT_UCHAR, nullptr);
  if (!r) r = vips_maplut(cast, &levels, l1, nullptr);
  if (!r) r = vips_maplut(levels, &tone, l2, nullptr);
  if (!r) r = vips_sharpen(tone, out, nullptr);
  for (VipsImage* i : {linear, cast, levels, tone, l1, l2})
    if (i) g_object_unref(i);
  return r;
}

// The kept copy's peer: the decoded picture resized once, the tone steps timed.
void BM_VipsRenderFromScaledCopy(benchmark::State& state) {
  VipsImage* decoded = vips_image_new_from_file(jpegPath().c_str(), "access", VIPS_ACCESS_RANDOM, nullptr);
  VipsImage *scaled = nullptr, *kept = nullptr;
  if (!decoded || vips_resize(decoded, &scaled, kScale, nullptr) || !(kept = vips_image_copy_memory(scaled))) {
    state.SkipWithError(vips_error_buffer());
    return;
  }
  for (auto _ : state) {
    VipsImage* out = nullptr;
    if (vipsToneSteps(kept, &out) != 0) break;
    VipsImage* memory = vips_image_copy_memory(out);
    g_object_unref(out);
    if (memory) g_object_unref(memory);
  }
  for (VipsImage* i : {decoded, scaled, kept}) g_object_unref(i);
}

void BM_VipsFirstPreview(benchmark::State& state) {
  for (auto _ : state) {
    VipsImage* decoded = vips_image_new_from_file(jpegPath().c_str(), nullptr);
    VipsImage *scaled = nullptr, *out = nullptr;
    if (!decoded || vips_resize(decoded, &scaled, kScale, nullptr) || vipsToneSteps(scaled, &out)) break;
    VipsImage* memory = vips_image_copy_memory(out);
    for (VipsImage* i : {decoded, scaled, out, memory})
      if (i) g_object_unref(i);
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  if (VIPS_INIT("od_bench_ComposerPreview") != 0) std::abort();
  vips_cache_set_max(0);
  for (auto* b : {benchmark::RegisterBenchmark("ComposerPreview/Render/here", BM_RenderFromScaledCopy),
                  benchmark::RegisterBenchmark("ComposerPreview/Render/libvips", BM_VipsRenderFromScaledCopy),
                  benchmark::RegisterBenchmark("ComposerPreview/FirstPreview/here", BM_FirstPreview),
                  benchmark::RegisterBenchmark("ComposerPreview/FirstPreview/libvips", BM_VipsFirstPreview)})
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(1);
  return true;
}();

}  // namespace
