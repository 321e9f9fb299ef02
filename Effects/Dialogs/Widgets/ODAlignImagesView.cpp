/*
 * Each paint hands the view's size, both picture sizes, the pins, the turn and the scale to
 * ODAlignImagesRules::overlay and draws from the rectangles and transform it returns. No layout is
 * kept between paints, so a resize or a new value needs only a redraw.
 */
#include "Effects/Dialogs/Widgets/ODAlignImagesView.h"

#include <QPainter>

#include "Effects/Dialogs/States/ODAlignImagesRules.h"

namespace od {
namespace {

/// Draws the picture upright into rect, given in the painter's y-upwards space.
void drawUpright(QPainter& p, const QImage& image, CGRect rect) {
  // Moves to the rectangle's top edge and flips y back, as the picture's rows run downwards. With
  // origin y 10 and height 30, row 0 lands at 40 and the last row ends at 10.
  p.save();
  p.translate(rect.origin.x, rect.origin.y + rect.size.height);
  p.scale(1, -1);
  p.drawImage(QRectF(0, 0, rect.size.width, rect.size.height), image);
  p.restore();
}

}  // namespace

ODAlignImagesView::ODAlignImagesView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("alignPreview")); }

void ODAlignImagesView::setImage1(QImage image1, QImage image2, CGPoint basePoint1, CGPoint basePoint2) {
  image1_ = std::move(image1);
  image2_ = std::move(image2);
  point1_ = basePoint1;
  point2_ = basePoint2;
  degree_ = 0;
  scale_ = 100;
}

void ODAlignImagesView::setDegree(long degree) {
  degree_ = degree;
  update();
}

void ODAlignImagesView::setScale(long scale) {
  scale_ = scale;
  update();
}

void ODAlignImagesView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double W = width(), H = height();
  p.fillRect(rect(), Qt::white);
  // The rules speak of an unflipped view: y runs upwards from the bottom edge.
  p.translate(0, H);
  p.scale(1, -1);
  // Without both pictures, or when the rules return no overlay, the view shows just its white
  // ground and frame.
  if (!image1_.isNull() && !image2_.isNull()) {
    const auto o = ODAlignImagesRules::overlay(CGSizeMake(W, H), CGSizeMake(image1_.width(), image1_.height()),
                                               CGSizeMake(image2_.width(), image2_.height()), point1_, point2_,
                                               degree_, scale_);
    if (o) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      drawUpright(p, image1_, o->image1Rect);
      p.save();
      const CGAffineTransform& t = o->transform;
      // QTransform applies the left factor first: the overlay's transform acts in y-upwards space,
      // then the flip takes it to the widget.
      p.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty) * p.transform());
      p.setOpacity(0.5);
      drawUpright(p, image2_, o->image2Rect);
      p.restore();
    }
  }
  // Back in widget coordinates, the half-pixel inset centres the one-pixel frame on whole pixels.
  p.resetTransform();
  p.setPen(palette().color(QPalette::WindowText));
  p.drawRect(QRectF(0.5, 0.5, W - 1, H - 1));
}

}  // namespace od
