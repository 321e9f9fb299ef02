// Commodore 64 pictures against a small renderer of the machine's documented memory
// layout (character cells of 8 × 8 pixels, 8 bitmap bytes a cell, multicolour pairs or
// high-resolution bits, screen and colour memory per cell), with the same palette file.
#include <gtest/gtest.h>

#include <cstring>

#include "Backend/Formats/Minor/Legacy/Commodore64.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

std::array<RGBColor, 16> c64Colours() {
  std::array<RGBColor, 256> all{};
  EXPECT_TRUE(loadResourceColorTable("c64.clut", 16, all.data()));
  std::array<RGBColor, 16> c{};
  std::copy(all.begin(), all.begin() + 16, c.begin());
  return c;
}

// Calls index once for each pixel, row by row from the top; it must return 0 to 15, because the
// value goes into the 16 colours unchecked. Palette components are 16 bits wide and keep their
// high byte.
RGBPicture pictureOfIndices(SInt64 width, SInt64 height, const std::function<int(SInt64, SInt64)>& index) {
  const auto colours = c64Colours();
  RGBPicture p{width, height, {}};
  for (SInt64 y = 0; y < height; ++y)
    for (SInt64 x = 0; x < width; ++x) {
      const RGBColor& c = colours[std::size_t(index(x, y))];
      p.rgb.insert(p.rgb.end(), {UInt8(c.red >> 8), UInt8(c.green >> 8), UInt8(c.blue >> 8)});
    }
  return p;
}

// Koala: load address 0x6000, bitmap (8,000), screen (1,000), colour (1,000), background.
Bytes koalaFile() {
  // 10,003 bytes are 2 of load address, 8,000 + 1,000 + 1,000 of the three areas and 1 of
  // background. The load address is stored low byte first.
  Bytes b = test::seededBytes(10003, 11);
  b[0] = 0x00, b[1] = 0x60;
  return b;
}
RGBPicture koalaReference(const Bytes& f) {
  return pictureOfIndices(160, 200, [&](SInt64 x, SInt64 y) {
    // A cell is four double-width pixels across, so 160 pixels make 40 cells. Pixel (5, 9) is in
    // cell 40 + 1 = 41, its bits are in byte 2 + 328 + 1 = 331, and the shift of 4 takes the
    // second pair from the left.
    const SInt64 cell = (y / 8) * 40 + x / 4;
    const UInt8 bits = f[std::size_t(2 + cell * 8 + y % 8)];
    switch ((bits >> (6 - 2 * (x % 4))) & 3) {
      case 0: return f[10002] & 15;
      case 1: return f[std::size_t(8002 + cell)] >> 4;
      case 2: return f[std::size_t(8002 + cell)] & 15;
      default: return f[std::size_t(9002 + cell)] & 15;
    }
  });
}

// The packed form of data: runs of 4 or more (and every 254) as 254, value, count.
Bytes packC64(const Bytes& data) {
  Bytes out;
  for (std::size_t i = 0; i < data.size();) {
    std::size_t n = 1;
    while (i + n < data.size() && data[i + n] == data[i] && n < 255) ++n;
    // A lone 254 must be written as 254, 254, 1, or it would be read as the start of a run. A run
    // of three would gain nothing from its three-byte form.
    if (n >= 4 || data[i] == 254) {
      out.insert(out.end(), {254, data[i], UInt8(n)});
      i += n;
    } else {
      out.push_back(data[i++]);
    }
  }
  return out;
}

TEST(Commodore64, KoalaAsTheMemoryLayoutDrawsIt) {
  const Bytes koala = koalaFile();
  test::CodecHarness h;
  ASSERT_TRUE(readC64Image(h.args(koala)));
  EXPECT_EQ(h.verfahren(), "C64");
  EXPECT_EQ(test::documentPicture(h), koalaReference(koala));

  // Packed: taken when it unpacks to 10,003 to 10,131 bytes.
  Bytes runs = koala;
  std::fill(runs.begin() + 100, runs.begin() + 3000, UInt8(0x22));
  Bytes packed = packC64(runs);
  ASSERT_LT(packed.size(), runs.size());
  EXPECT_EQ(test::readWith(readC64Image, packed), koalaReference(runs));
  Bytes longer = runs;
  longer.insert(longer.end(), 128, 0);
  EXPECT_EQ(test::readWith(readC64Image, packC64(longer)).width, 160);
  longer.push_back(0);
  EXPECT_TRUE(test::readWith(readC64Image, packC64(longer)).rgb.empty());
}

