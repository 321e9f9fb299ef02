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

/// An antialiased round-capped segment from a to b (device pixels of a width x height
/// context) of the given width: each pixel is covered by clamp(width / 2 + 0.5 - its
/// distance to the segment, 0, 1). Each row's pixels are found by the span the segment
/// reaches; those whose centres lie within width / 2 - 0.5 are wholly covered without a
/// distance. A centre that rounding puts on the wrong side of a span's end is within a
/// hair of it, where the coverage is 0 (outer end) or 256 (inner) either way.
struct RoundSegment {
  CGPoint a{};
  double dx = 0, dy = 0, inv = 0, outer = 0, inner = 0;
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
    outer = r + 0.5, inner = std::max(0.0, r - 0.5);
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
    const double t = std::clamp((px * dx + py * dy) * inv, 0.0, 1.0);
    const double ex = px - t * dx, ey = py - t * dy;
    const double d2 = ex * ex + ey * ey;
    if (d2 >= outer * outer) return 0;
    return d2 <= inner * inner ? 256u : std::uint32_t((outer - std::sqrt(d2)) * 256 + 0.5);
  }
};

}  // namespace od
