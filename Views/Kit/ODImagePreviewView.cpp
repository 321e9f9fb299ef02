/*
 * Fits an image into a widget and paints it with fill, frame, mirroring and rotation. A setter
 * stores its value and, for what changes the picture except the fill colour, asks for a redisplay
 * if the value is new; paintEvent later reads the stored state. The image is the state shared
 * between threads, so it is replaced and read under the lock. Fitting is done in device pixels and
 * converted back to points for the painter.
 */
#include "Views/Kit/ODImagePreviewView.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>

#include "Backend/Utils/ODQContexts.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

CGRect previewImageRect(CGRect b, double w, double h, bool zoomIn) {
  const double x = b.origin.x, y = b.origin.y, W = b.size.width, H = b.size.height;
  if (w > 0 && h > 0 && (h > H || w > W || zoomIn)) {
    const double r = w / h;
    // The height the image would have at full width decides the fit. For 100 x 50 in 400 x 400, r
    // = 2 and o = 200, which fits, leaving 100 above and below. For 50 x 100 in 200 x 100, o = 400
    // is too tall, so the height is filled and the width becomes 50.
    const double o = W / r;
    if (H > o) return CGRectMake(x, y + (H - o) * 0.5, W, o);
    return CGRectMake(x + (W - r * H) * 0.5, y, r * H, H);
  }
  return CGRectMake(x + (W - w) * 0.5, y + (H - h) * 0.5, w, h);
}

CGRect previewImageRectInPoints(CGRect b, double ratio, double w, double h, bool zoomIn) {
  // A ratio of zero or less counts as 1, which also keeps the divisions below defined.
  if (ratio <= 0) ratio = 1;
  const CGRect backing = CGRectMake(b.origin.x * ratio, b.origin.y * ratio, b.size.width * ratio, b.size.height * ratio);
  const CGRect fitted = previewImageRect(backing, w, h, zoomIn);
  return CGRectMake(fitted.origin.x / ratio, fitted.origin.y / ratio, fitted.size.width / ratio,
                    fitted.size.height / ratio);
}

// The remainder in C++ keeps the sign of the dividend, so -725 % 360 is -5; adding 360 gives 355.
// The second remainder brings non-negative input back into range: 370 gives 10, then 370, then 10.
long normalizedPreviewRotation(long degrees) { return ((degrees % 360) + 360) % 360; }

ODImagePreviewView::ODImagePreviewView(QWidget* parent) : QWidget(parent) {}

ODImagePreviewView::~ODImagePreviewView() { CGColorRelease(fillColor_); }

std::shared_ptr<ODImageWrapper> ODImagePreviewView::currentWrapper() const {
  // Copying the shared pointer under the lock gives the caller its own reference, so the wrapper
  // outlives a setImage that follows.
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return imageWrapper_;
}

CGImageRef ODImagePreviewView::image() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return imageWrapper_ ? imageWrapper_->CGImage() : nullptr;
}

void ODImagePreviewView::setImage(CGImageRef image) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Images are compared by pointer, and a missing wrapper counts as null, so clearing an empty
    // view stops here, while an equal picture in another CGImage does not.
    if (image == (imageWrapper_ ? imageWrapper_->CGImage() : nullptr)) return;
    imageWrapper_ = ODImageWrapper::imageWithCGImage(image);
  }
  // The toolkit redisplays only on the main thread: a worker's change is queued there
  // (and dropped when the view is gone by then).
  if (QThread::currentThread() == thread()) {
    setNeedsDisplay();
  } else {
    QMetaObject::invokeMethod(this, [this] { setNeedsDisplay(); }, Qt::QueuedConnection);
  }
}

double ODImagePreviewView::imageWidth() const { return double(CGImageGetWidth(image())); }
double ODImagePreviewView::imageHeight() const { return double(CGImageGetHeight(image())); }

void ODImagePreviewView::setNeedsDisplay() { update(); }

void ODImagePreviewView::setShouldInterpolate(bool on) {
  if (on == shouldInterpolate_) return;
  shouldInterpolate_ = on;
  setNeedsDisplay();
}
void ODImagePreviewView::setShouldNotDrawFrame(bool on) {
  if (on == shouldNotDrawFrame_) return;
  shouldNotDrawFrame_ = on;
  setNeedsDisplay();
}
void ODImagePreviewView::setShouldNotFillFrame(bool on) {
  if (on == shouldNotFillFrame_) return;
  shouldNotFillFrame_ = on;
  setNeedsDisplay();
}
void ODImagePreviewView::setShouldZoomInImage(bool on) {
  if (on == shouldZoomInImage_) return;
  shouldZoomInImage_ = on;
  setNeedsDisplay();
}

CGColorRef ODImagePreviewView::fillColor() {
  if (!fillColor_) fillColor_ = CGColorCreateGenericRGB(1, 1, 1, 1);
  return fillColor_;
}

void ODImagePreviewView::setFillColor(CGColorRef color) {
  // Retaining before releasing matters when the same colour is set again and the view holds its
  // last reference. After a null colour, fillColor() makes white again.
  CGColorRetain(color);
  CGColorRelease(fillColor_);
  fillColor_ = color;
}

