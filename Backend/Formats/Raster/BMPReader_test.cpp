/*
 * Checks the bitmap reader by feeding it files and comparing the decoded picture with known
 * pixels. Small files are built in memory from TestBMPFile descriptions, while larger sets are
 * written by Python, Pillow, ImageMagick and netpbm in a scratch folder together with a reference
 * decoding. A BMPReaderHarness owns the context and document of one read, so its messages, record
 * and pixels start fresh with each harness. The marks for incomplete and damaged data live outside
 * the harness, so a test that asks for them must first call clearIncompleteImageData. Comparisons
 * go through samePixels on R, G, B, A bytes with the top row first, although bitmap rows are
 * mostly stored bottom row first.
 */
#include "Backend/Formats/Raster/BMPReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"

#include "Backend/Formats/Further/DXTBlocks.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Raster/BMPTestSupport.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::appendLE16;
using test::appendLE32;
using test::BMPReaderHarness;
using test::TestBMPFile;
using test::bmpFile;
using test::Bytes;

/// Compares decoded pixels with expected R, G, B, A bytes: a transparent expected pixel
/// needs only alpha 0 (its colour is undefined), every other pixel all four bytes.
::testing::AssertionResult samePixels(const Bytes& actual, const Bytes& expected, int tolerance = 0,
                                      int alphaTolerance = 0) {
  // Must come before the loop, which indexes actual by the size of expected.
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();
  // Four bytes make one pixel, so expected must hold a multiple of four bytes.
  for (std::size_t i = 0; i < expected.size(); i += 4) {
    // A transparent pixel must have alpha of exactly 0, whatever alphaTolerance is; the tolerance
    // applies to the other pixels alone.
    bool same = expected[i + 3] == 0 ? actual[i + 3] == 0
                                     : std::abs(int(actual[i + 3]) - int(expected[i + 3])) <= alphaTolerance;
    for (std::size_t k = 0; k < 3 && expected[i + 3] != 0; ++k)
      same = same && std::abs(int(actual[i + k]) - int(expected[i + k])) <= tolerance;
    // Stops at the first pixel that differs. The number reported counts from the top left: in a
    // picture 13 wide, pixel 15 is column 2 of row 1.
    if (!same) {
      std::ostringstream s;
      s << "pixel " << i / 4 << ": got " << int(actual[i]) << "," << int(actual[i + 1]) << "," << int(actual[i + 2])
        << "," << int(actual[i + 3]) << " expected " << int(expected[i]) << "," << int(expected[i + 1]) << ","
        << int(expected[i + 2]) << "," << int(expected[i + 3]);
      return ::testing::AssertionFailure() << s.str();
    }
  }
  return ::testing::AssertionSuccess();
}

// One row of 16-bit pixels in file byte order. Three values padded to 8 give six pixel bytes and
// two filler bytes. paddedTo must be at least twice the number of values, since resize would
// otherwise cut pixels off.
Bytes le16Row(std::initializer_list<std::uint32_t> values, std::size_t paddedTo) {
  Bytes b;
  for (std::uint32_t v : values) appendLE16(b, v);
  b.resize(paddedTo, 0xEE);  // padding that must not be read as pixels
  return b;
}

// Joins rows in the order given, which for a positive height means the bottom row of the picture
// comes first.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

/// Four palette entries: red, green, blue, white (blue, green, red, 0 in the file).
const Bytes kFourColours = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
// The colours of kFourColours once more, split by channel and without the file's blue-first order.
// The two must be changed together, as expected pixels come from here and the files' colour tables
// from there.
constexpr UInt8 kR[4] = {255, 0, 0, 255}, kG[4] = {0, 255, 0, 255}, kB[4] = {0, 0, 255, 255};
// The opaque pixels that a row of palette indices should decode to: {3, 1} gives 255, 255, 255,
// 255, 0, 255, 0, 255. Indices must lie in 0 to 3, the size of the arrays above.
Bytes paletteRGBA(std::initializer_list<int> indices) {
  Bytes out;
  for (int i : indices) out.insert(out.end(), {kR[i], kG[i], kB[i], 255});
  return out;
}

// One hand-made file with the picture it must give.
struct PixelCase {
  const char* name;
  // The initialisers below run: info header size, width, height, bits per pixel, compression,
  // colours used, channel masks inside the header, bytes that follow the header (colour table or
  // masks), pixel data.
  TestBMPFile file;
  Bytes expected;  // R, G, B, A, top row first
};

