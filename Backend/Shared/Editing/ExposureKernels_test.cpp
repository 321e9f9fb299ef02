/*
 * Drives the rating, merge and alignment kernels with small synthetic pictures and checks the
 * pixels or numbers that come back. Most cases run at both 32 and 64 bits per pixel from one set
 * of 8-bit levels, multiplied by 257 for 16-bit components (255 x 257 = 65535). Alignment is
 * checked twice over, by the shift returned and by the pixels moved in place.
 */
#include "Backend/Shared/Editing/ExposureKernels.h"

#include <gtest/gtest.h>

#include "Effects/EffectTestSupport.h"

namespace od {
namespace {

using test::TestContext;

void fillRGB(const TestContext& c, int r, int g, int b) {
  for (std::size_t y = 0; y < c.height(); ++y)
    for (std::size_t x = 0; x < c.width(); ++x) c.setRGB(x, y, r, g, b);
}

/// Owns a context the kernel returns.
struct Result {
  // Not to be copied: a second owner would release the same context again.
  CGContextRef c;
  ~Result() { CGContextRelease(c); }
};

TEST(ExposureKernels, RatesWhiteTenAndBlackZero) {
  for (std::size_t bpp : {32u, 64u}) {
    SCOPED_TRACE(bpp);
    TestContext c(7, 5, bpp);
    fillRGB(c, 0, 0, 0);
    EXPECT_EQ(computeMeanExposureLuminance(c.c), 0.0);
    const int white = bpp == 32 ? 255 : 65535;
    fillRGB(c, white, white, white);
    EXPECT_DOUBLE_EQ(computeMeanExposureLuminance(c.c), 10.0);
  }
  TestContext grey(3, 3, 8);
  EXPECT_EQ(computeMeanExposureLuminance(grey.c), 0.0);
}

// A single-precision running sum stops counting correctly after a few million pixels.
TEST(ExposureKernels, RatesALargeWhitePictureTen) {
  TestContext c(2048, 2048, 32);
  // The sum reaches 2048 x 2048 x 10 = 41,943,040. Above 2^25 a float moves in steps of 4, so
  // adding 10 there could not be exact.
  std::memset(c.data(), 255, c.rowBytes() * c.height());
  EXPECT_DOUBLE_EQ(computeMeanExposureLuminance(c.c), 10.0);
}

TEST(ExposureKernels, MergesBrightPixelsWithTheFurtherExposure) {
  struct Case {
    std::int32_t threshold, luminance, response;
    int base, further, expected;
  };
  const Case cases[] = {
      // Base grey 204 has luminance 8: A = trunc((1 - 3 / 15) x 255) = 204.
      {500, 1500, 100, 204, 10, (204 * 204 + 10 * 51) / 255},
      {500, 1500, 100, 120, 10, 120},  // luminance 4.7: not above the threshold
      {500, 1500, 200, 204, 10, 204},  // response 200: A capped at 255, the base whole
      {500, 100, 100, 204, 10, 10},    // beyond the luminance span: the further exposure whole
  };
  for (std::size_t bpp : {32u, 64u}) {
    const int scale = bpp == 32 ? 1 : 257;
    for (const Case& k : cases) {
      SCOPED_TRACE(std::to_string(bpp) + " bits, base " + std::to_string(k.base));
      TestContext base(4, 3, bpp), further(4, 3, bpp);
      fillRGB(base, k.base * scale, k.base * scale, k.base * scale);
      fillRGB(further, k.further * scale, k.further * scale, k.further * scale);
      Result merged{mergeExposures(base.c, further.c, k.threshold, k.luminance, k.response)};
      ASSERT_NE(merged.c, nullptr);
      ASSERT_NE(merged.c, base.c);
      EXPECT_EQ(CGBitmapContextGetBitsPerPixel(merged.c), bpp);
      // Reads the last pixel, column 3 of row 2, through the result's own row stride, which may
      // include padding.
      const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(merged.c)) +
                      2 * CGBitmapContextGetBytesPerRow(merged.c) + 3 * (bpp / 8);
      const int red = bpp == 32 ? p[1] : p[0] | p[1] << 8;
      if (bpp == 32) EXPECT_EQ(red, k.expected);
      else EXPECT_NEAR(red, k.expected * 257, 257);
    }
  }
}

TEST(ExposureKernels, MakesNoContextForOtherLayouts) {
  TestContext grey(4, 4, 8), greyFurther(4, 4, 8), base(4, 4, 32), other(5, 4, 32), wide(4, 4, 64);
  // The two greys agree in size and depth, so the layout alone refuses them.
  EXPECT_EQ(mergeExposures(grey.c, greyFurther.c, 500, 1500, 100), nullptr);
  EXPECT_EQ(mergeExposures(base.c, other.c, 500, 1500, 100), nullptr);
  EXPECT_EQ(mergeExposures(base.c, wide.c, 500, 1500, 100), nullptr);
  EXPECT_EQ(mergeExposures(nullptr, base.c, 500, 1500, 100), nullptr);
}

// A scene of 8 x 8 blocks of hashed levels, defined everywhere so a shifted view has no
// edge of its own.
int sceneLevel(std::int64_t x, std::int64_t y) {
  // The shift rounds down for negative coordinates too, so blocks stay 8 wide across zero, where x
  // / 8 would join two of them.
  const std::uint32_t h = std::uint32_t((x >> 3) * 73856093) ^ std::uint32_t((y >> 3) * 19349663);
  // Levels run from 40 to 215.
  return 40 + int((h * 2654435761u) >> 24) % 176;
}

TEST(ExposureKernels, AlignsAShiftedDarkerExposureToTheBase) {
  struct Case {
    std::size_t bpp;
    int dx, dy;
  };
  // 320 x 240 halves down to 40 x 30, four levels, so the search reaches at most 8 + 4 + 2 + 1 =
  // 15 pixels per axis; larger shifts would not be found.
  for (const Case& k : {Case{32, 6, -3}, Case{32, -13, 9}, Case{64, 2, 5}, Case{32, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << k.bpp << " " << k.dx << "," << k.dy);
    const int one = k.bpp == 32 ? 1 : 257;
    TestContext base(320, 240, k.bpp), further(320, 240, k.bpp);
    for (std::size_t y = 0; y < 240; ++y)
      for (std::size_t x = 0; x < 320; ++x) {
        const int v = sceneLevel(std::int64_t(x), std::int64_t(y));
        base.setRGB(x, y, v * one, v * one, v * one);
        // further shows the scene moved by (dx, dy), at a darker exposure.
        const int d = sceneLevel(std::int64_t(x) - k.dx, std::int64_t(y) - k.dy) * 3 / 5;
        further.setRGB(x, y, d * one, d * one, d * one);
      }
    EXPECT_EQ(alignExposure(base.c, further.c), (ExposureShift{k.dx, k.dy}));
    int wrong = 0;
    for (std::size_t y = 0; y < 240; ++y)
      for (std::size_t x = 0; x < 320; ++x) {
        const std::int64_t sx = std::int64_t(x) + k.dx, sy = std::int64_t(y) + k.dy;
        const bool covered = sx >= 0 && sx < 320 && sy >= 0 && sy < 240;
        // Truncates before scaling, as the drawing did: level 44 gives 26 x 257 = 6682, while
        // scaling first would give 6784.
        const int expected = covered ? sceneLevel(std::int64_t(x), std::int64_t(y)) * 3 / 5 * one : base.get(x, y, 1);
        wrong += further.get(x, y, 1) != expected;
      }
    EXPECT_EQ(wrong, 0) << "the further exposure lines up with the base; the uncovered border is the base's";
  }
  // Too small to compare, or of another size: left as drawn.
  TestContext small(20, 30, 32), other(20, 30, 32), larger(40, 30, 32);
  fillRGB(small, 10, 10, 10);
  fillRGB(other, 200, 200, 200);
  EXPECT_EQ(alignExposure(small.c, other.c), ExposureShift{});
  // A zero shift is also the answer for aligned pictures, so the pixel is checked as well.
  EXPECT_EQ(other.get(0, 0, 0), 200);
  EXPECT_EQ(alignExposure(larger.c, other.c), ExposureShift{});
}

}  // namespace
}  // namespace od
