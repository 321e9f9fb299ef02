#include "AdjustmentsComposer/Window/ODImageAdjustmentBrowserView.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "AdjustmentsComposer/Rules/ODAdjustmentBrowserStripRules.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerViews.h"

namespace od {

namespace S = ODAdjustmentBrowserStripRules;

ODImageAdjustmentBrowserView::ODImageAdjustmentBrowserView()
    : ODIconView("ODImageAdjustmentBrowserView", &adjustComposerBrowserViewBackgroundColor) {
  setObjectName(QStringLiteral("browserView"));
  setAccessibleName(QStringLiteral("Pictures"));
  setLoadMode(1);
  // One row: never a vertical scroll; the horizontal bar always shown, so that the
  // cells' height does not change with it.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setSelectionDidChangeHandler([this] {
    if (viewDelegate_) viewDelegate_->selectionDidChangeInView(*this);
  });
  updateDisplayMode();
}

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

double ODImageAdjustmentBrowserView::zoomFactor() {
  return S::zoomFactor(browserCell().imageSizeForCellSize({0, cellHeight_}).height(), defaultIconHeight());
}

double ODImageAdjustmentBrowserView::iconWidth() {
  return browserCell().cellSizeForImageSize({defaultIconWidth() * zoomFactor(), 0}).width();
}

ODIconViewGrid ODImageAdjustmentBrowserView::grid() {
  const std::int64_t items = ODBrowserViewCore::numberOfItems();
  return ODIconViewGrid(contentBounds(), {cellWidth(), cellHeight()}, deltaCell(), items, S::columnsCount(items));
}

void ODImageAdjustmentBrowserView::setFrameSize(QSizeF proposed) {
  cellHeight_ = proposed.height();
  const double width = S::frameWidth(cellWidth(), ODBrowserViewCore::numberOfItems(), double(viewport()->width()));
  ODIconView::setFrameSize(QSizeF(width, proposed.height()));
}

void ODImageAdjustmentBrowserView::updateScrollBars() {
  verticalScrollBar()->setRange(0, 0);
  QScrollBar* bar = horizontalScrollBar();
  bar->setPageStep(viewport()->width());
  bar->setSingleStep(std::max(1, int(cellWidth() / 4)));
  bar->setRange(0, std::max(0, int(std::ceil(frameSize().width())) - viewport()->width()));
}

std::uint32_t ODImageAdjustmentBrowserView::adjustPreviewImageType(std::uint32_t type) const {
  return type | S::kPreviewWithAdjustmentsBit;
}

// ---- Selection and scrolling ----------------------------------------------------------------

bool ODImageAdjustmentBrowserView::selectItemAtIndex(std::int64_t index, bool command, bool shift) {
  if (viewDelegate_ && !viewDelegate_->selectionWillChangeInView(*this, index)) return false;
  const bool result = ODIconView::selectItemAtIndex(index, command, shift);
  if (viewDelegate_) viewDelegate_->selectionDidChangeInView(*this);
  return result;
}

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

int ODImageAdjustmentBrowserView::visibleX() const { return horizontalScrollBar()->value(); }

void ODImageAdjustmentBrowserView::scrollToItemAtIndex(std::int64_t index) {
  if (index == kODBrowserNotFound) return;
  const QRectF r = rectForItemWithIndex(index);
  if (r.isEmpty()) return;
  QScrollBar* bar = horizontalScrollBar();
  const double left = bar->value(), width = viewport()->width();
  if (r.left() < left)
    bar->setValue(int(std::floor(r.left())));
  else if (r.right() > left + width)
    bar->setValue(int(std::ceil(r.right() - width)));
}

void ODImageAdjustmentBrowserView::scrollToBegin() { horizontalScrollBar()->setValue(0); }
void ODImageAdjustmentBrowserView::scrollToEnd() { horizontalScrollBar()->setValue(horizontalScrollBar()->maximum()); }

// ---- Events ---------------------------------------------------------------------------------

void ODImageAdjustmentBrowserView::wheelEvent(QWheelEvent* event) {
  // A wheel notch is 120 eighths of a degree: one line.
  const QPoint angle = event->angleDelta();
  QScrollBar* bar = horizontalScrollBar();
  const double x = S::scrolledX(bar->value(), angle.x() / 120.0, angle.y() / 120.0, 0, bar->singleStep());
  bar->setValue(int(std::lround(std::clamp(x, double(bar->minimum()), double(bar->maximum())))));
  event->accept();
}

void ODImageAdjustmentBrowserView::keyPressEvent(QKeyEvent* event) {
  // Only the standard bindings of the arrows act here; everything else goes to the
  // window (its menus' shortcuts), none of the browser's own keys.
  const bool shift = event->modifiers() & Qt::ShiftModifier;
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
  if (event->button() != Qt::LeftButton) return;
  const std::int64_t index = indexForPoint(framePoint(event->position()));
  if (index == kODBrowserNotFound) return;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (selectItemAtIndex(index, modifiers & Qt::ControlModifier, modifiers & Qt::ShiftModifier))
    notifySelectionDidChange();
}

void ODImageAdjustmentBrowserView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

}  // namespace od
