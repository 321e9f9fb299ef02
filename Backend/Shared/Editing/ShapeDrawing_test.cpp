#include "Backend/Shared/Editing/ShapeDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Backend/Utils/ODQAlpha.h"
#include "tests/FontconfigLeakSuppression.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

/// A white grey canvas drawn on in black.
ContextPtr canvas(std::size_t w, std::size_t h, bool antialias) {
  ContextPtr c(ODQCreateGrayBitmapContext(w, h, 8));
  CGContextSetGrayFillColor(c.get(), 1, 1);
  CGContextFillRect(c.get(), ODQGetBitmapContextBounds(c.get()));
  CGContextSetGrayFillColor(c.get(), 0, 1);
  CGContextSetGrayStrokeColor(c.get(), 0, 1);
  CGContextSetShouldAntialias(c.get(), antialias);
  return c;
}

int at(CGContextRef c, double x, double y) { return *pixelAt(c, std::size_t(x), std::size_t(y)); }

class ShapeDrawingTest : public CoreFixture {};

TEST_F(ShapeDrawingTest, FramedRectangleLiesInsideAndFilledOneIsPlain) {
  ContextPtr c = canvas(20, 20, false);
  drawShapeInRect(c.get(), nullptr, kODShapeRectangle, false, 3, RGBColor{}, 2, 2, 18, 14, RGBColor{}, false, false);
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 20; ++y) {
      const bool inside = x >= 2 && x < 18 && y >= 2 && y < 14;
      const bool frame = inside && (x < 5 || x >= 15 || y < 5 || y >= 11);
      ASSERT_EQ(at(c.get(), x, y), frame ? 0 : 255) << x << ", " << y;
    }

  // With fill and frame colours, an alpha context (mask flag) still gets one solid fill.
  setParamUseBackColorToFillAndForeColorToFrame(params, 1);
  ContextPtr alpha = canvas(10, 10, false);
  drawShapeInRect(alpha.get(), nullptr, kODShapeRectangle, true, 2, RGBColor{65535, 65535, 65535}, 0, 0, 10, 10,
                  RGBColor{65535, 65535, 65535}, true, false);
  EXPECT_TRUE(ODQIsGrayContextAllZero(alpha.get()));
  // Without the mask flag: the background colour inside, the foreground frame.
  ContextPtr two = canvas(10, 10, false);
  drawShapeInRect(two.get(), nullptr, kODShapeRectangle, true, 2, RGBColor{0, 0, 0}, 0, 0, 10, 10,
                  RGBColor{32896, 32896, 32896}, false, false);
  EXPECT_EQ(at(two.get(), 1, 5), 0);
  EXPECT_EQ(at(two.get(), 5, 5), 128);
  setParamUseBackColorToFillAndForeColorToFrame(params, 0);

  // Empty and inverted rectangles draw nothing.
  ContextPtr none = canvas(10, 10, false);
  drawShapeInRect(none.get(), nullptr, kODShapeEllipse, true, 1, RGBColor{}, 5, 5, 2, 8, RGBColor{}, false, false);
  drawShapeInRect(none.get(), nullptr, kODShapeRectangle, true, 1, RGBColor{}, 5, 5, 5, 8, RGBColor{}, false, false);
  EXPECT_EQ(at(none.get(), 4, 6), 255);
}

TEST_F(ShapeDrawingTest, RoundedRectangleRadiusFollowsTheExtent) {
  struct Case {
    SInt64 radius;
    double extent, expected;
  } cases[] = {{30, 10, 5}, {15, 10, 15}, {20, 10, 20}, {0, 10, 1}, {-4, 10, 1}};
  for (const Case& c : cases) EXPECT_EQ(roundedRectRadiusForExtent(c.radius, c.extent), c.expected) << c.radius;
}

TEST_F(ShapeDrawingTest, LineDecorationsAndShortening) {
  // 0x0102: an open arrow at the start, a filled triangle at the end; arrow size 4 x pen 2.
  setParamLineType(params, 0x0102);
  setParamLineArrowSize(params, 4);
  ContextPtr c = canvas(60, 30, false);
  CGContextSetLineWidth(c.get(), 2);
  drawLineWithArrows(2, c.get(), false, 10, 15, 50, 15);
  const double L = 8;
  EXPECT_EQ(at(c.get(), 30, 15), 0);                  // the line
  EXPECT_EQ(at(c.get(), 10 + L - 1, 15 + L / 2 - 1), 0);  // an open arm at the start
  EXPECT_EQ(at(c.get(), 10 + L - 1, 15 + L / 4), 255);    // nothing between the arms
  EXPECT_EQ(at(c.get(), 50 - L + 1, 15 + L / 4), 0);      // the filled triangle at the end
  EXPECT_EQ(at(c.get(), 50 - L + 1, 15 - L / 4 - 1), 0);

  // Types above 10 draw nothing, yet like the solid heads they shorten their end.
  setParamLineType(params, 0x000B);
  ContextPtr d = canvas(60, 30, false);
  CGContextSetLineWidth(d.get(), 2);
  drawLineWithArrows(2, d.get(), false, 10, 15, 50, 15);
  EXPECT_EQ(at(d.get(), 44, 15), 0);
  EXPECT_EQ(at(d.get(), 46, 15), 255);  // cut by 8 / 2 + 2 / 2 = 5
  setParamLineType(params, 0);
}

