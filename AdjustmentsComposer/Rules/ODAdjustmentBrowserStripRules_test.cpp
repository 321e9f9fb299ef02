#include "AdjustmentsComposer/Rules/ODAdjustmentBrowserStripRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace od {
namespace {

namespace S = ODAdjustmentBrowserStripRules;

TEST(AdjustmentBrowserStrip, OneRowAsWideAsItsCellsOrItsSuperview) {
  struct Case {
    double cell;
    std::int64_t items;
    double superview, width;
  } cases[] = {
      {100, 5, 300, 500},   // wider than the visible area: scrolls
      {100, 5, 600, 600},   // narrower: takes the superview's width
      {100, 0, 50, 100},    // no item still counts one column
      {100, 1, 50, 100},
      {33.3, 3, 50, 100},   // rounded up
      {std::numeric_limits<double>::infinity(), 3, 400, 400},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S::frameWidth(c.cell, c.items, c.superview), c.width) << c.cell << " " << c.items << " " << c.superview;
  EXPECT_EQ(S::columnsCount(0), 1);
  EXPECT_EQ(S::columnsCount(1), 1);
  EXPECT_EQ(S::columnsCount(7), 7);
}

TEST(AdjustmentBrowserStrip, ArrowsWrapAndStartAtTheFirst) {
  using O = std::optional<std::int64_t>;
  struct Case {
    O selected;
    std::int64_t items;
    O right, left;
  } cases[] = {
      {4, 5, 0, 3},                        // right on the last wraps to the first
      {0, 5, 1, 4},                        // left on the first wraps to the last
      {2, 5, 3, 1},
      {std::nullopt, 5, 0, 0},             // no selection: the first
      {0, 1, 0, 0},                        // one item stays
      {std::nullopt, 0, std::nullopt, std::nullopt},  // no item: nothing
      {9, 5, 0, 0},                        // a stale index starts over
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S::moveRightTarget(c.selected, c.items), c.right) << c.selected.value_or(-1) << "/" << c.items;
    EXPECT_EQ(S::moveLeftTarget(c.selected, c.items), c.left) << c.selected.value_or(-1) << "/" << c.items;
  }
}

TEST(AdjustmentBrowserStrip, EveryWheelDirectionScrollsSideways) {
  EXPECT_EQ(S::scrolledX(100, 0, -2, 0, 10), 120);  // vertical, downwards: to the right
  EXPECT_EQ(S::scrolledX(100, 0, 3, 0, 10), 70);
  EXPECT_EQ(S::scrolledX(100, 1, 1, 1, 10), 70);    // the deltas add up
  EXPECT_EQ(S::scrolledX(100, std::numeric_limits<double>::quiet_NaN(), 0, 0, 10), 100);
}

TEST(AdjustmentBrowserStrip, ZoomFactorFollowsTheCellsImageHeight) {
  EXPECT_DOUBLE_EQ(S::zoomFactor(132, 128), 1);
  EXPECT_DOUBLE_EQ(S::zoomFactor(66, 128), 0.5);
  EXPECT_EQ(S::zoomFactor(-5, 128), 0);
}

}  // namespace
}  // namespace od
