/*
 * Paints an inverted frame over the base class's picture and turns mouse input into moves of the
 * visible rectangle, which state_ holds. mapping() is built afresh from the current layout for
 * painting, and the state gets a copy at each accepted left press, before it sees the point.
 */
#include "Effects/Dialogs/Widgets/ODImageNavigatorPreviewView.h"

#include <QMouseEvent>
#include <QPainter>

namespace od {

ODImageNavigatorPreviewView::ODImageNavigatorPreviewView(QWidget* parent) : ODImagePreviewView(parent) {
  // The public callback is looked up when the state reports, so it may be set or replaced after
  // construction, or left empty.
  state_.didChangeVisibleImageRect = [this](CGRect r) {
    if (didChangeVisibleImageRect) didChangeVisibleImageRect(r);
  };
}

void ODImageNavigatorPreviewView::setVisibleImageRect(CGRect r) {
  const CGRect old = state_.visibleImageRect();
  if (old.origin.x == r.origin.x && old.origin.y == r.origin.y && old.size.width == r.size.width &&
      old.size.height == r.size.height)
    return;
  state_.setVisibleImageRect(r);
  update();
}

void ODImageNavigatorPreviewView::setOriginalImageSize(CGSize size) {
  if (size.width == originalSize_.width && size.height == originalSize_.height) return;
  originalSize_ = size;
  update();
}

ODImageNavigatorMapping ODImageNavigatorPreviewView::mapping() const {
  ODImageNavigatorMapping m;
  m.imageRect = imageRect();
  m.backingScale = devicePixelRatioF();
  // Pixels of the full image: the picture shown may be a reduced copy of it.
  if (originalSize_.width > 0 && originalSize_.height > 0) {
    m.W = originalSize_.width;
    m.H = originalSize_.height;
  } else if (CGImageRef i = image()) {
    // Used until both sides of the full size are positive; with no image either, W and H keep
    // their defaults.
    m.W = double(CGImageGetWidth(i));
    m.H = double(CGImageGetHeight(i));
  }
  return m;
}

void ODImageNavigatorPreviewView::paintEvent(QPaintEvent* event) {
  ODImagePreviewView::paintEvent(event);
  if (!image()) return;
  const double ratio = devicePixelRatioF();
  const CGRect b = visibleViewRect();
  // The rectangle comes in backing pixels counted from the bottom, while Qt paints in points from
  // the top. With ratio 2, a view 100 high, origin y 20 and height 40, the top is 100 - 60 / 2 =
  // 70 and the frame is 20 high.
  const QRectF r(b.origin.x / ratio, height() - (b.origin.y + b.size.height) / ratio, b.size.width / ratio,
                 b.size.height / ratio);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  // XOR with white inverts the pixels under the pen: black turns white and white turns black.
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setPen(QPen(Qt::white, 2));
  if (ODImageNavigatorMapping::drawsCross(CGRectMake(0, 0, r.width(), r.height()))) {
    const QPointF c = r.center();
    p.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
    p.drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x() + 4, c.y()));
  } else {
    p.drawRect(r);
  }
}

void ODImageNavigatorPreviewView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !image()) return;
  state_.mapping = mapping();
  if (state_.mouseDown(viewPoint(e->position()))) {
    setCursor(Qt::ClosedHandCursor);
    update();
  }
}

void ODImageNavigatorPreviewView::mouseMoveEvent(QMouseEvent* e) {
  state_.mouseDragged(viewPoint(e->position()));
  update();
}

void ODImageNavigatorPreviewView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  state_.mouseUp();
  unsetCursor();
}

}  // namespace od
