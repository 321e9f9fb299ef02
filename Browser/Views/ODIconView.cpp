/*
 * Draws items as a grid of thumbnail cells in a scrolling viewport and turns mouse and key input
 * into selection, drags, renaming, opening and rotation. Layout is computed on demand in frame
 * coordinates, and the scroll bar values convert between frame and viewport. Previews go round a
 * loop: visible items are requested, the shared cache reports arrivals through a listener, their
 * cells repaint, and a finished paint starts a timer that prepares the next screen. One cell
 * object serves painting, measuring and hit testing, so its preview is set just before use.
 * Several selection helpers return whether something changed and leave the notification to their
 * caller.
 */
#include "Browser/Views/ODIconView.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <unordered_set>
#include <cmath>
#include <mutex>
#include <set>
#include <utility>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/Controllers/ODBrowserCommands.h"
#include "Browser/FileCommands/ODFileCommandActions.h"
#include "Browser/FileCommands/ODMoveFoldersController.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/Views/ODBrowserViewDragDrop.h"
#include "Browser/Views/ODTitleEditorView.h"
#include "Browser/Views/ODViewCacheListener.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "Platform/Foundation/PropertyValue.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

// Listened to from construction on, before a root item is known; reloadData() changes to the
// root's own group once there is one.
constexpr const char* kPreviewGroup = "ODImagePreviewCacheGroup";

bool iconPref(const char* key, bool fallback) { return ODUserDefaults::boolForKey(key, fallback); }

// The thumbnail preferences and the cell flag each one sets.
struct ThumbnailFlag {
  const char* key;
  void (ODBrowserCell::*set)(bool);
  bool fallback;
};
// A new on/off preference needs only a row here, since browserCell() and updateThumbnailProperty()
// both walk the table. Of these flags the title alone is on by default.
constexpr ThumbnailFlag kThumbnailFlags[] = {
    {"ODBrowserThumbnailShouldShowTitle", &ODBrowserCell::setShowTitle, true},
    {"ODBrowserThumbnailShouldShowRating", &ODBrowserCell::setShowRating, false},
    {"ODBrowserThumbnailShouldShowPixelSize", &ODBrowserCell::setShowPixelSize, false},
    {"ODBrowserThumbnailShouldShowResolution", &ODBrowserCell::setShowResolution, false},
    {"ODBrowserThumbnailShouldShowFileSize", &ODBrowserCell::setShowFileSize, false},
    {"ODBrowserThumbnailShouldShowForkSize", &ODBrowserCell::setShowForkSize, false},
    {"ODBrowserThumbnailShouldShowFilesCount", &ODBrowserCell::setShowFilesCount, false},
    {"ODBrowserThumbnailShouldShowCreationDate", &ODBrowserCell::setShowCreationDate, false},
    {"ODBrowserThumbnailShouldShowModificationDate", &ODBrowserCell::setShowModificationDate, false},
    {"ODBrowserThumbnailShouldShowShortExifInfo", &ODBrowserCell::setShowShortExifInfo, false},
    {"ODBrowserThumbnailShouldShowTags", &ODBrowserCell::setShowTags, false},
};
constexpr const char* kTextSizesKey = "ODBrowserTextSizes";

// One icon view's frame change runs at a time in the process; a nested one only sizes.
bool frameChangeInProgress = false;

// Looks in the item's own cache group under its path and requests nothing. Null means no group, no
// entry, or an entry of another type, and the caller decides whether to ask for the preview.
std::shared_ptr<ODPreviewImage> cachedPreviewOf(const ODItem::Ptr& item) {
  const auto group = item->cacheGroup();
  return group ? std::dynamic_pointer_cast<ODPreviewImage>(group->objectForKey(item->path())) : nullptr;
}

}  // namespace

// The view's face towards the preview cache: told of keys on the main queue, asked on
// the cleaning thread from the snapshot of visible keys.
class ODIconView::CacheListener : public ODViewCacheListener<ODIconView> {
 public:
  using ODViewCacheListener::ODViewCacheListener;
};


// Sets up the two timers and the listener, then connects the listener to the cache group and to
// the verifier's notifications. Callbacks from outside reach the view through the listener, which
// the destructor detaches.
ODIconView::ODIconView(std::string name, ODColorRef (*background)(), QStackedWidget* stack)
    : ODBrowserView(std::move(name), background, stack), keyboard_(*this, *this) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // paintEvent fills what it paints with the background colour: no fill before it.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Ticks every 10 ms while a band is dragged; autoscrollStep() scrolls only when the pointer is
  // above or below the viewport.
  autoscroll_.setInterval(10);
  QObject::connect(&autoscroll_, &QTimer::timeout, this, [this] { autoscrollStep(); });
  // A single shot of zero length works as a merged request: several start() calls in one turn of
  // the event loop end in one preparePicturesAhead(), run once the pending events are handled.
  picturesAhead_.setSingleShot(true);
  picturesAhead_.setInterval(0);
  QObject::connect(&picturesAhead_, &QTimer::timeout, this, [this] { preparePicturesAhead(); });
  cacheListener_ = std::make_shared<CacheListener>(this);
  cacheListener_->selfHandle = cacheListener_;
  listenToCacheGroup(ODSharedCache::cacheGroup(kPreviewGroup));
  // The handler keeps a weak pointer to the listener and none to the view, so a notification that
  // comes after the listener is gone finds nothing to lock and is dropped.
  verifierToken_ = ODNotificationCenter::defaultCenter().addObserver(
      "ODVerifyItemUpdated", [handle = std::weak_ptr<CacheListener>(cacheListener_)](
                                 const ODNotificationCenter::Notification& note) {
        const bool* changed = userInfoValue<bool>(note.userInfo, "statusChanged");
        const std::string* path = userInfoValue<std::string>(note.userInfo, "resolvedPath");
        if (!changed || !path) return;
        // The two values are copied into the closure, because the pointers above lead into the
        // notification's own data, which need not last until the main queue runs the closure.
        if (const auto listener = handle.lock())
          listener->onMain([status = *changed, resolved = *path](ODIconView& v) { v.verifyItemUpdated(status, resolved); });
      });
}

// The sources of callbacks are cut before the members go: the observer is removed, the listener is
// detached from the view, and then it is taken out of the cache group. The timers are stopped
// last.
ODIconView::~ODIconView() {
  ODNotificationCenter::defaultCenter().removeObserver(verifierToken_);
  cacheListener_->detach();
  listenToCacheGroup(nullptr);
  autoscroll_.stop();
  picturesAhead_.stop();
}

// ---- Layout hooks ---------------------------------------------------------------------------

double ODIconView::deltaCell() const { return iconPref("ODBrowserThumbnailsMinimalBounds", false) ? 0 : 2 * zoom_; }

double ODIconView::iconWidth() {
  return browserCell().cellSizeForImageSize({defaultIconWidth() * zoom_, defaultIconHeight() * zoom_}).width();
}

double ODIconView::iconHeight() {
  return browserCell().cellSizeForImageSize({defaultIconWidth() * zoom_, defaultIconHeight() * zoom_}).height();
}

// Gives the shared cell with the preferences applied on first use. updateThumbnailProperty() goes
// to cell() directly and not through here, and the flag is set before the loop, so the first call
// cannot come back into itself.
ODBrowserCell& ODIconView::browserCell() {
  if (!cellConfigured_) {
    cellConfigured_ = true;
    for (const auto& flag : kThumbnailFlags) updateThumbnailProperty(flag.key);
    updateThumbnailProperty(kTextSizesKey);
  }
  return cell();
}

