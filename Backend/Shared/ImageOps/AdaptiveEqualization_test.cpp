#include "Backend/Shared/ImageOps/AdaptiveEqualization.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace od {
namespace {

TEST(AdaptiveEqualization, RefusalsComeInTheirOrderAndChangeNothing) {
  struct Case {
    std::size_t width, height;
    std::uint16_t minimum, maximum;
    unsigned across, down;
    int expected;
  };
  const Case cases[] = {
      {1002, 800, 0, 255, 17, 4, kAdaptiveTooManyRegionsAcross},  // first check wins
      {1000, 800, 0, 255, 4, 17, kAdaptiveTooManyRegionsDown},
      {1002, 800, 0, 255, 4, 4, kAdaptiveWidthNotMultiple},
      {1000, 802, 0, 255, 4, 4, kAdaptiveHeightNotMultiple},
      {1000, 800, 255, 255, 4, 4, kAdaptiveRangeEmpty},
      {1000, 800, 0, 255, 1, 4, kAdaptiveTooFewRegions},
      {1000, 800, 0, 255, 0, 4, kAdaptiveTooFewRegions},  // no regions: no division by zero
  };
  for (const Case& c : cases) {
    std::vector<std::uint16_t> samples(c.width * c.height, 7);
    EXPECT_EQ(equalizeAdaptiveClipped(samples.data(), c.width, c.height, c.minimum, c.maximum, c.across, 2.0f,
                                      c.down, 256),
              c.expected)
        << c.width << "x" << c.height << " " << c.across << "/" << c.down;
    EXPECT_EQ(samples, std::vector<std::uint16_t>(c.width * c.height, 7));
  }
  EXPECT_EQ(checkAdaptiveEqualizationSize(1002, 800), kAdaptiveWidthNotMultiple);
  EXPECT_EQ(checkAdaptiveEqualizationSize(1000, 800), 0);

  // A clip limit of exactly 1 leaves the samples as they are.
  std::vector<std::uint16_t> ramp(64 * 64);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = std::uint16_t(i % 200);
  std::vector<std::uint16_t> same = ramp;
  EXPECT_EQ(equalizeAdaptiveClipped(same.data(), 64, 64, 0, 255, 4, 1.0f, 4, 256), 0);
  EXPECT_EQ(same, ramp);
}

TEST(AdaptiveEqualization, OddRegionWidthsCoverEveryRowExactly) {
  // Equal rows stay equal: the tile walk must not drift by a sample per tile row, which
  // it would with regions of odd width (here 3 x 5 samples).
  const std::size_t width = 6, height = 10;
  std::vector<std::uint16_t> samples(width * height);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) samples[y * width + x] = std::uint16_t(x < 3 ? 40 + x : 200 + x);
  ASSERT_EQ(equalizeAdaptiveClipped(samples.data(), width, height, 0, 255, 2, 0.0f, 2, 256), 0);
  bool changed = false;
  for (std::size_t y = 1; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      ASSERT_EQ(samples[y * width + x], samples[x]) << x << "," << y;
      changed |= samples[x] != (x < 3 ? 40 + x : 200 + x);
    }
  EXPECT_TRUE(changed);
  // The dark half comes out darker than the bright half.
  EXPECT_LT(samples[0], samples[5]);
}

TEST(AdaptiveEqualization, ChannelDriversKeepTheOtherComponent) {
  const std::size_t width = 32, height = 16, rowBytes = width * 4 + 12;
  std::vector<std::uint8_t> pixels(rowBytes * height, 0xEE);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[y * rowBytes + 4 * x];
      p[0] = 0x11, p[1] = std::uint8_t(100 + x), p[2] = std::uint8_t(100 + y), p[3] = 120;
    }
  ASSERT_EQ(equalizeAdaptiveRGB8(pixels.data(), rowBytes, width, height), 0);
  bool stretched = false;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      ASSERT_EQ(pixels[y * rowBytes + 4 * x], 0x11);
      stretched |= pixels[y * rowBytes + 4 * x + 1] < 100 || pixels[y * rowBytes + 4 * x + 1] > 131;
    }
    ASSERT_EQ(pixels[y * rowBytes + 4 * width], 0xEE);  // row padding untouched
  }
  EXPECT_TRUE(stretched);

  // A width that is not a multiple of 4 is refused and left alone.
  std::vector<std::uint8_t> odd(6 * 8 * 8, 50);
  const std::vector<std::uint8_t> before = odd;
  EXPECT_EQ(equalizeAdaptiveRGB16(odd.data(), 6 * 8, 6, 8), kAdaptiveWidthNotMultiple);
  EXPECT_EQ(odd, before);
}

}  // namespace
}  // namespace od
