#include "Browser/Views/ODDropViewRules.h"

#include <algorithm>
#include <cmath>

#include "Browser/Views/ODBrowserDragDropRules.h"

namespace od::ODDropViewRules {

Frame frameFor(std::int64_t count, double visibleWidth, double visibleHeight, double scrollerWidth,
               bool scrollerShown) {
  const double n = double(std::max<std::int64_t>(count, 0));
  const double h = visibleHeight + (scrollerShown ? scrollerWidth : 0);
  if (visibleWidth >= n * h) return {h, h, visibleWidth, h, false};
  const double h2 = h - scrollerWidth;
  if (visibleWidth > n * h2) return {visibleWidth / n, h, visibleWidth, h, false};
  return {h2, h2, n * h2, h2, true};
}

std::int64_t gapIndex(double x, double cellWidth, double spacing, std::int64_t count) {
  const double pitch = cellWidth + spacing;
  if (pitch <= 0 || !std::isfinite(x)) return std::max<std::int64_t>(count, 0);
  const double column = std::trunc((x - spacing + 0.5 * cellWidth) / pitch);
  if (column <= 0) return 0;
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
