/*
 * Builds small TIFF blocks in memory and runs them through scan: a thumbnail directory linked
 * behind the first in both byte orders, then damaged headers, which must give zeros and a position
 * of -1.
 */
#include "Backend/Formats/TIFF/EXIFOrientation.h"

#include <gtest/gtest.h>

#include "Backend/Formats/TIFF/TIFFDirectoryTestSupport.h"

namespace od {
namespace {

struct Found {
  // No test expects -7, so an output the function leaves unwritten fails its check.
  SInt32 offset = -7, length = -7, orientation = -7;
  SInt64 offsetAt = -7, lengthAt = -7;
};

Found scan(const std::vector<UInt8>& data) {
  Found f;
  readEXIFOrientationAndThumbnail(nullptr, nullptr, data.data(), SInt64(data.size()), 0, &f.offset, &f.length,
                                  &f.offsetAt, &f.lengthAt, &f.orientation, false);
  return f;
}

TEST(EXIFOrientation, ReadsOrientationAndThumbnailOfEitherByteOrder) {
  for (bool le : {true, false}) {
    test::TiffBuilder b(le);
    b.addDirectory({b.shorts(274, {6})});
    const int ifd1 = b.addDirectory({b.longs(513, {300}), b.longs(514, {1234})});
    b.link(0, ifd1);
    const std::vector<UInt8> data = b.build();
    const Found f = scan(data);
    EXPECT_EQ(f.orientation, 6) << le;
    EXPECT_EQ(f.offset, 300);
    EXPECT_EQ(f.length, 1234);
    // The value positions name the entries' value fields inside the data.
    const UInt32 at = b.offsetOf(ifd1);
    // A directory opens with a 2-byte entry count; each 12-byte entry holds its value 8 bytes in,
    // after tag, type and count.
    EXPECT_EQ(f.offsetAt, SInt64(at) + 2 + 8);
    EXPECT_EQ(f.lengthAt, SInt64(at) + 2 + 12 + 8);
  }
}

TEST(EXIFOrientation, UnreadableStructuresGiveZeros) {
  test::TiffBuilder b(true);
  b.addDirectory({b.shorts(274, {3})});
  std::vector<UInt8> good = b.build();

  std::vector<UInt8> badOrder = good;
  badOrder[0] = badOrder[1] = 'X';
  std::vector<UInt8> badVersion = good;
  badVersion[2] = 41;
  std::vector<UInt8> firstBeyond = good;
  // As the low little-endian bytes, FF FF make the first offset at least 65535, past the end of
  // this small block.
  firstBeyond[4] = 0xFF, firstBeyond[5] = 0xFF;
  std::vector<UInt8> tiny = {'I', 'I', 42};
  for (const auto* data : {&badOrder, &badVersion, &firstBeyond, &tiny}) {
    const Found f = scan(*data);
    EXPECT_EQ(f.orientation, 0);
    EXPECT_EQ(f.offset, 0);
    EXPECT_EQ(f.length, 0);
    EXPECT_EQ(f.offsetAt, -1);
  }
}

}  // namespace
}  // namespace od
