#include "Browser/Views/ODIconViewSelection.h"

#include <gtest/gtest.h>

#include <vector>

#include "Browser/Views/ODBrowserViewRules.h"

namespace od {
namespace {

// Ten items in four columns of 100 × 120 cells (spacing 6, margin 2).
struct Band {
  std::vector<bool> selected = std::vector<bool>(10, false);
  ODIconViewGrid grid{QRectF(0, 0, 430, 1000), {100, 120}, 2, 10};
  ODBandSelection band;
  ODBandSelection::IsSelected isSelected() {
    return [this](std::int64_t i) { return i < std::int64_t(selected.size()) && selected[std::size_t(i)]; };
  }
  void apply(QPointF a, QPointF b) {
    band.makeNewSelectionInRect(grid, {}, bandRect(a, b), isSelected(),
                                [this](std::int64_t i, bool on) { selected[std::size_t(i)] = on; });
  }
  std::vector<int> on() const {
    std::vector<int> out;
    for (std::size_t i = 0; i < selected.size(); ++i)
      if (selected[i]) out.push_back(int(i));
    return out;
  }
};

TEST(IconViewBand, InvertsTheStartSelectionWhereItTouches) {
  Band b;
  b.selected[1] = b.selected[5] = true;
  ASSERT_TRUE(b.band.start(10, b.isSelected()));
  // From inside item 0 to inside item 5: items 0, 1, 4, 5 touched; 1 and 5 were selected.
  b.apply({50, 60}, {150, 180});
  EXPECT_EQ(b.on(), (std::vector<int>{0, 4}));
  // Shrinking back to item 0 alone restores the others' start state.
  b.apply({50, 60}, {60, 70});
  EXPECT_EQ(b.on(), (std::vector<int>{0, 1, 5}));
  EXPECT_TRUE(b.band.end(b.isSelected()));
  EXPECT_FALSE(b.band.active());
  EXPECT_EQ(b.band.size(), 0);
}

TEST(IconViewBand, BandInTheSpacingTouchesNothingAndEndsUnchanged) {
  Band b;
  ASSERT_TRUE(b.band.start(10, b.isSelected()));
  b.apply({105, 10}, {106, 400});  // the gap between columns 0 and 1
  EXPECT_TRUE(b.on().empty());
  EXPECT_FALSE(b.band.end(b.isSelected()));
}

// A refresh during a drag may leave more items than the arrays hold: only the items the
// arrays cover take part.
TEST(IconViewBand, ItemsAddedDuringTheDragStayOut) {
  Band b;
  ASSERT_TRUE(b.band.start(6, b.isSelected()));
  b.selected.resize(12, false);
  b.grid = ODIconViewGrid(QRectF(0, 0, 430, 1000), {100, 120}, 2, 12);
  b.apply({1, 1}, {429, 999});
  EXPECT_EQ(b.on(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(IconViewBand, ChangedStripsFollowThePointer) {
  // Growing right and down: one vertical and one horizontal strip, each grown by a point.
  auto rects = bandChangedRects({10, 10}, {50, 50}, {60, 70});
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], QRectF(49, 9, 12, 62));
  EXPECT_EQ(rects[1], QRectF(9, 49, 52, 22));
  // Crossing the start's x: one rectangle over both strips.
  rects = bandChangedRects({10, 10}, {50, 50}, {0, 60});
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], QRectF(-1, 9, 52, 52));
  EXPECT_EQ(bandRect({10, 20}, {4, 30}), QRectF(3.5, 19.5, 7, 11));
}

TEST(IconViewArrows, WrapAndClampInTheGrid) {
  // Ten items in four columns: rows 0-3, 4-7, 8-9.
  struct Case {
    const char* what;
    std::int64_t got, expected;
  } cases[] = {
      {"up from 1", arrowUpTarget(1, 4, 10), 9},
      {"up from 2 (clamped)", arrowUpTarget(2, 4, 10), 9},
      {"up from 6", arrowUpTarget(6, 4, 10), 2},
      {"down from 9 (wraps)", arrowDownTarget(9, 4, 10), 1},
      {"down from 6 (clamped)", arrowDownTarget(6, 4, 10), 9},
      {"right on the last", arrowRightTarget(9, 10), 0},
      {"left on the first", arrowLeftTarget(0, 10), 9},
      {"nothing selected", arrowRightTarget(kODBrowserNotFound, 10), kODBrowserNotFound},
      {"no items", arrowLeftTarget(0, 0), kODBrowserNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(IconViewArrows, ShiftArrowsExtendUntilTheEnds) {
  using D = ODArrowDirection;
  auto ext = [](D d, std::int64_t f, std::int64_t l) { return arrowExtension(d, f, l, 4, 10); };
  auto is = [](std::optional<ODArrowExtension> e, std::int64_t from, std::int64_t to, std::int64_t at) {
    return e && e->from == from && e->to == to && e->scrollTo == at;
  };
  EXPECT_TRUE(is(ext(D::right, 2, 3), 2, 4, 4));
  EXPECT_TRUE(is(ext(D::left, 2, 3), 1, 3, 1));
  EXPECT_TRUE(is(ext(D::up, 5, 6), 1, 6, 1));
  EXPECT_TRUE(is(ext(D::up, 2, 6), 0, 6, 0));  // from the first row: down to item 0
  EXPECT_TRUE(is(ext(D::down, 1, 7), 1, 9, 9));  // clamped to the last item
  EXPECT_FALSE(ext(D::right, 2, 9));
  EXPECT_FALSE(ext(D::left, 0, 3));
  EXPECT_FALSE(ext(D::up, 0, 3));
  EXPECT_FALSE(ext(D::down, 2, 9));
}

}  // namespace
}  // namespace od
