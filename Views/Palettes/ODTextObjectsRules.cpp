/*
 * Plain index arithmetic on the numbers passed in; no list is touched, so the caller carries out
 * the move itself.
 */
#include "Views/Palettes/ODTextObjectsRules.h"

namespace od {

ODTextObjectsButtons textObjectsButtons(bool deletingEnabled, bool flatteningEnabled, std::int64_t selectedRow,
                                        bool selectedVisible, std::int64_t textCount) {
  const bool selected = selectedRow >= 0 && selectedRow < textCount;
  return {deletingEnabled && selected, flatteningEnabled && selected && selectedVisible,
          flatteningEnabled && textCount > 0};
}

std::optional<ODTextDrag> textDragAboveRow(std::int64_t from, std::int64_t aboveRow, std::int64_t textCount) {
  // A drop goes between rows: above any row or below the last one (row == count).
  if (from < 0 || from >= textCount || aboveRow < 0 || aboveRow > textCount) return std::nullopt;
  if (from == aboveRow || from == aboveRow - 1) return std::nullopt;
  const std::int64_t to = from < aboveRow ? aboveRow - 1 : aboveRow;
  // Row 1 above row 4 lands at 3, undone by row 3 above row 1; row 3 above row 1 lands at 1,
  // undone by row 1 above row 4.
  return ODTextDrag{from, aboveRow, to, to, to < from ? from + 1 : from};
}

}  // namespace od
