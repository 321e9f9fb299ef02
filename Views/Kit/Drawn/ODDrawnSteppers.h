// Steppers of the gray looks: an up and a down arrow drawn from named pictures, the
// picture of the arrow being pressed shown while the mouse is down. A stepper cell only
// decides, when a press starts, which arrow it is on and draws accordingly; ODStepper is
// the widget that changes its value by its increment for each press (repeating while
// held) and paints with its cell.
//
// The cells lay their parts out with y growing upward from the bottom edge, the way the
// looks' pictures were measured; the rectangles they answer are in Qt's coordinates.
#pragma once

#include <QMargins>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "Views/Kit/Drawn/ODDrawnPainter.h"

namespace od {

struct ODStepperState {
  bool enabled = true;
  /// The mouse is down on the stepper.
  bool highlighted = false;
  ODControlSize size = ODControlSize::small;
};

class ODStepperCell {
 public:
  virtual ~ODStepperCell() = default;
  bool topArrowPressed() const { return topArrowPressed_; }
  void setTopArrowPressed(bool pressed) { topArrowPressed_ = pressed; }
  /// Where the pictures go in the frame (the whole frame unless a look says otherwise).
  virtual QRectF drawingRect(const QRectF& frame, ODControlSize size) const;
  virtual void draw(QPainter& painter, const QRectF& frame, const ODStepperState& state) const = 0;
  /// Decides which arrow a press at the point of the bounds is on (kept in
  /// topArrowPressed until the next press).
  virtual void startTracking(QPointF point, const QRectF& bounds, ODControlSize size) = 0;

 private:
  bool topArrowPressed_ = false;
};

/// Separate top and bottom pictures at small and mini size; other sizes draw nothing.
class ODGrayStepperCell : public ODStepperCell {
 public:
  QRectF drawingRect(const QRectF& frame, ODControlSize size) const override;
  QRectF topButtonRect(const QRectF& frame, ODControlSize size) const;
  QRectF bottomButtonRect(const QRectF& frame, ODControlSize size) const;
  /// The names of the bottom and top pictures for the state (empty at other sizes).
  std::pair<std::string, std::string> imageNames(const ODStepperState& state) const;
  void draw(QPainter& painter, const QRectF& frame, const ODStepperState& state) const override;
  void startTracking(QPointF point, const QRectF& bounds, ODControlSize size) override;
};

/// One picture per state for the whole stepper, inset by 2 on every side; disabled looks
/// like enabled at rest.
class ODBrightGrayStepperCell : public ODStepperCell {
 public:
  QRectF drawingRect(const QRectF& frame, ODControlSize size) const override;
  std::string imageName(const ODStepperState& state) const;
  void draw(QPainter& painter, const QRectF& frame, const ODStepperState& state) const override;
  void startTracking(QPointF point, const QRectF& bounds, ODControlSize size) override;
};

/// One picture per state stretched over the whole frame, with a disabled look.
class ODGrayStepperCCell : public ODStepperCell {
 public:
  std::string imageName(const ODStepperState& state) const;
  void draw(QPainter& painter, const QRectF& frame, const ODStepperState& state) const override;
  void startTracking(QPointF point, const QRectF& bounds, ODControlSize size) override;
};

class ODStepper : public QWidget {
  Q_OBJECT
 public:
  explicit ODStepper(std::unique_ptr<ODStepperCell> cell, QWidget* parent = nullptr);
  ~ODStepper() override;
  ODStepperCell* cell() const { return cell_.get(); }
  double value() const { return value_; }
  void setValue(double value);
  void setRange(double minimum, double maximum);
  double minimum() const { return minimum_; }
  double maximum() const { return maximum_; }
  void setIncrement(double increment) { increment_ = increment; }
  /// Past an end the value goes round to the other end instead of stopping.
  void setValueWraps(bool wraps) { wraps_ = wraps; }
  void setControlSize(ODControlSize size);
  ODStepperState stepperState() const;
  QSize sizeHint() const override;

 signals:
  /// A press changed the value.
  void valueChanged(double value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void step();

  std::unique_ptr<ODStepperCell> cell_;
  double value_ = 0, minimum_ = 0, maximum_ = 59, increment_ = 1;
  bool wraps_ = false;
  bool pressed_ = false, inside_ = false;
  ODControlSize size_ = ODControlSize::small;
  QTimer repeat_;
};

/// 13 × 24 points with its cell ODGrayStepperCCell; its visible part is inset by the
/// alignment insets.
class ODGrayStepperC : public ODStepper {
 public:
  explicit ODGrayStepperC(QWidget* parent = nullptr);
  static QMargins alignmentRectInsets() { return QMargins(2, 2, 2, 3); }
};

}  // namespace od
