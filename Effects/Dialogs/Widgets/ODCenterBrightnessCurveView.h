// The centre brightness curve editor in Qt over its toolkit-free state: the dashed grid,
// the curve and its knobs painted with QPainter (no histogram, no gradient bars); mouse
// events resume the state's drag, which writes the single curve back after every event
// (Option is Qt's Alt modifier).
#pragma once

#include <QColor>
#include <QWidget>

#include "Effects/Dialogs/States/ODHistogramsViewState.h"
#include "Effects/Dialogs/Widgets/ODCurvesView.h"

namespace od {

class ODCenterBrightnessCurveView : public QWidget {
  Q_OBJECT

 public:
  explicit ODCenterBrightnessCurveView(QWidget* parent = nullptr);
  ODCenterBrightnessCurveViewState& state() { return state_; }

  /// Knob colours: white and black until set; a change redisplays.
  QColor foregroundColor() const { return foreground_; }
  void setForegroundColor(const QColor& colour);
  QColor backgroundColor() const { return background_; }
  void setBackgroundColor(const QColor& colour);

  /// A widget point for a grid point (the grid's origin 4.5 in from the bottom left).
  QPointF widgetPointOfGridPoint(CGPoint grid) const;
  QSize sizeHint() const override { return QSize(265, 265); }
  void drawKnobs(QPainter& painter);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ODCenterBrightnessCurveViewState state_;
  ODCurveEditorMouse<ODCenterBrightnessCurveViewState> mouse_{state_};
  QColor foreground_ = Qt::white;
  QColor background_ = Qt::black;
};

}  // namespace od
