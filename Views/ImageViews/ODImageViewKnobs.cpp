// The knobs: hit tests in the orders the tools rely on, where knobs are drawn, resizing
// a rectangle by a knob and renumbering a knob after a mirror or a turn.
#include <cmath>

#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {

namespace {

// Finds the knob or edge under a view point, places and draws the knobs, and works out the new
// rectangle and knob during a resize. The hit tests return the first match, so where zones overlap
// the order of the tests decides. The points of knobPointsForFrameRect are tied by position to
// knobFromKnobIndex, while getKnobPointsForRect uses another order and feeds the drawing. Image
// and layer points are converted to view points before a knob is tested or drawn, so knobs keep
// their size at any zoom. resizeImageRect and the two adopt methods rename a knob once the shape
// under it has been mirrored or turned.
bool knobHit(CGPoint p, CGPoint knobCentre) {
  return CGRectContainsPoint(ODImageView::knobRectAtViewPoint(knobCentre), p);
}

// One image pixel counts as one point, and a missing picture gives a zero size.
CGSize knobImageSize(CGImageRef image) {
  return image ? CGSizeMake(double(CGImageGetWidth(image)), double(CGImageGetHeight(image))) : CGSize{};
}

// The origin of a knob picture centred on the point: whole points, sizes halved toward zero.
CGPoint knobOrigin(CGSize size, CGPoint p) {
  // A 9 by 9 picture at (10.7, 5.2) starts at (6, 1): the point is floored to (10, 5) and 9 / 2
  // gives 4.
  const long w = long(size.width), h = long(size.height);
  return CGPointMake(std::floor(p.x) - double(w / 2), std::floor(p.y) - double(h / 2));
}

}  // namespace

// The square reaches 4 points each way. CGRectContainsPoint counts the lower sides as inside and
// the upper ones as outside, so a point 4 to the left hits and one 4 to the right misses.
CGRect ODImageView::knobRectAtViewPoint(CGPoint p) { return CGRectMake(p.x - 4, p.y - 4, 8, 8); }

// The rotation knob answers for any tool that has a selection; the others need tool 3 and an
// upright rectangle.
ODKnob ODImageView::knobUnderPoint(CGPoint p) {
  if (!hasSelectionShape()) return kODKnobNone;
  const CGRect b = selectionViewShapeBounds();
  const double x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
  // Sits 15 points right of the selection at half height, snapped to the middle of a unit square.
  // Bounds of (20, 20, 10, 10) give (45.5, 25.5).
  const CGPoint rotation = CGPointMake(std::floor(x + w + 15) + 0.5, std::floor(y + h * 0.5) + 0.5);
  // With the option switched off, the point is still tested against the other knobs.
  if (knobHit(p, rotation) && imageViewDefaultBool("ODSelectionShowRotationOption", true)) return kODKnobRotation;
  if (currentTool() != 3 || !ODQIsPathAxisAlignedRectangle(selectionShape_.get())) return kODKnobNone;
  // The corners come first because the edge strips below overlap them and would otherwise take
  // their clicks.
  if (knobHit(p, CGPointMake(x, y))) return kODKnobBottomLeft;
  if (knobHit(p, CGPointMake(x + w, y))) return kODKnobBottomRight;
  if (knobHit(p, CGPointMake(x, y + h))) return kODKnobTopLeft;
  if (knobHit(p, CGPointMake(x + w, y + h))) return kODKnobTopRight;
  if (knobHit(p, CGPointMake(x + w / 2, y))) return kODKnobBottomMiddle;
  // This strip also covers the middle knob, which is why the middle is tested just before it. The
  // other three sides follow the same pattern.
  if (CGRectContainsPoint(CGRectMake(x - 4, y - 4, w, 8), p)) return kODKnobBottomEdge;
  if (knobHit(p, CGPointMake(x, y + h / 2))) return kODKnobLeftMiddle;
  if (CGRectContainsPoint(CGRectMake(x - 4, y - 4, 8, h), p)) return kODKnobLeftEdge;
  if (knobHit(p, CGPointMake(x + w, y + h / 2))) return kODKnobRightMiddle;
  if (CGRectContainsPoint(CGRectMake(x + w - 4, y - 4, 8, h), p)) return kODKnobRightEdge;
  if (knobHit(p, CGPointMake(x + w / 2, y + h))) return kODKnobTopMiddle;
  if (CGRectContainsPoint(CGRectMake(x - 4, y + h - 4, w, 8), p)) return kODKnobTopEdge;
  return kODKnobNone;
}

