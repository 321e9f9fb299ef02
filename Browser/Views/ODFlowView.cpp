/*
 * Shows the items as a strip of pictures with reflections, of which the selected one is centred.
 * The layer model holds the layout, and the left edge of its bounds is the scroll position; a
 * glide animation moves that edge while a second one repaints the turning pictures. Clicks, keys
 * and the wheel mostly set the scroller's value, whose observer moves the selection; that lays the
 * strip out, starts the glide and asks for missing previews. The shared cache reports arrived and
 * dropped previews by path, and the pictures scaled from them are kept by index until a reload, a
 * resize or such a report drops them.
 */
#include "Browser/Views/ODFlowView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <vector>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Views/ODBrowserViewDragDrop.h"
#include "Browser/Views/ODFlowViewRules.h"
#include "Browser/Views/ODIconView.h"
#include "Browser/Views/ODViewCacheListener.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODDerivedImages.h"

namespace od {

namespace {

constexpr const char* kFlowPreviewGroup = "ODImagePreviewCacheGroup";
// Core Animation's default quarter second, at the stage's half speed.
constexpr int kFlowGlideMilliseconds = 500;

// A plain lookup by the item's path that requests no loading. It gives null for a null item, an
// item without a group, a missing entry and an entry of another class.
std::shared_ptr<ODPreviewImage> flowCachedPreviewOf(const ODItem::Ptr& item) {
  const auto group = item ? item->cacheGroup() : nullptr;
  return group ? std::dynamic_pointer_cast<ODPreviewImage>(group->objectForKey(item->path())) : nullptr;
}

// The curve starts at (0, 0) by itself and the segment ends at (1, 1), so the two control points
// alone shape the easing.
QEasingCurve flowCubicCurve(QPointF c1, QPointF c2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
  return curve;
}

/// The picture scaled once to the pixels it covers in a square of the icon size.
QImage flowScaledPicture(const QImage& source, QSizeF icon, bool reflection, double dpr) {
  if (source.isNull() || icon.isEmpty()) return {};
  const QRectF fitted = ODLayer::fittedRect(QRectF(QPointF(), icon), QSizeF(source.size()), reflection);
  // A side is held at 1 pixel or more, because scaling to an empty size gives a null image. A
  // fitted width of 100 at a ratio of 2 becomes 200 pixels; one of 0.3 at a ratio of 1 rounds to 0
  // and is raised to 1.
  const QSize pixels(std::max(1, int(std::lround(fitted.width() * dpr))), std::max(1, int(std::lround(fitted.height() * dpr))));
  QImage scaled = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (reflection) scaled = scaled.mirrored(false, true);
  // Premultiplied ARGB is quick to draw, and it is one of the two formats with alpha that
  // ODFlowPicture::isOpaque can read.
  return scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

// The view's face towards the preview cache: told of keys on the main queue, asked on
// the cleaning thread from the snapshot of the keys on the stage.
class ODFlowView::CacheListener : public ODViewCacheListener<ODFlowView> {
 public:
  using ODViewCacheListener::ODViewCacheListener;
};

ODFlowView::ODFlowView(std::string name, QStackedWidget* stack)
    : ODBrowserView(std::move(name), nullptr, stack), keyboard_(*this, *this) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Qt does not clear the viewport before a paint with this attribute, so paintStrip has to fill
  // the whole area itself, which it does in black.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  bodyLayer_.spacing = QSizeF(64, 64);
  bodyLayer_.bottomMargin = bottomMargin();
  // The scroller lies beneath the stage, in the view's bottom margin.
  scroller_ = new ODLayerScroller(this);
  scroller_->setAppearance(std::make_shared<ODLionFlowScrollerAppearance>());
  // The comparison ends the loop between scroller and selection: code that has already moved the
  // selection writes its index back to the scroller, and the observer then finds nothing to do.
  scroller_->setValueObserver([this](std::int64_t value) {
    if (value != selectedItemIndex_) moveSelection(value - selectedItemIndex_);
  });
  setViewportMargins(0, 0, 0, scroller_->height() + 8);
  headerTextLayer_ = new QLabel(viewport());
  headerTextLayer_->setObjectName(QStringLiteral("ODFlowViewHeader"));
  headerTextLayer_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  headerTextLayer_->setWordWrap(true);
  QFont bold = headerTextLayer_->font();
  bold.setBold(true);
  headerTextLayer_->setFont(bold);
  headerTextLayer_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  headerTextLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setHeaderText(tr("Loading Images..."));
  shading_ = makeShading();
  glide_.setDuration(kFlowGlideMilliseconds);
  // The turns run in step with the glide (the same half speed).
  turns_ = ODFlowLayerAnimations(kFlowGlideMilliseconds / 1000.0);
  clock_.start();
  // The value from 0 to 1 is not used. This animation just causes repaints while pictures turn;
  // paintEvent works out the poses from the clock.
  turning_.setStartValue(0.0);
  turning_.setEndValue(1.0);
  turning_.setDuration(kFlowGlideMilliseconds);
  QObject::connect(&turning_, &QVariantAnimation::valueChanged, this, [this] { viewport()->update(); });
  QObject::connect(&glide_, &QVariantAnimation::valueChanged, this,
                   [this](const QVariant& value) { setStripOrigin(value.toDouble()); });
  // The selection change is announced when a glide reaches its end. A glide stopped halfway by the
  // next one does not emit finished, so a quick run of steps is announced once, after the last.
  QObject::connect(&glide_, &QVariantAnimation::finished, this, [this] { notifySelectionDidChange(); });
  cacheListener_ = std::make_shared<CacheListener>(this);
  cacheListener_->selfHandle = cacheListener_;
  listenToCacheGroup(ODSharedCache::cacheGroup(kFlowPreviewGroup));
}

// The animations stop and the listener is detached first; passing null then takes the listener out
// of both lists of the group, which is shared and can outlive the view.
ODFlowView::~ODFlowView() {
  glide_.stop();
  turning_.stop();
  cacheListener_->detach();
  listenToCacheGroup(nullptr);
}

// The listener is registered for arrivals and removals together and leaves both together.
// Returning early for the same group keeps repeated reloads from registering it twice. Null means
// listening to no group.
void ODFlowView::listenToCacheGroup(const std::shared_ptr<ODSharedCache>& group) {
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

// ---- Geometry -------------------------------------------------------------------------------

QSizeF ODFlowView::getIconSize() { return ODFlowViewRules::iconSize(QSizeF(viewport()->size()), bottomMargin()); }

QRectF ODFlowView::visibleRect() const { return bodyLayer_.bounds; }

// The visible rectangle widened by half its width on both sides, since turned pictures can reach
// in from outside. Bounds at x 1000 with width 800 give 600 to 2200. paintStrip uses the same
// rectangle, so this is also the range it draws.
ODFlowRange ODFlowView::stageRange() const {
  const QRectF b = bodyLayer_.bounds;
  return ODCoverFlowLayoutManager::layoutManager().visibleImagesRangeOfLayer(
      bodyLayer_, QRectF(b.x() - b.width() / 2, b.y(), 2 * b.width(), b.height()));
}

// The index is not used: the answer is the selected item's rectangle. The image frame is relative
// to its container, so it is moved by the container's origin and back by the scroll position: a
// container at x 1200 in bounds starting at 1000 lands at 200 in the viewport.
QRectF ODFlowView::rectForItemWithIndex(std::int64_t) const {
  if (ODBrowserViewCore::numberOfItems() == 0 || bodyLayer_.sublayers.empty()) return {};
  const std::size_t i = std::size_t(std::min<std::int64_t>(selectedItemIndex_, std::int64_t(bodyLayer_.sublayers.size()) - 1));
  const ODFlowItemLayers& item = bodyLayer_.sublayers[i];
  return item.image.frame.translated(item.container.frame.topLeft() - bodyLayer_.bounds.topLeft());
}

// The hit index comes from the layers, which are rebuilt in reloadData, so it is checked against
// the present number of items as well.
std::int64_t ODFlowView::indexAtViewportPoint(QPoint p) const {
  const std::optional<std::int64_t> hit = ODCoverFlowLayoutManager::hitTest(bodyLayer_, QPointF(p));
  if (!hit || *hit < 0 || *hit >= ODBrowserViewCore::numberOfItems()) return kODBrowserNotFound;
  return *hit;
}

ODItem::Ptr ODFlowView::itemAtLocation(QPointF p) const { return itemAtIndex(indexAtViewportPoint(p.toPoint())); }

std::int64_t ODFlowView::pageSize() const {
  return ODCoverFlowLayoutManager::layoutManager().pageSizeOfLayer(bodyLayer_, visibleRect());
}

// ---- Items and selection --------------------------------------------------------------------

void ODFlowView::reloadData() {
  // Without a data source the strip stays as it was. Otherwise the layers are built aside from the
  // new items and then replace the old ones in one go, before the selection and the scroller are
  // brought into line.
  if (!dataSource()) return;
  reloadItems();
  if (const auto root = rootItem())
    if (const auto group = root->cacheGroup()) listenToCacheGroup(group);
  glide_.stop();
  const std::int64_t n = ODBrowserViewCore::numberOfItems();
  const QSizeF icon = iconSize();
  std::vector<bool> marked(std::size_t(std::max<std::int64_t>(0, n)));
  std::vector<ODFlowItemLayers> layers(marked.size());
  std::map<std::string, std::int64_t> byPath;
  for (std::int64_t i = 0; i < n; ++i) {
    const auto item = itemAtIndex(i);
    ODFlowItemLayers& l = layers[std::size_t(i)];
    const std::string path = item ? item->path() : std::string();
    l.container.name = l.image.name = l.reflection.name = path;
    l.container.frame = l.image.frame = QRectF(QPointF(), icon);
    // The frames are relative to the container, with the reflection right below the image: for an
    // icon 256 high it runs from 256 to 512.
    l.reflection.frame = QRectF(0, icon.height(), icon.width(), icon.height());
    l.image.index = l.reflection.index = i;
    l.image.hitTestVisible = true;
    l.reflection.isReflection = true;
    // emplace keeps the first entry, so if a path occurs twice a cache report reaches the item
    // with the lower index.
    byPath.emplace(path, i);
    marked[std::size_t(i)] = item && item->isSelected();
  }
  // The strip shows a single selection, so the marks the rule lists are cleared before the index
  // it picks is selected.
  const ODFlowViewRules::ReloadSelection selection = ODFlowViewRules::reloadSelection(marked);
  for (const std::int64_t i : selection.unmark)
    if (const auto item = itemAtIndex(i)) item->setSelected(false);
  layers_ = std::move(byPath);
  // The pictures are kept by index, and after a reload an index can stand for another item.
  pictures_.clear();
  bodyLayer_.sublayers = std::move(layers);
  bodyLayer_.layersCount = n;
  bodyLayer_.selected = selection.selected;
  bodyLayer_.imageLayerSize = icon;
  bodyLayer_.bounds.setSize(QSizeF(viewport()->size()));
  // Turns of the old layers are dropped before the layout, so the new items stand in their places
  // at once.
  turns_.removeAllAnimations();
  ODCoverFlowLayoutManager::layoutManager().layoutAllSublayersOfLayer(bodyLayer_);
  // This needs the new layers, selection and bounds in place, as it computes the strip's position
  // from them.
  selectItemWithIndex(selection.selected, false);
  // Scroller values are item indexes: 5 items run from 0 to 4.
  scroller_->setMaxValue(n - 1);
  scroller_->setCurrentValue(selectedItemIndex_);
  validateVisiblePreviewImages();
  viewport()->update();
}

void ODFlowView::setHeaderText(const QString& text) {
  headerTextLayer_->setText(text);
  headerTextLayer_->setAccessibleName(text);
}

QString ODFlowView::headerText() const { return headerTextLayer_->text(); }

// Glide steps and direct moves both come through here, so a change of the scroll position is
// followed by a layout and a repaint.
void ODFlowView::setStripOrigin(double x) {
  bodyLayer_.bounds.moveLeft(x);
  layoutStrip();
  viewport()->update();
}

void ODFlowView::layoutStrip() {
  const ODCoverFlowLayoutManager& manager = ODCoverFlowLayoutManager::layoutManager();
  const ODFlowRange range = manager.layoutRangeOfLayer(bodyLayer_);
  if (range.length <= 0) return;
  const double t = now();
  // The two calls enclose the layout and share one time, so turns_ sees the layers before and
  // after it on the same clock. Changing the layers ahead of willLayout would hide the old poses
  // from it.
  turns_.willLayout(bodyLayer_, range, t);
  manager.layoutSublayers(range, bodyLayer_);
  // The frames run for a whole turn from the latest start.
  if (turns_.didLayout(bodyLayer_, t)) {
    turning_.stop();
    turning_.start();
  }
}

// The strip is put at the start position right away, so what is painted before the first animation
// step is already right. The origin is a left edge, not a centre. The two curves differ just in
// how gently they end.
void ODFlowView::glideTo(double originX, double from, bool easeOut) {
  glide_.stop();
  glide_.setEasingCurve(easeOut ? flowCubicCurve(QPointF(0, 0), QPointF(0.58, 1)) : flowCubicCurve(QPointF(0, 0), QPointF(0.5, 1)));
  glide_.setStartValue(from);
  glide_.setEndValue(originX);
  setStripOrigin(from);
  glide_.start();
}

void ODFlowView::updateSelection() {
  // The layout depends on the selected index, so it is stored before layoutStrip runs.
  bodyLayer_.selected = selectedItemIndex_;
  if (const auto item = itemAtIndex(selectedItemIndex_)) {
    setHeaderText(QString::fromStdString(item->displayName()));
  }
  const ODCoverFlowLayoutManager& manager = ODCoverFlowLayoutManager::layoutManager();
  layoutStrip();
  // Half the width is taken off to centre the item: a position of 1500 in a view 800 wide gives an
  // origin of 1100. The glide starts from the present origin, so one that interrupts another
  // carries on without a jump.
  const double target = manager.positionOfSelectedDesktopImageInLayer(bodyLayer_) - bodyLayer_.bounds.width() / 2;
  glideTo(target, bodyLayer_.bounds.x(), false);
  validateVisiblePreviewImages();
}

void ODFlowView::moveSelection(std::int64_t delta) {
  const std::int64_t old = selectedItemIndex_;
  // The rule decides from the distance, the item count and the page size whether to stay, step or
  // jump. A jump goes through selectItemWithIndex, which sets the marks itself; a step moves them
  // here.
  const ODFlowViewRules::MovePlan plan =
      ODFlowViewRules::moveSelection(old, delta, ODBrowserViewCore::numberOfItems(), pageSize());
  if (plan.move == ODFlowViewRules::Move::jump) {
    selectItemWithIndex(plan.target, true);
    return;
  }
  if (plan.move == ODFlowViewRules::Move::none) return;
  selectedItemIndex_ = plan.target;
  if (const auto item = itemAtIndex(old)) item->setSelected(false);
  if (const auto item = itemAtIndex(plan.target)) item->setSelected(true);
  updateSelection();
}

// Selects without the rule's checks, and either glides to the item or places the strip at once.
// The old item is unmarked if the index really changes, so selecting the same one again does not
// switch its mark off and on.
void ODFlowView::selectItemWithIndex(std::int64_t index, bool animate) {
  const ODCoverFlowLayoutManager& manager = ODCoverFlowLayoutManager::layoutManager();
  const std::int64_t old = selectedItemIndex_;
  selectedItemIndex_ = index;
  if (const auto item = itemAtIndex(old); item && old != index) item->setSelected(false);
  if (const auto item = itemAtIndex(index)) {
    item->setSelected(true);
    setHeaderText(QString::fromStdString(item->displayName()));
  }
  bodyLayer_.selected = index;
  const QRectF b = bodyLayer_.bounds;
  // Three widths are searched, one on either side of the visible one: with x 1000 and width 800
  // that is 200 to 2600. The length found tells jumpStart how many items are near.
  const ODFlowRange range = manager.visibleImagesRangeOfLayer(bodyLayer_, QRectF(b.x() - b.width(), b.y(), 3 * b.width(), b.height()));
  const double target = manager.positionOfSelectedDesktopImageInLayer(bodyLayer_) - b.width() / 2;
  if (animate) {
    // The glide begins at the item jumpStart picks, which need not be the old one, and the strip
    // is moved there first.
    const std::int64_t start = ODFlowViewRules::jumpStart(old, index, range.length);
    const double from = manager.positionOfLayerWithIndex(start, bodyLayer_, index) - b.width() / 2;
    layoutStrip();
    glideTo(target, from, true);
  } else {
    // Stopping a glide does not emit finished, so the change is announced directly here; in the
    // animated case the end of the glide announces it.
    glide_.stop();
    setStripOrigin(target);
    notifySelectionDidChange();
  }
  validateVisiblePreviewImages();
}

// Both -1 and kODBrowserNotFound mean no item and change nothing. The scroller is set after the
// selection, so its observer meets an index that is already selected.
void ODFlowView::scrollToItemAtIndex(std::int64_t index) {
  if (index == -1 || index == kODBrowserNotFound) return;
  moveSelection(index - selectedItemIndex_);
  scroller_->setCurrentValue(selectedItemIndex_);
}

void ODFlowView::selectItem(const ODItem::Ptr& item, bool) {
  if (item) scrollToItemAtIndex(indexOfItem(item));
}

void ODFlowView::selectItemAlone(const ODItem::Ptr& item) { selectItem(item, false); }

bool ODFlowView::selectItemAtIndex(std::int64_t index, bool, bool) {
  if (index < 0 || index >= ODBrowserViewCore::numberOfItems()) return false;
  // Compared before the call, because scrollToItemAtIndex changes selectedItemIndex_.
  const bool changed = index != selectedItemIndex_;
  scrollToItemAtIndex(index);
  return changed;
}

// Here scrolling means selecting: the scroller's observer turns its lowest value into the first
// item.
void ODFlowView::scrollToBegin() { scroller_->setCurrentValue(scroller_->model().minValue()); }

void ODFlowView::scrollToEnd() { scroller_->setCurrentValue(scroller_->model().maxValue()); }

// ---- Frame ----------------------------------------------------------------------------------

void ODFlowView::setFrameSize(QSizeF size) {
  // The reset comes first, so that iconSize is worked out anew for the present viewport.
  resetIconSize();
  const QSizeF icon = iconSize();
  bodyLayer_.bounds.setSize(size);
  bodyLayer_.spacing = QSizeF(48, 48);
  bodyLayer_.imageLayerSize = icon;
  for (ODFlowItemLayers& l : bodyLayer_.sublayers) {
    l.container.frame.setSize(icon);
    l.image.frame = QRectF(QPointF(), icon);
    l.reflection.frame = QRectF(0, icon.height(), icon.width(), icon.height());
  }
  // The kept pictures were scaled for the former icon size. The emptied default picture is made
  // again when pictureForIndex next needs it.
  pictures_.clear();
  defaultPicture_ = {};
  bodyLayer_.selected = selectedItemIndex_;
  const ODCoverFlowLayoutManager& manager = ODCoverFlowLayoutManager::layoutManager();
  turns_.removeAllAnimations();
  manager.layoutAllSublayersOfLayer(bodyLayer_);
  glide_.stop();
  // The resize takes effect without animation: turns and glide are stopped and the selected item
  // is centred again in the new width.
  setStripOrigin(manager.positionOfSelectedDesktopImageInLayer(bodyLayer_) - size.width() / 2);
  scroller_->setPageSize(pageSize() / 2);
}

void ODFlowView::validateFrameSize() {
  ODBrowserViewCore::validateFrameSize();
  setFrameSize(QSizeF(viewport()->size()));
}

void ODFlowView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const QSize stage = viewport()->size();
  setFrameSize(QSizeF(stage));
  // The caption's band: 24 points high, 40 points above the stage's bottom.
  headerTextLayer_->setGeometry(0, stage.height() - 40 - 24, stage.width(), 24);
  // The scroller is inset by an eighth of the width, up to 120: a view 800 wide gives 100 and a
  // scroller of 600, one 1200 wide gives 120 and 960.
  const int inset = std::min(120, width() / 8);
  scroller_->setGeometry(inset, height() - scroller_->height() - 4, std::max(0, width() - 2 * inset), scroller_->height());
  validateVisiblePreviewImages();
}

// ---- Previews -------------------------------------------------------------------------------

void ODFlowView::invalidateItemWithIndex(std::int64_t index) {
  // The erase runs first whatever the range says, so the next paint takes the picture from the
  // cache again. A repaint is asked for if a picture was dropped or the item is on the stage.
  if (pictures_.erase(index) != 0 || (index >= stageRange().location && index < stageRange().end()))
    viewport()->update();
}

// Gathers the paths on the main thread into a set that the listener answers from, so the cleaning
// thread need not touch the view's items. A view that is not shown hands over an empty set and so
// claims no previews.
void ODFlowView::renewVisibleKeys() {
  std::set<std::string> keys;
  if (isVisibleInContainer()) {
    const ODFlowRange range = ODCoverFlowLayoutManager::layoutManager().visibleImagesRangeOfLayer(bodyLayer_, visibleRect());
    for (std::int64_t i = range.location; i < range.end(); ++i)
      if (const auto item = itemAtIndex(i)) keys.insert(item->path());
  }
  cacheListener_->setVisibleKeys(std::move(keys));
}

void ODFlowView::validateVisiblePreviewImages() {
  // This comes before the early return so that a hidden or emptied view gives up its keys too.
  renewVisibleKeys();
  if (!isVisibleInContainer() || ODBrowserViewCore::numberOfItems() == 0) return;
  ODItem::sweepImageQueue(identifier());
  const ODFlowRange range = ODCoverFlowLayoutManager::layoutManager().visibleImagesRangeOfLayer(bodyLayer_, visibleRect());
  // Pictures of items that left the stage are let go.
  const ODFlowRange stage = stageRange();
  // One stage length is kept on both sides, so short moves back need no new scaling. With location
  // 10, length 8 and end 18, the indexes 2 to 25 stay.
  std::erase_if(pictures_, [&stage](const auto& entry) {
    return entry.first < stage.location - stage.length || entry.first >= stage.end() + stage.length;
  });
  std::vector<ODItem::Ptr> wanted;
  for (const std::int64_t i : ODFlowViewRules::previewOrder(selectedItemIndex_, range))
    if (auto item = itemAtIndex(i)) wanted.push_back(std::move(item));
  if (!wanted.empty()) validateItems(wanted);
}

// The group is shared, so keys may belong to items of other views; those are not found in layers_
// and are skipped. The validation afterwards asks for what is still wanted on the stage.
void ODFlowView::imagesWithKeysDidCache(const std::vector<std::string>& keys) {
  for (const std::string& key : keys)
    if (const auto it = layers_.find(key); it != layers_.end()) invalidateItemWithIndex(it->second);
  validateVisiblePreviewImages();
}

// Dropping the scaled picture makes the item fall back to the default one, and the validation then
// requests the preview again if the item is visible.
void ODFlowView::imagesWithKeysDidUncache(const std::vector<std::string>& keys) {
  for (const std::string& key : keys)
    if (const auto it = layers_.find(key); it != layers_.end()) invalidateItemWithIndex(it->second);
  validateVisiblePreviewImages();
}

bool ODFlowView::needsImageWithKeyInCache(const std::string& key) const { return cacheListener_->needsImageWithKeyInCache(key); }

// paintStrip keeps the addresses of the returned pictures while it asks for further ones. The
// container of pictures_ must therefore leave its elements in place when others are inserted, and
// nothing may erase from it during a paint.
const ODFlowView::Picture& ODFlowView::pictureForIndex(std::int64_t index) {
  if (const auto it = pictures_.find(index); it != pictures_.end()) return it->second;
  const double dpr = devicePixelRatioF();
  const QSizeF icon = bodyLayer_.imageLayerSize;
  // Both layers show the preview only once it has its reflection.
  const auto preview = flowCachedPreviewOf(itemAtIndex(index));
  CGImageRef picture = preview ? preview->browserImage() : nullptr;
  CGImageRef reflection = preview ? preview->reflectionImage() : nullptr;
  if (picture && reflection) {
    Picture made;
    made.source = preview;
    made.image = flowScaledPicture(imageWithCGImage(picture), icon, false, dpr);
    made.reflection = flowScaledPicture(imageWithCGImage(reflection), icon, true, dpr);
    made.preview = true;
    made.opaque = ODFlowPicture::isOpaque(made.image) && ODFlowPicture::isOpaque(made.reflection);
    return pictures_.emplace(index, std::move(made)).first->second;
  }
  // One default pair serves all items without a preview. It is not stored under their index, so a
  // later paint looks in the cache again and finds a preview that has arrived since.
  if (defaultPicture_.image.isNull()) {
    defaultPicture_.image = flowScaledPicture(imageWithCGImage(defaultLayerImage()), icon, false, dpr);
    defaultPicture_.reflection = flowScaledPicture(imageWithCGImage(defaultLayerReflectionImage()), icon, true, dpr);
    defaultPicture_.opaque = ODFlowPicture::isOpaque(defaultPicture_.image) && ODFlowPicture::isOpaque(defaultPicture_.reflection);
  }
  return defaultPicture_;
}

// ---- Drawing --------------------------------------------------------------------------------

QImage ODFlowView::makeShading() {
  // A single row is enough, as paintStrip stretches it over the stage. Black fades from full at
  // both edges to a fifth (51 of 255) at the quarter marks and to nothing in the middle; at an
  // eighth of the width the alpha is about 153, halfway between 255 and 51. The fill is needed
  // because a new QImage starts with undefined pixels.
  QImage image(512, 1, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, 512, 0);
  gradient.setColorAt(0, QColor(0, 0, 0, 255));
  gradient.setColorAt(0.25, QColor(0, 0, 0, 51));
  gradient.setColorAt(0.5, QColor(0, 0, 0, 0));
  gradient.setColorAt(0.75, QColor(0, 0, 0, 51));
  gradient.setColorAt(1, QColor(0, 0, 0, 255));
  p.fillRect(image.rect(), gradient);
  return image;
}

// True lets paintStrip leave out what lies behind the picture, so doubt counts as false: a null
// image or an alpha format not read here merely costs some extra drawing. A single pixel with
// alpha below 255 is enough for false.
bool ODFlowPicture::isOpaque(const QImage& image) {
  if (image.isNull()) return false;
  if (!image.hasAlphaChannel()) return true;
  if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32) return false;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x]) != 255) return false;
  }
  return true;
}

