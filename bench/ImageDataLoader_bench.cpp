// A 24-megapixel photo-like JPEG (made here with libturbojpeg, 4:2:0, quality 90) loaded
// and fitted into 1024 x 1024 through the image data loader the previews use, from the
// request to the result on the main thread, beside libturbojpeg's own scaled decode
// (tjDecompress2 at 1/4) followed by a smooth QImage fit of the same file in the same
// process. The loader should stay within 1.3 times of the scaled decode, and its first
// picture well under 150 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <turbojpeg.h>

#include "Backend/Shared/Core/StartCore.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODImageDataLoader.h"
#include "bench/PhotoPixels.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

const std::string& photoPath() {
  static const std::string path = [] {
    const std::vector<std::uint8_t> xrgb = od::bench::photoLikeXRGB(kWidth, kHeight);
    tjhandle compressor = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(compressor, xrgb.data(), kWidth, 0, kHeight, TJPF_XRGB, &jpeg, &size, TJSAMP_420, 90, 0);
    const std::string p = (std::filesystem::temp_directory_path() / "od-imagedataloader-bench.jpg").string();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(jpeg), std::streamsize(size));
    tjFree(jpeg);
    tjDestroy(compressor);
    return p;
  }();
  return path;
}

class Waiter : public od::ODImageDataListener {
 public:
  bool shouldCancelLoadImageAtPath(const std::string&, od::CGSize) override { return false; }
  void imageDataDidLoad(const od::ODImageDataResult& result) override {
    done = true;
    width = result.wrapper && result.wrapper->CGImage() ? od::CGImageGetWidth(result.wrapper->CGImage()) : 0;
  }
  bool done = false;
  std::size_t width = 0;
};

void BM_LoaderFit1024(benchmark::State& state) {
  static const bool started = [] {
    od::startCore();
    od::ODImageDataLoader::startServices();
    return true;
  }();
  (void)started;
  const std::string& path = photoPath();
  od::ODImageDataLoader& loader = od::ODImageDataLoader::defaultLoader();
  for (auto _ : state) {
    auto waiter = std::make_shared<Waiter>();
    loader.requestImageData(path, od::CGSize{1024, 1024}, waiter);
    while (!waiter->done) {
      if (od::drainMainQueue() == 0) std::this_thread::yield();
    }
    if (waiter->width != 1024) state.SkipWithError("the loader gave no fitted picture");
  }
}
BENCHMARK(BM_LoaderFit1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TurboQuarterDecodeAndFit(benchmark::State& state) {
  std::ifstream in(photoPath(), std::ios::binary);
  const std::vector<unsigned char> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  tjhandle decompressor = tjInitDecompress();
  const int w = kWidth / 4, h = kHeight / 4;
  QImage quarter(w, h, QImage::Format_RGB32);
  for (auto _ : state) {
    tjDecompress2(decompressor, jpeg.data(), jpeg.size(), quarter.bits(), w, int(quarter.bytesPerLine()), h,
                  TJPF_BGRX, 0);
    const QImage fitted = quarter.scaled(1024, 1024, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(fitted.constBits());
  }
  tjDestroy(decompressor);
}
BENCHMARK(BM_TurboQuarterDecodeAndFit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
