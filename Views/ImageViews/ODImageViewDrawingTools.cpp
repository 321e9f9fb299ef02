// The zoom, line, shape and cross-hair tools, one event at a time: the zoom rectangle
// asks the window for a zoom, the others preview what they draw while the button is
// held and have the document paint it with the current colours and tool size at the
// release.
#include <algorithm>
#include <cmath>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {

namespace {

// The shape switch pairs each filled tool with an outline one: 14 and 15, 16 and 17, 18 and 19. A
// filled tool gets line width 0.
bool isFilledShapeTool(std::int32_t tool) { return tool == 14 || tool == 16 || tool == 18; }

// A rounded rectangle of the radii (each at most half the side) as one closed subpath.
void addRoundedRect(CGMutablePathRef path, CGRect r, double rx, double ry) {
  // Without the cap the two arcs on one side would overlap: a side of 10 with a radius of 8 gets
  // 5, so the straight piece between the arcs shrinks to nothing.
  rx = std::min(std::max(rx, 0.0), r.size.width / 2);
  ry = std::min(std::max(ry, 0.0), r.size.height / 2);
  // Negative radii were raised to 0 above, so an inner outline whose radius is used up by the line
  // width ends here with square corners.
  if (rx <= 0 || ry <= 0) {
    CGPathAddRect(path, nullptr, r);
    return;
  }
  constexpr double k = 0.5522847498;  // a quarter ellipse as one cubic
  const double x0 = CGRectGetMinX(r), x1 = CGRectGetMaxX(r), y0 = CGRectGetMinY(r), y1 = CGRectGetMaxY(r);
  CGPathMoveToPoint(path, nullptr, x0 + rx, y0);
  CGPathAddLineToPoint(path, nullptr, x1 - rx, y0);
  // Each control point lies k radii from its end of the arc towards the corner. With x1 = 100 and
  // rx = 10 the arc leaves the edge at 90 and its first control point is at about 95.5.
  CGPathAddCurveToPoint(path, nullptr, x1 - rx + k * rx, y0, x1, y0 + ry - k * ry, x1, y0 + ry);
  CGPathAddLineToPoint(path, nullptr, x1, y1 - ry);
  CGPathAddCurveToPoint(path, nullptr, x1, y1 - ry + k * ry, x1 - rx + k * rx, y1, x1 - rx, y1);
  CGPathAddLineToPoint(path, nullptr, x0 + rx, y1);
  CGPathAddCurveToPoint(path, nullptr, x0 + rx - k * rx, y1, x0, y1 - ry + k * ry, x0, y1 - ry);
  CGPathAddLineToPoint(path, nullptr, x0, y0 + ry);
  CGPathAddCurveToPoint(path, nullptr, x0, y0 + ry - k * ry, x0 + rx - k * rx, y0, x0 + rx, y0);
  CGPathCloseSubpath(path);
}

}  // namespace

// The larger radius loses the full line width and the smaller one is scaled by the same ratio, so
// the inner corner keeps the outer one's proportions. Radii 4 and 8 with a width of 2 give 8 - 2 =
// 6 and 6 / 8 * 4 = 3. A width above the larger radius gives negative values, which addRoundedRect
// turns into square corners.
CGSize ODImageView::roundedOutlineInnerRadii(double xr, double yr, double t) {
  if (yr > xr) return CGSizeMake(yr > 0 ? (yr - t) / yr * xr : 0, yr - t);
  if (yr < xr) return CGSizeMake(xr - t, xr > 0 ? (xr - t) / xr * yr : 0);
  return CGSizeMake(xr - t, yr - t);
}

// The line and cross-hair tools convert the pointer here. The shape tool keeps unrounded points
// instead, because rectForShapeWithStartPoint does its own snapping.
CGPoint ODImageView::unlimitedGridImagePoint(CGPoint v) const {
  const CGPoint p = imagePointWithoutLimitFromViewPointNotRounded(v);
  return isGridActive() ? gridPoint(p) : p;
}