// Each case is small enough to work out by hand. In the 4-4-4-4 file, 0x840F has red 8, green 4,
// blue 0 and alpha 15, and each four-bit value times 17 gives 136, 68, 0, 255. In the 5-5-5-1
// file, 0x8421 has 16 in every colour, and 16 << 3 | 16 >> 2 is 132.
TEST(BMPReader, DecodesEveryRoadOfHandMadeFiles) {
  // Expected rows are in picture order and file rows in storage order, so the first file row
  // appears last unless the height is negative. In 5-6-5, 0x07DF holds green 62, which widens to
  // 62 << 2 | 62 >> 4 = 251; treating green as five bits would lose that. In the first RLE8 case,
  // "2, 1" fills two pixels, "0, 0" ends the row, "0, 3" copies three indices plus a filler byte,
  // and "0, 1" ends the bitmap.
  const std::vector<PixelCase> cases = {
      {"4-4-4-4 bit fields, rows padded to 4 bytes",
       {56, 3, 2, 16, 3, 0, {0xF000, 0x0F00, 0x00F0, 0x000F}, {},
        concat({le16Row({0xF00F, 0x0F0F, 0x00FF}, 8), le16Row({0xFFFF, 0x840F, 0x1230}, 8)})},
       {255, 255, 255, 255, 136, 68, 0, 255, 17, 34, 51, 0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}},
      {"5-5-5-1 bit fields, rows padded to 4 bytes",
       {124, 3, 2, 16, 3, 0, {0xF800, 0x07C0, 0x003E, 0x0001}, {},
        concat({le16Row({0xF801, 0x07C1, 0x003F}, 8), le16Row({0xFFFF, 0x8421, 0x0000}, 8)})},
       {255, 255, 255, 255, 132, 132, 132, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}},
      {"5-6-5 bit fields keep green's six bits",
       {56, 2, 1, 16, 3, 0, {0xF800, 0x07E0, 0x001F, 0}, {}, le16Row({0xF800, 0x07DF}, 4)},
       {255, 0, 0, 255, 0, 251, 255, 255}},
      {"1-5-5-5 bit fields: alpha in the top bit",
       {124, 2, 1, 16, 3, 0, {0x7C00, 0x03E0, 0x001F, 0x8000}, {}, le16Row({0xFC00, 0x03E0}, 4)},
       {255, 0, 0, 255, 0, 0, 0, 0}},
      {"bit fields without compression 3 are not read: plain 5-5-5",
       {124, 1, 1, 16, 0, 0, {0xF800, 0x07E0, 0x001F, 0}, {}, le16Row({0x7C00}, 4)},
       {255, 0, 0, 255}},
      {"32-bit fields with red in the low byte",
       {56, 2, 1, 32, 3, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {}, {200, 100, 50, 255, 1, 2, 3, 0}},
       {200, 100, 50, 255, 1, 2, 3, 0}},
      {"40-byte header: three masks behind it, the fourth byte of a pixel unused",
       {40, 2, 1, 32, 3, 0, {}, {0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0}, {9, 10, 20, 30, 9, 40, 50, 60}},
       {30, 20, 10, 255, 60, 50, 40, 255}},
      {"plain 16 bits are 5-5-5",
       {40, 2, 1, 16, 0, 0, {}, {}, le16Row({0x7C00, 0x03FF}, 4)},
       {255, 0, 0, 255, 0, 255, 255, 255}},
      {"108-byte header reads like 124",
       {108, 2, 1, 24, 0, 0, {}, {}, {0, 0, 255, 255, 0, 0, 0, 0}},
       {255, 0, 0, 255, 0, 0, 255, 255}},
      {"negative height: rows stored top-down",
       {40, 1, -2, 24, 0, 0, {}, {}, {0, 0, 255, 0, 255, 0, 0, 0}},
       {255, 0, 0, 255, 0, 0, 255, 255}},
      {"negative height flips alpha with the colours",
       {40, 2, -2, 32, 0, 0, {}, {}, {0, 0, 255, 255, 0, 255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255}},
       {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}},
      {"1-bit black and white keeps its look",
       {40, 3, 1, 1, 0, 0, {}, {0, 0, 0, 0, 255, 255, 255, 0}, {0xA0, 0, 0, 0}},
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"4-bit palette rows",
       {40, 3, 2, 4, 0, 4, {}, kFourColours, {0x01, 0x20, 0, 0, 0x33, 0x10, 0, 0}},
       paletteRGBA({3, 3, 1, 0, 1, 2})},
      {"RLE8 with compression 2: runs, absolute run, end of row and of bitmap",
       {40, 4, 2, 8, 2, 4, {}, kFourColours, {2, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 1}},
       paletteRGBA({2, 3, 1, 0, 1, 1, 0, 0})},
      {"RLE8 delta beyond the image drops what falls outside",
       {40, 4, 2, 8, 1, 4, {}, kFourColours, {0, 2, 200, 0, 4, 3, 0, 1}},
       paletteRGBA({0, 0, 0, 0, 0, 0, 0, 0})},
      {"RLE4 runs alternate nibbles, absolute runs take them in order",
       {40, 4, 2, 4, 2, 4, {}, kFourColours, {4, 0x12, 0, 0, 0, 3, 0x32, 0x10, 0, 1}},
       paletteRGBA({3, 2, 1, 0, 1, 2, 1, 2})},
  };
  for (const PixelCase& c : cases) {
    // Names the case in a failure message, as all cases share the same checks.
    SCOPED_TRACE(c.name);
    BMPReaderHarness r;
    // An assertion rather than an expectation, because a refused file has no pixels for the
    // comparison; it ends the test at that case.
    ASSERT_TRUE(r.read(bmpFile(c.file)));
    EXPECT_TRUE(samePixels(r.rgba(), c.expected));
  }
}

