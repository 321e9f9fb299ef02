// The minor raster readers against files built from their layouts: TRS-80's three
// forms, Dr. Halo with and without its palette file, QDV, VFF, GRP, ImageLab, MAG and
// TIM, each with its worked examples.
#include <gtest/gtest.h>

#include <cstring>

#include "Backend/Formats/Minor/Legacy/MinorRasterReaders.h"
#include "Backend/Formats/Minor/Legacy/LegacyRasterTestSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;
using Pixel = test::LegacyPixel;
using test::legacyPixelAt;

TEST(MinorRasterReaders, TRS80Forms) {
  Bytes raw(19200, 0);
  raw[80] = 0x80;  // row 1, pixel 0
  const RGBPicture r = test::readWith(readTRS80Image, raw);
  ASSERT_EQ(r.width, 640);
  ASSERT_EQ(r.height, 480);
  EXPECT_EQ(legacyPixelAt(r, 0, 1), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(r, 0, 2), test::kLegacyWhite);
  EXPECT_EQ(legacyPixelAt(r, 0, 3), test::kLegacyWhite);

  // Packed: 151 runs of 127 and a literal of 23 make 19,200 bytes; taken when they end
  // within the file's last 128 bytes.
  Bytes packed;
  for (int i = 0; i < 151; ++i) packed.insert(packed.end(), {0xFF, UInt8(i == 0 ? 0xF0 : 0)});
  packed.push_back(23);
  packed.insert(packed.end(), 23, 0x0F);
  const RGBPicture p = test::readWith(readTRS80Image, packed);
  ASSERT_EQ(p.height, 480);
  EXPECT_EQ(legacyPixelAt(p, 0, 0), test::kLegacyWhite);
  EXPECT_EQ(legacyPixelAt(p, 4, 1), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(p, 639, 479), test::kLegacyWhite);
  Bytes trailing = packed;
  trailing.insert(trailing.end(), 200, 0x55);
  EXPECT_TRUE(test::readWith(readTRS80Image, trailing).rgb.empty());

  // Header form: width 16, 3 rows of 2 bytes from offset 12.
  Bytes head(12, 0);
  head[9] = 15, head[11] = 2;
  head.insert(head.end(), {0x80, 0x01, 0, 0, 0xFF, 0xFF});
  head.resize(40, 0);
  head[0] = 30;
  const RGBPicture hp = test::readWith(readTRS80Image, head);
  ASSERT_EQ(hp.width, 16);
  ASSERT_EQ(hp.height, 6);
  EXPECT_EQ(legacyPixelAt(hp, 0, 1), test::kLegacyWhite);
  EXPECT_EQ(legacyPixelAt(hp, 15, 0), test::kLegacyWhite);
  EXPECT_EQ(legacyPixelAt(hp, 3, 5), test::kLegacyWhite);
  EXPECT_EQ(legacyPixelAt(hp, 3, 2), test::kLegacyBlack);
}

