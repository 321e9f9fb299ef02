/*
 * Checks trim detection and the colour tolerance tests, mostly on small synthetic pictures whose
 * answer is known in advance. The fixture resets the trim preferences, and its trim helper runs
 * findTrimBounds on a whole picture and turns the result into memory rows, so expectations read
 * like the loops that drew the picture. The trimming tests draw into a context, wrap it in a
 * document and set HFarbe as the background. The last test holds the box and the colour count
 * against ImageMagick's.
 */
#include "Backend/Shared/ImageOps/TrimBounds.h"

#include <gtest/gtest.h>

#include "Backend/Shared/ImageOps/ContextPixels.h"
#include "Backend/Shared/ImageOps/ImageOpsTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Shared/ImageOps/Histograms.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using testsupport::rowOf;

using ContextPtr = CGPtr<CGContext>;

void setPixel(CGContextRef c, std::size_t x, std::size_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::uint8_t* p = rowOf(c, y) + 4 * x;
  // Byte 0 comes before red in this layout and is set to 255, as it is in the white pixels around.
  p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
}
ContextPtr whiteXRGB(std::size_t w, std::size_t h) {
  ContextPtr c(ODQCreateXRGBBitmapContext(w, h));
  std::memset(CGBitmapContextGetData(c.get()), 255, CGBitmapContextGetBytesPerRow(c.get()) * h);
  return c;
}

/// Memory rows and columns of a trimmed rectangle of a picture of the given height.
struct Box {
  // right and rowBottom are exclusive, so a box of one pixel at column 4, row 3 is {4, 3, 5, 4}.
  SInt64 left, rowTop, right, rowBottom;
  bool operator==(const Box&) const = default;
};

class TrimBoundsTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    // The defaults object is shared, so every test starts by switching these off, whatever was set
    // before.
    for (const char* key : {"useTrimFirstColor", "useTrimSecondColor", "isTrimAllTransparentParts"})
      setPreference(key, 0);
    setPreference("additionalMarginForTrim", 0);
  }
  void setPreference(const char* key, long value) {
    ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(value), key);
  }
  void setColour(const char* key, RGBColor c) {
    ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(
        PropertyValue(PropertyValue::Array{PropertyValue(c.red), PropertyValue(c.green), PropertyValue(c.blue)}), key);
  }
  /// Trims the whole picture; found tells whether something remained.
  Box trim(testsupport::Doc& doc, int tolerance, int sides[4] = nullptr, bool* found = nullptr) {
    CGContextRef image = getCurrentImageContext(doc.get());
    const SInt64 h = SInt64(CGBitmapContextGetHeight(image));
    SInt64 left = 0, top = 0, right = SInt64(CGBitmapContextGetWidth(image)), bottom = h;
    int all[4] = {1, 1, 1, 1};
    // The order is left, right, top, bottom; without an array all four sides are trimmed.
    int* s = sides ? sides : all;
    const bool ok = findTrimBounds(context, doc.get(), &left, &top, &right, &bottom, false, tolerance, s[0], s[1],
                                   s[2], s[3]);
    if (found) *found = ok;
    // Top and bottom change places here: in a picture 100 high, y values 60 and 70 mean rows 30 to
    // 40.
    return Box{left, h - bottom, right, h - top};
  }
};

TEST_F(TrimBoundsTest, SquareOnWhiteWithMarginsAndSides) {
  ContextPtr image = whiteXRGB(100, 100);
  for (std::size_t y = 30; y < 40; ++y)
    for (std::size_t x = 20; x < 30; ++x) setPixel(image.get(), x, y, 0, 0, 0);
  auto doc = newDocument(image);
  doc.rec()->HFarbe = RGBColor{65535, 65535, 65535};

  EXPECT_EQ(trim(doc, 0), (Box{20, 30, 30, 40}));
  setPreference("additionalMarginForTrim", 5);
  EXPECT_EQ(trim(doc, 0), (Box{15, 25, 35, 45}));
  setPreference("additionalMarginForTrim", 50);  // stops at the area examined
  // 20 - 50 and 30 - 50 are held at 0, while 30 + 50 = 80 and 40 + 50 = 90 still fit.
  EXPECT_EQ(trim(doc, 0), (Box{0, 0, 80, 90}));
  setPreference("additionalMarginForTrim", 0);
  int onlyTop[4] = {0, 0, 1, 0};  // left, right, top, bottom
  EXPECT_EQ(trim(doc, 0, onlyTop), (Box{0, 30, 100, 100}));
  // 2 would count as true in a plain test, yet a side moves for 1 alone.
  int notExactlyOne[4] = {2, 2, 2, 2};
  EXPECT_EQ(trim(doc, 0, notExactlyOne), (Box{0, 0, 100, 100}));
}

