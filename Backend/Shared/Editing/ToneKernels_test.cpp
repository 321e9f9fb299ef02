/*
 * Tests the tone kernels on small bitmap contexts built in memory: exact values where the
 * arithmetic can be followed by hand, bounds where rounding or a quantiser decides. Pictures come
 * from fixed seeds, so two contexts filled alike start with equal bytes and one can serve as the
 * other's reference. The fourth component, alpha or skip, is checked apart from the colours, since
 * the kernels must leave it alone. The last test also runs calculator, exposure and sharpening
 * kernels, and changes the global thread limit while it does so.
 */
#include "Backend/Shared/Editing/ToneKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "Backend/Shared/Editing/CalculatorKernels.h"
#include "Backend/Shared/Editing/ExposureKernels.h"
#include "Backend/Shared/Editing/GaussianKernels.h"
#include "Backend/Utils/RowBands.h"
#include "Effects/EffectTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::TestContext;

const double kNoShifts[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(ToneKernels, ConvertsBetweenRGBAndHSL) {
  struct Case {
    double r, g, b, h, s, l;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 1, 0.5},         {0, 1, 0, 1.0 / 3, 1, 0.5},  {0, 0, 1, 2.0 / 3, 1, 0.5},
      {1, 0, 1, 5.0 / 6, 1, 0.5},   {0.5, 0.5, 0.5, -1, 0, 0.5}, {0.75, 0.25, 0.25, 0, 0.5, 0.5},
      {0.9, 0.8, 0.6, 1.0 / 9, 0.6, 0.75},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.r) + "," + std::to_string(k.g) + "," + std::to_string(k.b));
    double h, s, l, r, g, b;
    rgbToHSL(k.r, k.g, k.b, &h, &s, &l);
    EXPECT_NEAR(h, k.h, 1e-12);
    EXPECT_NEAR(s, k.s, 1e-12);
    EXPECT_NEAR(l, k.l, 1e-12);
    // The way back starts from the computed values, not the table's. Grey comes in with hue -1,
    // which does no harm because saturation 0 returns before the hue is used.
    hslToRGB(h, s, l, &r, &g, &b);
    EXPECT_NEAR(r, k.r, 1e-12);
    EXPECT_NEAR(g, k.g, 1e-12);
    EXPECT_NEAR(b, k.b, 1e-12);
  }
}

TEST(ToneKernels, ColorBalanceOfZeroShiftsKeepsEveryComponent) {
  for (std::size_t bpp : {32u, 64u}) {
    TestContext c(9, 7, bpp);
    c.fillRandom(11);
    const auto before = c.bytes();
    // Lightness is not preserved here, so the pixel need not go through hue and saturation and
    // back, and exact equality can be asked for. The comparison of whole buffers covers the fourth
    // component too.
    if (bpp == 32) applyColorBalanceToRows8(c.data(), c.rowBytes(), c.height(), false, kNoShifts);
    else applyColorBalanceToRows16(c.data(), c.rowBytes(), c.height(), false, kNoShifts);
    EXPECT_EQ(c.bytes(), before) << bpp;
  }
}

TEST(ToneKernels, ColorBalanceShiftsChannelsAndCanKeepLightness) {
  // Index 0 is the cyan-red shift of the shadows. Green and blue have shifts of their own, so
  // without preserveLightness they must come back exactly as they were.
  const double redShadows[9] = {0.5, 0, 0, 0, 0, 0, 0, 0, 0};
  for (bool preserve : {false, true}) {
    TestContext c(1, 1, 32);
    c.setRGB(0, 0, 40, 60, 50);
    c.set(0, 0, 3, 77);
    applyColorBalanceToRows8(c.data(), c.rowBytes(), 1, preserve, redShadows);
    EXPECT_EQ(c.get(0, 0, 3), 77);  // the skip byte is never touched
    double h, s, l;
    rgbToHSL(c.get(0, 0, 0) / 255.0, c.get(0, 0, 1) / 255.0, c.get(0, 0, 2) / 255.0, &h, &s, &l);
    if (!preserve) {
      EXPECT_GT(c.get(0, 0, 0), 100);  // red lifted in the shadows
      EXPECT_EQ(c.get(0, 0, 1), 60);
      EXPECT_EQ(c.get(0, 0, 2), 50);
    } else {
      // The largest component is 60 and the smallest 40, which makes the lightness (60 + 40) / 2 =
      // 50. One level of slack is needed because components are truncated when written back.
      EXPECT_NEAR(l * 255, 50.0, 1.0);  // lightness of (40, 60, 50)
      EXPECT_GT(c.get(0, 0, 0), c.get(0, 0, 1));  // red now leads: the balanced hue
    }
  }
}

