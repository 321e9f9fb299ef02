// The browser's list: the icon view reduced to one column of full-width rows, one item
// per row, each drawn by one list cell that lays the thumbnail, the name and the
// information columns out across the row. Rows are 128 × zoom − 1 points apart and each
// item's rectangle reaches one point into its neighbours; rows alternate between two
// fills; the name editor sits left-aligned from the title's left edge; no page arrows.
// The cell's columns are balanced again at every size change. Selection, keys, previews,
// drawing and name editing are the icon view's, driven by the hooks below.
#pragma once

#include "Browser/Views/ODIconView.h"
#include "Browser/Views/ODListCell.h"

namespace od {

class ODListView : public ODIconView {
 public:
  ODListView(std::string name, ODColorRef (*background)(), QStackedWidget* stack = nullptr);

  // ---- Layout hooks ----------------------------------------------------------------------
  /// The margin around every row: −1, so a row reaches one point into its neighbours.
  double deltaCell() const override { return -1; }
  /// The frame's width: one column.
  double cellWidth() override { return frameSize().width(); }
  double cellHeight() override { return defaultIconHeight() * zoom() + deltaCell(); }
  double cellWidthForSize(QSizeF proposed) override { return proposed.width(); }
  double cellHeightForSize(QSizeF) override { return cellHeight(); }
  bool alternateRows() const override { return true; }
  bool showsDocumentsPagingUI() const override { return false; }
  ODListCell& browserCell() override { return listCell_; }
  /// The previews' size: the power of two at or above the list cell's image box of row 0.
  QSizeF getIconSize() override;
  /// The icon view's fitting, then the cell's columns balanced for the new width.
  void setFrameSize(QSizeF proposed) override;

  /// Balances the cell's columns for item 0's rectangle and redraws.
  void resetBrowserCell();
  /// The rows take the browser's text size ("ODBrowserTextSizes") again.
  void updateTextSize();
  const ODListCell& listCell() const { return listCell_; }
  QString shownInfoTextAtIndex(std::int64_t index) override;

 protected:
  QRectF editTitleRectForItemWithIndex(std::int64_t index) override;
  Qt::Alignment editTitleAlignment() const override { return Qt::AlignLeft; }
  QFont editTitleFont() override { return listCell_.titleFont(); }

 private:
  ODListCell listCell_;
};

}  // namespace od
