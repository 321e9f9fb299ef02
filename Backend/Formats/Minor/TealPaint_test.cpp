/*
 * Checks the TealPaint palettes, the run-length reader and whole-picture decoding on small
 * databases built in memory. The decoding tests write a file into a scratch folder, read it back
 * through the public functions and compare single pixels with palette entries. The helpers reuse
 * one file name, so each call replaces the file of the call before.
 */
#include "Backend/Formats/Minor/TealPaint.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "Backend/Formats/Minor/MinorTestSupport.h"

namespace od {
namespace {

using test::Bytes;
using test::TealRecord;

// Width 0 with empty rgb stands for a picture the decoder refused.
struct Decoded {
  int width = 0, height = 0;
  Bytes rgb;
};

Decoded decode(const test::ScratchFolder& folder, const Bytes& file, int index = 0) {
  const std::string path = folder.file("t.pdb");
  EXPECT_TRUE(test::writeFileBytes(path, file));
  // The outputs start with junk values to show that the decoder resets them itself; a pointer left
  // at 1 would be read and freed below.
  std::uint16_t w = 99, h = 99;
  std::uint8_t* rgb = reinterpret_cast<std::uint8_t*>(1);
  readTealPaintImage(path, index, &w, &h, &rgb);
  Decoded d{w, h, {}};
  if (rgb) d.rgb.assign(rgb, rgb + std::size_t(w) * h * 3);
  // The buffer comes from malloc, so it is released with free, which accepts null after a refusal.
  std::free(rgb);
  return d;
}

int countIn(const test::ScratchFolder& folder, const Bytes& file) {
  EXPECT_TRUE(test::writeFileBytes(folder.file("t.pdb"), file));
  return countTealPaintImages(folder.file("t.pdb"));
}

// The index is not checked, so a test should assert the decoded size before asking for a pixel.
std::array<UInt8, 3> pixel(const Decoded& d, int x, int y) {
  const std::size_t i = std::size_t(3 * (y * d.width + x));
  return {d.rgb[i], d.rgb[i + 1], d.rgb[i + 2]};
}

std::array<UInt8, 3> rgbOf(std::uint32_t c) { return {UInt8(c >> 16), UInt8(c >> 8), UInt8(c)}; }

// An 8-bit tile of one palette entry, plain.
TealRecord tile(int width, int height, UInt8 entry, const std::string& name) {
  // Rows are padded to an even width as the decoder expects for 8 bits: a 3 × 2 tile holds 4 * 2 =
  // 8 bytes.
  return {width, height, 8, name, Bytes(std::size_t((width + 1) / 2 * 2 * height), entry)};
}

TEST(TealPaintTest, PalettesInTheHandheldOrder) {
  std::uint32_t palm[256], teal[256];
  buildPalmPalette(palm);
  buildTealPaintPalette(teal);
  struct Entry {
    int index;
    std::uint32_t palm, teal;
  };
  // Entries 1, 6, 18 and 108 each move one colour step: green, blue, red, and blue into the darker
  // half. From 224 on the palettes differ, since two extra greys push the four dark colours up by
  // two places.
  for (const Entry e : {Entry{0, 0xFFFFFF, 0xFFFFFF}, Entry{1, 0xFFCCFF, 0xFFCCFF}, Entry{6, 0xFFFFCC, 0xFFFFCC},
                        Entry{18, 0xCCFFFF, 0xCCFFFF}, Entry{108, 0xFFFF66, 0xFFFF66}, Entry{215, 0x111111, 0x111111},
                        Entry{216, 0x222222, 0x222222}, Entry{223, 0xDDDDDD, 0xDDDDDD}, Entry{224, 0x880000, 0xEEEEEE},
                        Entry{225, 0x880088, 0xCCCCCC}, Entry{227, 0x008888, 0x880088}, Entry{229, 0, 0x008888},
                        Entry{255, 0, 0}}) {
    EXPECT_EQ(palm[e.index], e.palm) << e.index;
    EXPECT_EQ(teal[e.index], e.teal) << e.index;
  }
}

TEST(TealPaintTest, RunLengthBytes) {
  // 0x05 is three copies of 0x7F, 0x04 three literals and 0x00 one literal, 9. That uses up the
  // data, so the eighth byte read is 0.
  const Bytes data = {0x05, 0x7F, 0x04, 1, 2, 3, 0x00, 9};
  TealPaintRun run;
  startTealPaintRun(&run, data.data(), SInt64(data.size()), 0);
  Bytes out;
  for (int i = 0; i < 8; ++i) out.push_back(readTealPaintByte(&run));
  EXPECT_EQ(out, (Bytes{0x7F, 0x7F, 0x7F, 1, 2, 3, 9, 0}));
}

TEST(TealPaintTest, TilesColumnsAndLayers) {
  test::ScratchFolder folder;
  std::uint32_t palette[256];
  buildTealPaintPalette(palette);
  // 320 × 320 in four tiles of one layer: head, then (0,1), (1,0), (1,1).
  const Bytes square = test::tealPaintFile({tile(160, 160, 5, "#(0,0) - 320x320 {1/1} \n"),
                                            tile(160, 160, 6, "#(1,0) - 320x320 {1/1} \n"),
                                            tile(160, 160, 7, "#(0,1) - 320x320 {1/1} \n"),
                                            tile(160, 160, 8, "#(1,1) - 320x320 {1/1} \n")});
  // Four records make one picture because just the first is at (0,0).
  EXPECT_EQ(countIn(folder, square), 1);
  const Decoded d = decode(folder, square);
  ASSERT_EQ(d.width, 320);
  ASSERT_EQ(d.height, 320);
  // The four samples fall in different tiles, so a swap of rows and columns would show.
  EXPECT_EQ(pixel(d, 10, 10), rgbOf(palette[5]));
  EXPECT_EQ(pixel(d, 170, 10), rgbOf(palette[6]));
  EXPECT_EQ(pixel(d, 10, 170), rgbOf(palette[7]));
  EXPECT_EQ(pixel(d, 319, 319), rgbOf(palette[8]));

  // 200 wide: the second column gives 40 pixels of each row; a second picture follows.
  const Bytes wide = test::tealPaintFile({tile(160, 100, 5, "#(0,0) - 200x100 {1/1} \n"),
                                          tile(160, 100, 6, "#(1,0) - 200x100 {1/1} \n"),
                                          tile(3, 2, 9, "plain")});
  // The record named "plain" has no grid line and so counts as a picture of its own.
  EXPECT_EQ(countIn(folder, wide), 2);
  const Decoded w = decode(folder, wide);
  ASSERT_EQ(w.width, 200);
  // Columns 159 and 160 lie on either side of the seam between the tiles.
  EXPECT_EQ(pixel(w, 159, 99), rgbOf(palette[5]));
  EXPECT_EQ(pixel(w, 160, 0), rgbOf(palette[6]));
  EXPECT_EQ(pixel(w, 199, 50), rgbOf(palette[6]));
  const Decoded second = decode(folder, wide, 1);
  EXPECT_EQ(second.width, 3);
  EXPECT_EQ(pixel(second, 2, 1), rgbOf(palette[9]));
  // Index 2 is one past the last of the two pictures.
  EXPECT_EQ(decode(folder, wide, 2).width, 0);

  // Two layers: white and near-white pixels of layer 1 leave layer 0 visible.
  Bytes over;
  // Each row holds the 16-bit pixels 0xFFFF, 0xF800, 0xFFC0 and 0x001F: white, red, yellow and
  // blue.
  for (int i = 0; i < 4; ++i) over.insert(over.end(), {0xFF, 0xFF, 0xF8, 0x00, 0xFF, 0xC0, 0x00, 0x1F});
  const Bytes layered = test::tealPaintFile({tile(4, 4, 5, "#(0,0) - 4x4 {1/2} \n"),
                                             {4, 4, 16, "#(0,0) - 4x4 {2/2} \n", over}});
  // The second record is at (0,0) too, but its layer number 2 keeps it from starting a new
  // picture.
  EXPECT_EQ(countIn(folder, layered), 1);
  const Decoded l = decode(folder, layered);
  ASSERT_EQ(l.width, 4);
  EXPECT_EQ(pixel(l, 0, 0), rgbOf(palette[5]));  // 0xFFFF: 248, 252, 248
  EXPECT_EQ(pixel(l, 1, 2), (std::array<UInt8, 3>{0xF8, 0, 0}));
  EXPECT_EQ(pixel(l, 2, 3), (std::array<UInt8, 3>{0xF8, 0xF8, 0x00}));  // 248, 248, 0: not white
  EXPECT_EQ(pixel(l, 3, 0), (std::array<UInt8, 3>{0, 0, 0xF8}));
}

TEST(TealPaintTest, DepthsAndRunLengthRecords) {
  test::ScratchFolder folder;
  std::uint32_t palette[256];
  buildTealPaintPalette(palette);
  // 1 bit, 20 wide: 4 bytes a row, 20 pixels kept; a header below 28 bytes means 1 bit.
  Bytes oneBit = test::tealPaintFile({{20, 2, 8, "x", {0x80, 0x00, 0x10, 0xFF, 0x00, 0x00, 0x00, 0x01}}});
  // Lowers the record's header size to 27, so the decoder ignores the stated depth of 8 and reads
  // 1 bit.
  oneBit[78 + 8 + 2 + 3] = 27;
  const Decoded b = decode(folder, oneBit);
  ASSERT_EQ(b.width, 20);
  EXPECT_EQ(pixel(b, 0, 0), (std::array<UInt8, 3>{0, 0, 0}));
  EXPECT_EQ(pixel(b, 1, 0), (std::array<UInt8, 3>{255, 255, 255}));
  // Pixel 19 is bit 3 of the third byte, 0x10. The fourth byte, 0xFF, is padding; if it were not
  // skipped, the second row would start black instead of white.
  EXPECT_EQ(pixel(b, 19, 0), (std::array<UInt8, 3>{0, 0, 0}));
  EXPECT_EQ(pixel(b, 0, 1), (std::array<UInt8, 3>{255, 255, 255}));

  struct Case {
    int depth;
    Bytes pixels;
    std::array<std::uint32_t, 3> firstThree;
  };
  // 0x1B holds the two-bit values 0, 1, 2, 3. In 0x0F 0x35 the high half comes first, giving 0,
  // 15, 3. The last 8-bit byte pads the row from three to four.
  const Case cases[] = {
      {2, {0x1B, 0x00}, {0xFFFFFF, 0xAAAAAA, 0x555555}},
      {4, {0x0F, 0x35}, {0xFFFFFF, 0x000000, 0xCCCCCC}},
      {8, {0x05, 0xE0, 0xD7, 0}, {palette[5], 0xEEEEEE, 0x111111}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const Decoded d = decode(folder, test::tealPaintFile({{3, 1, c.depth, "x", c.pixels}}));
    ASSERT_EQ(d.width, 3);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel(d, x, 0), rgbOf(c.firstThree[std::size_t(x)])) << x;
  }
  // Run-length coded: 8 pixels of entry 5 then 2 literals, for two rows of 5.
  TealRecord coded{5, 2, 8, "x", {0x0F, 5, 0x02, 9, 10}, true};
  // Rows of 5 are stored as 6, so the run of eight 5s fills the first row with its padding and two
  // pixels of the second; the literals 9 and 10 follow at x = 2 and 3.
  const Decoded r = decode(folder, test::tealPaintFile({coded}));
  ASSERT_EQ(r.width, 5);
  EXPECT_EQ(pixel(r, 4, 0), rgbOf(palette[5]));
  EXPECT_EQ(pixel(r, 1, 1), rgbOf(palette[5]));
  EXPECT_EQ(pixel(r, 2, 1), rgbOf(palette[9]));
  EXPECT_EQ(pixel(r, 3, 1), rgbOf(palette[10]));
}

TEST(TealPaintTest, FilesThatDoNotHoldTheirPictures) {
  test::ScratchFolder folder;
  EXPECT_EQ(countTealPaintImages(folder.file("missing.pdb")), 0);
  std::uint16_t w = 1, h = 1;
  std::uint8_t* rgb = nullptr;
  readTealPaintImage(folder.file("missing.pdb"), 0, &w, &h, &rgb);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(rgb, nullptr);
  // 60000 × 60000 pixels are claimed by a record that holds no pixel data.
  Bytes hugeRecord = test::tealPaintFile({{60000, 60000, 8, "x", {}}});
  // 400 × 400 needs 3 × 3 tiles, but the database has a single record.
  Bytes lyingCount = test::tealPaintFile({tile(4, 4, 5, "#(0,0) - 400x400 {1/1} \n")});
  // The cases are stopped at different points: the negative size and missing tiles during
  // assembly, the huge size and depth 3 in the record decoder, and the 60 bytes in the scan, where
  // the count at byte 76 reads as 0.
  const Bytes cases[] = {
      test::tealPaintFile({tile(4, 4, 5, "#(0,0) - -400x300 {1/1} \n")}),  // a negative size
      lyingCount,                                                           // tiles past the records
      hugeRecord,                                                           // a size past the file's budget
      test::tealPaintFile({{4, 4, 3, "x", Bytes(16, 0)}}),                  // a depth that does not exist
      Bytes(60, 0),                                                         // no record list
  };
  for (const Bytes& file : cases) {
    const Decoded d = decode(folder, file);
    EXPECT_EQ(d.width, 0);
    EXPECT_TRUE(d.rgb.empty());
  }
}

}  // namespace
}  // namespace od
