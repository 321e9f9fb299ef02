/*
 * Maps a bit depth to grid and table sizes and holds indexes and tolerances to their ranges. The
 * grid knows only depths 1, 2, 4 and 8, while the table size covers each depth from 1 to 8.
 */
#include "Effects/Dialogs/States/ODPaletteChoiceRules.h"

#include <algorithm>

namespace od {

int ODPaletteChoiceRules::numberOfElements(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: return 2;
    case 2: return 4;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

int ODPaletteChoiceRules::numberOfRows(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
    case 2: return 1;
    case 4: return 2;
    case 8: return 8;
    default: return 0;
  }
}

int ODPaletteChoiceRules::tableSize(int bitsPerPixel) {
  // The depth check also keeps the shift count in range.
  return isPaletteDisplay(bitsPerPixel) ? 1 << bitsPerPixel : 0;
}

std::int64_t ODPaletteChoiceRules::clampIndex(std::int64_t index, int bitsPerPixel) {
  const int size = tableSize(bitsPerPixel);
  // Without a table the upper bound would be -1, below the lower one, which std::clamp does not
  // allow.
  return size == 0 ? 0 : std::clamp<std::int64_t>(index, 0, size - 1);
}

std::int64_t ODPaletteChoiceRules::clampTolerance(std::int64_t tolerance) {
  return std::clamp<std::int64_t>(tolerance, 0, 255);
}

std::string ODPaletteChoiceRules::indexText(std::int64_t index, int bitsPerPixel) {
  return isPaletteDisplay(bitsPerPixel) ? "Index: " + std::to_string(index) : std::string();
}

}  // namespace od
