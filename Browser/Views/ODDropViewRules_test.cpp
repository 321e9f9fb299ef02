#include "Browser/Views/ODDropViewRules.h"

#include <gtest/gtest.h>

#include "Browser/Views/ODBrowserDragDropRules.h"

namespace od {
namespace {

namespace DropRules = ODDropViewRules;

TEST(ODDropViewRules, StripShowsTheGridsCellsInOneRow) {
  struct Case {
    std::int64_t count;
    bool scrollerShown;
    double visibleHeight, cellWidth, cellHeight, width, height;
    bool scroller;
  };
  // A strip 600 wide, scroller 15, the grid's cell 120 x 150.
  const Case cases[] = {
      // The grid's cells while they fit, the strip higher than them or not.
      {4, false, 200, 120, 150, 600, 200, false},
      {5, false, 200, 120, 150, 600, 200, false},
      {0, false, 200, 120, 150, 600, 200, false},
      // Past the width: a scroller, the cells unchanged; its height counts again once shown.
      {6, false, 200, 120, 150, 720, 185, true},
      {6, true, 185, 120, 150, 720, 185, true},
      // A strip lower than a cell scales the cells to it, their proportions kept.
      {2, false, 75, 60, 75, 600, 75, false},
      // ... and to the height beside a scroller, which they then fit without.
      {12, false, 75, 48, 60, 600, 75, false},
  };
  for (const Case& c : cases) {
    const DropRules::Frame f = DropRules::frameFor(c.count, 600, c.visibleHeight, 15, c.scrollerShown, 120, 150);
    SCOPED_TRACE(testing::Message() << c.count << " entries, " << c.visibleHeight << " high, scroller shown "
                                    << c.scrollerShown);
    EXPECT_DOUBLE_EQ(f.cellWidth, c.cellWidth);
    EXPECT_DOUBLE_EQ(f.cellHeight, c.cellHeight);
    EXPECT_DOUBLE_EQ(f.width, c.width);
    EXPECT_DOUBLE_EQ(f.height, c.height);
    EXPECT_EQ(f.scroller, c.scroller);
  }
}

TEST(ODDropViewRules, GapIsTheNearestBoundaryWithinTheEntries) {
  // Three cells of 100: the left half of a cell is the gap before it, the right half the
  // gap after it; beyond the last cell the gap is at the end, before the first at 0.
  const std::pair<double, std::int64_t> cases[] = {{10, 0}, {49, 0}, {51, 1}, {149, 1}, {151, 2},
                                                   {299, 3}, {5000, 3}, {-40, 0}};
  for (const auto& [x, gap] : cases) EXPECT_EQ(DropRules::gapIndex(x, 100, 0, 3), gap) << x;
  EXPECT_EQ(DropRules::gapIndex(120, 100, 0, 0), 0);
  EXPECT_EQ(DropRules::gapIndex(120, 0, 0, 4), 4);
}

TEST(ODDropViewRules, OutsideDragsCopyAndInsideDragsMove) {
  constexpr std::uint32_t copy = kODDragOperationCopy, move = kODDragOperationMove, link = kODDragOperationLink;
  struct Case {
    std::uint32_t mask;
    bool content, local;
    std::uint32_t operation;
  };
  const Case cases[] = {
      {copy | move | link, true, false, copy}, {copy, true, false, copy},     {move, true, false, kODDragOperationNone},
      {copy | move, true, true, move},         {copy, true, true, kODDragOperationNone}, {link, true, false, kODDragOperationNone},
      {copy | move, false, false, kODDragOperationNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DropRules::dragOperation(c.mask, c.content, c.local), c.operation) << c.mask << " local " << c.local;
}

TEST(ODDropViewRules, DragsOutRemoveEntriesOnlyWhenTrashedOrDroppedNowhere) {
  EXPECT_TRUE(DropRules::removesDraggedEntries(kODDragOperationDelete, false));
  EXPECT_TRUE(DropRules::removesDraggedEntries(kODDragOperationNone, true));
  EXPECT_FALSE(DropRules::removesDraggedEntries(kODDragOperationCopy, false));
  EXPECT_FALSE(DropRules::removesDraggedEntries(kODDragOperationNone, false));
}

}  // namespace
}  // namespace od
