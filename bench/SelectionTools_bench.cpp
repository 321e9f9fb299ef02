// The selection tools on a 6,000 x 4,000 picture in a 1,920 x 1,080-point viewport at
// 100 %, each event followed by the paint of what it invalidated, as the scroll view
// paints it: rectangle and ellipse drags of 500 steps, a lasso of 5,000 points and its
// commit (also timed on its own), 200 moves of the floating pixels of a 2,000 x 2,000
// selection, the dash tick, and the magic pen on a gradient. Beside them, in the same
// run, cairo filling the same polygon and ellipse into an A8 surface of the picture's
// size (what a commit rasterises) and pixman compositing each moved 2,000 x 2,000
// rectangle.
//
// Counters: the median and slowest step (ms), the points repainted per step against the
// union of the old and the new outline's bounds (grown by the outline's margin), and the
// steps that repainted more than that union.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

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
#include "Extensions/GraphicsCore/ODBezierPathExtensions.h"
#include "Views/ImageViews/ODImageView.h"
#include "bench/BenchViewport.h"

namespace {

constexpr std::size_t kWidth = 6000;
constexpr std::size_t kHeight = 4000;
constexpr double kPi = 3.14159265358979323846;
using od::bench::kViewHeight;
using od::bench::kViewWidth;

// The viewport, collecting what each event invalidates.
struct CountingViewport : od::bench::BenchViewport {
  std::vector<od::CGRect> dirty;
  int wholeViewRedraws = 0;
  void setNeedsDisplay() override {
    ++wholeViewRedraws;
    dirty = {visibleRect()};
  }
  void setNeedsDisplayInRect(od::CGRect r) override { dirty.push_back(r); }
  bool isKeyWindow() const override { return true; }
};

double area(od::CGRect r) {
  return od::CGRectIsNull(r) || od::CGRectIsEmpty(r) ? 0 : r.size.width * r.size.height;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

struct Scene {
  std::shared_ptr<od::ODDictionaryUserDefaults> defaults;
  std::shared_ptr<od::ODImageDocumentDataBridge> data;
  std::shared_ptr<CountingViewport> viewport = std::make_shared<CountingViewport>();
  std::unique_ptr<od::ODImageView> view;
  std::vector<std::uint32_t> buffer;

  Scene() {
    defaults = od::bench::startBenchCore();
    defaults->setBool(false, "ODGradientFrame");
    // A smooth gradient, so that the magic pen has a region to grow.
    data = od::bench::benchDocument(kWidth, kHeight, [](std::size_t x, std::size_t y, std::uint8_t* p) {
      p[1] = std::uint8_t(x * 255 / kWidth);
      p[2] = std::uint8_t(y * 255 / kHeight);
      p[3] = 128;
    });
    view = std::make_unique<od::ODImageView>(viewport);
    view->setImageData(data);
    buffer.resize(std::size_t(kViewWidth) * std::size_t(kViewHeight));
    zoom(1);
  }
  void zoom(double factor) {
    data->silentSetDisplayXFactor(factor);
    data->silentSetDisplayYFactor(factor);
    view->invalidateSize();
    flush();
  }
  ~Scene() { od::ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr); }

  // Paints what was invalidated, as the widget's next paint (a few parts each on its own,
  // many as their bounds); answers the area painted (points).
  double flush() {
    std::vector<od::CGRect> parts;
    od::CGRect all = od::CGRectNull;
    for (const od::CGRect& r : viewport->dirty) {
      const od::CGRect shown = od::CGRectIntersection(r, view->visibleRect());
      if (od::CGRectIsNull(shown) || od::CGRectIsEmpty(shown)) continue;
      parts.push_back(shown);
      all = od::CGRectUnion(all, shown);
    }
    viewport->dirty.clear();
    // Overlapping parts become one, as the widget's region makes them.
    bool overlap = parts.size() > 8;
    for (std::size_t i = 0; i < parts.size() && !overlap; ++i)
      for (std::size_t j = i + 1; j < parts.size() && !overlap; ++j) {
        const od::CGRect both = od::CGRectIntersection(parts[i], parts[j]);
        overlap = !od::CGRectIsNull(both) && !od::CGRectIsEmpty(both) &&
                  both.size.width > 2 * 6 + 1 && both.size.height > 2 * 6 + 1;  // more than the strips' corners
      }
    if (overlap) parts = {all};
    double painted = 0;
    for (const od::CGRect& part : parts) {
      view->drawIntoBuffer(buffer.data(), std::size_t(kViewWidth), std::size_t(kViewHeight),
                           std::size_t(kViewWidth) * 4, 1, view->visibleRect(), part);
      painted += area(part);
    }
    return painted;
  }
  static od::ODImageViewEvent at(od::CGPoint p, bool shift = false) {
    od::ODImageViewEvent e;
    e.locationInWindow = p;
    e.shift = shift;
    return e;
  }
  void clearSelection() {
    data->removeSelection();
    flush();
  }
};

Scene& scene() {
  static Scene s;
  s.viewport->origin = od::CGPointMake(0, 0);  // a drag may have scrolled
  return s;
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The view bounds of the temporary outline, grown by the margin its invalidation uses.
od::CGRect outlineBounds(const od::ODImageView& view) {
  od::CGPathRef path = view.selectionPath();
  if (!path || od::CGPathIsEmpty(path)) return od::CGRectNull;
  return od::CGRectInset(view.viewRectFromImageRect(od::CGPathGetBoundingBox(path)), -5, -5);
}

// A drag of the rectangle (tool 3) or ellipse (tool 4) tool over 500 steps.
void dragTool(benchmark::State& state, std::int32_t tool) {
  Scene& s = scene();
  s.data->setCurrentTool(tool);
  std::vector<double> steps;
  double repainted = 0, unions = 0;
  int overdrawn = 0;
  for (auto _ : state) {
    s.clearSelection();
    const od::CGPoint start{300.5, 200.5};
    s.view->mouseDown(Scene::at(start));
    s.flush();
    od::CGRect before = outlineBounds(*s.view);
    for (int i = 1; i <= 500; ++i) {
      const auto t = Clock::now();
      s.view->mouseDragged(Scene::at({start.x + 2 * i, start.y + 1.4 * i}));
      const double painted = s.flush();
      steps.push_back(msSince(t));
      const od::CGRect after = outlineBounds(*s.view);
      const double allowed = area(od::CGRectIntersection(od::CGRectUnion(before, after), s.view->visibleRect()));
      repainted += painted;
      unions += allowed;
      if (painted > allowed + 1) ++overdrawn;
      before = after;
    }
    s.view->mouseUp(Scene::at({start.x + 1000, start.y + 700}));
    s.flush();
  }
  state.counters["medianStepMs"] = median(steps);
  state.counters["slowestStepMs"] = *std::max_element(steps.begin(), steps.end());
  state.counters["pointsPerStep"] = repainted / double(steps.size());
  state.counters["unionPerStep"] = unions / double(steps.size());
  state.counters["stepsBeyondUnion"] = overdrawn;
}

void BM_RectangleDrag500(benchmark::State& state) { dragTool(state, 3); }
void BM_EllipseDrag500(benchmark::State& state) { dragTool(state, 4); }

// The lasso's points: a wavy circle of radius 1,500 about the picture's centre.
std::vector<od::CGPoint> lassoPoints(std::size_t n) {
  std::vector<od::CGPoint> points;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2 * kPi * double(i) / double(n);
    const double r = 1500 + 100 * std::sin(12 * a);
    points.push_back({3000 + r * std::cos(a), 2000 + r * std::sin(a)});
  }
  return points;
}

// 5,000 drag steps of the lasso (the picture zoomed to 25 % so that it fits the
// viewport), then the commit that the release makes, timed on its own.
void BM_Lasso5000AndCommit(benchmark::State& state) {
  Scene& s = scene();
  s.zoom(0.25);
  s.data->setCurrentTool(2);
  const std::vector<od::CGPoint> points = lassoPoints(5000);
  std::vector<double> steps, commits;
  for (auto _ : state) {
    s.clearSelection();
    const auto viewPoint = [&](od::CGPoint p) { return od::CGPointMake(p.x * 0.25 + 0.5, p.y * 0.25 + 0.5); };
    s.view->mouseDown(Scene::at(viewPoint(points[0])));
    s.flush();
    for (std::size_t i = 1; i < points.size(); ++i) {
      const auto t = Clock::now();
      s.view->mouseDragged(Scene::at(viewPoint(points[i])));
      s.flush();
      steps.push_back(msSince(t));
    }
    const auto t = Clock::now();
    s.view->mouseUp(Scene::at(viewPoint(points[0])));
    commits.push_back(msSince(t));
    s.flush();
  }
  state.counters["medianStepMs"] = median(steps);
  state.counters["commitMs"] = median(commits);
  s.zoom(1);
}

// One document operation timed, after the selection was removed untimed.
template <typename Operation>
void timeOnCleanSelection(benchmark::State& state, Operation operation) {
  Scene& s = scene();
  for (auto _ : state) {
    state.PauseTiming();
    s.clearSelection();
    state.ResumeTiming();
    operation(*s.data);
  }
}

// The ellipse's commit on its own: an ellipse of 4,000 x 2,800 pixels.
void BM_EllipseCommit(benchmark::State& state) {
  timeOnCleanSelection(state, [](od::ODImageDocumentDataBridge& data) {
    data.makeEllipseSelectionWithRect(od::CGRectMake(1000, 600, 4000, 2800), 0);
  });
}

// The lasso's commit on its own: the 5,000 points rounded to whole pixels as the tracker
// takes them, closed at the start.
void BM_LassoCommit(benchmark::State& state) {
  const std::vector<od::CGPoint> points = lassoPoints(5000);
  auto path = od::ODBezierPath::bezierPath();
  const auto rounded = [](od::CGPoint p) { return od::CGPointMake(std::round(p.x), std::round(p.y)); };
  path->moveToPoint(rounded(points[0]));
  for (std::size_t i = 1; i < points.size(); ++i) path->lineToPoint(rounded(points[i]));
  path->lineToPoint(rounded(points[0]));
  timeOnCleanSelection(state, [&](od::ODImageDocumentDataBridge& data) { data.makeLassoSelectionWithPath(*path, false); });
}

// cairo filling a path into a cleared A8 surface of the picture's size.
template <typename AddPath>
void cairoFillA8(benchmark::State& state, cairo_fill_rule_t rule, AddPath addPath) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, int(kWidth), int(kHeight));
  for (auto _ : state) {
    cairo_t* c = cairo_create(surface);
    cairo_set_operator(c, CAIRO_OPERATOR_CLEAR);
    cairo_paint(c);
    cairo_set_operator(c, CAIRO_OPERATOR_OVER);
    cairo_set_fill_rule(c, rule);
    addPath(c);
    cairo_fill(c);
    cairo_destroy(c);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_surface_destroy(surface);
}

