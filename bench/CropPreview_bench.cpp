// The composer's crop view during a crop drag on a 2,000 x 1,300-point screen: a picture
// of that size turned by 3 degrees, each step of a corner drag with a 3 : 2 lock followed
// by the redraw of the whole visible view (the darkened picture, the crop's picture, the
// grid, the frame and the knobs) into a buffer of the screen's size, as the view paints
// it. Beside it, in the same run, the floor of that redraw: QPainter drawing the same two
// prepared pictures with the same clip into the same buffer. The steps must stay under
// 8 ms; the filters' outputs must not be made again during the drag.
//
// Counters: the median and slowest step (ms) and the filter renders during the drag.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "AdjustmentsComposer/Window/ODImageAdjustmentCropPreviewView.h"
#include "bench/WidgetBenchmarks.h"

namespace {

constexpr int kWidth = 2000;
constexpr int kHeight = 1300;

QImage picture() {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) row[x] = qRgb(x * 255 / kWidth, y * 255 / kHeight, (x ^ y) & 255);
  }
  return image;
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_CropDragRedraw(benchmark::State& state) {
  QScrollArea area;
  area.resize(kWidth + 2, kHeight + 2);
  auto* view = new od::ODImageAdjustmentCropPreviewView;
  area.setWidget(view);
  view->setImage(picture());
  view->setAngle(3);
  view->setProportionSize(od::CGSizeMake(3, 2));
  view->setCropRect(od::CGRectMake(0.2, 0.2, 0.5, 0.5));
  const od::CGSize size = view->model().layout();
  const od::CGRect visible = od::CGRectMake(0, 0, size.width, size.height);
  QImage buffer(int(size.width), int(size.height), QImage::Format_RGBX8888);
  const auto redraw = [&] {
    view->drawIntoBuffer(buffer.bits(), std::size_t(buffer.width()), std::size_t(buffer.height()),
                         std::size_t(buffer.bytesPerLine()), 1, visible);
  };
  redraw();  // the filters' outputs for the visible part
  const int rendersBefore = view->filterRenders();
  std::vector<double> steps;
  od::ODCropPreviewModel& model = view->model();
  const od::CGRect frame = model.viewCropRect();
  for (auto _ : state) {
    // A corner drag of 60 steps from the crop's top-right knob.
    model.mouseDown(od::CGPointMake(frame.origin.x + frame.size.width - 4, frame.origin.y + frame.size.height - 4),
                    false, 1);
    for (int i = 0; i < 60; ++i) {
      const auto start = std::chrono::steady_clock::now();
      model.mouseDragged(
          od::CGPointMake(frame.origin.x + frame.size.width - 4 + i * 5, frame.origin.y + frame.size.height - 4 + i * 3));
      redraw();
      steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    model.mouseUp(od::CGPointMake(0, 0));
    benchmark::DoNotOptimize(buffer.bits());
  }
  state.counters["median_step_ms"] = median(steps);
  state.counters["slowest_step_ms"] = *std::max_element(steps.begin(), steps.end());
  state.counters["filter_renders_in_drag"] = view->filterRenders() - rendersBefore;
}

// The floor: QPainter drawing two prepared pictures of the view's size, the second clipped
// to the crop, into the same buffer.
void BM_QPainterTwoPictures(benchmark::State& state) {
  const QImage normal = picture().convertToFormat(QImage::Format_RGBX8888);
  QImage dark = normal;
  for (int y = 0; y < dark.height(); ++y) {
    uchar* row = dark.scanLine(y);
    for (int x = 0; x < dark.width() * 4; ++x) row[x] = uchar(row[x] / 4);
  }
  QImage buffer(kWidth + 4, kHeight + 4, QImage::Format_RGBX8888);
  std::vector<double> steps;
  for (auto _ : state) {
    for (int i = 0; i < 60; ++i) {
      const auto start = std::chrono::steady_clock::now();
      QPainter p(&buffer);
      p.drawImage(2, 2, dark);
      p.setClipRect(400 + i, 260, 1000 + i * 5, 650 + i * 3);
      p.drawImage(2, 2, normal);
      p.end();
      steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    benchmark::DoNotOptimize(buffer.bits());
  }
  state.counters["median_step_ms"] = median(steps);
}

BENCHMARK(BM_CropDragRedraw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QPainterTwoPictures)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  const od::bench::OwnSettingsFolder settings;
  if (!settings.made()) return 1;
  return od::bench::runWidgetBenchmarks(argc, argv);
}