// The order matters: the points are snapped to pixels, then to the grid, then spanned into a
// rectangle, and the result is clipped last.
CGRect ODImageView::rectForShapeWithStartPoint(CGPoint p, CGPoint q, double, bool hasEqualSides) const {
  const bool fromCentre = imageViewDefaultBool("ODDrawFromCenter", false);
  // Equal points are left as they are, since snapping could move them apart and give a click a
  // size. From the centre, 10.2 twice would become 10.5 and 10.
  if (!imageViewSamePoint(p, q)) {
    if (fromCentre) {
      p = CGPointMake(std::floor(p.x) + 0.5, std::floor(p.y) + 0.5);
      // The far corner moves outwards to a pixel edge on whichever side of the centre it lies. A
      // start of 10.2 and an end of 13.1 become 10.5 and 14, which doubles to a width of 7.
      q.x = q.x >= p.x ? std::floor(q.x) + 1 : std::floor(q.x);
      q.y = q.y >= p.y ? std::floor(q.y) + 1 : std::floor(q.y);
    } else {
      snapPointsToPixelCorners(&p, &q);
    }
  }
  if (isGridActive()) {
    p = gridPoint(p);
    q = gridPoint(q);
  }
  // Centre, doubling and equal sides as for the ellipse selection.
  const CGRect r = selectionRectForEllipse(p, q, hasEqualSides, fromCentre);
  double left = CGRectGetMinX(r), right = CGRectGetMaxX(r), bottom = CGRectGetMinY(r), top = CGRectGetMaxY(r);
  // Each edge is cut on its own after the sides were made equal, so a clipped square need not stay
  // square: -10 to 11 across becomes 0 to 11 while the height is kept.
  if (imageViewParameter("clipToVisibleArea") != 0) {
    const double W = imageWidth(), H = imageHeight();
    left = std::max(left, 0.0);
    right = std::min(right, W);
    bottom = std::max(bottom, 0.0);
    top = std::min(top, H);
  }
  return CGRectMake(left, bottom, right - left, top - bottom);
}

// Works in view points throughout. The press stores the start, drags rebuild the rectangle, and
// the release decides between fitting the rectangle and a single zoom step.
void ODImageView::trackMouseForZoomToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& e, CGPoint v) {
  using P = ODImageViewTrackingPhase;
  ToolDrag& s = toolDrag_;
  if (phase == P::down) {
    s = ToolDrag{};
    s.start = v;
    // The path is empty but present; if no drag fills it, the release takes the gesture for a
    // click.
    zoomSelectionPath = imageViewAdoptedPath(CGPathCreateMutable());
    return;
  }
  if (phase == P::flagsChanged) return;
  followPointer(phase, e);  // autoscrolls a drag, reports the position
  if (phase == P::dragged) {
    if (!imageViewSamePoint(v, s.start)) {
      const CGRect r = imageViewSpannedRect(s.start, v);
      CGMutablePathRef path = CGPathCreateMutable();
      CGPathAddRect(path, nullptr, r);
      zoomSelectionPath = imageViewAdoptedPath(path);
      const CGRect grown = CGRectInset(r, -4, -4);
      // The union with the previous area also erases the old outline when the rectangle shrinks.
      // The margin of 4 points leaves room for the outline itself.
      setNeedsDisplayInRect(CGRectIsEmpty(s.dirty) ? grown : CGRectUnion(s.dirty, grown));
      s.dirty = grown;
    }
    return;
  }
  // The release measures the last dragged rectangle and does not use its own position.
  const CGRect r = zoomSelectionPath && !CGPathIsEmpty(zoomSelectionPath.get())
                       ? CGPathGetBoundingBox(zoomSelectionPath.get())
                       : CGRectZero;
  // Fractions are dropped before the test, so 15.9 counts as 15 and is too small to fit.
  const double w = std::trunc(r.size.width), h = std::trunc(r.size.height);
  if (!CGRectIsEmpty(r) && w >= 16 && h >= 16) {
    // The zoom point is set before the delegate is called, because the delegate can read it from
    // the view during the call. It is put back to (-1, -1) afterwards.
    zoomPoint_ = CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    auto hst = host();
    const CGSize shown = hst && hst->hasScrollView() ? hst->contentSize() : visibleRect().size;
    // The smaller ratio wins so that the whole rectangle fits. The rectangle is measured in points
    // already scaled, hence the display factor: 16 x 16 in a 100 x 80 view gives min(625, 500) =
    // 500 at factor 1 and 1000 at factor 2.
    const double value =
        std::min(shown.width / w * displayXFactor() * 100, shown.height / h * displayYFactor() * 100);
    if (auto* d = delegateFor(ODImageViewAbility::zoomWithValue)) d->zoomInImageView(this, value);
  } else {
    zoomPoint_ = s.start;
    ODImageViewDelegate* d = delegate().get();
    if (isZoomOutTool_) {
      // A step is taken only if the delegate implements both the question and the action and
      // answers yes.
      if (delegateResponds(ODImageViewAbility::canZoomOut) && delegateResponds(ODImageViewAbility::zoomOut) &&
          d->imageViewCanZoomOut(this))
        d->zoomOutImageView(this);
    } else if (delegateResponds(ODImageViewAbility::canZoomIn) && delegateResponds(ODImageViewAbility::zoomIn) &&
               d->imageViewCanZoomIn(this)) {
      d->zoomInImageView(this);
    }
  }
  zoomPoint_ = CGPointMake(-1, -1);
  if (zoomSelectionPath) setNeedsDisplayInRect(s.dirty);
  zoomSelectionPath = {};
}

