// The scan controller's block copy: a 600-dpi A4 colour page (4960 x 7016) arriving in
// 64 KiB blocks of whole rows, copied into the page's bitmap (8-bit RGB into xRGB, 16-bit
// RGB into RGBx 16), beside libvips adding the fourth band to the same page
// (vips_bandjoin_const1) into memory, on one thread and on its default threads.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Acquisition/ScanCopy.h"

namespace {

constexpr std::size_t kWidth = 4960, kHeight = 7016, kBlock = 64 * 1024;

std::vector<std::uint8_t> scannedRows(std::size_t bytesPerSample) {
  std::vector<std::uint8_t> rows(kWidth * kHeight * 3 * bytesPerSample);
  std::uint32_t v = 12345;
  for (std::uint8_t& b : rows) b = std::uint8_t((v = v * 1103515245u + 12345u) >> 16);
  return rows;
}

void copyBlocks(benchmark::State& state) {
  const std::size_t sample = std::size_t(state.range(0));  // bytes per sample: 1 or 2
  const std::vector<std::uint8_t> rows = scannedRows(sample);
  const std::size_t sourceRow = kWidth * 3 * sample, pageRow = kWidth * 4 * sample;
  std::vector<std::uint8_t> page(pageRow * kHeight, 0xFF);
  const std::size_t rowsPerBlock = kBlock / sourceRow;
  // The block's bytes are copied out of the scanner's buffer once (the notification's
  // data), then into the page.
  std::vector<std::uint8_t> block(rowsPerBlock * sourceRow);
  const od::ScanPage p{page.data(), pageRow, kWidth, kHeight, sample * 8, sample * 32};
  for (auto _ : state) {
    for (std::size_t y = 0; y < kHeight; y += rowsPerBlock) {
      const std::size_t n = std::min(rowsPerBlock, kHeight - y);
      std::copy_n(rows.data() + y * sourceRow, n * sourceRow, block.data());
      od::copyScanBlock(p, {block.data(), n * sourceRow, n, kWidth, y, sourceRow}, false);
    }
    benchmark::DoNotOptimize(page.data());
  }
}

void bandjoinVips(benchmark::State& state) {
  const std::size_t sample = std::size_t(state.range(0));
  const int threads = int(state.range(1));
  std::vector<std::uint8_t> rows = scannedRows(sample);
  vips_concurrency_set(threads);
  VipsImage* in = vips_image_new_from_memory(rows.data(), rows.size(), int(kWidth), int(kHeight), 3,
                                             sample == 2 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
  for (auto _ : state) {
    VipsImage* out = nullptr;
    if (vips_bandjoin_const1(in, &out, sample == 2 ? 65535.0 : 255.0, nullptr) != 0) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    std::size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    if (size != kWidth * kHeight * 4 * sample) state.SkipWithError("unexpected size");
    g_free(pixels);
    g_object_unref(out);
  }
  g_object_unref(in);
  vips_concurrency_set(0);
}

[[maybe_unused]] const bool kRegistered = [] {
  if (VIPS_INIT("od_bench_ScanCopy") != 0) std::abort();
  vips_cache_set_max(0);
  for (int sample : {1, 2}) {
    const std::string bits = sample == 1 ? "8bit" : "16bit";
    benchmark::RegisterBenchmark(("BM_ScanCopy/" + bits + "/blocks").c_str(), copyBlocks)
        ->Arg(sample)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (int threads : {1, 0})
      benchmark::RegisterBenchmark(
          ("BM_ScanCopy/" + bits + "/libvips_bandjoin_const1/" + (threads ? "1thread" : "default")).c_str(),
          bandjoinVips)
          ->Args({sample, threads})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  }
  return true;
}();

}  // namespace