// Reads the preference again and hands it to the cell. A key that is neither the text size nor in
// the table changes nothing. Layout and repaint are left to the caller.
void ODIconView::updateThumbnailProperty(const std::string& key) {
  ODBrowserCell& c = cell();
  if (key == kTextSizesKey) {
    c.setTextSize(ODUserDefaults::integerForKey(kTextSizesKey, 2));
    return;
  }
  for (const auto& flag : kThumbnailFlags)
    if (key == flag.key) (c.*flag.set)(iconPref(flag.key, flag.fallback));
}

// Built anew from the current bounds, cell size and item count, so there is no stored layout to
// keep up to date. Loops take one copy and reuse it for their cells.
ODIconViewGrid ODIconView::grid() {
  return ODIconViewGrid(contentBounds(), {cellWidth(), cellHeight()}, deltaCell(), ODBrowserViewCore::numberOfItems());
}

// ---- Geometry -----------------------------------------------------------------------------

QRectF ODIconView::rectForItemWithIndex(std::int64_t index) const {
  // An unknown index gives an empty rectangle, so callers can test for isEmpty() or rely on its
  // intersecting nothing.
  if (index == kODBrowserNotFound) return {};
  return const_cast<ODIconView*>(this)->grid().rectForItemWithIndex(index);
}

// Borrows the shared cell to fit the item's picture into its frame and puts the former preview
// back, so that a measurement does not disturb whoever set the cell up.
QRectF ODIconView::imageRectForItemWithIndex(std::int64_t index) {
  const QRectF frame = rectForItemWithIndex(index);
  if (frame.isEmpty()) return {};
  auto& c = browserCell();
  const auto previous = c.previewImage();
  c.setPreviewImage(previewImageAtIndex(index));
  const QRectF fitted = ODBrowserCellGeometry::layout(frame, c.layoutInput(frame)).fittedImage;
  c.setPreviewImage(previous);
  // Two pixels wider on both sides: a fitted picture from x = 10 to 110 gives 8 to 112, with top
  // and bottom as they were.
  return fitted.adjusted(-2, 0, 2, 0);
}

std::int64_t ODIconView::indexForPoint(QPointF p) { return grid().indexForPoint(p); }

// Takes viewport coordinates, unlike indexForPoint(), which works in the frame. Mixing the two up
// shows only once the view is scrolled.
std::int64_t ODIconView::indexAtViewportPoint(QPoint p) const {
  return const_cast<ODIconView*>(this)->indexForPoint(framePoint(QPointF(p)));
}

ODItem::Ptr ODIconView::itemAtLocation(QPointF p) const {
  return itemAtIndex(const_cast<ODIconView*>(this)->indexForPoint(p));
}

// Measured on the first cell, which stands for the others because the grid is built with one cell
// size. The shorter side of the image area decides.
QSizeF ODIconView::getIconSize() {
  const QRectF image = ODBrowserCellGeometry::imageRect(grid().rectForItemWithIndex(0));
  return powerOfTwoIconSize(std::min(image.width(), image.height()));
}

QSizeF ODIconView::previewIconSize() { return iconSize(); }

// The shown part of the frame, in frame coordinates: scrolled down by 300 with a viewport 600
// high, it covers y from 300 to 900.
QRectF ODIconView::visibleRect() const {
  return {double(horizontalScrollBar()->value()), double(verticalScrollBar()->value()), double(viewport()->width()),
          double(viewport()->height())};
}

// Adds the scroll offset: the viewport point (10, 20) with the vertical bar at 300 is (10, 320) in
// the frame.
QPointF ODIconView::framePoint(QPointF viewportPoint) const {
  return viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Goes the other way, from frame to viewport, and rounds outwards, so that a cell edge at 10.4 is
// marked from pixel 10 and no fringe is left unpainted.
void ODIconView::markFrameRect(const QRectF& r) {
  if (r.isEmpty()) return;
  viewport()->update(r.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value()).toAlignedRect());
}

// ---- Frame and scrolling --------------------------------------------------------------------

QSizeF ODIconView::adjustFrameSize(QSizeF proposed) {
  // The cell width is taken from the proposed size, the cell height from the content size that the
  // insets leave.
  const ODEdgeInsets insets = defaultContentInsets();
  const QSizeF content = contentSizeForSize(proposed, insets);
  const QSizeF cell(cellWidthForSize(proposed), cellHeightForSize(content));
  return iconViewFrameSize(proposed, insets, cell, ODBrowserViewCore::numberOfItems(), viewport()->height());
}

void ODIconView::updateScrollBars() {
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  bar->setSingleStep(std::max(1, int(cellHeight() / 4)));
  // The range is what the frame has beyond the viewport, rounded up: a frame of 1000.2 in a
  // viewport of 600 scrolls to 401. A frame that fits gives 0 and not a negative range.
  bar->setRange(0, std::max(0, int(std::ceil(frameSize_.height())) - viewport()->height()));
}

// Computes the size and then what hangs on it: icon size, scroll range, name editor. The scrolling
// and the preview requests need the new range and so come after these.
void ODIconView::setFrameSize(QSizeF proposed) {
  frameSize_ = adjustFrameSize(proposed);
  resetIconSize();
  updateScrollBars();
  refitNameEditor();
  // While a frame change is in its second half, a call that arrives ends here with the sizes set.
  // Otherwise the scrolling and the requests below could re-enter themselves.
  if (frameChangeInProgress) return;
  frameChangeInProgress = true;
  // Brings firstItem() into view at its place in the new layout; with no such item the scroll bar
  // keeps its position.
  if (const auto first = firstItem()) scrollToItemAtIndex(indexOfItem(first));
  validateVisiblePreviewImages();
  viewport()->update();
  // A new layout counts like a scroll: the next screen is to be asked for again, but only after
  // the coming paint.
  askAhead_ = true;
  paintedSinceScroll_ = false;
  picturesAhead_.start();
  frameChangeInProgress = false;
}

void ODIconView::validateFrameSize() { setFrameSize(QSizeF(viewport()->size())); }

void ODIconView::scrollToItemAtIndex(std::int64_t index) {
  if (index == kODBrowserNotFound || autoScrollDenied()) return;
  const QRectF r = rectForItemWithIndex(index);
  if (r.isEmpty()) return;
  scrollBarToShow(*verticalScrollBar(), r.top(), r.bottom(), viewport()->height());
}

// Scrolls the least that shows the span. With the bar at 100 and 500 visible, a span from 550 to
// 650 ends 50 below the edge and sets 150; one already inside changes nothing. When it sticks out
// at both ends, the upper end wins.
void ODIconView::scrollBarToShow(QScrollBar& bar, double from, double to, double visible) {
  const double start = bar.value();
  if (from < start)
    bar.setValue(int(std::floor(from)));
  else if (to > start + visible)
    bar.setValue(int(std::ceil(to - visible)));
}

void ODIconView::scrollToBegin() { verticalScrollBar()->setValue(0); }

// Moves down or not at all: if the last row's bottom is already in view, the position is kept.
void ODIconView::scrollToEnd() {
  const std::int64_t rows = rowsCount();
  if (rows == 0) return;
  const QRectF last = grid().rectForRow(rows - 1);
  QScrollBar* bar = verticalScrollBar();
  if (last.bottom() > bar->value() + viewport()->height()) bar->setValue(int(std::ceil(last.bottom() - viewport()->height())));
}

// No bounds are checked because QScrollBar clamps the value to its range.
void ODIconView::scrollPageUp() { verticalScrollBar()->setValue(verticalScrollBar()->value() - viewport()->height()); }
void ODIconView::scrollPageDown() {
  verticalScrollBar()->setValue(verticalScrollBar()->value() + viewport()->height());
}

