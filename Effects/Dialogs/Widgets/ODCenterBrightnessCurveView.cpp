/*
 * Joins the curve state to a widget: painting reads the state's points and spline and maps them
 * from the y-upwards grid to widget pixels, while the mouse handlers pass their events to mouse_,
 * which works on the same state. The state's changed callback asks for the redraw that shows the
 * result.
 */
#include "Effects/Dialogs/Widgets/ODCenterBrightnessCurveView.h"

#include <QMouseEvent>
#include <QPainter>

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
  // At height 265 with the 4.5 offset, grid point (0, 0) lands at (4.5, 260.5) and (255, 255) at
  // (259.5, 5.5).
  return QPointF(o + g.x, height() - (o + g.y));
}

void ODCenterBrightnessCurveView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double H = height();
  QPen grid(Qt::black, 1);
  grid.setDashPattern({2, 2});
  p.setPen(grid);
  // Grid lines get the flip alone, without the offset that widgetPointOfGridPoint adds to curve
  // points.
  for (const ODLine& l : ODCenterBrightnessCurveViewState::gridPath())
    p.drawLine(QPointF(l.from.x, H - l.from.y), QPointF(l.to.x, H - l.to.y));
  // The curve in the grid's black, then the knobs.
  strokeCurveOutline(p, state_.splinePath(), Qt::black, [this](CGPoint g) { return widgetPointOfGridPoint(g); });
  // Drawn last so that the knobs cover the curve running through them.
  drawKnobs(p);
}

void ODCenterBrightnessCurveView::drawKnobs(QPainter& p) {
  drawCurveKnobs(p, state_.points(), state_.selectedPointIndex(), foreground_, background_,
                 [this](CGPoint g) { return widgetPointOfGridPoint(g); });
}

void ODCenterBrightnessCurveView::mousePressEvent(QMouseEvent* e) { mouse_.press(e, height()); }
void ODCenterBrightnessCurveView::mouseMoveEvent(QMouseEvent* e) { mouse_.move(e, height()); }
void ODCenterBrightnessCurveView::mouseReleaseEvent(QMouseEvent* e) { mouse_.release(e); }

}  // namespace od
