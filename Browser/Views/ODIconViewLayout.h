// The icon grid's arithmetic, free of widgets: rows of equally sized cells in the
// content rectangle of a logical (unscrolled) frame, the spare width spread evenly
// before, between and after the columns, a margin inside every cell's row and column.
// The icon view fills one of these from its layout hooks and asks it for every
// rectangle, hit, frame height, preview range and drawing range, so that a subclass
// that changes the hooks changes all of them together.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <vector>

namespace od {

struct ODEdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
};

/// The rectangle moved by the left and top insets and shrunk by the insets' sums.
QRectF contentRectForRect(const QRectF& r, const ODEdgeInsets& insets);
/// The size less the insets.
QSizeF contentSizeForSize(QSizeF s, const ODEdgeInsets& insets);

/// Inclusive rows and columns of a drawing or band range.
struct ODIconGridRange {
  std::int64_t firstRow = 0, lastRow = -1, firstColumn = 0, lastColumn = -1;
  bool contains(std::int64_t row, std::int64_t column) const {
    return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
  }
};

class ODIconViewGrid {
 public:
  /// content: the content rectangle of the frame; cell: the cell's size with its
  /// margins; margin: the margin inside every row and column.
  ODIconViewGrid(const QRectF& content, QSizeF cell, double margin, std::int64_t items);
  /// A grid of a fixed number of columns (at least 1) without spacing between them.
  ODIconViewGrid(const QRectF& content, QSizeF cell, double margin, std::int64_t items, std::int64_t columns);

  const QRectF& content() const { return content_; }
  double cellWidth() const { return w_; }
  double cellHeight() const { return h_; }
  std::int64_t numberOfItems() const { return items_; }
  std::int64_t columnsCount() const { return columns_; }
  std::int64_t rowsCount() const;
  double horizontalSpacing() const { return spacing_; }

  QRectF rectForRow(std::int64_t row) const;
  QRectF rectForColumn(std::int64_t column) const;
  /// The item's cell; empty for an index that names no item.
  QRectF rectForItemWithIndex(std::int64_t index) const;
  /// The item whose cell holds the point; kODBrowserNotFound in margins, spacing, right
  /// of the last column and below the last item.
  std::int64_t indexForPoint(QPointF p) const;
  /// The indices a rectangle of the frame shows, row by row, left to right (the spacing
  /// is not counted; the columns never pass the column count).
  std::vector<std::int64_t> indexesInRect(const QRectF& r) const;
  /// The rows and columns a dirty rectangle meets, clamped to the grid; empty without
  /// items.
  ODIconGridRange rangeForRect(const QRectF& r) const;

 private:
  QRectF content_;
  double w_, h_, margin_;
  std::int64_t items_, columns_;
  double spacing_;
};

/// The columns that fit a content width: the truncated quotient when above 1, else 1.
std::int64_t iconGridColumns(double contentWidth, double cellWidth);

/// The frame the icon view takes for a proposed size: the proposed width, the height of
/// its rows or, when taller, of the clip (clipHeight), plus the vertical insets.
QSizeF iconViewFrameSize(QSizeF proposed, const ODEdgeInsets& insets, QSizeF cell, std::int64_t items,
                         double clipHeight);

/// The square in which previews are asked: the side rounded up to a power of two; empty
/// for a side that is not positive.
QSizeF powerOfTwoIconSize(double side);

}  // namespace od
