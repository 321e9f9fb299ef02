// The batch list view: a batch being assembled, one panel per function (a header with a
// disclosure button, the title and a close button over the function's settings view),
// the document view of a QScrollArea. The view owns no model: its data source answers
// the count, titles and settings views and carries out every change; the view rebuilds
// its panels when told the items changed. Panels are reordered by dragging a header
// (Alt copies) and functions are added by dropping catalogue entries.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Batch/Editor/ODBatchListLayout.h"

class QMimeData;
class QToolButton;

namespace od {

class ODBatchListView;

class ODBatchListDataSource {
 public:
  virtual ~ODBatchListDataSource() = default;
  virtual std::size_t numberOfItemsInBatchListView(ODBatchListView& view) = 0;
  virtual QString titleForIndex(ODBatchListView& view, std::size_t index) = 0;
  /// The function's settings view (it stays the function's; null for none).
  virtual QWidget* subviewForIndex(ODBatchListView& view, std::size_t index) = 0;
  virtual void removeItemAtIndex(ODBatchListView& view, std::size_t index) = 0;
  /// The target counts positions after the removal.
  virtual void dragItemAtIndex(ODBatchListView& view, std::size_t from, std::size_t to) = 0;
  virtual void copyItemAtIndex(ODBatchListView& view, std::size_t from, std::size_t to) = 0;
  virtual void makeItem(ODBatchListView& view, const ODBatch& entry, std::size_t index) = 0;
};

class ODBatchListViewItem : public QWidget {
  Q_OBJECT

 public:
  static double headerHeight() { return ODBatchListLayout::kHeaderHeight; }
  /// A panel added to the list.
  static ODBatchListViewItem* batchListViewItemForParentView(ODBatchListView* list, const QString& title,
                                                             QWidget* subView);
  ~ODBatchListViewItem() override;

  const QString& title() const { return title_; }
  QWidget* view() const { return view_; }
  bool isCollapsed() const { return collapsed_; }
  QToolButton* disclosureButton() const { return disclosure_; }
  QToolButton* closeButton() const { return close_; }
  ODBatchListView* parentView() const { return parentView_; }
  ODBatchListPanel panel() const;
  /// Places the settings view and the close button for the width; the height the panel needs.
  double designedHeightForWidth(double width);
  ODListRect headerFrame() const;
  void toggleState();
  void removeListItem();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ODBatchListViewItem(ODBatchListView* list, const QString& title, QWidget* subView);
  QString title_;
  QPointer<QWidget> view_;
  QToolButton* disclosure_;
  QToolButton* close_;
  bool collapsed_;
  QPointer<ODBatchListView> parentView_;
};

class ODBatchListView : public QWidget {
  Q_OBJECT

 public:
  explicit ODBatchListView(QWidget* parent = nullptr);
  ~ODBatchListView() override;

  /// The data source must outlive the view (or be reset first); setting it rebuilds.
  void setDataSource(ODBatchListDataSource* dataSource);
  ODBatchListDataSource* dataSource() const { return dataSource_; }
  /// Rebuilds every panel and scrolls to the one at the index (none: kODNoInsertionIndex).
  void noteNumberOfItemsChanged(std::size_t index);
  void removeListItem(ODBatchListViewItem* item);
  void relayoutWithItem(ODBatchListViewItem* item);
  std::vector<ODBatchListViewItem*> items() const { return items_; }
  std::size_t currentInsertionIndex() const { return insertionIndex_; }
  std::size_t insertionIndexForPoint(QPointF point) const;

  /// The clock of the drag start's 0.25 s wait (seconds); tests step it.
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
  /// Starts a drag with the payload and image; by default a QDrag.
  void setDragStarter(std::function<void(QMimeData*, const QPixmap&, QPoint)> starter) {
    dragStarter_ = std::move(starter);
  }
  /// The hint shown by an empty list.
  static QString emptyHint() { return tr("Drag Batch Functions here"); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dragLeaveEvent(QDragLeaveEvent*) override;
  void dropEvent(QDropEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout(ODBatchListViewItem* scrollTo);
  void clearItems();
  ODBatchDropPayload payloadOf(const QMimeData* data, const QObject* source) const;
  void startDrag(std::size_t index);
  void endDrag();

  ODBatchListDataSource* dataSource_ = nullptr;
  std::vector<ODBatchListViewItem*> items_;
  std::vector<ODListRect> frames_;
  std::size_t insertionIndex_ = kODNoInsertionIndex;
  std::function<double()> clock_;
  std::function<void(QMimeData*, const QPixmap&, QPoint)> dragStarter_;
  std::optional<std::size_t> pressed_;
  bool ownDrag_ = false;  // a drag of this list's own panel runs
  double pressTime_ = 0;
  QPointF pressPoint_;
};

}  // namespace od
