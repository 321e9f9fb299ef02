/*
 * Feeds a few hand-written source bytes to the TIFF row converters and compares the world bytes
 * that come out. The directory helper builds the record a conversion needs; the tests then cover
 * chunky rows, planes merged one call at a time, a source cut short and the row size computation.
 * Some destinations are filled with 0xEE first, so that a byte left alone differs from a zero that
 * was written.
 */
#include "Backend/Formats/TIFF/TIFFSamples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

// Fields not set here keep what initTIFFDirRecord gives them. The number of depths and the number
// of samples are stored separately, so a caller has to pass a matching pair.
T_TIFFDirRecS directory(const std::vector<SInt32>& bits, SInt32 samples, SInt32 kind) {
  T_TIFFDirRecS d;
  initTIFFDirRecord(&d);
  d.bitsPerSampleCount = SInt32(bits.size());
  for (size_t i = 0; i < bits.size(); ++i) d.bitsPerSample[i] = bits[i];
  d.samplesPerPixel = samples;
  d.imageKind = kind;
  return d;
}

TEST(TIFFSamples, RowsConvertIntoTheWorldLayouts) {
  struct Case {
    std::string name;
    SInt64 worldBits;
    std::vector<SInt32> bits;
    SInt32 samples;
    SInt32 kind;
    bool littleEndian;
    std::vector<UInt8> row;
    SInt64 width;
    std::vector<UInt8> expected;
    std::vector<UInt8> fifth = {};
  };
  // Four-bit samples widen by repeating the digit, 0x1 to 0x11 = 17. RGB555 reads 11111 10000
  // 00000 from the top bit of 0xFC00, so green 16 becomes 132. The fifth CMYK sample arrives
  // inverted, 255 - 250 = 5, and 12-bit samples keep their high eight bits, 0xABC to 0xAB.
  const std::vector<Case> cases = {
      // Odd width: the last pixel comes from the first half of a three-byte group.
      {"4-bit RGB", 32, {4, 4, 4}, 3, 4, false, {0x12, 0x34, 0x56, 0x78, 0x90}, 3,
       {0, 17, 34, 51, 0, 68, 85, 102, 0, 119, 136, 153}},
      {"4-bit RGBA", 32, {4, 4, 4, 4}, 4, 4, false, {0x12, 0x3F}, 1, {255, 17, 34, 51}},
      {"RGB555", 32, {5, 5, 5}, 3, 4, false, {0xFC, 0x00}, 1, {0, 255, 132, 0}},
      {"grey and alpha", 32, {8, 8}, 2, 2, false, {10, 200}, 1, {200, 10, 10, 10}},
      {"RGB chunky", 32, {8, 8, 8}, 3, 4, false, {1, 2, 3, 4, 5, 6}, 2, {0, 1, 2, 3, 0, 4, 5, 6}},
      {"RGBA chunky", 32, {8, 8, 8, 8}, 4, 4, false, {1, 2, 3, 4, 5, 6, 7, 8}, 2, {4, 1, 2, 3, 8, 5, 6, 7}},
      {"CMYK with a fifth sample", 32, {8, 8, 8, 8, 8}, 5, 5, false, {1, 2, 3, 4, 250}, 1, {1, 2, 3, 4}, {5}},
      {"12-bit RGB", 32, {12, 12, 12}, 3, 4, false, {0xAB, 0xC1, 0x23, 0x45, 0x60}, 1, {0, 0xAB, 0x12, 0x45}},
      {"16-bit grey, little-endian", 16, {16}, 1, 2, true, {0x34, 0x12, 0x78, 0x56}, 2, {0x12, 0x34, 0x56, 0x78}},
      {"16-bit RGB, big-endian", 64, {16, 16, 16}, 3, 4, false, {0, 1, 0, 2, 0, 3}, 1, {1, 0, 2, 0, 3, 0, 0, 0}},
      {"palette with a second sample", 8, {8, 8}, 2, 3, false, {5, 6, 7, 8}, 2, {5, 7}},
      {"first byte of wider pixels", 8, {8, 8, 8}, 3, 4, false, {9, 1, 1, 8, 1, 1}, 2, {9, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T_TIFFDirRecS d = directory(c.bits, c.samples, c.kind);
    // The converter takes a writable source and may undo a predictor in place, so it gets a copy
    // of the row.
    std::vector<UInt8> source = c.row;
    std::vector<UInt8> out(64, 0), fifth(4, 0);
    convertTIFFRowsToWorld(source.data(), SInt64(source.size()), 1, c.worldBits, out.data(), 64, c.samples, c.width,
                           d, 0, true, 0, c.littleEndian, fifth.data(), 4);
    EXPECT_EQ(std::vector<UInt8>(out.begin(), out.begin() + SInt64(c.expected.size())), c.expected);
    if (!c.fifth.empty()) {
      EXPECT_EQ(fifth[0], c.fifth[0]);
    }
  }
}

TEST(TIFFSamples, TwelveBitPaletteIndicesUseTheHighBytesOfTheColourMap) {
  T_TIFFDirRecS d = directory({12}, 1, 3);
  d.colorMapHighBytes = static_cast<UInt8*>(allocateSizedBlock(3 * 4096));
  // Entry 0xABC (2748) has its red, green and blue bytes side by side from offset 8244.
  std::memcpy(d.colorMapHighBytes + 3 * 0xABC, "\x09\x08\x07", 3);
  // The 24 bits split into the indices 0xABC and 0x000; entry 0 is never set here and is expected
  // to be black.
  std::vector<UInt8> row = {0xAB, 0xC0, 0x00};
  std::vector<UInt8> out(8, 0xEE);
  convertTIFFRowsToWorld(row.data(), 3, 1, 32, out.data(), 8, 1, 2, d, 0, true, 0, false, nullptr, 0);
  EXPECT_EQ(out, (std::vector<UInt8>{0, 9, 8, 7, 0, 0, 0, 0}));
  disposeTIFFDirRecord(&d);
}

TEST(TIFFSamples, SourceBytesBeyondTheDataAreNotRead) {
  // Three RGB pixels, but only four bytes of data left: the second pixel on is zero.
  T_TIFFDirRecS d = directory({8, 8, 8}, 3, 4);
  std::vector<UInt8> row = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<UInt8> out(12, 0xEE);
  // With dataLeft 4 the fourth byte is readable, but it is only a third of the second pixel, so
  // that pixel must come out zero and not partly filled.
  convertTIFFRowsToWorld(row.data(), 9, 1, 32, out.data(), 12, 3, 3, d, 4, true, 0, false, nullptr, 0);
  EXPECT_EQ(out, (std::vector<UInt8>{0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(TIFFSamples, PlanesMergeBitByBitOrIntoTheirByte) {
  // Two one-bit planes into a 2-bit world: the first plane's bit is each pixel's high bit.
  T_TIFFDirRecS d = directory({1, 1}, 2, 2);
  // 0xA0 gives the pixels 1, 0, 1 and 0x60 gives 0, 1, 1; paired they are 10 01 11, and with two
  // zero bits behind them 0x9C.
  std::vector<UInt8> first = {0xA0}, second = {0x60}, out(4, 0);
  mergeTIFFPlaneRows(first.data(), 1, 1, 2, out.data(), 4, 3, 0, d, false);
  mergeTIFFPlaneRows(second.data(), 1, 1, 2, out.data(), 4, 3, 1, d, false);
  EXPECT_EQ(out[0], 0x9C);

  // RGBA planes into 32-bit pixels: alpha (plane 3) first; 16-bit samples give their high byte.
  T_TIFFDirRecS rgba = directory({16, 16, 16, 16}, 4, 4);
  std::vector<UInt8> world(8, 0);
  const std::vector<std::vector<UInt8>> planes = {{0x11, 0xAA, 0x22, 0xAA}, {0x33, 0, 0x44, 0}, {0x55, 0, 0x66, 0},
                                                  {0x77, 0, 0x88, 0}};
  // Planes 0 to 2 land in bytes 1 to 3 of each pixel and plane 3 in byte 0; the 0xAA low bytes
  // must not show up.
  for (SInt32 p = 0; p < 4; ++p) {
    std::vector<UInt8> row = planes[size_t(p)];
    mergeTIFFPlaneRows(row.data(), 4, 1, 32, world.data(), 8, 2, p, rgba, false);
  }
  EXPECT_EQ(world, (std::vector<UInt8>{0x77, 0x11, 0x33, 0x55, 0x88, 0x22, 0x44, 0x66}));
}

TEST(TIFFSamples, RowBytesAreComputedInSixtyFourBits) {
  const SInt32 wide[] = {16, 16, 16, 16};
  // 2^28 pixels of 64 bits: 2^31 bytes, which a 32-bit product turns negative.
  EXPECT_EQ(computeTIFFRowBytes(64, SInt64(1) << 28, wide, 4), SInt64(1) << 31);
  EXPECT_EQ(computeTIFFRowBytes(8, 10, wide, 4), 40);  // 16-bit pairs in an 8-bit world
  const SInt32 grey[] = {8};
  // Five pixels of 4 bits are 20 bits, rounded up to 3 bytes.
  EXPECT_EQ(computeTIFFRowBytes(4, 5, grey, 1), 3);
  EXPECT_EQ(computeTIFFRowBytes(32, 5, grey, 0), 20);  // no samples: the world's depth
  EXPECT_EQ(computeTIFFRowBytes(32, -1, grey, 1), 0);
}

}  // namespace
}  // namespace od
