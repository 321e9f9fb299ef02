// The caliper rule: line lengths (and the calibration of a unit), rectangles, circles and
// rectangle statistics, the angle between two legs kept in the preferences, and the
// contrast between two clicked colours. While a rule is dragged its size goes to the
// delegate; at the release the delegate gets the final rectangle or angle, measured
// from the image's top-left corner, and writes it into the comment.
#include <cmath>
#include <cstdio>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

// Returns null when there is no shared context, so callers have to check the result.
ODUserDefaultsBridge* caliperPreferences() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->userDefaults() : nullptr;
}

// Missing preferences count as a grid that is switched off.
bool caliperGridActive() {
  ODUserDefaultsBridge* prefs = caliperPreferences();
  return prefs && prefs->integerForKey("isGridActive") != 0;
}

// The order matters: the index of a key is also the index of its point in the arrays that load and
// store the legs.
constexpr const char* kAngleLegKeys[4] = {"caliperAngleLine1StartPoint", "caliperAngleLine1EndPoint",
                                          "caliperAngleLine2StartPoint", "caliperAngleLine2EndPoint"};

// Anything but an array of exactly two elements gives (0, 0), and an element that is no number
// counts as 0. Integers are accepted beside reals.
CGPoint storedLegPoint(ODUserDefaultsBridge* prefs, const char* key) {
  const PropertyValue v = prefs ? prefs->valueForKey(key) : PropertyValue();
  const PropertyValue::Array* a = v.asArray();
  if (!a || a->size() != 2) return CGPointMake(0, 0);
  const auto number = [](const PropertyValue& n) {
    if (const double* d = n.asReal()) return *d;
    if (const std::int64_t* i = n.asInteger()) return double(*i);
    return 0.0;
  };
  return CGPointMake(number((*a)[0]), number((*a)[1]));
}

}  // namespace

// ---- Grid, rule rectangle, angle and comment ----------------------------------------

void ODImageView::adaptToGridPoint(CGPoint* p) const {
  // This doesn't ask whether the grid is switched on; callers check caliperGridActive() first.
  // Without a point or preferences nothing changes.
  ODUserDefaultsBridge* prefs = caliperPreferences();
  if (!p || !prefs) return;
  const float H = float(imageHeight());
  const float gx = float(prefs->integerForKey("gridDistanceX"));
  const float gy = float(prefs->integerForKey("gridDistanceY"));
  // A grid finer than a pixel would divide by zero (or snap to nothing useful): that
  // axis stays as it is. The quotient is rounded in single precision, halves away from
  // zero, so the grid runs from the top-left corner as drawn.
  if (gx >= 1) p->x = double(gx * std::roundf(float(p->x) / gx));
  // y is turned top-down, snapped and turned back. With H = 80, gy = 15 and y = 30, 50 / 15 rounds
  // to 3 and y becomes 80 - 45 = 35.
  if (gy >= 1) p->y = double(H - gy * std::roundf((H - float(p->y)) / gy));
}

// Start and end are copies, so snapping them here leaves the caller's points alone. The result has
// no negative size, whichever way the drag went.
CGRect ODImageView::rectForCaliperRule(CGPoint start, CGPoint end, bool hasEqualSides) const {
  if (caliperGridActive()) {
    adaptToGridPoint(&start);
    adaptToGridPoint(&end);
  }
  double w = std::fabs(start.x - end.x), h = std::fabs(start.y - end.y);
  double cx = (start.x + end.x) / 2, cy = (start.y + end.y) / 2;
  if (hasEqualSides) {
    // The square stays anchored at the start corner.
    if (w > h) {
      // The shorter side grows towards the pointer. From (0, 0) to (10, 4) the centre moves from y
      // = 2 to 5 and the height becomes 10, so the square spans 0 to 10. A level drag, with equal
      // y, grows downwards.
      cy += (end.y > start.y ? 1 : -1) * (w - h) / 2;
      h = w;
    } else {
      cx += (end.x > start.x ? 1 : -1) * (h - w) / 2;
      w = h;
    }
  }
  return CGRectMake(cx - w / 2, cy - h / 2, w, h);
}