// A compression no road reads (an unknown code, an embedded JPEG or PNG, a run-length code
// on 24-bit pixels) is refused in words, not opened as a black picture.
TEST(BMPReader, RefusesCompressionsItDoesNotRead) {
  // A pairing of depth and compression code, with a piece of the message it must cause. Code 1 is
  // run-length coding for 8-bit pixels, so it is refused here because of the 24 bits.
  struct Case {
    std::uint16_t bits;
    std::uint32_t compression;
    const char* said;
  } cases[] = {
      {24, 1, "compressed in a way (1) at 24 bits"}, {24, 4, "holds a JPEG picture inside"},
      {24, 5, "holds a PNG picture inside"},         {24, 255, "compressed in a way (255)"},
      {8, 255, "compressed in a way (255) at 8 bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    BMPReaderHarness r;
    // An 8-bit file gets a proper colour table, so that the compression code is what the refusal
    // is about.
    const bool palette = c.bits == 8;
    // The eight pixel bytes are enough for a 2 × 1 picture at 24 bits, so the data is not too
    // short either.
    EXPECT_FALSE(r.read(bmpFile({40, 2, 1, c.bits, c.compression, palette ? 4u : 0u, {},
                                 palette ? kFourColours : Bytes{}, {0, 0, 255, 255, 0, 0, 0, 0}})));
    // The whole message is printed on failure, since a search result alone would not show what was
    // said.
    EXPECT_NE(r.context->messageStr.find(c.said), std::string::npos) << r.context->messageStr;
    EXPECT_NE(r.context->messageStr.find("which Ordalith does not read"), std::string::npos);
  }
}

// The same pixel bytes are read under several file names, so differences in format code, method
// and alpha come from the extension or from the alpha bytes.
TEST(BMPReader, RecordsFormatMethodAndAlphaByExtension) {
  // 32-bit pixels whose alpha varies; "all 255" gets no alpha.
  const Bytes varied = bmpFile({40, 2, 1, 32, 0, 0, {}, {}, {1, 2, 3, 255, 1, 2, 3, 0}});
  // With 255 in all alpha bytes there is nothing transparent to keep, so the record should report
  // no alpha channel although the depth stays 32.
  const Bytes opaque = bmpFile({40, 2, 1, 32, 0, 0, {}, {}, {1, 2, 3, 255, 1, 2, 3, 255}});
  // file points at one of the two byte arrays above, which outlive the loop.
  struct Case {
    const char* name;
    const Bytes* file;
    OSType format;
    const char* method;
    bool alpha;
  };
  // The .hcp row uses the file with varied alpha and still expects none, so there the extension
  // decides and not the pixels. The spelling ".Pix" also checks that a capital letter does not
  // hide the extension.
  const Case cases[] = {
      {"a.bmp", &varied, FOUR_CHAR_CODE("BMP "), "BMP", true},
      {"a.bmp", &opaque, FOUR_CHAR_CODE("BMP "), "BMP", false},
      {"a.hcp", &varied, FOUR_CHAR_CODE("HCP "), "BMP", false},
      {"a.bum", &varied, FOUR_CHAR_CODE(".bMp"), "BUM", true},
      {"a.Pix", &varied, FOUR_CHAR_CODE("BMP "), "PIX-iPod", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BMPReaderHarness r;
    ASSERT_TRUE(r.read(*c.file, c.name));
    EXPECT_EQ(r.rec()->Format, c.format);
    EXPECT_EQ(r.verfahren(), c.method);
    EXPECT_EQ(r.hasAlpha(), c.alpha);
    EXPECT_EQ(r.rec()->BitsProPixel, 32);
    EXPECT_NEAR(r.rec()->Xdpi, 72.0, 0.01);
  }
  // The run-length decoder records its own method, so this file must report "RLE8" and not the
  // "BMP" of an uncompressed one.
  BMPReaderHarness rle;
  ASSERT_TRUE(rle.read(bmpFile({40, 4, 1, 8, 1, 4, {}, kFourColours, {4, 1, 0, 1}})));
  EXPECT_EQ(rle.verfahren(), "RLE8");
}

// Old 12-byte headers hold width and height in 16 bits each, but the reader also knows a 32-bit
// reading of them. Here that reading gives width 31457920 and height 24 << 16 | 1 = 1572865, far
// above kBMPMaxPixelCount, so the 16-bit fields must be used.
TEST(BMPReader, TwelveByteHeaderFallsBackTo16BitFields) {
  // 640 × 480 in 16-bit fields: the 32-bit reading gives a width of 480 << 16 | 640.
  Bytes f = {'B', 'M'};
  // The file size field stays 0, so the read must not depend on it.
  appendLE32(f, 0);
  appendLE32(f, 0);
  // Pixels start at 26: 14 bytes of file header plus the 12-byte info header.
  appendLE32(f, 26);
  appendLE32(f, 12);
  appendLE16(f, 640);
  appendLE16(f, 480);
  appendLE16(f, 1);
  appendLE16(f, 24);
  // A row is 640 × 3 = 1920 bytes, already a multiple of 4, so there is no padding to add. All
  // pixel bytes have the same value, which makes the first and last pixel enough to show that the
  // whole area was filled.
  f.resize(26 + 640 * 3 * 480, 0x40);
  BMPReaderHarness r;
  ASSERT_TRUE(r.read(f));
  EXPECT_EQ(r.rec()->Breite, 640);
  EXPECT_EQ(r.rec()->Hoehe, 480);
  const Bytes px = r.rgba();
  EXPECT_EQ(px[0], 0x40);
  // The last byte is alpha, so the one before it is the blue of the bottom right pixel.
  EXPECT_EQ(px[px.size() - 2], 0x40);
}

// Separates three outcomes: a picture that opens with a message or mark, a refusal with a message,
// and a refusal without one because the data is not a bitmap the reader takes.
TEST(BMPReader, ShortAndHostileFilesAnswerWithTheirMessages) {
  // Pixel rows missing: the picture is the rows that arrived (the bottom one of four),
  // with message 107 and the load marked incomplete.
  {
    // A 4 × 4 picture at 8 bits needs 16 bytes; the four given here make one row.
    TestBMPFile s{40, 4, 4, 8, 0, 4, {}, kFourColours, {1, 1, 1, 1}};
    BMPReaderHarness r;
    // The mark would otherwise survive from an earlier read and the check below could pass without
    // this file having caused it.
    clearIncompleteImageData();
    ASSERT_TRUE(r.read(bmpFile(s), "short.bmp"));
    EXPECT_NE(r.context->messageStr.find("shorter than required"), std::string::npos);
    EXPECT_TRUE(incompleteImageDataReported());
    // The record's height shrinks from 4 to the number of rows that arrived.
    EXPECT_EQ(r.rec()->Hoehe, 1);
    EXPECT_TRUE(samePixels(r.rgba(), paletteRGBA({1, 1, 1, 1})));
  }
  // Run-length data that ends before its last row, or inside it, without the
  // end-of-bitmap code: the rest stays index 0 and the load is marked incomplete; data
  // ended by its end-of-bitmap code, or with its last row whole, is whole. A run that
  // ends inside the row's padding to 4 pixels is whole, its pixels past the width dropped
  // (encoders write that padding as pixels); one that goes past it is damage.
  const struct RunCase {
    std::uint16_t bits;
    std::uint32_t compression;
    Bytes data;
    // Whether the load must be marked incomplete.
    bool cut;
    // Top row first, so the runs at the start of data show up at the end of this list.
    Bytes expected;
    // The defaults here and below let most cases leave out their last two values. A width of 3 or
    // 2 makes a row narrower than its 4 padded pixels: at width 3 a run of 4 still fits the padded
    // row, while a run of 5 goes past it.
    int width = 4;
    bool damaged = false;
  } runCases[] = {
      {8, 1, {2, 1}, true, paletteRGBA({0, 0, 0, 0, 1, 1, 0, 0})},
      {8, 1, {2, 1, 0, 1}, false, paletteRGBA({0, 0, 0, 0, 1, 1, 0, 0})},
      {8, 1, {4, 1, 0, 0, 2, 1}, true, paletteRGBA({1, 1, 0, 0, 1, 1, 1, 1})},
      {8, 1, {4, 1, 0, 0, 4, 1}, false, paletteRGBA({1, 1, 1, 1, 1, 1, 1, 1})},
      {4, 2, {4, 0x11, 0, 0, 2, 0x11}, true, paletteRGBA({1, 1, 0, 0, 1, 1, 1, 1})},
      {4, 2, {4, 0x11, 0, 0, 4, 0x11}, false, paletteRGBA({1, 1, 1, 1, 1, 1, 1, 1})},
      {8, 1, {4, 1, 0, 0, 4, 2, 0, 1}, false, paletteRGBA({2, 2, 2, 1, 1, 1}), 3},
      {8, 1, {0, 4, 1, 2, 3, 0, 0, 0, 3, 1, 0, 1}, false, paletteRGBA({1, 1, 1, 1, 2, 3}), 3},
      {4, 2, {4, 0x12, 0, 0, 2, 0x33, 0, 1}, false, paletteRGBA({3, 3, 1, 2}), 2},
      {8, 1, {5, 1, 0, 1}, true, paletteRGBA({0, 0, 0, 1, 1, 1}), 3, true},
  };
  // The pictures are all two rows high. With {2, 1} alone, two pixels of the bottom row are set
  // and the top row is never reached, so the load is cut; adding "0, 1" ends the bitmap on
  // purpose, and the same pixels count as whole.
  for (const RunCase& c : runCases) {
    SCOPED_TRACE(testing::PrintToString(c.data));
    BMPReaderHarness r;
    // Also has to drop the damage mark: the last run case sets it, and the table cases that follow
    // start with one that expects it unset.
    clearIncompleteImageData();
    ASSERT_TRUE(r.read(bmpFile({40, c.width, 2, c.bits, c.compression, 4, {}, kFourColours, c.data}), "runs.bmp"));
    EXPECT_EQ(incompleteImageDataReported(), c.cut);
    EXPECT_EQ(damagedImageDataReported(), c.damaged);
    EXPECT_TRUE(samePixels(r.rgba(), c.expected));
  }
  // A colour table of more colours than the depth holds, or a pixel's index past the
  // colours it holds, is damage: the picture opens, the load is marked damaged.
  const struct TableCase {
    const char* name;
    std::uint16_t bits;
    std::uint32_t compression;
    // What the header claims. The table written is kFourColours in all cases, so 256 or 100000 is
    // a claim without the entries to match.
    std::uint32_t coloursUsed;
    Bytes data;
    // At 8 bits up to 256 colours are allowed and at 4 bits up to 16, so 17 colours are damage at
    // 4 bits even with small indices. In the other damaged cases a pixel is at fault: 0x1F holds
    // nibble 15, and 0x10 at 1 bit sets the fourth pixel to index 1 where one colour exists.
    bool damaged;
  } tableCases[] = {
      {"8-bit indices inside four colours", 8, 0, 4, {0, 1, 2, 3, 3, 2, 1, 0}, false},
      {"8-bit index past four colours", 8, 0, 4, {0, 1, 2, 3, 3, 2, 1, 199}, true},
      {"8-bit, 256 colours", 8, 0, 256, {0, 1, 2, 3, 3, 2, 1, 199}, false},
      {"8-bit, 100000 colours", 8, 0, 100000, {0, 1, 2, 3, 3, 2, 1, 0}, true},
      {"8-bit, a colour count past 2^31", 8, 0, 0x80000000u, {0, 1, 2, 3, 3, 2, 1, 0}, true},
      {"4-bit indices inside four colours", 4, 0, 4, {0x01, 0x23, 0, 0, 0x32, 0x10, 0, 0}, false},
      {"4-bit index past four colours", 4, 0, 4, {0x01, 0x23, 0, 0, 0x32, 0x1F, 0, 0}, true},
      {"4-bit, 17 colours", 4, 0, 17, {0x01, 0x23, 0, 0, 0x32, 0x10, 0, 0}, true},
      {"1-bit index past one colour", 1, 0, 1, {0x10, 0, 0, 0, 0, 0, 0, 0}, true},
      {"RLE8 index past four colours", 8, 1, 4, {4, 9, 0, 0, 4, 1, 0, 1}, true},
      {"RLE4 index past four colours", 4, 2, 4, {4, 0x14, 0, 0, 4, 0x11, 0, 1}, true},
  };
  for (const TableCase& c : tableCases) {
    SCOPED_TRACE(c.name);
    BMPReaderHarness r;
    clearIncompleteImageData();
    // Damage in the colours does not stop the picture from opening, so the read must still
    // succeed.
    ASSERT_TRUE(
        r.read(bmpFile({40, 4, 2, c.bits, c.compression, c.coloursUsed, {}, kFourColours, c.data}), "table.bmp"));
    EXPECT_EQ(damagedImageDataReported(), c.damaged);
  }
  // A colour table cut inside its second entry: the entries past the end stay black.
  {
    // Six bytes of table: entry 0 is complete and red, entry 1 has blue and green but ends before
    // red. Colours used is 0, which stands for the full 256 entries at 8 bits.
    Bytes f = bmpFile({40, 2, 1, 8, 0, 0, {}, {0, 0, 255, 0, 0, 255}, {}});
    BMPReaderHarness r;
    ASSERT_TRUE(r.read(f));
    // The record keeps 16 bits per channel, so 255 in the file becomes 0xFFFF.
    EXPECT_EQ(r.rec()->Palette[0].red, 0xFFFF);
    // The green byte 255 of entry 1 is in the file, yet an entry that is not whole must be left
    // out entirely.
    EXPECT_EQ(r.rec()->Palette[1].green, 0);
    EXPECT_EQ(r.rec()->Palette[200].blue, 0);
  }
  // A few header bytes claiming a huge image: memory shortage, nothing read.
  for (auto [w, h] : {std::pair{0x7FFFFFFF, 0x7FFFFFFF}, std::pair{20000, 20000}, std::pair{65536, -65536}}) {
    // 20000 × 20000 is 400 million pixels against a limit of 268435456. 65536 × 65536 is 2^32,
    // which would come out as 0 in 32-bit arithmetic and slip under the limit, so the product has
    // to be formed in 64 bits and from the height without its sign.
    BMPReaderHarness r;
    EXPECT_FALSE(r.read(bmpFile({40, w, h, 24, 0, 0, {}, {}, {1, 2, 3, 4}})));
    EXPECT_FALSE(r.context->messageStr.empty());
    // The refusal has to come before an image is set up in the document.
    EXPECT_EQ(getCurrentImageContext(r.document.get()), nullptr);
  }
  // Not bitmaps (or no pixels): false without a message.
  const std::vector<Bytes> refused = {
      Bytes{'B', 'M'},
      bmpFile({41, 1, 1, 24, 0, 0, {}, {}, {1, 2, 3, 0}}),
      bmpFile({40, 0, 1, 24, 0, 0, {}, {}, {1, 2, 3, 0}}),
      bmpFile({40, 1, 0, 24, 0, 0, {}, {}, {1, 2, 3, 0}}),
      bmpFile({68, 1, 1, 24, 0, 0, {}, {}, {1, 2, 3, 0}}),
  };
  // The list covers data that ends after the signature, an unknown header size of 41, a width and
  // a height of 0, and the 68-byte header of the JPEG variant without a JPEG stream behind it.
  for (const Bytes& f : refused) {
    BMPReaderHarness r;
    EXPECT_FALSE(r.read(f));
    // The empty message tells these refusals apart from the huge sizes above, which must explain
    // themselves.
    EXPECT_TRUE(r.context->messageStr.empty());
  }
  // Every prefix of a valid file reads or declines without touching memory beyond it.
  const Bytes whole = bmpFile({40, 3, 2, 4, 0, 4, {}, kFourColours, {0x01, 0x20, 0, 0, 0x33, 0x10, 0, 0}});
  // Starts at no bytes at all and stops one byte short of the full file, so the cut falls once at
  // each position in headers, colour table and pixels.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    // A separate copy of n bytes, so that a read past the end leaves the buffer and a memory
    // checker can see it; a shorter length on whole would hide it.
    Bytes prefix(whole.begin(), whole.begin() + std::ptrdiff_t(n));
    BMPReaderHarness r;
    // The result is ignored because a cut near the end may still open as a partial picture while
    // an early one is declined.
    r.read(prefix);
  }
}

TEST(BMPReader, ArrayHeaderAndPhotoLineWrapperLeadToTheBitmap) {
  const Bytes plain = bmpFile({40, 2, 1, 24, 0, 0, {}, {}, {0, 0, 255, 255, 0, 0, 0, 0}});
  // "BA" array header: the bitmap's data offset counts from the start of the data.
  Bytes array = {'B', 'A'};
  // The array header is 14 bytes long: signature, two 32-bit values and two 16-bit values.
  appendLE32(array, 40);
  appendLE32(array, 0);
  appendLE16(array, 72);
  appendLE16(array, 72);
  Bytes shifted = plain;
  // Byte 10 is the low byte of the pixel offset. With a 40-byte header the offset is 54, and 54 +
  // 14 = 68 still fits this byte, so no carry is needed.
  shifted[10] = UInt8(shifted[10] + 14);
  array.insert(array.end(), shifted.begin(), shifted.end());
  BMPReaderHarness a;
  ASSERT_TRUE(a.read(array));
  EXPECT_TRUE(samePixels(a.rgba(), {255, 0, 0, 255, 0, 0, 255, 255}));

  // PhotoLine: 128 bytes of wrapper; the caller's bytes stay as they were.
  Bytes wrapped(128, 0);
  std::memcpy(wrapped.data(), "FSPA", 4);
  // Puts "BM" at offset 128. Unlike in the array case the pixel offset is not shifted, because it
  // counts from the bitmap inside the wrapper.
  wrapped.insert(wrapped.end(), plain.begin(), plain.end());
  // The wrapper is accepted only above 256 bytes, and 128 plus this small bitmap stays below that,
  // so zeros fill it up.
  wrapped.resize(300, 0);
  // Kept to show that the reader finds the bitmap without changing or moving the caller's bytes.
  const Bytes before = wrapped;
  BMPReaderHarness p;
  ASSERT_TRUE(readPhotoLineBMP(p.context.get(), p.document.get(), wrapped.data(), SInt64(wrapped.size()), "x.bmp",
                               false, 1, nullptr));
  EXPECT_EQ(wrapped, before);
  EXPECT_EQ(p.verfahren(), "PhotoLine");
  EXPECT_TRUE(samePixels(p.rgba(), {255, 0, 0, 255, 0, 0, 255, 255}));
  Bytes notWrapped = wrapped;
  // Length and the inner "BM" stay right, so the changed signature alone must lead to the refusal.
  notWrapped[0] = 'X';
  EXPECT_FALSE(readPhotoLineBMP(p.context.get(), p.document.get(), notWrapped.data(), SInt64(notWrapped.size()),
                                "x.bmp", false, 1, nullptr));
  // Even a valid bitmap is declined by this reader.
  EXPECT_FALSE(readFormat67Image(plain.data(), SInt64(plain.size())));
}

// Calls the row decoders directly with small buffers, without headers or a document, so that the
// limits they are given are the ones under test.
TEST(BMPReader, RowDecodersStayInsideTheirBuffers) {
  // RLE8 data that ends inside an absolute run and a delta: nothing read past the end.
  const Bytes rle = {0, 5, 1, 2};
  // Filled with 0xAA so that bytes the decoder fails to clear show up.
  std::vector<UInt8> out(8, 0xAA);
  // The data announces five indices but holds two. With rows of 4 bytes and a height of 2, the
  // first file row lands in bytes 4 to 7, so 1 and 2 go to positions 4 and 5 and the rest stays 0.
  decodeRLE8Rows(nullptr, rle.data(), SInt64(rle.size()), out.data(), 0, 8, 4, 2, false, nullptr);
  EXPECT_EQ(out, (std::vector<UInt8>{0, 0, 0, 0, 1, 2, 0, 0}));
  // 24-bit rows: a pixel cut by the end of the data and the rest of its row are 0.
  const Bytes dib = {1, 2, 3, 4, 5};  // the only row: one whole pixel, one cut
  std::vector<UInt8> px(8, 0xAA);
  // The second pixel would need bytes 3 to 5 and the data ends after byte 4, so it becomes 0 as a
  // whole instead of taking the two bytes that exist.
  readDIB24Rows(dib.data(), px.data(), 2, 1, 0, 8, SInt64(dib.size()));
  EXPECT_EQ(px, (std::vector<UInt8>{0, 3, 2, 1, 0, 0, 0, 0}));
  // Here bytes 1, 2, 3, 4 form one whole pixel in the order blue, green, red, alpha, and are
  // turned round to 4, 3, 2, 1; the fifth byte begins a pixel that is cut.
  readDIB32Rows(dib.data(), px.data(), 2, 1, 0, 8, SInt64(dib.size()));
  EXPECT_EQ(px, (std::vector<UInt8>{4, 3, 2, 1, 0, 0, 0, 0}));
}

/// The DDS file Pillow decodes the same blocks from.
Bytes ddsFile(const Bytes& blocks, int width, int height, const char* fourCC) {
  // The signature is followed by a header of 124 bytes, so the blocks start at byte 128. The
  // number of zero fields below matters, as each one shifts everything behind it.
  Bytes f = {'D', 'D', 'S', ' '};
  appendLE32(f, 124);
  appendLE32(f, 0x1007);  // caps, height, width, pixel format
  // DDS stores the height before the width.
  appendLE32(f, std::uint32_t(height));
  appendLE32(f, std::uint32_t(width));
  appendLE32(f, std::uint32_t(blocks.size()));
  // Depth, mipmap count and eleven reserved values.
  for (int i = 0; i < 13; ++i) appendLE32(f, 0);
  // Size of the pixel format record that starts here: eight 32-bit values, this one included.
  appendLE32(f, 32);
  appendLE32(f, 4);  // four-character code
  f.insert(f.end(), fourCC, fourCC + 4);
  // Bit count and four channel masks, unused when a four-character code names the format.
  for (int i = 0; i < 5; ++i) appendLE32(f, 0);
  appendLE32(f, 0x1000);
  for (int i = 0; i < 4; ++i) appendLE32(f, 0);
  f.insert(f.end(), blocks.begin(), blocks.end());
  return f;
}

// Encodes a picture with the program's own encoder, then lets Pillow and the bitmap reader decode
// the same blocks. The loss from block compression is in both results, so they can be compared
// without tolerance.
TEST(BMPReader, DXTBlocksDecodeLikePillowsDDSDecoder) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Pillow (python3-pil)");
  // Both sides are multiples of 4, giving 3 × 2 whole blocks and no partly used ones.
  constexpr int W = 12, H = 8;
  Bytes argb(W * H * 4);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      UInt8* p = &argb[std::size_t((y * W + x) * 4)];
      // Alpha is either 0 or 255 because DXT1 can hold no steps between. The colour values stay
      // within a byte: at most 220 and 210, and at least 145 for blue.
      p[0] = (x + y) % 3 ? 255 : 0;
      p[1] = UInt8(x * 20);
      p[2] = UInt8(y * 30);
      p[3] = UInt8(255 - x * 10);
    }
  test::ScratchFolder folder;
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    const char* fourCC = kind == 1 ? "DXT1" : "DXT3";
    // Six blocks take 48 bytes as DXT1 (8 per block) and 96 as DXT3 (16 per block).
    Bytes blocks(std::size_t(dxtBlockDataBytes(W, H, kind)));
    ASSERT_TRUE(encodeDXTImage(argb.data(), W * 4, W, H, blocks.data(), SInt64(blocks.size()), kind));
    test::writeFileBytes(folder.file("t.dds"), ddsFile(blocks, W, H, fourCC));
    ASSERT_TRUE(test::runPython(folder.path(),
                                "import sys\nfrom PIL import Image\n"
                                "im = Image.open(sys.argv[1] + '/t.dds').convert('RGBA')\n"
                                "open(sys.argv[1] + '/t.rgba', 'wb').write(im.tobytes())\n",
                                folder.path()));
    Bytes expected = test::readFileBytes(folder.file("t.rgba"));
    // Block rows land in the rows in file order: the first on top.
    TestBMPFile file{40, W, H, 32, 0, 0, {}, {}, blocks};
    // The four letters themselves are the compression code; copied as bytes they keep their file
    // order on a little-endian machine.
    std::memcpy(&file.compression, fourCC, 4);
    BMPReaderHarness r;
    ASSERT_TRUE(r.read(bmpFile(file)));
    EXPECT_TRUE(samePixels(r.rgba(), expected));

    // Blocks shorter than the image needs: refused, the pixels stay cleared.
    file.pixels.resize(blocks.size() - 1);
    BMPReaderHarness shortRead;
    // The read still succeeds: the document gets a cleared picture and the message explains why.
    ASSERT_TRUE(shortRead.read(bmpFile(file), "short.bmp"));
    EXPECT_NE(shortRead.context->messageStr.find("shorter than required"), std::string::npos);
    const Bytes cleared = shortRead.rgba();
    // Decoded blocks would bring colours between the extremes, such as 20 or 60, so nothing but 0
    // and 255 shows that no block was written. The test leaves open which alpha a cleared pixel
    // has.
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](UInt8 v) { return v == 0 || v == 255; }));
  }
}

