// The layer list's rules without a toolkit: which layer commands a selection allows, the
// rows a palette command applies to, where a dragged block of rows lands, and the drag's
// payload. Index 0 is the top-most layer, the last index the bottom one; index lists are
// ascending.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace od {

using ODLayerRows = std::vector<std::size_t>;

/// One layer always remains: a selection, not empty, of fewer layers than there are.
bool layerCanRemove(std::size_t layerCount, const ODLayerRows& selection);
/// More than one layer selected, at least one of them visible.
bool layerCanMerge(const std::vector<bool>& visible, const ODLayerRows& selection);
/// One layer selected with a layer below it, both visible.
bool layerCanMergeDown(const std::vector<bool>& visible, const ODLayerRows& selection);
/// At least two layers visible and the first selected one among them.
bool layerCanMergeVisible(const std::vector<bool>& visible, const ODLayerRows& selection);
/// More than one layer.
bool layerCanMergeAll(std::size_t layerCount);
bool layerCanExport(std::size_t layerCount);

/// The rows a command applies to: the selection, unless the command comes from a click
/// (a context menu) on a row outside it, which then is the only target.
ODLayerRows layerTargetRows(long clickedRow, const ODLayerRows& selection);

/// Where the dragged rows go when dropped between rows, before row (0 the top, the row
/// count below the last): one block, in their order, starting at the row less the
/// dragged rows above it. None when the block would stay where it is, when a dragged
/// row is past the list, or when the rows are not ascending and distinct.
std::optional<ODLayerRows> layerDropTargets(const ODLayerRows& dragged, long row, std::size_t layerCount);

/// The private drag type of the layer rows, accepted only from the table that started
/// the drag.
inline constexpr const char* kLayerIndexesMimeType = "application/x-od-layer-indexes";
/// The payload: the dragging table's token and the rows, as text.
std::string encodeLayerDrag(std::string_view sourceToken, const ODLayerRows& rows);
struct ODLayerDrag {
  std::string sourceToken;
  ODLayerRows rows;
};
/// Reads a payload of encodeLayerDrag; none for anything else (wrong shape, rows not
/// ascending or past layerCount, too long).
std::optional<ODLayerDrag> decodeLayerDrag(std::string_view payload, std::size_t layerCount);

}  // namespace od
