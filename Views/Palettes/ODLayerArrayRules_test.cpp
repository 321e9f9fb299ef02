#include "Views/Palettes/ODLayerArrayRules.h"

#include <gtest/gtest.h>

#include <string>

namespace od {
namespace {

using R = ODLayerRows;
using V = std::vector<bool>;

TEST(LayerArrayRules, CommandsAllowedBySelectionAndVisibility) {
  struct Case {
    const char* name;
    V visible;
    R selection;
    bool remove, merge, down, visibleMerge;
  };
  const Case cases[] = {
      {"one layer: nothing but new", {true}, {0}, false, false, false, false},
      {"every layer selected stays", {true, true}, {0, 1}, false, true, false, true},
      {"two selected, one hidden", {true, false, true}, {0, 1}, true, true, false, true},
      {"two selected, both hidden", {false, false, true}, {0, 1}, true, false, false, false},
      {"the layer below hidden", {true, false, true}, {0}, true, false, false, true},
      {"both visible merge down", {true, true, false}, {0}, true, false, true, true},
      {"the bottom layer has none below", {true, true}, {1}, true, false, false, true},
      {"first selected hidden", {false, true, true}, {0, 2}, true, true, false, false},
      {"nothing selected", {true, true}, {}, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layerCanRemove(c.visible.size(), c.selection), c.remove) << c.name;
    EXPECT_EQ(layerCanMerge(c.visible, c.selection), c.merge) << c.name;
    EXPECT_EQ(layerCanMergeDown(c.visible, c.selection), c.down) << c.name;
    EXPECT_EQ(layerCanMergeVisible(c.visible, c.selection), c.visibleMerge) << c.name;
  }
  EXPECT_FALSE(layerCanMergeAll(1));
  EXPECT_TRUE(layerCanMergeAll(2));
  EXPECT_FALSE(layerCanExport(1));
  EXPECT_TRUE(layerCanExport(3));
}

// A right-clicked row outside the selection is the only target; inside it, or without a
// clicked row, the selection is.
TEST(LayerArrayRules, TargetRows) {
  EXPECT_EQ(layerTargetRows(-1, {1, 2}), (R{1, 2}));
  EXPECT_EQ(layerTargetRows(2, {1, 2}), (R{1, 2}));
  EXPECT_EQ(layerTargetRows(4, {1, 2}), (R{4}));
  EXPECT_EQ(layerTargetRows(0, {}), (R{0}));
}

// The list after moving the rows to their targets, as the layer list does it: the rows
// taken out, then put in at the target indexes in ascending order.
std::string moved(std::string list, const R& from, const R& to) {
  std::string taken;
  for (const std::size_t i : from) taken += list[i];
  for (std::size_t k = from.size(); k-- > 0;) list.erase(from[k], 1);
  for (std::size_t k = 0; k < to.size(); ++k) list.insert(to[k], 1, taken[k]);
  return list;
}

TEST(LayerArrayRules, DropTargetsAndTheirUndo) {
  struct Case {
    R dragged;
    long row;
    std::optional<R> to;
    std::string after;
  };
  const std::string list = "abcdefgh";
  const Case cases[] = {
      {{1, 2, 3}, 6, R{3, 4, 5}, "aefbcdgh"},
      {{1, 2, 3}, 1, std::nullopt, ""},
      {{1, 2, 3}, 2, std::nullopt, ""},
      {{1, 2, 3}, 3, std::nullopt, ""},
      {{1, 2, 3}, 4, std::nullopt, ""},
      {{7}, 0, R{0}, "habcdefg"},   // the bottom layer dragged to the top
      {{0}, 8, R{7}, "bcdefgha"},   // the top one below the last row
      {{0, 4}, 3, R{2, 3}, "bcaedfgh"},  // a block from two places
      {{2}, 99, R{7}, "abdefghc"},  // past the end: below the last row
      {{2}, -5, R{0}, "cabdefgh"},  // before the start: the top
  };
  for (const Case& c : cases) {
    const std::optional<R> to = layerDropTargets(c.dragged, c.row, list.size());
    EXPECT_EQ(to, c.to) << "row " << c.row;
    if (!to) continue;
    const std::string after = moved(list, c.dragged, *to);
    EXPECT_EQ(after, c.after) << "row " << c.row;
    // Undo moves the layers from the targets back to where they were.
    EXPECT_EQ(moved(after, *to, c.dragged), list) << "row " << c.row;
  }
  EXPECT_FALSE(layerDropTargets({}, 2, 8));
  EXPECT_FALSE(layerDropTargets({3, 1}, 6, 8)) << "not ascending";
  EXPECT_FALSE(layerDropTargets({2, 2}, 6, 8)) << "twice";
  EXPECT_FALSE(layerDropTargets({8}, 0, 8)) << "past the list";
}

// The drag's payload names its table; anything else is refused.
TEST(LayerArrayRules, DragPayload) {
  const std::string payload = encodeLayerDrag("4711-3", {0, 2, 5});
  const auto read = decodeLayerDrag(payload, 6);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->sourceToken, "4711-3");
  EXPECT_EQ(read->rows, (R{0, 2, 5}));
  const char* refused[] = {"", "4711-3", "4711-3 ", " 1 2", "4711-3 1  2", "4711-3 2 1", "4711-3 1 x",
                           "4711-3 -1", "4711-3 6", "4711-3 99999999999999999999999", "4711-3 1,2"};
  for (const char* bad : refused) EXPECT_FALSE(decodeLayerDrag(bad, 6)) << '"' << bad << '"';
  EXPECT_FALSE(decodeLayerDrag(payload, 5)) << "a row past a shorter list";
  EXPECT_FALSE(decodeLayerDrag("t" + std::string(5000, ' ') + "1", 6)) << "too long";
}

}  // namespace
}  // namespace od
