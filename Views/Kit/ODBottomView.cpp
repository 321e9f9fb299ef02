/*
 * Paints the bar at the bottom of a window and moves the window when the bar is dragged. A press
 * first offers the move to the window system; only when that is refused does the bar record the
 * window's frame and the mouse position, from which later mouse moves compute the new place. The
 * look depends on whether the window is active, so the bar filters its window's events and redraws
 * when that changes.
 */
#include "Views/Kit/ODBottomView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"
#include "Views/Kit/ODKitSupport.h"

namespace od {

QRect draggedWindowFrame(const QRect& startFrame, QPoint startMouse, QPoint mouse, int screenTop) {
  // The whole travel since the press is applied to the starting frame, not to the last one, so a
  // pointer that overshoots the top and comes back finds the window under it again.
  QRect frame = startFrame.translated(mouse - startMouse);
  // moveTop keeps the size; setTop would change the height.
  if (frame.top() < screenTop) frame.moveTop(screenTop);
  return frame;
}

namespace {

// The caption's font and colours, made once for every bar of the process at the first
// drawing.
struct BottomCaptionAttributes {
  QFont font;
  QColor text;
  QColor embossing;
};

const BottomCaptionAttributes& bottomCaptionAttributes(const QWidget& bar) {
  // The first bar to draw a caption supplies the font and text colour, and later palette changes
  // do not reach them. The lambda runs at once, so its reference to the bar is not kept.
  static const BottomCaptionAttributes attributes = [&bar] {
    QFont font = bar.font();
    font.setPointSizeF(11);
    return BottomCaptionAttributes{font, bar.palette().color(QPalette::WindowText), Qt::white};
  }();
  return attributes;
}

}  // namespace

ODBottomView::ODBottomView(QWidget* parent) : QWidget(parent) {}

void ODBottomView::setCaption(const QString& caption) {
  // QString compares a null and an empty string as equal, so nullness is compared separately.
  if (caption.isNull() == caption_.isNull() && caption == caption_) return;
  caption_ = caption;
  update();
}

bool ODBottomView::allowsWindowDragging() const {
  const QWidget* top = window();
  return !(top && top->isFullScreen()) && !movedToVersionBrowserMode_;
}

void ODBottomView::showEvent(QShowEvent* event) {
  // Redraw as the window becomes or stops being active; a bar moved to another window
  // follows that one.
  if (window() != observed_) {
    // observed_ is a QPointer, so a window destroyed in the meantime reads as null here.
    if (observed_) observed_->removeEventFilter(this);
    observed_ = window();
    if (observed_ && observed_ != this) observed_->installEventFilter(this);
  }
  QWidget::showEvent(event);
}

bool ODBottomView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == observed_ && event->type() == QEvent::ActivationChange) update();
  // The base result lets the event go on to the window; the filter only watches.
  return QWidget::eventFilter(watched, event);
}

void ODBottomView::paintEvent(QPaintEvent*) {
  ++drawCount_;
  QPainter painter(this);
  const QRectF bounds = rect();
  const double w = width();
  const bool flat = kitFlatAppearance();
  const bool key = isActiveWindow();
  if (flat) {
    if (key) painter.fillRect(bounds, toQLinearGradient(*grayGradientFlatAppearance(), bounds, 90));
    else painter.fillRect(bounds, palette().color(QPalette::Window));
    // The divider has to follow the fill, which covers this row too.
    painter.fillRect(QRectF(0, 0, w, 1), toQColor(*dividerColor()));
  } else {
    painter.fillRect(bounds, toQLinearGradient(key ? *grayGradient() : *lightGrayGradient(), bounds, 90));
    painter.fillRect(QRectF(0, 0, w, 1), toQColor(*dividerColor()));
    painter.fillRect(QRectF(0, 1, w, 1), toQColor(*whiteDividerColor()));
  }
  if (caption_.isNull()) return;
  const BottomCaptionAttributes& a = bottomCaptionAttributes(*this);
  painter.setFont(a.font);
  const QFontMetricsF metrics(a.font);
  const double x = (w - metrics.horizontalAdvance(caption_)) / 2;
  // drawText takes the baseline, hence the ascent: a bar of 24 with a line height of 14 and an
  // ascent of 11 gives 5 + 11 = 16.
  const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
  // The white copy one pixel lower goes first, so that the text lies over it.
  if (!flat) {
    painter.setPen(a.embossing);
    painter.drawText(QPointF(x, baseline + 1), caption_);
  }
  painter.setPen(a.text);
  painter.drawText(QPointF(x, baseline), caption_);
}

void ODBottomView::mousePressEvent(QMouseEvent* event) {
  if (allowsWindowDragging() && event->button() == Qt::LeftButton) {
    QWidget* top = window();
    // The window manager moves the window where it can; otherwise the bar does.
    QWindow* handle = top ? top->windowHandle() : nullptr;
    // After a successful system move isDragging_ stays false, so mouseMoveEvent leaves the window
    // alone.
    if (handle && handle->startSystemMove()) {
      QWidget::mousePressEvent(event);
      return;
    }
    startWindowFrame_ = top ? top->geometry() : QRect();
    // Global coordinates are needed because the bar travels with the window, which would shift
    // local ones.
    startLocation_ = event->globalPosition().toPoint();
    isDragging_ = true;
  }
  QWidget::mousePressEvent(event);
}

void ODBottomView::mouseMoveEvent(QMouseEvent* event) {
  if (allowsWindowDragging() && isDragging_) {
    QWidget* top = window();
    QScreen* screen = top && top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    // Without a screen the starting top is the limit.
    const int screenTop = screen ? screen->availableGeometry().top() : startWindowFrame_.top();
    const QRect frame = draggedWindowFrame(startWindowFrame_, startLocation_, event->globalPosition().toPoint(), screenTop);
    if (top && frame != top->geometry()) top->setGeometry(frame);
  }
  QWidget::mouseMoveEvent(event);
}

void ODBottomView::mouseReleaseEvent(QMouseEvent* event) {
  if (allowsWindowDragging()) {
    startWindowFrame_ = QRect();
    startLocation_ = QPoint();
    isDragging_ = false;
  }
  QWidget::mouseReleaseEvent(event);
}

}  // namespace od
