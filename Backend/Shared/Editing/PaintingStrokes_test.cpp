#include "Backend/Shared/Editing/PaintingStrokes.h"
#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "Backend/Shared/Editing/BrushPainting.h"
#include "tests/UndoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>


namespace od {
namespace {

using namespace od::testsupport;

/// A white xRGB layer with a white (transparent) alpha context.
struct Canvas {
  ContextPtr image, alpha;
};
Canvas whiteCanvas(std::size_t w, std::size_t h) {
  Canvas c{ContextPtr(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false)),
           ContextPtr(ODQCreateGrayBitmapContext(w, h, 8))};
  std::memset(CGBitmapContextGetData(c.alpha.get()), 255, CGBitmapContextGetBytesPerRow(c.alpha.get()) * h);
  return c;
}

/// Pixels whose red is no longer white.
std::vector<std::pair<int, int>> paintedPixels(CGContextRef c) {
  std::vector<std::pair<int, int>> out;
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
    for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x)
      if (pixelAt(c, x, y)[1] != 255) out.emplace_back(int(x), int(y));
  return out;
}

class PaintingStrokesTest : public CoreFixture {
 protected:
  Doc canvasDocument(Canvas& c, SInt16 tool) {
    Doc d = newDocument(c.image, c.alpha);
    d.rec()->Werkzeug = tool;
    d.rec()->VFarbe = RGBColor{0, 0, 0};
    d.rec()->HFarbe = RGBColor{0, 0, 0};
    d.rec()->displayXFak = d.rec()->displayYFak = 1;
    return d;
  }
  void setPreference(const char* key, std::int64_t value) {
    context->userDefaults()->setValueForKey(PropertyValue(value), key);
  }
};

TEST_F(PaintingStrokesTest, StepsWalkTheLongerAxis) {
  std::vector<std::pair<double, double>> points;
  walkStrokeLine(10.7, 12.2, 0, 10, [&](double x, double y) { points.emplace_back(x, y); });
  ASSERT_EQ(points.size(), 11u);
  EXPECT_EQ(points.front(), (std::pair<double, double>{0, 10}));
  EXPECT_EQ(points[3], (std::pair<double, double>{3, 11}));  // 0.6 rounds up
  EXPECT_EQ(points.back(), (std::pair<double, double>{10, 12}));
  points.clear();
  walkStrokeLine(4, 4, 4, 4, [&](double x, double y) { points.emplace_back(x, y); });
  EXPECT_EQ(points.size(), 1u);
}

TEST_F(PaintingStrokesTest, EraserLineTouchesOnePixelPerStep) {
  Canvas c = whiteCanvas(16, 16);
  std::memset(CGBitmapContextGetData(c.alpha.get()), 0, 16 * 16);  // opaque
  Doc d = canvasDocument(c, 8);
  setPreference("isEraserActualSize", 0);
  setPreference("eraserToolWidth", 1);
  setPreference("eraserToolHeight", 1);
  setPreference("canDrawInOpacifier", 1);
  preparePainting(context, d.get(), 0, false, false, 0, 10, 1);
  doPainting(context, d.get(), false, 0, 10, 10, 12, 1);
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Erase");
  const auto painted = paintedPixels(c.image.get());
  EXPECT_EQ(painted.size(), 11u);
  int transparent = 0, topY = 0;
  for (const auto& [x, y] : painted) {
    transparent += *pixelAt(c.alpha.get(), std::size_t(x), std::size_t(y)) == 255;
    topY = std::max(topY, y);
  }
  EXPECT_EQ(transparent, 11);
  EXPECT_EQ(topY, 12);
}

TEST_F(PaintingStrokesTest, ActualSizeEraserFollowsTheZoom) {
  struct Case {
    double zoom;
    std::int64_t width, height;
    std::size_t pixels;
  };
  const Case cases[] = {{2, 20, 10, 10 * 5}, {10, 4, 4, 1}};
  for (const Case& k : cases) {
    Canvas c = whiteCanvas(30, 30);
    Doc d = canvasDocument(c, 8);
    d.rec()->displayXFak = d.rec()->displayYFak = k.zoom;
    setPreference("isEraserActualSize", 1);
    setPreference("eraserToolWidth", k.width);
    setPreference("eraserToolHeight", k.height);
    preparePainting(context, d.get(), 0, false, false, 15, 15, 1);
    EXPECT_EQ(paintedPixels(c.image.get()).size(), k.pixels) << k.zoom;
  }
}

