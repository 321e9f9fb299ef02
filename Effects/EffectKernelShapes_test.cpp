// Every kernel on the thinnest shapes (one pixel, one row, one column) at every depth it
// meets: the sanitizers watch the edges, and depths a kernel does not handle stay as
// they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "Backend/Utils/RowBands.h"
#include "Effects/ColorEffectKernels.h"
#include "Effects/EdgeKernels.h"
#include "Effects/EffectTestSupport.h"
#include "Effects/LensKernels.h"
#include "Effects/MedianNoiseKernels.h"
#include "Effects/TemperatureKernels.h"

namespace od {
namespace {

using test::TestContext;

// Fills a fresh context for each kernel, shape and depth, runs the kernel once and compares the
// buffer with what it held before. The resulting colours are not checked here, only what has to
// stay as it was.
TEST(EffectKernels, ThinShapesAtEveryDepth) {
  struct Kernel {
    const char* name;
    std::function<void(CGContextRef)> run;
    // A listed depth is merely excused from the byte comparison below; nothing asserts that its
    // pixels did change.
    std::vector<std::size_t> depths;  // the depths it changes; the others must stay
  };
  const std::vector<std::size_t> rgb = {32, 64}, all = {8, 16, 32, 64};
  const Kernel kernels[] = {
      {"temperature", [](CGContextRef c) { applyColorTemperatureToContext(c, 2500, 60); }, rgb},
      {"atmosphere", applyAtmosphereToContext, rgb},
      {"freeze", applyFreezeToContext, rgb},
      {"thermic", applyThermicToContext, rgb},
      {"invert hue", [](CGContextRef c) { invertHueOrLuminance(c, 0); }, rgb},
      {"shift", [](CGContextRef c) { shiftColorChannels(c, 0); }, rgb},
      {"gradient", applyGradientIntensityToContext, all},
      {"edges", applyEdgesToContext, {8, 32}},
      {"average", fillContextWithAverageColor, all},
      {"median", [](CGContextRef c) { applyMedianToContext(nullptr, c, 3, true, 0, nullptr); }, rgb},
      {"despeckle", [](CGContextRef c) { despeckleContext(c, 4, 0.7); }, {8, 32}},
      {"noise", [](CGContextRef c) { addNoiseToContext(c, 50); }, all},
      {"lens", [](CGContextRef c) {
         // All three switches are on, so the grid and the rectangle are drawn even into a single
         // pixel.
         applyLensCorrectionToContext(c, true, true, true, 30, -20, 10, 5, -5, nullptr, nullptr, nullptr, nullptr);
       }, all},
      {"fish eye", [](CGContextRef c) {
         // The four methods run one after the other on the same context, each on the result of the
         // one before; 0 and 2 interpolate, 1 and 3 do not.
         for (int m = 0; m < 4; ++m) applyFishEyeToContext(c, m, m % 2 == 0, true, 2, 7, 3, 3, nullptr, nullptr, nullptr, nullptr);
       }, all},
  };
  struct Shape {
    std::size_t w, h;
  };
  const Shape shapes[] = {{1, 1}, {1, 17}, {17, 1}, {2, 2}};
  for (const Kernel& k : kernels)
    for (const Shape& s : shapes)
      for (const std::size_t bpp : {8, 16, 32, 64}) {
        TestContext t(s.w, s.h, bpp);
        t.fillRandom(static_cast<std::uint32_t>(s.w * 100 + s.h + bpp));
        // Both snapshots must be taken between the fill and the run. This one holds whole rows, so
        // a write into the padding behind a row shows up too.
        const auto before = t.bytes();
        const auto fourth = t.fourthComponents();
        k.run(t.c);
        // The median copies whole pixels, the fourth component with the colour; the lens
        // preview's grid and rectangle are drawn, which paints the skipped component.
        if (std::string(k.name) != "median" && std::string(k.name) != "lens") {
          // For 8 and 16 bits both lists are empty and this holds trivially; it tests the 32- and
          // 64-bit contexts.
          EXPECT_EQ(t.fourthComponents(), fourth) << k.name;
        }
        if (std::find(k.depths.begin(), k.depths.end(), bpp) == k.depths.end()) {
          EXPECT_EQ(t.bytes(), before) << k.name << " changed a " << bpp << "-bit context";
        }
      }
  // No context, or no pixels, is no work.
  for (const Kernel& k : kernels) k.run(nullptr);
}

// Large pictures run in row bands on every core; the pixels must be those of one thread.
TEST(EffectKernels, SameResultOnOneThreadAndOnAllCores) {
  struct Kernel {
    const char* name;
    std::function<void(CGContextRef)> run;
  };
  // The noise takes a fixed seed here, so that both runs draw from the same starting point and a
  // difference can only come from the banding.
  const Kernel kernels[] = {
      {"temperature", [](CGContextRef c) { applyColorTemperatureToContext(c, 2500, 60); }},
      {"thermic", applyThermicToContext},
      {"gradient", applyGradientIntensityToContext},
      {"edges", applyEdgesToContext},
      {"median", [](CGContextRef c) { applyMedianToContext(nullptr, c, 2, false, 0, nullptr); }},
      {"noise", [](CGContextRef c) { addNoiseToContextWithSeed(c, 30, 77); }},
      {"lens", [](CGContextRef c) {
         applyLensCorrectionToContext(c, true, false, false, 30, -20, 10, 5, -5, nullptr, nullptr, nullptr, nullptr);
       }},
  };
  for (const std::size_t bpp : {32, 64}) {
    TestContext source(900, 700, bpp);
    source.fillRandom(31);
    for (const Kernel& k : kernels) {
      TestContext one(900, 700, bpp), all(900, 700, bpp);
      // One size serves both copies because the three contexts share width, height and depth, and
      // with them the row length.
      std::memcpy(one.data(), source.data(), source.bytes().size());
      std::memcpy(all.data(), source.data(), source.bytes().size());
      // The limit lives outside the test, so it has to go back to 0 before the second run; it also
      // stays at 0 for the tests that follow.
      rowBandThreadLimit = 1;
      k.run(one.c);
      rowBandThreadLimit = 0;
      k.run(all.c);
      // Comparing inside EXPECT_TRUE keeps the contents of two large buffers out of the failure
      // message.
      EXPECT_TRUE(one.bytes() == all.bytes()) << k.name << " " << bpp;
    }
  }
}

TEST(LensCorrection, GridAndRectangleAreDrawnOnlyWhenAsked) {
  // The white background does not count: its blue of 255 is not below 150.
  auto yellowish = [](const TestContext& t) {
    std::size_t n = 0;
    for (std::size_t y = 0; y < t.height(); ++y)
      for (std::size_t x = 0; x < t.width(); ++x) n += t.get(x, y, 0) > 200 && t.get(x, y, 1) > 200 && t.get(x, y, 2) < 150;
    return n;
  };
  // Yellow does not count as red, since its green is above 200 where this asks for less than 150.
  auto reddish = [](const TestContext& t) {
    std::size_t n = 0;
    for (std::size_t y = 0; y < t.height(); ++y)
      for (std::size_t x = 0; x < t.width(); ++x) n += t.get(x, y, 0) > 200 && t.get(x, y, 1) < 150 && t.get(x, y, 2) < 150;
    return n;
  };
  for (const bool draw : {false, true}) {
    TestContext t(120, 80, 32);
    for (std::size_t y = 0; y < 80; ++y)
      for (std::size_t x = 0; x < 120; ++x) t.setRGB(x, y, 255, 255, 255);
    applyLensCorrectionToContext(t.c, true, draw, draw, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // The count is turned into a yes or no and compared with the switch: with drawing off up to
    // 100 such pixels of the 9600 are tolerated, with it on there must be more.
    EXPECT_EQ(yellowish(t) > 100, draw);
    EXPECT_EQ(reddish(t) > 50, draw);
  }
}

}  // namespace
}  // namespace od
