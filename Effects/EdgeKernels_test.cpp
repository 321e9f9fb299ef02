// Gradient intensity, box blur, edges and average: worked examples, and the gradient and
// the blur against scipy.ndimage (prewitt, uniform_filter, mode nearest) within one step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include "Effects/EdgeKernels.h"
#include "Effects/EffectTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::TestContext;

// With black left of x = 4, the column sums differ by 3 x 255 = 765 at x = 3 and x = 4, clamped to
// 255. Elsewhere both neighbours are equal, also at the borders, where the missing column repeats
// the outermost one.
TEST(GradientIntensity, StepGivesFullValueOnBothSidesOnly) {
  TestContext t(8, 5, 8);
  for (std::size_t y = 0; y < 5; ++y)
    for (std::size_t x = 0; x < 8; ++x) t.set(x, y, 0, x < 4 ? 0 : 255);
  applyGradientIntensityToContext(t.c);
  for (std::size_t y = 0; y < 5; ++y)
    for (std::size_t x = 0; x < 8; ++x) EXPECT_EQ(t.get(x, y, 0), x == 3 || x == 4 ? 255 : 0) << x << "," << y;
}

// The magnitude is the exact root of the integer sums: a step of 11 gives 33 beside it
// (through fractions in doubles it came out as 32), at every depth and component.
TEST(GradientIntensity, StepsGiveTheExactRoot) {
  for (const std::size_t bpp : {8, 16, 32, 64})
    for (const int step : {11, 19, 77, 100}) {
      TestContext t(6, 3, bpp);
      // Red rises by the step, green falls by it and blue rises by twice as much: squaring drops
      // the sign, so a step of 19 gives 57, 57 and 114.
      for (std::size_t y = 0; y < 3; ++y)
        for (std::size_t x = 0; x < 6; ++x) t.setRGB(x, y, x < 3 ? 0 : step, x < 3 ? step : 0, x < 3 ? 0 : 2 * step);
      applyGradientIntensityToContext(t.c);
      // The clamp matters for the larger steps at 8 bits per sample: 100 would give 300 and 600,
      // and both become 255, while 16-bit samples keep them.
      const int top = t.wide() ? 65535 : 255, beside = std::min(3 * step, top), twice = std::min(6 * step, top);
      for (std::size_t x = 0; x < 6; ++x) {
        const bool edge = x == 2 || x == 3;
        EXPECT_EQ(t.get(x, 1, 0), edge ? beside : 0) << bpp << " " << step << " " << x;
        if (t.components() == 3) {
          EXPECT_EQ(t.get(x, 1, 1), edge ? beside : 0) << bpp << " " << step << " " << x;
          EXPECT_EQ(t.get(x, 1, 2), edge ? twice : 0) << bpp << " " << step << " " << x;
        }
      }
    }
}

// A flat image has no gradient even at its borders, since neighbourhoods repeat the edge pixels;
// padding with zeros would show a frame here. The blurred gradient is then 0 as well, which edges
// turns to white.
TEST(NeighbourhoodEffects, UniformImages) {
  for (const std::size_t bpp : {8, 16, 32, 64}) {
    const int v = bpp == 16 || bpp == 64 ? 40000 : 150;
    auto uniform = [&](TestContext& t) {
      for (std::size_t y = 0; y < t.height(); ++y)
        for (std::size_t x = 0; x < t.width(); ++x) t.setRGB(x, y, v, v, v);
    };
    // Each effect works in place, so each gets an image of its own.
    TestContext g(6, 4, bpp), e(6, 4, bpp), a(6, 4, bpp);
    uniform(g), uniform(e), uniform(a);
    const auto before = a.bytes();
    applyGradientIntensityToContext(g.c);
    applyEdgesToContext(e.c);
    fillContextWithAverageColor(a.c);
    // The mean of equal values is that value, and comparing the whole buffer also shows that the
    // fourth sample of each pixel is left alone.
    EXPECT_EQ(a.bytes(), before) << bpp;
    for (std::size_t y = 0; y < 4; ++y)
      for (std::size_t x = 0; x < 6; ++x) {
        EXPECT_EQ(g.get(x, y, 0), 0) << bpp;
        // Edges whitens 8-bit grey and 32-bit only; the deeper kinds are left alone.
        EXPECT_EQ(e.get(x, y, 0), bpp == 8 || bpp == 32 ? 255 : v) << bpp;
      }
  }
}

TEST(Average, TwoPixelsAndFourthComponent) {
  TestContext g(2, 1, 8);
  g.set(0, 0, 0, 0);
  g.set(1, 0, 0, 255);
  fillContextWithAverageColor(g.c);
  // 255 / 2 is 127 in integers; rounding to nearest would give 128.
  EXPECT_EQ(g.get(0, 0, 0), 127);
  EXPECT_EQ(g.get(1, 0, 0), 127);

  TestContext c(3, 1, 64);
  c.fillRandom(5);
  const auto fourth = c.fourthComponents();
  // Taken before the call, which overwrites the three values it adds up.
  const long long sum = c.get(0, 0, 1) + c.get(1, 0, 1) + c.get(2, 0, 1);
  fillContextWithAverageColor(c.c);
  EXPECT_EQ(c.get(2, 0, 1), sum / 3);
  EXPECT_EQ(c.fourthComponents(), fourth);
}

