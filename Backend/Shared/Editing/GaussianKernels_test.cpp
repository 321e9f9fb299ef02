/*
 * Checks the kernel's shape, the row blur and the in-place filter, mostly through results that
 * follow from the arithmetic, with scipy as an outside reference for the blur. The tests of the
 * in-place filter mostly fill a TestContext, copy its bytes, run the filter and compare the bytes
 * afterwards. Several repeat this at 32 and 64 bits per pixel. For progress and cancelling, a
 * Reports record travels through ProgressReporter to recordProgress, which logs the codes and
 * raises the cancel flag.
 */
#include "Backend/Shared/Editing/GaussianKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "Effects/EffectTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::TestContext;

TEST(GaussianKernels, BuildsANormalisedSymmetricKernel) {
  struct Case {
    double radius;
    std::size_t taps;
  };
  // Radius 2.6 gives sigma 3.6, and ceil(7.2 - 0.5) = 7 taps on either side of the centre make 15.
  // The sign of a radius is dropped: -0.4 gives sigma 1.4 and 2 x 3 + 1 = 7 taps.
  for (const Case k : {Case{0.0, 5}, Case{-0.4, 7}, Case{1.0, 9}, Case{2.6, 15}, Case{100.0, 405}}) {
    SCOPED_TRACE(k.radius);
    const std::vector<double> kernel = makeGaussianKernel(k.radius);
    ASSERT_EQ(kernel.size(), k.taps);
    EXPECT_NEAR(std::accumulate(kernel.begin(), kernel.end(), 0.0), 1.0, 1e-12);
    // Mirrored weights must be equal to the last bit, not merely close.
    for (std::size_t i = 0; i < kernel.size(); ++i) EXPECT_EQ(kernel[i], kernel[kernel.size() - 1 - i]);
    for (std::size_t i = kernel.size() / 2 + 1; i < kernel.size(); ++i) EXPECT_LT(kernel[i], kernel[i - 1]);
  }
  EXPECT_TRUE(makeGaussianKernel(std::nan("")).empty());
  // Sigma near 1e12 would ask for about 4e12 taps, so the size has to be refused before any
  // allocation.
  EXPECT_TRUE(makeGaussianKernel(1e12).empty());
}

TEST(GaussianKernels, LeavesFlatPicturesUnchanged) {
  // Narrower than the kernel too: the weights are renormalised over the columns there are.
  for (std::size_t bpp : {32u, 64u}) {
    // Radius 3 means sigma 4 and 17 taps, so widths 1 and 3 never hold a whole kernel while 40
    // does.
    for (std::size_t width : {1u, 3u, 40u}) {
      for (int localContrast : {0, 1}) {
        SCOPED_TRACE(std::to_string(bpp) + " bits, width " + std::to_string(width));
        TestContext c(width, 5, bpp);
        for (std::size_t y = 0; y < 5; ++y)
          for (std::size_t x = 0; x < width; ++x)
            for (int k = 0; k < 4; ++k) c.set(x, y, k, bpp == 32 ? 173 : 44444);
        const auto before = c.bytes();
        applyUnsharpMaskToContext(c.c, width, 5, int(bpp / 8), 0, nullptr, 3.0, 2.0, localContrast);
        EXPECT_EQ(c.bytes(), before);
      }
    }
  }
}

