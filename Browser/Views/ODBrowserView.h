// The widget of a browser item view: a scroll area whose viewport paints only the cells
// that meet the visible part of a grid of items, each drawn by one icon cell. Clicks
// select (Ctrl adds or removes one item, Shift extends), the tooltips of the indicator
// icons answer the viewport's tooltip events, and the selection change is announced
// once per change.
#pragma once

#include <QAbstractScrollArea>
#include <QStackedWidget>

#include <functional>
#include <memory>
#include <string>

#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Views/ODBrowserCell.h"
#include "Browser/Views/ODBrowserViewCore.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"

namespace od {

class ODBrowserViewDragDrop;

class ODBrowserView : public QAbstractScrollArea, public ODBrowserItemView, public ODBrowserViewCore {
 public:
  /// The view shows the source's items; stack, when given, is the stack it is shown in.
  ODBrowserView(std::string name, ODColorRef (*background)(), QStackedWidget* stack = nullptr);
  ~ODBrowserView() override;

  // ODBrowserItemView
  void reloadData() override;
  void setViewVisible(bool visible) override;
  std::string previewQueueIdentifier() const override { return name_; }
  long numberOfItems() const override { return long(ODBrowserViewCore::numberOfItems()); }
  std::vector<ODItem::Ptr> selectedItems() const override { return selectedItemsInOrder(); }
  void selectItemAlone(const ODItem::Ptr& item) override;

  /// The item images' size in points (the cell's frame follows from it).
  QSizeF iconSize() const { return iconSize_; }
  void setIconSize(QSizeF size);
  /// The frame of an item in the logical (unscrolled) grid.
  QRectF rectForItemWithIndex(std::int64_t index) const;
  /// The item index at a viewport point; kODBrowserNotFound over empty space.
  std::int64_t indexAtViewportPoint(QPoint p) const;
  /// Click semantics; answers whether the selection changed.
  bool selectItemAtIndex(std::int64_t index, bool command, bool shift);
  void invalidateItemWithIndex(std::int64_t index) override;
  /// Called once per selection change.
  void setSelectionDidChangeHandler(std::function<void()> handler) { selectionChanged_ = std::move(handler); }
  ODIconCell& cell() { return cell_; }
  /// Drag and drop, copy and paste of the view.
  ODBrowserViewDragDrop& dragDrop() { return *dragDrop_; }
  /// The commands on the selection and the shown folder.
  ODBrowserViewFileCommands& fileCommands() { return fileCommands_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  QSizeF cellSize();
  int columns();
  void updateScrollBars();
  void notifySelectionDidChange();

  std::string name_;
  ODColorRef (*background_)();
  QStackedWidget* stack_;
  QSizeF iconSize_{128, 128};
  ODIconCell cell_;
  std::int64_t anchor_ = kODBrowserNotFound;
  std::function<void()> selectionChanged_;
  std::unique_ptr<ODBrowserViewDragDrop> dragDrop_;
  ODBrowserViewFileCommands fileCommands_{*this};
};

}  // namespace od
