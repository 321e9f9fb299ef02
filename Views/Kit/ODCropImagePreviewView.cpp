/*
 * Fits a picture into a widget, paints a crop rectangle over it and lets the mouse change that
 * rectangle. The picture's own pixels decide where it is drawn, while the crop rectangle and the
 * drag points count in pixels of the separately set image size. A press picks a mode and stores
 * two points, each move works out the rectangle from them and tells the delegate, and the release
 * ends the mode.
 */
#include "Views/Kit/ODCropImagePreviewView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

namespace {

// In view units, not image pixels, and used by both the hit test and the drawn squares, so the
// squares show where a press resizes.
constexpr double kCornerZone = 10.0;

QRectF qRectOf(CGRect r) { return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height); }

}  // namespace

CGRect cropImageViewRect(CGRect bounds, double imageWidth, double imageHeight) {
  if (imageWidth <= 0 || imageHeight <= 0) return bounds;
  // A square picture in a 400 x 300 view has a = 1 and W / a = 400, more than H, so it is drawn
  // 300 x 300 starting at x = 50.
  const double a = imageWidth / imageHeight, W = bounds.size.width, H = bounds.size.height;
  if (H > W / a) return CGRectMake(bounds.origin.x, bounds.origin.y + (H - W / a) / 2, W, W / a);
  return CGRectMake(bounds.origin.x + (W - a * H) / 2, bounds.origin.y, a * H, H);
}

CGRect cropVisibleRect(CGRect viewRect, CGSize imageSize, CGRect crop) {
  if (imageSize.width <= 0 || imageSize.height <= 0) return CGRect{};
  const double sx = viewRect.size.width / imageSize.width, sy = viewRect.size.height / imageSize.height;
  return CGRectMake(crop.origin.x * sx + viewRect.origin.x, crop.origin.y * sy + viewRect.origin.y,
                    crop.size.width * sx, crop.size.height * sy);
}

CGPoint cropImagePointFromViewPoint(CGRect viewRect, CGSize imageSize, CGPoint point) {
  if (viewRect.size.width <= 0 || viewRect.size.height <= 0) return CGPoint{};
  // The early return keeps sx and sy from becoming zero divisors. A view 200 wide showing an image
  // 400 wide has sx = 0.5, so 30 points from its left edge is pixel 60.
  const double sx = viewRect.size.width / imageSize.width, sy = viewRect.size.height / imageSize.height;
  return CGPointMake(std::round((point.x - viewRect.origin.x) / sx), std::round((point.y - viewRect.origin.y) / sy));
}

CGRect cropDrawnRect(CGPoint anchor, CGPoint pointer, CGSize proportion) {
  CGRect r = CGRectMake(std::min(anchor.x, pointer.x), std::min(anchor.y, pointer.y), std::fabs(pointer.x - anchor.x),
                        std::fabs(pointer.y - anchor.y));
  if (proportion.width <= 0 || proportion.height <= 0 || r.size.width <= 0 || r.size.height <= 0) return r;
  const double o = proportion.width / proportion.height;
  const bool taller = r.size.height > r.size.width, wider = r.size.width > r.size.height;
  // The ratio turned to the drag's orientation. A 3:2 proportion dragged 100 wide and 300 tall has
  // o = 1.5 and t = 2/3, so the height may be 100 / t = 150 and the other 150 is cut.
  const double t = (o > 1 && taller) || (o < 1 && wider) ? 1 / o : o;
  if (r.size.height > r.size.width / t) {
    const double cut = r.size.height - r.size.width / t;
    r.size.height -= cut;
    // The edge at the anchor stays where it is.
    if (pointer.y < anchor.y) r.origin.y += cut;
  } else {
    // Only the side too long for the ratio is trimmed. A drag from x = 300 left to 0 that loses
    // 150 must then start at 150, so that its right edge still lies on the anchor at 300.
    const double cut = r.size.width - t * r.size.height;
    r.size.width -= cut;
    if (pointer.x < anchor.x) r.origin.x += cut;
  }
  return r;
}

CGRect cropMovedRect(CGRect rect, CGPoint pointer, CGPoint grabOffset, CGSize imageSize) {
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow; a
  // rectangle wider than the image sits at x = 0.
  rect.origin.x = std::clamp(pointer.x - grabOffset.x, 0.0, std::max(0.0, imageSize.width - rect.size.width));
  rect.origin.y = std::clamp(pointer.y - grabOffset.y, 0.0, std::max(0.0, imageSize.height - rect.size.height));
  return rect;
}

CGRect cropNormalizedRect(CGRect r) {
  if (r.size.width < 0) {
    r.origin.x += r.size.width;
    r.size.width = -r.size.width;
  }
  if (r.size.height < 0) {
    r.origin.y += r.size.height;
    r.size.height = -r.size.height;
  }
  return r;
}

ODCropImagePreviewView::ODCropImagePreviewView(QWidget* parent) : QWidget(parent) { setMinimumSize(200, 150); }

ODCropImagePreviewView::~ODCropImagePreviewView() { CGImageRelease(image_); }

