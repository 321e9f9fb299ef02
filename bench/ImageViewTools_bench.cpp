// The painting tools through the image view, one mouse step at a time, on a 6,000 x 4,000
// RGB layer with alpha in a 1,920 x 1,080-point view at 100 % and 400 %: the pen at
// width 25, the soft brush at diameter 50 and spacing 0.25, and the stamp, each along the
// 20,000-pixel scribble of the painting benchmark. A step is the drag event through the
// tracker, the data bridge and the engine, the partial update of the ready-to-draw bitmap
// and the view's cache (the brush's update, queued on the main queue, is served inside
// the step), without a widget. Beside it in the same run: cairo stroking each segment
// into an ARGB32 surface of the layer's size and pixman compositing the segment's
// rectangle into a screen buffer of the view's size at the same zoom.
//
// Counters: the median and 99th percentile of a step (ms), allocations per step (every
// thread), and the view points repainted outside the steps' update rectangles (and, for
// the stamp, outside its source crosshair's old and new places).
//
// Arguments: tool (0 pen, 1 brush, 2 stamp), zoom in per cent. BM_PressToInk times a
// stroke's press to its first ink on the screen instead (below), and BM_ToolPressToInk
// every tool of the tool table that changes pixels over the pictures readers give, at
// their bounds (below). The stamp has a pair of its
// own as well (BM_PixmanStampStroke): the line's pair does far less than its dabs.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <memory>
#include <new>
#include <vector>

#include "bench/Scribble.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Editing/PaintingStrokes.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODToolIdentifiers.h"
#include "bench/BenchViewport.h"

namespace {

std::atomic<std::size_t> gAllocations{0};

}  // namespace

// Every allocation of the process is counted; the replaced pair is malloc and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr std::size_t kWidth = 6000, kHeight = 4000;
constexpr double kStrokeLength = od::bench::kScribbleLength;
using od::bench::BenchViewport;
using od::bench::kViewHeight;
using od::bench::kViewWidth;

const std::vector<od::CGPoint>& strokePoints() { return od::bench::scribblePoints(); }

// The host counts what the view repaints. Given the view, it draws a rectangle asked for
// at once into a screen buffer of the viewport's size, as a window's repaint does.
struct CountingViewport : BenchViewport {
  std::vector<od::CGRect> repaints;
  od::ODImageView* view = nullptr;
  std::vector<std::uint32_t> screen;
  void setNeedsDisplayInRect(od::CGRect r) override {
    if (repaints.size() < repaints.capacity()) repaints.push_back(r);
  }
  bool displayRectNow(od::CGRect r) override {
    if (!view) return BenchViewport::displayRectNow(r);
    const auto w = std::size_t(kViewWidth * scale), h = std::size_t(kViewHeight * scale);
    screen.resize(w * h);
    view->drawIntoBuffer(screen.data(), w, h, w * 4, scale, od::CGRectMake(origin.x, origin.y, kViewWidth, kViewHeight), r);
    return true;
  }
};

// The layer's starting pixel at column x, row y.
void setPattern(std::uint8_t* p, std::size_t x, std::size_t y) {
  p[1] = std::uint8_t(x * 3 + y);
  p[2] = std::uint8_t(y * 5);
  p[3] = std::uint8_t((x ^ y) * 7);
}

struct Scene {
  std::shared_ptr<od::ODDictionaryUserDefaults> defaults;
  std::shared_ptr<od::ODImageDocumentDataBridge> data;
  std::shared_ptr<CountingViewport> viewport = std::make_shared<CountingViewport>();
  std::unique_ptr<od::ODImageView> view;

