// The colour effects and the colour temperature: the worked examples, and the HSL
// effects against Python's colorsys on random pixels of both depths.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <functional>
#include <string>

#include "Effects/ColorEffectKernels.h"
#include "Effects/EffectTestSupport.h"
#include "Effects/HSLConversions.h"
#include "Effects/TemperatureKernels.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::TestContext;

// Stored component values at either depth, up to 255 or 65535. The defaulted comparison lets
// EXPECT_EQ compare whole pixels.
struct RGB {
  int r, g, b;
  friend bool operator==(const RGB&, const RGB&) = default;
};

// Runs the kernel on a fresh 1 x 1 context of the given depth and returns the resulting colour.
// Every call also checks that component 3 survives, so each worked example covers that rule too.
RGB runOnOnePixel(std::size_t bpp, RGB in, const std::function<void(CGContextRef)>& kernel) {
  TestContext t(1, 1, bpp);
  t.setRGB(0, 0, in.r, in.g, in.b);
  // The marker depends on the depth because 0x1234 does not fit in an 8-bit component.
  t.set(0, 0, 3, bpp == 64 ? 0x1234 : 0x5A);
  kernel(t.c);
  EXPECT_EQ(t.get(0, 0, 3), bpp == 64 ? 0x1234 : 0x5A) << "the fourth component is never touched";
  return {t.get(0, 0, 0), t.get(0, 0, 1), t.get(0, 0, 2)};
}

// Builds an expected pixel with the same hslToRGB and the same truncation as the kernels. The
// thermic cases therefore test the choice of hue, saturation and lightness, not the conversion
// itself, which the comparison with colorsys covers.
RGB hslPixel(double h, double s, double l, int maximum) {
  double r, g, b;
  hslToRGB(h, s, l, &r, &g, &b);
  return {static_cast<int>(r * maximum), static_cast<int>(g * maximum), static_cast<int>(b * maximum)};
}

TEST(ColorEffects, WorkedExamples) {
  struct Case {
    const char* name;
    std::function<void(CGContextRef)> kernel;
    RGB in, out;
  };
  // The thermic cases follow m: black has m = 0, hence hue 1.0 and lightness 0.35; white has m =
  // 360, hence hue 0. The grey sums to 382 of 765, so m is about 179.8 and the hue about 0.5007.
  const Case cases[] = {
      {"atmosphere of red", applyAtmosphereToContext, {255, 0, 0}, {0, 127, 127}},
      {"atmosphere of white", applyAtmosphereToContext, {255, 255, 255}, {255, 255, 255}},
      {"freeze of black", applyFreezeToContext, {0, 0, 0}, {0, 0, 0}},
      {"freeze of red (382, 573, 1432 limited)", applyFreezeToContext, {255, 0, 0}, {255, 255, 255}},
      {"thermic of black", applyThermicToContext, {0, 0, 0}, hslPixel(1.0, 0.75, 0.35, 255)},
      {"thermic of white", applyThermicToContext, {255, 255, 255}, hslPixel(0.0, 0.75, 0.5, 255)},
      {"thermic of mid grey is cyan", applyThermicToContext, {
          127, 128, 127}, hslPixel((360.0 - (382.0 / 765.0) * 360.0) / 360.0, 0.75, 0.5, 255)},
      {"shift left", [](CGContextRef c) { shiftColorChannels(c, 0); }, {10, 20, 30}, {20, 30, 10}},
      {"shift right", [](CGContextRef c) { shiftColorChannels(c, 1); }, {10, 20, 30}, {30, 10, 20}},
      {"invert hue keeps grey", [](CGContextRef c) { invertHueOrLuminance(c, 0); }, {90, 90, 90}, {90, 90, 90}},
  };
  for (const Case& c : cases) EXPECT_EQ(runOnOnePixel(32, c.in, c.kernel), c.out) << c.name;
  // The 64-bit variant of the same examples, on 16-bit values.
  EXPECT_EQ(runOnOnePixel(64, {65535, 0, 0}, applyAtmosphereToContext), (RGB{0, 32767, 32767}));
  // Before limiting, the three channels are 98302, 147453 and 368632, so the intermediate values
  // already pass the 16-bit range.
  EXPECT_EQ(runOnOnePixel(64, {65535, 0, 0}, applyFreezeToContext), (RGB{65535, 65535, 65535}));
}

// Reads the hue back from the stored result instead of comparing channels. The components sum to
// 98303 of 196605, so m is just above 180 and the hue just under 0.5; the tolerance of 1e-3 leaves
// room for truncation to 16 bits.
TEST(ColorEffects, ThermicMidGreyIsCyan) {
  double h, s, l;
  const RGB out = runOnOnePixel(64, {32767, 32768, 32768}, applyThermicToContext);
  rgbToHSL(out.r / 65535.0, out.g / 65535.0, out.b / 65535.0, &h, &s, &l);
  EXPECT_NEAR(h, 0.5, 1e-3);
  EXPECT_NEAR(l, 0.5, 1e-3);
}

