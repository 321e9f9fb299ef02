/*
 * Checks curve tables and the in-place kernels against values worked out by hand, mostly on
 * contexts of one or two pixels. Tables are probed at single indices, while the kernels are run on
 * a context whose bytes are then read back, including the bytes that must not change. Two tests go
 * through curves held outside the call, the curve store and the single curve, so they set that
 * state first and put it back at the end.
 */
#include "Backend/Shared/ImageOps/ToneCurves.h"

#include <gtest/gtest.h>

#include "Backend/Shared/ImageOps/ContextPixels.h"
#include "Backend/Shared/ImageOps/ImageOpsTestSupport.h"

#include <cstring>
#include <vector>

#include "Backend/Utils/ODQContexts.h"
#include "Effects/CurvesStore.h"
#include "Effects/ODCurvesBridge.h"

namespace od {
namespace {

using testsupport::rowOf;

using ContextPtr = CGPtr<CGContext>;
using Points = std::vector<CGPoint>;

TEST(ToneCurves, TablesOfTheWorkedCurves) {
  struct Case {
    Points points;
    unsigned bits;
    std::size_t index;
    std::uint16_t expected;
  };
  // The 16-bit cases index the widened scale: 32896 is 128 x 257 and 51400 is 200 x 257, so the
  // middle point must be hit there just as at 8 bits.
  const Case cases[] = {
      {{{0, 0}, {255, 255}}, 8, 77, 77},                // identity
      {{{0, 0}, {255, 255}}, 16, 40000, 40000},         // identity at 16 bits
      {{{50, 0}, {200, 255}}, 8, 30, 0},
      {{{50, 0}, {200, 255}}, 8, 125, 127},             // 75 x 255 / 150
      {{{50, 0}, {200, 255}}, 8, 230, 255},
      {{{0, 0}, {128, 200}, {255, 255}}, 8, 128, 200},  // the spline passes its points
      {{{0, 0}, {128, 200}, {255, 255}}, 8, 255, 255},
      {{{0, 0}, {128, 200}, {255, 255}}, 16, 32896, 51400},
      {{{10, 10}, {10, 200}, {255, 255}}, 8, 10, 10},   // equal x: the second point is dropped
      {{{10, 10}, {10, 200}, {255, 255}}, 8, 255, 255},
      {{{100, 50}}, 8, 60, 60},                         // one point: the identity
      {{}, 16, 1234, 1234},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint16_t> table = buildCurveTable(c.points, c.bits);
    ASSERT_EQ(table.size(), c.bits == 16 ? 65536u : 256u);
    EXPECT_EQ(table[c.index], c.expected) << c.points.size() << " points, " << c.bits << " bits, index " << c.index;
  }
  // The spline rises between its points and stays in range.
  const std::vector<std::uint16_t> s = buildCurveTable({{0, 0}, {128, 200}, {255, 255}}, 8);
  // Equal neighbours are allowed, since rounding and clamping can give the same entry twice.
  for (std::size_t i = 1; i < 256; ++i) ASSERT_GE(s[i], s[i - 1]) << i;
}

TEST(ToneCurves, CurvesChangeColoursNeverAlphaOrGrey) {
  ContextPtr rgb(ODQCreateXRGBBitmapContext(2, 1));
  std::uint8_t* p = rowOf(rgb.get());
  p[0] = 9, p[1] = 125, p[2] = 125, p[3] = 125;
  // Three different curves show that each channel reads its own table: from 125 the steep red
  // gives 127, the identity green 125 and the falling blue 130.
  applyRGBCurvesToContext(rgb.get(), {{50, 0}, {200, 255}}, {{0, 0}, {255, 255}}, {{0, 255}, {255, 0}});
  EXPECT_EQ(p[0], 9);
  EXPECT_EQ(p[1], 127);
  EXPECT_EQ(p[2], 125);
  EXPECT_EQ(p[3], 130);  // 255 - 125

  ContextPtr wide(ODQCreateRGB16BitmapContext(1, 1, false));
  std::uint8_t* w = rowOf(wide.get());
  // The fourth component is a marker that has to come through unchanged.
  const std::uint16_t in[4] = {32896, 100, 200, 0xABCD};
  std::memcpy(w, in, 8);
  applyRGBCurvesToContext(wide.get(), {{0, 0}, {128, 200}, {255, 255}}, {{0, 0}, {255, 255}}, {{0, 0}, {255, 255}});
  EXPECT_EQ(loadSample16(w), 51400);
  EXPECT_EQ(loadSample16(w + 6), 0xABCD);

  ContextPtr gray(ODQCreateGrayBitmapContext(2, 1, 8));
  rowOf(gray.get())[0] = 125;
  // The red curve would turn 125 into 127, so an unchanged 125 proves that grey contexts are
  // turned away.
  applyRGBCurvesToContext(gray.get(), {{50, 0}, {200, 255}}, {}, {});
  EXPECT_EQ(rowOf(gray.get())[0], 125);  // no grey form
}

// Curve 1 is steep, curve 2 falls and curve 3 keeps its default, so the three results tell which
// curve each channel took.
TEST(ToneCurves, StoredCurvesUseCurveOneForGrey) {
  resetCurvesToDefault();
  setCurvePointCount(1, 2);
  setCurvePoint(1, 0, packCurvePoint(50, 0));
  setCurvePoint(1, 1, packCurvePoint(200, 255));
  setCurvePointCount(2, 2);
  setCurvePoint(2, 0, packCurvePoint(0, 255));
  setCurvePoint(2, 1, packCurvePoint(255, 0));
  ContextPtr gray16(ODQCreateGrayBitmapContext(1, 1, 16));
  const std::uint16_t mid = 125 * 257;
  std::memcpy(rowOf(gray16.get()), &mid, 2);
  applyStoredCurvesToContext(gray16.get());
  // The widened line truncated: 19275 x 65535 / 38550 = 32767.
  EXPECT_EQ(loadSample16(rowOf(gray16.get())), (125 * 257 - 50 * 257) * (255 * 257) / (150 * 257));
  ContextPtr rgb(ODQCreateXRGBBitmapContext(1, 1));
  rowOf(rgb.get())[1] = rowOf(rgb.get())[2] = rowOf(rgb.get())[3] = 125;
  applyStoredCurvesToContext(rgb.get());
  EXPECT_EQ(rowOf(rgb.get())[1], 127);
  EXPECT_EQ(rowOf(rgb.get())[2], 130);
  EXPECT_EQ(rowOf(rgb.get())[3], 125);
  // The store outlives this test, so the defaults are restored for whatever runs next.
  resetCurvesToDefault();
}

TEST(ToneCurves, BrightnessWithCurve) {
  const CGPoint lift[] = {{0, 0}, {100, 150}, {255, 255}};  // luminance 100 -> 150
  const CGPoint identity[] = {{0, 0}, {255, 255}};
  struct Case {
    const CGPoint* points;
    std::size_t count;
    int strength;
    std::uint8_t expected;
  };
  // All channels are 100, so the luminance is 100 too and the curve's lift there is 50 before
  // scaling by strength.
  const Case cases[] = {
      {lift, 3, 100, 200},  // + trunc(50 x 100 / 50) = 100
      {lift, 3, 0, 100},    // strength 0: untouched
      {identity, 2, 100, 100},
      {lift, 3, 1, 101},    // + trunc(50 / 50)
  };
  for (const Case& c : cases) {
    ContextPtr rgb(ODQCreateXRGBBitmapContext(1, 1));
    std::uint8_t* p = rowOf(rgb.get());
    p[0] = 7, p[1] = p[2] = p[3] = 100;
    applyBrightnessWithCurveToContext(rgb.get(), c.strength, c.points, c.count);
    EXPECT_EQ(p[1], c.expected) << c.strength;
    EXPECT_EQ(p[0], 7);
  }
}

TEST(ToneCurves, CentreBrightnessCorrection) {
  // No single curve, or one that is 0 everywhere: nothing changes.
  for (const Points& curve : {Points{}, Points{{0, 0}, {255, 0}}}) {
    // The empty curve returns before any drawing, while the flat one paints a mask of zeros; both
    // paths must leave the picture as it was.
    ODCurvesBridge::setSingleCurve(curve);
    ContextPtr rgb(ODQCreateXRGBBitmapContext(20, 10));
    std::memset(CGBitmapContextGetData(rgb.get()), 100, CGBitmapContextGetBytesPerRow(rgb.get()) * 10);
    applyCenterBrightnessCorrectionToContext(rgb.get());
    EXPECT_EQ(rowOf(rgb.get(), 0)[1], 100);
    EXPECT_EQ(rowOf(rgb.get(), 5)[4 * 10 + 1], 100);
  }
  // A curve rising to 255 at the corners brightens them to white and leaves the centre.
  ODCurvesBridge::setSingleCurve({{0, 0}, {255, 255}});
  ContextPtr rgb(ODQCreateXRGBBitmapContext(40, 30));
  // Fills whole rows with 100, byte 0 of each pixel included, which gives the last check a known
  // value.
  std::memset(CGBitmapContextGetData(rgb.get()), 100, CGBitmapContextGetBytesPerRow(rgb.get()) * 30);
  applyCenterBrightnessCorrectionToContext(rgb.get());
  // The corner pixel lies about 24.3 from the centre, against a half diagonal of 25, so the ring
  // there adds far more than the 155 needed to saturate.
  EXPECT_EQ(rowOf(rgb.get(), 0)[1], 255);
  EXPECT_EQ(rowOf(rgb.get(), 29)[4 * 39 + 3], 255);
  // The smallest ring with a radius above zero is k = 11, which adds about 11 to the 100 here,
  // hence a bound and not an exact value.
  EXPECT_LT(rowOf(rgb.get(), 15)[4 * 20 + 1], 120);  // the smallest rings add little
  EXPECT_EQ(rowOf(rgb.get(), 15)[4 * 20], 100);  // the alpha byte stays
  // Clears the single curve, which would otherwise stay set after this test.
  ODCurvesBridge::setSingleCurve({});
}

}  // namespace
}  // namespace od
