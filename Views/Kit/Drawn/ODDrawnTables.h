// Table and outline views in the program's dark looks, a table view that deletes its
// selected rows with the delete keys through its owner, and two item delegates that
// draw a thumbnail with a title (stacked in ODImageCell, side by side in
// ODOutlineViewCell), marked with a small oval in the item's colour label when it has
// one. The delegates read the model's display role (title), decoration role (a QImage
// or QPixmap) and ODImageCell::ColorLabelRole (a QColor).
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <functional>
#include <vector>

namespace od {

class ODTableView : public QTableView {
  Q_OBJECT
 public:
  explicit ODTableView(QWidget* parent = nullptr);
  /// The owner's removal of rows: given the selected rows in order, answers whether it
  /// removed any (then the table reloads). Unset, the delete keys do nothing.
  std::function<bool(ODTableView*, const std::vector<int>&)> removeRowsWithIndexes;
  /// The selected rows, in order.
  std::vector<int> selectedRowIndexes() const;
  void removeAction();
  /// Reads the model afresh.
  void reloadData();

 signals:
  void dataReloaded();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

/// Its selected rows in the tool-selection colour.
class ODGrayTableView : public QTableView {
 public:
  explicit ODGrayTableView(QWidget* parent = nullptr);
};

/// Black, a dark gray grid, rows alternating between two pictures' colours, the
/// selection gray, the text white without a focus frame.
class ODGrayTransparentTableView : public QTableView {
 public:
  explicit ODGrayTransparentTableView(QWidget* parent = nullptr);
};

/// The gray content colours in alternating rows, the selection in the tool-selection
/// colour (clear while a row is being edited), white text, the gray disclosure arrows.
class ODGrayTransparentOutlineView : public QTreeView {
  Q_OBJECT
 public:
  explicit ODGrayTransparentOutlineView(QWidget* parent = nullptr);
  /// The row being edited, or -1.
  int editedRow() const;

 protected:
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ODImageCell : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int ColorLabelRole = Qt::UserRole + 0x4c;
  explicit ODImageCell(QObject* parent = nullptr);
  /// The title at the bottom of the frame, 4 points in from each side.
  virtual QRectF rectForTitle(double titleHeight, const QRectF& frame, bool hasImage) const;
  /// The picture in the space above the title, as large as fits, centred.
  virtual QRectF imageRectInFrame(const QRectF& frame, const QRectF& titleRect, QSizeF imageSize) const;
  /// The colour label's oval when the title rectangle is wider than 18 points (then the
  /// title loses 18 points of width); empty otherwise.
  static QRectF labelOvalRect(const QRectF& frame, QRectF& titleRect);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

/// The picture at the left, the title beside it, centred vertically.
class ODOutlineViewCell : public ODImageCell {
  Q_OBJECT
 public:
  using ODImageCell::ODImageCell;
  /// Without a picture the title still starts 4 points from the left, frame width less
  /// the frame height wide.
  QRectF rectForTitle(double titleHeight, const QRectF& frame, bool hasImage) const override;
  QRectF imageRectInFrame(const QRectF& frame, const QRectF& titleRect, QSizeF imageSize) const override;
};

}  // namespace od
