// The slide show's transitions beside libvips compositing the same two pictures: each
// transition draws one frame half-way between two 3,840 x 2,160 slides on the process's
// pool; libvips lays the destination over the source with half its opacity
// (vips_composite2, the "over" mode) and writes the result to memory with every core.
// The goal: each frame within twice libvips' time and under 16 ms on four cores, so a
// 4K transition runs at 60 frames a second.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SlideShow/ODSlideTransitions.h"

namespace {

constexpr std::size_t kWidth = 3840, kHeight = 2160;

struct FramePair {
  std::vector<std::uint8_t> source, destination, out;
  FramePair() : source(kWidth * kHeight * 4), destination(kWidth * kHeight * 4), out(kWidth * kHeight * 4) {
    for (std::size_t y = 0; y < kHeight; ++y)
      for (std::size_t x = 0; x < kWidth; ++x) {
        std::uint8_t* s = &source[(y * kWidth + x) * 4];
        std::uint8_t* d = &destination[(y * kWidth + x) * 4];
        s[0] = std::uint8_t(x), s[1] = std::uint8_t(y), s[2] = 90, s[3] = 255;
        d[0] = std::uint8_t(y ^ x), d[1] = 200, d[2] = std::uint8_t(x >> 4), d[3] = 255;
      }
  }
};

FramePair& frames() {
  static FramePair pair;
  return pair;
}

void transitionFrame(benchmark::State& state, std::size_t index) {
  FramePair& f = frames();
  const od::ODSlideFrames slides{f.source.data(), f.destination.data(), f.out.data(), kWidth, kHeight, kWidth * 4};
  for (auto _ : state) {
    od::renderSlideTransition(index, slides, 0.5);
    benchmark::DoNotOptimize(f.out.data());
  }
}

void compositeVips(benchmark::State& state) {
  FramePair& f = frames();
  // The destination at half opacity: its alpha set to 128.
  std::vector<std::uint8_t> overlay = f.destination;
  for (std::size_t i = 3; i < overlay.size(); i += 4) overlay[i] = 128;
  // Memory images are "multiband" to libvips: both are marked sRGB for the blend.
  const auto srgb = [](std::vector<std::uint8_t>& pixels) {
    VipsImage* raw =
        vips_image_new_from_memory(pixels.data(), pixels.size(), int(kWidth), int(kHeight), 4, VIPS_FORMAT_UCHAR);
    VipsImage* marked = nullptr;
    if (vips_copy(raw, &marked, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0) std::abort();
    g_object_unref(raw);
    return marked;
  };
  VipsImage* base = srgb(f.source);
  VipsImage* over = srgb(overlay);
  for (auto _ : state) {
    VipsImage* blended = nullptr;
    VipsImage* out = nullptr;
    if (vips_composite2(base, over, &blended, VIPS_BLEND_MODE_OVER, nullptr) != 0 ||
        vips_cast(blended, &out, VIPS_FORMAT_UCHAR, nullptr) != 0) {
      state.SkipWithError(vips_error_buffer());
      if (blended) g_object_unref(blended);
      break;
    }
    std::size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    if (size != kWidth * kHeight * 4) state.SkipWithError("unexpected size");
    g_free(pixels);
    g_object_unref(out);
    g_object_unref(blended);
  }
  g_object_unref(over);
  g_object_unref(base);
}

[[maybe_unused]] const bool kRegistered = [] {
  if (VIPS_INIT("od_bench_Transitions") != 0) std::abort();
  vips_cache_set_max(0);
  for (std::size_t i = 0; i < od::kODSlideTransitionCount; ++i)
    benchmark::RegisterBenchmark(("BM_Transition/" + od::slideTransitionResourceName(i)).c_str(), transitionFrame, i)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::RegisterBenchmark("BM_Transition/libvips_composite2", compositeVips)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}();

}  // namespace