// Each event updates the end points, which are kept in image coordinates, and redraws the preview.
// Only the release paints.
void ODImageView::trackMouseForLineToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& e, CGPoint v) {
  using P = ODImageViewTrackingPhase;
  ToolDrag& s = toolDrag_;
  auto data = imageData();
  if (!data) return;
  const auto current = [&] { return unlimitedGridImagePoint(v); };
  if (phase == P::down) {
    s = ToolDrag{};
    s.shift = e.shift;
    s.lineWidth = double(data->toolSize());
    startLinePoint = endLinePoint = current();
  } else {
    if (phase == P::flagsChanged) s.shift = e.shift;
    if (phase != P::flagsChanged)
      followPointer(phase, e);  // autoscrolls a drag, reports the position
    // A modifier change reads the pointer afresh, so letting go of Shift brings back the
    // coordinate that was flattened. The release keeps the end point last previewed.
    if (phase != P::up) endLinePoint = current();
    if (s.shift) {
      // The shorter extent is flattened, and a tie becomes horizontal: (5, 5) from the origin ends
      // at (5, 0).
      if (std::fabs(startLinePoint.x - endLinePoint.x) < std::fabs(startLinePoint.y - endLinePoint.y))
        endLinePoint.x = startLinePoint.x;
      else
        endLinePoint.y = startLinePoint.y;
    }
  }
  const CGRect spanned = imageViewSpannedRect(viewPointFromImagePoint(startLinePoint), viewPointFromImagePoint(endLinePoint));
  // The negative inset widens the area by two line widths on each side, scaled to view points:
  // size 3 at factor 2 adds 12 points.
  const CGRect dirty =
      CGRectInset(spanned, -2 * s.lineWidth * displayXFactor(), -2 * s.lineWidth * displayYFactor());
  setNeedsDisplayInRect(CGRectIsEmpty(s.dirty) ? dirty : CGRectUnion(s.dirty, dirty));
  s.dirty = dirty;
  if (phase != P::up) return;
  // One stroke is a prepare, paint and finish sequence. The end points are cleared only after it,
  // as the painting takes them as arguments.
  data->preparePaintingForPoint(startLinePoint, ODUserDefaults::antialias(), 1.0);
  data->doPaintingForPoint(startLinePoint, endLinePoint, ODUserDefaults::antialias(), 1.0);
  data->finishPainting();
  invalidateImageForImagePoints(CGPointMake(0, 0), CGPointMake(imageWidth(), imageHeight()));
  startLinePoint = endLinePoint = CGPointMake(0, 0);
}

