/*
 * Lays pictures out in a single row that scrolls sideways, and presents that row to assistive
 * tools as a list. The view's height drives the layout: setFrameSize() stores it as the cell
 * height, zoom and icon width follow from it, and the scroll range follows from the frame's width.
 * Clicks and plain arrow keys both end in selectItemAtIndex(), where the delegate can refuse the
 * change before it happens. The accessible items refer to pictures by position only and ask the
 * view afresh for each answer, so they stay usable across reloads.
 */
#include "AdjustmentsComposer/Window/ODImageAdjustmentBrowserView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <QWheelEvent>

#include <QPointer>

#include <cmath>
#include <vector>

#include "AdjustmentsComposer/Rules/ODAdjustmentBrowserStripRules.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerViews.h"
#include "Views/Kit/ODAccessibleScrollArea.h"

namespace od {

namespace S = ODAdjustmentBrowserStripRules;

namespace {

// Assistive tools (and the journeys) see the strip as a list of its pictures, each item
// named by its file, selected as the strip shows it and where the screen shows it.
class StripItemAccessible : public QAccessibleInterface {
 public:
  // Holds a position, not a picture: after a reload the same interface describes whatever picture
  // now stands there.
  StripItemAccessible(ODImageAdjustmentBrowserView* strip, int index) : strip_(strip), index_(index) {}
  // False once the view is gone or the list has become too short for this position; the answers
  // below check it before asking the view for an item.
  bool isValid() const override { return strip_ && index_ < strip_->numberOfItems(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return strip_ ? strip_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(strip_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) return {};
    const ODItem::Ptr item = strip_->itemAtIndex(index_);
    return item ? QString::fromStdString(item->displayName()) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  // Given in screen coordinates, as assistive tools expect, and therefore mapped from the
  // viewport.
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = strip_->viewportRectForItemWithIndex(index_);
    return QRect(strip_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  // A position past the end is reported as invisible. A picture merely scrolled out of view is
  // still a valid item and is marked offscreen.
  QAccessible::State state() const override {
    QAccessible::State s;
    s.selectable = true;
    if (!isValid()) {
      s.invisible = true;
      return s;
    }
    const ODItem::Ptr item = strip_->itemAtIndex(index_);
    s.selected = item && item->isSelected();
    const QRect r = strip_->viewportRectForItemWithIndex(index_);
    s.offscreen = !r.intersects(strip_->viewport()->rect());
    return s;
  }

 private:
  // An assistive tool can hold on to the interface after the view is destroyed; the QPointer then
  // reads as null.
  QPointer<ODImageAdjustmentBrowserView> strip_;
  int index_;
};

class StripAccessible : public QAccessibleWidget {
 public:
  explicit StripAccessible(ODImageAdjustmentBrowserView* strip) : QAccessibleWidget(strip, QAccessible::List) {}
  // The item interfaces are registered with QAccessible by hand and have no QObject whose end
  // would remove them, so they are deleted here by their ids.
  ~StripAccessible() override {
    for (QAccessible::Id id : items_) QAccessible::deleteAccessibleInterface(id);
  }
  ODImageAdjustmentBrowserView* strip() const { return static_cast<ODImageAdjustmentBrowserView*>(widget()); }
  // The view counts in 64 bits and the interface in int, so the list stops at 1 << 20, that is
  // 1,048,576 items.
  int childCount() const override { return int(std::min<std::int64_t>(strip()->numberOfItems(), 1 << 20)); }
  // Fills in the missing positions up to index, so that items_[i] always stands for position i.
  // With two interfaces made, asking for child 5 makes those for 2, 3, 4 and 5.
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // One interface per position, kept: the bus names items by their interface.
    while (int(items_.size()) <= index)
      items_.push_back(QAccessible::registerAccessibleInterface(
          new StripItemAccessible(strip(), int(items_.size()))));
    return QAccessible::accessibleInterface(items_[std::size_t(index)]);
  }
  // An interface kept from a longer list is still found in items_, but its position no longer
  // counts as a child and gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (QAccessible::accessibleInterface(items_[i]) == child) return int(i) < childCount() ? int(i) : -1;
    return -1;
  }
  // The point comes in screen coordinates. Where no picture lies under it the index is negative
  // and there is no child.
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint p = strip()->viewport()->mapFromGlobal(QPoint(x, y));
    const std::int64_t index = strip()->indexAtViewportPoint(p);
    return index >= 0 && index < childCount() ? child(int(index)) : nullptr;
  }