namespace {

/// The device pixels surely painted over by a picture drawn into the rectangle through
/// the transform: the inside of the mapped quadrilateral in vertical bands, 2 pixels in
/// from its edges (the sampling of its edge pixels may blend); empty when it has none.
QRegion surelyCovered(const QTransform& t, const QRectF& r) {
  if (r.isEmpty()) return {};
  // The polygon of a rectangle is closed, so a fifth point repeats the first; the corners are
  // points 0 to 3.
  const QPolygonF q = t.map(QPolygonF(r));
  if (q.size() < 4) return {};
  // The turn is about the vertical axis: the left and right edges stay vertical, the top
  // and bottom edges are straight, so in a band between two x the inside reaches from
  // the lower of the top edge's ends to the upper of the bottom edge's. (Corners: top
  // left, top right, bottom right, bottom left.)
  if (std::abs(q[0].x() - q[3].x()) > 0.01 || std::abs(q[1].x() - q[2].x()) > 0.01) return {};
  const double x0 = q[0].x(), x1 = q[1].x();
  if (std::abs(x1 - x0) < 8) return {};
  // The height of an edge at x, on the straight line between its ends: with x0 100, x1 180 and
  // ends at 20 and 40, x 120 gives 25. The width check above keeps the divisor away from 0.
  const auto along = [&](const QPointF& a, const QPointF& b, double x) { return a.y() + (b.y() - a.y()) * (x - x0) / (x1 - x0); };
  constexpr int kBands = 8;
  QRegion covered;
  for (int i = 0; i < kBands; ++i) {
    const double xa = x0 + (x1 - x0) * i / kBands, xb = x0 + (x1 - x0) * (i + 1) / kBands;
    const double top = std::max(along(q[0], q[1], xa), along(q[0], q[1], xb));
    const double bottom = std::min(along(q[3], q[2], xa), along(q[3], q[2], xb));
    // With x from 100 to 180 the first band runs from 100 to 110 and covers columns 102 to 107.
    // The narrow gaps left between bands count as not covered, so pictures behind are still
    // painted there. Minimum and maximum are taken because a picture may be mapped with its sides
    // swapped.
    const int left = int(std::ceil(std::min(xa, xb))) + 2, right = int(std::floor(std::max(xa, xb))) - 2;
    const int y0 = int(std::ceil(top)) + 2, y1 = int(std::floor(bottom)) - 2;
    // This QRect constructor includes its second corner, hence the minus 1. Bands that are too
    // narrow or too low after the inset add nothing.
    if (right > left && y1 > y0) covered += QRect(QPoint(left, y0), QPoint(right - 1, y1 - 1));
  }
  return covered;
}

/// A facing picture scaled once, smoothly, to the whole pixels it is drawn at, and kept
/// for the next frames: a frame at rest then copies it unscaled instead of filtering the
/// whole picture again (most of a 1080p frame's time). A few are kept (the facing
/// picture, its reflection, the pair before while a glide ends); the strip is painted on
/// the main thread only.
QImage scaledOnce(const QImage& picture, QSize size) {
  struct Kept {
    qint64 key;
    QSize size;
    QImage scaled;
  };
  static std::vector<Kept> kept;
  // The cache key changes with the image's contents, so a remade picture misses its old copy. When
  // 4 are kept the one added first goes; the result is returned as a shared copy and outlives
  // that.
  for (const Kept& k : kept)
    if (k.key == picture.cacheKey() && k.size == size) return k.scaled;
  if (kept.size() >= 4) kept.erase(kept.begin());
  kept.push_back({picture.cacheKey(), size, picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)});
  return kept.back().scaled;
}

