/*
 * Checks the spline against scipy and the curve editor against the shared curve store. The spline
 * tests write random point sets to a scratch folder, let a Python script evaluate them and compare
 * level by level. The editor tests put curves into the store, play mouse events in view
 * coordinates, and then look at both the editor's points and the store, which differ until
 * mouse-up. Because the store outlives a test, the fixture resets it around each one.
 */
#include "Effects/Dialogs/States/ODCurvesViewState.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Effects/CurvesStore.h"
#include "Effects/Dialogs/States/CurveSpline.h"
#include "Effects/ODCurvesBridge.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Points = std::vector<CGPoint>;
const Points kIdentity = {{0, 0}, {255, 255}};

// Random sorted sets of 2 to 12 points against scipy's natural cubic spline, sampled at
// every level and clamped as the editor clamps.
TEST(CurveSpline, MatchesScipyNaturalCubicSpline) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("scipy"), "Debian's python3-scipy");
  test::ScratchFolder folder;
  // The fixed seed gives the same generator sequence on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<Points> sets;
  for (int s = 0; s < 60; ++s) {
    const int n = 2 + s % 11;
    std::vector<int> xs(256);
    for (int i = 0; i < 256; ++i) xs[std::size_t(i)] = i;
    // Taking the first n of the shuffled levels makes the x values distinct, and sorting puts them
    // in order; scipy's CubicSpline demands strictly increasing x.
    std::shuffle(xs.begin(), xs.end(), random);
    xs.resize(std::size_t(n));
    std::sort(xs.begin(), xs.end());
    Points p;
    for (int x : xs) p.push_back({double(x), double(random() % 256)});
    sets.push_back(p);
  }
  {
    std::ofstream in(folder.file("sets.txt"));
    for (const Points& p : sets) {
      for (CGPoint q : p) in << q.x << ',' << q.y << ' ';
      in << '\n';
    }
  }
  // The script mirrors the editor's conventions: two points make a straight line, the curve is
  // flat outside its end points, and values are clamped to 0..255.
  ASSERT_TRUE(test::runPython(folder.path(), R"(
import sys
import numpy as np
from scipy.interpolate import CubicSpline
out = open(sys.argv[2], 'w')
for line in open(sys.argv[1]):
    pts = [tuple(map(float, p.split(','))) for p in line.split()]
    x = np.array([p[0] for p in pts]); y = np.array([p[1] for p in pts])
    xs = np.arange(256.0)
    if len(x) == 2:
        v = np.interp(xs, x, y)
    else:
        v = CubicSpline(x, y, bc_type='natural')(np.clip(xs, x[0], x[-1]))
    v = np.where(xs < x[0], y[0], np.where(xs > x[-1], y[-1], v))
    out.write(' '.join(f'{min(255.0, max(0.0, t)):.4f}' for t in v) + '\n')
)", folder.file("sets.txt") + " " + folder.file("scipy.txt")));
  std::ifstream expected(folder.file("scipy.txt"));
  for (const Points& p : sets) {
    std::string line;
    ASSERT_TRUE(std::getline(expected, line));
    std::istringstream values(line);
    const CurveSpline spline(p);
    for (int x = 0; x < 256; ++x) {
      double want = 0;
      values >> want;
      // Half a level is the largest difference accepted.
      ASSERT_NEAR(spline.locationAtX(x).y, want, 0.5) << p.size() << " points, x " << x;
    }
  }
}

TEST(CurveSpline, TwoPointsAreTheLineAndRepeatedOrUnsortedXAreSafe) {
  const CurveSpline line({{10, 20}, {110, 220}});
  // The slope is 200 / 100 = 2, so x 60 gives 20 + 50 * 2 = 120. Outside 10..110 the end heights
  // hold.
  EXPECT_DOUBLE_EQ(line.locationAtX(60).y, 120);
  EXPECT_EQ(line.locationAtX(5).y, 20);
  EXPECT_EQ(line.locationAtX(200).y, 220);
  EXPECT_EQ(CurveSpline({{4, 4}}).locationAtX(4).x, 0);  // one point: no curve

  // Unsorted with a repeated x: sorted, the repeat dropped, every value finite.
  const CurveSpline damaged({{200, 10}, {50, 100}, {50, 180}, {0, 0}, {255, 255}, {200, 30}});
  // Of points sharing an x the first listed stays: 100 rather than 180 at x 50, and 10 rather than
  // 30 at x 200.
  EXPECT_EQ(damaged.knots(), (Points{{0, 0}, {50, 100}, {200, 10}, {255, 255}}));
  for (int x = 0; x < 256; ++x) {
    const double y = damaged.locationAtX(x).y;
    EXPECT_TRUE(y >= 0 && y <= 255) << x;
  }
}

class CurvesViewStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ODCurvesBridge::resetRGBCurves(); }
  void TearDown() override { ODCurvesBridge::resetRGBCurves(); }
  // A view point for a grid point.
  static CGPoint view(double x, double y) { return {x + 27.5, y + 27.5}; }
};