  Scene() {
    // The program always holds a parameter record (the tools' settings, undo): one at its
    // defaults, as a fresh installation's.
    if (!od::currentParameterRecord()) {
      auto* p = static_cast<od::T_ParameterRec*>(od::allocateSizedBlock(sizeof(od::T_ParameterRec)));
      od::assignParameterRecordDefaultValues(p);
      od::setCurrentParameterRecord(p);
    }
    od::startCore();
    od::ODBSharedContextManager* context = od::ODBContextManager::sharedInstance();
    defaults = std::make_shared<od::ODDictionaryUserDefaults>(od::ODUserDefaults::defaultsToRegister());
    defaults->setBool(false, "ODGradientFrame");
    // Undo on every picture, the 100 MP one too (by default a picture over 8,192 pixels
    // a side keeps no steps, and its cells after Undo would start from the changed picture).
    defaults->setBool(false, "ODDisableUndoForLargeImages");
    defaults->setDouble(50, "ODToolBrushDiameter");
    defaults->setDouble(0.25, "ODToolBrushSpacing");
    defaults->setDouble(1, "ODToolBrushFlow");
    defaults->setDouble(0.5, "ODToolBrushHardness");
    defaults->setDouble(1, "ODToolBrushAlpha");
    context->setStandardUserDefaults(defaults);
    // The stroke is measured, not the undo step's file.
    context->userDefaults()->setValueForKey(od::PropertyValue(false), "allowsUndo");
    data = od::ODImageDocumentDataBridge::create();
    od::ODDocumentData* d = data->docData().get();
    od::setImageDimensions(d, kWidth, kHeight);
    d->bildPtr()->BitsProPixel = 32;
    od::CGPtr<od::CGContext> image(od::ODQCreateBitmapContextForColorModel(kWidth, kHeight, 32, od::kODQModelRGB, false));
    auto* px = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(image.get()));
    const std::size_t row = od::CGBitmapContextGetBytesPerRow(image.get());
    for (std::size_t y = 0; y < kHeight; ++y)
      for (std::size_t x = 0; x < kWidth; ++x) setPattern(px + y * row + 4 * x, x, y);
    od::CGPtr<od::CGContext> alpha(od::ODQCreateGrayBitmapContext(kWidth, kHeight, 8));
    std::memset(od::CGBitmapContextGetData(alpha.get()), 255, od::CGBitmapContextGetBytesPerRow(alpha.get()) * kHeight);
    od::getLayerList(d)->front()->setImageContext(image.get());
    od::getLayerList(d)->front()->setImageAlphaContext(alpha.get());
    // An open document, as the stamp looks for its source among them.
    od::addOpenDocument(data->docData());
    view = std::make_unique<od::ODImageView>(viewport);
    view->setImageData(data);
  }
  ~Scene() {
    od::removeOpenDocument(data->docData().get());
    od::ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

od::ODImageViewEvent eventAt(od::ODImageView& view, od::CGPoint imagePoint, bool option = false) {
  od::ODImageViewEvent e;
  e.locationInWindow = view.viewPointFromImagePoint(imagePoint);
  e.option = option;
  return e;
}

od::CGPoint viewImagePoint(od::ODImageView& view, od::CGPoint imagePoint) {
  return view.imagePointFromViewPoint(view.viewPointFromWindowPoint(eventAt(view, imagePoint).locationInWindow));
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

// The area of r outside the union of the rectangles (sampled on a 1-point grid; the
// rectangles are few and small).
double areaOutside(od::CGRect r, const std::vector<od::CGRect>& allowed) {
  double outside = 0;
  for (double y = std::floor(r.origin.y); y < r.origin.y + r.size.height; ++y)
    for (double x = std::floor(r.origin.x); x < r.origin.x + r.size.width; ++x) {
      const od::CGPoint p{x + 0.5, y + 0.5};
      // A rectangle off the pixel grid starts and ends between samples: only the samples
      // within it count.
      if (!od::CGRectContainsPoint(r, p)) continue;
      if (std::none_of(allowed.begin(), allowed.end(), [&](const od::CGRect& a) { return od::CGRectContainsPoint(a, p); }))
        outside += 1;
    }
  return outside;
}

void setZoom(Scene& s, double zoom) {
  s.data->silentSetDisplayXFactor(zoom);
  s.data->silentSetDisplayYFactor(zoom);
  s.view->invalidateSize();
  // The visible part over the scribble's start.
  const od::CGPoint start = s.view->viewPointFromImagePoint(strokePoints().front());
  s.viewport->origin = od::CGPointMake(std::max(0.0, start.x - kViewWidth / 2), std::max(0.0, start.y - kViewHeight / 2));
  s.view->clearCachedImage();
  s.view->cachedImage();
  s.view->cachedScaledImageWithInterpolation(od::kCGInterpolationDefault);
}

// The layer's pixel under an image point; with restore, first put back its starting
// value, which no tool of the runs before left there.
std::uint32_t pixelAt(Scene& s, od::CGPoint p, bool restore = false) {
  od::CGContextRef image = od::getLayerList(s.data->docData().get())->front()->imageContext();
  auto* px = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(image)) +
             std::size_t(p.y) * od::CGBitmapContextGetBytesPerRow(image) + 4 * std::size_t(p.x);
  if (restore) setPattern(px, std::size_t(p.x), std::size_t(p.y));
  std::uint32_t v;
  std::memcpy(&v, px, 4);
  return v;
}

void BM_ToolStroke(benchmark::State& state) {
  const int tool = int(state.range(0));
  const double zoom = double(state.range(1)) / 100;
  Scene& s = scene();
  static constexpr std::int32_t kTools[] = {9, 28, 22};
  s.data->setCurrentTool(kTools[tool]);
  s.data->setToolSize(25);
  // The stamp's dab as wide as the brush's. Set after the tool, whose choice loads its
  // stored settings.
  if (tool == 2)
    od::ODBContextManager::sharedInstance()->userDefaults()->setValueForKey(od::PropertyValue(std::int64_t(25)),
                                                                           "stampRadius");
  setZoom(s, zoom);
  const std::vector<od::CGPoint>& points = strokePoints();
  std::vector<double> steps;
  steps.reserve(points.size() * 4);
  std::vector<od::CGRect> allowed;
  allowed.reserve(8);
  s.viewport->repaints.reserve(64);
  // Each step's repaints and what it may repaint, checked after the stroke: checked
  // between the steps, the sampling (long at 400 %) would let other work take the
  // caches, which the pair's steps, run back to back, keep.
  struct StepRects {
    std::size_t repaintsEnd, allowedEnd;
  };
  std::vector<od::CGRect> strokeRepaints, strokeAllowed;
  std::vector<StepRects> stepRects;
  strokeRepaints.reserve(points.size() * 8);
  strokeAllowed.reserve(points.size() * 4);
  stepRects.reserve(points.size());
  double outside = 0;
  std::size_t allocations = 0, stepCount = 0, worst = 0;
  const std::uint32_t before = pixelAt(s, points[points.size() / 2], true);
  for (auto _ : state) {
    if (tool == 2) {
      // The source first: an Option-click 300 pixels left of the start.
      od::CGPoint source = points.front();
      source.x -= 300;
      s.view->mouseDown(eventAt(*s.view, source, true));
      s.view->mouseUp(eventAt(*s.view, source, true));
    }
    s.view->mouseDown(eventAt(*s.view, points.front()));
    od::drainMainQueue();
    strokeRepaints.clear();
    strokeAllowed.clear();
    stepRects.clear();
    for (std::size_t i = 1; i < points.size(); ++i) {
      s.viewport->repaints.clear();
      // The stamp's source crosshair follows the brush: its old and new places are
      // repainted too (grown by a point), an overlay that recomposes nothing.
      allowed.clear();
      const auto allowCrosshair = [&] {
        if (od::CGPathRef cross = s.view->stampPointerPath(); cross && !od::CGPathIsEmpty(cross))
          allowed.push_back(od::CGRectInset(od::CGPathGetBoundingBox(cross), -1, -1));
      };
      allowCrosshair();
      const std::size_t before = gAllocations.load(std::memory_order_relaxed);
      const auto t0 = std::chrono::steady_clock::now();
      s.view->mouseDragged(eventAt(*s.view, points[i]));
      od::drainMainQueue();
      const auto t1 = std::chrono::steady_clock::now();
      const std::size_t made = gAllocations.load(std::memory_order_relaxed) - before;
      allocations += made;
      worst = std::max(worst, made);
      ++stepCount;
      steps.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      // What a segment may repaint: its update rectangle (the view's own rule, between
      // the image points the view takes the two events to), and the crosshair's places.
      allowCrosshair();
      allowed.push_back(s.view->viewUpdateRectFromImageUpdateRect(
          s.view->imageUpdateRectForImagePoints(viewImagePoint(*s.view, points[i - 1]), viewImagePoint(*s.view, points[i]), 1.0)));
      strokeRepaints.insert(strokeRepaints.end(), s.viewport->repaints.begin(), s.viewport->repaints.end());
      strokeAllowed.insert(strokeAllowed.end(), allowed.begin(), allowed.end());
      stepRects.push_back({strokeRepaints.size(), strokeAllowed.size()});
    }
    s.view->mouseUp(eventAt(*s.view, points.back()));
    od::drainMainQueue();
    for (std::size_t k = 0, repaint = 0, allow = 0; k < stepRects.size(); ++k) {
      allowed.assign(strokeAllowed.begin() + std::ptrdiff_t(allow),
                     strokeAllowed.begin() + std::ptrdiff_t(stepRects[k].allowedEnd));
      for (; repaint < stepRects[k].repaintsEnd; ++repaint) outside += areaOutside(strokeRepaints[repaint], allowed);
      allow = stepRects[k].allowedEnd;
    }
  }
  // A step that paints nothing measures nothing: the middle of the scribble must have changed.
  if (pixelAt(s, points[points.size() / 2]) == before) state.SkipWithError("the stroke painted nothing");
  state.counters["medianMs"] = percentile(steps, 0.5);
  state.counters["p99Ms"] = percentile(steps, 0.99);
  state.counters["allocsPerStep"] = stepCount ? double(allocations) / double(stepCount) : 0;
  state.counters["worstAllocs"] = double(worst);
  state.counters["pointsOutside"] = outside;
}

// The pairs' screen: a buffer of the view's size that the layer's pixels are composited
// into at the zoom (nearest neighbour), over the view's place at the scribble's start.
struct PairScreen {
  int sw = int(kViewWidth), sh = int(kViewHeight);
  double zoom, ox, oy;
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(std::size_t(sw) * std::size_t(sh));
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, sw, sh, pixels.data(), sw * 4);
  pixman_image_t* src;

  PairScreen(double z, std::uint32_t* layer, int layerRowBytes)
      : zoom(z),
        ox(std::max(0.0, strokePoints().front().x * z - kViewWidth / 2)),
        oy(std::max(0.0, strokePoints().front().y * z - kViewHeight / 2)),
        src(pixman_image_create_bits(PIXMAN_a8r8g8b8, int(kWidth), int(kHeight), layer, layerRowBytes)) {
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1 / zoom), pixman_double_to_fixed(1 / zoom));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  PairScreen(const PairScreen&) = delete;
  PairScreen& operator=(const PairScreen&) = delete;
  ~PairScreen() {
    pixman_image_unref(src);
    pixman_image_unref(dst);
  }

  /// Composites the rectangle of the segment from a to b (image points, y up), grown by
  /// reach on every side, at the zoom.
  void show(od::CGPoint a, od::CGPoint b, double reach) {
    const double x0 = (std::min(a.x, b.x) - reach) * zoom - ox, x1 = (std::max(a.x, b.x) + reach) * zoom - ox;
    const double y0 = (double(kHeight) - std::max(a.y, b.y) - reach) * zoom - oy;
    const double y1 = (double(kHeight) - std::min(a.y, b.y) + reach) * zoom - oy;
    const int cx0 = std::clamp(int(x0), 0, sw), cx1 = std::clamp(int(std::ceil(x1)), 0, sw);
    const int cy0 = std::clamp(int(y0), 0, sh), cy1 = std::clamp(int(std::ceil(y1)), 0, sh);
    if (cx1 > cx0 && cy1 > cy0)
      pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, cx0 + int(ox), cy0 + int(oy), 0, 0, cx0, cy0,
                               cx1 - cx0, cy1 - cy0);
  }
};

