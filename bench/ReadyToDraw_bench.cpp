// The whole update of the ready-to-draw bitmap of a 6,000 x 4,000 image of three layers
// with alpha (shown with alpha), beside pixman compositing the same three layers OVER a
// cleared target: the work a compositor cannot avoid. Then the pending-value preview and
// the apply kernels beside libvips (below).
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <vips/vips.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Editing/PendingAdjustmentValues.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/QuarterTurns.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Effects/Entries/EffectEntryPoints.h"
#include "Effects/MatrixFilters.h"
#include "Views/ImageViews/ODImageView.h"
#include "bench/BenchViewport.h"
#include "bench/VipsComparison.h"

#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

namespace {

using od::bench::kHeight;
using od::bench::kWidth;
constexpr int kLayers = 3;

std::uint8_t colourOf(std::size_t x, std::size_t y, int n, int k) { return std::uint8_t(x * (3 + k) + y * (5 + n)); }
std::uint8_t alphaOf(std::size_t x, std::size_t y, int n) { return std::uint8_t((x / 7 + y / 5 + 60 * n) % 256); }

std::shared_ptr<od::ODBitmapLayer> makeLayer(int n) {
  od::CGPtr<od::CGContext> image(od::ODQCreateBitmapContextForColorModel(kWidth, kHeight, 32, od::kODQModelRGB, false));
  od::CGPtr<od::CGContext> alpha(od::ODQCreateGrayBitmapContext(kWidth, kHeight, 8));
  auto* px = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(image.get()));
  auto* al = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(alpha.get()));
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = px + y * od::CGBitmapContextGetBytesPerRow(image.get()) + 4 * x;
      for (int k = 0; k < 3; ++k) p[1 + k] = colourOf(x, y, n, k);
      al[y * od::CGBitmapContextGetBytesPerRow(alpha.get()) + x] = std::uint8_t(255 - alphaOf(x, y, n));
    }
  auto layer = std::make_shared<od::ODBitmapLayer>();
  layer->setImageContext(image.get());
  layer->setImageAlphaContext(alpha.get());
  return layer;
}

void BM_ReadyToDrawWholeUpdate(benchmark::State& state) {
  // Argument 1: on one thread (the compositing runs in row bands over every core).
  od::rowBandThreadLimit = unsigned(state.range(0));
  od::ODBSharedContextManager* context = od::ODBContextManager::sharedInstance();
  auto defaults = std::make_shared<od::ODDictionaryUserDefaults>();
  defaults->setBool(true, "ODDisplayWithAlpha");
  context->setStandardUserDefaults(defaults);
  auto document = od::ODDocumentData::create(context);
  od::setImageDimensions(document.get(), kWidth, kHeight);
  document->bildPtr()->BitsProPixel = 32;
  od::ODLayerList* layers = od::getLayerList(document.get());
  layers->clear();
  for (int n = 0; n < kLayers; ++n) layers->push_back(makeLayer(n));
  od::updateReadyToDrawContext(context, document.get(), nullptr);  // the buffer is made once
  for (auto _ : state) benchmark::DoNotOptimize(od::updateReadyToDrawContext(context, document.get(), nullptr));
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth * kHeight));
  context->setStandardUserDefaults(nullptr);
  od::rowBandThreadLimit = 0;
}
BENCHMARK(BM_ReadyToDrawWholeUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PixmanCompositeOver(benchmark::State& state) {
  const int stride = int(4 * kWidth);
  std::vector<std::vector<std::uint32_t>> sources(kLayers, std::vector<std::uint32_t>(kWidth * kHeight));
  std::vector<pixman_image_t*> images;
  for (int n = 0; n < kLayers; ++n) {
    for (std::size_t y = 0; y < kHeight; ++y)
      for (std::size_t x = 0; x < kWidth; ++x) {
        const std::uint32_t a = alphaOf(x, y, n);
        std::uint32_t v = a << 24;
        for (int k = 0; k < 3; ++k) v |= ((colourOf(x, y, n, k) * a + 127) / 255) << (16 - 8 * k);
        sources[std::size_t(n)][y * kWidth + x] = v;
      }
    images.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, int(kWidth), int(kHeight),
                                              sources[std::size_t(n)].data(), stride));
  }
  std::vector<std::uint32_t> target(kWidth * kHeight);
  pixman_image_t* destination =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, int(kWidth), int(kHeight), target.data(), stride);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_CLEAR, images[0], nullptr, destination, 0, 0, 0, 0, 0, 0, int(kWidth),
                             int(kHeight));
    for (int n = kLayers; n-- > 0;)
      pixman_image_composite32(PIXMAN_OP_OVER, images[std::size_t(n)], nullptr, destination, 0, 0, 0, 0, 0, 0,
                               int(kWidth), int(kHeight));
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth * kHeight));
  pixman_image_unref(destination);
  for (pixman_image_t* i : images) pixman_image_unref(i);
}
BENCHMARK(BM_PixmanCompositeOver)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// ---- The pending-value preview ----------------------------------------------------------------
// Each slider step of the adjustments panel as the window runs it: a pending value changes,
// the image view reloads and paints its 1,920 x 1,080 viewport, at fit (the reduced copy of
// the whole picture) and at 100 % (the visible rectangle in the middle). The picture is
// 6,000 x 4,000 at 8 or 16 bits per component, one opaque layer, or that layer under two
// layers with alpha (shown with alpha). Only what the view shows is adjusted.
//
// Beside them, the apply kernels (the whole layer adjusted in place) and libvips' nearest
// operations on the same picture: vips_linear, vips_gamma, vips_sharpen, vips_rotate.

