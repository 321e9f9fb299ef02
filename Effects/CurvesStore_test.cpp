#include "Effects/CurvesStore.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace od
