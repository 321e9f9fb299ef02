// What the benchmarks that set a kernel beside libvips share: a 24-megapixel RGB picture
// (6,000 x 4,000) at 8 bits (xRGB) or 16 bits (RGBx) per component, the same picture as
// a 3-band libvips image, and the two timing loops. Ours work in place on a fresh copy
// of the picture each pass (the copy is timed too); libvips reads its image and writes a
// new one into memory. Both use every core (wall-clock time); libvips' cache is off.
#pragma once

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

namespace od::bench {

using ContextPtr = CGPtr<CGContext>;
inline constexpr std::size_t kWidth = 6000, kHeight = 4000;

/// Gradients with a little texture, as photographs have.
inline const ContextPtr& picture(bool wide) {
  static ContextPtr pictures[2];
  ContextPtr& p = pictures[wide];
  if (p) return p;
  p = ContextPtr(ODQCreateBitmapContextForColorModel(kWidth, kHeight, wide ? 64 : 32, kODQModelRGB, false));
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(p.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(p.get());
  std::uint32_t noise = 1;
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245u + 12345u;
      const double v[3] = {double(x) * 200 / kWidth + (noise >> 28), double(y) * 200 / kHeight + (noise >> 26 & 7),
                           128 + 100 * std::sin(double(x + y) / 37)};
      if (wide) {
        auto* px = reinterpret_cast<std::uint16_t*>(base + y * rowBytes + x * 8);
        for (int c = 0; c < 3; ++c) px[c] = std::uint16_t(v[c] * 257);
        px[3] = 65535;
      } else {
        std::uint8_t* px = base + y * rowBytes + x * 4;
        px[0] = 255;
        for (int c = 0; c < 3; ++c) px[1 + c] = std::uint8_t(v[c]);
      }
    }
  return p;
}

/// The picture as a 3-band libvips image in memory.
inline VipsImage* vipsPicture(bool wide) {
  static VipsImage* images[2] = {};
  if (images[wide]) return images[wide];
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(picture(wide).get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(picture(wide).get());
  const std::size_t sample = wide ? 2 : 1;
  std::vector<std::uint8_t> packed(kWidth * kHeight * 3 * sample);
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x)
      std::memcpy(&packed[(y * kWidth + x) * 3 * sample], base + y * rowBytes + x * 4 * sample + (wide ? 0 : 1),
                  3 * sample);
  images[wide] = vips_image_new_from_memory_copy(packed.data(), packed.size(), kWidth, kHeight, 3,
                                                 wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
  if (wide) images[wide]->Type = VIPS_INTERPRETATION_RGB16;
  return images[wide];
}

/// Our kernel on a fresh copy of the picture each pass, on at most threads threads (0:
/// every core).
inline void runHere(benchmark::State& state, bool wide, unsigned threads,
                    const std::function<void(CGContextRef)>& run) {
  const ContextPtr& source = picture(wide);
  const std::size_t bytes = CGBitmapContextGetBytesPerRow(source.get()) * kHeight;
  ContextPtr work(ODQCreateBitmapContextForColorModel(kWidth, kHeight, wide ? 64 : 32, kODQModelRGB, false));
  rowBandThreadLimit = threads;
  for (auto _ : state) {
    std::memcpy(CGBitmapContextGetData(work.get()), CGBitmapContextGetData(source.get()), bytes);
    run(work.get());
    benchmark::ClobberMemory();
  }
  rowBandThreadLimit = 0;
}

/// A libvips pipeline from the image, written out into memory each pass.
inline void runVipsOn(benchmark::State& state, VipsImage* in, const std::function<int(VipsImage*, VipsImage**)>& run) {
  for (auto _ : state) {
    VipsImage* out = nullptr;
    if (run(in, &out) != 0) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    std::size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    g_object_unref(out);
  }
}

/// The same from the picture.
inline void runVips(benchmark::State& state, bool wide, const std::function<int(VipsImage*, VipsImage**)>& run) {
  runVipsOn(state, vipsPicture(wide), run);
}

/// One comparison: our kernel on a context, and the libvips pipeline it is set beside.
struct VipsCase {
  std::string name;
  bool wide;
  std::function<void(CGContextRef)> here;
  std::function<int(VipsImage*, VipsImage**)> vips;
};

/// Starts libvips (its cache off) and registers prefix/name/here, /onethread and
/// /libvips for every case, two iterations each; answers true for a static initialiser.
inline bool registerVipsComparisons(const char* program, const std::string& prefix, std::vector<VipsCase> cases) {
  if (VIPS_INIT(program) != 0) std::abort();
  vips_cache_set_max(0);
  static std::vector<std::vector<VipsCase>> kept;
  kept.push_back(std::move(cases));
  for (const VipsCase& c : kept.back()) {
    const std::string base = prefix + "/" + c.name;
    for (auto* b : {benchmark::RegisterBenchmark((base + "/here").c_str(), runHere, c.wide, 0u, c.here),
                    benchmark::RegisterBenchmark((base + "/onethread").c_str(), runHere, c.wide, 1u, c.here),
                    benchmark::RegisterBenchmark((base + "/libvips").c_str(), runVips, c.wide, c.vips)})
      b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(1);
  }
  return true;
}

/// A white RGB page of the size, for the page-making comparisons (the caller unrefs it).
inline VipsImage* whiteVipsPage(int width, int height) {
  VipsImage *black = nullptr, *page = nullptr;
  vips_black(&black, width, height, "bands", 3, nullptr);
  const double white[3] = {255, 255, 255}, one[3] = {1, 1, 1};
  vips_linear(black, &page, one, white, 3, "uchar", TRUE, nullptr);
  g_object_unref(black);
  return page;
}

/// Writes the finished page into memory (the work vips put off until now) and drops it;
/// a page whose making failed, or that cannot be written, skips the run with vips' error.
inline void finishVipsPage(benchmark::State& state, VipsImage* page, bool failed) {
  std::size_t size = 0;
  void* pixels = failed ? nullptr : vips_image_write_to_memory(page, &size);
  if (!pixels) state.SkipWithError(vips_error_buffer());
  benchmark::DoNotOptimize(pixels);
  g_free(pixels);
  g_object_unref(page);
}

/// The main of a benchmark program with its own libvips runs: libvips is started before
/// the benchmarks and shut down after them.
inline int runBenchmarksWithVips(int argc, char** argv) {
  if (VIPS_INIT(argv[0])) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vips_shutdown();
  return 0;
}

}  // namespace od::bench
