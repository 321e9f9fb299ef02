// The composer's strip: the browser's icon view cut down to one row of the folder's
// pictures that scrolls sideways, each cell as tall as the strip, the pictures drawn with
// their unapplied adjustments. Nothing is renamed, dragged out, trashed or paged here.
// Before a selection by index (a click, an arrow) it asks its view delegate, which may
// refuse; after any selection that was not refused it tells it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"
#include "Browser/Views/ODIconView.h"

namespace od {

class ODImageAdjustmentBrowserView;

class ODImageAdjustmentBrowserViewDelegate {
 public:
  virtual ~ODImageAdjustmentBrowserViewDelegate() = default;
  /// Whether the selection may change to the item at the index.
  virtual bool selectionWillChangeInView(ODImageAdjustmentBrowserView&, std::int64_t) { return true; }
  virtual void selectionDidChangeInView(ODImageAdjustmentBrowserView&) {}
};

/// The cache group of the strip's previews.
inline constexpr const char* kODVarnelImagePreviewCacheGroup = "ODVarnelImagePreviewCacheGroup";

class ODImageAdjustmentBrowserView : public ODIconView {
 public:
  ODImageAdjustmentBrowserView();
  ~ODImageAdjustmentBrowserView() override;

  /// The strip's items: files only of one folder, raw files shown, sidecars, texts,
  /// pages and movies left out.
  static ODItemDataSource::Ptr makeItemDataSource();

  void setViewDelegate(ODImageAdjustmentBrowserViewDelegate* delegate) { viewDelegate_ = delegate; }
  ODImageAdjustmentBrowserViewDelegate* viewDelegate() const { return viewDelegate_; }
  /// Applies the composer's colours.
  void updateDisplayMode();

  // ---- Layout: one row, the cells as tall as the strip ----
  double deltaCell() const override;
  /// The cell's image height for the strip's height over the default icon height + 4.
  double zoomFactor();
  double iconWidth() override;
  double cellHeight() override { return cellHeight_; }
  bool alternateRows() const override { return false; }
  bool showsDocumentsPagingUI() const override { return false; }
  ODBrowserCell& browserCell() override;
  ODIconViewGrid grid() override;
  /// Keeps the height (the cells') and takes the cells' width when wider than the
  /// visible area, else the visible area's.
  void setFrameSize(QSizeF proposed) override;
  std::uint32_t adjustPreviewImageType(std::uint32_t type) const override;

  // ---- Selection ----
  bool selectItemAtIndex(std::int64_t index, bool command, bool shift) override;
  /// The next item (the last wraps to the first), the previous one (the first wraps to
  /// the last); the first without a selection; nothing without items.
  void moveRight();
  void moveLeft();
  void scrollToItemAtIndex(std::int64_t index) override;
  void scrollToBegin() override;
  void scrollToEnd() override;
  /// The left edge of the visible part of the strip.
  int visibleX() const;

  void reloadData() override;
  /// The frame rectangle of the item in the viewport's coordinates.
  QRect viewportRectForItemWithIndex(std::int64_t index) const;

  /// A double click only selects: the strip opens nothing else.
  void openFiles(const std::vector<ODItem::Ptr>&) override {}
  void editNameOfItemAtIndex(std::int64_t) override {}
  void newFolder() override {}
  void trashSelectedItems() override {}
  void executeTrashSelectedItems() override {}

 protected:
  void updateScrollBars() override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ODImageAdjustmentBrowserViewDelegate* viewDelegate_ = nullptr;
  double cellHeight_ = 0;
  bool stripCellConfigured_ = false;
};

}  // namespace od
