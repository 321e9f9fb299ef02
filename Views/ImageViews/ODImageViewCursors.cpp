// The cursor over the image view: what a press at the pointer would do, named for the
// widget, which shows the picture of that name.
#include <cmath>

#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {

namespace {

// Only the name is given here; callers whose picture depends on a size fill in the other fields
// afterwards.
ODImageViewCursor named(const char* name) { return ODImageViewCursor{name}; }

}  // namespace

// Opposite corners share one diagonal picture, and an edge shares the picture of its middle knob.
// Any other knob gives an empty name, which callers read as "no knob here" and go on to their next
// choice, so a new knob needs a case here before it shows up.
ODImageViewCursor ODImageView::cursorForKnob(ODKnob knob, bool extended) {
  switch (knob) {
    case kODKnobTopLeft: case kODKnobBottomRight:
      return named(extended ? "resizeBottomRightPlusCursor" : "resizeBottomRightCursor");
    case kODKnobTopRight: case kODKnobBottomLeft:
      return named(extended ? "resizeTopRightPlusCursor" : "resizeTopRightCursor");
    case kODKnobLeftEdge: case kODKnobLeftMiddle: case kODKnobRightEdge: case kODKnobRightMiddle:
      return named(extended ? "resizeLeftRightExtendedPlusCursor" : "resizeLeftRightExtendedCursor");
    case kODKnobTopEdge: case kODKnobTopMiddle: case kODKnobBottomEdge: case kODKnobBottomMiddle:
      return named(extended ? "resizeTopBottomExtendedPlusCursor" : "resizeTopBottomExtendedCursor");
    default: return {};
  }
}

// The middle knobs have no case, so they give an empty name. With the command key down over one,
// cursorForViewPoint therefore falls back to its open hand or arrow.
ODImageViewCursor ODImageView::cursorForRotationForKnob(ODKnob knob) {
  switch (knob) {
    case kODKnobTopLeft: return named("rotationAtTopLeftCursor");
    case kODKnobTopEdge: return named("rotationAtTopCursor");
    case kODKnobTopRight: return named("rotationAtTopRightCursor");
    case kODKnobLeftEdge: return named("rotationAtLeftCursor");
    case kODKnobRightEdge: return named("rotationAtRightCursor");
    case kODKnobBottomLeft: return named("rotationAtBottomLeftCursor");
    case kODKnobBottomEdge: return named("rotationAtBottomCursor");
    case kODKnobBottomRight: return named("rotationAtBottomRightCursor");
    default: return {};
  }
}

ODImageViewCursor ODImageView::cursorForRotationAtAngle(double degrees) {
  // NaN or infinity must go before the conversion to int below, which is undefined for such
  // values.
  if (!std::isfinite(degrees)) degrees = 0;
  degrees = std::fmod(degrees, 360.0);
  // fmod keeps the sign of its first argument, so -90 stays -90 and becomes 270 here.
  if (degrees < 0) degrees += 360;
  // The right-hand picture stands at both ends, because its sector straddles 0 degrees.
  static constexpr const char* kBySector[] = {"rotationAtRightCursor",      "rotationAtTopRightCursor",
                                              "rotationAtTopCursor",        "rotationAtTopLeftCursor",
                                              "rotationAtLeftCursor",       "rotationAtBottomLeftCursor",
                                              "rotationAtBottomCursor",     "rotationAtBottomRightCursor",
                                              "rotationAtRightCursor"};
  // Adding 22.5 centres each 45 degree sector on its direction: 30 gives 52.5 / 45, sector 1, top
  // right; 350 gives 372.5 / 45, sector 8, right again.
  const int sector = std::clamp(int((degrees + 22.5) / 45), 0, 8);
  return named(kBySector[sector]);
}

// The diameter is scaled separately for each axis, so unequal display factors give an oval. With a
// diameter of 50 and factors of 2 the cursor is 100 by 100; if the visible rectangle is only 80
// high, the dot is shown instead.
ODImageViewCursor ODImageView::stampToolCursorForDiameter(double diameter) const {
  const double w = diameter * displayXFactor(), h = diameter * displayYFactor();
  const CGRect shown = visibleRect();
  if (w > shown.size.width || h > shown.size.height) return named("oneDotCursor");
  ODImageViewCursor c = named("stampToolCursorForSize");
  c.size = CGSizeMake(w, h);
  return c;
}

