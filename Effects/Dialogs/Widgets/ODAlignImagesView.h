// The align dialog's preview: the first picture fitted into the view and the second over
// it at half opacity, its pin on the first one's pin, turned and scaled about it.
#pragma once

#include <QImage>
#include <QWidget>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODAlignImagesView : public QWidget {
  Q_OBJECT

 public:
  explicit ODAlignImagesView(QWidget* parent = nullptr);

  /// Keeps both pictures and pins (in each picture's pixels, y upwards) and starts again
  /// from no turn and 100 %; asks for no redraw.
  void setImage1(QImage image1, QImage image2, CGPoint basePoint1, CGPoint basePoint2);
  long degree() const { return degree_; }
  long scale() const { return scale_; }
  /// Tenths of a degree, clockwise on screen.
  void setDegree(long degree);
  /// Percent.
  void setScale(long scale);
  const QImage& image1() const { return image1_; }
  const QImage& image2() const { return image2_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  long degree_ = 0, scale_ = 100;
  QImage image1_, image2_;
  CGPoint point1_{0, 0}, point2_{0, 0};
};

}  // namespace od
