// Developing a 24-megapixel camera raw file: the in-process raw engine (LibRaw) from the
// file and from its bytes in memory, beside LibRaw's own dcraw_emu with the same options
// (8 bits, the default interpolation and white balance), whose time includes its
// process start and the PPM it writes to a null sink. Then the user's road: the program's
// process writing the 16-bit development as TIFF beside dcraw_emu -6 -T (the closing
// figures of both, which the engine-alone figures understate). The DNG, a 12-bit RGGB
// mosaic, is written once by tifffile.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"
#include "Platform/ImageIO/RawImageReading.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

std::string benchFolder() { return (std::filesystem::temp_directory_path() / "od-raw-bench").string(); }

constexpr const char* kDNGScript = R"PY(
import sys, numpy as np, tifffile
out, W, H = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = np.random.default_rng(4)
y, x = np.mgrid[0:H, 0:W]
cfa = (200 + (x * 3000 // W) + (y * 2000 // H) + rng.integers(0, 300, (H, W))).astype(np.uint16)
tags = [
    (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True), (50706, 'B', 4, (1, 4, 0, 0), True),
    (50708, 's', 0, "Bench Cam", True), (50717, 'I', 1, 4095, True), (50714, 'H', 1, 200, True),
    (50721, '2i', 9, (10000, 10000, -2000, 10000, -1000, 10000, -3000, 10000, 12000, 10000, 1000, 10000,
                      -500, 10000, 1000, 10000, 8000, 10000), True),
    (50728, '2I', 3, (5, 10, 10, 10, 7, 10), True), (50778, 'H', 1, 21, True),
    (271, 's', 0, "Bench", True), (272, 's', 0, "Cam", True),
]
with tifffile.TiffWriter(out) as tw:
    tw.write(cfa, photometric=32803, compression=None, extratags=tags, subfiletype=0, metadata=None)
)PY";

/// The DNG, written on first use; empty when tifffile could not write it.
const std::string& dngPath() {
  static const std::string path = [] {
    std::filesystem::create_directories(benchFolder());
    const std::string p = benchFolder() + "/bench.dng";
    const std::string script = benchFolder() + "/make-dng.py";
    if (std::FILE* f = std::fopen(script.c_str(), "w")) {
      std::fputs(kDNGScript, f);
      std::fclose(f);
    }
    const std::string command = "/usr/bin/python3 '" + script + "' '" + p + "' " + std::to_string(kWidth) + " " +
                                std::to_string(kHeight);
    return std::system(command.c_str()) == 0 ? p : std::string();
  }();
  return path;
}

std::vector<std::uint8_t> readAllBytes(const std::string& path) {
  std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
  }
  return bytes;
}

void developOnce(benchmark::State& state, const std::uint8_t* bytes, std::int64_t length, const std::string& path) {
  od::ImageIOReadResult result;
  const int error = od::readRawImageWithLibRaw(bytes, length, path, od::RawDevelopOptions{}, &result);
  if (error != 0 || result.width * result.height < std::int64_t(kWidth - 16) * (kHeight - 16))
    state.SkipWithError("the raw engine did not develop the file");
  if (result.context) od::CGContextRelease(result.context);
}

void BM_RawEngineFromFile(benchmark::State& state) {
  if (dngPath().empty()) return state.SkipWithError("tifffile could not write the DNG");
  for (auto _ : state) developOnce(state, nullptr, 0, dngPath());
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_RawEngineFromMemory(benchmark::State& state) {
  if (dngPath().empty()) return state.SkipWithError("tifffile could not write the DNG");
  const std::vector<std::uint8_t> bytes = readAllBytes(dngPath());
  for (auto _ : state) developOnce(state, bytes.data(), std::int64_t(bytes.size()), dngPath());
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_DcrawEmu(benchmark::State& state) {
  if (dngPath().empty()) return state.SkipWithError("tifffile could not write the DNG");
  const std::string command = "dcraw_emu -Z - '" + dngPath() + "' >/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("dcraw_emu failed");
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The road a user takes: the program's process developing the DNG at 16 bits (its default)
// into a TIFF, beside dcraw_emu -6 -T writing its own TIFF of the same development (the
// two files hold the same samples). Both figures include the process start and the write.
void BM_OrdalithDNGToTIFF(benchmark::State& state) {
  if (dngPath().empty()) return state.SkipWithError("tifffile could not write the DNG");
  const std::string command = std::string("'") + OD_ORDALITH_PROGRAM + "' -convert '" + dngPath() +
                              "' -format TIF -to '" + benchFolder() + "/ordalith.tif' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("ordalith failed");
  std::filesystem::remove(benchFolder() + "/ordalith.tif");
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_DcrawEmuSixteenBitTIFF(benchmark::State& state) {
  if (dngPath().empty()) return state.SkipWithError("tifffile could not write the DNG");
  const std::string peer = benchFolder() + "/peer.dng";
  std::filesystem::copy_file(dngPath(), peer, std::filesystem::copy_options::overwrite_existing);
  const std::string command = "dcraw_emu -6 -T '" + peer + "' >/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("dcraw_emu failed");
  std::filesystem::remove(peer);
  std::filesystem::remove(peer + ".tiff");
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

}  // namespace

BENCHMARK(BM_RawEngineFromFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawEngineFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DcrawEmu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OrdalithDNGToTIFF)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DcrawEmuSixteenBitTIFF)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
