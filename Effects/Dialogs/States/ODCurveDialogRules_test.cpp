// The curve dialogs' rules: the brightness curve scaled by its strength and the centre
// brightness preview's size.
#include "Effects/Dialogs/States/ODCurveDialogRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace od {
namespace {

// The distance y - x is multiplied by strength / 50 and the result held within 0..255. At 100, y
// 160 over x 128 gives 128 + 32 * 2 = 192, while 250 would give 372 and stops at 255. At 50 the
// curve is unchanged, and at 0 it lies on the diagonal.
TEST(CurveDialogRules, StrengthScalesTheCurvesDistanceFromTheDiagonal) {
  struct Case {
    std::int64_t strength;
    CGPoint in, out;
  };
  for (const Case& c : {Case{100, {128, 160}, {128, 192}}, Case{100, {128, 250}, {128, 255}},
                        Case{50, {90, 115}, {90, 115}}, Case{0, {90, 115}, {90, 90}},
                        Case{-100, {20, 60}, {20, 0}}, Case{25, {200, 100}, {200, 150}}}) {
    SCOPED_TRACE(testing::Message() << c.strength << " " << c.in.x << "," << c.in.y);
    const auto r = brightnessCurveResultPoints({c.in}, c.strength);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_DOUBLE_EQ(r[0].x, c.out.x);
    EXPECT_DOUBLE_EQ(r[0].y, c.out.y);
  }
  const auto fresh = defaultBrightnessCurvePoints();
  ASSERT_EQ(fresh.size(), 5u);
  EXPECT_DOUBLE_EQ(fresh[1].x, 45);
  EXPECT_DOUBLE_EQ(fresh[3].y, 191);
}

// The box counts as a square of its smaller side, so 1000x4000 in 265x300 gives 66x265. Small
// pictures are enlarged, a side that would round to nothing stays 1, and zero or NaN input gives
// the empty size.
TEST(CurveDialogRules, CentrePreviewKeepsTheWholePictureInTheSmallerSide) {
  struct Case {
    double iw, ih, bw, bh;
    ODPixelSize size;
  };
  for (const Case& c : {Case{4000, 1000, 265, 265, {265, 66}}, Case{1000, 4000, 265, 300, {66, 265}},
                        Case{300, 300, 530, 530, {530, 530}}, Case{100000, 1, 200, 200, {200, 1}},
                        Case{0, 10, 200, 200, {}}, Case{10, 10, 0, 200, {}}, Case{NAN, 10, 200, 200, {}}}) {
    SCOPED_TRACE(testing::Message() << c.iw << "x" << c.ih << " in " << c.bw << "x" << c.bh);
    EXPECT_EQ(centreBrightnessPreviewSize(c.iw, c.ih, c.bw, c.bh), c.size);
  }
}

}  // namespace
}  // namespace od
