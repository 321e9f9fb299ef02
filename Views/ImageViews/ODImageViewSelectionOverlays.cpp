// What the drawing tools and the selections show over the picture: the inverted previews
// of a shape, a line and a crosshair being dragged (in image space, as wide as the tool),
// the outline of a selection being made and of the document's selection with its
// marching ants, the outline of a selection being turned, the darkening outside the
// selection, and the slices. Outlines are stroked in whole view points without
// antialiasing, white first and then dashed in black.
#include <cmath>

#include "Backend/Shared/Editing/ShapeDrawing.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/ODQContexts.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {
namespace {

bool hasArea(CGPathRef path) {
  if (!path || CGPathIsEmpty(path)) return false;
  const CGRect box = CGPathGetPathBoundingBox(path);
  return !CGRectIsNull(box) && !CGRectIsEmpty(box);
}

// White without a dash, then black with the dash.
void strokeTwoPassOutline(CGContextRef c, CGPathRef path, const CGFloat* dash, std::size_t count, double phase) {
  CGContextSetGrayStrokeColor(c, 1, 1);
  CGContextSetLineDash(c, 0, nullptr, 0);
  CGContextBeginPath(c);
  CGContextAddPath(c, path);
  CGContextStrokePath(c);
  CGContextSetGrayStrokeColor(c, 0, 1);
  CGContextSetLineDash(c, phase, dash, count);
  CGContextBeginPath(c);
  CGContextAddPath(c, path);
  CGContextStrokePath(c);
}

// A closed path clips to its inside, so that only the inner half of a 2-point line shows.
void clipToInsideForOutline(CGContextRef c, CGPathRef path) {
  CGContextBeginPath(c);
  CGContextAddPath(c, path);
  CGContextEOClip(c);
  CGContextSetLineWidth(c, 2);
}

constexpr CGFloat kSelectionDash[] = {5, 5};
constexpr CGFloat kSliceDash[] = {1, 1};

}  // namespace

// ---- Tool previews (image space) ------------------------------------------------------

