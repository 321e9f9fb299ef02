/*
 * Answers questions about a layer list from plain values: the layer count, visibility flags and
 * lists of row indexes. Nothing is stored between calls. For a drag, encodeLayerDrag writes the
 * rows as text, and decodeLayerDrag checks them against the layer count it is given, returning
 * them in the ascending form that layerDropTargets demands.
 */
#include "Views/Palettes/ODLayerArrayRules.h"

#include <algorithm>
#include <charconv>

namespace od {

namespace {

// An index past the visibility list counts as hidden.
bool layerRowVisible(const std::vector<bool>& visible, std::size_t i) { return i < visible.size() && visible[i]; }

// Strictly ascending, so duplicates fail too. An empty list passes; callers test for that
// themselves.
bool layerRowsAscendingWithin(const ODLayerRows& rows, std::size_t count) {
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (rows[k] >= count || (k > 0 && rows[k] <= rows[k - 1])) return false;
  return true;
}

}  // namespace

bool layerCanRemove(std::size_t layerCount, const ODLayerRows& selection) {
  return !selection.empty() && selection.size() < layerCount;
}

bool layerCanMerge(const std::vector<bool>& visible, const ODLayerRows& selection) {
  if (selection.size() < 2) return false;
  for (const std::size_t i : selection)
    if (layerRowVisible(visible, i)) return true;
  return false;
}

bool layerCanMergeDown(const std::vector<bool>& visible, const ODLayerRows& selection) {
  if (selection.size() != 1) return false;
  const std::size_t i = selection.front();
  // The bound on i + 1 covers i as well and rules out the bottom layer.
  return i + 1 < visible.size() && visible[i] && visible[i + 1];
}

bool layerCanMergeVisible(const std::vector<bool>& visible, const ODLayerRows& selection) {
  if (selection.empty() || !layerRowVisible(visible, selection.front())) return false;
  std::size_t shown = 0;
  for (const bool v : visible) shown += v ? 1 : 0;
  return shown >= 2;
}

bool layerCanMergeAll(std::size_t layerCount) { return layerCount > 1; }
bool layerCanExport(std::size_t layerCount) { return layerCount > 1; }

ODLayerRows layerTargetRows(long clickedRow, const ODLayerRows& selection) {
  // Negative means no clicked row; it must be caught before the cast, which would turn it into a
  // huge index.
  if (clickedRow < 0) return selection;
  const auto row = static_cast<std::size_t>(clickedRow);
  for (const std::size_t i : selection)
    if (i == row) return selection;
  return {row};
}

std::optional<ODLayerRows> layerDropTargets(const ODLayerRows& dragged, long row, std::size_t layerCount) {
  if (dragged.empty() || !layerRowsAscendingWithin(dragged, layerCount)) return std::nullopt;
  const std::size_t at = row < 0 ? 0 : std::min(static_cast<std::size_t>(row), layerCount);
  std::size_t above = 0;
  // Targets are indexes in the list after the dragged rows are taken out. Dragging {0, 4} to row 3
  // has one row above, so the block starts at 2 and gives {2, 3}.
  for (const std::size_t i : dragged) above += i < at ? 1 : 0;
  ODLayerRows targets;
  for (std::size_t k = 0; k < dragged.size(); ++k) targets.push_back(at - above + k);
  // Rows {1, 2, 3} dropped at any row from 1 to 4 land on themselves.
  if (targets == dragged) return std::nullopt;
  return targets;
}

// The token must contain no space, since decoding ends it at the first one.
std::string encodeLayerDrag(std::string_view sourceToken, const ODLayerRows& rows) {
  std::string text(sourceToken);
  for (const std::size_t i : rows) text += ' ' + std::to_string(i);
  return text;
}

std::optional<ODLayerDrag> decodeLayerDrag(std::string_view payload, std::size_t layerCount) {
  // A payload longer than the rows of any list could need is not ours.
  if (payload.size() > 64 + 21 * layerCount) return std::nullopt;
  ODLayerDrag drag;
  const std::size_t space = payload.find(' ');
  if (space == 0 || space == std::string_view::npos) return std::nullopt;
  drag.sourceToken = std::string(payload.substr(0, space));
  // The leading space is kept, so each pass takes exactly one space and one number. A doubled or
  // trailing space is therefore refused.
  std::string_view rest = payload.substr(space);
  while (!rest.empty()) {
    if (rest.front() != ' ' || rest.size() < 2) return std::nullopt;
    rest.remove_prefix(1);
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // Catches signs, letters and numbers too large for the type. In "1,2" the 1 is read, and the
    // comma fails the space test of the next pass.
    if (error != std::errc() || end == rest.data()) return std::nullopt;
    drag.rows.push_back(value);
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  }
  if (drag.rows.empty() || !layerRowsAscendingWithin(drag.rows, layerCount)) return std::nullopt;
  return drag;
}

}  // namespace od