// The early return keeps the listener from being added to one group twice. The old group loses
// both registrations before the new one gets them; null just ends the listening, as in the
// destructor.
void ODIconView::listenToCacheGroup(const std::shared_ptr<ODSharedCache>& group) {
  if (group == listenedGroup_) return;
  if (listenedGroup_) {
    listenedGroup_->removeCacheListener(cacheListener_);
    listenedGroup_->removeUncacheListener(cacheListener_);
  }
  listenedGroup_ = group;
  if (group) {
    group->addCacheListener(cacheListener_);
    group->addUncacheListener(cacheListener_);
  }
}

// Order matters: the items are read first, then the cache group of their root is joined, then the
// frame is sized for the new count. The selection notice goes out last, when indexes and layout
// match the new items.
void ODIconView::reloadData() {
  if (!dataSource()) return;
  reloadItems();
  // The previews of the shown items live in their tree's group.
  if (const auto root = rootItem())
    if (const auto group = root->cacheGroup()) listenToCacheGroup(group);
  scrollToItemAtIndex(0);
  validateFrameSize();
  notifySelectionDidChange();
}

void ODIconView::scrollContentsBy(int dx, int dy) {
  ODBrowserView::scrollContentsBy(dx, dy);
  // Once this step is shown, the pictures of the screen after it are scaled.
  if (dy != 0) scrolledDown_ = dy < 0;
  askAhead_ = true;
  paintedSinceScroll_ = false;
  picturesAhead_.start();
  // A band being dragged follows the scroll.
  if (tracking_) trackSelectionToPoint(framePoint(pointerViewportPoint_));
}

void ODIconView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  validateFrameSize();
}

// ---- Redraw and preview requests ------------------------------------------------------------

void ODIconView::invalidateItemWithIndex(std::int64_t index) {
  if (index == kODBrowserNotFound) return;
  const QRectF r = rectForItemWithIndex(index);
  // Invalidating means repainting, and a cell outside the shown part needs none: it is painted
  // when a scroll uncovers it.
  if (r.intersects(visibleRect())) markFrameRect(r);
}

// Validating means asking for the preview, in contrast to invalidating. Items out of sight are
// left out, as preparePicturesAhead() requests those of the next screen itself.
void ODIconView::validateItemWithIndex(std::int64_t index) {
  const auto item = itemAtIndex(index);
  if (item && rectForItemWithIndex(index).intersects(visibleRect())) validateItems({item});
}

void ODIconView::validateItem(const ODItem::Ptr& item) {
  if (item) validateItemWithIndex(indexOfItem(item));
}

// Has a side effect: the sweep ages this view's waiting preview requests. Use itemIndexesInRect()
// to merely look up what lies in a rectangle.
std::vector<ODItem::Ptr> ODIconView::itemsInRect(const QRectF& rect) {
  ODItem::sweepImageQueue(identifier());
  std::vector<ODItem::Ptr> items;
  for (const std::int64_t index : grid().indexesInRect(contentRectForRect(rect, defaultContentInsets())))
    if (auto item = itemAtIndex(index)) items.push_back(std::move(item));
  return items;
}

void ODIconView::validateImagesInRect(const QRectF& rect) { validateItems(itemsInRect(rect)); }

// The keys are renewed even for a hidden view, so that the cache does not go by an old snapshot;
// previews are requested only while the view is visible in its container.
void ODIconView::validateVisiblePreviewImages() {
  renewVisibleKeys();
  if (isVisibleInContainer()) validateImagesInRect(visibleRect());
}

// Looks up without touching the request queue. The range comes from the content part of the
// rectangle, but each cell is then tested against the rectangle itself, which drops cells that the
// range takes in and the rectangle misses.
std::vector<std::int64_t> ODIconView::itemIndexesInRect(const QRectF& rect) {
  std::vector<std::int64_t> indexes;
  const std::int64_t n = ODBrowserViewCore::numberOfItems();
  const QRectF content = contentRectForRect(rect, defaultContentInsets());
  if (n <= 0 || content.isEmpty()) return indexes;
  const ODIconViewGrid g = grid();
  const ODIconGridRange range = g.rangeForRect(content);
  for (std::int64_t row = range.firstRow; row <= range.lastRow; ++row)
    for (std::int64_t column = range.firstColumn; column <= range.lastColumn; ++column) {
      // The last row may be short: with 4 columns and 10 items, row 2 yields 8 and 9, while 10 and
      // 11 are dropped below.
      const std::int64_t index = row * g.columnsCount() + column;
      if (index < n && g.rectForItemWithIndex(index).intersects(rect)) indexes.push_back(index);
    }
  return indexes;
}

void ODIconView::renewVisibleKeys() {
  std::set<std::string> keys;
  for (const std::int64_t index : itemIndexesInRect(visibleRect()))
    if (const auto item = itemAtIndex(index)) keys.insert(item->path());
  cacheListener_->setVisibleKeys(std::move(keys));
}

// ---- Preview cache and verifier ---------------------------------------------------------------

std::vector<ODItem::Ptr> ODIconView::visibleItemsOfKeys(const std::vector<std::string>& keys) {
  // Only a shown cell is drawn again or asks for its preview, so the keys are looked for
  // among the visible items: a look-up by path over all items would index a flat view's
  // 100,000 items by their paths at each of its batches.
  std::vector<ODItem::Ptr> items;
  if (keys.empty()) return items;
  const std::unordered_set<std::string> wanted(keys.begin(), keys.end());
  for (const std::int64_t index : itemIndexesInRect(visibleRect()))
    if (auto item = itemAtIndex(index); item && wanted.count(item->url())) items.push_back(std::move(item));
  return items;
}

// The visible cells among the keys are repainted. A key outside the visible set may belong to the
// next screen, and one such key is enough to start the timer.
void ODIconView::imagesWithKeysDidCache(const std::vector<std::string>& keys) {
  if (!dataSource()) return;
  bool offScreen = false;
  for (const ODItem::Ptr& item : visibleItemsOfKeys(keys)) invalidateItem(item);
  for (const auto& key : keys) offScreen = offScreen || !cacheListener_->needsImageWithKeyInCache(key);
  // A preview of the screen ahead is scaled before the scroll that shows it.
  if (offScreen) picturesAhead_.start();
}

void ODIconView::imagesWithKeysDidUncache(const std::vector<std::string>& keys) {
  if (!dataSource()) return;
  // The repaint shows the loss of the picture, and the request brings the preview back for a cell
  // that is still on screen.
  for (const ODItem::Ptr& item : visibleItemsOfKeys(keys)) {
    invalidateItem(item);
    validateItem(item);
  }
}

bool ODIconView::needsImageWithKeyInCache(const std::string& key) const {
  return cacheListener_->needsImageWithKeyInCache(key);
}

// A verification that left the status as it was changes nothing on screen. The item is searched by
// its resolved path, the form in which the notification names it.
void ODIconView::verifyItemUpdated(bool statusChanged, const std::string& resolvedPath) {
  if (!statusChanged) return;
  if (const auto source = dataSource()) invalidateItem(source->browserViewObjectForResolvedPath(resolvedPath));
}

// ---- Appearance -----------------------------------------------------------------------------

void ODIconView::setZoom(double zoom) {
  if (zoom == zoom_) return;
  zoom_ = browserZoomFromValue(PropertyValue(zoom));
  // The editor lies over a title of the old cell size, so editing ends before the layout changes.
  stopNameEditing();
  validateFrameSize();
}

QColor ODIconView::backgroundColor() const { return backgroundColor_.value_or(QColor(Qt::white)); }

