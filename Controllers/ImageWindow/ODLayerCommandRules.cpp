/*
 * Works out where selected layers land when they are reordered or dragged, which merge a selection
 * allows, and how a layer menu item looks. All functions are free of state: they read index lists
 * and visibility flags and return new values. validateLayerAction takes the state from
 * layerActionState and asks layerActionReason for an explanation only when the item is disabled.
 * The forward and backward targets serve the menu too: an item that would leave the selection
 * where it is gets disabled.
 */
#include "Controllers/ImageWindow/ODLayerCommandRules.h"

#include <optional>

#include "Views/Palettes/ODLayerArrayRules.h"

namespace od {

// Walks from the front, so the selection must be ascending. {0, 1, 3} gives {0, 1, 2}: 0 cannot
// move, 1 is blocked by it, and 3 moves into the free place 2.
ODLayerIndexes bringForwardTargets(const ODLayerIndexes& selected) {
  ODLayerIndexes targets;
  std::optional<std::size_t> previous;
  for (const std::size_t a : selected) {
    // The test for 0 comes first because a - 1 would wrap around in an unsigned index.
    const std::size_t t = a == 0 ? 0 : (!previous || *previous + 1 < a) ? a - 1 : a;
    targets.push_back(t);
    // Keeps the target, not the old index, so that a block moves as one: for {1, 2}, 1 goes to 0
    // and 2 then finds place 1 free.
    previous = t;
  }
  return targets;
}

// Mirror of bringForwardTargets, walked from the back: with 5 layers {0, 1, 3} gives 3 to 4, 1 to
// 2 and 0 to 1. The list is sized beforehand and filled from its end, so it stays ascending and
// matches the selection place by place.
ODLayerIndexes sendBackwardTargets(const ODLayerIndexes& selected, std::size_t layerCount) {
  ODLayerIndexes targets(selected.size());
  std::optional<std::size_t> previous;
  // The test runs before the decrement, so the unsigned k stops after 0 and an empty selection
  // never enters the loop.
  for (std::size_t k = selected.size(); k-- > 0;) {
    const std::size_t c = selected[k];
    const std::size_t t = c + 1 >= layerCount ? c : (!previous || c + 1 < *previous) ? c + 1 : c;
    targets[k] = t;
    previous = t;
  }
  return targets;
}

ODLayerIndexes bringToFrontTargets(std::size_t selectedCount) {
  ODLayerIndexes targets;
  for (std::size_t i = 0; i < selectedCount; ++i) targets.push_back(i);
  return targets;
}

ODLayerIndexes sendToBackTargets(std::size_t selectedCount, std::size_t layerCount) {
  ODLayerIndexes targets;
  // Without this check the unsigned subtraction below would wrap; more selected layers than layers
  // gives an empty list.
  if (selectedCount > layerCount) return targets;
  for (std::size_t i = layerCount - selectedCount; i < layerCount; ++i) targets.push_back(i);
  return targets;
}

// The row counts places while the selected layers are still in the list. Those above it leave
// gaps, so {1, 2} dropped on row 5 starts at 5 - 2 = 3 and gives {3, 4}. With distinct indexes at
// most row of them lie above it, so the subtraction cannot wrap. The row is not checked against
// the layer count.
ODLayerIndexes dragTargets(const ODLayerIndexes& selected, std::size_t row) {
  std::size_t above = 0;
  for (const std::size_t i : selected)
    if (i < row) ++above;
  ODLayerIndexes targets;
  for (std::size_t i = 0; i < selected.size(); ++i) targets.push_back(row - above + i);
  return targets;
}

ODLayerMerge layerMergeForSelection(const ODLayerIndexes& selected, const std::vector<bool>& visible) {
  if (selected.size() > 1) return ODLayerMerge::selected;
  if (selected.size() == 1) {
    const std::size_t i = selected.front();
    // The size test comes first: it rules out the last layer, which has none behind it, and keeps
    // both reads inside the list.
    if (i + 1 < visible.size() && visible[i] && visible[i + 1]) return ODLayerMerge::down;
  }
  return ODLayerMerge::none;
}

ODLayerIndexes visibleLayerIndexes(const std::vector<bool>& visible) {
  ODLayerIndexes indexes;
  for (std::size_t i = 0; i < visible.size(); ++i)
    if (visible[i]) indexes.push_back(i);
  return indexes;
}

bool allSelectedLayersAreVisible(const ODLayerIndexes& selected, const std::vector<bool>& visible) {
  // An index past the end of the list counts as not visible.
  for (const std::size_t i : selected)
    if (i >= visible.size() || !visible[i]) return false;
  return true;
}

namespace {

struct LayerState {
  bool enabled = true;
  std::string title;
};

// An open alpha channel window (hasMaster) disables every action named here, while an action not
// named stays enabled. An empty title leaves the item's own title in place.
LayerState layerActionState(const ODLayerFacts& f, std::string_view action) {
  const bool free = !f.hasMaster;
  const std::size_t count = f.visible.size(), chosen = f.selected.size();
  const bool several = chosen >= 2;
  if (action == "insertNewLayer:") return {free, {}};
  if (action == "makeNewLayerFromSelection:") return {free && f.hasSelectionRegion, {}};
  if (action == "deleteLayers:")
    // The last layer stays: a selection covering every layer cannot be deleted.
    return {free && layerCanRemove(count, f.selected), several ? "Delete Layers" : "Delete Layer"};
  if (action == "duplicateLayers:") return {free && chosen > 0, several ? "Duplicate Layers" : "Duplicate Layer"};
  if (action == "hideShowLayers:") {
    // Hides only if the whole selection shows; a mixed selection is shown first.
    const bool hide = allSelectedLayersAreVisible(f.selected, f.visible);
    return {free && f.useLayers && chosen > 0,
            hide ? (several ? "Hide Layers" : "Hide Layer") : (several ? "Show Layers" : "Show Layer")};
  }
  if (action == "mergeLayers:") {
    // Several layers merge while one of them shows; one layer merges down onto a shown one.
    const bool down = layerCanMergeDown(f.visible, f.selected);
    return {free && (down || layerCanMerge(f.visible, f.selected)), down ? "Merge Down" : "Merge Layers"};
  }
  if (action == "mergeVisibleLayers:") return {free && layerCanMergeVisible(f.visible, f.selected), {}};
  if (action == "mergeAllLayers:") return {free && layerCanMergeAll(count), {}};
  if (action == "exportAllLayersAsPNGs:") return {free && layerCanExport(count), {}};
  // One test serves both items: the forward targets equal the selection only when it already fills
  // 0 to n - 1, which is also where bringing to the front would put it.
  if (action == "bringLayersToFront:" || action == "bringLayersForward:")
    return {free && chosen > 0 && bringForwardTargets(f.selected) != f.selected, {}};
  if (action == "sendLayersToBack:" || action == "sendLayersBackward:")
    return {free && chosen > 0 && sendBackwardTargets(f.selected, count) != f.selected, {}};
  if (action == "cropLayersToCanvas:") return {free, {}};
  return {true, {}};
}

/// Which state of the layers enables a disabled item.
std::string layerActionReason(const ODLayerFacts& f, std::string_view action) {
  // Expects an action that layerActionState has disabled. The order of the tests picks the
  // message: the alpha channel comes first because it blocks the other actions whatever the layers
  // are, and a single layer is named before an empty selection.
  const std::size_t count = f.visible.size();
  if (f.hasMaster) return "Close the window of the picture's alpha channel first";
  if (action == "makeNewLayerFromSelection:") return "Select an area of the picture first";
  if (action == "hideShowLayers:" && !f.useLayers) return "Turn on the picture's layers first";
  const bool byCount = action == "deleteLayers:" || action == "mergeLayers:" || action == "mergeVisibleLayers:" ||
                       action == "mergeAllLayers:" || action == "exportAllLayersAsPNGs:";
  if (byCount && count < 2) return "The picture has only one layer: add a layer first";
  if (f.selected.empty()) return "Select a layer first";
  if (action == "deleteLayers:") return "One layer stays: leave a layer out of the selection";
  if (action == "mergeLayers:" || action == "mergeVisibleLayers:")
    return "Show the layers to merge first (and a shown layer behind one merged down)";
  if (action == "bringLayersToFront:" || action == "bringLayersForward:")
    return "The selected layers are at the front already";
  if (action == "sendLayersToBack:" || action == "sendLayersBackward:")
    return "The selected layers are at the back already";
  return {};
}

}  // namespace

ODLayerItemState validateLayerAction(const ODLayerFacts& f, std::string_view action) {
  LayerState state = layerActionState(f, action);
  // The reason is built only for a disabled item, so an enabled one has an empty why.
  return {state.enabled, std::move(state.title), state.enabled ? std::string() : layerActionReason(f, action)};
}

}  // namespace od
