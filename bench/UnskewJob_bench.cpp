// The unskew of the image window's job on a 24-megapixel picture: the points stored, the
// undo step saved and the layer resampled through the projective map (the job's road,
// without the bridge's fixed pause before the refresh), and the resampling alone; beside
// ImageMagick's perspective distortion of the same pixels with the same four points, in
// this process (Magick++, its own threads).
#include <benchmark/benchmark.h>

#include <Magick++.h>

#include <cstring>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Entries/GeometryEntries.h"
#include "Backend/Shared/ImageOps/PerspectiveUnskew.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/ODQContexts.h"

namespace {

constexpr std::size_t kWidth = 6000, kHeight = 4000;
using ContextPtr = od::CGPtr<od::CGContext>;

// The quadrilateral, from the bottom left: nearly the whole picture, so that the result
// is of about the source's size, as ImageMagick's is.
const od::CGPoint kPoints[4] = {{100, 80}, {5900, 200}, {5800, 3900}, {150, 3850}};

const std::vector<std::uint8_t>& sourceRGB() {
  static const std::vector<std::uint8_t> rgb = [] {
    std::vector<std::uint8_t> out(kWidth * kHeight * 3);
    for (std::size_t y = 0; y < kHeight; ++y)
      for (std::size_t x = 0; x < kWidth; ++x) {
        std::uint8_t* p = out.data() + (y * kWidth + x) * 3;
        p[0] = std::uint8_t(x * 255 / kWidth);
        p[1] = std::uint8_t(y * 255 / kHeight);
        p[2] = std::uint8_t((x + y) & 0xff);
      }
    return out;
  }();
  return rgb;
}

od::ODBContextManager* context() {
  static const bool started = [] {
    od::startCore();
    return true;
  }();
  (void)started;
  return od::ODBContextManager::sharedInstance();
}

// A document of one xRGB layer holding the source (rows from the top in memory).
std::shared_ptr<od::ODDocumentData> document() {
  auto document = od::ODDocumentData::create(context());
  ContextPtr layer(od::ODQCreateXRGBBitmapContext(kWidth, kHeight));
  auto* base = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(layer.get()));
  const std::size_t rowBytes = od::CGBitmapContextGetBytesPerRow(layer.get());
  const std::vector<std::uint8_t>& rgb = sourceRGB();
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = base + y * rowBytes + x * 4;
      p[0] = 0xff;
      std::memcpy(p + 1, rgb.data() + (y * kWidth + x) * 3, 3);
    }
  od::setImageDimensions(document.get(), kWidth, kHeight);
  document->bildPtr()->BitsProPixel = 32;
  od::getLayerList(document.get())->front()->setImageContext(layer.get());
  return document;
}

// Arg 0: the resampling of the job (the supersampled source and the projective map);
// Arg 1, the whole entry with the points stored and the undo step saved, needs the
// window's document and is left out here.
void BM_UnskewJob(benchmark::State& state) {
  const bool job = state.range(0) == 1;
  // The size measured from the points, without the margins, as ImageMagick is asked.
  if (od::T_ParameterRec* p = context()->paramPtr()) {
    od::setParamUnskewKind(p, 0);
    od::setParamUnskewShouldApplyForCompleteImage(p, 0);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = document();
    state.ResumeTiming();
    bool done = false;
    if (job) {
      done = od::unskewDocWithPoints(context(), doc.get(), kPoints, 4, [](int, void*) {}, nullptr);
    } else {
      od::T_BildRecS* r = doc->bildPtr();
      r->SonderPktAnz = 4;
      for (int i = 0; i < 4; ++i) r->SonderArr[i] = od::Point{od::SInt16(kPoints[i].y), od::SInt16(kPoints[i].x)};
      done = od::unskewDocumentWithSettings(context(), doc.get(), false, nullptr, 0, 0, 0, false);
    }
    if (!done) {
      state.SkipWithError("the unskew failed");
      break;
    }
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth * kHeight));
}
BENCHMARK(BM_UnskewJob)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MagickPerspective(benchmark::State& state) {
  static const bool initialised = [] {
    Magick::InitializeMagick(nullptr);
    return true;
  }();
  (void)initialised;
  Magick::Image source(kWidth, kHeight, "RGB", Magick::CharPixel, sourceRGB().data());
  // The same points, rows from the top, to the result's corners.
  const double W = 5801, H = 3771;
  const double args[16] = {kPoints[0].x, double(kHeight) - kPoints[0].y, 0, H,
                           kPoints[1].x, double(kHeight) - kPoints[1].y, W, H,
                           kPoints[2].x, double(kHeight) - kPoints[2].y, W, 0,
                           kPoints[3].x, double(kHeight) - kPoints[3].y, 0, 0};
  for (auto _ : state) {
    state.PauseTiming();
    Magick::Image work(source);
    work.modifyImage();
    state.ResumeTiming();
    work.distort(MagickCore::PerspectiveDistortion, 16, args, false);
    benchmark::DoNotOptimize(work.columns());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth * kHeight));
}
BENCHMARK(BM_MagickPerspective)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