void ODIconView::setBackgroundColor(const QColor& c) {
  // While no colour was set the optional is empty and equals none, so even white is stored and
  // repainted the first time.
  if (backgroundColor_ == c) return;
  backgroundColor_ = c;
  viewport()->update();
}

void ODIconView::setFileTitleColor(const QColor& c) {
  if (fileTitleColor_ == c) return;
  fileTitleColor_ = c;
  viewport()->update();
}

void ODIconView::setLabeledFileTitleColor(const QColor& c) {
  if (labeledFileTitleColor_ == c) return;
  labeledFileTitleColor_ = c;
  viewport()->update();
}

void ODIconView::setFileAttributesTitleColor(const QColor& c) {
  if (fileAttributesTitleColor_ == c) return;
  fileAttributesTitleColor_ = c;
  viewport()->update();
}

std::array<QColor, 2> ODIconView::alternatingRowBackgroundColors() const {
  return alternatingColours_.value_or(
      std::array<QColor, 2>{palette().color(QPalette::Base), palette().color(QPalette::AlternateBase)});
}

// ---- Drawing --------------------------------------------------------------------------------

void ODIconView::addDrawnPicture(std::vector<std::pair<std::shared_ptr<ODPreviewImage>, QSize>>& pictures,
                                 const std::shared_ptr<ODPreviewImage>& preview, const QRectF& frame, double dpr) {
  // Without an image there is nothing to scale, and no pair is added. Otherwise the size is the
  // one at which the cell will draw the picture in this frame, so that the copy scaled beforehand
  // fits the later drawing.
  CGImageRef image = preview ? preview->browserImage() : nullptr;
  if (!image) return;
  const QSizeF pixels(double(CGImageGetWidth(image)), double(CGImageGetHeight(image)));
  pictures.emplace_back(preview,
                        ODBrowserCell::drawnPixelSize(browserCell().fittedImageRectForPixels(frame, pixels), dpr));
}

// Does two jobs for the next screen: it scales the pictures already cached and, once the shown
// screen is finished, requests the missing ones. A hidden or empty view does neither.
void ODIconView::preparePicturesAhead() {
  const std::int64_t n = ODBrowserViewCore::numberOfItems();
  if (n <= 0 || !isVisibleInContainer()) return;
  const QRectF visible = visibleRect(), frame(QPointF(), frameSize_);
  // Asking waits for the shown screen: painted (previews found in the database are made
  // on this thread) and every picture of it there (workers decode side by side, and one
  // of the screen ahead's must not arrive before a slower one of the shown screen's).
  // Each arriving picture paints its cell again, which comes back here.
  bool shownComplete = paintedSinceScroll_;
  // The scan stops at the first shown item whose picture is absent. askAhead_ then stays set, so a
  // later paint leads to another try.
  if (shownComplete && askAhead_)
    for (const std::int64_t index : itemIndexesInRect(visible)) {
      const auto item = itemAtIndex(index);
      const auto cached = item ? cachedPreviewOf(item) : nullptr;
      if (item && !(cached && cached->image())) {
        shownComplete = false;
        break;
      }
    }
  // The short circuit clears askAhead_ only when the request may really go out, so one scroll or
  // resize leads to one round of requests.
  const bool ask = shownComplete && std::exchange(askAhead_, false);
  // The screen that the next scroll steps in the same direction uncover; the other one
  // when the view ends on that side.
  QRectF ahead = visible.translated(0, scrolledDown_ ? visible.height() : -visible.height()) & frame;
  // At the end of a frame of 1000 with 600 visible, the view shows 400 to 1000. Nothing is left
  // below, so the screen above is taken, clipped to 0 to 400.
  if (ahead.isEmpty()) ahead = visible.translated(0, scrolledDown_ ? -visible.height() : visible.height()) & frame;
  const ODIconViewGrid g = grid();
  const double dpr = viewport()->devicePixelRatioF();
  std::vector<std::pair<std::shared_ptr<ODPreviewImage>, QSize>> pictures;
  std::vector<ODItem::Ptr> lacking;
  for (const std::int64_t index : itemIndexesInRect(ahead)) {
    const QRectF cell = g.rectForItemWithIndex(index);
    // A cell cut by the edge is partly on screen and counts with the visible ones.
    if (cell.intersects(visible)) continue;
    const auto item = itemAtIndex(index);
    if (!item) continue;
    // A picture in the cache is scaled now; an item without one asks for its preview,
    // queued behind the shown screen's, so that the next step finds it made.
    if (const auto cached = cachedPreviewOf(item)) addDrawnPicture(pictures, cached, cell, dpr);
    else lacking.push_back(item);
  }
  ODBrowserCellImageCache::prepareScaledImages(pictures);
  if (ask && !lacking.empty()) validateItems(lacking);
}

// Works in two passes, gathering the dirty cells and then drawing them, with the rubber band on
// top. Cells outside the event's rectangle are skipped, which is what makes marking single cells
// worthwhile.
void ODIconView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.fillRect(event->rect(), backgroundColor());
  // A view that scrolls sideways (the horizontal bar's range is 0 otherwise) moves by both.
  const double scroll = verticalScrollBar()->value(), scrollX = horizontalScrollBar()->value();
  const QRectF dirty = QRectF(event->rect()).translated(scrollX, scroll);
  // From here on the drawing is in frame coordinates, the same that the grid and the band use; the
  // fill above was in viewport ones.
  p.translate(-scrollX, -scroll);
  const std::int64_t n = ODBrowserViewCore::numberOfItems();
  if (n > 0) {
    const ODIconViewGrid g = grid();
    const ODIconGridRange range = g.rangeForRect(contentRectForRect(dirty, defaultContentInsets()));
    if (alternateRows()) {
      const auto colours = alternatingRowBackgroundColors();
      for (std::int64_t row = range.firstRow; row <= range.lastRow; ++row) {
        const QRectF r = g.rectForRow(row);
        if (r.intersects(dirty)) p.fillRect(r, colours[std::size_t(row % 2)]);
      }
    }
    ODBrowserCell& c = browserCell();
    // The dirty cells first, so that the pictures they lack at their drawn size are
    // scaled together (on the pool) rather than one by one as each cell draws.
    struct Dirty {
      // Item and preview are held by shared pointers, so they last until the second pass even if
      // the cache drops its own reference in between.
      std::int64_t index;
      QRectF frame;
      ODItem::Ptr item;
      std::shared_ptr<ODPreviewImage> preview;
    };
    std::vector<Dirty> cells;
    std::vector<std::pair<std::shared_ptr<ODPreviewImage>, QSize>> pictures;
    const double dpr = viewport()->devicePixelRatioF();
    for (std::int64_t row = range.firstRow; row <= range.lastRow; ++row)
      for (std::int64_t column = range.firstColumn; column <= range.lastColumn; ++column) {
        const std::int64_t index = row * g.columnsCount() + column;
        if (index >= n) continue;
        const QRectF frame = g.rectForItemWithIndex(index);
        if (!frame.intersects(dirty)) continue;
        auto item = itemAtIndex(index);
        auto preview = item ? previewImageAtIndex(index) : nullptr;
        if (!preview) continue;
        addDrawnPicture(pictures, preview, frame, dpr);
        cells.push_back({index, frame, std::move(item), std::move(preview)});
      }
    ODBrowserCellImageCache::prepareScaledImages(pictures);
    c.setToolTipHost(this);
    // Depends on the focus and on the window being active, which is why changeEvent() repaints
    // when the activation changes.
    c.setControlViewIsKey(hasFocus() && isActiveWindow());
    for (const Dirty& cell : cells) {
      const std::int64_t index = cell.index;
      const auto& preview = cell.preview;
      c.setNotSelectedTitleColor(preview->fileLabelColor() != 0 ? labeledFileTitleColor_ : fileTitleColor_);
      c.setInfoColor(fileAttributesTitleColor_);
      c.setPreviewImage(preview);
      c.setIndex(dropAreaIndexForPath(preview->path()));
      c.setItemIndex(std::uint64_t(index));
      if (index == editingItemIndex()) {
        // The editor covers the title: the cell draws a blank name under it.
        const std::string name = preview->name();
        // The preview is shared with the cache, so its name is blanked just for this draw and put
        // back right after. refreshInfo() makes the cell take up the blank name.
        preview->setName(" ");
        c.refreshInfo();
        c.setSelected(false);
        c.drawWithFrame(p, cell.frame);
        preview->setName(name);
      } else {
        // The highlighted index is drawn as selected although its item need not be.
        c.setSelected(index == highlightedIndex() || cell.item->isSelected());
        c.drawWithFrame(p, cell.frame);
      }
    }
    // The cell outlives the paint, so it must not hold on to the last preview or to the tool tip
    // host.
    c.setPreviewImage(nullptr);
    c.setToolTipHost(nullptr);
  }
  // Equal points mean that there is no band; endSelectionMode() sets both to zero to take it away.
  if (startPoint_ != currentPoint_) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRectF band = spannedRect(startPoint_, currentPoint_);
    p.fillRect(band, QColor(0, 0, 0, 26));
    p.setPen(QPen(QColor(255, 255, 255), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(band);
  }
  // The screen ahead asks for its previews once the shown screen is drawn.
  paintedSinceScroll_ = true;
  // An arriving picture repaints its cell, and that paint starts the timer from here for as long
  // as the request is due. This is how the wait for a complete screen ends.
  if (askAhead_) picturesAhead_.start();
}

