// The levels views in Qt: the input view (histogram, grid, black, midtone and white
// knobs) and the output view (gradient and two knobs) over their toolkit-free states.
// The widgets map Qt's top-down coordinates to the states' bottom-up ones and paint
// with QPainter; a drag is resumed at each mouse event.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include "Effects/Dialogs/States/ODLevelsViewState.h"

namespace od {

/// A knob picture of the resources ("Slider_Black" and the like among the images, the
/// drawn handles such as "hndl_drop" among the controls) at the screen's scale; a drawn
/// triangle when a picture is missing.
QImage levelsKnobImage(const char* name, double devicePixelRatio);

/// The look of an input levels view: its knob pictures, what it draws around the
/// histogram and in which colours. The defaults are the effect dialogs' look.
struct ODLevelsViewStyle {
  const char* leftKnob = "Slider_Black";
  const char* middleKnob = "Slider_Gray";
  const char* rightKnob = "Slider_White";
  ODLevelsViewLook look;
  QColor histogramBackgroundColor = QColor(211, 211, 211);
  /// The combined histogram's stroke.
  QColor histogramColor = QColor(85, 85, 85);
};

/// The look of an output levels view: its knob pictures and the gradient bar's height.
struct ODOutLevelsViewStyle {
  const char* leftKnob = "Slider_Black";
  const char* rightKnob = "Slider_White";
  double gradientSize = ODOutLevelsViewState::kGradientSize;
};

class ODLevelsView : public QWidget {
  Q_OBJECT

 public:
  explicit ODLevelsView(QWidget* parent = nullptr) : ODLevelsView(parent, ODLevelsViewStyle{}) {}
  ODLevelsView(QWidget* parent, const ODLevelsViewStyle& style);
  const ODLevelsViewStyle& style() const { return style_; }
  ODLevelsViewState& state() { return state_; }
  /// Whether the combined histogram is drawn (else red, green and blue).
  void setShowCombinedHistogram(bool on);
  /// The x in the widget of a level (a knob of value v is centred over it).
  double xOfLevel(double level) const { return state_.knobWidth() / 2 + level; }
  /// The y in the widget of the histogram's base line.
  double baseLineY() const { return height() - state_.knobHeight() - 0.5; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ODLevelsViewStyle style_;
  ODLevelsViewState state_;
  QImage black_, gray_, white_;
  bool combined_ = false;
};

class ODOutLevelsView : public QWidget {
  Q_OBJECT

 public:
  explicit ODOutLevelsView(QWidget* parent = nullptr) : ODOutLevelsView(parent, ODOutLevelsViewStyle{}) {}
  ODOutLevelsView(QWidget* parent, const ODOutLevelsViewStyle& style);
  ODOutLevelsViewState& state() { return state_; }
  const ODOutLevelsViewStyle& style() const { return style_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ODOutLevelsViewStyle style_;
  ODOutLevelsViewState state_;
  QImage black_, white_;
};

/// The adjustments composer's levels views: the drop handles, a dark histogram area
/// without grid inside a black frame, and an 8-point output bar.
class ODImageAdjustmentLevelsView : public ODLevelsView {
  Q_OBJECT

 public:
  static ODLevelsViewStyle composerStyle();
  explicit ODImageAdjustmentLevelsView(QWidget* parent = nullptr) : ODLevelsView(parent, composerStyle()) {}
};

class ODImageAdjustmentOutLevelsView : public ODOutLevelsView {
  Q_OBJECT

 public:
  static ODOutLevelsViewStyle composerStyle();
  explicit ODImageAdjustmentOutLevelsView(QWidget* parent = nullptr) : ODOutLevelsView(parent, composerStyle()) {}
};

}  // namespace od