double ODImageView::caliperRuleAngle() const {
  // Coordinates are cut to whole pixels before the direction is taken. A leg of length 0 has the
  // direction 0, since atan2(0, 0) is 0.
  const auto legAngle = [](CGPoint a, CGPoint b) {
    return std::atan2(std::trunc(b.y) - std::trunc(a.y), std::trunc(b.x) - std::trunc(a.x));
  };
  double d = (legAngle(caliperAngleLine1StartPoint, caliperAngleLine1EndPoint) -
              legAngle(caliperAngleLine2StartPoint, caliperAngleLine2EndPoint)) *
             57.29577951308232;
  while (d >= 360) d -= 360;
  while (d < 0) d += 360;
  // The loops bring the difference into [0, 360), and this folds it to the smaller angle. Legs at
  // 170 and -170 degrees differ by 340, which is reported as 20.
  return d >= 180 ? 360 - d : d;
}

// Loads the legs from the preferences into the fields, and only in the angle mode. The fields
// count y from the bottom, the preferences from the top.
void ODImageView::updateCaliperRuleAngleLines() {
  auto data = imageData();
  if (!data || data->caliperRuleMode() != 6) return;
  ODUserDefaultsBridge* prefs = caliperPreferences();
  const double W = imageWidth(), H = imageHeight();
  std::array<CGPoint, 4> legs;
  bool inside = true;
  for (std::size_t i = 0; i < 4; ++i) {
    legs[i] = storedLegPoint(prefs, kAngleLegKeys[i]);
    // A coordinate equal to the width or height is already outside, and one such point replaces
    // all four, so that no leg is built from mixed sources.
    if (legs[i].x >= W || legs[i].y >= H) inside = false;
  }
  // Legs kept for a larger image: a right angle near the top-left corner instead.
  if (!inside) legs = {CGPointMake(10, 10), CGPointMake(200, 10), CGPointMake(10, 10), CGPointMake(10, 200)};
  CGPoint* fields[4] = {&caliperAngleLine1StartPoint, &caliperAngleLine1EndPoint, &caliperAngleLine2StartPoint,
                        &caliperAngleLine2EndPoint};
  // The flip comes after the choice, so the fallback legs are given top-down too: in an image 300
  // high, (10, 200) becomes (10, 100). The preferences aren't changed here; only the release of a
  // drag writes them.
  for (std::size_t i = 0; i < 4; ++i) *fields[i] = CGPointMake(legs[i].x, H - legs[i].y);
}

// The line break is put in front of new text and none is added after it, so a comment doesn't end
// in an empty line. A missing comment counts as an empty one.
void ODImageView::addComment(const std::string& text) {
  auto data = imageData();
  if (!data) return;
  std::string comment = data->comment().value_or("");
  if (!comment.empty() && comment.back() != '\n') comment += '\n';
  comment += text;
  data->setComment(comment);
}

// Turns a bottom-up rectangle into a top-down one: in an image 80 high, y = 10 with height 3
// becomes 80 - 13 = 67. What reaches past the right or bottom edge is cut, so x = 95 with width 10
// in a width of 100 reports a width of 5.
CGRect ODImageView::caliperReportRect(CGRect r) const {
  const double W = imageWidth(), H = imageHeight();
  double x = r.origin.x, y = H - (r.origin.y + r.size.height), w = r.size.width, h = r.size.height;
  if (x < 0) x = 0;
  if (x + w > W) w = W - x;
  if (y < 0) y = 0;
  if (y + h > H) h = H - y;
  return CGRectMake(x, y, w, h);
}

// ---- Trackers -----------------------------------------------------------------------

void ODImageView::beginCaliperRule(CGPoint start, bool shift) {
  // The start is snapped once, at the press, and later steps measure from the snapped point.
  if (caliperGridActive()) adaptToGridPoint(&start);
  startCaliperRulePoint = endCaliperRulePoint = start;
  caliperRulePath = imageViewAdoptedPath(CGPathCreateMutable());
  caliper_.shift = shift;
  caliper_.current = start;
}

void ODImageView::endCaliperRule() {
  // The area of the last step has to be repainted, or the finished rule would stay on screen.
  setNeedsDisplayInRect(caliper_.area);
  startCaliperRulePoint = endCaliperRulePoint = CGPointMake(0, 0);
  caliperRulePath = {};
}

void ODImageView::trackMouseForCaliperRuleToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                                        CGPoint viewPoint) {
  if (phase == ODImageViewTrackingPhase::down) {
    auto data = imageData();
    if (!data) return endTracking();
    // The press clears the state of the previous drag and fixes the mode, so changing the mode
    // during a drag doesn't switch to another tracker halfway.
    caliper_ = CaliperDrag{};
    caliper_.mode = data->caliperRuleMode();
  }
  switch (caliper_.mode) {
    case 3: case 4: case 5: trackMouseForRectangleCaliperRuleToolWithEvent(phase, event, viewPoint); break;
    case 6: trackMouseForCaliperRuleAngleMeasureToolWithEvent(phase, event, viewPoint); break;
    case 7:
      // A contrast measurement is complete at the press; tracking ends at once and no drag
      // follows.
      if (phase == ODImageViewTrackingPhase::down) trackMouseForContrastMeasuremnt(viewPoint);
      endTracking();
      break;
    default: trackMouseForLineCaliperRuleToolWithEvent(phase, event, viewPoint); break;
  }
}

void ODImageView::caliperLineStep() {
  CaliperDrag& s = caliper_;
  CGPoint end = s.current;
  // Snapping comes before Shift, so the choice between horizontal and vertical is made from the
  // snapped distances.
  if (caliperGridActive()) adaptToGridPoint(&end);
  if (s.shift) {
    // A tie counts as horizontal.
    if (std::fabs(end.y - startCaliperRulePoint.y) > std::fabs(end.x - startCaliperRulePoint.x))
      end.x = startCaliperRulePoint.x;
    else
      end.y = startCaliperRulePoint.y;
  }
  endCaliperRulePoint = end;
  // The margin of 2 points covers the width of the stroke around the line.
  const CGRect area = CGRectInset(
      imageViewSpannedRect(viewPointFromImagePoint(startCaliperRulePoint), viewPointFromImagePoint(endCaliperRulePoint)),
      -2, -2);
  // The old area is repainted with the new one, which erases the line of the previous step.
  setNeedsDisplayInRect(CGRectUnion(s.area, area));
  s.area = area;
  if (auto* d = delegateFor(ODImageViewAbility::updateCommentWithSize))
    d->updateCommentInImageView(this, CGSizeMake(std::fabs(endCaliperRulePoint.x - startCaliperRulePoint.x),
                                                 std::fabs(endCaliperRulePoint.y - startCaliperRulePoint.y)));
}

void ODImageView::trackMouseForLineCaliperRuleToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                                            CGPoint viewPoint) {
  CaliperDrag& s = caliper_;
  auto* comments = delegateFor(ODImageViewAbility::updateCommentWithSize);
  if (phase == ODImageViewTrackingPhase::down) {
    beginCaliperRule(imagePointWithoutLimitFromViewPoint(viewPoint), event.shift);
    if (comments) comments->updateCommentInImageView(this, CGSizeMake(0, 0));
    return;
  }
  s.shift = event.shift;
  // A modifier change keeps the last pointer position and only applies the new Shift state to it,
  // so the rule changes without a mouse movement.
  if (phase != ODImageViewTrackingPhase::flagsChanged) s.current = imagePointWithoutLimitFromViewPoint(followPointer(phase, event));
  // The release takes no further step: it reports the end point that the last drag or modifier
  // change has set.
  if (phase != ODImageViewTrackingPhase::up) return caliperLineStep();
  const double dx = endCaliperRulePoint.x - startCaliperRulePoint.x, dy = endCaliperRulePoint.y - startCaliperRulePoint.y;
  bool add = true;
  // Mode 1 calibrates. The dialog gets the length in whole pixels, so a rule of 10 by 10 passes 14
  // rather than 14.14. Without a delegate for the dialog, or when it returns false, no comment is
  // added.
  if (s.mode == 1) {
    const float length = std::sqrt(float(dx) * float(dx) + float(dy) * float(dy));
    auto* unit = delegateFor(ODImageViewAbility::showDefineUnitDialog);
    add = unit && unit->showDefineUnitDialog(this, float(std::trunc(length)));
  }
  if (add)
    if (auto* d = delegateFor(ODImageViewAbility::addCommentWithRect))
      d->addCommentImageView(this, caliperReportRect(CGRectMake(std::min(startCaliperRulePoint.x, endCaliperRulePoint.x),
                                                                 std::min(startCaliperRulePoint.y, endCaliperRulePoint.y),
                                                                 std::fabs(dx), std::fabs(dy))));
  // A size of (-1, -1), which no rule can have, ends the live display of the size.
  if (comments) comments->updateCommentInImageView(this, CGSizeMake(-1, -1));
  endCaliperRule();
}

