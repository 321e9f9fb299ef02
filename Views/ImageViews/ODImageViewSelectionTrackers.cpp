// The selection tools' gestures, one event at a time: drawing a rectangle, an ellipse or
// a free-hand lasso, moving the outline, moving the selected pixels and turning the
// selection by its rotation knob. Each shows its progress while the button is held and
// tells the document at the release.
#include <algorithm>
#include <cmath>
#include <memory>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Extensions/GraphicsCore/ODBezierPathExtensions.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {

namespace {

constexpr double kPi = 3.14159265358979323846;

// CGPathCreateMutable returns a reference that the caller owns. It is handed to the returned
// CGPtr, so nothing is released here.
CGPtr<CGPath> rectanglePath(CGRect r, bool oval) {
  CGMutablePathRef path = CGPathCreateMutable();
  if (oval)
    CGPathAddEllipseInRect(path, nullptr, r);
  else
    CGPathAddRect(path, nullptr, r);
  return imageViewAdoptedPath(path);
}

}  // namespace

// Asks for a redraw of the area of the previous outline joined with that of the present one, each
// grown by 4 on every side. Without the previous area, a shrinking shape would leave its old
// outline on screen. The press must reset wholeViewDone and lastViewBounds, or a new drag would
// start from the areas of the last one.
void ODImageView::invalidateSelectionPathBounds() {
  SelectionDrag& s = selectionDrag_;
  const CGRect bounds = selectionPath_ ? CGPathGetBoundingBox(selectionPath_.get()) : CGRectZero;
  const CGRect grown = CGRectInset(viewRectFromImageRect(bounds), -4, -4);
  if (!s.wholeViewDone && !CGRectIsEmpty(bounds)) {
    // The first area drawn also clears the old selection's outline.
    s.wholeViewDone = true;
    setNeedsDisplay();
  } else {
    setNeedsDisplayInRect(CGRectIsEmpty(s.lastViewBounds) ? grown : CGRectUnion(s.lastViewBounds, grown));
  }
  s.lastViewBounds = grown;
}

bool ODImageView::trackCreateRectangularSelectionWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& e,
                                                           CGPoint v) {
  return trackCreateBoxSelection(phase, e, v, false);
}

bool ODImageView::trackCreateEllipseSelectionWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& e,
                                                       CGPoint v) {
  return trackCreateBoxSelection(phase, e, v, true);
}

// Shared by the rectangle and the ellipse. The press only records the start, later events rebuild
// the temporary path, and the release hands the final rectangle to the document. Returns true only
// at a release that got as far as changing or removing a selection.
bool ODImageView::trackCreateBoxSelection(ODImageViewTrackingPhase phase, const ODImageViewEvent& e, CGPoint v,
                                          bool ellipse) {
  using P = ODImageViewTrackingPhase;
  SelectionDrag& s = selectionDrag_;
  auto data = imageData();
  if (!data) return false;
  if (phase == P::down) {
    // Kept unrounded, because the snap to pixel corners needs to know which pixel the point lies
    // in.
    s.start = s.last = imagePointFromViewPointWithoutRound(v);
    s.shift = e.shift;
    // Shift has two separate effects. Adding to the present selection is settled here at the
    // press, while s.shift, which makes the shape square, follows later modifier changes. Letting
    // go of Shift during the drag therefore frees the shape but still adds it.
    s.extend = e.shift && hasSelectionShape();
    s.rect = CGRectZero;
    s.wholeViewDone = false;
    s.lastViewBounds = CGRectZero;
    return false;
  }
  if (phase != P::flagsChanged)
    followPointer(phase, e);  // autoscrolls a drag, reports the position
  bool recompute = false;
  // The pointer has not moved, so s.last stays and only the shape is computed anew.
  if (phase == P::flagsChanged) {
    s.shift = e.shift;
    recompute = true;
  } else {
    // The ellipse takes the point without the image limit, so its box may reach beyond the edge
    // and the curve keeps its form.
    const CGPoint q = ellipse ? imagePointWithoutLimitFromViewPointNotRounded(v) : imagePointFromViewPointWithoutRound(v);
    // A click without movement never gets past this test, so s.rect stays CGRectZero and no path
    // is built.
    recompute = !imageViewSamePoint(q, s.last);
    s.last = q;
  }
  if (recompute) {
    CGPoint a = s.start, b = s.last;
    // Works on copies, so every step snaps afresh from the exact points. A drag from (10.5, 10.5)
    // to (30.4, 20.6) becomes (10, 10) to (31, 21), which is 21 by 11 pixels.
    snapPointsToPixelCorners(&a, &b);
    // Comes after the snap, so the final corners cannot lie outside. In a 100 by 80 image, a drag
    // from (90.5, 70.5) to (150, 120) ends at (100, 80) and selects 10 by 10 pixels.
    if (!ellipse) {
      const double W = imageWidth(), H = imageHeight();
      for (CGPoint* p : {&a, &b}) *p = CGPointMake(std::clamp(p->x, 0.0, W), std::clamp(p->y, 0.0, H));
    }
    s.rect = selectionRectWithInitialPoint(a, b, s.shift, !ellipse);
    selectionPath_ = rectanglePath(s.rect, ellipse);
    invalidateSelectionPathBounds();
  }
  if (phase != P::up) {
    if (auto* d = delegateFor(ODImageViewAbility::updateSelectionWithSize)) d->updateSelectionInImageView(this, s.rect.size);
    return false;
  }
  // Sent before the early return below, so that a plain click also ends the mode.
  if (auto* d = delegateFor(ODImageViewAbility::setSelectionModeActiveWithValue))
    d->setSelectionModeActiveInImageView(this, false);
  setNeedsDisplayInRect(s.lastViewBounds);
  if (!selectionPath_ || CGPathIsEmpty(selectionPath_.get()) || CGRectIsEmpty(CGPathGetBoundingBox(selectionPath_.get())))
    return false;
  // The path can be left from an earlier gesture, as the press does not clear it. An empty s.rect
  // means this gesture drew nothing, so that path is removed instead of selected.
  if (CGRectIsEmpty(s.rect))
    removeTemporarySelection();
  else if (ellipse)
    data->makeEllipseSelectionWithRect(s.rect, s.extend);
  else
    data->makeSelectionWithRect(s.rect, s.extend, e.command);  // Command at the release
  return true;
}

