// A 24-megapixel photo-like JPEG (4:2:0, quality 90, made here) read into a document by
// readJPEGImage at full size and as previews at 1/2, 1/4 and 1/8, beside libturbojpeg's
// tjDecompress2 on the same bytes with the same choices where its interface has them
// (fast DCT and plain upsampling for the reduced sizes; at full size it offers no float
// DCT, so its accurate integer DCT stands beside ours), and djpeg as a program
// (-dct float; -scale 1/N -dct fast -nosmooth), whose time includes its start and its
// PPM output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "bench/PhotoPixels.h"

namespace {

using od::UInt8;

constexpr int kWidth = 6000, kHeight = 4000;

std::vector<UInt8> photo() { return od::bench::photoLikeXRGB(kWidth, kHeight); }

const std::string& photoPath() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "od-jpegread-bench.jpg").string();
    const auto xrgb = photo();
    std::vector<UInt8> row(std::size_t(kWidth) * 4);
    od::compressPixelsToJPEGFile(p.c_str(), xrgb.data(), 3, 32, std::size_t(kWidth) * 4, kWidth, kHeight, 90, 0,
                                 row.data(), nullptr, 72, 72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                 0, 0, nullptr, 2, 1);
    return p;
  }();
  return path;
}

const std::vector<UInt8>& photoBytes() {
  static const std::vector<UInt8> bytes = [] {
    std::vector<UInt8> b;
    if (std::FILE* f = std::fopen(photoPath().c_str(), "rb")) {
      int c;
      while ((c = std::fgetc(f)) != EOF) b.push_back(UInt8(c));
      std::fclose(f);
    }
    return b;
  }();
  return bytes;
}

void BM_ReadJPEGImage(benchmark::State& state) {
  const int scale = int(state.range(0));
  const auto& jpeg = photoBytes();
  static auto context = [] {
    od::installEXIFServices();
    return od::test::makeQuietContext();
  }();
  for (auto _ : state) {
    auto document = od::ODDocumentData::create(context.get());
    const bool ok = od::readJPEGImage(context.get(), document.get(), jpeg.data(), od::SInt32(jpeg.size()), nullptr,
                                      od::FOUR_CHAR_CODE("JPEG"), 0, true, 0, 1, 0, scale > 1, kWidth / scale,
                                      kHeight / scale);
    if (!ok) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(document);
  }
  state.SetItemsProcessed(state.iterations() * (kWidth / scale) * (kHeight / scale));
}

void BM_TurboDecompress(benchmark::State& state) {
  const int scale = int(state.range(0));
  const auto& jpeg = photoBytes();
  const int w = (kWidth + scale - 1) / scale, h = (kHeight + scale - 1) / scale;
  std::vector<UInt8> rows(std::size_t(w) * 4 * std::size_t(h));
  const int flags = scale == 1 ? TJFLAG_ACCURATEDCT : TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;
  tjhandle handle = tjInitDecompress();
  for (auto _ : state)
    if (tjDecompress2(handle, jpeg.data(), jpeg.size(), rows.data(), w, w * 4, h, TJPF_XRGB, flags) != 0)
      state.SkipWithError(tjGetErrorStr2(handle));
  tjDestroy(handle);
  state.SetItemsProcessed(state.iterations() * w * h);
}

/// The same into a new buffer each time, as a reader makes a new picture each time: the
/// first touch of a hundred megabytes is part of the work.
void BM_TurboDecompressIntoNewBuffer(benchmark::State& state) {
  const int scale = int(state.range(0));
  const auto& jpeg = photoBytes();
  const int w = (kWidth + scale - 1) / scale, h = (kHeight + scale - 1) / scale;
  const int flags = scale == 1 ? TJFLAG_ACCURATEDCT : TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;
  tjhandle handle = tjInitDecompress();
  for (auto _ : state) {
    auto* rows = static_cast<UInt8*>(std::calloc(std::size_t(w) * 4 * std::size_t(h), 1));
    if (tjDecompress2(handle, jpeg.data(), jpeg.size(), rows, w, w * 4, h, TJPF_XRGB, flags) != 0)
      state.SkipWithError(tjGetErrorStr2(handle));
    std::free(rows);
  }
  tjDestroy(handle);
  state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_Djpeg(benchmark::State& state) {
  const int scale = int(state.range(0));
  const std::string options = scale == 1 ? "-dct float" : "-scale 1/" + std::to_string(scale) + " -dct fast -nosmooth";
  const std::string command = "djpeg " + options + " -outfile /dev/null '" + photoPath() + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("djpeg failed");
}

}  // namespace

BENCHMARK(BM_ReadJPEGImage)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboDecompress)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboDecompressIntoNewBuffer)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Djpeg)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
