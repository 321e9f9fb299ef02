// The lossless turn of a 24-megapixel JPEG: the library layer in memory and file to file,
// beside jpegtran -rotate 90 on the same file (the command includes its process start).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"

namespace {

using od::UInt8;

constexpr int kWidth = 6000, kHeight = 4000;

// The name is fixed, so the source picture, both turned outputs and later runs share one folder.
// sourcePath creates it, so that call must come before anything is written here.
std::string folder() { return (std::filesystem::temp_directory_path() / "od-turn-bench").string(); }

/// A camera-like picture written once as a 4:2:0 JPEG of quality 90.
const std::string& sourcePath() {
  // The function-local static runs the lambda on the first call only; later calls just return the
  // path.
  static const std::string path = [] {
    std::filesystem::create_directories(folder());
    const std::string p = folder() + "/source.jpg";
    // Four bytes per pixel, 96,000,000 in all. The vector starts zeroed and the loop writes bytes
    // 1 to 3, so byte 0 of each pixel stays 0.
    std::vector<UInt8> xrgb(std::size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        UInt8* px = &xrgb[(std::size_t(y) * kWidth + x) * 4];
        // The sums run past 255 and wrap, which gives repeating ramps: at x = 5999, y = 3999 it is
        // 749 + 249 = 998, stored as 230.
        px[1] = UInt8(x / 8 + y / 16);
        // The largest product, 5999 * 3999 = 23,990,001, still fits an int.
        px[2] = UInt8(((x * y) >> 9) + (x % 13));
        px[3] = UInt8(y / 5 + (x ^ y) % 31);
      }
    std::vector<UInt8> row(std::size_t(kWidth) * 4);
    od::compressPixelsToJPEGFile(p.c_str(), xrgb.data(), 3, 32, std::size_t(kWidth) * 4, kWidth, kHeight, 90, 0,
                                 row.data(), nullptr, 72, 72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                 0, 0, nullptr, 2, 1);
    return p;
  }();
  return path;
}

std::vector<UInt8> readAll(const std::string& path) {
  std::vector<UInt8> bytes(std::filesystem::file_size(path));
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
  }
  return bytes;
}

void BM_TurnInMemory(benchmark::State& state) {
  const auto jpeg = readAll(sourcePath());
  // Allocated once before the loop, so neither this nor reading the source is timed.
  std::vector<UInt8> output(2 * jpeg.size() + 2048576);
  for (auto _ : state) {
    // The call takes the address of length, so the full capacity is set again before each turn.
    std::size_t length = output.size();
    benchmark::DoNotOptimize(od::transformJPEGStreamLossless(jpeg.data(), jpeg.size(), output.data(), &length, 90));
  }
  // Items are pixels: 24,000,000 per pass, so the reported rate is pixels per second.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_TurnFileToFile(benchmark::State& state) {
  const std::string out = folder() + "/ours.jpg";
  for (auto _ : state) benchmark::DoNotOptimize(od::transformJPEGFileToFile(sourcePath().c_str(), out.c_str(), 90));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_JpegtranRotate90(benchmark::State& state) {
  const std::string command = "jpegtran -copy all -rotate 90 -outfile " + folder() + "/jpegtran.jpg " + sourcePath();
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

}  // namespace

BENCHMARK(BM_TurnInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnFileToFile)->Unit(benchmark::kMillisecond);
// jpegtran works in a child process, whose CPU time is not counted in this one; only wall-clock
// time shows its cost.
BENCHMARK(BM_JpegtranRotate90)->Unit(benchmark::kMillisecond)->UseRealTime();
