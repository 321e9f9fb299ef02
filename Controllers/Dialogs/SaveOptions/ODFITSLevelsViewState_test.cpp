#include "Controllers/Dialogs/SaveOptions/ODFITSLevelsViewState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace od {
namespace {

ODFITSLevelsViewState levelsOver(double min, double max) {
  ODFITSLevelsViewState v;
  v.setMin(min);
  v.setMax(max);
  v.setLow(min);
  v.setHigh(max);
  return v;
}

// The levels are held inside the data's range and told as their positions' changes; the
// positions map onto 0 … 449.
TEST(FITSLevelsView, LevelsHeldAndToldAsPositions) {
  ODFITSLevelsViewState v = levelsOver(1000, 5490);
  std::vector<std::string> told;
  v.changed = [&told](const std::string& key) { told.push_back(key); };
  v.setLow(500);
  EXPECT_DOUBLE_EQ(v.low(), 1000) << "a low below the minimum stores the minimum";
  EXPECT_EQ(told, (std::vector<std::string>{"lowPosition", "display"}));
  v.setHigh(9e9);
  EXPECT_DOUBLE_EQ(v.high(), 5490);
  EXPECT_DOUBLE_EQ(v.highPosition(), 449);
  v.setLow(std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(v.low(), 1000) << "no number keeps the level in range";
  v.setLowPosition(224.5);
  EXPECT_DOUBLE_EQ(v.low(), 3245);
  EXPECT_DOUBLE_EQ(v.knob(0).position(), 224.5);
  EXPECT_TRUE(v.knob(0).hitTest(235.5));
  EXPECT_FALSE(v.knob(0).hitTest(236));
}

// Only a press in the knobs' strip (y at most 10) takes a knob; dragging keeps the
// pointer's offset, truncates, and stops at the plot's ends; release lets go.
TEST(FITSLevelsView, KnobDragsFromTheStripOnly) {
  ODFITSLevelsViewState v = levelsOver(0, 449);
  v.setLow(100);
  v.setHigh(300);
  EXPECT_EQ(v.selectKnobWithLocation(104, 10.5), std::nullopt) << "a press above the strip";
  EXPECT_EQ(v.selectKnobWithLocation(150, 5), std::nullopt) << "between the knobs";
  ASSERT_EQ(v.selectKnobWithLocation(304, 3), 1);
  v.dragTo(350.8);
  EXPECT_DOUBLE_EQ(v.high(), 346) << "offset −4 kept, truncated";
  v.dragTo(900);
  EXPECT_DOUBLE_EQ(v.highPosition(), 449) << "stopped at the right end";
  v.release();
  v.dragTo(10);
  EXPECT_DOUBLE_EQ(v.highPosition(), 449) << "a drag after the release moves nothing";
  ASSERT_EQ(v.selectKnobWithLocation(100, 0), 0);
  v.dragTo(-50);
  EXPECT_DOUBLE_EQ(v.low(), 0);
}

// The histogram's lines sample the counts across the plot and scale to the largest; the
// grid is fixed.
TEST(FITSLevelsView, HistogramAndGrid) {
  ODFITSLevelsViewState v;
  EXPECT_EQ(v.histogramLineHeights(), std::vector<double>(450, 0.0)) << "no counts";
  const std::int64_t counts[] = {10, 40, -5, 20};
  v.setValues(counts, 4);
  ASSERT_EQ(v.valuesCount(), 4u);
  EXPECT_EQ(v.values()[2], 0) << "a negative count reads as none";
  const std::vector<double> h = v.histogramLineHeights();
  ASSERT_EQ(h.size(), 450u);
  EXPECT_DOUBLE_EQ(h[0], 50);     // counts[0] × 200 / 40
  EXPECT_DOUBLE_EQ(h[112], 50);   // floor(4 × 112 / 450) = 0
  EXPECT_DOUBLE_EQ(h[113], 200);  // floor(4 × 113 / 450) = 1
  EXPECT_DOUBLE_EQ(h[225], 0);
  EXPECT_DOUBLE_EQ(h[449], 100);
  const std::int64_t one[] = {7};
  v.setValues(one, 1);
  EXPECT_EQ(v.histogramLineHeights(), std::vector<double>(450, 200.0));
  EXPECT_EQ(ODFITSLevelsViewState::gridVerticals().size(), 9u);
  EXPECT_DOUBLE_EQ(ODFITSLevelsViewState::gridVerticals()[1], 56.25);
  EXPECT_DOUBLE_EQ(ODFITSLevelsViewState::gridVerticals().back(), 450);
  EXPECT_DOUBLE_EQ(ODFITSLevelsViewState::gridHorizontals().back(), 200);
}

}  // namespace
}  // namespace od
