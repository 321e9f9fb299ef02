#include "Backend/Shared/Editing/PenOverlay.h"
#include "tests/UndoTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Backend/Shared/Editing/PaintingStrokes.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using namespace od::testsupport;

std::shared_ptr<ODBitmapLayer> whiteLayer(std::size_t w, std::size_t h, bool withAlpha) {
  auto layer = std::make_shared<ODBitmapLayer>();
  ContextPtr image(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  layer->setImageContext(image.get());
  if (withAlpha) {
    ContextPtr alpha(ODQCreateGrayBitmapContext(w, h, 8));
    std::memset(CGBitmapContextGetData(alpha.get()), 255, CGBitmapContextGetBytesPerRow(alpha.get()) * h);  // transparent
    layer->setImageAlphaContext(alpha.get());
  }
  return layer;
}

std::shared_ptr<ODPenOverlay> blackPen(const std::shared_ptr<ODBitmapLayer>& layer, double width) {
  auto pen = ODPenOverlay::initWithLayer(layer);
  CGPtr<CGColor> black(ODQCreateCGColorFromRGBColor(RGBColor{0, 0, 0}));
  pen->setColor(black.get());
  pen->setWidth(width);
  return pen;
}

std::uint64_t pixelHash(CGContextRef c) {
  std::uint64_t h = 1469598103934665603ULL;
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
    for (std::size_t i = 0; i < CGBitmapContextGetWidth(c) * CGBitmapContextGetBitsPerPixel(c) / 8; ++i)
      h = (h ^ base[y * CGBitmapContextGetBytesPerRow(c) + i]) * 1099511628211ULL;
  return h;
}

std::size_t darkPixels(CGContextRef c) {
  std::size_t n = 0;
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
    for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x) n += pixelAt(c, x, y)[1] < 128;
  return n;
}

