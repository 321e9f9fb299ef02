// The interface's vector path: move, line, cubic curve and close elements, as selections
// and polygon tools keep their outlines. Converts to and from Core Graphics paths, tests
// for axis-aligned rectangles, moves, insets and snaps paths, and gives polygon editing
// its point list and the removal of its last point. No interface toolkit is needed here,
// so the core and the views share it.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

enum ODBezierPathElementType : int {
  kODMoveToBezierPathElement = 0,
  kODLineToBezierPathElement = 1,
  kODCurveToBezierPathElement = 2,
  kODClosePathBezierPathElement = 3,
};

/// The point a control-point list stores for a close element.
inline constexpr CGPoint kODClosePathMarker{-1, -1};

class ODBezierPath {
 public:
  /// A curve holds its first control point, its second control point and its end point,
  /// in that order; move and line hold one point; close holds none.
  struct Element {
    ODBezierPathElementType type = kODMoveToBezierPathElement;
    CGPoint points[3] = {};
  };

  static std::shared_ptr<ODBezierPath> bezierPath() { return std::make_shared<ODBezierPath>(); }
  /// Element by element: quadratic curves become cubics whose two control points are
  /// both the quadratic control point. Null for a null path.
  static std::shared_ptr<ODBezierPath> bezierPathWithCGPath(CGPathRef path);

  void moveToPoint(CGPoint p);
  void lineToPoint(CGPoint p);
  void curveToPoint(CGPoint end, CGPoint control1, CGPoint control2);
  void closePath();
  void removeAllPoints() { elements_.clear(); }
  void appendBezierPathWithRect(CGRect r);

  std::size_t elementCount() const { return elements_.size(); }
  const std::vector<Element>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  /// The bounds of the drawn outline (curves by their extreme points, control points
  /// outside the curve not counted); CGRectZero for an empty path.
  CGRect bounds() const;
  void transformUsingAffineTransform(CGAffineTransform t);

  /// True when every move and line point lies on an edge line of the bounds, the path
  /// has no curves and all four corners of the bounds are among its points.
  bool isRectangular() const;
  /// One point per element, (-1, -1) for a close. False and the results untouched for
  /// a path without elements, or for a path with a curve (polygon lists hold none).
  bool getControlPoints(std::vector<CGPoint>* points, std::size_t* count) const;
  /// Drops the last point of a polygon being drawn: the path is rebuilt, open, from all
  /// but the last two entries of its point list.
  void removeLastPoint();
  /// A new path owned by the caller; the last subpath always ends closed. Null for a
  /// path without elements.
  CGPathRef newCGPath() const;
  /// Scales the path about the centre of its bounds until the bounds equal the bounds
  /// inset by (dx, dy); empties it when nothing is left.
  void insetX(double dx, double dy);
  void offsetX(double dx, double dy);
  /// Every point rounded down to whole numbers.
  void makeIntegral();

 private:
  std::vector<Element> elements_;
};

/// Adds a rectangle with elliptical corners of radii rx and ry to the context's current
/// path (a plain rectangle when either radius is 0).
void addRoundedRectPath(CGContextRef context, CGRect rect, double rx, double ry);

}  // namespace od
