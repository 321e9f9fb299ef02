/*
 * Fills 256-entry byte tables in buffers the caller owns and keeps no state between calls. The
 * tone path has a fixed order: the end points are widened, their output levels are taken from the
 * widened pair, inputs still too close are spread, and a spline fills the table. The tint path
 * mixes two stored sets and then weakens the result in place.
 */
#include "Effects/Velcron/ToneTables.h"

#include <algorithm>

#include "Effects/Velcron/CurveTables.h"
#include "Effects/Velcron/VelcronTables.h"

namespace od::tone {

void identityBlend(const std::uint8_t* table, int amount, std::uint8_t* out) {
  for (int i = 0; i < 256; ++i) {
    // Entry i depends on table[i] alone, which lets tintTables pass one buffer as both. A
    // difference of 10 at amount 128 adds (1280 + 127) / 255 = 5.
    const int v = i + (amount * (int(table[i]) - i) + 127) / 255;
    out[i] = std::uint8_t(std::clamp(v, 0, 255));
  }
}

void bumpCurve(const std::uint8_t* bump, int amount, std::uint8_t* out) {
  const int a = amount < 0 ? -amount : amount;
  std::uint8_t curve[256];
  for (int i = 0; i < 256; ++i) curve[i] = std::uint8_t(std::min(255, i + ((a * bump[i] + 64) >> 7)));
  if (amount >= 0) {
    std::copy(curve, curve + 256, out);
    return;
  }
  // The inverse: each step i -> i + 1 of the output levels covers the inputs from the
  // running maximum of the curve to its next value, filled by a line from i to i + 1.
  int top = 0;
  // top never falls and curve[255] is 255, so the runs reach the end of out. A step from 10 to 13
  // at i = 9 writes 9, 9, 10, 10 to entries 10 to 13.
  for (int i = 0; i < 255; ++i) {
    const int next = std::max(top, int(curve[i + 1]));
    const int run = next - top;
    for (int j = 0; j <= run; ++j) out[top + j] = std::uint8_t(i + (2 * j >= run ? 1 : 0));
    top = next;
  }
  for (int j = top; j < 256; ++j) out[j] = 255;
}

void smoothTable(std::uint8_t* t) {
  // The left neighbour is already smoothed, so the loop direction matters: 0, 100, 0, 0 starts as
  // 0, 50, 13.
  for (int i = 1; i < 255; ++i) t[i] = std::uint8_t((t[i] + ((t[i - 1] + t[i + 1] + 1) >> 1) + 1) >> 1);
}

void widenedEnds(int* lo, int* hi) {
  if (*hi - *lo > 149) return;
  const int mid = *lo + ((*hi - *lo) >> 1);
  // Ends 10 and 60 give a = -40 and z = 110, hence 0 and 70; ends 200 and 240 become 105 and 255.
  const int a = mid - 75, z = mid + 75;
  *lo = std::clamp(a + std::min(0, 255 - z), 0, 255);
  *hi = std::clamp(z + std::min(0, a), 0, 255);
}

void contrastEnds(int lo, int hi, int s, int* loOut, int* hiOut) {
  *loOut = lo;
  *hiOut = hi;
  // With s = 64, ends 77 and 202 go to 45 and 222. With s = -64 the limits hold them at 82 and 194
  // instead of 109 and 182.
  if (s > 0) {
    *loOut = std::min(lo, std::max(13, lo - (((lo - 13) * s) >> 7)));
    *hiOut = std::min(242, std::max(hi, hi + (((242 - hi) * s) >> 7)));
  } else if (s < 0) {
    *loOut = std::min(lo * 90 / 100 + 13, std::max(lo, lo - (((lo - 13) * s) >> 7)));
    *hiOut = std::min(hi, std::max(hi * 90 / 100 + 13, hi + (((242 - hi) * s) >> 7)));
  }
}

void toneSpline(int lo, int hi, int s, std::uint8_t* out) {
  widenedEnds(&lo, &hi);
  int loC, hiC;
  contrastEnds(lo, hi, s, &loC, &hiC);
  int lo2 = lo, hi2 = hi;
  // Moves the inputs only; loC and hiC keep the levels of the ends before this step. Ends 0 and 40
  // become 10 and 55.
  if (lo < hi && hi - lo <= 69) {
    const int e = (70 - (hi - lo)) >> 1;
    lo2 = std::clamp(lo - e, 10, 250);
    hi2 = std::clamp(hi + e, 30, 250);
  } else if (lo >= hi && lo - hi <= 69) {
    const int e = (70 - (lo - hi)) >> 1;
    lo2 = std::clamp(lo + e, 10, 250);
    hi2 = std::clamp(hi - e, 30, 250);
  }
  auto point = [](int x, int y) { return SAkimaPoint{std::int16_t(x), std::int16_t(y)}; };
  // The doubled inner points pull the spline through them.
  const SAkimaPoint points[6] = {point(0, 0),     point(lo2, loC), point(lo2, loC),
                                 point(hi2, hiC), point(hi2, hiC), point(255, 255)};
  std::int16_t n, order;
  for (int i = 0; i < 256; ++i) out[i] = std::uint8_t(i);
  buildBSplineCurveTable(&n, &order, points, 6, out);
}

void tintTables(int a, int amount, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
  using namespace velcron_tables;
  static const std::uint8_t* const sets[4][3] = {{Tint0Red, Tint0Green, Tint0Blue},
                                                 {Tint90Red, Tint90Green, Tint90Blue},
                                                 {Tint180Red, Tint180Green, Tint180Blue},
                                                 {Tint270Red, Tint270Green, Tint270Blue}};
  const int quadrant = a <= 89 ? 0 : a <= 179 ? 1 : a <= 269 ? 2 : 3;
  const int start = quadrant * 90, end = start + 90;
  // Angle 100 gives weights 227 and 28; truncation can leave their sum at 255 instead of 256.
  const int wX = std::int16_t(((end - a) * 256) / 90), wY = std::int16_t(((a - start) * 256) / 90);
  std::uint8_t* outs[3] = {red, green, blue};
  for (int c = 0; c < 3; ++c) {
    const std::uint8_t* X = sets[quadrant][c];
    const std::uint8_t* Y = sets[(quadrant + 1) % 4][c];
    for (int i = 0; i < 256; ++i) outs[c][i] = std::uint8_t(((X[i] * wX + Y[i] * wY) >> 8) & 255);
    identityBlend(outs[c], amount, outs[c]);
  }
}

}  // namespace od::tone
