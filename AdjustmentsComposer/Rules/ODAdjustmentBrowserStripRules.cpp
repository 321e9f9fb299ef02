/*
 * Works out the strip's zoom, width, arrow targets and scroll position in functions that share no
 * state, with fallbacks for non-finite sizes and stale selections.
 */
#include "AdjustmentsComposer/Rules/ODAdjustmentBrowserStripRules.h"

#include <cmath>

namespace od::ODAdjustmentBrowserStripRules {

double zoomFactor(double imageHeightForCell, double defaultIconHeight) {
  const double divisor = defaultIconHeight + 4;
  // Written as a negation so that a NaN divisor is caught too.
  if (!(divisor > 0) || !std::isfinite(imageHeightForCell) || imageHeightForCell < 0) return 0;
  return imageHeightForCell / divisor;
}

double frameWidth(double cellWidth, std::int64_t items, double superviewWidth) {
  // Three cells of 33.3 need 99.9, rounded up to 100 so the last one is not cut.
  const double needed = std::ceil(cellWidth * double(columnsCount(items)));
  return std::isfinite(needed) && needed > superviewWidth ? needed : superviewWidth;
}

std::optional<std::int64_t> moveRightTarget(std::optional<std::int64_t> lastSelected, std::int64_t items) {
  if (items <= 0) return std::nullopt;
  if (!lastSelected || *lastSelected < 0 || *lastSelected >= items) return 0;
  return *lastSelected + 1 < items ? *lastSelected + 1 : 0;
}

std::optional<std::int64_t> moveLeftTarget(std::optional<std::int64_t> firstSelected, std::int64_t items) {
  if (items <= 0) return std::nullopt;
  // A stale index starts over instead of wrapping: with 5 items, 9 gives 0, while 0 gives 4.
  if (!firstSelected || *firstSelected < 0 || *firstSelected >= items) return 0;
  return *firstSelected > 0 ? *firstSelected - 1 : items - 1;
}

double scrolledX(double visibleX, double deltaX, double deltaY, double deltaZ, double lineScroll) {
  const double moved = visibleX - (deltaX + deltaY + deltaZ) * lineScroll;
  return std::isfinite(moved) ? moved : visibleX;
}

}  // namespace od::ODAdjustmentBrowserStripRules
