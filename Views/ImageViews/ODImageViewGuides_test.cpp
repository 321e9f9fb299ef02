/*
 * Checks the guides, the grid, the guide lines and the labels by drawing them into bitmap contexts
 * and reading single pixels back. Most tests put settings into the fixture's defaults or give the
 * view a picture, call one drawing method on a fresh canvas and compare the places or colours
 * found. Where a thin line without antialiasing is expected, its pixel is worked out with
 * lineOffset, so the tests do not depend on how the rasteriser rounds. Damaged settings and
 * degenerate sizes are drawn too, to show that drawing ends and which colours remain.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "tests/FontconfigLeakSuppression.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ContextPtr;
using testsupport::ImageViewFixture;
using testsupport::pixelAt;

/// An 8-bit RGBA context filled with the colour (0 to 255 per channel, premultiplied).
ContextPtr guideCanvas(std::size_t w, std::size_t h, std::array<std::uint8_t, 4> fill = {255, 255, 255, 255}) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  ContextPtr c(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  // Writes the bytes directly, which relies on rows of exactly w * 4 bytes with no padding between
  // them.
  for (std::size_t i = 0; i < w * h; ++i)
    for (std::size_t k = 0; k < 4; ++k) p[i * 4 + k] = fill[k];
  return c;
}

// Looks at green alone, so black, red or blue ink on white counts as painted, but the yellow of
// the composition guides does not; tests of those compare other channels.
bool painted(CGContextRef c, std::size_t x, std::size_t y) { return pixelAt(c, x, y)[1] < 128; }

/// Where a one-wide, unantialiased line at the coordinate v lands, less v: the
/// rasteriser's own convention (it may differ for rows and columns), found with a plain
/// stroke.
long lineOffset(bool vertical) {
  // Far enough inside the canvas that the line stays visible when it lands a pixel to either side.
  const double v = 50;
  ContextPtr c = guideCanvas(100, 100);
  CGContextSetShouldAntialias(c.get(), false);
  CGContextSetLineWidth(c.get(), 1);
  CGContextSetRGBStrokeColor(c.get(), 0, 0, 0, 1);
  CGContextBeginPath(c.get());
  CGContextMoveToPoint(c.get(), vertical ? v : 0, vertical ? 0 : v);
  CGContextAddLineToPoint(c.get(), vertical ? v : 100, vertical ? 100 : v);
  CGContextStrokePath(c.get());
  // Scans across the line at pixel 10 and takes the first hit: a line at 50 found in pixel 49
  // gives -1.
  for (std::size_t i = 0; i < 100; ++i)
    if (vertical ? painted(c.get(), i, 10) : painted(c.get(), 10, i)) return long(i) - long(v);
  // No line was found; the value lies so far outside the canvases that positions built from it
  // cannot match.
  return -1000;
}

// Packs an opaque colour the way the guides expect it in the defaults: as archive data, not as a
// colour value.
PropertyValue archivedColour(double r, double g, double b) {
  return PropertyValue(KeyedArchiver::archivedDataWithRootObject(*ArchivedColor::colorWithCalibratedRed(r, g, b, 1)));
}

// Shared set-up for the tests below; the base fixture runs first and the frame setting is then
// changed on its defaults.
class ImageViewGuides : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
  }
};

// Composition guides drawn ten times larger, so that a line 0.8 wide covers eight rows
// and its place can be read to a tenth of a unit.
TEST_F(ImageViewGuides, CompositionGuidesLieWhereTheirModeSays) {
  struct Case {
    std::int64_t mode;
    CGRect rect;
    std::vector<CGPoint> onLines;   // points (in guide units) the lines cross
    std::vector<CGPoint> offLines;  // points they must leave alone
  };
  // The points avoid crossings, except the centre of the square in mode 3. In mode 1 the points
  // one unit off a line must stay white because a line reaches only 0.4 to either side. Modes 0
  // and 8 expect a blank canvas: the first returns early, the second matches no case.
  const Case cases[] = {
      {2, CGRectMake(0, 0, 300, 150), {{20, 50}, {20, 100}, {100, 20}, {200, 20}}, {{20, 75}, {150, 20}}},
      {1,
       CGRectMake(0, 0, 100, 100),
       {{10, 61.8034}, {10, 38.1966}, {61.8034, 10}, {38.1966, 10}},
       {{10, 50}, {10, 61.8034 + 1}, {10, 38.1966 - 1}}},
      {3,
       CGRectMake(0, 0, 200, 100),
       {{50, 50}, {150, 50}, {25, 25}, {175, 25}, {25, 75}, {175, 75}},
       {{100, 20}, {100, 80}}},
      {3, CGRectMake(0, 0, 100, 100), {{50, 50}, {25, 25}, {25, 75}}, {{50, 20}}},
      {0, CGRectMake(0, 0, 100, 100), {}, {{50, 50}, {61.8034, 10}}},
      {8, CGRectMake(0, 0, 100, 100), {}, {{50, 50}, {61.8034, 10}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << k.mode);
    defaults->setInteger(k.mode, "ODCropGoldenRatio");
    // Room for the largest rectangle, 300 by 150 units, at ten pixels a unit, with one unit to
    // spare.
    ContextPtr c = guideCanvas(3010, 1510);
    CGContextScaleCTM(c.get(), 10, 10);
    ODImageView::drawGoldenRatioForRect(c.get(), k.rect);
    for (CGPoint p : k.onLines) {
      // The cast cuts off the fraction, which the wide line allows for: 61.8034 reads row 618, and
      // the line covers about 614 to 622.
      const std::uint8_t* px = pixelAt(c.get(), std::size_t(p.x * 10), std::size_t(p.y * 10));
      // The registered guide colour, yellow.
      EXPECT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), (std::array<int, 3>{255, 255, 0}))
          << "at (" << p.x << ", " << p.y << ")";
    }
    // Blue tells the two apart: it is 255 on the white canvas and 0 under yellow.
    for (CGPoint p : k.offLines)
      EXPECT_EQ(pixelAt(c.get(), std::size_t(p.x * 10), std::size_t(p.y * 10))[2], 255)
          << "at (" << p.x << ", " << p.y << ")";
  }
}

TEST_F(ImageViewGuides, StoredGuideColourIsUsedAndADamagedOneLeavesTheColourAlone) {
  defaults->setInteger(2, "ODCropGoldenRatio");
  struct Case {
    PropertyValue stored;
    std::array<int, 3> expected;
  };
  // The expected red is the colour set before drawing. The second and third cases yield no colour
  // from the archive and the last yields no data, so in each the stroke colour stays as it was.
  const Case cases[] = {
      {archivedColour(0, 1, 0), {0, 255, 0}},
      {PropertyValue(PropertyValue::Data{1, 2, 3, 4}), {255, 0, 0}},  // not an archive
      // An archive of another class is refused before it is decoded.
      {PropertyValue(KeyedArchiver::archivedDataWithRootObject(*ArchivedGeometryValue::pointValue(1, 2))), {255, 0, 0}},
      {PropertyValue(std::int64_t(3)), {255, 0, 0}},  // not data at all
  };
  for (const Case& k : cases) {
    defaults->setObject(k.stored, "ODSeletionGoldenRatioColor");
    ContextPtr c = guideCanvas(310, 160);
    // Stands for the caller's colour; red differs from the yellow fallback, so a wrong use of the
    // fallback would show.
    CGContextSetRGBStrokeColor(c.get(), 1, 0, 0, 1);
    CGContextScaleCTM(c.get(), 10, 10);
    ODImageView::drawGoldenRatioForRect(c.get(), CGRectMake(0, 0, 30, 15));
    // A height of 15 has thirds at 5 and 10, so row 100 is the line at 10. Pixel 50 is unit 5,
    // away from the vertical lines at 10 and 20.
    const std::uint8_t* px = pixelAt(c.get(), 50, 100);  // on the lower horizontal third
    EXPECT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), k.expected);
  }
}

// The spiral's mirrors are the spiral drawn turned over, and a spiral ends however large
// or degenerate its rectangle.
TEST_F(ImageViewGuides, MirroredSpiralsAreTheSpiralTurnedOver) {
  // The sides are close to the golden ratio (1.62), so the blocks of the spiral are nearly square.
  const std::size_t w = 324, h = 200;
  const auto draw = [&](std::int64_t mode) {
    defaults->setInteger(mode, "ODCropGoldenRatio");
    ContextPtr c = guideCanvas(w, h);
    ODImageView::drawGoldenRatioForRect(c.get(), CGRectMake(0, 0, double(w), double(h)));
    return c;
  };
  const ContextPtr spiral = draw(4);
  std::size_t covered = 0;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) covered += pixelAt(spiral.get(), x, y)[2] < 200;
  // An almost empty spiral would make the comparison below worthless; more than 1000 pixels also
  // lets the limit of one fiftieth be at least 20.
  EXPECT_GT(covered, 1000u);
  struct Case {
    std::int64_t mode;
    bool flipX, flipY;
  };
  for (const Case& k : {Case{5, false, true}, Case{6, true, false}, Case{7, true, true}}) {
    SCOPED_TRACE(::testing::Message() << "mode " << k.mode);
    const ContextPtr mirrored = draw(k.mode);
    std::size_t differing = 0;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        // Pixel x of the mirror matches pixel w - 1 - x of the spiral: 0 pairs with 323.
        const int a = pixelAt(spiral.get(), k.flipX ? w - 1 - x : x, k.flipY ? h - 1 - y : y)[2];
        const int b = pixelAt(mirrored.get(), x, y)[2];
        // Small differences are ignored because the antialiased edges need not be equal after
        // mirroring.
        differing += std::abs(a - b) > 64;
      }
    EXPECT_LT(differing, covered / 50);
  }
  // Nothing is compared here; the calls only have to return. A side of 1e300 shrinks to about
  // 0.146 of itself at each level and needs some 360 levels, while NaN and -40 fail the size test
  // after the first.
  ContextPtr c = guideCanvas(10, 10);
  defaults->setInteger(4, "ODCropGoldenRatio");
  ODImageView::drawGoldenRatioForRect(c.get(), CGRectMake(0, 0, 1e300, 1e300));
  ODImageView::drawGoldenRatioForRect(c.get(), CGRectMake(0, 0, NAN, 5));
  ODImageView::drawGoldenRatioForRect(c.get(), CGRectMake(0, 0, -40, 30));
}

TEST_F(ImageViewGuides, GridCountsColumnsFromTheLeftAndRowsFromTheTop) {
  auto data = picture(105, 105);
  view->setImageData(data);
  // The expected positions below hold only when the view is as large as the picture, with no
  // border around it.
  ASSERT_EQ(view->bounds(), CGRectMake(0, 0, 105, 105));
  CGPtr<CGColor> black(CGColorCreateGenericRGB(0, 0, 0, 1));
  ContextPtr c = guideCanvas(105, 105);
  // Display mode 3 selects no special blending, so the lines come out in plain black.
  view->drawGridForUpdateRect(c.get(), view->bounds(), 10, 10, black.get(), 3, 0);

  std::set<long> rows, expectedRows, columns, expectedColumns;
  // 105 rows leave a remainder of 5, so the lines are computed at 5, 15, up to 95, and each is
  // stroked one lower, at 4 to 94.
  for (long y = 4; y <= 94; y += 10) expectedRows.insert(y + lineOffset(false));
  // Columns count from 0, but the line at 0 is left out because it would lie on the edge.
  for (long x = 10; x <= 100; x += 10) expectedColumns.insert(x + lineOffset(true));
  // Column 5 lies between the vertical lines, so only the horizontal ones are found there; row 0
  // serves the columns in the same way.
  for (std::size_t y = 0; y < 105; ++y)
    if (painted(c.get(), 5, y)) rows.insert(long(y));
  for (std::size_t x = 0; x < 105; ++x)
    if (painted(c.get(), x, 0)) columns.insert(long(x));
  EXPECT_EQ(rows, expectedRows);
  EXPECT_EQ(columns, expectedColumns);
}

// A distance below 1, or a zoom that makes the step no positive number, would never
// leave the loops: no lines that way.
TEST_F(ImageViewGuides, GridWithoutAPositiveStepDrawsNoLines) {
  auto data = picture(50, 50);
  view->setImageData(data);
  CGPtr<CGColor> black(CGColorCreateGenericRGB(0, 0, 0, 1));
  struct Case {
    std::int64_t dx, dy;
    double factor;
    bool columns, rows;
  };
  // A distance of 0 or -3 fails the check for at least 1 and switches off its own direction only,
  // so the other one is still drawn in the first two cases.
  const Case cases[] = {{0, 10, 1, false, true}, {10, 0, 1, true, false}, {-3, -3, 1, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.dx << " x " << k.dy << " at " << k.factor);
    data->silentSetDisplayXFactor(k.factor);
    data->silentSetDisplayYFactor(k.factor);
    // A fresh canvas for each case keeps lines of the last one from being counted.
    ContextPtr c = guideCanvas(50, 50);
    view->drawGridForUpdateRect(c.get(), CGRectMake(0, 0, 50, 50), k.dx, k.dy, black.get(), 3, 0);
    bool anyColumn = false, anyRow = false;
    for (std::size_t i = 0; i < 50; ++i) {
      // With 50 rows and a distance of 10 the horizontal lines are stroked at 9, 19, 29 and 39.
      anyColumn |= painted(c.get(), i, 45);  // row 45 lies between horizontal lines
      anyRow |= painted(c.get(), 5, i);      // column 5 between vertical ones
    }
    EXPECT_EQ(anyColumn, k.columns);
    EXPECT_EQ(anyRow, k.rows);
  }
}

TEST_F(ImageViewGuides, GridBlendsByDisplayModeAndDashes) {
  auto data = picture(40, 40);
  view->setImageData(data);
  // A step of 20 over 40 columns leaves a single line: 0 lies on the edge and 40 is outside.
  const long column = 20 + lineOffset(true);
  struct Case {
    std::int64_t mode;
    std::array<std::uint8_t, 4> background;
    std::array<double, 3> grid;
    std::array<int, 4> expected;
  };
  // The values follow from the blend modes. Difference of white and red gives 0, 255, 255; red at
  // 0.6 over white leaves 0.4 * 255 = 102 in green and blue; luminosity keeps the grey's lack of
  // colour and takes the brightness of red, 0.3 * 255, about 77.
  const Case cases[] = {
      {3, {255, 255, 255, 255}, {1, 0, 0}, {255, 0, 0, 255}},
      {1, {255, 0, 0, 255}, {1, 1, 1}, {0, 255, 255, 255}},    // difference
      {0, {255, 255, 255, 255}, {1, 0, 0}, {255, 102, 102, 255}},  // 0.6 of the colour
      {0, {0, 0, 0, 0}, {1, 0, 0}, {0, 0, 0, 0}},              // source-atop: not over clear
      {2, {128, 128, 128, 255}, {1, 0, 0}, {77, 77, 77, 255}},  // luminosity of red over grey
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << k.mode);
    CGPtr<CGColor> colour(CGColorCreateGenericRGB(k.grid[0], k.grid[1], k.grid[2], 1));
    ContextPtr c = guideCanvas(40, 40, k.background);
    // The vertical distance of 0 turns the rows off, so no crossing can disturb the pixel read.
    view->drawGridForUpdateRect(c.get(), CGRectMake(0, 0, 40, 40), 20, 0, colour.get(), k.mode, 0);
    const std::uint8_t* px = pixelAt(c.get(), std::size_t(column), 30);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(px[i], k.expected[std::size_t(i)], 2) << "channel " << i;
  }
  // Dashes: one pixel on, one off, along the line.
  CGPtr<CGColor> black(CGColorCreateGenericRGB(0, 0, 0, 1));
  ContextPtr c = guideCanvas(40, 40);
  view->drawGridForUpdateRect(c.get(), CGRectMake(0, 0, 40, 40), 20, 0, black.get(), 3, 1);
  // Comparing neighbours proves the alternation without fixing which pixel is on; the first and
  // last rows are left out.
  for (std::size_t y = 2; y < 38; ++y)
    EXPECT_NE(painted(c.get(), std::size_t(column), y), painted(c.get(), std::size_t(column), y + 1)) << "row " << y;
}

TEST_F(ImageViewGuides, GuideLinesCountRowsFromTheTopAndSkipUnknownKinds) {
  auto data = picture(20, 10);
  view->setImageData(data);
  // A null argument leaves its key out, which makes an incomplete entry.
  const auto entry = [](PropertyValue kind, PropertyValue position) {
    auto d = std::make_shared<ODOrderedDictionary>();
    if (!kind.isNull()) d->setObject(kind, "kind");
    if (!position.isNull()) d->setObject(position, "position");
    return PropertyValue(d);
  };
  // Only the first two entries are valid: a row at 0 and a column at 3. The others have an unknown
  // kind, no position, a kind stored as text, or are no dictionary, and they must not stop the
  // valid ones from being drawn.
  const PropertyValue::Array lines = {entry(0, 0), entry(1, 3), entry(5, 6), entry(0, nullptr), entry("1", 8),
                                      PropertyValue("not a dictionary")};
  defaults->setObject(PropertyValue(KeyedArchiver::archivedDataWithRootValue(PropertyValue(lines))), "ODVirtualSettings");
  ContextPtr c = guideCanvas(20, 10);
  // The empty rectangle does not limit the drawing.
  view->drawVirtualLines(c.get(), CGRectZero);

  const long rowOffset = lineOffset(false), columnOffset = lineOffset(true);
  // Row 0 counted from the top is the image's row 9, in the registered blue (0, 0, 0.9).
  const std::uint8_t* top = pixelAt(c.get(), 12, std::size_t(9 + rowOffset));
  EXPECT_EQ(top[0], 0);
  EXPECT_EQ(top[1], 0);
  EXPECT_NEAR(top[2], 0.9 * 255, 1);
  EXPECT_TRUE(painted(c.get(), std::size_t(3 + columnOffset), 4));
  // Row 4 is crossed by the valid column alone, so a vertical line wrongly drawn for position 6 or
  // 8 would be found here.
  for (std::size_t x = 0; x < 20; ++x)
    if (long(x) != 3 + columnOffset) {
      EXPECT_FALSE(painted(c.get(), x, 4)) << "column " << x;
    }

  // Damaged settings draw nothing.
  for (const PropertyValue& damaged : {PropertyValue(PropertyValue::Data{0x62, 0x70, 0x6c}), PropertyValue(7)}) {
    // The first value is data that does not unarchive, the second is no data at all; they fail at
    // different steps of drawVirtualLines.
    defaults->setObject(damaged, "ODVirtualSettings");
    ContextPtr blank = guideCanvas(20, 10);
    view->drawVirtualLines(blank.get(), CGRectZero);
    for (std::size_t y = 0; y < 10; ++y)
      for (std::size_t x = 0; x < 20; ++x) ASSERT_FALSE(painted(blank.get(), x, y));
  }
}

TEST_F(ImageViewGuides, LabelsAreFilledInTheContextColourAboveTheirBaseline) {
  ContextPtr c = guideCanvas(120, 40);
  CGContextSetRGBFillColor(c.get(), 0, 0, 1, 1);
  ODImageView::drawNSString("Hello 125", 10, 15, 12, c.get());
  std::size_t blue = 0, elsewhere = 0;
  for (std::size_t y = 0; y < 40; ++y)
    for (std::size_t x = 0; x < 120; ++x) {
      const std::uint8_t* px = pixelAt(c.get(), x, y);
      // Blue ink lowers red from 255, so pixels still almost fully red are bare canvas.
      if (px[0] > 250) continue;
      // Ink lies right of x and within a line's height of the baseline.
      if (x >= 10 && y >= 11 && y <= 15 + 12) {
        // Blue over white lowers red and green equally and leaves blue at 255, so this also
        // accepts the soft edges of the glyphs.
        blue += px[2] == 255 && px[1] == px[0];
      } else {
        ++elsewhere;
      }
    }
  EXPECT_GT(blue, 30u);
  EXPECT_EQ(elsewhere, 0u);
}

}  // namespace
}  // namespace od
