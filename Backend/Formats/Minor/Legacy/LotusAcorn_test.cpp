// Lotus PIC and Acorn Draw files built from their layouts; text is judged by the box of
// its ink, never by glyph pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Minor/Legacy/LotusAcorn.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "tests/FontconfigLeakSuppression.h"

namespace od {
namespace {

using test::Bytes;

Bytes lotusFile(const Bytes& opcodes) {
  Bytes b = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};
  b.insert(b.end(), opcodes.begin(), opcodes.end());
  return b;
}

/// A Lotus point: two big-endian 16-bit values.
void lotusPoint(Bytes& b, int x, int y) {
  test::be16(b, x);
  test::be16(b, y);
}

/// The document's canvas (read in place: the pages are large) with the ink box of what
/// is not white.
struct LotusAcornPicture {
  SInt64 width = 0, height = 0, rowBytes = 0;
  const UInt8* base = nullptr;
  SInt64 left = -1, top = -1, right = -1, bottom = -1;
  explicit LotusAcornPicture(test::CodecHarness& h) : width(h.rec()->Breite), height(h.rec()->Hoehe) {
    CGContextRef c = getCurrentImageContext(h.document.get());
    if (!c || CGBitmapContextGetBitsPerPixel(c) != 32) return;
    base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
    rowBytes = SInt64(CGBitmapContextGetBytesPerRow(c));
    for (SInt64 y = 0; y < height; ++y) {
      const UInt8* row = base + y * rowBytes;
      for (SInt64 x = 0; x < width; ++x) {
        const UInt8* p = row + 4 * x;
        if ((p[1] & p[2] & p[3]) == 255) continue;
        if (left < 0) left = right = x, top = bottom = y;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  }
  /// The red, green and blue samples of a pixel.
  const UInt8* at(SInt64 x, SInt64 y) const { return base + y * rowBytes + 4 * x + 1; }
  Bytes pixel(SInt64 x, SInt64 y) const { return Bytes(at(x, y), at(x, y) + 3); }
  bool blank() const { return base && left < 0; }
  /// The smallest red sample within the box.
  int leastRed(SInt64 x0, SInt64 y0, SInt64 x1, SInt64 y1) const {
    int d = 255;
    for (SInt64 y = y0; y <= y1; ++y)
      for (SInt64 x = x0; x <= x1; ++x) d = std::min(d, int(at(x, y)[0]));
    return d;
  }
  /// The darkest sample within the box (all channels).
  int darkest(SInt64 x0, SInt64 y0, SInt64 x1, SInt64 y1) const {
    int d = 255;
    for (SInt64 y = y0; y <= y1; ++y)
      for (SInt64 x = x0; x <= x1; ++x) d = std::min({d, int(at(x, y)[0]), int(at(x, y)[1]), int(at(x, y)[2])});
    return d;
  }
};

TEST(LotusAcorn, LotusPageAndPolygons) {
  test::CodecHarness empty;
  ASSERT_TRUE(readLotusPICImage(empty.args(lotusFile({0x60, 0xA2, 0, 0, 9, 9}), "c.pic")));
  const LotusAcornPicture page(empty);
  EXPECT_EQ(page.width, 3200);
  EXPECT_EQ(page.height, 2311);
  EXPECT_TRUE(page.blank()) << "ink after the end opcode";
  EXPECT_EQ(empty.verfahren(), "Lotus-PIC");
  EXPECT_EQ(empty.rec()->Format, FOUR_CHAR_CODE("LPIC"));

  // Colour 4 (red among the default colours), a triangle (count 2), then a line
  // (count 1) across it lower down; the file's y runs up from the bottom.
  Bytes ops = {0xB4, 0x30, 2};
  lotusPoint(ops, 100, 2000), lotusPoint(ops, 500, 2000), lotusPoint(ops, 300, 1600);
  ops.insert(ops.end(), {0x30, 1});
  lotusPoint(ops, 100, 1000), lotusPoint(ops, 500, 1000);
  ops.push_back(0x60);
  for (const bool colour : {true, false}) {
    test::CodecHarness h;
    setParamLotusColor(h.context->paramPtr(), colour ? 1 : 0);
    ASSERT_TRUE(readLotusPICImage(h.args(lotusFile(ops), "c.pic")));
    const LotusAcornPicture p(h);
    // Inside the triangle (from the top: rows 310 to 710): the selected colour, or black.
    EXPECT_EQ(p.pixel(300, 400), colour ? (Bytes{255, 0, 0}) : (Bytes{0, 0, 0}));
    // No black outline along its base (row 310) where the fill is red.
    if (colour) {
      EXPECT_GE(p.leastRed(150, 308, 450, 312), 128) << "an outline on a filled polygon";
    }
    // The line: dark along row 1310, white well away from it.
    EXPECT_LT(p.darkest(200, 1308, 400, 1312), 160);
    EXPECT_EQ(p.darkest(200, 1320, 400, 1330), 255);
  }
  // With colour on, the palette holds white and the preference colours other than
  // black and white.
  test::CodecHarness palette;
  ASSERT_TRUE(readLotusPICImage(palette.args(lotusFile({0x60}), "c.pic")));
  EXPECT_EQ(palette.rec()->Palette[0].red, 65535);
  EXPECT_EQ(palette.rec()->Palette[1].blue, 65535);  // default colour 1, blue
  EXPECT_EQ(palette.rec()->Palette[1].red, 0);
}

TEST(LotusAcorn, LotusLabelsAtTheirAnchor) {
  // Size 60 (after an ignored value), the current point (1000, 1311), which lies 999 rows
  // from the top; placement 0x17 (90 degrees, anchor 7) sets the text at the point.
  Bytes ops = {0xAC, 0x12, 0x34, 0x00, 60, 0xA0};
  lotusPoint(ops, 1000, 1311);
  ops.insert(ops.end(), {0xA8, 0x17, 'H', 'H', 'H', 0, 0x60});
  test::CodecHarness h;
  ASSERT_TRUE(readLotusPICImage(h.args(lotusFile(ops), "c.pic")));
  const LotusAcornPicture p(h);
  ASSERT_FALSE(p.blank());
  // Drawn horizontally from x 1000, the first baseline 45 below the point: capitals of a
  // 60-pixel face reach about 43 above it.
  EXPECT_NEAR(double(p.left), 1000, 8);
  EXPECT_NEAR(double(p.top), 999, 10);
  EXPECT_NEAR(double(p.bottom), 999 + 45, 3);
  EXPECT_GT(p.right - p.left, 80);
  EXPECT_LT(p.bottom - p.top, 60) << "the label is set across, whatever its direction";

  // Anchor 8: the label ends at the point (its width to the left).
  Bytes right = {0xAC, 0, 0, 0x00, 60, 0xA0};
  lotusPoint(right, 1000, 1311);
  right.insert(right.end(), {0xA8, 0x08, 'H', 'H', 'H', 0, 0x60});
  test::CodecHarness r;
  ASSERT_TRUE(readLotusPICImage(r.args(lotusFile(right), "c.pic")));
  const LotusAcornPicture q(r);
  EXPECT_NEAR(double(q.right), 1000, 8);
  // A label cut off by the end of the data is drawn as far as it goes.
  Bytes cut = {0xA0};
  lotusPoint(cut, 100, 1311);
  cut.insert(cut.end(), {0xA8, 0x07, 'H'});
  test::CodecHarness c;
  ASSERT_TRUE(readLotusPICImage(c.args(lotusFile(cut), "c.pic")));
  EXPECT_FALSE(LotusAcornPicture(c).blank());
}

void acornWord(Bytes& b, SInt32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(UInt8(UInt32(v) >> (8 * i)));
}

/// An Acorn Draw file of the box with the given objects after its header.
Bytes acornFile(SInt32 x0, SInt32 y0, SInt32 x1, SInt32 y1, const Bytes& objects) {
  Bytes b = {'D', 'r', 'a', 'w'};
  acornWord(b, 201), acornWord(b, 0);
  b.insert(b.end(), 12, ' ');
  acornWord(b, x0), acornWord(b, y0), acornWord(b, x1), acornWord(b, y1);
  b.insert(b.end(), objects.begin(), objects.end());
  return b;
}

/// An object of the type with its data; the size counts the whole object.
Bytes acornObject(SInt32 type, const Bytes& data) {
  Bytes b;
  acornWord(b, type), acornWord(b, SInt32(24 + data.size()));
  for (int i = 0; i < 4; ++i) acornWord(b, 0);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes acornObjects(const std::vector<Bytes>& objects) {
  Bytes b;
  for (const Bytes& o : objects) b.insert(b.end(), o.begin(), o.end());
  return b;
}

TEST(LotusAcorn, AcornBoxPathsAndText) {
  // A path object filled black leaves the page white; the box gives 100 x 50 pixels.
  Bytes path;
  acornWord(path, 0), acornWord(path, 0), acornWord(path, 256);
  test::CodecHarness h;
  ASSERT_TRUE(readAcornDrawImage(h.args(acornFile(0, 0, 25600, 12800, acornObject(2, path)), "d")));
  const LotusAcornPicture page(h);
  EXPECT_EQ(page.width, 100);
  EXPECT_EQ(page.height, 50);
  EXPECT_TRUE(page.blank());
  EXPECT_EQ(h.verfahren(), "Acorn Draw");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("Draw"));

  // A font table, then green text 20 pixels high with its baseline at (10, 10) from the
  // bottom left of a box that starts at (2560, 2560).
  Bytes font = {1};
  font.insert(font.end(), {'T', 'r', 'i', 'n', 'i', 't', 'y', 0, 0, 0, 0});
  Bytes text;
  text.insert(text.end(), {0, 0, 200, 0});  // reserved, red, green, blue
  acornWord(text, -1), acornWord(text, 0), acornWord(text, 20 * 256), acornWord(text, 20 * 256);
  acornWord(text, 2560 + 10 * 256), acornWord(text, 2560 + 10 * 256);
  text.insert(text.end(), {'H', 'H', 'H', 'H', 0, 0, 0, 0});
  test::CodecHarness t;
  ASSERT_TRUE(readAcornDrawImage(
      t.args(acornFile(2560, 2560, 2560 + 25600, 2560 + 12800, acornObjects({acornObject(0, font), acornObject(1, text)})),
             "d")));
  const LotusAcornPicture p(t);
  ASSERT_FALSE(p.blank());
  EXPECT_NEAR(double(p.left), 10, 4);
  EXPECT_NEAR(double(p.bottom), 50 - 10 - 1, 2);  // the baseline, 10 rows up from the bottom
  EXPECT_NEAR(double(p.bottom - p.top), 14, 4);  // capitals of a 20-pixel face
  // The ink's own colour: green only, where it is solid.
  const UInt8* solid = nullptr;
  for (SInt64 y = p.top; y <= p.bottom && !solid; ++y)
    for (SInt64 x = p.left; x <= p.right && !solid; ++x)
      if (p.at(x, y)[1] < 230 && p.at(x, y)[0] < 10) solid = p.at(x, y);
  ASSERT_NE(solid, nullptr);
  EXPECT_NEAR(solid[1], 200, 3);
  EXPECT_EQ(solid[2], 0);

  // Refused: another signature, a box under a pixel, an inverted one.
  Bytes other = acornFile(0, 0, 25600, 12800, {});
  other[0] = 'd';
  for (const Bytes& file : {other, acornFile(0, 0, 100, 12800, {}), acornFile(25600, 0, 0, 12800, {})}) {
    test::CodecHarness r;
    EXPECT_FALSE(readAcornDrawImage(r.args(file, "d")));
  }
}

/// A path object's data: fill and outline colours (0xBBGGRR00, all ones for none), the
/// outline's width and the style, then the elements (pixel coordinates, in units of 256).
Bytes acornPath(UInt32 fill, UInt32 outline, SInt32 width, UInt32 style,
                const std::vector<std::vector<SInt32>>& elements) {
  Bytes b;
  acornWord(b, SInt32(fill)), acornWord(b, SInt32(outline)), acornWord(b, width), acornWord(b, SInt32(style));
  for (const std::vector<SInt32>& e : elements) {
    acornWord(b, e[0]);
    for (std::size_t i = 1; i < e.size(); ++i) acornWord(b, e[i] * 256);
  }
  acornWord(b, 0);
  return b;
}

// Paths, as most drawings are made: a red square filled, a blue line stroked 4 pixels
// wide, and inside a group a green square with a square hole by the even-odd rule and a
// Bézier-edged shape, each where the file puts it (the box's corner at the bottom left).
TEST(LotusAcorn, AcornPathsAreFilledAndStroked) {
  const UInt32 red = 0x0000FF00, blue = 0xFF000000, green = 0x00FF0000, none = 0xFFFFFFFF;
  const Bytes square = acornObject(
      2, acornPath(red, none, 0, 0, {{2, 10, 10}, {8, 40, 10}, {8, 40, 30}, {8, 10, 30}, {5}}));
  const Bytes line = acornObject(2, acornPath(none, blue, 4 * 256, 0, {{2, 50, 5}, {8, 90, 5}}));
  const Bytes holed = acornObject(2, acornPath(green, none, 0, 0x40,
                                               {{2, 10, 40}, {8, 40, 40}, {8, 40, 70}, {8, 10, 70}, {5},
                                                {2, 20, 50}, {8, 30, 50}, {8, 30, 60}, {8, 20, 60}, {5}}));
  const Bytes curve = acornObject(2, acornPath(red, none, 0, 0, {{2, 60, 40}, {6, 60, 70, 90, 70, 90, 40}, {5}}));
  Bytes group;
  acornWord(group, 6), acornWord(group, SInt32(24 + 12 + holed.size() + curve.size()));
  for (int i = 0; i < 4; ++i) acornWord(group, 0);
  group.insert(group.end(), 12, ' ');
  group.insert(group.end(), holed.begin(), holed.end());
  group.insert(group.end(), curve.begin(), curve.end());
  test::CodecHarness h;
  ASSERT_TRUE(readAcornDrawImage(h.args(acornFile(0, 0, 100 * 256, 80 * 256, acornObjects({square, line, group})), "d")));
  const LotusAcornPicture p(h);
  ASSERT_EQ(p.height, 80);
  const auto at = [&](SInt64 x, SInt64 y) { return p.pixel(x, 80 - 1 - y); };  // from the bottom
  EXPECT_EQ(at(25, 20), (Bytes{255, 0, 0}));
  EXPECT_EQ(at(5, 20), (Bytes{255, 255, 255}));
  EXPECT_EQ(at(70, 5), (Bytes{0, 0, 255}));
  EXPECT_EQ(at(70, 9), (Bytes{255, 255, 255}));  // the line is 4 pixels wide
  EXPECT_EQ(at(15, 45), (Bytes{0, 255, 0}));
  EXPECT_EQ(at(25, 55), (Bytes{255, 255, 255}));  // the hole
  EXPECT_EQ(at(75, 50), (Bytes{255, 0, 0}));      // under the curve
  EXPECT_EQ(at(62, 62), (Bytes{255, 255, 255}));  // outside it, inside its control box
}

// A dashed outline (style bit 7: the pattern's offset, count and elements follow the
// style word): 10 pixels drawn, 10 left, from the line's start; a pattern without a
// positive length is drawn solid.
TEST(LotusAcorn, AcornDashedOutlines) {
  const UInt32 blue = 0xFF000000, none = 0xFFFFFFFF;
  const auto dashed = [&](const std::vector<SInt32>& pattern, SInt32 y) {
    Bytes b;
    acornWord(b, SInt32(none)), acornWord(b, SInt32(blue)), acornWord(b, 4 * 256), acornWord(b, 0x80);
    acornWord(b, 0), acornWord(b, SInt32(pattern.size()));
    for (SInt32 v : pattern) acornWord(b, v * 256);
    for (const std::vector<SInt32>& e : std::vector<std::vector<SInt32>>{{2, 10, y}, {8, 90, y}}) {
      acornWord(b, e[0]);
      for (std::size_t i = 1; i < e.size(); ++i) acornWord(b, e[i] * 256);
    }
    acornWord(b, 0);
    return acornObject(2, b);
  };
  test::CodecHarness h;
  ASSERT_TRUE(readAcornDrawImage(
      h.args(acornFile(0, 0, 100 * 256, 40 * 256, acornObjects({dashed({10, 10}, 10), dashed({0, 0}, 30)})), "d")));
  const LotusAcornPicture p(h);
  ASSERT_EQ(p.height, 40);
  const auto at = [&](SInt64 x, SInt64 y) { return p.pixel(x, 40 - 1 - y); };  // from the bottom
  const Bytes drawn{0, 0, 255}, paper{255, 255, 255};
  EXPECT_EQ(at(15, 10), drawn);
  EXPECT_EQ(at(25, 10), paper);
  EXPECT_EQ(at(35, 10), drawn);
  EXPECT_EQ(at(85, 10), paper);
  for (SInt64 x : {15, 25, 85}) EXPECT_EQ(at(x, 30), drawn) << x;
}

// A sprite object (a new-style 32-bit sprite of 4 x 2 pixels, red over blue) drawn into
// its box, 20 x 10 pixels from (10, 10), as the sprite reader reads the sprite.
TEST(LotusAcorn, AcornSpritesAreDrawnInTheirBoxes) {
  Bytes sprite;
  acornWord(sprite, SInt32(44 + 8 * 4)), sprite.insert(sprite.end(), 12, 'x');  // next, name
  acornWord(sprite, 3), acornWord(sprite, 1), acornWord(sprite, 0), acornWord(sprite, 31);
  acornWord(sprite, 44), acornWord(sprite, 44);  // the image and (none) mask
  acornWord(sprite, SInt32(6u << 27 | 90u << 14 | 90u << 1 | 1u));
  for (int i = 0; i < 4; ++i) sprite.insert(sprite.end(), {0xFF, 0, 0, 0});  // top row: red
  for (int i = 0; i < 4; ++i) sprite.insert(sprite.end(), {0, 0, 0xFF, 0});  // blue
  Bytes object;
  acornWord(object, 5), acornWord(object, SInt32(24 + sprite.size()));
  acornWord(object, 10 * 256), acornWord(object, 10 * 256), acornWord(object, 30 * 256), acornWord(object, 20 * 256);
  object.insert(object.end(), sprite.begin(), sprite.end());
  test::CodecHarness h;
  ASSERT_TRUE(readAcornDrawImage(h.args(acornFile(0, 0, 40 * 256, 30 * 256, object), "d")));
  const LotusAcornPicture p(h);
  ASSERT_EQ(p.height, 30);
  const auto at = [&](SInt64 x, SInt64 y) { return p.pixel(x, 30 - 1 - y); };  // from the bottom
  EXPECT_EQ(at(20, 17), (Bytes{255, 0, 0}));
  EXPECT_EQ(at(20, 12), (Bytes{0, 0, 255}));
  EXPECT_EQ(at(5, 15), (Bytes{255, 255, 255}));
  EXPECT_EQ(at(20, 25), (Bytes{255, 255, 255}));
}

// Counts, sizes and lengths the data cannot back: the picture ends where the data does,
// a box the data cannot buy is refused, and nothing is read past the data (the
// sanitizer build checks).
TEST(LotusAcorn, HostileFilesEndWithTheirData) {
  // A polygon of 256 points with two of them there, a line and a label size cut short,
  // a label size beyond any page.
  for (const Bytes& ops : {Bytes{0x30, 255, 0, 1, 0, 2, 0, 3, 0, 4}, Bytes{0xA2, 0, 1}, Bytes{0xAC, 0, 0},
                           Bytes{0xAC, 0, 0, 0x7F, 0xFF, 0xA8, 0x07, 'H', 0, 0xA8, 0x07}}) {
    test::CodecHarness h;
    ASSERT_TRUE(readLotusPICImage(h.args(lotusFile(ops), "c.pic")));
    EXPECT_TRUE(LotusAcornPicture(h).blank());
  }
  // Acorn: a box of 2^23 x 2^23 pixels in a file of 40 bytes; objects whose sizes run
  // past the data or are too small to walk on; a text object cut inside its fields.
  test::CodecHarness huge;
  EXPECT_FALSE(readAcornDrawImage(huge.args(acornFile(-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, {}), "d")));
  Bytes past = acornObject(1, Bytes(8, 0));
  past[4] = 0xFF, past[7] = 0x7F;
  Bytes small = acornObject(1, {});
  small[4] = 8;
  for (const Bytes& objects : {past, small, acornObject(1, Bytes(20, 1))}) {
    test::CodecHarness h;
    ASSERT_TRUE(readAcornDrawImage(h.args(acornFile(0, 0, 2560, 2560, objects), "d")));
    EXPECT_TRUE(LotusAcornPicture(h).blank());
  }
}

TEST(LotusAcorn, AcornStringsAndColours) {
  const Bytes bytes = {'a', 'b', 0, 'c', 7, 0x11, 0x22, 0x33};
  SInt64 cursor = 0;
  std::string text;
  readAcornString(bytes.data(), &cursor, &text, 4);
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(cursor, 3);
  readAcornString(bytes.data(), &cursor, &text, 4);
  EXPECT_EQ(text, "c");
  EXPECT_EQ(cursor, 4);
  RGBColor colour{};
  readAcornColour(bytes.data(), &cursor, &colour);
  EXPECT_EQ(colour.red, 0x11 * 257);
  EXPECT_EQ(colour.green, 0x22 * 257);
  EXPECT_EQ(colour.blue, 0x33 * 257);
  const Bytes many(300, 'x');
  cursor = 0;
  readAcornString(many.data(), &cursor, &text, SInt64(many.size()));
  EXPECT_EQ(text.size(), 255u);
}

}  // namespace
}  // namespace od