TEST(Edges, KeepsColourOnEdgesAndWhitensFlatAreas) {
  TestContext t(40, 20, 32);
  for (std::size_t y = 0; y < 20; ++y)
    for (std::size_t x = 0; x < 40; ++x) t.setRGB(x, y, x < 20 ? 10 : 200, x < 20 ? 10 : 200, x < 20 ? 10 : 200);
  applyEdgesToContext(t.c);
  EXPECT_EQ(t.get(2, 10, 0), 255);
  EXPECT_EQ(t.get(37, 10, 1), 255);
  // The gradient is 255 in columns 19 and 20 (3 x 190, clamped). The blur reaches two pixels, so
  // at x = 16 it covers columns 14 to 18 and gives 0, which is whitened.
  EXPECT_EQ(t.get(16, 10, 0), 255);
  // Here the blur covers columns 15 to 19: one column of 255 in five gives 51 per component, 153
  // in sum and above the limit of 119. The pixel keeps its own colour, not the gradient's, because
  // the gradient is made in a copy.
  EXPECT_EQ(t.get(17, 10, 0), 10);
  EXPECT_EQ(t.get(19, 10, 0), 10);
  EXPECT_EQ(t.get(20, 10, 0), 200);
}

// Every pixel of a random image of each depth against scipy; the kernels truncate where
// scipy keeps fractions, so one step of difference is allowed.
TEST(NeighbourhoodEffects, GradientAndBlurMatchScipy) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("scipy"), "Debian's python3-scipy");
  test::ScratchFolder folder;
  // Reads the samples as little-endian rows without padding and leaves out the skipped one: the
  // first of four at 32 bits, the last at 64. Mode nearest matches the kernels' clamped
  // neighbourhoods. The results are written as doubles, interleaved by component.
  const char* script = R"(
import sys, numpy as np
from scipy import ndimage
path, out, w, h, bpp, kind = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
m = 65535.0 if bpp in (16, 64) else 255.0
raw = np.fromfile(path, dtype='<u2' if bpp in (16, 64) else 'u1')
if bpp in (8, 16):
    planes = [raw.reshape(h, w).astype(np.float64)]
else:
    px = raw.reshape(h, w, 4)
    planes = [px[:, :, c].astype(np.float64) for c in ((1, 2, 3) if bpp == 32 else (0, 1, 2))]
res = []
for p in planes:
    if kind == 'gradient':
        f = p / m
        gx = ndimage.prewitt(f, axis=1, mode='nearest')
        gy = ndimage.prewitt(f, axis=0, mode='nearest')
        res.append(np.clip(np.sqrt(gx * gx + gy * gy) * m, 0, m))
    else:
        res.append(ndimage.uniform_filter(p, size=5, mode='nearest'))
np.stack(res, axis=-1).astype(np.float64).tofile(out)
)";
  struct Case {
    std::size_t bpp;
    const char* kind;
  };
  // The blur is compared at 8 and 32 bits only, as it leaves other depths unchanged.
  const Case cases[] = {{8, "gradient"}, {16, "gradient"}, {32, "gradient"}, {64, "gradient"}, {8, "blur"},
                        {32, "blur"}};
  for (const Case& k : cases) {
    // Big enough for the row bands to run on several threads.
    const std::size_t w = 1200, h = 1100;
    TestContext t(w, h, k.bpp);
    t.fillRandom(21);
    // Smooth areas as well as noise, so that the values span the range.
    for (std::size_t y = 0; y < h / 2; ++y)
      for (std::size_t x = 0; x < w; ++x)
        for (int c = 0; c < static_cast<int>(t.components()); ++c)
          t.set(x, y, c, static_cast<int>((x * 7 + y * 3 + c * 50) % (t.wide() ? 65536 : 256)));
    // The input must be written before the kernel runs, since the kernel overwrites the context's
    // pixels.
    ASSERT_TRUE(test::writeFileBytes(folder.file("in.raw"), t.bytes()));
    ASSERT_TRUE(test::runPython(folder.path(), script,
                                folder.file("in.raw") + " " + folder.file("out.raw") + " " + std::to_string(w) + " " +
                                    std::to_string(h) + " " + std::to_string(k.bpp) + " " + k.kind));
    const auto fourth = t.fourthComponents();
    if (std::string(k.kind) == "gradient")
      computeGradientMagnitude(t.data(), t.rowBytes(), w, h, k.bpp);
    else
      boxBlur5x5(t.data(), t.rowBytes(), w, h, k.bpp);
    const auto expectedBytes = test::readFileBytes(folder.file("out.raw"));
    // Guards the indexing below: a short result would be read past its end.
    ASSERT_EQ(expectedBytes.size(), w * h * t.components() * sizeof(double));
    const auto* expected = reinterpret_cast<const double*>(expectedBytes.data());
    std::size_t off = 0;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        for (int c = 0; c < static_cast<int>(t.components()); ++c) {
          const double want = expected[(y * w + x) * t.components() + c];
          // Truncation alone stays below one step; the 1e-9 absorbs rounding in the doubles. Every
          // mismatch raises the count, but just the first four are printed.
          if (std::abs(t.get(x, y, c) - want) > 1.0 + 1e-9 && ++off < 5)
            ADD_FAILURE() << k.kind << " " << k.bpp << " at " << x << "," << y << ": " << t.get(x, y, c) << " vs "
                          << want;
        }
    EXPECT_EQ(off, 0u) << k.kind << " " << k.bpp;
    EXPECT_EQ(t.fourthComponents(), fourth);
  }
}

}  // namespace
}  // namespace od
