// The whole update of the ready-to-draw bitmap of a 6,000 x 4,000 image of three layers
// with alpha (shown with alpha), beside pixman compositing the same three layers OVER a
// cleared target: the work a compositor cannot avoid.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

namespace {

constexpr std::size_t kWidth = 6000;
constexpr std::size_t kHeight = 4000;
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
