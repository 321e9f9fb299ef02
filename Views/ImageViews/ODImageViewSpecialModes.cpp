// The trackers of the window's special modes: the rotation line, the unskew corners, the
// red eye's ellipse, the Core Image filter's points and rectangles and the white point.
// They keep the geometry in the view and hand the result to the window.
#include <cmath>

#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {

void ODImageView::setSpecialModePoints(const std::vector<CGPoint>& points) {
  // A copy first: the points may be the view's own.
  std::vector<CGPoint> copy = points;
  specialModePoints = std::move(copy);
  // The next Option-click starts again at the first of the new points.
  specialModePointIndex = 0;
  setNeedsDisplay();
}

// The press fixes the start of the line, later events move its end, and the release sends the
// angle in degrees. Both ends return to (0, 0) after the release, whether or not an angle was
// sent.
void ODImageView::trackMouseForRotationWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent&, CGPoint v) {
  using P = ODImageViewTrackingPhase;
  auto data = imageData();
  if (!data || phase == P::flagsChanged) return;
  SpecialDrag& s = specialDrag_;
  const std::int32_t kind = data->specialToolKind();
  const bool folded = kind == 1 || kind == 3;
  if (phase == P::down) {
    s = SpecialDrag{};
    s.pressPosition = v;
    startRotationPoint = endRotationPoint = imagePointWithoutLimitFromViewPoint(v);
    return;
  }
  endRotationPoint = imagePointWithoutLimitFromViewPoint(v);
  if (folded) {
    // A level or upright line spans a rectangle without area; the extra point on each side gives
    // it one. The union with the previous rectangle also repaints where the line was.
    const CGRect line = CGRectInset(
        imageViewSpannedRect(viewPointFromImagePoint(startRotationPoint), viewPointFromImagePoint(endRotationPoint)), -1,
        -1);
    setNeedsDisplayInRect(CGRectIsEmpty(s.lastRect) ? line : CGRectUnion(s.lastRect, line));
    s.lastRect = line;
    setupCurrentCursorForViewPoint(viewPointFromImagePoint(endRotationPoint));
  } else {
    setNeedsDisplay();
    setupCurrentCursorForViewPoint(s.pressPosition);
  }
  if (phase != P::up) return;
  if (!imageViewSamePoint(startRotationPoint, endRotationPoint))
    if (auto* d = delegateFor(ODImageViewAbility::applyRotation)) {
      double angle = std::atan2(endRotationPoint.y - startRotationPoint.y, endRotationPoint.x - startRotationPoint.x) *
                     57.29577951308232;
      // Kinds 1 and 3 measure against the nearest axis, so the angle is brought within -45 to 45
      // and its sign turned: a line at 60 degrees becomes -30 and is sent as 30.
      if (folded) {
        while (angle > 45) angle -= 90;
        while (angle < -45) angle += 90;
        angle = -angle;
      }
      d->applyRotationInView(this, angle);
    }
  startRotationPoint = endRotationPoint = CGPointMake(0, 0);
}

void ODImageView::trackMouseForUnskewWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& e, CGPoint v) {
  using P = ODImageViewTrackingPhase;
  SpecialDrag& s = specialDrag_;
  if (phase == P::flagsChanged) return;
  if (phase == P::down) {
    s = SpecialDrag{};
    if (specialModePoints.empty()) return;
    if (e.option) {
      // Option-presses go through the corners in turn and wrap: with four points, index 3 is
      // followed by (3 + 1) % 4 = 0.
      s.point = std::size_t(specialModePointIndex) % specialModePoints.size();
      specialModePointIndex = (s.point.value() + 1) % specialModePoints.size();
      s.pressPosition = CGPointMake(NAN, NAN);  // an Option-click always sets the point
    } else {
      const CGRect square = knobRectAtViewPoint(v);
      // The first corner in list order wins when several lie in the square.
      for (std::size_t i = 0; i < specialModePoints.size() && !s.point; ++i)
        if (CGRectContainsPoint(square, viewPointFromImagePoint(specialModePoints[i]))) s.point = i;
      if (!s.point) return;
      s.pressPosition = specialModePoints[*s.point];
    }
  }
  // The index is kept between events while setSpecialModePoints can replace the list, so it is
  // checked again before use. A press comes through here too, which lets an Option-click place its
  // corner at once.
  if (!s.point || *s.point >= specialModePoints.size()) return;
  const CGPoint p = imagePointFromViewPoint(v);
  if (!imageViewSamePoint(p, s.pressPosition)) {
    specialModePoints[*s.point] = p;
    setNeedsDisplay();
  }
}

