// Round-capped antialiased segments on whole device pixels: the geometry the pen paints
// with, row by row (the edge pixels with their coverage, the inner runs wholly covered).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The span of a row (its centre line py, relative to a) within distance reach of the
/// segment from a to a + (dx, dy): [*lo, *hi] relative to a; false when the row misses it.
/// The shape is convex, so its row is the union of the rows of its two end discs and of
/// the band between them.
inline bool capsuleRowSpan(double py, double dx, double dy, double reach, double* lo, double* hi) {
  double l = INFINITY, h = -INFINITY;
  const auto disc = [&](double cx, double cy) {
    const double q = reach * reach - (py - cy) * (py - cy);
    if (q <= 0) return;
    const double half = std::sqrt(q);
    l = std::min(l, cx - half);
    h = std::max(h, cx + half);
  };
  disc(0, 0);
  disc(dx, dy);
  const double len2 = dx * dx + dy * dy;
  if (len2 > 0) {
    // Within the band: 0 <= (px, py).(dx, dy) <= len2 and |px dy - py dx| < reach len.
    double bl = -INFINITY, bh = INFINITY;
    const auto within = [&](double k, double from, double to) {  // from <= px k + c <= to, c folded in
      if (k == 0) {
        if (from > 0 || to < 0) bl = INFINITY;
        return;
      }
      const double u = from / k, v = to / k;
      bl = std::max(bl, std::min(u, v));
      bh = std::min(bh, std::max(u, v));
    };
    within(dx, -py * dy, len2 - py * dy);
    const double band = reach * std::sqrt(len2);
    within(dy, py * dx - band, py * dx + band);
    if (bl < bh) {
      l = std::min(l, bl);
      h = std::max(h, bh);
    }
  }
  *lo = l;
  *hi = h;
  return l < h;
}

/// The share of a pixel (a unit square) on the inner side of a straight edge whose
/// centre lies s inside it, for an edge normal (a, b) with a >= b >= 0, a^2 + b^2 = 1: the
/// exact area, linear while the edge crosses two opposite sides, quadratic once it cuts
/// a corner.
inline double pixelShareInsideEdge(double s, double a, double b) {
  const double h = (a + b) / 2, k = (a - b) / 2;
  if (s >= h) return 1;
  if (s <= -h) return 0;
  if (s > k) return 1 - (h - s) * (h - s) / (2 * a * b);
  if (s < -k) return (s + h) * (s + h) / (2 * a * b);
  return 0.5 + s / a;
}

/// How far beyond an edge a pixel centre may lie and the pixel still be touched: half
/// the pixel's diagonal (rounded up).
inline constexpr double kPixelHalfDiagonal = 0.70711;

/// An antialiased round-capped segment from a to b (device pixels of a width x height
/// context) of the given width: each pixel is covered by the share of its square inside
/// the band between the edges (the end discs' edges taken as their tangents at the
/// pixel, which the radius makes straight to within a small fraction of a level). Each
/// row's pixels are found by the span the segment reaches; those whose centres lie within
/// width / 2 - kPixelHalfDiagonal are wholly covered without a distance. A centre that
/// rounding puts on the wrong side of a span's end is within a hair of it, where the
/// coverage is 0 (outer end) or 256 (inner) either way.
struct RoundSegment {
  CGPoint a{};
  double dx = 0, dy = 0, inv = 0, outer = 0, inner = 0, radius = 0;
  double bodyA = 1, bodyB = 0;  // the band's edge normal, ordered
  long x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // the rows and columns it may reach
  bool valid = false;

  RoundSegment() = default;
  RoundSegment(long cw, long ch, CGPoint from, CGPoint to, double width) {
    const double r = width / 2;
    if (!(r > 0) || !std::isfinite(from.x + from.y + to.x + to.y + r)) return;
    a = from;
    x0 = std::max(0L, long(std::floor(std::min(from.x, to.x) - r - 1)));
    x1 = std::min(cw, long(std::ceil(std::max(from.x, to.x) + r + 1)));
    y0 = std::max(0L, long(std::floor(std::min(from.y, to.y) - r - 1)));
    y1 = std::min(ch, long(std::ceil(std::max(from.y, to.y) + r + 1)));
    dx = to.x - from.x, dy = to.y - from.y;
    const double len2 = dx * dx + dy * dy;
    inv = len2 > 0 ? 1 / len2 : 0;
    if (len2 > 0) {
      const double len = std::sqrt(len2);
      bodyA = std::max(std::fabs(dx), std::fabs(dy)) / len;
      bodyB = std::min(std::fabs(dx), std::fabs(dy)) / len;
    }
    radius = r;
    outer = r + kPixelHalfDiagonal, inner = std::max(0.0, r - kPixelHalfDiagonal);
    valid = true;
  }

