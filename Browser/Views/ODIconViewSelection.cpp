/*
 * Carries the selection rules as plain arithmetic on item indexes and rectangles. A drag runs
 * start, then makeNewSelectionInRect for each band, then end; the two byte arrays live just that
 * long. Each band is worked out from the recorded start state and not from the band before it, so
 * a shrinking band gives items back their old state. The band's geometry comes from bandRect, and
 * bandChangedRects tells what a step changes. The arrow functions keep no state: plain arrows wrap
 * around the grid, shifted ones stop at its ends.
 */
#include "Browser/Views/ODIconViewSelection.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Browser/Views/ODBrowserViewRules.h"

namespace od {

// Drops the arrays of an earlier drag first, so a negative count or a failed allocation leaves the
// object idle and not holding stale state.
bool ODBandSelection::start(std::int64_t count, const IsSelected& isSelected) {
  start_.reset();
  next_.reset();
  size_ = 0;
  if (count < 0) return false;
  const auto n = std::size_t(count);
  // The nothrow form gives null on failure, which the test below turns into false; a plain new
  // would throw instead.
  start_.reset(new (std::nothrow) std::uint8_t[n ? n : 1]);
  next_.reset(new (std::nothrow) std::uint8_t[n ? n : 1]);
  if (!start_ || !next_) {
    start_.reset();
    next_.reset();
    return false;
  }
  size_ = count;
  for (std::int64_t i = 0; i < count; ++i) start_[std::size_t(i)] = next_[std::size_t(i)] = isSelected(i) ? 1 : 0;
  return true;
}

void ODBandSelection::makeNewSelectionInRect(const ODIconViewGrid& grid, const ODEdgeInsets& insets,
                                             const QRectF& band, const IsSelected& isSelected,
                                             const SetSelected& setSelected) {
  if (!active() || size_ <= 0) return;
  const QRectF b = contentRectForRect(band, insets);
  const ODIconGridRange range = grid.rangeForRect(b);
  const std::int64_t n = grid.columnsCount();
  // A refresh during the drag can change the number of items, so the smaller count bounds both the
  // arrays and the grid.
  const std::int64_t count = std::min(size_, grid.numberOfItems());
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t row = i / n, column = i % n;
    const std::uint8_t was = start_[std::size_t(i)];
    std::uint8_t now;
    // Cells strictly inside the range are covered whole, so they flip without a rectangle test.
    // Those on its border rows and columns may be met only in their spacing and are tested one by
    // one.
    if (row > range.firstRow && row < range.lastRow && column > range.firstColumn && column < range.lastColumn)
      now = was ^ 1;
    else if (!range.contains(row, column))
      now = was;
    else
      now = was ^ (grid.rectForItemWithIndex(i).intersects(b) ? 1 : 0);
    next_[std::size_t(i)] = now;
    // The callback runs only for items whose present state differs, so repeating the same band
    // reports nothing.
    if (bool(now) != isSelected(i)) setSelected(i, bool(now));
  }
}

// Compares before the arrays go, stopping at the first difference. A band that grew and shrank
// back counts as no change.
bool ODBandSelection::end(const IsSelected& isSelected) {
  bool changed = false;
  for (std::int64_t i = 0; i < size_ && !changed; ++i) changed = bool(start_[std::size_t(i)]) != isSelected(i);
  start_.reset();
  next_.reset();
  size_ = 0;
  return changed;
}

QRectF spannedRect(QPointF a, QPointF b) {
  return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y())};
}

// The added point keeps the band from being empty: a press without movement still gives a 1 by 1
// rectangle, whereas QRectF intersects nothing when its width or height is zero.
QRectF bandRect(QPointF start, QPointF current) {
  const QRectF r = spannedRect(start, current);
  return {r.x() - 0.5, r.y() - 0.5, r.width() + 1, r.height() + 1};
}