// The segment is moved by the whole part of -width / 2 before the half-width shift;
// pressure scales the line width, and the dirty box is the moved segment's box grown by
// the line width on every side.
TEST(PenOverlay, SegmentsAreMovedScaledAndGrowTheDirtyBox) {
  struct Case {
    double width, pressure;
    CGRect dirty;  // for the segment (10, 10) to (20, 14)
  } cases[] = {
      {5, 1, CGRectMake(8 - 5, 8 - 5, 10 + 10, 4 + 10)},    // moved by (-2, -2)
      {1, 1, CGRectMake(10 - 1, 10 - 1, 10 + 2, 4 + 2)},    // not moved
      {10, 0.5, CGRectMake(5 - 5, 5 - 5, 10 + 10, 4 + 10)},  // 5 wide, grown by 5
      {4, 2, CGRectMake(8 - 8, 8 - 8, 10 + 16, 4 + 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width * c.pressure);
    auto layer = whiteLayer(40, 40, false);
    auto pen = blackPen(layer, c.width);
    ASSERT_NE(pen->context(), nullptr);
    EXPECT_TRUE(CGRectIsEmpty(pen->dirtyRect()));
    pen->drawLineFromPoint(CGPointMake(10, 10), CGPointMake(20, 14), true, c.pressure);
    EXPECT_EQ(pen->dirtyRect(), c.dirty);
    // The stroke's centre line runs at the moved points plus half the line width.
    const double o = std::trunc(-c.width / 2), w = c.width * c.pressure;
    const auto* centre = pixelAt(pen->context(), std::size_t(15 + o + w / 2), std::size_t(12 + o + w / 2));
    EXPECT_EQ(centre[0], 255) << "opaque on the centre line";
    EXPECT_EQ(*pixelAt(pen->context(), 39, 39), 0) << "transparent elsewhere";
  }
  // A second segment unites its box with the first's.
  auto pen = blackPen(whiteLayer(40, 40, false), 2);
  pen->drawLineFromPoint(CGPointMake(5, 5), CGPointMake(6, 6), true, 1);
  pen->drawLineFromPoint(CGPointMake(30, 20), CGPointMake(31, 20), true, 1);
  EXPECT_EQ(pen->dirtyRect(), CGRectMake(2, 2, 30, 19));  // (4, 4, 1, 1) and (29, 19, 1, 0), each grown by 2
}

// The layer keeps its pixels until the merge; the overlay drawn through a rectangle that
// misses the strokes leaves the target alone; the merge writes the stroke into the
// colours, and into the alpha only with canDrawInOpacifier.
TEST(PenOverlay, DrawsOnlyWhereStrokedAndMergesIntoTheLayer) {
  for (const bool alpha : {false, true})
    for (const bool opacifier : {false, true}) {
      if (!alpha && opacifier) continue;
      SCOPED_TRACE(std::string(alpha ? "alpha" : "no alpha") + (opacifier ? ", opacifier" : ""));
      auto layer = whiteLayer(40, 30, alpha);
      auto pen = blackPen(layer, 6);
      pen->setCanDrawInOpacifier(opacifier);
      pen->drawLineFromPoint(CGPointMake(5, 20), CGPointMake(30, 20), true, 1);
      EXPECT_EQ(darkPixels(layer->imageContext()), 0u) << "the layer waits for the merge";

      ContextPtr target(ODQCreateBitmapContextForColorModel(10, 10, 32, kODQModelRGB, false));
      const std::uint64_t blank = pixelHash(target.get());
      pen->drawIntoContext(target.get(), CGPointMake(0, 0), CGRectMake(0, 0, 10, 5), false);
      EXPECT_EQ(pixelHash(target.get()), blank) << "a rectangle that misses the strokes draws nothing";
      pen->drawIntoContext(target.get(), CGPointMake(0, 0), CGRectMake(10, 15, 10, 10), false);
      EXPECT_GT(darkPixels(target.get()), 30u) << "the part through the stroke is drawn";

      pen->mergeIntoLayer();
      CGContextRef image = layer->imageContext();
      const std::size_t dark = darkPixels(image);
      EXPECT_GT(dark, 25u * 5);
      EXPECT_LT(dark, 32u * 8);
      EXPECT_LT(pixelAt(image, 17, 20)[1], 10);  // on the centre line
      EXPECT_EQ(pixelAt(image, 17, 10)[1], 255);
      if (alpha) {
        const std::uint8_t a = *pixelAt(layer->imageAlphaContext(), 17, 20);
        EXPECT_EQ(a, opacifier ? 0 : 255);
      }
    }
}

// The merge by rows into an 8-bit layer with alpha gives what joining the layer with its
// alpha, drawing the overlay over it and splitting it back gives, within the latter's
// rounding: over half-transparent pixels too, with and without canDrawInOpacifier.
TEST(PenOverlay, RowMergeMatchesTheJoinedDrawing) {
  for (const bool opacifier : {false, true}) {
    SCOPED_TRACE(opacifier);
    auto layer = whiteLayer(50, 40, true);
    auto* colours = static_cast<std::uint8_t*>(CGBitmapContextGetData(layer->imageContext()));
    auto* alphas = static_cast<std::uint8_t*>(CGBitmapContextGetData(layer->imageAlphaContext()));
    const std::size_t cr = CGBitmapContextGetBytesPerRow(layer->imageContext());
    const std::size_t ar = CGBitmapContextGetBytesPerRow(layer->imageAlphaContext());
    for (std::size_t y = 0; y < 40; ++y)
      for (std::size_t x = 0; x < 50; ++x) {
        colours[y * cr + 4 * x + 1] = std::uint8_t(5 * x);
        colours[y * cr + 4 * x + 2] = std::uint8_t(6 * y);
        colours[y * cr + 4 * x + 3] = 90;
        alphas[y * ar + x] = std::uint8_t((x * 7 + y * 3) % 256);  // opaque to transparent
      }
    ContextPtr image(ODQDuplicateBitmapContext(layer->imageContext()));
    ContextPtr alpha(ODQDuplicateBitmapContext(layer->imageAlphaContext()));
    auto pen = ODPenOverlay::initWithLayer(layer);
    CGPtr<CGColor> red(ODQCreateCGColorFromRGBColor(RGBColor{65535, 8000, 0}));
    pen->setColor(red.get());
    pen->setWidth(7);
    pen->setOpacity(0.75);
    pen->setCanDrawInOpacifier(opacifier);
    pen->drawLineFromPoint(CGPointMake(3, 4), CGPointMake(45, 33), true, 1);
    pen->drawLineFromPoint(CGPointMake(45, 33), CGPointMake(10, 30), true, 1);

    ContextPtr working(ODQCreateMaskedAlphaCopyOfContext(image.get(), alpha.get()));
    ASSERT_TRUE(working);
    pen->drawIntoContext(working.get(), CGPointMake(0, 0), CGRectMake(0, 0, 50, 40), true);
    ASSERT_TRUE(ODQStoreAlphaContextInColorAndMask(working.get(), image.get(), opacifier ? alpha.get() : nullptr));
    pen->mergeIntoLayer();
    int worst = 0;
    for (std::size_t y = 0; y < 40; ++y)
      for (std::size_t x = 0; x < 50; ++x) {
        const std::uint8_t t = *pixelAt(alpha.get(), x, y);
        worst = std::max(worst, std::abs(*pixelAt(layer->imageAlphaContext(), x, y) - int(t)));
        // The joined drawing goes through premultiplied 8-bit colours, which lose up to
        // 255 / opacity levels, and one more where a faint edge pixel of the stroke is
        // premultiplied itself: colours are compared where the layer is at least half
        // opaque and the stroke passed (elsewhere the rows leave the colours as they are).
        if (t > 127 || pixelAt(pen->context(), x, y)[0] == 0) continue;
        for (int k = 1; k < 4; ++k)
          worst = std::max(worst, std::abs(pixelAt(layer->imageContext(), x, y)[k] - pixelAt(image.get(), x, y)[k]));
      }
    EXPECT_LE(worst, 3);
  }
}

// The layer after the release against cairo stroking the same polyline at the same
// width (round caps and joins) onto the same white picture: the same inside and outside
// the stroke, and on its antialiased edges within cairo's own error (its rasteriser
// samples rows, up to 15 levels off on a nearly level edge). Against the exact share of
// each edge pixel inside the stroke (measured offline on a 2,000 x 2,000 grid per pixel)
// the layer is within one level. The overlay's points are moved by the whole part of
// -width / 2 and then by half the line width: (+0.5, +0.5) for 9.
TEST(PenOverlay, MergedStrokeMatchesCairoAndTheExactArea) {
  constexpr int W = 160, H = 100;
  constexpr double kWidth = 9;
  const std::vector<CGPoint> path = {{20, 20}, {80, 70}, {140, 30}, {140, 80}, {60, 85}};
  auto layer = whiteLayer(W, H, false);
  CGContextRef image = layer->imageContext();
  std::memset(CGBitmapContextGetData(image), 255, CGBitmapContextGetBytesPerRow(image) * H);
  auto pen = blackPen(layer, kWidth);
  pen->drawLineFromPoint(path[0], path[0], true, 1);
  for (std::size_t i = 1; i < path.size(); ++i) pen->drawLineFromPoint(path[i - 1], path[i], true, 1);
  pen->mergeIntoLayer();

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, kWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, path[0].x + 0.5, H - (path[0].y + 0.5));
  for (std::size_t i = 1; i < path.size(); ++i) cairo_line_to(cr, path[i].x + 0.5, H - (path[i].y + 0.5));
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const auto* cairoRows = cairo_image_surface_get_data(surface);
  const int cairoStride = cairo_image_surface_get_stride(surface);

  int worst = 0, inked = 0, solidMismatches = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // cairo's RGB24 is native-endian xRGB (blue in the lowest byte), its rows top down.
      const std::uint8_t* c = cairoRows + y * cairoStride + 4 * x;
      const std::uint8_t* p = pixelAt(image, std::size_t(x), std::size_t(H - 1 - y));
      const int want[3] = {c[2], c[1], c[0]};
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(p[1 + k]) - want[k]));
      inked += want[1] < 128;
      const bool solid = want[1] == 0 || want[1] == 255, ours = p[2] == 0 || p[2] == 255;
      solidMismatches += solid && ours && p[2] != want[1];
    }
  cairo_surface_destroy(surface);
  EXPECT_GT(inked, 2000);
  EXPECT_EQ(solidMismatches, 0);
  EXPECT_LE(worst, 16);

  struct Exact {
    std::size_t x, y;  // y up
    double level;      // 255 x the share outside the stroke
  } exact[] = {{47, 48, 47.81}, {47, 49, 243.49}, {112, 54, 108.38}, {113, 53, 34.54},
               {16, 17, 244.56}, {103, 78, 77.45}, {144, 40, 0}, {145, 40, 255}};
  for (const Exact& e : exact)
    EXPECT_NEAR(pixelAt(image, e.x, e.y)[2], e.level, 1.0) << e.x << ", " << e.y;
}

