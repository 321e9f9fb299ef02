// The pen's overlay on a 6,000 x 4,000 RGB layer: the benchmark scribble (about 2,000
// mouse moves, 20,000 pixels long) stroked at width 20 into a fresh overlay and merged
// into the layer at the release, beside cairo stroking the same polyline into a fresh A8
// mask of the layer's size and compositing the colour through it onto an RGB24 surface.
// Both run in turn, pair by pair: the time is the overlay's, pen_vs_cairo the median of
// the pairs' ratios (the goal is at most 1.3). with_alpha 1 gives the layer an opaque
// alpha, which the merge then keeps (the pen tool's usual picture after a transparency
// edit, and the painting benchmark's canvas).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/Scribble.h"
#include "Backend/Shared/Editing/PenOverlay.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/ODQContexts.h"

namespace {

constexpr std::size_t kWidth = 6000, kHeight = 4000;
constexpr double kPenWidth = 20;

double strokeIntoOverlay(const std::shared_ptr<od::ODBitmapLayer>& layer, od::CGColorRef colour) {
  const auto& p = od::bench::scribblePoints();
  const auto t0 = std::chrono::steady_clock::now();
  auto overlay = od::ODPenOverlay::initWithLayer(layer);
  overlay->setColor(colour);
  overlay->setWidth(kPenWidth);
  overlay->drawLineFromPoint(p[0], p[0], true, 1);
  for (std::size_t i = 1; i < p.size(); ++i) overlay->drawLineFromPoint(p[i - 1], p[i], true, 1);
  overlay->mergeIntoLayer();
  overlay.reset();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double strokeWithCairo(cairo_surface_t* target) {
  const auto& p = od::bench::scribblePoints();
  const auto t0 = std::chrono::steady_clock::now();
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, int(kWidth), int(kHeight));
  cairo_t* m = cairo_create(mask);
  cairo_set_line_width(m, kPenWidth);
  cairo_set_line_cap(m, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(m, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(m, p[0].x, double(kHeight) - p[0].y);
  for (std::size_t i = 1; i < p.size(); ++i) cairo_line_to(m, p[i].x, double(kHeight) - p[i].y);
  cairo_stroke(m);
  cairo_destroy(m);
  cairo_t* cr = cairo_create(target);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_mask_surface(cr, mask, 0, 0);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(mask);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::shared_ptr<od::ODBitmapLayer> whiteLayer(bool withAlpha) {
  auto layer = std::make_shared<od::ODBitmapLayer>();
  od::CGPtr<od::CGContext> image(od::ODQCreateBitmapContextForColorModel(kWidth, kHeight, 32, od::kODQModelRGB, false));
  layer->setImageContext(image.get());
  if (withAlpha) {
    od::CGPtr<od::CGContext> alpha(od::ODQCreateGrayBitmapContext(kWidth, kHeight, 8));
    std::memset(od::CGBitmapContextGetData(alpha.get()), 0, od::CGBitmapContextGetBytesPerRow(alpha.get()) * kHeight);
    layer->setImageAlphaContext(alpha.get());
  }
  return layer;
}

void BM_PenOverlayStrokeBesideCairo(benchmark::State& state) {
  auto layer = whiteLayer(state.range(0) != 0);
  od::CGPtr<od::CGColor> red(od::ODQCreateCGColorFromRGBColor(od::RGBColor{65535, 0, 0}));
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(kWidth), int(kHeight));
  std::vector<double> ratios;
  for (auto _ : state) {
    const double pen = strokeIntoOverlay(layer, red.get());
    const double cairo = strokeWithCairo(target);
    state.SetIterationTime(pen);
    ratios.push_back(pen / cairo);
  }
  cairo_surface_destroy(target);
  std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
  state.counters["pen_vs_cairo"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_PenOverlayStrokeBesideCairo)->Arg(0)->Arg(1)->ArgName("with_alpha")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
