/*
 * Builds a column of collapsible items from a data source and stacks them from top to bottom. A
 * click on an item's title line or on its button flips the item, which then has its list lay out
 * again; the list asks each item for its height at the chosen width and sizes itself to the sum.
 * The image well scales a picture to fit its frame and hands a dropped local file to a callback,
 * whose answer decides whether the drop is taken.
 */
#include "Views/FilterPanel/ODDisclosureListView.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>

namespace od {

ODDisclosureListViewItem::ODDisclosureListViewItem(ODDisclosureListView* parent, const QString& title, QWidget* subview)
    : QWidget(parent), parentView_(parent), title_(title), view_(subview) {
  setGeometry(0, 0, 10, 10);
  if (subview) subview->setParent(this);
  // An item without a subview counts as collapsed, so its height stays 18.
  collapsed_ = !subview || subview->isHidden();
  // Reparenting leaves a widget invisible until it is shown again, so an open subview needs its
  // own show().
  if (subview && !collapsed_) subview->show();
  button_ = new QToolButton(this);
  button_->setGeometry(5, 2, 13, 13);
  button_->setAutoRaise(true);
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setCheckable(true);
  button_->setChecked(!collapsed_);
  button_->setArrowType(collapsed_ ? Qt::RightArrow : Qt::DownArrow);
  button_->setAccessibleName(title);
  // toggleState() sets the check mark from collapsed_ again; that emits toggled, not clicked, so
  // this connection does not fire a second time.
  connect(button_, &QToolButton::clicked, this, [this] { toggleState(); });
  show();
}

// More than a query: it also places the open subview below the title line. The result uses the
// height the subview really took, since its size limits may override h. A subview 120 high gives
// 138.
int ODDisclosureListViewItem::designedHeightForWidth(int width) {
  if (!view_ || collapsed_) return 18;
  const int h = view_->hasHeightForWidth() ? view_->heightForWidth(width) : view_->height();
  view_->setGeometry(view_->x(), 18, width, h);
  return 18 + view_->height();
}

void ODDisclosureListViewItem::expand() {
  if (collapsed_) toggleState();
}

// The flag flips before relayout(), which reads it through designedHeightForWidth().
void ODDisclosureListViewItem::toggleState() {
  collapsed_ = !collapsed_;
  if (view_) view_->setVisible(!collapsed_);
  button_->setChecked(!collapsed_);
  button_->setArrowType(collapsed_ ? Qt::RightArrow : Qt::DownArrow);
  if (parentView_) parentView_->relayout();
}

void ODDisclosureListViewItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont f = p.font();
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(22, 0, width() - 26, 18), Qt::AlignVCenter | Qt::AlignLeft, title_);
}

void ODDisclosureListViewItem::mousePressEvent(QMouseEvent* event) {
  // The whole title line opens and closes the item.
  if (event->position().y() < 18) toggleState();
  else QWidget::mousePressEvent(event);
}

ODDisclosureListView::ODDisclosureListView(QWidget* parent) : QWidget(parent) {}

// The source is kept as a plain pointer and must live as long as it is set here.
void ODDisclosureListView::setDataSource(ODDisclosureListDataSource* source) {
  if (source == dataSource_) return;
  dataSource_ = source;
  noteNumberOfItemsChanged();
}

// Old items are hidden at once but deleted from the event loop, so a rebuild started inside an
// item's own handler does not destroy it midway. Open states are not carried over.
void ODDisclosureListView::noteNumberOfItemsChanged() {
  for (ODDisclosureListViewItem* item : items_) {
    item->hide();
    item->deleteLater();
  }
  items_.clear();
  const std::size_t n = dataSource_ ? dataSource_->numberOfItemsInDisclosureListView(this) : 0;
  for (std::size_t i = 0; i < n; ++i)
    items_.push_back(new ODDisclosureListViewItem(this, dataSource_->disclosureListViewTitleForIndex(this, i),
                                                  dataSource_->disclosureListViewSubviewForIndex(this, i)));
  relayout();
}

void ODDisclosureListView::relayout() {
  // The resize() below can send a resize event, which calls this method again; the flag ends that
  // recursion.
  if (layingOut_) return;
  layingOut_ = true;
  int width = this->width();
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
      width = area->viewport()->width();
      break;
    }
  int y = 0;
  for (ODDisclosureListViewItem* item : items_) {
    const int h = item->designedHeightForWidth(width);
    item->setGeometry(0, y, width, h);
    y += h;
  }
  setMinimumSize(width, y);
  resize(width, y);
  update();
  layingOut_ = false;
}

void ODDisclosureListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

ODImageWell::ODImageWell(QWidget* parent) : QLabel(parent) {
  setAcceptDrops(true);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setAlignment(Qt::AlignCenter);
}

void ODImageWell::setImage(const QImage& image) {
  if (image.isNull() && !image_.isNull()) return;
  // The unscaled image is kept; only the pixmap is fitted. A 48 by 48 well shows a 10 by 10 image
  // at 44 by 44.
  image_ = image;
  setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image.scaled(size() - QSize(4, 4), Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation)));
}

void ODImageWell::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ODImageWell::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ODImageWell::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile() || !canChangeFilePath) return;
  if (canChangeFilePath(this, urls.first().toLocalFile().toStdString())) event->acceptProposedAction();
}

}  // namespace od