 private:
  // Ids by position, filled by the const child() and hence mutable. It never shrinks: when the
  // list gets shorter, the extra interfaces turn invalid and serve again if it grows.
  mutable std::vector<QAccessible::Id> items_;
};

// Qt asks the factory about objects of other classes too; null leaves those to the other
// factories.
QAccessibleInterface* stripAccessibleFactory(const QString&, QObject* object) {
  if (auto* strip = dynamic_cast<ODImageAdjustmentBrowserView*>(object)) return new StripAccessible(strip);
  return nullptr;
}

}  // namespace

ODImageAdjustmentBrowserView::ODImageAdjustmentBrowserView()
    : ODIconView("ODImageAdjustmentBrowserView", &adjustComposerBrowserViewBackgroundColor) {
  setObjectName(QStringLiteral("browserView"));
  setAccessibleName(QStringLiteral("Pictures"));
  setLoadMode(1);
  setIdentifier("VarnelView");
  // Its list of pictures is its own interface: the application's scroll area interface
  // leaves it alone.
  setProperty(kOwnAccessibleInterfaceProperty, true);
  // The factory serves the whole process, so the static makes the first strip install it and later
  // ones skip it.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(stripAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  // With assistive tools running, the base's set-up may already have made the plain
  // interface of a scroll area for this view: it gives way to the strip's list.
  if (QAccessible::isActive())
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this); made && !dynamic_cast<StripAccessible*>(made))
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  // One row: never a vertical scroll; the horizontal bar always shown, so that the
  // cells' height does not change with it.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Its cells are narrow and the row is low: a name in one line leaves the thumbnail the
  // height a second line would take (the browser's grid wraps names onto two).
  cell().setTitleLineLimit(1);
  // The handler captures this view, so the destructor has to take it back.
  setSelectionDidChangeHandler([this] {
    if (viewDelegate_) viewDelegate_->selectionDidChangeInView(*this);
  });
  updateDisplayMode();
}

// The base class is destroyed after this part of the object, and a selection change during that
// time must not call a handler that reads viewDelegate_.
ODImageAdjustmentBrowserView::~ODImageAdjustmentBrowserView() { setSelectionDidChangeHandler(nullptr); }

ODItemDataSource::Ptr ODImageAdjustmentBrowserView::makeItemDataSource() {
  ODItemDataSource::Ptr source = ODItemDataSource::makeWithCacheId(kODVarnelImagePreviewCacheGroup);
  source->setFilterByFileFolder(kODFilterFilesOnly);
  source->setShowsRawFiles(true);
  source->setExcludeFormats(std::vector<std::string>{"XMP", "TXT", "HTML", "MOV"});
  return source;
}

void ODImageAdjustmentBrowserView::updateDisplayMode() {
  setBackgroundColor(kitColor(adjustComposerBrowserViewBackgroundColor(), QColor(40, 40, 40)));
  setSelectionColor(kitColor(iconSelectionLightroomColor(), QColor(90, 90, 90)));
  setFileTitleColor(QColor::fromRgbF(1, 1, 1, 1));
  setLabeledFileTitleColor(palette().color(QPalette::HighlightedText));
  viewport()->update();
}

// ---- Layout ---------------------------------------------------------------------------------

double ODImageAdjustmentBrowserView::deltaCell() const { return S::kDeltaCell; }

// The cell is set up on first use and only once, so later changes to its settings are not undone
// by the next call.
ODBrowserCell& ODImageAdjustmentBrowserView::browserCell() {
  ODBrowserCell& c = ODIconView::browserCell();
  if (!stripCellConfigured_) {
    // The title and the two badges that matter while adjusting, nothing else.
    stripCellConfigured_ = true;
    c.setShowTitle(true);
    c.setShowIndicators(true);
    c.setShowIndicatorsMask(S::kIndicatorsMask);
    c.setShowRating(false);
    c.setShowPixelSize(false);
    c.setShowResolution(false);
    c.setShowFileSize(false);
    c.setShowForkSize(false);
    c.setShowFilesCount(false);
    c.setShowCreationDate(false);
    c.setShowModificationDate(false);
    c.setShowShortExifInfo(false);
    c.setShowTags(false);
    c.setTextSize(2);
  }
  return c;
}

