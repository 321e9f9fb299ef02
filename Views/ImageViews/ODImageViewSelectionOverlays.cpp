// What the drawing tools and the selections show over the picture: the inverted previews
// of a shape, a line and a crosshair being dragged (in image space, as wide as the tool);
// the outline being drawn, the committed outline with its marching dashes, knobs and
// rotation handle, the outline being turned, and the darkening of everything outside the
// selection; and the slices.
//
// Outlines are drawn in view points on whole points, without antialiasing: first white,
// then black dashes of 5 on, 5 off. A rectangle is clipped to its inside and stroked 2
// wide, so that the one point of line that shows lies on the selected pixels' edge.
#include <algorithm>
#include <cmath>

#include "Backend/Shared/Editing/ShapeDrawing.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/ODQContexts.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {
namespace {

// Black on and off lengths in view points; one full period is 10.
constexpr CGFloat kSelectionDash[] = {5, 5};

constexpr CGFloat kSliceDash[] = {1, 1};

// White without a dash, then black with the dash (the slices' outlines).
void strokeDashedOutline(CGContextRef c, CGPathRef path, const CGFloat* dash, std::size_t count, double phase) {
  CGContextSetGrayStrokeColor(c, 1, 1);
  // Clears the dash that the previous outline left behind: the slices are drawn in a loop within
  // one saved state, and without this the white pass of the second slice would be dotted.
  CGContextSetLineDash(c, 0, nullptr, 0);
  CGContextBeginPath(c);
  CGContextAddPath(c, path);
  CGContextStrokePath(c);
  CGContextSetGrayStrokeColor(c, 0, 1);
  CGContextSetLineDash(c, phase, dash, count);
  // Stroking uses up the context's path, so it has to be added again for the black pass.
  CGContextBeginPath(c);
  CGContextAddPath(c, path);
  CGContextStrokePath(c);
}

bool hasArea(CGPathRef path) { return path && !ODQIsPathBoundingBoxEmpty(path); }

// White without dash, then black with the dash at the phase. Inside: the outline is
// clipped to the path (even-odd) and stroked 2 wide, so the point of line that shows lies
// on the selected pixels along the edge. Otherwise a line 1 device pixel wide, moved half
// a device pixel onto the pixel centres so that a rasteriser without antialiasing
// (cairo's) fills the pixels along whole view points.
void strokeTwoPassOutline(CGContextRef c, CGPathRef viewPath, bool inside, double phase, double scale) {
  // The clip, the shift, the width and the dash all stay in the context afterwards, so callers
  // wrap the call in a saved state. The white pass sets no dash itself and relies on none being
  // active.
  if (inside) {
    // A rectangle clips as a rectangle, without a mask.
    if (ODQIsPathAxisAlignedRectangle(viewPath)) {
      CGContextClipToRect(c, CGPathGetBoundingBox(viewPath));
    } else {
      CGContextBeginPath(c);
      CGContextAddPath(c, viewPath);
      CGContextEOClip(c);
    }
    CGContextSetLineWidth(c, 2);
  } else {
    // At a scale of 2 the line is 0.5 points wide and moved by 0.25. A scale of zero or less is
    // taken as 1, which avoids a division by zero.
    const double s = scale > 0 ? scale : 1;
    CGContextTranslateCTM(c, 0.5 / s, 0.5 / s);
    CGContextSetLineWidth(c, 1 / s);
  }
  CGContextSetGrayStrokeColor(c, 1, 1);
  CGContextBeginPath(c);
  CGContextAddPath(c, viewPath);
  CGContextStrokePath(c);
  CGContextSetGrayStrokeColor(c, 0, 1);
  CGContextSetLineDash(c, phase, kSelectionDash, 2);
  CGContextBeginPath(c);
  CGContextAddPath(c, viewPath);
  CGContextStrokePath(c);
}

// A rectangle on whole view points.
CGPathRef copyIntegralRectanglePath(CGPathRef path) {
  // Floors the two corners and not the size. From x 10.6 with a width of 5.6 the right edge is
  // 16.2, so the result runs from 10 to 16 and is 6 wide, where a floored width would be 5. The
  // caller owns the returned path.
  const CGRect r = CGPathGetBoundingBox(path);
  const double x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
  CGMutablePathRef out = CGPathCreateMutable();
  CGPathAddRect(out, nullptr,
                CGRectMake(x0, y0, std::floor(r.origin.x + r.size.width) - x0, std::floor(r.origin.y + r.size.height) - y0));
  return out;
}

}  // namespace

