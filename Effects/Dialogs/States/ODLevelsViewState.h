// The rules of the levels views without a toolkit: the input view (histogram, black
// point, midtone and white point knobs) and the output view (output black and white
// knobs). Knob values are positions on the 0..255 scale in view points from the view's
// left edge; a knob of value v covers x = v .. v + knob width at the bottom of the view.
// The setters clamp and keep the midtone's relative place; `changed` is told after every
// change of a value (the dialog observes it, the knobs follow it).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "Effects/Dialogs/States/ODCurvesViewState.h"

namespace od {

/// One knob: its value and the width of its picture (the hit width).
struct ODLevelsKnob {
  double value = 0;
  double width = 0;
  bool hitTest(double x) const { return value <= x && x <= value + width; }
};

/// The overridable look of the input levels view.
struct ODLevelsViewLook {
  bool eraseHistogramBackground = false;
  bool drawGrid = true;
  bool drawFrame = false;
};

class ODLevelsViewState {
 public:
  using Histogram = std::array<std::int32_t, 256>;
  enum Knob { kNone = -1, kMiddle = 0, kLeft = 1, kRight = 2 };

  /// Knob size from the knob pictures (all three the same size).
  ODLevelsViewState(double knobWidth, double knobHeight, ODLevelsViewLook look = {});

  double low() const { return low_; }
  double medium() const { return medium_; }
  double high() const { return high_; }
  void setLow(double x);
  void setMedium(double m);
  void setHigh(double x);
  /// The knobs in array order: middle, left, right; their values follow the properties.
  std::array<ODLevelsKnob, 3> knobs() const;
  double knobWidth() const { return knobWidth_; }
  double knobHeight() const { return knobHeight_; }
  const ODLevelsViewLook& look() const { return look_; }

  /// Fills the combined, red, green and blue counts.
  std::function<void(Histogram&, Histogram&, Histogram&, Histogram&)> histogramSource;
  std::function<void()> changed;

  void updateValues();
  const Histogram& values() const { return values_; }
  /// Drops and rebuilds the four histogram paths (combined, red, green, blue).
  void updateHistograms();
  /// Vertical bars (j, 0) .. (j, h / scale), scale = min(sum of bins 1..255 / 40, max) / 128;
  /// none when the scale is 0.
  static std::vector<ODLine> calculatePathForValues(const Histogram& h);
  const std::array<std::vector<ODLine>, 4>& histograms();
  /// Lines every 32 levels across, every 16 points up to 128.
  static std::vector<ODLine> gridPath();

  /// The knob under a point (y up from the view's bottom): none above the knob strip,
  /// else the first in array order whose hit range holds x.
  Knob selectKnobWithLocation(CGPoint p) const;
  /// A press: picks the knob and keeps the ratio for the drag; false with no knob.
  bool mouseDown(CGPoint p);
  /// The knob's value becomes x + offset, truncated and clamped to 0..255.
  void mouseDragged(double x);
  void mouseUp();
  Knob selectedKnob() const { return selected_; }

 private:
  void takeRatio();
  void setMediumQuiet(double m);
  void notify() const {
    if (changed) changed();
  }

  double knobWidth_, knobHeight_;
  ODLevelsViewLook look_;
  double low_ = 0, medium_ = 128, high_ = 255;
  double ratio_ = (255.0 - 128.0) / 255.0;
  double offset_ = 0;
  Knob selected_ = kNone;
  Histogram values_{}, red_{}, green_{}, blue_{};
  bool havePaths_ = false;
  std::array<std::vector<ODLine>, 4> paths_;
};

class ODOutLevelsViewState {
 public:
  enum Knob { kNone = -1, kLeft = 0, kRight = 1 };
  static constexpr double kGradientSize = 19;

  ODOutLevelsViewState(double knobWidth, double knobHeight);
  double outlow() const { return outlow_; }
  double outhigh() const { return outhigh_; }
  void setOutlow(double x);
  void setOuthigh(double x);
  std::array<ODLevelsKnob, 2> knobs() const;
  double knobWidth() const { return knobWidth_; }
  double knobHeight() const { return knobHeight_; }
  std::function<void()> changed;

  Knob selectKnobWithLocation(CGPoint p) const;
  bool mouseDown(CGPoint p);
  /// The knob's value becomes x + offset as it is (the setters clamp).
  void mouseDragged(double x);
  void mouseUp() { selected_ = kNone; }
  Knob selectedKnob() const { return selected_; }

 private:
  void notify() const {
    if (changed) changed();
  }
  double knobWidth_, knobHeight_;
  double outlow_ = 0, outhigh_ = 255;
  double offset_ = 0;
  Knob selected_ = kNone;
};

}  // namespace od