TEST_F(CurvesViewStateTest, ClickOnTheCurveInsertsAndADragStopsAtItsNeighbour) {
  ODCurvesBridge::setPointsOfCurve(1, {{0, 0}, {100, 150}, {255, 255}});
  ODCurvesViewState v;
  int updates = 0;
  v.didUpdate = [&] { ++updates; };
  v.setCurrentCurveIndex(1);
  const double onCurve = v.locationAtX(180).y;
  // Three above the curve, at most 3.5 after rounding to the grid, is still inside the knob's half
  // side of 4.5.
  ASSERT_TRUE(v.mouseDown(view(180, onCurve + 3)));
  EXPECT_EQ(v.points().size(), 4u);
  EXPECT_EQ(v.selectedPointIndex(), 2);
  EXPECT_DOUBLE_EQ(v.points()[2].y, onCurve);  // on the curve, not at the mouse

  v.mouseDragged(view(20, 300), 0, false);  // far left and above the grid
  // The left neighbour is at x 100, so the point stops at 101; y is held at the grid's top.
  EXPECT_EQ(v.points()[2].x, 101);
  EXPECT_EQ(v.points()[2].y, 255);
  EXPECT_EQ(updates, 0);  // the store sees the curve at mouse-up only
  EXPECT_EQ(ODCurvesBridge::pointsCountOfCurve(1), 3);
  v.mouseDragged(view(150, 200), 0, false);
  v.mouseUp();
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(ODCurvesBridge::pointsOfCurve(1), (Points{{0, 0}, {100, 150}, {150, 200}, {255, 255}}));
  EXPECT_EQ(ODCurvesBridge::pointsOfCurve(2), kIdentity);
}

TEST_F(CurvesViewStateTest, MergesAtMouseUpOnlyWithinOneInXAndUnderTwoInY) {
  struct Case {
    CGPoint to;
    // The fixed neighbour is (100, 150). A distance of 1 in both directions merges, while exactly
    // 2 in either does not, since touching squares do not intersect.
    std::size_t points;
  } cases[] = {{{101, 151}, 3}, {{101, 152}, 4}, {{102, 150}, 4}};
  for (const Case& c : cases) {
    ODCurvesBridge::setPointsOfCurve(3, {{0, 0}, {100, 150}, {160, 200}, {255, 255}});
    ODCurvesViewState v;
    v.setCurrentCurveIndex(3);
    ASSERT_TRUE(v.mouseDown(view(160, 200)));
    EXPECT_EQ(v.selectedPointIndex(), 2);
    v.mouseDragged(view(c.to.x, c.to.y), 0, false);
    // The drag itself leaves the close points alone; the merge comes with mouseUp.
    EXPECT_EQ(v.points().size(), 4u);
    v.mouseUp();
    EXPECT_EQ(std::size_t(ODCurvesBridge::pointsCountOfCurve(3)), c.points) << c.to.x << "," << c.to.y;
  }
}

TEST_F(CurvesViewStateTest, OptionShiftMasterCommitResetAndRevert) {
  ODCurvesBridge::setPointsOfCurve(0, {{0, 40}, {128, 200}, {255, 250}});
  ODCurvesViewState v;  // checks out the master curve
  ASSERT_TRUE(v.mouseDown(view(128, 200)));
  v.mouseDragged(view(128, 230), -30, true);  // Option, 30 up
  // All points rise by 30, and the last stops at 255 instead of 280.
  EXPECT_EQ(v.points(), (Points{{0, 70}, {128, 230}, {255, 255}}));
  v.mouseUp();
  for (int c = 0; c < 4; ++c) EXPECT_EQ(ODCurvesBridge::pointsOfCurve(c), v.points()) << c;

  // Another curve is shown first, to prove that reset writes all four and still returns to the one
  // on view.
  v.setCurrentCurveIndex(1);
  v.reset();
  EXPECT_EQ(v.currentCurveIndex(), 1);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(ODCurvesBridge::pointsOfCurve(c), kIdentity) << c;

  // The snapshot dates from the constructor's checkout, before the Option drag, so the original
  // heights return.
  v.revert();  // back to the master curve as first checked out
  EXPECT_EQ(v.currentCurveIndex(), 0);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(ODCurvesBridge::pointsOfCurve(c), (Points{{0, 40}, {128, 200}, {255, 250}}));
}

TEST_F(CurvesViewStateTest, ClicksThatNeitherPickNorAddAndHistogramOutlines) {
  ODCurvesViewState v;
  // At a point's x but far from it in y; outside the grid.
  EXPECT_FALSE(v.mouseDown(view(255, 100)));
  // The straight line has y 128 here, so a click at 20 is far off the curve.
  EXPECT_FALSE(v.mouseDown(view(128, 20)));
  // The clickable area starts at 27.5 - 4.5 = 23 in both directions.
  EXPECT_FALSE(v.mouseDown({5, 5}));
  EXPECT_EQ(v.points(), kIdentity);

  v.histogramSource = [](auto& master, auto& red, auto&, auto&) {
    master[10] = 4;
    master[20] = 2;
    red.fill(0);
  };
  const auto& h = v.histograms();
  // One point for each of the 256 levels plus a baseline point at either end; level j therefore
  // sits at index j + 1.
  ASSERT_EQ(h[0].size(), 258u);
  EXPECT_EQ(h[0][11].y, 27.5 + 256);  // the tallest bar reaches the top
  EXPECT_EQ(h[0][21].y, 27.5 + 128);
  EXPECT_TRUE(h[1].empty());
  // Lines at 0, 32 and so on to 256 make nine positions, each with a vertical and a horizontal
  // line.
  EXPECT_EQ(v.gridPath().size(), 18u);

  // One point: no curve drawn.
  v.setPoints({{10, 10}});
  EXPECT_TRUE(v.splinePath().empty());
}

TEST_F(CurvesViewStateTest, CheckoutOfADamagedStoreSortsAndDropsRepeats) {
  ODCurvesBridge::setPointsOfCurve(2, {{255, 255}, {80, 10}, {80, 90}, {0, 0}});
  ODCurvesViewState v;
  v.setCurrentCurveIndex(2);
  EXPECT_EQ(v.points(), (Points{{0, 0}, {80, 10}, {255, 255}}));
  // The outline spans the full grid width, whatever the end points' x.
  const Points path = v.splinePath();
  EXPECT_EQ(path.front().x, 0);
  EXPECT_EQ(path.back().x, 255);
}

}  // namespace
}  // namespace od
