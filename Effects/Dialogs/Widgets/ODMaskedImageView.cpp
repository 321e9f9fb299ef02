/*
 * Shows a picture through a grey mask, with all placement and dragging held in geometry_. The
 * setters and resizes pass sizes into geometry_, and paintEvent reads the two rectangles back from
 * it. Those rectangles count y upwards from the bottom edge, so painting flips them, and the mouse
 * events unflip positions before handing them on.
 */
#include "Effects/Dialogs/Widgets/ODMaskedImageView.h"

#include <QMouseEvent>
#include <QPainter>

namespace od {
namespace {

// The widget's top edge of a rectangle is the view height less the rectangle's upper edge. In a
// view 200 high, y 30 with height 50 gives top 200 - 30 - 50 = 120.
QRectF flippedRect(CGRect r, double viewHeight) {
  return QRectF(r.origin.x, viewHeight - r.origin.y - r.size.height, r.size.width, r.size.height);
}

}  // namespace

ODMaskedImageView::ODMaskedImageView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("maskedPreview"));
  geometry_.setBounds(CGRectMake(0, 0, width(), height()));
}

void ODMaskedImageView::setMask(QImage mask) {
  mask_ = std::move(mask);
  geometry_.setMaskSize(mask_.isNull() ? CGSizeMake(0, 0) : CGSizeMake(mask_.width(), mask_.height()));
  update();
}

void ODMaskedImageView::setImage(QImage image) {
  // The same picture set again is dropped by its cache key. A null picture always passes, so
  // clearing also resets the image size.
  if (image.cacheKey() == image_.cacheKey() && !image.isNull()) return;
  image_ = std::move(image);
  geometry_.setImageSize(image_.isNull() ? CGSizeMake(0, 0) : CGSizeMake(image_.width(), image_.height()));
  update();
}

CGRect ODMaskedImageView::imageRect() const { return geometry_.imageRect(); }
CGRect ODMaskedImageView::maskRect() { return geometry_.maskRect(); }

void ODMaskedImageView::resizeEvent(QResizeEvent*) { geometry_.setBounds(CGRectMake(0, 0, width(), height())); }

void ODMaskedImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double H = height();
  p.fillRect(rect(), Qt::white);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
  const QRectF imageArea = flippedRect(imageRect(), H);
  if (!image_.isNull()) {
    if (!mask_.isNull()) {
      // The picture shows only where the placed mask is light: the mask's grey becomes
      // the coverage of a layer into which the picture is drawn.
      const qreal ratio = devicePixelRatioF();
      // Sized in device pixels: a 300 x 200 widget at ratio 2 gets a 600 x 400 layer, while the
      // ratio set on it keeps painting in widget coordinates.
      QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
      layer.setDevicePixelRatio(ratio);
      layer.fill(Qt::transparent);
      QImage coverage = mask_.convertToFormat(QImage::Format_Grayscale8);
      // Both formats hold one byte per pixel, so the grey values are simply reread as alpha: 255
      // is opaque, 0 transparent.
      coverage.reinterpretAsFormat(QImage::Format_Alpha8);
      QPainter lp(&layer);
      lp.setRenderHint(QPainter::SmoothPixmapTransform);
      lp.drawImage(flippedRect(maskRect(), H), coverage);
      // SourceIn scales the picture by the alpha already in the layer, so the mask must be drawn
      // first.
      lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      lp.drawImage(imageArea, image_);
      lp.end();
      p.drawImage(QPointF(0, 0), layer);
    } else {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(imageArea, image_);
    }
    p.setPen(QColor::fromRgbF(0.81, 0.81, 0.81));
    p.drawRect(imageArea);
  }
  if (!mask_.isNull()) {
    const CGRect m = maskRect();
    p.setPen(QColor::fromRgbF(0.81, 0.81, 0.81));
    p.setBrush(Qt::NoBrush);
    p.drawRect(flippedRect(m, H));
    const double x = m.origin.x, y = m.origin.y, w = m.size.width, h = m.size.height;
    // The 10-point corner squares lie inside the mask: for a mask at (20, 30) of 100 x 80 they
    // start at x 20 or 110 and y 30 or 100.
    for (const CGPoint& c : {CGPointMake(x, y), CGPointMake(x, y + h - 10), CGPointMake(x + w - 10, y + h - 10),
                             CGPointMake(x + w - 10, y)})
      p.drawRect(flippedRect(CGRectMake(c.x, c.y, 10, 10), H));
  }
}

void ODMaskedImageView::mouseDownAt(CGPoint p) { geometry_.mouseDown(p); }

void ODMaskedImageView::mouseDraggedTo(CGPoint p) {
  if (geometry_.mouseDragged(p)) update();
}

void ODMaskedImageView::mouseUpAt() {
  geometry_.mouseUp();
  update();
}

void ODMaskedImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  mouseDownAt(unflipped(event->position()));
}

void ODMaskedImageView::mouseMoveEvent(QMouseEvent* event) {
  // Move events carry no single button, so the held buttons are tested instead.
  if (!(event->buttons() & Qt::LeftButton) || !geometry_.hasMask()) return QWidget::mouseMoveEvent(event);
  mouseDraggedTo(unflipped(event->position()));
}

void ODMaskedImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  mouseUpAt();
}

}  // namespace od
