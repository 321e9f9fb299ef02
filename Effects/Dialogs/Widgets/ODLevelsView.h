// The levels views in Qt: the input view (histogram, grid, black, midtone and white
// knobs) and the output view (gradient and two knobs) over their toolkit-free states.
// The widgets map Qt's top-down coordinates to the states' bottom-up ones and paint
// with QPainter; a drag is resumed at each mouse event.
#pragma once

#include <QImage>
#include <QWidget>

#include "Effects/Dialogs/States/ODLevelsViewState.h"

namespace od {

/// The knob pictures "Slider_Black", "Slider_Gray", "Slider_White" of the resources,
/// at the screen's scale; a drawn triangle when a picture is missing.
QImage levelsKnobImage(const char* name, double devicePixelRatio);

class ODLevelsView : public QWidget {
  Q_OBJECT

 public:
  explicit ODLevelsView(QWidget* parent = nullptr);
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
  ODLevelsViewState state_;
  QImage black_, gray_, white_;
  bool combined_ = false;
};

class ODOutLevelsView : public QWidget {
  Q_OBJECT

 public:
  explicit ODOutLevelsView(QWidget* parent = nullptr);
  ODOutLevelsViewState& state() { return state_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ODOutLevelsViewState state_;
  QImage black_, white_;
};

}  // namespace od