// Every event after the press rebuilds the preview path from the start and last points. The
// document is given only the corners of the rectangle, not the path.
void ODImageView::trackMouseForShapeToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& e,
                                                  CGPoint v) {
  using P = ODImageViewTrackingPhase;
  ToolDrag& s = toolDrag_;
  auto data = imageData();
  if (!data) return;
  const std::int32_t tool = currentTool();
  if (phase == P::down) {
    s = ToolDrag{};
    s.start = imagePointFromViewPointWithoutRound(v);
    s.last = s.start;
    s.shift = e.shift;
    s.lineWidth = isFilledShapeTool(tool) ? 0 : double(data->toolSize());
    shapePath = imageViewAdoptedPath(CGPathCreateMutable());
    // Switched on at the press and off again at the release, before the painting.
    if (auto* d = delegateFor(ODImageViewAbility::setSelectionModeActiveWithValue))
      d->setSelectionModeActiveInImageView(this, true);
    if (auto* d = delegateFor(ODImageViewAbility::updateSelectionWithSize)) d->updateSelectionInImageView(this, {});
    return;
  }
  if (phase == P::flagsChanged) {
    s.shift = e.shift;
  } else {
    followPointer(phase, e);  // autoscrolls a drag, reports the position
    // Unlike the line tool, this one also takes the position of the release.
    s.last = imagePointWithoutLimitFromViewPointNotRounded(v);
  }
  const double t = s.lineWidth;
  const CGRect r = rectForShapeWithStartPoint(s.start, s.last, t, s.shift);
  s.rect = r;
  const double xr = double(imageViewParameter("roundedRectXRadius"));
  const double yr = double(imageViewParameter("roundedRectYRadius"));
  // An inset larger than half a side yields a null rectangle, which counts as empty, so thin
  // outline shapes are left with the outer subpath alone.
  const CGRect inner = CGRectInset(r, t, t);
  CGMutablePathRef path = CGPathCreateMutable();
  switch (tool) {
    case 14: CGPathAddRect(path, nullptr, r); break;
    case 15:
      if (!CGRectIsEmpty(inner)) CGPathAddRect(path, nullptr, inner);
      CGPathAddRect(path, nullptr, r);
      break;
    case 16: addRoundedRect(path, r, xr, yr); break;
    case 17:
      if (!CGRectIsEmpty(inner)) {
        const CGSize innerRadii = roundedOutlineInnerRadii(xr, yr, t);
        addRoundedRect(path, inner, innerRadii.width, innerRadii.height);
      }
      addRoundedRect(path, r, xr, yr);
      break;
    case 18: CGPathAddEllipseInRect(path, nullptr, r); break;
    case 19:
      if (!CGRectIsEmpty(inner)) CGPathAddEllipseInRect(path, nullptr, inner);
      CGPathAddEllipseInRect(path, nullptr, r);
      break;
    // Other tool numbers leave the path empty, and the release then paints nothing.
    default: break;
  }
  shapePath = imageViewAdoptedPath(path);
  if (phase == P::up)
    if (auto* d = delegateFor(ODImageViewAbility::setSelectionModeActiveWithValue))
      d->setSelectionModeActiveInImageView(this, false);
  // The margin is the line width in view points plus one point, so a filled shape, whose width is
  // 0, still gets one point.
  const CGRect dirty = CGRectInset(viewRectFromImageRect(CGPathGetBoundingBox(shapePath.get())),
                                   -(t * displayXFactor() + 1), -(t * displayYFactor() + 1));
  setNeedsDisplayInRect(CGRectIsEmpty(s.dirty) ? dirty : CGRectUnion(s.dirty, dirty));
  s.dirty = dirty;
  if (phase != P::up) {
    if (auto* d = delegateFor(ODImageViewAbility::updateSelectionWithSize)) d->updateSelectionInImageView(this, r.size);
    return;
  }
  if (!CGPathIsEmpty(shapePath.get())) {
    // A fill pattern other than the plain one is painted without antialiasing.
    const bool antialias = ODUserDefaults::antialias() && !(isFilledShapeTool(tool) && data->toolPatternIndex() != 1);
    const CGPoint from = CGPointMake(CGRectGetMinX(r), CGRectGetMinY(r));
    const CGPoint to = CGPointMake(CGRectGetMaxX(r), CGRectGetMaxY(r));
    data->preparePaintingForPoint(r.origin, antialias, 1.0);
    data->doPaintingForPoint(from, to, antialias, 1.0);
    data->finishPainting();
    invalidateImageForImagePoints(from, to);
  }
  // Dropping the path ends the preview; the shape is now part of the image.
  shapePath = {};
}

