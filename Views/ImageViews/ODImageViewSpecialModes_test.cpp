/*
 * Drives the special modes through simulated drags and checks what reaches the delegate. Each test
 * picks a mode by its tool kind on the picture's record, drags in view coordinates, and reads the
 * values that the delegate recorded or the geometry left in the view. Drags aim at pixel centres,
 * such as 20.5, and the results are whole image pixels. The tool kind has to be set before the
 * drag, as it decides which tracker gets the events.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/SelectionToolTestSupport.h"

namespace od {
namespace {

using testsupport::SelectionToolFixture;

// Keeps the arguments of each call in order, so that a test can check both how often a mode
// reported and what it sent.
struct ModeDelegate : testsupport::SelectionRecordingDelegate {
  std::vector<double> angles;
  std::vector<std::pair<CGPoint, CGPoint>> redEyes;
  std::vector<std::pair<std::string, std::vector<double>>> vectors;
  std::vector<CGPoint> whitePoints;
  void applyRotationInView(ODImageView*, double degrees) override { angles.push_back(degrees); }
  void applyRemoveRedEyeProInView(ODImageView*, CGPoint a, CGPoint b) override { redEyes.emplace_back(a, b); }
  void coreImageFilterVectorDidChangeInView(ODImageView*, const std::vector<double>& v, const std::string& k) override {
    vectors.emplace_back(k, v);
  }
  void applyWhitePointInView(ODImageView*, CGPoint p) override { whitePoints.push_back(p); }
};

class SpecialModes : public SelectionToolFixture {
 protected:
  void SetUp() override {
    // The base sets up the view that the delegate is then attached to, so it has to run first.
    SelectionToolFixture::SetUp();
    modes = std::make_shared<ModeDelegate>();
    view->setDelegate(modes);
  }
  std::shared_ptr<ModeDelegate> modes;
};

TEST_F(SpecialModes, RotationLineFoldedAndLive) {
  struct Case {
    std::int32_t kind;
    double degrees, sent;
  };
  // Kind 1 folds 60 to 60 - 90 = -30 and turns the sign, giving 30; kind 6 sends 60 as it is.
  const Case cases[] = {{1, 30, -30}, {1, 60, 30}, {6, 60, 60}, {3, -30, 30}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind * 1000 + k.degrees);
    data->setSpecialToolKind(k.kind);
    modes->angles.clear();
    const double a = k.degrees * 3.14159265358979323846 / 180;
    // Rounding the end shifts the angle a little: at 30 degrees it lands on (55, 40), which is
    // about 29.7 degrees from (20, 20).
    const CGPoint end{std::round(20 + 40 * std::cos(a)), std::round(20 + 40 * std::sin(a))};
    drag({{20.5, 20.5}, {end.x + 0.5, end.y + 0.5}});
    ASSERT_EQ(modes->angles.size(), 1u);
    const double expected = std::atan2(end.y - 20, end.x - 20) * 57.29577951308232;
    const double folded = k.kind == 6 ? expected : -(expected > 45 ? expected - 90 : expected < -45 ? expected + 90 : expected);
    EXPECT_NEAR(modes->angles[0], folded, 1e-9);
    EXPECT_NEAR(modes->angles[0], k.sent, 1.0);  // the whole line is rounded to pixels
    // The line started at x = 20, so 0 shows that the release reset it.
    EXPECT_EQ(view->rotationLinePoints()[0].x, 0);
  }
  // A click without a drag sends nothing.
  modes->angles.clear();
  drag({{20.5, 20.5}, {20.5, 20.5}});
  EXPECT_TRUE(modes->angles.empty());
}

TEST_F(SpecialModes, UnskewCornersByOptionClicksAndDrags) {
  data->setSpecialToolKind(5);
  view->setSpecialModePoints({{10, 10}, {90, 10}, {90, 70}, {10, 70}});
  const CGPoint clicks[] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 9}};
  for (const CGPoint& c : clicks) drag({{c.x + 0.5, c.y + 0.5}, {c.x + 0.5, c.y + 0.5}}, {.option = true}, {.option = true});
  const std::vector<CGPoint>& points = view->getSpecialModePoints();
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].x, 9);  // the fifth click came back to the first corner
  EXPECT_EQ(points[1].x, 3);
  EXPECT_EQ(points[2].x, 5);
  EXPECT_EQ(points[3].x, 7);
  // A corner within the knob square follows the drag.
  drag({{4.5, 4.5}, {30.5, 40.5}});
  // The corner was at x = 3 and the press at 4.5, yet it lands on the pointer's pixel: the
  // distance at the press is not kept.
  EXPECT_EQ(view->getSpecialModePoints()[1].x, 30);
  EXPECT_EQ(view->getSpecialModePoints()[1].y, 40);
  // Handing the view its own points keeps them.
  view->setSpecialModePoints(view->getSpecialModePoints());
  EXPECT_EQ(view->getSpecialModePoints().size(), 4u);
  EXPECT_EQ(view->getSpecialModePoints()[1].x, 30);
}

TEST_F(SpecialModes, FilterRectangleTurnedOverComesOutPositive) {
  data->setSpecialToolKind(9);
  auto rect = std::make_shared<ODFilterVectorEntry>();
  rect->value = CIVector{20, 20, 20, 20};
  auto point = std::make_shared<ODFilterVectorEntry>();
  point->value = CIVector{70, 60, 5};
  view->setFilterVectors(std::make_shared<ODFilterVectors>(ODFilterVectors{{"inputRectangle", rect}, {"inputCenter", point}}));
  // The top-right corner dragged past the bottom-left one, then on.
  drag({{40.5, 40.5}, {10.5, 10.5}, {5.5, 5.5}});
  ASSERT_FALSE(modes->vectors.empty());
  const std::vector<double>& last = modes->vectors.back().second;
  EXPECT_EQ(modes->vectors.back().first, "inputRectangle");
  ASSERT_EQ(last.size(), 4u);
  // The opposite corner stays at (20, 20): at 10 the rectangle is 10 wide from 10, and at 5 it is
  // 20 - 5 = 15 wide from 5.
  EXPECT_EQ(last[0], 5);
  EXPECT_EQ(last[1], 5);
  EXPECT_EQ(last[2], 15);
  EXPECT_EQ(last[3], 15);
  // A point moves with its third value kept.
  modes->vectors.clear();
  drag({{70.5, 60.5}, {75.5, 65.5}});
  ASSERT_FALSE(modes->vectors.empty());
  EXPECT_EQ(modes->vectors.back().first, "inputCenter");
  EXPECT_EQ(modes->vectors.back().second, (std::vector<double>{75, 65, 5}));
}

TEST_F(SpecialModes, RedEyeAndWhitePointClicks) {
  data->setSpecialToolKind(4);
  drag({{30.5, 30.5}, {30.5, 30.5}});
  ASSERT_EQ(modes->redEyes.size(), 1u);
  // Without a drag both corners are the pressed point, and the release still reports them.
  EXPECT_TRUE(imageViewSamePoint(modes->redEyes[0].first, modes->redEyes[0].second));
  EXPECT_FALSE(view->redEyeEllipsePath());
  data->setSpecialToolKind(8);
  drag({{12.5, 34.5}, {12.5, 34.5}});
  ASSERT_EQ(modes->whitePoints.size(), 1u);
  EXPECT_EQ(modes->whitePoints[0].x, 12);
  EXPECT_EQ(modes->whitePoints[0].y, 34);
}

}  // namespace
}  // namespace od
