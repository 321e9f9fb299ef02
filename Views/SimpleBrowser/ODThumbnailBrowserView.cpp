/*
 * Paints the grid, turns mouse, key and tooltip events into calls on the model, and fetches
 * thumbnails after painting rather than during it. Cells are built on demand by cells() and
 * dropped by reloadData, while the model's count drives layout and hit testing. A cell painted
 * without an image is queued, a timer later asks the data source for it, and a stored result
 * repaints that cell. Selection changes come back through two model callbacks, one for the
 * delegate and one for redrawing.
 */
#include "Views/SimpleBrowser/ODThumbnailBrowserView.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <cmath>

namespace od {
namespace {

QRectF qRect(CGRect r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

}  // namespace

ODThumbnailBrowserView::ODThumbnailBrowserView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  model_.selectionDidChange = [this] {
    if (delegate_) delegate_->selectionDidChangeInThumbnailView(this);
  };
  model_.cellChanged = [this](std::size_t i) { updateCell(i); };
}

void ODThumbnailBrowserView::setDataSource(ODThumbnailBrowserDataSource* source) {
  if (source == dataSource_) return;
  dataSource_ = source;
  reloadData();
}

void ODThumbnailBrowserView::reloadData() {
  cells_.clear();
  cellsBuilt_ = false;
  // The model gets the count before the layout, which needs it for the rows; titles and
  // represented objects wait until cells() is called.
  model_.setCount(dataSource_ ? dataSource_->numberOfItemsInThumbnailView(this) : 0);
  updateHeight();
  update();
}

const std::vector<ODThumbnailBrowserCell>& ODThumbnailBrowserView::cells() {
  if (!cellsBuilt_ && dataSource_) {
    const std::size_t n = dataSource_->numberOfItemsInThumbnailView(this);
    if (n != model_.count()) model_.setCount(n);
    for (std::size_t i = 0; i < n; ++i)
      cells_.push_back({QImage(), dataSource_->titleForIndex(this, i), dataSource_->representedObjectForIndex(this, i)});
    // An empty source leaves this false, so the next call asks for the count again.
    cellsBuilt_ = n > 0;
  }
  return cells_;
}

const ODThumbnailBrowserCell* ODThumbnailBrowserView::selectedCell() {
  const std::size_t i = model_.selectedIndex();
  const auto& all = cells();
  // kThumbnailNotFound is the largest size_t, so this comparison also covers an empty selection.
  // The pointer leads into cells_ and is invalid after reloadData.
  return i < all.size() ? &all[i] : nullptr;
}

int ODThumbnailBrowserView::heightForWidth(int width) const {
  // updateHeight stores columns, rows and gap, so a trial width is laid out on a copy and the
  // cells on screen keep their positions.
  ODThumbnailBrowserModel probe = model_;
  return int(std::lround(probe.updateHeight(width)));
}

QSize ODThumbnailBrowserView::sizeHint() const { return {width() > 0 ? width() : 200, heightForWidth(width() > 0 ? width() : 200)}; }

void ODThumbnailBrowserView::updateHeight() {
  const int h = int(std::lround(model_.updateHeight(width())));
  // setFixedHeight can resize the widget and lead back here through resizeEvent; with the width
  // unchanged the height then matches and the cycle ends.
  if (minimumHeight() != h || maximumHeight() != h) setFixedHeight(h);
}

void ODThumbnailBrowserView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateHeight();
}

CGRect ODThumbnailBrowserView::imageRectForCell(std::size_t index, CGRect imagePart) {
  const auto& all = cells();
  const QImage image = index < all.size() ? all[index].image : QImage();
  const CGSize size = image.isNull() ? CGSizeMake(0, 0) : CGSizeMake(image.width(), image.height());
  return thumbnailImageRectForFrame(imagePart, size, centre_);
}

void ODThumbnailBrowserView::updateCell(std::size_t index) {
  // The 8-point margin takes in what is drawn outside the frame: the title reaches 5 below it, the
  // selection ring 4.5 beyond the image.
  if (index < model_.count()) update(qRect(ODThumbnailBrowserModel::boundingRect(model_.cellFrame(index))).toAlignedRect());
}

