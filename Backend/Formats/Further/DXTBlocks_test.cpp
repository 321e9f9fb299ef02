#include "Backend/Formats/Further/DXTBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// A picture taller than one band of coding (the codec works a band of block rows at a
// time): every 4 x 4 block a colour of its own, which lands where it came from in both
// row orders, across the bands and in the last, cut block row.
TEST(DXTBlocks, EveryBlockLandsInItsPlaceAcrossBands) {
  constexpr SInt64 kWidth = 600, kHeight = 1003, kRowBytes = kWidth * 4 + 16;
  const auto widen = [](unsigned v, int bits) { return UInt8(v << (8 - bits) | v >> (2 * bits - 8)); };
  const auto colour = [&](SInt64 x, SInt64 y) {
    const SInt64 bx = x / 4, by = y / 4;
    return std::array<UInt8, 4>{255, widen(unsigned(bx % 32), 5), widen(unsigned(by % 64), 6),
                                widen(unsigned((bx / 32 + by / 64 * 5) % 32), 5)};
  };
  std::vector<UInt8> source(std::size_t(kRowBytes * kHeight), 0);
  for (SInt64 y = 0; y < kHeight; ++y)
    for (SInt64 x = 0; x < kWidth; ++x) {
      const auto c = colour(x, y);
      std::copy(c.begin(), c.end(), source.begin() + y * kRowBytes + x * 4);
    }
  for (int kind : {1, 3}) {
    SCOPED_TRACE(kind);
    std::vector<UInt8> blocks(std::size_t(dxtBlockDataBytes(kWidth, kHeight, kind)));
    ASSERT_TRUE(encodeDXTImage(source.data(), kRowBytes, kWidth, kHeight, blocks.data(), SInt64(blocks.size()), kind));
    auto decode = kind == 1 ? decodeDXT1Image : decodeDXT5Image;
    for (bool bottomUp : {false, true}) {
      std::vector<UInt8> out(source.size(), 0);
      ASSERT_TRUE(decode(blocks.data(), SInt64(blocks.size()), out.data(), kWidth, kHeight, kRowBytes, bottomUp));
      int wrong = 0;
      for (SInt64 y = 0; y < kHeight; ++y)
        for (SInt64 x = 0; x < kWidth; x += 3) {
          const auto c = colour(x, y);
          const UInt8* p = out.data() + (bottomUp ? kHeight - 1 - y : y) * kRowBytes + x * 4;
          if (!std::equal(c.begin(), c.end(), p) && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << x << ", " << y << (bottomUp ? " (bottom up)" : "");
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

}  // namespace
}  // namespace od
