#include "Backend/Shared/ImageOps/Levels.h"

#include <gtest/gtest.h>

#include "Backend/Shared/ImageOps/ContextPixels.h"
#include "Backend/Shared/ImageOps/ImageOpsTestSupport.h"
#include "tests/UndoTestSupport.h"

#include <array>
#include <cstring>
#include <vector>


namespace od {
namespace {

using testsupport::rowOf;

TEST(Levels, GreyTables) {
  struct Case {
    int inputLow, inputHigh, outputLow, outputHigh;
    double gamma;
    std::uint8_t in, out;
  };
  const Case cases[] = {
      {0, 255, 0, 255, 1, 77, 77},     // identity
      {50, 200, 0, 255, 1, 125, 127},  // the entry at 1250 is 1275
      {0, 255, 0, 255, 2, 128, 191},   // 255 (1 - (127/255)^2) = 191.75
      {0, 255, 0, 255, 0.5, 128, 64},
      {0, 255, 200, 100, 1, 128, 200},  // output high below low: all output low
      {100, 100, 0, 255, 1, 99, 0},     // equal input points: a step
      {100, 100, 0, 255, 1, 100, 255},
      {0, 255, 0, 255, 0, 254, 0},      // gamma 0 darkens all but white
  };
  for (const Case& c : cases) {
    std::uint8_t grey[4] = {c.in, c.in, c.in, c.in};
    applyLevelsGammaTable8(grey, 2, 8, 2, 2, c.inputLow, c.gamma, c.inputHigh, c.outputLow, c.outputHigh);
    EXPECT_EQ(grey[3], c.out) << c.inputLow << "-" << c.inputHigh << " gamma " << c.gamma << " in " << int(c.in);
    // The same at 16 bits, on the widened scale.
    std::uint8_t wide[2];
    storeSample16(wide, std::uint16_t(c.in * 257));
    applyLevelsGammaTable16(wide, 2, 16, 1, 1, c.inputLow, c.gamma, c.inputHigh, c.outputLow, c.outputHigh);
    EXPECT_NEAR(loadSample16(wide) / 257.0, c.out, 1.0) << "16-bit " << int(c.in);
  }
}

TEST(Levels, ColourKeepsItsHueAndTheAlpha) {
  std::uint8_t px[8] = {7, 0, 0, 0, 9, 200, 100, 50};
  applyLevelsGammaTable8(px, 8, 32, 2, 1, 0, 1, 255, 20, 255);
  EXPECT_EQ(px[0], 7);
  EXPECT_EQ(px[1], 20);  // black becomes output low
  EXPECT_EQ(px[3], 20);
  EXPECT_EQ(px[4], 9);
  // Identity levels keep the colour (within the integer steps).
  std::uint8_t same[4] = {1, 200, 100, 50};
  applyLevelsGammaTable8(same, 4, 32, 1, 1, 0, 1, 255, 0, 255);
  EXPECT_NEAR(same[1], 200, 1);
  EXPECT_NEAR(same[2], 100, 1);
  // Other depths stay.
  std::uint8_t other[4] = {1, 2, 3, 4};
  applyLevelsGammaTable8(other, 4, 16, 2, 1, 50, 1, 200, 0, 255);
  EXPECT_EQ(other[0], 1);
}

// The colour kernels on a quarter of a million noisy pixels of each depth (every luminance met, dark
// ones and saturated ones among them), against the pixels of the plain integer-division
// kernel they replaced, kept as hashes: gammas below, at and above 1, output high below
// output low, equal input points, and levels far outside 0 ... 255.
TEST(Levels, ColourPixelsKeepTheirValuesAtBothDepths) {
  struct Case {
    int inputLow, inputHigh, outputLow, outputHigh;
    double gamma;
    std::uint64_t hash8, hash16;
  };
  const Case cases[] = {
      {50, 200, 10, 240, 0.5, 0x82298855aa0aa23bull, 0x471594d36425dcebull},
      {0, 255, 0, 255, 1, 0xd842f7083dfb63cdull, 0x2ba75b5a389c1f7cull},
      {30, 220, 0, 255, 2.5, 0x232cebeeb99145b7ull, 0xb4556106a7cad10ull},
      {0, 255, 240, 20, 1.3, 0x26496919cfa0f2cull, 0x48e1f22c7f961cf9ull},
      {100, 100, 0, 255, 1, 0xaaf16720ddb00496ull, 0x868fd6f706087c92ull},
      {-300, 900, -5000, 70000, 0.8, 0x18325074167b83c3ull, 0x312ea76bd63138eull},
      {20, 235, 5, 250, 0.01, 0x62d4430d3fb8295full, 0x77e9657c7290a778ull},
      {0, 255, 0, 5000000, 1, 0x919ed0f38906ef0aull, 0xfd22145c5b07e9e0ull},
  };
  constexpr std::size_t kSide = 512;
  std::vector<std::uint8_t> noise8(kSide * kSide * 4), noise16(kSide * kSide * 8);
  std::uint64_t seed = 88172645463325252ull;
  const auto next = [&seed] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  for (std::size_t i = 0; i < kSide * kSide; ++i) {
    const std::uint64_t r = next();
    // A quarter of the pixels dark (components below 4 or 64), the rest anywhere.
    const bool dark = (r >> 62) == 0;
    for (std::size_t c = 0; c < 4; ++c) {
      noise8[4 * i + c] = std::uint8_t((r >> (8 * c)) & (dark ? 0x03 : 0xff));
      storeSample16(&noise16[8 * i + 2 * c], std::uint16_t((r >> (16 * c)) & (dark ? 0x3f : 0xffff)));
    }
  }
  const auto hash = [](const std::vector<std::uint8_t>& p) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : p) h = (h ^ b) * 1099511628211ull;
    return h;
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> p8 = noise8, p16 = noise16;
    applyLevelsGammaTable8(p8.data(), kSide * 4, 32, kSide, kSide, c.inputLow, c.gamma, c.inputHigh, c.outputLow,
                           c.outputHigh);
    applyLevelsGammaTable16(p16.data(), kSide * 8, 64, kSide, kSide, c.inputLow, c.gamma, c.inputHigh, c.outputLow,
                            c.outputHigh);
    EXPECT_EQ(hash(p8), c.hash8) << c.inputLow << "-" << c.inputHigh << " to " << c.outputLow << "-" << c.outputHigh
                                 << " gamma " << c.gamma;
    EXPECT_EQ(hash(p16), c.hash16) << "16-bit " << c.inputLow << "-" << c.inputHigh << " to " << c.outputLow << "-"
                                   << c.outputHigh << " gamma " << c.gamma;
  }
}