namespace {

using od::bench::kViewHeight;
using od::bench::kViewWidth;
using PreviewViewport = od::bench::BenchViewport;

/// A picture layer of the bench's gradients at 8 or 16 bits; with alpha for the upper ones.
std::shared_ptr<od::ODBitmapLayer> makePreviewLayer(bool wide, int n, bool withAlpha) {
  od::CGPtr<od::CGContext> image(
      od::ODQCreateBitmapContextForColorModel(kWidth, kHeight, wide ? 64 : 32, od::kODQModelRGB, false));
  auto* px = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(image.get()));
  const std::size_t row = od::CGBitmapContextGetBytesPerRow(image.get());
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x)
      for (int k = 0; k < 3; ++k) {
        if (wide)
          reinterpret_cast<std::uint16_t*>(px + y * row)[4 * x + std::size_t(k)] = std::uint16_t(colourOf(x, y, n, k) * 257);
        else
          px[y * row + 4 * x + 1 + std::size_t(k)] = colourOf(x, y, n, k);
      }
  auto layer = std::make_shared<od::ODBitmapLayer>();
  layer->setImageContext(image.get());
  if (withAlpha) {
    od::CGPtr<od::CGContext> alpha(od::ODQCreateGrayBitmapContext(kWidth, kHeight, 8));
    auto* al = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(alpha.get()));
    for (std::size_t y = 0; y < kHeight; ++y)
      for (std::size_t x = 0; x < kWidth; ++x)
        al[y * od::CGBitmapContextGetBytesPerRow(alpha.get()) + x] = std::uint8_t(255 - alphaOf(x, y, n));
    layer->setImageAlphaContext(alpha.get());
  }
  return layer;
}

/// One picture in one view; the last one made is kept (one at a time: 16-bit pictures of
/// three layers take 600 MB).
struct PreviewScene {
  bool wide;
  int layers;
  std::shared_ptr<od::ODDictionaryUserDefaults> defaults;
  std::shared_ptr<od::ODImageDocumentDataBridge> data;
  std::shared_ptr<PreviewViewport> viewport = std::make_shared<PreviewViewport>();
  std::unique_ptr<od::ODImageView> view;
  std::vector<std::uint32_t> buffer = std::vector<std::uint32_t>(std::size_t(kViewWidth * kViewHeight));

  PreviewScene(bool w, int n) : wide(w), layers(n) {
    od::startCore();
    od::ODBSharedContextManager* context = od::ODBContextManager::sharedInstance();
    defaults = std::make_shared<od::ODDictionaryUserDefaults>(od::ODUserDefaults::defaultsToRegister());
    defaults->setBool(true, "ODDisplayWithAlpha");
    defaults->setBool(false, "ODGradientFrame");
    context->setStandardUserDefaults(defaults);
    data = od::ODImageDocumentDataBridge::create();
    od::ODDocumentData* d = data->docData().get();
    od::setImageDimensions(d, kWidth, kHeight);
    d->bildPtr()->BitsProPixel = wide ? 64 : 32;
    d->bildPtr()->FarbModus = 4;
    od::ODLayerList* list = od::getLayerList(d);
    list->clear();
    // The current layer is the opaque bottom one; the others lie over it with alpha.
    for (int k = 1; k < n; ++k) list->push_back(makePreviewLayer(wide, k, true));
    list->push_back(makePreviewLayer(wide, 0, false));
    od::setCurrentLayerIndex(d, od::UInt64(n - 1));
    view = std::make_unique<od::ODImageView>(viewport);
    view->setImageData(data);
  }
  ~PreviewScene() {
    view.reset();
    data.reset();
    od::ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
  }
  void zoom(bool fit) {
    const double f = fit ? std::min(kViewWidth / double(kWidth), kViewHeight / double(kHeight)) : 1.0;
    data->silentSetDisplayXFactor(f);
    data->silentSetDisplayYFactor(f);
    view->invalidateSize();
    view->clearCachedScaledImage();
    // At 100 % the middle of the picture.
    viewport->origin = fit ? od::CGPointMake(0, 0)
                           : od::CGPointMake(std::floor((viewport->frame.size.width - kViewWidth) / 2),
                                             std::floor((viewport->frame.size.height - kViewHeight) / 2));
  }
  void paint() {
    const od::CGRect shown = od::CGRectMake(viewport->origin.x, viewport->origin.y, kViewWidth, kViewHeight);
    const od::CGRect dirty = od::CGRectIntersection(shown, view->bounds());
    if (od::CGRectIsNull(dirty)) return;
    view->drawIntoBuffer(buffer.data(), std::size_t(kViewWidth), std::size_t(kViewHeight),
                         std::size_t(kViewWidth) * 4, 1, shown, dirty);
  }
};

