// Sliders that draw themselves from named pictures. A slider cell holds a look: where
// the bar, the knob and the tick marks go in the control's bounds and which pictures
// they take for the slider's state; ODDrawnSlider is the QSlider that paints with its
// cell and maps the pointer through the cell's knob geometry (Qt's own tick marks and
// groove are never drawn). A slider without a cell keeps Qt's look.
//
// - The adjustments look (ODCustomSliderCell and its colour-ramp subclasses): a bar
//   picture spanning the control less half a knob at each end, an optional frame over
//   it, tick marks standing on the bar, a circle or drop knob by state.
// - The gray look (ODGraySliderCell; ODGraySliderCCell is the adjustments cell of the
//   gray ramp) and two circular angle cells.
// - ODArrowManagedSlider takes the keyboard focus while the pointer is over it and
//   hands the arrow keys to its delegate (10 steps up and down, 1 left and right);
//   ODGraySlider adds a tracking delegate told once when a drag starts and once when it
//   ends.
#pragma once

#include <QPointer>
#include <QSlider>
#include <functional>
#include <memory>

#include "Views/Kit/Drawn/ODDrawnPainter.h"

namespace od {

/// What a cell draws from.
struct ODSliderState {
  bool enabled = true;
  /// The knob is being dragged.
  bool highlighted = false;
  int numberOfTickMarks = 0;
  ODControlSize size = ODControlSize::small;
  double value = 0, minimum = 0, maximum = 1;
  /// The value's place in the range, 0 to 1.
  double fraction() const;
};

class ODSliderCell {
 public:
  virtual ~ODSliderCell() = default;
  virtual void draw(QPainter& painter, const QRectF& bounds, const ODSliderState& state) const = 0;
  /// The width of the knob the pointer drags (0 without one).
  virtual double knobThickness(const ODSliderState& state) const = 0;
  /// The fraction of the range at the pointer (a linear slider runs from the centre of
  /// the knob at its left extreme to its centre at its right extreme).
  virtual double fractionAt(QPointF point, const QRectF& bounds, const ODSliderState& state) const;
  /// The knob rectangle the framework computes: the knob's width, the control's height,
  /// at the value's place.
  QRectF frameworkKnobRect(const QRectF& bounds, const ODSliderState& state) const;
};

// ---- The adjustments look -------------------------------------------------------------

class ODCustomSliderCell : public ODSliderCell {
 public:
  // The look; a subclass overrides what its table row names.
  virtual const ODKitImage& barImage() const;
  virtual double sideWidth() const { return 0; }
  virtual bool isDrawBarBorder() const { return false; }
  virtual const ODKitImage& barBorderImage() const;
  static const ODKitImage& barBorderAdjustImage();
  virtual double barBorderImageSideWidth() const { return 0; }
  virtual double borderWidth() const { return 0; }
  /// Where the frame picture goes for the bar rectangle.
  virtual QRectF rectForBorderImageFromBarBounds(const QRectF& bar) const { return bar; }
  static const ODKitImage& bigTickMark();
  static const ODKitImage& smallTickMark();
  /// The knob picture for the state; none in this class.
  virtual const ODKitImage& currentKnobImage(const ODSliderState& state) const;

  static const ODKitImage& normalCircleKnobImage();
  static const ODKitImage& pressedCircleKnobImage();
  static const ODKitImage& inactiveCircleKnobImage();
  static const ODKitImage& normalDropKnobImage();
  static const ODKitImage& pressedDropKnobImage();
  static const ODKitImage& inactiveDropKnobImage();
  static const ODKitImage& normalBlackDropKnobImage();
  static const ODKitImage& pressedBlackDropKnobImage();
  static const ODKitImage& inactiveBlackDropKnobImage();
  static const ODKitImage& normalGrayDropKnobImage();
  static const ODKitImage& pressedGrayDropKnobImage();
  static const ODKitImage& inactiveGrayDropKnobImage();

  double knobThickness(const ODSliderState& state) const override;
  /// The source rectangles of the bar picture's three slices.
  QRectF leftBarRect() const;
  QRectF centerBarRect() const;
  QRectF rightBarRect() const;