/// Times the pair's steps along the scribble: paint(a, b) for each segment, then the
/// segment's rectangle (grown by reach) to the screen; the counters as the tools'.
template <class Paint>
void timePairSteps(benchmark::State& state, PairScreen& screen, double reach, Paint&& paint) {
  const std::vector<od::CGPoint>& points = strokePoints();
  std::vector<double> steps;
  steps.reserve(points.size() * 4);
  for (auto _ : state) {
    for (std::size_t i = 1; i < points.size(); ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      paint(points[i - 1], points[i]);
      screen.show(points[i - 1], points[i], reach);
      const auto t1 = std::chrono::steady_clock::now();
      steps.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
  }
  state.counters["medianMs"] = percentile(steps, 0.5);
  state.counters["p99Ms"] = percentile(steps, 0.99);
}

// The pair: cairo strokes each segment into an ARGB32 surface of the layer's size, and
// pixman composites the segment's rectangle (at the zoom) into a screen-sized buffer.
void BM_CairoPixmanStroke(benchmark::State& state) {
  const double zoom = double(state.range(1)) / 100;
  const double width = state.range(0) == 1 ? 50 : 25;
  cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth), int(kHeight));
  cairo_t* cr = cairo_create(layer);
  cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 1);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  PairScreen screen(zoom, reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(layer)),
                    cairo_image_surface_get_stride(layer));
  timePairSteps(state, screen, width, [&](od::CGPoint a, od::CGPoint b) {
    cairo_move_to(cr, a.x, double(kHeight) - a.y);
    cairo_line_to(cr, b.x, double(kHeight) - b.y);
    cairo_stroke(cr);
    cairo_surface_flush(layer);
  });
  cairo_destroy(cr);
  cairo_surface_destroy(layer);
}

