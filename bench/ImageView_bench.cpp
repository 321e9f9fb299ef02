// The image view's painting of a 6,000 x 4,000 picture in a 1,920 x 1,080-point viewport,
// as the scroll view paints it (one viewport-sized buffer at the backing scale): full
// repaints at fixed zooms, scrolls of 200 points that repaint the exposed strip, and
// every zoom step from 5 % to 5000 % and back with its first frame (the scaled cache
// rebuilt). Beside it, pixman drawing the same region of the same picture into a buffer
// of the same size with the same transform: nearest from 100 % up, a triangle
// (separable linear) convolution below.
//
// Arguments: zoom in per cent, backing scale, threads (1, 2, or 0 for one per core).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Views/ImageViews/ODImageView.h"
#include "bench/BenchViewport.h"

namespace {

constexpr std::size_t kWidth = 6000;
constexpr std::size_t kHeight = 4000;
using od::bench::BenchViewport;
using od::bench::kViewHeight;
using od::bench::kViewWidth;

struct Scene {
  std::shared_ptr<od::ODDictionaryUserDefaults> defaults;
  std::shared_ptr<od::ODImageDocumentDataBridge> data;
  std::shared_ptr<BenchViewport> viewport = std::make_shared<BenchViewport>();
  std::unique_ptr<od::ODImageView> view;
  std::vector<std::uint32_t> buffer;
  od::CGPtr<od::CGContext> picture;
  std::vector<std::uint32_t> source;  // the picture as pixman reads it (x8r8g8b8), made when first needed

  Scene() {
    defaults = od::bench::startBenchCore();
    data = od::bench::benchDocument(
        kWidth, kHeight,
        [](std::size_t x, std::size_t y, std::uint8_t* p) {
          p[1] = std::uint8_t(x * 3 + y);
          p[2] = std::uint8_t(y * 5);
          p[3] = std::uint8_t((x ^ y) * 7);
        },
        &picture);
    defaults->setBool(false, "ODGradientFrame");
    view = std::make_unique<od::ODImageView>(viewport);
    view->setImageData(data);
  }
  // Made only for pixman, after the view's benchmarks, so that their peak resident size
  // holds one copy of the picture (the layer, which the view draws from).
  const std::uint32_t* pixmanSource() {
    if (!source.empty()) return source.data();
    const auto* px = static_cast<const std::uint8_t*>(od::CGBitmapContextGetData(picture.get()));
    const std::size_t row = od::CGBitmapContextGetBytesPerRow(picture.get());
    source.resize(kWidth * kHeight);
    for (std::size_t y = 0; y < kHeight; ++y)
      for (std::size_t x = 0; x < kWidth; ++x) {
        const std::uint8_t* p = px + y * row + 4 * x;
        source[y * kWidth + x] = 0xFF000000u | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
      }
    return source.data();
  }
  ~Scene() { od::ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr); }

