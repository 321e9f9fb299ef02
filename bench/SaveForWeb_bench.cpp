// One refresh of the save-for-web preview on a 24-megapixel picture: the picture scaled to
// 1024 pixels on its longer side, sharpened at 30, encoded as a JPEG of quality 75 through
// the web writer and decoded again (the preview's road); beside ImageMagick's resize,
// sharpen and JPEG write to a blob of the same sizes, and its read back, in this process
// (Magick++, its own threads).
#include <benchmark/benchmark.h>

#include <Magick++.h>

#include <cstring>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "Effects/Entries/EffectEntryPoints.h"

namespace {

// The web height keeps the picture's proportions: 4000 x 1024 / 6000 = 682.67, rounded to 683.
constexpr std::size_t kWidth = 6000, kHeight = 4000, kWebWidth = 1024, kWebHeight = 683;
using ContextPtr = od::CGPtr<od::CGContext>;

// Made on the first call and kept for the process, so both benchmarks start from the same
// 72,000,000 bytes. Rows are packed without padding: pixel (x, y) starts at (y * kWidth + x) * 3.
const std::vector<std::uint8_t>& sourceRGB() {
  static const std::vector<std::uint8_t> rgb = [] {
    std::vector<std::uint8_t> out(kWidth * kHeight * 3);
    for (std::size_t y = 0; y < kHeight; ++y)
      for (std::size_t x = 0; x < kWidth; ++x) {
        std::uint8_t* p = out.data() + (y * kWidth + x) * 3;
        p[0] = std::uint8_t(x * 255 / kWidth);
        p[1] = std::uint8_t(y * 255 / kHeight);
        // The XOR changes in cells of 7 x 5 pixels, laying hard edges over the smooth ramps: x =
        // 70, y = 25 gives 10 ^ 5 = 15.
        p[2] = std::uint8_t(((x / 7) ^ (y / 5)) & 0xff);
      }
    return out;
  }();
  return rgb;
}

// The static's initializer starts the core before the shared manager is first asked for, and
// writes the settings once; later calls only return the manager.
od::ODBContextManager* context() {
  static const bool started = [] {
    od::startCore();
    od::ODUserDefaultsStore* d = od::ODBContextManager::sharedInstance()->stdUserDefaults();
    d->setInteger(0, "ODWWWFormat");
    d->setInteger(75, "ODWWWJPEGQuality");
    d->setBool(false, "ODWWWEmbedXMPIPTC");
    d->setBool(false, "ODWWWEmbedEXIF");
    return true;
  }();
  (void)started;
  return od::ODBContextManager::sharedInstance();
}

ContextPtr sourceContext() {
  ContextPtr c(od::ODQCreateARGBBitmapContext(kWidth, kHeight));
  auto* base = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(c.get()));
  // The row stride is asked of the context, since it may be larger than kWidth * 4.
  const std::size_t rowBytes = od::CGBitmapContextGetBytesPerRow(c.get());
  const std::vector<std::uint8_t>& rgb = sourceRGB();
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = base + y * rowBytes + x * 4;
      p[0] = 0xff;
      std::memcpy(p + 1, rgb.data() + (y * kWidth + x) * 3, 3);
    }
  return c;
}

void BM_SaveForWebRefresh(benchmark::State& state) {
  od::ODBContextManager* backend = context();
  // Declared before the document, the source is destroyed after it, so the pointer handed to the
  // layer stays valid for the document's whole life.
  ContextPtr source = sourceContext();
  auto document = od::ODDocumentData::create(backend);
  od::setImageDimensions(document.get(), kWidth, kHeight);
  document->bildPtr()->BitsProPixel = 32;
  od::getLayerList(document.get())->front()->setImageContext(source.get());
  for (auto _ : state) {
    // Scaled afresh from the source in each iteration, because the sharpening below works on this
    // context itself; a reused one would be sharpened again and again.
    ContextPtr web(od::saveForWebScaleContext(backend, source.get(), kWebWidth, kWebHeight, 32, 3, false));
    if (!web) {
      state.SkipWithError("the picture could not be scaled");
      break;
    }
    od::saveForWebSharpen(backend, 200, 30, web.get());
    od::CGImageRef preview = nullptr;
    od::SInt64 length = 0;
    if (!od::calculateWebPreview(backend, document.get(), web.get(), &preview, &length)) {
      state.SkipWithError("the web picture could not be encoded");
      break;
    }
    benchmark::DoNotOptimize(length);
    od::CGImageRelease(preview);
  }
  // Items are source pixels, 24,000,000 an iteration, in both benchmarks, so their rates compare
  // directly.
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth * kHeight));
}
BENCHMARK(BM_SaveForWebRefresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_MagickResizeSharpenJPEG(benchmark::State& state) {
  static const bool initialised = [] {
    Magick::InitializeMagick(nullptr);
    return true;
  }();
  (void)initialised;
  Magick::Image source(kWidth, kHeight, "RGB", Magick::CharPixel, sourceRGB().data());
  for (auto _ : state) {
    // Copies of a Magick::Image share one reference-counted image; modifyImage() gives the work
    // image its own while the clock is stopped.
    state.PauseTiming();
    Magick::Image work(source);
    work.modifyImage();
    state.ResumeTiming();
    // A plain Geometry is a box to fit with the proportions kept; the width limits here (1024 /
    // 6000 is below 683 / 4000), giving 1024 x 683.
    work.resize(Magick::Geometry(kWebWidth, kWebHeight));
    work.sharpen(0, 0.3);
    // A blob has no file name to take the format from, so it is set here before the write.
    work.magick("JPEG");
    work.quality(75);
    Magick::Blob blob;
    work.write(&blob);
    Magick::Image back(blob);
    benchmark::DoNotOptimize(back.columns());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth * kHeight));
}
BENCHMARK(BM_MagickResizeSharpenJPEG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