// ---- Files written by other programs ------------------------------------------------

constexpr const char* kMakeBitmaps = R"PY(
import subprocess, sys
from PIL import Image
d = sys.argv[1]
W, H = 13, 7
rgb = Image.new('RGB', (W, H))
for y in range(H):
    for x in range(W):
        rgb.putpixel((x, y), ((x * 19 + y * 7) % 256, (x * 5 + y * 40) % 256, (x * x + y * 3) % 256))
rgba = rgb.convert('RGBA')
for y in range(H):
    rgba.putpixel((y, y), (0, 0, 0, 0))
p256 = rgb.quantize(200)
p16 = rgb.quantize(16)
bw = rgb.convert('L').point(lambda v: 255 if v > 100 else 0).convert('1')
for name, im in [('rgb', rgb), ('rgba', rgba), ('p256', p256), ('p16', p16), ('bw', bw)]:
    im.save(f'{d}/{name}.png')
names = []
def made(name):
    names.append(name)
def run(cmd, name):
    subprocess.run(cmd, shell=True, check=True, cwd=d)
    made(name)
rgb.save(f'{d}/pil_24.bmp'); made('pil_24.bmp')
rgba.save(f'{d}/pil_32.bmp'); made('pil_32.bmp')
p256.save(f'{d}/pil_8.bmp'); made('pil_8.bmp')
bw.save(f'{d}/pil_1.bmp'); made('pil_1.bmp')
rgb.convert('L').save(f'{d}/pil_grey.bmp'); made('pil_grey.bmp')
run('convert rgb.png BMP2:im2_24.bmp', 'im2_24.bmp')
run('convert rgb.png BMP3:im3_24.bmp', 'im3_24.bmp')
run('convert rgb.png BMP:im_24.bmp', 'im_24.bmp')
run('convert rgba.png BMP:im_32.bmp', 'im_32.bmp')
run('convert p256.png -type palette BMP3:im3_8.bmp', 'im3_8.bmp')
run('convert p16.png -type palette BMP2:im2_4.bmp', 'im2_4.bmp')
run('convert bw.png -type bilevel BMP3:im3_1.bmp', 'im3_1.bmp')
run('convert p256.png -type palette -compress RLE BMP3:im_rle8.bmp', 'im_rle8.bmp')
run('convert p16.png -type palette -compress RLE BMP3:im_rle4.bmp', 'im_rle4.bmp')
run('convert rgb.png -define bmp:subtype=RGB555 BMP:im_555.bmp', 'im_555.bmp')
run('convert rgb.png -define bmp:subtype=RGB565 BMP:im_565.bmp', 'im_565.bmp')
run('pngtopnm rgb.png > rgb.ppm && pngtopnm p256.png > p256.ppm && pngtopnm p16.png > p16.ppm && pngtopnm bw.png > bw.pbm', 'rgb.ppm')
names.pop()
for os2 in ['-os2', '-windows']:
    for bpp, src in [(24, 'rgb.ppm'), (8, 'p256.ppm'), (4, 'p16.ppm'), (1, 'bw.pbm')]:
        name = f'pbm{os2}_{bpp}.bmp'
        run(f'ppmtobmp {os2} -bpp={bpp} {src} > {name}', name)