// A CUT file of rows given as packed bytes (each row's count in front).
Bytes cutFile(int width, const std::vector<Bytes>& rows) {
  Bytes b = {UInt8(width), UInt8(width >> 8), UInt8(rows.size()), UInt8(rows.size() >> 8), 0, 0};
  for (const Bytes& r : rows) {
    test::putLE(b, UInt32(r.size()), 2);
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

Bytes palFile(int highest) {
  Bytes b(40, 0);
  b[12] = UInt8(highest);
  for (int i = 0; i <= highest; ++i)
    for (int v : {10 * i, 255 - i, 7}) test::putLE(b, UInt32(v), 2);
  return b;
}

RGBPicture readCutAt(const std::string& path, const std::string& name) {
  test::CodecHarness h;
  const Bytes bytes = test::readFileBytes(path);
  FSRef ref{};
  EXPECT_EQ(FSRefFromPOSIXPath(path, &ref), noErr);
  CodecReadArgs a = h.args(bytes, name);
  a.file = &ref;
  if (!readDrHaloImage(a)) return {};
  return test::documentPicture(h);
}

TEST(MinorRasterReaders, DrHaloAndItsPaletteFile) {
  // Rows: a run of 3 of index 1, then a literal 2, 20; a 0x80 byte makes nothing.
  const Bytes cut = cutFile(5, {{0x83, 1, 0x02, 2, 20}, {0x80, 0x85, 3}});
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("pic.CUT"), cut));
  ASSERT_TRUE(test::writeFileBytes(folder.file("pic.PAL"), palFile(15)));
  ASSERT_TRUE(test::writeFileBytes(folder.file("low.cut"), cut));
  ASSERT_TRUE(test::writeFileBytes(folder.file("low.PAL"), palFile(15)));
  ASSERT_TRUE(test::writeFileBytes(folder.file("low.pal"), palFile(15)));
  const RGBPicture upper = readCutAt(folder.file("pic.CUT"), "pic.CUT");
  ASSERT_EQ(upper.width, 5);
  ASSERT_EQ(upper.height, 2);
  EXPECT_EQ(legacyPixelAt(upper, 0, 0), (Pixel{10, 254, 7}));
  EXPECT_EQ(legacyPixelAt(upper, 3, 0), (Pixel{20, 253, 7}));
  // Index 20 lies past the PAL file's highest entry 15: the system palette's.
  const RGBPicture low = readCutAt(folder.file("low.cut"), "low.cut");
  ASSERT_EQ(low.width, 5);
  EXPECT_EQ(legacyPixelAt(upper, 4, 0), legacyPixelAt(low, 4, 0));
  EXPECT_NE(legacyPixelAt(low, 0, 0), legacyPixelAt(upper, 0, 0));
  EXPECT_EQ(legacyPixelAt(upper, 2, 1), legacyPixelAt(upper, 0, 1));

  // A row whose packed bytes run past its count: not Dr. Halo.
  EXPECT_TRUE(test::readWith(readDrHaloImage, cutFile(5, {{0x03, 1, 2}})).rgb.empty());
  EXPECT_TRUE(test::readWith(readDrHaloImage, cutFile(5, {{}})).rgb.empty());
}

TEST(MinorRasterReaders, DrHaloAgainstImageMagick) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  // Without a palette file both fall back to a fixed palette of their own: the pixels'
  // indices agree, so each of our colours maps to one of theirs. Each row ends with the
  // count 0, as the program writing CUT files ends them.
  std::vector<Bytes> rows;
  for (int y = 0; y < 12; ++y)
    rows.push_back({0x84, UInt8(y), 0x03, UInt8(y + 1), UInt8(y + 2), UInt8(3 * y), 0x81, 9, 0});
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("x.cut"), cutFile(8, rows)));
  const RGBPicture ours = readCutAt(folder.file("x.cut"), "x.cut");
  const RGBPicture theirs = test::netpbmPicture(folder, "convert " + folder.file("x.cut") + " ppm:-");
  ASSERT_EQ(theirs.width, 8);
  ASSERT_EQ(theirs.height, 12);
  std::map<Pixel, Pixel> forward;
  std::map<Pixel, Pixel> backward;
  for (SInt64 y = 0; y < 12; ++y)
    for (SInt64 x = 0; x < 8; ++x) {
      const auto f = forward.emplace(legacyPixelAt(ours, x, y), legacyPixelAt(theirs, x, y)).first;
      const auto b = backward.emplace(legacyPixelAt(theirs, x, y), legacyPixelAt(ours, x, y)).first;
      ASSERT_EQ(f->second, legacyPixelAt(theirs, x, y)) << x << " " << y;
      ASSERT_EQ(b->second, legacyPixelAt(ours, x, y)) << x << " " << y;
    }
}

bool probedGRP(const CodecReadArgs& a) { return readGRPImage(a, true); }
bool openedGRP(const CodecReadArgs& a) { return readGRPImage(a, false); }

