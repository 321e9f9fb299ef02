// The adjustments composer's preview of a 6,000 x 4,000 JPEG with four used effects
// (colour, levels, highlights and shadows, sharpen edges) at the working scale of a
// 1,920 x 1,080 viewport: one render from the kept scaled copy (a slider pause), and the
// first preview of a newly selected picture (load, scaled copy, render). Beside libvips
// doing the same in one process: the decoded picture resized to the same scale, then the
// same tone steps (bench/AdjustmentSteps.h); and its load with that pipeline.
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
#include "bench/AdjustmentSteps.h"
#include "bench/VipsComparison.h"

namespace {

using od::bench::kHeight;
using od::bench::kWidth;

const double kScale = std::min(1920.0 / kWidth, 1080.0 / kHeight);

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
  const od::ODImageEffects set = od::bench::benchSet();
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
  const od::ODImageEffects set = od::bench::benchSet();
  for (auto _ : state) {
    const od::ODComposerLoadResult loaded = od::loadComposerImage(jpegPath());
    od::ODComposerRenderResult r = od::renderComposerPreview(loaded.image, nullptr, set, kScale, 1);
    benchmark::DoNotOptimize(r.previewImage);
  }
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
    if (od::bench::vipsSameSteps(kept, &out) != 0) break;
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
    if (!decoded || vips_resize(decoded, &scaled, kScale, nullptr) || od::bench::vipsSameSteps(scaled, &out)) break;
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