class AutoLevelsTest : public testsupport::CoreFixture {
 protected:
  void tolerance(double percent) {
    ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(percent), "levelTolerance");
  }
};

TEST_F(AutoLevelsTest, BlackAndWhitePoints) {
  std::array<std::int32_t, 256> h{};
  h[0] = 300;
  h[128] = 1000 - 300;
  tolerance(20);  // target 200 of 1000
  int black = -1, white = 255;
  findAutoLevelBlackPoint(context, h.data(), &black, &white, 1000);
  EXPECT_EQ(black, 0);
  findAutoLevelWhitePoint(context, h.data(), &black, &white, 1000);
  EXPECT_EQ(white, 128);

  tolerance(0);
  black = white = -1;
  findAutoLevelWhitePoint(context, h.data(), &black, &white, 1000);
  findAutoLevelBlackPoint(context, h.data(), &black, &white, 1000);
  EXPECT_EQ(white, 255);
  EXPECT_EQ(black, 0);

  // Never reached: 253 and 2, the other point moved to keep them 2 apart.
  tolerance(200);
  black = 0, white = 255;
  findAutoLevelBlackPoint(context, h.data(), &black, &white, 1000);
  EXPECT_EQ(black, 253);
  EXPECT_EQ(white, 255);
  findAutoLevelWhitePoint(context, h.data(), &black, &white, 1000);
  EXPECT_EQ(white, 2);
  EXPECT_EQ(black, 0);
}

TEST(Levels, AutoColorAndWhiteBalance) {
  // Auto Color: a channel without spread maps its values to 0; 8- and 16-bit grey stay.
  std::vector<std::uint8_t> flat(4 * 4, 0);
  for (int i = 0; i < 4; ++i) flat[std::size_t(4 * i + 1)] = 90, flat[std::size_t(4 * i + 2)] = std::uint8_t(60 * i);
  applyAutoColorStretch(flat.data(), 16, 4, 1);
  EXPECT_EQ(flat[1], 0);
  EXPECT_EQ(flat[2 + 4 * 0], 0);
  EXPECT_EQ(flat[2 + 4 * 3], 255);
  std::uint8_t grey[3] = {10, 20, 30};
  applyAutoColorStretch(grey, 3, 3, 1, 8);
  EXPECT_EQ(grey[1], 20);

  // Grey world: a red mean twice the green mean halves every red value.
  std::vector<std::uint8_t> px(4 * 2, 0);
  px[1] = 100, px[2] = 50, px[3] = 50;
  px[5] = 200, px[6] = 100, px[7] = 100;
  applyAutoWhiteBalance(px.data(), 8, 2, 1, 32, 3);
  EXPECT_EQ(px[1], 50);
  EXPECT_EQ(px[5], 100);
  EXPECT_EQ(px[6], 100);

  // Component stretching; a flat channel stays.
  std::vector<std::uint8_t> s = {0, 10, 7, 0, 0, 110, 7, 0};
  applyAutoWhiteBalance(s.data(), 8, 2, 1, 32, 1);
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(s[5], 255);
  EXPECT_EQ(s[2], 7);

  // 16-bit components; weighted grey world with a channel of mean 0 keeps it at 0.
  std::vector<std::uint8_t> w(8, 0);
  storeSample16(w.data(), 30000), storeSample16(w.data() + 2, 10000);
  applyAutoWhiteBalance(w.data(), 8, 1, 1, 64, 4);
  EXPECT_EQ(loadSample16(w.data()), 13333);  // 30000 x 40000 / (3 x 30000)
  EXPECT_EQ(loadSample16(w.data() + 2), 13333);
  EXPECT_EQ(loadSample16(w.data() + 4), 0);
}

}  // namespace
}  // namespace od