for name in names:
    # Pillow reads 32-bit files without bit fields as opaque; their alpha is the source's.
    im = rgba if name == 'pil_32.bmp' else Image.open(f'{d}/{name}').convert('RGBA')
    open(f'{d}/{name}.rgba', 'wb').write(im.tobytes())
open(f'{d}/names.txt', 'w').write('\n'.join(names))
)PY";

// The pictures are 13 × 7, an odd width that makes row padding matter: 24-bit rows are 39 bytes
// padded to 40, and 1-bit rows use 13 bits out of 32.
TEST(BMPReader, FilesOfImageMagickPillowAndNetpbmDecodeLikePillow) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Pillow (python3-pil)");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  OD_REQUIRE_INSTALLED(test::haveTool("ppmtobmp"), "netpbm");
  test::ScratchFolder folder;
  // On failure the Python log is added to the message, as the script's own errors are not visible
  // otherwise.
  ASSERT_TRUE(test::runPython(folder.path(), kMakeBitmaps, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  std::istringstream names(std::string(test::captureCommand("cat " + folder.file("names.txt"))));
  int count = 0;
  for (std::string name; std::getline(names, name);) {
    SCOPED_TRACE(name);
    ++count;
    BMPReaderHarness r;
    // 16-bit files: our widening (v << 3 | v >> 2) and Pillow's (v × 255 / 31) differ by one.
    const bool sixteen = name.find("_5") != std::string::npos;
    // The name is passed along too, because the reader takes the extension from it.
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file(name)), name));
    // For example, the five-bit value 4 widens to 4 << 3 | 4 >> 2 = 33 here, while 4 × 255 / 31
    // gives 32 in whole numbers.
    EXPECT_TRUE(samePixels(r.rgba(), test::readFileBytes(folder.file(name + ".rgba")), sixteen ? 1 : 0));
    EXPECT_EQ(r.rec()->Breite, 13);
  }
  // Five files from Pillow, eleven from ImageMagick and eight from ppmtobmp. Without this check an
  // empty or shortened list of names would pass; it has to change together with the script.
  EXPECT_EQ(count, 24);
}

