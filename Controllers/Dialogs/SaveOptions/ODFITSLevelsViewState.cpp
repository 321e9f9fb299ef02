/*
 * Keeps the two chosen levels, turns them into knob positions and back, and scales the histogram
 * for drawing. Only the levels are stored; positions are worked out from them on demand, so the
 * two cannot drift apart. A drag runs from selectKnobWithLocation through dragTo to setLow or
 * setHigh, which hold the value and tell the listener. The range has to be set before the levels,
 * as each level is held to the range of that moment.
 */
#include "Controllers/Dialogs/SaveOptions/ODFITSLevelsViewState.h"

#include <algorithm>
#include <cmath>

#include "Controllers/Dialogs/SaveOptions/ODImportDialogRules.h"

namespace od {

// A null pointer with a count gives that many zeros.
void ODFITSLevelsViewState::setValues(const std::int64_t* values, std::size_t count) {
  values_.assign(count, 0);
  for (std::size_t i = 0; values && i < count; ++i) values_[i] = std::max<std::int64_t>(0, values[i]);
  tell("display");
}

void ODFITSLevelsViewState::setLow(double value) {
  // Any value that is not finite becomes the minimum, +infinity included; setHigh turns to the
  // maximum instead.
  low_ = levelsHeldValue(std::isfinite(value) ? value : min_, min_, max_);
  tell("lowPosition");
  tell("display");
}

void ODFITSLevelsViewState::setHigh(double value) {
  high_ = levelsHeldValue(std::isfinite(value) ? value : max_, min_, max_);
  tell("highPosition");
  tell("display");
}

double ODFITSLevelsViewState::lowPosition() const { return levelsPositionOfValue(low_, min_, max_); }
double ODFITSLevelsViewState::highPosition() const { return levelsPositionOfValue(high_, min_, max_); }
void ODFITSLevelsViewState::setLowPosition(double position) { setLow(levelsValueOfPosition(position, min_, max_)); }
void ODFITSLevelsViewState::setHighPosition(double position) { setHigh(levelsValueOfPosition(position, min_, max_)); }

// Answers a copy made for the call, so moving it changes no level. Any index but 0 means the high
// knob.
ODFITSLevelsKnob ODFITSLevelsViewState::knob(int which) const {
  ODFITSLevelsKnob k;
  k.setPosition(which == 0 ? lowPosition() : highPosition());
  return k;
}

std::optional<int> ODFITSLevelsViewState::selectKnobWithLocation(double x, double y) {
  // A press that misses both knobs also drops the earlier selection.
  selected_ = levelsKnobAt(x, y, lowPosition(), highPosition());
  // Keeps the knob from jumping to the pointer: knob at 300, press at 304, offset −4.
  if (selected_) offset_ = knob(*selected_).position() - x;
  return selected_;
}

void ODFITSLevelsViewState::dragTo(double x) {
  if (!selected_) return;
  const double position = levelsKnobPosition(x, offset_);
  if (*selected_ == 0)
    setLowPosition(position);
  else
    setHighPosition(position);
}

std::vector<double> ODFITSLevelsViewState::histogramLineHeights() const {
  std::vector<double> heights(std::size_t(kPlotWidth), 0.0);
  if (values_.empty()) return heights;
  const std::int64_t largest = *std::max_element(values_.begin(), values_.end());
  if (largest <= 0) return heights;
  const double count = double(values_.size());
  for (std::size_t x = 0; x < heights.size(); ++x) {
    // With more counts than points some get no line: of 900 counts, x = 1 takes index 2, yet index
    // 1 can still be the largest that sets the scale.
    const std::size_t i = std::min(values_.size() - 1, std::size_t(std::floor(count * double(x) / kPlotWidth)));
    heights[x] = double(values_[i]) * kPlotHeight / double(largest);
  }
  return heights;
}

std::vector<double> ODFITSLevelsViewState::gridVerticals() {
  std::vector<double> xs;
  for (int i = 0; i <= 8; ++i) xs.push_back(56.25 * i);
  return xs;
}

std::vector<double> ODFITSLevelsViewState::gridHorizontals() {
  std::vector<double> ys;
  for (int i = 0; i <= 8; ++i) ys.push_back(25.0 * i);
  return ys;
}

}  // namespace od
