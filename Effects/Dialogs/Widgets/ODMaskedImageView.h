// The edges-and-frames preview: the picture fitted into the view and clipped by the mask
// placed over it; the mask is moved by its middle and resized by its corners.
#pragma once

#include <QImage>
#include <QWidget>

#include "Effects/Dialogs/States/ODEdgesAndFramesRules.h"

namespace od {

class ODMaskedImageView : public QWidget {
  Q_OBJECT

 public:
  explicit ODMaskedImageView(QWidget* parent = nullptr);

  const QImage& mask() const { return mask_; }
  /// A grey picture (white shows the image); the mask is placed afresh.
  void setMask(QImage mask);
  const QImage& image() const { return image_; }
  void setImage(QImage image);
  /// In the view's unflipped space (y upwards from the bottom edge).
  CGRect imageRect() const;
  CGRect maskRect();
  ODMaskedImageGeometry& geometryState() { return geometry_; }
  /// Mouse positions in the unflipped space, as the widget's events hand them on.
  void mouseDownAt(CGPoint p);
  void mouseDraggedTo(CGPoint p);
  void mouseUpAt();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CGPoint unflipped(const QPointF& p) const { return CGPointMake(p.x(), height() - p.y()); }

  QImage mask_, image_;
  ODMaskedImageGeometry geometry_;
};

}  // namespace od
