// The draggable before/after preview of the JPEG, JPEG 2000 and WebP save options: one
// square of the picture at 1:1 pixels. The view keeps the whole picture and the square
// (picture pixels, origin top left); it draws the processed image of the square when it
// has one, else the plain crop (made once and cached until the picture or the square
// changes). Dragging with the mouse moves the square through the picture, which follows
// the hand; the delegate hears each step and the end of the drag. Main thread only.
#pragma once

#include "Platform/Quartz/CoreGraphics.h"
#include "Views/Kit/ODImagePreviewView.h"

namespace od {

class ODJPEGImagePreviewView;

/// What a preview view tells its delegate; both are optional.
class ODJPEGImagePreviewViewDelegate {
 public:
  virtual ~ODJPEGImagePreviewViewDelegate() = default;
  virtual void JPEGImagePreviewViewIsChangingVisibleImageRect(ODJPEGImagePreviewView* view, CGRect rect) = 0;
  virtual void JPEGImagePreviewViewDidChangeVisibleImageRect(ODJPEGImagePreviewView* view, CGRect rect) = 0;
};

class ODJPEGImagePreviewView : public ODImagePreviewView {
  Q_OBJECT

 public:
  explicit ODJPEGImagePreviewView(QWidget* parent = nullptr);
  ~ODJPEGImagePreviewView() override;

  CGImageRef originalImage() const { return originalImage_; }
  /// Retains the picture (null clears); on a change the cached crop goes.
  void setOriginalImage(CGImageRef image);
  CGRect visibleImageRect() const { return visibleImageRect_; }
  void setVisibleImageRect(CGRect rect);
  /// The cached crop of the picture to the square (null until first drawn or after a change).
  CGImageRef visibleImage() const { return visibleImage_; }
  CGImageRef visibleImageWithEffect() const { return visibleImageWithEffect_; }
  /// Retains the processed image of the square, shown instead of the crop (null clears).
  void setVisibleImageWithEffect(CGImageRef image);
  ODJPEGImagePreviewViewDelegate* delegate() const { return delegate_; }
  /// Not retained: the delegate outlives the view or clears itself.
  void setDelegate(ODJPEGImagePreviewViewDelegate* delegate) { delegate_ = delegate; }
  /// Whether a drag is under way.
  bool isTracking() const { return tracking_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  /// The image the base draws: the processed one, else the (cached) crop, else none.
  void refreshImage();
  void updateCursor();
  CGPoint backingPoint(const QPointF& viewPoint) const;

  CGImageRef originalImage_ = nullptr;
  CGRect visibleImageRect_{};
  CGImageRef visibleImage_ = nullptr;
  CGImageRef visibleImageWithEffect_ = nullptr;
  ODJPEGImagePreviewViewDelegate* delegate_ = nullptr;
  bool tracking_ = false;
  CGPoint last_{};
};

}  // namespace od
