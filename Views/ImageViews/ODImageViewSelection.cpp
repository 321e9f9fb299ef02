// The selection's bounds in image and view coordinates, the areas to redraw while it is
// drawn, moved or turned, and the rotation handle.
#include <cmath>

#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {

namespace {

// The margin around the outline that its knobs and line cover.
double selectionRedrawMargin(double displayXFactor) { return 2 * displayXFactor + 4; }

// The rotation handle reaches this far to the right of the selection.
constexpr double kRotationHandleReach = 15;

// In difference mode the grey shows on light and dark alike: over white it leaves 1/3, over black
// 2/3. The saved state keeps the blend mode and the width from reaching later drawing.
void strokeRotationLine(CGContextRef c, CGPoint from, CGPoint to) {
  CGContextSaveGState(c);
  CGContextSetLineWidth(c, 0.9);
  CGContextSetBlendMode(c, kCGBlendModeDifference);
  CGContextSetGrayStrokeColor(c, 2.0 / 3.0, 1);  // light grey
  CGContextBeginPath(c);
  CGContextMoveToPoint(c, from.x, from.y);
  CGContextAddLineToPoint(c, to.x, to.y);
  CGContextStrokePath(c);
  CGContextRestoreGState(c);
}

}  // namespace

// A path whose bounding box is empty counts as no selection, so callers need no separate test for
// a null or an empty path.
bool ODImageView::hasSelectionShape() const {
  return selectionShape_ && !ODQIsPathBoundingBoxEmpty(selectionShape_.get());
}

// Works as a cache in which the zero rectangle means "not known yet". Whoever changes the
// selection must reset the field to zero, as dropSelectionOutline and removeTemporarySelection do,
// or the old bounds stay in use.
CGRect ODImageView::selectionShapeBounds() {
  if (imageViewRectIsZero(selectionShapeBounds_))
    if (auto data = imageData()) selectionShapeBounds_ = data->selectedBounds();
  return selectionShapeBounds_;
}

CGRect ODImageView::selectionViewShapeBounds() {
  if (!hasSelectionShape()) return CGRectZero;
  const CGRect b = selectionShapeBounds();
  return imageViewSpannedRect(
      viewPointFromImagePoint(b.origin),
      viewPointFromImagePoint(CGPointMake(b.origin.x + b.size.width, b.origin.y + b.size.height)));
}

// The path is already turned, so its box is converted as it stands, without applying
// selectionTransform_ again.
CGRect ODImageView::rotatedSelectionViewShapeBounds() const {
  if (!rotatedPath_) return CGRectZero;
  const CGRect b = CGPathGetBoundingBox(rotatedPath_.get());
  return imageViewSpannedRect(
      viewPointFromImagePoint(b.origin),
      viewPointFromImagePoint(CGPointMake(b.origin.x + b.size.width, b.origin.y + b.size.height)));
}

// Judges by the four corners alone, with the even-odd rule. The selection tool passes the small
// square around a click; one corner outside makes the press count as lying on the outline.
bool ODImageView::selectedShapeContainsRect(CGRect r) const {
  if (!selectionShape_) return false;
  const CGPoint corners[] = {{CGRectGetMinX(r), CGRectGetMinY(r)},
                             {CGRectGetMinX(r), CGRectGetMaxY(r)},
                             {CGRectGetMaxX(r), CGRectGetMinY(r)},
                             {CGRectGetMaxX(r), CGRectGetMaxY(r)}};
  for (const CGPoint& p : corners)
    if (!CGPathContainsPoint(selectionShape_.get(), nullptr, p, true)) return false;
  return true;
}

void ODImageView::redrawSelectionShape() {
  if (!hasSelectionShape()) return;
  CGRect r = CGRectInset(selectionViewShapeBounds(), -selectionRedrawMargin(displayXFactor()),
                         -selectionRedrawMargin(displayXFactor()));
  // The handle sticks out on the right only. At a display factor of 1 the margin is 6, so the area
  // reaches 6 points beyond the selection on three sides and 21 on the right.
  r.size.width += kRotationHandleReach;
  setNeedsDisplayInRect(r);
}

void ODImageView::redrawSelectionWhileMoving() {
  // During a move the outline is shown at selectionShapeBoundsForMoving_, so the area comes from
  // there and not from the cached bounds.
  CGRect r = CGRectInset(viewUpdateRectFromImageUpdateRect(selectionShapeBoundsForMoving_),
                         -selectionRedrawMargin(displayXFactor()), -selectionRedrawMargin(displayXFactor()));
  r.size.width += kRotationHandleReach;
  setNeedsDisplayInRect(r);
}

void ODImageView::redrawSelectionShapeRotated() {
  if (!rotatedPath_) return;
  const CGRect b = selectionShapeBounds();
  // The end of the line that drawSelectionRotateIndicator draws. For a lasso the middle of the
  // bounds' right edge can lie outside the turned outline, so it is joined to the area separately.
  CGPoint edge = CGPointMake(b.origin.x + b.size.width, b.origin.y + b.size.height / 2);
  if (selectionTransform_) edge = CGPointApplyAffineTransform(edge, *selectionTransform_);
  const CGPoint v = viewPointFromImagePoint(edge);
  const CGRect all = CGRectUnion(CGRectMake(v.x, v.y, 1, 1), rotatedSelectionViewShapeBounds());
  setNeedsDisplayInRect(
      CGRectInset(all, -selectionRedrawMargin(displayXFactor()), -selectionRedrawMargin(displayXFactor())));
}

void ODImageView::removeTemporarySelection() {
  if (!selectionPath_) return;
  selectionPath_ = {};
  // A negative coordinate stands for "no polygon pointer"; the overlay code tests for values of at
  // least 0.
  mouseMovePolygonPoint_ = CGPointMake(-1, -1);
  selectionShapeBounds_ = CGRectZero;
  setNeedsDisplay();
}

void ODImageView::drawSelectionRotationControlForViewRect(CGContextRef c, CGRect r, bool withKnob) const {
  if (!c || !imageViewDefaultBool("ODSelectionShowRotationOption", true)) return;
  // Half points put the thin line on pixel centres. A selection from x 10, 100 wide, gives a start
  // at 60.5 and an end at 125.5.
  const CGPoint start = CGPointMake(std::floor(r.origin.x + r.size.width * 0.5) + 0.5,
                                    std::floor(r.origin.y + r.size.height * 0.5) + 0.5);
  const CGPoint end = CGPointMake(std::floor(r.origin.x + r.size.width + kRotationHandleReach) + 0.5, start.y);
  strokeRotationLine(c, start, end);
  if (withKnob) drawKnobAtViewPoint(c, knobImage(), end);
}

void ODImageView::drawSelectionRotateIndicator(CGContextRef c) {
  if (!c) return;
  const CGRect b = selectionShapeBounds();
  CGPoint centre = viewPointFromImagePoint(CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));
  CGPoint edge = CGPointMake(b.origin.x + b.size.width, b.origin.y + b.size.height / 2);
  // The transform belongs to image space, so it is applied before the conversion to view points.
  // The centre is left as it is, being taken as the point the selection turns about.
  if (selectionTransform_) edge = CGPointApplyAffineTransform(edge, *selectionTransform_);
  edge = viewPointFromImagePoint(edge);
  for (CGPoint* p : {&centre, &edge}) *p = CGPointMake(std::floor(p->x) + 0.5, std::floor(p->y) + 0.5);
  strokeRotationLine(c, centre, edge);
}

}  // namespace od
