// Initialisation, presets, the field position blend and the correction tables.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Effects/Velcron/CurveTables.h"
#include "Effects/Velcron/ToneTables.h"
#include "Effects/Velcron/Velcron.h"
#include "Effects/Velcron/VelcronHueCurves.h"
#include "Effects/Velcron/VelcronTables.h"

namespace od {
namespace {

using namespace velcron_tables;

// One stored look. The pointers refer to constant tables and own nothing; each hue table must have
// 256 entries, because they are copied and blended whole.
struct StoredPreset {
  const std::int16_t* values;  // correction (percent), brightness, contrast, temperature
  const std::uint8_t* hueFactor;
  const std::uint8_t* hueAdjust;
};

const StoredPreset kPresets[5] = {{Preset1Values, Preset1HueFactor, Preset1HueAdjust},
                                  {Preset2Values, Preset2HueFactor, Preset2HueAdjust},
                                  {Preset3Values, Preset3HueFactor, Preset3HueAdjust},
                                  {Preset4Values, Preset4HueFactor, Preset4HueAdjust},
                                  {Preset5Values, Preset5HueFactor, Preset5HueAdjust}};

/// Turns the four stored values into the record's parameter fields.
void setPresetValues(VelcronParms* p, const int s[4]) {
  // Stored 140, 104, 108 and 134 become 357, -2, 86 and 43. The divisions truncate toward zero,
  // but the shift rounds down, so a brightness of 117 gives -9 and not -8.
  p->mCorrectionAmount = std::int16_t(s[0] * 255 / 100);
  p->mBrightnessFactor = std::int16_t((100 - s[1]) >> 1);
  p->mContrastStrength = std::int16_t(s[2] * 160 / 200);
  p->mColourtemp = std::int16_t(s[3] * 255 / 200 - 127);
}

// The number must be 1 to 5, as it indexes kPresets without a check. Saturation and tint are left
// alone, which lets setVelcronFieldPosition use this for the centre.
void loadStoredPreset(VelcronParms* p, int number) {
  const StoredPreset& preset = kPresets[number - 1];
  std::memcpy(p->mCurves.HueFactorTable, preset.hueFactor, 256);
  std::memcpy(p->mCurves.HueAdjustTable, preset.hueAdjust, 256);
  const int s[4] = {preset.values[0], preset.values[1], preset.values[2], preset.values[3]};
  setPresetValues(p, s);
}

/// The flat hue curves of the colour shift: 13 points at output 128.
void loadFlatHueCurves(VelcronParms* p) {
  for (STrackParm& track : p->mTrackParm) {
    for (int i = 0; i < kHueCurvePoints; ++i) track.points[i] = {std::int16_t(kHueCurveInputs[i]), 128};
    buildHueCurve(track);
  }
  std::memcpy(p->mCurves.HueFactorTable, p->mTrackParm[0].curve, 256);
  std::memcpy(p->mCurves.HueAdjustTable, p->mTrackParm[1].curve, 256);
  p->mHueAdjustPos = p->mHueFactorPos = p->mOrgHueAdjustPos = p->mOrgHueFactorPos = 128;
  for (int c = 0; c < 3; ++c) p->baseColor[c] = p->baseCorrectedColor[c] = p->destColor[c] = 127;
  // Copied last, so the saved tracks include the finished curve tables as well as the points.
  std::memcpy(p->mOrgTrackParm, p->mTrackParm, sizeof p->mTrackParm);
}

/// The cast curve of one ink (1 cyan, 2 magenta, 3 yellow) through the band points.
void buildCastCurve(VelcronParms* p, int j, std::uint8_t* table) {
  // A band with more than 1/500 of the total count is used at full weight; a smaller one is drawn
  // toward its default in bandPoint.
  const std::int64_t threshold = p->mTotalCount / 500;
  const int g1 = p->mCurvePoints[1][0], c1 = p->mCurvePoints[1][j];
  // The mean ink of the mid band lies well inside 1..254 for any analysed image; a record
  // filled by hand is kept from dividing by zero.
  const int c1d = std::clamp(c1, 1, 254);
  // d and e are the outputs at inputs 33 and 222 on straight lines from (0, 0) and (255, 255) to
  // the mid point, so a sparse band follows the mid band's cast. With c1 = 100 and g1 = 120, d =
  // 3960 / 100 = 39 and e = 255 - 4455 / 155 = 227. The product is at most 255 x 33 = 8415 and
  // fits 16 bits.
  const int d = int(std::uint16_t(g1 * 33) / std::uint16_t(c1d));
  const int e = 255 - ((255 - g1) * 33) / (255 - c1d);

  auto bandPoint = [&](int band, int anchor, int fallback) {
    const std::int64_t n = p->mCount[band];
    const int c = p->mCurvePoints[band][j], g = p->mCurvePoints[band][0];
    if (n <= 0) return SAkimaPoint{std::int16_t(anchor), std::int16_t(fallback)};
    if (n > threshold) return SAkimaPoint{std::int16_t(c), std::int16_t(g)};
    // With half the threshold count, a mean ink of 53 against the anchor 33 gives 43. The
    // threshold cannot be 0 here, because a positive n would already have returned above.
    return SAkimaPoint{std::int16_t((c - anchor) * n / threshold + anchor),
                       std::int16_t((g - fallback) * n / threshold + fallback)};
  };
  const SAkimaPoint points[5] = {{0, 0}, bandPoint(0, 33, d), {std::int16_t(c1), std::int16_t(g1)},
                                 bandPoint(2, 222, e), {255, 255}};
  std::int16_t n, order;
  buildBSplineCurveTable(&n, &order, points, 5, table);
  // Blends in place: amount 0 gives the identity, 255 the curve itself, and larger amounts
  // exaggerate the correction.
  tone::identityBlend(table, p->mCorrectionAmount, table);
  tone::smoothTable(table);
  for (int band = 0; band < 3; ++band) {
    // The points used go into slots of their own. Slots 0 to 3 must stay intact, since the calls
    // for the other inks still read them.
    p->mCurvePoints[band][3 + j] = std::uint8_t(points[band + 1].y);
    p->mCurvePoints[band][6 + j] = std::uint8_t(points[band + 1].x);
  }
}

// Turns the sums of each band into mean inks and a common grey density. All three bands must be
// filled in before the first buildCastCurve, which reads every band for its ink.
void computeCastCurves(VelcronParms* p) {
  static const int kDefaults[3] = {33, 128, 222};
  const SCorrectorTables& t = p->mCurves;
  for (int b = 0; b < 3; ++b) {
    const std::int64_t n = p->mCount[b];
    int c = kDefaults[b], m = c, y = c, g = c;
    if (n > 0) {
      // Means of weighted inks stay in 0..255; the clamp only guards a hand-filled record.
      c = int(std::clamp<std::int64_t>(p->mColor[b][0] / n, 0, 255));
      m = int(std::clamp<std::int64_t>(p->mColor[b][1] / n, 0, 255));
      y = int(std::clamp<std::int64_t>(p->mColor[b][2] / n, 0, 255));
      g = t.CyanConversionTable[c] + t.MagentaConversionTable[m] + t.YellowConversionTable[y];
    }
    p->mCurvePoints[b][0] = std::uint8_t(g);
    // An ink may differ from the grey density by at most 30, which bounds the cast that gets
    // corrected: with g = 100, a mean of 150 counts as 130.
    p->mCurvePoints[b][1] = std::uint8_t(std::clamp(c, g - 30, g + 30));
    p->mCurvePoints[b][2] = std::uint8_t(std::clamp(m, g - 30, g + 30));
    p->mCurvePoints[b][3] = std::uint8_t(std::clamp(y, g - 30, g + 30));
  }
  buildCastCurve(p, 1, p->mCyanAdjustTable);
  buildCastCurve(p, 2, p->mMagentaAdjustTable);
  buildCastCurve(p, 3, p->mYellowAdjustTable);
}

void computeToneTables(VelcronParms* p) {
  SCorrectorTables& t = p->mCurves;
  int lo, hi;
  tone::histogramEnds(p->mHistogram, &lo, &hi);
  const int mid = lo + ((hi - lo) >> 1);
  const double f = (p->mBrightnessFactor - 35) * 0.56 + 12;
  // Moves the middle of the histogram in relation to 128. At brightness 0, f is -7.6, so ends of
  // 10 and 90 give mid 50 and a shift of -5. The sign of f changes at a brightness of about 13.6.
  const int shift = int(std::clamp(std::trunc((128 - mid) * f / 100), -64.0, 64.0));
  std::uint8_t exposure[256], spline[256], density[256];
  tone::bumpCurve(ExposureBump, shift, exposure);
  tone::toneSpline(lo, hi, p->mContrastStrength, spline);
  for (int k = 0; k < 256; ++k) density[k] = spline[exposure[k]];
  for (int k = 0; k < 256; ++k) {
    // The cast and density curves work on ink, so the sample is inverted on the way in and the
    // result on the way out. If both curves were the identity, entry k would be k.
    t.RedConversionTable[k] = std::uint8_t(255 - density[p->mCyanAdjustTable[255 - k]]);
    t.GreenConversionTable[k] = std::uint8_t(255 - density[p->mMagentaAdjustTable[255 - k]]);
    t.BlueConversionTable[k] = std::uint8_t(255 - density[p->mYellowAdjustTable[255 - k]]);
  }
  for (std::uint8_t* table : {t.RedConversionTable, t.GreenConversionTable, t.BlueConversionTable}) {
    tone::smoothTable(table);
    tone::smoothTable(table);
  }
  std::uint8_t red[256], green[256], blue[256], brightness[256];
  tone::identityBlend(TemperatureRed, p->mColourtemp, red);
  tone::identityBlend(TemperatureGreen, p->mColourtemp, green);
  tone::identityBlend(TemperatureBlue, p->mColourtemp, blue);
  tone::bumpCurve(ExposureBump, p->mBrightnessFactor, brightness);
  for (int k = 0; k < 256; ++k) {
    // The kernel indexes these with ink (chroma plus black) and expects a colour sample back, so
    // there is one inversion, at the output. Brightness is applied before temperature.
    t.RedAdjustTable[k] = std::uint8_t(255 - red[brightness[k]]);
    t.GreenAdjustTable[k] = std::uint8_t(255 - green[brightness[k]]);
    t.BlueAdjustTable[k] = std::uint8_t(255 - blue[brightness[k]]);
  }
}

void computeTintCurves(VelcronParms* p) {
  SCorrectorTables& t = p->mCurves;
  // Copied before the early return, because the kernel decides by this field whether to read the
  // tint curves; a stale positive value would keep an old tint active.
  t.TintFactor = p->mTintFactor;
  if (!(p->mTintFactor > 0)) return;  // no tint: the curves stay as they were
  // A factor of 1 gives 599. The clamp keeps the conversion to int defined for huge or infinite
  // factors.
  const int amount = int(std::clamp(p->mTintFactor * 2.35 * 255, -1.0e6, 1.0e6));
  tone::tintTables(p->mTintAngle, amount, t.TintCurveR, t.TintCurveG, t.TintCurveB);
}

}  // namespace

// Wipes the whole record, statistics included, then sets defaults and lets the preset override
// them. Preset numbers outside 1 to 7 keep the defaults. The correction tables stay zero until
// computeVelcronCorrection has run.
void initVelcronEngine(VelcronParms* p, int preset) {
  std::memset(p, 0, sizeof *p);
  SCorrectorTables& t = p->mCurves;
  std::memcpy(t.HueFactorTable, DefaultHueFactor, 256);
  std::memcpy(t.HueAdjustTable, DefaultHueAdjust, 256);
  std::memcpy(t.BlackFactorTable, BlackFactor, 256);
  std::memcpy(t.ColorWeightTable, ColorWeight, 256);
  std::memcpy(t.CyanConversionTable, CyanConversion, 256);
  std::memcpy(t.MagentaConversionTable, MagentaConversion, 256);
  std::memcpy(t.YellowConversionTable, YellowConversion, 256);
  for (int i = 0; i < 256; ++i) {
    t.BlackLimitTable[i] = std::uint8_t((BlackLimitBase[i] * 70) >> 8);
    // A parabola that is 64 at 128, 0 at 0 and 1 at 255, so the hue factor acts most on medium
    // chroma and hardly on the extremes.
    t.SquareValueTable[i] = std::uint8_t(64 - (((i - 128) * (i - 128)) >> 8));
    // The rounded value of 65536 / i. For i = 1 that would be 65536, one too many for 16 bits, so
    // 65535 stands in; entry 0 avoids the division by zero.
    t.DivTable[i] = i >= 2 ? std::uint16_t(((16777216 / i) + 128) >> 8) : 65535;
    t.DivTable6[i] = i >= 1 ? std::uint16_t(65536 / (6 * i)) : 255;
  }
  p->mCorrectionAmount = 255;
  p->mBrightnessFactor = 0;
  p->mContrastStrength = 80;
  p->mColourtemp = 0;
  p->mSaturationAmount = 1.0;
  if (preset >= 1 && preset <= 5) {
    loadStoredPreset(p, preset);
  } else if (preset == 6) {
    loadFlatHueCurves(p);
  } else if (preset == 7) {
    std::memset(t.HueFactorTable, 128, 256);
    std::memset(t.HueAdjustTable, 128, 256);
  }
  p->mTintFactor = 0;
  p->mTintAngle = 0;
}

// Empties what the cast and tone computations read. Parameters and tables already computed stay as
// they are.
void clearVelcronStatistics(VelcronParms* p) {
  std::memset(p->mHistogram, 0, sizeof p->mHistogram);
  std::memset(p->mColor, 0, sizeof p->mColor);
  std::memset(p->mCount, 0, sizeof p->mCount);
  p->mTotalCount = 0;
}

void setVelcronFieldPosition(VelcronParms* p, double radius, double angle) {
  if (radius == 0) {
    loadStoredPreset(p, 1);
    return;
  }
  // A negative radius or one that is not a number ends up as 0, where the blend below yields
  // preset 1.
  const double r = radius > 1 ? 1.0 : radius > 0 ? radius : 0.0;
  // Callers pass angles in [0, 360); anything else is folded into it.
  angle = std::isfinite(angle) ? std::fmod(angle, 360.0) : 0.0;
  if (angle < 0) angle += 360.0;
  // The rim passes through presets 4, 2, 3 and 5 at 0, 90, 180 and 270 degrees.
  static const int kRim[5] = {4, 2, 3, 5, 4};
  // Adding 360 to a tiny negative angle can round to exactly 360, which would select quadrant 4.
  // The clamp keeps it in 3, where t0 becomes 1 and preset 4 results, as at 0 degrees.
  const int quadrant = std::clamp(int(angle / 90), 0, 3);
  // At 135 degrees the quadrant is 1 and t0 is 0.5, an equal mix of presets 2 and 3.
  const double t0 = (angle - quadrant * 90) / 90, t1 = 1 - t0;
  const StoredPreset& A = kPresets[kRim[quadrant] - 1];
  const StoredPreset& B = kPresets[kRim[quadrant + 1] - 1];
  const StoredPreset& P1 = kPresets[0];
  auto blend = [&](double a, double b, double centre) { return int((a * t1 + b * t0) * r + centre * (1 - r)); };
  int s[4];
  for (int k = 0; k < 4; ++k) s[k] = blend(A.values[k], B.values[k], P1.values[k]);
  setPresetValues(p, s);
  for (int k = 0; k < 256; ++k) {
    p->mCurves.HueFactorTable[k] = std::uint8_t(blend(A.hueFactor[k], B.hueFactor[k], P1.hueFactor[k]));
    p->mCurves.HueAdjustTable[k] = std::uint8_t(blend(A.hueAdjust[k], B.hueAdjust[k], P1.hueAdjust[k]));
  }
}

// Rebuilds the tables the kernel uses from the statistics and the parameters. The order matters:
// the tone tables are composed with the cast curves computed just before.
void computeVelcronCorrection(VelcronParms* p) {
  // Drops the four darkest and four brightest levels so they cannot set the histogram ends. This
  // changes the stored histogram, but repeating it has no further effect.
  for (int k = 0; k < 4; ++k) p->mHistogram[k] = p->mHistogram[255 - k] = 0;
  computeCastCurves(p);
  computeToneTables(p);
  computeTintCurves(p);
}

}  // namespace od
