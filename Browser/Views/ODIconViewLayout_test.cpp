#include "Browser/Views/ODIconViewLayout.h"

#include <gtest/gtest.h>

#include "Browser/Views/ODBrowserViewRules.h"

namespace od {
namespace {

// A 100 × 120 cell with a 2-point margin in a 430-point-wide content: four columns and
// 6 points of spacing before, between and after them.
ODIconViewGrid fourColumns(std::int64_t items) { return ODIconViewGrid(QRectF(0, 0, 430, 1000), {100, 120}, 2, items); }

TEST(IconViewGrid, SpreadsTheSpareWidthAndKeepsTheMarginInsideEachCell) {
  const ODIconViewGrid g = fourColumns(10);
  EXPECT_EQ(g.columnsCount(), 4);
  EXPECT_EQ(g.rowsCount(), 3);
  EXPECT_DOUBLE_EQ(g.horizontalSpacing(), 6);
  EXPECT_EQ(g.rectForItemWithIndex(0), QRectF(8, 2, 96, 116));
  EXPECT_EQ(g.rectForItemWithIndex(5), QRectF(114, 122, 96, 116));  // 2m + s and 2m apart
  EXPECT_EQ(g.rectForItemWithIndex(kODBrowserNotFound), QRectF());

  // Under two cells wide: one column, centred by the spacing.
  const ODIconViewGrid narrow(QRectF(0, 0, 150, 500), {100, 120}, 2, 3);
  EXPECT_EQ(narrow.columnsCount(), 1);
  EXPECT_DOUBLE_EQ(narrow.horizontalSpacing(), 25);
  EXPECT_EQ(narrow.rectForItemWithIndex(2).x(), 27);

  // Minimal bounds (no margin): rows touch.
  const ODIconViewGrid touching(QRectF(0, 0, 430, 1000), {100, 120}, 0, 8);
  EXPECT_EQ(touching.rectForItemWithIndex(0).bottom(), touching.rectForItemWithIndex(4).top());
}

TEST(IconViewGrid, PointsHitOnlyTheCellsThemselves) {
  const ODIconViewGrid g = fourColumns(10);
  struct Case {
    QPointF p;
    std::int64_t index;
  } cases[] = {
      {{50, 60}, 0},
      {{120, 130}, 5},
      {{3, 60}, kODBrowserNotFound},     // spacing before the first column
      {{106, 60}, kODBrowserNotFound},   // spacing between columns
      {{9, 1}, kODBrowserNotFound},      // top margin
      {{427, 60}, kODBrowserNotFound},   // right of the last column
      {{250, 300}, kODBrowserNotFound},  // below the partial last row (item 10 does not exist)
      {{-5, -5}, kODBrowserNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(g.indexForPoint(c.p), c.index) << c.p.x() << "," << c.p.y();
}

TEST(IconViewGrid, NoItemsMeansNoRowsAndTheClipsHeight) {
  const ODIconViewGrid g(QRectF(0, 0, 430, 300), {100, 120}, 2, 0);
  EXPECT_EQ(g.rowsCount(), 0);
  EXPECT_TRUE(g.indexesInRect(QRectF(0, 0, 430, 300)).empty());
  const ODIconGridRange r = g.rangeForRect(QRectF(0, 0, 430, 300));
  EXPECT_GT(r.firstRow, r.lastRow);
  EXPECT_EQ(iconViewFrameSize({430, 300}, {}, {100, 120}, 0, 300), QSizeF(430, 300));
  // Taller rows than the clip make the frame; insets are added.
  EXPECT_EQ(iconViewFrameSize({430, 300}, {10, 0, 5, 0}, {100, 120.5}, 10, 300), QSizeF(430, 362 + 15));
}

// The preview range goes row by row, left to right, and never runs past the last column
// into the next row's items (which would be asked out of reading order).
TEST(IconViewGrid, PreviewRangeStaysInReadingOrder) {
  const ODIconViewGrid g = fourColumns(10);
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(g.indexesInRect(QRectF(0, 0, 430, 120)), (V{0, 1, 2, 3}));
  EXPECT_EQ(g.indexesInRect(QRectF(0, 130, 430, 200)), (V{4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(g.indexesInRect(QRectF(0, 0, 430, 5000)), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(g.indexesInRect(QRectF(310, 0, 120, 10)), (V{3}));
}

TEST(IconViewGrid, PreviewSidesArePowersOfTwo) {
  struct Case {
    double side, expected;
  } cases[] = {{102.4, 128}, {128, 128}, {140.8, 256}, {1, 1}, {0, 0}, {-3, 0}};
  for (const auto& c : cases) EXPECT_EQ(powerOfTwoIconSize(c.side), QSizeF(c.expected, c.expected)) << c.side;
}

}  // namespace
}  // namespace od