// The press sets both corners to the same point, drags move the second one, and the release sends
// the pair as the last drag left it. A click without a drag thus sends two equal points.
void ODImageView::trackMouseForRedEyeProWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent&, CGPoint v) {
  using P = ODImageViewTrackingPhase;
  SpecialDrag& s = specialDrag_;
  if (phase == P::flagsChanged) return;
  const auto viewRect = [&](CGRect r) { return CGRectInset(viewRectFromImageRect(r), -1, -1); };
  if (phase == P::down) {
    s = SpecialDrag{};
    s.start = s.finish = imagePointFromViewPoint(v);
    if (!redEyePath) redEyePath = imageViewAdoptedPath(CGPathCreateMutable());
    return;
  }
  if (phase == P::dragged) {
    s.finish = imagePointFromViewPoint(v);
    const CGRect r = imageViewSpannedRect(s.start, s.finish);
    if (!imageViewSamePoint(r.origin, s.lastRect.origin) || r.size.width != s.lastRect.size.width ||
        r.size.height != s.lastRect.size.height) {
      // A new path for each new size, because a path the view holds is not changed in place.
      CGMutablePathRef path = CGPathCreateMutable();
      CGPathAddEllipseInRect(path, nullptr, r);
      redEyePath = imageViewAdoptedPath(path);
      setNeedsDisplayInRect(CGRectUnion(viewRect(r), viewRect(s.lastRect)));
      s.lastRect = r;
    }
    setupCurrentCursorForViewPoint(v);
    return;
  }
  if (auto* d = delegateFor(ODImageViewAbility::applyRemoveRedEyePro)) d->applyRemoveRedEyeProInView(this, s.start, s.finish);
  setNeedsDisplayInRect(viewRect(s.lastRect));
  setupCurrentCursorForViewPoint(v);
  redEyePath = {};
}

// The press picks the first entry under the pointer: four values are a rectangle, caught by a
// knob, and other vectors a point, caught within the knob square. The press then runs on into the
// move: a rectangle gets a zero offset, but a point jumps to the pointer.
void ODImageView::trackMouseForCoreImageFiltersWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent&,
                                                         CGPoint v) {
  using P = ODImageViewTrackingPhase;
  SpecialDrag& s = specialDrag_;
  if (phase == P::flagsChanged) return;
  if (phase == P::down) {
    s = SpecialDrag{};
    const CGRect square = knobRectAtViewPoint(v);
    for (const auto& [key, entry] : filterVectors_) {
      if (!entry) continue;
      const CIVector& vec = entry->value;
      if (vec.count() == 4) {
        const ODKnob knob =
            knobAtViewPointForViewRect(v, viewRectFromLayerRect(CGRectMake(vec.X(), vec.Y(), vec.Z(), vec.W())));
        if (knob == kODKnobNone) continue;
        s.knob = knob;
      } else if (!CGRectContainsPoint(square, viewPointFromLayerPoint(CGPointMake(vec.X(), vec.Y())))) {
        continue;
      }
      s.entry = entry;
      s.key = key;
      break;
    }
    s.lastLayerPoint = layerPointFromViewPoint(v);
    if (!s.entry) return;
  }
  if (!s.entry) return;
  ODImageViewDelegate* d = delegateFor(ODImageViewAbility::coreImageFilterVectorDidChange);
  const CIVector& vec = s.entry->value;
  if (vec.count() == 4) {
    const CGPoint p = layerPointFromViewPoint(v);
    // The knob is passed by address because it changes when the rectangle is turned over; the next
    // offset then pulls the corner that is now under the pointer.
    const CGRect r = resizeImageRect(CGRectMake(vec.X(), vec.Y(), vec.Z(), vec.W()),
                                     CGPointMake(p.x - s.lastLayerPoint.x, p.y - s.lastLayerPoint.y), &s.knob, true);
    s.lastLayerPoint = p;
    if (!d) return;
    const CIVector moved{r.origin.x, r.origin.y, r.size.width, r.size.height};
    // The delegate hears of the new rectangle before the entry takes it. Without a delegate for
    // it, the entry keeps its old value.
    d->coreImageFilterVectorDidChangeInView(this, {moved.X(), moved.Y(), moved.Z(), moved.W()}, s.key);
    s.entry->value = moved;
  } else {
    const CGPoint p = layerPointWithoutLimitFromViewPoint(v);
    // The third value is not a position and is carried over: {70, 60, 5} dragged to (75, 65)
    // becomes {75, 65, 5}.
    const CIVector moved{p.x, p.y, vec.Z()};
    if (!d) return;
    if (s.entry->isAffineTransform)
      d->coreImageFilterAffineOriginDidChangeInView(this, {moved.X(), moved.Y(), moved.Z()}, s.key);
    else
      d->coreImageFilterVectorDidChangeInView(this, {moved.X(), moved.Y(), moved.Z()}, s.key);
    s.entry->value = moved;
  }
  setNeedsDisplay();
}

void ODImageView::trackMouseForWhitePointWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent&, CGPoint v) {
  if (phase != ODImageViewTrackingPhase::down) return;
  if (auto* d = delegateFor(ODImageViewAbility::applyWhitePoint)) {
    // The cached image is dropped before the delegate is called, and stays when no delegate takes
    // the white point.
    clearCachedImage();
    d->applyWhitePointInView(this, imagePointFromViewPoint(v));
  }
}

}  // namespace od
