// Scitex CT, LW and BM and IRIS files built from their layouts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Minor/Legacy/ScitexIRIS.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"

namespace od {
namespace {

using test::Bytes;

// Builds a whole file with the header fields where the reader expects them. The defaults describe
// a page 2 wide and 1.5 high in inches (units 1). With empty data the result is exactly 2048
// bytes, the longest length that is refused.
Bytes scitexFile(const char* kind, SInt64 width, SInt64 height, UInt32 mask, const Bytes& data, UInt8 units = 1,
                 const char* physicalWidth = "+2", const char* physicalHeight = "1.5", UInt8 entries = 0) {
  Bytes b(2048, ' ');
  std::memcpy(b.data() + 80, kind, 2);
  b[1024] = units;
  b[1026] = UInt8(mask >> 8), b[1027] = UInt8(mask);
  char field[16];
  // Pads the text with blanks to 14 characters; the copy leaves out the closing null, which is no
  // part of the field.
  std::snprintf(field, sizeof field, "%-14s", physicalHeight);
  std::memcpy(b.data() + 1028, field, 14);
  std::snprintf(field, sizeof field, "%-14s", physicalWidth);
  std::memcpy(b.data() + 1042, field, 14);
  std::snprintf(field, sizeof field, "%012lld", static_cast<long long>(height));
  std::memcpy(b.data() + 1056, field, 12);
  std::snprintf(field, sizeof field, "%012lld", static_cast<long long>(width));
  std::memcpy(b.data() + 1068, field, 12);
  b[1080] = entries;
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

/// The current layer's 32-bit pixels as stored (CMYK or 0-grey-grey-grey bytes).
Bytes layerBytes(test::CodecHarness& h) {
  CGContextRef c = getCurrentImageContext(h.document.get());
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
  const SInt64 rb = SInt64(CGBitmapContextGetBytesPerRow(c)), bpp = SInt64(CGBitmapContextGetBitsPerPixel(c)) / 8;
  Bytes v;
  // Copies the pixels of each row without the padding the bitmap may have at its end, so that
  // tests can compare plain byte lists.
  for (SInt64 y = 0; y < h.rec()->Hoehe; ++y)
    v.insert(v.end(), base + y * rb, base + y * rb + h.rec()->Breite * bpp);
  return v;
}

// Covers the text fields, the length and side limits, and the resolution worked out from the
// physical size.
TEST(ScitexIRIS, FieldsSizesAndResolution) {
  const UInt8 fields[] = "++2.54        +00300      ";
  SInt64 at = 0;
  EXPECT_DOUBLE_EQ(readScitexRealField(fields, &at), 2.54);
  EXPECT_EQ(readScitexIntegerField(fields, &at), 300);
  EXPECT_EQ(at, 26);

  // 2,048 bytes with "CT" are refused, 2,049 read; sides 1 to 8,095.
  test::CodecHarness shortFile;
  EXPECT_FALSE(readScitexImage(shortFile.args(scitexFile("CT", 1, 1, 15, {}), "a")));
  for (const auto& [w, h, ok] : std::vector<std::tuple<SInt64, SInt64, bool>>{
           {2, 1, true}, {8095, 1, true}, {8096, 1, false}, {1, 0, false}, {1, 8096, false}}) {
    test::CodecHarness c;
    // One data byte is less than a full row in these cases, which shows that missing rows do not
    // make the read fail; the sides alone decide.
    EXPECT_EQ(readScitexImage(c.args(scitexFile("BM", w, h, 0, Bytes(1, 0)), "a")), ok) << w << " x " << h;
  }
  struct Case {
    UInt8 units;
    const char* physical;
    double dpi;
  };
  // 25.4 mm is one inch, so 300 pixels give 300 dpi; 2 inches give 150, with or without the plus
  // sign.
  for (const Case& c : {Case{0, "25.4", 300}, Case{1, "2", 150}, Case{1, "+2", 150}}) {
    test::CodecHarness h;
    ASSERT_TRUE(readScitexImage(h.args(scitexFile("BM", 300, 1, 0, Bytes(40, 0), c.units, c.physical), "a")));
    EXPECT_NEAR(h.rec()->Xdpi, c.dpi, 1e-9) << c.physical;
  }
}

// Both masks for four separations must give the same inks: the first pixel is stored as 0, 100,
// 200, 255 and comes out inverted as 255, 155, 55, 0. The fourth byte of each line is padding and
// must not show up.
TEST(ScitexIRIS, ContinuousToneSeparations) {
  // 3 x 1 pixels: lines of 4 bytes (an even length), cyan, magenta, yellow, black.
  const Bytes four = {0, 10, 20, 0, 100, 110, 120, 0, 200, 210, 220, 0, 255, 250, 245, 0};
  for (const UInt32 mask : {15u, 0xF000u}) {
    test::CodecHarness h;
    ASSERT_TRUE(readScitexImage(h.args(scitexFile("CT", 3, 1, mask, four), "a")));
    EXPECT_EQ(layerBytes(h), (Bytes{255, 155, 55, 0, 245, 145, 45, 5, 235, 135, 35, 10}));
    EXPECT_EQ(h.rec()->QuellDatenSindCMYK, 1);
    EXPECT_EQ(h.verfahren(), "Scitex");
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("..CT"));
  }
  // Black alone: a grey picture of the stored samples.
  test::CodecHarness grey;
  ASSERT_TRUE(readScitexImage(grey.args(scitexFile("CT", 3, 1, 0x1000, {7, 8, 9, 0}), "a")));
  EXPECT_EQ(test::rgbOf(grey.rgba()), (Bytes{7, 7, 7, 8, 8, 8, 9, 9, 9}));
  EXPECT_EQ(grey.rec()->QuellDatenSindCMYK, 0);
}

TEST(ScitexIRIS, LineWorkAndBitmapRows) {
  // The reader sets no palette: a grey ramp in the record shows the indices as greys.
  // With one colour entry the first line goes to row 1; row 0 and the pixel no run
  // covers are index 0.
  for (const UInt8 entries : {UInt8(0), UInt8(1)}) {
    // The colour entries are filled with 0xEE, so a reader that failed to skip all 18 bytes would
    // take them for runs.
    Bytes lw(std::size_t(18 * entries), 0xEE);
    // Two lead bytes, three pixels of 5, a zero count that neither draws nor ends the line, two
    // pixels of 9, then the end mark. Five of the six pixels are covered.
    lw.insert(lw.end(), {0, 0, 3, 5, 0, 7, 2, 9, 0, 0});
    test::CodecHarness h;
    fillGrayPalette(h.rec()->Palette, 8, false);
    ASSERT_TRUE(readScitexImage(h.args(scitexFile("LW", 6, 2, 0, lw, 1, "+2", "1.5", entries), "a")));
    EXPECT_EQ(h.rec()->BitsProPixel, 8);
    Bytes firsts;
    const Bytes rgb = test::rgbOf(h.rgba());
    for (std::size_t i = 0; i < rgb.size(); i += 3) firsts.push_back(rgb[i]);
    const Bytes line = {5, 5, 5, 9, 9, 0}, blank(6, 0);
    // Only one line is stored. With no entries it fills row 0 and row 1 stays blank; with one
    // entry it is the other way round.
    Bytes expected = entries ? blank : line;
    const Bytes& second = entries ? line : blank;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(firsts, expected) << int(entries);
  }
  // Width 9: rows of 2 bytes; width 17: rows of 4.
  for (const auto& [width, rowBytes] : std::vector<std::pair<SInt64, SInt64>>{{9, 2}, {17, 4}}) {
    Bytes rows(std::size_t(2 * rowBytes), 0);
    // The set bit lies at the padded row length. For width 17, a reader using 3 bytes a row
    // instead of 4 would show it eight pixels too far right.
    rows[std::size_t(rowBytes)] = 0x80;  // row 1's first pixel set
    test::CodecHarness b;
    ASSERT_TRUE(readScitexImage(b.args(scitexFile("BM", width, 2, 0, rows), "a")));
    const Bytes rgb = test::rgbOf(b.rgba());
    EXPECT_EQ(rgb[0], 255) << width;                     // white first
    EXPECT_EQ(rgb[std::size_t(3 * width)], 0) << width;  // the set bit black
    EXPECT_EQ(rgb[std::size_t(3 * width + 3)], 255) << width;
  }
}

TEST(ScitexIRIS, IRISPixels) {
  Bytes iris(266, 0);
  iris[0] = 248, iris[1] = 0, iris[2] = 130, iris[12] = 2, iris[14] = 1, iris[16] = 32;
  const Bytes pixels = {1, 2, 3, 4, 250, 251, 252, 253};
  Bytes file = iris;
  file.insert(file.end(), pixels.begin(), pixels.end());
  // One byte beyond the pixels is allowed. Taking two off the end leaves the pixels one byte
  // short, and that must be refused.
  file.push_back(0);
  test::CodecHarness h;
  ASSERT_TRUE(readIRISImage(h.args(file, "a")));
  EXPECT_EQ(layerBytes(h), pixels);
  EXPECT_EQ(h.rec()->QuellDatenSindCMYK, 1);
  EXPECT_EQ(h.verfahren(), "IRIS");
  Bytes wrongDepth = file;
  wrongDepth[16] = 24;
  Bytes shortFile(file.begin(), file.end() - 2);
  for (const Bytes& bad : {wrongDepth, shortFile}) {
    test::CodecHarness d;
    EXPECT_FALSE(readIRISImage(d.args(bad, "a")));
  }
}

}  // namespace
}  // namespace od