// The two shifts only permute channels, so they must restore the bytes exactly. Inverting the
// lightness passes through truncation twice and may lose a little each time, hence a tolerance of
// 2 per component.
TEST(ColorEffects, ShiftLeftThenRightAndInvertLuminanceTwiceRestore) {
  for (const std::size_t bpp : {32, 64}) {
    TestContext t(37, 11, bpp);
    t.fillRandom(7);
    const auto before = t.bytes();
    shiftColorChannels(t.c, 0);
    // Without this check, a shift that did nothing in either direction would pass the comparison
    // below.
    EXPECT_NE(t.bytes(), before);
    shiftColorChannels(t.c, 1);
    EXPECT_EQ(t.bytes(), before) << bpp;

    invertHueOrLuminance(t.c, 1);
    invertHueOrLuminance(t.c, 1);
    std::size_t far = 0;
    // A second context holds the starting bytes, so that both pictures are read through get with
    // the same component order.
    TestContext u(37, 11, bpp);
    std::memcpy(u.data(), before.data(), before.size());
    for (std::size_t y = 0; y < t.height(); ++y)
      for (std::size_t x = 0; x < t.width(); ++x)
        for (int c = 0; c < 3; ++c)
          if (std::abs(t.get(x, y, c) - u.get(x, y, c)) > 2) ++far;
    EXPECT_EQ(far, 0u) << "invert luminance twice restores up to truncation, " << bpp << " bits";
  }
}

// These depths are not RGB, so the kernels must return without writing. They run one after another
// on the same context, with a single byte comparison at the end.
TEST(ColorEffects, GreyContextsAreLeftAlone) {
  const std::function<void(CGContextRef)> kernels[] = {
      applyAtmosphereToContext, applyFreezeToContext, applyThermicToContext,
      [](CGContextRef c) { invertHueOrLuminance(c, 0); }, [](CGContextRef c) { invertHueOrLuminance(c, 1); },
      [](CGContextRef c) { shiftColorChannels(c, 1); },
      [](CGContextRef c) { applyColorTemperatureToContext(c, 3000, 80); }};
  for (const std::size_t bpp : {8, 16}) {
    TestContext t(9, 4, bpp);
    t.fillRandom(3);
    const auto before = t.bytes();
    for (const auto& k : kernels) k(t.c);
    EXPECT_EQ(t.bytes(), before) << bpp;
  }
}

TEST(ColorTemperature, KelvinTable) {
  struct Case {
    std::int64_t kelvin;
    std::array<std::int64_t, 3> rgb;
  };
  // 500 and 90000 repeat the rows of 1000 and 40000, which pins the clamping at both ends. 6500,
  // 6600 and 6700 straddle the point where the formulas change: red is still 255 at 6600 and falls
  // to 254 at 6700.
  const Case cases[] = {{500, {255, 67, 0}},      {1000, {255, 67, 0}},      {1900, {255, 131, 0}},
                        {2000, {255, 136, 13}},   {6500, {255, 254, 250}},   {6600, {255, 255, 255}},
                        {6700, {254, 248, 255}},  {10000, {201, 218, 255}},  {40000, {151, 185, 255}},
                        {90000, {151, 185, 255}}};
  for (const Case& c : cases) {
    std::array<std::int64_t, 3> rgb{};
    kelvinToRGB(c.kelvin, &rgb[0], &rgb[1], &rgb[2]);
    EXPECT_EQ(rgb, c.rgb) << c.kelvin << " K";
  }
}

// The effect keeps the pixel's own lightness, as the script below also does, so lightness 0 and 1
// stay black and white whatever the tint.
TEST(ColorTemperature, BlackAndWhiteStayAndNeutralTargetKeepsGrey) {
  for (const std::size_t bpp : {32, 64}) {
    const int m = bpp == 64 ? 65535 : 255;
    for (const int kelvin : {1000, 4000, 6600, 20000}) {
      auto k = [kelvin](CGContextRef c) { applyColorTemperatureToContext(c, kelvin, 70); };
      EXPECT_EQ(runOnOnePixel(bpp, {0, 0, 0}, k), (RGB{0, 0, 0})) << kelvin;
      EXPECT_EQ(runOnOnePixel(bpp, {m, m, m}, k), (RGB{m, m, m})) << kelvin;
    }
    // 6600 K is (255, 255, 255) in the table above, so mixing it in adds the same amount to each
    // channel. Only equality between channels is checked, which leaves the exact level free to
    // shift by truncation.
    const RGB grey = runOnOnePixel(bpp, {m / 3, m / 3, m / 3}, [](CGContextRef c) {
      applyColorTemperatureToContext(c, 6600, 100);
    });
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
  }
}

// Random pixels through each HSL effect here and through colorsys in Python; the two
// agree within one step of truncation.
TEST(ColorEffects, HSLEffectsMatchColorsys) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("colorsys"), "Debian's /usr/bin/python3");
  test::ScratchFolder folder;
  // Takes the input file, output file, pixel count and bits per pixel. Colours are the first three
  // little-endian 16-bit values at 64 bits, but bytes 1 to 3 at 32 bits. It writes twelve integers
  // per pixel, three for each of four effects. Note that colorsys orders its values hue,
  // lightness, saturation, unlike rgbToHSL.
  const char* script = R"(
