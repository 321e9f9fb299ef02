/*
 * Models two sliders: input levels with low, midtone and high knobs, and output levels with two.
 * The setters ignore values that are not finite, hold the ends within 0..255 and at least 2 apart,
 * and then notify. A press picks a knob and records its distance from the mouse, and drags go
 * through the same setters, so mouse and typed values obey the same limits. The input slider also
 * builds the histogram bars and caches them until updateHistograms().
 */
#include "Effects/Dialogs/States/ODLevelsViewState.h"

#include <algorithm>
#include <cmath>

namespace od {

ODLevelsViewState::ODLevelsViewState(double knobWidth, double knobHeight, ODLevelsViewLook look)
    : knobWidth_(knobWidth), knobHeight_(knobHeight), look_(look) {}

// ratio_ is the share of the range between midtone and high. With 0, 51, 255 it is 0.8; dragging
// high down to 2 holds the midtone at 1, and dragging back restores 51. Taken again at 1 it would
// be 0.5 and give 127.5.
void ODLevelsViewState::takeRatio() {
  // While a knob is dragged the ratio taken at the press stays.
  if (selected_ == kNone && high_ > low_) ratio_ = (high_ - medium_) / (high_ - low_);
}

// Does not notify, so setLow() and setHigh() report once per change. The ends being 2 apart
// guarantees room for the midtone.
void ODLevelsViewState::setMediumQuiet(double m) {
  medium_ = m < low_ + 1 ? low_ + 1 : m > high_ - 1 ? high_ - 1 : m;
}

void ODLevelsViewState::setLow(double x) {
  if (!std::isfinite(x)) return;
  // Must come before low_ changes. From 0, 127.5, 255, a low of 100 moves the midtone to 177.5.
  takeRatio();
  low_ = x < 0 ? 0 : std::min(x, high_ - 2);
  setMediumQuiet(high_ - (high_ - low_) * ratio_);
  notify();
}

void ODLevelsViewState::setHigh(double x) {
  if (!std::isfinite(x)) return;
  takeRatio();
  high_ = x < low_ + 2 ? low_ + 2 : std::min(x, 255.0);
  setMediumQuiet(high_ - (high_ - low_) * ratio_);
  notify();
}

void ODLevelsViewState::setMedium(double m) {
  if (!std::isfinite(m)) return;
  setMediumQuiet(m);
  notify();
}

// The order matters: selectKnobWithLocation() casts the index to a Knob, and the first hit wins,
// so the midtone is picked where knobs overlap.
std::array<ODLevelsKnob, 3> ODLevelsViewState::knobs() const {
  return {ODLevelsKnob{medium_, knobWidth_}, ODLevelsKnob{low_, knobWidth_}, ODLevelsKnob{high_, knobWidth_}};
}

void ODLevelsViewState::updateValues() {
  values_.fill(0);
  red_.fill(0);
  green_.fill(0);
  blue_.fill(0);
  if (histogramSource) histogramSource(values_, red_, green_, blue_);
}

std::vector<ODLine> ODLevelsViewState::calculatePathForValues(const Histogram& h) {
  std::int64_t max = 0, sum = 0;
  for (std::size_t j = 0; j < 256; ++j) {
    max = std::max<std::int64_t>(max, h[j]);
    if (j > 0) sum += h[j];
  }
  // Level 0 is left out of the sum, so a large black area does not flatten the rest. With a sum of
  // 51200 and a maximum of 20000 the scale is 10, and a count of 600 draws 60 high.
  const double scale = double(std::min(sum / 40, max)) / 128.0;
  std::vector<ODLine> bars;
  if (scale <= 0) return bars;
  bars.reserve(256);
  for (std::size_t j = 0; j < 256; ++j) bars.push_back({{double(j), 0}, {double(j), h[j] / scale}});
  return bars;
}

void ODLevelsViewState::updateHistograms() {
  havePaths_ = false;
  histograms();
  notify();
}

const std::array<std::vector<ODLine>, 4>& ODLevelsViewState::histograms() {
  if (!havePaths_) {
    // Set before the counts are read, so a source that calls histograms() gets the old paths
    // instead of recursing.
    havePaths_ = true;
    updateValues();
    paths_ = {calculatePathForValues(values_), calculatePathForValues(red_), calculatePathForValues(green_),
              calculatePathForValues(blue_)};
  }
  return paths_;
}

std::vector<ODLine> ODLevelsViewState::gridPath() {
  std::vector<ODLine> lines;
  for (double x = 0; x <= 256; x += 32) lines.push_back({{x, 0}, {x, 128}});
  for (double y = 0; y <= 128; y += 16) lines.push_back({{0, y}, {256, y}});
  return lines;
}

ODLevelsViewState::Knob ODLevelsViewState::selectKnobWithLocation(CGPoint p) const {
  if (p.y > knobHeight_) return kNone;
  const auto k = knobs();
  for (int i = 0; i < 3; ++i)
    if (k[std::size_t(i)].hitTest(p.x)) return Knob(i);
  return kNone;
}

bool ODLevelsViewState::mouseDown(CGPoint p) {
  const Knob knob = selectKnobWithLocation(p);
  if (knob == kNone) return false;
  // Keeps the knob from jumping to the mouse: a knob at 100 pressed at 97 moves to 113 when
  // dragged to 110.
  offset_ = knobs()[std::size_t(knob)].value - p.x;
  // Must run before selected_ is set, as takeRatio() does nothing during a drag.
  takeRatio();
  selected_ = knob;
  return true;
}

void ODLevelsViewState::mouseDragged(double x) {
  if (selected_ == kNone) return;
  const double v = std::clamp(std::trunc(x + offset_), 0.0, 255.0);
  switch (selected_) {
    case kMiddle: setMedium(v); break;
    case kLeft: setLow(v); break;
    case kRight: setHigh(v); break;
    case kNone: break;
  }
}

void ODLevelsViewState::mouseUp() { selected_ = kNone; }

ODOutLevelsViewState::ODOutLevelsViewState(double knobWidth, double knobHeight)
    : knobWidth_(knobWidth), knobHeight_(knobHeight) {}

void ODOutLevelsViewState::setOutlow(double x) {
  if (!std::isfinite(x)) return;
  outlow_ = x < 0 ? 0 : std::min(x, outhigh_ - 2);
  notify();
}

void ODOutLevelsViewState::setOuthigh(double x) {
  if (!std::isfinite(x)) return;
  outhigh_ = x < outlow_ + 2 ? outlow_ + 2 : std::min(x, 255.0);
  notify();
}

std::array<ODLevelsKnob, 2> ODOutLevelsViewState::knobs() const {
  return {ODLevelsKnob{outlow_, knobWidth_}, ODLevelsKnob{outhigh_, knobWidth_}};
}

ODOutLevelsViewState::Knob ODOutLevelsViewState::selectKnobWithLocation(CGPoint p) const {
  if (p.y > knobHeight_) return kNone;
  const auto k = knobs();
  for (int i = 0; i < 2; ++i)
    if (k[std::size_t(i)].hitTest(p.x)) return Knob(i);
  return kNone;
}

bool ODOutLevelsViewState::mouseDown(CGPoint p) {
  const Knob knob = selectKnobWithLocation(p);
  if (knob == kNone) return false;
  offset_ = knobs()[std::size_t(knob)].value - p.x;
  selected_ = knob;
  return true;
}

// Unlike the input slider, this keeps fractions; the setters do the limiting.
void ODOutLevelsViewState::mouseDragged(double x) {
  if (selected_ == kLeft) setOutlow(x + offset_);
  if (selected_ == kRight) setOuthigh(x + offset_);
}

}  // namespace od
