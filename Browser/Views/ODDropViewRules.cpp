/*
 * Works out, from plain numbers and flags, how a one-row strip is laid out, which gap a pointer
 * means and how a drag ends. The functions keep no state and do not call one another.
 */
#include "Browser/Views/ODDropViewRules.h"

#include <algorithm>
#include <cmath>

#include "Browser/Views/ODBrowserDragDropRules.h"

namespace od::ODDropViewRules {

Frame frameFor(std::int64_t count, double visibleWidth, double visibleHeight, double scrollerWidth,
               bool scrollerShown, double gridCellWidth, double gridCellHeight) {
  const double n = double(std::max<std::int64_t>(count, 0));
  // A shown scroller has already been taken out of the visible height. Adding it back (185 + 15 =
  // 200) gives the same answer whether or not it is shown, so the layout does not flip between the
  // two.
  const double h = visibleHeight + (scrollerShown ? scrollerWidth : 0);
  // Written as a negation so that NaN is caught along with zero and negative sizes.
  if (!(gridCellWidth > 0) || !(gridCellHeight > 0)) return {0, 0, visibleWidth, h, false};
  const auto fitted = [&](double height) {
    const double scale = std::min(1.0, std::max(height, 0.0) / gridCellHeight);
    return std::pair{gridCellWidth * scale, gridCellHeight * scale};
  };
  if (const auto [w, ch] = fitted(h); n * w <= visibleWidth) return {w, ch, visibleWidth, h, false};
  // Twelve cells of 120 x 150 in 600 x 75 are 60 wide at first, 720 in all; beside a scroller of
  // 15 they shrink to 48, and 576 fits.
  const double h2 = h - scrollerWidth;
  const auto [w, ch] = fitted(h2);
  // Cells fitted beside a scroller that then fit without it stay so: showing the
  // scroller would only shrink them to the same size.
  if (n * w <= visibleWidth) return {w, ch, visibleWidth, h, false};
  return {w, ch, n * w, h2, true};
}

std::int64_t gapIndex(double x, double cellWidth, double spacing, std::int64_t count) {
  const double pitch = cellWidth + spacing;
  if (pitch <= 0 || !std::isfinite(x)) return std::max<std::int64_t>(count, 0);
  const double column = std::trunc((x - spacing + 0.5 * cellWidth) / pitch);
  if (column <= 0) return 0;
  // Compared as doubles first, because converting a value too large for the integer type is
  // undefined.
  return column < double(count) ? std::int64_t(column) : std::max<std::int64_t>(count, 0);
}

std::uint32_t dragOperation(std::uint32_t sourceMask, bool hasContent, bool local) {
  if (!hasContent) return kODDragOperationNone;
  if (sourceMask & kODDragOperationMove) {
    if (local) return kODDragOperationMove;
    return sourceMask & kODDragOperationCopy ? kODDragOperationCopy : kODDragOperationNone;
  }
  if (sourceMask & kODDragOperationCopy) return local ? kODDragOperationNone : kODDragOperationCopy;
  return kODDragOperationNone;
}

bool removesDraggedEntries(std::uint32_t operation, bool endedOutsideEveryWindow) {
  return (operation & kODDragOperationDelete) || endedOutsideEveryWindow;
}

}  // namespace od::ODDropViewRules
