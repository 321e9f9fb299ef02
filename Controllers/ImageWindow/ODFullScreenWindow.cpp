/*
 * Shows one image as large as fits on black and turns any key press or mouse press into a request
 * to leave. The window owns a single child view; the view holds a reference to the image and only
 * a weak link to its delegate. Each paint renders into a fresh bitmap at device resolution, then
 * hands that to Qt. Closing is left to the delegate, since the view never closes the window
 * itself.
 */
#include "Controllers/ImageWindow/ODFullScreenWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "Backend/Utils/ODQContexts.h"
#include "Controllers/ImageWindow/ODImageWindowState.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

void drawFullScreenImage(CGContextRef context, CGRect bounds, CGImageRef image) {
  CGContextSetRGBFillColor(context, 0, 0, 0, 1);
  CGContextFillRect(context, bounds);
  if (!image) return;
  // A 200x100 image in 300x600 bounds gets the rectangle (0, 225, 300, 150), leaving 225 black
  // rows above and below.
  const CGRect rect = fullScreenImageRect(bounds, CGSizeMake(double(CGImageGetWidth(image)),
                                                             double(CGImageGetHeight(image))));
  CGContextSaveGState(context);
  CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
  CGContextClipToRect(context, rect);
  ODQDrawImageInBands(context, image, rect);
  CGContextRestoreGState(context);
}

ODFullScreenView::ODFullScreenView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background, so paintEvent must cover the whole view itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

ODFullScreenView::~ODFullScreenView() {
  if (image_) CGImageRelease(image_);
}

void ODFullScreenView::setImage(CGImageRef image) {
  if (image == image_) return;
  // image_ owns one reference, which the destructor or the next setImage gives up.
  if (image) CGImageRetain(image);
  if (image_) CGImageRelease(image_);
  image_ = image;
  update();
}

void ODFullScreenView::setDelegate(const std::shared_ptr<ODFullScreenViewDelegate>& delegate) {
  if (delegate == delegate_.lock()) return;
  delegate_ = delegate;
  delegateRespondsToEndFullScreenMode = delegate && delegate->respondsToEndFullScreenMode();
}

CGSize ODFullScreenView::imageSize() const {
  if (!image_) return {};
  return fullScreenImageSize(CGSizeMake(width(), height()),
                             CGSizeMake(double(CGImageGetWidth(image_)), double(CGImageGetHeight(image_))));
}

CGRect ODFullScreenView::imageRect() const {
  if (!image_) return {};
  return fullScreenImageRect(CGRectMake(0, 0, width(), height()),
                             CGSizeMake(double(CGImageGetWidth(image_)), double(CGImageGetHeight(image_))));
}

void ODFullScreenView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double scale = devicePixelRatioF();
  // Logical size becomes device pixels: 801x600 at scale 1.5 gives 1202x900, as 1201.5 rounds up.
  const auto w = std::size_t(std::lround(width() * scale)), h = std::size_t(std::lround(height() * scale));
  if (w == 0 || h == 0) return;
  CGPtr<CGColorSpace> space(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> context(CGBitmapContextCreate(nullptr, w, h, 8, 0, space.get(),
                                                 kCGImageAlphaPremultipliedFirst));
  if (!context) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  drawFullScreenImage(context.get(), CGRectMake(0, 0, double(w), double(h)), image_);
  CGPtr<CGImage> shown(CGBitmapContextCreateImage(context.get()));
  QImage picture = imageWithCGImage(shown.get());
  // Without the ratio Qt would draw the bitmap scale times too large.
  picture.setDevicePixelRatio(scale);
  painter.drawImage(QPointF(0, 0), picture);
}

void ODFullScreenView::askToEnd() {
  if (!delegateRespondsToEndFullScreenMode) return;
  // The flag can outlive the delegate, so the lock decides whether there is still one to call.
  if (auto d = delegate_.lock()) d->endFullScreenMode(this);
}

void ODFullScreenView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  askToEnd();
}

void ODFullScreenView::keyPressEvent(QKeyEvent* event) {
  event->accept();
  askToEnd();
}

ODFullScreenWindow::ODFullScreenWindow() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window) {
  // Closing deletes the window and its child view, whose destructor releases the image.
  setAttribute(Qt::WA_DeleteOnClose);
  view_ = new ODFullScreenView(this);
}

void ODFullScreenWindow::showOnScreen(QScreen* screen) {
  if (screen) {
    setScreen(screen);
    setGeometry(screen->geometry());
  }
  showFullScreen();
  // The window takes the keys at once, so that the first key (Escape) ends it.
  raise();
  activateWindow();
  view_->setFocus();
}

// No layout manages the view, so it is sized here.
void ODFullScreenWindow::resizeEvent(QResizeEvent*) { view_->setGeometry(rect()); }

}  // namespace od