// ---- Selection ------------------------------------------------------------------------------

void ODIconView::notifySelectionDidChange() {
  // Changed items redraw themselves: no whole-viewport repaint here, unlike the base.
  if (const auto& handler = selectionDidChangeHandler()) handler();
  ODBrowserViewCore::notifySelectionDidChange();
}

// Applies one click to the selection and returns whether something changed; the caller notifies. A
// plain click leaves the item selected alone, command toggles it, shift extends to it.
bool ODIconView::selectItemAtIndex(std::int64_t index, bool command, bool shift) {
  const auto item = itemAtIndex(index);
  bool result = false;
  // A plain click on an item that is already selected keeps the whole selection, so that several
  // items can be dragged by one of them.
  if (!command && !shift && (!item || !item->isSelected())) result = deselectAllItemsAndNotify(false, nullptr);
  if (!item) return result;
  if (item->isSelected()) {
    if (!command) return result;
    item->setSelected(false);
    invalidateItemWithIndex(index);
    return true;
  }
  // Shift fills from the outermost selected items to the clicked one: with 3 and 5 selected, a
  // click on 8 selects 3 to 8 and a click on 1 selects 1 to 5, gaps included. With nothing
  // selected the item is simply added.
  if (shift && hasSelectedItems())
    return addToSelectionItemsInRange(std::min(index, firstSelectedItem()), std::max(index, lastSelectedItem()));
  item->setSelected(true);
  invalidateItemWithIndex(index);
  return true;
}

// Unlike selectItemAtIndex() this notifies by itself, once for deselecting and selecting together.
// A null item without extend just clears the selection.
void ODIconView::selectItem(const ODItem::Ptr& item, bool extend) {
  bool changed = false;
  if (!extend && !(item && item->isSelected())) changed = deselectAllItemsAndNotify(false, nullptr);
  if (item && !item->isSelected()) {
    item->setSelected(true);
    invalidateItem(item);
    notifySelectionDidChange();
  } else if (changed) {
    notifySelectionDidChange();
  }
}

void ODIconView::selectItemAlone(const ODItem::Ptr& item) {
  // If the item was already selected, selectItem() finds nothing to do and stays silent, so the
  // loss of the others is announced here. If it was not, selectItem() announces it, and listeners
  // hear one notice either way.
  if (deselectAllItemsAndNotify(false, item) && item && item->isSelected()) notifySelectionDidChange();
  selectItem(item, false);
  scrollToItemAtIndex(indexOfItem(item));
}

bool ODIconView::addToSelectionItemsInRange(std::int64_t from, std::int64_t to) {
  bool changed = false;
  // Clamped at both ends, so a caller may pass a range that goes past the items. Items already
  // selected are neither repainted nor counted as a change.
  for (std::int64_t i = std::max<std::int64_t>(0, from); i <= to && i < ODBrowserViewCore::numberOfItems(); ++i) {
    const auto item = itemAtIndex(i);
    if (!item || item->isSelected()) continue;
    item->setSelected(true);
    invalidateItemWithIndex(i);
    changed = true;
  }
  return changed;
}

void ODIconView::selectAllAndNotify(bool notify) {
  for (const auto& item : allItems()) item->setSelected(true);
  viewport()->update();
  if (notify) notifySelectionDidChange();
}

// The return value reports a change even with notify false, so that callers can join it with their
// own change into one notice. A null except spares no item.
bool ODIconView::deselectAllItemsAndNotify(bool notify, const ODItem::Ptr& except) {
  bool changed = false;
  for (const auto& item : selectedItemsInOrder()) {
    if (item == except) continue;
    item->setSelected(false);
    invalidateItem(item);
    changed = true;
  }
  if (notify && changed) notifySelectionDidChange();
  return changed;
}

// ---- Rubber band ----------------------------------------------------------------------------

namespace {
// The predicate reads the selection at the time it is called and holds a reference to the view, so
// it must not be kept longer than the view lives.
ODBandSelection::IsSelected bandSelectedIn(const ODIconView& view) {
  return [&view](std::int64_t i) {
    const auto item = view.itemAtIndex(i);
    return item && item->isSelected();
  };
}
}  // namespace

// Starts a band for a press that hit no cell part with a meaning of its own. The deselection comes
// first, so that band_ starts from what a held modifier left selected.
bool ODIconView::startSelectionAtPoint(QPointF p, bool command, bool shift) {
  bool result = false;
  if (!command && !shift) result = deselectAllItemsAndNotify(false, nullptr);
  if (band_.start(ODBrowserViewCore::numberOfItems(), bandSelectedIn(*this))) {
    startPoint_ = currentPoint_ = p;
    result = true;
  }
  if (selectItemAtIndex(indexForPoint(p), command, shift)) result = true;
  return result;
}

// Repaints just what differs between the old band and the new one, for which the previous end
// point is needed. An unmoved frame point returns at once, which keeps repeated timer steps cheap.
void ODIconView::trackSelectionToPoint(QPointF p) {
  if (p == currentPoint_) return;
  const QPointF previous = currentPoint_;
  currentPoint_ = p;
  makeNewSelectionInRect(bandRect(startPoint_, currentPoint_));
  for (const QRectF& r : bandChangedRects(startPoint_, previous, currentPoint_)) markFrameRect(r);
}

void ODIconView::makeNewSelectionInRect(const QRectF& band) {
  // band_ works out which indexes change, and the callback sets the items and repaints their
  // cells. The notification waits for the release of the button.
  band_.makeNewSelectionInRect(grid(), defaultContentInsets(), band, bandSelectedIn(*this), [this](std::int64_t i, bool on) {
    if (const auto item = itemAtIndex(i)) {
      item->setSelected(on);
      invalidateItemWithIndex(i);
    }
  });
}

