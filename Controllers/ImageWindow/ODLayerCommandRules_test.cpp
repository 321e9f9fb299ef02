/*
 * Checks the layer rules through tables of cases, each compared with the expected targets or menu
 * state and named in the failure message. The first test covers reorder and drag targets, the
 * second the merge choice and the enabled state and title of menu items.
 */
#include <gtest/gtest.h>

#include "Controllers/ImageWindow/ODLayerCommandRules.h"

namespace od {
namespace {

using I = ODLayerIndexes;

// Each selection is moved both ways, so one row shows a block that is stopped in one direction and
// free in the other.
TEST(LayerCommandRules, ReorderTargets) {
  struct Case {
    const char* name;
    I selected;
    std::size_t count;
    I forward, backward;
  };
  const Case cases[] = {
      {"a block behind a gap", {0, 1, 3}, 5, {0, 1, 2}, {1, 2, 4}},
      {"the first two: forward blocked", {0, 1}, 4, {0, 1}, {1, 2}},
      {"the last two: backward blocked", {2, 3}, 4, {1, 2}, {2, 3}},
      {"one in the middle", {2}, 4, {1}, {3}},
      {"spread out", {1, 3}, 5, {0, 2}, {2, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bringForwardTargets(c.selected), c.forward) << c.name;
    EXPECT_EQ(sendBackwardTargets(c.selected, c.count), c.backward) << c.name;
  }
  EXPECT_EQ(bringToFrontTargets(2), (I{0, 1}));
  EXPECT_EQ(sendToBackTargets(2, 5), (I{3, 4}));
  // Six selected layers out of five cannot be placed, so the list is empty.
  EXPECT_EQ(sendToBackTargets(6, 5), I{});
  // Dropped back onto its own place the block stays; below the row it moves up.
  EXPECT_EQ(dragTargets({1, 2}, 1), (I{1, 2}));
  // Both layers lie above row 3, so the block starts at 3 - 2 = 1, its old place.
  EXPECT_EQ(dragTargets({1, 2}, 3), (I{1, 2}));
  // Row 5 less the two layers above it starts the block at 3.
  EXPECT_EQ(dragTargets({1, 2}, 5), (I{3, 4}));
  EXPECT_EQ(dragTargets({3}, 0), (I{0}));
}

TEST(LayerCommandRules, MergesAndMenuStates) {
  // The selected layer 1 and layer 2 behind it both show.
  EXPECT_EQ(layerMergeForSelection({1}, {true, true, true}), ODLayerMerge::down);
  EXPECT_EQ(layerMergeForSelection({1}, {true, true, false}), ODLayerMerge::none);  // hidden behind
  EXPECT_EQ(layerMergeForSelection({2}, {true, true, true}), ODLayerMerge::none);   // the background
  // Several selected layers give a merge of the selection without a look at their visibility.
  EXPECT_EQ(layerMergeForSelection({0, 2}, {true, false, true}), ODLayerMerge::selected);

  // Only the visibility and the selection are given; the other facts keep their defaults: no
  // master, no selected area, layers in use. The middle layer, the selected one, is hidden.
  const ODLayerFacts three{{true, false, true}, {1}};
  struct Case {
    const char* name;
    ODLayerFacts facts;
    const char* action;
    bool enabled;
    std::string title;
  };
  ODLayerFacts all = three;
  all.selected = {0, 1, 2};
  ODLayerFacts child = three;
  // The same layers with a master, so what is disabled in these rows is disabled by that alone.
  child.hasMaster = true;
  ODLayerFacts oneVisible{{true, false}, {0}};
  const Case cases[] = {
      {"delete one", three, "deleteLayers:", true, "Delete Layer"},
      {"delete every layer", all, "deleteLayers:", false, "Delete Layers"},
      {"mixed selection shows", all, "hideShowLayers:", true, "Show Layers"},
      {"one hidden shows", three, "hideShowLayers:", true, "Show Layer"},
      {"merge down onto a visible layer needs the selected one visible", three, "mergeLayers:", false,
       "Merge Layers"},
      {"merge visible with two visible", ODLayerFacts{{true, false, true}, {0}}, "mergeVisibleLayers:", true, ""},
      {"merge visible from a hidden first layer", three, "mergeVisibleLayers:", false, ""},
      {"merge visible with one visible", oneVisible, "mergeVisibleLayers:", false, ""},
      {"merge all", oneVisible, "mergeAllLayers:", true, ""},
      {"child document", child, "insertNewLayer:", false, ""},
      {"child document duplicate", child, "duplicateLayers:", false, "Duplicate Layer"},
      {"bring forward the front block", ODLayerFacts{{true, true, true}, {0, 1}}, "bringLayersForward:", false, ""},
      {"send back the back layer", ODLayerFacts{{true, true}, {1}}, "sendLayersBackward:", false, ""},
      {"new layer from no selection", three, "makeNewLayerFromSelection:", false, ""},
  };
  for (const Case& c : cases) {
    const ODLayerItemState s = validateLayerAction(c.facts, c.action);
    EXPECT_EQ(s.enabled, c.enabled) << c.name;
    // Titles are compared for disabled items as well, since validateLayerAction fills them in
    // either way. The reason text is not compared.
    EXPECT_EQ(s.title, c.title) << c.name;
  }
}

}  // namespace
}  // namespace od
