#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Effects/Velcron/Velcron.h"
#include "Effects/Velcron/VelcronHueCurves.h"
#include "Effects/Velcron/VelcronTables.h"

namespace od {
namespace {

/// Pane 2's record with a picked colour, as the dialog sets it up.
std::unique_ptr<VelcronParms> picked(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto rec = std::make_unique<VelcronParms>();
  initVelcronEngine(rec.get(), 6);
  saveVelcronTrackCurves(rec.get());
  const std::uint8_t colour[3] = {r, g, b};
  std::memcpy(rec->baseColor, colour, 3);
  std::memcpy(rec->baseCorrectedColor, colour, 3);
  std::memcpy(rec->destColor, colour, 3);
  return rec;
}

std::vector<int> outputs(const STrackParm& track) {
  std::vector<int> y;
  for (int i = 0; i < kHueCurvePoints; ++i) y.push_back(track.points[i].y);
  return y;
}

TEST(VelcronColorShift, PointUpdatesMoveNeighboursRoundTheCircle) {
  auto rec = picked(255, 0, 0);
  STrackParm track = rec->mTrackParm[0];
  // Point 12 is red, as is point 0: both move, and the neighbours are 11, 10, 1 and 2.
  updateHueCurvePoint(track, 12, 20);
  EXPECT_EQ(outputs(track), (std::vector<int>{148, 138, 131, 128, 128, 128, 128, 128, 128, 128, 131, 138, 148}));
  // Values stay within 77..179, and the neighbours follow the move actually made.
  track = rec->mTrackParm[0];
  updateHueCurvePoint(track, 6, 90);
  EXPECT_EQ(outputs(track), (std::vector<int>{128, 128, 128, 128, 135, 153, 179, 153, 135, 128, 128, 128, 128}));
  updateHueCurvePoint(track, 6, -200);
  EXPECT_EQ(track.points[6].y, 77);
  EXPECT_EQ(track.points[5].y, 153 - 51);
}

TEST(VelcronColorShift, TheNearestPointIsPicked) {
  auto rec = picked(0, 0, 0);
  // A colour for each wanted hue index: orange to yellow runs through 1..43.
  auto colourOfHue = [&](int hue) {
    for (int g = 0; g < 256; ++g)
      if (velcronHueIndex(255, g, 0, rec->mCurves.DivTable6) == hue) return g;
    return -1;
  };
  std::vector<std::uint8_t> field(256 * 1024);
  struct Case {
    int hue, point;
  };
  for (const Case& c : {Case{10, 0}, Case{11, 1}, Case{32, 1}}) {
    const int g = colourOfHue(c.hue);
    ASSERT_GE(g, 0) << c.hue;
    rec->baseColor[0] = 255;
    rec->baseColor[1] = std::uint8_t(g);
    rec->baseColor[2] = 0;
    renderVelcronColorField(rec.get(), field.data());
    EXPECT_EQ(rec->mActPoint, c.point) << "hue " << c.hue;
  }
  rec->baseColor[1] = 0;
  renderVelcronColorField(rec.get(), field.data());
  EXPECT_EQ(rec->mActPoint, 12) << "pure red";
}

TEST(VelcronColorShift, FieldShowsThePickedColourUnderEveryVariant) {
  auto rec = picked(200, 120, 60);
  std::vector<std::uint8_t> field(256 * 1024, 0xAA);
  renderVelcronColorField(rec.get(), field.data());
  for (std::size_t i = 0; i < field.size(); i += 4) ASSERT_EQ(field[i], 0) << i;
  EXPECT_GT(rec->mDev, 0.0);
  EXPECT_EQ(rec->mDelta, 0.0);

  // The centre: the hue-factor point unchanged, the hue-adjustment point raised by 1.
  auto expected = picked(200, 120, 60);
  renderVelcronColorField(expected.get(), field.data());  // same mActPoint and tables
  STrackParm adjust = expected->mOrgTrackParm[1];
  updateHueCurvePoint(adjust, expected->mActPoint, 1);
  buildHueCurve(adjust);
  std::memcpy(expected->mCurves.HueFactorTable, expected->mOrgTrackParm[0].curve, 256);
  std::memcpy(expected->mCurves.HueAdjustTable, adjust.curve, 256);
  std::uint8_t pixel[4] = {0, 200, 120, 60};
  correctVelcronRow8(pixel, 1, kVelcronLayoutXRGB8, expected->mCurves, expected->mSaturationAmount);
  EXPECT_EQ(0, std::memcmp(field.data() + 128 * 1024 + 128 * 4, pixel, 4));
  EXPECT_EQ(0, std::memcmp(rec->baseCorrectedColor, pixel + 1, 3));
  EXPECT_EQ(0, std::memcmp(rec->destColor, pixel + 1, 3));

  // Afterwards the record's hue tables are those of the unshifted curves.
  EXPECT_EQ(0, std::memcmp(rec->mCurves.HueFactorTable, rec->mOrgTrackParm[0].curve, 256));
  EXPECT_EQ(0, std::memcmp(rec->mCurves.HueAdjustTable, rec->mOrgTrackParm[1].curve, 256));
  // The top row raises the hue factor most, the bottom row lowers it most.
  EXPECT_EQ(rec->mHueFactorCurve[0][kHueCurveInputs[rec->mActPoint]], 179);
  EXPECT_EQ(rec->mHueFactorCurve[101][kHueCurveInputs[rec->mActPoint]], 78);
}

TEST(VelcronColorShift, ShiftsScaleWithColourfulness) {
  auto rec = picked(230, 40, 40);
  std::vector<std::uint8_t> field(256 * 1024);
  renderVelcronColorField(rec.get(), field.data());
  const int i = rec->mActPoint;
  // Colourfulness 380 / 255 counts as 1: the full response.
  const double f = velcron_tables::ShiftResponse[255] / 255.0;

  shiftVelcronColorCurves(rec.get(), 128, 0);
  EXPECT_EQ(rec->mTrackParm[0].points[i].y, std::min(179, 128 + int(std::lround(51 * f))));
  EXPECT_EQ(rec->mTrackParm[1].points[i].y, 128 + int(std::lround((128 * 101 / 255 - 50) * f)));
  EXPECT_EQ(0, std::memcmp(rec->mCurves.HueFactorTable, rec->mTrackParm[0].curve, 256));

  shiftVelcronColorCurves(rec.get(), 0, 255);
  EXPECT_EQ(rec->mTrackParm[0].points[i].y, std::max(77, 128 - int(std::lround(50 * f))));
  EXPECT_EQ(rec->mTrackParm[1].points[i].y, 128 - int(std::lround(50 * f)));

  // A grey pick changes nothing.
  auto grey = picked(90, 90, 90);
  renderVelcronColorField(grey.get(), field.data());
  shiftVelcronColorCurves(grey.get(), 0, 0);
  EXPECT_EQ(0, std::memcmp(grey->mTrackParm, grey->mOrgTrackParm, sizeof grey->mTrackParm));
}

}  // namespace
}  // namespace od
