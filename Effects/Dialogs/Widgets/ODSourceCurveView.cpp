/*
 * Plots the stored brightness curve in an editable view and a read-only one, both scaling it with
 * brightnessCurveResultPoints. An edit in the source view ends in didUpdate, which stores the
 * points, rebuilds the result points and calls curveViewDidUpdate. The read-only view takes its
 * points from the store, not from the source view. After a commit its owner therefore has to call
 * checkoutPoints on it, or it keeps plotting the old curve.
 */
#include "Effects/Dialogs/Widgets/ODSourceCurveView.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "Effects/Dialogs/States/CurveSpline.h"
#include "Effects/Dialogs/States/ODCurveDialogRules.h"
#include "Effects/ODCurvesBridge.h"

namespace od {
namespace {

// The brightness curve as the editor works on it: sorted, repeated x merged (a damaged
// store or file must not reach the spline unsorted).
std::vector<CGPoint> storedBrightnessCurve() { return sortedCurvePoints(ODCurvesBridge::brightnessCurvePointsList()); }

// At most 100 points are kept: of 120, the first 100 are written and the rest dropped. The count
// is set before the points.
void storeBrightnessCurve(const std::vector<CGPoint>& points) {
  const std::size_t n = std::min<std::size_t>(points.size(), 100);
  ODCurvesBridge::setPointsCountOfBrightnessCurveToValue(SInt32(n));
  for (std::size_t i = 0; i < n; ++i) ODCurvesBridge::setPointOfBrightnessCurveWithIndexToValue(int(i), points[i]);
}

// The spline through the points as the curve editors draw it.
std::vector<CGPoint> splineOutline(const std::vector<CGPoint>& points) {
  // A temporary state does the calculation, so the points and selection of the view being drawn
  // stay untouched.
  ODCurvesViewState plot({}, ODCurvesPointSource::delegate);
  plot.setPoints(points);
  return plot.splinePath();
}

}  // namespace

ODSourceCurveView::ODSourceCurveView(QWidget* parent, ODCurvesViewLook look, ODSourceCurveLook extra)
    : ODCurvesView(parent, look, ODCurvesPointSource::delegate), extra_(std::move(extra)) {
  state().updatePoints = [this] { state().setPoints(storedBrightnessCurve()); };
  // Every commit of the editor (mouse-up, reset, revert) lands here: stored, then told.
  state().didUpdate = [this] {
    // Skipped during submitChanges, where storing could overwrite a freshly loaded curve with the
    // points still held here.
    if (!committing_) storeBrightnessCurve(state().points());
    updateResultPoints();
    if (curveViewDidUpdate) curveViewDidUpdate();
  };
  // Runs after the callbacks are set, because updatePoints is what brings in the stored curve. The
  // result points are then built from it.
  checkoutPoints();
  updateResultPoints();
}

void ODSourceCurveView::setBrightness(std::int64_t brightness) {
  if (brightness == brightness_) return;
  brightness_ = brightness;
  updateResultPoints();
}

void ODSourceCurveView::setDrawResultSpline(bool on) {
  if (on == drawResultSpline_) return;
  drawResultSpline_ = on;
  update();
}

void ODSourceCurveView::checkoutPoints() {
  state().checkoutPoints();
  update();
}

void ODSourceCurveView::commitPoints() { state().commitPoints(); }

void ODSourceCurveView::submitChanges() {
  // The store already holds the points (a load put them there): only the delegate is told.
  committing_ = true;
  // The flag covers only this call, so it relies on didUpdate being called before submitChanges
  // returns.
  state().submitChanges();
  committing_ = false;
}

void ODSourceCurveView::reset() {
  state().setPoints(defaultBrightnessCurvePoints());
  // The selection moves to a point of the new curve, as the old one may refer to a point that is
  // gone.
  state().selectPoint(defaultBrightnessCurvePoints().front());
  commitPoints();
  update();
}

void ODSourceCurveView::revert() {
  state().revert();
  update();
}

void ODSourceCurveView::updateResultPoints() {
  // Depends on both the points and the strength, so a change of either has to come through here.
  resultPoints_ = brightnessCurveResultPoints(state().points(), brightness_);
  update();
}

void ODSourceCurveView::drawCurve(QPainter& p) {
  const auto toWidget = [this](CGPoint g) { return widgetPointOfGridPoint(g); };
  QPen diagonal(qColorOfLook(extra_.diagonalLineColor), 1);
  // Dash lengths count in pen widths; with a width of 1, {2, 2} means two units drawn and two left
  // out.
  if (!extra_.solidDiagonalLine) diagonal.setDashPattern(QList<qreal>(extra_.diagonalLineDashPattern.begin(),
                                                                      extra_.diagonalLineDashPattern.end()));
  p.setPen(diagonal);
  p.drawLine(toWidget({0, 0}), toWidget({255, 255}));
  // The order sets the layers: the diagonal below, the editor's curve over it and the result
  // spline on top.
  ODCurvesView::drawCurve(p);
  if (drawResultSpline_)
    strokeCurveOutline(p, splineOutline(resultPoints_), qColorOfLook(extra_.resultSplineColor), toWidget);
}

ODResultCurveView::ODResultCurveView(QWidget* parent) : QWidget(parent) {
  // The size is fixed because paintEvent uses constant coordinates, reaching up to 284 of the 290.
  setFixedSize(sizeHint());
  checkoutPoints();
}

void ODResultCurveView::setBrightness(std::int64_t brightness) {
  if (brightness == brightness_) return;
  brightness_ = brightness;
  checkoutPoints();
}

void ODResultCurveView::checkoutPoints() {
  points_ = brightnessCurveResultPoints(storedBrightnessCurve(), brightness_);
  update();
}

void ODResultCurveView::setForegroundColor(const QColor& colour) {
  if (colour == foreground_) return;
  foreground_ = colour;
  update();
}

void ODResultCurveView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double H = height();
  const auto at = [H](double x, double y) { return QPointF(x, H - y); };  // y upward
  // A black foreground would turn both bars solid black, so they run to white instead.
  const QColor end = foreground_ == Qt::black ? Qt::white : foreground_;
  QLinearGradient across(at(28, 0), at(283, 0));
  across.setColorAt(0, Qt::black);
  across.setColorAt(1, end);
  // QRectF takes the top left and bottom right corners, so with y upward the first point has the
  // larger y.
  p.fillRect(QRectF(at(28, 17), at(283, 0)), across);
  QLinearGradient up(at(0, 28), at(0, 283));
  up.setColorAt(0, Qt::black);
  up.setColorAt(1, end);
  p.fillRect(QRectF(at(0, 283), at(17, 28)), up);
  QPen grid(Qt::black, 1);
  grid.setDashPattern({2, 2});
  p.setPen(grid);
  // From 27.5 to 283.5 in steps of 32 makes nine lines each way. The halves centre a one-pixel
  // line on a pixel, and these values are exact in a double, so the last line is reached.
  for (double v = 27.5; v <= 283.5; v += 32) {
    p.drawLine(at(v, 27.5), at(v, 283.5));
    p.drawLine(at(27.5, v), at(283.5, v));
  }
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(QRectF(at(27, 17), at(284, 0)));
  p.drawRect(QRectF(at(0, 284), at(17, 27)));
  // Curve values sit one unit apart from the grid's corner: 0 falls on 27.5 and 255 on 282.5, one
  // unit short of the last grid line.
  const auto toWidget = [&at](CGPoint g) { return at(27.5 + g.x, 27.5 + g.y); };
  p.setPen(QPen(Qt::gray, 1));
  p.drawLine(toWidget({0, 0}), toWidget({255, 255}));
  strokeCurveOutline(p, splineOutline(points_), Qt::black, toWidget);
}

}  // namespace od