// A pen drag through the painting dispatch: the stroke goes into the overlay, shows in
// the composed picture, and lands in the layer only at the release; undo gives the
// layer's pixels back.
class PenOverlayStroke : public CoreFixture {};

TEST_F(PenOverlayStroke, TheLayerChangesAtTheReleaseAndUndoRestoresIt) {
  ContextPtr image(ODQCreateBitmapContextForColorModel(60, 40, 32, kODQModelRGB, false));
  Doc d = newDocument(image);
  d.rec()->Werkzeug = 9;
  d.rec()->StiftBreite = 5;
  d.rec()->VFarbe = RGBColor{0, 0, 0};
  const std::uint64_t before = pixelHash(getCurrentImageContext(d.get()));
  preparePainting(context, d.get(), 0, false, true, 10, 10, 1);
  doPainting(context, d.get(), true, 10, 10, 50, 30, 1);
  ODBitmapLayer* layer = getCurrentLayer(d.get());
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(std::dynamic_pointer_cast<ODPenOverlay>(layer->overlay()));
  EXPECT_EQ(pixelHash(getCurrentImageContext(d.get())), before) << "the layer is untouched during the drag";
  finishPainting(d.get());
  EXPECT_EQ(layer->overlay(), nullptr);
  EXPECT_GT(darkPixels(getCurrentImageContext(d.get())), 150u);
  ASSERT_EQ(d.bridge->undo.undoActionName(), "Draw");
  d.bridge->undo.undo();
  EXPECT_EQ(pixelHash(getCurrentImageContext(d.get())), before);
}

}  // namespace
}  // namespace od