// The stamp's own pair: what the stamp's step does, in pixman. Each dab of the segment
// (one per pixel along it, as the stamp places them) composites a 50 x 50 square of the
// layer 300 pixels to the left through a round graded a8 mask over the layer, and the
// same square of the layer's a8 alpha over the alpha; then the segment's rectangle goes
// to the screen buffer at the zoom, as in the pair above.
void BM_PixmanStampStroke(benchmark::State& state) {
  const double zoom = double(state.range(0)) / 100;
  constexpr int kSide = 50, kMaskRow = 52, kOffset = 300;  // a8 rows in whole words
  const int W = int(kWidth), H = int(kHeight);
  std::vector<std::uint32_t> layerPixels(kWidth * kHeight);
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x) {
      std::uint8_t p[4] = {0, 0, 0, 0};
      setPattern(p, x, y);
      layerPixels[y * kWidth + x] = 0xff000000u | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    }
  std::vector<std::uint8_t> alphaPixels(kWidth * kHeight, 255), maskPixels(kMaskRow * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double r = std::hypot(x + 0.5 - kSide / 2.0, y + 0.5 - kSide / 2.0) / (kSide / 2.0);
      maskPixels[std::size_t(y * kMaskRow + x)] = std::uint8_t(r >= 1 ? 0 : std::lround(255 * (1 - r * r)));
    }
  pixman_image_t* layer = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, layerPixels.data(), W * 4);
  pixman_image_t* alpha =
      pixman_image_create_bits(PIXMAN_a8, W, H, reinterpret_cast<std::uint32_t*>(alphaPixels.data()), W);
  pixman_image_t* mask =
      pixman_image_create_bits(PIXMAN_a8, kSide, kSide, reinterpret_cast<std::uint32_t*>(maskPixels.data()), kMaskRow);
  PairScreen screen(zoom, layerPixels.data(), W * 4);
  timePairSteps(state, screen, kSide / 2, [&](od::CGPoint a, od::CGPoint b) {
    od::walkStrokeLine(a.x, a.y, b.x, b.y, [&](double px, double py) {
      const int x = int(px) - kSide / 2, y = H - int(py) - kSide / 2;
      pixman_image_composite32(PIXMAN_OP_OVER, layer, mask, layer, x - kOffset, y, 0, 0, x, y, kSide, kSide);
      pixman_image_composite32(PIXMAN_OP_OVER, alpha, mask, alpha, x - kOffset, y, 0, 0, x, y, kSide, kSide);
    });
  });
  for (pixman_image_t* image : {layer, alpha, mask}) pixman_image_unref(image);
}