/// The picture drawn facing the viewer (the transform only scales and moves it): at its
/// rectangle rounded to whole pixels, from its copy scaled to that size.
void drawFacingPicture(QPainter& p, const QTransform& t, const QRectF& r, const QImage& picture) {
  // The target is in device pixels already, so the transform is reset before drawing; otherwise it
  // would apply twice. A width of 255.6 is drawn as 256, give or take where the edges round.
  const QRect target = t.mapRect(r).toRect();
  if (target.isEmpty() || picture.isNull()) return;
  p.resetTransform();
  p.drawImage(target.topLeft(), target.size() == picture.size() ? picture : scaledOnce(picture, target.size()));
}

}  // namespace

// Works on its arguments alone: collects the items in range, sorts them by depth, finds out from
// the front what stays visible, then draws from the back. The pictures pictureAt returns must stay
// valid until the end. An empty strip is plain black, and without poseAt the items stand in their
// laid out pose.
void ODFlowView::paintStrip(QPainter& p, const QRect& area, const ODScrollLayer& strip,
                            const std::function<const ODFlowPicture&(std::int64_t)>& pictureAt, const QImage& shading,
                            bool clipCovered, const std::function<ODLayerPose(std::int64_t)>& poseAt) {
  p.fillRect(area, Qt::black);
  if (strip.sublayers.empty()) return;
  const QSizeF icon = strip.imageLayerSize;
  // Coordinates have their origin in the icon's centre. For an icon of 200 the image lies between
  // -100 and 100, and the reflection, one icon height lower, between 100 and 300.
  const QRectF square(-icon.width() / 2, -icon.height() / 2, icon.width(), icon.height());
  const QRectF b = strip.bounds;
  const ODFlowRange range = ODCoverFlowLayoutManager::layoutManager().visibleImagesRangeOfLayer(
      strip, QRectF(b.x() - b.width() / 2, b.y(), 2 * b.width(), b.height()));
  struct Drawn {
    const ODFlowItemLayers* item;
    const ODFlowPicture* picture;
    ODLayerPose pose;
    QTransform transform;
    QRectF image, reflection;
    QRegion visible;  // what nearer pictures leave of it; empty: all of it
    bool hidden = false;
  };
  std::vector<Drawn> drawn;
  const std::int64_t end = std::min<std::int64_t>(range.end(), std::int64_t(strip.sublayers.size()));
  for (std::int64_t index = std::max<std::int64_t>(0, range.location); index < end; ++index) {
    const ODFlowItemLayers& item = strip.sublayers[std::size_t(index)];
    const ODLayerPose pose = poseAt ? poseAt(index) : ODCoverFlowLayoutManager::modelPose(item);
    const ODCoverFlowLayoutManager::Matrix m = ODCoverFlowLayoutManager::planeTransform(item, strip, pose);
    const ODFlowPicture& picture = pictureAt(index);
    Drawn d{&item, &picture, pose, QTransform(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]), {}, {}, {}};
    if (!picture.image.isNull()) d.image = ODLayer::fittedRect(square, QSizeF(picture.image.size()), false);
    if (!picture.reflection.isNull())
      d.reflection = ODLayer::fittedRect(square.translated(0, icon.height()), QSizeF(picture.reflection.size()), true);
    drawn.push_back(std::move(d));
  }
  // Farthest first, as the depths stand at this moment (they change while items turn).
  std::stable_sort(drawn.begin(), drawn.end(),
                   [](const Drawn& a, const Drawn& b) { return a.pose.containerZ < b.pose.containerZ; });
  // Nearest first: each item keeps what the nearer opaque pictures leave of the area.
  if (clipCovered) {
    QRegion covered;
    const QRegion whole(area);
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
      // The nearest picture has nothing in front and keeps an empty region, which stands for no
      // clipping. An item with nothing left has an empty region as well, so the separate hidden
      // flag tells the two apart.
      if (!covered.isEmpty()) {
        it->visible = whole.subtracted(covered);
        it->hidden = it->visible.isEmpty();
      }
      // The item's own cover is added after its visible part is worked out, or it would hide
      // itself.
      if (it->picture->opaque)
        for (const QRectF& r : {it->image, it->reflection})
          covered += surelyCovered(it->transform, r);
    }
  }
  for (const Drawn& d : drawn) {
    if (d.hidden) continue;
    // A clip region is mapped through the current transform, so the one left by the item before
    // has to be reset first.
    p.resetTransform();
    if (d.visible.isEmpty())
      p.setClipping(false);
    else
      p.setClipRegion(d.visible);
    // The facing picture is filtered (once, see drawFacingPicture); the turned ones,
    // mostly covered and moving, are sampled without filtering (several times faster
    // under a perspective).
    if (d.pose.angle == 0) {
      // The angle has to be exactly 0 to get here. A picture that is still turning takes the
      // unfiltered way below until its turn is over.
      if (!d.image.isEmpty()) drawFacingPicture(p, d.transform, d.image, d.picture->image);
      if (!d.reflection.isEmpty()) drawFacingPicture(p, d.transform, d.reflection, d.picture->reflection);
      continue;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setTransform(d.transform);
    if (!d.image.isEmpty()) p.drawImage(d.image, d.picture->image);
    if (!d.reflection.isEmpty()) p.drawImage(d.reflection, d.picture->reflection);
  }
  // Transform and clipping are cleared so that the shading covers the full stage and not just the
  // last item's part.
  p.resetTransform();
  p.setClipping(false);
  p.drawImage(QRectF(QPointF(), b.size()), shading);
}

