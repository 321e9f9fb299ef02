/*
 * Holds the geometry of a selection outline and its knobs and answers what lies under a point.
 * Knobs are placed in the outline's own unrotated frame, with one corner at 0, 0, and hit tests
 * turn the point back into that frame so they can compare plain rectangles. updateWithLocation()
 * has to run before a test, since it sets both the location and the knob positions.
 */
#include "CollageMaker/Controllers/ODCollageSelection.h"

#include <cmath>

namespace od {

std::int64_t ODCollageSelectionKnob::knobSideForKnob(std::int64_t knobID) {
  // The side mask bits (kODResizeSide…) the freestyle rules use for the same knobs.
  return std::int64_t(collageKnobSide(knobID));
}

// Centred on the knob's position, so half of a corner knob sticks out of the outline.
CGRect ODCollageSelectionKnob::frame() const {
  // The rotate knob's circle is one point larger each way than the corner squares.
  const double side = shape_ == Shape::circle ? kODCollageKnobSize + 1 : kODCollageKnobSize;
  return {{position_.x - side / 2, position_.y - side / 2}, {side, side}};
}

// Other kinds get no knobs, so their hit test is the rectangle alone. Corners come before the
// rotate knob and therefore win where they overlap.
ODCollageSelection::ODCollageSelection(Kind kind) : kind_(kind) {
  if (kind == Kind::resize || kind == Kind::resizeRotate)
    for (std::int64_t id = 1; id <= 4; ++id) knobs_.push_back(ODCollageSelectionKnob::resizeKnobWithID(id));
  if (kind == Kind::resizeRotate) knobs_.push_back(ODCollageSelectionKnob::rotateKnob());
}

void ODCollageSelection::updateWithLocation(const ODElementLocation& location) {
  location_ = location;
  layoutKnobs();
}

// For a 200 x 100 outline, knobs 1 to 4 sit at (0, 100), (200, 100), (0, 0) and (200, 0); the
// rotate knob sits at x 100, beyond the edge at y 100.
void ODCollageSelection::layoutKnobs() {
  const double w = location_.bounds.size.width, h = location_.bounds.size.height;
  for (ODCollageSelectionKnob& knob : knobs_) {
    switch (knob.knobID()) {
      case 1: knob.setPosition({0, h}); break;
      case 2: knob.setPosition({w, h}); break;
      case 3: knob.setPosition({0, 0}); break;
      case 4: knob.setPosition({w, 0}); break;
      case 5: knob.setPosition({w / 2, h + kODCollageRotateKnobDistance}); break;
      default: break;
    }
  }
}

// Rotates by the negative angle about the centre, then moves the origin to the corner. With bounds
// at (100, 100), size 200 x 100 and angle 90, the point (200, 250) becomes (200, 50), the middle
// of the right edge.
CGPoint ODCollageSelection::outlinePointFromViewPoint(CGPoint point) const {
  const CGRect& r = location_.bounds;
  const double cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
  const double a = -location_.angle * M_PI / 180;
  const double dx = point.x - cx, dy = point.y - cy;
  return {dx * std::cos(a) - dy * std::sin(a) + r.size.width / 2, dx * std::sin(a) + dy * std::cos(a) + r.size.height / 2};
}

// Exact inverse of outlinePointFromViewPoint(): the same outline takes (200, 50) back to (200,
// 250).
CGPoint ODCollageSelection::viewPointFromOutlinePoint(CGPoint point) const {
  const CGRect& r = location_.bounds;
  const double cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
  const double a = location_.angle * M_PI / 180;
  const double dx = point.x - r.size.width / 2, dy = point.y - r.size.height / 2;
  return {cx + dx * std::cos(a) - dy * std::sin(a), cy + dx * std::sin(a) + dy * std::cos(a)};
}

bool ODCollageSelection::containsPoint(CGPoint viewPoint) const {
  const CGPoint q = outlinePointFromViewPoint(viewPoint);
  const CGRect own{{0, 0}, location_.bounds.size};
  // The knob test is needed as well because the rotate knob lies outside the rectangle.
  return CGRectContainsPoint(own, q) || knobAtLocation(q) != nullptr;
}

const ODCollageSelectionKnob* ODCollageSelection::knobAtLocation(CGPoint outlinePoint) const {
  // The 2 x 2 probe lets a point hit a knob from up to about one unit outside its frame.
  const CGRect probe{{outlinePoint.x - 1, outlinePoint.y - 1}, {2, 2}};
  for (const ODCollageSelectionKnob& knob : knobs_)
    if (CGRectIntersectsRect(knob.frame(), probe)) return &knob;
  return nullptr;
}

const ODCollageSelectionKnob* ODCollageSelection::knobUnderPoint(CGPoint viewPoint) const {
  return knobAtLocation(outlinePointFromViewPoint(viewPoint));
}

std::int64_t ODCollageSelection::knobIDUnderPoint(CGPoint viewPoint) const {
  const ODCollageSelectionKnob* knob = knobUnderPoint(viewPoint);
  // 0 is free to mean no knob, since IDs start at 1.
  return knob ? knob->knobID() : 0;
}

}  // namespace od
