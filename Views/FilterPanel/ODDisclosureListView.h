// A column of items, each a title line with a disclosure button above a subview that opens
// and closes; an item whose subview arrives hidden starts collapsed. The filter panel shows
// one item per filter category with its thumbnail browser. The image well shows an input's
// picture and hands a dropped file to its delegate.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace od {

class ODDisclosureListView;

class ODDisclosureListDataSource {
 public:
  virtual ~ODDisclosureListDataSource() = default;
  virtual std::size_t numberOfItemsInDisclosureListView(ODDisclosureListView* view) = 0;
  virtual QString disclosureListViewTitleForIndex(ODDisclosureListView* view, std::size_t index) = 0;
  /// The item's subview; the item takes it over.
  virtual QWidget* disclosureListViewSubviewForIndex(ODDisclosureListView* view, std::size_t index) = 0;
};

class ODDisclosureListViewItem : public QWidget {
  Q_OBJECT

 public:
  ODDisclosureListViewItem(ODDisclosureListView* parent, const QString& title, QWidget* subview);
  const QString& title() const { return title_; }
  QWidget* view() const { return view_; }
  bool isCollapsed() const { return collapsed_; }
  QToolButton* disclosureButton() const { return button_; }
  /// 18 for the title line, and the open subview's height at that width.
  int designedHeightForWidth(int width);
  /// Opens a collapsed item; an open one stays.
  void expand();
  void toggleState();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QPointer<ODDisclosureListView> parentView_;
  QString title_;
  QPointer<QWidget> view_;
  QToolButton* button_ = nullptr;
  bool collapsed_ = false;
};

class ODDisclosureListView : public QWidget {
  Q_OBJECT

 public:
  explicit ODDisclosureListView(QWidget* parent = nullptr);
  /// A new data source rebuilds the items; the same one changes nothing.
  void setDataSource(ODDisclosureListDataSource* source);
  ODDisclosureListDataSource* dataSource() const { return dataSource_; }
  void noteNumberOfItemsChanged();
  const std::vector<ODDisclosureListViewItem*>& items() const { return items_; }
  ODDisclosureListViewItem* listViewItemAtIndex(std::size_t index) const {
    return index < items_.size() ? items_[index] : nullptr;
  }
  /// Lays the items out at the width of the enclosing scroll view (its own width outside one).
  void relayout();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ODDisclosureListDataSource* dataSource_ = nullptr;
  std::vector<ODDisclosureListViewItem*> items_;
  bool layingOut_ = false;
};

/// The image of an image input: a dropped file goes to the delegate, which loads it or
/// refuses it; only the first of several dropped files is offered.
class ODImageWell : public QLabel {
  Q_OBJECT

 public:
  explicit ODImageWell(QWidget* parent = nullptr);
  /// A null image is ignored while the well shows one.
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  std::function<bool(ODImageWell*, const std::string& path)> canChangeFilePath;
  std::string representedObject;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QImage image_;
};

}  // namespace od