void ODFlowView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  // The time is read once, so all items are posed for the same moment and their depths can be
  // compared.
  const double t = now();
  paintStrip(
      p, event->rect(), bodyLayer_, [this](std::int64_t index) -> const Picture& { return pictureForIndex(index); },
      shading_, true, [this, t](std::int64_t index) { return turns_.presentation(bodyLayer_, index, t); });
}

// ---- Events ---------------------------------------------------------------------------------

void ODFlowView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  // Cleared at the start of a press, so a press elsewhere or with another button does not go on
  // feeding moves to an earlier drag.
  pressOnSelected_ = false;
  const std::int64_t index = indexAtViewportPoint(event->position().toPoint());
  if (index == kODBrowserNotFound || event->button() != Qt::LeftButton) return;
  // A press on the selected item may become a drag; on another item it selects that one through
  // the scroller.
  if (index == selectedItemIndex_) {
    pressOnSelected_ = true;
    dragDrop().mousePress(*event);
    return;
  }
  scroller_->setCurrentValue(index);
}

void ODFlowView::mouseMoveEvent(QMouseEvent* event) {
  if (pressOnSelected_) dragDrop().mouseMove(*event);
}

void ODFlowView::mouseReleaseEvent(QMouseEvent* event) {
  if (pressOnSelected_) dragDrop().mouseRelease(*event, false);
  pressOnSelected_ = false;
}