/// A grey row of 8- or 16-bit samples through a lightness kernel, as 8-bit levels.
std::vector<int> greyThrough(const std::vector<int>& levels, int bits,
                             const std::function<void(void*, std::size_t, std::size_t, std::size_t)>& kernel) {
  TestContext c(levels.size(), 1, std::size_t(bits));
  // Multiplying by 257 spreads 0...255 exactly over 0...65535 (255 * 257 = 65535). The division on
  // the way out truncates, so a 16-bit result just under a level reads one lower: 6424 / 257 gives
  // 24, not 25. The callers' tolerance of 1 allows for that.
  for (std::size_t x = 0; x < levels.size(); ++x) c.set(x, 0, 0, bits == 8 ? levels[x] : levels[x] * 257);
  kernel(c.data(), c.rowBytes(), std::size_t(bits), std::size_t(bits));
  std::vector<int> out;
  for (std::size_t x = 0; x < levels.size(); ++x) out.push_back(bits == 8 ? c.get(x, 0, 0) : c.get(x, 0, 0) / 257);
  return out;
}

TEST(ToneKernels, HighlightsAndShadowsBendTheLightnessCurve) {
  const std::vector<int> levels = {0, 25, 60, 128, 175, 210, 255};
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    // Highlights 1 and shadows 0 are the neutral settings, so each later run moves one point of
    // the curve while the other must stay in place.
    auto run = [&](double highlights, double shadows) {
      return greyThrough(levels, bits, [&](void* rows, std::size_t bytesPerRow, std::size_t bpc, std::size_t bpp) {
        applyHighlightsShadowsToRows(rows, bytesPerRow, 1, bpc, bpp, highlights, shadows);
      });
    };
    const std::vector<int> identity = run(1.0, 0.0);
    for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_NEAR(identity[i], levels[i], 1) << levels[i];
    // The second point becomes 25 + 70 * 0.5 = 60. The check asks only for more than 40, so it
    // proves the lift without fixing the exact shape of the curve.
    const std::vector<int> shadows = run(1.0, 0.5);  // the point at 25 lifted to 60
    EXPECT_GT(shadows[1], 25 + 15);
    EXPECT_NEAR(shadows[5], 210, 1);
    // The fourth point becomes 210 - 70 * (1 - 0.5) = 175.
    const std::vector<int> highlights = run(0.5, 0.0);  // the point at 210 lowered to 175
    EXPECT_LT(highlights[5], 210 - 15);
    EXPECT_NEAR(highlights[1], 25, 1);
    EXPECT_EQ(highlights.front(), 0);
    EXPECT_NEAR(highlights.back(), 255, 1);
  }
}

TEST(ToneKernels, EqualizerBandsMoveTheirPoints) {
  const double zeros[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  const double firstUp[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  const double lastDown[9] = {0, 0, 0, 0, 0, 0, 0, 0, -1};
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    const int maximum = bits == 8 ? 255 : 65535;
    const int step = bits == 8 ? 20 : 5120;
    // The band points lie at multiples of the maximum over 11. At 8 bits 255 / 11 = 23.2 gives 23
    // and 9 * 255 / 11 = 208.6 gives 209. Sampling exactly on a point makes the expected shift the
    // full step of its band.
    const int first = bits == 8 ? 23 : 5958;   // round(max / 11)
    const int last = bits == 8 ? 209 : 53620;  // round(9 max / 11)
    TestContext grey(6, 1, std::size_t(bits));
    const int samples[6] = {0, first, last, maximum / 2, maximum - 1, maximum};
    for (int i = 0; i < 6; ++i) grey.set(std::size_t(i), 0, 0, samples[i]);
    const auto before = grey.bytes();
    applyEqualizerToRows(grey.data(), grey.rowBytes(), 1, std::size_t(bits), std::size_t(bits), zeros);
    EXPECT_EQ(grey.bytes(), before);
    applyEqualizerToRows(grey.data(), grey.rowBytes(), 1, std::size_t(bits), std::size_t(bits), firstUp);
    EXPECT_EQ(grey.get(1, 0, 0), first + step);
    EXPECT_EQ(grey.get(2, 0, 0), last);
    EXPECT_EQ(grey.get(5, 0, 0), maximum);
    // The row still holds the result of the previous call, so the first sample is put back before
    // the next one. The sample at the last point needs no reset, as it was just found unchanged.
    grey.set(1, 0, 0, first);
    applyEqualizerToRows(grey.data(), grey.rowBytes(), 1, std::size_t(bits), std::size_t(bits), lastDown);
    EXPECT_EQ(grey.get(1, 0, 0), first);
    EXPECT_EQ(grey.get(2, 0, 0), last - step);
  }
  // Colour pixels keep hue and saturation: the equalizer of zeros leaves them within the
  // last place of the conversion to hue, saturation and lightness and back.
  TestContext colour(8, 4, 64);
  colour.fillRandom(5);
  std::vector<int> before;
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 8; ++x)
      for (int k = 0; k < 4; ++k) before.push_back(colour.get(x, y, k));
  applyEqualizerToRows(colour.data(), colour.rowBytes(), colour.height(), 16, 64, zeros);
  std::size_t i = 0;
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 8; ++x)
      for (int k = 0; k < 4; ++k, ++i) EXPECT_NEAR(colour.get(x, y, k), before[i], k == 3 ? 0 : 1);
}

