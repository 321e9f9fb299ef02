// The browser's list: one item per full-width row, each drawn by one list cell that lays
// the thumbnail, the name and the information columns out across the row. Rows are
// 128 × zoom − 1 points apart and each item's rectangle reaches one point into its
// neighbours; rows alternate between two fills; the name editor sits left-aligned from
// the title's left edge. The cell's columns are balanced again at every size change.
// Selection, clicks and name editing are the browser view's.
#pragma once

#include <QColor>

#include <optional>
#include <utility>

#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODListCell.h"

namespace od {

class ODListView : public ODBrowserView {
 public:
  ODListView(std::string name, ODColorRef (*background)(), QStackedWidget* stack = nullptr);

  // ---- Layout ---------------------------------------------------------------------------
  static constexpr double defaultIconHeight() { return 128; }
  double zoom() const { return zoom_; }
  /// Kept within 0.5 and 4.0 (a value that is no number is 0.5); a change commits an
  /// edit and fits the view again.
  void setZoom(double zoom);
  /// The margin around every row: −1, so a row reaches one point into its neighbours.
  static constexpr double deltaCell() { return -1; }
  double cellWidth() const;
  double cellHeight() const { return defaultIconHeight() * zoom_ + deltaCell(); }
  std::int64_t rowsCount() const { return ODBrowserViewCore::numberOfItems(); }
  /// The logical frame: the viewport's width, and the rows' height or the viewport's.
  QSizeF frameSize() const;
  QRectF rectForItemWithIndex(std::int64_t index) const override;
  /// The item at a logical point; kODBrowserNotFound over nothing.
  std::int64_t indexForPoint(QPointF p) const;
  std::int64_t indexAtViewportPoint(QPoint p) const override;
  /// The previews' size: the power of two at or above the image box of row 0.
  QSizeF getIconSize();

  // ---- Cell and colours -----------------------------------------------------------------
  ODListCell& browserCell() { return listCell_; }
  /// Balances the cell's columns for item 0's rectangle and redraws.
  void resetBrowserCell();
  static constexpr bool alternateRows() { return true; }
  static constexpr bool showsDocumentsPagingUI() { return false; }
  /// The two row fills; the display mode's while none were set.
  std::pair<QColor, QColor> alternatingRowBackgroundColors() const;
  void setAlternatingRowBackgroundColors(std::pair<QColor, QColor> colours) { rowColours_ = std::move(colours); }

 protected:
  QRectF editTitleRectForItemWithIndex(std::int64_t index) override;
  Qt::Alignment editTitleAlignment() const override { return Qt::AlignLeft; }
  QFont editTitleFont() override { return listCell_.titleFont(); }
  void updateScrollBars() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void fit();

  ODColorRef (*background_)();
  ODListCell listCell_;
  double zoom_ = 1.0;
  std::optional<std::pair<QColor, QColor>> rowColours_;
};

}  // namespace od
