// Premultiplying by alpha, the quarter turn and histograms over a 4,000 x 256 image.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/ImageOps/Histograms.h"
#include "Backend/Shared/ImageOps/ImageKernels.h"
#include "Backend/Utils/ODQContexts.h"

namespace {

constexpr std::size_t kWidth = 4000;
constexpr std::size_t kHeight = 256;

using ContextPtr = od::CGPtr<od::CGContext>;

ContextPtr filled(ContextPtr c, int value) {
  std::memset(od::CGBitmapContextGetData(c.get()), value,
              od::CGBitmapContextGetBytesPerRow(c.get()) * od::CGBitmapContextGetHeight(c.get()));
  return c;
}

void BM_PremultiplyByAlpha(benchmark::State& state) {
  const bool wide = state.range(0) == 64;
  ContextPtr image = filled(ContextPtr(wide ? od::ODQCreateRGB16BitmapContext(kWidth, kHeight, false)
                                            : od::ODQCreateXRGBBitmapContext(kWidth, kHeight)),
                            0x90);
  ContextPtr alpha = filled(ContextPtr(od::ODQCreateGrayBitmapContext(kWidth, kHeight, wide ? 16 : 8)), 0x40);
  for (auto _ : state) {
    od::premultiplyContextByAlpha(image.get(), alpha.get());
    od::unpremultiplyContextByAlpha(image.get(), alpha.get());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight * 2);
}
BENCHMARK(BM_PremultiplyByAlpha)->Arg(32)->Arg(64);

void BM_QuarterTurn(benchmark::State& state) {
  ContextPtr image = filled(ContextPtr(od::ODQCreateXRGBBitmapContext(kWidth, kHeight)), 0x33);
  for (auto _ : state) {
    ContextPtr turned(od::createQuarterTurnedContext(image.get(), true));
    benchmark::DoNotOptimize(turned.get());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_QuarterTurn);

void BM_Histograms(benchmark::State& state) {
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
