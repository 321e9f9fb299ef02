// The colour shift of the dialog's second pane: the picked colour's nearest point on the
// two hue curves moves up or down, its neighbours by smaller shares, and the colour field
// shows what each variant would make of the picked colour.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Effects/Velcron/CurveTables.h"
#include "Effects/Velcron/Velcron.h"
#include "Effects/Velcron/VelcronHueCurves.h"
#include "Effects/Velcron/VelcronTables.h"

namespace od {
namespace {

// Variants 0 to 101 cover the point changes from -50 to 51; the factor curves run through them
// downwards, the adjustment curves upwards.
constexpr int kVariants = 102;
// 128 means no change in both hue tables, and points stay within 51 of it on either side.
constexpr int kLow = 77, kHigh = 179;

int clampPoint(int v) { return std::clamp(v, kLow, kHigh); }

/// Sets point i, and point 12 with point 0 (and the other way round): the same hue.
void setPoint(STrackParm& track, int i, int value) {
  track.points[i].y = std::int16_t(value);
  if (i == 0) track.points[12].y = std::int16_t(value);
  if (i == 12) track.points[0].y = std::int16_t(value);
}

// Copies the finished curves, not the points, so buildHueCurve has to run after a point change and
// before this.
void copyHueTables(VelcronParms* p) {
  std::memcpy(p->mCurves.HueFactorTable, p->mTrackParm[0].curve, 256);
  std::memcpy(p->mCurves.HueAdjustTable, p->mTrackParm[1].curve, 256);
}

// Rendering and shifting both start from the saved curves, so repeated shifts do not add up.
void restoreTrackCurves(VelcronParms* p) { std::memcpy(p->mTrackParm, p->mOrgTrackParm, sizeof p->mTrackParm); }

bool validPoint(int i) { return i >= 0 && i < kHueCurvePoints; }

}  // namespace

// Works on a local list with point 12 put in front and point 0 behind; of the track only the curve
// changes.
void buildHueCurve(STrackParm& track) {
  SAkimaPoint points[kHueCurvePoints + 2];
  points[0] = track.points[12];
  std::copy(track.points, track.points + kHueCurvePoints, points + 1);
  points[kHueCurvePoints + 1] = track.points[0];
  buildAkimaCurveTable(points, kHueCurvePoints + 2, track.curve);
}

// Neighbours wrap around the hue circle and skip the twin of points 0 and 12: point 0 has 11 and
// 10 on one side, 1 and 2 on the other.
void updateHueCurvePoint(STrackParm& track, int i, int change) {
  const int prev = i == 0 ? 11 : i - 1;
  const int prev2 = prev == 0 ? 11 : prev - 1;
  const int next = i == 12 ? 1 : i + 1;
  const int next2 = next == 12 ? 1 : next + 1;
  const int before = track.points[i].y;
  const int vPrev = track.points[prev].y, vPrev2 = track.points[prev2].y;
  const int vNext = track.points[next].y, vNext2 = track.points[next2].y;
  const int now = clampPoint(before + change);
  // The neighbours share the change left after clamping. From 170 a change of 20 stops at 179, so
  // d = 9: the adjacent points move by 4 and the ones beyond by 1.
  const int d = now - before;
  setPoint(track, i, now);
  setPoint(track, prev, clampPoint(vPrev + d / 2));
  setPoint(track, next, clampPoint(vNext + d / 2));
  setPoint(track, prev2, clampPoint(vPrev2 + d * 15 / 100));
  setPoint(track, next2, clampPoint(vNext2 + d * 15 / 100));
}

void saveVelcronTrackCurves(VelcronParms* p) { std::memcpy(p->mOrgTrackParm, p->mTrackParm, sizeof p->mTrackParm); }

void renderVelcronColorField(VelcronParms* p, std::uint8_t* field) {
  restoreTrackCurves(p);
  const int hue = velcronHueIndex(p->baseColor[0], p->baseColor[1], p->baseColor[2], p->mCurves.DivTable6);
  int nearest = 0;
  for (int i = 1; i < kHueCurvePoints; ++i)
    if (std::abs(kHueCurveInputs[i] - hue) < std::abs(kHueCurveInputs[nearest] - hue)) nearest = i;
  // Later shifts move this point, so the field has to be rendered for a new pick before the curves
  // are shifted.
  p->mActPoint = std::int16_t(nearest);

  STrackParm saved[2];
  std::memcpy(saved, p->mTrackParm, sizeof saved);
  computeVelcronCorrection(p);
  for (int v = 0; v < kVariants; ++v) {
    STrackParm factor = saved[0], adjust = saved[1];
    // Each variant starts from a fresh copy of the saved tracks. Variant 51 leaves the factor
    // point unmoved, variant 50 the adjustment point.
    updateHueCurvePoint(factor, nearest, 51 - v);
    buildHueCurve(factor);
    std::memcpy(p->mHueFactorCurve[v], factor.curve, 256);
    updateHueCurvePoint(adjust, nearest, v - 50);
    buildHueCurve(adjust);
    std::memcpy(p->mHueAdjustCurve[v], adjust.curve, 256);
  }

  // The picked colour through every pair of variants: rows the hue factor, columns the
  // hue adjustment.
  static_assert(kVariants * kVariants * 4 <= 128 * 128 * 4);
  std::uint8_t grid[kVariants][kVariants][4];
  for (int r = 0; r < kVariants; ++r) {
    std::memcpy(p->mCurves.HueFactorTable, p->mHueFactorCurve[r], 256);
    for (int s = 0; s < kVariants; ++s) {
      std::memcpy(p->mCurves.HueAdjustTable, p->mHueAdjustCurve[s], 256);
      std::uint8_t* pixel = grid[r][s];
      pixel[0] = 0;
      std::memcpy(pixel + 1, p->baseColor, 3);
      correctVelcronRow8(pixel, 1, kVelcronLayoutXRGB8, p->mCurves, p->mSaturationAmount);
    }
  }
  // Spreads 102 cells over 256 positions, two or three positions to a cell. Position 128 falls on
  // cell 51, where the factor change is 0 and the adjustment change 1.
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 256; ++k) std::memcpy(field + i * 1024 + k * 4, grid[i * kVariants / 256][k * kVariants / 256], 4);

