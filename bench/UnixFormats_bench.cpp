// A 6,000 x 4,000 photo-like picture as an SGI file (run-length, as ImageMagick writes
// it) and as a Sun raster file, each read into a document by readSGIImage and
// readSunRasterImage beside ImageMagick's own coders reading the same bytes in this
// process (Magick++ from a blob).
#include <benchmark/benchmark.h>

#include <Magick++.h>

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/Minor/Unix/SGICodec.h"
#include "Backend/Formats/Minor/Unix/SunRaster.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "bench/PhotoPixels.h"

namespace {

using od::UInt8;

// Both benchmark pairs work on this one size: 24,000,000 pixels, or 72,000,000 bytes at three
// bytes a pixel.
constexpr int kWidth = 6000, kHeight = 4000;

// The static local makes InitializeMagick run once however often this is called. Both the file
// writer and the reader loop call it, so neither depends on which benchmark runs first.
void initMagick() {
  static const bool done = [] {
    Magick::InitializeMagick(nullptr);
    return true;
  }();
  (void)done;
}

/// The photo as ImageMagick writes it in the given format.
std::vector<UInt8> magickFile(const char* format, bool runLength) {
  initMagick();
  const std::vector<UInt8> xrgb = od::bench::photoLikeXRGB(kWidth, kHeight);
  std::vector<UInt8> rgb;
  rgb.reserve(std::size_t(kWidth) * kHeight * 3);
  // Each pixel is four bytes with the padding first, so byte 0 is dropped and bytes 1 to 3 are
  // kept in the order "RGB" that the image constructor is told.
  for (std::size_t i = 0; i < xrgb.size(); i += 4) rgb.insert(rgb.end(), {xrgb[i + 1], xrgb[i + 2], xrgb[i + 3]});
  Magick::Image image(kWidth, kHeight, "RGB", Magick::CharPixel, rgb.data());
  image.magick(format);
  if (runLength) image.compressType(MagickCore::RLECompression);
  Magick::Blob blob;
  image.write(&blob);
  const auto* data = static_cast<const UInt8*>(blob.data());
  // The blob owns the encoded bytes and dies on return, so they are copied out.
  return std::vector<UInt8>(data, data + blob.length());
}

// Encoded on the first call and kept. The call is an argument of readOurs or readMagick, so the
// encoding is over before their loops start the clock.
const std::vector<UInt8>& sgiFile() {
  static const std::vector<UInt8> bytes = magickFile("SGI", true);
  return bytes;
}
const std::vector<UInt8>& sunFile() {
  static const std::vector<UInt8> bytes = magickFile("SUN", false);
  return bytes;
}

template <bool (*Reader)(const od::CodecReadArgs&)>
void readOurs(benchmark::State& state, const std::vector<UInt8>& file, const char* name) {
  // The static belongs to the template's instantiation: the SGI and the Sun reader each have a
  // context of their own, kept between runs.
  static auto context = od::test::makeQuietContext();
  for (auto _ : state) {
    // A new document each pass, so making and dropping it is part of the measured time.
    auto document = od::ODDocumentData::create(context.get());
    od::CodecReadArgs args;
    args.context = context.get();
    args.document = document.get();
    args.bytes = file.data();
    args.length = od::SInt64(file.size());
    args.fileName = name;
    if (!Reader(args)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(document);
  }
  // Starting from the 64-bit iteration count keeps the whole product in 64 bits; the rate reported
  // is pixels a second.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void readMagick(benchmark::State& state, const std::vector<UInt8>& file, const char* format) {
  initMagick();
  // The blob takes its own copy of the file, made here so that it is not timed.
  const Magick::Blob blob(file.data(), file.size());
  for (auto _ : state) {
    Magick::Image image;
    // The format is named before the read, so the coder does not have to be found from the bytes.
    image.magick(format);
    image.read(blob);
    if (image.columns() != kWidth) state.SkipWithError("not read");
    benchmark::DoNotOptimize(image);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_ReadSGIRunLength(benchmark::State& state) { readOurs<od::readSGIImage>(state, sgiFile(), "photo.sgi"); }
void BM_MagickReadSGIRunLength(benchmark::State& state) { readMagick(state, sgiFile(), "SGI"); }
void BM_ReadSunRaster(benchmark::State& state) {
  readOurs<od::readSunRasterImage>(state, sunFile(), "photo.ras");
}
void BM_MagickReadSunRaster(benchmark::State& state) { readMagick(state, sunFile(), "SUN"); }

}  // namespace

BENCHMARK(BM_ReadSGIRunLength)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MagickReadSGIRunLength)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReadSunRaster)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MagickReadSunRaster)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