// Bit-field files: ImageMagick's 16- and 32-bit subtypes (version 5 headers) and the same
// pixels behind 40-byte headers (masks after the header), 64- and 108-byte headers, each
// with the oracle's decoding beside it: Pillow where it reads the layout, else ImageMagick.
constexpr const char* kMakeBitFieldBitmaps = R"PY(
import struct, subprocess, sys
from PIL import Image
d = sys.argv[1]
W, H = 13, 7
rgba = Image.new('RGBA', (W, H))
for y in range(H):
    for x in range(W):
        a = 0 if (x + y) % 5 == 0 else 255 if (x + y) % 5 < 3 else 40 + 30 * x
        rgba.putpixel((x, y), ((x * 19 + y * 7) % 256, (x * 5 + y * 40) % 256, (x * x + y * 3) % 256, a))
rgba.save(d + '/rgba.png')
rgba.convert('RGB').save(d + '/rgb.png')
cases = []
def magick(name, source, subtype, oracle, tolerance, alpha_tolerance):
    args = f'-define bmp:subtype={subtype} ' if subtype else ''
    subprocess.run(f'convert {source} -type TrueColor{"Alpha" if "rgba" in source else ""} {args}BMP:{name}',
                   shell=True, check=True, cwd=d)
    cases.append((name, oracle, tolerance, alpha_tolerance))
