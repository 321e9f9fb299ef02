#include "Views/Palettes/ODTextObjectsRules.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace od {
namespace {

TEST(TextObjectsRules, ButtonsFollowTheFlagsTheSelectionAndItsVisibility) {
  struct Case {
    bool deleting, flattening;
    std::int64_t row;
    bool visible;
    std::int64_t count;
    ODTextObjectsButtons buttons;
  } cases[] = {
      {true, true, -1, true, 3, {false, false, true}},   // nothing selected
      {true, true, 1, true, 3, {true, true, true}},
      {true, true, 1, false, 3, {true, false, true}},    // a hidden text is not flattened alone
      {false, false, 1, true, 3, {false, false, false}},  // while a text is edited
      {true, false, 0, true, 1, {true, false, false}},
      {true, true, -1, true, 0, {false, false, false}},
      {true, true, 5, true, 3, {false, false, true}},    // a stale row selects nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(textObjectsButtons(c.deleting, c.flattening, c.row, c.visible, c.count), c.buttons) << c.row;
}

std::vector<int> dragged(std::vector<int> list, std::int64_t from, std::int64_t to) {
  const int moved = list[std::size_t(from)];
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, moved);
  return list;
}

TEST(TextObjectsRules, ADraggedRowLandsAboveTheDropRowAndItsUndoPutsItBack) {
  // Row 3 dropped above row 1 lands at index 1; undone it is at index 3 again.
  auto drag = textDragAboveRow(3, 1, 5);
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->to, 1);
  auto undo = textDragAboveRow(drag->undoFrom, drag->undoAboveRow, 5);
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->to, 3);
  // Above its own row or the next one nothing moves; rows outside the list are refused.
  EXPECT_FALSE(textDragAboveRow(3, 3, 5));
  EXPECT_FALSE(textDragAboveRow(3, 4, 5));
  EXPECT_FALSE(textDragAboveRow(5, 1, 5));
  EXPECT_FALSE(textDragAboveRow(-1, 1, 5));
  EXPECT_FALSE(textDragAboveRow(1, 6, 5));
  // Every drag of a five-text list is undone by the drag it names.
  std::vector<int> list(5);
  std::iota(list.begin(), list.end(), 0);
  for (std::int64_t f = 0; f < 5; ++f)
    for (std::int64_t r = 0; r <= 5; ++r) {
      auto d = textDragAboveRow(f, r, 5);
      if (!d) continue;
      const auto after = dragged(list, d->from, d->to);
      auto back = textDragAboveRow(d->undoFrom, d->undoAboveRow, 5);
      ASSERT_TRUE(back) << f << " " << r;
      EXPECT_EQ(dragged(after, back->from, back->to), list) << f << " " << r;
    }
}

}  // namespace
}  // namespace od