TEST(GaussianKernels, BlursRowsLikeScipy) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("scipy"), "Debian's python3-scipy");
  const std::size_t width = 160, height = 4;
  const double radius = 1.5;
  TestContext c(width, height, 32);
  // Samples stay between 27 and 235, so nothing clips. The wave's frequency depends on the
  // component and its phase on the row, so mixing up either shows in the comparison.
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x)
      for (int k = 0; k < 4; ++k)
        c.set(x, y, k, int(127 + 100 * std::sin(0.03 * double(x) * (k + 1) + double(y)) + (x * 7 + k) % 9));
  std::vector<std::uint8_t> blurred(width * 4 * height);
  ASSERT_TRUE(blurRowsWithGaussian(c.data(), c.rowBytes(), blurred.data(), width * 4, width, height, 4,
                                   makeGaussianKernel(radius)));

  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.raw"), c.bytes()));
  // Sigma is radius + 1 = 2.5, as in the kernel. Adding 0.5 before floor rounds to nearest, where
  // the cast to uint8 alone would truncate. The reshape fails unless the input holds exactly 4 x
  // 160 x 4 = 2560 bytes.
  const std::string script =
      "import sys, numpy\n"
      "from scipy.ndimage import gaussian_filter1d\n"
      "a = numpy.fromfile(sys.argv[1], dtype=numpy.uint8).reshape(" + std::to_string(height) + ", " +
      std::to_string(width) + ", 4).astype(numpy.float64)\n"
      "b = gaussian_filter1d(a, sigma=" + std::to_string(radius + 1) + ", axis=1, mode='nearest')\n"
      "numpy.clip(numpy.floor(b + 0.5), 0, 255).astype(numpy.uint8).tofile(sys.argv[2])\n";
  ASSERT_TRUE(test::runPython(folder.path(), script, folder.file("in.raw") + " " + folder.file("out.raw")));
  const std::vector<std::uint8_t> expected = test::readFileBytes(folder.file("out.raw"));
  ASSERT_EQ(expected.size(), blurred.size());
  // The kernel stops at two sigmas and renormalises near the ends, where scipy repeats
  // the edge pixel: the columns whose neighbourhood lies inside the row are compared.
  const std::size_t reach = makeGaussianKernel(radius).size() / 2;
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = reach; x < width - reach; ++x)
      for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t i = (y * width + x) * 4 + k;
        ASSERT_NEAR(blurred[i], expected[i], 2) << x << "," << y << " component " << k;
      }
}

TEST(GaussianKernels, SharpensVerticalEdgesAlongRowsOnly) {
  for (std::size_t bpp : {32u, 64u}) {
    SCOPED_TRACE(bpp);
    // A factor of 257 carries an 8-bit level to 16 bits exactly, since 255 x 257 = 65535.
    const int dark = bpp == 32 ? 60 : 60 * 257, light = bpp == 32 ? 180 : 180 * 257;
    TestContext vertical(20, 4, bpp), horizontal(20, 4, bpp);
    for (std::size_t y = 0; y < 4; ++y)
      for (std::size_t x = 0; x < 20; ++x) {
        vertical.setRGB(x, y, x < 10 ? dark : light, x < 10 ? dark : light, x < 10 ? dark : light);
        horizontal.setRGB(x, y, y < 2 ? dark : light, y < 2 ? dark : light, y < 2 ? dark : light);
      }
    const auto flatRows = horizontal.bytes();
    // Radius 1 reaches 4 columns, so the edge between columns 9 and 10 can alter only columns 6 to
    // 13.
    applyUnsharpMaskToContext(vertical.c, 20, 4, int(bpp / 8), 0, nullptr, 1.0, 1.0, 0);
    applyUnsharpMaskToContext(horizontal.c, 20, 4, int(bpp / 8), 0, nullptr, 1.0, 1.0, 0);
    // Each row of this picture is flat, so any change here would mean that the blur mixes rows.
    EXPECT_EQ(horizontal.bytes(), flatRows);
    EXPECT_LT(vertical.get(9, 1, 0), dark);   // the dark side darkened at the edge
    EXPECT_GT(vertical.get(10, 1, 0), light); // the light side lightened
    EXPECT_EQ(vertical.get(0, 1, 0), dark);   // far from the edge: unchanged
  }
}

