/*
 * Turns curve points into lookup tables and rewrites a bitmap context's pixels with them in place.
 * Points are first filtered to rising x; fewer than two give the identity, two a truncated integer
 * line and more a natural cubic spline. Colour and grey curves go through whole sample tables,
 * applied in bands of rows, while the two brightness effects use a 256-entry table of doubles: one
 * paints it as discs into a grey mask and adds that, the other turns it into signed offsets looked
 * up by luminance. A sample table has to be built for the context's component size before pixels
 * index it.
 */
#include "Backend/Shared/ImageOps/ToneCurves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Backend/Shared/ImageOps/ContextPixels.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

namespace od {

namespace {

// Counts kept points, not given ones: points dropped for their x use up none of the 100.
constexpr std::size_t kMaxCurvePoints = 100;

/// Rounds halves away from zero.
inline long roundHalfAway(double v) { return std::lround(v); }

/// The usable points: at most 100, each x above the previous one's (equal or falling x
/// would divide by zero).
std::vector<CGPoint> risingPoints(const CGPoint* points, std::size_t count) {
  std::vector<CGPoint> kept;
  // Each x is compared with the last kept point, not the last one given: from x = 10, 200, 50, 60
  // only 10 and 200 remain, since 50 and 60 both lie below 200.
  for (std::size_t i = 0; i < count && kept.size() < kMaxCurvePoints; ++i)
    if (kept.empty() || points[i].x > kept.back().x) kept.push_back(points[i]);
  return kept;
}

/// The natural cubic spline through the points: visit(index, value) for x0 + 1 … x_{n-1}.
template <typename Visit>
void splineThrough(const std::vector<CGPoint>& p, Visit&& visit) {
  // Needs at least two points, as n - 2 below is unsigned; both callers come here with three or
  // more. m holds the second derivative at each point, and its zero first and last entries make
  // the spline natural.
  const std::size_t n = p.size();
  std::vector<double> h(n, 0), m(n, 0), diag(n, 0), upper(n, 0), lower(n, 0), rhs(n, 0);
  for (std::size_t j = 1; j < n; ++j) h[j] = p[j].x - p[j - 1].x;
  for (std::size_t j = 1; j + 1 < n; ++j) {
    // One equation per interior point makes the slopes of the two pieces meeting there agree. For
    // (0, 0), (128, 200), (255, 255) the gaps are 128 and 127, so diag is 85, rhs is 55/127 -
    // 200/128, about -1.129, and m[1] comes out near -0.0133.
    diag[j] = (h[j] + h[j + 1]) / 3;
    upper[j] = h[j + 1] / 6;
    lower[j] = h[j] / 6;
    rhs[j] = (p[j + 1].y - p[j].y) / h[j + 1] - (p[j].y - p[j - 1].y) / h[j];
  }
  // Forward elimination from the second interior row on, then back substitution.
  for (std::size_t j = 2; j + 1 < n; ++j) {
    // No pivoting is needed: rising x makes each gap positive, so diag starts at twice the sum of
    // lower and upper and stays above zero.
    const double f = lower[j] / diag[j - 1];
    diag[j] -= f * upper[j - 1];
    rhs[j] -= f * rhs[j - 1];
  }
  for (std::size_t j = n - 2; j >= 1; --j) {
    m[j] = (rhs[j] - (j + 2 < n ? upper[j] * m[j + 1] : 0)) / diag[j];
    if (j == 1) break;
  }
  for (std::size_t j = 1; j < n; ++j) {
    const double hj = h[j];
    // One visit per whole step in x. At L = hj the second term vanishes and the value is p[j].y,
    // so a piece ends on its right-hand point; the very first point is never visited and callers
    // fill its entry themselves if they need it.
    const long steps = roundHalfAway(hj);
    for (long L = 1; L <= steps; ++L) {
      const double v = ((p[j].y - (L + hj) * (m[j] / 6) * (hj - L)) * L +
                        (p[j - 1].y - (2 * hj - L) * (m[j - 1] / 6) * L) * (hj - L)) /
                       hj;
      visit(long(std::trunc(p[j - 1].x + L)), v);
    }
  }
}

/// The integer line between two points: (i − x0) × (y1 − y0) / (x1 − x0), truncated.
inline std::int64_t lineStep(std::int64_t i, std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1) {
  // Multiplying before dividing keeps the precision: 75 x 255 / 150 gives 127. Widened points make
  // products up to 65535 x 65535, too large for 32 signed bits, hence the 64-bit type.
  return (i - x0) * (y1 - y0) / (x1 - x0);
}

/// 256 entries of the brightness kernels (not widened, not rounded).
std::array<double, 256> brightnessTable(const std::vector<CGPoint>& p) {
  std::array<double, 256> table{};
  if (p.size() < 2) {
    for (int i = 0; i < 256; ++i) table[std::size_t(i)] = i;  // the identity
    return table;
  }
  if (p.size() == 2) {
    const std::int64_t x0 = std::int64_t(p[0].x), x1 = std::int64_t(p[1].x);
    const std::int64_t y0 = std::int64_t(p[0].y), y1 = std::int64_t(p[1].y);
    // Entries up to x0 hold y0, the line covers x0 to x1, and entries from x1 on hold y1. The loop
    // bounds are cut to 0..255 so that points off the scale never index outside the table.
    for (std::int64_t i = 0; i <= std::min<std::int64_t>(std::int64_t(std::floor(p[0].x)), 255); ++i)
      table[std::size_t(i)] = double(y0);
    for (std::int64_t i = std::max<std::int64_t>(x0, 0); i <= std::min<std::int64_t>(x1, 255); ++i)
      table[std::size_t(i)] = double(y0 + lineStep(i, x0, x1, y0, y1));
    for (std::int64_t i = std::max<std::int64_t>(x1, 0); i <= 255; ++i) table[std::size_t(i)] = double(y1);
    return table;
  }
  // A spline can swing past its points, so the value is clamped; its fraction is kept for the
  // caller to scale or round.
  splineThrough(p, [&](long index, double v) { table[std::size_t(std::clamp(index, 0L, 255L))] = std::clamp(v, 0.0, 255.0); });
  return table;
}

// Grey pixels read tables[0] alone, colour pixels one table per channel. The tables must match the
// component size, because a 16-bit sample indexes as far as 65535.
void applyTablesToRows(const ContextPixels& p, const std::vector<std::uint16_t>* const tables[3], std::size_t first,
                       std::size_t end) {
  // Eight-bit pixels read byte tables: a quarter of the cache the 16-bit entries take.
  std::array<std::uint8_t, 256> red8{}, green8{}, blue8{};
  if (p.bitsPerPixel == 32)
    for (std::size_t i = 0; i < 256; ++i) {
      red8[i] = std::uint8_t((*tables[0])[i]);
      green8[i] = std::uint8_t((*tables[1])[i]);
      blue8[i] = std::uint8_t((*tables[2])[i]);
    }
  for (std::size_t y = first; y < end; ++y) {
    std::uint8_t* row = p.base + y * p.rowBytes;
    switch (p.bitsPerPixel) {
      case 8:
        for (std::size_t x = 0; x < p.width; ++x) row[x] = std::uint8_t((*tables[0])[row[x]]);
        break;
      case 16:
        for (std::size_t x = 0; x < p.width; ++x) storeSample16(row + 2 * x, (*tables[0])[loadSample16(row + 2 * x)]);
        break;
      case 32:
        for (std::size_t x = 0; x < p.width; ++x) {
          std::uint8_t* px = row + 4 * x;
          // Byte 0 holds no colour and keeps its value.
          px[1] = red8[px[1]];
          px[2] = green8[px[2]];
          px[3] = blue8[px[3]];
        }
        break;
      case 64:
        for (std::size_t x = 0; x < p.width; ++x)
          for (int c = 0; c < 3; ++c) {
            // Components 0 to 2 lie at byte offsets 0, 2 and 4 of the eight; bytes 6 and 7 are
            // left alone.
            std::uint8_t* s = row + 8 * x + 2 * c;
            storeSample16(s, (*tables[c])[loadSample16(s)]);
          }
        break;
      default:
        break;
    }
  }
}

/// The tables over the picture in bands of rows: each pixel depends on itself only, so
/// the result is the same on one thread and on many.
void applyTables(const ContextPixels& p, const std::vector<std::uint16_t>* tables[3]) {
  // The lambda borrows the pixels and tables by reference, so every band has to finish before this
  // returns.
  forRowBands(p.height, p.width * std::max<std::size_t>(1, p.bitsPerPixel / 8), [&](std::size_t first, std::size_t end) {
    applyTablesToRows(p, tables, first, end);
  });
}

unsigned componentBits(const ContextPixels& p) { return p.bitsPerPixel == 16 || p.bitsPerPixel == 64 ? 16 : 8; }

}  // namespace

std::vector<std::uint16_t> buildCurveTable(const std::vector<CGPoint>& input, unsigned bitsPerComponent) {
  const bool wide = bitsPerComponent == 16;
  const std::size_t size = wide ? 65536 : 256;
  const long maximum = long(size - 1);
  std::vector<std::uint16_t> table(size);
  std::vector<CGPoint> p = risingPoints(input.data(), input.size());
  if (p.size() < 2) {
    for (std::size_t i = 0; i < size; ++i) table[i] = std::uint16_t(i);
    return table;
  }
  if (wide)
    for (CGPoint& q : p) {
      // Repeating the byte multiplies by 257: 200 becomes 51400 and 255 becomes 65535, the top of
      // the 16-bit scale, where a plain shift would stop at 65280.
      q.x = double((long(q.x) << 8) | long(q.x));
      q.y = double((long(q.y) << 8) | long(q.y));
    }
  const double x0 = p.front().x, xn = p.back().x;
  const std::uint16_t y0 = std::uint16_t(std::clamp(p.front().y, 0.0, double(maximum)));
  const std::uint16_t yn = std::uint16_t(std::clamp(p.back().y, 0.0, double(maximum)));
  // Holds both ends flat and leaves 0 in between for the line or spline to overwrite. With (50, 0)
  // and (200, 255), entries 0 to 50 get 0 and entries 200 to 255 get 255.
  for (std::size_t i = 0; i < size; ++i) table[i] = double(i) <= x0 ? y0 : double(i) >= xn ? yn : 0;
  if (p.size() == 2) {
    const std::int64_t ix0 = std::int64_t(p[0].x), ix1 = std::int64_t(p[1].x);
    const std::int64_t iy0 = std::int64_t(p[0].y), iy1 = std::int64_t(p[1].y);
    for (std::int64_t i = std::max<std::int64_t>(ix0, 0); i <= std::min<std::int64_t>(ix1, maximum); ++i)
      table[std::size_t(i)] = std::uint16_t(std::clamp<std::int64_t>(iy0 + lineStep(i, ix0, ix1, iy0, iy1), 0, maximum));
    return table;
  }
  splineThrough(p, [&](long index, double v) {
    // Rounds, whereas the two-point line truncates. The clamp has to come before the narrowing, or
    // an overshooting spline would wrap around.
    table[std::size_t(std::clamp(index, 0L, maximum))] = std::uint16_t(std::clamp(roundHalfAway(v), 0L, maximum));
  });
  return table;
}

void applyRGBCurvesToContext(CGContextRef context, const std::vector<CGPoint>& redPoints,
                             const std::vector<CGPoint>& greenPoints, const std::vector<CGPoint>& bluePoints) {
  const ContextPixels p(context);
  if (!p.valid() || (p.bitsPerPixel != 32 && p.bitsPerPixel != 64)) return;
  const unsigned bits = componentBits(p);
  // An empty list gives the identity table, so that channel stays unchanged.
  const std::vector<std::uint16_t> red = buildCurveTable(redPoints, bits), green = buildCurveTable(greenPoints, bits),
                                   blue = buildCurveTable(bluePoints, bits);
  const std::vector<std::uint16_t>* tables[3] = {&red, &green, &blue};
  applyTables(p, tables);
}

void applyCurvesToContext(CGContextRef context, const std::vector<CGPoint>& curve1,
                          const std::vector<CGPoint>& curve2, const std::vector<CGPoint>& curve3) {
  const ContextPixels p(context);
  if (!p.valid()) return;
  const unsigned bits = componentBits(p);
  if (p.bitsPerPixel == 8 || p.bitsPerPixel == 16) {
    const std::vector<std::uint16_t> gray = buildCurveTable(curve1, bits);
    const std::vector<std::uint16_t>* tables[3] = {&gray, &gray, &gray};
    applyTables(p, tables);
    return;
  }
  applyRGBCurvesToContext(context, curve1, curve2, curve3);
}

void applyCenterBrightnessCurveToContext(CGContextRef context, const std::vector<CGPoint>& curve) {
  const ContextPixels p(context);
  if (!p.valid() || (p.bitsPerPixel != 32 && p.bitsPerPixel != 64)) return;
  // With fewer than two points brightnessTable would answer with the identity, which here would
  // brighten by distance; hence the return before it is called.
  const std::vector<CGPoint> points = risingPoints(curve.data(), curve.size());
  if (points.size() < 2) return;  // no curve: nothing to add
  const std::array<double, 256> table = brightnessTable(points);
  CGPtr<CGContext> mask(ODQCreateGrayBitmapContext(p.width, p.height, 8));
  if (!mask) return;
  // Half the diagonal, so the ring for k = 255 reaches the corners: a 40 x 30 picture has half
  // sides 20 and 15, and d = 25.
  const long d = roundHalfAway(std::sqrt(std::pow(p.width * 0.5, 2) + std::pow(p.height * 0.5, 2)));
  const double cx = double(p.width / 2), cy = double(p.height / 2);
  // Larger rings first: each pixel ends with the smallest ring that holds it.
  for (int k = 255; k >= 0; --k) {
    // Integer division gives whole radii, so rings of a small picture can coincide: with d = 25, k
    // = 20 down to 11 all have radius 1, and 11, painted last, wins.
    const double r = double(d * k / 255);
    const double level = double(std::clamp(roundHalfAway(table[std::size_t(k)]), 0L, 255L)) / 255.0;
    CGContextSetGrayFillColor(mask.get(), level, 1);
    CGContextFillEllipseInRect(mask.get(), CGRectMake(cx - r, cy - r, 2 * r, 2 * r));
  }
  const auto* m = static_cast<const std::uint8_t*>(CGBitmapContextGetData(mask.get()));
  const std::size_t maskRow = CGBitmapContextGetBytesPerRow(mask.get());
  for (std::size_t y = 0; y < p.height; ++y) {
    std::uint8_t* row = p.base + y * p.rowBytes;
    const std::uint8_t* mrow = m + y * maskRow;
    for (std::size_t x = 0; x < p.width; ++x) {
      const unsigned add = mrow[x];
      if (!add) continue;
      if (p.bitsPerPixel == 32) {
        for (int c = 1; c <= 3; ++c) row[4 * x + c] = std::uint8_t(std::min(255u, row[4 * x + c] + add));
      } else {
        for (int c = 0; c < 3; ++c) {
          std::uint8_t* s = row + 8 * x + 2 * c;
          // The factor 257 stretches the mask's 0..255 over 0..65535, so a mask value of 255
          // saturates whatever it is added to.
          storeSample16(s, std::uint16_t(std::min(65535u, loadSample16(s) + add * 257)));
        }
      }
    }
  }
}

void applyBrightnessWithCurveToContext(CGContextRef context, int strength, const CGPoint* points, std::size_t count) {
  const ContextPixels p(context);
  if (strength == 0 || !p.valid()) return;
  const std::array<double, 256> table = brightnessTable(risingPoints(points, count));
  std::array<long, 256> offset{};
  // The cast truncates towards zero. Where the curve lifts 100 to 150, strength 1 adds 1 and
  // strength 100 adds 100; a negative strength turns the shift round.
  for (int i = 0; i < 256; ++i) offset[std::size_t(i)] = long((table[std::size_t(i)] - i) * strength / 50);
  for (std::size_t y = 0; y < p.height; ++y) {
    std::uint8_t* row = p.base + y * p.rowBytes;
    for (std::size_t x = 0; x < p.width; ++x) {
      switch (p.bitsPerPixel) {
        case 32: {
          std::uint8_t* px = row + 4 * x;
          // The weights add up to 100, so the index stays within 0..255. One offset for all three
          // channels keeps their differences until one saturates.
          const long o = offset[(30u * px[1] + 59u * px[2] + 11u * px[3]) / 100];
          if (o)
            for (int c = 1; c <= 3; ++c) px[c] = std::uint8_t(std::clamp(long(px[c]) + o, 0L, 255L));
          break;
        }
        case 8: {
          const long o = offset[row[x]];
          if (o) row[x] = std::uint8_t(std::clamp(long(row[x]) + o, 0L, 255L));
          break;
        }
        case 16: {
          const std::uint16_t v = loadSample16(row + 2 * x);
          // The high byte picks the offset, and x 256 puts the offset on that byte's scale, so the
          // low byte survives unless the clamp cuts in.
          const long o = offset[v >> 8];
          if (o) storeSample16(row + 2 * x, std::uint16_t(std::clamp(long(v) + o * 256, 0L, 65535L)));
          break;
        }
        case 64: {
          std::uint8_t* px = row + 8 * x;
          const long o = offset[(30u * (loadSample16(px) >> 8) + 59u * (loadSample16(px + 2) >> 8) + 11u * (loadSample16(px + 4) >> 8)) / 100];
          if (o)
            for (int c = 0; c < 3; ++c) storeSample16(px + 2 * c, std::uint16_t(std::clamp(long(loadSample16(px + 2 * c)) + o * 256, 0L, 65535L)));
          break;
        }
        default:
          // Other depths leave at the first pixel, with nothing written.
          return;
      }
    }
  }
}

}  // namespace od