// The zoom is the one at which an icon fits the cell's height. Only the height of the result is
// read, so the width passed in can be 0.
double ODImageAdjustmentBrowserView::zoomFactor() {
  return S::zoomFactor(browserCell().imageSizeForCellSize({0, cellHeight_}).height(), defaultIconHeight());
}

// Goes the other way round: the zoomed icon width gives the cell's width, and the height is left
// at 0 because it is not read.
double ODImageAdjustmentBrowserView::iconWidth() {
  return browserCell().cellSizeForImageSize({defaultIconWidth() * zoomFactor(), 0}).width();
}

// The column count is worked out from the number of items, not from the width available, which
// keeps the pictures in one row.
ODIconViewGrid ODImageAdjustmentBrowserView::grid() {
  const std::int64_t items = ODBrowserViewCore::numberOfItems();
  return ODIconViewGrid(contentBounds(), {cellWidth(), cellHeight()}, deltaCell(), items, S::columnsCount(items));
}

// The height is stored before the width is worked out, because zoomFactor() and iconWidth() depend
// on cellHeight_. The proposed width is ignored: it comes from the cells, the item count and the
// viewport.
void ODImageAdjustmentBrowserView::setFrameSize(QSizeF proposed) {
  cellHeight_ = proposed.height();
  const double width = S::frameWidth(cellWidth(), ODBrowserViewCore::numberOfItems(), double(viewport()->width()));
  ODIconView::setFrameSize(QSizeF(width, proposed.height()));
}

// The frame's width is rounded up so that its last fraction of a pixel can be reached: a frame of
// 1000.4 in a viewport of 400 gives a range of 0 to 601. A frame narrower than the viewport gives
// 0 to 0. One step is a quarter of a cell, but at least 1 pixel.
void ODImageAdjustmentBrowserView::updateScrollBars() {
  verticalScrollBar()->setRange(0, 0);
  QScrollBar* bar = horizontalScrollBar();
  bar->setPageStep(viewport()->width());
  bar->setSingleStep(std::max(1, int(cellWidth() / 4)));
  bar->setRange(0, std::max(0, int(std::ceil(frameSize().width())) - viewport()->width()));
}

// Only adds its bit; whatever else the type holds is kept.
std::uint32_t ODImageAdjustmentBrowserView::adjustPreviewImageType(std::uint32_t type) const {
  return type | S::kPreviewWithAdjustmentsBit;
}

// ---- Selection and scrolling ----------------------------------------------------------------

bool ODImageAdjustmentBrowserView::selectItemAtIndex(std::int64_t index, bool command, bool shift) {
  // A refusal returns false before anything has changed, and the callers then skip
  // notifySelectionDidChange(). Otherwise the delegate hears of the selection even when the base
  // class returns false.
  if (viewDelegate_ && !viewDelegate_->selectionWillChangeInView(*this, index)) return false;
  const bool result = ODIconView::selectItemAtIndex(index, command, shift);
  if (viewDelegate_) viewDelegate_->selectionDidChangeInView(*this);
  return result;
}

// Starts from the last selected picture, where moveLeft() starts from the first: with 2 to 4
// selected, right counts from 4 and left from 2. With nothing selected the rule gets no start and
// decides by itself. Without a target nothing happens, but a target is scrolled to and redrawn
// even if its selection was refused.
void ODImageAdjustmentBrowserView::moveRight() {
  const std::int64_t items = ODBrowserViewCore::numberOfItems();
  std::optional<std::int64_t> last;
  if (hasSelectedItems()) last = lastSelectedItem();
  const auto target = S::moveRightTarget(last, items);
  if (!target) return;
  if (selectItemAtIndex(*target, false, false)) notifySelectionDidChange();
  scrollToItemAtIndex(*target);
  invalidateItemWithIndex(*target);
}

