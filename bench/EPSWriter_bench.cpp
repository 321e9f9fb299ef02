// A 6,000 x 4,000 photo-like RGB picture written as EPS by writeEPSFImage in its three
// encodings (hexadecimal samples, run-length encoded samples, a JPEG stream) beside
// ImageMagick's EPS coders writing the same pixels in this process (into memory): level 2
// (eps2, run-length samples) and level 3 (eps3, its default compression, and JPEG).
#include <benchmark/benchmark.h>

#include <Magick++.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Document/EPSWriter.h"
#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "bench/PhotoPixels.h"
#include "tests/ToolSupport.h"

namespace {

using od::UInt8;

// Times writing one picture as EPS through two writers, with six thin wrappers choosing the
// encoding. photo() builds the pixels once, and both sides convert them to their own form before
// the timed loop. writeOurs puts its file into a scratch folder, while writeMagick encodes into a
// memory blob. Thus only the first includes the file system.
constexpr int kWidth = 6000, kHeight = 4000;

// Built on first use and kept for the whole run: 6,000 x 4,000 pixels of 4 bytes, 96,000,000
// bytes.
const std::vector<UInt8>& photo() {
  static const std::vector<UInt8> xrgb = od::bench::photoLikeXRGB(kWidth, kHeight);
  return xrgb;
}

void writeOurs(benchmark::State& state, int process) {
  static auto context = od::test::makeQuietContext();
  auto document = od::ODDocumentData::create(context.get());
  od::CGPtr<od::CGContext> image(od::ODQCreateXRGBBitmapContext(kWidth, kHeight));
  auto* pixels = static_cast<UInt8*>(od::CGBitmapContextGetData(image.get()));
  const std::size_t rowBytes = od::CGBitmapContextGetBytesPerRow(image.get());
  // Copied row by row because the context chooses its own row length, which may exceed the 24,000
  // bytes of pixels; one block copy would then shift each following row.
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(pixels + y * rowBytes, photo().data() + std::size_t(y) * kWidth * 4, std::size_t(kWidth) * 4);
  od::test::ScratchFolder folder;
  od::FSRef destination{};
  od::FSRefFromPOSIXPath(folder.path(), &destination);
  od::ODDictionaryUserDefaults options;
  // The wrappers pass 0 for hexadecimal, 1 for run-length and 2 for JPEG.
  options.setInteger(process, "ODSaveOptionEPSFProcess");
  options.setInteger(0, "ODSaveOptionEPSFPreview");
  options.setInteger(2, "ODSaveOptionEPSFLineEnding");
  options.setInteger(3, "ODSaveOptionEPSFRateJPEG");  // quality 0.8
  for (auto _ : state)
    if (!od::writeEPSFImage(context.get(), document.get(), image.get(), kWidth, kHeight, "bench.eps", &destination,
                            &options, 1, nullptr, nullptr))
      state.SkipWithError("writeEPSFImage failed");
}

void writeMagick(benchmark::State& state, const char* format, const char* compression) {
  // The library has to be initialised before its first image is made; the static does this once
  // however many wrappers run.
  static const bool initialised = (Magick::InitializeMagick(nullptr), true);
  benchmark::DoNotOptimize(initialised);
  std::vector<UInt8> rgb;
  rgb.reserve(photo().size() / 4 * 3);
  // The first byte of each pixel is filler and is dropped, which turns 96,000,000 bytes into the
  // 72,000,000 reserved above.
  for (std::size_t i = 0; i < photo().size(); i += 4) rgb.insert(rgb.end(), {photo()[i + 1], photo()[i + 2], photo()[i + 3]});
  const Magick::Image source(kWidth, kHeight, "RGB", Magick::CharPixel, rgb.data());
  for (auto _ : state) {
    // A fresh copy each round keeps format, compression and quality off the source. Magick++
    // shares pixels between copies, so this costs little.
    Magick::Image image(source);
    image.magick(format);
    // Only the first letter is tested: J means JPEG, any other name run-length. A null name leaves
    // the coder's default compression.
    if (compression) image.compressType(compression[0] == 'J' ? MagickCore::JPEGCompression : MagickCore::RLECompression);
    // Matches the quality of 0.8 that writeOurs asks for, so the two JPEG rows compare like with
    // like.
    image.quality(80);
    Magick::Blob blob;
    image.write(&blob);
    benchmark::DoNotOptimize(blob.data());
  }
}

void BM_OurHex(benchmark::State& state) { writeOurs(state, 0); }
void BM_OurRunLength(benchmark::State& state) { writeOurs(state, 1); }
void BM_OurJPEG(benchmark::State& state) { writeOurs(state, 2); }
void BM_ImageMagickEPS2RunLength(benchmark::State& state) { writeMagick(state, "EPS2", "RLE"); }
void BM_ImageMagickEPS3(benchmark::State& state) { writeMagick(state, "EPS3", nullptr); }
void BM_ImageMagickEPS3JPEG(benchmark::State& state) { writeMagick(state, "EPS3", "JPEG"); }
// Registered so that ours and the matching ImageMagick rows stand together in the report.
BENCHMARK(BM_OurHex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_OurRunLength)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImageMagickEPS2RunLength)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImageMagickEPS3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_OurJPEG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImageMagickEPS3JPEG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
