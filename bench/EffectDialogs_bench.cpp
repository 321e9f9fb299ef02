// The levels dialog on a 24-megapixel RGB picture (6,000 x 4,000, 8 and 16 bits per
// component, one layer or three), on the offscreen platform:
//   - Open: the dialog built and prepared as a modal run prepares it (its window, the
//     preview square, the navigator's reduced copy, the before and after squares, the
//     histogram of the current layer) and drawn once, then closed;
//   - KnobMove: one move of the black knob while the full-screen preview is on (the
//     dialog's notice with its five values, the after square, the fields);
//   - the histogram of the layer beside libvips' vips_hist_find of the same picture (our
//     luminance and three colour counts, libvips its three bands), the histogram of the
//     visible layers (three layers flattened) alone;
//   - the navigator's reduced copy beside libvips' vips_thumbnail_image into the same
//     box (122 points at backing scale 2), and beside vips_shrink, the block means alone.
// Wall-clock time, every core; libvips' cache is off.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Effects/Dialogs/States/ODEffectPreviewState.h"
#include "Effects/Dialogs/Widgets/ODLevelsDialog.h"
#include "PictureDocuments.h"
#include "WidgetBenchmarks.h"
#include "VipsComparison.h"

namespace {

using od::bench::kHeight;
using od::bench::kWidth;
constexpr double kNavigatorBox = 122 * 2;

od::bench::PictureDocuments& scene() {
  static od::bench::PictureDocuments s;
  return s;
}

void setPreviewFlags(bool hidden, bool fullScreen) {
  od::ODUserDefaultsBridge* bridge = od::ODUserDefaultsBridge::sharedUserDefaults();
  bridge->setValueForKey(od::PropertyValue(hidden), "isShowPreviewForEffectDialogs");
  bridge->setValueForKey(od::PropertyValue(fullScreen), "isFullScreenPreview");
}

void BM_LevelsDialogOpen(benchmark::State& state, bool wide, bool three) {
  const auto& doc = scene().document(wide, three);
  setPreviewFlags(false, false);
  for (auto _ : state) {
    od::ODLevelsDialog dialog;
    dialog.setDocumentData(doc);
    dialog.window();
    dialog.prepareToShow();
    benchmark::DoNotOptimize(dialog.window()->grab());
    dialog.prepareToClose();
  }
}

void BM_LevelsDialogKnobMove(benchmark::State& state, bool wide, bool three) {
  const auto& doc = scene().document(wide, three);
  setPreviewFlags(false, true);
  od::ODLevelsDialog dialog;
  dialog.setDocumentData(doc);
  dialog.window();
  dialog.prepareToShow();
  int notices = 0;
  auto& centre = od::ODNotificationCenter::defaultCenter();
  const auto token = centre.addObserver(
      od::kODLevelsDidChange, od::ODNotificationCenter::Observer([&](const std::string&, auto) { ++notices; }));
  int low = 0;
  for (auto _ : state) {
    low = low == 10 ? 20 : 10;
    dialog.dialogState()->setLow(low);
    benchmark::DoNotOptimize(dialog.afterBitmapData());
  }
  centre.removeObserver(token);
  if (notices < int(state.iterations())) state.SkipWithError("a move went unannounced");
  dialog.prepareToClose();
  setPreviewFlags(false, false);
}

void BM_LayerHistogram(benchmark::State& state, bool wide) {
  const auto& doc = scene().document(wide, false);
  std::int32_t l[256], r[256], g[256], b[256];
  for (auto _ : state) {
    doc->calculateFullHistogram(l, r, g, b);
    benchmark::DoNotOptimize(l);
  }
}

void BM_VisibleLayersHistogram(benchmark::State& state, bool wide) {
  const auto& doc = scene().document(wide, true);
  std::int32_t l[256], r[256], g[256], b[256];
  for (auto _ : state) {
    doc->calculateFullHistogramLV(l, r, g, b);
    benchmark::DoNotOptimize(l);
  }
}

void BM_NavigatorCopy(benchmark::State& state, bool wide) {
  od::CGContextRef picture = od::bench::picture(wide).get();
  for (auto _ : state) {
    od::CGImageRef image = od::newNavigatorImage(picture, kNavigatorBox);
    benchmark::DoNotOptimize(image);
    od::CGImageRelease(image);
  }
}

void BM_VipsHistFind(benchmark::State& state, bool wide) {
  od::bench::runVips(state, wide, [](VipsImage* in, VipsImage** out) { return vips_hist_find(in, out, nullptr); });
}

void BM_VipsThumbnail(benchmark::State& state, bool wide) {
  od::bench::runVips(state, wide, [](VipsImage* in, VipsImage** out) {
    return vips_thumbnail_image(in, out, int(kNavigatorBox), "height", int(kNavigatorBox), nullptr);
  });
}

// The same block means as ours (libvips' own box shrink), for a peer that does no more.
void BM_VipsShrink(benchmark::State& state, bool wide) {
  od::bench::runVips(state, wide, [](VipsImage* in, VipsImage** out) {
    const double factor = double(kWidth) / kNavigatorBox;
    return vips_shrink(in, out, factor, factor, nullptr);
  });
}

void registerAll() {
  for (bool wide : {false, true}) {
    const std::string bits = wide ? "/16bit" : "/8bit";
    for (bool three : {false, true}) {
      const std::string layers = three ? "/3layers" : "/1layer";
      benchmark::RegisterBenchmark(("LevelsDialog/Open" + bits + layers).c_str(), BM_LevelsDialogOpen, wide, three)
          ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
      benchmark::RegisterBenchmark(("LevelsDialog/KnobMove" + bits + layers).c_str(), BM_LevelsDialogKnobMove, wide,
                                   three)
          ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
    }
    benchmark::RegisterBenchmark(("Histogram" + bits + "/layer").c_str(), BM_LayerHistogram, wide)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
    benchmark::RegisterBenchmark(("Histogram" + bits + "/libvips").c_str(), BM_VipsHistFind, wide)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
    benchmark::RegisterBenchmark(("Histogram" + bits + "/visiblelayers").c_str(), BM_VisibleLayersHistogram, wide)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    benchmark::RegisterBenchmark(("NavigatorCopy" + bits + "/here").c_str(), BM_NavigatorCopy, wide)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
    benchmark::RegisterBenchmark(("NavigatorCopy" + bits + "/libvips").c_str(), BM_VipsThumbnail, wide)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
    benchmark::RegisterBenchmark(("NavigatorCopy" + bits + "/libvips-shrink").c_str(), BM_VipsShrink, wide)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The dialog's widgets on the offscreen platform; its preferences in a folder of the run.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const od::bench::OwnSettingsFolder settings;
  if (!settings.made()) return 1;
  QApplication application(argc, argv);
  if (VIPS_INIT(argv[0]) != 0) return 1;
  vips_cache_set_max(0);
  benchmark::Initialize(&argc, argv);
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
