// The composer's export of 100 camera-size JPEGs (6,000 x 4,000) with three stored
// adjustments (brightness, a crop and a 5 degree straightening) to JPEG 1,600 pixels wide,
// through the convert-and-modify engine as the Export… command runs it, beside libvips
// doing the same in one process: per file vips_thumbnail (shrink on load, as vipsthumbnail),
// vips_linear, vips_crop and vips_rotate, saved as JPEG quality 85. Both on the machine's
// shared pool (the engine's workers, libvips's threads).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "AdjustmentsComposer/Rules/ODComposerWork.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Batch/ODBatchController.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/VipsComparison.h"

namespace {

namespace fs = std::filesystem;
// 100 files unless OD_BENCH_FILES asks for fewer (a quick look).
const int kFiles = std::getenv("OD_BENCH_FILES") ? std::max(1, std::atoi(std::getenv("OD_BENCH_FILES"))) : 100;
constexpr double kBrightness = 1.4, kCrop = 0.1, kAngle = 5;

struct Folder {
  std::string root, source, destination;
  std::vector<std::string> files;
};

od::ODImageEffects exportSet() {
  od::ODImageEffects set = od::ODImageEffects::defaultEffectSet();
  set.sortInDefaultOrder();
  static_cast<od::ODImageEffectBrightnessContrast*>(set.fetchEffectOfType(od::kEffectBrightnessContrast))
      ->brightnessAll = 140;
  od::ODImageEffectCropAndStraighten* crop = set.cropEffect();
  crop->leftX = crop->topX = kCrop;
  crop->rightX = crop->bottomX = 1 - kCrop;
  crop->angle = kAngle;
  return set;
}

void startOnce() {
  static const bool started = [] {
    od::startCore();
    od::registerScaleBatchFunctions();
    od::UserDefaults::standardUserDefaults().setInteger(85, "ODSaveOptionJPEGQuality");
    return true;
  }();
  (void)started;
}

// One picture written by libvips with the adjustments in its XMP; hard links make the 100.
const Folder& folder() {
  static const Folder made = [] {
    Folder f;
    f.root = (fs::temp_directory_path() / "od_bench_composer_export").string();
    fs::remove_all(f.root);
    f.source = f.root + "/photos";
    f.destination = f.root + "/out";
    fs::create_directories(f.source);
    fs::create_directories(f.destination);
    const std::string first = f.source + "/photo000.jpg";
    VipsImage* in = od::bench::vipsPicture(false);
    if (vips_jpegsave(in, first.c_str(), "Q", 90, nullptr) != 0) std::abort();
    g_object_unref(in);
    startOnce();
    const od::ODComposerLoadResult loaded = od::loadComposerImage(first);
    if (!loaded.xmp) std::abort();
    const auto packet =
        od::composerXMPPacket(exportSet(), *loaded.xmp, od::CGSizeMake(od::bench::kWidth, od::bench::kHeight));
    if (!packet || !od::writeComposerXMP(first, *packet)) std::abort();
    f.files.push_back(first);
    for (int i = 1; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/photo%03d.jpg", i);
      fs::create_hard_link(first, f.source + name);
      f.files.push_back(f.source + name);
    }
    return f;
  }();
  return made;
}

void clearOutput() {
  for (const auto& e : fs::directory_iterator(folder().destination)) fs::remove(e.path());
}

void BM_ComposerExport(benchmark::State& state) {
  startOnce();
  const Folder& f = folder();
  auto scale = od::ODBatchController::batchControllerNamed("ODScaleBatchController");
  scale->setValueForKeyPath(od::PropertyValue(std::int64_t(1)), "properties.units");
  scale->setValueForKeyPath(od::PropertyValue(std::int64_t(1)), "properties.refHW");
  scale->setValueForKeyPath(od::PropertyValue(1600.0), "properties.width");
  const std::vector<od::ODOrderedDictionary> batches = {*scale->batchProperties()};
  od::ODOrderedDictionary parameters;
  parameters.setObject(od::PropertyValue(std::int64_t(11)), "ODConvertAndModifyDestinationFormat");
  parameters.setObject(od::PropertyValue(false), "ODConvertAndModifyReadyForWeb");
  for (auto _ : state) {
    state.PauseTiming();
    clearOutput();
    state.ResumeTiming();
    if (!od::ODConvertAndModifyBridge::convertAndModifyImagesAtPaths(f.files, &f.source, &f.destination, &batches,
                                                                     true, 1, &parameters, nullptr, nullptr)) {
      state.SkipWithError("the export did not run");
      break;
    }
  }
  state.counters["files"] = kFiles;
}

void BM_VipsSameSteps(benchmark::State& state) {
  const Folder& f = folder();
  for (auto _ : state) {
    state.PauseTiming();
    clearOutput();
    state.ResumeTiming();
    for (const std::string& file : f.files) {
      // As vipsthumbnail does: shrunk while it is decoded (to the width the crop leaves
      // at 1,600), then the three operations on the small picture.
      VipsImage *in = nullptr, *bright = nullptr, *cut = nullptr, *turned = nullptr;
      const double a = kBrightness, b = 0;
      if (vips_thumbnail(file.c_str(), &in, int(1600 / (1 - 2 * kCrop)), nullptr) ||
          vips_linear(in, &bright, &a, &b, 1, "uchar", TRUE, nullptr) ||
          vips_crop(bright, &cut, int(vips_image_get_width(in) * kCrop), int(vips_image_get_height(in) * kCrop),
                    int(vips_image_get_width(in) * (1 - 2 * kCrop)), int(vips_image_get_height(in) * (1 - 2 * kCrop)),
                    nullptr) ||
          vips_rotate(cut, &turned, kAngle, nullptr) ||
          vips_jpegsave(turned, (f.destination + "/" + fs::path(file).stem().string() + ".jpg").c_str(), "Q", 85,
                        nullptr)) {
        state.SkipWithError(vips_error_buffer());
        return;
      }
      for (VipsImage* i : {in, bright, cut, turned}) g_object_unref(i);
    }
  }
  state.counters["files"] = kFiles;
}

}  // namespace

BENCHMARK(BM_ComposerExport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_VipsSameSteps)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
