// The view that shows a picture with a crop rectangle the user moves or redraws. The
// rectangle is kept in pixels of the image size (y counted from the top); the picture is
// drawn fitted and centred, dimmed outside the rectangle. A press inside the rectangle
// moves it (kept inside the picture), one within 10 points of a corner resizes it from
// the opposite corner keeping the proportion, one outside does nothing. The geometry is
// plain functions; the widget forwards to them. Main thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The bounds reduced to the image's side ratio and centred; the bounds without a size.
CGRect cropImageViewRect(CGRect bounds, double imageWidth, double imageHeight);
/// The crop rectangle (image pixels) in view coordinates.
CGRect cropVisibleRect(CGRect viewRect, CGSize imageSize, CGRect crop);
/// A view point in image pixels, rounded half away from zero.
CGPoint cropImagePointFromViewPoint(CGRect viewRect, CGSize imageSize, CGPoint point);
/// The rectangle drawn from the anchor to the pointer (image pixels), cut to the
/// proportion's ratio in the rectangle's own orientation (a zero proportion is free).
CGRect cropDrawnRect(CGPoint anchor, CGPoint pointer, CGSize proportion);
/// The rectangle moved so that its corner is at the pointer less the grab offset, kept
/// inside the image.
CGRect cropMovedRect(CGRect rect, CGPoint pointer, CGPoint grabOffset, CGSize imageSize);
/// The rectangle with its origin at the smaller corner and positive sides.
CGRect cropNormalizedRect(CGRect rect);

class ODCropImagePreviewView;

/// Told of every change the mouse makes to the rectangle, during the drag and at its end.
class ODCropImagePreviewViewDelegate {
 public:
  virtual ~ODCropImagePreviewViewDelegate() = default;
  virtual void cropPreviewViewDidChangeCropRect(ODCropImagePreviewView& view, CGRect cropRect) = 0;
};

class ODCropImagePreviewView : public QWidget {
  Q_OBJECT

 public:
  explicit ODCropImagePreviewView(QWidget* parent = nullptr);
  ~ODCropImagePreviewView() override;

  /// The picture (retained; the same image does nothing) and the pixel size it stands for.
  CGImageRef image() const { return image_; }
  void setImage(CGImageRef image);
  CGSize imageSize() const { return imageSize_; }
  void setImageSize(CGSize size);
  /// {0, 0, the picture's pixel width and height}.
  CGRect imageRect() const;
  CGRect cropRect() const { return cropRect_; }
  void setCropRect(CGRect rect);
  CGSize proportionSize() const { return proportion_; }
  void setProportionSize(CGSize size) { proportion_ = size; }
  /// Not owned.
  void setDelegate(ODCropImagePreviewViewDelegate* delegate) { delegate_ = delegate; }

  /// Where the picture is drawn and where the rectangle shows, in view coordinates.
  CGRect imageViewRect() const;
  CGRect visibleCropRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Mode { none, move, draw };
  void tellDelegate();

  CGImageRef image_ = nullptr;
  QImage pixels_;
  CGSize imageSize_{};
  CGRect cropRect_{};
  CGSize proportion_{};
  CGPoint clickPoint_{}, originPoint_{};
  Mode mode_ = Mode::none;
  ODCropImagePreviewViewDelegate* delegate_ = nullptr;
};

}  // namespace od
