// Row mirroring, layer compositing, display adjustments and flood fills over a
// 2,000 x 1,500 image.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/Editing/FloodFill.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Utils/ODQContexts.h"

namespace {

// Times three pixel operations on synthetic 2,000 x 1,500 images held in memory. Each benchmark
// allocates its images before the loop and reuses them, and the registered arguments select pixel
// depth, brightness or fill pattern. Every round counts 3,000,000 pixels, which makes the rates
// comparable across depths.
constexpr std::size_t kWidth = 2000;
constexpr std::size_t kHeight = 1500;

void BM_MirrorPixelRows(benchmark::State& state) {
  const int bits = int(state.range(0));
  // Rows are rounded up to whole 4-byte words: at 1 bit per pixel, (2000 + 31) / 32 * 4 gives 252
  // bytes although 250 would hold the pixels.
  const std::size_t rowBytes = (kWidth * std::size_t(bits) + 31) / 32 * 4;
  std::vector<std::uint8_t> pixels(rowBytes * kHeight, 0x5A);
  for (auto _ : state) {
    // Works in place, so each round mirrors the result of the one before; the amount of work stays
    // the same.
    od::mirrorPixelRows(pixels.data(), rowBytes, kWidth, kHeight, bits);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth * kHeight));
}
BENCHMARK(BM_MirrorPixelRows)->Arg(1)->Arg(8)->Arg(32)->Arg(64);

// Makes a 32-bit RGB layer, with an 8-bit gray alpha on request. The compositing benchmark stacks
// one of each kind, so both cases are in its time.
std::shared_ptr<od::ODBitmapLayer> layer(bool withAlpha) {
  auto l = std::make_shared<od::ODBitmapLayer>();
  od::CGPtr<od::CGContext> image(od::ODQCreateBitmapContextForColorModel(kWidth, kHeight, 32, od::kODQModelRGB, false));
  l->setImageContext(image.get());
  if (withAlpha) {
    od::CGPtr<od::CGContext> alpha(od::ODQCreateGrayBitmapContext(kWidth, kHeight, 8));
    l->setImageAlphaContext(alpha.get());
  }
  return l;
}

void BM_CompositeTwoLayers(benchmark::State& state) {
  const od::ODLayerList layers{layer(true), layer(false)};
  od::CGPtr<od::CGContext> target(od::ODQCreateBitmapContextForColorModel(kWidth, kHeight, 32, od::kODQModelRGB, false));
  od::PendingAdjustments adjust;
  // The same composite is timed under two brightness settings, 100 and 120.
  adjust.brightness = state.range(0);
  for (auto _ : state)
    od::fillAndCompositeLayers(nullptr, target.get(), od::RGBColor{}, nullptr, layers, true,
                               od::CGRectMake(0, 0, kWidth, kHeight), 0, &adjust);
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth * kHeight));
}
BENCHMARK(BM_CompositeTwoLayers)->Arg(100)->Arg(120);

// A fill of the whole image at 8 and 32 bits per pixel, plain (every row one run) and
// through a comb of one-pixel walls (a pending run per tooth).
void BM_FloodFill(benchmark::State& state) {
  const int bits = int(state.range(0));
  const bool comb = state.range(1) != 0;
  const std::size_t rowBytes = kWidth * std::size_t(bits / 8);
  // The mask holds one bit per pixel, again in 4-byte words: 252 bytes a row.
  const std::size_t maskRowBytes = (kWidth + 31) / 32 * 4;
  std::vector<std::uint8_t> pixels(rowBytes * kHeight, 0), mask(maskRowBytes * kHeight);
  // Walls stand in the odd columns, 1,000 of them, and stop short of the last row, which joins the
  // gaps into one region that a single fill can reach. The byte set makes a wall pixel differ from
  // 0 and from 1, the two fill colours, at both depths.
  if (comb)
    for (std::size_t y = 0; y + 1 < kHeight; ++y)
      for (std::size_t x = 1; x < kWidth; x += 2) pixels[y * rowBytes + x * std::size_t(bits / 8) + (bits == 8 ? 0 : 1)] = 200;
  // The buffer starts as zeros, so the first round passes 0 and 1 as its two colours, the second 1
  // and 0.
  std::uint64_t colour = 1;
  for (auto _ : state) {
    // Marks of the previous round must not carry over; the clearing is inside the timed loop.
    std::fill(mask.begin(), mask.end(), 0);
    // Alternate the colour so that every round fills again.
    od::floodFillWithColor(pixels.data(), rowBytes, kWidth, kHeight, bits, colour ^ 1, colour, 0, 0, kHeight - 1,
                           mask.data(), maskRowBytes, false);
    colour ^= 1;
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth * kHeight));
}
BENCHMARK(BM_FloodFill)->Args({8, 0})->Args({8, 1})->Args({32, 0})->Args({32, 1});

}  // namespace
