#include "Browser/Views/ODBrowserView.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "Browser/Views/ODBrowserViewDragDrop.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

ODBrowserView::ODBrowserView(std::string name, ODColorRef (*background)(), QStackedWidget* stack)
    : name_(std::move(name)), background_(background), stack_(stack) {
  setFrameShape(QFrame::NoFrame);
  setMinimumSize(0, 0);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  verticalScrollBar()->setSingleStep(16);
  cell_.setShowRating(true);
  dragDrop_ = std::make_unique<ODBrowserViewDragDrop>(*this);
  viewport()->setAcceptDrops(true);
  fileCommands_.setSelectItemAlone([this](const ODItem::Ptr& item) { selectItemAlone(item); });
}

ODBrowserView::~ODBrowserView() = default;

void ODBrowserView::reloadData() {
  reloadItems();
  updateScrollBars();
  viewport()->update();
}

void ODBrowserView::setViewVisible(bool visible) {
  if (stack_ && visible) stack_->setCurrentWidget(this);
}

void ODBrowserView::setIconSize(QSizeF size) {
  iconSize_ = size;
  updateScrollBars();
  viewport()->update();
}

QSizeF ODBrowserView::cellSize() { return cell_.cellSizeForImageSize(iconSize_); }

int ODBrowserView::columns() {
  const double w = cellSize().width();
  return w > 0 ? std::max(1, int(double(viewport()->width()) / w)) : 1;
}

QRectF ODBrowserView::rectForItemWithIndex(std::int64_t index) const {
  auto& self = const_cast<ODBrowserView&>(*this);
  if (!ODBrowserViewRules::indexIsValid(index, ODBrowserViewCore::numberOfItems())) return {};
  const QSizeF size = self.cellSize();
  const int cols = self.columns();
  return {double(index % cols) * size.width(), double(index / cols) * size.height(), size.width(), size.height()};
}

std::int64_t ODBrowserView::indexAtViewportPoint(QPoint p) const {
  auto& self = const_cast<ODBrowserView&>(*this);
  const QSizeF size = self.cellSize();
  if (size.isEmpty() || p.x() < 0 || p.y() < 0) return kODBrowserNotFound;
  const int cols = self.columns();
  const double y = double(p.y() + verticalScrollBar()->value());
  const auto column = std::int64_t(double(p.x()) / size.width());
  if (column >= cols) return kODBrowserNotFound;
  const std::int64_t index = std::int64_t(y / size.height()) * cols + column;
  return ODBrowserViewRules::indexIsValid(index, ODBrowserViewCore::numberOfItems()) ? index : kODBrowserNotFound;
}

void ODBrowserView::updateScrollBars() {
  const QSizeF size = cellSize();
  const std::int64_t n = ODBrowserViewCore::numberOfItems();
  const int cols = columns();
  const double height = double((n + cols - 1) / cols) * size.height();
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - viewport()->height()));
}

void ODBrowserView::invalidateItemWithIndex(std::int64_t index) {
  const QRectF r = rectForItemWithIndex(index);
  if (!r.isEmpty()) viewport()->update(r.translated(0, -verticalScrollBar()->value()).toAlignedRect());
}

void ODBrowserView::notifySelectionDidChange() {
  viewport()->update();
  if (selectionChanged_) selectionChanged_();
}

bool ODBrowserView::selectItemAtIndex(std::int64_t index, bool command, bool shift) {
  const auto before = selectedItemsInOrder();
  const auto item = itemAtIndex(index);
  if (command && item) {
    item->setSelected(!item->isSelected());
    anchor_ = index;
  } else if (shift && item && anchor_ != kODBrowserNotFound) {
    const auto [lo, hi] = std::minmax(anchor_, index);
    for (std::int64_t i = 0; i < ODBrowserViewCore::numberOfItems(); ++i)
      if (auto it = itemAtIndex(i)) it->setSelected(i >= lo && i <= hi);
  } else {
    for (const auto& it : allItems()) it->setSelected(false);
    if (item) item->setSelected(true);
    anchor_ = item ? index : kODBrowserNotFound;
  }
  const bool changed = selectedItemsInOrder() != before;
  if (changed) notifySelectionDidChange();
  return changed;
}

void ODBrowserView::selectItemAlone(const ODItem::Ptr& item) {
  const std::int64_t index = indexOfItem(item);
  selectItemAtIndex(index, false, false);
  const QRectF r = rectForItemWithIndex(index);
  if (!r.isEmpty()) verticalScrollBar()->setValue(std::clamp(int(r.y()), 0, verticalScrollBar()->maximum()));
}

void ODBrowserView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const ODColorRef colour = background_ ? background_() : nullptr;
  p.fillRect(event->rect(), colour ? toQColor(*colour) : QColor(Qt::white));
  const std::int64_t n = ODBrowserViewCore::numberOfItems();
  const QSizeF size = cellSize();
  if (n == 0 || size.isEmpty()) return;
  const int scroll = verticalScrollBar()->value();
  const int cols = columns();
  // Only the rows that meet the exposed rectangle.
  const QRect exposed = event->rect().translated(0, scroll);
  const auto firstRow = std::int64_t(std::max(0, exposed.top()) / size.height());
  const auto lastRow = std::int64_t(double(exposed.bottom()) / size.height());
  cell_.setToolTipHost(this);
  cell_.setControlViewIsKey(hasFocus());
  p.translate(0, -scroll);
  for (std::int64_t row = firstRow; row <= lastRow; ++row) {
    for (int col = 0; col < cols; ++col) {
      const std::int64_t index = row * cols + col;
      if (index >= n) break;
      const auto item = itemAtIndex(index);
      if (!item) continue;
      cell_.setPreviewImage(previewImageAtIndex(index));
      cell_.setSelected(item->isSelected() || index == highlightedIndex());
      cell_.setItemIndex(std::uint64_t(index));
      cell_.setIndex(0);
      cell_.drawWithFrame(p, rectForItemWithIndex(index));
    }
  }
  cell_.setPreviewImage(nullptr);
}

void ODBrowserView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

void ODBrowserView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (dragDrop_->mousePress(*event)) return;
  const auto mods = event->modifiers();
  selectItemAtIndex(indexAtViewportPoint(event->position().toPoint()), mods & Qt::ControlModifier,
                    mods & Qt::ShiftModifier);
}

void ODBrowserView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragDrop_->mouseMove(*event)) QAbstractScrollArea::mouseMoveEvent(event);
}
void ODBrowserView::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragDrop_->mouseRelease(*event)) QAbstractScrollArea::mouseReleaseEvent(event);
}
void ODBrowserView::dragEnterEvent(QDragEnterEvent* event) { dragDrop_->dragEnter(*event); }
void ODBrowserView::dragMoveEvent(QDragMoveEvent* event) { dragDrop_->dragMove(*event); }
void ODBrowserView::dragLeaveEvent(QDragLeaveEvent*) { dragDrop_->dragLeave(); }
void ODBrowserView::dropEvent(QDropEvent* event) { dragDrop_->drop(*event); }

bool ODBrowserView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QPointF logical = help->pos() + QPointF(0, verticalScrollBar()->value());
    const std::string text = toolTipAt(logical);
    if (text.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), QString::fromStdString(text), viewport());
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace od