  double deviation = 0;
  for (int c = 1; c <= 3; ++c) {
    double sum = 0;
    for (int i = 0; i < 65536; ++i) sum += field[i * 4 + c];
    const double mean = sum / 65536;
    for (int i = 0; i < 65536; ++i) deviation = std::max(deviation, std::fabs(field[i * 4 + c] - mean));
  }
  p->mDev = deviation;
  // Takes the pixel at row 128, column 128, past its zero byte, as the corrected pick.
  std::memcpy(p->baseCorrectedColor, field + 128 * 1024 + 128 * 4 + 1, 3);
  std::memcpy(p->destColor, p->baseCorrectedColor, 3);

  std::memcpy(p->mTrackParm, saved, sizeof saved);
  // The loops left the last pair of variants in the hue tables; the saved curves go back before
  // the correction is computed again.
  copyHueTables(p);
  computeVelcronCorrection(p);
  p->mDelta = 0;
}

void shiftVelcronColorCurves(VelcronParms* p, int column, int row) {
  restoreTrackCurves(p);
  const int i = p->mActPoint;
  computeVelcronCorrection(p);
  row = std::clamp(row, -65536, 65536);  // the field is 256 x 256; keep the products defined
  column = std::clamp(column, -65536, 65536);
  // Positions in variant units; a position left of or above the field counts as 0.
  auto variant = [](int position) { return position * 101 < -254 ? 0 : (position * 101) / 255; };
  // Positions 0 to 255 give variants 0 to 101, so 128 gives 50. Larger positions can exceed 101
  // and are limited where the changes are computed.
  const int m = variant(row), o = variant(column);

  // Colourfulness of the picked colour scales the shift: a grey pick changes nothing.
  const int C = 255 - p->baseColor[0], M = 255 - p->baseColor[1], Y = 255 - p->baseColor[2];
  const int K = std::min({C, M, Y});
  // Base colour (200, 100, 50) has inks 55, 155 and 205, so K = 55 and q = 100 + 150 = 250. Pure
  // red reaches 510; the cap at 1.0 keeps the table index at 255 or less.
  const int q = std::abs(C - K) + std::abs(M - K) + std::abs(Y - K);
  const double g = std::min(1.0, q / 255.0);
  const double f = velcron_tables::ShiftResponse[std::lround(g * 255)] / 255.0;
  std::fprintf(stderr, "Color: %lf Black:%ld Quotient:%lf\n", double(q), long(K), double(q) / double(K));
  std::fprintf(stderr, "Factor: %lf\n", g);
  std::fprintf(stderr, "Factor: %lf\n", f);

  // With mActPoint at -1 no point moves and the restored curves are used as they are.
  if (validPoint(i)) {
    // Row 0 asks for +51 and row 255 for -50, before the scaling by f.
    const int factorChange = int(std::lround((m > 101 ? -50 : 51 - m) * f));
    STrackParm& factor = p->mTrackParm[0];
    // If clamping leaves the point where it was, its neighbours and the curve stay untouched too.
    if (clampPoint(factor.points[i].y + factorChange) != factor.points[i].y) {
      updateHueCurvePoint(factor, i, factorChange);
      buildHueCurve(factor);
    }
    const int adjustChange = int(std::lround((o > 101 ? 51 : o - 50) * f));
    STrackParm& adjust = p->mTrackParm[1];
    if (clampPoint(adjust.points[i].y + adjustChange) != adjust.points[i].y) {
      updateHueCurvePoint(adjust, i, adjustChange);
      buildHueCurve(adjust);
    }
  }
  // Needed even when no point moved, because the tables may still hold the curves of an earlier
  // shift.
  copyHueTables(p);
  computeVelcronCorrection(p);
}

}  // namespace od
