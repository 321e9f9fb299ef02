// The press of a selection tool (lasso, rectangle, ellipse, magic pen, polygon lasso):
// what the click means (crop by a double-click, a knob to resize or turn, the outline or
// the pixels to move, a polygon corner to drag, a new selection), the resize and corner
// drags it runs itself, and the gestures it hands to the selection trackers.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <cstdio>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Extensions/GraphicsCore/ODBezierPathExtensions.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {

// The polygon's points (one per element, a close as the marker); empty for none.
std::vector<CGPoint> imageViewPolygonPoints(CGPathRef path) {
  // The count reported by the call limits the list, so spare entries in the vector are never read
  // as corners.
  std::vector<CGPoint> points;
  std::size_t count = 0;
  if (auto bezier = ODBezierPath::bezierPathWithCGPath(path)) bezier->getControlPoints(&points, &count);
  points.resize(std::min(points.size(), count));
  return points;
}

// An open polygon through the points (a marker closes it).
CGPtr<CGPath> imageViewPolygonPath(const std::vector<CGPoint>& points) {
  // The inverse of imageViewPolygonPoints: taking the points out, changing one and building the
  // path again keeps the order, the indexes and a closing marker. An empty list gives an empty
  // path, not null.
  CGMutablePathRef path = CGPathCreateMutable();
  bool first = true;
  for (const CGPoint& p : points) {
    if (p.x == kODClosePathMarker.x && p.y == kODClosePathMarker.y) {
      CGPathCloseSubpath(path);
    } else if (first) {
      CGPathMoveToPoint(path, nullptr, p.x, p.y);
    } else {
      CGPathAddLineToPoint(path, nullptr, p.x, p.y);
    }
    first = false;
  }
  return imageViewAdoptedPath(path);
}

namespace {

bool isCornerOrMiddleKnob(ODKnob k) {
  switch (k) {
    case kODKnobTopLeft: case kODKnobTopMiddle: case kODKnobTopRight: case kODKnobLeftMiddle:
    case kODKnobRightMiddle: case kODKnobBottomLeft: case kODKnobBottomMiddle: case kODKnobBottomRight: return true;
    default: return false;
  }
}

// The edges between the knobs. The press handler accepts them only with the pixel under the
// pointer inside the selection.
bool isBandKnob(ODKnob k) {
  return k == kODKnobTopEdge || k == kODKnobLeftEdge || k == kODKnobRightEdge || k == kODKnobBottomEdge;
}

}  // namespace

bool ODImageView::selectionTouchesRect(CGRect r) const { return ODQPathTouchesRect(selectionShape_.get(), r); }

// Forgets the outline in the view only; the document keeps its selection until removeSelection is
// called or a new one replaces it.
void ODImageView::dropSelectionOutline() {
  selectionShape_ = {};
  selectionShapeBounds_ = CGRectZero;
  setNeedsDisplay();
}