magick('im_rgb555.bmp', 'rgb.png', 'RGB555', 'pil', 1, 0)
magick('im_rgb565.bmp', 'rgb.png', 'RGB565', 'pil', 1, 0)
# ImageMagick widens by shifting: a set alpha bit gives 128 (not 255), four bits v << 4
# (short of v x 17 by up to 15).
magick('im_argb1555.bmp', 'rgba.png', 'ARGB1555', 'im', 1, 127)
magick('im_argb4444.bmp', 'rgba.png', 'ARGB4444', 'im', 15, 15)
magick('im_argb8888.bmp', 'rgba.png', None, 'pil', 0, 0)

def pixels16(pixel):
    rows = b''
    for y in reversed(range(H)):
        row = b''.join(struct.pack('<H', pixel(rgba.getpixel((x, y)))) for x in range(W))
        rows += row + bytes(-len(row) % 4)
    return rows
def pixels32(pixel):
    return b''.join(struct.pack('<I', pixel(rgba.getpixel((x, y)))) for y in reversed(range(H)) for x in range(W))
def bitmap(name, header_size, bits, masks, data, masks_behind=False):
    info = struct.pack('<IiiHHIIiiII', header_size, W, H, 1, bits, 3, len(data), 2835, 2835, 0, 0)
    behind = b''
    if masks_behind:
        behind = b''.join(struct.pack('<I', m) for m in masks[:3])
    else:
        info += b''.join(struct.pack('<I', m) for m in masks)
    info = info.ljust(header_size, b'\0')
    offset = 14 + len(info) + len(behind)
    open(f'{d}/{name}', 'wb').write(b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + info + behind + data)
    cases.append((name, 'pil', 1 if bits == 16 else 0, 0))
p565 = lambda p: (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3
p555 = lambda p: (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3
bitmap('v3_rgb565.bmp', 40, 16, (0xF800, 0x7E0, 0x1F), pixels16(p565), True)
bitmap('v3_rgb555.bmp', 40, 16, (0x7C00, 0x3E0, 0x1F), pixels16(p555), True)
bitmap('v3_xbgr8888.bmp', 40, 32, (0xFF000000, 0xFF0000, 0xFF00),
       pixels32(lambda p: p[0] << 24 | p[1] << 16 | p[2] << 8 | 0x5A), True)
bitmap('v4_rgb555.bmp', 108, 16, (0x7C00, 0x3E0, 0x1F, 0), pixels16(p555))
bitmap('h64_rgba8888.bmp', 64, 32, (0xFF, 0xFF00, 0xFF0000, 0xFF000000),
       pixels32(lambda p: p[3] << 24 | p[2] << 16 | p[1] << 8 | p[0]))
bitmap('v4_abgr8888.bmp', 108, 32, (0xFF000000, 0xFF0000, 0xFF00, 0xFF),
       pixels32(lambda p: p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]))
with open(d + '/cases.txt', 'w') as out:
    for name, oracle, tolerance, alpha_tolerance in cases:
        if oracle == 'pil':
            pixels = Image.open(f'{d}/{name}').convert('RGBA').tobytes()
        else:
            pixels = subprocess.run(['convert', f'{d}/{name}', '-depth', '8', 'rgba:-'], check=True,
                                    capture_output=True).stdout
        open(f'{d}/{name}.rgba', 'wb').write(pixels)
        out.write(f'{name} {tolerance} {alpha_tolerance}\n')
)PY";