// Press to ink: the press and the first drag of a stroke through the view, the main queue
// served and the view's reduced cache brought up to date as the next drawing does, with
// undo on (ten levels, the step file in the temporary folder), on the 6,000 x 4,000 layer
// fitted at 25 % or at 100 %: as a camera JPEG opens (one layer, no alpha: the picture is
// shown straight from the layer) or with the layer's alpha context (a composed picture).
// Five strokes: the first on the picture as shown, then the median and the worst; with
// after_undo each stroke is undone before the next one's press is timed. `replaced`
// counts the presses that left the view another ready-to-draw bitmap (a picture composed
// anew), `allocations` what the presses allocated (every thread), per press.
void BM_PressToInk(benchmark::State& state) {
  const int tool = int(state.range(0));
  const bool afterUndo = state.range(1) != 0;
  const bool withAlpha = state.range(2) != 0;
  const double zoom = double(state.range(3)) / 100;
  Scene& s = scene();
  od::ODBContextManager* context = od::ODBContextManager::sharedInstance();
  context->userDefaults()->setValueForKey(od::PropertyValue(true), "allowsUndo");
  auto undo = std::make_shared<od::ODUndoManager>();
  undo->setLevelsOfUndo(10);
  s.data->setUndoManager(undo);
  static constexpr std::int32_t kTools[] = {9, 28};
  s.data->setCurrentTool(kTools[tool]);
  s.data->setToolSize(25);
  const auto layer = od::getLayerList(s.data->docData().get())->front();
  const od::CGPtr<od::CGContext> alpha = od::CGPtr<od::CGContext>::retained(layer->imageAlphaContext());
  if (!withAlpha) layer->setImageAlphaContext(nullptr);
  setZoom(s, zoom);
  const std::vector<od::CGPoint>& points = strokePoints();
  std::vector<double> times;
  std::size_t replaced = 0, allocations = 0;
  for (auto _ : state) {
    for (int stroke = 0; stroke < 5; ++stroke) {
      const od::CGPoint a = points[std::size_t(stroke) * 40], b = points[std::size_t(stroke) * 40 + 1];
      od::CGContextRef shown = s.data->cachedImageReadyToDrawContext();
      const std::size_t allocated = gAllocations.load();
      const auto t0 = std::chrono::steady_clock::now();
      s.view->mouseDown(eventAt(*s.view, a));
      s.view->mouseDragged(eventAt(*s.view, b));
      od::drainMainQueue();
      s.view->cachedScaledImageWithInterpolation(od::kCGInterpolationDefault);
      const auto t1 = std::chrono::steady_clock::now();
      allocations += gAllocations.load() - allocated;
      if (s.data->cachedImageReadyToDrawContext() != shown) ++replaced;
      times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      s.view->mouseUp(eventAt(*s.view, b));
      od::drainMainQueue();
      if (afterUndo && undo->canUndo()) {
        undo->undo();
        od::drainMainQueue();
        s.view->cachedScaledImageWithInterpolation(od::kCGInterpolationDefault);
      }
    }
  }
  layer->setImageAlphaContext(alpha.get());
  context->userDefaults()->setValueForKey(od::PropertyValue(false), "allowsUndo");
  s.data->setUndoManager(nullptr);
  state.counters["firstMs"] = times.empty() ? 0 : times.front();
  state.counters["medianMs"] = percentile(times, 0.5);
  state.counters["worstMs"] = percentile(times, 1.0);
  state.counters["replaced"] = double(replaced);
  state.counters["allocations"] = times.empty() ? 0 : double(allocations) / double(times.size());
}

