#include "Views/Batch/ODBatchListView.h"

#include <QApplication>
#include <QDateTime>
#include <QDrag>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {
namespace {

constexpr double kDragWait = 0.25;  // seconds a pressed header waits for the first move

QScrollArea* enclosingScrollArea(const QWidget* w) {
  QWidget* viewport = w->parentWidget();
  return viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
}

// The named images, loaded once and kept.
const QImage& batchImage(const char* name) {
  static std::map<std::string, QImage>* images = new std::map<std::string, QImage>;
  auto it = images->find(name);
  if (it == images->end()) it = images->emplace(name, imageNamed(name)).first;
  return it->second;
}

void drawPiece(QPainter& p, const char* name, const QRectF& r) {
  const QImage& image = batchImage(name);
  if (!image.isNull() && r.width() > 0 && r.height() > 0) p.drawImage(r, image);
}

// Three slices across (fixed ends, stretched centre) or nine (fixed corners).
void drawThreePart(QPainter& p, const QRectF& r, const char* left, const char* centre, const char* right) {
  const double lw = batchImage(left).isNull() ? 0 : batchImage(left).width() / batchImage(left).devicePixelRatio();
  const double rw = batchImage(right).isNull() ? 0 : batchImage(right).width() / batchImage(right).devicePixelRatio();
  drawPiece(p, left, {r.left(), r.top(), lw, r.height()});
  drawPiece(p, centre, {r.left() + lw, r.top(), r.width() - lw - rw, r.height()});
  drawPiece(p, right, {r.right() - rw, r.top(), rw, r.height()});
}

void drawNinePart(QPainter& p, const QRectF& r) {
  const QImage& tl = batchImage("Batch_Top_Left");
  const QImage& bl = batchImage("Batch_Bottom_Left");
  const double th = tl.isNull() ? 0 : tl.height() / tl.devicePixelRatio();
  const double bh = bl.isNull() ? 0 : bl.height() / bl.devicePixelRatio();
  drawThreePart(p, {r.left(), r.top(), r.width(), th}, "Batch_Top_Left", "Batch_Top_Center", "Batch_Top_Right");
  drawThreePart(p, {r.left(), r.top() + th, r.width(), r.height() - th - bh}, "Batch_Middle_Left",
                "Batch_Middle_Center", "Batch_Middle_Right");
  drawThreePart(p, {r.left(), r.bottom() - bh, r.width(), bh}, "Batch_Bottom_Left", "Batch_Bottom_Center",
                "Batch_Bottom_Right");
}

QRectF toQRect(const ODListRect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

// ---- A panel ------------------------------------------------------------------------------

ODBatchListViewItem* ODBatchListViewItem::batchListViewItemForParentView(ODBatchListView* list, const QString& title,
                                                                         QWidget* subView) {
  return new ODBatchListViewItem(list, title, subView);
}

ODBatchListViewItem::ODBatchListViewItem(ODBatchListView* list, const QString& title, QWidget* subView)
    : QWidget(list), title_(title), view_(subView), parentView_(list) {
  setGeometry(0, 0, 100, 10);
  // Only a view hidden on purpose (a collapsed function's) starts collapsed: a view never
  // shown yet is hidden too.
  collapsed_ = subView && subView->testAttribute(Qt::WA_WState_ExplicitShowHide) && subView->isHidden();
  if (subView) subView->setParent(this), subView->setVisible(!collapsed_);
  disclosure_ = new QToolButton(this);
  disclosure_->setObjectName("disclosureButton");
  disclosure_->setGeometry(5, 11, 13, 13);
  disclosure_->setCheckable(true);
  disclosure_->setChecked(!collapsed_);
  disclosure_->setArrowType(collapsed_ ? Qt::RightArrow : Qt::DownArrow);
  disclosure_->setAutoRaise(true);
  disclosure_->setFocusPolicy(Qt::NoFocus);
  connect(disclosure_, &QToolButton::clicked, this, [this] { toggleState(); });
  close_ = new QToolButton(this);
  close_->setObjectName("closeButton");
  const QImage closeImage = imageNamed("Close_Normal");
  const QSize closeSize = closeImage.isNull() ? QSize(14, 14) : closeImage.size() / closeImage.devicePixelRatio();
  close_->setIcon(QPixmap::fromImage(closeImage));
  close_->setIconSize(closeSize);
  close_->setGeometry(100 - 7 - closeSize.width(), 11, closeSize.width(), closeSize.height());
  close_->setAutoRaise(true);
  close_->setFocusPolicy(Qt::NoFocus);
  close_->setStyleSheet("QToolButton { border: none; padding: 0; }");
  // Queued: the panel goes away with the removal, and its button must not be inside a click then.
  connect(close_, &QToolButton::clicked, this, [this] { removeListItem(); }, Qt::QueuedConnection);
  show();
}

ODBatchListViewItem::~ODBatchListViewItem() {
  // The settings view belongs to its function: it leaves with the panel, not with it.
  if (view_) {
    view_->hide();
    view_->setParent(nullptr);
  }
}

ODBatchListPanel ODBatchListViewItem::panel() const {
  return {!view_.isNull(), view_ ? double(view_->height()) : 0.0, collapsed_};
}

double ODBatchListViewItem::designedHeightForWidth(double width) {
  // The remove button sits at the header's right end also on a panel without settings,
  // clear of the title.
  close_->move(int(ODBatchListLayout::closeButtonX(width, close_->width())), close_->y());
  if (!view_) return headerHeight();
  const ODListRect f = ODBatchListLayout::settingsViewFrame(width, view_->height());
  view_->setGeometry(int(f.x), int(f.y), int(f.width), int(f.height));
  return ODBatchListLayout::designedHeight(panel());
}

ODListRect ODBatchListViewItem::headerFrame() const {
  return ODBatchListLayout::headerFrame({double(x()), double(y()), double(width()), double(height())});
}

void ODBatchListViewItem::toggleState() {
  collapsed_ = !collapsed_;
  if (view_) view_->setVisible(!collapsed_);
  disclosure_->setChecked(!collapsed_);
  disclosure_->setArrowType(collapsed_ ? Qt::RightArrow : Qt::DownArrow);
  if (parentView_) parentView_->relayoutWithItem(this);
}

void ODBatchListViewItem::removeListItem() {
  if (parentView_) parentView_->removeListItem(this);
}

void ODBatchListViewItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ODListRect box = ODBatchListLayout::backgroundFrame(width(), height());
  const QRectF r = toQRect(box);
  // The light control shadow: a soft grey fall-off one point below the box.
  p.setPen(Qt::NoPen);
  for (int k = 5; k >= 1; --k) {
    p.setBrush(QColor(128, 128, 128, 6));
    p.drawRoundedRect(r.adjusted(-k * 0.5, -k * 0.5 + 1, k * 0.5, k * 0.5 + 1), 4, 4);
  }
  if (collapsed_ || !view_)
    drawThreePart(p, r, "Batch_FullTop_Left", "Batch_FullTop_Center", "Batch_FullTop_Right");
  else
    drawNinePart(p, r);
  QFont font = p.font();
  font.setPixelSize(13);
  p.setFont(font);
  const QFontMetrics metrics(font);
  const QPointF origin(20, 8 + metrics.ascent());
  p.setPen(QColor(255, 255, 255));  // the white text shadow, one point below
  p.drawText(origin + QPointF(0, 1), title_);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(origin, title_);
}

// ---- The list -------------------------------------------------------------------------------

ODBatchListView::ODBatchListView(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(true);
  static QElapsedTimer* started = [] {
    auto* t = new QElapsedTimer;
    t->start();
    return t;
  }();
  clock_ = [] { return started->elapsed() / 1000.0; };
  if (QScrollArea* area = enclosingScrollArea(this)) area->viewport()->installEventFilter(this);
}

ODBatchListView::~ODBatchListView() { clearItems(); }

void ODBatchListView::setDataSource(ODBatchListDataSource* dataSource) {
  dataSource_ = dataSource;
  if (QScrollArea* area = enclosingScrollArea(this)) area->viewport()->installEventFilter(this);
  noteNumberOfItemsChanged(kODNoInsertionIndex);
}

void ODBatchListView::clearItems() {
  std::vector<ODBatchListViewItem*> old;
  old.swap(items_);
  for (ODBatchListViewItem* item : old) delete item;
  frames_.clear();
}

void ODBatchListView::noteNumberOfItemsChanged(std::size_t index) {
  clearItems();
  const std::size_t count = dataSource_ ? dataSource_->numberOfItemsInBatchListView(*this) : 0;
  for (std::size_t i = 0; i < count; ++i)
    items_.push_back(ODBatchListViewItem::batchListViewItemForParentView(this, dataSource_->titleForIndex(*this, i),
                                                                         dataSource_->subviewForIndex(*this, i)));
  relayout(index < items_.size() ? items_[index] : nullptr);
}

void ODBatchListView::removeListItem(ODBatchListViewItem* item) {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item && dataSource_) {
      dataSource_->removeItemAtIndex(*this, i);
      return;
    }
}