TEST(BMPReader, BitFieldFilesDecodeByTheirMasksLikePillowAndImageMagick) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Pillow (python3-pil)");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kMakeBitFieldBitmaps, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  std::istringstream cases(test::captureCommand("cat " + folder.file("cases.txt")));
  int count = 0;
  std::string name;
  // Each line holds a name without spaces and two tolerances. The loop ends when a full set of
  // three can no longer be read, which the count below would reveal if it happened early.
  for (int tolerance, alphaTolerance; cases >> name >> tolerance >> alphaTolerance;) {
    SCOPED_TRACE(name);
    ++count;
    BMPReaderHarness r;
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file(name)), name));
    // The tolerances come from the script because they depend on which program decoded the
    // reference. A set bit of one-bit alpha is 255 here and 128 in ImageMagick, hence 127; a
    // reference alpha of 0 must still match exactly.
    EXPECT_TRUE(samePixels(r.rgba(), test::readFileBytes(folder.file(name + ".rgba")), tolerance, alphaTolerance));
  }
  // Five files written by ImageMagick and six packed by the script itself.
  EXPECT_EQ(count, 11);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// Writes a JPEG, copies its segments without the quantisation tables (marker 0xDB) and takes
// everything from the scan start (0xDA) on unchanged, since compressed data has no segment lengths
// to follow. The result goes behind a 68-byte info header with "JPEG" at its byte 16, so the
// stream starts at 82. A second file gets the tables from the command line put back before the
// first Huffman table, and Pillow decodes that one as the reference.
constexpr const char* kMakePORST = R"PY(
import io, struct, sys
from PIL import Image
d = sys.argv[1]
im = Image.new('RGB', (24, 16))
for y in range(16):
    for x in range(24):
        im.putpixel((x, y), (x * 10, y * 15, (x * y) % 256))
buf = io.BytesIO()
im.save(buf, 'JPEG', quality=90)
jpeg = buf.getvalue()
# The stream without its quantisation tables, as these bitmaps carry it.
out, pos = bytearray(jpeg[:2]), 2
while pos < len(jpeg):
    marker = jpeg[pos + 1]
    if marker == 0xDA:
        out += jpeg[pos:]
        break
    n = struct.unpack('>H', jpeg[pos + 2:pos + 4])[0]
    if marker != 0xDB:
        out += jpeg[pos:pos + 2 + n]
    pos += 2 + n
stripped = bytes(out)
info = struct.pack('<IiiHH', 68, 24, 16, 1, 24) + b'JPEG' + bytes(68 - 20)
offset = 14 + 68
open(d + '/porst.bmp', 'wb').write(b'BM' + struct.pack('<IHHI', offset + len(stripped), 0, 0, offset) + info + stripped)
# The same stream with the tables the reader puts in front of the first Huffman table.
tables = bytes.fromhex(sys.argv[2])
first = min(stripped.find(b'\xff\xc4'), stripped.find(b'\xff\xda'))
fixed = stripped[:first] + tables + stripped[first:]
open(d + '/fixed.jpg', 'wb').write(fixed)
open(d + '/fixed.rgba', 'wb').write(Image.open(d + '/fixed.jpg').convert('RGBA').tobytes())
)PY";

TEST(BMPReader, JPEGVariantGetsItsQuantisationTablesAndReadsThroughTheJPEGReader) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Pillow (python3-pil)");
  // The segment the reader inserts: two 8-bit tables of 64 values.
  std::string tables = "ffdb008400";
  // Table 0. The segment length 0x84 = 132 set above covers itself (2 bytes) and two tables of 1 +
  // 64 bytes each. The values are listed in the order in which they stand in the stream.
  const int luminance[64] = {15, 10, 11, 13, 11, 9,  15, 13, 12, 13, 16, 15, 15, 17, 22, 37,  24, 22, 20, 20, 22, 45,
                             32, 34, 27, 37, 54, 47, 57, 56, 53, 47, 52, 51, 60, 67, 86, 73, 60,  63, 81, 64, 51, 52,
                             75, 102, 75, 81, 89, 91, 96, 97, 96, 58, 72, 105, 113, 105, 93, 112, 86, 94, 96, 92};
  char hex[3];
  // Two hex digits and the terminator fill the buffer exactly, so values must stay below 256.
  for (int v : luminance) std::snprintf(hex, sizeof hex, "%02x", v), tables += hex;
  // Precision 0 and table number 1 for the second table.
  tables += "01";
  const int chroma[14] = {19, 20, 20, 27, 23, 27, 52, 29, 29, 52, 111, 74, 63, 74};
  // The first 14 values come from the list and the other 50 are 111, which completes the 64 that
  // the segment length promises.
  for (int i = 0; i < 64; ++i) std::snprintf(hex, sizeof hex, "%02x", i < 14 ? chroma[i] : 111), tables += hex;
  test::ScratchFolder folder;
  // The hex digits arrive in the script as its second argument.
  ASSERT_TRUE(test::runPython(folder.path(), kMakePORST, folder.path() + " " + tables));

  // Reads the repaired stream directly, without a bitmap around it, to give a second reference and
  // to show whether this build can decode JPEG at all.
  test::BMPReaderHarness plain;
  const Bytes fixed = test::readFileBytes(folder.file("fixed.jpg"));
  const bool jpegReaderWorks =
      readJPEGImage(plain.context.get(), plain.document.get(), fixed.data(), SInt32(fixed.size()), nullptr,
                    FOUR_CHAR_CODE("JPEG"), 0, false, 0, 1, 0, false, 0, 0);
  test::BMPReaderHarness r;
  const bool read = r.read(test::readFileBytes(folder.file("porst.bmp")));
  // Without a JPEG decoder in the build the variant is refused like any unreadable stream.
  ASSERT_EQ(read, jpegReaderWorks);
  // With both reads refused there are no pixels to compare, and the agreement checked above is the
  // whole result.
  if (!read) return;
  EXPECT_EQ(r.verfahren(), "PORST");
  EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE("PORS"));
  // Both pictures come from the same decoder and should have the same tables, so they must match
  // byte for byte; a wrong or misplaced table would show here.
  EXPECT_EQ(r.rgba(), plain.rgba());
  // Pillow's JPEG decoder may round differently, so small steps in each colour are accepted.
  EXPECT_TRUE(samePixels(r.rgba(), test::readFileBytes(folder.file("fixed.rgba")), 3));
}

}  // namespace
}  // namespace od
