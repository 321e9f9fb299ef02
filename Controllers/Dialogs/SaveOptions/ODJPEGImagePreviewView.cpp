/*
 * Shows one square of a picture and lets the mouse drag it. The setters drop what a change makes
 * stale and end in refreshImage, which picks the image to draw and then the cursor. A drag runs
 * from press through moves to release, with tracking_ and last_ carrying its state between the
 * events.
 */
#include "Controllers/Dialogs/SaveOptions/ODJPEGImagePreviewView.h"

#include <QMouseEvent>

#include "Controllers/Dialogs/SaveOptions/ODJPEGPreviewGeometry.h"

namespace od {

ODJPEGImagePreviewView::ODJPEGImagePreviewView(QWidget* parent) : ODImagePreviewView(parent) {
  // The square is shown at 1:1: a picture smaller than the view is not blown up.
  setShouldZoomInImage(false);
}

ODJPEGImagePreviewView::~ODJPEGImagePreviewView() {
  CGImageRelease(originalImage_);
  CGImageRelease(visibleImage_);
  CGImageRelease(visibleImageWithEffect_);
}

void ODJPEGImagePreviewView::setOriginalImage(CGImageRef image) {
  if (image == originalImage_) return;
  CGImageRetain(image);
  CGImageRelease(originalImage_);
  originalImage_ = image;
  CGImageRelease(visibleImage_);
  visibleImage_ = nullptr;
  refreshImage();
}

// The processed image is kept and still drawn after a move of the square, until the caller sets
// another or null.
void ODJPEGImagePreviewView::setVisibleImageRect(CGRect rect) {
  if (rect == visibleImageRect_) return;
  visibleImageRect_ = rect;
  CGImageRelease(visibleImage_);
  visibleImage_ = nullptr;
  refreshImage();
}

void ODJPEGImagePreviewView::setVisibleImageWithEffect(CGImageRef image) {
  if (image == visibleImageWithEffect_) return;
  CGImageRetain(image);
  CGImageRelease(visibleImageWithEffect_);
  visibleImageWithEffect_ = image;
  refreshImage();
}

void ODJPEGImagePreviewView::refreshImage() {
  CGImageRef shown = visibleImageWithEffect_;
  // The crop is made only when it will be drawn. The view owns the created image and releases it
  // when the square or picture changes.
  if (!shown && !visibleImage_ && originalImage_ && !CGRectIsEmpty(visibleImageRect_))
    visibleImage_ = CGImageCreateWithImageInRect(originalImage_, visibleImageRect_);
  if (!shown) shown = visibleImage_;
  setImage(shown);
  updateCursor();
}

void ODJPEGImagePreviewView::updateCursor() {
  // Refreshes during a drag must not replace the closed hand.
  if (tracking_) return;
  if (image())
    setCursor(Qt::OpenHandCursor);
  else
    unsetCursor();
}

CGPoint ODJPEGImagePreviewView::backingPoint(const QPointF& viewPoint) const {
  // Moves are counted in device pixels to match the 1:1 picture: at a ratio of 2, 10 points are 20
  // pixels.
  const double scale = devicePixelRatioF();
  return CGPointMake(viewPoint.x() * scale, viewPoint.y() * scale);
}

void ODJPEGImagePreviewView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !image() || !originalImage_) {
    ODImagePreviewView::mousePressEvent(event);
    return;
  }
  // The drag shows the plain crop; the delegate asks for a new encoding at the end.
  setVisibleImageWithEffect(nullptr);
  tracking_ = true;
  setCursor(Qt::ClosedHandCursor);
  last_ = backingPoint(event->position());
}

void ODJPEGImagePreviewView::mouseMoveEvent(QMouseEvent* event) {
  if (!tracking_) return;
  const CGPoint now = backingPoint(event->position());
  const CGRect moved = jpegPreviewDraggedRect(visibleImageRect_, last_, now, double(CGImageGetWidth(originalImage_)),
                                              double(CGImageGetHeight(originalImage_)));
  // Each step is measured from the previous event, not from the press.
  last_ = now;
  setVisibleImageRect(moved);
  if (delegate_) delegate_->JPEGImagePreviewViewIsChangingVisibleImageRect(this, visibleImageRect_);
}

void ODJPEGImagePreviewView::mouseReleaseEvent(QMouseEvent* event) {
  if (!tracking_ || event->button() != Qt::LeftButton) return;
  // Applies the final position. It must run before tracking_ is cleared, since the move handler
  // returns without it.
  mouseMoveEvent(event);
  tracking_ = false;
  if (delegate_) delegate_->JPEGImagePreviewViewDidChangeVisibleImageRect(this, visibleImageRect_);
  if (rect().contains(event->position().toPoint()))
    updateCursor();
  else
    setCursor(Qt::ArrowCursor);
}

}  // namespace od
