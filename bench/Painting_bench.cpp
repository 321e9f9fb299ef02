// A 20,000-pixel antialiased stroke on a 6,000 x 4,000 RGB layer with alpha: the pen
// at width 25 (one segment per mouse move, as the view sends them) beside cairo stroking
// the same polyline with round caps and joins into an ARGB32 surface, and the soft brush
// at diameter 50, spacing 0.25, its merge into the layer included. The undo store is
// off: the stroke is measured, not the step file. The pen's single move is also measured
// with the colour space each repaint asks of the document, on a picture that keeps a
// profile's URL without using it, fresh and after an undo. The pen and cairo also run in
// turn, pair by pair, for their ratio.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/Scribble.h"
#include "Backend/Shared/Editing/BrushPainting.h"
#include "Backend/Shared/Editing/PaintingStrokes.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"

namespace {

constexpr std::size_t kWidth = 6000, kHeight = 4000;
constexpr double kStrokeLength = od::bench::kScribbleLength;

const std::vector<od::CGPoint>& strokePoints() { return od::bench::scribblePoints(); }

od::ODBContextManager* backendContext() {
  static od::ODBContextManager* context = [] {
    if (!od::currentParameterRecord()) {
      auto* p = static_cast<od::T_ParameterRec*>(od::allocateSizedBlock(sizeof(od::T_ParameterRec)));
      od::assignParameterRecordDefaultValues(p);
      od::setCurrentParameterRecord(p);
    }
    od::ODBContextManager* c = od::ODBContextManager::sharedInstance();
    c->userDefaults()->setValueForKey(od::PropertyValue(false), "allowsUndo");
    auto defaults = std::make_shared<od::ODDictionaryUserDefaults>();
    defaults->setDouble(50, "ODToolBrushDiameter");
    defaults->setDouble(0.25, "ODToolBrushSpacing");
    defaults->setDouble(1, "ODToolBrushFlow");
    defaults->setDouble(0.5, "ODToolBrushHardness");
    defaults->setDouble(1, "ODToolBrushAlpha");
    static_cast<od::ODBSharedContextManager*>(c)->setStandardUserDefaults(defaults);
    return c;
  }();
  return context;
}

std::shared_ptr<od::ODDocumentData> canvasDocument(od::SInt16 tool) {
  auto d = od::ODDocumentData::create(backendContext());
  od::CGPtr<od::CGContext> image(od::ODQCreateBitmapContextForColorModel(kWidth, kHeight, 32, od::kODQModelRGB, false));
  od::CGPtr<od::CGContext> alpha(od::ODQCreateGrayBitmapContext(kWidth, kHeight, 8));
  std::memset(od::CGBitmapContextGetData(alpha.get()), 0, kWidth * kHeight);
  od::setImageDimensions(d.get(), kWidth, kHeight);
  d->bildPtr()->BitsProPixel = 32;
  od::getLayerList(d.get())->front()->setImageContext(image.get());
  od::getLayerList(d.get())->front()->setImageAlphaContext(alpha.get());
  d->bildPtr()->Werkzeug = tool;
  d->bildPtr()->StiftBreite = 25;
  d->bildPtr()->VFarbe = od::RGBColor{65535, 0, 0};
  d->bildPtr()->FuellMuster = 1;
  return d;
}

// One stroke before the timing: the window has composed the picture of a layer with
// alpha before the first drag, and the pen's first stroke would otherwise time that
// whole-picture composite as well.
void strokeOnceUntimed(od::ODDocumentData* d) {
  const auto& p = strokePoints();
  od::preparePainting(backendContext(), d, 0, false, true, p[0].x, p[0].y, 1);
  od::finishPainting(d);
}

void BM_PenStroke(benchmark::State& state) {
  auto d = canvasDocument(9);
  strokeOnceUntimed(d.get());
  const auto& p = strokePoints();
  for (auto _ : state) {
    od::preparePainting(backendContext(), d.get(), 0, false, true, p[0].x, p[0].y, 1);
    for (std::size_t i = 1; i < p.size(); ++i)
      od::doPainting(backendContext(), d.get(), true, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, 1);
    od::finishPainting(d.get());
  }
  state.counters["stroke_px/s"] = benchmark::Counter(kStrokeLength * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PenStroke)->Unit(benchmark::kMillisecond);

// One mouse move of the pen and the repaint's colour space query, as the view makes it
// for every move; argument 1 undoes a step first.
void BM_PenMove(benchmark::State& state) {
  auto d = canvasDocument(9);
  d->setProfileURL(OD_SOURCE_DIR "/Resources/Profiles/adobeRGB.icc");
  d->bildPtr()->ProfileValid = 0;
  if (state.range(0)) {
    od::ODUndoStateObject step;  // the palette only: the smallest step with a file
    if (!od::saveUndoState(backendContext(), d.get(), &step, 11, 0x01)) {
      state.SkipWithError("the undo step could not be saved");
      return;
    }
    od::restoreUndoState(d.get(), &step, nullptr);
  }
  const auto& p = strokePoints();
  od::preparePainting(backendContext(), d.get(), 0, false, true, p[0].x, p[0].y, 1);
  std::size_t i = 1;
  for (auto _ : state) {
    od::doPainting(backendContext(), d.get(), true, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, 1);
    od::CGPtr<od::CGColorSpace> space(od::createDocumentColorSpace(d.get(), true));
    benchmark::DoNotOptimize(space.get());
    i = i + 1 < p.size() ? i + 1 : 1;
  }
  od::finishPainting(d.get());
}
BENCHMARK(BM_PenMove)->Arg(0)->Arg(1)->ArgName("after_undo")->Unit(benchmark::kMicrosecond);

void BM_CairoStroke(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth), int(kHeight));
  const auto& p = strokePoints();
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_width(cr, 25);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_move_to(cr, p[0].x, double(kHeight) - p[0].y);
    for (std::size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].x, double(kHeight) - p[i].y);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  cairo_surface_destroy(surface);
  state.counters["stroke_px/s"] = benchmark::Counter(kStrokeLength * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CairoStroke)->Unit(benchmark::kMillisecond);