  /// Row y's columns: [*from, *to) reached, [*fullFrom, *fullTo) within them wholly covered.
  bool row(long y, long* from, long* to, long* fullFrom, long* fullTo) const {
    if (!valid || y < y0 || y >= y1) return false;
    const double py = double(y) + 0.5 - a.y;
    double lo = 0, hi = 0;
    if (!capsuleRowSpan(py, dx, dy, outer, &lo, &hi)) return false;
    *from = std::max(x0, long(std::ceil(lo + a.x - 0.5)));
    *to = std::max(*from, std::min(x1, long(std::floor(hi + a.x - 0.5)) + 1));
    *fullFrom = *fullTo = *to;
    if (inner > 0 && capsuleRowSpan(py, dx, dy, inner, &lo, &hi)) {
      *fullFrom = std::clamp(long(std::ceil(lo + a.x - 0.5)), *from, *to);
      *fullTo = std::clamp(long(std::floor(hi + a.x - 0.5)) + 1, *fullFrom, *to);
    }
    return true;
  }

  /// Row y's wholly covered columns [*fullFrom, *fullTo) alone, as row gives them: the
  /// inner span lies a pixel or more within the outer one, so only the columns limit it.
  bool fullRow(long y, long* fullFrom, long* fullTo) const {
    if (!valid || y < y0 || y >= y1 || !(inner > 0)) return false;
    double lo = 0, hi = 0;
    if (!capsuleRowSpan(double(y) + 0.5 - a.y, dx, dy, inner, &lo, &hi)) return false;
    *fullFrom = std::max(x0, long(std::ceil(lo + a.x - 0.5)));
    *fullTo = std::min(x1, long(std::floor(hi + a.x - 0.5)) + 1);
    return *fullFrom < *fullTo;
  }

  /// The coverage (0..256) of column x of row y.
  std::uint32_t cover(long y, long x) const {
    const double py = double(y) + 0.5 - a.y;
    const double px = double(x) + 0.5 - a.x;
    const double along = (px * dx + py * dy) * inv;
    const double t = std::clamp(along, 0.0, 1.0);
    const double ex = px - t * dx, ey = py - t * dy;
    const double d2 = ex * ex + ey * ey;
    if (d2 >= outer * outer) return 0;
    if (d2 <= inner * inner) return 256u;
    const double d = std::sqrt(d2);
    // Beside the band its edges' normal; beyond an end the disc's, towards the pixel.
    double na = bodyA, nb = bodyB;
    if ((along <= 0 || along >= 1) && d > 0) {
      na = std::max(std::fabs(ex), std::fabs(ey)) / d;
      nb = std::min(std::fabs(ex), std::fabs(ey)) / d;
    }
    const double share =
        pixelShareInsideEdge(radius - d, na, nb) + pixelShareInsideEdge(radius + d, na, nb) - 1;
    return std::uint32_t(std::clamp(share, 0.0, 1.0) * 256 + 0.5);
  }
};

/// Sweeps the segment row by row: edge(memory row, row y, from, to) for the column runs
/// of its edge (the pixels whose coverage is to be measured), fill(memory row, from, to)
/// for its wholly covered runs, of a context ch rows high. The columns of each row that
/// done has wholly covered already (the stroke's previous segment) are passed over:
/// mouse moves are short beside the width, so each pixel lies under several segments.
template <class Edge, class Fill>
void sweepRoundSegment(long ch, const RoundSegment& segment, const RoundSegment& done, Edge&& edge, Fill&& fill) {
  if (!segment.valid) return;
  for (long y = segment.y0; y < segment.y1; ++y) {
    long from = 0, to = 0, fullFrom = 0, fullTo = 0;
    if (!segment.row(y, &from, &to, &fullFrom, &fullTo)) continue;
    long skipFrom = 0, skipTo = 0;
    if (!done.fullRow(y, &skipFrom, &skipTo)) skipFrom = skipTo = 0;
    const long row = ch - 1 - y;
    // each(f, t) over [f, t) less the columns passed over.
    const auto runs = [&](long f, long t, auto&& each) {
      if (f >= t) return;
      if (skipFrom >= skipTo || skipTo <= f || skipFrom >= t) {
        each(f, t);
        return;
      }
      if (f < skipFrom) each(f, skipFrom);
      if (skipTo < t) each(skipTo, t);
    };
    runs(from, fullFrom, [&](long f, long t) { edge(row, y, f, t); });
    runs(fullFrom, fullTo, [&](long f, long t) { fill(row, f, t); });
    runs(fullTo, to, [&](long f, long t) { edge(row, y, f, t); });
  }
}

}  // namespace od
