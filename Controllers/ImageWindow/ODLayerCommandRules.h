// The layer commands' rules without a toolkit: where a reorder puts the selected layers,
// which merge a selection allows, and the state of the layer menu items. Index 0 is the
// front-most layer, the last index the background; index lists are ascending.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace od {

using ODLayerIndexes = std::vector<std::size_t>;

/// Each selected layer one place toward the front, unless index 0 or blocked by the
/// layer moved just before it.
ODLayerIndexes bringForwardTargets(const ODLayerIndexes& selected);
/// Each selected layer one place toward the back, unless the last or blocked.
ODLayerIndexes sendBackwardTargets(const ODLayerIndexes& selected, std::size_t layerCount);
ODLayerIndexes bringToFrontTargets(std::size_t selectedCount);
ODLayerIndexes sendToBackTargets(std::size_t selectedCount, std::size_t layerCount);
/// A dragged block dropped on a row of the layer list: it starts at the row less the
/// selected layers above the row.
ODLayerIndexes dragTargets(const ODLayerIndexes& selected, std::size_t row);

enum class ODLayerMerge { none, down, selected };
/// Merge down for one selected layer with a layer behind it, both visible; the selected
/// layers merged for several; otherwise none.
ODLayerMerge layerMergeForSelection(const ODLayerIndexes& selected, const std::vector<bool>& visible);
/// The indexes of the visible layers.
ODLayerIndexes visibleLayerIndexes(const std::vector<bool>& visible);
/// Whether all the selected layers are visible (an empty selection counts as all).
bool allSelectedLayersAreVisible(const ODLayerIndexes& selected, const std::vector<bool>& visible);

/// What the layer menu's items depend on.
struct ODLayerFacts {
  std::vector<bool> visible;  ///< per layer, front first
  ODLayerIndexes selected;
  bool hasMaster = false;
  bool hasSelectionRegion = false;
  bool useLayers = true;
};
struct ODLayerItemState {
  bool enabled = true;
  std::string title;  ///< empty: the item keeps its title
  std::string why;    ///< for a disabled item, the state of the layers that enables it
};
/// The state of the item with the action.
ODLayerItemState validateLayerAction(const ODLayerFacts& facts, std::string_view action);

}  // namespace od
