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
  EXPECT_EQ(mergeExposures(grey.c, greyFurther.c, 500, 1500, 100), nullptr);
  EXPECT_EQ(mergeExposures(base.c, other.c, 500, 1500, 100), nullptr);
  EXPECT_EQ(mergeExposures(base.c, wide.c, 500, 1500, 100), nullptr);
  EXPECT_EQ(mergeExposures(nullptr, base.c, 500, 1500, 100), nullptr);
}

}  // namespace
}  // namespace od
