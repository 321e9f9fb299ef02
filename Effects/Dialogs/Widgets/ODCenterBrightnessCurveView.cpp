#include "Effects/Dialogs/Widgets/ODCenterBrightnessCurveView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace od {

ODCenterBrightnessCurveView::ODCenterBrightnessCurveView(QWidget* parent) : QWidget(parent) {
  state_.changed = [this] { update(); };
  setFixedSize(sizeHint());
}

void ODCenterBrightnessCurveView::setForegroundColor(const QColor& colour) {
  if (colour == foreground_) return;
  foreground_ = colour;
  update();
}

void ODCenterBrightnessCurveView::setBackgroundColor(const QColor& colour) {
  if (colour == background_) return;
  background_ = colour;
  update();
}

QPointF ODCenterBrightnessCurveView::widgetPointOfGridPoint(CGPoint g) const {
  const double o = ODCenterBrightnessCurveViewState::kGridOffset;
  return QPointF(o + g.x, height() - (o + g.y));
}

void ODCenterBrightnessCurveView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double H = height();
  QPen grid(Qt::black, 1);
  grid.setDashPattern({2, 2});
  p.setPen(grid);
  for (const ODLine& l : ODCenterBrightnessCurveViewState::gridPath())
    p.drawLine(QPointF(l.from.x, H - l.from.y), QPointF(l.to.x, H - l.to.y));
  // The curve in the grid's black, then the knobs.
  const std::vector<CGPoint> curve = state_.splinePath();
  if (curve.size() > 1) {
    QPainterPath path;
    path.moveTo(widgetPointOfGridPoint(curve[0]));
    for (std::size_t i = 1; i < curve.size(); ++i) path.lineTo(widgetPointOfGridPoint(curve[i]));
    p.strokePath(path, QPen(Qt::black, 1));
  }
  const std::vector<CGPoint> points = state_.points();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const QPointF c = widgetPointOfGridPoint(points[i]);
    const bool selected = int(i) == state_.selectedPointIndex();
    p.setPen(selected ? foreground_ : background_);
    p.setBrush(selected ? background_ : foreground_);
    p.drawRect(QRectF(c.x() - 4.5, c.y() - 4.5, 9, 9));
  }
}

void ODCenterBrightnessCurveView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  lastY_ = e->position().y();
  state_.mouseDown(statePoint(e->position()), e->modifiers() & Qt::AltModifier);
}

void ODCenterBrightnessCurveView::mouseMoveEvent(QMouseEvent* e) {
  if (!state_.tracking()) return;
  const double deltaY = e->position().y() - lastY_;  // positive downward
  lastY_ = e->position().y();
  state_.mouseDragged(statePoint(e->position()), deltaY, e->modifiers() & Qt::AltModifier);
}

void ODCenterBrightnessCurveView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) state_.mouseUp();
}

}  // namespace od
