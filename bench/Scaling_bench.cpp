// The separable resampler beside libvips' vips_resize on the same pixels: a 5,000 x
// 5,000 picture of four 8-bit components (xRGB) reduced to 4,500 x 4,500 with the
// triangle filter (libvips: the linear kernel) and to 1,000 x 1,000 with Lanczos 3
// (libvips: lanczos3). Both sides resample all four bands and write a new image in
// memory; both use every core (wall-clock time; libvips' cache is off).
// "/onethread" runs the resampler on one thread for comparison. "Thumbnail160" reduces a
// 600 x 600 picture to 160 x 160 with Lanczos 3, again and again, as a batch does.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Backend/Shared/ImageOps/Resampling.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

namespace {

using ContextPtr = od::CGPtr<od::CGContext>;
constexpr std::size_t kSide = 5000;
// A picture of a batch or a folder of thumbnails: many of one size, each one quickly
// done, so that making the filter's tables is a good part of the work.
constexpr std::size_t kThumbnailSource = 600;

/// Gradients with a little texture, as photographs have.
ContextPtr makePicture(std::size_t side) {
  ContextPtr p(od::ODQCreateXRGBBitmapContext(side, side));
  auto* base = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(p.get()));
  std::uint32_t noise = 1;
  for (std::size_t y = 0; y < side; ++y)
    for (std::size_t x = 0; x < side; ++x) {
      noise = noise * 1103515245u + 12345u;
      std::uint8_t* px = base + (y * side + x) * 4;
      px[0] = 255;
      px[1] = std::uint8_t(x * 200 / side + (noise >> 28));
      px[2] = std::uint8_t(y * 200 / side + (noise >> 26 & 7));
      px[3] = std::uint8_t(128 + 100 * std::sin(double(x + y) / 37));
    }
  return p;
}

const ContextPtr& picture(std::size_t side) {
  static const ContextPtr large = makePicture(kSide), small = makePicture(kThumbnailSource);
  return side == kSide ? large : small;
}

struct Target {
  std::size_t source;
  std::int64_t side;
  od::SInt32 filter;
  VipsKernel kernel;
};
constexpr Target kToTriangle{kSide, 4500, 4, VIPS_KERNEL_LINEAR};
constexpr Target kToLanczos{kSide, 1000, 8, VIPS_KERNEL_LANCZOS3};
constexpr Target kToThumbnail{kThumbnailSource, 160, 8, VIPS_KERNEL_LANCZOS3};

void resampleHere(benchmark::State& state, Target t, unsigned threads) {
  od::rowBandThreadLimit = threads;
  for (auto _ : state) {
    ContextPtr out(od::createResampledContext(nullptr, picture(t.source).get(), t.side, t.side, t.filter, true, 1));
    if (!out) state.SkipWithError("no context");
    benchmark::DoNotOptimize(od::CGBitmapContextGetData(out.get()));
  }
  od::rowBandThreadLimit = 0;
}

void resampleVips(benchmark::State& state, Target t) {
  VipsImage* in = vips_image_new_from_memory(od::CGBitmapContextGetData(picture(t.source).get()),
                                             t.source * t.source * 4, int(t.source), int(t.source), 4,
                                             VIPS_FORMAT_UCHAR);
  const double scale = double(t.side) / double(t.source);
  for (auto _ : state) {
    VipsImage* out = nullptr;
    if (vips_resize(in, &out, scale, "kernel", t.kernel, nullptr) != 0) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    std::size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    if (size != std::size_t(t.side * t.side * 4)) state.SkipWithError("unexpected size");
    g_free(pixels);
    g_object_unref(out);
  }
  g_object_unref(in);
}

[[maybe_unused]] const bool kRegistered = [] {
  if (VIPS_INIT("od_bench_Scaling") != 0) std::abort();
  vips_cache_set_max(0);
  for (auto [name, t] : {std::pair{"Triangle4500", kToTriangle}, std::pair{"Lanczos1000", kToLanczos},
                         std::pair{"Thumbnail160", kToThumbnail}}) {
    const std::string base = std::string("BM_Resample/") + name;
    const bool small = t.source != kSide;
    for (auto* b : {benchmark::RegisterBenchmark((base + "/here").c_str(), resampleHere, t, 0u),
                    benchmark::RegisterBenchmark((base + "/onethread").c_str(), resampleHere, t, 1u),
                    benchmark::RegisterBenchmark((base + "/libvips").c_str(), resampleVips, t)}) {
      b->Unit(small ? benchmark::kMicrosecond : benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
      b->ReportAggregatesOnly(true);
      if (!small) b->Iterations(3);
    }
  }
  return true;
}();

}  // namespace
