// The JPEG save of a 24-megapixel RGB picture at quality 85 (4:2:0): our writer (the whole
// road from the bitmap to the renamed file) beside libturbojpeg's tjCompress2 of the same
// pixels written to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <turbojpeg.h>

#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/Files.h"

namespace {

using od::CGContextRef;
using od::UInt8;

// Times two ways of turning one generated picture into a JPEG on disk. Each benchmark draws the
// picture and makes its own scratch folder before the loop, so the timed part is encoding and file
// writing; quality and 4:2:0 subsampling are set alike on both sides. After the loop each reads
// the size of its output into the MB counter, and only then removes the folder, since the size
// needs the file.
constexpr int kWidth = 6000, kHeight = 4000, kQuality = 85;

/// A picture with smooth gradients and fine detail, in the image context's xRGB layout.
CGContextRef picture() {
  CGContextRef c = od::ODQCreateBitmapContextForColorModel(kWidth, kHeight, 32, od::kODQModelRGB, false);
  auto* base = static_cast<UInt8*>(od::CGBitmapContextGetData(c));
  const std::size_t rowBytes = od::CGBitmapContextGetBytesPerRow(c);
  // The first byte of each pixel is left as the context made it. Sums wrap at 256: x = 100, y =
  // 200 gives 4 + 12 = 16, 39 + 0 = 39 and 16 + 18 = 34, while x = 5999, y = 3999 gives 249 + 249
  // = 498 for p[1], stored as 242.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      UInt8* p = base + std::size_t(y) * rowBytes + std::size_t(x) * 4;
      p[1] = UInt8(x / 24 + y / 16);
      p[2] = UInt8(((x * y) >> 9) + (x % 5) * 3);
      p[3] = UInt8(y / 12 + (x % 7) * 9);
    }
  return c;
}

std::string scratchFolder() {
  // mkdtemp replaces the six X characters in place, so the template must be a writable string; on
  // failure the result is empty.
  std::string tmpl = (std::filesystem::temp_directory_path() / "od-jpegsave-bench-XXXXXX").string();
  return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

void BM_WriteJPEGImage(benchmark::State& state) {
  od::ODBContextManager* context = od::ODBContextManager::sharedInstance();
  auto document = od::ODDocumentData::create(context);
  document->bildPtr()->Xdpi = document->bildPtr()->Ydpi = 72;
  CGContextRef image = picture();
  od::T_SavePrefsRecS prefs{};
  // Runs before the quality and subsampling are assigned, so that the defaults cannot overwrite
  // them.
  od::initSavePrefsRecord(&prefs);
  prefs.JPEGQualitaet = kQuality;
  prefs.JPEGSubsampling = 2;  // 2 x 2: 4:2:0
  const std::string folder = scratchFolder();
  od::FSRef folderRef{};
  od::FSRefFromPOSIXPath(folder, &folderRef);
  for (auto _ : state) {
    const bool ok = od::writeJPEGImage(context, document.get(), image, kWidth, kHeight, "out.jpg", folderRef, false,
                                       false, 1, nullptr, "bench", &prefs, nullptr, nullptr, false);
    if (!ok) state.SkipWithError("the save failed");
  }
  state.counters["MB"] = double(std::filesystem::file_size(folder + "/out.jpg")) / 1e6;
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
  od::CGContextRelease(image);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteJPEGImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TurboJPEGCompress(benchmark::State& state) {
  CGContextRef image = picture();
  const auto* pixels = static_cast<const UInt8*>(od::CGBitmapContextGetData(image));
  const int pitch = int(od::CGBitmapContextGetBytesPerRow(image));
  const std::string folder = scratchFolder();
  const std::string path = folder + "/out.jpg";
  tjhandle handle = tjInitCompress();
  for (auto _ : state) {
    // A null pointer with size 0 makes the library allocate the output itself, so each pass must
    // hand the buffer back through tjFree.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, pixels, kWidth, pitch, kHeight, TJPF_XRGB, &jpeg, &size, TJSAMP_420, kQuality, 0) != 0) {
      state.SkipWithError("tjCompress2 failed");
      break;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(jpeg, 1, size, f);
      std::fclose(f);
    }
    tjFree(jpeg);
  }
  tjDestroy(handle);
  state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
  od::CGContextRelease(image);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TurboJPEGCompress)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