void ODImagePreviewView::setRotation(long degrees) {
  const long normalized = normalizedPreviewRotation(degrees);
  if (normalized == degree_) return;
  degree_ = normalized;
  setNeedsDisplay();
}

void ODImagePreviewView::setFlipping(long x, long y) {
  if (x == xValue_ && y == yValue_) return;
  xValue_ = x;
  yValue_ = y;
  setNeedsDisplay();
}

CGRect ODImagePreviewView::imageRectForBounds(CGRect bounds) const {
  // The size comes from the virtual getters, so a subclass that overrides them changes the fit
  // here too.
  return previewImageRect(bounds, imageWidth(), imageHeight(), shouldZoomInImage_);
}

CGRect ODImagePreviewView::imageRect() const {
  const double ratio = devicePixelRatioF();
  const CGRect bounds = CGRectMake(0, 0, width(), height());
  const CGRect backing = CGRectMake(0, 0, bounds.size.width * ratio, bounds.size.height * ratio);
  const CGRect fitted = imageRectForBounds(backing);
  // The result is in points: a 60 x 40 view at ratio 2 is fitted as 120 x 80 and then halved.
  return CGRectMake(fitted.origin.x / ratio, fitted.origin.y / ratio, fitted.size.width / ratio,
                    fitted.size.height / ratio);
}

namespace {

QColor qColorOfCGColor(CGColorRef color) {
  if (!color) return Qt::white;
  const std::size_t n = CGColorGetNumberOfComponents(color);
  const CGFloat* c = CGColorGetComponents(color);
  if (!c) return Qt::white;
  // The component count includes alpha: two means grey and alpha, four or more are read as red,
  // green, blue and alpha.
  if (n >= 4) return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
  if (n == 2) return QColor::fromRgbF(float(c[0]), float(c[0]), float(c[0]), float(c[1]));
  return Qt::white;
}

}  // namespace

void ODImagePreviewView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const double W = width(), H = height();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, shouldInterpolate_);
  // The event's rectangle is in Qt's downward coordinates, so the fill has to come before the
  // transforms below.
  if (!shouldNotFillFrame_) painter.fillRect(event->rect(), qColorOfCGColor(fillColor()));
  // From here the view's own coordinates: y upward from the bottom edge.
  painter.translate(0, H);
  painter.scale(1, -1);

  std::shared_ptr<ODImageWrapper> wrapper;
  CGRect rect;
  {
    // One lock spans both reads, so the rectangle belongs to the image that is drawn. It must be
    // recursive, because imageRect() gets the size through image(), which locks again.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    wrapper = imageWrapper_;  // a reference of our own for the whole drawing
    rect = imageRect();
  }
  CGImageRef image = wrapper ? wrapper->CGImage() : nullptr;
  if (image && !CGRectIsEmpty(rect)) {
    if (xValue_ == -1) painter.translate(W, 0);
    if (xValue_ != 1 || yValue_ != 1) {
      if (yValue_ == -1) painter.translate(0, H);
      painter.scale(double(xValue_), double(yValue_));
    }
    if (degree_ != 0) {
      // Turns about the view's centre. QPainter applies the transform added last first, so the
      // image is rotated and then mirrored.
      painter.translate(W * 0.5, H * 0.5);
      painter.rotate(double(degree_) * 0.017453292 * 180.0 / M_PI);
      painter.translate(-W * 0.5, -H * 0.5);
    }
    // The conversion is repeated only for a new wrapper. Keeping the old one alive means its
    // address cannot be reused by another wrapper, so comparing pointers is enough.
    if (wrapper != drawnWrapper_) {
      drawnPixels_ = imageWithCGImage(image);
      drawnWrapper_ = wrapper;
    }
    if (!drawnPixels_.isNull()) {
      // Band by band for very large images; each band upright in the upward coordinates.
      for (const ODQImageBand& band :
           ODQComputeImageBands(std::size_t(drawnPixels_.width()), std::size_t(drawnPixels_.height()), rect)) {
        const CGRect& d = band.destination;
        painter.save();
        // Moves to the band's upper edge and flips y back: a band at y = 10 with height 30 starts
        // at 40 and its rows run down to 10.
        painter.translate(d.origin.x, d.origin.y + d.size.height);
        painter.scale(1, -1);
        painter.drawImage(QRectF(0, 0, d.size.width, d.size.height), drawnPixels_,
                          QRectF(0, double(band.firstRow), drawnPixels_.width(), double(band.rows)));
        painter.restore();
      }
    }
  }
  if (!shouldNotDrawFrame_) {
    // In the same state, so a flip or rotation turns the frame too.
    painter.setPen(QPen(QColor::fromRgbF(0.33f, 0.33f, 0.33f, 1), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-unit inset centres the one-unit pen on the outermost pixels: in a width of 60 the
    // sides cover columns 0 and 59.
    painter.drawRect(QRectF(0.5, 0.5, W - 1, H - 1));
  }
  painter.restore();
}

}  // namespace od
