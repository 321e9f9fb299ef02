/*
 * Lets a grip inside a pane drag the divider of the split view around it, and paints the dividers
 * of two kinds of split view. A press on a grip finds the nearest horizontal QSplitter above it
 * and asks that splitter's delegate whether the divider may move. Moves then either set the pane
 * sizes directly, when a closed pane is being opened, or are passed on to the splitter's own
 * handle as mouse events made here. The release goes to that handle too and ends the drag. The
 * split views create handles that ask their view for the colour or the whole drawing at each
 * paint.
 */
#include "Views/Kit/ODSplitViews.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSplitterHandle>
#include <algorithm>
#include <cmath>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"

namespace od {

namespace {
constexpr const char* kSplitDelegateProperty = "odSplitViewDelegate";
}  // namespace

// The pointer is stored as a plain integer in a dynamic property, so the splitter neither owns the
// delegate nor notices its end. Set null before the delegate is destroyed.
void setSplitViewDelegate(QSplitter* splitView, ODSplitViewDelegate* delegate) {
  if (splitView) splitView->setProperty(kSplitDelegateProperty, QVariant::fromValue(reinterpret_cast<quintptr>(delegate)));
}

// A property that was never set converts to 0, so a splitter without a delegate gives null.
ODSplitViewDelegate* splitViewDelegate(const QSplitter* splitView) {
  if (!splitView) return nullptr;
  return reinterpret_cast<ODSplitViewDelegate*>(splitView->property(kSplitDelegateProperty).value<quintptr>());
}

// An index outside the panes counts as closed, as does a pane that is hidden or has no size left.
bool splitViewPaneIsClosed(const QSplitter* splitView, int index) {
  if (!splitView || index < 0 || index >= splitView->count()) return true;
  const QWidget* pane = splitView->widget(index);
  if (!pane || pane->isHidden()) return true;
  const QList<int> sizes = splitView->sizes();
  return sizes.value(index) <= 0;
}

// Moves one divider by shifting size between its two neighbours; their sum stays the same, so the
// other panes are asked to keep their sizes. position is in the splitter's coordinates. With a
// left pane starting at 0 and sizes 200 and 300, position 250 gives 250 and 250, and position 600
// is clamped to 500 and 0.
void setSplitViewDividerPosition(QSplitter* splitView, int dividerIndex, double position) {
  if (!splitView || dividerIndex < 0 || dividerIndex + 1 >= splitView->count()) return;
  QList<int> sizes = splitView->sizes();
  const QWidget* left = splitView->widget(dividerIndex);
  const bool horizontal = splitView->orientation() == Qt::Horizontal;
  const int leftStart = horizontal ? left->geometry().x() : left->geometry().y();
  const int pair = sizes[dividerIndex] + sizes[dividerIndex + 1];
  const int newLeft = std::clamp(int(std::lround(position)) - leftStart, 0, pair);
  sizes[dividerIndex] = newLeft;
  sizes[dividerIndex + 1] = pair - newLeft;
  splitView->setSizes(sizes);
}

// ---- ODBaseCustomResizer -------------------------------------------------------------------

ODBaseCustomResizer::ODBaseCustomResizer(QWidget* parent) : QWidget(parent) { resetCursorRects(); }

void ODBaseCustomResizer::resetCursorRects() { setCursor(Qt::SizeHorCursor); }

// pane trails one step behind up, so when a splitter is found it is the direct child holding the
// grip. Its right edge, in the splitter's coordinates, is the divider's position, and its index is
// also the divider's index. When no splitter is found, index and position are left untouched.
QSplitter* ODBaseCustomResizer::enclosingSplitViewAndIndex(int* index, double* position) const {
  const QWidget* pane = this;
  for (QWidget* up = parentWidget(); up; pane = up, up = up->parentWidget()) {
    // The grip drags left and right: a split view of stacked panes is passed over.
    auto* splitView = qobject_cast<QSplitter*>(up);
    if (splitView && splitView->orientation() == Qt::Horizontal) {
      if (index) *index = splitView->indexOf(const_cast<QWidget*>(pane));
      if (position) *position = pane->geometry().x() + pane->geometry().width();
      return splitView;
    }
  }
  return nullptr;
}

// Asks the delegate about a 10 × 10 probe rectangle. Only an answer equal to the zero rectangle
// forbids the drag; no delegate or no answer allows it.
bool ODBaseCustomResizer::canDragDividerInSplitView(QSplitter* splitView, int dividerIndex) const {
  ODSplitViewDelegate* delegate = splitViewDelegate(splitView);
  if (!delegate) return true;
  const CGRect probe = CGRectMake(0, 0, 10, 10);
  const std::optional<CGRect> effective = delegate->splitViewEffectiveRect(splitView, probe, probe, dividerIndex);
  return !(effective && *effective == CGRectZero);
}

void ODBaseCustomResizer::paintEvent(QPaintEvent*) {
  const ODKitImage* image = isActiveWindow() ? resizerImage() : resizerInactiveImage();
  if (!image || image->isNull()) return;
  QPainter painter(this);
  drawKitImage(painter, *image, rect(), QRectF(QPointF(0, 0), image->size));
}

void ODBaseCustomResizer::changeEvent(QEvent* event) {
  // The window becoming or ceasing to be key redisplays the grip.
  if (event->type() == QEvent::ActivationChange) update();
  QWidget::changeEvent(event);
}

void ODBaseCustomResizer::mousePressEvent(QMouseEvent* event) {
  // The release leaves handle_ set. If it were not cleared here, the first move of a new drag
  // would go to the old handle without a press.
  handle_ = nullptr;
  int index = -1;
  double position = 0;
  splitView_ = enclosingSplitViewAndIndex(&index, &position);
  // Without a split view the mouse is tracked until it is released and nothing changes.
  tracking_ = true;
  if (splitView_ && !canDragDividerInSplitView(splitView_, index)) {
    tracking_ = false;
    splitView_ = nullptr;
    return;
  }
  dividerIndex_ = index;
  startPosition_ = position;
  // Measured in the splitter's coordinates, because the grip moves along with its pane and its own
  // coordinates would shift during the drag.
  startX_ = splitView_ ? splitView_->mapFromGlobal(event->globalPosition()).x() : 0;
}

void ODBaseCustomResizer::mouseMoveEvent(QMouseEvent* event) {
  if (!tracking_ || !splitView_) return;
  if (handle_) {
    // The split view's divider tracks the rest of the drag.
    QMouseEvent move(QEvent::MouseMove, handle_->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                     Qt::NoButton, event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(handle_, &move);
    return;
  }
  const double currentX = splitView_->mapFromGlobal(event->globalPosition()).x();
  const bool rightClosed = splitViewPaneIsClosed(splitView_, dividerIndex_ + 1);
  const bool leftClosed = splitViewPaneIsClosed(splitView_, dividerIndex_);
  // Opens a closed pane by moving towards it: left when the right pane is closed, right when the
  // left one is. With the divider at 400, a press at 395 and the mouse at 380, the new position is
  // 385. Once the pane no longer counts as closed, later moves go on to the hand-over below.
  if ((startX_ > currentX && rightClosed) || (startX_ < currentX && leftClosed)) {
    setSplitViewDividerPosition(splitView_, dividerIndex_, startPosition_ + (currentX - startX_));
    return;
  }
  // Without sideways movement there is no direction yet, so the choice between opening a pane and
  // handing over waits for a later move.
  if (currentX == startX_) return;
  // Hand the drag to the divider itself: a press on it, where the mouse would be over it.
  QSplitterHandle* divider = splitView_->handle(dividerIndex_ + 1);
  // QSplitter's handle i stands before pane i, so the divider after this pane is handle
  // dividerIndex_ + 1. There is none when the grip sits in the last pane, and the drag then does
  // nothing.
  if (!divider) return;
  const QWidget* left = splitView_->widget(dividerIndex_);
  const double dividerPosition = left->geometry().x() + left->geometry().width();
  // Shifts the point from the mouse to the divider's edge: with the mouse at 380 and the divider
  // at 400 in the splitter, the global x grows by 20.
  const QPointF onDivider(event->globalPosition().x() + dividerPosition - currentX, event->globalPosition().y());
  // From now on each move of this drag takes the short path at the top of the method.
  handle_ = divider;
  QMouseEvent press(QEvent::MouseButtonPress, divider->mapFromGlobal(onDivider), onDivider, Qt::LeftButton,
                    Qt::LeftButton, event->modifiers());
  QCoreApplication::sendEvent(divider, &press);
  // The current move follows the press at once, so the distance already covered is not lost.
  QMouseEvent move(QEvent::MouseMove, divider->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                   Qt::NoButton, event->buttons(), event->modifiers());
  QCoreApplication::sendEvent(divider, &move);
}

void ODBaseCustomResizer::mouseReleaseEvent(QMouseEvent* event) {
  // The handle received a press, so it must get the matching release to leave its pressed state. A
  // splitter without opaque resizing moves its panes only then.
  if (handle_) {
    QMouseEvent release(QEvent::MouseButtonRelease, handle_->mapFromGlobal(event->globalPosition()),
                        event->globalPosition(), Qt::LeftButton, Qt::NoButton, event->modifiers());
    QCoreApplication::sendEvent(handle_, &release);
  }
  tracking_ = false;
  splitView_ = nullptr;
}

const ODKitImage* ODSilverResizer::resizerImage() const { return &kitImageNamed("SilverScroller_Resizer_Lion"); }
// The same picture serves both states, so the repaint on a change of activation looks the same.
const ODKitImage* ODSilverResizer::resizerInactiveImage() const { return resizerImage(); }

const ODKitImage* ODGrayResizer::resizerImage() const { return &kitImageNamed("GrayScroller_Resizer_Lion"); }
const ODKitImage* ODGrayResizer::resizerInactiveImage() const { return resizerImage(); }

// ---- ODResizerBoxView ----------------------------------------------------------------------

void ODResizerBoxView::paintEvent(QPaintEvent*) {
  // Drawn at the picture's own size, not stretched to the view as the grips are. Qt's y runs
  // downward, so a 15 high picture in a 20 high view starts at y 5.
  const ODKitImage& box = kitImageNamed("resizeBox_dark");
  if (box.isNull()) return;
  QPainter painter(this);
  // At the origin, which is the bottom-left corner.
  drawKitImage(painter, box, QRectF(0, height() - box.size.height(), box.size.width(), box.size.height()),
               QRectF(QPointF(0, 0), box.size));
}

// ---- Split views ---------------------------------------------------------------------------

namespace {

// The view is the handle's parent and destroys it, so the plain pointer stays valid for the
// handle's life.
class ODColoredSplitHandle : public QSplitterHandle {
 public:
  ODColoredSplitHandle(Qt::Orientation o, ODSplitView* parent) : QSplitterHandle(o, parent), view_(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), view_->dividerColor());
  }

 private:
  ODSplitView* view_;
};

class ODHeaderSplitHandle : public QSplitterHandle {
 public:
  ODHeaderSplitHandle(Qt::Orientation o, ODHeaderSplitView* parent) : QSplitterHandle(o, parent), view_(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    view_->drawDividerInRect(painter, rect());
  }

