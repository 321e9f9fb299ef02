/*
 * Builds, measures and reshapes a path kept as an ordered list of move, line, curve and close
 * elements, and converts it to and from Quartz paths. The building methods only append to that
 * list, and the other methods work from it, so nothing derived is cached and bounds are computed
 * afresh at each call. The rectangle test and the inset both rest on bounds, which follows the
 * true extent of curves and not their control points. Point lists are given only for paths without
 * curves, and removeLastPoint relies on that refusal to leave curved paths alone.
 */
#include "Extensions/GraphicsCore/ODBezierPathExtensions.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Backend/Utils/Drawing/ODQDrawing.h"

namespace od {
namespace {

// A growing bounding box. The first point sets both ends of each range; without the flag the
// initial zeros would pull the origin into the box, and a path from (5, 5) to (8, 9) would seem to
// start at (0, 0).
struct Extent {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool any = false;
  void add(CGPoint p) {
    if (!any) {
      minX = maxX = p.x;
      minY = maxY = p.y;
      any = true;
      return;
    }
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
};

double cubicAt(double a, double b, double c, double d, double t) {
  const double u = 1 - t;
  return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

// Parameters in (0, 1) where one coordinate of the cubic has a turning point.
int cubicTurns(double a, double b, double c, double d, double out[2]) {
  // Derivative / 3: A t^2 + B t + C.
  const double A = -a + 3 * b - 3 * c + d, B = 2 * (a - 2 * b + c), C = b - a;
  int n = 0;
  auto keep = [&](double t) {
    // Turning points at 0 or 1 are the curve's own ends, which the box already holds, so only
    // those strictly between are kept.
    if (t > 0 && t < 1) out[n++] = t;
  };
  // With almost no squared term the derivative is a straight line with at most one root, and the
  // quadratic formula would divide by nearly zero. Coordinates 0, 10, 10, 0 give A = 0, B = -20, C
  // = 10 and so a single turn at t = 0.5.
  if (std::fabs(A) < 1e-12) {
    if (std::fabs(B) > 1e-12) keep(-C / B);
    return n;
  }
  const double disc = B * B - 4 * A * C;
  // Without a real root the coordinate runs one way along the whole curve, so its ends are its
  // extremes.
  if (disc < 0) return 0;
  const double s = std::sqrt(disc);
  keep((-B + s) / (2 * A));
  keep((-B - s) / (2 * A));
  return n;
}

// Adds the end point and the points where x or y turns. The start point is not added, so the
// caller must have put it in the box already.
void addCubic(Extent& e, CGPoint p0, CGPoint c1, CGPoint c2, CGPoint p3) {
  e.add(p3);
  double ts[4];
  int n = cubicTurns(p0.x, c1.x, c2.x, p3.x, ts);
  // The turns in y are written after those in x. Each call yields at most two, so four places are
  // enough.
  n += cubicTurns(p0.y, c1.y, c2.y, p3.y, ts + n);
  for (int i = 0; i < n; ++i)
    e.add({cubicAt(p0.x, c1.x, c2.x, p3.x, ts[i]), cubicAt(p0.y, c1.y, c2.y, p3.y, ts[i])});
}

void appendFromCGPath(void* info, const CGPathElement* e) {
  auto* path = static_cast<ODBezierPath*>(info);
  switch (e->type) {
    case kCGPathElementMoveToPoint:
      path->moveToPoint(e->points[0]);
      break;
    case kCGPathElementAddLineToPoint:
      path->lineToPoint(e->points[0]);
      break;
    case kCGPathElementAddQuadCurveToPoint:
      path->curveToPoint(e->points[1], e->points[0], e->points[0]);
      break;
    case kCGPathElementAddCurveToPoint:
      // Quartz lists the controls before the end point, whereas curveToPoint expects the end
      // first.
      path->curveToPoint(e->points[2], e->points[0], e->points[1]);
      break;
    case kCGPathElementCloseSubpath:
      path->closePath();
      break;
  }
}

}  // namespace

// Quartz calls appendFromCGPath for each element in order, with the new path as its info pointer.
// A null path gives null, but an empty one gives an empty path object.
std::shared_ptr<ODBezierPath> ODBezierPath::bezierPathWithCGPath(CGPathRef path) {
  if (!path) return nullptr;
  auto result = bezierPath();
  CGPathApply(path, result.get(), appendFromCGPath);
  return result;
}

void ODBezierPath::moveToPoint(CGPoint p) {
  Element e;
  e.type = kODMoveToBezierPathElement;
  e.points[0] = p;
  elements_.push_back(e);
}

void ODBezierPath::lineToPoint(CGPoint p) {
  Element e;
  e.type = kODLineToBezierPathElement;
  e.points[0] = p;
  elements_.push_back(e);
}

void ODBezierPath::curveToPoint(CGPoint end, CGPoint control1, CGPoint control2) {
  Element e;
  e.type = kODCurveToBezierPathElement;
  // Stored in drawing order and not in the order of the parameters; bounds and newCGPath read the
  // end point from the third place.
  e.points[0] = control1;
  e.points[1] = control2;
  e.points[2] = end;
  elements_.push_back(e);
}

void ODBezierPath::closePath() {
  Element e;
  e.type = kODClosePathBezierPathElement;
  elements_.push_back(e);
}

void ODBezierPath::appendBezierPathWithRect(CGRect r) {
  // A rectangle of negative width or height is first turned into the same area with positive
  // sides: x = 10 with width -4 becomes x = 6 with width 4. The outline then starts at the corner
  // of least x and y.
  r = CGRectStandardize(r);
  moveToPoint({r.origin.x, r.origin.y});
  lineToPoint({r.origin.x + r.size.width, r.origin.y});
  lineToPoint({r.origin.x + r.size.width, r.origin.y + r.size.height});
  lineToPoint({r.origin.x, r.origin.y + r.size.height});
  closePath();
}

CGRect ODBezierPath::bounds() const {
  Extent e;
  CGPoint current{};
  for (const Element& el : elements_) {
    switch (el.type) {
      case kODMoveToBezierPathElement:
      case kODLineToBezierPathElement:
        e.add(el.points[0]);
        current = el.points[0];
        break;
      case kODCurveToBezierPathElement:
        // When a curve is the first element no start point has been recorded yet, so the origin,
        // the initial current point, is added for it.
        if (!e.any) e.add(current);
        // A curve from (0, 0) to (10, 0) with controls (0, 10) and (10, 10) turns at t = 0.5,
        // where y is 7.5. The box is therefore 10 by 7.5, not the 10 by 10 of the control points.
        addCubic(e, current, el.points[0], el.points[1], el.points[2]);
        current = el.points[2];
        break;
      case kODClosePathBezierPathElement:
        break;
    }
  }
  if (!e.any) return CGRectZero;
  return CGRectMake(e.minX, e.minY, e.maxX - e.minX, e.maxY - e.minY);
}

void ODBezierPath::transformUsingAffineTransform(CGAffineTransform t) {
  for (Element& el : elements_)
    for (CGPoint& p : el.points) p = CGPointApplyAffineTransform(p, t);
}

// True when the path has no curves, all its points lie on the edges of its bounding box and all
// four corners are among them. Extra points along an edge are allowed. The comparisons are exact,
// so a slightly rotated rectangle does not pass.
bool ODBezierPath::isRectangular() const {
  if (elements_.empty()) return false;
  const CGRect b = bounds();
  if (CGRectIsEmpty(b)) return false;
  const double x0 = b.origin.x, y0 = b.origin.y, x1 = x0 + b.size.width, y1 = y0 + b.size.height;
  const std::array<CGPoint, 4> corners{CGPoint{x0, y0}, CGPoint{x1, y0}, CGPoint{x0, y1}, CGPoint{x1, y1}};
  std::array<bool, 4> visited{};
  for (const Element& el : elements_) {
    if (el.type == kODCurveToBezierPathElement) return false;
    if (el.type == kODClosePathBezierPathElement) continue;
    const CGPoint p = el.points[0];
    // Points cannot lie outside the bounds, so sharing one coordinate with a side is enough to be
    // on that edge.
    if (p.x != x0 && p.x != x1 && p.y != y0 && p.y != y1) return false;
    for (std::size_t i = 0; i < corners.size(); ++i)
      if (p == corners[i]) visited[i] = true;
  }
  return std::all_of(visited.begin(), visited.end(), [](bool v) { return v; });
}

bool ODBezierPath::getControlPoints(std::vector<CGPoint>* points, std::size_t* count) const {
  if (elements_.empty()) return false;
  // A curve has no single point to stand for it: the outlines given here (polygons and
  // lassos) never hold one, and a caller that passes one gets a refusal, not a list
  // with a hole in it.
  for (const Element& el : elements_)
    if (el.type == kODCurveToBezierPathElement) return false;
  std::vector<CGPoint> list;
  list.reserve(elements_.size());
  for (const Element& el : elements_)
    list.push_back(el.type == kODClosePathBezierPathElement ? kODClosePathMarker : el.points[0]);
  // The count is read before the list is moved out. Either pointer may be null when the caller
  // does not want that value, and after a refusal neither target has been changed.
  if (count) *count = list.size();
  if (points) *points = std::move(list);
  return true;
}

void ODBezierPath::removeLastPoint() {
  std::vector<CGPoint> list;
  std::size_t count = 0;
  // The points are copied out before the path is cleared. An empty path or one with a curve is
  // refused and left unchanged.
  if (!getControlPoints(&list, &count)) return;
  removeAllPoints();
  // Drops the last two entries, which in a closed outline are the close marker and the point
  // before it. A move, three lines and a close make 5 entries, of which the move and two lines
  // remain, with no close. The test also keeps the unsigned count - 2 from wrapping round.
  if (count > 2) {
    moveToPoint(list[0]);
    for (std::size_t i = 1; i < count - 2; ++i) lineToPoint(list[i]);
  }
}

CGPathRef ODBezierPath::newCGPath() const {
  if (elements_.empty()) return nullptr;
  CGPtr<CGPath> mutablePath(CGPathCreateMutable());
  // Starts as true so that a path of moves alone gets no close. Lines and curves clear it, and a
  // close sets it again.
  bool closed = true;
  for (const Element& el : elements_) {
    switch (el.type) {
      case kODMoveToBezierPathElement:
        CGPathMoveToPoint(mutablePath.get(), nullptr, el.points[0].x, el.points[0].y);
        break;
      case kODLineToBezierPathElement:
        CGPathAddLineToPoint(mutablePath.get(), nullptr, el.points[0].x, el.points[0].y);
        closed = false;
        break;
      case kODCurveToBezierPathElement:
        CGPathAddCurveToPoint(mutablePath.get(), nullptr, el.points[0].x, el.points[0].y, el.points[1].x,
                              el.points[1].y, el.points[2].x, el.points[2].y);
        closed = false;
        break;
      case kODClosePathBezierPathElement:
        CGPathCloseSubpath(mutablePath.get());
        closed = true;
        break;
    }
  }
  // A path that ends in an open line or curve is closed here, so an outline left open by
  // removeLastPoint still becomes a closed shape.
  if (!closed) CGPathCloseSubpath(mutablePath.get());
  // The copy belongs to the caller, who must release it; the working path is released on return.
  return CGPathCreateMutableCopy(mutablePath.get());
}

void ODBezierPath::insetX(double dx, double dy) {
  if (elements_.empty()) return;
  const CGRect b = bounds();
  const double w = b.size.width, h = b.size.height;
  // A line (no width or no height) cannot be scaled onto an inset rectangle: the scale
  // would divide by zero and turn every point into infinities. It stays as it is.
  if (w == 0 || h == 0) return;
  const CGRect inset = CGRectInset(b, dx, dy);
  // An inset of half the width or height or more leaves no area, and the path becomes empty.
  // Negative values enlarge the path instead.
  if (CGRectIsEmpty(inset)) {
    removeAllPoints();
    return;
  }
  const double cx = w / 2 + b.origin.x, cy = h / 2 + b.origin.y;
  // The steps apply in the order they are joined: centre to the origin, scale, then back. Scaling
  // about the centre makes the bounds match the inset rectangle: a 10 by 20 box inset by 1 and 2
  // is scaled by 0.8 both ways to 8 by 16.
  CGAffineTransform t = CGAffineTransformMakeTranslation(-cx, -cy);
  t = CGAffineTransformConcat(t, CGAffineTransformMakeScale(inset.size.width / w, inset.size.height / h));
  t = CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(cx, cy));
  transformUsingAffineTransform(t);
}

void ODBezierPath::offsetX(double dx, double dy) {
  transformUsingAffineTransform(CGAffineTransformMakeTranslation(dx, dy));
}

// Rounds down and not towards zero, so -0.5 becomes -1. Curve controls are rounded as well as end
// points, which can change a curve's shape slightly.
void ODBezierPath::makeIntegral() {
  for (Element& el : elements_)
    for (CGPoint& p : el.points) p = {std::floor(p.x), std::floor(p.y)};
}

// Adds to the context's current path without painting it; a null context is ignored.
void addRoundedRectPath(CGContextRef context, CGRect rect, double rx, double ry) {
  // The core's rounded rectangle is the same shape: arcs of radius 1 in a space scaled by
  // the radii, a plain rectangle when either radius is 0.
  if (context) ODQAddRoundedRect(context, rx, ry, rect);
}

}  // namespace od
