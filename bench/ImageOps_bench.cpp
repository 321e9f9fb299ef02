// Premultiplying by alpha, the quarter turn and histograms over a 4,000 x 256 image;
// free rotation of a 4,000 x 3,000 picture by drawing and by the pixel mapping.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/ImageOps/FreeRotation.h"
#include "Backend/Shared/ImageOps/Histograms.h"
#include "Backend/Shared/ImageOps/ImageKernels.h"
#include "Backend/Utils/ODQContexts.h"

namespace {

// Times image kernels on synthetic bitmaps, with setup kept outside the measured loops. Each
// benchmark fills a bitmap with one repeated byte, runs its kernel once per iteration and reports
// throughput in pixels. Contexts are held in owning pointers, so a result made inside a loop is
// released before the next iteration.
constexpr std::size_t kWidth = 4000;
constexpr std::size_t kHeight = 256;

using ContextPtr = od::CGPtr<od::CGContext>;

// Takes ownership of the context and hands it back, so a new bitmap can be filled within one
// expression. The size is bytes per row times height, which covers any row padding too.
ContextPtr filled(ContextPtr c, int value) {
  std::memset(od::CGBitmapContextGetData(c.get()), value,
              od::CGBitmapContextGetBytesPerRow(c.get()) * od::CGBitmapContextGetHeight(c.get()));
  return c;
}

void BM_PremultiplyByAlpha(benchmark::State& state) {
  // Argument 64 selects a 16-bit RGB image with 16-bit alpha, and 32 the XRGB image with 8-bit
  // alpha. Filling by bytes makes a 16-bit alpha sample 0x4040 where an 8-bit one is 0x40.
  const bool wide = state.range(0) == 64;
  ContextPtr image = filled(ContextPtr(wide ? od::ODQCreateRGB16BitmapContext(kWidth, kHeight, false)
                                            : od::ODQCreateXRGBBitmapContext(kWidth, kHeight)),
                            0x90);
  ContextPtr alpha = filled(ContextPtr(od::ODQCreateGrayBitmapContext(kWidth, kHeight, wide ? 16 : 8)), 0x40);
  for (auto _ : state) {
    od::premultiplyContextByAlpha(image.get(), alpha.get());
    od::unpremultiplyContextByAlpha(image.get(), alpha.get());
  }
  // Two passes per iteration: 4000 * 256 * 2 = 2,048,000 items.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight * 2);
}
BENCHMARK(BM_PremultiplyByAlpha)->Arg(32)->Arg(64);

void BM_QuarterTurn(benchmark::State& state) {
  ContextPtr image = filled(ContextPtr(od::ODQCreateXRGBBitmapContext(kWidth, kHeight)), 0x33);
  for (auto _ : state) {
    // Creating and releasing the result are part of the measured time.
    ContextPtr turned(od::createRotatedContext(image.get(), od::RGBColor{}, -90));
    benchmark::DoNotOptimize(turned.get());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_QuarterTurn);

// Arg 0: drawing (bilinear); 1: pixel mapping in 16.16; 2: pixel mapping, bilinear.
void BM_FreeRotation(benchmark::State& state) {
  ContextPtr image = filled(ContextPtr(od::ODQCreateXRGBBitmapContext(4000, 3000)), 0x47);
  for (auto _ : state) {
    // The two functions are given opposite signs for the 7-degree turn.
    ContextPtr turned(state.range(0) == 0
                          ? od::createRotatedContext(image.get(), od::RGBColor{}, 7)
                          : od::createRotatedContextByMapping(image.get(), nullptr, 1, od::RGBColor{}, state.range(0) == 2,
                                                              false, -7, nullptr));
    benchmark::DoNotOptimize(turned.get());
  }
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_FreeRotation)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Histograms(benchmark::State& state) {
  // Every pixel is identical, so this measures uniform input, not varied pictures.
  ContextPtr image = filled(ContextPtr(od::ODQCreateXRGBBitmapContext(kWidth, kHeight)), 0x5A);
  std::int32_t l[256], r[256], g[256], b[256];
  for (auto _ : state) {
    od::computeHistogramsOfContext(l, r, g, b, image.get(), 0, 0, 0, 0);
    benchmark::DoNotOptimize(l);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Histograms);

}  // namespace
