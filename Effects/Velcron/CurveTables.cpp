#include "Effects/Velcron/CurveTables.h"

#include <algorithm>
#include <cmath>

namespace od {
namespace {

constexpr int kMaxBSplinePoints = 8;
constexpr int kOrder = 4;

std::uint8_t clampByte(std::int64_t v) { return std::uint8_t(std::clamp<std::int64_t>(v, 0, 255)); }

/// Rounds a position to a table index the way both builders do: trunc(x + 0.5), kept in a
/// range where the integer conversion is defined.
std::int64_t toIndex(double x) { return std::int64_t(std::clamp(x + 0.5, -1.0e9, 1.0e9)); }

/// Cox-de Boor basis N(i, k, t); a term with a zero denominator counts as 0.
double basis(const double* knots, int i, int k, double t) {
  if (k == 1) return (knots[i] <= t && t < knots[i + 1]) ? 1.0 : 0.0;
  double value = 0.0;
  const double left = knots[i + k - 1] - knots[i];
  if (left != 0.0) value += (t - knots[i]) / left * basis(knots, i, k - 1, t);
  const double right = knots[i + k] - knots[i + 1];
  if (right != 0.0) value += (knots[i + k] - t) / right * basis(knots, i + 1, k - 1, t);
  return value;
}

/// Writes the 16.16 values from (a, va) to (b, vb) into the table, a line between them;
/// nothing when b lies before a.
void fillSegment(std::uint8_t* table, std::int64_t a, std::int64_t va, std::int64_t b, std::int64_t vb) {
  if (a == b) {
    if (b >= 0 && b <= 255) table[b] = clampByte((va + 32768) >> 16);
    return;
  }
  if (a > b) return;
  const std::int64_t step = (vb - va) / (b - a);
  std::int64_t acc = va + 32768;
  for (std::int64_t i = a; i <= b; ++i, acc += step) {
    if (i < 0 || i > 255) continue;
    table[i] = acc < 0 ? 0 : acc > 16777215 ? 255 : std::uint8_t(acc >> 16);
  }
}

/// A 16.16 fixed-point value of a curve output, kept where the conversion is defined.
std::int64_t toFixed(double y) { return std::int64_t(std::clamp(y, -1.0e6, 1.0e6) * 65536.0); }

}  // namespace

void buildBSplineCurveTable(std::int16_t* pointsMinusOne, std::int16_t* order, const SAkimaPoint* points,
                            int count, std::uint8_t* table) {
  if (pointsMinusOne) *pointsMinusOne = std::int16_t(count - 1);
  if (order) *order = kOrder;
  // The cubic needs four points, and the knot vector holds at most eight: anything else
  // would step backwards through the parameter or run past the knots.
  if (count < kOrder || count > kMaxBSplinePoints || !points || !table) return;
  const int n = count - 1;
  double knots[kMaxBSplinePoints + kOrder + 1];
  for (int j = 0; j <= n + kOrder; ++j) knots[j] = j < kOrder ? 0.0 : j > n ? double(n - 2) : double(j - 3);
  const double end = n - 2;

  auto evaluate = [&](double t, double* x, double* y) {
    *x = *y = 0.0;
    for (int i = 0; i <= n; ++i) {
      // At the end of the range the last point's basis is 1, so the curve ends on it.
      const double w = t >= end ? (i == n ? 1.0 : 0.0) : basis(knots, i, kOrder, t);
      *x += w * points[i].x;
      *y += w * 257.0 * points[i].y;
    }
  };

  const double step = double(count - 3) / 32.0;
  double x0, y0;
  evaluate(0.0, &x0, &y0);
  for (int s = 1; s <= 32; ++s) {
    double x1, y1;
    evaluate(s == 32 ? end : s * step, &x1, &y1);
    const std::int64_t a = toIndex(x0), b = toIndex(x1);
    if (a == b) {
      if (b >= 0 && b <= 255) table[b] = clampByte(toIndex(y0 / 257.0));
    } else if (a < b) {
      const double rise = (y1 - y0) / double(b - a);
      double y = y0;
      for (std::int64_t i = a; i <= b; ++i, y += rise)
        if (i >= 0 && i <= 255) table[i] = clampByte(toIndex(y / 257.0));
    }
    x0 = x1;
    y0 = y1;
  }
}

void buildAkimaCurveTable(const SAkimaPoint* points, int count, std::uint8_t* table) {
  if (count < 1 || !points || !table) return;
  if (count < 3) {
    const SAkimaPoint& p = points[0];
    const SAkimaPoint& q = points[count - 1];
    fillSegment(table, p.x, std::int64_t(p.y) << 16, q.x, std::int64_t(q.y) << 16);
    if (p.x >= 0 && p.x <= 255) std::fill(table, table + p.x, table[p.x]);
    if (q.x >= 0 && q.x <= 255) std::fill(table + q.x + 1, table + 256, table[q.x]);
    return;
  }
  // x, y and the slopes with two extra places at each end: index i + 2 is point i.
  constexpr int kMaxPoints = 64;
  const int n = std::min(count, kMaxPoints);
  double x[kMaxPoints + 4], y[kMaxPoints + 4], m[kMaxPoints + 4], t[kMaxPoints + 4];
  for (int i = 0; i < n; ++i) {
    x[i + 2] = points[i].x;
    y[i + 2] = points[i].y;
  }
  // Segment slopes; a segment of zero width has no slope of its own and counts as flat.
  for (int j = 0; j + 1 < n; ++j) {
    const double h = x[j + 3] - x[j + 2];
    m[j + 2] = h != 0.0 ? (y[j + 3] - y[j + 2]) / h : 0.0;
  }
  m[1] = 2 * m[2] - m[3];              // m(-1)
  m[0] = 2 * m[1] - m[2];              // m(-2)
  m[n + 1] = 2 * m[n] - m[n - 1];      // m(n-1)
  m[n + 2] = 2 * m[n + 1] - m[n];      // m(n)
  for (int i = 0; i < n; ++i) {
    const double mPrev2 = m[i], mPrev = m[i + 1], mHere = m[i + 2], mNext = m[i + 3];
    const double w1 = std::fabs(mNext - mHere), w2 = std::fabs(mPrev - mPrev2);
    t[i + 2] = (w1 + w2) != 0.0 ? (w1 * mPrev + w2 * mHere) / (w1 + w2) : (mPrev + mHere) / 2.0;
  }

  std::int64_t lo = 256, hi = -1;
  for (int i = 0; i + 1 < n; ++i) {
    const double xi = x[i + 2], yi = y[i + 2], h = x[i + 3] - xi;
    const double ti = t[i + 2], tn = t[i + 3], mi = m[i + 2];
    std::int64_t a = toIndex(xi), va = toFixed(yi);
    if (h == 0.0) {
      // A zero-width segment is its point alone.
      fillSegment(table, a, va, a, va);
      lo = std::min(lo, a);
      hi = std::max(hi, a);
      continue;
    }
    const double p2 = (3 * mi - 2 * ti - tn) / h;
    const double p3 = (ti + tn - 2 * mi) / (h * h);
    for (int s = 1; s <= 32; ++s) {
      const double X = xi + s * h / 32.0;
      const double d = X - xi;
      const std::int64_t b = toIndex(X), vb = toFixed(yi + ti * d + p2 * d * d + p3 * d * d * d);
      fillSegment(table, a, va, b, vb);
      if (a <= b) {
        lo = std::min(lo, a);
        hi = std::max(hi, b);
      }
      a = b;
      va = vb;
    }
  }
  if (lo >= 0 && lo <= 255) std::fill(table, table + lo, table[lo]);
  if (hi >= 0 && hi <= 255) std::fill(table + hi + 1, table + 256, table[hi]);
}

}  // namespace od
