// Routing of the canvas's mouse, wheel and gesture events: the delegate is asked before
// a press, the press starts the tracker of the special mode or of the effective tool,
// and the widget hands that tracker each drag and the release.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

// Answers false when there is no shared context or it has no preferences object, so the caller
// keeps its own zoom point; any nonzero integer under the key turns snapping on.
bool snapsZoomToPointer() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  ODUserDefaultsBridge* prefs = context ? context->userDefaults() : nullptr;
  return prefs && prefs->integerForKey("snapZoomToMousePosition") != 0;
}

// CGPathApply calls this once per path element, with the caller's vector passed through info.
// Control points are collected along with end points, so a cubic segment adds three points, while
// closing a subpath leaves n at 0 and adds none.
void collectPathPoints(void* info, const CGPathElement* element) {
  auto* points = static_cast<std::vector<CGPoint>*>(info);
  std::size_t n = 0;
  switch (element->type) {
    case kCGPathElementMoveToPoint:
    case kCGPathElementAddLineToPoint: n = 1; break;
    case kCGPathElementAddQuadCurveToPoint: n = 2; break;
    case kCGPathElementAddCurveToPoint: n = 3; break;
    default: break;
  }
  for (std::size_t i = 0; i < n; ++i) points->push_back(element->points[i]);
}

// Trackers of the special modes by kind; none for the kinds without one.
ODImageViewTracker trackerForSpecialKind(std::int32_t kind) {
  // Kinds not listed, such as 2 and 10, give none, so a press in those modes starts no tracker and
  // does not fall back to the current tool.
  switch (kind) {
    case 1: case 3: case 6: case 7: return ODImageViewTracker::rotation;
    case 4: return ODImageViewTracker::redEyePro;
    case 5: return ODImageViewTracker::unskew;
    case 8: return ODImageViewTracker::whitePoint;
    case 9: return ODImageViewTracker::coreImageFilter;
    case 11: return ODImageViewTracker::layerTransform;
    default: return ODImageViewTracker::none;
  }
}

// Tool numbers outside these ranges, 7 among them, give none: the press is still recorded by
// trackerForMouseDown but nothing follows the drag.
ODImageViewTracker trackerForTool(std::int32_t tool) {
  if (tool == 0 || tool == 20) return ODImageViewTracker::text;
  if (tool == 1) return ODImageViewTracker::hand;
  if (tool >= 2 && tool <= 6) return ODImageViewTracker::selection;
  if (tool == 8 || tool == 9) return ODImageViewTracker::penAndEraser;
  if (tool == 10) return ODImageViewTracker::eyedropper;
  if (tool == 11 || tool == 21 || tool == 26 || tool == 27) return ODImageViewTracker::oneClick;
  if (tool == 12) return ODImageViewTracker::line;
  if (tool == 13) return ODImageViewTracker::zoom;
  if (tool >= 14 && tool <= 19) return ODImageViewTracker::shape;
  if (tool == 22) return ODImageViewTracker::stamp;
  if (tool == 23) return ODImageViewTracker::caliper;
  if (tool == 24) return ODImageViewTracker::smudge;
  if (tool == 25) return ODImageViewTracker::slice;
  if (tool >= 28 && tool <= 33) return ODImageViewTracker::brush;
  if (tool == 34) return ODImageViewTracker::crossHair;
  return ODImageViewTracker::none;
}

}  // namespace

// Does more than look up a tracker: it can record the click, use up an armed pin and set the text
// ratio flag. Call it once per press, and only after the delegate has agreed to the press.
ODImageViewTracker ODImageView::trackerForMouseDown(CGPoint viewPoint) {
  auto data = imageData();
  const std::int32_t kind = data ? data->specialToolKind() : 0;
  // A special mode outranks the tools. Returning here also means that its presses are neither
  // recorded nor taken as a pin; only the hand flag can replace the mode's own tracker.
  if (kind != 0) return isHandTool_ ? ODImageViewTracker::hand : trackerForSpecialKind(kind);
  const CGPoint imagePoint = imagePointFromViewPointWithoutRound(viewPoint);
  // Recording precedes the pin check, so a click that sets the pin is counted as well.
  recordMouseClicksAddPoint(imagePoint);
  // The pin consumes the whole press. With none returned, later drags only report the position and
  // the release only refreshes the cursor.
  if (setPin) {
    takePinPoint(imagePoint);
    return ODImageViewTracker::none;
  }
  const std::int32_t tool = effectiveTool();
  if (tool == 0 || tool == 20) shouldRefreshTextWidthToHeightRatio = true;
  return trackerForTool(tool);
}