PreviewScene& previewScene(bool wide, int layers) {
  static std::unique_ptr<PreviewScene> kept;
  if (!kept || kept->wide != wide || kept->layers != layers) {
    kept.reset();
    kept = std::make_unique<PreviewScene>(wide, layers);
  }
  return *kept;
}

/// A slider: the record field it moves and the two values a step goes between.
struct Slider {
  const char* name;
  void (*set)(od::ODDocumentData*, od::SInt32);
  od::SInt32 from, to;
};

const Slider kSliders[] = {
    {"Brightness", od::setDocAdjustBrightness, 120, 121}, {"Contrast", od::setDocAdjustContrast, 120, 121},
    {"Saturation", od::setDocAdjustSaturation, 130, 131}, {"Gamma", od::setDocAdjustGamma, 150, 151},
    {"Sharpness200", od::setDocAdjustSharpness, 200, 199}, {"Rotation2", od::setDocAdjustRotate, 120, 121},
};

void previewStep(benchmark::State& state, bool wide, int layers, bool fit, const Slider& slider) {
  PreviewScene& s = previewScene(wide, layers);
  od::ODDocumentData* d = s.data->docData().get();
  s.zoom(fit);
  slider.set(d, slider.from);
  s.view->reloadImage();
  s.paint();  // the first frame of the preview: the view's caches are made
  bool other = true;
  for (auto _ : state) {
    slider.set(d, other ? slider.to : slider.from);
    other = !other;
    s.view->reloadImage();  // what the window does on the value's notice
    s.paint();
  }
  slider.set(d, slider.name == std::string("Sharpness200") ? 0 : 100);
  s.view->reloadImage();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peakMB"] = double(usage.ru_maxrss) / 1024;
}

// ---- Applying, beside libvips ------------------------------------------------------------------

int vipsToDepth(VipsImage* in, VipsImage* made, VipsImage** out) {
  // libvips computes in floating point; ours keep the picture's depth.
  const int r = in->BandFmt == VIPS_FORMAT_USHORT ? vips_cast_ushort(made, out, nullptr)
                                                   : vips_cast_uchar(made, out, nullptr);
  g_object_unref(made);
  return r;
}

bool registerPreviewAndApply() {
  for (bool wide : {false, true})
    for (int layers : {1, 3})
      for (bool fit : {true, false})
        for (const Slider& slider : kSliders) {
          const std::string name = std::string("BM_PreviewStep/") + slider.name + "/" + (wide ? "16" : "8") +
                                   "bit/" + std::to_string(layers) + "layer/" + (fit ? "fit" : "100%");
          benchmark::RegisterBenchmark(name.c_str(), previewStep, wide, layers, fit, slider)
              ->Unit(benchmark::kMillisecond)
              ->UseRealTime()
              ->MinTime(0.5);
        }
  using Case = od::bench::VipsCase;
  std::vector<Case> cases;
  for (bool wide : {false, true}) {
    const std::string depth = wide ? "16" : "8";
    // Brightness 120 and contrast 110: v * 1.1 + (0.2 - 0.05) of the full scale.
    cases.push_back({"BrightnessContrast/" + depth, wide,
                     [](od::CGContextRef c) { od::effectAdjustColors(c, 120, 120, 120, 110, 110, 110, 100, 0, 0, 0, false); },
                     [](VipsImage* in, VipsImage** out) {
                       const double top = in->BandFmt == VIPS_FORMAT_USHORT ? 65535 : 255;
                       double a[3] = {1.1, 1.1, 1.1}, b[3] = {0.15 * top, 0.15 * top, 0.15 * top};
                       VipsImage* made = nullptr;
                       if (vips_linear(in, &made, a, b, 3, nullptr)) return -1;
                       return vipsToDepth(in, made, out);
                     }});
    cases.push_back({"Gamma150/" + depth, wide, [](od::CGContextRef c) { od::applyGammaToContext(c, 1.5); },
                     [](VipsImage* in, VipsImage** out) {
                       return vips_gamma(in, out, "exponent", 1 / 1.5, nullptr);
                     }});
    cases.push_back({"Sharpen200/" + depth, wide,
                     [wide](od::CGContextRef c) {
                       if (wide)
                         od::applyMatrixFilterToContext16(nullptr, od::kFilterKindSharpenCross, 200, c);
                       else
                         od::applyMatrixFilterToContext8(nullptr, od::kFilterKindSharpenCross, 200, c);
                     },
                     [](VipsImage* in, VipsImage** out) { return vips_sharpen(in, out, nullptr); }});
    cases.push_back({"Rotate2/" + depth, wide,
                     [](od::CGContextRef c) {
                       od::CGContextRelease(od::createRotatedContext(c, od::RGBColor{65535, 65535, 65535}, 2.0));
                     },
                     [](VipsImage* in, VipsImage** out) { return vips_rotate(in, out, 2.0, nullptr); }});
  }
  return od::bench::registerVipsComparisons("od_bench_ReadyToDraw", "BM_Apply", std::move(cases));
}

const bool registered = registerPreviewAndApply();

}  // namespace