void ODBatchListView::relayoutWithItem(ODBatchListViewItem* item) { relayout(item); }

void ODBatchListView::relayout(ODBatchListViewItem* scrollTo) {
  QScrollArea* area = enclosingScrollArea(this);
  const double w = area ? area->viewport()->width() : width();
  std::vector<ODBatchListPanel> panels;
  for (ODBatchListViewItem* item : items_) {
    item->designedHeightForWidth(w - 20);
    panels.push_back(item->panel());
  }
  const auto result = ODBatchListLayout::layout(panels, 0, 0, w,
                                                area ? std::optional<double>(area->viewport()->height()) : std::nullopt,
                                                insertionIndex_);
  frames_ = result.panelFrames;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const ODListRect& f = frames_[i];
    items_[i]->setGeometry(int(f.x), int(f.y), int(f.width), int(f.height));
  }
  resize(int(result.listFrame.width), int(result.listFrame.height));
  if (scrollTo && area) area->ensureWidgetVisible(scrollTo, 0, 0);
  update();
}

std::size_t ODBatchListView::insertionIndexForPoint(QPointF point) const {
  return ODBatchListLayout::insertionIndexForPoint(frames_, insertionIndex_, point.x(), point.y());
}

bool ODBatchListView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) relayout(nullptr);
  return QWidget::eventFilter(watched, event);
}