CGPathRef ODImageView::copySelectionOutlineViewPath() const {
  CGPathRef path = selectionPath_.get();
  if (!path || CGPathIsEmpty(path)) return nullptr;
  // A polygon with a single corner has no area yet, but with the pointer known there is still a
  // rubber band to show, so such a path is let through.
  const bool polygonPointer = mouseMovePolygonPoint_.x >= 0 && mouseMovePolygonPoint_.y >= 0;
  if (!hasArea(path) && !polygonPointer) return nullptr;
  CGPathRef view = copyViewPathForImagePath(path);
  // An empty path instead of null keeps the outline stage going; it then starts the rubber band at
  // the pointer. The caller owns the result.
  if (!view && polygonPointer) view = CGPathCreateMutable();
  return view;
}

// Returns the committed outline at its resting place and reports a running move as an offset, so
// that callers can shift the drawing instead of rebuilding the path. The offset is set to zero
// first and is therefore valid even when null is returned. The caller owns the path.
CGPathRef ODImageView::copySelectionShapeViewPath(CGPoint* moveOffset) const {
  if (moveOffset) *moveOffset = CGPoint{};
  if (!hasArea(selectionShape_.get())) return nullptr;
  CGPathRef s = copyIntegralViewPathWithoutLimitForImagePath(selectionShape_.get());
  // The target is floored to whole points like the outline itself. With the outline at x 20 and
  // the moved bounds at 33.7 the offset is 13.
  if (s && moveOffset && !imageViewRectIsZero(selectionShapeBoundsForMoving_)) {
    const CGRect q = CGPathGetBoundingBox(s);
    const CGRect m = viewRectFromImageRect(selectionShapeBoundsForMoving_);
    *moveOffset = CGPointMake(std::floor(m.origin.x) - q.origin.x, std::floor(m.origin.y) - q.origin.y);
  }
  return s;
}

void ODImageView::drawSelectionOutlineStage(const ODImageViewDrawing& d) {
  CGPtr<CGPath> v = imageViewAdoptedPath(copySelectionOutlineViewPath());
  if (!v) return;
  CGContextRef c = d.ctx;
  // The pixels being resized are held in temporarySelectedImage while the command key variant of a
  // resize runs. They are drawn first, so that outline and knobs lie on top.
  if (temporarySelectedImage) ODQDrawImageInBands(c, temporarySelectedImage.get(), CGPathGetBoundingBox(v.get()));
  CGContextSaveGState(c);
  CGContextSetShouldAntialias(c, false);
  if (mouseMovePolygonPoint_.x >= 0 && mouseMovePolygonPoint_.y >= 0) {
    drawKnobsForPolygon(c);
    // With the pointer on a corner's knob a press would grab that corner and add none, so no band
    // is shown.
    if (!mouseIsInPolygonKnob_) {
      // The rubber band from the last point to the pointer.
      CGMutablePathRef band = CGPathCreateMutableCopy(v.get());
      const CGPoint to = viewPointFromImagePoint(mouseMovePolygonPoint_);
      // A line needs a current point to start from; an empty path has none.
      if (CGPathIsEmpty(band))
        CGPathMoveToPoint(band, nullptr, to.x, to.y);
      else
        CGPathAddLineToPoint(band, nullptr, to.x, to.y);
      v = imageViewAdoptedPath(band);
    }
  }
  // Asked of the path in image space, because v may by now include the rubber band. Rectangles are
  // then rebuilt on whole points.
  const bool rectangular = ODQIsPathAxisAlignedRectangle(selectionPath_.get());
  if (rectangular) v = imageViewAdoptedPath(copyIntegralRectanglePath(v.get()));
  // Phase 0: the dashes stand still while the outline is being drawn, and march only once it is
  // committed.
  strokeTwoPassOutline(c, v.get(), rectangular, 0, d.scale);
  CGContextRestoreGState(c);
  auto data = imageData();
  // Tool 3 is the rectangle, the one whose outline gets resize knobs here. The knobs are given in
  // image coordinates, the golden ratio lines in view points.
  if (data && data->currentTool() == 3 && rectangular) {
    drawKnobsForImageRect(c, CGPathGetBoundingBox(selectionPath_.get()));
    drawGoldenRatioForRect(c, CGPathGetBoundingBox(v.get()));
  }
}

