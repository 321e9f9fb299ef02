// The browser's grid of items: rows of equally sized cells over a logical frame as tall
// as the rows (at least the viewport), drawn by one shared cell; the viewport paints
// only the rows of a dirty rectangle. Every layout question goes through the layout
// hooks, so a view that derives from this one and changes the hooks changes the hit
// tests, the drawing and the preview range together.
//
// Previews: every scroll, resize, zoom and reload withdraws the unstarted requests of
// the range no longer shown and asks for the visible range in reading order. The
// preview cache's cleaning thread asks whether a key is still shown; it is answered
// from a snapshot of the visible keys that the main thread renews under a lock.
//
// Selection: clicks by the part of the cell they hit, the rubber band (followed by the
// pointer's moves and a 10 ms timer that scrolls while the pointer is outside), arrow
// keys that wrap, shift arrows that extend, and the keyboard of every browser view.
#pragma once

#include <QColor>
#include <QKeyEvent>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browser/Caches/ODSharedCache.h"
#include "Browser/Views/ODBrowserKeyboard.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODIconViewLayout.h"
#include "Browser/Views/ODIconViewSelection.h"
#include "Views/Kit/ODPageArrowsViewController.h"

class QScrollBar;

namespace od {

/// Asks the user before a lossless rotation; answers "Rotate", "Rotate All" or
/// "Cancel" and whether the "do not ask again" box was ticked.
struct ODRotationQuestion {
  std::string message;
  bool offerRotateAll = false;
};
struct ODRotationAnswer {
  std::string button;
  bool suppress = false;
};

class ODIconView : public ODBrowserView, public ODBrowserKeyboardHost, public ODPageArrowsViewControllerDelegate {
 public:
  ODIconView(std::string name, ODColorRef (*background)(), QStackedWidget* stack = nullptr);
  ~ODIconView() override;

  // ---- Layout hooks ----------------------------------------------------------------------
  virtual double defaultIconWidth() const { return 128; }
  virtual double defaultIconHeight() const { return 128; }
  virtual ODEdgeInsets defaultContentInsets() const { return {}; }
  virtual double deltaCell() const;
  virtual double iconWidth();
  virtual double iconHeight();
  virtual double cellWidth() { return iconWidth() + 2 * deltaCell(); }
  virtual double cellHeight() { return iconHeight() + 2 * deltaCell(); }
  virtual double cellWidthForSize(QSizeF) { return cellWidth(); }
  virtual double cellHeightForSize(QSizeF) { return cellHeight(); }
  virtual bool alternateRows() const { return false; }
  virtual bool showsDocumentsPagingUI() const { return true; }
  virtual ODBrowserCell& browserCell();

  QRectF contentBounds() const { return contentRectForRect(QRectF(QPointF(), frameSize_), defaultContentInsets()); }
  /// The grid of the current frame and hooks.
  virtual ODIconViewGrid grid();
  std::int64_t columnsCount() { return grid().columnsCount(); }
  std::int64_t rowsCount() { return grid().rowsCount(); }
  double horizontalSpacing() { return grid().horizontalSpacing(); }

  // ---- Geometry (frame coordinates: the viewport's point plus the scroll offset) -----------
  QRectF rectForItemWithIndex(std::int64_t index) const override;
  QRectF imageRectForItemWithIndex(std::int64_t index);
  std::int64_t indexForPoint(QPointF p);
  std::int64_t indexAtViewportPoint(QPoint p) const override;
  ODItem::Ptr itemAtLocation(QPointF p) const override;
  /// The size at which previews are asked (cached until the frame changes).
  QSizeF getIconSize() override;
  QSizeF previewIconSize();
  QRectF visibleRect() const;
  QPointF framePoint(QPointF viewportPoint) const;

  // ---- Frame and scrolling ----------------------------------------------------------------
  QSizeF frameSize() const { return frameSize_; }
  QSizeF adjustFrameSize(QSizeF proposed);
  virtual void setFrameSize(QSizeF proposed);
  void validateFrameSize() override;
  void scrollToItemAtIndex(std::int64_t index) override;
  /// Moves the bar the least that shows the span [from, to] of its axis (the start
  /// first when the span is longer than the visible length).
  static void scrollBarToShow(QScrollBar& bar, double from, double to, double visible);
  void scrollToBegin() override;
  void scrollToEnd() override;
  void scrollPageUp();
  void scrollPageDown();
  void reloadData() override;
  bool isViewVisible() const { return isVisibleInContainer(); }

