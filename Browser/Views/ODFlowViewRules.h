// The cover flow view's arithmetic, free of widgets: the pictures' size for a stage,
// the wheel's steps, which item a reload selects, how a move goes (none, a glide item by
// item, or a jump that glides only its last quarter) and the order of preview requests.
#pragma once

#include <QSizeF>

#include <cstdint>
#include <vector>

#include "Browser/Views/ODCoverFlowLayout.h"

namespace od {

namespace ODFlowViewRules {

inline constexpr double kBottomMargin = 32;

/// Square pictures: the smaller of 0.75 x width and height - 2 x margin, in whole points.
QSizeF iconSize(QSizeF view, double bottomMargin = kBottomMargin);
/// Items a wheel event moves: the larger axis, at least one item per event; negative
/// deltas move towards the end.
std::int64_t wheelStep(double dx, double dy);
/// The first marked item, else 0; the later marked ones are to be unmarked.
struct ReloadSelection {
  std::int64_t selected = 0;
  std::vector<std::int64_t> unmark;
};
ReloadSelection reloadSelection(const std::vector<bool>& marked);

enum class Move { none, glide, jump };
struct MovePlan {
  Move move = Move::none;
  std::int64_t target = 0;
};
/// A move by delta from old among count items, with the view's page size.
MovePlan moveSelection(std::int64_t old, std::int64_t delta, std::int64_t count, std::int64_t pageSize);
/// The item a jump starts its glide from: a quarter of the widened range short of it.
std::int64_t jumpStart(std::int64_t old, std::int64_t target, std::int64_t rangeLength);
/// The visible items in the order their previews are asked: selected, +1, -1, +2, ...
std::vector<std::int64_t> previewOrder(std::int64_t selected, ODFlowRange range);

}  // namespace ODFlowViewRules

}  // namespace od
