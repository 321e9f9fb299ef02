// Row unpacking and grey detection over a 4,000-pixel-wide image.
#include <benchmark/benchmark.h>

#include <vector>

#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/RawPixels.h"

namespace {

constexpr od::SInt64 kWidth = 4000;
constexpr od::SInt64 kHeight = 256;

void BM_UnpackRowToXRGB(benchmark::State& state) {
  const od::SInt64 bits = state.range(0);
  od::RGBColor palette[256] = {};
  // The factor 257 spreads 0..255 over the full 16-bit range (255 * 257 = 65535); the smaller
  // factors keep the three channels different.
  for (int i = 0; i < 256; ++i) palette[i] = {od::UInt16(i * 257), od::UInt16(i * 129), od::UInt16(i * 65)};
  // Multiplying before dividing keeps depths below 8 bits from rounding to zero: 4000 * 1 / 8
  // gives 500 bytes, and 32 bits gives 16,000.
  std::vector<od::UInt8> source(size_t(kWidth * bits / 8), 0x5A);
  std::vector<od::UInt8> destination(size_t(kWidth * 4));
  for (auto _ : state) {
    od::unpackRowToXRGB(bits, palette, source.data(), destination.data(), od::SInt64(source.size()), true, 3, kWidth);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth);
}
BENCHMARK(BM_UnpackRowToXRGB)->Arg(1)->Arg(8)->Arg(16)->Arg(32);

void BM_CreateGrayReducedBitmap(benchmark::State& state) {
  // Equal bytes make every pixel grey, so no pixel gives a reason to reject the image.
  std::vector<od::UInt8> pixels(size_t(kWidth * 4 * kHeight), 0x80);
  for (auto _ : state) {
    od::ReducedBitmap* grey = od::createGrayReducedBitmap({pixels.data(), kWidth, kHeight, kWidth * 4, 32});
    benchmark::DoNotOptimize(grey);
    // Freed inside the loop, so the measured time covers disposal as well as creation.
    od::disposeReducedBitmap(&grey);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CreateGrayReducedBitmap);

void BM_FillPixelRect(benchmark::State& state) {
  const od::SInt64 bits = state.range(0);
  const od::SInt64 rowBytes = od::computeODGWorldRowBytes(kWidth, bits);
  std::vector<od::UInt8> buffer(size_t(rowBytes * kHeight));
  for (auto _ : state) {
    // Starting one pixel in puts the left edge inside a byte at 1 and 4 bits.
    od::fillPixelRect(bits, 1, 1, kWidth - 2, kHeight - 2, kWidth, kHeight, buffer.data(), rowBytes, 0x12345678);
    benchmark::DoNotOptimize(buffer.data());
  }
  // Counts only the inset rectangle, 3998 * 254 = 1,015,492 pixels per pass.
  state.SetItemsProcessed(state.iterations() * (kWidth - 2) * (kHeight - 2));
}
BENCHMARK(BM_FillPixelRect)->Arg(1)->Arg(4)->Arg(16)->Arg(32);

}  // namespace