bool ODIconView::endSelectionMode() {
  const bool changed = band_.end(bandSelectedIn(*this));
  // Marked while both points still describe the band, with one pixel more for its outline; after
  // the reset below the area would be unknown.
  markFrameRect(bandRect(startPoint_, currentPoint_).adjusted(-1, -1, 1, 1).intersected(visibleRect()));
  startPoint_ = currentPoint_ = QPointF();
  tracking_ = false;
  autoscroll_.stop();
  return changed;
}

void ODIconView::autoscrollStep() {
  if (!tracking_) return;
  // While the pointer is held above or below the viewport the view scrolls towards it.
  const double y = pointerViewportPoint_.y(), height = viewport()->height();
  // The speed grows with the distance: in a viewport of 600, y = -15 scrolls up 15 per tick, y =
  // 620 scrolls down 20, and a pointer inside gives 0.
  const double by = y < 0 ? y : (y > height ? y - height : 0);
  if (by != 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::lround(by)));
  trackSelectionToPoint(framePoint(pointerViewportPoint_));
}

// ---- Mouse ----------------------------------------------------------------------------------

void ODIconView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;
  pointerViewportPoint_ = event->position();
  pendingDrag_.reset();
  firstLeftClick(*event);
}

// Sorts a press by the part of the cell it hits. A picture selects and may start a drag, a title
// selects or, if already selected, opens the name editor, and ground without a part starts the
// band.
void ODIconView::firstLeftClick(const QMouseEvent& event) {
  const QPointF p = framePoint(event.position());
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  const bool command = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier;
  const std::int64_t index = indexForPoint(p);
  const auto item = itemAtIndex(index);
  ODBrowserCellPart part = ODBrowserCellPart::none;
  if (item) {
    auto& c = browserCell();
    c.setPreviewImage(previewImageAtIndex(index));
    part = c.hitTestAtPoint(p, rectForItemWithIndex(index));
    c.setPreviewImage(nullptr);
  }
  switch (part) {
    case ODBrowserCellPart::image:
    case ODBrowserCellPart::flash:
      if (item->isSelected()) {
        // A drag first; released without one, the press is the click.
        if (!dragDrop().mousePress(event) && selectItemAtIndex(index, command, shift)) notifySelectionDidChange();
        break;
      }
      if (selectItemAtIndex(index, command, shift)) notifySelectionDidChange();
      // The place of the press is kept, and mouseMoveEvent() begins the drag once the pointer has
      // gone far enough. Until then the press remains a click.
      if (item->isSelected()) pendingDrag_ = event.position();
      break;
    case ODBrowserCellPart::title:
      if (item->isSelected())
        startNameEditingForItemAtIndex(index);
      else if (selectItemAtIndex(index, command, shift))
        notifySelectionDidChange();
      break;
    case ODBrowserCellPart::gps:
      ODGPSBridge::showInGoogleMapsFileAtPath(item->resolvedPath());
      break;
    case ODBrowserCellPart::rotation:
      rotationPromptForItemAtIndex(index);
      break;
    case ODBrowserCellPart::iptc:
    case ODBrowserCellPart::exif:
      break;
    default:
      if (startSelectionAtPoint(p, command, shift)) {
        tracking_ = true;
        autoscroll_.start();
        return;  // the band ends on the release
      }
      notifySelectionDidChange();
      break;
  }
}

void ODIconView::mouseMoveEvent(QMouseEvent* event) {
  pointerViewportPoint_ = event->position();
  if (tracking_) {
    trackSelectionToPoint(framePoint(event->position()));
    return;
  }
  if (pendingDrag_ && (event->buttons() & Qt::LeftButton)) {
    // The item this press selected is dragged once the pointer leaves the drag distance.
    if ((event->position() - *pendingDrag_).manhattanLength() >= QApplication::startDragDistance()) {
      const QPointF at = *pendingDrag_;
      pendingDrag_.reset();
      // The drag code expects a press before a move. One is made up at the place where the button
      // went down, so that the item pressed is dragged and not the one now under the pointer.
      const QMouseEvent press(QEvent::MouseButtonPress, at, viewport()->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, event->modifiers());
      if (dragDrop().mousePress(press)) dragDrop().mouseMove(*event);
    }
    return;
  }
  if (dragDrop().mouseMove(*event)) return;
  showPagingUIForItem(itemAtLocation(framePoint(event->position())));
}

void ODIconView::mouseReleaseEvent(QMouseEvent* event) {
  pendingDrag_.reset();
  if (!tracking_) {
    // The release may carry out a click that was held back for a drag. Comparing the selection
    // before and after avoids a notice when nothing changed.
    const auto before = selectedItemsInOrder();
    if (dragDrop().mouseRelease(*event, true) && selectedItemsInOrder() != before) notifySelectionDidChange();
    return;
  }
  // Another button's release does not end the band while the left one is still held.
  if (event->button() != Qt::LeftButton) return;
  pointerViewportPoint_ = event->position();
  trackSelectionToPoint(framePoint(event->position()));
  endSelectionMode();
  notifySelectionDidChange();
}

void ODIconView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || editingItemIndex() != kODBrowserNotFound) return;
  doubleClick(framePoint(event->position()));
}

void ODIconView::doubleClick(QPointF p) {
  const auto item = itemAtLocation(p);
  // With command held, the first click of the pair can have deselected the item; then nothing is
  // opened.
  if (!item || !item->isSelected()) return;
  if (item->allowOpen()) {
    if (iconPref("ODBrowserOpenFolderInNewBrowser", false))
      openFiles({item});
    else
      setRootItem(item);
    return;
  }
  // An alias to a folder is followed in this browser through its target's path. An alias to
  // something else falls through and is opened with the rest of the selection.
  if (item->isAlias()) {
    const auto target = ODItem::itemWithURL(item->resolvedPath(), nullptr);
    if (target && target->allowOpen()) {
      if (const auto source = dataSource()) source->setCurrentPath(target->path());
      return;
    }
  }
  openFiles(selectedItemsInOrder());
}

void ODIconView::wheelEvent(QWheelEvent* event) {
  // Scrolls first, since the item under the resting pointer must be looked up at the new position.
  QAbstractScrollArea::wheelEvent(event);
  pointerViewportPoint_ = event->position();
  if (!tracking_) showPagingUIForItem(itemAtLocation(framePoint(event->position())));
}

// ---- Rotation prompt ------------------------------------------------------------------------

