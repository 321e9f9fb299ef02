#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/Editing/ShapeDrawing.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODText.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

ContextPtr white(std::size_t w, std::size_t h) {
  ContextPtr ctx(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(ctx.get()));
  std::fill(p, p + CGBitmapContextGetBytesPerRow(ctx.get()) * h, std::uint8_t(255));
  return ctx;
}

// The box of the pixels darker than mid-grey (x0, y0, x1, y1 exclusive); all 0 when none.
struct Box {
  long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  long width() const { return x1 - x0; }
  long height() const { return y1 - y0; }
};
Box inkBox(CGContextRef c, int channel = -1) {
  Box b{1 << 30, 1 << 30, -1, -1};
  const std::size_t w = CGBitmapContextGetWidth(c), h = CGBitmapContextGetHeight(c);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* p = pixelAt(c, x, y);
      const bool ink = channel < 0 ? p[1] < 128 && p[2] < 128 && p[3] < 128 : p[1 + channel] > 128 &&
                                                                                 p[1 + (channel + 1) % 3] < 128;
      if (!ink) continue;
      b.x0 = std::min(b.x0, long(x)), b.y0 = std::min(b.y0, long(y));
      b.x1 = std::max(b.x1, long(x) + 1), b.y1 = std::max(b.y1, long(y) + 1);
    }
  return b.x1 < 0 ? Box{} : b;
}

std::shared_ptr<const ODTextAttributes> dejaVu(double size, std::optional<ODRGBAColor> colour = std::nullopt) {
  auto a = std::make_shared<ODTextAttributes>();
  a->font = ODFontDescription{"DejaVu Sans", size, 0};
  a->foregroundColor = colour;
  return a;
}

// "Ordalith" in DejaVu Sans at 48 pixels has the ink box (pixels of at least half
// coverage) that Pillow's ImageFont rendering gives it, upright and, at a quarter
// turn, transposed.
TEST(TextDrawing, InkBoxMatchesPillowUprightAndTurned) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  bool ok = false;
  const std::string out = test::captureCommand(
      "/usr/bin/python3 -c \"from PIL import Image, ImageDraw, ImageFont; "
      "im = Image.new('L', (400, 200)); "
      "ImageDraw.Draw(im).text((10, 10), 'Ordalith', font=ImageFont.truetype('DejaVuSans.ttf', 48), fill=255); "
      "l,t,r,b = im.point(lambda v: 255 if v >= 128 else 0).getbbox(); print(r - l, b - t)\"",
      &ok);
  ASSERT_TRUE(ok) << "Pillow finds DejaVu Sans (fonts-dejavu-core)";
  std::istringstream in(out);
  double pillowWidth = 0, pillowHeight = 0;
  in >> pillowWidth >> pillowHeight;
  ASSERT_GT(pillowWidth, 100);
  const AttributedString text("Ordalith", dejaVu(48));
  for (const double angle : {0.0, M_PI / 2}) {
    ContextPtr c = white(400, 400);
    drawAttributedTextInContexts(c.get(), nullptr, text, false, RGBColor{65535, 65535, 65535}, RGBColor{0, 0, 0},
                                 angle, 0, 0, 400, 400, true);
    const Box box = inkBox(c.get());
    const double w = angle == 0 ? box.width() : box.height(), h = angle == 0 ? box.height() : box.width();
    EXPECT_NEAR(w, pillowWidth, 0.03 * pillowWidth) << "angle " << angle;
    EXPECT_NEAR(h, pillowHeight, 0.03 * pillowHeight) << "angle " << angle;
  }
}

// Runs keep their own colours; characters without one take the text colour; the alpha
// context gets every glyph opaque.
TEST(TextDrawing, RunsDrawInTheirColoursAndOpaqueInTheAlpha) {
  AttributedString text;
  text.appendString("MM", dejaVu(40, ODRGBAColor{1, 0, 0, 1}));
  text.appendString("MM", dejaVu(40));
  ContextPtr image = white(200, 60);
  ContextPtr alpha(ODQCreateGrayBitmapContext(200, 60, 8));
  std::memset(CGBitmapContextGetData(alpha.get()), 255, CGBitmapContextGetBytesPerRow(alpha.get()) * 60);
  drawAttributedTextInContexts(image.get(), alpha.get(), text, false, RGBColor{}, RGBColor{0, 0, 65535}, 0, 0, 0,
                               200, 60, true);
  const Box red = inkBox(image.get(), 0), blue = inkBox(image.get(), 2);
  ASSERT_GT(red.width(), 20);
  ASSERT_GT(blue.width(), 20);
  EXPECT_LT(red.x1, blue.x0 + 3) << "the red run comes first";
  std::size_t opaque = 0;
  const auto* a = static_cast<const std::uint8_t*>(CGBitmapContextGetData(alpha.get()));
  for (std::size_t i = 0; i < CGBitmapContextGetBytesPerRow(alpha.get()) * 60; ++i) opaque += a[i] < 128;
  EXPECT_GT(opaque, 200u);
}