void ODImageView::caliperRectangleStep() {
  CaliperDrag& s = caliper_;
  // The copies are aligned and the raw start is kept, because its rounding depends on the
  // direction and may differ at the next step.
  CGPoint a = startCaliperRulePoint, e = s.current;
  // Cover the start pixel and the end pixel, whichever way the drag goes.
  const auto align = [](double& from, double& to) {
    if (from <= to) {
      from = std::floor(from);
      to = std::floor(to) + 1;
    } else {
      // Dragging back from 7.2 to 4.6 gives 8 and 4, so the pixels 4 to 7 are covered. Forwards,
      // 4.6 to 7.2 gives 4 and 8, the same span. A step without movement still covers one pixel.
      from = std::floor(from) + 1;
      to = std::floor(to);
    }
  };
  align(a.x, e.x);
  align(a.y, e.y);
  // Mode 4, the circle, has equal sides even without Shift.
  s.rect = rectForCaliperRule(a, e, s.shift || s.mode == 4);
  CGMutablePathRef path = CGPathCreateMutable();
  if (s.mode == 4)
    CGPathAddEllipseInRect(path, nullptr, s.rect);
  else
    CGPathAddRect(path, nullptr, s.rect);
  caliperRulePath = imageViewAdoptedPath(path);
  CGPtr<CGPath> viewPath = imageViewAdoptedPath(copyViewPathForImagePath(caliperRulePath.get()));
  // The bounding box is widened by 2 points for the stroke. If there is no view path, the previous
  // area is kept.
  const CGRect area = viewPath ? CGRectInset(CGPathGetBoundingBox(viewPath.get()), -2, -2) : s.area;
  setNeedsDisplayInRect(CGRectUnion(s.area, area));
  s.area = area;
}

void ODImageView::trackMouseForRectangleCaliperRuleToolWithEvent(ODImageViewTrackingPhase phase,
                                                                 const ODImageViewEvent& event, CGPoint viewPoint) {
  CaliperDrag& s = caliper_;
  const auto reportSize = [this](CGSize size) {
    if (auto* d = delegateFor(ODImageViewAbility::updateSelectionWithSize)) d->updateSelectionInImageView(this, size);
    if (auto* d = delegateFor(ODImageViewAbility::updateCommentWithSize)) d->updateCommentInImageView(this, size);
  };
  auto* modes = delegateFor(ODImageViewAbility::setSelectionModeActiveWithValue);
  if (phase == ODImageViewTrackingPhase::down) {
    // The unrounded point is needed, since caliperRectangleStep() finds the covered pixels from
    // its fraction.
    beginCaliperRule(imagePointWithoutLimitFromViewPointNotRounded(viewPoint), event.shift);
    // The rectangle starts from the field rather than the pointer, as the grid may have moved the
    // start.
    s.rect = CGRectMake(startCaliperRulePoint.x, startCaliperRulePoint.y, 0, 0);
    if (modes) {
      // Selection mode is switched on at the press and off at the release; the size reports of the
      // drag fall in between.
      modes->setSelectionModeActiveInImageView(this, true);
      if (auto* d = delegateFor(ODImageViewAbility::updateSelectionWithSize)) d->updateSelectionInImageView(this, CGSizeMake(0, 0));
    }
    if (auto* d = delegateFor(ODImageViewAbility::updateCommentWithSize)) d->updateCommentInImageView(this, CGSizeMake(0, 0));
    return;
  }
  s.shift = event.shift;
  if (phase != ODImageViewTrackingPhase::flagsChanged)
    s.current = imagePointWithoutLimitFromViewPointNotRounded(followPointer(phase, event));
  if (phase != ODImageViewTrackingPhase::up) {
    caliperRectangleStep();
    return reportSize(s.rect.size);
  }
  // A press without a drag reports a rectangle of size 0 at the start.
  if (auto* d = delegateFor(ODImageViewAbility::addCommentWithRect)) d->addCommentImageView(this, caliperReportRect(s.rect));
  if (modes) modes->setSelectionModeActiveInImageView(this, false);
  if (auto* d = delegateFor(ODImageViewAbility::updateCommentWithSize)) d->updateCommentInImageView(this, CGSizeMake(-1, -1));
  endCaliperRule();
}