void ODIconView::rotationPromptForItemAtIndex(std::int64_t index) {
  const auto clicked = itemAtIndex(index);
  if (!clicked) return;
  std::vector<std::string> rotated;
  // Goes by cached previews, so a file whose preview is not in the cache is not gathered here. The
  // clicked one is added in front if missing, which makes n at least 1.
  for (const auto& item : allItems()) {
    const auto record = cachedPreviewOf(item);
    if (!record) continue;
    const auto info = record->fileInfo();
    const auto it = info.find(kODPreviewImagePropertyExifRotationKey);
    const bool* on = it == info.end() ? nullptr : it->second.asBool();
    if (on && *on) rotated.push_back(item->resolvedPath());
  }
  const std::string clickedPath = clicked->resolvedPath();
  if (std::find(rotated.begin(), rotated.end(), clickedPath) == rotated.end()) rotated.insert(rotated.begin(), clickedPath);
  const std::size_t n = rotated.size();

  std::string button;
  // With the question switched off the widest answer applies: for n = 3 all three files are
  // rotated.
  if (iconPref("ODBrowserRotateClickDontShow", false)) {
    button = n == 1 ? "Rotate" : "Rotate All";
  } else {
    const QString name = QString::fromStdString(clicked->displayName());
    ODRotationQuestion question;
    question.offerRotateAll = n != 1;
    question.message =
        (n == 1 ? tr("Do you want to rotate the file %1 lossless depending the EXIF orientation tag?").arg(name)
                : tr("Do you want to rotate the file %1 lossless depending the EXIF orientation tag?\nDo you want to "
                     "rotate the other %2 rotated files in the folder, too?")
                      .arg(name)
                      .arg(qlonglong(n - 1)))
            .toStdString();
    ODRotationAnswer answer;
    // An installed rotationQuestion_ answers in place of the message box, which would block in
    // exec() until someone clicks.
    if (rotationQuestion_) {
      answer = rotationQuestion_(question);
    } else {
      QMessageBox box(QMessageBox::Question, QString(), QString::fromStdString(question.message), QMessageBox::NoButton,
                      this);
      QPushButton* rotate = box.addButton(tr("Rotate"), QMessageBox::AcceptRole);
      box.addButton(tr("Cancel"), QMessageBox::RejectRole);
      QPushButton* all = question.offerRotateAll ? box.addButton(tr("Rotate All"), QMessageBox::AcceptRole) : nullptr;
      box.setDefaultButton(rotate);
      auto* suppress = new QCheckBox(tr("Do not show this message again"));
      box.setCheckBox(suppress);
      box.exec();
      answer.suppress = suppress->isChecked();
      // The buttons are compared by pointer, since their labels are translated while the answer
      // uses fixed words. Closing the box counts as Cancel.
      answer.button = box.clickedButton() == rotate ? "Rotate" : (all && box.clickedButton() == all ? "Rotate All" : "Cancel");
    }
    if (answer.suppress) UserDefaults::standardUserDefaults().setBool(true, "ODBrowserRotateClickDontShow");
    button = answer.button;
  }
  std::vector<std::string> files;
  if (button == "Rotate All")
    files = rotated;
  else if (button == "Rotate")
    files = {clickedPath};
  else
    return;
  ODBrowserActionsController::sharedController()->performAction(
      ODFileCommandActions::actionRotateJPEGDependingOnEXIFOrientationForFiles(files));
}

// ---- Arrow keys -----------------------------------------------------------------------------

void ODIconView::moveTo(std::int64_t index) {
  // Leaves the notification to the caller. The scrolling precedes the invalidation because that
  // ignores cells out of sight.
  deselectAllItemsAndNotify(false, nullptr);
  if (const auto item = itemAtIndex(index)) item->setSelected(true);
  scrollToItemAtIndex(index);
  invalidateItemWithIndex(index);
}

void ODIconView::selectFirstWhenNoSelection() {
  if (ODBrowserViewCore::numberOfItems() > 0) moveTo(0);
}

void ODIconView::arrowMove(ODArrowDirection direction) {
  const std::int64_t count = ODBrowserViewCore::numberOfItems();
  if (!hasSelectedItems()) {
    selectFirstWhenNoSelection();
  } else {
    // Right and down go on from the last selected item, left and up from the first. A target of
    // kODBrowserNotFound leaves the selection as it is.
    std::int64_t k = kODBrowserNotFound;
    switch (direction) {
      case ODArrowDirection::right: k = arrowRightTarget(lastSelectedItem(), count); break;
      case ODArrowDirection::left: k = arrowLeftTarget(firstSelectedItem(), count); break;
      case ODArrowDirection::up: k = arrowUpTarget(firstSelectedItem(), columnsCount(), count); break;
      case ODArrowDirection::down: k = arrowDownTarget(lastSelectedItem(), columnsCount(), count); break;
    }
    if (k != kODBrowserNotFound) moveTo(k);
  }
  notifySelectionDidChange();
}

// Extends the selection past its first or last item and does not shrink it, since
// addToSelectionItemsInRange() only adds. Without an extension in that direction it stays the
// same.
void ODIconView::moveAndModifySelection(ODArrowDirection direction) {
  if (!hasSelectedItems()) {
    selectFirstWhenNoSelection();
  } else if (const auto ext = arrowExtension(direction, firstSelectedItem(), lastSelectedItem(), columnsCount(),
                                             ODBrowserViewCore::numberOfItems())) {
    addToSelectionItemsInRange(ext->from, ext->to);
    scrollToItemAtIndex(ext->scrollTo);
  }
  notifySelectionDidChange();
}

// ---- Responder ------------------------------------------------------------------------------

void ODIconView::focusInEvent(QFocusEvent* event) {
  ODBrowserView::focusInEvent(event);
  if (ODBrowserViewCore::numberOfItems() > 0 && !hasSelectedItems()) {
    // The first item shown (without aging the view's preview requests).
    const auto shown = grid().indexesInRect(contentRectForRect(visibleRect(), defaultContentInsets()));
    const std::int64_t first = shown.empty() ? 0 : shown.front();
    // Put off to a later turn of the event loop, with the view as context, so that the call is
    // dropped if the view goes first. The item is captured and not its index, which a reload could
    // give to another.
    if (iconPref("ODBrowserSelectFirstByDefault", false))
      QTimer::singleShot(0, this, [this, item = itemAtIndex(first)] {
        if (item) selectItem(item, false);
      });
  }
}

void ODIconView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) viewport()->update();
}

// ---- Page arrows ----------------------------------------------------------------------------

ODPageArrowsViewController* ODIconView::pageArrowsController() {
  // Made on first need, so a view whose paging UI is off does not build it here; updatePagingUI()
  // therefore checks for null.
  if (!pageArrows_) {
    pageArrows_ = std::make_unique<ODPageArrowsViewController>();
    pageArrows_->setDelegate(this);
    pageArrows_->view()->setParent(viewport());
    pageArrows_->view()->hide();
  }
  return pageArrows_.get();
}

namespace {
// The context is an untyped pointer. The cast holds because showPagingUIForItem() stores nothing
// but an ODItem or null in it.
ODItem::Ptr pagingContextItem(const ODPageArrowsViewController& controller) {
  return std::static_pointer_cast<ODItem>(controller.context());
}
}  // namespace

void ODIconView::showPagingUIForItem(const ODItem::Ptr& item) {
  if (!showsDocumentsPagingUI()) return;
  ODPageArrowsViewController* controller = pageArrowsController();
  const bool multipage = item && item->isMultipageDocumentItem();
  if (multipage && pagingContextItem(*controller) != item) {
    const QRectF image = imageRectForItemWithIndex(indexOfItem(item));
    QWidget* arrows = controller->view();
    // Centred at the picture's lower edge and brought into viewport coordinates: a picture centred
    // at x = 200 puts arrows 60 wide at 170.
    const QPointF at(image.center().x() - arrows->width() / 2.0,
                     image.bottom() - arrows->height() - verticalScrollBar()->value());
    arrows->move(at.toPoint());
  }
  // The context has to be set before updatePagingUI(), which reads the item from it.
  controller->setContext(multipage ? std::shared_ptr<void>(item) : nullptr);
  controller->view()->setVisible(multipage);
  updatePagingUI();
}

void ODIconView::updatePagingUI() {
  if (!pageArrows_) return;
  const auto item = pagingContextItem(*pageArrows_);
  const long page = item ? item->currentPageNumber() : 0;
  // Pages count from 0: of 3 pages, page 0 disables the previous button and page 2 the next one,
  // as 2 + 1 is not below 3.
  pageArrows_->setPreviousPageButtonEnabled(item && page != 0);
  pageArrows_->setNextPageButtonEnabled(item && page + 1 < item->numberOfPages());
}