void BM_CairoFillLassoA8(benchmark::State& state) {
  const std::vector<od::CGPoint> points = lassoPoints(5000);
  cairoFillA8(state, CAIRO_FILL_RULE_EVEN_ODD, [&](cairo_t* c) {
    cairo_move_to(c, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(c, points[i].x, points[i].y);
    cairo_close_path(c);
  });
}

void BM_CairoFillEllipseA8(benchmark::State& state) {
  cairoFillA8(state, CAIRO_FILL_RULE_WINDING, [](cairo_t* c) {
    cairo_save(c);
    cairo_translate(c, 3000, 2000);
    cairo_scale(c, 2000, 1400);
    cairo_arc(c, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(c);
  });
}

// 200 moves of the floating pixels of a 2,000 x 2,000 selection by (3, 2) points each
// (Shift-drag inside the selection), each followed by its paint.
void BM_MoveFloating2000(benchmark::State& state) {
  Scene& s = scene();
  s.data->setCurrentTool(3);
  s.defaults->setInteger(1, "ODClickAndMoveBehaviour");
  std::vector<double> steps;
  double repainted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.clearSelection();
    s.data->makeSelectionWithRect(od::CGRectMake(100, 100, 2000, 2000), 0, false);
    s.flush();
    state.ResumeTiming();
    const od::CGPoint start{600.5, 600.5};
    s.view->mouseDown(Scene::at(start, true));
    for (int i = 1; i <= 200; ++i) {
      const auto t = Clock::now();
      s.view->mouseDragged(Scene::at({start.x + 3 * i, start.y + 2 * i}, true));
      repainted += s.flush();
      steps.push_back(msSince(t));
    }
    s.view->mouseUp(Scene::at({start.x + 600, start.y + 400}, true));
    s.flush();
  }
  state.counters["medianMoveMs"] = median(steps);
  state.counters["slowestMoveMs"] = *std::max_element(steps.begin(), steps.end());
  state.counters["pointsPerMove"] = repainted / double(steps.size());
}

// pixman compositing each moved rectangle: the 2,000 x 2,000 pixels over the picture at
// the next position, 200 times.
void BM_PixmanCompositeMoves(benchmark::State& state) {
  std::vector<std::uint32_t> picture(kWidth * kHeight, 0xFF406080u), floating(2000u * 2000u, 0xFFA0C0E0u);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, int(kWidth), int(kHeight), picture.data(), int(kWidth * 4));
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 2000, 2000, floating.data(), 2000 * 4);
  for (auto _ : state)
    for (int i = 1; i <= 200; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 100 + 3 * i, 100 + 2 * i, 2000, 2000);
  state.counters["ms/move"] =
      benchmark::Counter(200, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

// One tick of the dash timer with a 1,000 x 700 selection: the outline's area repainted.
void BM_DashTick(benchmark::State& state) {
  Scene& s = scene();
  s.clearSelection();
  s.data->setCurrentTool(3);
  s.data->makeSelectionWithRect(od::CGRectMake(300, 200, 1000, 700), 0, false);
  s.flush();
  double repainted = 0;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    s.view->selectionTimerDidFire();
    repainted += s.flush();
    ++ticks;
  }
  state.counters["pointsPerTick"] = repainted / double(std::max<std::int64_t>(ticks, 1));
  state.counters["selectionPoints"] = area(s.view->selectionViewShapeBounds());
  s.clearSelection();
}

// The magic pen at the gradient's centre.
void BM_MagicPenGradient(benchmark::State& state) {
  timeOnCleanSelection(state, [](od::ODImageDocumentDataBridge& data) {
    data.makeSelectionByMagicPenAtPoint(od::CGPointMake(3000, 2000), false);
  });
  state.counters["selectedBoundsPixels"] = area(scene().data->selectedBounds());
}

}  // namespace

BENCHMARK(BM_RectangleDrag500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EllipseDrag500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Lasso5000AndCommit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LassoCommit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EllipseCommit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CairoFillLassoA8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CairoFillEllipseA8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MoveFloating2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PixmanCompositeMoves)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DashTick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagicPenGradient)->Unit(benchmark::kMillisecond)->UseRealTime();
