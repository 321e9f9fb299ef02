// Median, despeckle and noise: the worked examples, the median against a plain window
// search on images large enough to run in several bands, and noise that depends only on
// its seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Effects/EffectTestSupport.h"
#include "Effects/MedianNoiseKernels.h"

namespace od {
namespace {

using test::TestContext;

// The window search as the filter is described: every clamped position in order, the
// first one nearest the mean, all read from the untouched image.
std::vector<std::uint8_t> plainMedian(const TestContext& t, int r) {
  const auto source = t.bytes();
  std::vector<std::uint8_t> out = source;
  const std::size_t pb = t.bpp() / 8;
  const auto w = static_cast<long>(t.width()), h = static_cast<long>(t.height());
  auto lum = [&](long x, long y) {
    const std::uint8_t* p = source.data() + y * t.rowBytes() + x * pb;
    int c[3];
    for (int i = 0; i < 3; ++i) {
      if (t.wide())
        c[i] = p[2 * i] | (p[2 * i + 1] << 8);
      else
        c[i] = p[1 + i];
    }
    return (30 * c[0] + 59 * c[1] + 11 * c[2]) / 100;
  };
  for (long i = 0; i < h; ++i)
    for (long j = 0; j < w; ++j) {
      std::vector<std::pair<long, long>> pos;
      long sum = 0;
      for (long y = i - r; y <= i + r; ++y)
        for (long x = j - r; x <= j + r; ++x) {
          const long cy = std::clamp(y, 0L, h - 1), cx = std::clamp(x, 0L, w - 1);
          pos.emplace_back(cx, cy);
          sum += lum(cx, cy);
        }
      const long mean = sum / static_cast<long>(pos.size());
      std::size_t best = 0;
      for (std::size_t k = 1; k < pos.size(); ++k)
        if (std::labs(lum(pos[k].first, pos[k].second) - mean) < std::labs(lum(pos[best].first, pos[best].second) - mean))
          best = k;
      std::copy_n(source.data() + pos[best].second * t.rowBytes() + pos[best].first * pb, pb,
                  out.data() + i * t.rowBytes() + j * pb);
    }
  return out;
}

TEST(Median, MatchesThePlainWindowSearch) {
  struct Case {
    std::size_t w, h, bpp;
    int radius;
  };
  // The large cases run in several row bands: each band must still read unfiltered rows.
  const Case cases[] = {{1, 1, 32, 1}, {1, 9, 64, 2}, {9, 1, 32, 2}, {13, 7, 64, 1},
                        {700, 600, 32, 1}, {300, 500, 64, 2}, {3, 4, 32, 24}};
  for (const Case& c : cases) {
    TestContext t(c.w, c.h, c.bpp);
    t.fillRandom(static_cast<std::uint32_t>(c.w * 31 + c.h));
    const auto expected = plainMedian(t, c.radius);
    applyMedianToContext(nullptr, t.c, c.radius, false, 0, nullptr);
    EXPECT_TRUE(t.bytes() == expected) << c.w << "x" << c.h << " bpp " << c.bpp << " radius " << c.radius;
  }
}

TEST(Median, RadiusZeroAndGreyLeaveTheImage) {
  for (const std::size_t bpp : {8, 16, 32, 64}) {
    TestContext t(20, 10, bpp);
    t.fillRandom(4);
    const auto before = t.bytes();
    applyMedianToContext(nullptr, t.c, bpp >= 32 ? 0 : 2, false, 0, nullptr);
    EXPECT_EQ(t.bytes(), before) << bpp;
  }
}

TEST(Median, ProgressOfOneRowEndsAtOneHundred) {
  static std::vector<int> values;
  values.clear();
  ProgressReporter reporter{[](SInt16 code, void*, const std::string*, UInt8*) { values.push_back(code); }, nullptr};
  TestContext one(5, 1, 32), three(5, 3, 32);
  applyMedianToContext(nullptr, one.c, 1, true, 0, &reporter);
  EXPECT_EQ(values, std::vector<int>{100});
  values.clear();
  applyMedianToContext(nullptr, three.c, 1, true, 0, &reporter);
  EXPECT_EQ(values, (std::vector<int>{0, 50, 100}));
}

TEST(Despeckle, SpotSizesAndThreshold) {
  struct Case {
    std::size_t bpp;
    double spotSize, threshold;
    bool spotPainted, dotPainted;
  };
  // A dark 3 x 3 spot (its first pixel is its top-left one) and a single dark dot.
  const Case cases[] = {
      {8, 2, 0.5, true, true},   {8, 1, 0.5, false, true}, {8, 0, 0.5, false, true},
      {32, 2, 0.5, true, true},  {32, 1, 0.5, false, true}, {32, 5, 0.0, false, false}};
  for (const Case& c : cases) {
    TestContext t(12, 9, c.bpp);
    for (std::size_t y = 0; y < 9; ++y)
      for (std::size_t x = 0; x < 12; ++x) t.setRGB(x, y, 200, 200, 200);
    for (std::size_t y = 2; y < 5; ++y)
      for (std::size_t x = 2; x < 5; ++x) t.setRGB(x, y, 10, 10, 10);
    t.setRGB(9, 7, 5, 5, 5);
    const auto fourth = t.fourthComponents();
    despeckleContext(t.c, c.spotSize, c.threshold);
    EXPECT_EQ(t.get(3, 3, 0), c.spotPainted ? 255 : 10) << c.bpp << " size " << c.spotSize;
    EXPECT_EQ(t.get(9, 7, 0), c.dotPainted ? 255 : 5) << c.bpp << " size " << c.spotSize;
    EXPECT_EQ(t.get(0, 0, 0), 200);
    EXPECT_EQ(t.fourthComponents(), fourth);
  }
}

TEST(Noise, AmountZeroChangesNothingAndWidePixelsMoveTogether) {
  for (const std::size_t bpp : {8, 16, 32, 64}) {
    TestContext t(30, 20, bpp);
    t.fillRandom(8);
    const auto before = t.bytes();
    addNoiseToContext(t.c, 0.0);
    EXPECT_EQ(t.bytes(), before) << bpp;
  }
  TestContext t(50, 10, 64);
  for (std::size_t y = 0; y < 10; ++y)
    for (std::size_t x = 0; x < 50; ++x) t.setRGB(x, y, 30000, 31000, 32000);
  const auto fourth = t.fourthComponents();
  addNoiseToContext(t.c, 20.0);
  int moved = 0;
  for (std::size_t y = 0; y < 10; ++y)
    for (std::size_t x = 0; x < 50; ++x) {
      const int d = t.get(x, y, 0) - 30000;
      EXPECT_EQ(t.get(x, y, 1) - 31000, d);
      EXPECT_EQ(t.get(x, y, 2) - 32000, d);
      moved += d != 0;
    }
  EXPECT_GT(moved, 400);
  EXPECT_EQ(t.fourthComponents(), fourth);
}

TEST(Noise, DependsOnlyOnTheSeed) {
  // Large enough for several bands; two calls at once on separate images as well.
  TestContext a(1500, 900, 32), b(1500, 900, 32), c(1500, 900, 32);
  a.fillRandom(1);
  std::memcpy(b.data(), a.data(), a.bytes().size());
  std::memcpy(c.data(), a.data(), a.bytes().size());
  addNoiseToContextWithSeed(a.c, 15.0, 42);
  {
    std::jthread other([&] { addNoiseToContextWithSeed(b.c, 15.0, 42); });
    addNoiseToContextWithSeed(c.c, 15.0, 42);
  }
  EXPECT_TRUE(a.bytes() == b.bytes());
  EXPECT_TRUE(a.bytes() == c.bytes());
  // A row of the large image is the same row of a one-row image with that row's seed
  // stream: the first row.
  TestContext row(1500, 1, 32);
  TestContext d(1500, 900, 32);
  d.fillRandom(1);
  std::memcpy(row.data(), d.data(), row.rowBytes());
  addNoiseToContextWithSeed(row.c, 15.0, 42);
  EXPECT_TRUE(std::equal(row.data(), row.data() + row.rowBytes(), a.data()));
}

}  // namespace
}  // namespace od
