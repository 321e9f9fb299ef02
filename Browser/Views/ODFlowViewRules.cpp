/*
 * Answers the cover flow's arithmetic from the arguments alone, with no shared state. One pair
 * works together: moveSelection clamps the target and picks the kind of move, and for a jump
 * jumpStart then gives the item the glide begins at.
 */
#include "Browser/Views/ODFlowViewRules.h"

#include <algorithm>
#include <cmath>

namespace od::ODFlowViewRules {

// An 800 x 500 view with margin 32 gives min(600, 436) = 436; a view lower than its two margins
// gives 0 instead of a negative side.
QSizeF iconSize(QSizeF view, double bottomMargin) {
  const double side = std::max(0.0, std::trunc(std::min(0.75 * view.width(), view.height() - 2 * bottomMargin)));
  return {side, side};
}

std::int64_t wheelStep(double dx, double dy) {
  const double cx = std::ceil(std::abs(dx)), cy = std::ceil(std::abs(dy));
  // Capped so that a hostile delta cannot overflow; the scroller clamps anyway.
  constexpr double cap = 1e12;
  // Equal axes go by dy. The ceil makes 0.2 a whole step, while a delta of zero stays 0.
  if (cx > cy) return std::int64_t(std::min(cx, cap)) * (dx < 0 ? 1 : -1);
  return std::int64_t(std::min(cy, cap)) * (dy < 0 ? 1 : -1);
}

ReloadSelection reloadSelection(const std::vector<bool>& marked) {
  ReloadSelection result;
  bool found = false;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (!marked[i]) continue;
    if (!found) {
      result.selected = std::int64_t(i);
      found = true;
    } else {
      result.unmark.push_back(std::int64_t(i));
    }
  }
  return result;
}

MovePlan moveSelection(std::int64_t old, std::int64_t delta, std::int64_t count, std::int64_t pageSize) {
  // With no items count - 1 is -1, and the outer max still answers 0.
  const std::int64_t target = std::max<std::int64_t>(0, std::min(old + delta, count - 1));
  if (std::llabs(target - old) > pageSize) return {Move::jump, target};
  if (target == old) return {Move::none, target};
  return {Move::glide, target};
}

std::int64_t jumpStart(std::int64_t old, std::int64_t target, std::int64_t rangeLength) {
  const double quarter = 0.25 * double(rangeLength);
  // With a range of 20, a move from 0 to 100 starts at 95 and one from 200 at 105.
  if (old < target) return std::int64_t(std::trunc(double(target) - quarter));
  return std::int64_t(std::ceil(double(target) + quarter));
}

std::vector<std::int64_t> previewOrder(std::int64_t selected, ODFlowRange range) {
  std::vector<std::int64_t> order;
  const auto inside = [&range](std::int64_t i) { return i >= range.location && i < range.end(); };
  if (inside(selected)) order.push_back(selected);
  for (std::int64_t step = 1;; ++step) {
    // Item 5 in the range 3 to 7 gives 5, 6, 4, 7, 3. A selection outside the range is left out,
    // but the walk goes on from it until both sides have passed the range.
    const bool right = inside(selected + step), left = inside(selected - step);
    if (!right && !left && (selected + step >= range.end()) && (selected - step < range.location)) break;
    if (right) order.push_back(selected + step);
    if (left) order.push_back(selected - step);
    if (step > range.length + std::llabs(selected - range.location) + 1) break;
  }
  return order;
}

}  // namespace od::ODFlowViewRules