TEST_F(ShapeDrawingTest, DashPatterns) {
  EXPECT_EQ(lineDashPattern(6, true, 2), (std::vector<CGFloat>{8, 4, 4, 8, 2, 8}));
  EXPECT_EQ(lineDashPattern(6, false, 2), (std::vector<CGFloat>{8, 2, 4, 6, 2, 6}));
  EXPECT_TRUE(lineDashPattern(0, true, 3).empty());
  EXPECT_TRUE(lineDashPattern(8, true, 3).empty());

  // The dash of the user default shows along an aliased line: 4 on, 2 off.
  defaults->setInteger(1, "kODToolLineDashType");
  ContextPtr c = canvas(30, 5, false);
  CGContextSetLineWidth(c.get(), 1);
  drawLineWithArrows(1, c.get(), false, 0, 2.5, 30, 2.5);
  std::string row;
  for (int x = 0; x < 12; ++x) row += at(c.get(), x, 2) == 0 ? '#' : '.';
  EXPECT_EQ(row, "####..####..");
  defaults->setInteger(0, "kODToolLineDashType");
}

TEST_F(ShapeDrawingTest, CrossHairStyleThreeHasSixRays) {
  ContextPtr c = canvas(101, 101, true);
  CGContextSetLineWidth(c.get(), 2);
  drawCrosshairShape(c.get(), 3, false, false, false, 50.5, 50.5, 40, 0);
  CGContextStrokePath(c.get());
  for (int degrees = 0; degrees < 360; degrees += 30) {
    const double a = degrees * std::numbers::pi / 180;
    const bool ray = degrees % 60 == 0;
    const int v = at(c.get(), 50.5 + 30 * std::cos(a), 50.5 + 30 * std::sin(a));
    EXPECT_EQ(v < 128, ray) << degrees << " degrees: " << v;
  }
  // With a hole the centre stays clear; the outer circle is added when asked.
  ContextPtr h = canvas(101, 101, true);
  CGContextSetLineWidth(h.get(), 2);
  drawCrosshairShape(h.get(), 2, true, false, true, 50.5, 50.5, 40, 0.25);
  CGContextStrokePath(h.get());
  EXPECT_EQ(at(h.get(), 50.5, 50.5), 255);
  EXPECT_LT(at(h.get(), 50.5 + 20, 50.5), 128);
  EXPECT_LT(at(h.get(), 50.5 + 40 * std::cos(0.7), 50.5 + 40 * std::sin(0.7)), 128);
}

TEST_F(ShapeDrawingTest, TextWithErasedBackgroundIsOpaqueInTheAlpha) {
  ContextPtr image(ODQCreateBitmapContextForColorModel(80, 40, 32, kODQModelRGB, false));  // white
  ContextPtr alpha(ODQCreateGrayBitmapContext(80, 40, 8));
  CGContextSetGrayFillColor(alpha.get(), 1, 1);
  CGContextFillRect(alpha.get(), CGRectMake(0, 0, 80, 40));  // transparent
  auto font = std::make_shared<ODTextAttributes>();
  font->font = ODFontDescription{"DejaVu Sans", 14, 0};
  const AttributedString text("Wide text", font);
  drawAttributedTextInContexts(image.get(), alpha.get(), text, true, RGBColor{0, 65535, 0}, RGBColor{0, 0, 0}, 0,
                               10, 10, 60, 20, true);
  int dark = 0, green = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      const bool inside = x >= 10 && x < 70 && y >= 10 && y < 30;
      ASSERT_EQ(at(alpha.get(), x, y), inside ? 0 : 255) << x << ", " << y;
      const std::uint8_t* p = pixelAt(image.get(), std::size_t(x), std::size_t(y));
      if (!inside) {
        ASSERT_EQ(p[1] + p[2] + p[3], 3 * 255) << x << ", " << y;
        continue;
      }
      dark += p[2] < 64;
      green += p[1] == 0 && p[2] == 255 && p[3] == 0;
    }
  EXPECT_GT(dark, 20);   // glyphs
  EXPECT_GT(green, 600);  // the erased background around them
}

}  // namespace
}  // namespace od
