/*
 * Checks the grid model as plain values, with no window or data source. The shared grid is 330
 * points wide by default and keeps the 100 by 100 image cell, which gives two columns, so
 * positions can be worked out by hand. Lambdas stand in for the view: some supply image rectangles
 * for hit testing, another counts selection notices. The selection test is one sequence on a
 * single model, so reordering its steps changes what later ones see.
 */
#include <gtest/gtest.h>

#include "Views/SimpleBrowser/ODThumbnailBrowserModel.h"

namespace od {
namespace {

// The count is set before the layout, since the number of rows follows from it.
ODThumbnailBrowserModel grid(std::size_t n, double width = 330) {
  ODThumbnailBrowserModel m;
  m.setCount(n);
  m.updateHeight(width);
  return m;
}

TEST(ThumbnailBrowserModel, GridGeometry) {
  ODThumbnailBrowserModel m;
  m.setCount(7);
  // Seven items in two columns need four rows. Each row takes 124 (a 114-high cell and 10
  // between), and 4 x 124 plus 10 is 506.
  EXPECT_EQ(m.updateHeight(330), 506);
  EXPECT_EQ(m.numberOfColumns(), 2u);
  EXPECT_EQ(m.numberOfRows(), 4u);
  // Two cells use 200 of the 330 points; less 5 at each edge, the remaining 120 is shared by three
  // gaps.
  EXPECT_EQ(m.cellBorderWidth(), 40);
  struct Case {
    std::size_t index;
    double x, y;
  };
  for (const Case& c : {Case{0, 45, 5}, Case{1, 185, 5}, Case{2, 45, 129}}) {
    const CGRect f = m.cellFrame(c.index);
    EXPECT_EQ(f.origin.x, c.x) << c.index;
    EXPECT_EQ(f.origin.y, c.y) << c.index;
    EXPECT_EQ(f.size.width, 100);
    EXPECT_EQ(f.size.height, 114);
  }
  // Narrower than one cell: still one column; no items: 10 points high, nothing selected.
  ODThumbnailBrowserModel narrow = grid(3, 50);
  EXPECT_EQ(narrow.numberOfColumns(), 1u);
  ODThumbnailBrowserModel empty;
  EXPECT_EQ(empty.updateHeight(330), 10);
  EXPECT_EQ(empty.numberOfRows(), 0u);
  EXPECT_EQ(empty.cellBorderWidth(), 5);
  EXPECT_EQ(empty.selectedIndex(), kThumbnailNotFound);
}

TEST(ThumbnailBrowserModel, HitTestingOnlyInTheImage) {
  ODThumbnailBrowserModel m = grid(7);
  const auto full = [](std::size_t, CGRect part) { return part; };
  EXPECT_EQ(m.cellIndexUnderPoint(CGPointMake(50, 10), full), 0u);
  EXPECT_EQ(m.cellIndexUnderPoint(CGPointMake(190, 130), full), 3u);
  EXPECT_EQ(m.cellIndexUnderPoint(CGPointMake(20, 10), full), kThumbnailNotFound);   // the gap
  EXPECT_EQ(m.cellIndexUnderPoint(CGPointMake(50, 112), full), kThumbnailNotFound);  // the title strip
  // The second column of the fourth row would be index 7, one past the last item.
  EXPECT_EQ(m.cellIndexUnderPoint(CGPointMake(190, 400), full), kThumbnailNotFound); // past the 7th
  // A letterboxed wide image: the margin above it hits nothing.
  const auto wide = [](std::size_t, CGRect part) { return thumbnailImageRectForFrame(part, CGSizeMake(300, 100), true); };
  // Fitted into 100 x 100, the image is about 33 high, so in cell 0 it runs from about y 38 to 72.
  EXPECT_EQ(m.cellIndexUnderPoint(CGPointMake(50, 10), wide), kThumbnailNotFound);
  EXPECT_EQ(m.cellIndexUnderPoint(CGPointMake(50, 55), wide), 0u);
  // The height limits the scale: 90 / 1000 turns 800 into 72, and the 18 left over is split into 9
  // on each side.
  const CGRect r = thumbnailImageRectForFrame(CGRectMake(0, 0, 90, 90), CGSizeMake(800, 1000), true);
  EXPECT_EQ(r.size.width, 72);
  EXPECT_EQ(r.origin.x, 9);
  EXPECT_EQ(r.size.height, 90);
}

TEST(ThumbnailBrowserModel, SelectionByMouseAndKeys) {
  ODThumbnailBrowserModel m = grid(10);
  int told = 0;
  m.selectionDidChange = [&] { ++told; };
  m.select({2, 4});
  m.replaceSelectionWith({2, 4});
  EXPECT_EQ(told, 0) << "changes made in code are not told";
  m.mouseDown(7, false, true);
  EXPECT_EQ(m.selectedCellIndexes(), (std::set<std::size_t>{2, 3, 4, 5, 6, 7}));
  EXPECT_GT(told, 0);
  m.replaceSelectionWith({2, 6});
  // The click lands between 2 and 6, and the whole span is filled, 4 and 5 included.
  m.mouseDown(3, false, true);
  EXPECT_EQ(m.selectedCellIndexes(), (std::set<std::size_t>{2, 3, 4, 5, 6}));
  // A plain click on a selected cell changes nothing; Command switches one cell.
  m.mouseDown(4, false, false);
  EXPECT_EQ(m.selectedCellIndexes().size(), 5u);
  m.mouseDown(4, true, false);
  EXPECT_EQ(m.selectedCellIndexes().count(4), 0u);
  m.mouseDown(kThumbnailNotFound, false, false);
  EXPECT_TRUE(m.selectedCellIndexes().empty());

  // Without multiple selection, modified clicks are plain ones and select all does nothing,
  // but Shift-arrows still extend.
  m.setAllowsMultipleSelection(false);
  m.mouseDown(1, false, true);
  m.mouseDown(5, true, false);
  EXPECT_EQ(m.selectedCellIndexes(), (std::set<std::size_t>{5}));
  m.selectAllByUser();
  EXPECT_EQ(m.selectedCellIndexes().size(), 1u);
  m.move(ODThumbnailBrowserModel::Move::right, true);
  EXPECT_EQ(m.selectedCellIndexes(), (std::set<std::size_t>{5, 6}));

  using Move = ODThumbnailBrowserModel::Move;
  struct Case {
    std::size_t from;
    Move move;
    std::size_t expected;
  };
  // Two columns: up from the first row, left from 0 and right from the last do nothing.
  for (const Case& c : {Case{9, Move::right, 9}, Case{1, Move::up, 1}, Case{0, Move::left, 0}, Case{3, Move::up, 1},
                        Case{3, Move::down, 5}, Case{3, Move::left, 2}}) {
    // Each case starts from one selected cell, so it does not depend on the case before.
    m.replaceSelectionWith({c.from});
    m.move(c.move, false);
    EXPECT_EQ(m.selectedCellIndexes(), (std::set<std::size_t>{c.expected})) << c.from;
  }
  m.deselectAll();
  EXPECT_EQ(m.move(Move::down, false), kThumbnailNotFound);
  EXPECT_EQ(m.move(Move::up, true), 9u) << "extending from nothing upwards starts at the last";
}

TEST(ThumbnailBrowserModel, ThumbnailsQueueOnceInFirstDrawnOrder) {
  ODThumbnailBrowserModel m = grid(5);
  EXPECT_TRUE(m.addThumbnailToGeneration(3));
  EXPECT_TRUE(m.addThumbnailToGeneration(1));
  // Position 3 is still waiting, so the repeat is refused and 3 keeps its place at the front.
  EXPECT_FALSE(m.addThumbnailToGeneration(3));
  EXPECT_EQ(m.takeNextThumbnailIndex(), 3u);
  EXPECT_EQ(m.takeNextThumbnailIndex(), 1u);
  EXPECT_EQ(m.takeNextThumbnailIndex(), kThumbnailNotFound);
}

}  // namespace
}  // namespace od