// The press decides on one gesture and stores it in selectionDrag_; later phases are only passed
// on to the tracker of that gesture. Presses that finish at once, such as the magic pen or a
// polygon corner, leave the gesture at none, so the drag and release that follow do nothing.
void ODImageView::trackMouseForSelectionToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& e,
                                                      CGPoint v) {
  using P = ODImageViewTrackingPhase;
  using G = SelectionGesture;
  SelectionDrag& s = selectionDrag_;
  auto data = imageData();
  if (!data) return;
  if (phase != P::down) {
    // The gesture is copied because a release clears it before the tracker runs; the tracker still
    // gets its final call, and later events find no gesture.
    const G gesture = s.gesture;
    if (phase == P::up) s.gesture = G::none;
    switch (gesture) {
      case G::rectangle:
      case G::ellipse:
      case G::lasso: {
        const bool drew = gesture == G::rectangle ? trackCreateRectangularSelectionWithEvent(phase, e, v)
                          : gesture == G::ellipse ? trackCreateEllipseSelectionWithEvent(phase, e, v)
                                                  : trackCreateLassoSelectionWithEvent(phase, e, v);
        // A click without a drag. If the press had dropped a committed outline, the document's
        // selection must go too, or view and document would disagree; otherwise only the path just
        // begun is removed.
        if (phase == P::up && !drew) {
          if (s.droppedOutline)
            data->removeSelection();
          else
            removeTemporarySelection();
        }
        break;
      }
      case G::moveOutline: trackSelectionMovingFromStartingPoint(phase, e, v, s.start); break;
      case G::moveContent: trackSelectionContentMovingFromStartingPoint(phase, e, v, s.start, s.eraseContent); break;
      case G::rotate: trackSelectionRotationWithEvent(phase, e, v); break;
      case G::resize: trackSelectionResize(phase, e, v); break;
      case G::polygonPoint: trackPolygonPoint(phase, e, v); break;
      case G::none: break;
    }
    return;
  }

  // Starts from fresh values, so that a flag such as droppedOutline or extended cannot carry over
  // from the previous gesture.
  s = SelectionDrag{};
  const std::int32_t tool = currentTool();
  const ODKnob k = knobUnderPoint(v);
  const CGPoint pixel = imagePointFromViewPoint(v);
  const CGRect click = imageRectFromViewRectWithoutRounding(knobRectAtViewPoint(v));
  const bool hasSelection = hasSelectionShape();
  // A pixel is judged by its centre: pixel (12, 7) is tested at (12.5, 7.5), away from outlines
  // that run along pixel edges.
  const CGPoint pixelCentre = CGPointMake(pixel.x + 0.5, pixel.y + 0.5);
  const bool pixelInside = hasSelection && CGPathContainsPoint(selectionShape_.get(), nullptr, pixelCentre, true);

  // Tested before everything else, since the second press of a double-click would otherwise begin
  // a move or a drag.
  if (e.clickCount == 2 && imageViewParameter("disableDoubleClickToCrop") == 0 && pixelInside) {
    if (auto h = host()) h->sendActionToFirstResponder("trimSelection:");
    return;
  }
  const bool touches = hasSelection && selectionTouchesRect(click);
  const bool onSelection = k != kODKnobNone || touches;
  // An existing selection is grabbed by the pixel under the pointer, a new one starts at a rounded
  // position.
  const CGPoint start = onSelection ? pixel : imagePointRoundedFromViewPoint(v);
  bool newSelection = !onSelection;

  std::vector<CGPoint> corners;
  std::optional<std::size_t> grabbedCorner;
  // A polygon in progress overrides the test above: a press on one of its corners grabs it, the
  // first match winning, and a press anywhere else adds a corner, even over an older selection.
  const bool unfinishedPolygon = tool == 6 && selectionPath_;
  if (unfinishedPolygon) {
    corners = imageViewPolygonPoints(selectionPath_.get());
    const CGRect square = knobRectAtViewPoint(v);
    for (std::size_t i = 0; i < corners.size() && !grabbedCorner; ++i)
      if (CGRectContainsPoint(square, viewPointFromImagePoint(corners[i]))) grabbedCorner = i;
    newSelection = !grabbedCorner;
  }

  if (newSelection) {
    if (tool == 5) {
      data->makeSelectionByMagicPenAtPoint(start, e.shift);
      return;
    }
    if (tool == 3 && e.option && e.shift) {
      const double w = double(imageViewDefaultInteger("ODPrefdefinedWidth", 0));
      const double h = double(imageViewDefaultInteger("ODPrefdefinedHeight", 0));
      // The fixed size extends from the click towards smaller y: a click at (50, 60) with 20 x 10
      // gives the rectangle from (50, 50). With a side of 0, the default, it is empty and no
      // selection is made.
      const CGRect r = CGRectMake(start.x, start.y - h, w, h);
      CGMutablePathRef path = CGPathCreateMutable();
      CGPathAddRect(path, nullptr, r);
      selectionPath_ = imageViewAdoptedPath(path);
      if (!CGRectIsEmpty(r)) data->makeSelectionWithRect(r, 0, false);
      return;
    }
    if (tool == 6) {
      if (unfinishedPolygon) {
        corners.push_back(start);
        selectionPath_ = imageViewPolygonPath(corners);
      } else {
        if (hasSelection && !e.shift) {
          // Must precede the removal, while the old outline and its bounds are still there to tell
          // which area to redraw.
          redrawSelectionShape();
          data->removeSelection();
        }
        selectionPath_ = imageViewPolygonPath({start});
        corners = {start};
      }
      // The second corner switches on the darkening of the unselected area, which changes the
      // whole view. After that the box around the polygon, widened by 4 points for line and knobs,
      // is enough.
      if (corners.size() == 2)
        setNeedsDisplay();
      else
        setNeedsDisplayInRect(CGRectInset(viewRectFromImageRect(CGPathGetBoundingBox(selectionPath_.get())), -4, -4));
      return;
    }
    if (tool < 2 || tool > 4) return;
    if (hasSelection && !e.shift) {
      dropSelectionOutline();
      // Remembered for the release: if nothing gets drawn, the document's selection is removed
      // there.
      s.droppedOutline = true;
    }
    selectionPath_ = imageViewAdoptedPath(CGPathCreateMutable());
    if (tool == 3 || tool == 4) {
      if (auto* d = delegateFor(ODImageViewAbility::setSelectionModeActiveWithValue))
        d->setSelectionModeActiveInImageView(this, true);
      if (tool == 3)
        if (auto* d = delegateFor(ODImageViewAbility::setRectangleSelectionWithValue))
          d->setRectangleSelectionInImageView(this, true);
      if (auto* d = delegateFor(ODImageViewAbility::updateSelectionWithSize)) d->updateSelectionInImageView(this, {});
    }
    // The darkening changes everywhere as soon as a selection begins, not just near the pointer.
    if (imageViewDefaultBool("ODDarkenUnselectedArea", true)) setNeedsDisplay();
    // Set before the tracker's first call, so that the drag and the release reach the same
    // tracker.
    s.gesture = tool == 3 ? G::rectangle : tool == 4 ? G::ellipse : G::lasso;
    if (tool == 3) trackCreateRectangularSelectionWithEvent(phase, e, v);
    if (tool == 4) trackCreateEllipseSelectionWithEvent(phase, e, v);
    if (tool == 2) trackCreateLassoSelectionWithEvent(phase, e, v);
    return;
  }

  if (grabbedCorner) {
    s.gesture = G::polygonPoint;
    s.polygonIndex = *grabbedCorner;
    // The corner's own position is the starting value, so a press that never leaves it changes
    // nothing. The present bounds are kept for the first redraw, which has to wipe out the old
    // outline.
    s.last = corners[*grabbedCorner];
    s.lastViewBounds = CGRectInset(viewRectFromImageRect(CGPathGetBoundingBox(selectionPath_.get())), -4, -4);
    return;
  }
  if (k == kODKnobRotation) {
    s.gesture = G::rotate;
    trackSelectionRotationWithEvent(phase, e, v);
    return;
  }
  if (isCornerOrMiddleKnob(k) || (isBandKnob(k) && pixelInside)) {
    s.gesture = G::resize;
    // Knob and mode are stored first, as trackSelectionResize reads the mode during this very
    // press and the knob during the drag.
    s.knob = k;
    s.extended = e.command;
    trackSelectionResize(phase, e, v);
    return;
  }
  const bool both = e.command && e.option;
  const bool inside = selectedShapeContainsRect(click);
  s.start = start;
  // The order of the tests matters. A click square that straddles the outline moves the outline
  // even with shift held; shift moves the pixels only from well inside. What is left becomes a
  // drag out of the view.
  if (imageViewDefaultInteger("ODClickAndMoveBehaviour", 1) == 0 || both || (touches && !inside)) {
    s.gesture = G::moveOutline;
    trackSelectionMovingFromStartingPoint(phase, e, v, start);
  } else if (e.shift && touches) {
    s.gesture = G::moveContent;
    s.eraseContent = imageViewParameter("eraseContentWhileMovingSelection") != 0;
    trackSelectionContentMovingFromStartingPoint(phase, e, v, start, s.eraseContent);
  } else {
    dragSelectionOut();
  }
}

