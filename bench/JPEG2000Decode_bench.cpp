// Opening a 6,000 × 4,000 RGB JPEG 2000 file, lossless (5/3) and lossy at 20:1 (9/7),
// both written once by opj_compress: the reader (codec glue and document) beside
// OpenJPEG's own opj_decompress with as many threads as the glue gives the codec. The
// tool's time includes its process start and the PPM it writes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Formats/Further/JPEG2000Reader.h"
#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

std::string benchFolder() { return (std::filesystem::temp_directory_path() / "od-j2k-bench").string(); }

/// The threads the codec glue asks OpenJPEG for.
int codecThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

/// A camera-like picture as a binary PPM, then the two JPEG 2000 files; the path of the
/// lossless one (index 0) or the 20:1 one (index 1), empty when opj_compress failed.
std::string sourcePath(int index) {
  static const std::vector<std::string> paths = [] {
    std::filesystem::create_directories(benchFolder());
    const std::string ppm = benchFolder() + "/source.ppm";
    if (std::FILE* f = std::fopen(ppm.c_str(), "wb")) {
      std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
      std::vector<unsigned char> row(std::size_t(kWidth) * 3);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          unsigned char* px = &row[std::size_t(x) * 3];
          px[0] = static_cast<unsigned char>(x / 8 + y / 16);
          px[1] = static_cast<unsigned char>(((x * y) >> 9) + (x % 13));
          px[2] = static_cast<unsigned char>(y / 5 + (x ^ y) % 31);
        }
        std::fwrite(row.data(), 1, row.size(), f);
      }
      std::fclose(f);
    }
    std::vector<std::string> out = {benchFolder() + "/lossless.jp2", benchFolder() + "/ratio20.jp2"};
    const std::string lossless = "opj_compress -i '" + ppm + "' -o '" + out[0] + "' >/dev/null";
    const std::string lossy = "opj_compress -i '" + ppm + "' -o '" + out[1] + "' -r 20 -I >/dev/null";
    if (std::system(lossless.c_str()) != 0) out[0].clear();
    if (std::system(lossy.c_str()) != 0) out[1].clear();
    return out;
  }();
  return paths[std::size_t(index)];
}

std::vector<od::UInt8> readAllBytes(const std::string& path) {
  std::vector<od::UInt8> bytes(std::filesystem::file_size(path));
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
  }
  return bytes;
}

void BM_ReadJPEG2000Image(benchmark::State& state) {
  const std::string path = sourcePath(int(state.range(0)));
  if (path.empty()) return state.SkipWithError("opj_compress failed");
  const std::vector<od::UInt8> file = readAllBytes(path);
  auto context = od::test::makeQuietContext();
  for (auto _ : state) {
    // The reader may rewrite its bytes, so it reads a fresh copy each time.
    std::vector<od::UInt8> bytes = file;
    auto document = od::ODDocumentData::create(context.get());
    if (!od::readJPEG2000Image(context.get(), document.get(), bytes.data(), od::SInt64(bytes.size()), path, 3,
                               nullptr, nullptr))
      state.SkipWithError("the reader failed");
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_OpjDecompress(benchmark::State& state) {
  const std::string path = sourcePath(int(state.range(0)));
  if (path.empty()) return state.SkipWithError("opj_compress failed");
  const std::string command = "opj_decompress -threads " + std::to_string(codecThreads()) + " -i '" + path +
                              "' -o '" + benchFolder() + "/decoded.ppm' >/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("opj_decompress failed");
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

}  // namespace

// Argument 0: lossless; 1: lossy at 20:1.
BENCHMARK(BM_ReadJPEG2000Image)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpjDecompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
