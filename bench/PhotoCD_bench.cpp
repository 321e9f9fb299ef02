// Decoding a 16Base Photo CD pack (3072 x 2048, Huffman-coded luma and chroma residuals)
// with our decoder beside ImageMagick's PCD coder (ReadImage) on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <magick/MagickCore.h>

#include "Tools/PhotoCD/PhotoCDDecoder.h"
#include "Tools/PhotoCD/PhotoCDTestSupport.h"

namespace {

const std::vector<std::uint8_t>& pack() {
  // ImageMagick refuses chroma rows in 16Base: both decode the luma residuals only.
  static const std::vector<std::uint8_t> bytes = od::photocd::test::extendTo16Base(od::photocd::test::syntheticBasePack());
  return bytes;
}

const std::string& packPath() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "od-bench-16base.pcd").string();
    if (FILE* f = std::fopen(p.c_str(), "wb")) {
      std::fwrite(pack().data(), 1, pack().size(), f);
      std::fclose(f);
    }
    return p;
  }();
  return path;
}

void removePack() { std::filesystem::remove(packPath()); }

void BM_OurDecoder(benchmark::State& state) {
  std::vector<std::uint8_t> rgb;
  std::string error;
  for (auto _ : state) {
    if (!od::photocd::decodePhotoCD(pack().data(), pack().size(), od::photocd::k16Base, rgb, nullptr, &error))
      state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_OurDecoder)->Unit(benchmark::kMillisecond);

void BM_ImageMagickPCD(benchmark::State& state) {
  MagickCoreGenesis(nullptr, MagickFalse);
  ImageInfo* info = AcquireImageInfo();
  ExceptionInfo* exception = AcquireExceptionInfo();
  const std::string name = packPath() + "[5]";
  static const bool removedAtExit = (std::atexit(removePack), true);
  benchmark::DoNotOptimize(removedAtExit);
  for (auto _ : state) {
    CopyMagickString(info->filename, name.c_str(), MagickPathExtent);
    Image* image = ReadImage(info, exception);
    if (!image) {
      state.SkipWithError("ImageMagick read nothing");
      break;
    }
    // The pixels as RGB, as our decoder hands them.
    TransformImageColorspace(image, sRGBColorspace);
    DestroyImage(image);
  }
  DestroyExceptionInfo(exception);
  DestroyImageInfo(info);
}
BENCHMARK(BM_ImageMagickPCD)->Unit(benchmark::kMillisecond);

}  // namespace