// The framesetter honours the runs' underline, kerning and the paragraph's alignment.
TEST(TextDrawing, UnderlineKerningAndAlignmentShapeTheInk) {
  const auto inkOf = [](const std::function<void(ODTextAttributes&)>& change) {
    auto a = std::make_shared<ODTextAttributes>(*dejaVu(24));
    change(*a);
    ContextPtr c = white(400, 100);
    drawAttributedTextInContexts(c.get(), nullptr, AttributedString("Ordalith", a), false, RGBColor{}, RGBColor{},
                                 0, 0, 0, 400, 100, true);
    return inkBox(c.get());
  };
  const Box plain = inkOf([](ODTextAttributes&) {});
  ASSERT_GT(plain.width(), 50);
  const Box underlined = inkOf([](ODTextAttributes& a) { a.underlineStyle = 1; });
  EXPECT_LT(underlined.y0, plain.y0) << "the underline runs below the baseline (rows counted upward)";
  const Box kerned = inkOf([](ODTextAttributes& a) { a.kern = 5; });
  EXPECT_NEAR(kerned.width() - plain.width(), 7 * 5, 3) << "seven gaps, 5 points each";
  const Box centred =
      inkOf([](ODTextAttributes& a) { a.paragraphStyle = ODParagraphStyle{ODTextAlignment::center, {}}; });
  EXPECT_NEAR((centred.x0 + centred.x1) / 2.0, 200, 3);
  EXPECT_LT(plain.x0, 5);
}

// A big "I" drawn by each draw method: filled, the stem's middle is ink; outlined
// only (the pen 5 % of the font size), the middle is the ground and the edges are ink
// in the outline's colour, the ink box wider by the pen; filled and outlined, both. A
// shadow lies beneath at its offset (y up), in its colour.
TEST(TextDrawing, DrawMethodsAndShadow) {
  constexpr double kSize = 200;
  struct Drawn {
    ContextPtr c;
    Box box;
  };
  const auto draw = [&](const std::function<void(ODTextAttributes&)>& change) {
    auto a = std::make_shared<ODTextAttributes>(*dejaVu(kSize, ODRGBAColor{0, 0, 0, 1}));
    change(*a);
    Drawn d{white(200, 260), {}};
    drawAttributedTextInContexts(d.c.get(), nullptr, AttributedString("I", a), false, RGBColor{}, RGBColor{}, 0, 20,
                                 0, 180, 260, true);
    d.box = inkBox(d.c.get());
    return d;
  };
  const auto isInk = [](const Drawn& d, long x, long y) {
    return pixelAt(d.c.get(), std::size_t(x), std::size_t(y))[1] < 128;
  };
  const Drawn fill = draw([](ODTextAttributes&) {});
  ASSERT_GT(fill.box.width(), 15) << "the stem of a 200-pixel I";
  const long cx = (fill.box.x0 + fill.box.x1) / 2, cy = (fill.box.y0 + fill.box.y1) / 2;
  const double pen = 0.05 * kSize;
  ASSERT_TRUE(isInk(fill, cx, cy));

  const Drawn outline = draw([](ODTextAttributes& a) {
    a.strokeWidth = 5;
    a.strokeColor = ODRGBAColor{1, 0, 0, 1};
  });
  EXPECT_FALSE(isInk(outline, cx, cy)) << "no ink inside the outline";
  EXPECT_EQ(pixelAt(outline.c.get(), std::size_t(cx), std::size_t(cy))[1], 255) << "the ground inside";
  const std::uint8_t* edge = pixelAt(outline.c.get(), std::size_t(fill.box.x0), std::size_t(cy));
  EXPECT_GT(edge[1], 200) << "the edge in the outline's red";
  EXPECT_LT(edge[2], 60);
  const Box red = inkBox(outline.c.get(), 0);
  EXPECT_NEAR(red.width() - fill.box.width(), pen, 3) << "half the pen outside each edge";

  const Drawn both = draw([](ODTextAttributes& a) {
    a.strokeWidth = -5;
    a.strokeColor = ODRGBAColor{1, 0, 0, 1};
  });
  EXPECT_TRUE(isInk(both, cx, cy)) << "filled inside";
  EXPECT_NEAR(inkBox(both.c.get(), 0).width() - fill.box.width(), pen, 3) << "and outlined";

  // The shadow: 30 pixels right and 30 down, opaque blue; none at the mirrored place.
  const Drawn shadowed = draw([](ODTextAttributes& a) { a.shadow = ODTextShadow{30, -30, 0, {0, 0, 1, 1}}; });
  const Box blue = inkBox(shadowed.c.get(), 2);
  EXPECT_NEAR(blue.x0 - fill.box.x0, 30, 2);
  EXPECT_NEAR(blue.y0 - fill.box.y0, -30, 2) << "rows counted upward: the shadow lies lower";
  EXPECT_TRUE(isInk(shadowed, cx, cy)) << "the glyph over its shadow";
  const std::uint8_t* beside = pixelAt(shadowed.c.get(), std::size_t(fill.box.x1 + 20), std::size_t(cy));
  EXPECT_LT(beside[1], 60) << "blue beside the stem";
  EXPECT_GT(beside[3], 200);
  // A blurred shadow spreads past the sharp one's edge and is soft there.
  const Drawn blurred = draw([](ODTextAttributes& a) { a.shadow = ODTextShadow{30, -30, 12, {0, 0, 1, 1}}; });
  const std::uint8_t* soft = pixelAt(blurred.c.get(), std::size_t(blue.x1 + 1), std::size_t(cy));
  EXPECT_LT(soft[1], 250) << "some of the shadow past its sharp edge";
  EXPECT_GT(soft[1], 5);
}

