#include "Backend/Formats/Further/DXTBlocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace od {
namespace {

/// 8 × 8 pixels (alpha, red, green, blue) whose top half is red and bottom half blue,
/// colours every block codes exactly.
std::vector<UInt8> twoBands(SInt64 rowBytes) {
  std::vector<UInt8> px(std::size_t(rowBytes * 8), 0x5A);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      UInt8* p = &px[std::size_t(y * rowBytes + x * 4)];
      p[0] = 255, p[1] = y < 4 ? 255 : 0, p[2] = 0, p[3] = y < 4 ? 0 : 255;
    }
  return px;
}

TEST(DXTBlocks, RoundTripsBandsInEitherRowOrder) {
  const std::vector<UInt8> source = twoBands(40);
  for (int kind : {0, 2, 3}) {
    SCOPED_TRACE(kind);
    std::vector<UInt8> blocks(std::size_t(dxtBlockDataBytes(8, 8, kind)));
    ASSERT_TRUE(encodeDXTImage(source.data(), 40, 8, 8, blocks.data(), SInt64(blocks.size()), kind));
    std::vector<UInt8> top(40 * 8, 0x5A), bottom(40 * 8, 0x5A);
    auto decode = kind == 0 ? decodeDXT1Image : kind == 2 ? decodeDXT3Image : decodeDXT5Image;
    ASSERT_TRUE(decode(blocks.data(), SInt64(blocks.size()), top.data(), 8, 8, 40, false));
    ASSERT_TRUE(decode(blocks.data(), SInt64(blocks.size()), bottom.data(), 8, 8, 40, true));
    EXPECT_EQ(top, source);  // the bytes behind each row's pixels stay as they were
    EXPECT_EQ(bottom[1], 0);    // first decoded row (red) is the last output row
    EXPECT_EQ(bottom[3], 255);
    EXPECT_EQ(bottom[7 * 40 + 1], 255);
  }
  EXPECT_EQ(dxtBlockDataBytes(5, 5, 1), 4 * 8);
  EXPECT_EQ(dxtBlockDataBytes(5, 5, 2), 4 * 16);
}

TEST(DXTBlocks, RefusalsWriteNothing) {
  const std::vector<UInt8> source = twoBands(32);
  std::vector<UInt8> blocks(64, 0xCC);
  // Kind 4 and a buffer too small for the image leave the block buffer untouched.
  EXPECT_FALSE(encodeDXTImage(source.data(), 32, 8, 8, blocks.data(), 64, 4));
  EXPECT_FALSE(encodeDXTImage(source.data(), 32, 8, 8, blocks.data(), 31, 1));
  EXPECT_EQ(blocks, std::vector<UInt8>(64, 0xCC));
  // Block data shorter than the image needs, a height of 0, row bytes too short.
  std::vector<UInt8> out(32 * 8, 0x77);
  EXPECT_FALSE(decodeDXT1Image(blocks.data(), 31, out.data(), 8, 8, 32, false));
  EXPECT_FALSE(decodeDXT3Image(blocks.data(), 63, out.data(), 8, 8, 32, false));
  EXPECT_FALSE(decodeDXT1Image(blocks.data(), 64, out.data(), 8, 0, 32, false));
  EXPECT_FALSE(decodeDXT1Image(blocks.data(), 64, out.data(), 8, 8, 31, false));
  EXPECT_EQ(out, std::vector<UInt8>(32 * 8, 0x77));
}

}  // namespace
}  // namespace od
