// Lens correction, fish eye, the auto-crop rectangle and the vignetting correction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <cstdint>
#include <limits>
#include <vector>

#include "Effects/EffectTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "Effects/LensKernels.h"

namespace od {
namespace {

using test::TestContext;

// The -7 is a value no kernel returns for these images, so a field still holding it shows that the
// call did not write the rectangle. The fields run left, top, right, bottom, whereas
// growAutoCropRectangle takes left, right, top, bottom.
struct Rect {
  std::int64_t left = -7, top = -7, right = -7, bottom = -7;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Covers every depth with and without interpolation. The width of 41 puts the centre at 20.5, and
// since halves are exact in a double, each pixel maps to precisely its own position and the bytes
// must match.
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

// Scale 100 gives a factor of 0.5, so only the middle half of each side is shown. It also passes
// null for all four rectangle addresses.
TEST(LensCorrection, ScaleHundredShowsTheMiddleEnlarged) {
  TestContext t(40, 20, 32), src(40, 20, 32);
  t.fillRandom(3);
  // The kernel works in place, so the original is kept in a second context to compare with.
  std::memcpy(src.data(), t.data(), t.bytes().size());
  applyLensCorrectionToContext(t.c, false, false, false, 0, 0, 100, 0, 0, nullptr, nullptr, nullptr, nullptr);
  for (std::size_t y = 0; y < 20; ++y)
    for (std::size_t x = 0; x < 40; ++x) {
      // The expected position repeats the mapping by hand: column 0 reads 20 - 10 = 10, and column
      // 39 reads 29.5, rounded down to 29.
      const auto sx = static_cast<std::size_t>(std::floor(20 + 0.5 * (static_cast<double>(x) - 20)));
      const auto sy = static_cast<std::size_t>(std::floor(10 + 0.5 * (static_cast<double>(y) - 10)));
      ASSERT_EQ(t.get(x, y, 1), src.get(sx, sy, 1)) << x << "," << y;
    }
}

// Amounts that are not numbers, infinite or huge must give white and not an integer cast of a
// meaningless position. Only corners are checked, because the pixel at the exact centre has
// distance 0 and still maps to itself when the amount is finite.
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

// Amount 0 makes the focal length 0 and every source radius 0. The centre of a 9x7 image is 4.5,
// 3.5, so each pixel reads column 4, row 3.
TEST(FishEye, AmountZeroTakesTheMiddleAndUnknownMethodChangesNothing) {
  for (const std::size_t bpp : {8, 32}) {
    TestContext t(9, 7, bpp), src(9, 7, bpp);
    t.fillRandom(6);
    std::memcpy(src.data(), t.data(), t.bytes().size());
    applyFishEyeToContext(t.c, 0, false, false, 0, 10, 0, 0, nullptr, nullptr, nullptr, nullptr);
    for (std::size_t y = 0; y < 7; ++y)
      for (std::size_t x = 0; x < 9; ++x) EXPECT_EQ(t.get(x, y, 0), src.get(4, 3, 0));

    // Filled from the same seed as the first context, so the untouched copy in src serves as the
    // expected image here too.
    TestContext u(9, 7, bpp);
    u.fillRandom(6);
    Rect r;
    // One number just below the valid range, one just above and one far off. Grid-free drawing of
    // the rectangle is switched on, so a stroke would show up as changed bytes.
    for (const int method : {-1, 4, 1000}) {
      applyFishEyeToContext(u.c, method, true, true, 5, 10, 0, 0, &r.left, &r.top, &r.right, &r.bottom);
      EXPECT_EQ(u.bytes(), src.bytes()) << method;
      // Still the starting values: a refused method must not write the rectangle either.
      EXPECT_EQ(r, Rect{});
    }
  }
}

// Checks the kernel against a separate numpy calculation of the same projections, which writes out
// both the expected pixels and the validity mask. The pixels are compared first, then the crop
// rectangle is grown from the numpy mask and compared with the one returned.
TEST(FishEye, EveryMethodMatchesItsProjectionWithAndWithoutInterpolation) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "Debian's python3-numpy");
  test::ScratchFolder folder;
  // The four projections, resampled per pixel in numpy: the expected pixels and the mask
  // of output pixels whose samples all lie inside the image.
  const char* script = R"(
import sys, numpy as np
a = sys.argv
path, out, maskPath = a[1], a[2], a[3]
w, h, bpp, rowBytes, method, interp = (int(v) for v in a[4:10])
amount, zoom, centreX, centreY = (float(v) for v in a[10:14])
wide = bpp in (16, 64)
white = 65535.0 if wide else 255.0
raw = np.fromfile(path, dtype=np.uint8).reshape(h, rowBytes)
if wide:
    px = raw[:, :w * bpp // 8].copy().view('<u2').reshape(h, w, -1)
else:
    px = raw[:, :w * bpp // 8].reshape(h, w, -1).copy()
chans = [0] if bpp in (8, 16) else ([1, 2, 3] if bpp == 32 else [0, 1, 2])
src = px.astype(np.float64)
cx, cy, z = w / 2.0, h / 2.0, zoom / 10.0
f = max(w, h) / 36.0 * amount
y, x = np.mgrid[0:h, 0:w].astype(np.float64)
u = (x - cx + centreX * w / 100.0) / z
v = (y - cy + centreY * h / 100.0) / z
r = np.sqrt(u * u + v * v)
safe = np.where(r > 0, r, 1.0)
ang = np.arctan(safe / f)
R = [2 * f * np.sin(ang / 2), f * ang, f * np.sin(ang), 2 * f * np.tan(ang / 2)][method]
sx = np.where(r > 0, cx + u * R / safe, cx)
sy = np.where(r > 0, cy + v * R / safe, cy)
x0 = np.floor(sx).astype(np.int64)
y0 = np.floor(sy).astype(np.int64)
def sample(xs, ys):
    inside = (xs >= 0) & (xs < w) & (ys >= 0) & (ys < h)
    vals = src[np.clip(ys, 0, h - 1), np.clip(xs, 0, w - 1)]
    return np.where(inside[:, :, None], vals, white), inside
res = px.copy()
if not interp:
    s, inside = sample(x0, y0)
    mask = inside
    val = s
else:
    fx = (sx - x0)[:, :, None]
    fy = (sy - y0)[:, :, None]
    s00, i00 = sample(x0, y0)
    s10, i10 = sample(x0 + 1, y0)
    s01, i01 = sample(x0, y0 + 1)
    s11, i11 = sample(x0 + 1, y0 + 1)
    mask = i00 & i10 & i01 & i11
    val = np.trunc((s11 * fx + s01 * (1 - fx)) * fy + (s10 * fx + s00 * (1 - fx)) * (1 - fy))
for c in chans:
    res[:, :, c] = val[:, :, c]
out8 = raw.copy()
out8[:, :w * bpp // 8] = res.view(np.uint8).reshape(h, -1)
out8.tofile(out)
np.where(mask, 255, 0).astype(np.uint8).tofile(maskPath)
)";
  struct Case {
    int method;
    bool interpolate;
    std::size_t bpp;
    double amount, zoom, centreX, centreY;
  };
  // Each method appears once with and once without interpolation, and so does each depth. The
  // amounts, zooms and centres vary so that a mixed-up parameter shows.
  const Case cases[] = {
      {0, false, 32, 1.5, 10, 0, 0},   {0, true, 8, 2.5, 13, 10, -5},   {1, false, 16, 1.2, 8, -20, 15},
      {1, true, 64, 3.0, 10, 0, 0},    {2, false, 8, 1.7, 12, 5, 5},    {2, true, 32, 2.2, 9, -10, 20},
      {3, false, 64, 0.9, 10, 30, 0},  {3, true, 16, 1.4, 11, 0, -25},
  };
  for (const Case& k : cases) {
    // Odd sides put the centre on half pixels, at 33.5 and 22.5.
    const std::size_t w = 67, h = 45;
    TestContext t(w, h, k.bpp);
    t.fillRandom(static_cast<std::uint32_t>(10 + k.method));
    // Has to be written before the call, which overwrites the context.
    ASSERT_TRUE(test::writeFileBytes(folder.file("in.raw"), t.bytes()));
    Rect r;
    applyFishEyeToContext(t.c, k.method, k.interpolate, false, k.amount, k.zoom, k.centreX, k.centreY, &r.left,
                          &r.top, &r.right, &r.bottom);
    // The order must match the indices the script reads from sys.argv. The six decimals of
    // std::to_string hold these case values in full.
    const std::string args = folder.file("in.raw") + " " + folder.file("out.raw") + " " + folder.file("mask.raw") +
                             " " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(k.bpp) + " " +
                             std::to_string(t.rowBytes()) + " " + std::to_string(k.method) + " " +
                             std::to_string(int(k.interpolate)) + " " + std::to_string(k.amount) + " " +
                             std::to_string(k.zoom) + " " + std::to_string(k.centreX) + " " + std::to_string(k.centreY);
    ASSERT_TRUE(test::runPython(folder.path(), script, args));
    const std::vector<std::uint8_t> expected = test::readFileBytes(folder.file("out.raw"));
    std::vector<std::uint8_t> mask = test::readFileBytes(folder.file("mask.raw"));
    // The script starts from a copy of the raw rows, padding included, so its output is as long as
    // the context's buffer.
    ASSERT_EQ(expected.size(), t.bytes().size());
    ASSERT_EQ(mask.size(), w * h);
    // Values may differ by one where a product lands on an integer in one and not the
    // other; anything more is a different mapping.
    const std::vector<std::uint8_t> actual = t.bytes();
    // Loading the expected bytes into a context of the same shape lets both sides be read through
    // the same accessor at any depth.
    TestContext e(w, h, k.bpp);
    std::memcpy(e.data(), expected.data(), expected.size());
    int worst = 0;
    std::size_t differing = 0;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        for (int c = 0; c < static_cast<int>(t.components()); ++c) {
          const int d = std::abs(t.get(x, y, c) - e.get(x, y, c));
          worst = std::max(worst, d);
          differing += d != 0;
        }
    // Without interpolation whole samples are copied, so no difference is allowed; with it,
    // truncation may tip a value by one.
    EXPECT_LE(worst, k.interpolate ? 1 : 0) << "method " << k.method << " bpp " << k.bpp;
    // The limit is 67 * 45 / 100 = 30 differing samples, counted per component, so a result that
    // is off by one everywhere still fails.
    EXPECT_LE(differing, w * h / 100) << "method " << k.method << " bpp " << k.bpp;
    // The rectangle is the one grown over the oracle's mask from the middle.
    Rect grown{std::int64_t(w / 2), std::int64_t(h / 2), std::int64_t(w / 2), std::int64_t(h / 2)};
    // Starts from the middle pixel just as the kernel does; another start could end in another
    // rectangle.
    growAutoCropRectangle(mask.data(), std::int64_t(w), std::int64_t(h), &grown.left, &grown.right, &grown.top,
                          &grown.bottom);
    EXPECT_EQ(r, grown) << "method " << k.method << ": " << r.left << " " << r.top << " " << r.right << " "
                        << r.bottom;
  }
}

// Runs the growth on masks made by hand, first fully valid ones and then one with a blocked side.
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
  // Columns 30 to 39 are invalid over the full height.
  for (int y = 0; y < 20; ++y)
    for (int x = 30; x < 40; ++x) mask[static_cast<std::size_t>(y * 40 + x)] = 0;
  Rect r{20, 10, 20, 10};
  growAutoCropRectangle(mask.data(), 40, 20, &r.left, &r.right, &r.top, &r.bottom);
  // Column 29 is the last valid one. The right side stays there while the other three sides go on
  // growing, until the top reaches 1.
  EXPECT_EQ(r.right, 29);
}

// First a reference of one value, which must leave every depth untouched, then the same reference
// with a single darker pixel.
TEST(Vignetting, UniformReferenceChangesNothingAndDarkReferenceBrightens) {
  TestContext reference(4, 4, 8);
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 4; ++x) reference.set(x, y, 0, 90);
  // Random contents, so a needless conversion to HSL and back would be likely to show as changed
  // bytes.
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
  // The maximum is now 90 and the minimum 40, so the darkest cell has a gain of 50 / 50 + 1 = 2
  // and the others a gain of 1.
  applyVignettingCorrectionWithReference(t.c, reference.c);
  // Each reference pixel covers 2x2 image pixels. Pixels 0,0 and 1,1 fall in the dark cell and
  // double to 200, while 2,0 belongs to the next cell and stays at 100.
  EXPECT_EQ(t.get(0, 0, 0), 200);
  EXPECT_EQ(t.get(1, 1, 0), 200);
  EXPECT_EQ(t.get(2, 0, 0), 100);
}

}  // namespace
}  // namespace od
