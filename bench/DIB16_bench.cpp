// The 16-bit bitmap decoder (every 16-bit BMP's, the metafiles' bitmaps' and the handheld
// formats' RGB565 pictures) on a 6,000 x 4,000 5-6-5 picture, beside libswscale turning the
// same rows from RGB565LE into RGB24, and beside the BMP reader's former per-pixel path it
// replaced. Goal: within 1.2 x of swscale, and no slower than the former path.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

#include "Backend/Formats/Raster/DIB16Rows.h"
#include "bench/PhotoPixels.h"

namespace {

using od::SInt64;
using od::UInt8;

constexpr int kWidth = 6000, kHeight = 4000;
constexpr SInt64 kStride = (kWidth * 2 + 3) / 4 * 4;

/// The picture's rows as a 16-bit 5-6-5 bitmap stores them.
const std::vector<UInt8>& rows565() {
  static const std::vector<UInt8> rows = [] {
    const std::vector<UInt8> xrgb = od::bench::photoLikeXRGB(kWidth, kHeight);
    std::vector<UInt8> out(std::size_t(kStride) * kHeight, 0);
    for (SInt64 y = 0; y < kHeight; ++y)
      for (SInt64 x = 0; x < kWidth; ++x) {
        const UInt8* p = xrgb.data() + 4 * (y * kWidth + x);
        const unsigned v = unsigned(p[1] >> 3) << 11 | unsigned(p[2] >> 2) << 5 | unsigned(p[3] >> 3);
        out[std::size_t(y * kStride + 2 * x)] = UInt8(v), out[std::size_t(y * kStride + 2 * x + 1)] = UInt8(v >> 8);
      }
    return out;
  }();
  return rows;
}

void BM_Decode16BitDIBRows(benchmark::State& state) {
  const std::vector<UInt8>& rows = rows565();
  std::vector<UInt8> out(std::size_t(kWidth) * 4 * kHeight);
  for (auto _ : state) {
    od::decode16BitDIBRows(nullptr, rows.data(), SInt64(rows.size()), out.data(), kWidth, kHeight, 0, 4 * kWidth, 16, 3);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

/// The BMP reader's 16-bit road before this decoder: a bounds test and a layout switch
/// for every pixel.
void formerBMPRows(const UInt8* p, SInt64 n, SInt64 stride, bool rgb565, UInt8* pixels, SInt64 width, SInt64 height,
                   SInt64 rowBytes) {
  const auto widen5 = [](unsigned v) { return UInt8((v & 31) << 3 | (v & 31) >> 2); };
  for (SInt64 r = 0; r < height; ++r) {
    const SInt64 rowStart = r * stride;
    UInt8* d = pixels + (height - 1 - r) * rowBytes;
    for (SInt64 x = 0; x < width; ++x, d += 4) {
      const SInt64 at = rowStart + 2 * x;
      if (at < 0 || at + 2 > n) {
        std::memset(d, 0, 4);
        continue;
      }
      const unsigned v = unsigned(p[at] | p[at + 1] << 8);
      if (!rgb565)
        d[0] = 0, d[1] = widen5(v >> 10), d[2] = widen5(v >> 5), d[3] = widen5(v);
      else
        d[0] = 0, d[1] = widen5(v >> 11), d[2] = widen5(v >> 6), d[3] = widen5(v);
    }
  }
}

void BM_FormerBMPPath(benchmark::State& state) {
  const std::vector<UInt8>& rows = rows565();
  std::vector<UInt8> out(std::size_t(kWidth) * 4 * kHeight);
  for (auto _ : state) {
    formerBMPRows(rows.data(), SInt64(rows.size()), kStride, true, out.data(), kWidth, kHeight, 4 * kWidth);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_SwsScaleRGB565ToRGB24(benchmark::State& state) {
  const std::vector<UInt8>& rows = rows565();
  std::vector<UInt8> out(std::size_t(kWidth) * 3 * kHeight);
  SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGB565LE, kWidth, kHeight, AV_PIX_FMT_RGB24, SWS_POINT,
                                   nullptr, nullptr, nullptr);
  if (!sws) {
    state.SkipWithError("no swscale context");
    return;
  }
  const UInt8* source[] = {rows.data()};
  const int sourceStride[] = {int(kStride)};
  UInt8* destination[] = {out.data()};
  const int destinationStride[] = {3 * kWidth};
  for (auto _ : state) {
    sws_scale(sws, source, sourceStride, 0, kHeight, destination, destinationStride);
    benchmark::DoNotOptimize(out.data());
  }
  sws_freeContext(sws);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_Decode16BitDIBRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormerBMPPath)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwsScaleRGB565ToRGB24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