TEST(MinorRasterReaders, WorkedExamples) {
  // QDV: exact length only.
  Bytes qdv = {0, 2, 0, 1, 1, 9, 8, 7, 200, 100, 50, 1, 0};
  EXPECT_EQ(test::readWith(readQDVImage, qdv).rgb, (Bytes{200, 100, 50, 9, 8, 7}));
  qdv.push_back(0);
  EXPECT_TRUE(test::readWith(readQDVImage, qdv).rgb.empty());

  // VFF: "size" first; its statements go into the comment; 2 × W pixels a row.
  Bytes vff(300, ' ');
  const std::string head = "ncaa\nsize 2 1;\nformat base;\n";
  std::memcpy(vff.data(), head.data(), head.size());
  vff.insert(vff.end(), {0x0F, 0x7A});
  test::CodecHarness h;
  ASSERT_TRUE(readVFFImage(h.args(vff)));
  const RGBPicture v = test::documentPicture(h);
  ASSERT_EQ(v.width, 4);
  EXPECT_EQ(v.rgb, (Bytes{0, 0, 0, 255, 255, 255, 119, 119, 119, 170, 170, 170}));
  EXPECT_NE(h.comment().find("format base;"), std::string::npos);
  Bytes notSize = vff;
  std::memcpy(notSize.data(), "ncaa\nrank", 9);
  EXPECT_TRUE(test::readWith(readVFFImage, notSize).rgb.empty());

  // GRP type 0x0A: code 6 gives only white (0) and black (7).
  Bytes grp(54, 0);
  grp[0] = 0x40, grp[1] = 0x0A, grp[2] = 8, grp[4] = 2;
  test::le32(grp, 50, 54);
  grp.insert(grp.end(), {6, 0x00, 0xF0, 0, 0x0F, 0x00, 0x81});  // row 0: code 6, literal 0xF0; row 1: code 0
  test::le32(grp, 18, UInt32(grp.size()));
  const RGBPicture g = test::readWith(probedGRP, grp, "x.grp");
  ASSERT_EQ(g.width, 8);
  EXPECT_EQ(legacyPixelAt(g, 0, 0), test::kLegacyBlack);
  EXPECT_EQ(legacyPixelAt(g, 4, 0), test::kLegacyWhite);
  EXPECT_TRUE(test::readWith(probedGRP, grp, "x.bin").rgb.empty());
  EXPECT_EQ(test::readWith(openedGRP, grp, "x.bin").width, 8);

  // ImageLab: 100 × 50 from offset 10; Print-Technik likewise.
  Bytes lab = test::textBytes("B&W256");
  lab.insert(lab.end(), {0, 100, 0, 50});
  const Bytes pixels = test::seededBytes(5000, 1);
  lab.insert(lab.end(), pixels.begin(), pixels.end());
  const RGBPicture l = test::readWith(readImageLabImage, lab);
  ASSERT_EQ(l.width, 100);
  EXPECT_EQ(legacyPixelAt(l, 99, 49)[0], pixels[4999]);
  lab.pop_back();
  EXPECT_TRUE(test::readWith(readImageLabImage, lab).rgb.empty());
  EXPECT_FALSE(readPlaceholderImage(test::CodecHarness().args(lab)));
}