void ODCropImagePreviewView::setImage(CGImageRef image) {
  if (image == image_) return;
  // The view holds one reference to image_, dropped when another image replaces it or the view is
  // destroyed. CGImageRelease accepts null, so neither place checks.
  if (image) CGImageRetain(image);
  CGImageRelease(image_);
  image_ = image;
  pixels_ = image ? imageWithCGImage(image) : QImage();
  update();
}

void ODCropImagePreviewView::setImageSize(CGSize size) {
  imageSize_ = size;
  update();
}

CGRect ODCropImagePreviewView::imageRect() const {
  return image_ ? CGRectMake(0, 0, double(CGImageGetWidth(image_)), double(CGImageGetHeight(image_))) : CGRect{};
}

void ODCropImagePreviewView::setCropRect(CGRect rect) {
  if (rect == cropRect_) return;
  cropRect_ = rect;
  update();
}

CGRect ODCropImagePreviewView::imageViewRect() const {
  const CGRect bounds = CGRectMake(0, 0, width(), height());
  if (!image_) return bounds;
  return cropImageViewRect(bounds, double(CGImageGetWidth(image_)), double(CGImageGetHeight(image_)));
}

CGRect ODCropImagePreviewView::visibleCropRect() const {
  return cropVisibleRect(imageViewRect(), imageSize_, cropRect_);
}

void ODCropImagePreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (pixels_.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF target = qRectOf(imageViewRect()), crop = qRectOf(visibleCropRect());
  painter.setOpacity(0.5);
  painter.drawImage(target, pixels_);
  painter.setOpacity(1.0);
  // The opaque picture covers the faded one inside the crop only. The clip is undone before the
  // outlines, which run along its edge and would be cut.
  painter.save();
  painter.setClipRect(crop);
  painter.drawImage(target, pixels_);
  painter.restore();
  painter.setPen(QColor::fromRgbF(0.33, 0.33, 0.33));
  painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  painter.drawRect(crop);
  const double z = kCornerZone;
  for (const QPointF corner : {crop.topLeft(), crop.topRight() - QPointF(z, 0), crop.bottomLeft() - QPointF(0, z),
                               crop.bottomRight() - QPointF(z, z)})
    painter.drawRect(QRectF(corner, QSizeF(z, z)));
}

void ODCropImagePreviewView::mousePressEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  const CGRect v = visibleCropRect();
  const double left = v.origin.x, top = v.origin.y, right = left + v.size.width, bottom = top + v.size.height;
  mode_ = Mode::none;
  // A press exactly on the edge counts as outside; the mode stays none, so the following moves and
  // release do nothing.
  if (!image_ || p.x() <= left || p.x() >= right || p.y() <= top || p.y() >= bottom) return;
  const bool nearLeft = p.x() < left + kCornerZone, nearRight = p.x() > right - kCornerZone;
  const bool nearTop = p.y() < top + kCornerZone, nearBottom = p.y() > bottom - kCornerZone;
  CGPoint anchor{left, top};
  mode_ = Mode::draw;
  // The anchor is the corner opposite the pressed one. In a rectangle under 20 view units across
  // the zones overlap and the first match wins.
  if (nearLeft && nearTop)
    anchor = CGPointMake(right, bottom);
  else if (nearRight && nearTop)
    anchor = CGPointMake(left, bottom);
  else if (nearLeft && nearBottom)
    anchor = CGPointMake(right, top);
  else if (nearRight && nearBottom)
    anchor = CGPointMake(left, top);
  else
    mode_ = Mode::move;
  const CGRect view = imageViewRect();
  clickPoint_ = cropImagePointFromViewPoint(view, imageSize_, CGPointMake(p.x(), p.y()));
  // What this holds depends on the mode, settled above: the rectangle's origin at the press for a
  // move, the fixed corner for a resize.
  originPoint_ = mode_ == Mode::move ? cropRect_.origin : cropImagePointFromViewPoint(view, imageSize_, anchor);
}

void ODCropImagePreviewView::mouseMoveEvent(QMouseEvent* event) {
  if (mode_ == Mode::none || !image_ || imageSize_.width <= 0 || imageSize_.height <= 0) return;
  const QPointF p = event->position();
  CGPoint pointer = cropImagePointFromViewPoint(imageViewRect(), imageSize_, CGPointMake(p.x(), p.y()));
  pointer.x = std::clamp(pointer.x, 0.0, imageSize_.width);
  pointer.y = std::clamp(pointer.y, 0.0, imageSize_.height);
  // The offset from origin to press stays the same through a move, so rounding does not add up
  // from event to event.
  if (mode_ == Mode::draw)
    cropRect_ = cropDrawnRect(originPoint_, pointer, proportion_);
  else
    cropRect_ = cropMovedRect(cropRect_, pointer,
                              CGPointMake(clickPoint_.x - originPoint_.x, clickPoint_.y - originPoint_.y), imageSize_);
  tellDelegate();
  update();
}

void ODCropImagePreviewView::mouseReleaseEvent(QMouseEvent*) {
  if (mode_ == Mode::none) return;
  mode_ = Mode::none;
  cropRect_ = cropNormalizedRect(cropRect_);
  if (cropRect_.size.width > 0 && cropRect_.size.height > 0) tellDelegate();
  update();
}

void ODCropImagePreviewView::tellDelegate() {
  if (delegate_) delegate_->cropPreviewViewDidChangeCropRect(*this, cropRect_);
}

}  // namespace od
