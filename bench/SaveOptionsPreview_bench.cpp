// One quality change in the JPEG and WebP save options on a 6,000 x 4,000 picture: the
// exact size estimate (the whole picture written by the real writer into a temporary
// file) and the after square (190 x 190 encoded and decoded again), each alone and
// together as the dialog runs them, beside libjpeg-turbo's and libwebp's own encoders of
// the same pixels writing a file in-process (what cjpeg -quality 75 and cwebp -q 80 do,
// without the process start and the PPM or PNG reading).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <turbojpeg.h>
#include <webp/encode.h>

#include "Backend/Formats/Save/SizeEstimates/SizeEstimates.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/ODQContexts.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsJPEGDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsWEBPDialog.h"
#include "bench/WidgetBenchmarks.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

struct Scene {
  std::shared_ptr<od::ODImageDocumentDataBridge> data;
  od::CGContextRef picture = nullptr;
  std::shared_ptr<od::ODOrderedDictionary> options = od::ODOrderedDictionary::dictionary();
  od::ODSaveOptionsStorage storage = od::dictionaryOptionsStorage(options);
  std::string folder;

  Scene() {
    od::startCore();
    od::ODBContextManager::sharedInstance()->setStandardUserDefaults(
        std::make_shared<od::ODDictionaryUserDefaults>(od::ODUserDefaults::defaultsToRegister()));
    data = od::ODImageDocumentDataBridge::create();
    od::ODDocumentData* d = data->docData().get();
    od::setImageDimensions(d, kWidth, kHeight);
    d->bildPtr()->BitsProPixel = 32;
    d->bildPtr()->FarbModus = 4;
    d->bildPtr()->Xdpi = d->bildPtr()->Ydpi = 72;
    // Smooth gradients with fine detail, in the layer's xRGB layout.
    picture = od::ODQCreateBitmapContextForColorModel(kWidth, kHeight, 32, od::kODQModelRGB, false);
    auto* base = static_cast<od::UInt8*>(od::CGBitmapContextGetData(picture));
    const std::size_t rowBytes = od::CGBitmapContextGetBytesPerRow(picture);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        od::UInt8* p = base + std::size_t(y) * rowBytes + std::size_t(x) * 4;
        p[1] = od::UInt8(x / 24 + y / 16);
        p[2] = od::UInt8(((x * y) >> 9) + (x % 5) * 3);
        p[3] = od::UInt8(y / 12 + (x % 7) * 9);
      }
    od::getLayerList(d)->front()->setImageContext(picture);
    data->updateImageReadyToDrawContext();
    // The peers' settings: quality 75 with 2 x 2 chroma (cjpeg's default), WebP 80.
    storage->setInteger(75, "ODSaveOptionJPEGQuality");
    storage->setInteger(2, "ODSaveOptionJPEGSubsampling");
    storage->setInteger(0, "ODSaveOptionJPEGCodec");
    storage->setInteger(1, "ODSaveOptionJPEGSize");
    storage->setBool(true, "ODSaveOptionJPEGPreview");
    storage->setBool(false, "ODJPEGSetQualityToSourceQuality");
    storage->setInteger(80, "ODSaveOptionWebpQuality");
    storage->setBool(false, "ODWEBPLossless");
    storage->setInteger(1, "ODSaveOptionJPEG2000Size");
    storage->setInteger(1, "ODSaveOptionJPEG2000Preview");
    std::string pattern = (std::filesystem::temp_directory_path() / "od-preview-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder = pattern;
  }
  ~Scene() {
    od::CGContextRelease(picture);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  od::T_SavePrefsRecS savePrefs() const {
    od::T_SavePrefsRecS prefs{};
    od::ODBContextManager::sharedInstance()->copySavePrefsTo(&prefs);
    od::ODBContextManager::syncSavePrefs(&prefs, storage.get());
    return prefs;
  }
  /// The picture as packed RGB rows (what cwebp hands libwebp after reading its input).
  std::vector<od::UInt8> rgb() const {
    std::vector<od::UInt8> out(std::size_t(kWidth) * kHeight * 3);
    const auto* base = static_cast<const od::UInt8*>(od::CGBitmapContextGetData(picture));
    const std::size_t rowBytes = od::CGBitmapContextGetBytesPerRow(picture);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c)
          out[(std::size_t(y) * kWidth + x) * 3 + c] = base[std::size_t(y) * rowBytes + std::size_t(x) * 4 + 1 + c];
    return out;
  }
  void writeFile(const std::string& name, const void* bytes, std::size_t size) const {
    if (FILE* f = std::fopen((folder + "/" + name).c_str(), "wb")) {
      std::fwrite(bytes, 1, size, f);
      std::fclose(f);
    }
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

/// A dialog of the class opened over the scene's document and options, as the
/// dispatcher opens it (the modal run left out).
template <class Dialog>
std::shared_ptr<Dialog> openedDialog() {
  auto dialog = od::makeSaveOptionsDialog<Dialog>(scene().storage, scene().data, false, false);
  dialog->window();
  dialog->prepareToShow();
  return dialog;
}

void BM_JPEGEstimate(benchmark::State& state) {
  Scene& s = scene();
  const od::T_SavePrefsRecS prefs = s.savePrefs();
  std::int64_t size = 0;
  for (auto _ : state) {
    size = od::estimateJPEGSize(od::ODBContextManager::sharedInstance(), s.data->docData().get(), false, &prefs,
                               s.storage.get());
    if (size <= 0) state.SkipWithError("the estimate failed");
  }
  state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_JPEGEstimate)->Unit(benchmark::kMillisecond)->UseRealTime();

// cjpeg -quality 75: baseline, 2 x 2 chroma, Huffman tables not optimised.
void BM_LibjpegTurboQuality75(benchmark::State& state) {
  Scene& s = scene();
  const auto* pixels = static_cast<const od::UInt8*>(od::CGBitmapContextGetData(s.picture));
  const int pitch = int(od::CGBitmapContextGetBytesPerRow(s.picture));
  tjhandle handle = tjInitCompress();
  unsigned long size = 0;
  for (auto _ : state) {
    unsigned char* jpeg = nullptr;
    if (tjCompress2(handle, pixels, kWidth, pitch, kHeight, TJPF_XRGB, &jpeg, &size, TJSAMP_420, 75, 0) != 0) {
      state.SkipWithError(tjGetErrorStr2(handle));
      break;
    }
    s.writeFile("peer.jpg", jpeg, size);
    tjFree(jpeg);
  }
  tjDestroy(handle);
  state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_LibjpegTurboQuality75)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WebPEstimate(benchmark::State& state) {
  Scene& s = scene();
  std::int64_t size = 0;
  for (auto _ : state) {
    size = od::estimateWebPSize(od::ODBContextManager::sharedInstance(), s.data->docData().get(), false,
                               s.storage.get());
    if (size <= 0) state.SkipWithError("the estimate failed");
  }
  state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_WebPEstimate)->Unit(benchmark::kMillisecond)->UseRealTime();

// cwebp -q 80: the default lossy settings at quality 80.
void BM_LibwebpQuality80(benchmark::State& state) {
  Scene& s = scene();
  const std::vector<od::UInt8> rgb = s.rgb();
  std::size_t size = 0;
  for (auto _ : state) {
    uint8_t* encoded = nullptr;
    size = WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 80, &encoded);
    if (size == 0) state.SkipWithError("libwebp failed");
    s.writeFile("peer.webp", encoded, size);
    WebPFree(encoded);
  }
  state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_LibwebpQuality80)->Unit(benchmark::kMillisecond)->UseRealTime();

// The after square alone: the visible square encoded and decoded with the options.
template <class Dialog>
void BM_AfterSquare(benchmark::State& state) {
  auto dialog = openedDialog<Dialog>();
  for (auto _ : state) {
    dialog->reloadAfterPreview();
    if (!dialog->afterView()->visibleImageWithEffect()) state.SkipWithError("no after square");
  }
}
BENCHMARK_TEMPLATE(BM_AfterSquare, od::ODSaveOptionsJPEGDialog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_AfterSquare, od::ODSaveOptionsWEBPDialog)->Unit(benchmark::kMillisecond)->UseRealTime();

// One quality change as the user makes it: the key written, the estimate and the after
// square made again.
template <class Dialog>
void BM_QualityChange(benchmark::State& state) {
  auto dialog = openedDialog<Dialog>();
  std::int64_t quality = dialog->state().integer("quality");
  for (auto _ : state) {
    quality = quality == 75 ? 80 : 75;
    dialog->setQuality(quality);
  }
  if (dialog->outputFileSize().empty() || dialog->outputFileSize() == "?") state.SkipWithError("no estimate");
}
BENCHMARK_TEMPLATE(BM_QualityChange, od::ODSaveOptionsJPEGDialog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_QualityChange, od::ODSaveOptionsWEBPDialog)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return od::bench::runWidgetBenchmarks(argc, argv); }