// Unlike the other rules this one has no start and end of its own: it moves one of the four stored
// leg points, which stay in place after the release.
void ODImageView::trackMouseForCaliperRuleAngleMeasureToolWithEvent(ODImageViewTrackingPhase phase,
                                                                    const ODImageViewEvent& event, CGPoint viewPoint) {
  CaliperDrag& s = caliper_;
  if (phase == ODImageViewTrackingPhase::down) {
    const CGRect knob = knobRectAtViewPoint(viewPoint);
    CGPoint* legs[4] = {&caliperAngleLine1StartPoint, &caliperAngleLine1EndPoint, &caliperAngleLine2StartPoint,
                        &caliperAngleLine2EndPoint};
    s.grabbed = nullptr;
    for (CGPoint* leg : legs)
      if (CGRectContainsPoint(knob, viewPointFromImagePoint(*leg))) {
        s.grabbed = leg;
        break;
      }
    // A press beside all four points starts no drag.
    if (!s.grabbed) return endTracking();
    // Comparing with the leg's own position, not the pointer's, makes a press slightly off the
    // point move it there at once.
    s.lastPointer = *s.grabbed;
  }
  if (!s.grabbed || phase == ODImageViewTrackingPhase::flagsChanged) return;
  const CGPoint p = imagePointFromViewPoint(phase == ODImageViewTrackingPhase::down ? viewPoint : followPointer(phase, event));
  // Events that stay on the same image point cause neither a repaint nor a report.
  if (p.x != s.lastPointer.x || p.y != s.lastPointer.y) {
    s.lastPointer = p;
    *s.grabbed = p;
    setNeedsDisplay();
    if (auto* d = delegateFor(ODImageViewAbility::updateCommentWithAngle))
      d->updateCommentInImageViewWithAngle(this, caliperRuleAngle());
  }
  if (phase != ODImageViewTrackingPhase::up) return;
  // Stored top-down, as the preferences keep every point of the rule.
  if (ODUserDefaultsBridge* prefs = caliperPreferences()) {
    const double H = imageHeight();
    // All four points are written, not just the moved one, so fallback legs replace the stored
    // ones after the first drag. In an image 80 high, (50, 70) is stored as (50, 10).
    const std::array<CGPoint, 4> legs = caliperAngleLines();
    for (std::size_t i = 0; i < 4; ++i)
      prefs->setValueForKey(PropertyValue(PropertyValue::Array{PropertyValue(legs[i].x), PropertyValue(H - legs[i].y)}),
                            kAngleLegKeys[i]);
  }
  if (auto* d = delegateFor(ODImageViewAbility::addCommentWithAngle)) d->addCommentImageViewWithAngle(this, caliperRuleAngle());
  if (auto* d = delegateFor(ODImageViewAbility::updateCommentWithSize)) d->updateCommentInImageView(this, CGSizeMake(-1, -1));
  // Without a grabbed point, further events are ignored until the next press finds one.
  s.grabbed = nullptr;
}

void ODImageView::trackMouseForContrastMeasuremnt(CGPoint viewPoint) {
  auto data = imageData();
  if (!data) return;
  std::int64_t slot = 0;
  RGBColor colour{};
  // The slot tells which colour of the pair was picked, 0 for the first and 1 for the second.
  data->pickColorForColorMeasurement(imagePointFromViewPoint(viewPoint), &slot, &colour);
  // Two hex digits per component: with the table's "%0x" red would read "#ff00" (a zero
  // component has one digit), so every "%0x" of the format becomes "%02x".
  std::string format = getLocalizedString("%ld. color #%0x%0x%0x");
  // The search goes on behind the four characters just inserted. The localized format must keep
  // one "%ld" followed by three hex fields, because the arguments below are passed in that order.
  for (std::size_t at = format.find("%0x"); at != std::string::npos; at = format.find("%0x", at + 4))
    format.replace(at, 3, "%02x");
  char line[256];
  // The shift keeps the upper byte of a 16-bit component, so 0xFFFF is printed as "ff".
  std::snprintf(line, sizeof line, format.c_str(), long(slot + 1),
                unsigned(colour.red >> 8), unsigned(colour.green >> 8), unsigned(colour.blue >> 8));
  addComment(line);
  // After the first colour there is nothing to compare yet; the second one adds the line with the
  // differences.
  if (slot != 1) return;
  double brightness = 0, difference = 0;
  data->measureTwoColors(&brightness, &difference);
  // The buffer can be reused because addComment() was given a string copied from it. Both values
  // are printed rounded to whole numbers, brightness first.
  std::snprintf(line, sizeof line, getLocalizedString("Brightness difference: %.0lf, color difference: %.0lf").c_str(),
                brightness, difference);
  addComment(line);
}

}  // namespace od