  /// The bar: the bounds' width less half a knob at each end, the bar picture's height
  /// centred (rounded down), expanded to whole points.
  QRectF barRect(const QRectF& bounds, const ODSliderState& state) const;
  /// The framework's knob rectangle; with tick marks level with the bar, 2 points
  /// towards the marks, as tall as the knob is wide.
  QRectF knobRect(const QRectF& bounds, const ODSliderState& state) const;
  /// The top-left corner of tick mark i of the state's marks over the bar.
  QPointF tickMarkOrigin(int index, const QRectF& bar, const ODSliderState& state) const;

  void draw(QPainter& painter, const QRectF& bounds, const ODSliderState& state) const override;
  void drawBarInside(QPainter& painter, const QRectF& bounds, const ODSliderState& state) const;
  void drawBorderInside(QPainter& painter, const QRectF& frame, double opacity) const;
  void drawTickMarksUnderBarFrame(QPainter& painter, const QRectF& bar, const ODSliderState& state) const;
  void drawKnob(QPainter& painter, const QRectF& knob, const ODSliderState& state) const;

 protected:
  /// The knob of the set for the state: disabled → inactive, dragged → pressed, else normal.
  static const ODKitImage& knobOfSet(const ODSliderState& state, const ODKitImage& normal, const ODKitImage& pressed,
                                     const ODKitImage& inactive);
};

/// The colour-ramp cells share a circle knob and the frame over the ramp.
class ODFramedRampSliderCell : public ODCustomSliderCell {
 public:
  bool isDrawBarBorder() const override { return true; }
  const ODKitImage& barBorderImage() const override { return barBorderAdjustImage(); }
  double barBorderImageSideWidth() const override { return 3; }
  double borderWidth() const override { return 1; }
  QRectF rectForBorderImageFromBarBounds(const QRectF& bar) const override;
  const ODKitImage& currentKnobImage(const ODSliderState& state) const override;
};

class ODHueSliderCell : public ODFramedRampSliderCell {
 public:
  const ODKitImage& barImage() const override;
};
class ODBrightnessSliderCell : public ODFramedRampSliderCell {
 public:
  const ODKitImage& barImage() const override;
};
class ODSaturationSliderCell : public ODFramedRampSliderCell {
 public:
  const ODKitImage& barImage() const override;
};
class ODCyanRedSliderCell : public ODFramedRampSliderCell {
 public:
  const ODKitImage& barImage() const override;
};
class ODMagentaGreenSliderCell : public ODFramedRampSliderCell {
 public:
  const ODKitImage& barImage() const override;
};
class ODYellowBlueSliderCell : public ODFramedRampSliderCell {
 public:
  const ODKitImage& barImage() const override;
};
class ODGraySliderCCell : public ODFramedRampSliderCell {
 public:
  const ODKitImage& barImage() const override;
};
class ODGrayAdjustSliderCell : public ODCustomSliderCell {
 public:
  const ODKitImage& barImage() const override;
  double sideWidth() const override { return 2; }
  const ODKitImage& currentKnobImage(const ODSliderState& state) const override;
};

// ---- The gray look --------------------------------------------------------------------

class ODGraySliderCell : public ODSliderCell {
 public:
  /// The bar's rectangle (empty at the regular size or when a bar picture is missing).
  QRectF barRect(const QRectF& bounds, const ODSliderState& state) const;
  /// The knob picture for the size, tick marks and enabled state (empty when the table
  /// has none).
  const ODKitImage& knobImage(const ODSliderState& state) const;
  QRectF knobRect(const QRectF& bounds, const ODSliderState& state) const;
  /// Where the knob picture's top-left corner goes.
  QPointF knobImageOrigin(const QRectF& knob, const ODSliderState& state) const;
  double knobThickness(const ODSliderState& state) const override;
  void draw(QPainter& painter, const QRectF& bounds, const ODSliderState& state) const override;
};

/// The angle at the value: -π/2 at the minimum, running once round to 3π/2 at the maximum.
double circularSliderAngle(double value, double minimum, double maximum);

/// The angle control of ODGrayCircularSliderC: a dial and an indicator inside its rim.
class ODGrayCircularSliderCCell : public ODSliderCell {
 public:
  /// The indicator's top-left corner for the dial drawn at the origin.
  QPointF indicatorOrigin(QPointF origin, const ODSliderState& state) const;
  void draw(QPainter& painter, const QRectF& bounds, const ODSliderState& state) const override;
  double knobThickness(const ODSliderState&) const override { return 0; }
  double fractionAt(QPointF point, const QRectF& bounds, const ODSliderState& state) const override;
};

/// The rotation dial: a circle and a dot on its rim; no disabled look.
class ODGrayCircularSliderCell : public ODSliderCell {
 public:
  QPointF dotOrigin(QPointF origin, const ODSliderState& state) const;
  void draw(QPainter& painter, const QRectF& bounds, const ODSliderState& state) const override;
  double knobThickness(const ODSliderState&) const override { return 0; }
  double fractionAt(QPointF point, const QRectF& bounds, const ODSliderState& state) const override;
};

// ---- The widgets ----------------------------------------------------------------------

class ODDrawnSlider : public QSlider {
  Q_OBJECT
 public:
  explicit ODDrawnSlider(QWidget* parent = nullptr, std::unique_ptr<ODSliderCell> cell = nullptr);
  ~ODDrawnSlider() override;
  const ODSliderCell* cell() const { return cell_.get(); }
  void setCell(std::unique_ptr<ODSliderCell> cell);
  /// The tick marks the cell draws (Qt's own are never drawn).
  int numberOfTickMarks() const { return tickMarks_; }
  void setNumberOfTickMarks(int count);
  ODControlSize controlSize() const { return size_; }
  void setControlSize(ODControlSize size);
  /// The state the cell draws now.
  ODSliderState sliderState() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void trackTo(QPointF point);
  std::unique_ptr<ODSliderCell> cell_;
  int tickMarks_ = 0;
  ODControlSize size_ = ODControlSize::small;
};

class ODArrowManagedSlider;

/// The operations an arrow delegate offers; either may be missing. The owner holds the
/// functions' captures alive: the slider drops the delegate when the owner goes.
struct ODArrowManagedSliderDelegate {
  QPointer<QObject> owner;
  std::function<void(ODArrowManagedSlider*, int steps)> sliderAskEncreaseValue;
  std::function<void(ODArrowManagedSlider*, int steps)> sliderAskDecreaseValue;
};

class ODArrowManagedSlider : public ODDrawnSlider {
  Q_OBJECT
 public:
  explicit ODArrowManagedSlider(QWidget* parent = nullptr, std::unique_ptr<ODSliderCell> cell = nullptr);
  /// Stored only when the owner differs from the current one; the two answers below
  /// are taken from it then.
  void setArrowDelegate(ODArrowManagedSliderDelegate delegate);
  QObject* arrowDelegate() const { return delegate_.owner; }
  bool isDelegateRespondsToEncrease() const { return delegateRespondsToEncrease_; }
  bool isDelegateRespondsToDecrease() const { return delegateRespondsToDecrease_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ODArrowManagedSliderDelegate delegate_;
  bool delegateRespondsToEncrease_ = false;
  bool delegateRespondsToDecrease_ = false;
};

/// Told when a drag of an ODGraySlider starts and ends; a delegate has both or neither.
struct ODGraySliderDelegate {
  QPointer<QObject> owner;
  std::function<void(class ODGraySlider*)> sliderWillStartTracking;
  std::function<void(class ODGraySlider*)> sliderDidFinishTracking;
};

class ODGraySlider : public ODArrowManagedSlider {
  Q_OBJECT
 public:
  explicit ODGraySlider(QWidget* parent = nullptr);
  void setDelegate(ODGraySliderDelegate delegate);
  QObject* delegate() const { return delegate_.owner; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ODGraySliderDelegate delegate_;
  bool tracking_ = false;
};

/// The gray-ramp slider of the collage and toolbox panels.
class ODGraySliderC : public ODDrawnSlider {
  Q_OBJECT
 public:
  explicit ODGraySliderC(QWidget* parent = nullptr);
  QSize sizeHint() const override;
};

class ODGrayCircularSliderC : public ODDrawnSlider {
  Q_OBJECT
 public:
  explicit ODGrayCircularSliderC(QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(24, 24); }
};

}  // namespace od