// Works on any view rectangle without looking at the tool or the selection. It knows no middle
// knobs, so the centre of a side reports that side's edge.
ODKnob ODImageView::knobAtViewPointForViewRect(CGPoint p, CGRect r) {
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  if (knobHit(p, CGPointMake(x, y))) return kODKnobBottomLeft;
  if (knobHit(p, CGPointMake(x + w, y))) return kODKnobBottomRight;
  if (knobHit(p, CGPointMake(x, y + h))) return kODKnobTopLeft;
  if (knobHit(p, CGPointMake(x + w, y + h))) return kODKnobTopRight;
  if (CGRectContainsPoint(CGRectMake(x, y - 4, w, 8), p)) return kODKnobBottomEdge;
  if (CGRectContainsPoint(CGRectMake(x - 4, y, 8, h), p)) return kODKnobLeftEdge;
  if (CGRectContainsPoint(CGRectMake(x + w - 4, y, 8, h), p)) return kODKnobRightEdge;
  if (CGRectContainsPoint(CGRectMake(x, y + h - 4, w, 8), p)) return kODKnobTopEdge;
  return kODKnobNone;
}

ODKnob ODImageView::knobAtViewPointForLayer(CGPoint p, const ODBitmapLayer* layer) const {
  const CGRect frame = layer ? layer->bounds() : CGRectZero;
  // The points are laid out in the layer's own space and converted one by one, so the test follows
  // the layer's transform. The middle points come back as edge knobs.
  const std::vector<CGPoint> points = knobPointsForFrameRect(frame, true);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const CGPoint image = layer ? layer->convertPointFromLayerSpace(points[i]) : points[i];
    if (knobHit(p, viewPointFromImagePoint(image))) return knobFromKnobIndex(i);
  }
  return kODKnobNone;
}

ODKnob ODImageView::knobAtViewPointForText(CGPoint p, const ODText& text) const {
  // A text offers only its four corners, so the index here stays between 0 and 3.
  const std::vector<CGPoint> points = knobPointsForFrameRect(text.rect(), false);
  for (std::size_t i = 0; i < points.size(); ++i)
    if (knobHit(p, viewPointFromImagePoint(text.convertPointFromTextSpace(points[i])))) return knobFromKnobIndex(i);
  return kODKnobNone;
}

// The order is a contract with knobFromKnobIndex: bottom left, bottom right, top left, top right,
// then bottom, left, right, top. Changing it in one place alone makes a hit return the wrong knob.
std::vector<CGPoint> ODImageView::knobPointsForFrameRect(CGRect r, bool addMiddlePoints) {
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  std::vector<CGPoint> points = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
  if (addMiddlePoints) points.insert(points.end(), {{x + w / 2, y}, {x, y + h / 2}, {x + w, y + h / 2}, {x + w / 2, y + h}});
  return points;
}

ODKnob ODImageView::knobFromKnobIndex(std::size_t index) {
  static constexpr ODKnob kByIndex[] = {kODKnobBottomLeft, kODKnobBottomRight, kODKnobTopLeft,  kODKnobTopRight,
                                        kODKnobBottomEdge, kODKnobLeftEdge,    kODKnobRightEdge, kODKnobTopEdge};
  // Index 5, for example, is the point (x, y + h / 2) and gives the left edge; 8 and above give no
  // knob.
  return index < 8 ? kByIndex[index] : kODKnobNone;
}

// Do not pass positions in this list to knobFromKnobIndex: index 1 is the top left corner here but
// the bottom right one there.
std::vector<CGPoint> ODImageView::getKnobPointsForRect(CGRect r, bool withMiddleKnobs) {
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  std::vector<CGPoint> points;
  // With this default off there are neither corners nor middles, and the list may be empty.
  if (imageViewDefaultBool("ODUseLargeHandles", true)) {
    points = {{x, y}, {x, y + h}, {x + w, y}, {x + w, y + h}};
    if (withMiddleKnobs) points.insert(points.end(), {{x, y + h / 2}, {x + w / 2, y}, {x + w, y + h / 2}, {x + w / 2, y + h}});
  }
  // The centre dot has its own default and can appear without the other knobs.
  if (imageViewDefaultBool("ODSelectionShowCenterDot", false)) points.push_back({x + w / 2, y + h / 2});
  return points;
}

void ODImageView::drawKnobAtViewPoint(CGContextRef c, CGImageRef knob, CGPoint p) const {
  if (!c || !knob) return;
  const CGSize size = knobImageSize(knob);
  CGPoint origin = knobOrigin(size, p);
  if (isFlipped()) origin.y -= size.height;
  CGContextSaveGState(c);
  // The knob is drawn opaque whatever blend mode and alpha the caller has set, and the saved state
  // gives the caller its own settings back.
  CGContextSetBlendMode(c, kCGBlendModeNormal);
  CGContextSetAlpha(c, 1);
  CGContextDrawImage(c, CGRectMake(origin.x, origin.y, size.width, size.height), knob);
  CGContextRestoreGState(c);
}

