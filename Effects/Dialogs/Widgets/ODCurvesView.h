// The tone-curve editor in Qt over its toolkit-free state: gradient bars, the channel's
// histogram, the dashed grid, the spline and its knobs painted with QPainter; mouse
// events resume the state's drag (Option is Qt's Alt modifier).
#pragma once

#include <QColor>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <vector>

#include "Effects/Dialogs/States/ODCurvesViewState.h"

class QPainter;

namespace od {

/// The curve editors' mouse: a left press, each drag step with its y delta since the
/// last event (positive downward) and Alt standing for Option, and the left release go
/// to the editor's state in view coordinates (y upward from the widget's bottom).
template <class State>
class ODCurveEditorMouse {
 public:
  explicit ODCurveEditorMouse(State& state) : state_(state) {}
  void press(QMouseEvent* e, double widgetHeight) {
    if (e->button() != Qt::LeftButton) return;
    lastY_ = e->position().y();
    state_.mouseDown(viewPoint(e, widgetHeight), e->modifiers() & Qt::AltModifier);
  }
  void move(QMouseEvent* e, double widgetHeight) {
    if (!state_.tracking()) return;
    const double deltaY = e->position().y() - lastY_;
    lastY_ = e->position().y();
    state_.mouseDragged(viewPoint(e, widgetHeight), deltaY, e->modifiers() & Qt::AltModifier);
  }
  void release(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) state_.mouseUp();
  }

 private:
  static CGPoint viewPoint(QMouseEvent* e, double h) { return {e->position().x(), h - e->position().y()}; }
  State& state_;
  double lastY_ = 0;
};

class ODCurvesView : public QWidget {
  Q_OBJECT

 public:
  /// A subclass passes its own look and where its points come from.
  explicit ODCurvesView(QWidget* parent = nullptr, ODCurvesViewLook look = {},
                        ODCurvesPointSource source = ODCurvesPointSource::curveStore);
  ODCurvesViewState& state() { return state_; }
  /// The curve's colour follows the curve index: white, red, green or blue.
  QColor foregroundColor() const;
  QColor backgroundColor() const { return Qt::black; }
  /// A widget point for a grid point.
  QPointF widgetPointOfGridPoint(CGPoint grid) const;
  QSize sizeHint() const override;
  void drawKnobs(QPainter& painter);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  /// The curve over the grid, before the knobs: its spline (a subclass adds lines of its own).
  virtual void drawCurve(QPainter& painter);

 private:
  ODCurvesViewState state_;
  ODCurveEditorMouse<ODCurvesViewState> mouse_{state_};
};

/// The curves editor of the adjustments composer: the composer's dark look (grid offset
/// 11.5, ramps 8 wide, a dark histogram area framed, a solid grid, a white curve), its
/// points fetched from and handed to its delegate, never the curve store.
class ODImageAdjustmentCurvesView : public ODCurvesView {
  Q_OBJECT

 public:
  static ODCurvesViewLook classLook();
  explicit ODImageAdjustmentCurvesView(QWidget* parent = nullptr);
};

QColor qColorOfLook(const ODLookColor& colour);

/// What the curve editors share in drawing: the curve's outline stroked, and a 9 by 9
/// knob on each point (the selected one filled with the background and framed with the
/// foreground colour, the others the other way round); toWidget maps grid points.
void strokeCurveOutline(QPainter& painter, const std::vector<CGPoint>& outline, const QColor& colour,
                        const std::function<QPointF(CGPoint)>& toWidget);
void drawCurveKnobs(QPainter& painter, const std::vector<CGPoint>& points, int selected, const QColor& foreground,
                    const QColor& background, const std::function<QPointF(CGPoint)>& toWidget);

}  // namespace od