void ODImageView::drawShapePreviewStage(const ODImageViewDrawing& d) {
  CGPathRef path = shapePath.get();
  auto data = imageData();
  if (!path || CGPathIsEmpty(path) || !data) return;
  const std::int32_t tool = data->currentTool();
  if (tool < 14 || tool > 19) return;
  CGContextRef c = d.ctx;
  CGContextSaveGState(c);
  CGContextClipToRect(c, CGRectIntersection(d.imageBounds, d.dirtyRect));
  enterImageSpace(c, d);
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
  if (!data || (startLinePoint.x == endLinePoint.x && startLinePoint.y == endLinePoint.y)) return;
  CGContextRef c = d.ctx;
  const bool antialias = ODUserDefaults::antialias();
  const double width = double(data->toolSize());
  CGContextSaveGState(c);
  CGContextClipToRect(c, CGRectIntersection(d.imageBounds, d.dirtyRect));
  if (antialias) CGContextSetLineCap(c, kCGLineCapRound);
  CGContextSetShouldAntialias(c, antialias);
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

// ---- Selections (view points) -----------------------------------------------------------

CGPathRef ODImageView::copySelectionOutlineViewPath() const {
  CGPathRef path = selectionPath_.get();
  const bool polygonPoint = mouseMovePolygonPoint_.x >= 0 && mouseMovePolygonPoint_.y >= 0;
  if (!path || CGPathIsEmpty(path) || (!hasArea(path) && !polygonPoint)) return nullptr;
  CGPtr<CGPath> view = imageViewAdoptedPath(copyViewPathWithoutLimitForImagePath(path));
  if (!view) return nullptr;
  CGMutablePathRef v = CGPathCreateMutableCopy(view.get());
  // The polygon's rubber band to the pointer, unless the pointer is on one of its knobs.
  if (polygonPoint && !mouseIsInPolygonKnob_) {
    const CGPoint p = viewPointFromImagePoint(mouseMovePolygonPoint_);
    CGPathAddLineToPoint(v, nullptr, p.x, p.y);
  }
  if (ODQIsPathAxisAlignedRectangle(v)) {
    const CGRect r = CGRectIntegral(CGPathGetBoundingBox(v));
    CGPathRelease(v);
    v = CGPathCreateMutable();
    CGPathAddRect(v, nullptr, r);
  }
  return v;
}

void ODImageView::drawSelectionOutlineStage(const ODImageViewDrawing& d) {
  CGPtr<CGPath> v = imageViewAdoptedPath(copySelectionOutlineViewPath());
  if (!v) return;
  CGContextRef c = d.ctx;
  if (temporarySelectedImage) ODQDrawImageInBands(c, temporarySelectedImage.get(), CGPathGetBoundingBox(v.get()));
  CGContextSaveGState(c);
  CGContextSetShouldAntialias(c, false);
  if (mouseMovePolygonPoint_.x >= 0 && mouseMovePolygonPoint_.y >= 0) drawKnobsForPolygon(c);
  const bool rectangular = ODQIsPathAxisAlignedRectangle(v.get());
  if (rectangular) clipToInsideForOutline(c, v.get());
  strokeTwoPassOutline(c, v.get(), kSelectionDash, 2, 0);
  CGContextRestoreGState(c);
  if (currentTool() == 3 && ODQIsPathAxisAlignedRectangle(selectionPath_.get())) {
    drawKnobsForImageRect(c, CGPathGetPathBoundingBox(selectionPath_.get()));
    drawGoldenRatioForRect(c, CGPathGetBoundingBox(v.get()));
  }
}

CGPathRef ODImageView::copySelectionShapeViewPath(CGPoint* offset) const {
  *offset = CGPoint{};
  CGPathRef shape = selectionShape_.get();
  if (!shape || ODQIsPathBoundingBoxEmpty(shape)) return nullptr;
  CGPathRef s = copyIntegralViewPathWithoutLimitForImagePath(shape);
  const CGRect m0 = selectionShapeBoundsForMoving_;
  if (s && (m0.origin.x != 0 || m0.origin.y != 0 || m0.size.width != 0 || m0.size.height != 0)) {
    // Where the selection is being moved to, in whole view points.
    const CGRect m = viewRectFromImageRect(selectionShapeBoundsForMoving_);
    const CGRect q = CGPathGetBoundingBox(s);
    *offset = CGPointMake(std::floor(m.origin.x) - q.origin.x, std::floor(m.origin.y) - q.origin.y);
  }
  return s;
}

void ODImageView::drawSelectionShapeStage(const ODImageViewDrawing& d) {
  CGPoint offset{};
  CGPtr<CGPath> s = imageViewAdoptedPath(copySelectionShapeViewPath(&offset));
  if (!s) return;
  CGPtr<CGPath> r = imageViewAdoptedPath(rotatedPath_ ? copyIntegralViewPathWithoutLimitForImagePath(rotatedPath_.get()) : nullptr);
  CGContextRef c = d.ctx;
  CGContextSaveGState(c);
  CGContextSetShouldAntialias(c, false);
  CGRect q = CGPathGetBoundingBox(s.get());
  CGContextTranslateCTM(c, offset.x, offset.y);
  q = CGRectOffset(q, offset.x, offset.y);
  clipToInsideForOutline(c, s.get());
  strokeTwoPassOutline(c, s.get(), kSelectionDash, 2, 5 * selectionDashPhase());
  CGContextRestoreGState(c);
  if (currentTool() == 3 && ODQIsPathAxisAlignedRectangle(selectionShape_.get())) {
    if (!r) drawKnobsForViewRect(c, q);
    // The guide stays on the selection where it is, not where it is moved to.
    drawGoldenRatioForRect(c, CGPathGetBoundingBox(s.get()));
  }
  drawSelectionRotationControlForViewRect(c, q, !r);
}

void ODImageView::drawRotatedSelectionStage(const ODImageViewDrawing& d) {
  if (!rotatedPath_) return;
  CGPtr<CGPath> r = imageViewAdoptedPath(copyIntegralViewPathWithoutLimitForImagePath(rotatedPath_.get()));
  CGContextRef c = d.ctx;
  if (r) {
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, false);
    clipToInsideForOutline(c, r.get());
    CGContextSetGrayStrokeColor(c, 1, 1);
    CGContextBeginPath(c);
    CGContextAddPath(c, r.get());
    CGContextStrokePath(c);
    CGContextSetLineDash(c, 0, kSelectionDash, 2);
    CGContextSetGrayStrokeColor(c, 1.0 / 3.0, 1);
    CGContextBeginPath(c);
    CGContextAddPath(c, r.get());
    CGContextStrokePath(c);
    CGContextRestoreGState(c);
  }
  drawSelectionRotateIndicator(c);
}

