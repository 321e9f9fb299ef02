/*
 * Checks the colour conversions against known hues and round trips, and the image kernels against
 * values worked out in the tests. Each kernel test fills a small bitmap context, runs the kernel
 * in place and compares the bytes, including the component that must stay untouched. The last test
 * recomputes every component of a random picture in both RGB depths.
 */
#include "Effects/ColorKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

// Owns a bitmap context for the length of a test and releases it at the end of the scope. It must
// not be copied, because both copies would release the same context.
struct Context {
  explicit Context(std::size_t w, std::size_t h, std::size_t bpp, ODQColorModel model)
      : c(ODQCreateBitmapContextForColorModel(w, h, bpp, model, false)) {}
  ~Context() { CGContextRelease(c); }
  UInt8* bytes() { return static_cast<UInt8*>(CGBitmapContextGetData(c)); }
  // Counts whole rows as stored, so any padding at the end of a row is included.
  std::size_t size() { return CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c); }
  CGContextRef c;
};

TEST(ColorKernels, FixedPointHSV) {
  struct Case {
    std::int32_t r, g, b, h, s, v;
  } cases[] = {
      {65535, 0, 0, 65535, 65535, 65535},  // pure red: 65535, not 0
      {1000, 1000, 1000, 0, 0, 1000},      // grey: no hue, no saturation
      {0, 0, 0, 0, 0, 0},
      {0, 65535, 0, 21845, 65535, 65535},
      {0, 0, 65535, 43690, 65535, 65535},
  };
  for (const Case& c : cases) {
    // -1 lies outside every valid result, so an output the function failed to write would show up.
    std::int32_t h = -1, s = -1, v = -1;
    rgb16ToHSV16(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(s, c.s) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(v, c.v) << c.r << "," << c.g << "," << c.b;
  }
  // Back and forth stays within 1 % (the conversion back works on 8-bit products).
  for (auto [r, g, b] : {std::array<int, 3>{60000, 20000, 3000}, {100, 40000, 39000}, {30000, 30001, 65000}}) {
    std::int32_t h, s, v, r2 = 0, g2 = 0, b2 = 0;
    rgb16ToHSV16(r, g, b, &h, &s, &v);
    hsv16ToRGB16(h, s, v, &r2, &g2, &b2);
    // 656 is about 1 % of 65535.
    EXPECT_NEAR(r2, r, 656);
    EXPECT_NEAR(g2, g, 656);
    EXPECT_NEAR(b2, b, 656);
  }
  std::int32_t r = 7, g = 7, b = 7;
  // 6 * 70000 is 420000, which falls in sector 6, past the last case. The value must not be 0
  // here, as that would give black before the sector is tested.
  hsv16ToRGB16(70000, 100, 100, &r, &g, &b);  // beyond the circle: untouched
  EXPECT_EQ(r + g + b, 21);
}

TEST(ColorKernels, DoubleHSV) {
  double h, s, v;
  // Black and grey reach the undefined hue by different paths: black has value 0, the other a
  // spread of 0.
  for (auto [r, g, b] : {std::array<double, 3>{0, 0, 0}, {0.5, 0.5, 0.5}}) {
    rgbToHSVDouble(r, g, b, &h, &s, &v);
    EXPECT_EQ(h, kUndefinedHue);
  }
  // Magenta covers the negative hue that wraps round to 300. The last case lies between primaries:
  // 2 + 1 - 0.5 = 2.5 sixths, or 150 degrees.
  struct Case {
    double r, g, b, h;
  } cases[] = {{1, 0, 0, 0}, {0, 1, 0, 120}, {0, 0, 1, 240}, {1, 0, 1, 300}, {0.2, 0.6, 0.4, 150}};
  for (const Case& c : cases) {
    rgbToHSVDouble(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_NEAR(h, c.h, 1e-9);
    double r, g, b;
    hsvToRGBDouble(h, s, v, &r, &g, &b);
    EXPECT_NEAR(r, c.r, 1e-9);
    EXPECT_NEAR(g, c.g, 1e-9);
    EXPECT_NEAR(b, c.b, 1e-9);
  }
}

TEST(ColorKernels, GreyBrightnessAndContrast) {
  Context gray(256, 1, 8, kODQModelGray);
  for (int i = 0; i < 256; ++i) gray.bytes()[i] = UInt8(i);
  applyBrightnessContrastToGrayContext8(gray.c, 0, 1.0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(gray.bytes()[i], i);
  // Brightness 255 lifts even level 0 to the top, so the whole ramp must clamp to 255.
  applyBrightnessContrastToGrayContext8(gray.c, 255, 1.0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(gray.bytes()[i], 255);

  Context deep(4, 1, 16, kODQModelGray);
  auto* p = reinterpret_cast<UInt16*>(deep.bytes());
  const UInt16 values[4] = {0, 1000, 32768, 65535};
  std::copy(values, values + 4, p);
  applyBrightnessContrastToGrayContext16(deep.c, 1, 1.0);  // one level is 256 here
  EXPECT_EQ(p[0], 256);
  EXPECT_EQ(p[1], 1256);
  // 65535 + 256 would wrap round in 16 bits, so this shows that the clamp comes before the cast.
  EXPECT_EQ(p[3], 65535);
}

TEST(ColorKernels, ColourAdjustmentKeepsAlphaAndFollowsItsRules) {
  // Six pixels of four bytes, with the alpha or skipped byte first. They are copied and compared
  // as one run of 24 bytes, which relies on rows of exactly 12 bytes.
  Context rgb(3, 2, 32, kODQModelRGB);
  const std::vector<UInt8> pixels = {11, 200, 100, 50, 22, 90, 90, 90, 33, 0, 255, 10,
                                     44, 1, 2, 3,    55, 250, 250, 0, 66, 128, 64, 32};
  std::copy(pixels.begin(), pixels.end(), rgb.bytes());
  applyColorAdjustToRGBContext8(rgb.c, ColorAdjustment{}, false, nullptr);
  EXPECT_EQ(std::vector<UInt8>(rgb.bytes(), rgb.bytes() + 24), pixels);  // nothing to do

  ColorAdjustment grey;
  grey.saturation = 0;  // every pixel its luminance (30 r + 59 g + 11 b) / 100
  applyColorAdjustToRGBContext8(rgb.c, grey, false, nullptr);
  for (std::size_t px = 0; px < 6; ++px) {
    const UInt8* in = &pixels[px * 4];
    const UInt8* out = rgb.bytes() + px * 4;
    // The same integer division as in the kernel: the first pixel gives (6000 + 5900 + 550) / 100
    // = 124.
    const int lum = (30 * in[1] + 59 * in[2] + 11 * in[3]) / 100;
    EXPECT_EQ(out[0], in[0]);  // the first byte untouched
    EXPECT_EQ(out[1], lum);
    EXPECT_EQ(out[2], lum);
    EXPECT_EQ(out[3], lum);
  }
  // A common hue shift leaves grey pixels grey.
  ColorAdjustment turn;
  // Equal shifts take the whole-pixel road. Grey has saturation 0, so every sector of the
  // conversion back yields the value itself.
  turn.hueShift[0] = turn.hueShift[1] = turn.hueShift[2] = 85;
  const std::vector<UInt8> before(rgb.bytes(), rgb.bytes() + 24);
  applyColorAdjustToRGBContext8(rgb.c, turn, false, nullptr);
  EXPECT_EQ(std::vector<UInt8>(rgb.bytes(), rgb.bytes() + 24), before);

  // A third of a turn on red alone moves pure red to green; unequal shifts add up.
  Context red(1, 1, 64, kODQModelRGB);
  auto* r16 = reinterpret_cast<UInt16*>(red.bytes());
  r16[0] = 65535;
  r16[1] = r16[2] = 0;
  r16[3] = 4321;
  ColorAdjustment third;
  third.hueShift[0] = 85;  // 85 x 256 of 65536: about 120 degrees
  // The shifts 85, 0 and 1 are unequal, so each primary is turned alone. Green and blue are 0 here
  // and add nothing to the sum.
  third.hueShift[2] = 1;
  applyColorAdjustToRGBContext16(red.c, third, false, nullptr);
  // Hue 65535 turned by 21760 lands on 21759, just short of green, and the conversion back leaves
  // 702 in red. Hence a bound and not an exact 0.
  EXPECT_LT(r16[0], 2000);
  EXPECT_GT(r16[1], 60000);
  EXPECT_EQ(r16[3], 4321);
}

// Brightness and contrast alone (the dialogs' live preview): every component of a large
// random picture follows its channel's line, rounded and clamped, the first/last one kept.
TEST(ColorKernels, BrightnessAndContrastPerChannelFollowTheirLines) {
  ColorAdjustment a;
  // Each channel gets its own mix: red both settings, green brightness only, blue contrast only. A
  // table read for the wrong channel would therefore show.
  a.brightness[0] = 30, a.brightness[1] = -20;
  a.contrast[0] = 1.3, a.contrast[2] = 0.7;
  for (std::size_t bpp : {32u, 64u}) {
    SCOPED_TRACE(bpp);
    Context c(301, 67, bpp, kODQModelRGB);
    // A fixed seed gives the same picture in every run.
    std::srand(7);
    for (std::size_t i = 0; i < c.size(); ++i) c.bytes()[i] = UInt8(std::rand());
    const std::vector<UInt8> before(c.bytes(), c.bytes() + c.size());
    if (bpp == 32) applyColorAdjustToRGBContext8(c.c, a, false, nullptr);
    else applyColorAdjustToRGBContext16(c.c, a, false, nullptr);
    const double maximum = bpp == 32 ? 255 : 65535, level = bpp == 32 ? 1 : 65535.0 / 255.0;
    const auto sample = [&](const UInt8* p, std::size_t k) {
      // Builds the 16-bit value from its low byte first, which matches the kernel's host-order
      // access on a little-endian machine.
      return bpp == 32 ? int(p[k]) : int(p[2 * k] | p[2 * k + 1] << 8);
    };
    const std::size_t row = CGBitmapContextGetBytesPerRow(c.c), step = bpp / 8, red = bpp == 32 ? 1 : 0;
    // Mismatches are counted and checked once per depth, so a broken kernel gives one failure and
    // not tens of thousands.
    int wrong = 0;
    for (std::size_t y = 0; y < 67; ++y)
      for (std::size_t x = 0; x < 301; ++x) {
        const UInt8* in = before.data() + y * row + x * step;
        const UInt8* out = c.bytes() + y * row + x * step;
        for (std::size_t k = 0; k < 3; ++k) {
          // The kernel's line written out again: green level 10 with brightness -20 gives -117.5 +
          // 107.5 = -10, expected as 0.
          const double v = (sample(in, red + k) - maximum / 2) * a.contrast[k] + (a.brightness[k] + 127.5) * level;
          const int expected = v <= 0 ? 0 : v >= maximum ? int(maximum) : int(std::lround(v));
          wrong += sample(out, red + k) != expected;
        }
        wrong += sample(out, bpp == 32 ? 0 : 3) != sample(in, bpp == 32 ? 0 : 3);
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace od
