// The levels control of scientific images without a toolkit: a histogram over a grid in
// a 450 × 200 point plot, and two knobs (black and white) that choose a low and a high
// level inside the minimum-to-maximum range of the data. The levels and the knobs'
// x positions are two faces of one value (position = (value − min) / (max − min) × 449);
// a knob is dragged only from a press in the 10-point strip at the plot's bottom.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace od {

/// One knob: its x position in points and the 11 points it answers to from there.
class ODFITSLevelsKnob {
 public:
  double position() const { return position_; }
  void setPosition(double position) { position_ = position; }
  bool hitTest(double x) const { return x >= position_ && x <= position_ + 11; }

 private:
  double position_ = 0;
};

class ODFITSLevelsViewState {
 public:
  static constexpr double kPlotWidth = 450, kPlotHeight = 200;
  /// Where the plot stands in the view (points, y upward).
  static constexpr double kPlotX = 5.5, kPlotY = 10.5;

  /// Told after a level changed, with "lowPosition" or "highPosition", and whenever the
  /// view must be drawn again, with "display".
  std::function<void(const std::string&)> changed;

  /// The histogram's counts, copied; negative counts read as 0.
  void setValues(const std::int64_t* values, std::size_t count);
  const std::vector<std::int64_t>& values() const { return values_; }
  std::size_t valuesCount() const { return values_.size(); }

  double min() const { return min_; }
  double max() const { return max_; }
  void setMin(double v) { min_ = v; }
  void setMax(double v) { max_ = v; }
  double low() const { return low_; }
  double high() const { return high_; }
  /// The level held inside min to max.
  void setLow(double value);
  void setHigh(double value);
  double lowPosition() const;
  double highPosition() const;
  void setLowPosition(double position);
  void setHighPosition(double position);

  /// The knobs (0 black for the low level, 1 white for the high one), following the levels.
  ODFITSLevelsKnob knob(int which) const;
  /// A press at (x, y) in plot coordinates: with y at most 10, the first knob that takes
  /// x is selected; answers it.
  std::optional<int> selectKnobWithLocation(double x, double y);
  /// A drag to x moves the selected knob (truncated, held to 0 … 449) and its level.
  void dragTo(double x);
  void release() { selected_.reset(); }
  std::optional<int> selectedKnob() const { return selected_; }

  /// The histogram's vertical line at each whole x from 0 to 449: values[floor(count × x
  /// / 450)] × 200 / the largest value (all 0 without a positive count).
  std::vector<double> histogramLineHeights() const;
  /// The grid's vertical lines (every 56.25 points from 0 to 450) and horizontal ones
  /// (every 25 points from 0 to 200).
  static std::vector<double> gridVerticals();
  static std::vector<double> gridHorizontals();

 private:
  void tell(const char* what) const {
    if (changed) changed(what);
  }

  std::vector<std::int64_t> values_;
  double min_ = 0, max_ = 0, low_ = 0, high_ = 0;
  std::optional<int> selected_;
  double offset_ = 0;
};

}  // namespace od
