/*
 * Checks how presets, field positions, picture statistics and tint end up in a record's parameters
 * and lookup tables, against fixed numbers or a second record. The record tests start from
 * initVelcronEngine, which zeroes everything, so statistics are empty unless a test accumulates
 * some. Changing a parameter does not touch the correction tables; they follow at the next
 * computeVelcronCorrection, which is why the later tests set a field and then compute again. The
 * tone helpers are exercised without a record. Copied or repeated results are compared byte for
 * byte, while curves that pass through rounding get a tolerance of one to three levels.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Effects/Velcron/ToneTables.h"
#include "Effects/Velcron/Velcron.h"
#include "Effects/Velcron/VelcronTables.h"
#include "Effects/Velcron/VelcronTestImages.h"

namespace od {
namespace {

std::unique_ptr<VelcronParms> initialised(int preset) {
  auto rec = std::make_unique<VelcronParms>();
  initVelcronEngine(rec.get(), preset);
  return rec;
}

bool isIdentity(const std::uint8_t* table) {
  for (int i = 0; i < 256; ++i)
    if (table[i] != i) return false;
  return true;
}

TEST(VelcronCorrection, PresetsSetTheParameters) {
  struct Case {
    int preset, correction, brightness, contrast, temperature;
  };
  // Presets 0 and 7 expect the same four numbers because neither loads stored values; they differ
  // in their hue tables, checked below.
  const Case cases[] = {{1, 357, -2, 86, 43},   {2, 405, 4, 97, -28}, {5, 377, -9, 117, 31},
                        {0, 255, 0, 80, 0},     {7, 255, 0, 80, 0}};
  for (const Case& c : cases) {
    const auto rec = initialised(c.preset);
    EXPECT_EQ(rec->mCorrectionAmount, c.correction) << c.preset;
    EXPECT_EQ(rec->mBrightnessFactor, c.brightness) << c.preset;
    EXPECT_EQ(rec->mContrastStrength, c.contrast) << c.preset;
    EXPECT_EQ(rec->mColourtemp, c.temperature) << c.preset;
    EXPECT_EQ(rec->mSaturationAmount, 1.0);
    EXPECT_EQ(rec->mTintFactor, 0.0);
  }
  const auto defaults = initialised(0), first = initialised(1), neutral = initialised(7);
  EXPECT_EQ(0, std::memcmp(defaults->mCurves.HueFactorTable, velcron_tables::DefaultHueFactor, 256));
  EXPECT_EQ(first->mCurves.HueFactorTable[128], 154);
  EXPECT_EQ(first->mCurves.HueAdjustTable[0], 131);
  // The kernel subtracts 128 from both hue tables, so a table full of 128 means no hue rotation
  // and no exchange between chroma and grey.
  EXPECT_EQ(std::vector<std::uint8_t>(neutral->mCurves.HueAdjustTable, neutral->mCurves.HueAdjustTable + 256),
            std::vector<std::uint8_t>(256, 128));

  // Preset 6: flat hue curves, centred positions, grey colours, the saved curves a copy.
  const auto shift = initialised(6);
  EXPECT_EQ(std::vector<std::uint8_t>(shift->mCurves.HueFactorTable, shift->mCurves.HueFactorTable + 256),
            std::vector<std::uint8_t>(256, 128));
  EXPECT_EQ(shift->mTrackParm[1].points[12].x, 255);
  EXPECT_EQ(shift->mHueFactorPos, 128);
  EXPECT_EQ(shift->destColor[2], 127);
  EXPECT_EQ(0, std::memcmp(shift->mOrgTrackParm, shift->mTrackParm, sizeof shift->mTrackParm));
}

TEST(VelcronCorrection, FieldPositionBlendsThePresets) {
  // The rim at 90 degrees is preset 2 exactly.
  auto rec = initialised(1);
  const auto second = initialised(2);
  // At 90 degrees and radius 1 the weights are exactly 1 for preset 2 and 0 for its rim neighbour
  // and the centre, so equality can be demanded without a tolerance.
  setVelcronFieldPosition(rec.get(), 1.0, 90.0);
  EXPECT_EQ(rec->mCorrectionAmount, second->mCorrectionAmount);
  EXPECT_EQ(rec->mBrightnessFactor, second->mBrightnessFactor);
  EXPECT_EQ(rec->mContrastStrength, second->mContrastStrength);
  EXPECT_EQ(rec->mColourtemp, second->mColourtemp);
  EXPECT_EQ(0, std::memcmp(rec->mCurves.HueFactorTable, second->mCurves.HueFactorTable, 256));
  EXPECT_EQ(0, std::memcmp(rec->mCurves.HueAdjustTable, second->mCurves.HueAdjustTable, 256));

  // Half way out at 0 degrees: the truncated mean of presets 1 (140, 104, 108, 134) and
  // 4 (139, 86, 62, 177): 139, 95, 85, 155.
  setVelcronFieldPosition(rec.get(), 0.5, 0.0);
  // The stored values are blended and truncated before they are scaled. That gives 354, 2, 68 and
  // 70 here; blending the scaled parameters could round differently.
  EXPECT_EQ(rec->mCorrectionAmount, 139 * 255 / 100);
  EXPECT_EQ(rec->mBrightnessFactor, (100 - 95) >> 1);
  EXPECT_EQ(rec->mContrastStrength, 85 * 160 / 200);
  EXPECT_EQ(rec->mColourtemp, 155 * 255 / 200 - 127);
  const auto fourth = initialised(4), first = initialised(1);
  // A step of 17 samples 16 entries and reaches both ends, since 15 x 17 = 255. The entries are
  // never negative, so integer division truncates just as the blend does.
  for (int k = 0; k < 256; k += 17) {
    EXPECT_EQ(rec->mCurves.HueFactorTable[k],
              (first->mCurves.HueFactorTable[k] + fourth->mCurves.HueFactorTable[k]) / 2) << k;
    EXPECT_EQ(rec->mCurves.HueAdjustTable[k],
              (first->mCurves.HueAdjustTable[k] + fourth->mCurves.HueAdjustTable[k]) / 2) << k;
  }

  // The centre is preset 1, and no position touches the tint.
  rec->mTintFactor = 0.5;
  rec->mTintAngle = 33;
  // Radius 0 returns before the angle is used, so the 200 has no influence.
  setVelcronFieldPosition(rec.get(), 0.0, 200.0);
  EXPECT_EQ(rec->mCorrectionAmount, 357);
  EXPECT_EQ(0, std::memcmp(rec->mCurves.HueAdjustTable, first->mCurves.HueAdjustTable, 256));
  EXPECT_EQ(rec->mTintFactor, 0.5);
  EXPECT_EQ(rec->mTintAngle, 33);
}

TEST(VelcronCorrection, BlackAndWhitePointsAndContrast) {
  // No statistics: lo 10, hi 250.
  const std::int64_t empty[256] = {};
  int lo, hi;
  tone::histogramEnds(empty, &lo, &hi);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 250);

  struct Contrast {
    int lo, hi, strength, loOut, hiOut;
  };
  // Strength 0 returns the ends unchanged. For 40..200, +128 spreads them to 13..242 and -128
  // draws them in to 49..193.
  const Contrast contrasts[] = {
      {10, 250, 80, 10, 242}, {10, 250, 0, 10, 250},  {40, 200, 0, 40, 200},
      {40, 200, 128, 13, 242}, {10, 250, 128, 10, 242}, {40, 200, -128, 49, 193},
  };
  for (const Contrast& c : contrasts) {
    tone::contrastEnds(c.lo, c.hi, c.strength, &lo, &hi);
    EXPECT_EQ(lo, c.loOut) << c.lo << ".." << c.hi << " at " << c.strength;
    EXPECT_EQ(hi, c.hiOut) << c.lo << ".." << c.hi << " at " << c.strength;
  }

  struct Widening {
    int lo, hi, loOut, hiOut;
  };
  // The target width is 150 about the same centre: 100..150 has centre 125 and becomes 50..200.
  // Around 245 that would end at 320, so the range slides down to 105..255.
  const Widening widenings[] = {
      {100, 150, 50, 200}, {240, 250, 105, 255},  // moves down from 255
      {10, 40, 0, 50},                            // near 0 it loses width instead
      {20, 200, 20, 200},                         // 150 or wider: unchanged
  };
  for (const Widening& w : widenings) {
    lo = w.lo;
    hi = w.hi;
    // The ends are changed in place, so the call works on copies and the failure messages can
    // still show the inputs.
    tone::widenedEnds(&lo, &hi);
    EXPECT_EQ(lo, w.loOut) << w.lo << ".." << w.hi;
    EXPECT_EQ(hi, w.hiOut) << w.lo << ".." << w.hi;
  }

  // The default tone curve runs through about (10, 10) and (250, 242).
  std::uint8_t curve[256];
  // Strength 80 maps the ends 10 and 250 to 10 and 242, as in the contrast cases above. The curve
  // is only near those points but must hit 0 and 255 exactly.
  tone::toneSpline(10, 250, 80, curve);
  EXPECT_NEAR(curve[10], 10, 2);
  EXPECT_NEAR(curve[250], 242, 3);
  EXPECT_EQ(curve[0], 0);
  EXPECT_EQ(curve[255], 255);
}

TEST(VelcronCorrection, TableOperations) {
  // A bump curve for a negative amount undoes the same positive amount.
  for (int amount : {8, 40, 64}) {
    // The amounts go up to 64, the limit to which computeToneTables clamps its exposure shift.
    // Rounding to whole levels in both tables accounts for the tolerance of 1.
    std::uint8_t up[256], down[256];
    tone::bumpCurve(velcron_tables::ExposureBump, amount, up);
    tone::bumpCurve(velcron_tables::ExposureBump, -amount, down);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(down[up[i]], i, 1) << amount << " at " << i;
  }
  // Temperature at 255 is the stored table, at -255 its mirror about the identity.
  std::uint8_t full[256], mirrored[256];
  tone::identityBlend(velcron_tables::TemperatureBlue, 255, full);
  tone::identityBlend(velcron_tables::TemperatureBlue, -255, mirrored);
  for (int i = 0; i < 256; ++i) {
    EXPECT_NEAR(full[i], velcron_tables::TemperatureBlue[i], 1) << i;
    // Mirroring turns a gain into an equal loss: a stored 120 at input 100 becomes 80.
    EXPECT_NEAR(mirrored[i], std::clamp(2 * i - velcron_tables::TemperatureBlue[i], 0, 255), 1) << i;
  }
}

TEST(VelcronCorrection, CastCurvesFollowTheStatistics) {
  const auto picture = velcron_test::makePicture(200, 150, 1);
  auto rec = initialised(1);
  accumulateVelcronStatistics(rec.get(), picture.bytes.data(), picture.bytesPerRow, 200, 150, 1);
  computeVelcronCorrection(rec.get());
  EXPECT_FALSE(isIdentity(rec->mCyanAdjustTable)) << "the picture has a cast";
  // The mid band's point sits at its mean ink and neutral density.
  EXPECT_EQ(rec->mCurvePoints[1][7], rec->mCurvePoints[1][1]);
  EXPECT_EQ(rec->mCurvePoints[1][4], rec->mCurvePoints[1][0]);

  // Repeated computations give the same tables.
  auto again = std::make_unique<VelcronParms>(*rec);
  computeVelcronCorrection(again.get());
  // The whole record is compared, so a computation must not feed its own results back in; the
  // curves are rebuilt from the sums and counts each time.
  EXPECT_EQ(0, std::memcmp(again.get(), rec.get(), sizeof *rec));

  // No correction: all three cast curves are the identity.
  rec->mCorrectionAmount = 0;
  computeVelcronCorrection(rec.get());
  EXPECT_TRUE(isIdentity(rec->mCyanAdjustTable));
  EXPECT_TRUE(isIdentity(rec->mMagentaAdjustTable));
  EXPECT_TRUE(isIdentity(rec->mYellowAdjustTable));

  // Empty statistics: the cast curves are close to the identity.
  auto blank = initialised(1);
  computeVelcronCorrection(blank.get());
  // Empty bands use 33, 128 and 222 as both input and output, which puts the points on the
  // diagonal. What remains is curve rounding, amplified by preset 1's correction of 357.
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(blank->mYellowAdjustTable[i], i, 2) << i;
}

TEST(VelcronCorrection, TintCurvesOnlyWithATint) {
  auto rec = initialised(7);
  // The 9 is a marker: if the curves were rewritten without a tint, it would be lost.
  std::memset(rec->mCurves.TintCurveR, 9, 256);
  computeVelcronCorrection(rec.get());
  EXPECT_EQ(rec->mCurves.TintCurveR[200], 9) << "no tint leaves the curves as they were";
  EXPECT_EQ(rec->mCurves.TintFactor, 0.0);

  rec->mTintFactor = 1.0;
  rec->mTintAngle = 90;
  computeVelcronCorrection(rec.get());
  EXPECT_EQ(rec->mCurves.TintFactor, 1.0);
  // The warm set, overdriven 2.35 times: red up, blue down in the mid tones.
  EXPECT_GT(rec->mCurves.TintCurveR[128], 167);
  EXPECT_LT(rec->mCurves.TintCurveB[128], 81);
  EXPECT_EQ(rec->mCurves.TintCurveG[128], 128);
}

}  // namespace
}  // namespace od