// The line height multiple sets the distance between the lines' baselines: at 2 the
// second line lies one more line lower; 0 and 1 both keep the font's own.
TEST(TextDrawing, LineHeightMultipleSpacesTheLines) {
  const auto heightOf = [](const char* text, double multiple) {
    auto a = std::make_shared<ODTextAttributes>(*dejaVu(30));
    a->paragraphStyle = ODParagraphStyle{ODTextAlignment::left, ODLineBreakMode::wordWrapping, multiple};
    ContextPtr c = white(200, 300);
    drawAttributedTextInContexts(c.get(), nullptr, AttributedString(text, a), false, RGBColor{}, RGBColor{}, 0, 0, 0,
                                 200, 300, true);
    return inkBox(c.get()).height();
  };
  const long one = heightOf("I", 0), natural = heightOf("I\nI", 0);
  const long line = natural - one;
  ASSERT_GT(line, 25);
  EXPECT_EQ(heightOf("I\nI", 1), natural);
  EXPECT_NEAR(heightOf("I\nI", 2) - natural, line, 3);
}

class ComposeTexts : public CoreFixture {};

// With texts asked for, the visible texts are drawn from the last to the first (the
// first lies on top); hidden ones and a request without texts draw none.
TEST_F(ComposeTexts, VisibleTextsDrawnLastToFirst) {
  Doc d = newDocument(white(120, 60));
  d.rec()->FarbModus = 4;
  const auto textAt = [](double x, ODRGBAColor colour, bool visible) {
    auto t = ODText::text();
    t->setRect(CGRectMake(x, 0, 64, 60));
    t->setAttributedString(std::make_shared<AttributedString>("M", dejaVu(44, colour)));
    t->setVisible(visible);
    return t;
  };
  d.get()->setTextObjects(std::make_shared<ODTextList>(ODTextList{
      textAt(0, {1, 0, 0, 1}, true), textAt(0, {0, 0, 1, 1}, true), textAt(60, {0, 1, 0, 1}, false)}));
  ODLayerList* layers = getLayerList(d.get());
  ASSERT_TRUE(layers);
  ContextPtr with(composeLayersIntoNewContext(context, d.get(), *layers, false, nullptr, true));
  ContextPtr without(composeLayersIntoNewContext(context, d.get(), *layers, false, nullptr, false));
  ASSERT_TRUE(with && without);
  EXPECT_GT(inkBox(with.get(), 0).width(), 20) << "the first text on top";
  EXPECT_EQ(inkBox(with.get(), 2).width(), 0) << "the second under it";
  EXPECT_EQ(inkBox(with.get(), 1).width(), 0) << "the hidden one not at all";
  EXPECT_EQ(inkBox(without.get(), 0).width(), 0);
}

}  // namespace
}  // namespace od
