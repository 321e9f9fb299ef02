/*
 * Lays out, scrolls and paints a one-row icon strip whose cell size follows from its own viewport.
 * setFrameSize asks the drop rules for a layout and stores the cell size; the icon size overrides,
 * the scroll range, the gap lookup and the painted bar all build on it. The drop index is set from
 * outside through setDropIndex and read by paintEvent, which draws either the hint or the gap bar
 * over the icons.
 */
#include "Browser/Views/ODDropView.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODDropViewRules.h"

namespace od {

namespace DropRules = ODDropViewRules;

ODDropView::ODDropView() : ODIconView("ODDropView", &ODBrowserDisplayModeProvider::dropAreaColor) {
  setAccessibleDescription(hintText());
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

ODIconViewGrid ODDropView::grid() {
  const std::int64_t n = ODBrowserViewCore::numberOfItems();
  // As many columns as items keeps everything in one row; an empty strip still asks for one column
  // rather than none.
  return ODIconViewGrid(contentBounds(), {cellWidth(), cellHeight()}, deltaCell(), n, std::max<std::int64_t>(n, 1));
}

// The cell is measured with the base class's iconWidth and iconHeight because the overrides here
// return the result of the last layout: cells once scaled down would otherwise never grow back.
void ODDropView::setFrameSize(QSizeF) {
  const QSize visible = viewport()->size();
  const bool shown = horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
  // The grid's cell at the views' zoom: the name under the picture keeps the room the
  // grid gives it.
  const double gridWidth = ODIconView::iconWidth() + 2 * deltaCell(), gridHeight = ODIconView::iconHeight() + 2 * deltaCell();
  const DropRules::Frame f = DropRules::frameFor(ODBrowserViewCore::numberOfItems(), visible.width(), visible.height(),
                                 style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this), shown, gridWidth,
                                 gridHeight);
  // Stored before the policy switch and the base call below, since both can lead to code that
  // reads the cell size.
  storedWidth_ = f.cellWidth;
  storedHeight_ = f.cellHeight;
  // Switching the scroller resizes the viewport, which lays the strip out again.
  if (f.scroller != shown) setHorizontalScrollBarPolicy(f.scroller ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  ODIconView::setFrameSize(QSizeF(f.width, f.height));
}

void ODDropView::updateScrollBars() {
  verticalScrollBar()->setRange(0, 0);
  QScrollBar* bar = horizontalScrollBar();
  bar->setPageStep(viewport()->width());
  bar->setSingleStep(std::max(1, int(cellWidth() / 4)));
  // A frame 720 wide in a viewport of 600 scrolls from 0 to 120. Rounding up keeps the last
  // fraction of a pixel reachable.
  bar->setRange(0, std::max(0, int(std::ceil(frameSize().width())) - viewport()->width()));
}

void ODDropView::scrollToItemAtIndex(std::int64_t index) {
  if (index == kODBrowserNotFound || autoScrollDenied()) return;
  const QRectF r = rectForItemWithIndex(index);
  if (r.isEmpty()) return;
  scrollBarToShow(*horizontalScrollBar(), r.left(), r.right(), viewport()->width());
}

std::int64_t ODDropView::gapForViewportPoint(QPoint p) {
  // The answer is between 0 and the number of items, also for points beside the cells.
  return DropRules::gapIndex(framePoint(p).x() - contentBounds().left(), cellWidth(), 0, ODBrowserViewCore::numberOfItems());
}

void ODDropView::setDropIndex(std::int64_t index) {
  if (index == dropIndex_) return;
  dropIndex_ = index;
  viewport()->update();
}

QString ODDropView::hintText() {
  return QString::fromStdString(getLocalizedString("Drag photos here to collect them from any folder"));
}

void ODDropView::paintEvent(QPaintEvent* event) {
  ODIconView::paintEvent(event);
  if (ODBrowserViewCore::numberOfItems() == 0 && dropIndex_ == kODBrowserNotFound) {
    // An empty strip says what it is for.
    QPainter p(viewport());
    QColor colour = palette().color(QPalette::Text);
    colour.setAlphaF(0.55f);
    p.setPen(colour);
    p.drawText(viewport()->rect().adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextWordWrap, hintText());
    return;
  }
  if (dropIndex_ == kODBrowserNotFound) return;
  // The gap: a bar between the cells where the drop would insert.
  QPainter p(viewport());
  // Painting is in viewport coordinates, so the scroll offset comes off: gap 2 with cells of 120,
  // a left edge of 0 and a scroll of 50 gives 190.
  const double x = contentBounds().left() + double(dropIndex_) * cellWidth() - horizontalScrollBar()->value();
  p.fillRect(QRectF(x - 1.5, 2, 3, viewport()->height() - 4), palette().color(QPalette::Highlight));
}

void ODDropView::keyPressEvent(QKeyEvent* event) {
  // Entries leave the strip; the files themselves stay where they are.
  const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
  if (plain && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
    if (remove_) remove_();
    event->accept();
    return;
  }
  ODIconView::keyPressEvent(event);
}

}  // namespace od