void ODImageView::dragSelectionOut() {
  auto data = imageData();
  auto h = host();
  if (!data || !h) return;
  using Data = ODImageDocumentDataBridge::PasteboardData;
  Data tiff, region, rect, icc, pict;
  const bool withProfile = imageViewDefaultBool("ODSaveOptionPICTAddColorProfile", false);
  const bool made =
      data->getTIFFDataFromSelectionAndPICT(&tiff, &region, &rect, withProfile ? &icc : nullptr, &pict, false, nullptr);
  // The TIFF is the one part a drag cannot do without. The others are added below if they were
  // made, so the receiver may find any subset of them.
  if (!made || !tiff) {
    std::fprintf(stderr, "[OD] Get TIFF from selection failed\n");
    return;
  }
  std::vector<ODImageViewDragItem> items{{kODPasteboardTypeTIFF, *tiff}};
  if (region) items.push_back({kODRegionPasteboardType, *region});
  if (rect) items.push_back({kODRectPasteboardType, *rect});
  if (icc) items.push_back({kODPasteboardTypeICC, *icc});
  if (pict) items.push_back({"com.apple.pict", *pict});
  h->startSelectionDrag(items, selectionViewShapeBounds());
}

// Returns a new image that the caller must release, or null without a picture or with a selection
// less than a point wide or high. Writing the test as !(scale > 0) turns away NaN as well.
CGImageRef ODImageView::newSelectionDragImage(double scale) {
  const CGRect b = selectionViewShapeBounds();
  CGImageRef picture = cachedImage();
  if (!picture || b.size.width < 1 || b.size.height < 1 || !(scale > 0)) return nullptr;
  // A deep zoom may make the selection huge on screen: the picture under the pointer
  // needs no more than about sixteen million pixels.
  constexpr double kMostPixels = 16.0 * 1024 * 1024;
  const double pixels = b.size.width * scale * b.size.height * scale;
  // The root is needed because both sides shrink. A selection of 8192 x 8192 points at scale 1 has
  // four times the limit, so the scale becomes 0.5 and the image 4096 x 4096.
  if (pixels > kMostPixels) scale *= std::sqrt(kMostPixels / pixels);
  const std::size_t w = std::max<std::size_t>(1, std::size_t(std::ceil(b.size.width * scale)));
  const std::size_t h = std::max<std::size_t>(1, std::size_t(std::ceil(b.size.height * scale)));
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  if (!c) return nullptr;
  CGContextScaleCTM(c.get(), scale, scale);
  // From here on drawing takes view coordinates, with the selection's origin at the corner of the
  // small context. That is why the outline and the whole picture can be drawn unchanged below.
  CGContextTranslateCTM(c.get(), -b.origin.x, -b.origin.y);
  // The selected pixels alone, as the view shows them, at 0.7 opacity.
  CGPtr<CGPath> outline = imageViewAdoptedPath(copyViewPathForImagePath(selectionShape_.get()));
  if (outline) {
    CGContextBeginPath(c.get());
    CGContextAddPath(c.get(), outline.get());
    CGContextEOClip(c.get());
  }
  CGContextSetInterpolationQuality(c.get(), kCGInterpolationNone);
  CGContextSetAlpha(c.get(), 0.7);
  CGContextDrawImage(c.get(), imageViewBounds(), picture);
  return CGBitmapContextCreateImage(c.get());
}

