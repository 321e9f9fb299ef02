#include "Effects/CurvesStore.h"

#include <gtest/gtest.h>

#include <vector>

namespace od {
namespace {

TEST(CurvesStore, ResetGivesEachOfTheFourCurvesItsTwoEndPoints) {
  for (int c = 0; c < kCurveCount; ++c) {
    setCurvePointCount(c, 3);
    for (int i = 0; i < 3; ++i) setCurvePoint(c, i, packCurvePoint(SInt16(10 * i + c), SInt16(-i)));
  }
  resetCurvesToDefault();
  for (int c = 0; c < kCurveCount; ++c) {
    EXPECT_EQ(getCurvePointCount(c), 2) << c;
    EXPECT_EQ(getCurvePoint(c, 0), 0) << c;
    EXPECT_EQ(getCurvePoint(c, 1), 0x00FF00FF) << c;  // x 255 high, y 255 low
  }
}

TEST(CurvesStore, PointsPackXHighAndYLowAndIndicesOutsideTheStoreAreRefused) {
  resetCurvesToDefault();
  setCurvePoint(2, 99, packCurvePoint(128, -1));
  EXPECT_EQ(UInt32(getCurvePoint(2, 99)), 0x0080FFFFu);
  EXPECT_EQ(getCurvePoint(2, 99) >> 16, 128);         // x, arithmetic shift
  EXPECT_EQ(SInt16(getCurvePoint(2, 99) & 0xFFFF), -1);  // y, sign-extended

  setCurvePoint(4, 0, 7);
  setCurvePoint(-1, 0, 7);
  setCurvePoint(0, 100, 7);
  setCurvePointCount(1, 101);
  setCurvePointCount(1, -1);
  EXPECT_EQ(getCurvePoint(4, 0), 0);
  EXPECT_EQ(getCurvePoint(0, 100), 0);
  EXPECT_EQ(getCurvePointCount(1), 2);
  EXPECT_EQ(getCurvePointCount(4), 0);
  setCurvePointCount(1, 100);
  EXPECT_EQ(getCurvePointCount(1), 100);
}


TEST(CurvesFiles, WrittenBytesAndReadingBack) {
  resetCurvesToDefault();
  std::vector<std::uint8_t> expected = {0, 1, 0, 4};
  for (int c = 0; c < 4; ++c) expected.insert(expected.end(), {0, 2, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF});
  EXPECT_EQ(curvesFileBytes(0), expected);

  // Brightness points are truncated: (45.9, 57.2) is written as x 45, y 57.
  setBrightnessCurvePointCount(1);
  setBrightnessCurvePoint(0, 45.9, 57.2);
  EXPECT_EQ(curvesFileBytes(kCurvesFileBrightness), (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 1, 0, 57, 0, 45}));
  resetBrightnessCurveToDefault();

  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    bool reads;
    std::vector<SInt32> counts;  // of the four curves afterwards
  } cases[] = {
      {"version 4 with two curves: curves 2 and 3 back to their defaults",
       {0, 4, 0, 2, 0, 1, 0, 9, 0, 8, 0, 0}, true, {1, 0, 2, 2}},
      {"version 2 is refused and changes nothing", {0, 2, 0, 4, 0, 0}, false, {3, 3, 3, 3}},
      {"a count of 30000 in four bytes reads what is there", {0, 1, 0, 1, 0x75, 0x30, 0, 1, 0, 2}, true, {1, 2, 2, 2}},
      {"a count above 100 is cut to 100", [] {
         std::vector<std::uint8_t> f = {0, 1, 0, 1, 0, 200};
         f.resize(f.size() + 200 * 4, 1);
         return f;
       }(), true, {100, 2, 2, 2}},
      {"too short for its header", {0, 1}, false, {3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 4; ++k) setCurvePointCount(k, 3);
    EXPECT_EQ(readCurvesFileBytes(c.file.data(), c.file.size(), 0), c.reads) << c.what;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(getCurvePointCount(k), c.counts[std::size_t(k)]) << c.what << " " << k;
  }
  // A single-curve file reads only its first curve, whatever its number of curves says.
  const std::vector<std::uint8_t> single = {0, 1, 0, 3, 0, 1, 0, 50, 0, 100};
  ASSERT_TRUE(readCurvesFileBytes(single.data(), single.size(), kCurvesFileSingle));
  EXPECT_EQ(getSingleCurvePointCount(), 1);
  EXPECT_EQ(getSingleCurvePoint(0), packCurvePoint(100, 50));
  resetSingleCurveToDefault();
  resetCurvesToDefault();
}

TEST(CurvesFiles, ArraysRoundTripWithDefaultsForMissingCurves) {
  const std::vector<std::uint8_t> one = {0, 1, 0, 1, 0, 2, 0, 10, 0, 20, 0, 30, 0, 40};
  const auto curves = curveArraysFromBytes(one.data(), one.size());
  ASSERT_TRUE(curves);
  EXPECT_EQ((*curves)[0], (std::vector<CGPoint>{{20, 10}, {40, 30}}));
  for (int c = 1; c < 4; ++c) EXPECT_EQ((*curves)[std::size_t(c)], (std::vector<CGPoint>{{0, 0}, {255, 255}}));
  const std::vector<std::uint8_t> written = curveArraysFileBytes(*curves);
  EXPECT_EQ(curveArraysFromBytes(written.data(), written.size()), curves);
  EXPECT_FALSE(curveArraysFromBytes(written.data(), 3));
}

}  // namespace
}  // namespace od
