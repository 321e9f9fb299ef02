// The image window's full-screen previews of the adjustment dialogs on a 24-megapixel
// RGB picture (6,000 x 4,000, 8 and 16 bits per component, one layer or three) in a
// 1,920 x 1,080 viewport, at backing scale 1 and 2, fitted into the viewport and at
// 100 %: one change notice of each dialog at its heaviest setting, from the notice to
// the redrawn viewport (the effect on a fresh copy of the snapshot, the masked result
// shown); the heavy ones also as the quick half-size pass the window runs while the
// values change, their radii halved as the window halves them. Beside them libvips on a
// picture of the snapshot's size: vips_maplut (the levels' table), vips_sharpen (the
// unsharp mask) and vips_mapim (the lens's warp).
// Wall-clock time, every core; libvips' cache is off.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/ImageWindow/ODImageWindowAdjustDialogs.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewHost.h"
#include "PictureDocuments.h"
#include "VipsComparison.h"

namespace {

using od::CGContextRef;
using od::CGRect;
using od::CGRectMake;
using od::SInt32;
using od::bench::kHeight;
using od::bench::kWidth;
constexpr double kViewportWidth = 1920, kViewportHeight = 1080;

struct Host : od::ODImageViewHost {
  double scale = 1;
  CGRect frame{};
  double backingScaleFactor() const override { return scale; }
  void setFrame(CGRect f) override { frame = f; }
  CGRect visibleRect() const override {
    return CGRectMake(0, 0, std::min(frame.size.width, kViewportWidth), std::min(frame.size.height, kViewportHeight));
  }
  void setNeedsDisplay() override {}
  void setNeedsDisplayInRect(CGRect) override {}
  void setPasteboardString(const std::string&) override {}
};

od::bench::PictureDocuments& scene() {
  static od::bench::PictureDocuments s;
  return s;
}

// Each dialog's preview at its heaviest setting, as the window's notice handlers call it.
struct Preview {
  const char* name;
  std::function<void(CGContextRef, od::ODDocumentData*)> run;
  /// Previewed at half size while the values change.
  bool heavy = false;
  /// The half-size pass's own call where the window halves a radius for it.
  std::function<void(CGContextRef, od::ODDocumentData*)> halved = {};
};

const std::vector<Preview>& previews() {
  using B = od::ODEffectsBridge;
  static const std::vector<Preview> all = {
      {"Brightness", [](CGContextRef c, od::ODDocumentData*) { B::adjustColorsForContext(c, 200, 0, 200, 200, 0, 200, 200, 43, -43, 43); }},
      {"SimpleBrightness", [](CGContextRef c, od::ODDocumentData*) { B::adjustColorsForContext(c, 200, 200, 200, 0, 0, 0, 200, 0, 0, 0); }},
      {"Threshold", [](CGContextRef c, od::ODDocumentData* d) { B::applyThresholdForCGContext(c, 128, d); }},
      {"Gamma", [](CGContextRef c, od::ODDocumentData* d) { B::applyGammaForContext(c, 3, d); }},
      {"Despeckle", [](CGContextRef c, od::ODDocumentData* d) { B::applyDespeckleForContext(c, 10, 0, d); }},
      {"AddNoise", [](CGContextRef c, od::ODDocumentData* d) { B::applyAddNoiseForContext(c, 500, d); }, true},
      {"UnsharpMask", [](CGContextRef c, od::ODDocumentData*) { B::applyUnsharpMaskForContext(c, 100, 500, 0); }, true,
       [](CGContextRef c, od::ODDocumentData*) { B::applyUnsharpMaskForContext(c, 50, 500, 0); }},
      {"SharpenEdges", [](CGContextRef c, od::ODDocumentData*) { B::applySharpenEdgesForContext(c, 1000, 1); }, true},
      {"LocalContrast", [](CGContextRef c, od::ODDocumentData*) { B::applyEnhanceLocalContrastForContext(c, 200, 500); },
       true, [](CGContextRef c, od::ODDocumentData*) { B::applyEnhanceLocalContrastForContext(c, 100, 500); }},
      {"UserFilter", [](CGContextRef c, od::ODDocumentData*) {
         const SInt32 m[9] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
         B::applyUserDefinedFilterForContext(c, m);
       }},
      {"Levels", [](CGContextRef c, od::ODDocumentData*) { B::applyLevelsForContext(c, 50, 0.5, 200, 10, 240, nullptr); }},
      {"Lens", [](CGContextRef c, od::ODDocumentData* d) { B::applyLensForContext(c, d); }},
      {"FishEye", [](CGContextRef c, od::ODDocumentData* d) { B::applyFishEyeForContext(c, d); }, true},
      {"Temperature", [](CGContextRef c, od::ODDocumentData* d) { B::applyTemperatureForContext(c, d); }, true},
      {"FourColor", [](CGContextRef c, od::ODDocumentData* d) { B::applyFourColorForContext(c, d); }},
      {"Curves", [](CGContextRef c, od::ODDocumentData*) { B::applyCurvesForContext(c); }},
      {"ColorBalance", [](CGContextRef c, od::ODDocumentData*) { B::applyColorBalanceForContext(c); }},
      {"HighlightsShadows", [](CGContextRef c, od::ODDocumentData*) { B::applyHighlightsShadowsForContext(c, 0, 1); }},
      {"ColorUsage", [](CGContextRef c, od::ODDocumentData*) { B::applyChangeColorUsageForContext(c); }},
      {"Equalizer", [](CGContextRef c, od::ODDocumentData*) { B::applyEqualizerForContext(c); }},
      {"BrightnessWithCurve", [](CGContextRef c, od::ODDocumentData*) { B::applyBrightnessWithCurveForContext(c, 100); }},
  };
  return all;
}

// The settings the default-driven previews read, at their heaviest.
void heaviestSettings() {
  od::ODUserDefaultsStore& d = *scene().defaults;
  d.setDouble(100, "ODLensAmount");
  d.setDouble(100, "ODLensEdge");
  d.setDouble(200, "ODLensScale");
  d.setDouble(100, "ODFishEyeAmount");
  d.setDouble(200, "ODFishEyeZoom");
  d.setInteger(40000, "ODTemperatureAmount");
  d.setInteger(100, "ODTemperatureStrength");
  d.setInteger(10, "ODFilterFourColorCount");
  d.setInteger(256, "ODChangeColorUsageValue");
  for (int i = 0; i < 9; ++i) d.setDouble(1, "ODEqualizerValue" + std::to_string(i));
  d.setDouble(100, "ODColorBalanceShadowCyanRed");
  d.setDouble(-100, "ODColorBalanceHighlightsYellowBlue");
}

struct Setting {
  bool wide, three;
  double backing;
  bool fit;
  /// The quick pass the window runs while the values of a heavy preview change.
  bool half = false;
};

void BM_Preview(benchmark::State& state, Setting s, const Preview* preview) {
  const auto& doc = scene().document(s.wide, s.three);
  // With three layers the middle one is current: a layer behind and one in front.
  if (s.three) od::setCurrentLayerIndex(doc->docData().get(), 1);
  heaviestSettings();
  // The document's factor counts backing pixels, as the window's fit does: fitted at
  // backing scale 2 the picture fills the viewport's 3,840 x 2,160 pixels.
  const double factor = s.fit ? s.backing * std::min(kViewportWidth / kWidth, kViewportHeight / kHeight) : 1.0;
  doc->silentSetDisplayXFactor(factor);
  doc->silentSetDisplayYFactor(factor);
  auto host = std::make_shared<Host>();
  host->scale = s.backing;
  od::ODImageView view(host);
  view.setImageData(doc);
  view.invalidateSize();
  view.startFullScreenPreviewMode();
  if (!view.isInFullScreenPreviewMode()) {
    state.SkipWithError("no preview buffer");
    return;
  }
  od::ODDocumentData* data = doc->docData().get();
  const auto& quick = preview->halved ? preview->halved : preview->run;
  for (auto _ : state) {
    if (s.half)
      view.applyFullScreenPreviewEffect([&](CGContextRef c) {
        od::runPreviewAtHalfSize(c, [&](CGContextRef h) { quick(h, data); });
      });
    else
      view.applyFullScreenPreviewEffect([&](CGContextRef c) { preview->run(c, data); });
    benchmark::DoNotOptimize(view.screenImage());
  }
  state.counters["bufferWidth"] = double(CGBitmapContextGetWidth(view.screenBufferBitmap()));
  view.stopFullScreenPreviewMode();
}

// libvips on a picture of the largest snapshot (the viewport at backing scale 2).
VipsImage* snapshotPicture(bool wide) {
  static VipsImage* images[2] = {};
  if (images[wide]) return images[wide];
  VipsImage* crop = nullptr;
  if (vips_extract_area(od::bench::vipsPicture(wide), &crop, 0, 0, int(2 * kViewportWidth), int(2 * kViewportHeight),
                        nullptr) != 0)
    std::abort();
  VipsImage* copy = vips_image_copy_memory(crop);
  if (!copy) std::abort();
  g_object_unref(crop);
  images[wide] = copy;
  return copy;
}

void BM_VipsMaplut(benchmark::State& state, bool wide) {
  VipsImage* lut = nullptr;
  if (vips_identity(&lut, wide ? "ushort" : nullptr, true, nullptr) != 0) std::abort();
  VipsImage* scaled = nullptr;
  if (vips_linear1(lut, &scaled, 255.0 / 150, -50 * 255.0 / 150, "uchar", !wide, nullptr) != 0) std::abort();
  // At 16 bits the table's entries as 16-bit samples, as the picture's (vips_linear1
  // makes floats, and a float table a float picture four times the input's bytes).
  VipsImage* levels = nullptr;
  if ((wide ? vips_cast_ushort(scaled, &levels, nullptr) : vips_copy(scaled, &levels, nullptr)) != 0) std::abort();
  g_object_unref(scaled);
  od::bench::runVipsOn(state, snapshotPicture(wide), [levels](VipsImage* in, VipsImage** out) { return vips_maplut(in, out, levels, nullptr); });
  g_object_unref(levels);
  g_object_unref(lut);
}

void BM_VipsSharpen(benchmark::State& state, bool wide) {
  od::bench::runVipsOn(state, snapshotPicture(wide), [](VipsImage* in, VipsImage** out) {
    return vips_sharpen(in, out, "sigma", 10.0, "m2", 5.0, nullptr);
  });
}

void BM_VipsMapim(benchmark::State& state, bool wide) {
  // A barrel warp's index image: each output pixel reads from the radius scaled by 1 + k r².
  const int w = int(2 * kViewportWidth), h = int(2 * kViewportHeight);
  VipsImage* xy = nullptr;
  if (vips_xyz(&xy, w, h, nullptr) != 0) std::abort();
  VipsImage* centred = nullptr;
  const double shift[2] = {-w / 2.0, -h / 2.0}, one[2] = {1, 1};
  if (vips_linear(xy, &centred, one, shift, 2, nullptr) != 0) std::abort();
  VipsImage* r2 = nullptr;
  if (vips_multiply(centred, centred, &r2, nullptr) != 0) std::abort();
  VipsImage* sum = nullptr;
  if (vips_bandmean(r2, &sum, nullptr) != 0) std::abort();
  VipsImage* factor = nullptr;
  if (vips_linear1(sum, &factor, 2e-7, 1.0, nullptr) != 0) std::abort();
  VipsImage* scaled = nullptr;
  if (vips_multiply(centred, factor, &scaled, nullptr) != 0) std::abort();
  VipsImage* index = nullptr;
  const double back[2] = {w / 2.0, h / 2.0};
  if (vips_linear(scaled, &index, one, back, 2, nullptr) != 0) std::abort();
  VipsImage* kept = vips_image_copy_memory(index);
  if (!kept) std::abort();
  for (VipsImage* i : {xy, centred, r2, sum, factor, scaled, index}) g_object_unref(i);
  od::bench::runVipsOn(state, snapshotPicture(wide), [kept](VipsImage* in, VipsImage** out) { return vips_mapim(in, out, kept, nullptr); });
  g_object_unref(kept);
}

void registerAll() {
  for (bool wide : {false, true})
    for (bool three : {false, true})
      for (double backing : {1.0, 2.0})
        for (bool fit : {true, false}) {
          const std::string setting = std::string(wide ? "/16bit" : "/8bit") + (three ? "/3layers" : "/1layer") +
                                      (backing == 2 ? "/backing2" : "/backing1") + (fit ? "/fit" : "/100%");
          for (const Preview& p : previews())
            for (bool half : {false, true}) {
              if (half && !p.heavy) continue;
              benchmark::RegisterBenchmark((std::string("Preview/") + p.name + setting + (half ? "/half" : "")).c_str(),
                                           BM_Preview, Setting{wide, three, backing, fit, half}, &p)
                  ->Unit(benchmark::kMillisecond)
                  ->Iterations(3)
                  ->UseRealTime();
            }
        }
  for (bool wide : {false, true}) {
    const std::string bits = wide ? "/16bit" : "/8bit";
    benchmark::RegisterBenchmark(("Snapshot/libvips-maplut" + bits).c_str(), BM_VipsMaplut, wide)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    benchmark::RegisterBenchmark(("Snapshot/libvips-sharpen" + bits).c_str(), BM_VipsSharpen, wide)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    benchmark::RegisterBenchmark(("Snapshot/libvips-mapim" + bits).c_str(), BM_VipsMapim, wide)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string settings = (std::filesystem::temp_directory_path() / "od-bench-XXXXXX").string();
  if (!mkdtemp(settings.data())) return 1;
  setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
  if (VIPS_INIT(argv[0]) != 0) return 1;
  vips_cache_set_max(0);
  benchmark::Initialize(&argc, argv);
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(settings);
  return 0;
}