void ODImageView::drawSelectionShapeStage(const ODImageViewDrawing& d) {
  CGPoint offset{};
  CGPtr<CGPath> s = imageViewAdoptedPath(copySelectionShapeViewPath(&offset));
  if (!s) return;
  CGContextRef c = d.ctx;
  CGRect q = CGPathGetBoundingBox(s.get());
  CGContextSaveGState(c);
  CGContextSetShouldAntialias(c, false);
  // A move shifts the whole coordinate system for the stroke. The box q is shifted by hand as
  // well, since the knobs and the handle are drawn after the state, and with it the shift, has
  // been restored.
  CGContextTranslateCTM(c, offset.x, offset.y);
  q.origin.x += offset.x;
  q.origin.y += offset.y;
  // A phase value of 1 moves the pattern by one dash, so black and white change places; a value of
  // 2 is a full period and looks like 0.
  strokeTwoPassOutline(c, s.get(), true, 5 * selectionDashPhase(), d.scale);
  CGContextRestoreGState(c);
  auto data = imageData();
  if (data && data->currentTool() == 3 && ODQIsPathAxisAlignedRectangle(selectionShape_.get())) {
    if (!rotatedPath_) drawKnobsForViewRect(c, q);
    drawGoldenRatioForRect(c, CGPathGetBoundingBox(s.get()));
  }
  // While a turned outline exists the resize knobs are left out and the handle appears without its
  // knob; drawRotatedSelectionStage shows the moving line.
  drawSelectionRotationControlForViewRect(c, q, !rotatedPath_);
}

void ODImageView::drawRotatedSelectionStage(const ODImageViewDrawing& d) {
  if (!rotatedPath_) return;
  CGPtr<CGPath> r = imageViewAdoptedPath(copyIntegralViewPathWithoutLimitForImagePath(rotatedPath_.get()));
  if (!r) return;
  CGContextRef c = d.ctx;
  CGContextSaveGState(c);
  CGContextSetShouldAntialias(c, false);
  CGContextBeginPath(c);
  CGContextAddPath(c, r.get());
  // Same approach as for the committed outline: clip to the inside, stroke 2 wide, and one point
  // of line remains along the edge.
  CGContextEOClip(c);
  CGContextSetLineWidth(c, 2);
  CGContextSetGrayStrokeColor(c, 1, 1);
  CGContextBeginPath(c);
  CGContextAddPath(c, r.get());
  CGContextStrokePath(c);
  CGContextSetGrayStrokeColor(c, 1.0 / 3.0, 1);  // dark grey
  CGContextSetLineDash(c, 0, kSelectionDash, 2);
  CGContextBeginPath(c);
  CGContextAddPath(c, r.get());
  CGContextStrokePath(c);
  CGContextRestoreGState(c);
  // Comes after the restore, as the clip would otherwise cut the line at the turned outline and
  // the dash would break it up.
  drawSelectionRotateIndicator(c);
}

