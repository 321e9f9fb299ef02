// A 4,096 x 4,096 photo-like picture written as DXT1 and DXT5 DDS files by writeDDSImage
// (bands of block rows on the shared pool) beside ImageMagick's DDS coder writing the
// same pixels in this process (into memory), both with the cluster fit (libsquish's default).
#include <benchmark/benchmark.h>

#include <Magick++.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/Minor/Legacy/DDSWriter.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "bench/PhotoPixels.h"
#include "tests/ToolSupport.h"

namespace {

using od::UInt8;

constexpr int kSide = 4096;

const std::vector<UInt8>& photo() {
  // Four bytes a pixel in the order X, R, G, B: 4096 x 4096 x 4 = 67,108,864 bytes, made once for
  // all four benchmarks.
  static const std::vector<UInt8> xrgb = od::bench::photoLikeXRGB(kSide, kSide);
  return xrgb;
}

void writeOurs(benchmark::State& state, int kind) {
  static auto context = od::test::makeQuietContext();
  auto document = od::ODDocumentData::create(context.get());
  od::CGPtr<od::CGContext> image(od::ODQCreateXRGBBitmapContext(kSide, kSide));
  auto* pixels = static_cast<UInt8*>(od::CGBitmapContextGetData(image.get()));
  const std::size_t rowBytes = od::CGBitmapContextGetBytesPerRow(image.get());
  // Copied row by row because the bitmap context chooses its own row stride, which may be longer
  // than the 16,384 bytes of a packed row.
  for (int y = 0; y < kSide; ++y)
    std::memcpy(pixels + y * rowBytes, photo().data() + std::size_t(y) * kSide * 4, kSide * 4);
  od::test::ScratchFolder folder;
  od::ODDictionaryUserDefaults options;
  // The callers pass 0 for DXT1 and 3 for DXT5.
  options.setInteger(kind, "ODSaveOptionDDSFormat");
  od::CodecWriteArgs args;
  args.context = context.get();
  args.document = document.get();
  args.image = image.get();
  args.width = args.height = kSide;
  args.fileName = "bench.dds";
  od::FSRefFromPOSIXPath(folder.path(), &args.folder);
  args.options = &options;
  // The arguments hold plain pointers to the context, document, image and options, so those locals
  // must outlive the loop. Each pass writes the same file name in the scratch folder.
  args.alertKind = 1;
  for (auto _ : state)
    if (!od::writeDDSImage(args)) state.SkipWithError("writeDDSImage failed");
}

void writeMagick(benchmark::State& state, const char* compression) {
  // The comma expression lets a static initialiser run InitializeMagick once, before the first
  // Magick::Image is built, however often this function is called.
  static const bool initialised = (Magick::InitializeMagick(nullptr), true);
  benchmark::DoNotOptimize(initialised);
  std::vector<UInt8> rgba;
  rgba.reserve(photo().size());
  // Skips the X byte of each pixel and appends an alpha of 255, since the image below is read as
  // RGBA.
  for (std::size_t i = 0; i < photo().size(); i += 4)
    rgba.insert(rgba.end(), {photo()[i + 1], photo()[i + 2], photo()[i + 3], 255});
  const Magick::Image source(kSide, kSide, "RGBA", Magick::CharPixel, rgba.data());
  for (auto _ : state) {
    // A fresh image object each pass, so the format and the defines start anew; Magick++ images
    // are reference counted, which keeps the copy itself light.
    Magick::Image image(source);
    image.magick("DDS");
    image.defineValue("dds", "compression", compression);
    // No smaller levels, only the full-size picture.
    image.defineValue("dds", "mipmaps", "0");
    image.defineValue("dds", "cluster-fit", "true");
    Magick::Blob blob;
    image.write(&blob);
    benchmark::DoNotOptimize(blob.data());
  }
}

void BM_OurDXT1(benchmark::State& state) { writeOurs(state, 0); }
void BM_OurDXT5(benchmark::State& state) { writeOurs(state, 3); }
void BM_ImageMagickDXT1(benchmark::State& state) { writeMagick(state, "dxt1"); }
void BM_ImageMagickDXT5(benchmark::State& state) { writeMagick(state, "dxt5"); }
// Wall time is measured because the CPU time of the calling thread would leave out work done on
// pool threads. The count is fixed at two passes instead of being searched for.
BENCHMARK(BM_OurDXT1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImageMagickDXT1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_OurDXT5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImageMagickDXT5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