TEST(Commodore64, LayoutsByLoadAddressAndLength) {
  // 0x00 0x40: eight screens of 1,024 bytes, then the bitmap; high resolution, each
  // pixel row its own screen (the first 24 pixels show the machine's fixed colour).
  Bytes hires = test::seededBytes(16194, 5);
  // 16,194 is 2 + 8 × 1,024 + 8,000, so the bitmap starts at 8,194.
  hires[0] = 0x00, hires[1] = 0x40;
  const RGBPicture reference = pictureOfIndices(320, 200, [&](SInt64 x, SInt64 y) {
    if (x < 24) return 15;
    const SInt64 cell = (y / 8) * 40 + x / 8;
    // The pixel row inside the cell chooses the screen: for (30, 10) the cell is 43, the colours
    // come from byte 2 + 2,048 + 43 = 2,093 and the bit from byte 8,194 + 344 + 2 = 8,540.
    const UInt8 screen = hires[std::size_t(2 + 1024 * (y % 8) + cell)];
    const bool set = (hires[std::size_t(8194 + cell * 8 + y % 8)] >> (7 - x % 8)) & 1;
    return set ? screen >> 4 : screen & 15;
  });
  EXPECT_EQ(test::readWith(readC64Image, hires), reference);
  hires.resize(16194 + 129);
  EXPECT_TRUE(test::readWith(readC64Image, hires).rgb.empty());

  Bytes b = test::seededBytes(17474, 2);
  b[0] = 0x00, b[1] = 0x3B;
  EXPECT_EQ(test::readWith(readC64Image, b).width, 160);
  b.push_back(0);
  EXPECT_TRUE(test::readWith(readC64Image, b).rgb.empty());
  Bytes interlace = test::seededBytes(33795, 3);
  interlace[0] = 0xFF, interlace[1] = 0x3B, interlace[2] = 0x62;
  EXPECT_EQ(test::readWith(readC64Image, interlace).height, 400);
  interlace[0] = 0x01;
  EXPECT_TRUE(test::readWith(readC64Image, interlace).rgb.empty());
}

TEST(Commodore64, DoodleByItsName) {
  Bytes doodle = test::seededBytes(9218, 9);
  doodle[0] = 0x00, doodle[1] = 0x5C;
  const RGBPicture reference = pictureOfIndices(320, 200, [&](SInt64 x, SInt64 y) {
    const UInt8 screen = doodle[std::size_t(2 + (y / 8) * 40 + x / 8)];
    // The bitmap starts at 1,026, after the load address and a screen area of 1,024 bytes, of
    // which the picture uses 1,000.
    const bool set = (doodle[std::size_t(1026 + (y / 8) * 320 + (x / 8) * 8 + y % 8)] >> (7 - x % 8)) & 1;
    return set ? screen >> 4 : screen & 15;
  });
  test::CodecHarness h;
  ASSERT_TRUE(readDoodleImage(h.args(doodle, "ADDPICTURE")));
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("64DD"));
  EXPECT_EQ(test::documentPicture(h), reference);
  test::CodecHarness j;
  ASSERT_TRUE(readDoodleImage(j.args(packC64(doodle), "AJJPICTURE")));
  EXPECT_EQ(j.rec()->Format, FOUR_CHAR_CODE("64JJ"));
  EXPECT_EQ(test::documentPicture(j), reference);
  EXPECT_TRUE(test::readWith(readDoodleImage, doodle, "AXXPICTURE").rgb.empty());
  // The bitmap ends at 1,026 + 8,000 = 9,026, so 9,025 bytes lack its last byte; the name is right
  // and the length alone refuses it.
  EXPECT_TRUE(test::readWith(readDoodleImage, Bytes(doodle.begin(), doodle.begin() + 9025), "ADD").rgb.empty());
}

TEST(Commodore64, PackedRuns) {
  struct Case {
    Bytes packed, unpacked;
  };
  const Case cases[] = {
      {{254, 0x11, 3}, {0x11, 0x11, 0x11}},
      {{254, 0x11, 0}, {}},
      {{1, 254, 0x11, 2, 7}, {1, 0x11, 0x11, 7}},
      {{5, 254, 0x11}, {5}},  // a run cut short by the end
  };
  for (const Case& c : cases) {
    std::vector<UInt8> out;
    // -1 shows up a count that is never written, which 0 would hide in the case that makes no
    // bytes.
    SInt64 made = -1;
    unpackC64Data(c.packed.data(), &out, SInt64(c.packed.size()), &made, 10003);
    ASSERT_EQ(made, SInt64(c.unpacked.size()));
    EXPECT_TRUE(std::equal(c.unpacked.begin(), c.unpacked.end(), out.begin()));
  }
  // Never past the limit and its 1,024 spare bytes, nor the block.
  const Bytes huge = {254, 1, 255, 254, 2, 255, 254, 3, 255};
  std::vector<UInt8> out;
  SInt64 made = 0;
  // Three runs of 255 pass the limit of 100 but stay below 100 + 1,024, so all 765 bytes are made.
  unpackC64Data(huge.data(), &out, SInt64(huge.size()), &made, 100);
  EXPECT_EQ(made, 765);
  Bytes many;
  // 200 × 255 = 51,000 bytes are asked for. 80 runs fill 20,400 bytes and the 81st has to stop
  // after 80, at the end of the block.
  for (int i = 0; i < 200; ++i) many.insert(many.end(), {254, 9, 255});
  unpackC64Data(many.data(), &out, SInt64(many.size()), &made, 100000);
  EXPECT_EQ(made, kC64UnpackBlockBytes);
  EXPECT_EQ(out.size(), std::size_t(kC64UnpackBlockBytes));
}

}  // namespace
}  // namespace od
