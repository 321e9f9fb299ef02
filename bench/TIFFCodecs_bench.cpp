// The CCITT T.6 row decoder on a text-like A4 page at 300 dpi, and inflateSampleRows on a
// large 48-bit RGB block with predictor 2 into a 32-bit world.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "Backend/Formats/TIFF/CCITTCodec.h"
#include "Backend/Formats/TIFF/DeflateRows.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/CarbonCore/Files.h"

namespace {

constexpr od::SInt32 kPageWidth = 2480, kPageHeight = 3508;
// Rows are rounded up to whole bytes. Here 2,480 pixels fill exactly 310 bytes, so a page takes
// 310 x 3,508 = 1,087,480 bytes.
constexpr od::SInt64 kPageRowBytes = (kPageWidth + 7) / 8;

/// Lines of "text": short black runs in bands of rows, white margins and gaps.
std::vector<std::uint8_t> makePage() {
  // The page starts zeroed, which is white; a set bit is a black pixel.
  std::vector<std::uint8_t> page(std::size_t(kPageRowBytes * kPageHeight));
  // The fixed seed and the plain use of the generator's output, without a distribution class, give
  // the same page on every run and with every standard library.
  std::mt19937 rng(7);
  for (od::SInt32 y = 150; y < kPageHeight - 150; ++y) {
    // Bands of 25 rows alternate: rows 150 to 174 carry text, rows 175 to 199 stay blank, and so
    // on.
    if ((y / 25) % 2) continue;
    for (od::SInt32 x = 150; x < kPageWidth - 150;) {
      // White gaps are 2 to 13 pixels wide and black runs 1 to 5.
      const od::SInt32 white = 2 + od::SInt32(rng() % 12), black = 1 + od::SInt32(rng() % 5);
      x += white;
      // The gap may already have carried x past the right margin, so the limit is tested again for
      // each pixel. The leftmost pixel is the highest bit of its byte: x = 157 sets 0x04 in byte
      // 19 of the row.
      for (od::SInt32 i = 0; i < black && x < kPageWidth - 150; ++i, ++x)
        page[std::size_t(y * kPageRowBytes + x / 8)] |= std::uint8_t(0x80 >> (x % 8));
    }
  }
  return page;
}

// The page is encoded once, on first use, and kept. The encoder is given an open fork to write to,
// so the coded bytes take a detour through a temporary file.
const std::vector<std::uint8_t>& g4Page() {
  static const std::vector<std::uint8_t> coded = [] {
    const std::vector<std::uint8_t> page = makePage();
    const std::string path = (std::filesystem::temp_directory_path() / "od-bench-g4.bin").string();
    // Creates the file empty, or empties an old one, because a file reference can only be made for
    // a file that exists.
    std::ofstream(path, std::ios::binary).flush();
    od::FSRef ref;
    od::FSIORefNum fork = 0;
    od::FSPathMakeRef(reinterpret_cast<const od::UInt8*>(path.c_str()), &ref, nullptr);
    od::openDataFork(&ref, 3, &fork);
    std::vector<std::uint8_t> buffer(1 << 16);
    od::UInt32 written = 0;
    od::encodeG4Rows(nullptr, page.data(), buffer.data(), od::SInt64(buffer.size()), kPageRowBytes, kPageWidth,
                     kPageHeight, fork, &written, true, 1);
    // The fork is closed before the file is read back and removed.
    od::closeFork(fork);
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(path);
    return bytes;
  }();
  return coded;
}

void BM_DecodeG4Page(benchmark::State& state) {
  const std::vector<std::uint8_t>& coded = g4Page();
  od::FaxCodeTreeSet trees;
  trees.build(od::kFaxTreesG4);
  std::vector<std::uint8_t> out(std::size_t(kPageRowBytes * kPageHeight));
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0);
    // The input length is given in bits, hence the factor of 8, applied after widening to 64 bits.
    const bool ok = od::decodeG4Rows(trees.white, trees.black, trees.mode, trees.uncompressed, coded.data(),
                                     od::SInt64(coded.size()) * 8, out.data(), kPageHeight, kPageWidth,
                                     kPageRowBytes, 1, 1, false, nullptr, 0, kPageHeight, nullptr);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(kPageWidth) * kPageHeight);
  state.counters["coded_bytes"] = double(coded.size());
}
BENCHMARK(BM_DecodeG4Page)->Unit(benchmark::kMillisecond);

void BM_InflateRGB48Predictor(benchmark::State& state) {
  constexpr od::SInt32 width = 2000, height = 2000;
  static const std::vector<std::uint8_t> coded = [] {
    std::vector<std::uint8_t> raw(std::size_t(width) * height * 6);
    std::mt19937 rng(3);
    // Only the second byte of each pair is filled. Read high byte first, every sample is a
    // difference of 0 to 15, and summing one channel along a row of 2,000 pixels gives at most
    // 30,000, which fits in 16 bits.
    for (std::size_t i = 0; i < raw.size(); i += 2) raw[i + 1] = std::uint8_t(rng() % 16);  // small differences
    // compressBound gives the worst-case size for the buffer. compress then replaces length with
    // the size really used, and the vector is cut to it.
    uLongf length = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> out(length);
    compress(out.data(), &length, raw.data(), uLong(raw.size()));
    out.resize(length);
    return out;
  }();
  std::vector<std::uint8_t> world(std::size_t(width) * height * 4);
  for (auto _ : state) {
    // Six bytes per pixel come in and four go out, so an output row is width * 4 = 8,000 bytes.
    const bool ok = od::inflateSampleRows(coded.data(), world.data(), od::SInt64(coded.size()), 48, width, height,
                                          width * 4, 32, false, 2, true, 3, 1, true);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}
BENCHMARK(BM_InflateRGB48Predictor)->Unit(benchmark::kMillisecond);

}  // namespace