// ---- Every tool over every picture ---------------------------------------------------------
// The pictures as readers give them, at 24 MP (6,000 x 4,000) and one at 100 MP: a camera
// JPEG (xRGB, one layer, no alpha), a grey JPEG (grey 8), a CMYK picture, a 16-bit TIFF
// (RGB 16), a PNG with alpha (xRGB and a grey alpha), a layered PSD (three layers with
// alpha), and a 100 MP camera JPEG (12,240 x 8,160).
enum PictureKind { kRGBJPEG, kGreyJPEG, kCMYK, kTIFF16, kRGBAPNG, kLayeredPSD, kRGB100MP, kPictureKinds };
constexpr const char* kPictureNames[] = {"rgb_jpeg", "grey_jpeg", "cmyk", "tiff16", "rgba_png", "psd3", "rgb_100mp"};

/// A layer of the picture's layout, filled with a pattern that no tool's colour matches
/// (the fill's region is the small connected patch of the pattern around the click).
std::shared_ptr<od::ODBitmapLayer> pictureLayer(PictureKind kind, std::size_t w, std::size_t h, int n) {
  const std::size_t bits = kind == kGreyJPEG ? 8 : kind == kTIFF16 ? 64 : 32;
  const od::ODQColorModel model = kind == kGreyJPEG ? od::kODQModelGray : kind == kCMYK ? od::kODQModelCMYK : od::kODQModelRGB;
  od::CGPtr<od::CGContext> image(od::ODQCreateBitmapContextForColorModel(w, h, bits, model, false));
  auto* px = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(image.get()));
  const std::size_t row = od::CGBitmapContextGetBytesPerRow(image.get());
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* p = px + y * row;
    for (std::size_t i = 0; i < row; ++i) p[i] = std::uint8_t((i * 7 + y * 3 + std::size_t(n) * 40) % 251);
  }
  auto layer = std::make_shared<od::ODBitmapLayer>();
  layer->setImageContext(image.get());
  if (kind == kRGBAPNG || kind == kLayeredPSD) {
    // An alpha context holds how clear each pixel is (255 fully clear): the PNG's layer
    // and the PSD's top one opaque, the PSD's lower ones partly clear.
    od::CGPtr<od::CGContext> alpha(od::ODQCreateGrayBitmapContext(w, h, 8));
    std::memset(od::CGBitmapContextGetData(alpha.get()), n == 0 ? 0 : 55, od::CGBitmapContextGetBytesPerRow(alpha.get()) * h);
    layer->setImageAlphaContext(alpha.get());
  }
  return layer;
}

/// One picture open in a view of its own, with undo on (ten levels, as BM_PressToInk).
struct PictureScene {
  PictureKind kind;
  std::size_t width, height;
  std::shared_ptr<od::ODImageDocumentDataBridge> data = od::ODImageDocumentDataBridge::create();
  std::shared_ptr<CountingViewport> viewport = std::make_shared<CountingViewport>();
  std::shared_ptr<od::ODUndoManager> undo = std::make_shared<od::ODUndoManager>();
  std::unique_ptr<od::ODImageView> view;
  od::ODImageDocumentDataBridge::Token reload = 0;