void ODImageView::trackSelectionResize(ODImageViewTrackingPhase phase, const ODImageViewEvent& e, CGPoint v) {
  using P = ODImageViewTrackingPhase;
  SelectionDrag& s = selectionDrag_;
  auto data = imageData();
  if (!data) return;
  if (phase == P::down) {
    if (s.extended) {
      temporarySelectedImage = CGPtr<CGImage>(data->newImageForSelectionResizeContent());
      reloadImage();
    }
    // Read before the outline is dropped, since dropping clears the cached rectangle.
    const CGRect b = selectionShapeBounds();
    dropSelectionOutline();
    // The resize works on the bounding rectangle, whatever the shape was: an ellipse dragged by a
    // knob without the command key ends as a rectangular selection.
    CGMutablePathRef path = CGPathCreateMutable();
    CGPathAddRect(path, nullptr, b);
    selectionPath_ = imageViewAdoptedPath(path);
    s.last = imagePointRoundedWithoutLimitFromViewPoint(v);
    if (auto* d = delegateFor(ODImageViewAbility::setSelectionModeActiveWithValue))
      d->setSelectionModeActiveInImageView(this, true);
    if (auto* d = delegateFor(ODImageViewAbility::setRectangleSelectionWithValue))
      d->setRectangleSelectionInImageView(this, true);
    if (auto* d = delegateFor(ODImageViewAbility::updateSelectionWithSize)) d->updateSelectionInImageView(this, b.size);
    return;
  }
  if (phase == P::flagsChanged) return;
  followPointer(phase, e);  // autoscrolls a drag, reports the position
  const CGPoint q = imagePointRoundedWithoutLimitFromViewPoint(v);
  // Works in steps from the last rounded position to the new one, so movements within a pixel are
  // skipped. The knob is passed by address, which lets the call exchange it for the steps to come.
  if (q.x != s.last.x || q.y != s.last.y) {
    resizeKnob(&s.knob, s.last, q, e.shift, currentTool() == 3);
    s.last = q;
  }
  const CGRect bounds = selectionPath_ ? CGPathGetBoundingBox(selectionPath_.get()) : CGRectZero;
  if (auto* d = delegateFor(ODImageViewAbility::updateSelectionWithSize)) d->updateSelectionInImageView(this, bounds.size);
  // A release has run through the step above first, so its position still counts in the final
  // bounds.
  if (phase != P::up) return;
  if (auto* d = delegateFor(ODImageViewAbility::setSelectionModeActiveWithValue))
    d->setSelectionModeActiveInImageView(this, false);
  temporarySelectedImage = {};
  // Dragged down to nothing, a plain resize removes the selection. The content resize is always
  // finalised, with the zero rectangle in that case, because it was begun in the document at the
  // press.
  if (!CGRectIsEmpty(bounds)) {
    if (s.extended)
      data->finalizeResizeSelectionContentToRect(bounds);  // the pixels are scaled into it
    else
      data->makeSelectionWithRect(bounds, 0, false);
  } else if (s.extended) {
    data->finalizeResizeSelectionContentToRect(CGRectZero);
  } else {
    data->removeSelection();
  }
}

