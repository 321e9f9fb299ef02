// The rules of the text objects palette, without the toolkit: which of its buttons may
// act, and where a dragged row lands with the move that takes it back.
#pragma once

#include <cstdint>
#include <optional>

namespace od {

struct ODTextObjectsButtons {
  bool deleteEnabled = false, flattenEnabled = false, flattenAllEnabled = false;
  bool operator==(const ODTextObjectsButtons&) const = default;
};
/// selectedRow -1 for none; selectedVisible whether the selected text shows (a hidden
/// text is not flattened alone).
ODTextObjectsButtons textObjectsButtons(bool deletingEnabled, bool flatteningEnabled, std::int64_t selectedRow,
                                        bool selectedVisible, std::int64_t textCount);

/// One text dragged from row `from` and dropped above row `row`: its new index, and the
/// drag that undoes it (from the new index, above the row that brings it back).
struct ODTextDrag {
  std::int64_t from = 0, aboveRow = 0;  // the drag itself
  std::int64_t to = 0;                  // the text's index after it
  std::int64_t undoFrom = 0, undoAboveRow = 0;
  bool operator==(const ODTextDrag&) const = default;
};
/// The drag's outcome; none when the text would stay where it is (dropped above its own
/// row or the next one) or either row is outside the list (the rows come from a drag
/// that may not be this list's own).
std::optional<ODTextDrag> textDragAboveRow(std::int64_t from, std::int64_t aboveRow, std::int64_t textCount);

}  // namespace od