// From start (10,10), a step from (50,50) to (60,70) gives a vertical strip x 50 to 60, y 10 to
// 70, and a horizontal one x 10 to 60, y 50 to 70, before growing.
std::vector<QRectF> bandChangedRects(QPointF start, QPointF previous, QPointF current) {
  const double minX = std::min({start.x(), previous.x(), current.x()});
  const double maxX = std::max({start.x(), previous.x(), current.x()});
  const double minY = std::min({start.y(), previous.y(), current.y()});
  const double maxY = std::max({start.y(), previous.y(), current.y()});
  const QRectF vertical(std::min(previous.x(), current.x()), minY, std::abs(current.x() - previous.x()), maxY - minY);
  const QRectF horizontal(minX, std::min(previous.y(), current.y()), maxX - minX, std::abs(current.y() - previous.y()));
  auto grown = [](const QRectF& r) { return r.adjusted(-1, -1, 1, 1); };
  auto between = [](double s, double a, double b) { return (s > a && s < b) || (s > b && s < a); };
  if (between(start.x(), previous.x(), current.x()) || between(start.y(), previous.y(), current.y()))
    return {grown(vertical).united(grown(horizontal))};
  return {grown(vertical), grown(horizontal)};
}

namespace {
bool usable(std::int64_t index, std::int64_t count) {
  return count > 0 && index != kODBrowserNotFound && index >= 0 && index < count;
}
}  // namespace

std::int64_t arrowRightTarget(std::int64_t last, std::int64_t count) {
  return usable(last, count) ? (last + 1) % count : kODBrowserNotFound;
}

std::int64_t arrowLeftTarget(std::int64_t first, std::int64_t count) {
  if (!usable(first, count)) return kODBrowserNotFound;
  return first == 0 ? count - 1 : first - 1;
}

// With ten items in four columns, up from 2 goes to the last of three rows, 2 + 4 * 2 = 10, which
// is past the end and becomes 9.
std::int64_t arrowUpTarget(std::int64_t first, std::int64_t columns, std::int64_t count) {
  if (!usable(first, count) || columns < 1) return kODBrowserNotFound;
  const std::int64_t rows = (count + columns - 1) / columns;
  const std::int64_t row = first / columns, column = first % columns;
  return std::min(count - 1, column + columns * (row == 0 ? rows - 1 : row - 1));
}

// With the same ten items, down from 9 wraps from row 2 to row 0 and keeps column 1, giving 1.
std::int64_t arrowDownTarget(std::int64_t last, std::int64_t columns, std::int64_t count) {
  if (!usable(last, count) || columns < 1) return kODBrowserNotFound;
  const std::int64_t rows = (count + columns - 1) / columns;
  const std::int64_t row = last / columns, column = last % columns;
  return std::min(count - 1, column + columns * ((row + 1) % rows));
}

std::optional<ODArrowExtension> arrowExtension(ODArrowDirection direction, std::int64_t first, std::int64_t last,
                                               std::int64_t columns, std::int64_t count) {
  if (!usable(first, count) || !usable(last, count) || columns < 1) return std::nullopt;
  switch (direction) {
    case ODArrowDirection::right:
      if (last < count - 1) return ODArrowExtension{first, last + 1, last + 1};
      break;
    case ODArrowDirection::left:
      if (first > 0) return ODArrowExtension{first - 1, last, first - 1};
      break;
    case ODArrowDirection::up:
      if (first > 0) {
        // From the first row the sum is negative, so the range reaches item 0: for first 2 in four
        // columns, 2 + 4 * -1 = -2 becomes 0.
        const std::int64_t k = std::max<std::int64_t>(0, first % columns + columns * (first / columns - 1));
        return ODArrowExtension{k, last, k};
      }
      break;
    case ODArrowDirection::down:
      if (last < count - 1) {
        // A short last row clamps in the same way: last 7 of ten in four columns gives 3 + 4 * 2 =
        // 11, cut to 9.
        const std::int64_t k = std::min(count - 1, last % columns + columns * (last / columns + 1));
        return ODArrowExtension{first, k, k};
      }
      break;
  }
  return std::nullopt;
}

}  // namespace od