  explicit PictureScene(PictureKind k)
      : kind(k), width(k == kRGB100MP ? 12240 : kWidth), height(k == kRGB100MP ? 8160 : kHeight) {
    od::ODDocumentData* d = data->docData().get();
    od::setImageDimensions(d, od::SInt64(width), od::SInt64(height));
    d->bildPtr()->BitsProPixel = kind == kGreyJPEG ? 8 : kind == kTIFF16 ? 64 : 32;
    od::ODLayerList* layers = od::getLayerList(d);
    layers->clear();
    for (int n = 0; n < (kind == kLayeredPSD ? 3 : 1); ++n) layers->push_back(pictureLayer(kind, width, height, n));
    od::setCurrentLayerIndex(d, 0);
    undo->setLevelsOfUndo(10);
    data->setUndoManager(undo);
    od::addOpenDocument(data->docData());
    view = std::make_unique<od::ODImageView>(viewport);
    view->setImageData(data);
    viewport->view = view.get();
    // As the image window does: a new picture context (an Undo's restore among others)
    // reloads the view, whose caches would otherwise still show the picture before it.
    reload = data->addObserver("imageContext", [this](const std::string&, od::KeyValueChange change) {
      if (change == od::KeyValueChange::didChange && view) view->reloadImage();
    });
  }
  ~PictureScene() {
    data->removeObserver(reload);
    viewport->view = nullptr;
    view.reset();
    data->setUndoManager(nullptr);
    od::removeOpenDocument(data->docData().get());
  }
  PictureScene(const PictureScene&) = delete;
  PictureScene& operator=(const PictureScene&) = delete;

  /// Fitted (the whole picture in the view) or at 100 % over the picture's middle.
  void setZoom(bool fitted) {
    const double zoom = fitted ? std::min(kViewWidth / double(width), kViewHeight / double(height)) : 1.0;
    data->silentSetDisplayXFactor(zoom);
    data->silentSetDisplayYFactor(zoom);
    view->invalidateSize();
    const od::CGPoint middle = view->viewPointFromImagePoint(od::CGPointMake(double(width) / 2, double(height) / 2));
    viewport->origin = od::CGPointMake(std::max(0.0, middle.x - kViewWidth / 2), std::max(0.0, middle.y - kViewHeight / 2));
    view->clearCachedImage();
    view->cachedImage();
    view->cachedScaledImageWithInterpolation(od::kCGInterpolationDefault);
  }
  void show() { view->cachedScaledImageWithInterpolation(od::kCGInterpolationDefault); }
};

PictureScene& pictureScene(PictureKind kind) {
  static std::unique_ptr<PictureScene> current;
  if (!current || current->kind != kind) {
    current.reset();  // one picture's memory at a time
    current = std::make_unique<PictureScene>(kind);
  }
  return *current;
}

/// The tools of the tool table that change pixels: those whose click goes to a painting,
/// brush, shape, line, stamp, smudge or one-click tracker. Generated from the table, so a
/// painting tool added to it is timed too.
bool toolChangesPixels(std::int32_t tool) {
  const od::ODToolDescription* t = od::toolDescription(tool);
  if (!t || !t->tracker) return false;
  const std::string_view tracker = t->tracker;
  for (std::string_view inking : {"trackMouseForPenAndEraserToolWithEvent", "trackMouseForBrushToolWithEvent",
                                  "trackMouseForShapeToolWithEvent", "trackMouseForOneClickToolWithEvent",
                                  "trackMouseForStampToolWithEvent", "trackMouseForSmudgeToolWithEvent",
                                  "trackMouseForLineToolWithEvent"})
    if (tracker == inking) return true;
  return false;
}

constexpr double kFirstInkBoundMs = 30, kMoveBoundMs = 16;

