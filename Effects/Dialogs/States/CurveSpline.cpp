#include "Effects/Dialogs/States/CurveSpline.h"

#include <algorithm>

namespace od {

std::vector<CGPoint> sortedCurvePoints(std::vector<CGPoint> points) {
  std::stable_sort(points.begin(), points.end(), [](CGPoint a, CGPoint b) { return a.x < b.x; });
  points.erase(std::unique(points.begin(), points.end(), [](CGPoint a, CGPoint b) { return a.x == b.x; }),
               points.end());
  return points;
}

CurveSpline::CurveSpline(const std::vector<CGPoint>& points) : knots_(sortedCurvePoints(points)) {
  const std::size_t n = knots_.size();
  second_.assign(n, 0.0);
  if (n <= 2) return;
  // Tridiagonal system for M_1 .. M_(n-2), forward elimination then back substitution.
  std::vector<double> diag(n, 0.0), rhs(n, 0.0);
  auto h = [&](std::size_t k) { return knots_[k].x - knots_[k - 1].x; };
  for (std::size_t i = 1; i + 1 < n; ++i) {
    diag[i] = (h(i) + h(i + 1)) / 3.0;
    rhs[i] = (knots_[i + 1].y - knots_[i].y) / h(i + 1) - (knots_[i].y - knots_[i - 1].y) / h(i);
  }
  for (std::size_t i = 2; i + 1 < n; ++i) {
    const double factor = (h(i) / 6.0) / diag[i - 1];
    diag[i] -= factor * (h(i) / 6.0);
    rhs[i] -= factor * rhs[i - 1];
  }
  for (std::size_t i = n - 2; i >= 1; --i) {
    second_[i] = (rhs[i] - (i + 2 < n ? h(i + 1) / 6.0 * second_[i + 1] : 0.0)) / diag[i];
    if (i == 1) break;
  }
}

double CurveSpline::segmentValue(std::size_t k, double t) const {
  const double h = knots_[k].x - knots_[k - 1].x;
  const double yk = knots_[k].y, yp = knots_[k - 1].y;
  return ((yk - second_[k] / 6.0 * (t + h) * (h - t)) * t + (yp - second_[k - 1] / 6.0 * (2 * h - t) * t) * (h - t)) /
         h;
}

CGPoint CurveSpline::locationAtX(double x) const {
  const std::size_t n = knots_.size();
  if (n < 2) return CGPoint{0, 0};
  if (x < knots_.front().x) return CGPoint{x, knots_.front().y};
  if (x > knots_.back().x) return CGPoint{x, knots_.back().y};
  for (std::size_t k = 0; k < n; ++k)
    if (knots_[k].x == x) return CGPoint{x, knots_[k].y};
  std::size_t k = 1;
  while (k < n && knots_[k].x < x) ++k;
  return CGPoint{x, std::clamp(segmentValue(k, x - knots_[k - 1].x), 0.0, 255.0)};
}

}  // namespace od