// The checks run from most to least specific: a special tool kind, then a selection, then the
// plain tool. The first match wins, so moving a block changes which cursor shows where they
// overlap. The name comes back empty only when there is no image data.
ODImageViewCursor ODImageView::cursorForViewPoint(CGPoint p, bool command) {
  auto data = imageData();
  if (!data) return {};
  const std::int32_t kind = data->specialToolKind();
  // The square is taken around the pointer and the candidate point is tested against it, not the
  // other way round.
  const auto knobSquareHolds = [&](CGPoint viewPoint) { return CGRectContainsPoint(knobRectAtViewPoint(p), viewPoint); };
  // Every branch in this block returns, so while a special kind is set neither the selection nor
  // the tool below has a say.
  if (kind != 0) {
    if (isHandTool_) return named("handToolCursor");
    switch (kind) {
      case 1:
      case 3: {
        // With both points equal the line has no direction, so there is no angle to judge.
        if (imageViewSamePoint(startRotationPoint, endRotationPoint)) return named("crosshairCursor");
        // The angle is folded into -45 to 45, the turn to the nearest axis. A difference of (-10,
        // 1) gives about -174.3, then -84.3, then 5.7, so clockwise. Exactly 0 counts as
        // counterclockwise.
        double angle = -std::atan2(startRotationPoint.y - endRotationPoint.y, startRotationPoint.x - endRotationPoint.x) *
                       180 / 3.14159265358979323846;
        while (angle > 45) angle -= 90;
        while (angle < -45) angle += 90;
        return named(angle > 0 ? "rotationClockwiseCursor" : "rotationCounterClockwiseCursor");
      }
      case 5:
        for (const CGPoint& point : specialModePoints)
          if (knobSquareHolds(viewPointFromImagePoint(point))) return named("polygonMoveCursor");
        return named("arrowCursor");
      case 6: case 7: case 8: return named("crosshairCursor");
      case 9:
        // Four components are read as a rectangle with knobs, any other count as a point from the
        // first two. The first entry under the pointer wins, in the container's order.
        for (const auto& [key, entry] : filterVectors_) {
          if (!entry) continue;
          const CIVector& v = entry->value;
          if (v.count() == 4) {
            const CGRect r = viewRectFromLayerRect(CGRectMake(v.X(), v.Y(), v.Z(), v.W()));
            const ODImageViewCursor c = cursorForKnob(knobAtViewPointForViewRect(p, r));
            if (!c.name.empty()) return c;
          } else if (knobSquareHolds(viewPointFromLayerPoint(CGPointMake(v.X(), v.Y())))) {
            return named("polygonMoveCursor");
          }
        }
        return named("arrowCursor");
      case 11: {
        const auto layer = data->currentLayer();
        if (!layer) return named("arrowCursor");
        const CGSize scale = layer->scale();
        const ODKnob knob = adoptKnobToScaleAndAngle(knobAtViewPointForLayer(p, layer.get()),
                                                     CGPointMake(scale.width, scale.height), layer->angle());
        // On a layer, as on a text, the command key swaps the resize pictures for rotation ones.
        const ODImageViewCursor c = command ? cursorForRotationForKnob(knob) : cursorForKnob(knob);
        if (!c.name.empty()) return c;
        return named(CGRectContainsPoint(layer->frame(), imagePointWithoutLimitFromViewPointNotRounded(p))
                         ? "openHandExtendedCursor"
                         : "arrowCursor");
      }
      default: return named("arrowCursor");
    }
  }

  const std::int32_t tool = effectiveTool();
  // Without a match in this block control falls through to the tool's own cursor below.
  if (tool >= 2 && tool <= 6 && hasSelectionShape()) {
    const ODKnob knob = knobUnderPoint(p);
    const CGRect square = imageRectFromViewRectWithoutRounding(knobRectAtViewPoint(p));
    const CGPoint pixel = imagePointFromViewPoint(p);
    // The last argument selects the even-odd rule, so a spot enclosed twice by the path counts as
    // outside.
    const bool contains = CGPathContainsPoint(selectionShape_.get(), nullptr, pixel, true);
    const bool cornerOrMiddle = knob == kODKnobTopLeft || knob == kODKnobTopMiddle || knob == kODKnobTopRight ||
                                knob == kODKnobLeftMiddle || knob == kODKnobRightMiddle || knob == kODKnobBottomLeft ||
                                knob == kODKnobBottomMiddle || knob == kODKnobBottomRight;
    if (cornerOrMiddle) {
      // Here the command key picks the plus pictures rather than rotation.
      const ODImageViewCursor c = cursorForKnob(knob, command);
      if (!c.name.empty()) return c;
    } else if (knob == kODKnobRotation) {
      return cursorForRotationAtAngle(0);
    } else if (knob != kODKnobNone && contains) {
      const ODImageViewCursor c = cursorForKnob(knob, command);
      if (!c.name.empty()) return c;
    }
    // Touching the selection without lying wholly in it means the square crosses the outline. This
    // must precede the plain inside test, which would otherwise claim the inner half of the
    // border.
    if (selectionTouchesRect(square) && !selectedShapeContainsRect(square)) return named("moveCursor");
    if (contains) return named("openHandExtendedCursor");
  }
  switch (tool) {
    case 0:
    case 20: {
      // A negative index means no text was hit. Text is tried before the layer, so it wins where
      // both lie under the pointer.
      const std::int64_t hit = textHitTestAtPoint(imagePointWithoutLimitFromViewPoint(p));
      if (const std::shared_ptr<ODText> text = hit >= 0 ? textAtIndex(std::size_t(hit)) : nullptr) {
        const ODKnob knob = adoptKnobToAngle(knobAtViewPointForText(p, *text), text->angle());
        const ODImageViewCursor c = command ? cursorForRotationForKnob(knob) : cursorForKnob(knob);
        return c.name.empty() ? named("openHandExtendedCursor") : c;
      }
      // Tool 20 stops here and does not look at the layer; only tool 0 goes on.
      if (tool == 20) return named("IBeamCursor");
      const auto layer = data->useLayers() ? data->currentLayer() : nullptr;
      if (layer && CGRectContainsPoint(layer->frame(), imagePointWithoutLimitFromViewPointNotRounded(p)))
        return named("openHandExtendedCursor");
      return named("arrowCursor");
    }
    case 25: {
      const CGPoint pixel = imagePointRoundedFromViewPoint(p);
      const std::int64_t hit = sliceHitTestAtImagePoint(pixel);
      // A slice that is hit comes first, and the current slice is tried only when none is. The raw
      // pointer borrows from its owner and is used only within this call.
      const ODSlice* slice = hit >= 0 ? sliceArray_[std::size_t(hit)].get()
                             : currentSlice_ && CGRectContainsPoint(currentSlice_->rect(), pixel) ? currentSlice_.get()
                                                                                                  : nullptr;
      if (!slice) return named("crosshairCursor");
      const ODImageViewCursor c = cursorForKnob(sliceKnobAtViewPointForRect(p, viewRectFromImageRect(slice->rect())));
      return c.name.empty() ? named("openHandExtendedCursor") : c;
    }
    case 1: return named("handToolCursor");
    case 6: return named(mouseIsInPolygonKnob_ ? "polygonMoveCursor" : "crosshairCursor");
    case 5: return named("magicPenCursor");
    case 2: return named("lassoCursor");
    case 8: {
      ODImageViewCursor c = named("eraserToolCursorForSize");
      const CGSize s = eraserToolSize();
      // The picture is 2 larger each way than the eraser: 10 by 10 gives 12 by 12.
      c.size = CGSizeMake(s.width + 2, s.height + 2);
      c.elliptic = imageViewParameter("isEraserToolElliptic") != 0;
      return c;
    }
    case 9: return named(imageViewParameter("isRightCursorForTool") != 0 ? "penLeftCursor" : "penCursor");
    case 10: return named("eyedropperCursor");
    case 11: return named("fillCursor");
    case 21: return named("transparencyCursor");
    case 34: return named("crossHairToolCursor");
    case 13: return named(isZoomOutTool_ ? "zoomOutToolCursor" : "zoomInToolCursor");
    case 22: {
      // The parameter is a radius, hence the doubling: 15 gives a diameter of 30. While the source
      // point is being chosen, a fixed 20 by 20 picture is used whatever the radius.
      if (!isSettingStampSourcePoint_) return stampToolCursorForDiameter(2.0 * double(imageViewParameter("stampRadius")));
      ODImageViewCursor c = named("stampSetStampSourcePointCursorForSize");
      c.size = CGSizeMake(20, 20);
      return c;
    }
    case 24: return stampToolCursorForDiameter(2.0 * double(imageViewParameter("smudgeRadius")));
    case 26: {
      // This size bypasses stampToolCursorForDiameter, so it does not turn into the dot when
      // large.
      ODImageViewCursor c = named("stampToolCursorForSize");
      const double side = 2.0 * double(imageViewParameter("redEyeSize")) / scaleFactor();
      c.size = CGSizeMake(side, side);
      return c;
    }
    // The brush tools from here on store diameters, so nothing is doubled.
    case 28: return stampToolCursorForDiameter(imageViewDefaultDouble("ODToolBrushDiameter"));
    case 29: return stampToolCursorForDiameter(imageViewDefaultDouble("ODToolDodgeBrushDiameter"));
    case 30: return stampToolCursorForDiameter(imageViewDefaultDouble("ODToolBurnBrushDiameter"));
    case 31: return stampToolCursorForDiameter(imageViewDefaultDouble("ODToolBlurBrushDiameter"));
    case 32: return stampToolCursorForDiameter(imageViewDefaultDouble("ODToolSharpenBrushDiameter"));
    case 33: return stampToolCursorForDiameter(imageViewDefaultDouble("ODToolSpongeBrushDiameter"));
    case 3: case 4: case 12: case 14: case 15: case 16: case 17: case 18: case 19: case 23: case 27:
      return named("crosshairCursor");
    default: return named("arrowCursor");
  }
}

// Nothing changes without a host, outside the key window or beyond the bounds, so the view does
// not override a cursor that belongs to something else.
void ODImageView::setupCurrentCursorForViewPoint(CGPoint p) {
  auto h = host();
  if (!h || !h->isKeyWindow() || !CGRectContainsPoint(bounds(), p)) return;
  const ODImageViewCursor c = cursorForViewPoint(p, h->isCommandKeyDown());
  // An empty name leaves the present cursor in place.
  if (!c.name.empty()) h->setCursor(c);
}

}  // namespace od
