// The crop and straighten tools' view in Qt: the whole picture turned by the angle, the
// outside of the crop darkened, the frame with its thirds grid and knobs, over the crop
// rules that decide every map, drag and key. It draws through the image-filter layer: an
// affine-transform filter turns and scales the displayed part of the picture and an
// exposure filter darkens it, both kept for the view's lifetime; their outputs are made
// again only when the picture, the zoom, the angle or the visible part change, so a drag
// only draws. The two scroll views of the composer's previews keep a small document
// centred and hand Option-wheel zooms to it.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "AdjustmentsComposer/Rules/ODComposerGeometry.h"
#include "AdjustmentsComposer/Rules/ODCropPreviewRules.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CoreImage.h"
#include "Views/Kit/Drawn/ODDrawnScrollers.h"

class QScrollArea;
class QWindow;

namespace od {

class ODImageAdjustmentCropPreviewView : public QWidget {
  Q_OBJECT
 public:
  explicit ODImageAdjustmentCropPreviewView(QWidget* parent = nullptr);
  ~ODImageAdjustmentCropPreviewView() override;

  /// The crop rules the view forwards to (its state: crop, angle, mode, drags).
  ODCropPreviewModel& model() { return model_; }
  const ODCropPreviewModel& model() const { return model_; }
  void setDelegate(ODImageAdjustmentCropPreviewViewDelegate* delegate) { model_.setDelegate(delegate); }

  /// A new picture (the same one does nothing): the crop is fitted again and the view
  /// laid out.
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  double imageWidth() const { return model_.imageSize().width; }
  double imageHeight() const { return model_.imageSize().height; }
  CGRect cropRect() const { return model_.cropRect(); }
  void setCropRect(CGRect rect);
  CGRect imageCropRect() const { return model_.imageCropRect(); }
  double angle() const { return model_.angle(); }
  void setAngle(double degrees);
  double zoom() const { return model_.zoom(); }
  void setZoom(double zoom);
  CGSize proportionSize() const { return model_.proportionSize(); }
  void setProportionSize(CGSize size) { model_.setProportionSize(size); }
  CGPoint zoomPoint() const { return zoomPoint_; }
  void setZoomPoint(CGPoint point) { zoomPoint_ = point; }
  bool rotateWithLine() const { return model_.rotateWithLine(); }
  void togleRotateWithLineMode();
  double scaleFactor() const;
  /// Works the frame out again and keeps the visible part's place (or the zoom point).
  void invalidateSize();

  /// The view's point (y up from the bottom) of a widget point, and back.
  CGPoint viewPoint(QPointF widgetPoint) const;
  QPointF widgetPoint(CGPoint viewPoint) const;
  /// Draws the part dirty (view points) into an RGBX buffer whose lower-left corner is
  /// dirty's, at the scale (device pixels per point).
  void drawIntoBuffer(void* pixels, std::size_t width, std::size_t height, std::size_t bytesPerRow, double scale,
                      CGRect dirty);
  /// How many times the filters' outputs were made (tests see that a drag makes none).
  int filterRenders() const { return filterRenders_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QScrollArea* scrollArea() const;
  /// The visible part in view points (the whole view without a scroll area).
  CGRect visibleRect() const;
  void updateCursor(QPointF widgetPoint, Qt::KeyboardModifiers modifiers);
  /// The filters' outputs for the visible part (and the opaque pictures of them at the
  /// screen's scale), made again only when their inputs changed.
  void prepareFilterOutputs(CGRect visible, double scale);
  void drawCrop(CGContextRef context);
  void scrollByArrow(int direction);

  ODCropPreviewModel model_;
  QImage image_;
  CGPtr<CGImage> cgImage_;
  CIImageRef source_;
  // Kept for the view's lifetime: only their parameters change between frames.
  CIFilterRef rotateFilter, exposureFilter;
  CIImageRef rotated_, darkened_;
  // What the outputs were made of.
  qint64 outputImageKey_ = 0;
  double outputZoom_ = 0, outputAngle_ = 0, outputScale_ = 0;
  CGRect outputRect_ = CGRectZero;
  CGPtr<CGImage> normalPicture_, darkPicture_;
  int filterRenders_ = 0;
  CGPoint zoomPoint_ = ODPreviewViewRules::kNoZoomPoint;
  QImage paintBuffer_;
  QPointer<QWindow> watchedWindow_;
};

/// The composer's ordinary preview's scroll view: a small document stays centred, an
/// Option-wheel goes to the document (which zooms).
class ODAdjustmentsPreviewScrollView : public ODGrayScrollView {
  Q_OBJECT
 public:
  explicit ODAdjustmentsPreviewScrollView(QWidget* parent = nullptr);
  bool shouldDrawCorner() const override { return true; }

 protected:
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  /// The margin's gradient behind the document, and round a document that does not fill
  /// the view on either axis a shadow as its frame.
  virtual void drawBackground(QPainter& painter);
  virtual bool framesDocument() const { return true; }
};

/// The crop view's scroll view: a click in the margin round the picture starts a crop
/// drag in the crop view.
class ODAdjustmentsPreviewCropScrollView : public ODAdjustmentsPreviewScrollView {
  Q_OBJECT
 public:
  explicit ODAdjustmentsPreviewCropScrollView(QWidget* parent = nullptr);

 protected:
  bool framesDocument() const override { return false; }
  bool viewportEvent(QEvent* event) override;
};

}  // namespace od
