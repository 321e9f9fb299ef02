/*
 * Turns a value range and a look into the scroller's rectangles, and pointer positions back into
 * values. The knob's rectangle follows from the range and the slot, and the page areas, the hit
 * test and both position-to-value methods build on it. Those two methods can answer values outside
 * the range, which setCurrentValue clamps. The repeat counter at the end keeps its own state and
 * works on times alone.
 */
#include "Browser/Views/ODLayerScrollerRules.h"

#include <algorithm>
#include <cmath>

namespace od {

ODLayerScrollerModel::ODLayerScrollerModel() : appearance_(std::make_shared<ODLionFlowScrollerAppearance>()) {}

// Looks are compared by pointer, so a second instance of the same class counts as a change.
// Refusing null keeps appearance_ fit to dereference without a check.
bool ODLayerScrollerModel::setAppearance(std::shared_ptr<const ODFlowScrollerAppearance> appearance) {
  if (!appearance || appearance == appearance_) return false;
  appearance_ = std::move(appearance);
  return true;
}

bool ODLayerScrollerModel::setCurrentValue(std::int64_t value) {
  // Below min gives min, above max gives max (min wins an empty range).
  value = std::max(minValue_, std::min(value, maxValue_));
  if (value == currentValue_) return false;
  currentValue_ = value;
  return true;
}

QRectF ODLayerScrollerModel::rectForPart(int part, const QRectF& b) const {
  const double A = appearance_->arrowWidth(), E = appearance_->slotEdgeWidth(), d = A + E;
  const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
  switch (part) {
    case kODScrollerTrack: return {x + d, y, w - 2 * d, h};
    case kODScrollerLeftArrow: return {x, y, d, h};
    case kODScrollerRightArrow: return {x + w - d, y, d, h};
    case kODScrollerPageLeft: {
      const QRectF slot = rectForPart(kODScrollerKnobSlot, b), knob = rectForPart(kODScrollerKnob, b);
      return {slot.x(), slot.y(), knob.x() - slot.x(), slot.height()};
    }
    case kODScrollerPageRight: {
      const QRectF slot = rectForPart(kODScrollerKnobSlot, b), knob = rectForPart(kODScrollerKnob, b);
      return {knob.right(), slot.y(), slot.right() - knob.right(), slot.height()};
    }
    case kODScrollerKnob: {
      const QRectF slot = rectForPart(kODScrollerKnobSlot, b);
      const double indent = appearance_->knobIndent();
      const QRectF s(slot.x() + indent, slot.y(), slot.width() - 2 * indent, slot.height());
      const double minimum = 2 * appearance_->roundedKnobRegion() + 12;
      // Lion look, 220 wide, range 0 to 10: s is 216 wide, the knob 0.75 * 216 = 162 long, and
      // value 10 puts it at 2 + 54 = 56. From a range of 40 on the proportion is zero or negative,
      // so the minimum of 28 holds.
      double length = knobProportion() * s.width();
      if (length <= minimum) length = minimum;
      const double range = double(maxValue_ - minValue_);
      const double offset = range != 0 ? double(currentValue_) * (s.width() - length) / range : 0;
      const double kh = appearance_->knobHeight();
      return {s.x() + offset, s.y() + (s.height() - kh) / 2, length, kh};
    }
    case kODScrollerKnobSlot: return {x + A, y, w - 2 * A, h};
    default: return {};
  }
}

int ODLayerScrollerModel::testPart(QPointF p, const QRectF& b) const {
  const double A = appearance_->arrowWidth();
  // An arrow is hit within A alone, while its rectangle in rectForPart is A + E wide. The height
  // of the point plays no part.
  if (appearance_->hasArrows() && p.x() < A) return kODScrollerLeftArrow;
  if (appearance_->hasArrows() && p.x() > b.right() - A) return kODScrollerRightArrow;
  const QRectF knob = rectForPart(kODScrollerKnob, b);
  if (p.x() < knob.x()) return kODScrollerPageLeft;
  if (p.x() <= knob.right()) return kODScrollerKnob;
  return kODScrollerPageRight;
}

std::int64_t ODLayerScrollerModel::pagingTarget(double x, const QRectF& b) const {
  const QRectF knob = rectForPart(kODScrollerKnob, b), slot = rectForPart(kODScrollerKnobSlot, b);
  const double travel = slot.width() - knob.width();
  if (!(travel > 0)) return currentValue_;
  const double scale = double(maxValue_ - minValue_) / travel;
  // In the same example x = 120 gives (120 - 81) * 10 / 58 = 6.7, cut to 6.
  return std::int64_t(std::trunc((x - knob.width() / 2 - slot.x()) * scale));
}

std::int64_t ODLayerScrollerModel::pagingStep(std::int64_t target, std::int64_t behaviour) const {
  const std::int64_t current = currentValue_;
  // From 2 to 10 with pages of 3 the steps give 5, 8 and 10: a last gap under one page goes
  // straight to the target, so paging does not swing around it.
  if (behaviour == 1 || std::llabs(current - target) < pageSize_) return target;
  if (current < target) return current + pageSize_;
  if (current > target) return current - pageSize_;
  return current;
}

std::int64_t ODLayerScrollerModel::knobValue(double x, double grab, const QRectF& b) const {
  const QRectF knob = rectForPart(kODScrollerKnob, b), slot = rectForPart(kODScrollerKnobSlot, b);
  const double travel = slot.width() - std::trunc(knob.width());
  if (!(travel > 0)) return currentValue_;
  const double scale = double(maxValue_ - minValue_) / travel;
  return std::int64_t(std::trunc((x - grab - slot.x()) * scale));
}

// Started at 0, a call at 0.75 answers 3 (for 0.5, 0.6 and 0.7). Events beyond the cap stay due
// for the next call.
int ODScrollerRepeat::eventsDue(double now) {
  int due = 0;
  // A stalled clock (a long pause in the event loop) fires a bounded number of times.
  while (now >= next_ && due < 100) {
    ++due;
    next_ += kPeriod;
  }
  return due;
}

}  // namespace od