void ODImageView::drawUnselectedAreaStage(const ODImageViewDrawing& d) {
  if (!imageViewDefaultBool("ODDarkenUnselectedArea", true)) return;
  auto data = imageData();
  // During a filter preview the outline being drawn is ignored, here and when the paths are
  // fetched below; only the committed selection leaves a hole.
  bool pathCase = !d.filterPreview && selectionPath_;
  // With the polygon tool a path of one element is just the first corner. Darkening waits for the
  // second, which is also when the selection tool asks for a full redraw.
  if (pathCase && data && data->currentTool() == 6) {
    std::size_t elements = 0;
    CGPathApply(selectionPath_.get(), &elements, [](void* info, const CGPathElement*) { ++*static_cast<std::size_t*>(info); });
    pathCase = elements > 1;
  }
  const bool shapeVisible = hasArea(selectionShape_.get());
  if (!pathCase && !shapeVisible) return;
  CGContextRef c = d.ctx;
  CGContextSaveGState(c);
  CGContextSetShouldAntialias(c, false);
  CGContextSetGrayFillColor(c, 0, 0.5);
  CGPtr<CGPath> v = imageViewAdoptedPath(d.filterPreview ? nullptr : copySelectionOutlineViewPath());
  CGPoint offset{};
  CGPtr<CGPath> s = imageViewAdoptedPath(shapeVisible ? copySelectionShapeViewPath(&offset) : nullptr);
  // Empty paths are dropped so that the test for a single hole sees only outlines that really cut
  // something out.
  if (v && CGPathIsEmpty(v.get())) v = {};
  if (s && CGPathIsEmpty(s.get())) s = {};
  // One rectangular hole: the four rectangles around it are filled, without a mask.
  CGPathRef single = v && !s ? v.get() : s && !v ? s.get() : nullptr;
  if (single && ODQIsPathAxisAlignedRectangle(single)) {
    CGRect hole = CGPathGetBoundingBox(single);
    // Only the committed outline can be in a move, so only its hole takes the offset.
    if (single == s.get()) hole = CGRectOffset(hole, offset.x, offset.y);
    const CGRect all = CGRectIntersection(d.imageBounds, d.dirtyRect);
    if (!CGRectIsNull(all) && !CGRectIsEmpty(all)) {
      const double x0 = CGRectGetMinX(all), x1 = CGRectGetMaxX(all), y0 = CGRectGetMinY(all), y1 = CGRectGetMaxY(all);
      // Clamping keeps a hole that is partly or wholly outside from producing negative sizes: one
      // beyond the right edge ends with both sides at x1, and the left strip then covers its full
      // height.
      const double hx0 = std::clamp(CGRectGetMinX(hole), x0, x1), hx1 = std::clamp(CGRectGetMaxX(hole), x0, x1);
      const double hy0 = std::clamp(CGRectGetMinY(hole), y0, y1), hy1 = std::clamp(CGRectGetMaxY(hole), y0, y1);
      // Strips over the full width on both sides of the hole, then the pieces left and right of
      // it. An area of 100 x 80 with a hole from (20, 10) to (60, 40) gives 100 x 10, 100 x 40, 20
      // x 30 and 40 x 30. They never overlap, so no spot is darkened twice.
      for (const CGRect& r : {CGRectMake(x0, y0, x1 - x0, hy0 - y0), CGRectMake(x0, hy1, x1 - x0, y1 - hy1),
                              CGRectMake(x0, hy0, hx0 - x0, hy1 - hy0), CGRectMake(hx1, hy0, x1 - hx1, hy1 - hy0)})
        if (r.size.width > 0 && r.size.height > 0) CGContextFillRect(c, r);
    }
    CGContextRestoreGState(c);
    return;
  }
  // Each outline cuts its hole out of the dirty area; what stays of the image is darkened.
  if (v && !CGPathIsEmpty(v.get())) {
    // With the even-odd rule a point inside both the outline and the rectangle is counted twice
    // and falls out of the clip. A second clip only narrows the first, so both holes survive.
    CGContextBeginPath(c);
    CGContextAddPath(c, v.get());
    CGContextAddRect(c, d.dirtyRect);
    CGContextEOClip(c);
  }
  if (shapeVisible) {
    if (s) {
      // The offset goes into the path and not into the context, because the dirty rectangle and
      // the image bounds must stay where they are.
      const CGAffineTransform move = CGAffineTransformMakeTranslation(offset.x, offset.y);
      CGContextBeginPath(c);
      CGMutablePathRef moved = CGPathCreateMutable();
      CGPathAddPath(moved, &move, s.get());
      CGContextAddPath(c, moved);
      CGPathRelease(moved);
      CGContextAddRect(c, d.dirtyRect);
      CGContextEOClip(c);
    }
  }
  CGContextBeginPath(c);
  CGContextAddRect(c, d.imageBounds);
  CGContextEOFillPath(c);
  CGContextRestoreGState(c);
}


// ---- Tool previews (image space) ------------------------------------------------------

void ODImageView::drawShapePreviewStage(const ODImageViewDrawing& d) {
  CGPathRef path = shapePath.get();
  auto data = imageData();
  if (!path || CGPathIsEmpty(path) || !data) return;
  const std::int32_t tool = data->currentTool();
  // Only tools 14 to 19 have a shape preview; among them the even numbers are the filled shapes
  // and the odd ones the framed.
  if (tool < 14 || tool > 19) return;
  CGContextRef c = d.ctx;
  CGContextSaveGState(c);
  // Clipped before enterImageSpace, as both rectangles are in view coordinates.
  CGContextClipToRect(c, CGRectIntersection(d.imageBounds, d.dirtyRect));
  enterImageSpace(c, d);
  // White in difference mode inverts what lies beneath, so the preview stays visible on light and
  // dark pictures.
  CGContextSetBlendMode(c, kCGBlendModeDifference);
  CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextSetShouldAntialias(c, ODUserDefaults::antialias());
  CGContextBeginPath(c);
  CGContextAddPath(c, path);
  // The framed shapes hold their outer and inner outline: the ring between them fills.
  if (tool % 2 == 0)
    CGContextFillPath(c);
  else
    CGContextEOFillPath(c);
  CGContextRestoreGState(c);
}