void ODImageView::drawKnobAtImagePoint(CGContextRef c, CGImageRef knob, CGPoint p) const {
  drawKnobAtViewPoint(c, knob, viewPointFromImagePoint(p));
}

// Rounds through knobOrigin as the drawing does. The size must be that of the knob picture in use.
void ODImageView::invalidateKnobOfSizeAtViewPoint(CGSize size, CGPoint p) {
  const CGPoint origin = knobOrigin(size, p);
  setNeedsDisplayInRect(CGRectMake(origin.x, origin.y, size.width, size.height));
}

void ODImageView::invalidateKnobOfSizeAtImagePoint(CGSize size, CGPoint p) {
  invalidateKnobOfSizeAtViewPoint(size, viewPointFromImagePoint(p));
}

void ODImageView::drawKnobsForRect(CGContextRef c, CGRect viewRect, CGImageRef knob, bool withMiddleKnobs) const {
  for (const CGPoint& p : getKnobPointsForRect(viewRect, withMiddleKnobs)) drawKnobAtViewPoint(c, knob, p);
}

// Lays the knobs out in image coordinates and converts each point; drawKnobsForRect takes a
// rectangle that is already in view coordinates.
void ODImageView::drawKnobsForImageRect(CGContextRef c, CGRect imageRect, CGImageRef knob,
                                        bool withMiddleKnobs) const {
  for (const CGPoint& p : getKnobPointsForRect(imageRect, withMiddleKnobs)) drawKnobAtImagePoint(c, knob, p);
}

void ODImageView::drawKnobsForViewRect(CGContextRef c, CGRect viewRect) const {
  drawKnobsForRect(c, viewRect, knobImage(), true);
}

void ODImageView::drawKnobsForImageRect(CGContextRef c, CGRect imageRect) const {
  drawKnobsForImageRect(c, imageRect, knobImage(), true);
}

// Draws the same knobImage as the method above; what differs is that the middle knobs are left
// out.
void ODImageView::drawWhiteKnobsForImageRect(CGContextRef c, CGRect imageRect) const {
  drawKnobsForImageRect(c, imageRect, knobImage(), false);
}

// The points are in layer space when a layer is given and are taken as image points when it is
// null.
void ODImageView::drawKnobsForLayer(CGContextRef c, const std::vector<CGPoint>& layerPoints,
                                    const ODBitmapLayer* layer) const {
  for (const CGPoint& p : layerPoints)
    drawKnobAtImagePoint(c, knobImage(), layer ? layer->convertPointFromLayerSpace(p) : p);
}

// Uses the layer's transform as it stands at the call, so the old places are marked only if this
// runs before the layer changes.
void ODImageView::invalidateKnobsForLayer(const std::vector<CGPoint>& layerPoints, const ODBitmapLayer* layer) {
  const CGSize size = knobImageSize(knobImage());
  for (const CGPoint& p : layerPoints)
    invalidateKnobOfSizeAtImagePoint(size, layer ? layer->convertPointFromLayerSpace(p) : p);
}

namespace {
// Callback for CGPathApply; info is the caller's vector. Curves add their control points as well
// as the end point, two for a quadratic and three for a cubic, and closing a subpath adds nothing.
void collectPolygonPoint(void* info, const CGPathElement* e) {
  auto* points = static_cast<std::vector<CGPoint>*>(info);
  switch (e->type) {
    case kCGPathElementMoveToPoint:
    case kCGPathElementAddLineToPoint: points->push_back(e->points[0]); break;
    case kCGPathElementAddQuadCurveToPoint: points->insert(points->end(), e->points, e->points + 2); break;
    case kCGPathElementAddCurveToPoint: points->insert(points->end(), e->points, e->points + 3); break;
    case kCGPathElementCloseSubpath: break;
  }
}
}  // namespace

// Shows the polygon still being drawn; once it has become a selection, selectionPath_ is empty and
// nothing is drawn.
void ODImageView::drawKnobsForPolygon(CGContextRef c) const {
  if (!selectionPath_) return;
  std::vector<CGPoint> points;
  CGPathApply(selectionPath_.get(), &points, collectPolygonPoint);
  for (const CGPoint& p : points) drawKnobAtImagePoint(c, knobImage(), p);
}