import colorsys, struct, sys
w = int(sys.argv[3]); bpp = int(sys.argv[4]); m = 65535 if bpp == 64 else 255
data = open(sys.argv[1], 'rb').read()
def kelvin(k):
    import math
    k = max(1000, min(40000, k)); t = k // 100
    lim = lambda v: max(0, min(255, int(v)))
    r = 255 if t <= 66 else lim(329.698727446 * (t - 60) ** -0.1332047592)
    g = lim(99.4708025861 * math.log(t) - 161.1195681661) if t <= 66 else lim(288.1221695283 * (t - 60) ** -0.0755148492)
    b = 255 if t >= 66 else (0 if t <= 19 else lim(138.5177312231 * math.log(t - 10) - 305.0447927307))
    return r, g, b
tr, tg, tb = kelvin(3300); s = 0.6
out = []
for i in range(w):
    if bpp == 64:
        r, g, b = struct.unpack_from('<HHH', data, 8 * i)
    else:
        r, g, b = data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]
    r, g, b = r / m, g / m, b / m
    h, l, sa = colorsys.rgb_to_hls(r, g, b)
    res = []
    res.append(colorsys.hls_to_rgb(h, 1 - l, sa))
    res.append(colorsys.hls_to_rgb(2 / 3 - h, l, sa))
    mm = (r + g + b) / 3 * 360
    res.append(colorsys.hls_to_rgb((360 - mm) / 360, 0.5 if mm >= 120 else mm / 120 * 0.35 + 0.35, 0.75))
    mh, ml, ms = colorsys.rgb_to_hls(r * (1 - s) + s * tr / 255, g * (1 - s) + s * tg / 255, b * (1 - s) + s * tb / 255)
    res.append(colorsys.hls_to_rgb(mh, l, ms))
    for rgb in res:
        out += [int(v * m) for v in rgb]
open(sys.argv[2], 'w').write(' '.join(map(str, out)))
)";
  for (const std::size_t bpp : {32, 64}) {
    const std::size_t w = 2000;
    TestContext source(w, 1, bpp);
    source.fillRandom(11);
    for (std::size_t x = 0; x < 8; ++x) source.setRGB(x, 0, 0, 0, 0);  // grey and black pixels too
    // Must follow the loop, which would otherwise blacken this pixel again. Greys have no defined
    // hue, a case random colours rarely reach.
    source.setRGB(1, 0, bpp == 64 ? 30000 : 120, bpp == 64 ? 30000 : 120, bpp == 64 ? 30000 : 120);
    ASSERT_TRUE(test::writeFileBytes(folder.file("in.raw"), source.bytes()));
    ASSERT_TRUE(test::runPython(folder.path(), script,
                                folder.file("in.raw") + " " + folder.file("out.txt") + " " + std::to_string(w) + " " +
                                    std::to_string(bpp)));
    std::ifstream expected(folder.file("out.txt"));
    // The order must match the script's results: lightness, hue, thermic, temperature. The 3300 K
    // and 60 percent here are the script's kelvin(3300) and s = 0.6.
    const std::function<void(CGContextRef)> kernels[] = {
        [](CGContextRef c) { invertHueOrLuminance(c, 1); }, [](CGContextRef c) { invertHueOrLuminance(c, 0); },
        applyThermicToContext, [](CGContextRef c) { applyColorTemperatureToContext(c, 3300, 60); }};
    std::vector<std::unique_ptr<TestContext>> owned;
    for (const auto& k : kernels) {
      owned.push_back(std::make_unique<TestContext>(w, 1, bpp));
      // Each effect starts from its own copy of the source, since the kernels write in place and
      // would otherwise build on one another.
      std::memcpy(owned.back()->data(), source.data(), source.bytes().size());
      k(owned.back()->c);
    }
    // Truncation can turn a tiny difference between two doubles into a whole step. A step at 65535
    // is 257 times finer than at 255, so two are allowed there.
    const int tolerance = bpp == 64 ? 2 : 1;
    std::size_t mismatches = 0;
    // The loops nest as the script writes: pixel, then effect, then component. The numbers carry
    // no labels, so another order would pair them wrongly.
    for (std::size_t x = 0; x < w; ++x)
      for (std::size_t k = 0; k < owned.size(); ++k)
        for (int c = 0; c < 3; ++c) {
          // Stays -1 once the stream has run out or if it never opened, so a missing number counts
          // as a mismatch for any component above 1.
          int want = -1;
          expected >> want;
          // The counter moves only for values out of tolerance. The first nine are reported one by
          // one, and the total is checked after the loops.
          if (std::abs(owned[k]->get(x, 0, c) - want) > tolerance && ++mismatches < 10)
            ADD_FAILURE() << "effect " << k << " pixel " << x << " component " << c << ": " << owned[k]->get(x, 0, c)
                          << " vs " << want;
        }
    EXPECT_EQ(mismatches, 0u) << bpp;
  }
}

}  // namespace
}  // namespace od