TEST_F(PaintingStrokesTest, PenClickLeavesARoundDot) {
  // Antialiased strokes go through the overlay's row kernel, the others through the path
  // drawing: both leave the same dot, in the layer once the button is released.
  for (bool antialias : {true, false}) {
    Canvas c = whiteCanvas(30, 30);
    Doc d = canvasDocument(c, 9);
    d.rec()->StiftBreite = 8;
    setPreference("canDrawInOpacifier", 1);
    preparePainting(context, d.get(), 0, false, antialias, 15, 15, 1);
    EXPECT_EQ(d.bridge->undo.undoActionName(), "Draw");
    EXPECT_TRUE(paintedPixels(c.image.get()).empty()) << "the drag paints into its overlay";
    finishPainting(d.get());
    const auto painted = paintedPixels(c.image.get());
    // A disc of diameter 8 covers about 50 pixels, centred on the point.
    EXPECT_GT(painted.size(), 40u) << antialias;
    EXPECT_LT(painted.size(), 80u) << antialias;
    EXPECT_LT(pixelAt(c.image.get(), 15, 15)[1], 10) << antialias;
    EXPECT_EQ(pixelAt(c.image.get(), 11, 11)[1], 255) << antialias;  // a corner of the square stays white
    EXPECT_EQ(*pixelAt(c.alpha.get(), 15, 15), 0) << antialias;      // made opaque
    // A segment: the band of the pen's width along it, with nothing beyond its ends.
    preparePainting(context, d.get(), 0, false, antialias, 15, 15, 1);
    doPainting(context, d.get(), antialias, 15, 15, 25, 15, 1);
    finishPainting(d.get());
    EXPECT_LT(pixelAt(c.image.get(), 24, 15)[1], 10) << antialias;
    EXPECT_LT(pixelAt(c.image.get(), 20, 18)[1], 10) << antialias;
    EXPECT_EQ(pixelAt(c.image.get(), 20, 21)[1], 255) << antialias;
    EXPECT_EQ(pixelAt(c.image.get(), 29, 15)[1], 255) << antialias;
  }
}

TEST_F(PaintingStrokesTest, AStrokeCoversEachPixelOnceWhereItsMovesMeet) {
  // The antialiased edge where two mouse moves meet is painted once, at the larger of
  // their coverages, as one path would paint it: a pixel is as opaque as the more opaque
  // of the moves painted alone, never more (painted twice, the edge at a joint thickens).
  // The layer is transparent, so the stroke's coverage shows in its alpha.
  struct Point {
    double x, y;
  };
  struct Case {
    const char* name;
    std::vector<Point> stroke;
  } cases[] = {
      {"straight, in three moves", {{6, 20}, {14, 20.3}, {22, 20.6}, {33, 21}}},
      {"a sharp turn", {{6, 8}, {20, 30}, {34, 9}}},
      {"back over itself", {{8, 12}, {30, 25}, {12, 14}}},
  };
  constexpr std::size_t kSide = 40;
  setPreference("canDrawInOpacifier", 1);
  const auto paint = [&](const std::vector<Point>& points, int strokes) {
    Canvas c = whiteCanvas(kSide, kSide);
    Doc d = canvasDocument(c, 9);
    d.rec()->StiftBreite = 7;
    for (int n = 0; n < strokes; ++n) {
      preparePainting(context, d.get(), 0, false, true, points[0].x, points[0].y, 1);
      for (std::size_t i = 1; i < points.size(); ++i)
        doPainting(context, d.get(), true, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, 1);
      finishPainting(d.get());
    }
    return c;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Canvas whole = paint(k.stroke, 1);
    std::vector<Canvas> alone;
    for (std::size_t i = 1; i < k.stroke.size(); ++i) alone.push_back(paint({k.stroke[i - 1], k.stroke[i]}, 1));
    int edge = 0, mismatches = 0;
    for (std::size_t y = 0; y < kSide; ++y)
      for (std::size_t x = 0; x < kSide; ++x) {
        int darkest = 255, opaquest = 255;
        for (const Canvas& a : alone) {
          darkest = std::min<int>(darkest, pixelAt(a.image.get(), x, y)[1]);
          opaquest = std::min<int>(opaquest, *pixelAt(a.alpha.get(), x, y));
        }
        edge += opaquest > 0 && opaquest < 255;
        // Collinear moves meet at a point where float rounding may differ by a step.
        mismatches += std::abs(pixelAt(whole.image.get(), x, y)[1] - darkest) > 1 ||
                      std::abs(*pixelAt(whole.alpha.get(), x, y) - opaquest) > 1;
      }
    EXPECT_GT(edge, 20);
    EXPECT_EQ(mismatches, 0);
    // A second stroke is a stroke of its own: it paints over the first, its edge more opaque.
    const Canvas twice = paint(k.stroke, 2);
    int denser = 0;
    for (std::size_t y = 0; y < kSide; ++y)
      for (std::size_t x = 0; x < kSide; ++x) denser += *pixelAt(twice.alpha.get(), x, y) < *pixelAt(whole.alpha.get(), x, y);
    EXPECT_GT(denser, 10);
  }
}