// One signed step serves both buttons. The item comes from the arrows' context and not from the
// selection, so it is selected first if need be.
void ODIconView::turnPage(ODPageArrowsViewController& controller, long by) {
  const auto item = pagingContextItem(controller);
  if (!item) return;
  if (!item->isSelected()) selectItem(item, false);
  item->setCurrentPage(item->currentPageNumber() + by);
  invalidateItem(item);
  updatePagingUI();
}

void ODIconView::pageArrowsViewControllerRequestedNextPage(ODPageArrowsViewController& controller) {
  turnPage(controller, 1);
}

void ODIconView::pageArrowsViewControllerRequestedPreviousPage(ODPageArrowsViewController& controller) {
  turnPage(controller, -1);
}

// ---- Keyboard -------------------------------------------------------------------------------

ODBrowserKeyEvent ODIconView::keyEventFrom(const QKeyEvent& event) {
  namespace K = ODBrowserKeys;
  ODBrowserKeyEvent out;
  const Qt::KeyboardModifiers mods = event.modifiers();
  // Qt's Control counts as command and Meta as control, the same reading of Control as in
  // firstLeftClick().
  out.command = mods & Qt::ControlModifier;
  out.option = mods & Qt::AltModifier;
  out.control = mods & Qt::MetaModifier;
  out.shift = mods & Qt::ShiftModifier;
  char16_t special = 0;
  switch (event.key()) {
    case Qt::Key_Up: special = K::kUpArrow; break;
    case Qt::Key_Down: special = K::kDownArrow; break;
    case Qt::Key_Left: special = K::kLeftArrow; break;
    case Qt::Key_Right: special = K::kRightArrow; break;
    case Qt::Key_F5: special = K::kF5; break;
    case Qt::Key_Delete: special = K::kForwardDelete; break;
    case Qt::Key_Home: special = K::kHome; break;
    case Qt::Key_End: special = K::kEnd; break;
    case Qt::Key_PageUp: special = K::kPageUp; break;
    case Qt::Key_PageDown: special = K::kPageDown; break;
    case Qt::Key_Backspace: special = K::kDelete; break;
    case Qt::Key_Return: special = K::kReturn; break;
    case Qt::Key_Enter: special = K::kEnter; break;
    // Both keys give the same character; the shift flag set above is what tells them apart.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: special = K::kTab; break;
    case Qt::Key_Escape: special = K::kEscape; break;
    default: break;
  }
  if (special) {
    out.characters = out.charactersIgnoringModifiers = QString(QChar(special));
    return out;
  }
  const int key = event.key();
  const bool latin = (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
  const QString typed = event.text();
  // For these keys Qt's codes equal the ASCII characters, so letters come out as capitals. A plain
  // a gives characters a and charactersIgnoringModifiers A, while Ctrl+C gives C in both.
  out.charactersIgnoringModifiers = latin ? QString(QChar(char16_t(key))) : typed;
  // With a command modifier the text is a control character; the key's own letter counts.
  out.characters = latin && (out.command || out.option || out.control || typed.isEmpty() || !typed.front().isPrint())
                       ? out.charactersIgnoringModifiers
                       : typed;
  return out;
}

namespace {
/// The shortcuts' operations go to the view's own undoable file commands.
class IconViewMoveFoldersDelegate : public ODMoveFoldersControllerDelegate {
 public:
  explicit IconViewMoveFoldersDelegate(ODBrowserViewFileCommands& commands) : commands_(commands) {}
  bool moveSelectedItemsToPath(const std::string& f, bool r) override { return commands_.moveSelectedItemsToPath(f, r); }
  bool copySelectedItemsToPath(const std::string& f, bool r) override { return commands_.copySelectedItemsToPath(f, r); }
  bool makeAliasesToSelectedItemAtPath(const std::string& f, bool r) override {
    return commands_.makeAliasesToSelectedItemAtPath(f, r);
  }

 private:
  ODBrowserViewFileCommands& commands_;
};
}  // namespace

bool ODIconView::handleMoveFolderShortcutEvent(const ODBrowserKeyEvent& event) {
  KeyEvent key;
  key.charactersIgnoringModifiers = event.charactersIgnoringModifiers.toStdString();
  if (event.command) key.modifierFlags |= kEventModifierFlagCommand;
  if (event.option) key.modifierFlags |= kEventModifierFlagOption;
  if (event.control) key.modifierFlags |= kEventModifierFlagControl;
  if (event.shift) key.modifierFlags |= kEventModifierFlagShift;
  // Only the thirty table keys reach the controller; any other key stays with the view.
  if (ODMoveFoldersController::shortcutIndex(stringFromEvent(key)) < 0) return false;
  // Delegate and controller live for this one call. The delegate is declared first and thus
  // outlives the controller that points to it.
  IconViewMoveFoldersDelegate delegate(fileCommands());
  ODMoveFoldersController controller([this](int index) { return moveFolderPathAtIndex(index); });
  controller.setDelegate(&delegate);
  return controller.handleShortcut(key);
}

std::optional<std::string> ODIconView::moveFolderPathAtIndex(int index) {
  return browserCommandServices().moveFolderPathAtIndex(index);
}

void ODIconView::newFolderWithFiles() { ODBrowserView::runNewFolderWithSelection(*this); }

void ODIconView::keyPressEvent(QKeyEvent* event) {
  // Qt passes an ignored key event on to the parent widget, so keys that the view does not use can
  // still be handled further up.
  if (keyboard_.keyDown(keyEventFrom(*event)))
    event->accept();
  else
    event->ignore();
}

// The return value tells whether the action is one the view takes, not whether something moved: an
// arrow at the edge of the grid still returns true.
bool ODIconView::performTextAction(ODBrowserTextAction action) {
  using A = ODBrowserTextAction;
  switch (action) {
    case A::moveUp: arrowMove(ODArrowDirection::up); return true;
    case A::moveDown: arrowMove(ODArrowDirection::down); return true;
    case A::moveLeft: arrowMove(ODArrowDirection::left); return true;
    case A::moveRight: arrowMove(ODArrowDirection::right); return true;
    case A::moveUpAndModifySelection: moveAndModifySelection(ODArrowDirection::up); return true;
    case A::moveDownAndModifySelection: moveAndModifySelection(ODArrowDirection::down); return true;
    case A::moveLeftAndModifySelection: moveAndModifySelection(ODArrowDirection::left); return true;
    case A::moveRightAndModifySelection: moveAndModifySelection(ODArrowDirection::right); return true;
    case A::scrollPageUp: scrollPageUp(); return true;
    case A::scrollPageDown: scrollPageDown(); return true;
    case A::selectAll: selectAllAndNotify(true); return true;
    case A::scrollToBeginningOfDocument:
    case A::scrollToEndOfDocument: return true;
    default: return false;
  }
}

// Opening files is the delegate's business, as is the change of tab below, so without a delegate
// both calls have no effect.
void ODIconView::openFiles(const std::vector<ODItem::Ptr>& items) {
  if (const auto d = delegate()) d->openFiles(items, *this);
}

void ODIconView::setCurrentTab(int tab) {
  if (const auto d = delegate()) d->setCurrentTabForBrowserView(tab, *this);
}

void ODIconView::setRootItem(const ODItem::Ptr& item) { ODBrowserViewCore::setRootItem(item); }

void ODIconView::setLabelForSelectedItems(std::int64_t label) { fileCommands().setLabelForSelectedItems(long(label)); }

void ODIconView::setRatingForSelectedItems(std::int64_t rating) {
  fileCommands().setRatingForSelectedItems(long(rating));
}

}  // namespace od