void ODBatchListView::paintEvent(QPaintEvent*) {
  if (!items_.empty()) return;
  QPainter p(this);
  QFont font = p.font();
  font.setPixelSize(18);
  p.setFont(font);
  p.setPen(QColor(128, 128, 128));
  const QFontMetrics metrics(font);
  const int h = metrics.height();
  const QRect r(0, (height() - h) / 2, width(), h);
  p.drawText(r, Qt::AlignCenter, metrics.elidedText(emptyHint(), Qt::ElideMiddle, width()));
}

void ODBatchListView::mousePressEvent(QMouseEvent* e) {
  pressed_ = ODBatchListLayout::panelWithHeaderAt(frames_, e->position().x(), e->position().y());
  pressTime_ = clock_();
  pressPoint_ = e->position();
  if (!pressed_) QWidget::mousePressEvent(e);
}

void ODBatchListView::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_ || !(e->buttons() & Qt::LeftButton)) return;
  const std::size_t index = *pressed_;
  const bool inTime = clock_() - pressTime_ <= kDragWait;
  pressed_.reset();
  // A header held longer without moving is a click, not a drag.
  if (inTime && index < items_.size()) startDrag(index);
}

void ODBatchListView::mouseReleaseEvent(QMouseEvent* e) {
  pressed_.reset();
  QWidget::mouseReleaseEvent(e);
}

void ODBatchListView::startDrag(std::size_t index) {
  ODBatchListViewItem* item = items_[index];
  const ODListRect box = ODBatchListLayout::backgroundFrame(item->width(), item->height());
  const QPixmap rendered = item->grab(QRect(int(box.x), int(box.y), int(box.width), int(box.height)));
  QPixmap image(rendered.size());
  image.setDevicePixelRatio(rendered.devicePixelRatio());
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setOpacity(0.8);
    p.drawPixmap(0, 0, rendered);
  }
  auto* mime = new QMimeData;
  const auto payload = batchIndexPayload(index);
  mime->setData(kODBatchIndexPBoardType, QByteArray(reinterpret_cast<const char*>(payload.data()), int(payload.size())));
  // The image covers the panel: the pointer keeps its place on it.
  const QPoint hotSpot = (pressPoint_ - QPointF(item->x() + box.x, item->y() + box.y)).toPoint();
  ownDrag_ = true;
  if (dragStarter_) {
    dragStarter_(mime, image, hotSpot);
  } else {
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(image);
    drag->setHotSpot(hotSpot);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  }
  ownDrag_ = false;
}

