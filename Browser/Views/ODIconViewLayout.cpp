/*
 * Turns a content rectangle, a cell size and an item count into rows and columns, and answers
 * geometry questions from them. The constructors fix the column count and spacing once;
 * rectangles, hits and ranges are then derived from those values without changing them. A hit test
 * guesses a cell by division and confirms it against the item's rectangle. The frame height
 * repeats the grid's column and row arithmetic, so the two must change together.
 */
#include "Browser/Views/ODIconViewLayout.h"

#include <algorithm>
#include <cmath>

#include "Browser/Views/ODBrowserCellGeometry.h"
#include "Browser/Views/ODBrowserViewRules.h"

namespace od {

// Nothing is clamped: insets larger than the rectangle give a negative size, for which
// iconGridColumns still answers one column.
QRectF contentRectForRect(const QRectF& r, const ODEdgeInsets& in) {
  return {r.x() + in.left, r.y() + in.top, r.width() - in.left - in.right, r.height() - in.top - in.bottom};
}

QSizeF contentSizeForSize(QSizeF s, const ODEdgeInsets& in) {
  return {s.width() - in.left - in.right, s.height() - in.top - in.bottom};
}

std::int64_t iconGridColumns(double contentWidth, double cellWidth) {
  // The negated test also catches NaN, so callers can divide by the result.
  if (!(cellWidth > 0)) return 1;
  const double quotient = std::trunc(contentWidth / cellWidth);
  // A width of millions of cells is no real screen; the bound keeps the cast defined.
  return quotient > 1 ? std::int64_t(std::min(quotient, 1e9)) : 1;
}

// spacing_ reads columns_, so columns_ must stay declared before it. A width of 430 with cells of
// 100 gives 4 columns and (430 - 400) / 5 = 6; content narrower than one cell gives a negative
// spacing.
ODIconViewGrid::ODIconViewGrid(const QRectF& content, QSizeF cell, double margin, std::int64_t items)
    : content_(content),
      w_(cell.width()),
      h_(cell.height()),
      margin_(margin),
      items_(std::max<std::int64_t>(0, items)),
      columns_(iconGridColumns(content.width(), cell.width())),
      spacing_((content.width() - double(columns_) * cell.width()) / double(columns_ + 1)) {}

ODIconViewGrid::ODIconViewGrid(const QRectF& content, QSizeF cell, double margin, std::int64_t items,
                               std::int64_t columns)
    : content_(content),
      w_(cell.width()),
      h_(cell.height()),
      margin_(margin),
      items_(std::max<std::int64_t>(0, items)),
      columns_(std::max<std::int64_t>(1, columns)),
      spacing_(0) {}

// Division rounded up: 10 items in 4 columns give 13 / 4 = 3 rows, and no items give 0.
std::int64_t ODIconViewGrid::rowsCount() const { return (items_ + columns_ - 1) / columns_; }

QRectF ODIconViewGrid::rectForRow(std::int64_t row) const {
  // Origins round up and sizes round down, so neighbours never overlap: with a height of 120.5,
  // row 0 ends at 120 and row 1 starts at 121.
  QRectF r(std::ceil(content_.x()), std::ceil(double(row) * h_ + content_.y()), std::trunc(content_.width()),
           std::trunc(h_));
  return r.adjusted(0, margin_, 0, -margin_);
}

QRectF ODIconViewGrid::rectForColumn(std::int64_t column) const {
  QRectF r(std::ceil((w_ + spacing_) * double(column) + content_.x() + spacing_), std::ceil(content_.y()),
           std::trunc(w_), std::trunc(content_.height()));
  return r.adjusted(margin_, 0, -margin_, 0);
}

QRectF ODIconViewGrid::rectForItemWithIndex(std::int64_t index) const {
  if (index < 0 || index == kODBrowserNotFound) return {};
  const QRectF r = rectForRow(index / columns_).intersected(rectForColumn(index % columns_));
  return r.isValid() ? r : QRectF();
}

std::int64_t ODIconViewGrid::indexForPoint(QPointF p) const {
  if (!(w_ + spacing_ > 0) || !(h_ > 0)) return kODBrowserNotFound;
  const double column = std::trunc((p.x() - content_.x() - spacing_) / (w_ + spacing_));
  const double row = std::trunc((p.y() - content_.y()) / h_);
  // Checked while still doubles, because casting a NaN or a huge value to an integer is undefined.
  if (!std::isfinite(column) || !std::isfinite(row) || column < 0 || row < 0 || row > 1e15 ||
      column > 1e9)
    return kODBrowserNotFound;
  const std::int64_t i = std::int64_t(column) + columns_ * std::int64_t(row);
  if (i >= items_) return kODBrowserNotFound;
  // Truncation also sends a point just left of the first column to column 0: x = 3 gives (3 - 6) /
  // 106, cut to 0. This test rejects it, as it does margins and spacing.
  return ODBrowserCellGeometry::pointInRect(p, rectForItemWithIndex(i)) ? i : kODBrowserNotFound;
}

std::vector<std::int64_t> ODIconViewGrid::indexesInRect(const QRectF& r) const {
  std::vector<std::int64_t> out;
  if (items_ == 0 || !(w_ > 0) || !(h_ > 0)) return out;
  const std::int64_t rows = rowsCount();
  auto clampTo = [](double v, std::int64_t hi) { return std::int64_t(std::clamp(v, 0.0, double(hi))); };
  const std::int64_t firstColumn = clampTo(std::trunc(r.x() / w_), columns_);
  // The end column stops at the column count: beyond it the index would name an item
  // of the next row, out of reading order.
  const std::int64_t endColumn = clampTo(std::ceil((r.x() + r.width()) / w_), columns_);
  const std::int64_t firstRow = clampTo(std::trunc(r.y() / h_), rows);
  const std::int64_t endRow = clampTo(std::ceil((r.y() + r.height()) / h_), rows);
  for (std::int64_t row = firstRow; row < endRow; ++row)
    for (std::int64_t column = firstColumn; column < endColumn; ++column) {
      const std::int64_t index = row * columns_ + column;
      // The last row may be partly filled: 10 items in 4 columns leave indexes 10 and 11 without
      // an item.
      if (index < items_) out.push_back(index);
    }
  return out;
}

ODIconGridRange ODIconViewGrid::rangeForRect(const QRectF& r) const {
  ODIconGridRange range;
  if (items_ == 0 || !(w_ + spacing_ > 0) || !(h_ > 0)) return range;
  const std::int64_t rows = rowsCount();
  auto clampTo = [](double v, std::int64_t last) {
    return std::int64_t(std::clamp(std::trunc(v), 0.0, double(last)));
  };
  // Having items guarantees rows - 1 >= 0, which std::clamp needs. The ends are inclusive, so a
  // rectangle from 0 to 120 over rows 120 high also reports row 1.
  range.firstRow = clampTo(r.y() / h_, rows - 1);
  range.lastRow = clampTo((r.y() + r.height()) / h_, rows - 1);
  range.firstColumn = clampTo((r.x() - spacing_) / (w_ + spacing_), columns_ - 1);
  range.lastColumn = clampTo((r.x() + r.width() - spacing_) / (w_ + spacing_), columns_ - 1);
  return range;
}

QSizeF iconViewFrameSize(QSizeF proposed, const ODEdgeInsets& insets, QSizeF cell, std::int64_t items,
                         double clipHeight) {
  const QSizeF content = contentSizeForSize(proposed, insets);
  const std::int64_t columns = iconGridColumns(content.width(), cell.width());
  const std::int64_t rows = (std::max<std::int64_t>(0, items) + columns - 1) / columns;
  // Three rows of 120.5 need 361.5, rounded up to 362 so that the last row is not cut.
  const double needed = std::ceil(cell.height() * double(rows));
  const double height = needed > clipHeight ? needed : clipHeight;
  return {proposed.width(), height + insets.top + insets.bottom};
}

QSizeF powerOfTwoIconSize(double side) {
  // Keeps zero, negatives and NaN away from the logarithm.
  if (!(side > 0)) return {0, 0};
  const double p = std::exp2(std::ceil(std::log2(side)));
  return {p, p};
}

}  // namespace od