// The point must hit the selected item, so a double click beside it does nothing. A folder becomes
// the root unless it is a package, which is left alone; a file is opened.
void ODFlowView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const std::int64_t index = indexAtViewportPoint(event->position().toPoint());
  if (index != selectedItemIndex_) return;
  const auto item = itemAtIndex(index);
  if (!item) return;
  if (item->isFolder()) {
    if (!item->isPackage()) setRootItem(item);
  } else if (item->isFile()) {
    openFiles({item});
  }
}

void ODFlowView::wheelEvent(QWheelEvent* event) {
  // Qt's angle deltas: 120 per notch; a notch is one unit of the platform's deltas.
  const QPointF delta = event->hasPixelDelta() ? QPointF(event->pixelDelta()) / 10.0 : QPointF(event->angleDelta()) / 120.0;
  // Pixel deltas count a tenth and angle deltas 1 per 120, so 30 pixels make 3 units and one notch
  // makes 1. Events without movement, as at the start or end of a gesture, stop here.
  if (delta.isNull()) return;
  // Up and left are positive, as the rule's deltas: a negative one moves towards the end.
  scroller_->setCurrentValue(scroller_->currentValue() + ODFlowViewRules::wheelStep(delta.x(), delta.y()));
  event->accept();
}

// An ignored key event goes on to the parent widget, so keys this view has no use for can still be
// handled there.
void ODFlowView::keyPressEvent(QKeyEvent* event) {
  if (keyboard_.keyDown(ODIconView::keyEventFrom(*event)))
    event->accept();
  else
    event->ignore();
}