// The drag runs from the centre to a point on the circle, so the distance between the two points
// is the radius.
void ODImageView::trackMouseForCrossHairToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& e,
                                                      CGPoint v) {
  using P = ODImageViewTrackingPhase;
  ToolDrag& s = toolDrag_;
  auto data = imageData();
  if (!data) return;
  const auto current = [&] { return unlimitedGridImagePoint(v); };
  if (phase == P::down) {
    s = ToolDrag{};
    s.lineWidth = double(data->toolSize());
    crossHairCenterPoint = crossHairEndPoint = current();
  } else {
    if (phase != P::flagsChanged)
      followPointer(phase, e);  // autoscrolls a drag, reports the position
    if (phase != P::up) crossHairEndPoint = current();
  }
  const CGPoint c = viewPointFromImagePoint(crossHairCenterPoint), q = viewPointFromImagePoint(crossHairEndPoint);
  const double half = double(std::sqrt(float((q.x - c.x) * (q.x - c.x) + (q.y - c.y) * (q.y - c.y))));
  // The circle reaches equally far in all directions, so the area is a square around the centre
  // and not the span of the two points.
  const CGRect dirty = CGRectInset(CGRectMake(c.x - half, c.y - half, 2 * half, 2 * half),
                                   -2 * s.lineWidth * displayXFactor(), -2 * s.lineWidth * displayYFactor());
  setNeedsDisplayInRect(CGRectIsEmpty(s.dirty) ? dirty : CGRectUnion(s.dirty, dirty));
  s.dirty = dirty;
  if (phase != P::up) return;
  const double dx = crossHairEndPoint.x - crossHairCenterPoint.x, dy = crossHairEndPoint.y - crossHairCenterPoint.y;
  // Measured in image pixels, unlike the preview radius above: at factor 2 a drag of one point is
  // 0.5 and counts as a click.
  double r = double(std::sqrt(float(dx * dx + dy * dy)));
  ODUserDefaultsStore* defaults = ODImageDocumentDataBridge::sharedContext()->stdUserDefaults();
  // A click (or a drag under one pixel) draws the last cross-hair's size again; the
  // painting reads the radius from the default.
  if (r < 1)
    r = imageViewDefaultDouble("ODToolCrossHairRadiusLast");
  else if (defaults)
    defaults->setDouble(r, "ODToolCrossHairRadiusLast");
  data->preparePaintingForPoint(crossHairCenterPoint, ODUserDefaults::antialias(), 1.0);
  data->doPaintingForPoint(crossHairCenterPoint, crossHairEndPoint, ODUserDefaults::antialias(), 1.0);
  data->finishPainting();
  // Uses r and not the end point, because after a click the circle drawn has the stored radius
  // while the end point is still at or near the centre.
  invalidateImageForImagePoints(CGPointMake(crossHairCenterPoint.x - r, crossHairCenterPoint.y - r),
                                CGPointMake(crossHairCenterPoint.x + r, crossHairCenterPoint.y + r));
  crossHairCenterPoint = crossHairEndPoint = CGPointMake(0, 0);
}

}  // namespace od