void ODImageView::trackPolygonPoint(ODImageViewTrackingPhase phase, const ODImageViewEvent& e, CGPoint v) {
  SelectionDrag& s = selectionDrag_;
  // Also ends here if the polygon was dropped during the drag. A release is treated like a
  // movement: the corner stays where it is and the polygon remains unfinished.
  if (phase == ODImageViewTrackingPhase::flagsChanged || !selectionPath_) return;
  followPointer(phase, e);  // autoscrolls a drag, reports the position
  const CGPoint q = imagePointRoundedFromViewPoint(v);
  if (q.x == s.last.x && q.y == s.last.y) return;
  s.last = q;
  std::vector<CGPoint> corners = imageViewPolygonPoints(selectionPath_.get());
  // The corners are read from the path anew at each step, so the stored index is checked against
  // the present list.
  if (s.polygonIndex >= corners.size()) return;
  corners[s.polygonIndex] = q;
  selectionPath_ = imageViewPolygonPath(corners);
  const CGRect grown = CGRectInset(viewRectFromImageRect(CGPathGetBoundingBox(selectionPath_.get())), -4, -4);
  // The union covers the old outline as well as the new one; with the new box alone, lines would
  // remain where the corner was pulled inwards.
  setNeedsDisplayInRect(CGRectUnion(grown, s.lastViewBounds));
  s.lastViewBounds = grown;
}

}  // namespace od