// A MAG file of 16 colours, 8 × rows: flag A bits, flag B bytes and the pixel units.
Bytes magFile(int rows, const Bytes& flagA, const Bytes& flagB, const Bytes& pixels) {
  Bytes b = test::textBytes("MAKI02  PC98user comment");
  b.push_back(0x1A);
  Bytes h(32, 0);
  h[8] = 7, h[10] = UInt8(rows - 1);
  const UInt32 a = 32 + 48, fb = a + UInt32(flagA.size()), px = fb + UInt32(flagB.size());
  test::le32(h, 12, a), test::le32(h, 16, fb), test::le32(h, 24, px);
  b.insert(b.end(), h.begin(), h.end());
  for (int i = 0; i < 16; ++i) b.insert(b.end(), {UInt8(i * 16), UInt8(i), UInt8(255 - i)});  // green, red, blue
  b.insert(b.end(), flagA.begin(), flagA.end());
  b.insert(b.end(), flagB.begin(), flagB.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(MinorRasterReaders, MAGUnitsCopied) {
  // 8 pixels a row: two units of 4 pixels, one flag byte a row. Row 0: flags 0 0 (two
  // units from the data); row 1: flag byte 0x44 XORed with row 0's 0x00: both units
  // copy the unit above. A flag 4 in the first row gives 0.
  const Bytes flagA = {0b01000000};
  const RGBPicture p = test::readWith(readMAGImage, magFile(2, flagA, {0x44}, {0x12, 0x34, 0x56, 0x78}));
  ASSERT_EQ(p.width, 8);
  ASSERT_EQ(p.height, 2);
  const auto colour = [](int i) { return Pixel{UInt8(i), UInt8(i * 16), UInt8(255 - i)}; };
  EXPECT_EQ(legacyPixelAt(p, 0, 0), colour(1));
  EXPECT_EQ(legacyPixelAt(p, 7, 0), colour(8));
  EXPECT_EQ(legacyPixelAt(p, 0, 1), colour(1));
  EXPECT_EQ(legacyPixelAt(p, 7, 1), colour(8));
  const RGBPicture first = test::readWith(readMAGImage, magFile(1, {0x80}, {0x40}, {0x12, 0x34}));
  ASSERT_EQ(first.width, 8);
  EXPECT_EQ(legacyPixelAt(first, 0, 0), colour(0));
  EXPECT_EQ(legacyPixelAt(first, 4, 0), colour(1));
}

TEST(MinorRasterReaders, TIMDepths) {
  // 16 bits: the console's colour words hold red lowest, so 0x001F is red 31 and
  // 0x7C00 blue 31.
  Bytes t16 = {0x10, 0, 0, 0, 2, 0, 0, 0};
  test::putLE(t16, 18, 4);
  t16.insert(t16.end(), {0, 0, 0, 0, 3, 0, 1, 0});
  t16.insert(t16.end(), {0x1F, 0x00, 0x00, 0x7C, 0xE0, 0x03});
  EXPECT_EQ(test::readWith(readTIMImage, t16).rgb, (Bytes{255, 0, 0, 0, 0, 255, 0, 255, 0}));
  // 4 bits with a table of 16 colours: two pixels a byte, the left one in the low half.
  Bytes t4 = {0x10, 0, 0, 0, 8, 0, 0, 0};
  test::putLE(t4, 12 + 32, 4);
  t4.insert(t4.end(), {0, 0, 0, 0, 16, 0, 1, 0});
  for (int i = 0; i < 16; ++i) test::putLE(t4, UInt32(i == 1 ? 0x001F : i == 2 ? 0x03E0 : 0), 2);
  test::putLE(t4, 14, 4);
  t4.insert(t4.end(), {0, 0, 0, 0, 1, 0, 1, 0, 0x12, 0x00});
  EXPECT_EQ(test::readWith(readTIMImage, t4).rgb, (Bytes{0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A table that claims more than the file holds: not TIM.
  Bytes past = t4;
  test::le32(past, 8, 4000);
  EXPECT_TRUE(test::readWith(readTIMImage, past).rgb.empty());
}

TEST(MinorRasterReaders, TIMAsImageMagickReadsIt) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  // One picture of each kind with colour words and indices from a fixed pattern; the
  // widths make rows that are not multiples of four bytes.
  const Bytes pattern = test::seededBytes(4096, 21);
  std::size_t next = 0;
  const auto word = [&] {
    const UInt32 low = pattern[next % pattern.size()], high = pattern[(next + 1) % pattern.size()] & 0x7F;
    next += 2;
    return low | high << 8;
  };
  struct Kind {
    UInt32 type;
    int units, height, colours;
  };
  test::ScratchFolder folder;
  for (const Kind& k : {Kind{2, 5, 3, 0}, Kind{8, 3, 4, 16}, Kind{9, 3, 5, 256}}) {
    Bytes tim;
    test::putLE(tim, 0x10, 4), test::putLE(tim, k.type, 4);
    if (k.colours) {
      test::putLE(tim, UInt32(12 + 2 * k.colours), 4);
      test::putLE(tim, 0, 4), test::putLE(tim, UInt32(k.colours), 2), test::putLE(tim, 1, 2);
      for (int i = 0; i < k.colours; ++i) test::putLE(tim, word(), 2);
    }
    test::putLE(tim, UInt32(12 + 2 * k.units * k.height), 4);
    test::putLE(tim, 0, 4), test::putLE(tim, UInt32(k.units), 2), test::putLE(tim, UInt32(k.height), 2);
    for (int i = 0; i < k.units * k.height; ++i) test::putLE(tim, word(), 2);
    const std::string file = folder.file("x" + std::to_string(k.type) + ".tim");
    ASSERT_TRUE(test::writeFileBytes(file, tim));
    const RGBPicture ours = test::readWith(readTIMImage, tim, "x.tim");
    const RGBPicture theirs = test::netpbmPicture(folder, "convert tim:" + file + " ppm:-");
    ASSERT_GT(theirs.width, 0) << k.type;
    // Table colours widen 5 bits as ImageMagick does; 16-bit pixels go through the
    // record's 15-bit form, whose widening may round one step the other way.
    if (k.colours)
      EXPECT_EQ(ours, theirs) << k.type;
    else
      EXPECT_LE(test::largestDifference(ours, theirs), 1);
  }
}

}  // namespace
}  // namespace od
