// Edges and frames on a 24-megapixel picture (6,000 x 4,000): a 2,000 x 2,000 mask
// scaled to fit (4,000 x 4,000 in the middle) laid on the alpha by the edge kernel on the
// process's pool, beside libvips scaling the mask (vips_resize) and keeping the picture
// where it is light (vips_composite2 with DEST_IN) into memory with every core.
// The goal: within 1.5 times libvips' time.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Backend/Shared/EditingOperations/EdgeFrameMasks.h"
#include "Backend/Utils/RowBands.h"

namespace {

constexpr std::size_t kWidth = 6000, kHeight = 4000, kMask = 2000;
constexpr double kPlaceX = 1000, kPlaceSide = 4000;

std::vector<std::uint8_t>& maskPixels() {
  static std::vector<std::uint8_t> mask = [] {
    std::vector<std::uint8_t> m(kMask * kMask);
    for (std::size_t y = 0; y < kMask; ++y)
      for (std::size_t x = 0; x < kMask; ++x) {
        const long dx = long(x) - 1000, dy = long(y) - 1000;
        m[y * kMask + x] = dx * dx + dy * dy < 900 * 900 ? 255 : std::uint8_t((x + y) & 63);
      }
    return m;
  }();
  return mask;
}

void edgeKernel(benchmark::State& state) {
  const std::vector<std::uint8_t>& mask = maskPixels();
  std::vector<std::uint8_t> alpha(kWidth * kHeight);
  for (auto _ : state) {
    od::forRowBands(kHeight, kWidth, [&](std::size_t first, std::size_t end) {
      od::applyEdgeMaskRows(mask.data(), kMask, kMask, kMask, alpha.data(), kWidth, kHeight, kWidth, 8, kPlaceX, 0,
                            kPlaceSide, kPlaceSide, false, first, end);
    });
    benchmark::DoNotOptimize(alpha.data());
  }
}

void edgeVips(benchmark::State& state) {
  std::vector<std::uint8_t> picture(kWidth * kHeight * 4, 200);
  std::vector<std::uint8_t>& mask = maskPixels();
  VipsImage* rgba = vips_image_new_from_memory(picture.data(), picture.size(), int(kWidth), int(kHeight), 4,
                                               VIPS_FORMAT_UCHAR);
  VipsImage* base = nullptr;
  if (vips_copy(rgba, &base, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0) std::abort();
  g_object_unref(rgba);
  VipsImage* grey = vips_image_new_from_memory(mask.data(), mask.size(), int(kMask), int(kMask), 1, VIPS_FORMAT_UCHAR);
  for (auto _ : state) {
    VipsImage *scaled = nullptr, *placed = nullptr, *ones = nullptr, *joined = nullptr, *withAlpha = nullptr,
              *kept = nullptr, *out = nullptr;
    // The scaled mask as the alpha of a white layer the picture's size.
    if (vips_resize(grey, &scaled, kPlaceSide / double(kMask), nullptr) != 0 ||
        vips_embed(scaled, &placed, int(kPlaceX), 0, int(kWidth), int(kHeight), nullptr) != 0 ||
        vips_black(&ones, int(kWidth), int(kHeight), "bands", 3, nullptr) != 0 ||
        vips_bandjoin2(ones, placed, &joined, nullptr) != 0 ||
        vips_copy(joined, &withAlpha, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0 ||
        vips_composite2(base, withAlpha, &kept, VIPS_BLEND_MODE_DEST_IN, nullptr) != 0 ||
        vips_cast(kept, &out, VIPS_FORMAT_UCHAR, nullptr) != 0) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    std::size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    for (VipsImage* i : {scaled, placed, ones, joined, withAlpha, kept, out}) g_object_unref(i);
  }
  g_object_unref(grey);
  g_object_unref(base);
}

[[maybe_unused]] const bool kRegistered = [] {
  if (VIPS_INIT("od_bench_EdgeMask") != 0) std::abort();
  vips_cache_set_max(0);
  benchmark::RegisterBenchmark("BM_EdgeMask/kernel", edgeKernel)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_EdgeMask/libvips", edgeVips)->Unit(benchmark::kMillisecond)->UseRealTime();
  return true;
}();

}  // namespace
