// Decoding into a caller's rows: the libjpeg road (against libturbojpeg's own decode into
// one buffer as the reference) and the own lossless codec, both ways.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"

namespace {

using od::UInt8;

// Times decodes and a lossless encode of one generated picture. The decode benchmarks get their
// input from encoded(), which compresses the picture to a temporary file and reads it back before
// timing starts; the loop then decodes those bytes from memory into one reused buffer. The turbo
// reference takes the same coding and buffer layout as the full-size baseline decode, so those two
// times belong side by side. The encode benchmark writes its file inside the timed loop.
constexpr int kWidth = 2048, kHeight = 1536;

std::vector<UInt8> picture() {
  std::vector<UInt8> xrgb(std::size_t(kWidth) * kHeight * 4);
  // The vector starts zeroed, so the unused first byte of each pixel stays 0. The others wrap at
  // 256: x = 300, y = 10 gives 310 - 256 = 54, 3000 >> 7 = 23 and 30 + 54 = 84.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      UInt8* p = &xrgb[(std::size_t(y) * kWidth + x) * 4];
      p[1] = UInt8(x + y);
      p[2] = UInt8((x * y) >> 7);
      p[3] = UInt8(y * 3 + (x % 7) * 9);
    }
  return xrgb;
}

std::vector<UInt8> encoded(int coding) {
  const auto xrgb = picture();
  std::vector<UInt8> row(std::size_t(kWidth) * 4);
  const std::string path = (std::filesystem::temp_directory_path() / "od-jpeg-bench.jpg").string();
  od::compressPixelsToJPEGFile(path.c_str(), xrgb.data(), 3, 32, std::size_t(kWidth) * 4, kWidth, kHeight, 90, coding,
                               row.data(), nullptr, 72, 72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                               0, nullptr, 2, 1);
  std::vector<UInt8> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    // An int keeps the data byte 0xFF, which starts every JPEG marker, distinct from EOF; in a
    // signed char the loop could end at the first byte.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(UInt8(c));
    std::fclose(f);
  }
  std::filesystem::remove(path);
  return bytes;
}

void decodeIntoRows(benchmark::State& state, int coding, int scale) {
  const auto jpeg = encoded(coding);
  // Sized for the full picture at any scale, and zero-filled here so that allocation and first
  // touch stay out of the timing.
  std::vector<UInt8> rows(std::size_t(kWidth) * 4 * kHeight);
  for (auto _ : state)
    benchmark::DoNotOptimize(od::decodeJPEGStreamToRows(jpeg.data(), jpeg.size(), rows.data(), std::size_t(kWidth) * 4,
                                                        kHeight, scale, 3, nullptr, nullptr, 0, 0, nullptr));
  // Counts source pixels, 3,145,728 a pass, even at scale 8, where an eighth of each side is just
  // 256 x 192.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_DecodeBaselineFloat(benchmark::State& state) { decodeIntoRows(state, 0, 1); }
void BM_DecodeBaselineEighth(benchmark::State& state) { decodeIntoRows(state, 0, 8); }
void BM_DecodeLossless(benchmark::State& state) { decodeIntoRows(state, 2, 1); }

void BM_ReferenceTurboDecode(benchmark::State& state) {
  const auto jpeg = encoded(0);
  std::vector<UInt8> rows(std::size_t(kWidth) * 4 * kHeight);
  tjhandle handle = tjInitDecompress();
  for (auto _ : state)
    benchmark::DoNotOptimize(tjDecompress2(handle, jpeg.data(), jpeg.size(), rows.data(), kWidth, kWidth * 4, kHeight,
                                           TJPF_XRGB, TJFLAG_ACCURATEDCT));
  tjDestroy(handle);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_EncodeLossless(benchmark::State& state) {
  const auto xrgb = picture();
  std::vector<UInt8> row(std::size_t(kWidth) * 4);
  const std::string path = (std::filesystem::temp_directory_path() / "od-jpeg-bench-out.jpg").string();
  for (auto _ : state)
    benchmark::DoNotOptimize(od::compressPixelsToJPEGFile(
        path.c_str(), xrgb.data(), 3, 32, std::size_t(kWidth) * 4, kWidth, kHeight, 90, 2, row.data(), nullptr, 72,
        72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 2, 1));
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

}  // namespace

BENCHMARK(BM_DecodeBaselineFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBaselineEighth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceTurboDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLossless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLossless)->Unit(benchmark::kMillisecond);