 private:
  ODHeaderSplitView* view_;
};

}  // namespace

ODSplitView::ODSplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
  setHandleWidth(1);
}

QColor ODSplitView::dividerColor() const { return toQColor(*splitDividerColor()); }

// QSplitter calls this for the panes it takes in and owns the handle through its parent.
QSplitterHandle* ODSplitView::createHandle() { return new ODColoredSplitHandle(orientation(), this); }

ODHeaderSplitView::ODHeaderSplitView(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
  // Handle widths are whole pixels, so a fraction in the thickness is cut off.
  setHandleWidth(int(dividerThickness()));
}

void ODHeaderSplitView::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  // Starts at 1 because QSplitter keeps handle 0, before the first pane, hidden.
  for (int i = 1; i < count(); ++i)
    if (QSplitterHandle* h = handle(i)) h->update();
}

QColor ODHeaderSplitView::dividerColor() const { return toQColor(*splitDividerColor()); }

QSplitterHandle* ODHeaderSplitView::createHandle() { return new ODHeaderSplitHandle(orientation(), this); }

namespace {

// The title's look, fixed at the first drawing.
struct ODHeaderSplitTitleLook {
  QFont font;
  QColor color;
};

// Made on the first call, when the application and its font exist, and then shared by all header
// split views. The look in force at that moment decides the colour for good.
const ODHeaderSplitTitleLook& headerSplitTitleLook() {
  static const ODHeaderSplitTitleLook look = [] {
    ODHeaderSplitTitleLook l;
    l.font = QGuiApplication::font();
    l.font.setPointSizeF(11);
    l.font.setBold(true);
    // The system's label colour in the flat look.
    const QColor labelColor(0, 0, 0, 217);
    l.color = kitFlatAppearance() ? labelColor : QColor(Qt::white);
    return l;
  }();
  return look;
}

}  // namespace

