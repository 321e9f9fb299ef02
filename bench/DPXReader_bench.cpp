// A 4,096 x 3,112 10-bit RGB film frame as ImageMagick writes it (DPX, filled words), read
// into a document by readDPXImage beside ImageMagick's own DPX coder reading the same
// bytes in this process (Magick++ from a blob). Goal: at least as fast.
#include <benchmark/benchmark.h>

#include <Magick++.h>

#include <vector>

#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/TIFFFiles/DPXReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "bench/PhotoPixels.h"

namespace {

using od::UInt8;

constexpr int kWidth = 4096, kHeight = 3112;

// Both filmFile() and the Magick benchmark call this, so the library is ready whichever runs
// first; the static makes repeated calls free of further work.
void initMagick() {
  static const bool done = [] {
    Magick::InitializeMagick(nullptr);
    return true;
  }();
  (void)done;
}

const std::vector<UInt8>& filmFile() {
  static const std::vector<UInt8> bytes = [] {
    initMagick();
    const std::vector<UInt8> xrgb = od::bench::photoLikeXRGB(kWidth, kHeight);
    std::vector<UInt8> rgb;
    rgb.reserve(std::size_t(kWidth) * kHeight * 3);
    // Drops the leading X byte of each pixel, leaving 4096 x 3112 x 3 = 38,240,256 bytes of RGB.
    for (std::size_t i = 0; i < xrgb.size(); i += 4) rgb.insert(rgb.end(), {xrgb[i + 1], xrgb[i + 2], xrgb[i + 3]});
    Magick::Image image(kWidth, kHeight, "RGB", Magick::CharPixel, rgb.data());
    // The source samples have 8 bits; this makes the coder store them as 10-bit ones.
    image.depth(10);
    image.magick("DPX");
    Magick::Blob blob;
    image.write(&blob);
    const auto* data = static_cast<const UInt8*>(blob.data());
    // Copied out because the blob's memory goes away with the blob when the lambda returns.
    return std::vector<UInt8>(data, data + blob.length());
  }();
  return bytes;
}

void BM_ReadDPX10Bit(benchmark::State& state) {
  static auto context = od::test::makeQuietContext();
  const std::vector<UInt8>& file = filmFile();
  for (auto _ : state) {
    // Every pass reads into a new document, so creating and destroying it is part of the measured
    // time.
    auto document = od::ODDocumentData::create(context.get());
    if (!od::readDPXImage(context.get(), document.get(), file.data(), od::SInt64(file.size()), "film.dpx", 1))
      state.SkipWithError("not read");
    benchmark::DoNotOptimize(document);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_MagickReadDPX10Bit(benchmark::State& state) {
  initMagick();
  const std::vector<UInt8>& file = filmFile();
  // The blob takes its own copy of the bytes, made once outside the timed loop.
  const Magick::Blob blob(file.data(), file.size());
  for (auto _ : state) {
    Magick::Image image;
    // Names the coder up front, as a blob has no file extension to tell the format by.
    image.magick("DPX");
    image.read(blob);
    if (image.columns() != kWidth) state.SkipWithError("not read");
    benchmark::DoNotOptimize(image);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

}  // namespace

// At least two seconds of wall time for each reader, to steady the figures.
BENCHMARK(BM_ReadDPX10Bit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MagickReadDPX10Bit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