// Collects the rounded pointer positions into one growing path and gives it to the document at the
// release. Returns true only when a lasso with an area was handed over.
bool ODImageView::trackCreateLassoSelectionWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& e,
                                                     CGPoint v) {
  using P = ODImageViewTrackingPhase;
  SelectionDrag& s = selectionDrag_;
  auto data = imageData();
  if (!data) return false;
  if (phase == P::down) {
    s.start = s.last = imagePointRoundedFromViewPoint(v);
    s.extend = e.shift && hasSelectionShape();
    s.lasso = ODBezierPath::bezierPath();
    s.lasso->moveToPoint(s.start);
    s.wholeViewDone = false;
    s.lastViewBounds = CGRectZero;
    return false;
  }
  // A modifier means nothing to the lasso: its path stays as drawn.
  if (phase == P::flagsChanged || !s.lasso) return false;
  followPointer(phase, e);  // autoscrolls a drag, reports the position
  const CGPoint q = imagePointRoundedFromViewPoint(v);
  // Small movements that round to the same point add no line.
  if (!imageViewSamePoint(q, s.last)) {
    s.last = q;
    s.lasso->lineToPoint(q);
    selectionPath_ = imageViewAdoptedPath(s.lasso->newCGPath());
    invalidateSelectionPathBounds();
  }
  if (phase != P::up) return false;
  setNeedsDisplayInRect(s.lastViewBounds);
  // Moving the path out leaves s.lasso null on each way out below, so later events are ignored
  // until the next press starts a new one.
  const std::shared_ptr<ODBezierPath> lasso = std::move(s.lasso);
  // A straight line has no area: from (10, 10) to (40, 10) the bounds are 0 high, and the document
  // is not told.
  if (lasso->isEmpty() || CGRectIsEmpty(lasso->bounds())) return false;
  data->makeLassoSelectionWithPath(*lasso, s.extend);
  return true;
}

// Moves only the outline. The document hears of it once, at the release, as a single offset. The
// start argument is read at the press alone; later events use the stored copy.
void ODImageView::trackSelectionMovingFromStartingPoint(ODImageViewTrackingPhase phase, const ODImageViewEvent& e,
                                                        CGPoint v, CGPoint start) {
  using P = ODImageViewTrackingPhase;
  SelectionDrag& s = selectionDrag_;
  auto data = imageData();
  if (!data) return;
  if (phase == P::down) {
    if (isGridActive()) start = gridPoint(start);
    s.start = s.last = start;
    selectionShapeBoundsForMoving_ = selectionShapeBounds();
    // Distance from the selection's origin to the grabbed point. It is kept through the drag so
    // the outline does not jump to the pointer.
    s.grabOffset = CGPointMake(start.x - selectionShapeBoundsForMoving_.origin.x,
                               start.y - selectionShapeBoundsForMoving_.origin.y);
    return;
  }
  if (phase == P::flagsChanged) return;
  if (phase == P::dragged) autoscroll(v);
  // Taken without the image limit, so the pointer may leave the image while the outline keeps
  // following.
  const CGPoint q = imagePointRoundedWithoutLimitFromViewPoint(v);
  if (!imageViewSamePoint(q, s.last)) {
    s.last = q;
    moveSelectionWithStartPoint(s.grabOffset, q, e.shift, s.start);
  }
  if (phase != P::up) return;
  // Read before the rectangle is reset. For a selection at (20, 20) dragged from (30, 30) to (35,
  // 37), the moved origin is (25, 27) and the offset sent is (5, 7).
  const CGPoint moved = selectionShapeBoundsForMoving_.origin;
  selectionShapeBoundsForMoving_ = CGRectZero;
  const CGPoint from = selectionShapeBounds().origin;
  // Sent also when the outline did not move.
  data->moveSelectionWithOffset(CGSizeMake(moved.x - from.x, moved.y - from.y));
  setupCurrentCursorForViewPoint(v);
}