void ODImageView::drawDarkeningStage(const ODImageViewDrawing& d) {
  if (!imageViewDefaultBool("ODDarkenUnselectedArea", true)) return;
  // A polygon darkens only once it has a side.
  bool pathCase = !d.filterPreview && selectionPath_;
  if (pathCase && currentTool() == 6) {
    std::size_t elements = 0;
    CGPathApply(selectionPath_.get(), &elements, [](void* info, const CGPathElement*) { ++*static_cast<std::size_t*>(info); });
    pathCase = elements > 1;
  }
  CGPoint offset{};
  CGPtr<CGPath> s = imageViewAdoptedPath(copySelectionShapeViewPath(&offset));
  if (!pathCase && !s) return;
  CGPtr<CGPath> v = imageViewAdoptedPath(d.filterPreview ? nullptr : copySelectionOutlineViewPath());
  CGContextRef c = d.ctx;
  CGContextSaveGState(c);
  CGContextSetShouldAntialias(c, false);
  CGContextSetGrayFillColor(c, 0, 0.5);
  CGContextBeginPath(c);
  if (v && !CGPathIsEmpty(v.get())) {
    CGContextAddPath(c, v.get());
    CGContextAddRect(c, d.dirtyRect);
    CGContextEOClip(c);
  }
  if (s && !CGPathIsEmpty(selectionShape_.get()) && !CGPathIsEmpty(s.get())) {
    const CGAffineTransform moved = CGAffineTransformMakeTranslation(offset.x, offset.y);
    CGMutablePathRef shifted = CGPathCreateMutable();
    CGPathAddPath(shifted, &moved, s.get());
    CGContextAddPath(c, imageViewAdoptedPath(shifted).get());
    CGContextAddRect(c, d.dirtyRect);
    CGContextEOClip(c);
  }
  CGContextAddRect(c, d.imageBounds);
  CGContextEOFillPath(c);
  CGContextRestoreGState(c);
}

void ODImageView::drawSlicesStage(const ODImageViewDrawing& d) {
  if (currentTool() != 25) return;
  CGContextRef c = d.ctx;
  if (!sliceArray_.empty()) {
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, false);
    for (const auto& slice : sliceArray_) {
      if (!slice) continue;
      CGMutablePathRef rect = CGPathCreateMutable();
      CGPathAddRect(rect, nullptr, slice->rect());
      CGPtr<CGPath> image = imageViewAdoptedPath(rect);
      CGPtr<CGPath> view = imageViewAdoptedPath(copyViewPathForImagePath(image.get()));
      if (view) strokeTwoPassOutline(c, view.get(), kSliceDash, 2, 0.5);
    }
    CGContextRestoreGState(c);
  }
  if (hasArea(slicePath.get())) {
    CGPtr<CGPath> v = imageViewAdoptedPath(copyViewPathForImagePath(slicePath.get()));
    if (!v) return;
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, false);
    strokeTwoPassOutline(c, v.get(), kSliceDash, 2, 0.5);
    drawKnobsForSlice(c, CGPathGetBoundingBox(v.get()));
    CGContextRestoreGState(c);
  }
}

}  // namespace od
