// Lens correction, fish eye, the auto-crop rectangle and the vignetting correction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Effects/EffectTestSupport.h"
#include "Effects/LensKernels.h"

namespace od {
namespace {

using test::TestContext;

struct Rect {
  std::int64_t left = -7, top = -7, right = -7, bottom = -7;
  friend bool operator==(const Rect&, const Rect&) = default;
};

TEST(LensCorrection, ZeroParametersReproduceTheImage) {
  for (const std::size_t bpp : {8, 16, 32, 64}) {
    for (const bool interpolate : {false, true}) {
      TestContext t(41, 30, bpp);
      t.fillRandom(9);
      const auto before = t.bytes();
      Rect r;
      applyLensCorrectionToContext(t.c, interpolate, false, false, 0, 0, 0, 0, 0, &r.left, &r.top, &r.right,
                                   &r.bottom);
      EXPECT_EQ(t.bytes(), before) << bpp << " interpolate " << interpolate;
      if (interpolate) {
        // The last column and row keep their values but have an outside neighbour, so
        // the rectangle stops short of them.
        EXPECT_LT(r.right, 40);
        EXPECT_LT(r.bottom, 29);
      }
    }
  }
}

TEST(LensCorrection, ScaleHundredShowsTheMiddleEnlarged) {
  TestContext t(40, 20, 32), src(40, 20, 32);
  t.fillRandom(3);
  std::memcpy(src.data(), t.data(), t.bytes().size());
  applyLensCorrectionToContext(t.c, false, false, false, 0, 0, 100, 0, 0, nullptr, nullptr, nullptr, nullptr);
  for (std::size_t y = 0; y < 20; ++y)
    for (std::size_t x = 0; x < 40; ++x) {
      const auto sx = static_cast<std::size_t>(std::floor(20 + 0.5 * (static_cast<double>(x) - 20)));
      const auto sy = static_cast<std::size_t>(std::floor(10 + 0.5 * (static_cast<double>(y) - 10)));
      ASSERT_EQ(t.get(x, y, 1), src.get(sx, sy, 1)) << x << "," << y;
    }
}

TEST(LensCorrection, HostileParametersMarkPixelsOutside) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (const double amount : {nan, inf, 1e300, -1e300}) {
    for (const bool interpolate : {false, true}) {
      TestContext t(16, 12, 64);
      t.fillRandom(4);
      applyLensCorrectionToContext(t.c, interpolate, false, false, amount, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                   nullptr);
      // Corner pixels map far outside (or to no number at all): white.
      EXPECT_EQ(t.get(0, 0, 0), 65535) << amount;
      EXPECT_EQ(t.get(15, 11, 2), 65535) << amount;
    }
  }
}

TEST(FishEye, AmountZeroTakesTheMiddleAndUnknownMethodChangesNothing) {
  for (const std::size_t bpp : {8, 32}) {
    TestContext t(9, 7, bpp), src(9, 7, bpp);
    t.fillRandom(6);
    std::memcpy(src.data(), t.data(), t.bytes().size());
    applyFishEyeToContext(t.c, 0, false, false, 0, 10, 0, 0, nullptr, nullptr, nullptr, nullptr);
    for (std::size_t y = 0; y < 7; ++y)
      for (std::size_t x = 0; x < 9; ++x) EXPECT_EQ(t.get(x, y, 0), src.get(4, 3, 0));

    TestContext u(9, 7, bpp);
    u.fillRandom(6);
    Rect r;
    for (const int method : {-1, 4, 1000}) {
      applyFishEyeToContext(u.c, method, true, true, 5, 10, 0, 0, &r.left, &r.top, &r.right, &r.bottom);
      EXPECT_EQ(u.bytes(), src.bytes()) << method;
      EXPECT_EQ(r, Rect{});
    }
  }
}

TEST(FishEye, EveryMethodKeepsTheMiddleAndAnswersARectangle) {
  for (int method = 0; method <= 3; ++method) {
    TestContext t(64, 48, 32), src(64, 48, 32);
    t.fillRandom(10);
    std::memcpy(src.data(), t.data(), t.bytes().size());
    Rect r;
    applyFishEyeToContext(t.c, method, true, false, 1.5, 10, 0, 0, &r.left, &r.top, &r.right, &r.bottom);
    EXPECT_EQ(t.get(32, 24, 0), src.get(32, 24, 0)) << method;
    EXPECT_LE(r.left, 32);
    EXPECT_GE(r.right, 32);
    EXPECT_LE(r.top, 24);
    EXPECT_GE(r.bottom, 24);
  }
}

TEST(AutoCrop, GrowsByTheAspectRatio) {
  struct Case {
    std::int64_t w, h;
    Rect expected;
  };
  // A fully valid mask: the rectangle grows until it is one pixel from a border.
  // Landscape: one column each side per step, half a row up and down (a row moves only
  // when the truncated value changes); portrait the other way round.
  const Case cases[] = {{20, 10, {3, 1, 17, 8}}, {10, 20, {1, 3, 8, 17}}, {3, 3, {1, 1, 1, 1}}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(c.w * c.h), 255);
    Rect r{c.w / 2, c.h / 2, c.w / 2, c.h / 2};
    growAutoCropRectangle(mask.data(), c.w, c.h, &r.left, &r.right, &r.top, &r.bottom);
    EXPECT_EQ(r, c.expected) << c.w << "x" << c.h << ": " << r.left << " " << r.top << " " << r.right << " "
                             << r.bottom;
  }
  // Invalid columns stop the growth to the right there.
  std::vector<std::uint8_t> mask(40 * 20, 255);
  for (int y = 0; y < 20; ++y)
    for (int x = 30; x < 40; ++x) mask[static_cast<std::size_t>(y * 40 + x)] = 0;
  Rect r{20, 10, 20, 10};
  growAutoCropRectangle(mask.data(), 40, 20, &r.left, &r.right, &r.top, &r.bottom);
  EXPECT_EQ(r.right, 29);
}

TEST(Vignetting, UniformReferenceChangesNothingAndDarkReferenceBrightens) {
  TestContext reference(4, 4, 8);
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 4; ++x) reference.set(x, y, 0, 90);
  for (const std::size_t bpp : {8, 16, 32, 64}) {
    TestContext t(8, 8, bpp);
    t.fillRandom(12);
    const auto before = t.bytes();
    applyVignettingCorrectionWithReference(t.c, reference.c);
    EXPECT_EQ(t.bytes(), before) << bpp;
  }
  reference.set(0, 0, 0, 40);  // the darkest reference value doubles the gain
  TestContext t(8, 8, 8);
  for (std::size_t y = 0; y < 8; ++y)
    for (std::size_t x = 0; x < 8; ++x) t.set(x, y, 0, 100);
  applyVignettingCorrectionWithReference(t.c, reference.c);
  EXPECT_EQ(t.get(0, 0, 0), 200);
  EXPECT_EQ(t.get(1, 1, 0), 200);
  EXPECT_EQ(t.get(2, 0, 0), 100);
}

}  // namespace
}  // namespace od