TEST(ToneKernels, ProcessesEverySampleTheRowHolds) {
  // Rows longer than the picture: the samples past the width are processed too.
  std::vector<std::uint8_t> grey(16, 23), colour(32, 23);
  const double firstUp[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  // Level 23 is the first band's point at 8 bits, so a band of 1 must turn every processed sample
  // into 23 + 20 = 43. A sample still at 23 was skipped.
  applyEqualizerToRows(grey.data(), 8, 2, 8, 8, firstUp);
  applyEqualizerToRows(colour.data(), 16, 2, 8, 32, firstUp);
  for (std::size_t i = 0; i < grey.size(); ++i) EXPECT_EQ(grey[i], 43) << i;
  // Byte 0 of each 32-bit pixel is the skip byte and keeps 23. The three equal components have
  // saturation 0, so they move together to the new lightness.
  for (std::size_t i = 0; i < colour.size(); ++i) EXPECT_EQ(colour[i], i % 4 == 0 ? 23 : 43) << i;
  std::vector<std::uint8_t> other(16, 23);
  applyEqualizerToRows(other.data(), 8, 2, 8, 24, firstUp);  // a layout the kernels do not take
  EXPECT_EQ(other, std::vector<std::uint8_t>(16, 23));
}

// Packs the three components into one key, 8 bits each, and leaves the fourth out. This holds for
// 32-bit contexts only: 16-bit components would overlap in the key.
std::size_t distinctColours(const TestContext& c) {
  std::set<int> colours;
  for (std::size_t y = 0; y < c.height(); ++y)
    for (std::size_t x = 0; x < c.width(); ++x)
      colours.insert(c.get(x, y, 0) << 16 | c.get(x, y, 1) << 8 | c.get(x, y, 2));
  return colours.size();
}

TEST(ToneKernels, ReducesColoursToTheCountKeptWithinTwoAnd256) {
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "ImageMagick");
  struct Case {
    int count;
    std::size_t most;
  };
  // Counts 1 and 300 lie outside the range and must behave as 2 and 256.
  for (const Case k : {Case{2, 2}, Case{1, 2}, Case{16, 16}, Case{300, 256}}) {
    SCOPED_TRACE(k.count);
    TestContext c(64, 48, 32);
    c.fillRandom(9);
    // Gives the skip bytes a pattern to be compared later. The largest value is 63 + 47 = 110, so
    // it fits a byte.
    for (std::size_t y = 0; y < c.height(); ++y)
      for (std::size_t x = 0; x < c.width(); ++x) c.set(x, y, 3, int(x + y));
    const auto skips = c.fourthComponents();
    ASSERT_TRUE(reduceColorsInContext(c.data(), c.rowBytes(), c.width(), c.height(), k.count));
    EXPECT_LE(distinctColours(c), k.most);
    // The lower bound rules out a reduction that merely paints the picture in one colour.
    EXPECT_GE(distinctColours(c), std::min<std::size_t>(k.most, 2));
    EXPECT_EQ(c.fourthComponents(), skips);
    if (k.count != 2) continue;
    // ImageMagick counts the colours of the result as well.
    test::ScratchFolder folder;
    std::vector<std::uint8_t> ppm;
    // A binary PPM has this text header followed by three bytes per pixel, so the skip byte is
    // dropped and cannot influence the outside count.
    const std::string header = "P6\n64 48\n255\n";
    ppm.assign(header.begin(), header.end());
    for (std::size_t y = 0; y < c.height(); ++y)
      for (std::size_t x = 0; x < c.width(); ++x)
        for (int comp = 0; comp < 3; ++comp) ppm.push_back(std::uint8_t(c.get(x, y, comp)));
    ASSERT_TRUE(test::writeFileBytes(folder.file("reduced.ppm"), ppm));
    bool ok = false;
    const std::string counted = test::captureCommand("identify -format %k " + folder.file("reduced.ppm"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_LE(std::stoi(counted), 2);
  }
  // Three pixels of four bytes need 12 bytes a row, but a row here has 4. The call must refuse
  // before it reads past the buffer.
  std::vector<std::uint8_t> tiny(8, 1);
  EXPECT_FALSE(reduceColorsInContext(tiny.data(), 4, 3, 1, 2));  // rows shorter than the width
}

// The live preview's colour reduction, on a photograph-like picture too large to be
// quantised whole, looks like the reduction itself: over blocks of 8 x 8 pixels (what
// the eye averages) its colours stay within a few levels of the reduction's, it keeps as
// close to the picture as the reduction does, and no more colours come out than were
// asked for. Up to the sample's size the preview is the reduction, pixel for pixel.
TEST(ToneKernels, ColourReductionPreviewLooksLikeTheReduction) {
  const auto photograph = [](TestContext& c) {
    // The generator is created anew with the same seed on each call, so every context of one size
    // receives the same picture.
    std::mt19937 noise(5);
    for (std::size_t y = 0; y < c.height(); ++y)
      for (std::size_t x = 0; x < c.width(); ++x) {
        // Grain of -6...6 levels, the same for all three components of a pixel, so it varies the
        // brightness; the clamps keep the sums within a byte.
        const int grain = int(noise() % 13) - 6;
        c.setRGB(x, y, std::clamp(int(x * 255 / c.width()) + grain, 0, 255),
                 std::clamp(int(y * 255 / c.height()) + grain, 0, 255),
                 std::clamp(128 + int(100 * std::sin(double(x + 2 * y) / 23)) + grain, 0, 255));
        // The sum reaches 479 + 319 = 798, so only its low byte is stored.
        c.set(x, y, 3, int(x + y) & 0xff);
      }
  };
  const auto blockMeans = [](const TestContext& c) {
    std::vector<double> means;
    for (std::size_t by = 0; by + 8 <= c.height(); by += 8)
      for (std::size_t bx = 0; bx + 8 <= c.width(); bx += 8)
        for (int comp = 0; comp < 3; ++comp) {
          int sum = 0;
          for (std::size_t y = by; y < by + 8; ++y)
            for (std::size_t x = bx; x < bx + 8; ++x) sum += c.get(x, y, comp);
          means.push_back(sum / 64.0);
        }
    return means;
  };
  const auto meanDistance = [](const std::vector<double>& a, const std::vector<double>& b) {
    double total = 0;
    for (std::size_t i = 0; i < a.size(); ++i) total += std::abs(a[i] - b[i]);
    return total / double(a.size());
  };
  TestContext original(480, 320, 32);
  // 480 * 320 is 153,600 pixels against a sample of 16,384. If the sample size ever grew past the
  // picture, the preview would simply be the reduction and the comparison below would prove
  // nothing.
  ASSERT_GT(original.width() * original.height(), kColourReductionSample);
  photograph(original);
  const std::vector<double> plain = blockMeans(original);
  for (const int count : {2, 16, 256}) {
    SCOPED_TRACE(count);
    TestContext reduced(480, 320, 32), previewed(480, 320, 32);
    photograph(reduced);
    photograph(previewed);
    const auto skips = previewed.fourthComponents();
    ASSERT_TRUE(reduceColorsInContext(reduced.data(), reduced.rowBytes(), reduced.width(), reduced.height(), count));
    ASSERT_TRUE(
        reduceColorsForPreview(previewed.data(), previewed.rowBytes(), previewed.width(), previewed.height(), count));
    EXPECT_LE(distinctColours(previewed), std::size_t(count));
    EXPECT_EQ(previewed.fourthComponents(), skips);
    const std::vector<double> a = blockMeans(reduced), b = blockMeans(previewed);
    EXPECT_LE(meanDistance(a, b), 5.0);
    // Being near the reduction is not enough: both are also measured against the untouched
    // picture, so the preview may not drift further from it than the reduction does by more than
    // 1.5 levels.
    EXPECT_NEAR(meanDistance(b, plain), meanDistance(a, plain), 1.5);
  }
  // Small enough to be quantised whole: the very pixels of the reduction.
  TestContext small(120, 100, 32), same(120, 100, 32);
  // 120 * 100 is 12,000 pixels, below the sample size, so equal bytes can be demanded.
  ASSERT_LE(small.width() * small.height(), kColourReductionSample);
  photograph(small);
  photograph(same);
  ASSERT_TRUE(reduceColorsInContext(small.data(), small.rowBytes(), 120, 100, 16));
  ASSERT_TRUE(reduceColorsForPreview(same.data(), same.rowBytes(), 120, 100, 16));
  EXPECT_EQ(same.bytes(), small.bytes());
}

TEST(ToneKernels, VelcronLeavesOtherLayoutsAlone) {
  TestContext grey(16, 16, 8);
  grey.fillRandom(3);
  const auto before = grey.bytes();
  applyVelcronToContext(grey.c);
  EXPECT_EQ(grey.bytes(), before);
  TestContext colour(32, 32, 32);
  // Red runs over 40...71 and green over 90...121 under a constant blue of 160, which gives the
  // enhancement a cast to act on.
  for (std::size_t y = 0; y < 32; ++y)
    for (std::size_t x = 0; x < 32; ++x) colour.setRGB(x, y, 40 + int(x), 90 + int(y), 160);  // a blue cast
  const auto cast = colour.bytes();
  applyVelcronToContext(colour.c);
  EXPECT_NE(colour.bytes(), cast);
}

/// Every kernel of the tone family on a picture large enough to be split into bands,
/// once on one thread and once on all: the bytes must be the same.
TEST(ToneKernels, GiveTheSameBytesOnOneThreadAsOnMany) {
  const double shifts[9] = {0.2, -0.1, 0.05, 0.1, 0.0, -0.2, -0.1, 0.3, 0.0};
  const double bands[9] = {0.5, -0.5, 1, 0, 0.25, -1, 0, 0.1, 0.7};
  using Kernel = std::function<void(const TestContext&, const TestContext&)>;
  // Each kernel works in place on its first context and may use the second as another input. The
  // component depth is bpp / 4: 32 bits give 8 and 64 give 16.
  const std::pair<const char*, Kernel> kernels[] = {
      {"balance", [&](const TestContext& c, const TestContext&) {
         if (c.bpp() == 32) applyColorBalanceToRows8(c.data(), c.rowBytes(), c.height(), true, shifts);
         else applyColorBalanceToRows16(c.data(), c.rowBytes(), c.height(), true, shifts);
       }},
      {"highlights", [](const TestContext& c, const TestContext&) {
         applyHighlightsShadowsToRows(c.data(), c.rowBytes(), c.height(), c.bpp() / 4, c.bpp(), 0.3, 0.6);
       }},
      {"equalizer", [&](const TestContext& c, const TestContext&) {
         applyEqualizerToRows(c.data(), c.rowBytes(), c.height(), c.bpp() / 4, c.bpp(), bands);
       }},
      {"calculator", [](const TestContext& c, const TestContext& other) {
         combineContextsByOperation(c.c, other.c, c.c, kCalculatorDivide, 1500, 200);
       }},
      {"optimise blue", [](const TestContext& c, const TestContext&) { optimizeBlueChannel(c.c); }},
      {"merge", [](const TestContext& c, const TestContext& other) {
         CGContextRef merged = mergeExposures(c.c, other.c, 300, 500, 120);
         // The merge returns a context of its own, so its pixels are copied back for the
         // comparison and the context is released here.
         std::memcpy(c.data(), CGBitmapContextGetData(merged), c.rowBytes() * c.height());
         CGContextRelease(merged);
       }},
      {"unsharp", [](const TestContext& c, const TestContext&) {
         applyUnsharpMaskToContext(c.c, c.width(), c.height(), int(c.bpp() / 8), 4, nullptr, 2.5, 1.5, 0);
       }},
      {"local contrast", [](const TestContext& c, const TestContext&) {
         applyUnsharpMaskToContext(c.c, c.width(), c.height(), int(c.bpp() / 8), 0, nullptr, 4.0, 1.4, 1);
       }},
  };
  // With fewer than two bands both runs would take the same single-threaded way, and equal bytes
  // would say nothing.
  if (rowBandPlan(400, 700 * 4).size() < 2) GTEST_SKIP() << "one core: nothing to compare";
  for (std::size_t bpp : {32u, 64u}) {
    for (const auto& [name, kernel] : kernels) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(bpp));
      TestContext one(700, 400, bpp), many(700, 400, bpp), other(700, 400, bpp);
      one.fillRandom(21);
      many.fillRandom(21);
      other.fillRandom(22);
      rowBandThreadLimit = 1;
      kernel(one, other);
      // The limit is a global: 1 forces a single thread and 0 lifts the limit again. It has to be
      // back at 0 before the second run, and for the tests that follow.
      rowBandThreadLimit = 0;
      kernel(many, other);
      EXPECT_EQ(one.bytes(), many.bytes());
    }
  }
}

}  // namespace
}  // namespace od
