#include "Browser/Views/ODBrowserHistogramsRules.h"

#include <gtest/gtest.h>

namespace od {
namespace {

// The tallest bin reaches 256 and the others scale with it; the outline closes on the
// base line; counts that are all zero stay flat.
TEST(HistogramCurve, ScalesToTheTallestBinAndCloses) {
  std::vector<std::uint32_t> counts(256, 0);
  counts[10] = 1000;
  counts[20] = 500;
  const std::vector<CGPoint> points = histogramCurvePoints(counts);
  ASSERT_EQ(points.size(), 258u);
  EXPECT_EQ(points.front().x, 0);
  EXPECT_EQ(points.front().y, 0);
  EXPECT_DOUBLE_EQ(points[1 + 10].y, 256);
  EXPECT_DOUBLE_EQ(points[1 + 20].y, 128);
  EXPECT_DOUBLE_EQ(points[1 + 255].x, 255);
  EXPECT_EQ(points.back().x, 255);
  EXPECT_EQ(points.back().y, 0);
  for (const CGPoint& p : histogramCurvePoints(std::vector<std::uint32_t>(256, 0))) EXPECT_EQ(p.y, 0);
}

TEST(HistogramCurve, GridCellsAndStripHeight) {
  const struct {
    CGSize size;
    int rows, columns;
  } cases[] = {
      {{398, 62}, 3, 19},  // a 64 x 400 strip inside its 1-point border
      {{398, 28}, 2, 28},  // too low for more than two rows
      {{20, 100}, 10, 2},  // taller than wide: two columns, square cells
      {{0, 0}, 2, 2},      // nothing to divide
  };
  for (const auto& c : cases) {
    const ODHistogramGrid grid = histogramGrid(c.size);
    EXPECT_EQ(grid.rows, c.rows) << c.size.width << "x" << c.size.height;
    EXPECT_EQ(grid.columns, c.columns) << c.size.width << "x" << c.size.height;
  }
  EXPECT_EQ(histogramStripHeight(400), 64);
  EXPECT_EQ(histogramStripHeight(200), 50);
  EXPECT_EQ(histogramStripHeight(0), 0);
}

}  // namespace
}  // namespace od