void ODHeaderSplitView::drawDividerInRect(QPainter& painter, const QRectF& r) const {
  const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
  if (kitFlatAppearance()) {
    painter.fillRect(r, toQColor(*ODColor::colorWithCalibratedWhite(0.82, 1)));
    // The od:: prefix is needed: the member of the same name would hide the free function and
    // returns a QColor, which cannot be dereferenced.
    painter.fillRect(QRectF(x, y, w, 1), toQColor(*od::dividerColor()));
    painter.fillRect(QRectF(x, y + h - 1, w, 1), toQColor(*od::dividerColor()));
  } else {
    const QRectF inset = r.adjusted(0, 1, 0, -1);
    // Takes half of the full height, not of the inset one: at height 20 the top part covers 1 to
    // 11 and the rest 11 to 19. The minimum keeps it inside the inset when the divider is very
    // thin.
    const QRectF top(inset.x(), inset.y(), inset.width(), std::min(h * 0.5, inset.height()));
    const QRectF rest(inset.x(), top.bottom(), inset.width(), inset.bottom() - top.bottom());
    // Angle 90 in a flipped view runs from the top edge down.
    painter.fillRect(top, toQLinearGradient(*headerSplitTopGradient(), top, 270));
    painter.fillRect(rest, toQLinearGradient(*headerSplitBottomGradient(), rest, 270));
    painter.fillRect(QRectF(x, y, w, 1), toQColor(*od::dividerColor()));
    // This row lies inside the upper gradient, so it has to be painted after it.
    painter.fillRect(QRectF(x, y + 1, w, 1), toQColor(*grayDividerColor()));
    painter.fillRect(QRectF(x, y + h - 1, w, 1), toQColor(*darkGrayDividerColor()));
  }
  const QColor grip = toQColor(*ODColor::colorWithCalibratedWhite(0.298, 1));
  // Two lines, 10 wide, end 3 short of the right edge. Their offsets from the top are fixed and do
  // not follow the divider's height.
  painter.fillRect(QRectF(x + w - 13, y + 8, 10, 1), grip);
  painter.fillRect(QRectF(x + w - 13, y + 12, 10, 1), grip);
  // Tested after the grip, so a divider without a title still shows it.
  if (title_.isEmpty()) return;
  const ODHeaderSplitTitleLook& look = headerSplitTitleLook();
  const double titleHeight = QFontMetricsF(look.font).height();
  painter.setFont(look.font);
  painter.setPen(look.color);
  // The text area ends 18 before the right edge, 5 short of the grip. At width 200 it runs from 5
  // to 182, so the title is centred at 93.5, a little left of the middle.
  painter.drawText(QRectF(x + 5, y + (h - titleHeight) * 0.5, w - 23, titleHeight), Qt::AlignHCenter | Qt::AlignTop,
                   title_);
}

}  // namespace od