// The two strokes in turn on the same machine moment: the time is the pen's, and
// pen_vs_cairo the median of the pairs' ratios. The pen strokes into its overlay and
// merges it into the layer at the release, as the drag shows it; cairo strokes straight
// into its surface, with nothing shown apart from the picture. The like-for-like
// comparison (cairo's own mask and composite) is PenOverlay_bench's.
void BM_PenStrokeBesideCairo(benchmark::State& state) {
  auto d = canvasDocument(9);
  strokeOnceUntimed(d.get());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth), int(kHeight));
  const auto& p = strokePoints();
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    od::preparePainting(backendContext(), d.get(), 0, false, true, p[0].x, p[0].y, 1);
    for (std::size_t i = 1; i < p.size(); ++i)
      od::doPainting(backendContext(), d.get(), true, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, 1);
    od::finishPainting(d.get());
    const auto t1 = std::chrono::steady_clock::now();
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 25);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_move_to(cr, p[0].x, double(kHeight) - p[0].y);
    for (std::size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].x, double(kHeight) - p[i].y);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const auto t2 = std::chrono::steady_clock::now();
    const double pen = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(pen);
    ratios.push_back(pen / std::chrono::duration<double>(t2 - t1).count());
  }
  cairo_surface_destroy(surface);
  std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
  state.counters["pen_vs_cairo"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_PenStrokeBesideCairo)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SoftBrushStroke(benchmark::State& state) {
  auto d = canvasDocument(28);
  const auto& p = strokePoints();
  std::size_t dabs = 0;
  for (auto _ : state) {
    od::prepareBrushPainting(backendContext(), d.get(), p[0].x, p[0].y, 1);
    double left = 0;
    bool drawn = false;
    dabs = 1;
    for (std::size_t i = 1; i < p.size(); ++i) {
      const double before = left;
      left = od::doBrushPainting(backendContext(), d.get(), &drawn, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, left, 1);
      const double segment = std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
      dabs += std::size_t(std::llround((segment + before - left) / 12.5));
    }
    od::finishBrushPainting(backendContext(), d.get());
  }
  // Footprint: every dab covers its 50 x 50 square of the stamp mask.
  state.counters["dabs"] = double(dabs);
  state.counters["footprint_px/s"] =
      benchmark::Counter(double(dabs) * 2500 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoftBrushStroke)->Unit(benchmark::kMillisecond);

}  // namespace
