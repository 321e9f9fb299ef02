// The unskew tracker's starting points: the inner third of the image in integer
// division, stored points kept only strictly inside the image and only while the
// preference does not reset them.
#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"

#include <gtest/gtest.h>

namespace od {
namespace {

TEST(UnskewPoints, InnerThirdInIntegerDivision) {
  struct Case {
    std::int64_t w, h;
    std::vector<CGPoint> points;
  };
  for (const Case& c : {Case{640, 480, {{213, 160}, {426, 160}, {426, 320}, {213, 320}}},
                        Case{100, 100, {{33, 33}, {66, 33}, {66, 66}, {33, 66}}},
                        Case{2, 2, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(innerThirdUnskewPoint(c.w, c.h, i), c.points[std::size_t(i)]);
    EXPECT_EQ(unskewStartPoints({}, c.w, c.h, false), c.points);
  }
}

TEST(UnskewPoints, StoredPointsStrictlyInsideAreKeptUnlessReset) {
  const std::vector<CGPoint> inner = {{213, 160}, {426, 160}, {426, 320}, {213, 320}};
  const std::vector<CGPoint> stored = {{10, 20}, {630, 470}, {1, 1}, {639.5, 479.5}};
  EXPECT_EQ(unskewStartPoints(stored, 640, 480, false), stored);
  EXPECT_EQ(unskewStartPoints(stored, 640, 480, true), inner);
  // Each point on an edge or outside is replaced alone by its own default.
  struct Case {
    int index;
    CGPoint point;
  };
  for (const Case& c : {Case{0, {0, 20}}, Case{1, {630, 0}}, Case{2, {640, 100}}, Case{3, {100, 480}},
                        Case{0, {-5, 30}}, Case{2, {700, 500}}}) {
    SCOPED_TRACE(c.index);
    std::vector<CGPoint> points = stored;
    points[std::size_t(c.index)] = c.point;
    std::vector<CGPoint> expected = stored;
    expected[std::size_t(c.index)] = inner[std::size_t(c.index)];
    EXPECT_EQ(unskewStartPoints(points, 640, 480, false), expected);
  }
}

}  // namespace
}  // namespace od
