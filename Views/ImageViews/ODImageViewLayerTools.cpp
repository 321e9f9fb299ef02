// Moving, scaling and rotating the current layer on the canvas: the layer changes live
// while the mouse is dragged, and the release registers one undo step, only when the
// drag changed something.
#include <cmath>
#include <cstdio>

#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

// A drag's kind is chosen on the press and kept in layerDrag_; 0 there means no drag, and the
// dispatch then does nothing.
constexpr int kLayerMove = 1, kLayerScale = 2, kLayerRotate = 3;

// A scale component never reaches 0 (the layer could not be drawn or inverted); its sign
// is kept, so a layer scaled through its opposite edge stays mirrored.
double layerScaleFloor(double s) {
  if (std::fabs(s) >= 0.000001) return s;
  // signbit also tells -0.0 from 0.0. A 20 wide layer dragged exactly onto its opposite edge gives
  // 0 / 20 * 1 = 0 and ends at 0.000001.
  return std::signbit(s) ? -0.000001 : 0.000001;
}

// Degrees rounded to tenths, brought into [0, 360), as radians.
double tenthDegreeAngle(double radians) {
  // Rounding comes before the wrap, so 359.96 becomes 360.0 and then 0, and -30 becomes 330.
  double degrees = std::round(radians * 1800.0 / M_PI) / 10.0;
  while (degrees >= 360) degrees -= 360;
  while (degrees < 0) degrees += 360;
  return degrees * 0.017453292519943295;
}

}  // namespace

// Rounds before wrapping: 359.99 becomes 360.0, which fmod turns into 0. fmod keeps the sign of
// its input, so -30 stays -30 and needs the added turn to read 330.0.
std::string ODImageView::angleReadoutText(double radians) {
  double degrees = std::round(radians * 1800.0 / M_PI) / 10.0;
  degrees = std::fmod(degrees, 360.0);
  if (degrees < 0) degrees += 360;
  // With one decimal, a value this close to a full turn would print as 360.0.
  if (degrees >= 359.95) degrees = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f \u00b0", degrees);
  return text;
}

// The margin of 4 is added after the conversion, so it is in view points whatever the zoom.
// Without a layer the result is the zero rectangle.
CGRect ODImageView::layerDirtyRect() const {
  const auto& layer = layerDragState_.layer;
  return layer ? CGRectInset(viewRectFromImageRect(layer->frame()), -4, -4) : CGRectZero;
}

// Clears what the last drag left and holds the current layer until release, so the drag stays on
// that layer. Returns false without image data or a current layer.
bool ODImageView::beginLayerDrag() {
  auto data = imageData();
  layerDragState_ = LayerDrag{};
  layerDragState_.layer = data ? data->currentLayer() : nullptr;
  return bool(layerDragState_.layer);
}

// Call it after the layer has changed: it joins the area stored before with the new one, so the
// old place is erased too. A 28 x 28 area shifted by (6, 4) repaints 34 x 32.
void ODImageView::repaintLayerDrag() {
  const CGRect dirty = layerDirtyRect();
  setNeedsDisplayInRect(CGRectUnion(layerDragState_.dirty, dirty));
  layerDragState_.dirty = dirty;
}

void ODImageView::trackMouseForLayerTransformWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                                       CGPoint viewPoint) {
  if (phase == ODImageViewTrackingPhase::down) {
    auto data = imageData();
    std::shared_ptr<ODBitmapLayer> layer = data ? data->currentLayer() : nullptr;
    // Cleared before the hit test, so after a press that hits nothing the later phases find no
    // drag to continue.
    layerDrag_ = 0;
    if (!layer) return endTracking();
    // A knob scales, or turns with Command; inside the frame the layer moves.
    if (knobAtViewPointForLayer(viewPoint, layer.get()) != kODKnobNone)
      layerDrag_ = event.command ? kLayerRotate : kLayerScale;
    else if (CGRectContainsPoint(layer->frame(), imagePointFromViewPointWithoutRound(viewPoint)))
      layerDrag_ = kLayerMove;
    else
      return endTracking();
  }
  // The press runs through here as well, because the chosen tracker must record its starting
  // values.
  switch (layerDrag_) {
    case kLayerMove: trackMoveLayerWithEvent(phase, event, viewPoint); break;
    case kLayerScale: trackScaleLayerWithEvent(phase, event, viewPoint); break;
    case kLayerRotate: trackRotateLayerWithEvent(phase, event, viewPoint); break;
    default: break;
  }
}

// Each step is worked out from the values at the press, not from the last step. A press at (47,
// 45) and a pointer at (53, 49) give (6, 4), so a layer at (50, 50) goes to (56, 54).
void ODImageView::trackMoveLayerWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                          CGPoint viewPoint) {
  // beginLayerDrag assigns to this same object, so the reference shows the fresh state after the
  // call.
  LayerDrag& s = layerDragState_;
  if (phase == ODImageViewTrackingPhase::down) {
    if (!beginLayerDrag()) return endTracking();
    s.click = s.last = imagePointRoundedFromViewPoint(viewPoint);
    s.frame = s.layer->frame();
    s.position = s.layer->position();
    currentLayerBounds = s.frame;
    isMovingLayer = true;
    s.dirty = layerDirtyRect();
    setNeedsDisplayInRect(CGRectInset(s.dirty, -4, -4));
    return;
  }
  // The layer is empty after a release or a failed press, so stray events stop here.
  if (!s.layer || phase == ODImageViewTrackingPhase::flagsChanged) return;
  const CGPoint c = imagePointRoundedFromViewPoint(followPointer(phase, event));
  const double dx = c.x - s.click.x, dy = c.y - s.click.y;
  currentLayerBounds = CGRectOffset(s.frame, dx, dy);
  s.layer->setPosition(CGPointMake(s.position.x + dx, s.position.y + dy));
  s.last = c;
  repaintLayerDrag();
  if (phase != ODImageViewTrackingPhase::up) return;
  if (dx != 0 || dy != 0) {
    // The layer is already at its new place; the stored start position is what lets the step be
    // undone.
    moveLayers({s.layer}, {s.position}, {s.layer->position()});
    auto data = imageData();
    if (auto undo = data ? data->undoManagerRef() : nullptr) undo->setActionName(getLocalizedString("Move Layer"));
  }
  isMovingLayer = false;
  setNeedsDisplayInRect(s.dirty);
  s.layer = {};
}

