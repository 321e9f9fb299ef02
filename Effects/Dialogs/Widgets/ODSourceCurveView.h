// The two views of brightness with curve: the editable source curve (the curves editor
// with one curve, the brightness curve of the curve store) and the read-only plot of the
// curve as the strength scales it.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "Effects/Dialogs/Widgets/ODCurvesView.h"

namespace od {

/// The look a source curve view adds to the curves editor's (a subclass passes its own).
struct ODSourceCurveLook {
  ODLookColor resultSplineColor{0.5, 0.5, 0.5};
  ODLookColor diagonalLineColor{0.5, 0.5, 0.5};
  bool solidDiagonalLine = true;
  std::vector<double> diagonalLineDashPattern{2, 2};
};

class ODSourceCurveView : public ODCurvesView {
  Q_OBJECT

 public:
  explicit ODSourceCurveView(QWidget* parent = nullptr, ODCurvesViewLook look = {}, ODSourceCurveLook extra = {});
  std::vector<CGPoint> points() { return state().points(); }
  const std::vector<CGPoint>& resultPoints() const { return resultPoints_; }
  std::int64_t brightness() const { return brightness_; }
  /// A different strength rebuilds the result points.
  void setBrightness(std::int64_t brightness);
  bool drawResultSpline() const { return drawResultSpline_; }
  void setDrawResultSpline(bool on);

  /// The brightness curve of the store (the first time also the curve revert returns to).
  void checkoutPoints();
  /// The points into the store, then the delegate is told.
  void commitPoints();
  void submitChanges();
  /// The five points of a fresh brightness curve, committed.
  void reset();
  /// The curve as it was when the view first read it, committed.
  void revert();
  void updateResultPoints();
  /// Told after each commit (the curve view delegate's curveViewDidUpdate).
  std::function<void()> curveViewDidUpdate;

 protected:
  void drawCurve(QPainter& painter) override;

 private:
  ODSourceCurveLook extra_;
  std::vector<CGPoint> resultPoints_;
  std::int64_t brightness_ = 0;
  bool drawResultSpline_ = false;
  bool committing_ = false;
};

class ODResultCurveView : public QWidget {
  Q_OBJECT

 public:
  explicit ODResultCurveView(QWidget* parent = nullptr);
  std::int64_t brightness() const { return brightness_; }
  /// A different strength plots the curve anew.
  void setBrightness(std::int64_t brightness);
  /// The result points from the brightness curve of the store.
  void checkoutPoints();
  const std::vector<CGPoint>& points() const { return points_; }
  QColor foregroundColor() const { return foreground_; }
  void setForegroundColor(const QColor& colour);
  QSize sizeHint() const override { return QSize(290, 290); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<CGPoint> points_;
  std::int64_t brightness_ = 0;
  QColor foreground_ = Qt::white;
};

}  // namespace od
