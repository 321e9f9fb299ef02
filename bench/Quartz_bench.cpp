// Converting and drawing a 24-megapixel xRGB context, and premultiplication.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

// Both are std::size_t, so the products below are computed in 64 bits on a 64-bit platform: kW *
// kH * 4 is 96,000,000 bytes.
constexpr std::size_t kW = 6000, kH = 4000;  // 24 megapixels

CGPtr<CGContext> source() {
  CGPtr<CGContext> c(ODQCreateXRGBBitmapContext(kW, kH));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  // Fills the buffer with a repeatable pattern, the fourth byte of each pixel included, taking
  // rows as 24,000 bytes with no gap between them. The product is not cut to 32 bits; the cast
  // keeps bits 13 to 20, so i = 1 gives 324027, stored as 187.
  for (std::size_t i = 0; i < kW * kH * 4; ++i) p[i] = std::uint8_t(i * 2654435761u >> 13);
  return c;
}

// Setup stays outside the timed loop, so only the banded draw is measured. src is declared before
// img and therefore released after it.
void drawInto(benchmark::State& state, CGContextRef (*make)(std::size_t, std::size_t), double scale,
              CGInterpolationQuality q) {
  auto src = source();
  CGPtr<CGImage> img(ODQCreateImageSharingContextPixels(src.get(), nullptr, kCGRenderingIntentDefault));
  const auto w = std::size_t(kW * scale), h = std::size_t(kH * scale);
  CGPtr<CGContext> dst(make(w, h));
  CGContextSetInterpolationQuality(dst.get(), q);
  for (auto _ : state) {
    ODQDrawImageInBands(dst.get(), img.get(), ODQGetBitmapContextBounds(dst.get()));
    benchmark::ClobberMemory();
  }
  // Counts source pixels per iteration, whatever the scale: a half-size draw writes 3,000 x 2,000
  // pixels but still counts as 24 MP.
  state.counters["MP/s"] =
      benchmark::Counter(double(kW * kH) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Fixes the depth at 8 so that the signature matches the two-argument make pointer of drawInto.
CGContextRef grey8(std::size_t w, std::size_t h) { return ODQCreateGrayBitmapContext(w, h, 8); }

void BM_DrawXRGBIntoARGB(benchmark::State& s) { drawInto(s, ODQCreateARGBBitmapContext, 1, kCGInterpolationDefault); }
void BM_DrawXRGBIntoGrey8(benchmark::State& s) { drawInto(s, grey8, 1, kCGInterpolationDefault); }
void BM_DrawXRGBHalfSizeBilinear(benchmark::State& s) {
  drawInto(s, ODQCreateXRGBBitmapContext, 0.5, kCGInterpolationDefault);
}
void BM_DrawXRGBHalfSizeLanczos(benchmark::State& s) {
  drawInto(s, ODQCreateXRGBBitmapContext, 0.5, kCGInterpolationHigh);
}

void BM_PremultiplyUnpremultiply(benchmark::State& state) {
  auto src = source();
  CGPtr<CGContext> argb(ODQDuplicateBitmapContextAsARGB(src.get()));
  const bool premultiply = state.range(0) != 0;
  // Works in place on one context that is not refilled, so each pass after the first starts from
  // the previous pass's result.
  for (auto _ : state) {
    if (premultiply)
      ODQPremultiplyBitmapContext(argb.get());
    else
      ODQUnpremultiplyBitmapContext(argb.get(), false);
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] =
      benchmark::Counter(double(kW * kH) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_DrawXRGBIntoARGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawXRGBIntoGrey8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawXRGBHalfSizeBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawXRGBHalfSizeLanczos)->Unit(benchmark::kMillisecond);
// Argument 1 times premultiplication, 0 the reverse; each run builds its own context.
BENCHMARK(BM_PremultiplyUnpremultiply)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace od