// Accepting the event without a menu keeps it from reaching the parent widget.
void ODFlowView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

// Moves go through the scroller, so they select as a click does. The variants that extend a
// selection act like the plain ones, since one item is selected at a time. False tells the caller
// that the action was not handled.
bool ODFlowView::performTextAction(ODBrowserTextAction action) {
  using A = ODBrowserTextAction;
  const std::int64_t value = scroller_->currentValue();
  switch (action) {
    case A::moveLeft:
    case A::moveUp:
    case A::moveLeftAndModifySelection:
    case A::moveUpAndModifySelection: scroller_->setCurrentValue(value - 1); return true;
    case A::moveRight:
    case A::moveDown:
    case A::moveRightAndModifySelection:
    case A::moveDownAndModifySelection: scroller_->setCurrentValue(value + 1); return true;
    case A::scrollPageUp: scroller_->setCurrentValue(value - pageSize()); return true;
    case A::scrollPageDown: scroller_->setCurrentValue(value + pageSize()); return true;
    case A::scrollToBeginningOfDocument: scrollToBegin(); return true;
    case A::scrollToEndOfDocument: scrollToEnd(); return true;
    default: return false;
  }
}

// The delegate does the opening; without one the request is dropped, as in setCurrentTab.
void ODFlowView::openFiles(const std::vector<ODItem::Ptr>& items) {
  if (const auto d = delegate()) d->openFiles(items, *this);
}

void ODFlowView::setCurrentTab(int tab) {
  if (const auto d = delegate()) d->setCurrentTabForBrowserView(tab, *this);
}

// Without a delegate the answer is false.
bool ODFlowView::quickLookIsActive() {
  const auto d = delegate();
  return d && d->quickLookIsActiveForBrowserView(*this);
}

}  // namespace od