void ODImageView::mouseDown(const ODImageViewEvent& event) {
  // A press while a tracker still runs means its release was lost: end it first.
  mouseGrabLost();
  const CGPoint p = viewPointFromWindowPoint(event.locationInWindow);
  activeTracker_ = ODImageViewTracker::none;
  // Sent before the delegate is asked for permission, so a delegate gets the preparation call even
  // for a press it then refuses.
  if (auto* d = delegateFor(ODImageViewAbility::prepareForMouseDown)) d->prepareForMouseDownInImageView(this, p);
  if (auto* d = delegateFor(ODImageViewAbility::proceedWithMouseDown))
    if (!d->shouldProceedWithMouseDownInImageView(this)) return;
  // Runs after the refusal check because choosing the tracker has side effects; a refused press
  // must leave the click record and an armed pin untouched.
  activeTracker_ = trackerForMouseDown(p);
  if (activeTracker_ != ODImageViewTracker::none) {
    // The event and point are stored before the tracker runs. flagsChanged and mouseGrabLost later
    // replay them, so every drag must refresh both.
    trackedEvent_ = event;
    trackedViewPoint_ = p;
    trackMouse(activeTracker_, ODImageViewTrackingPhase::down, event, p);
  }
}

void ODImageView::mouseDragged(const ODImageViewEvent& event) {
  const CGPoint p = viewPointFromWindowPoint(event.locationInWindow);
  // A running tracker takes the drag entirely, and the position is not reported to the delegate
  // from here. Without one, the position is passed on only while a tracking area exists and the
  // pointer lies within the bounds.
  if (activeTracker_ != ODImageViewTracker::none) {
    trackedEvent_ = event;
    trackedViewPoint_ = p;
    trackMouse(activeTracker_, ODImageViewTrackingPhase::dragged, event, p);
    return;
  }
  if (auto* d = delegateFor(ODImageViewAbility::updatePositionWithPoint))
    if (trackingArea && CGRectContainsPoint(bounds(), p)) d->updatePositionInImageView(this, p);
}

void ODImageView::mouseUp(const ODImageViewEvent& event) {
  const CGPoint p = viewPointFromWindowPoint(event.locationInWindow);
  if (activeTracker_ != ODImageViewTracker::none) {
    // The member is cleared before the tracker sees its up phase, so a nested mouseGrabLost finds
    // nothing to end and the tracker cannot get a second release.
    const ODImageViewTracker tracker = std::exchange(activeTracker_, ODImageViewTracker::none);
    trackMouse(tracker, ODImageViewTrackingPhase::up, event, p);
    return;
  }
  setupCurrentCursorForViewPoint(p);
}

void ODImageView::flagsChanged(const ODImageViewEvent& event) {
  if (activeTracker_ == ODImageViewTracker::none) return;
  // The pointer stays where the last event left it; only the modifiers are new.
  ODImageViewEvent e = trackedEvent_;
  // Copies just the four modifiers onto the stored event and stores the result, so a release made
  // up later by mouseGrabLost carries the current keys too.
  e.option = event.option;
  e.command = event.command;
  e.shift = event.shift;
  e.control = event.control;
  trackedEvent_ = e;
  trackMouse(activeTracker_, ODImageViewTrackingPhase::flagsChanged, e, trackedViewPoint_);
}

// Ends the running tracker with an up phase built from the last stored event and point, because
// there is no real release to take them from. It does nothing when no tracker is active, which
// lets mouseDown call it on every press.
void ODImageView::mouseGrabLost() {
  if (activeTracker_ == ODImageViewTracker::none) return;
  const ODImageViewTracker tracker = std::exchange(activeTracker_, ODImageViewTracker::none);
  trackMouse(tracker, ODImageViewTrackingPhase::up, trackedEvent_, trackedViewPoint_);
}

// Scrolls by the distance the pointer lies outside the visible rectangle. With x visible from 100
// to 300 and the pointer at 320, dx is 20 and the origin moves to 120; if the content is only 310
// wide, the limit is 310 - 200 and the origin stops at 110.
void ODImageView::autoscroll(CGPoint p) {
  auto h = host();
  if (!h || !h->hasScrollView()) return;
  const CGRect r = visibleRect();
  const CGRect all = bounds();
  // Gives the signed overshoot past the nearer limit, and 0 for a value inside the range or
  // exactly on a limit.
  const auto step = [](double v, double lo, double hi) { return v < lo ? v - lo : (v > hi ? v - hi : 0.0); };
  const double dx = step(p.x, CGRectGetMinX(r), CGRectGetMaxX(r));
  const double dy = step(p.y, CGRectGetMinY(r), CGRectGetMaxY(r));
  if (dx == 0 && dy == 0) return;
  // The inner max keeps the upper limit from going below 0 when the view is smaller than the
  // visible area; std::clamp requires its low bound not to exceed its high bound.
  const double x = std::clamp(r.origin.x + dx, 0.0, std::max(0.0, all.size.width - r.size.width));
  const double y = std::clamp(r.origin.y + dy, 0.0, std::max(0.0, all.size.height - r.size.height));
  // At the end of the content the clamped origin equals the present one, and the host is not asked
  // to scroll.
  if (x != r.origin.x || y != r.origin.y) h->scrollPoint(CGPointMake(x, y));
}

