#include "Browser/Views/ODListView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

namespace {

QColor listColour(const ODColorRef& colour, const QColor& fallback) { return colour ? toQColor(*colour) : fallback; }

}  // namespace

ODListView::ODListView(std::string name, ODColorRef (*background)(), QStackedWidget* stack)
    : ODBrowserView(std::move(name), background, stack), background_(background) {
  // The list shows everything a row can hold, whatever the thumbnail preferences say.
  listCell_.setShowTitle(true);
  listCell_.setShowTags(true);
  listCell_.setTextSize(ODUserDefaults::integerForKey("ODBrowserTextSizes", 2));
  fit();
}

// ---- Layout -------------------------------------------------------------------------------------

void ODListView::setZoom(double zoom) {
  if (zoom == zoom_) return;
  zoom_ = std::isnan(zoom) ? 0.5 : std::clamp(zoom, 0.5, 4.0);
  stopNameEditing();
  fit();
  viewport()->update();
}

double ODListView::cellWidth() const { return double(viewport()->width()); }

QSizeF ODListView::frameSize() const {
  const double rows = std::ceil(double(rowsCount()) * cellHeight());
  return {cellWidth(), std::max(rows, double(viewport()->height()))};
}

QRectF ODListView::rectForItemWithIndex(std::int64_t index) const {
  if (index == kODBrowserNotFound || index < 0) return {};
  const double h = cellHeight(), m = deltaCell();
  const QSizeF frame = frameSize();
  // The row (grown by the negative margin above and below) meets the one column, which
  // spans the frame's height: the first row is trimmed at the top, the last may be at
  // the bottom.
  const QRectF row = QRectF(0, std::ceil(double(index) * h), std::trunc(frame.width()), std::trunc(h))
                         .adjusted(0, m, 0, -m);
  const QRectF column = QRectF(0, 0, std::trunc(frame.width()), std::trunc(frame.height())).adjusted(m, 0, -m, 0);
  return row.intersected(column);
}

std::int64_t ODListView::indexForPoint(QPointF p) const {
  const double w = cellWidth(), h = cellHeight();
  if (w <= 0 || h <= 0) return kODBrowserNotFound;
  const auto column = std::int64_t(std::trunc(p.x() / w));
  const auto row = std::int64_t(std::trunc(p.y() / h));
  const std::int64_t index = column + row;
  if (column != 0 || index < 0 || index >= rowsCount()) return kODBrowserNotFound;
  return ODBrowserCellGeometry::pointInRect(p, rectForItemWithIndex(index)) ? index : kODBrowserNotFound;
}

std::int64_t ODListView::indexAtViewportPoint(QPoint p) const {
  return indexForPoint(QPointF(p) + QPointF(0, verticalScrollBar()->value()));
}

QSizeF ODListView::getIconSize() {
  const QRectF image = listCell_.imageRectForBounds(rectForItemWithIndex(0));
  const double side = std::min(image.width(), image.height());
  if (side <= 0) return {0, 0};
  const double power = std::exp2(std::ceil(std::log2(side)));
  return {power, power};
}

void ODListView::updateScrollBars() {
  const int page = viewport()->height();
  verticalScrollBar()->setPageStep(page);
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(frameSize().height())) - page));
}

void ODListView::fit() {
  updateScrollBars();
  if (const QSizeF size = getIconSize(); size != iconSize()) setIconSize(size);
  resetBrowserCell();
  refitNameEditor();
}

void ODListView::resetBrowserCell() {
  listCell_.balanceLinesInFrame(rectForItemWithIndex(0));
  viewport()->update();
}

std::pair<QColor, QColor> ODListView::alternatingRowBackgroundColors() const {
  if (rowColours_) return *rowColours_;
  const auto& modeColours = ODBrowserDisplayModeProvider::alternatingRowBackgroundColors();
  const QColor first = modeColours.size() > 0 ? listColour(modeColours[0], Qt::white) : QColor(Qt::white);
  const QColor second = modeColours.size() > 1 ? listColour(modeColours[1], first) : first;
  return {first, second};
}

// ---- Editing ------------------------------------------------------------------------------------