void ODImageView::drawKnobsForSlice(CGContextRef c, CGRect r) const {
  CGImageRef knob = knobImage();
  if (!c || !knob) return;
  const CGSize size = knobImageSize(knob);
  const double x0 = double(std::floor(float(r.origin.x))), y0 = double(std::floor(float(r.origin.y)));
  const double x1 = double(std::floor(float(r.origin.x + r.size.width)));
  const double y1 = double(std::floor(float(r.origin.y + r.size.height)));
  // The far corners are pulled back by 6 so that their knobs start inside the slice. A slice of
  // (10.4, 5.8, 30, 20) floors to 10, 5, 40 and 25, which puts the far knob at (34, 19).
  const CGPoint origins[] = {{x0, y0}, {x1 - 6, y0}, {x1 - 6, y1 - 6}, {x0, y1 - 6}};
  CGContextSaveGState(c);
  CGContextSetBlendMode(c, kCGBlendModeNormal);
  // Slice knobs let the image show through, unlike those of drawKnobAtViewPoint.
  CGContextSetAlpha(c, 0.7);
  for (const CGPoint& o : origins) CGContextDrawImage(c, CGRectMake(o.x, o.y, size.width, size.height), knob);
  CGContextRestoreGState(c);
}

CGPoint ODImageView::viewPointFromLayerPoint(CGPoint p) const {
  auto data = imageData();
  // Without image data the point is taken to be in image coordinates already.
  return viewPointFromImagePoint(data ? data->layerPointToImage(p) : p);
}

// Converts two opposite corners and spans a rectangle between the results.
CGRect ODImageView::viewRectFromLayerRect(CGRect r) const {
  return imageViewSpannedRect(viewPointFromLayerPoint(r.origin),
                              viewPointFromLayerPoint(CGPointMake(r.origin.x + r.size.width, r.origin.y + r.size.height)));
}

void ODImageView::drawFilterPointsForLayerPoint(CGContextRef c, CGPoint layerPoint) const {
  drawKnobAtViewPoint(c, filterPointImage(), viewPointFromLayerPoint(layerPoint));
}

void ODImageView::drawFilterPointsForLayerRect(CGContextRef c, CGRect layerRect) const {
  if (!c) return;
  const CGRect v = viewRectFromLayerRect(layerRect);
  CGContextSaveGState(c);
  CGContextSetGrayStrokeColor(c, 2.0 / 3.0, 1);  // light grey
  CGContextStrokeRect(c, v);
  // Restored before the knobs are drawn, so the grey stroke stays confined to the outline.
  CGContextRestoreGState(c);
  const double x = layerRect.origin.x, y = layerRect.origin.y, w = layerRect.size.width, h = layerRect.size.height;
  for (const CGPoint& p : {CGPoint{x, y}, CGPoint{x, y + h}, CGPoint{x + w, y}, CGPoint{x + w, y + h}})
    drawKnobAtViewPoint(c, filterPointImage(), viewPointFromLayerPoint(p));
}

// Moves the sides that belong to the knob by the offset. With normalizeRect, a rectangle dragged
// through itself gets positive sides again and *knob is renamed to the side now under the pointer.
CGRect ODImageView::resizeImageRect(CGRect r, CGPoint offset, ODKnob* knob, bool normalizeRect) {
  double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  const double dx = offset.x, dy = offset.y;
  // A null knob moves nothing, though the rectangle is still normalized on request.
  const ODKnob k = knob ? *knob : kODKnobNone;
  switch (k) {
    // The opposite corner stays put: (10, 10, 20, 20) with offset (5, 3) becomes (15, 10, 15, 23),
    // so the right side remains at 30 and the bottom at 10.
    case 1: x += dx; w -= dx; h += dy; break;
    case 2: case 3: h += dy; break;
    case 4: w += dx; h += dy; break;
    case 5: case 6: x += dx; w -= dx; break;
    case 7: case 8: w += dx; break;
    case 9: x += dx; y += dy; w -= dx; h -= dy; break;
    case 10: case 11: y += dy; h -= dy; break;
    case 12: y += dy; w += dx; h -= dy; break;
    default: break;
  }
  // Here the width or height may come back negative, and the knob keeps its number.
  if (!normalizeRect) return CGRectMake(x, y, w, h);
  // Noted before the signs are corrected, because the renaming below still needs to know which way
  // the rectangle turned over.
  const bool widthFlipped = w < 0, heightFlipped = h < 0;
  if (widthFlipped) {
    // The origin moves to the lower end before the sign changes: x 10 with width -4 becomes x 6
    // with width 4.
    x += w;
    w = -w;
  }
  if (heightFlipped) {
    y += h;
    h = -h;
  }
  if (knob) {
    ODKnob n = k;
    // Turned over both ways, a corner becomes the diagonally opposite one.
    if (widthFlipped && heightFlipped) {
      if (k == 1) n = kODKnobBottomRight;
      else if (k == 12) n = kODKnobTopLeft;
      else if (k == 4) n = kODKnobBottomLeft;
      else if (k == 9) n = kODKnobTopRight;
    } else if (widthFlipped) {
      // Left and right change places, while top and bottom knobs stay. Dragging the right edge of
      // x 10, width 20 by -25 gives width -5, then x 5, width 5, and the knob becomes the left
      // edge, so the drag carries on from there.
      if (k == 1) n = kODKnobTopRight;
      else if (k == 4) n = kODKnobTopLeft;
      else if (k == 9) n = kODKnobBottomRight;
      else if (k == 12) n = kODKnobBottomLeft;
      else if (k == 5 || k == 6) n = kODKnobRightEdge;
      else if (k == 7 || k == 8) n = kODKnobLeftEdge;
    } else if (heightFlipped) {
      // The same for top and bottom; left and right knobs keep their number.
      if (k == 1) n = kODKnobBottomLeft;
      else if (k == 9) n = kODKnobTopLeft;
      else if (k == 4) n = kODKnobBottomRight;
      else if (k == 12) n = kODKnobTopRight;
      else if (k == 2 || k == 3) n = kODKnobBottomEdge;
      else if (k == 10 || k == 11) n = kODKnobTopEdge;
    }
    *knob = n;
  }
  return CGRectMake(x, y, w, h);
}