CGPoint ODImageView::followPointer(ODImageViewTrackingPhase phase, const ODImageViewEvent& event) {
  // A change of modifiers brings no new pointer position, so the stored point is returned, with
  // neither scrolling nor a report to the delegate.
  if (phase == ODImageViewTrackingPhase::flagsChanged) return trackedViewPoint_;
  if (phase == ODImageViewTrackingPhase::dragged) autoscroll(viewPointFromWindowPoint(event.locationInWindow));
  // Converted again after autoscroll rather than reusing the earlier result: scrolling moves the
  // view beneath the pointer, so the same window location can now mean another view point.
  const CGPoint v = viewPointFromWindowPoint(event.locationInWindow);
  if (auto* d = delegateFor(ODImageViewAbility::updatePositionWithPoint)) d->updatePositionInImageView(this, v);
  return v;
}

void ODImageView::trackMouse(ODImageViewTracker tracker, ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                             CGPoint p) {
  using T = ODImageViewTracker;
  // A new tracker needs a case here as well as an entry in one of the lookup functions above;
  // without the case its phases end in default and are silently dropped.
  switch (tracker) {
    case T::selection: trackMouseForSelectionToolWithEvent(phase, event, p); break;
    case T::zoom: trackMouseForZoomToolWithEvent(phase, event, p); break;
    case T::line: trackMouseForLineToolWithEvent(phase, event, p); break;
    case T::shape: trackMouseForShapeToolWithEvent(phase, event, p); break;
    case T::slice: trackMouseForSliceToolWithEvent(phase, event, p); break;
    case T::crossHair: trackMouseForCrossHairToolWithEvent(phase, event, p); break;
    case T::rotation: trackMouseForRotationWithEvent(phase, event, p); break;
    case T::unskew: trackMouseForUnskewWithEvent(phase, event, p); break;
    case T::redEyePro: trackMouseForRedEyeProWithEvent(phase, event, p); break;
    case T::coreImageFilter: trackMouseForCoreImageFiltersWithEvent(phase, event, p); break;
    case T::whitePoint: trackMouseForWhitePointWithEvent(phase, event, p); break;
    case T::penAndEraser: trackMouseForPenAndEraserToolWithEvent(phase, event, p); break;
    case T::eyedropper: trackMouseForEyedropperToolWithEvent(phase, event, p); break;
    case T::hand: trackMouseForHandToolWithEvent(phase, event, p); break;
    case T::stamp: trackMouseForStampToolWithEvent(phase, event, p); break;
    case T::smudge: trackMouseForSmudgeToolWithEvent(phase, event, p); break;
    case T::oneClick: trackMouseForOneClickToolWithEvent(phase, event, p); break;
    case T::brush: trackMouseForBrushToolWithEvent(phase, event, p); break;
    case T::layerTransform: trackMouseForLayerTransformWithEvent(phase, event, p); break;
    case T::caliper: trackMouseForCaliperRuleToolWithEvent(phase, event, p); break;
    case T::text: trackMouseForTextToolWithEvent(phase, event, p); break;
    default: break;
  }
}

void ODImageView::mouseMoved(const ODImageViewEvent& event) {
  const CGPoint p = viewPointFromWindowPoint(event.locationInWindow);
  CGPathRef polygon = selectionPath_.get();
  if (currentTool() == 6 && polygon) {
    // The repainted area must cover the whole path plus the pointer, since the rubber band runs
    // between them. If the path spans (20,20) to (60,20) in view points and the pointer is at
    // (40,50), the union is 40 by 30 at (20,20), and the 4-point margin makes it 48 by 38 at
    // (16,16).
    const CGRect pathBounds = viewRectFromImageRect(CGPathGetPathBoundingBox(polygon));
    const auto spanning = [&](CGPoint imagePoint) {
      const CGPoint v = viewPointFromImagePoint(imagePoint);
      return CGRectInset(CGRectUnion(pathBounds, CGRectMake(v.x, v.y, 0, 0)), -4, -4);
    };
    // Erase the rubber band to the old point.
    if (mouseMovePolygonPoint_.x >= 0 && mouseMovePolygonPoint_.y >= 0)
      setNeedsDisplayInRect(spanning(mouseMovePolygonPoint_));
    mouseIsInPolygonKnob_ = false;
    // Replaced only after the old band has been invalidated, because that step needs the previous
    // point. A negative coordinate marks a point that is not usable.
    mouseMovePolygonPoint_ = imagePointRoundedFromViewPoint(p);
    if (mouseMovePolygonPoint_.x >= 0 && mouseMovePolygonPoint_.y >= 0) {
      std::vector<CGPoint> corners;
      CGPathApply(polygon, &corners, collectPathPoints);
      // The knob rectangle is placed at the pointer's rounded image point and each corner is
      // tested against it, so the hit distance follows the knob's size in view points.
      const CGRect knob = knobRectAtViewPoint(viewPointFromImagePoint(mouseMovePolygonPoint_));
      mouseIsInPolygonKnob_ = std::any_of(corners.begin(), corners.end(), [&](CGPoint corner) {
        return CGRectContainsPoint(knob, viewPointFromImagePoint(corner));
      });
    }
    // Over a corner no new band is requested; the erase above still removes the one drawn before.
    if (!mouseIsInPolygonKnob_) setNeedsDisplayInRect(spanning(mouseMovePolygonPoint_));
  }
  setupCurrentCursorForViewPoint(p);
  if (auto* d = delegateFor(ODImageViewAbility::updatePositionWithPoint)) d->updatePositionInImageView(this, p);
}