// Moves the pixels themselves, step by step during the drag, so the release has no offset left to
// send. Both start and eraseContent count only at the press.
void ODImageView::trackSelectionContentMovingFromStartingPoint(ODImageViewTrackingPhase phase,
                                                               const ODImageViewEvent& e, CGPoint v, CGPoint start,
                                                               bool eraseContent) {
  using P = ODImageViewTrackingPhase;
  SelectionDrag& s = selectionDrag_;
  auto data = imageData();
  if (!data) return;
  if (phase == P::down) {
    if (isGridActive()) start = gridPoint(start);
    s.start = s.last = start;
    const CGRect b = selectionShapeBounds();
    s.grabOffset = CGPointMake(start.x - b.origin.x, start.y - b.origin.y);
    s.eraseContent = eraseContent;
    s.contentStarted = false;
    return;
  }
  // Shift pressed or released in mid-drag takes effect with the next movement, which reads it from
  // its own event.
  if (phase == P::flagsChanged) return;
  if (phase == P::dragged) autoscroll(v);
  const CGPoint q = imagePointRoundedWithoutLimitFromViewPoint(v);
  if (!imageViewSamePoint(q, s.last)) {
    s.last = q;
    if (!s.contentStarted) {
      // Once per drag, and only when the pixels really move.
      s.contentStarted = true;
      data->startSelectionContentMoving();
    }
    moveSelectionContentWithStartPoint(s.grabOffset, q, e.shift, s.start, s.eraseContent);
  }
  if (phase == P::up) setupCurrentCursorForViewPoint(v);
}

// Previews the rotation while the button is held and commits it once at the release. Each preview
// uses the whole angle since the press, applied to the unrotated selection, so rounding errors do
// not add up.
void ODImageView::trackSelectionRotationWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                                   CGPoint v) {
  using P = ODImageViewTrackingPhase;
  SelectionDrag& s = selectionDrag_;
  auto data = imageData();
  if (!data || !selectionShape_) return;
  auto h = host();
  // The read-out beside the pointer shows the angle in degrees with one decimal.
  const auto showAngle = [&](double degrees) {
    if (h) h->showAngleReadout(angleReadoutText(degrees * kPi / 180), event.locationInWindow);
  };
  const auto pointerAngle = [&] {
    const CGPoint p = imagePointRoundedFromViewPoint(v);
    return std::atan2(p.y - s.centre.y, p.x - s.centre.x);
  };
  if (phase == P::down) {
    const CGRect b = CGPathGetBoundingBox(selectionShape_.get());
    s.centre = CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b));
    // Angles are measured from here, so grabbing the knob off its middle does not turn the
    // selection.
    s.startAngle = pointerAngle();
    s.angle = 0;
    if (h) h->setCursor(cursorForRotationAtAngle(0));
    showAngle(0);
    return;
  }
  if (phase == P::flagsChanged) return;
  // Rounded to tenths of a degree, then brought into 0 up to but not including 360. A turn of -2.3
  // becomes 357.7, and a jump of -340 where atan2 wraps around becomes 20.
  double angle = std::round(10 * (pointerAngle() - s.startAngle) * 180 / kPi) / 10;
  while (angle < 0) angle += 360;
  while (angle >= 360) angle -= 360;
  if (h) h->setCursor(cursorForRotationAtAngle(angle));
  if (angle != s.angle) {
    showAngle(angle);
    s.angle = angle;
    // Called before and after the change: first for the area of the old rotated outline, then for
    // that of the new one.
    redrawSelectionShapeRotated();
    selectionTransform_ = data->selectionAffineTransformRotatedBy(angle);
    const bool hadRotatedPath = bool(rotatedPath_);
    auto region = std::dynamic_pointer_cast<ODSelectionRegion>(data->selectedRegionRotatedByAngle(angle));
    rotatedPath_ = region ? imageViewAdoptedPath(region->sharedCGPath()) : CGPtr<CGPath>{};
    // With the first rotated path, the plain outline gives way to it and its area needs a redraw
    // too.
    if (!hadRotatedPath) redrawSelectionShape();
    redrawSelectionShapeRotated();
  }
  if (phase != P::up) return;
  if (h) h->hideAngleReadout();
  // The preview is dropped before the document rotates, so the committed result is not drawn with
  // the temporary transform on top.
  if (s.angle != 0) {
    rotatedPath_ = {};
    selectionTransform_.reset();
    data->rotateSelectionByAngle(s.angle);
  } else {
    // Must run while rotatedPath_ is still set, as it covers the area of the outline about to
    // vanish. Turning away and back to 0 ends here, with nothing sent to the document.
    redrawSelectionShapeRotated();
    rotatedPath_ = {};
    selectionTransform_.reset();
    redrawSelectionShape();
  }
}

}  // namespace od
