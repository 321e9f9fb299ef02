/*
 * Paints the tone-curve editor from its state object and hands that state the mouse events. The
 * state asks for a repaint through needsDisplay, and paintEvent then draws from back to front:
 * ramps, histogram background and outline, grid, frames, spline and knobs. The state counts y
 * upward and Qt downward, so each point is flipped against the widget's height on its way to the
 * painter. The two free drawing functions take that mapping as an argument, so other curve editors
 * can use them with their own geometry.
 */
#include "Effects/Dialogs/Widgets/ODCurvesView.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace od {

QColor qColorOfLook(const ODLookColor& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)); }

ODCurvesViewLook ODImageAdjustmentCurvesView::classLook() {
  ODCurvesViewLook look;
  look.gridOffset = 11.5;
  look.gradientFieldSize = 8;
  look.eraseHistogramArea = true;
  look.frameHistogramArea = true;
  // Components run from 0 to 1: 0.18 comes out as grey 46 of 255, and the grid's 0.25 as 64.
  look.histogramAreaBackgroundColor = {0.18, 0.18, 0.18};
  look.histogramGridColor = {0.25, 0.25, 0.25};
  look.splineColor = {1, 1, 1};
  look.solidGrid = true;
  return look;
}

ODImageAdjustmentCurvesView::ODImageAdjustmentCurvesView(QWidget* parent)
    : ODCurvesView(parent, classLook(), ODCurvesPointSource::delegate) {}

ODCurvesView::ODCurvesView(QWidget* parent, ODCurvesViewLook look, ODCurvesPointSource source)
    : QWidget(parent), state_(look, source) {
  // The callback holds this, which is sound because the state is a member and goes when the view
  // does.
  state_.needsDisplay = [this] { update(); };
  // Inside the constructor this calls ODCurvesView's own sizeHint(), even when a subclass
  // overrides it.
  setFixedSize(sizeHint());
}

// The offset, 256 grid units and a margin of 6, cut to whole pixels: an offset of 11.5 gives
// 273.5, so 273 a side.
QSize ODCurvesView::sizeHint() const {
  const int side = int(state_.look().gridOffset + 256 + 6);
  return QSize(side, side);
}

QColor ODCurvesView::foregroundColor() const {
  // The cast is there because this method is const while the state is asked through a non-const
  // object. Index 0 and any unknown index fall to white.
  switch (const_cast<ODCurvesView*>(this)->state_.currentCurveIndex()) {
    case 1: return Qt::red;
    case 2: return QColor(0, 255, 0);
    case 3: return Qt::blue;
    default: return Qt::white;
  }
}

// With an offset of 11.5 and a height of 273, grid point (0, 0) lands on (11.5, 261.5) and (255,
// 255) on (266.5, 6.5).
QPointF ODCurvesView::widgetPointOfGridPoint(CGPoint g) const {
  const double o = state_.look().gridOffset;
  return QPointF(o + g.x, height() - (o + g.y));
}

void ODCurvesView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ODCurvesViewLook& look = state_.look();
  const double o = look.gridOffset, g = look.gradientFieldSize, H = height();
  auto at = [&](double x, double y) { return QPointF(x, H - y); };  // view (y up) to widget
  const QColor fg = foregroundColor();
  const QColor end = fg == Qt::black ? Qt::white : fg;
  QLinearGradient across(at(o + 0.5, 0), at(o + 255.5, 0));
  across.setColorAt(0, Qt::black);
  across.setColorAt(1, end);
  // The corner with the larger y comes first, since after the flip it is the top left one that
  // QRectF expects.
  p.fillRect(QRectF(at(o + 0.5, g), at(o + 255.5, 0)), across);
  QLinearGradient up(at(0, o + 0.5), at(0, o + 255.5));
  up.setColorAt(0, Qt::black);
  up.setColorAt(1, end);
  p.fillRect(QRectF(at(0, o + 255.5), at(g, o + 0.5)), up);
  if (look.eraseHistogramArea)
    p.fillRect(QRectF(at(o + 0.5, o + 255.5), at(o + 255.5, o + 0.5)), qColorOfLook(look.histogramAreaBackgroundColor));

  // The histogram outline and the grid lines are already in view coordinates, offset included, so
  // they go through at(); sending them through widgetPointOfGridPoint would add the offset twice.
  const std::vector<CGPoint>& outline = state_.histograms()[std::size_t(state_.currentCurveIndex())];
  if (!outline.empty()) {
    QPainterPath path;
    path.moveTo(at(outline[0].x, outline[0].y));
    for (std::size_t i = 1; i < outline.size(); ++i) path.lineTo(at(outline[i].x, outline[i].y));
    path.closeSubpath();
    QColor fill = fg == Qt::white ? QColor(128, 128, 128) : fg;
    fill.setAlphaF(fg == Qt::white ? 0.75 : 0.5);
    p.fillPath(path, fill);
  }
  QPen grid(qColorOfLook(look.histogramGridColor), 1);
  if (!look.solidGrid) grid.setDashPattern({2, 2});
  p.setPen(grid);
  for (const ODLine& l : state_.gridPath()) p.drawLine(at(l.from.x, l.from.y), at(l.to.x, l.to.y));
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(at(o - 0.5, g), at(o + 256.5, 0)));
  p.drawRect(QRectF(at(0, o + 256.5), at(g, o - 0.5)));
  if (look.frameHistogramArea) p.drawRect(QRectF(at(o - 0.5, o + 256.5), at(o + 256.5, o - 0.5)));

  // The spline and the knobs, in grid coordinates.
  drawCurve(p);
  // Knobs come last, so that the spline doesn't run across them.
  drawKnobs(p);
}

void ODCurvesView::drawCurve(QPainter& p) {
  strokeCurveOutline(p, state_.splinePath(), qColorOfLook(state_.look().splineColor),
                     [this](CGPoint g) { return widgetPointOfGridPoint(g); });
}

void ODCurvesView::drawKnobs(QPainter& p) {
  drawCurveKnobs(p, state_.points(), state_.selectedPointIndex(), foregroundColor(), backgroundColor(),
                 [this](CGPoint g) { return widgetPointOfGridPoint(g); });
}

void strokeCurveOutline(QPainter& p, const std::vector<CGPoint>& outline, const QColor& colour,
                        const std::function<QPointF(CGPoint)>& toWidget) {
  if (outline.size() < 2) return;
  QPainterPath path;
  path.moveTo(toWidget(outline[0]));
  for (std::size_t i = 1; i < outline.size(); ++i) path.lineTo(toWidget(outline[i]));
  p.strokePath(path, QPen(colour, 1));
}

void drawCurveKnobs(QPainter& p, const std::vector<CGPoint>& points, int selected, const QColor& foreground,
                    const QColor& background, const std::function<QPointF(CGPoint)>& toWidget) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    const QPointF c = toWidget(points[i]);
    // A selected index outside the list, such as -1, matches no knob, and all are drawn
    // unselected.
    const bool isSelected = int(i) == selected;
    p.setPen(isSelected ? foreground : background);
    p.setBrush(isSelected ? background : foreground);
    p.drawRect(QRectF(c.x() - 4.5, c.y() - 4.5, 9, 9));
  }
}

// The height is passed with each event because the helper needs it to turn Qt's downward y into
// the state's upward one.
void ODCurvesView::mousePressEvent(QMouseEvent* e) { mouse_.press(e, height()); }
void ODCurvesView::mouseMoveEvent(QMouseEvent* e) { mouse_.move(e, height()); }
void ODCurvesView::mouseReleaseEvent(QMouseEvent* e) { mouse_.release(e); }

}  // namespace od