  void zoom(double percent, double scale) {
    viewport->scale = scale;
    data->silentSetDisplayXFactor(percent / 100 * scale);
    data->silentSetDisplayYFactor(percent / 100 * scale);
    view->invalidateSize();
    view->clearCachedScaledImage();
    viewport->origin = od::CGPointMake(0, 0);
    // The widget keeps its paint buffer while the viewport keeps its size.
    buffer.resize(std::size_t(kViewWidth * scale) * std::size_t(kViewHeight * scale));
  }
  od::CGRect shown() const {
    return od::CGRectMake(viewport->origin.x, viewport->origin.y, kViewWidth, kViewHeight);
  }
  void paint(od::CGRect dirty) {
    // As the scroll view: only the part of the viewport the view covers.
    dirty = od::CGRectIntersection(dirty, view->bounds());
    if (od::CGRectIsNull(dirty)) return;
    const double s = viewport->scale;
    view->drawIntoBuffer(buffer.data(), std::size_t(kViewWidth * s), std::size_t(kViewHeight * s),
                         std::size_t(kViewWidth * s) * 4, s, shown(), dirty);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_ImageViewFullRepaint(benchmark::State& state) {
  od::rowBandThreadLimit = unsigned(state.range(2));
  Scene& s = scene();
  s.zoom(double(state.range(0)), double(state.range(1)));
  s.paint(s.shown());  // the caches are built once, as by the first frame
  for (auto _ : state) s.paint(s.shown());
  od::rowBandThreadLimit = 0;
}

void BM_ImageViewScroll200(benchmark::State& state) {
  od::rowBandThreadLimit = unsigned(state.range(2));
  Scene& s = scene();
  s.zoom(double(state.range(0)), double(state.range(1)));
  s.paint(s.shown());
  const double right = s.viewport->frame.size.width - kViewWidth;
  for (auto _ : state) {
    // Scroll right by 200 points (back to the start at the end) and paint the new strip.
    double x = s.viewport->origin.x + 200;
    if (x > right) x = 0;
    s.viewport->origin.x = x;
    s.paint(x == 0 ? s.shown() : od::CGRectMake(x + kViewWidth - 200, s.viewport->origin.y, 200, kViewHeight));
  }
  od::rowBandThreadLimit = 0;
}

// The zoom steps of the window, from 5 % up to 5000 % and back down.
const std::vector<double>& zoomSteps() {
  static const std::vector<double> steps = {5,   6.25, 8.33, 12.5, 16.67, 25,  33.33, 50,  66.67, 100,  200, 300,
                                            400, 500,  600,  700,  800,   1200, 1600, 2400, 3200, 5000};
  return steps;
}

void BM_ImageViewZoomStepsFirstFrames(benchmark::State& state) {
  od::rowBandThreadLimit = unsigned(state.range(1));
  Scene& s = scene();
  const double scale = double(state.range(0));
  std::vector<double> sweep = zoomSteps();
  sweep.insert(sweep.end(), zoomSteps().rbegin() + 1, zoomSteps().rend());
  double slowest = 0, slowestAt = 0;
  for (auto _ : state)
    for (double percent : sweep) {
      const auto start = std::chrono::steady_clock::now();
      s.zoom(percent, scale);
      s.paint(s.shown());
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (ms > slowest) slowest = ms, slowestAt = percent;
    }
  state.counters["frames"] = double(sweep.size());
  state.counters["slowestMs"] = slowest;
  state.counters["slowestAt%"] = slowestAt;
  // The picture (the layer, which is also the ready-to-draw bitmap: 96 MB) plus the paint
  // buffer and the scaled cache; the peak resident size shows what the sweep kept.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peakMB"] = double(usage.ru_maxrss) / 1024;
  state.counters["pictureMB"] = double(kWidth * kHeight * 4) / (1024 * 1024);
  state.counters["ms/frame"] = benchmark::Counter(double(sweep.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                            benchmark::Counter::kInvert);
  od::rowBandThreadLimit = 0;
}

// The first frame of one zoom step alone (the scaled cache rebuilt and drawn), for the
// slowest steps of the sweep above.
void BM_ImageViewZoomStepFirstFrame(benchmark::State& state) {
  od::rowBandThreadLimit = unsigned(state.range(2));
  Scene& s = scene();
  for (auto _ : state) {
    s.zoom(double(state.range(0)) / 100, double(state.range(1)));
    s.paint(s.shown());
  }
  od::rowBandThreadLimit = 0;
}

void BM_PixmanSameRegion(benchmark::State& state) {
  Scene& s = scene();
  const double factor = double(state.range(0)) / 100 * double(state.range(1));
  const int w = int(kViewWidth * double(state.range(1))), h = int(kViewHeight * double(state.range(1)));
  std::vector<std::uint32_t> target(std::size_t(w) * std::size_t(h));
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, int(kWidth), int(kHeight), const_cast<std::uint32_t*>(s.pixmanSource()),
                                                 int(kWidth * 4));
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, target.data(), w * 4);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(1 / factor), pixman_double_to_fixed(1 / factor));
  pixman_image_set_transform(src, &t);
  std::vector<pixman_fixed_t> params;
  // As the view: sharp pixels from 100 % up, interpolated below.
  if (state.range(0) >= 100) {
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  } else {
    int n = 0;
    pixman_fixed_t* p = pixman_filter_create_separable_convolution(
        &n, pixman_double_to_fixed(1 / factor), pixman_double_to_fixed(1 / factor), PIXMAN_KERNEL_LINEAR,
        PIXMAN_KERNEL_LINEAR, PIXMAN_KERNEL_LINEAR, PIXMAN_KERNEL_LINEAR, 1, 1);
    pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, p, n);
    free(p);
  }
  for (auto _ : state) pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
  pixman_image_unref(dst);
  pixman_image_unref(src);
}

void repaintArguments(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 2, 0})
    for (int scale : {1, 2})
      for (int percent : {5, 25, 50, 85, 100, 400, 5000}) b->Args({percent, scale, threads});
}
void pixmanArguments(benchmark::internal::Benchmark* b) {
  for (int scale : {1, 2})
    for (int percent : {5, 25, 50, 85, 100, 400, 5000}) b->Args({percent, scale});
}
void scrollArguments(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 2, 0})
    for (int scale : {1, 2}) b->Args({100, scale, threads});
}

BENCHMARK(BM_ImageViewFullRepaint)->Apply(repaintArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageViewScroll200)->Apply(scrollArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageViewZoomStepsFirstFrames)
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 2})
    ->Args({2, 2})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_ImageViewZoomStepFirstFrame)
    ->ArgsProduct({{2500, 3333, 5000, 6667, 8500}, {2}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PixmanSameRegion)->Apply(pixmanArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
