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
#include <memory>
#include <vector>

#include "Views/Kit/Drawn/ODDrawnButtons.h"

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
  /// A press on the check box of an editable check box cell goes to the cell alone.
  void mousePressEvent(QMouseEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

/// An editable title with a gray check box in front, for table and outline views. The
/// box shows the item's check state; a press on it toggles the state (mixed turns on)
/// through the model without starting an edit or changing the selection, and only when
/// the item is user-checkable. Elsewhere the title edits as usual, its editor opaque
/// over the title part only.
class ODGrayEditableCheckboxCell : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit ODGrayEditableCheckboxCell(QObject* parent = nullptr);
  ~ODGrayEditableCheckboxCell() override;
  const ODGrayCheckboxCell& checkboxCell() const { return checkbox_; }
  void setControlSize(ODControlSize size) { size_ = size; }
  static QRectF checkboxRectForBounds(const QRectF& bounds);
  static QRectF titleRectForBounds(const QRectF& bounds);
  /// Whether a press at the point of the cell rectangle is on the check box.
  static bool hitsCheckbox(QPointF point, const QRect& cellRect);
  /// A press on the check box: toggles an enabled box through the model and says so.
  void trackCheckbox(QAbstractItemModel* model, const QModelIndex& index);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

 signals:
  /// The check box's action: the item's state has already changed.
  void checkAction(const QModelIndex& index, Qt::CheckState state);

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  ODGrayCheckboxCell checkbox_;
  ODControlSize size_ = ODControlSize::small;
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