// A negative scale mirrors its axis. Zero or positive scales change nothing, and neither do knobs
// missing from the lists, such as the middle ones.
ODKnob ODImageView::adoptKnobToScale(ODKnob knob, CGPoint scale) {
  auto swap = [&knob](const ODKnob (&from)[6], const ODKnob (&to)[6]) {
    for (int i = 0; i < 6; ++i)
      if (knob == from[i]) {
        knob = to[i];
        // Leaving at the first match matters: bottom right becomes bottom left at index 0, and
        // going on would turn it back at index 3.
        return;
      }
  };
  if (scale.x < 0) swap({kODKnobBottomRight, kODKnobRightEdge, kODKnobTopRight, kODKnobBottomLeft, kODKnobLeftEdge, kODKnobTopLeft},
                        {kODKnobBottomLeft, kODKnobLeftEdge, kODKnobTopLeft, kODKnobBottomRight, kODKnobRightEdge, kODKnobTopRight});
  // Works on the result of the first swap, so with both scales negative bottom right becomes
  // bottom left and then top left.
  if (scale.y < 0) swap({kODKnobTopRight, kODKnobTopEdge, kODKnobTopLeft, kODKnobBottomLeft, kODKnobBottomEdge, kODKnobBottomRight},
                        {kODKnobBottomRight, kODKnobBottomEdge, kODKnobBottomLeft, kODKnobTopLeft, kODKnobTopEdge, kODKnobTopRight});
  return knob;
}

// Turns the knob around the ring by the nearest number of 45 degree steps, counter-clockwise for
// positive angles.
ODKnob ODImageView::adoptKnobToAngle(ODKnob knob, double radians) {
  double d = radians * 57.29577951308232;
  // An infinite or NaN angle has no direction, so the knob is returned as it came.
  if (!std::isfinite(d)) return knob;
  // Reducing the angle first keeps the loops below to a single pass, however large it was.
  d = std::fmod(d, 360.0);
  while (d < 0) d += 360;
  while (d >= 360) d -= 360;
  // Each sector is 45 degrees wide and centred on its direction. 90 degrees gives 112.5 * 8 / 360
  // = 2.5, rounded up to 3, so two steps; exactly 22.5 gives 1 and no step.
  const int s = int(std::ceil((d + 22.5) * 8 / 360));
  // The last half sector belongs to the first direction again: 350 degrees gives 9 and so no step.
  const int steps = s > 8 ? 0 : s - 1;
  // Counter-clockwise from the right.
  static constexpr ODKnob kRing[] = {kODKnobRightEdge, kODKnobTopRight,  kODKnobTopEdge,    kODKnobTopLeft,
                                     kODKnobLeftEdge,  kODKnobBottomLeft, kODKnobBottomEdge, kODKnobBottomRight};
  // The remainder wraps around the ring: bottom right at index 7 plus two steps gives 9, which is
  // index 1, top right. A knob that is not on the ring falls through unchanged.
  for (int i = 0; i < 8; ++i)
    if (kRing[i] == knob) return kRing[(i + steps) % 8];
  return knob;
}

}  // namespace od