void ODThumbnailBrowserView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& all = cells();
  QFont font = p.font();
  font.setPointSizeF(10);
  p.setFont(font);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const CGRect frame = model_.cellFrame(i);
    // A skipped cell is not queued either, so thumbnails are requested only for cells in the
    // painted area.
    if (!event->rect().intersects(qRect(ODThumbnailBrowserModel::boundingRect(frame)).toAlignedRect())) continue;
    const CGRect imageRect = imageRectForCell(i, ODThumbnailBrowserModel::imagePart(frame));
    const QRectF r = qRect(imageRect);
    if (!all[i].image.isNull()) {
      // The checkerboard behind shows the thumbnail's transparency.
      const int square = 6;
      p.save();
      // Squares of 6 can overrun the image: a width of 100 takes 17 of them, or 102, and the clip
      // cuts the excess. It must be lifted before the ring is drawn outside the image.
      p.setClipRect(r);
      for (int y = 0; y * square < r.height(); ++y)
        for (int x = 0; x * square < r.width(); ++x)
          p.fillRect(QRectF(r.x() + x * square, r.y() + y * square, square, square),
                     (x + y) % 2 ? QColor(204, 204, 204) : QColor(255, 255, 255));
      p.restore();
      p.drawImage(r, all[i].image);
    } else {
      queueThumbnail(i);
    }
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    if (model_.selectedCellIndexes().count(i)) {
      const double w = 3;
      p.setPen(QPen(palette().color(QPalette::Highlight), w));
      p.drawRoundedRect(r.adjusted(-w, -w, w, w), w, w);
    }
    p.setPen(palette().color(QPalette::WindowText));
    const QRectF title = qRect(ODThumbnailBrowserModel::titlePart(frame));
    p.drawText(title, Qt::AlignHCenter | Qt::AlignTop,
               p.fontMetrics().elidedText(all[i].title, Qt::ElideRight, int(title.width())));
  }
}

void ODThumbnailBrowserView::queueThumbnail(std::size_t index) {
  // The timer lets painting end before the data source is asked, and with this as its context it
  // does not fire once the view is destroyed.
  if (model_.addThumbnailToGeneration(index)) QTimer::singleShot(100, this, [this] { generateThumbnail(); });
}

void ODThumbnailBrowserView::generateThumbnail() {
  const std::size_t i = model_.takeNextThumbnailIndex();
  // Both queueThumbnail and the end of this method start timers, so one can fire after the queue
  // has been emptied.
  if (i == kThumbnailNotFound) return;
  if (dataSource_) {
    QImage image = dataSource_->newThumbnailForIndex(this, i);
    // Called for its effect: a reload may have left cells_ empty, and it must be rebuilt before i
    // is checked against its size.
    cells();
    // A null image triggers no repaint here, which would otherwise queue the cell again and repeat
    // without end.
    if (i < cells_.size() && !image.isNull()) {
      cells_[i].image = std::move(image);
      updateCell(i);
    }
  }
  if (model_.hasThumbnailsToGenerate()) QTimer::singleShot(100, this, [this] { generateThumbnail(); });
}

void ODThumbnailBrowserView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const QPointF at = event->position();
  const std::size_t hit = model_.cellIndexUnderPoint(
      CGPointMake(at.x(), at.y()), [this](std::size_t i, CGRect part) { return imageRectForCell(i, part); });
  const Qt::KeyboardModifiers m = event->modifiers();
  model_.mouseDown(hit, m & Qt::ControlModifier, m & Qt::ShiftModifier);
}

void ODThumbnailBrowserView::keyPressEvent(QKeyEvent* event) {
  using M = ODThumbnailBrowserModel::Move;
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  std::size_t target = kThumbnailNotFound;
  switch (event->key()) {
    case Qt::Key_Up: target = model_.move(M::up, extend); break;
    case Qt::Key_Down: target = model_.move(M::down, extend); break;
    case Qt::Key_Left: target = model_.move(M::left, extend); break;
    case Qt::Key_Right: target = model_.move(M::right, extend); break;
    default:
      if (event->matches(QKeySequence::SelectAll)) {
        model_.selectAllByUser();
        return;
      }
      QWidget::keyPressEvent(event);
      return;
  }
  if (target != kThumbnailNotFound) scrollToCell(target);
}

void ODThumbnailBrowserView::scrollToCell(std::size_t index) {
  const QRect r = qRect(CGRectInset(ODThumbnailBrowserModel::boundingRect(model_.cellFrame(index)), -5, -5)).toAlignedRect();
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
      const QPoint top = mapTo(area->widget(), r.topLeft());
      // ensureVisible takes a centre and margins, hence the halves: a 100 x 114 cell grows by 8
      // and then 5 on every side to 126 x 140, giving margins of 63 and 70.
      area->ensureVisible(top.x() + r.width() / 2, top.y() + r.height() / 2, r.width() / 2, r.height() / 2);
      return;
    }
}

bool ODThumbnailBrowserView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && dataSource_) {
    auto* help = static_cast<QHelpEvent*>(event);
    const std::size_t hit = model_.cellIndexUnderPoint(CGPointMake(help->pos().x(), help->pos().y()),
                                                       [this](std::size_t i, CGRect part) { return imageRectForCell(i, part); });
    if (hit != kThumbnailNotFound) QToolTip::showText(help->globalPos(), dataSource_->tooltipForIndex(this, hit), this);
    else QToolTip::hideText();
    // The event counts as handled even where no image is hit, since hiding the old tip is the
    // whole response.
    return true;
  }
  return QWidget::event(event);
}

}  // namespace od