QRectF ODListView::editTitleRectForItemWithIndex(std::int64_t index) {
  const QRectF r = rectForItemWithIndex(index);
  listCell_.setPreviewImage(previewImageAtIndex(index));
  const QRectF t = listCell_.titleRectForBounds(r);
  listCell_.setPreviewImage(nullptr);
  // From the title's left edge to the row's right edge, so a longer name grows to the
  // right.
  return QRectF(t.x(), t.y(), r.width() - (t.x() - r.x()), t.height()).translated(-5, 1);
}

// ---- Events -------------------------------------------------------------------------------------

void ODListView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.fillRect(event->rect(), listColour(background_ ? background_() : nullptr, Qt::white));
  const std::int64_t rows = rowsCount();
  const double h = cellHeight();
  if (rows == 0 || h <= 0) return;
  const int scroll = verticalScrollBar()->value();
  const QRectF dirty = QRectF(event->rect()).translated(0, scroll);
  const std::int64_t first = std::min(std::int64_t(std::max(0.0, dirty.y()) / h), rows - 1);
  const std::int64_t last = std::min(std::int64_t((dirty.y() + dirty.height()) / h), rows - 1);
  p.translate(0, -scroll);

  const auto [even, odd] = alternatingRowBackgroundColors();
  for (std::int64_t r = first; r <= last; ++r) {
    const QRectF rect = rectForItemWithIndex(r);
    if (rect.intersects(dirty)) p.fillRect(rect, r % 2 == 0 ? even : odd);
  }

  const QColor fileTitle = listColour(ODBrowserDisplayModeProvider::fileNameLabelColor(), Qt::black);
  const QColor labeledTitle = listColour(ODBrowserDisplayModeProvider::labeledFileNameLabelColor(), Qt::black);
  const QColor attributes = listColour(ODBrowserDisplayModeProvider::fileAttributesLabelColor(), Qt::darkGray);
  listCell_.setToolTipHost(this);
  listCell_.setControlViewIsKey(hasFocus() && isActiveWindow());
  for (std::int64_t index = first; index <= last; ++index) {
    const QRectF rect = rectForItemWithIndex(index);
    const ODItem::Ptr item = itemAtIndex(index);
    if (!item || !rect.intersects(dirty)) continue;
    const auto preview = previewImageAtIndex(index);
    listCell_.setPreviewImage(preview);
    listCell_.setNotSelectedTitleColor(preview && preview->fileLabelColor() != 0 ? labeledTitle : fileTitle);
    listCell_.setInfoColor(attributes);
    listCell_.setIndex(preview ? dropAreaIndexForPath(preview->path()) : 0);
    listCell_.setItemIndex(std::uint64_t(index));
    // The edited row shows no name and no selection: the editor lies over it.
    const bool editing = index == editingItemIndex();
    listCell_.setTitleHidden(editing);
    listCell_.setSelected(!editing && (index == highlightedIndex() || item->isSelected()));
    listCell_.drawWithFrame(p, rect);
  }
  listCell_.setTitleHidden(false);
  listCell_.setPreviewImage(nullptr);
}

void ODListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  fit();
}

void ODListView::mousePressEvent(QMouseEvent* event) {
  // The focus first: an edit in progress is committed by the click.
  setFocus(Qt::MouseFocusReason);
  const QPoint pos = event->position().toPoint();
  const std::int64_t index = indexAtViewportPoint(pos);
  const ODItem::Ptr item = itemAtIndex(index);
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier));
  if (event->button() == Qt::LeftButton && plain && item && item->isSelected()) {
    // A click on the title of a selected item edits its name.
    listCell_.setPreviewImage(previewImageAtIndex(index));
    const ODBrowserCellPart part =
        listCell_.hitTestAtPoint(QPointF(pos) + QPointF(0, verticalScrollBar()->value()), rectForItemWithIndex(index));
    listCell_.setPreviewImage(nullptr);
    if (part == ODBrowserCellPart::title && startNameEditingForItemAtIndex(index)) return;
  }
  ODBrowserView::mousePressEvent(event);
}

}  // namespace od
