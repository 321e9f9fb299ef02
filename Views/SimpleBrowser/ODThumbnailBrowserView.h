// A grid of thumbnails with a title under each, selected with the mouse and the keyboard.
// The data source gives the items (count, titles, represented objects, tooltips and the
// thumbnails, asked for lazily, one per 0.1 s, for the cells drawn); the delegate hears of
// selection changes the user makes.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "Views/SimpleBrowser/ODThumbnailBrowserModel.h"

namespace od {

class ODThumbnailBrowserView;

/// Every item of the data source: the count is required by the type.
class ODThumbnailBrowserDataSource {
 public:
  virtual ~ODThumbnailBrowserDataSource() = default;
  virtual std::size_t numberOfItemsInThumbnailView(ODThumbnailBrowserView* view) = 0;
  virtual QString titleForIndex(ODThumbnailBrowserView* view, std::size_t index) = 0;
  virtual std::string representedObjectForIndex(ODThumbnailBrowserView* view, std::size_t index) = 0;
  /// A thumbnail, or a null image for none (asked again at the next drawing).
  virtual QImage newThumbnailForIndex(ODThumbnailBrowserView* view, std::size_t index) = 0;
  virtual QString tooltipForIndex(ODThumbnailBrowserView* view, std::size_t index) = 0;
};

class ODThumbnailBrowserDelegate {
 public:
  virtual ~ODThumbnailBrowserDelegate() = default;
  virtual void selectionDidChangeInThumbnailView(ODThumbnailBrowserView* view) = 0;
};

/// One cell: its thumbnail (none until made), title and represented object.
struct ODThumbnailBrowserCell {
  QImage image;
  QString title;
  std::string representedObject;
};

class ODThumbnailBrowserView : public QWidget {
  Q_OBJECT

 public:
  explicit ODThumbnailBrowserView(QWidget* parent = nullptr);

  /// A new data source reloads; the same one changes nothing.
  void setDataSource(ODThumbnailBrowserDataSource* source);
  ODThumbnailBrowserDataSource* dataSource() const { return dataSource_; }
  void setDelegate(ODThumbnailBrowserDelegate* delegate) { delegate_ = delegate; }
  ODThumbnailBrowserDelegate* delegate() const { return delegate_; }

  const std::string& representedObject() const { return representedObject_; }
  void setRepresentedObject(std::string object) { representedObject_ = std::move(object); }
  void setImageCellSize(QSizeF size) { model_.setImageCellSize(CGSizeMake(size.width(), size.height())); }
  QSizeF imageCellSize() const { return {model_.imageCellSize().width, model_.imageCellSize().height}; }
  bool shouldCenterImageInCell() const { return centre_; }
  void setShouldCenterImageInCell(bool on) { centre_ = on; }
  void setAllowsMultipleSelection(bool on) { model_.setAllowsMultipleSelection(on); }

  /// Drops the cells and the selection, lays out and redraws.
  void reloadData();
  const std::vector<ODThumbnailBrowserCell>& cells();
  ODThumbnailBrowserModel& model() { return model_; }
  /// The cell at the lowest selected position, or null.
  const ODThumbnailBrowserCell* selectedCell();
  /// Lays out for the current width and takes the height it needs.
  void updateHeight();
  /// The cell's image rectangle on a frame's image part.
  CGRect imageRectForCell(std::size_t index, CGRect imagePart);

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void generateThumbnail();
  void queueThumbnail(std::size_t index);
  void updateCell(std::size_t index);
  void scrollToCell(std::size_t index);

  ODThumbnailBrowserModel model_;
  ODThumbnailBrowserDataSource* dataSource_ = nullptr;
  ODThumbnailBrowserDelegate* delegate_ = nullptr;
  std::string representedObject_;
  std::vector<ODThumbnailBrowserCell> cells_;
  bool cellsBuilt_ = false;
  bool centre_ = true;
};

}  // namespace od