  // ---- Redraw and preview requests --------------------------------------------------------
  void invalidateItemWithIndex(std::int64_t index) override;
  void validateItemWithIndex(std::int64_t index);
  void validateItem(const ODItem::Ptr& item) override;
  /// The items a frame rectangle shows, row by row; sweeps the view's old requests first.
  std::vector<ODItem::Ptr> itemsInRect(const QRectF& rect);
  void validateImagesInRect(const QRectF& rect);
  void validateVisiblePreviewImages() override;

  // ---- Preview cache and verifier ---------------------------------------------------------
  void imagesWithKeysDidCache(const std::vector<std::string>& keys);
  /// The visible items whose paths are among the keys, in the view's order.
  std::vector<ODItem::Ptr> visibleItemsOfKeys(const std::vector<std::string>& keys);
  void imagesWithKeysDidUncache(const std::vector<std::string>& keys);
  /// Any thread: whether the key's item is visible (from the last snapshot).
  bool needsImageWithKeyInCache(const std::string& key) const;
  void verifyItemUpdated(bool statusChanged, const std::string& resolvedPath);

  // ---- Appearance -------------------------------------------------------------------------
  double zoom() const { return zoom_; }
  void setZoom(double zoom);
  QColor backgroundColor() const;
  void setBackgroundColor(const QColor& c);
  QColor fileTitleColor() const { return fileTitleColor_; }
  void setFileTitleColor(const QColor& c);
  QColor labeledFileTitleColor() const { return labeledFileTitleColor_; }
  void setLabeledFileTitleColor(const QColor& c);
  QColor fileAttributesTitleColor() const { return fileAttributesTitleColor_; }
  void setFileAttributesTitleColor(const QColor& c);
  std::array<QColor, 2> alternatingRowBackgroundColors() const;
  void setAlternatingRowBackgroundColors(const std::array<QColor, 2>& colours) { alternatingColours_ = colours; }
  void setSelectionColor(const QColor& c) { browserCell().setSelectionColor(c); }
  void setSelectionFrameColor(const QColor& c) { browserCell().setSelectionFrameColor(c); }
  /// Re-reads one thumbnail preference into the shared cell; no redraw.
  void updateThumbnailProperty(const std::string& key);

  // ---- Selection --------------------------------------------------------------------------
  bool selectItemAtIndex(std::int64_t index, bool command, bool shift) override;
  void selectItem(const ODItem::Ptr& item, bool extend) override;
  void selectItemAlone(const ODItem::Ptr& item) override;
  bool addToSelectionItemsInRange(std::int64_t from, std::int64_t to);
  void selectAllAndNotify(bool notify);
  bool deselectAllItemsAndNotify(bool notify, const ODItem::Ptr& except);
  void deselectAll() override { deselectAllItemsAndNotify(true, nullptr); }
  void toggleQuickLook() override { ODBrowserViewCore::toggleQuickLook(); }
  bool quickLookIsActive() override {
    const auto d = delegate();
    return d && d->quickLookIsActiveForBrowserView(*this);
  }
  void notifySelectionDidChange() override;

  // Rubber band (frame coordinates).
  bool startSelectionAtPoint(QPointF p, bool command, bool shift);
  void trackSelectionToPoint(QPointF p);
  void makeNewSelectionInRect(const QRectF& band);
  bool endSelectionMode();
  bool isTrackingSelection() const { return tracking_; }
  const ODBandSelection& band() const { return band_; }

  // Arrow keys: plain ones move the selection (wrapping), shifted ones extend it.
  void arrowMove(ODArrowDirection direction);
  void moveAndModifySelection(ODArrowDirection direction);

  // ---- Rotation prompt --------------------------------------------------------------------
  /// Tests and hosts answer the question; without one a modal box asks.
  void setRotationQuestionHandler(std::function<ODRotationAnswer(const ODRotationQuestion&)> handler) {
    rotationQuestion_ = std::move(handler);
  }
  void rotationPromptForItemAtIndex(std::int64_t index);

  // ---- Page arrows ------------------------------------------------------------------------
  ODPageArrowsViewController* pageArrowsController();
  void showPagingUIForItem(const ODItem::Ptr& item);
  void updatePagingUI();
  void pageArrowsViewControllerRequestedNextPage(ODPageArrowsViewController&) override;
  void pageArrowsViewControllerRequestedPreviousPage(ODPageArrowsViewController&) override;

