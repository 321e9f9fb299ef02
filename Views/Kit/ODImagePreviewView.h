// The image preview view: one Quartz image scaled to fit the bounds (measured in device
// pixels), centred, optionally mirrored and rotated by whole degrees, on a fill colour and
// inside a thin grey frame. The image may be set from a worker thread: it is stored and
// read under the view's lock, and the redisplay is queued to the main thread. The fitting
// is a plain function. Everything else runs on the main thread.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <mutex>

#include "Platform/Quartz/CoreGraphics.h"
#include "Backend/Utils/ODImageWrapper.h"

namespace od {

/// The image's rectangle within the bounds: scaled to fit (centred) when it is larger in
/// either direction or zooming in is on, else at its size, centred. A zero width or height
/// counts as not larger.
CGRect previewImageRect(CGRect bounds, double imageWidth, double imageHeight, bool zoomIn);
/// The same measured in device pixels: the bounds scaled by the ratio, fitted, and scaled
/// back to points.
CGRect previewImageRectInPoints(CGRect bounds, double devicePixelRatio, double imageWidth, double imageHeight,
                                bool zoomIn);
/// The rotation normalised to 0…359 by whole turns.
long normalizedPreviewRotation(long degrees);

class ODImagePreviewView : public QWidget {
  Q_OBJECT

 public:
  explicit ODImagePreviewView(QWidget* parent = nullptr);
  ~ODImagePreviewView() override;

  /// The current image (not retained for the caller). Any thread.
  CGImageRef image() const;
  /// Keeps the image (retained) unless it is the current one, and redisplays on the main
  /// thread. Any thread.
  void setImage(CGImageRef image);

  /// The holder of the current image. Any thread.
  std::shared_ptr<ODImageWrapper> imageWrapper() const { return currentWrapper(); }

  /// The size to fit, in pixels (0 without an image); subclasses fit another size.
  virtual double imageWidth() const;
  virtual double imageHeight() const;

  bool shouldInterpolate() const { return shouldInterpolate_; }
  void setShouldInterpolate(bool on);
  bool shouldNotDrawFrame() const { return shouldNotDrawFrame_; }
  void setShouldNotDrawFrame(bool on);
  bool shouldNotFillFrame() const { return shouldNotFillFrame_; }
  void setShouldNotFillFrame(bool on);
  bool shouldZoomInImage() const { return shouldZoomInImage_; }
  void setShouldZoomInImage(bool on);

  /// Opaque white (generic RGB) until one is set; not retained for the caller.
  CGColorRef fillColor();
  /// Retains the colour and releases the old one; no redisplay.
  void setFillColor(CGColorRef color);

  long rotation() const { return degree_; }
  void setRotation(long degrees);
  long xFlipping() const { return xValue_; }
  long yFlipping() const { return yValue_; }
  void setFlipping(long x, long y);

  /// The image's rectangle in the view (y upward), in device pixels of the view.
  virtual CGRect imageRect() const;
  CGRect imageRectForBounds(CGRect bounds) const;

 protected:
  /// Marks the view for display (main thread).
  virtual void setNeedsDisplay();
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<ODImageWrapper> currentWrapper() const;

  mutable std::recursive_mutex lock_;
  std::shared_ptr<ODImageWrapper> imageWrapper_;
  CGColorRef fillColor_ = nullptr;
  bool shouldInterpolate_ = false;
  bool shouldNotDrawFrame_ = false;
  bool shouldNotFillFrame_ = false;
  bool shouldZoomInImage_ = true;
  long degree_ = 0;
  long xValue_ = 1;  // horizontal and vertical scale factors: −1 mirrors
  long yValue_ = 1;
  // The pixels of the wrapper last drawn (main thread only).
  std::shared_ptr<ODImageWrapper> drawnWrapper_;
  QImage drawnPixels_;
};

}  // namespace od
