// Zeig's mir pictures and IBM PIC files built from their layouts: padded rows, the
// converted 3-byte pixels, short data, and IBM PIC's exact length.
#include <gtest/gtest.h>

#include <cstring>

#include "Backend/Formats/Minor/Legacy/ZeigIBMPIC.h"
#include "Backend/Formats/Minor/Legacy/LegacyRasterTestSupport.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

Bytes zeigFile(int width, int height, int depth, const Bytes& rows) {
  Bytes b(796, 0);
  std::memcpy(b.data(), "Zeig's mir Colorbild", 20);
  b[20] = UInt8(width >> 8), b[21] = UInt8(width), b[22] = UInt8(height >> 8), b[23] = UInt8(height);
  b[24] = UInt8(depth);
  for (int i = 0; i < 256; ++i) b[28 + 3 * i] = UInt8(i), b[29 + 3 * i] = UInt8(255 - i), b[30 + 3 * i] = UInt8(i / 2);
  b[28 + 3 * 200] = b[29 + 3 * 200] = b[30 + 3 * 200] = 255;  // the whitest entry
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

const auto at = test::legacyPixelAt;

TEST(ZeigIBMPIC, ZeigRowsPaddedToSixteenPixels) {
  // Width 17 at 8 bits: file rows of 32 bytes of which 17 are used; the third row is
  // cut short and shows white, as every row below it would.
  Bytes rows(32 * 2 + 10, 0);
  for (int x = 0; x < 17; ++x) rows[std::size_t(x)] = UInt8(x), rows[32 + std::size_t(x)] = UInt8(100 + x);
  rows[17] = 200;  // padding, never shown
  const RGBPicture p = test::readWith(readZeigSMirImage, zeigFile(17, 3, 8, rows));
  ASSERT_EQ(p.width, 17);
  ASSERT_EQ(p.height, 3);
  EXPECT_EQ(at(p, 16, 0), (std::array<UInt8, 3>{16, 239, 8}));
  EXPECT_EQ(at(p, 0, 1), (std::array<UInt8, 3>{100, 155, 50}));
  EXPECT_EQ(at(p, 5, 2), at(p, 0, 2));
  EXPECT_EQ(at(p, 0, 2), test::kLegacyWhite);

  // 24 and 32 bits: 3-byte pixels, rows of 3 × 16 bytes; a missing row is white.
  for (int depth : {24, 32}) {
    Bytes deep(48, 0);
    deep[0] = 10, deep[1] = 20, deep[2] = 30, deep[3] = 40, deep[4] = 50, deep[5] = 60;
    test::CodecHarness h;
    const Bytes file = zeigFile(2, 2, depth, deep);
    ASSERT_TRUE(readZeigSMirImage(h.args(file))) << depth;
    EXPECT_EQ(h.verfahren(), "Z" + std::to_string(depth));
    const RGBPicture q = test::documentPicture(h);
    EXPECT_EQ(q.rgb, (Bytes{10, 20, 30, 40, 50, 60, 255, 255, 255, 255, 255, 255})) << depth;
  }
  EXPECT_FALSE(readZeigSMirImage(test::CodecHarness().args(zeigFile(2, 2, 12, Bytes(64, 0)))));
}

TEST(ZeigIBMPIC, IBMPICOnlyAtItsExactLength) {
  // 12 × 11 pixels of 16 bits: 268 bytes, above the 256 the reader needs.
  Bytes b = {0, 12, 0, 11};
  for (int i = 0; i < 12 * 11; ++i) b.insert(b.end(), {UInt8(i == 0 ? 0x7C : 0x03), UInt8(i == 0 ? 0x00 : 0xE0)});
  test::CodecHarness h;
  ASSERT_TRUE(readIBMPICImage(h.args(b)));
  EXPECT_EQ(h.verfahren(), "IBM PIC");
  const RGBPicture p = test::documentPicture(h);
  EXPECT_EQ(at(p, 0, 0), (std::array<UInt8, 3>{255, 0, 0}));
  EXPECT_EQ(at(p, 1, 0), (std::array<UInt8, 3>{0, 255, 0}));
  Bytes longer = b;
  longer.push_back(0);
  EXPECT_TRUE(test::readWith(readIBMPICImage, longer).rgb.empty());
  // A file of 256 bytes or less is never taken, even at its length.
  EXPECT_TRUE(test::readWith(readIBMPICImage, Bytes{0, 2, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).rgb.empty());
}

}  // namespace
}  // namespace od
