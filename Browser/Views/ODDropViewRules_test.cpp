#include "Browser/Views/ODDropViewRules.h"

#include <gtest/gtest.h>

#include "Browser/Views/ODBrowserDragDropRules.h"

namespace od {
namespace {

namespace DropRules = ODDropViewRules;

TEST(ODDropViewRules, StripFitsItsCellsToTheVisibleArea) {
  struct Case {
    std::int64_t count;
    bool scrollerShown;
    double visibleHeight, cellWidth, cellHeight, width, height;
    bool scroller;
  };
  // A 600 x 100 strip, scroller 15.
  const Case cases[] = {
      {6, false, 100, 100, 100, 600, 100, false},
      {7, false, 100, 600.0 / 7, 100, 600, 100, false},
      {8, false, 100, 85, 85, 680, 85, true},
      // With the scroller shown the height it takes counts again.
      {8, true, 85, 85, 85, 680, 85, true},
      {6, true, 85, 100, 100, 600, 100, false},
      // Empty: the whole width, square cells of the full height.
      {0, false, 100, 100, 100, 600, 100, false},
  };
  for (const Case& c : cases) {
    const DropRules::Frame f = DropRules::frameFor(c.count, 600, c.visibleHeight, 15, c.scrollerShown);
    SCOPED_TRACE(testing::Message() << c.count << " entries, scroller shown " << c.scrollerShown);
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