void ODImageView::trackScaleLayerWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                           CGPoint viewPoint) {
  LayerDrag& s = layerDragState_;
  if (phase == ODImageViewTrackingPhase::down) {
    if (!beginLayerDrag()) return endTracking();
    // Both transforms are frozen at the press. The layer's own transform changes with every step,
    // and measuring the pointer through it would feed the drag back into itself.
    s.toImage = s.layer->layerToImageTransform();
    s.toClick = CGAffineTransformInvert(s.toImage);
    s.click = s.layer->convertPointToLayerSpace(imagePointFromViewPointWithoutRound(viewPoint));
    s.position = s.layer->position();
    s.anchor = s.layer->anchorPoint();
    s.bounds = s.layer->bounds();
    s.scale = s.layer->scale();
    s.knob = knobAtViewPointForLayer(viewPoint, s.layer.get());
    s.dirty = layerDirtyRect();
    return;
  }
  if (!s.layer || phase == ODImageViewTrackingPhase::flagsChanged) return;
  const CGPoint f = CGPointApplyAffineTransform(imagePointFromViewPointWithoutRound(followPointer(phase, event)), s.toClick);
  // A copy, since resizeImageRect takes a pointer to the knob and s.knob must stay the one
  // pressed.
  ODKnob knob = s.knob;
  // Not normalised: dragging past the opposite edge gives a negative size (a mirror).
  const CGRect b = resizeImageRect(s.bounds, CGPointMake(f.x - s.click.x, f.y - s.click.y), &knob, false);
  // With bounds 20 wide at scale 1, pulling the right edge out by 10 gives 30 / 20 = 1.5, and
  // pulling it in by 30 gives -10 / 20 = -0.5. An empty side keeps its scale, which avoids a
  // division by zero.
  const double bw = s.bounds.size.width, bh = s.bounds.size.height;
  const CGSize scale = CGSizeMake(layerScaleFloor(bw != 0 ? b.size.width / bw * s.scale.width : s.scale.width),
                                  layerScaleFloor(bh != 0 ? b.size.height / bh * s.scale.height : s.scale.height));
  // The position is where the anchor falls in the resized bounds, so the opposite edge stays put.
  // With anchor 0.5 and a left edge at image x 40, a width of 30 puts the position at 40 + 15 =
  // 55.
  const CGPoint position = CGPointApplyAffineTransform(
      CGPointMake(s.anchor.x * b.size.width + b.origin.x, s.anchor.y * b.size.height + b.origin.y), s.toImage);
  s.layer->setPosition(position);
  s.layer->setScale(scale);
  repaintLayerDrag();
  if (phase != ODImageViewTrackingPhase::up) return;
  const CGPoint p = s.layer->position();
  const CGSize sc = s.layer->scale();
  // Compared with the values at the press, so a drag that ends where it began registers no step.
  if (p.x != s.position.x || p.y != s.position.y || sc.width != s.scale.width || sc.height != s.scale.height)
    scaleLayer(s.layer, s.position, s.scale, p, sc);
  setNeedsDisplayInRect(s.dirty);
  s.layer = {};
}

// The new angle is the starting angle plus the pointer's turn about the layer's position. Around
// (50, 50), going from (60, 60) at 45 degrees to (40, 60) at 135 turns the layer by 90.
void ODImageView::trackRotateLayerWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                            CGPoint viewPoint) {
  LayerDrag& s = layerDragState_;
  auto h = host();
  if (phase == ODImageViewTrackingPhase::down) {
    if (!beginLayerDrag()) return endTracking();
    s.click = imagePointRoundedFromViewPoint(viewPoint);
    s.position = s.layer->position();
    s.clickAngle = std::atan2(s.click.y - s.position.y, s.click.x - s.position.x);
    s.angle = s.layer->angle();
    s.scale = s.layer->scale();
    s.knob = knobAtViewPointForLayer(viewPoint, s.layer.get());
    s.dirty = layerDirtyRect();
    setNeedsDisplayInRect(s.dirty);
    if (h) h->showAngleReadout(angleReadoutText(s.angle), event.locationInWindow);
    return;
  }
  if (!s.layer || phase == ODImageViewTrackingPhase::flagsChanged) return;
  const CGPoint c = imagePointRoundedFromViewPoint(followPointer(phase, event));
  // Measured from the click each time, so the steps of rounding never add up.
  const double angle =
      tenthDegreeAngle(std::atan2(c.y - s.position.y, c.x - s.position.x) + s.angle - s.clickAngle);
  // Pointer moves that leave the rounded angle as it was cause neither a repaint nor a new
  // read-out.
  if (angle != s.layer->angle()) {
    s.layer->setAngle(angle);
    repaintLayerDrag();
    if (h) h->showAngleReadout(angleReadoutText(angle), event.locationInWindow);
  }
  if (phase != ODImageViewTrackingPhase::up) return;
  if (s.layer->angle() != s.angle) rotateLayer(s.layer, s.angle, s.layer->angle());
  if (h) h->hideAngleReadout();
  s.layer = {};
}

}  // namespace od