TEST_F(PaintingStrokesTest, StrokesThatDoNothingRecordNothing) {
  Canvas c = whiteCanvas(20, 20);
  {
    Doc d = canvasDocument(c, 15);
    d.rec()->StiftBreite = 2;
    doPainting(context, d.get(), false, 5, 5, 5, 5, 1);  // a shape from a point to itself
    EXPECT_FALSE(d.bridge->undo.canUndo());
    EXPECT_TRUE(paintedPixels(c.image.get()).empty());
  }
  {
    Doc d = canvasDocument(c, 22);
    setPreference("stampRadius", 3);
    preparePainting(context, d.get(), 0, false, true, 5, 5, 1);  // no document has a source
    doPainting(context, d.get(), true, 5, 5, 12, 9, 1);
    finishPainting(d.get());
    EXPECT_FALSE(d.bridge->undo.canUndo());
    EXPECT_TRUE(paintedPixels(c.image.get()).empty());
  }
}

TEST_F(PaintingStrokesTest, SmudgeBlursUnderTheDabAndRecordsOnlyWithAMask) {
  // A vertical edge: black left of x 10, white from there.
  Canvas c = whiteCanvas(20, 20);
  CGContextSetRGBFillColor(c.image.get(), 0, 0, 0, 1);
  CGContextFillRect(c.image.get(), CGRectMake(0, 0, 10, 20));
  Doc d = canvasDocument(c, 24);
  setPreference("smudgeRadius", 3);
  setPreference("stampSmoothness", 100);
  preparePainting(context, d.get(), 0, false, true, 10, 10, 1);
  doPainting(context, d.get(), true, 10, 10, 10, 10, 1);
  finishPainting(d.get());
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Smudge");
  const int left = pixelAt(c.image.get(), 9, 10)[1], right = pixelAt(c.image.get(), 10, 10)[1];
  EXPECT_GT(left, 40);   // black side lightened
  EXPECT_LT(right, 215); // white side darkened
  EXPECT_EQ(pixelAt(c.image.get(), 9, 2)[1], 0);  // away from the dab
  EXPECT_EQ(*pixelAt(c.alpha.get(), 9, 10), 255);  // the alpha is not touched

  Canvas other = whiteCanvas(8, 8);
  Doc e = canvasDocument(other, 24);
  setPreference("smudgeRadius", 2'000'000'000);  // no such mask can be made
  preparePainting(context, e.get(), 0, false, true, 4, 4, 1);
  EXPECT_FALSE(e.bridge->undo.canUndo());
  finishPainting(e.get());
}

TEST_F(PaintingStrokesTest, HeldStampSourceCopiesTheSameSquareAtEveryDab) {
  // Source: a document whose left half is black, stamp point in that half.
  Canvas source = whiteCanvas(40, 20);
  CGContextSetRGBFillColor(source.image.get(), 0, 0, 0, 1);
  CGContextFillRect(source.image.get(), CGRectMake(0, 0, 20, 20));
  Doc s = newDocument(source.image);
  s.rec()->StampX = 0.25, s.rec()->StampY = 0.5;
  s.data->setStampLayer((*getLayerList(s.get()))[0]);

  Canvas target = whiteCanvas(40, 20);
  Doc d = canvasDocument(target, 22);
  setPreference("stampRadius", 3);
  setPreference("stampSmoothness", 100);
  for (bool hold : {true, false}) {
    std::memset(CGBitmapContextGetData(target.image.get()), 255, 40 * 20 * 4);
    defaults->setBool(hold, "ODStampDontMoveSource");
    preparePainting(context, d.get(), 0, false, true, 5, 10, 1);
    doPainting(context, d.get(), true, 5, 10, 35, 10, 1);
    finishPainting(d.get());
    EXPECT_EQ(d.bridge->undo.undoActionName(), "Stamp");
    // Held, every dab copies black; moving with the stroke, the source square walks
    // into the white half of the source.
    EXPECT_LT(pixelAt(target.image.get(), 8, 10)[1], 128) << hold;
    EXPECT_EQ(pixelAt(target.image.get(), 32, 10)[1] < 128, hold);
  }
}

// ---- Undo of strokes kept as tiles ------------------------------------------------------

/// The layer's image and alpha bytes, row padding included.
std::vector<std::uint8_t> strokeLayerBytes(ODDocumentData* d) {
  std::vector<std::uint8_t> out;
  for (CGContextRef c : {getCurrentImageContext(d), getCurrentAlphaContext(d)}) {
    if (!c) continue;
    const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
    out.insert(out.end(), p, p + ODQGetBitmapContextDataSize(c));
  }
  return out;
}

TEST_F(PaintingStrokesTest, UndoAfterTiledStrokesRestoresTheLayerByteForByte) {
  // Random strokes of the tools whose steps keep only the tiles they reach (256 pixels
  // a side: the layer is three by two tiles, its last ones partial), some leaving the
  // layer, on 8-bit layers (the tools' own row kernels) and 16-bit ones (the general
  // drawing), with and without alpha; each undone in turn, then all redone.
  defaults->setDouble(24, "ODToolBrushDiameter");
  defaults->setDouble(0.25, "ODToolBrushSpacing");
  defaults->setDouble(1, "ODToolBrushFlow");
  defaults->setDouble(0.5, "ODToolBrushHardness");
  defaults->setDouble(0.7, "ODToolBrushAlpha");
  setPreference("eraserToolWidth", 9);
  setPreference("eraserToolHeight", 5);
  setPreference("smudgeRadius", 6);
  setPreference("canDrawInOpacifier", 1);
  std::mt19937 random(20270101);
  const std::size_t w = 600, h = 300;
  for (std::size_t bits : {32u, 64u})
    for (bool withAlpha : {true, false}) {
      ContextPtr image = filledContext(w, h, bits, false, 3);
      ContextPtr alpha = withAlpha ? filledContext(w, h, bits / 4, true, 9) : ContextPtr();
      Doc d = newDocument(image, alpha);
      d.rec()->VFarbe = RGBColor{0, 65535, 9000};
      d.rec()->StiftBreite = 7;
      d.rec()->displayXFak = d.rec()->displayYFak = 1;
      std::uniform_real_distribution<double> x(-20, double(w) + 20), y(-20, double(h) + 20);
      std::vector<std::vector<std::uint8_t>> before;
      for (int stroke = 0; stroke < 8; ++stroke) {  // within the ten undo levels
        const SInt16 tools[] = {9, 8, 28, 24};
        const SInt16 tool = tools[stroke % 4];
        d.rec()->Werkzeug = tool;
        before.push_back(strokeLayerBytes(d.get()));
        double px = x(random), py = y(random), left = 0;
        bool drawn = false;
        if (tool == 28) prepareBrushPainting(context, d.get(), px, py, 1);
        else preparePainting(context, d.get(), 0, false, true, px, py, 1);
        for (int move = 0; move < 4; ++move) {
          const double qx = x(random), qy = y(random);
          if (tool == 28) left = doBrushPainting(context, d.get(), &drawn, px, py, qx, qy, left, 1);
          else doPainting(context, d.get(), true, px, py, qx, qy, 1);
          px = qx, py = qy;
        }
        if (tool == 28) finishBrushPainting(context, d.get());
        else finishPainting(d.get());
        ASSERT_NE(strokeLayerBytes(d.get()), before.back()) << "tool " << tool << " bits " << bits;
      }
      const auto after = strokeLayerBytes(d.get());
      for (std::size_t k = before.size(); k-- > 0;) {
        ASSERT_TRUE(d.bridge->undo.undo()) << k;
        ASSERT_EQ(strokeLayerBytes(d.get()), before[k]) << "stroke " << k << " bits " << bits << " alpha " << withAlpha;
      }
      for (std::size_t k = 0; k < before.size(); ++k) ASSERT_TRUE(d.bridge->undo.redo()) << k;
      EXPECT_EQ(strokeLayerBytes(d.get()), after) << "redone, bits " << bits << " alpha " << withAlpha;
      removeOpenDocument(d.get());
    }
}

TEST_F(PaintingStrokesTest, AStrokeOnAPlainPictureInksItsLayerAndMergesAsOnAComposedOne) {
  // A picture shown straight from its only layer stays so through a pen or brush stroke:
  // each rectangle update (the view's, as the stroke moves) inks the overlay into the
  // layer over its pixels of the press, and the release merges exactly what the same
  // stroke merges on a composed picture, whose layer is untouched until then; the undo
  // gives the layer back. 8-bit layers take the row kernels, 16-bit ones the general drawing.
  defaults->setDouble(40, "ODToolBrushDiameter");
  defaults->setDouble(0.25, "ODToolBrushSpacing");
  defaults->setDouble(1, "ODToolBrushFlow");
  defaults->setDouble(0.5, "ODToolBrushHardness");
  defaults->setDouble(0.7, "ODToolBrushAlpha");
  const std::size_t w = 600, h = 300;
  const CGPoint points[] = {{40, 50}, {300, 120}, {310, 250}, {598, 2}, {20, 290}};
  for (const SInt16 tool : {SInt16(9), SInt16(28)})
    for (const std::size_t bits : {32u, 64u}) {
      Doc shown = newDocument(filledContext(w, h, bits, false, 3));
      Doc composed = newDocument(filledContext(w, h, bits, false, 3));
      const auto original = strokeLayerBytes(shown.get());
      CGContextRef layer = getCurrentImageContext(shown.get());
      ASSERT_EQ(updateReadyToDrawContext(context, shown.get(), nullptr), layer);
      // A hidden second layer: the picture is composed, the stroke's layer the same.
      auto hidden = std::make_shared<ODBitmapLayer>();
      hidden->setImageContext(filledContext(w, h, bits, false, 5).get());
      hidden->setVisible(false);
      getLayerList(composed.get())->push_back(hidden);
      updateReadyToDrawContext(context, composed.get(), nullptr);
      ASSERT_EQ(composed.rec()->ImageReadyAllocated, 1);
      for (Doc* d : {&shown, &composed}) {
        d->rec()->Werkzeug = tool;
        d->rec()->VFarbe = RGBColor{0, 65535, 9000};
        d->rec()->StiftBreite = 9;
        d->rec()->displayXFak = d->rec()->displayYFak = 1;
        const auto update = [&](CGPoint a, CGPoint b) {
          const CGRect r = CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
          updateReadyToDrawContextInRect(context, d->get(), CGRectInset(r, -30, -30));
        };
        if (tool == 28) prepareBrushPainting(context, d->get(), points[0].x, points[0].y, 1);
        else preparePainting(context, d->get(), 0, false, true, points[0].x, points[0].y, 1);
        update(points[0], points[0]);
        double left = 0;
        bool drawn = false;
        for (std::size_t k = 1; k < std::size(points); ++k) {
          const CGPoint a = points[k - 1], b = points[k];
          if (tool == 28) left = doBrushPainting(context, d->get(), &drawn, a.x, a.y, b.x, b.y, left, 1);
          else doPainting(context, d->get(), true, a.x, a.y, b.x, b.y, 1);
          update(a, b);
        }
        if (d == &shown) {
          EXPECT_EQ(getReadyToDrawContext(d->get()), layer) << "tool " << tool << " bits " << bits;
          EXPECT_EQ(d->rec()->ImageReadyAllocated, 0);
          EXPECT_NE(strokeLayerBytes(d->get()), original) << "the ink shows before the release";
        } else {
          EXPECT_EQ(strokeLayerBytes(d->get()), original) << "a composed picture's layer waits for the release";
        }
        if (tool == 28) finishBrushPainting(context, d->get());
        else finishPainting(d->get());
      }
      ASSERT_NE(strokeLayerBytes(shown.get()), original);
      EXPECT_EQ(strokeLayerBytes(shown.get()), strokeLayerBytes(composed.get())) << "tool " << tool << " bits " << bits;
      ASSERT_TRUE(shown.bridge->undo.undo());
      EXPECT_EQ(strokeLayerBytes(shown.get()), original) << "tool " << tool << " bits " << bits;
      removeOpenDocument(shown.get());
      removeOpenDocument(composed.get());
    }
}

}  // namespace
}  // namespace od