// Press to ink for every tool that changes pixels over every picture: the press and the
// first drag (a click's press and release for the one-click tools) through the view, the
// main queue served and the reduced cache brought up to date as the next drawing does
// (a click that changes the whole picture: until the view drew the frame showing its
// effect on the picture as shown into the viewport's screen buffer, if it did first),
// then eight moves of 6 pixels each timed alike, then the release. Fitted or at 100 %;
// on the picture as opened, or after a stroke and its Undo. The cell fails (an error
// row) when the first ink takes over 30 ms or a move over 16 ms.
void BM_ToolPressToInk(benchmark::State& state) {
  const auto kind = PictureKind(state.range(0));
  const auto tool = std::int32_t(state.range(1));
  const bool fitted = state.range(2) == 0;
  const bool afterUndo = state.range(3) != 0;
  scene();  // the program's defaults and the core
  od::ODBContextManager* context = od::ODBContextManager::sharedInstance();
  context->userDefaults()->setValueForKey(od::PropertyValue(true), "allowsUndo");
  PictureScene& p = pictureScene(kind);
  p.data->setCurrentTool(tool);
  p.data->setToolSize(25);
  if (tool == 22)
    context->userDefaults()->setValueForKey(od::PropertyValue(std::int64_t(25)), "stampRadius");
  p.setZoom(fitted);
  const bool click = od::isOneClickTool(tool);
  const od::CGPoint a = od::CGPointMake(double(p.width) / 2, double(p.height) / 2);
  const auto stroke = [&](bool timed, double& first, double& worst) {
    if (tool == 22) {
      // The stamp's source first: an Option-click 300 pixels left of the press.
      const od::CGPoint source = od::CGPointMake(a.x - 300, a.y);
      p.view->mouseDown(eventAt(*p.view, source, true));
      p.view->mouseUp(eventAt(*p.view, source, true));
      od::drainMainQueue();
    }
    // The screen as it was, to tell a frame that shows the click's effect from one that
    // shows nothing new.
    const od::CGRect whole = od::CGRectMake(p.viewport->origin.x, p.viewport->origin.y, kViewWidth, kViewHeight);
    p.viewport->displayRectNow(whole);
    const std::vector<std::uint32_t> before = p.viewport->screen;
    const auto t0 = std::chrono::steady_clock::now();
    p.view->mouseDown(eventAt(*p.view, a));
    if (click) p.view->mouseUp(eventAt(*p.view, a));
    else p.view->mouseDragged(eventAt(*p.view, od::CGPointMake(a.x + 3, a.y + 2)));
    od::drainMainQueue();
    p.show();
    // The first frame on the screen with the tool's ink: one the view put there during
    // the click, ahead of the picture's own redraw, or else the redraw above.
    const auto now = std::chrono::steady_clock::now();
    const bool early = p.view->wholePictureInkPresentedAt() > t0;
    if (early && p.viewport->screen == before) state.SkipWithError("the frame ahead of the redraw showed nothing new");
    const auto inked = early ? p.view->wholePictureInkPresentedAt() : now;
    first = std::chrono::duration<double, std::milli>(inked - t0).count();
    worst = 0;
    if (click) return;
    for (int i = 1; i <= 8; ++i) {
      const auto m0 = std::chrono::steady_clock::now();
      p.view->mouseDragged(eventAt(*p.view, od::CGPointMake(a.x + 3 + 6 * i, a.y + 2 + 3 * i)));
      od::drainMainQueue();
      p.show();
      if (timed) worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m0).count());
    }
    p.view->mouseUp(eventAt(*p.view, od::CGPointMake(a.x + 51, a.y + 26)));
    od::drainMainQueue();
    p.show();
  };
  const auto undoLast = [&] {
    if (!p.undo->canUndo()) return;
    p.undo->undo();
    od::drainMainQueue();
    p.show();
  };
  double first = 0, worst = 0;
  for (auto _ : state) {
    if (afterUndo) {
      double ignored = 0, alsoIgnored = 0;
      stroke(false, ignored, alsoIgnored);
      undoLast();
    }
    stroke(true, first, worst);
    // The picture as it was for the next cell.
    undoLast();
  }
  context->userDefaults()->setValueForKey(od::PropertyValue(false), "allowsUndo");
  state.counters["firstMs"] = first;
  state.counters["worstMoveMs"] = worst;
  const bool over = first > kFirstInkBoundMs || worst > kMoveBoundMs;
  state.counters["over"] = over ? 1 : 0;
  if (over) {
    char why[160];
    std::snprintf(why, sizeof why, "%s, tool %d (%s): first ink %.1f ms (bound %.0f), worst move %.1f ms (bound %.0f)",
                  kPictureNames[kind], tool, od::toolDescription(tool)->name, first, kFirstInkBoundMs, worst, kMoveBoundMs);
    state.SkipWithError(why);
  }
}

void toolPressToInkArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"picture", "tool", "zoom100", "after_undo"});
  for (int kind = 0; kind < kPictureKinds; ++kind)
    for (std::int32_t tool = od::kODFirstTool; tool <= od::kODLastTool; ++tool) {
      if (!toolChangesPixels(tool)) continue;
      for (int zoom : {0, 1})
        for (int undone : {0, 1}) b->Args({kind, tool, zoom, undone});
    }
}

BENCHMARK(BM_ToolPressToInk)->Apply(toolPressToInkArguments)->Iterations(1)->Unit(benchmark::kMillisecond);

void toolArguments(benchmark::internal::Benchmark* b) {
  for (int tool : {0, 1, 2})
    for (int zoom : {100, 400}) b->Args({tool, zoom});
}

BENCHMARK(BM_ToolStroke)->Apply(toolArguments)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPixmanStroke)->Apply(toolArguments)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanStampStroke)->Arg(100)->Arg(400)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PressToInk)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}, {25, 100}})
    ->ArgNames({"tool", "after_undo", "alpha", "zoom"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