void ODImageAdjustmentBrowserView::moveLeft() {
  const std::int64_t items = ODBrowserViewCore::numberOfItems();
  std::optional<std::int64_t> first;
  if (hasSelectedItems()) first = firstSelectedItem();
  const auto target = S::moveLeftTarget(first, items);
  if (!target) return;
  if (selectItemAtIndex(*target, false, false)) notifySelectionDidChange();
  scrollToItemAtIndex(*target);
  invalidateItemWithIndex(*target);
}

// The items keep their interfaces but may now describe other pictures, so assistive tools are told
// to read the list again. The event is sent only while such tools are active.
void ODImageAdjustmentBrowserView::reloadData() {
  ODIconView::reloadData();
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
  }
}

// Takes off the scroll position and widens the result to whole pixels: x from 100.5 to 150.5 with
// the bar at 40 becomes 60 to 111.
QRect ODImageAdjustmentBrowserView::viewportRectForItemWithIndex(std::int64_t index) const {
  const QRectF r = rectForItemWithIndex(index);
  return r.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value()).toAlignedRect();
}

int ODImageAdjustmentBrowserView::visibleX() const { return horizontalScrollBar()->value(); }

// A missing item or an empty rectangle leaves the scroll position alone.
void ODImageAdjustmentBrowserView::scrollToItemAtIndex(std::int64_t index) {
  if (index == kODBrowserNotFound) return;
  const QRectF r = rectForItemWithIndex(index);
  if (r.isEmpty()) return;
  scrollBarToShow(*horizontalScrollBar(), r.left(), r.right(), viewport()->width());
}

void ODImageAdjustmentBrowserView::scrollToBegin() { horizontalScrollBar()->setValue(0); }
void ODImageAdjustmentBrowserView::scrollToEnd() { horizontalScrollBar()->setValue(horizontalScrollBar()->maximum()); }

// ---- Events ---------------------------------------------------------------------------------

void ODImageAdjustmentBrowserView::wheelEvent(QWheelEvent* event) {
  // A wheel notch is 120 eighths of a degree: one line.
  const QPoint angle = event->angleDelta();
  QScrollBar* bar = horizontalScrollBar();
  // The deltas are passed in notches, so a touchpad's 30 counts as 0.25. The result is clamped to
  // the bar's range before it is rounded to a whole pixel.
  const double x = S::scrolledX(bar->value(), angle.x() / 120.0, angle.y() / 120.0, 0, bar->singleStep());
  bar->setValue(int(std::lround(std::clamp(x, double(bar->minimum()), double(bar->maximum())))));
  // Accepted even at either end of the row, so the rest of the movement does not pass on to a
  // parent widget.
  event->accept();
}

void ODImageAdjustmentBrowserView::keyPressEvent(QKeyEvent* event) {
  // Only the standard bindings of the arrows act here; everything else goes to the
  // window (its menus' shortcuts), none of the browser's own keys.
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // An arrow together with one of these modifiers is not handled here and falls through to
  // ignore().
  const bool other = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (!other) {
    switch (event->key()) {
      case Qt::Key_Right:
        if (shift) moveAndModifySelection(ODArrowDirection::right);
        else moveRight();
        event->accept();
        return;
      case Qt::Key_Left:
        if (shift) moveAndModifySelection(ODArrowDirection::left);
        else moveLeft();
        event->accept();
        return;
      // A single row has nothing above or below, so these keys are taken and do nothing; ignored,
      // they would pass on to the parent.
      case Qt::Key_Up:
      case Qt::Key_Down: event->accept(); return;
      default: break;
    }
  }
  event->ignore();
}

void ODImageAdjustmentBrowserView::mousePressEvent(QMouseEvent* event) {
  // A click selects the picture under it: no renaming by its title, no drag out, no band.
  setFocus(Qt::MouseFocusReason);
  // Other buttons only bring the focus here and leave the selection alone, as does a click between
  // the pictures further down.
  if (event->button() != Qt::LeftButton) return;
  const std::int64_t index = indexForPoint(framePoint(event->position()));
  if (index == kODBrowserNotFound) return;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (selectItemAtIndex(index, modifiers & Qt::ControlModifier, modifiers & Qt::ShiftModifier))
    notifySelectionDidChange();
}

// Qt sends the second of two quick presses as a double click instead of a press. Passing it on
// lets quick clicks on two pictures select each in turn.
void ODImageAdjustmentBrowserView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

}  // namespace od