ODBatchDropPayload ODBatchListView::payloadOf(const QMimeData* data, const QObject* source) const {
  if (!data) return ODBatchDropPayload::other;
  if (data->hasFormat(kODBatchIndexPBoardType) && (source == this || ownDrag_)) return ODBatchDropPayload::ownIndex;
  if (data->hasFormat(kODBatchPropertiesPBoardType)) return ODBatchDropPayload::catalogueEntry;
  return ODBatchDropPayload::other;
}

namespace {
void answer(QDropEvent* e, ODBatchListDragOperation op) {
  if (op == ODBatchListDragOperation::none) {
    e->ignore();
    return;
  }
  e->setDropAction(op == ODBatchListDragOperation::copy ? Qt::CopyAction : Qt::MoveAction);
  e->accept();
}
std::vector<std::uint8_t> bytesOf(const QByteArray& a) { return {a.begin(), a.end()}; }
}  // namespace

void ODBatchListView::dragEnterEvent(QDragEnterEvent* e) {
  const ODBatchDropPayload payload = payloadOf(e->mimeData(), e->source());
  answer(e, batchListDragOperation(payload, e->modifiers() & Qt::AltModifier, true, false));
}

void ODBatchListView::dragMoveEvent(QDragMoveEvent* e) {
  const ODBatchDropPayload payload = payloadOf(e->mimeData(), e->source());
  if (payload == ODBatchDropPayload::other) {
    e->ignore();
    return;
  }
  const std::size_t index = insertionIndexForPoint(e->position());
  if (index != insertionIndex_) {
    insertionIndex_ = index;
    relayout(nullptr);
  }
  answer(e, batchListDragOperation(payload, e->modifiers() & Qt::AltModifier, false,
                                   insertionIndex_ != kODNoInsertionIndex));
}

void ODBatchListView::dragLeaveEvent(QDragLeaveEvent*) { endDrag(); }

void ODBatchListView::endDrag() {
  insertionIndex_ = kODNoInsertionIndex;
  relayout(nullptr);
}

void ODBatchListView::dropEvent(QDropEvent* e) {
  const QMimeData* data = e->mimeData();
  const ODBatchDropPayload payload = payloadOf(data, e->source());
  std::size_t target = insertionIndex_;
  if (target == kODNoInsertionIndex) target = insertionIndexForPoint(e->position());
  bool done = false;
  if (payload == ODBatchDropPayload::ownIndex && dataSource_) {
    if (auto from = positionFromBatchIndexPayload(bytesOf(data->data(kODBatchIndexPBoardType)), items_.size())) {
      if (e->modifiers() & Qt::AltModifier) {
        e->setDropAction(Qt::CopyAction);
        insertionIndex_ = kODNoInsertionIndex;
        dataSource_->copyItemAtIndex(*this, *from, target);
      } else {
        e->setDropAction(Qt::MoveAction);
        insertionIndex_ = kODNoInsertionIndex;
        dataSource_->dragItemAtIndex(*this, *from, ODBatchListLayout::loweredTarget(target, {*from}));
      }
      done = true;
    }
  } else if (payload == ODBatchDropPayload::catalogueEntry && dataSource_) {
    if (auto entry = entryFromBatchEntryPayload(bytesOf(data->data(kODBatchPropertiesPBoardType)))) {
      e->setDropAction(Qt::CopyAction);
      insertionIndex_ = kODNoInsertionIndex;
      dataSource_->makeItem(*this, *entry, target);
      done = true;
    }
  }
  if (done)
    e->accept();
  else
    e->ignore();
  endDrag();
}

}  // namespace od
