// The TIFF LZW coder on 8 MB of photo-like RGB rows (smooth gradients with noise) and on
// 8 MB of random bytes, written into a scratch file through its fork.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "Backend/Formats/TIFF/TIFFLZWCompressor.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/CarbonCore/Files.h"

namespace {

// 8,388,608 bytes, which is not a multiple of three, so the last RGB pixel is incomplete; the
// input is handled as plain bytes.
constexpr std::size_t kBytes = 8u << 20;

std::vector<std::uint8_t> photoRows() {
  std::vector<std::uint8_t> out(kBytes);
  std::mt19937 rng(3);
  // i / 3 is the pixel, so its three channels share one base value that rises by 1 every 16 pixels
  // and starts again after 4,096. Noise of 0 to 3 is added, and the cast wraps the top end: 255 +
  // 3 becomes 2.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::uint8_t((i / 3 % 4096) / 16 + rng() % 4);
  return out;
}

std::vector<std::uint8_t> randomBytes() {
  std::vector<std::uint8_t> out(kBytes);
  std::mt19937 rng(5);
  for (auto& b : out) b = std::uint8_t(rng());
  return out;
}

void compress(benchmark::State& state, const std::vector<std::uint8_t>& input) {
  const std::string path = (std::filesystem::temp_directory_path() / "od-bench-lzw.bin").string();
  std::ofstream(path, std::ios::binary).flush();
  od::FSRef ref;
  od::FSIORefNum fork = 0;
  od::FSPathMakeRef(reinterpret_cast<const od::UInt8*>(path.c_str()), &ref, nullptr);
  od::openDataFork(&ref, 3, &fork);
  std::vector<std::uint8_t> buffer(std::size_t(od::kLZWOutputBufferBytes));
  od::UInt32 written = 0;
  for (auto _ : state) {
    // Going back to the start makes each pass write over the last one; otherwise the file would
    // grow by a coded copy per iteration.
    od::FSSetForkPosition(fork, od::fsFromStart, 0);
    benchmark::DoNotOptimize(od::compressLZWToFork(nullptr, input.data(), buffer.data(), od::SInt64(input.size()),
                                                   fork, &written, 1, nullptr, nullptr));
  }
  od::closeFork(fork);
  std::filesystem::remove(path);
  // The rate counts input bytes, so the two inputs can be compared however well each one
  // compresses.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
  state.counters["ratio"] = double(written) / double(input.size());
}

void BM_LZWPhotoRows(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count; the
  // static input is generated only once.
  static const auto input = photoRows();
  compress(state, input);
}
BENCHMARK(BM_LZWPhotoRows)->Unit(benchmark::kMillisecond);

void BM_LZWRandomBytes(benchmark::State& state) {
  static const auto input = randomBytes();
  compress(state, input);
}
BENCHMARK(BM_LZWRandomBytes)->Unit(benchmark::kMillisecond);

}  // namespace