void ODImageView::drawLinePreviewStage(const ODImageViewDrawing& d) {
  auto data = imageData();
  // A press without any movement has equal points and shows nothing, not even a round cap.
  if (!data || (startLinePoint.x == endLinePoint.x && startLinePoint.y == endLinePoint.y)) return;
  CGContextRef c = d.ctx;
  const bool antialias = ODUserDefaults::antialias();
  const double width = double(data->toolSize());
  CGContextSaveGState(c);
  CGContextClipToRect(c, CGRectIntersection(d.imageBounds, d.dirtyRect));
  if (antialias) CGContextSetLineCap(c, kCGLineCapRound);
  CGContextSetShouldAntialias(c, antialias);
  // Quartz applies the transform in force when the line is stroked, so a width set before entering
  // image space still counts in image pixels and grows with the zoom.
  CGContextSetLineWidth(c, width);
  CGContextSetBlendMode(c, kCGBlendModeDifference);
  CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
  enterImageSpace(c, d);
  setLineDashForType(c, int(imageViewDefaultInteger("kODToolLineDashType", 0)), antialias, width);
  CGContextBeginPath(c);
  CGContextMoveToPoint(c, startLinePoint.x, startLinePoint.y);
  CGContextAddLineToPoint(c, endLinePoint.x, endLinePoint.y);
  CGContextStrokePath(c);
  CGContextSetShouldAntialias(c, true);
  CGContextRestoreGState(c);
}

void ODImageView::drawCrossHairPreviewStage(const ODImageViewDrawing& d) {
  auto data = imageData();
  if (!data || (crossHairCenterPoint.x == crossHairEndPoint.x && crossHairCenterPoint.y == crossHairEndPoint.y)) return;
  CGContextRef c = d.ctx;
  CGContextSaveGState(c);
  CGContextClipToRect(c, CGRectIntersection(d.imageBounds, d.dirtyRect));
  // The centre moves to the middle of its pixel and the radius is measured from there. A centre at
  // (10.2, 10.8) becomes (10.5, 10.5); with the end at (13.5, 14.5) the distances are 3 and 4, the
  // radius 5.
  const CGPoint centre = CGPointMake(std::floor(crossHairCenterPoint.x) + 0.5, std::floor(crossHairCenterPoint.y) + 0.5);
  const float dx = float(crossHairEndPoint.x - centre.x), dy = float(crossHairEndPoint.y - centre.y);
  const double radius = double(std::sqrt(dx * dx + dy * dy));
  const bool antialias = ODUserDefaults::antialias();
  if (antialias) CGContextSetLineCap(c, kCGLineCapRound);
  CGContextSetShouldAntialias(c, antialias);
  CGContextSetLineWidth(c, double(data->toolSize()));
  CGContextSetBlendMode(c, kCGBlendModeDifference);
  CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
  enterImageSpace(c, d);
  CGContextBeginPath(c);
  drawCrosshairShape(c, int(imageViewDefaultInteger("ODToolCrossHairLinesType", 0)),
                     imageViewDefaultBool("ODToolCrossHairCenterHole", false),
                     imageViewDefaultBool("ODToolCrossHairInnerCircle", false),
                     imageViewDefaultBool("ODToolCrossHairOuterCircle", false), centre.x, centre.y, radius,
                     imageViewDefaultDouble("ODToolCrossHairHoleRadius"));
  CGContextStrokePath(c);
  CGContextSetShouldAntialias(c, true);
  CGContextRestoreGState(c);
}

void ODImageView::drawSlicesStage(const ODImageViewDrawing& d) {
  if (currentTool() != 25) return;
  CGContextRef c = d.ctx;
  if (!sliceArray_.empty()) {
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, false);
    for (const auto& slice : sliceArray_) {
      // Empty entries in the list are passed over.
      if (!slice) continue;
      CGMutablePathRef rect = CGPathCreateMutable();
      CGPathAddRect(rect, nullptr, slice->rect());
      CGPtr<CGPath> image = imageViewAdoptedPath(rect);
      CGPtr<CGPath> view = imageViewAdoptedPath(copyViewPathForImagePath(image.get()));
      if (view) strokeDashedOutline(c, view.get(), kSliceDash, 2, 0.5);
    }
    CGContextRestoreGState(c);
  }
  // The slice being drawn or edited is kept apart from the stored ones, and it alone gets knobs.
  if (hasArea(slicePath.get())) {
    CGPtr<CGPath> v = imageViewAdoptedPath(copyViewPathForImagePath(slicePath.get()));
    if (!v) return;
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, false);
    strokeDashedOutline(c, v.get(), kSliceDash, 2, 0.5);
    drawKnobsForSlice(c, CGPathGetBoundingBox(v.get()));
    CGContextRestoreGState(c);
  }
}

}  // namespace od
