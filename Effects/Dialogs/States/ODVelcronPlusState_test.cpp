#include "Effects/Dialogs/States/ODVelcronPlusState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace od {
namespace {

using namespace velcronvalues;

TEST(ODVelcronPlusState, ControlValuesConvertWithTruncation) {
  struct Case {
    const char* what;
    std::int64_t field, expected;
  };
  const Case cases[] = {
      {"brightness 0", brightnessField(0), 50},
      {"brightness 200", brightnessField(200), -50},
      {"brightness 99", brightnessField(99), 0},
      {"brightness 101 (floor of half)", brightnessField(101), -1},
      {"brightness back from 0", brightnessValue(brightnessField(99)), 100},
      {"correction 100", correctionField(100), 255},
      {"correction 37", correctionField(37), 94},
      {"correction back", correctionValue(94), 36},
      {"contrast 100", contrastField(100), 80},
      {"contrast 199", contrastField(199), 159},
      {"contrast back", contrastValue(80), 100},
      {"temperature 100", temperatureField(100), 0},
      {"temperature 0", temperatureField(0), -127},
      {"temperature 200", temperatureField(200), 128},
      {"temperature back", temperatureValue(0), 99},
  };
  for (const Case& c : cases) EXPECT_EQ(c.field, c.expected) << c.what;

  VelcronParms p{};
  setVelcronTint(p, 0.5, 200.7);
  EXPECT_EQ(p.mTintFactor, 0.5);
  EXPECT_EQ(p.mTintAngle, 200);
}

TEST(ODVelcronPlusState, CutFollowsZoomAndStaysInsideTheImage) {
  const double W = 6000, H = 4000, pw = 600, ph = 400;
  VelcronPan pan;
  VelcronCut c = pan.cut(W, H, pw, ph, 0);
  EXPECT_EQ(c.w, W);
  EXPECT_EQ(c.h, H);
  EXPECT_EQ(c.x, 0);

  c = pan.cut(W, H, pw, ph, 1);  // one image pixel per preview pixel, centred
  EXPECT_DOUBLE_EQ(c.w, pw);
  EXPECT_DOUBLE_EQ(c.h, ph);
  EXPECT_DOUBLE_EQ(c.x, (W - pw) / 2);
  EXPECT_DOUBLE_EQ(c.y, (H - ph) / 2);

  pan.drag(1e6, -1e6, 1);  // far right and up: held on the edges, offsets pulled back
  c = pan.cut(W, H, pw, ph, 1);
  EXPECT_DOUBLE_EQ(c.x + c.w, W);
  EXPECT_DOUBLE_EQ(c.y, 0);
  EXPECT_DOUBLE_EQ(pan.xoff, (W - pw) / 2);
  EXPECT_DOUBLE_EQ(pan.yoff, -(H - ph) / 2);

  VelcronPan half;
  half.cut(W, H, pw, ph, 0.5);
  half.drag(100, 50, 0.5);  // 200, 100 image pixels off the centre
  half.cut(W, H, pw, ph, 0.5);
  const double cx = half.xoff, cy = half.yoff;
  half.cut(W, H, pw, ph, 1);  // offsets scale with the zoom: the same spot stays centred
  EXPECT_DOUBLE_EQ(half.xoff, 2 * cx);
  EXPECT_DOUBLE_EQ(half.yoff, 2 * cy);

  half.wheel(10, 10, 1);
  EXPECT_DOUBLE_EQ(half.xoff, 2 * cx - 10);
  EXPECT_DOUBLE_EQ(half.yoff, 2 * cy + 10);
}

TEST(ODVelcronPlusState, TopControlArrowAndPoint) {
  struct Case {
    double dx, dy;
    double arrow;
    std::int64_t correction;
  };
  const Case arrows[] = {{0, -200, 90, 100}, {200, 0, 45, 200}, {-200, 0, 135, 0}, {0, 200, 90, 100}};
  for (const Case& c : arrows) {
    VelcronTopControl top;
    double red = -1;
    EXPECT_EQ(top.hitTest(c.dx, c.dy, true, nullptr, nullptr, &red), 3);
    EXPECT_DOUBLE_EQ(red, c.arrow) << c.dx << "," << c.dy;
    EXPECT_EQ(velcronArrowToCorrection(red), c.correction);
    EXPECT_DOUBLE_EQ(velcronCorrectionToArrow(c.correction), c.arrow);
  }

  // A point drag past the rim stays a point drag, held on the rim at the pointer's angle.
  VelcronTopControl top;
  double r = 0, a = 0, red = 90;
  ASSERT_EQ(top.hitTest(60, 0, true, &r, &a, &red), 1);
  EXPECT_DOUBLE_EQ(r, 0.5);
  ASSERT_EQ(top.hitTest(0, 500, true, &r, &a, &red), 1);
  EXPECT_DOUBLE_EQ(r, 1);
  EXPECT_DOUBLE_EQ(a, 90);
  EXPECT_DOUBLE_EQ(red, 90);  // the arrow untouched

  // An arrow drag continues inside the circle.
  VelcronTopControl arrow;
  ASSERT_EQ(arrow.hitTest(200, 0, true, &r, &a, &red), 3);
  EXPECT_EQ(arrow.hitTest(10, 10, true, &r, &a, &red), 3);
  EXPECT_DOUBLE_EQ(red, 45);
}

TEST(ODVelcronPlusState, LeftSliderAndFieldMappings) {
  struct Left {
    double radius, angle;
    std::int64_t b, k;
  };
  for (const Left& c : {Left{0, 0, 100, 100}, Left{1, 90, 100, 200}, Left{1, 0, 200, 100}, Left{1, 180, 0, 100}}) {
    const VelcronBrightnessContrast v = velcronLeftValues(c.radius, c.angle);
    EXPECT_EQ(v.brightness, c.b) << c.angle;
    EXPECT_EQ(v.contrast, c.k) << c.angle;
  }
  double r = 0, a = 0;
  velcronLeftPoint(100, 200, &r, &a);
  EXPECT_DOUBLE_EQ(r, 1);
  EXPECT_DOUBLE_EQ(a, 90);

  for (auto [x, v] : {std::pair{0.0, 0.0}, {30.0, 0.0}, {71.0, 0.5}, {112.0, 1.0}, {500.0, 1.0}})
    EXPECT_DOUBLE_EQ(velcronSliderValue(x), v) << x;

  struct Field {
    double radius, angle;
    int column, row;
  };
  for (const Field& f : {Field{1, 0, 255, 128}, Field{1, 90, 128, 0}, Field{0, 0, 128, 128}}) {
    const VelcronFieldPixel p = velcronFieldPixel(f.radius, f.angle);
    EXPECT_EQ(p.column, f.column) << f.angle;
    EXPECT_EQ(p.row, f.row) << f.angle;
  }

  const VelcronCircleHit outside = velcronCircleHit(0, 300, kVelcronShiftRadius);
  EXPECT_FALSE(outside.inside);
  EXPECT_DOUBLE_EQ(outside.radius, 1);
  EXPECT_DOUBLE_EQ(outside.angle, 90);
  EXPECT_TRUE(velcronOverMarker(velcronCircleHit(57.5, 0, kVelcronShiftRadius), 0.5, 355));
  EXPECT_FALSE(velcronOverMarker(velcronCircleHit(57.5, 0, kVelcronShiftRadius), 0.5, 40));
}

TEST(ODVelcronPlusState, EyedropperAveragesWithEdgesRepeated) {
  // 4 x 3 XRGB: red runs 0, 10, 20, 30 along x; green 0, 100, 200 down the rows.
  const int w = 4, h = 3;
  std::vector<std::uint8_t> px(std::size_t(w * h * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[std::size_t((y * w + x) * 4)];
      p[0] = 255;
      p[1] = std::uint8_t(10 * x);
      p[2] = std::uint8_t(100 * y);
      p[3] = 7;
    }
  // Corner (0, 0): columns 0,0,0,1,2 and rows 0,0,0,1,2.
  VelcronRGB c = velcronAverage5x5(px.data(), w * 4, w, h, false, 0, 0);
  EXPECT_EQ(c.r, (0 + 0 + 0 + 10 + 20) / 5);
  EXPECT_EQ(c.g, (0 + 0 + 0 + 100 + 200) / 5);
  EXPECT_EQ(c.b, 7);

  // The same picture in 16 bits: the high bytes count.
  std::vector<std::uint16_t> wide(std::size_t(w * h * 4));
  for (std::size_t i = 0; i < std::size_t(w * h); ++i) {
    wide[i * 4 + 0] = std::uint16_t(px[i * 4 + 1] * 257);
    wide[i * 4 + 1] = std::uint16_t(px[i * 4 + 2] * 257);
    wide[i * 4 + 2] = std::uint16_t(px[i * 4 + 3] * 257);
    wide[i * 4 + 3] = 65535;
  }
  c = velcronAverage5x5(reinterpret_cast<const std::uint8_t*>(wide.data()), w * 8, w, h, true, 3, 2);
  EXPECT_EQ(c.r, (10 + 20 + 30 + 30 + 30) / 5);
  EXPECT_EQ(c.g, (0 + 100 + 200 + 200 + 200) / 5);
}

TEST(ODVelcronPlusState, SnapshotLeavesTheRecordsAndMatchesTheEngine) {
  auto a = std::make_unique<VelcronParms>();
  auto b = std::make_unique<VelcronParms>();
  initVelcronEngine(a.get(), 1);
  initVelcronEngine(b.get(), 6);
  setVelcronColorTemperature(*a, 170);
  setVelcronBrightness(*a, 140);
  std::vector<std::uint8_t> px(64 * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 37);
  std::vector<std::uint8_t> expected = px;

  auto snapshot = takeVelcronSnapshot(*a, b.get(), true);
  const auto beforeA = std::make_unique<VelcronParms>(*a);
  applyVelcronSnapshot(*snapshot, px.data(), 64, 16, 4, kVelcronLayoutXRGB8);
  EXPECT_EQ(std::memcmp(a.get(), beforeA.get(), sizeof(VelcronParms)), 0) << "the caller's record was written";

  for (VelcronParms* p : {a.get(), b.get()}) {
    computeVelcronCorrection(p);
    applyVelcronCorrection(p, expected.data(), 64, 16, 4, kVelcronLayoutXRGB8);
  }
  EXPECT_EQ(px, expected);
  EXPECT_NE(px[5], std::uint8_t(5 * 37));

  const VelcronRGB one = velcronCorrectColor(*beforeA, b.get(), {px[1], px[2], px[3]});
  EXPECT_GE(one.r, 0);
}

VelcronUndo stateWith(double marker) {
  VelcronUndo u;
  u.velcronRadius = marker;
  u.parms.mCorrectionAmount = std::int16_t(marker * 10);
  return u;
}

TEST(ODVelcronPlusState, UndoRingKeepsTwentyAndDropsTheRedoTail) {
  VelcronUndoRing ring;
  EXPECT_FALSE(ring.undoAvailable());
  EXPECT_FALSE(ring.redoAvailable());
  for (int i = 1; i <= 21; ++i) ring.storeBeforeChange(stateWith(i));
  EXPECT_EQ(ring.count(), 20);
  EXPECT_EQ(ring.position(), 20);
  // Undo all the way: the oldest entry left is the second change.
  const VelcronUndo* u = ring.undo(stateWith(22));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->velcronRadius, 21);
  while (ring.undoAvailable()) u = ring.undo(stateWith(0));
  EXPECT_EQ(u->velcronRadius, 3);  // the first change's entry was lost when the ring was full

  VelcronUndoRing three;
  for (int i = 1; i <= 3; ++i) three.storeBeforeChange(stateWith(i));
  u = three.undo(stateWith(4));  // the current state becomes the redo target
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->velcronRadius, 3);
  EXPECT_TRUE(three.redoAvailable());
  u = three.redo();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->velcronRadius, 4);
  EXPECT_EQ(u->parms.mCorrectionAmount, 40);
  EXPECT_FALSE(three.redoAvailable());
  EXPECT_EQ(three.redo(), nullptr);

  three.undo(stateWith(4));
  three.undo(stateWith(4));
  EXPECT_TRUE(three.redoAvailable());
  three.storeBeforeChange(stateWith(9));  // a new change after two undos
  EXPECT_FALSE(three.redoAvailable());
  EXPECT_EQ(three.count(), 2);
  u = three.undo(stateWith(10));
  EXPECT_EQ(u->velcronRadius, 9);
}

}  // namespace
}  // namespace od