void ODImageView::mouseEntered(const ODImageViewEvent& event) {
  const CGPoint p = viewPointFromWindowPoint(event.locationInWindow);
  setupCurrentCursorForViewPoint(p);
  if (auto* d = delegateFor(ODImageViewAbility::updatePositionWithPoint)) d->updatePositionInImageView(this, p);
}

void ODImageView::mouseExited(const ODImageViewEvent&) {
  if (auto* d = delegateFor(ODImageViewAbility::clearPosition)) d->clearPositionInImageView(this);
}

// Returns true when the wheel movement is left for scrolling, which happens just without Option.
// With Option held it returns false even if no zoom took place, for instance when the delegate
// refuses or the movement is too small.
bool ODImageView::scrollWheel(const ODImageViewEvent& event) {
  const CGPoint p = viewPointFromWindowPoint(event.locationInWindow);
  bool scrolls = false;
  // Lends the pointer position to zoomPoint_ for the length of the delegate call and then puts the
  // old value back, so snapping does not alter the view's lasting zoom point.
  const auto zoomAboutPointer = [&](bool in) {
    const CGPoint saved = zoomPoint_;
    if (snapsZoomToPointer()) zoomPoint_ = p;
    ODImageViewDelegate* d = delegate().get();
    if (in)
      d->zoomInImageView(this);
    else
      d->zoomOutImageView(this);
    zoomPoint_ = saved;
  };
  // The limits are strict: with Option, a deltaY of exactly 1.0 or -1.0 neither zooms nor scrolls.
  if (event.deltaY > 1.0 && event.option && delegateResponds(ODImageViewAbility::zoomIn) &&
      delegateResponds(ODImageViewAbility::canZoomIn) && delegate()->imageViewCanZoomIn(this)) {
    zoomAboutPointer(true);
  } else if (event.deltaY < -1.0 && event.option && delegateResponds(ODImageViewAbility::zoomOut) &&
             delegateResponds(ODImageViewAbility::canZoomOut) && delegate()->imageViewCanZoomOut(this)) {
    zoomAboutPointer(false);
  } else if (!event.option) {
    scrolls = true;
  }
  setupCurrentCursorForViewPoint(p);
  return scrolls;
}

void* ODImageView::menuForEvent(const ODImageViewEvent&) {
  auto* d = delegateFor(ODImageViewAbility::contextMenu);
  return d ? d->contextMenuForImageView(this) : nullptr;
}

// Only the sign of the magnification counts: each event asks for a fixed factor, and 0 is treated
// as zooming in.
void ODImageView::magnifyWithEvent(const ODImageViewEvent& event) {
  if (auto* d = delegateFor(ODImageViewAbility::zoomFactorImageView))
    d->zoomFactorImageView(this, event.magnification >= 0 ? 1.1 : 0.9);
}

// At most one message goes out per swipe, and the horizontal direction is tested first. A swipe of
// (1, 1) moves to the next image, while (0.5, 1) stays below the horizontal limit and moves to the
// next page.
void ODImageView::swipeWithEvent(const ODImageViewEvent& event) {
  const auto send = [&](ODImageViewAbility ability, void (ODImageViewDelegate::*member)(ODImageView*)) {
    if (auto* d = delegateFor(ability)) (d->*member)(this);
  };
  if (event.deltaX >= 1)
    send(ODImageViewAbility::nextImage, &ODImageViewDelegate::nextImageImageView);
  else if (event.deltaX <= -1)
    send(ODImageViewAbility::previousImage, &ODImageViewDelegate::previousImageImageView);
  else if (event.deltaY >= 1)
    send(ODImageViewAbility::nextPage, &ODImageViewDelegate::filePageDownImageView);
  else if (event.deltaY <= -1)
    send(ODImageViewAbility::previousPage, &ODImageViewDelegate::filePageUpImageView);
}

}  // namespace od