  // ---- Keyboard ---------------------------------------------------------------------------
  ODBrowserKeyboard& keyboard() { return keyboard_; }
  bool performTextAction(ODBrowserTextAction action) override;
  void openFiles(const std::vector<ODItem::Ptr>& items) override;
  void setCurrentTab(int tab) override;
  void setRootItem(const ODItem::Ptr& item) override;
  void setLabelForSelectedItems(std::int64_t label) override;
  void setRatingForSelectedItems(std::int64_t rating) override;

  // The keys' file commands are the view's own.
  void trashSelectedItems() override { fileCommands().trashSelectedItems(); }
  void executeTrashSelectedItems() override { fileCommands().executeTrashSelectedItems(); }
  void moveToEnclosingFolder() override { fileCommands().moveToEnclosingFolder(); }
  void refreshList() override { fileCommands().refreshList(); }
  void openWithOpenWithApp() override { fileCommands().openWithOpenWithApp(); }
  void copyMainAreaToIfSelected() override { fileCommands().copyMainAreaToIfSelected(); }
  void moveMainAreaToIfSelected() override { fileCommands().moveMainAreaToIfSelected(); }
  void editNameOfItemAtIndex(std::int64_t index) override { startNameEditingForItemAtIndex(index); }
  /// A new folder in the shown one, its name being edited.
  void newFolder() override { ODBrowserView::makeNewFolder(); }
  bool handleMoveFolderShortcutEvent(const ODBrowserKeyEvent& event) override;
  std::optional<std::string> moveFolderPathAtIndex(int index) override;
  void newFolderWithFiles() override;
  using ODBrowserView::makeNewFolder;

  /// The key press as the keyboard reads it.
  static ODBrowserKeyEvent keyEventFrom(const QKeyEvent& event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void updateScrollBars() override;

 private:
  class CacheListener;
  void firstLeftClick(const QMouseEvent& event);
  void doubleClick(QPointF p);
  void moveTo(std::int64_t index);
  void turnPage(ODPageArrowsViewController& controller, long by);
  void selectFirstWhenNoSelection();
  void renewVisibleKeys();
  /// The indexes of the items whose cells meet the rect (frame coordinates), in reading
  /// order.
  std::vector<std::int64_t> itemIndexesInRect(const QRectF& rect);
  void autoscrollStep();
  void listenToCacheGroup(const std::shared_ptr<ODSharedCache>& group);
  void markFrameRect(const QRectF& frameRect);
  /// Adds the preview with the pixel size its picture is drawn at in that cell frame.
  void addDrawnPicture(std::vector<std::pair<std::shared_ptr<ODPreviewImage>, QSize>>& pictures,
                       const std::shared_ptr<ODPreviewImage>& preview, const QRectF& frame, double dpr);
  /// Scales the pictures of the screen beyond the visible one in the last scroll's
  /// direction, between frames, so that the next steps only draw them.
  void preparePicturesAhead();

  double zoom_ = 1.0;
  QSizeF frameSize_;
  std::optional<QColor> backgroundColor_;
  QColor fileTitleColor_{Qt::black}, labeledFileTitleColor_{Qt::black}, fileAttributesTitleColor_{Qt::darkGray};
  std::optional<std::array<QColor, 2>> alternatingColours_;
  ODBandSelection band_;
  QPointF startPoint_, currentPoint_, pointerViewportPoint_;
  std::optional<QPointF> pendingDrag_;
  bool tracking_ = false;
  QTimer autoscroll_, picturesAhead_;
  bool scrolledDown_ = true;
  // The next preparation of the screen ahead also asks for the previews it lacks (set by
  // scrolls and frame changes; an arriving preview of that screen only has it scaled).
  bool askAhead_ = false;
  bool paintedSinceScroll_ = false;
  std::unique_ptr<ODPageArrowsViewController> pageArrows_;
  std::function<ODRotationAnswer(const ODRotationQuestion&)> rotationQuestion_;
  ODBrowserKeyboard keyboard_;
  std::shared_ptr<CacheListener> cacheListener_;
  std::shared_ptr<ODSharedCache> listenedGroup_;
  std::uint64_t verifierToken_ = 0;
  bool cellConfigured_ = false;
};

}  // namespace od
