// The interface's derived images of a 4,000 x 3,000 ARGB picture: the colour histogram,
// the crop of transparent rows (content only in the middle third) and the
// black-and-white map.
#include <benchmark/benchmark.h>

#include "Backend/Utils/ODQContexts.h"
#include "Extensions/GraphicsCore/ODDerivedImages.h"

namespace {

using namespace od;

// Times three derivations of one synthetic picture, with newPicture called before each loop so
// that only the derivation is measured. The picture has 1,000 opaque rows out of 3,000, and the
// other 2,000 stay as the new context left them. Its caller owns the returned image, which is why
// each benchmark wraps it in a CGPtr at once.
CGImageRef newPicture() {
  CGPtr<CGContext> c(ODQCreateARGBBitmapContext(4000, 3000));
  CGContextSetRGBFillColor(c.get(), 0.2, 0.5, 0.8, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 1000, 4000, 1000));
  return CGBitmapContextCreateImage(c.get());
}

void BM_Histogram(benchmark::State& state) {
  CGPtr<CGImage> image(newPicture());
  std::vector<std::uint32_t> r, g, b;
  for (auto _ : state) {
    histogramRed(&r, &g, &b, image.get());
    benchmark::DoNotOptimize(r.data());
  }
  // One item is one pixel, 12,000,000 a round, so the report reads as pixels per second.
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond);

void BM_TransparentRowCrop(benchmark::State& state) {
  CGPtr<CGImage> image(newPicture());
  for (auto _ : state) {
    // The CGPtr releases each crop inside the loop, so memory stays level and the release is part
    // of the measured time.
    CGPtr<CGImage> crop(newCGImageByTruncatingTransparentSidesInImage(image.get()));
    benchmark::DoNotOptimize(crop.get());
  }
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_TransparentRowCrop)->Unit(benchmark::kMillisecond);

void BM_BlackAndWhiteMap(benchmark::State& state) {
  CGPtr<CGImage> image(newPicture());
  for (auto _ : state) {
    auto map = blackAndWhiteBitmap(image.get());
    benchmark::DoNotOptimize(map.data());
  }
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_BlackAndWhiteMap)->Unit(benchmark::kMillisecond);

}  // namespace
