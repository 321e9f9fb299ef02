// What the painting, layer and measuring tools show over the picture while they work:
// the cross on the stamp source, the frame of a layer being moved, the knobs of the
// current layer in the transform mode, the caliper rule with its angle legs, the zoom
// tool's rectangle and the pin.
#include <algorithm>
#include <cmath>

#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

// Difference with white inverts what lies under the stroke, so it shows on any picture.
void setInvertingStroke(CGContextRef c) {
  CGContextSetBlendMode(c, kCGBlendModeDifference);
  CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
}

// A hairline without antialiasing, one device pixel wide. Its edges in image space fall
// on pixel boundaries, where a rasteriser that fills only pixels whose centre it covers
// (cairo's) would draw nothing at all: the line is stroked in view space instead, moved
// half a device pixel onto the pixel centres, as Quartz rounds such a line.
void strokeCrispViewPath(CGContextRef c, const ODImageViewDrawing& d, CGPathRef viewPath) {
  if (!viewPath) return;
  const double s = d.scale > 0 ? d.scale : 1;
  CGContextSetShouldAntialias(c, false);
  CGContextTranslateCTM(c, 0.5 / s, 0.5 / s);
  CGContextSetLineWidth(c, 1 / s);
  CGContextBeginPath(c);
  CGContextAddPath(c, viewPath);
  CGContextStrokePath(c);
}

void clipToDrawnImage(CGContextRef c, const ODImageViewDrawing& d) {
  CGContextClipToRect(c, CGRectIntersection(d.imageBounds, d.dirtyRect));
}

}  // namespace

void ODImageView::drawStampSourceStage(const ODImageViewDrawing& d) {
  if (!pointerPath || CGPathIsEmpty(pointerPath.get())) return;
  CGContextSaveGState(d.ctx);
  setInvertingStroke(d.ctx);
  CGContextBeginPath(d.ctx);
  CGContextAddPath(d.ctx, pointerPath.get());
  CGContextStrokePath(d.ctx);
  CGContextRestoreGState(d.ctx);
}

void ODImageView::drawMovingLayerStage(const ODImageViewDrawing& d) {
  if (!isMovingLayer) return;
  const CGRect r = CGRectMake(currentLayerBounds.origin.x, currentLayerBounds.origin.y,
                              currentLayerBounds.size.width - 1, currentLayerBounds.size.height - 1);
  CGMutablePathRef frame = CGPathCreateMutable();
  CGPathAddRect(frame, nullptr, r);
  CGPtr<CGPath> image = imageViewAdoptedPath(frame);
  CGPtr<CGPath> view = imageViewAdoptedPath(copyViewPathForImagePath(image.get()));
  CGContextSaveGState(d.ctx);
  CGContextSetBlendMode(d.ctx, kCGBlendModeDifference);
  CGContextSetGrayStrokeColor(d.ctx, 1, 1);
  strokeCrispViewPath(d.ctx, d, view.get());
  CGContextRestoreGState(d.ctx);
}

void ODImageView::drawLayerKnobsStage(const ODImageViewDrawing& d) {
  auto data = imageData();
  if (d.kind != 11 || !d.ctx || !data) return;
  const std::shared_ptr<ODBitmapLayer> layer = data->currentLayer();
  if (!layer || !layer->visible()) return;
  drawKnobsForLayer(d.ctx, getKnobPointsForRect(layer->bounds(), true), layer.get());
}

void ODImageView::drawCaliperRuleStage(const ODImageViewDrawing& d) {
  CGContextRef c = d.ctx;
  const bool line = !(startCaliperRulePoint.x == endCaliperRulePoint.x && startCaliperRulePoint.y == endCaliperRulePoint.y);
  const bool shape = caliperRulePath && !CGPathIsEmpty(caliperRulePath.get());
  if (line || shape) {
    CGMutablePathRef rule = CGPathCreateMutable();
    if (line) {
      CGPathMoveToPoint(rule, nullptr, startCaliperRulePoint.x, startCaliperRulePoint.y);
      CGPathAddLineToPoint(rule, nullptr, endCaliperRulePoint.x, endCaliperRulePoint.y);
    }
    if (shape) CGPathAddPath(rule, nullptr, caliperRulePath.get());
    CGPtr<CGPath> image = imageViewAdoptedPath(rule);
    CGPtr<CGPath> view = imageViewAdoptedPath(copyViewPathForImagePath(image.get()));
    CGContextSaveGState(c);
    clipToDrawnImage(c, d);
    setInvertingStroke(c);
    strokeCrispViewPath(c, d, view.get());
    CGContextRestoreGState(c);
  }
  auto data = imageData();
  if (!data || data->currentTool() != 23 || data->caliperRuleMode() != 6) return;
  // The angle legs, each end limited to the image, with a knob at every end.
  const double W = imageWidth(), H = imageHeight();
  std::array<CGPoint, 4> v = caliperAngleLines();
  for (CGPoint& p : v) p = viewPointFromImagePoint(CGPointMake(std::min(p.x, W), std::min(p.y, H)));
  CGContextSaveGState(c);
  if (const ODColorRef colour = unskewLineColor()) {
    CGPtr<CGColor> cg(newCGColor(*colour));
    CGContextSetStrokeColorWithColor(c, cg.get());
  }
  for (std::size_t leg = 0; leg < 2; ++leg) {
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, v[2 * leg].x, v[2 * leg].y);
    CGContextAddLineToPoint(c, v[2 * leg + 1].x, v[2 * leg + 1].y);
    CGContextStrokePath(c);
  }
  for (const CGPoint& p : v) drawKnobAtViewPoint(c, knobImage(), p);
  CGContextRestoreGState(c);
}

void ODImageView::drawPinStage(const ODImageViewDrawing& d) {
  if (pinPoint_.x < 0 || pinPoint_.y < 0) return;
  CGImageRef pin = pinImage();
  if (!pin) return;
  // The marker's tip sits on the pinned point.
  const CGPoint p = viewPointFromImagePoint(pinPoint_);
  const double w = double(CGImageGetWidth(pin)), h = double(CGImageGetHeight(pin));
  const double x = std::floor(p.x) - 7;
  const double y = std::floor(p.y) - 1 - (isFlipped() ? h : 0);
  CGContextDrawImage(d.ctx, CGRectMake(x, y, w, h), pin);
}

void ODImageView::drawZoomRectangleStage(const ODImageViewDrawing& d) {
  CGPathRef path = zoomSelectionPath.get();
  if (!path || CGPathIsEmpty(path)) return;
  const CGRect box = CGPathGetBoundingBox(path);
  // A rectangle too small to zoom into shows grey under its dashes.
  const bool large = std::trunc(box.size.width) >= 16 && std::trunc(box.size.height) >= 16;
  CGContextSaveGState(d.ctx);
  CGContextSetShouldAntialias(d.ctx, false);
  CGContextSetGrayStrokeColor(d.ctx, large ? 1.0 : 0.5, 1);
  CGContextBeginPath(d.ctx);
  CGContextAddPath(d.ctx, path);
  CGContextStrokePath(d.ctx);
  CGContextSetGrayStrokeColor(d.ctx, 0, 1);
  const CGFloat dash[] = {1, 1};
  CGContextSetLineDash(d.ctx, 0.5, dash, 2);
  CGContextBeginPath(d.ctx);
  CGContextAddPath(d.ctx, path);
  CGContextStrokePath(d.ctx);
  CGContextRestoreGState(d.ctx);
}

}  // namespace od