TEST(GaussianKernels, ThresholdKeepsSmallDifferencesAndLocalContrastOneIsIdentity) {
  for (std::size_t bpp : {32u, 64u}) {
    SCOPED_TRACE(bpp);
    TestContext noisy(50, 6, bpp);
    noisy.fillRandom(5);
    const auto before = noisy.bytes();
    // With amount 1, trunc(v x 1) is v, and ((max - d) v + d v) / max gives v back whatever the
    // blur is.
    applyUnsharpMaskToContext(noisy.c, 50, 6, int(bpp / 8), 0, nullptr, 2.0, 1.0, 1);
    EXPECT_EQ(noisy.bytes(), before);

    // Differences below 128 are kept as they are under threshold 255.
    TestContext gentle(50, 6, bpp);
    const int scale = bpp == 32 ? 1 : 257;
    // Levels run from 100 to 159, so |2 (v - blur)| is at most 118 and stays under the threshold
    // of 255.
    for (std::size_t y = 0; y < 6; ++y)
      for (std::size_t x = 0; x < 50; ++x)
        for (int k = 0; k < 4; ++k) gentle.set(x, y, k, (100 + int((x * 37 + y * 11 + k) % 60)) * scale);
    const auto gentleBefore = gentle.bytes();
    applyUnsharpMaskToContext(gentle.c, 50, 6, int(bpp / 8), 255, nullptr, 2.0, 3.0, 0);
    EXPECT_EQ(gentle.bytes(), gentleBefore);
    // The same call with threshold 0 does change the picture, which shows that the threshold held
    // it back above.
    applyUnsharpMaskToContext(gentle.c, 50, 6, int(bpp / 8), 0, nullptr, 2.0, 3.0, 0);
    EXPECT_NE(gentle.bytes(), gentleBefore);
  }
}

struct Reports {
  std::vector<int> values;
  int cancelAt = -1;  // cancel on this report, -1 never
};
void recordProgress(SInt16 code, void* context, const std::string*, UInt8* cancel) {
  auto* r = static_cast<Reports*>(context);
  // Logged before the cancel test, so size() - 1 is the index of this report: with cancelAt 1, the
  // second call sees 2 - 1 = 1 and cancels.
  r->values.push_back(code);
  *cancel = int(r->values.size()) - 1 == r->cancelAt ? 1 : 0;
}

TEST(GaussianKernels, ReportsProgressAndHonoursCancel) {
  for (int cancelAt : {-1, 0, 1}) {
    SCOPED_TRACE(cancelAt);
    TestContext c(64, 2500, 32);
    c.fillRandom(8);
    const auto before = c.bytes();
    Reports reports{{}, cancelAt};
    // The reporter keeps only a pointer to reports, which must therefore outlive the filter call.
    ProgressReporter reporter{recordProgress, &reports};
    applyUnsharpMaskToContext(c.c, 64, 2500, 4, 0, &reporter, 1.0, 1.5, 0);
    ASSERT_FALSE(reports.values.empty());
    // Equal neighbours pass: progress may repeat a value but not fall back.
    EXPECT_TRUE(std::is_sorted(reports.values.begin(), reports.values.end()));
    if (cancelAt < 0) {
      EXPECT_NE(c.bytes(), before);
      EXPECT_GE(reports.values.back(), 90);
      EXPECT_LE(reports.values.back(), 100);
    } else {
      EXPECT_EQ(c.bytes(), before);  // stopped while blurring: nothing written
      // No report may follow the one that cancelled. The case cancelAt 1 also needs the blur to
      // report at least twice.
      EXPECT_EQ(reports.values.size(), std::size_t(cancelAt) + 1);
    }
  }
}

TEST(GaussianKernels, RefusesSizesTheContextDoesNotHave) {
  TestContext c(8, 8, 32);
  c.fillRandom(4);
  const auto before = c.bytes();
  applyUnsharpMaskToContext(c.c, 9, 8, 4, 0, nullptr, 1.0, 1.0, 0);   // wider than the context
  applyUnsharpMaskToContext(c.c, 8, 9, 4, 0, nullptr, 1.0, 1.0, 0);   // taller
  applyUnsharpMaskToContext(c.c, 8, 8, 8, 0, nullptr, 1.0, 1.0, 0);   // another pixel size
  applyUnsharpMaskToContext(c.c, 8, 8, 4, 0, nullptr, std::nan(""), 1.0, 0);
  applyUnsharpMaskToContext(c.c, 8, 8, 4, 0, nullptr, 1.0, INFINITY, 0);
  applyUnsharpMaskToContext(nullptr, 8, 8, 4, 0, nullptr, 1.0, 1.0, 0);
  // One comparison covers all the calls above, so a failure does not tell which of them wrote.
  EXPECT_EQ(c.bytes(), before);
}

}  // namespace
}  // namespace od