TEST_F(TrimBoundsTest, ToleranceAndTrimColours) {
  struct Case {
    std::uint8_t r, g, b;
    int tolerance;
    bool useSecond;
    bool background;
  };
  const Case cases[] = {
      {250, 250, 250, 5, false, true},   // sum 15 <= 15
      {250, 250, 250, 4, false, false},  // 15 > 12
      {10, 200, 30, 0, true, true},      // the second trim colour
      {10, 30, 200, 0, true, false},     // components compared in place
  };
  for (const Case& c : cases) {
    ContextPtr image = whiteXRGB(5, 5);
    for (std::size_t x = 0; x < 5; ++x) setPixel(image.get(), x, 0, c.r, c.g, c.b);  // the top row
    // The black pixel stops the trim at row 2 when the coloured top row passes as background;
    // otherwise row 0 already stops it.
    setPixel(image.get(), 2, 2, 0, 0, 0);
    auto doc = newDocument(image);
    doc.rec()->HFarbe = RGBColor{65535, 65535, 65535};
    setPreference("useTrimSecondColor", c.useSecond);
    // Multiples of 257 repeat the byte, so the high bytes compared at 32 bits are 10, 200 and 30
    // again.
    setColour("trimSecondColor", RGBColor{10 * 257, 200 * 257, 30 * 257});
    EXPECT_EQ(trim(doc, c.tolerance).rowTop, c.background ? 2 : 0) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST_F(TrimBoundsTest, GreyTolerancesAtEightAndSixteenBits) {
  UInt8 table[256];
  fillIndexToleranceTable(10, table, 200);
  // The table's bound is strict: 190 is exactly 10 away and fails, 191 is 9 away and passes.
  EXPECT_EQ(table[190], 0);
  EXPECT_EQ(table[191], 1);
  EXPECT_EQ(table[209], 1);
  EXPECT_EQ(table[210], 0);
  fillIndexToleranceTable(0, table, 200);
  EXPECT_EQ(table[200], 1);
  EXPECT_EQ(table[201], 0);

  // 10 x 257 = 2570 is the last accepted distance, unlike in the table, and 2571 is one too far.
  const UInt16 values[] = {UInt16(200 * 257 - 2570), UInt16(200 * 257 + 2570), UInt16(200 * 257 + 2571)};
  EXPECT_TRUE(isGray16WithinTolerance(values, 0, 200 * 257, 10));
  EXPECT_TRUE(isGray16WithinTolerance(values, 1, 200 * 257, 10));
  EXPECT_FALSE(isGray16WithinTolerance(values, 2, 200 * 257, 10));
  EXPECT_TRUE(isRGB555WithinTolerance(0x7FFF, 0x7FFE, 3));   // 1 <= 9 / 8
  EXPECT_FALSE(isRGB555WithinTolerance(0x7FFF, 0x7FFE, 2));  // 1 > 6 / 8

  // An 8-bit grey picture trims by the background's grey level.
  ContextPtr gray(ODQCreateGrayBitmapContext(6, 6, 8));
  // 195 lies 5 below the background level of 200 and so within tolerance 10, which leaves the
  // single 0 at column 4, row 3.
  std::memset(CGBitmapContextGetData(gray.get()), 195, CGBitmapContextGetBytesPerRow(gray.get()) * 6);
  rowOf(gray.get(), 3)[4] = 0;
  auto doc = newDocument(gray);
  doc.rec()->HFarbe = RGBColor{200 * 257, 0, 0};
  EXPECT_EQ(trim(doc, 10), (Box{4, 3, 5, 4}));
}

TEST_F(TrimBoundsTest, TransparencyCountsAsBackgroundOnlyWithAlpha) {
  // Opaque red object at (3..4, 3..4) of 8 x 8, half-transparent ring around it.
  ContextPtr image = whiteXRGB(8, 8);
  ContextPtr alpha(ODQCreateGrayBitmapContext(8, 8, 8));  // stored inverted: 255 = transparent
  std::memset(CGBitmapContextGetData(alpha.get()), 255, CGBitmapContextGetBytesPerRow(alpha.get()) * 8);
  for (std::size_t y = 2; y < 6; ++y)
    for (std::size_t x = 2; x < 6; ++x) {
      const bool inner = x >= 3 && x < 5 && y >= 3 && y < 5;
      setPixel(image.get(), x, y, 255, 0, 0);
      rowOf(alpha.get(), y)[x] = inner ? 0 : 128;
    }
  struct Case {
    bool allTransparent;
    Box expected;
  };
  // With the preference off only alpha 0 is removed and the ring stays; with it on the ring goes
  // as well.
  for (const Case& c : {Case{false, Box{2, 2, 6, 6}}, Case{true, Box{3, 3, 5, 5}}}) {
    auto doc = newDocument(image, alpha);
    doc.rec()->HFarbe = RGBColor{0, 0, 65535};  // no pixel has the background colour
    setPreference("isTrimAllTransparentParts", c.allTransparent);
    EXPECT_EQ(trim(doc, 0), c.expected) << c.allTransparent;
  }
  // Without an alpha context the transparent-looking pixels stop every side.
  auto opaque = newDocument(whiteXRGB(8, 8));
  opaque.rec()->HFarbe = RGBColor{0, 0, 65535};
  EXPECT_EQ(trim(opaque, 0), (Box{0, 0, 8, 8}));
}

TEST_F(TrimBoundsTest, NothingButBackgroundReportsOnlyWhenAsked) {
  std::vector<std::string> alerts;
  HostServices services;
  // The handler records the text instead of showing it, so the number of alerts can be counted.
  services.alert = [&](const HostAlert& a) {
    alerts.push_back(a.message + a.informative);
    return 0;
  };
  installHostServices(std::move(services));
  auto doc = newDocument(whiteXRGB(4, 4));
  doc.rec()->HFarbe = RGBColor{65535, 65535, 65535};
  doc.get()->setDisplayName("plain.png");
  bool found = true;
  trim(doc, 0, nullptr, &found);
  EXPECT_FALSE(found);
  EXPECT_TRUE(alerts.empty());

  SInt64 left = 0, top = 0, right = 4, bottom = 4;
  EXPECT_FALSE(findTrimBounds(context, doc.get(), &left, &top, &right, &bottom, true, 0, 1, 1, 1, 1));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("plain.png"), std::string::npos) << alerts[0];
  EXPECT_EQ(top, 0);  // top and bottom keep their input
  EXPECT_EQ(bottom, 4);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

/// The picture as a binary PPM, for ImageMagick.
std::vector<std::uint8_t> ppmOf(CGContextRef c) {
  const std::size_t w = CGBitmapContextGetWidth(c), h = CGBitmapContextGetHeight(c);
  const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<std::uint8_t> out(header.begin(), header.end());
  // Copies bytes 1 to 3 of each pixel, dropping byte 0, as PPM holds only red, green and blue.
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) out.insert(out.end(), rowOf(c, y) + 4 * x + 1, rowOf(c, y) + 4 * x + 4);
  return out;
}

TEST_F(TrimBoundsTest, AgreesWithImageMagicksTrimAndColourCount) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("identify"), "imagemagick");
  ContextPtr image = whiteXRGB(61, 47);
  // A fixed seed makes the same picture on every run; the unsigned arithmetic wraps around by
  // definition.
  std::uint32_t seed = 5;
  for (std::size_t y = 9; y < 33; ++y)
    for (std::size_t x = 14; x < 52; ++x) {
      seed = seed * 1103515245u + 12345u;
      // The top two bits are nonzero for about three in four values. Blue is 7 in what gets
      // painted, so no such pixel can match the white border.
      if (seed >> 30) setPixel(image.get(), x, y, std::uint8_t(seed >> 8), std::uint8_t(seed >> 16), 7);
    }
  test::ScratchFolder folder;
  const std::string file = folder.file("picture.ppm");
  ASSERT_TRUE(test::writeFileBytes(file, ppmOf(image.get())));
  bool ok = false;
  // %@ asks for the trim box as width x height + x + y, the form that is put together from box
  // below.
  const std::string geometry = test::captureCommand("convert " + file + " -format %@ info:", &ok);
  ASSERT_TRUE(ok);
  auto doc = newDocument(image);
  doc.rec()->HFarbe = RGBColor{65535, 65535, 65535};
  const Box box = trim(doc, 0);
  EXPECT_EQ(geometry, std::to_string(box.right - box.left) + "x" + std::to_string(box.rowBottom - box.rowTop) + "+" +
                          std::to_string(box.left) + "+" + std::to_string(box.rowTop));

  // %k is the number of distinct colours in the picture.
  const std::string colours = test::captureCommand("identify -format %k " + file, &ok);
  ASSERT_TRUE(ok);
  SInt32 count = 0;
  ASSERT_EQ(collectUsedColors(context, doc.get(), image.get(), nullptr, &count, false, false, 0), 0);
  EXPECT_EQ(std::to_string(count), colours);
}

}  // namespace
}  // namespace od
