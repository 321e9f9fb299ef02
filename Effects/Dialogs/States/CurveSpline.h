// The natural cubic spline of the tone-curve editors: through points (x, y) on the 0-255
// scale, second derivatives 0 at both ends, straight with two points. Points are taken
// sorted by x with repeated x dropped (the first of equal x kept), so a curve read from a
// damaged file or store never divides by a zero step.
#pragma once

#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class CurveSpline {
 public:
  explicit CurveSpline(const std::vector<CGPoint>& points);
  /// The points the spline runs through (sorted, repeats dropped).
  const std::vector<CGPoint>& knots() const { return knots_; }
  /// (0, 0) for fewer than two points; left of the first point its y, right of the last
  /// its y; at a point's x its y; else the spline's value clamped to 0..255.
  CGPoint locationAtX(double x) const;
  /// The unclamped value on segment k (1 .. n - 1) at t = x - x_(k-1).
  double segmentValue(std::size_t k, double t) const;

 private:
  std::vector<CGPoint> knots_;
  std::vector<double> second_;  // second derivatives M
};

/// Sorted by x, repeats of an x dropped (the first kept).
std::vector<CGPoint> sortedCurvePoints(std::vector<CGPoint> points);

}  // namespace od
