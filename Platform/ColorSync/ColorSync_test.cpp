/*
 * Tests the colour layer through its public calls: opening profiles, Lab conversion, transforms
 * between profiles and the search for installed ones. Profiles come by name, from the resource
 * folder or from raw bytes; transform tests link two of them through one helper, convert sample
 * buffers and compare the result exactly or within a tolerance. The fixture sets the process-wide
 * resource folder before each test, because the file lookups depend on it. The banded test also
 * replaces the process-wide task runner and leaves an empty one behind.
 */
#include "Platform/ColorSync/ColorSync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Platform/Quartz/QuartzTasks.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

// Colour space signatures as four ASCII characters, the first in the highest byte: 0x52 0x47 0x42
// 0x20 reads "RGB " with its padding space.
constexpr std::uint32_t kRGB = 0x52474220, kGray = 0x47524159, kCMYK = 0x434D594B, kLab = 0x4C616220;

class ColorSyncTest : public ::testing::Test {
 protected:
  // OD_SOURCE_DIR must be a string literal, since it is joined to the subfolder by literal
  // concatenation. Without this call the shipped profiles would be looked for beside the test
  // executable.
  void SetUp() override { ColorSyncSetResourceFolder(OD_SOURCE_DIR "/Resources/Profiles"); }
};

// Builds the shortest valid chain, a into the connection space and b out of it, with one intent
// for both. A null profile is passed on unchecked, which the refusal test relies on.
ColorSyncTransformRef between(const ColorSyncProfileRef& a, const ColorSyncProfileRef& b,
                              ColorSyncRenderingIntent intent = kColorSyncRenderingIntentPerceptual) {
  return ColorSyncTransformCreate(
      {{a, intent, kColorSyncTransformDeviceToPCS}, {b, intent, kColorSyncTransformPCSToDevice}});
}

TEST_F(ColorSyncTest, BuiltInAndShippedProfilesDescribeThemselves) {
  // A null description skips the text comparison, as for the Lab profile.
  struct Case {
    ColorSyncProfileRef profile;
    std::uint32_t space;
    const char* description;
  } cases[] = {
      {ColorSyncProfileCreateWithName(kColorSyncSRGBProfile), kRGB, "sRGB"},
      {ColorSyncProfileCreateWithName(kColorSyncGenericGrayProfile), kGray, "Generic Gray Gamma 2.2 Profile"},
      {ColorSyncProfileCreateWithName(kColorSyncGenericLabProfile), kLab, nullptr},
      {ColorSyncProfileCreateWithURL(ColorSyncResourceProfilePath("sRGB.icc")), kRGB, "sRGB"},
      {ColorSyncProfileCreateWithURL(ColorSyncResourceProfilePath("GenericGray.icc")), kGray,
       "Generic Gray Gamma 2.2 Profile"},
      {ColorSyncProfileCreateWithURL(ColorSyncResourceProfilePath("adobeRGB.icc")), kRGB,
       "Compatible with Adobe RGB (1998)"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.profile);
    EXPECT_EQ(ColorSyncProfileGetDataColorSpace(c.profile), c.space);
    if (c.description) {
      EXPECT_EQ(ColorSyncProfileCopyDescriptionString(c.profile), c.description);
    }
    // The bytes open again as the same profile.
    const std::vector<std::uint8_t> bytes = ColorSyncProfileCopyData(c.profile);
    // After reopening, only the colour space is compared, not the bytes or the description.
    EXPECT_EQ(ColorSyncProfileGetDataColorSpace(ColorSyncProfileCreate(bytes.data(), bytes.size())), c.space);
  }
  EXPECT_FALSE(ColorSyncProfileCreateWithName("no such profile"));
}

TEST_F(ColorSyncTest, DamagedProfileBytesAreRefused) {
  std::vector<std::uint8_t> good = ColorSyncProfileCopyData(ColorSyncProfileCreateWithName(kColorSyncSRGBProfile));
  std::vector<std::uint8_t> noise(600);
  // The product wraps modulo 256, so sample 7 is 270 - 256 = 14. At 600 bytes the noise is longer
  // than an ICC header, so its length alone does not give it away.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = std::uint8_t(i * 37 + 11);
  std::vector<std::uint8_t> hugeTagCount = good;
  // The 128-byte ICC header is followed by a big-endian 32-bit tag count, so these two bytes are
  // its high half and the count becomes at least 0x7F7F0000. The rest of the profile stays intact.
  hugeTagCount[128] = hugeTagCount[129] = 0x7F;  // tag count far beyond the data
  // The first case has no bytes, so its data pointer may be null with a size of zero. The second
  // is cut at 100 bytes, inside the 128-byte header.
  struct Case {
    std::vector<std::uint8_t> bytes;
  } cases[] = {{{}}, {std::vector<std::uint8_t>(good.begin(), good.begin() + 100)}, {noise}, {hugeTagCount}};
  for (const Case& c : cases) EXPECT_FALSE(ColorSyncProfileCreate(c.bytes.data(), c.bytes.size()));
  EXPECT_FALSE(ColorSyncProfileCreateWithURL("/nonexistent/profile.icc"));
  // A path that exists but is a folder must be refused like a missing file.
  EXPECT_FALSE(ColorSyncProfileCreateWithURL(OD_SOURCE_DIR "/Resources"));
}

TEST_F(ColorSyncTest, LabOfWhiteGreyAndBlack) {
  // Worked value for the grey: sRGB 0.5 is about 0.214 in linear light, and 116 times its cube
  // root less 16 gives L = 53.39. Neutral colours have a and b of zero.
  struct Case {
    double r, g, b, L, a, bb;
  } cases[] = {{1, 1, 1, 100, 0, 0}, {0, 0, 0, 0, 0, 0}, {0.5, 0.5, 0.5, 53.39, 0, 0}};
  for (const Case& c : cases) {
    const ColorSyncLab lab = ColorSyncLabFromSRGB(c.r, c.g, c.b);
    EXPECT_NEAR(lab.L, c.L, 0.1) << c.r;
    EXPECT_NEAR(lab.a, c.a, 0.1) << c.r;
    EXPECT_NEAR(lab.b, c.bb, 0.1) << c.r;
    // Sends the computed Lab value back to sRGB; the tolerance of 0.002 is about half of one 8-bit
    // step (1/255).
    double rgb[3];
    ColorSyncSRGBFromLab(lab, rgb);
    EXPECT_NEAR(rgb[0], c.r, 0.002);
    EXPECT_NEAR(rgb[2], c.b, 0.002);
  }
}

TEST_F(ColorSyncTest, SRGBToSRGBIsTheIdentityOnEveryRGBKind) {
  ColorSyncProfileRef srgb = ColorSyncProfileCreateWithName(kColorSyncSRGBProfile);
  const ColorSyncRenderingIntent intents[] = {kColorSyncRenderingIntentPerceptual, kColorSyncRenderingIntentRelative,
                                              kColorSyncRenderingIntentSaturation, kColorSyncRenderingIntentAbsolute};
  // 8-bit: every level of every component; alpha first (xRGB, ARGB).
  std::vector<std::uint8_t> in8(256 * 4), out8(256 * 4);
  // Byte 0 is alpha in this layout. Multiplying by 7, which is odd, visits each of the 256 levels
  // once in byte 2. Many colours exceed their alpha (pixel 200 has alpha 55 and a component of
  // 200), so dividing by alpha on the way would show.
  for (int i = 0; i < 256; ++i) in8[4 * i] = std::uint8_t(255 - i), in8[4 * i + 1] = std::uint8_t(i),
                                 in8[4 * i + 2] = std::uint8_t((i * 7) & 255), in8[4 * i + 3] = std::uint8_t(255 - i);
  // 16-bit, alpha last (RGBx 16): a spread of levels.
  std::vector<std::uint16_t> in16(4096 * 4), out16(4096 * 4);
  // The first two components run in steps of 16 in opposite directions, while the third wraps
  // modulo 65536 (i = 9 gives 71271 - 65536 = 5735) to mix the levels. The unused component is
  // held at 65535.
  for (int i = 0; i < 4096; ++i)
    in16[4 * i] = std::uint16_t(i * 16), in16[4 * i + 1] = std::uint16_t(65535 - i * 16),
    in16[4 * i + 2] = std::uint16_t(i * 7919), in16[4 * i + 3] = 65535;
  for (ColorSyncRenderingIntent intent : intents) {
    ColorSyncTransformRef t = between(srgb, srgb, intent);
    ASSERT_TRUE(t);
    ASSERT_TRUE(ColorSyncTransformConvert(t, 256, 1, out8.data(), kColorSync8BitInteger, kColorSyncAlphaPremultipliedFirst,
                                          out8.size(), in8.data(), kColorSync8BitInteger,
                                          kColorSyncAlphaPremultipliedFirst, in8.size()));
    // Whole buffers are compared, so the alpha bytes must be carried over as well as the colours.
    EXPECT_EQ(out8, in8) << intent;
    ASSERT_TRUE(ColorSyncTransformConvert(t, 4096, 1, out16.data(), kColorSync16BitInteger,
                                          kColorSyncAlphaNoneSkipLast | kColorSyncByteOrder16Little, out16.size() * 2,
                                          in16.data(), kColorSync16BitInteger,
                                          kColorSyncAlphaNoneSkipLast | kColorSyncByteOrder16Little, in16.size() * 2));
    // At 16 bits a difference of 2 in 65535 is allowed. The unused component is counted too: out16
    // starts as zeros, so failing to copy it would show as 65535.
    int worst = 0;
    for (std::size_t i = 0; i < in16.size(); ++i) worst = std::max(worst, std::abs(int(out16[i]) - int(in16[i])));
    EXPECT_LE(worst, 2) << intent;
  }
}

// Pictures large enough to be split convert in bands on the host's runner; every band's
// pixels are those of one call on one thread, at both depths and through alpha.
TEST_F(ColorSyncTest, LargePicturesConvertInBandsToTheSamePixels) {
  ColorSyncProfileRef srgb = ColorSyncProfileCreateWithName(kColorSyncSRGBProfile);
  ColorSyncProfileRef adobe = ColorSyncProfileCreateWithURL(ColorSyncResourceProfilePath("adobeRGB.icc"));
  ASSERT_TRUE(srgb && adobe);
  ColorSyncTransformRef t = between(srgb, adobe, kColorSyncRenderingIntentRelative);
  ASSERT_TRUE(t);
  // 433 rows do not divide by 7 (7 * 61 = 427), so seven bands cannot all have the same height.
  const std::size_t width = 701, height = 433;
  std::vector<std::uint16_t> in(width * height * 4);
  // A xorshift generator with a fixed seed gives the same picture on each run. The seed must not
  // be zero, since the shifts and xors would then yield only zeros.
  std::uint32_t state = 0x9E3779B9u;
  for (std::uint16_t& v : in) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    v = std::uint16_t(state);
  }
  // A stand-alone runner that reports seven bands and gives each task its own thread, so the split
  // does not depend on the machine's core count.
  QuartzTaskRunner runner;
  runner.bands = [] { return 7u; };
  runner.run = [](std::size_t count, void (*task)(void*, std::size_t), void* context) {
    std::vector<std::thread> threads;
    // Starts the tasks from the last to the first, so the result cannot lean on ascending order.
    // Testing before the decrement keeps the unsigned index from wrapping: a count of 3 gives 2,
    // 1, 0 and a count of 0 gives none.
    for (std::size_t i = count; i-- > 0;) threads.emplace_back(task, context, i);
    // Each thread must be joined before the vector goes, because destroying a joinable std::thread
    // terminates the program. It also means run returns only when all bands are done.
    for (std::thread& thread : threads) thread.join();
  };
  struct Kind {
    ColorSyncDataDepth depth;
    ColorSyncDataLayout layout;
    std::size_t sampleBytes;
  };
  const Kind kinds[] = {{kColorSync8BitInteger, kColorSyncAlphaPremultipliedFirst, 1},
                        {kColorSync16BitInteger, kColorSyncAlphaLast | kColorSyncByteOrder16Little, 2}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.sampleBytes);
    const std::size_t rowBytes = width * 4 * k.sampleBytes + 12;
    auto convert = [&] {
      // The fixed fill gives both runs equal bytes wherever nothing is written, so whole buffers
      // can be compared.
      std::vector<std::uint8_t> out(rowBytes * height, 0xA5);
      EXPECT_TRUE(ColorSyncTransformConvert(t, width, height, out.data(), k.depth, k.layout, rowBytes, in.data(),
                                            k.depth, k.layout, rowBytes));
      return out;
    };
    // The empty runner yields the single-threaded reference that the banded run is held against.
    setQuartzTaskRunner({});
    const std::vector<std::uint8_t> one = convert();
    setQuartzTaskRunner(runner);
    const std::vector<std::uint8_t> bands = convert();
    setQuartzTaskRunner({});
    EXPECT_TRUE(one == bands);
    // Guards against two equal but unconverted buffers: the first row must differ from its source.
    EXPECT_FALSE(std::equal(one.begin(), one.begin() + long(width * 4 * k.sampleBytes),
                            reinterpret_cast<const std::uint8_t*>(in.data())));
  }
}

// A chain from a profile to itself changes no sample, even through a table profile whose
// round trip through the connection space would move the ink.
TEST_F(ColorSyncTest, AProfileToItselfLeavesTheSamples) {
  ColorSyncProfileRef cmyk = ColorSyncProfileCreateWithName(kColorSyncGenericCMYKProfile);
  OD_REQUIRE_INSTALLED(cmyk, "a generic CMYK profile (libgs-common)");
  // Asked for by name again, so the two ends of the chain come from separate calls.
  ColorSyncProfileRef again = ColorSyncProfileCreateWithName(kColorSyncGenericCMYKProfile);
  std::vector<std::uint8_t> ink(64 * 4), out(64 * 4, 0);
  for (std::size_t i = 0; i < ink.size(); ++i) ink[i] = std::uint8_t(i * 37 + 11);
  ColorSyncTransformRef t = between(cmyk, again);
  ASSERT_TRUE(t);
  ASSERT_TRUE(ColorSyncTransformConvert(t, 64, 1, out.data(), kColorSync8BitInteger, 0, out.size(), ink.data(),
                                        kColorSync8BitInteger, 0, ink.size()));
  EXPECT_EQ(out, ink);
  // Converting in place is allowed here because both layouts have four-byte pixels.
  std::vector<std::uint8_t> inPlace = ink;
  ASSERT_TRUE(ColorSyncTransformConvert(t, 64, 1, inPlace.data(), kColorSync8BitInteger, 0, inPlace.size(),
                                        inPlace.data(), kColorSync8BitInteger, 0, inPlace.size()));
  EXPECT_EQ(inPlace, ink);
}

TEST_F(ColorSyncTest, CMYKRoundTripStaysWithinTolerance) {
  ColorSyncProfileRef cmyk = ColorSyncProfileCreateWithName(kColorSyncGenericCMYKProfile);
  OD_REQUIRE_INSTALLED(cmyk, "a generic CMYK profile (libgs-common)");
  ASSERT_EQ(ColorSyncProfileGetDataColorSpace(cmyk), kCMYK);
  ColorSyncProfileRef srgb = ColorSyncProfileCreateWithName(kColorSyncSRGBProfile);
  // Colours inside the printing gamut: greys, skin, muted primaries.
  const std::uint8_t rgb[][3] = {{128, 128, 128}, {200, 200, 200}, {60, 60, 60},  {210, 160, 130},
                                 {90, 120, 160},  {150, 80, 70},   {100, 140, 90}, {230, 220, 180}};
  // The array is contiguous, so it passes as one row of 8 pixels and sizeof rgb is its 24 bytes.
  const std::size_t n = std::size(rgb);
  std::vector<std::uint8_t> ink(n * 4), back(n * 3);
  // CMYK 8 and 16: both depths of the context kind pass through the same links.
  ColorSyncTransformRef there = between(srgb, cmyk, kColorSyncRenderingIntentRelative);
  ColorSyncTransformRef home = between(cmyk, srgb, kColorSyncRenderingIntentRelative);
  ASSERT_TRUE(there && home);
  ASSERT_TRUE(ColorSyncTransformConvert(there, n, 1, ink.data(), kColorSync8BitInteger, 0, ink.size(), rgb,
                                        kColorSync8BitInteger, 0, sizeof rgb));
  ASSERT_TRUE(ColorSyncTransformConvert(home, n, 1, back.data(), kColorSync8BitInteger, 0, back.size(), ink.data(),
                                        kColorSync8BitInteger, 0, ink.size()));
  // Tolerance: 10 of 255 per component (ink quantised to 8 bits and a LUT profile).
  for (std::size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[3 * i + c], rgb[i][c], 10) << i << "," << c;
  std::vector<std::uint16_t> ink16(n * 4);
  // Depth belongs to the conversion and not to the transform, so the same link now writes 16-bit
  // ink from 8-bit RGB.
  ASSERT_TRUE(ColorSyncTransformConvert(there, n, 1, ink16.data(), kColorSync16BitInteger, 0, ink16.size() * 2, rgb,
                                        kColorSync8BitInteger, 0, sizeof rgb));
  // 65535 / 255 = 257, so dividing by 257 brings 16-bit ink to the 8-bit scale. The margin of 1.5
  // leaves room for rounding at both depths.
  for (std::size_t i = 0; i < n * 4; ++i) EXPECT_NEAR(ink16[i] / 257.0, ink[i], 1.5);
}

TEST_F(ColorSyncTest, ConvertRefusesRowsTooShortAndUnlinkableProfiles) {
  ColorSyncProfileRef srgb = ColorSyncProfileCreateWithName(kColorSyncSRGBProfile);
  ColorSyncProfileRef grey = ColorSyncProfileCreateWithName(kColorSyncGenericGrayProfile);
  ColorSyncTransformRef t = between(srgb, grey);
  ASSERT_TRUE(t);
  std::uint8_t src[12] = {255, 255, 255, 0, 0, 0, 255, 0, 0, 1, 2, 3}, dst[4] = {};
  // 4 RGB pixels need 12 bytes; a 9-byte row is refused.
  EXPECT_FALSE(ColorSyncTransformConvert(t, 4, 1, dst, kColorSync8BitInteger, 0, 4, src, kColorSync8BitInteger, 0, 9));
  ASSERT_TRUE(ColorSyncTransformConvert(t, 4, 1, dst, kColorSync8BitInteger, 0, 4, src, kColorSync8BitInteger, 0, 12));
  // Only white and black are checked, as the ends of the grey scale are known without working out
  // a luminance.
  EXPECT_EQ(dst[0], 255);
  EXPECT_EQ(dst[1], 0);
  EXPECT_FALSE(between(srgb, nullptr));
  // A single step is below the minimum of two profiles.
  EXPECT_FALSE(ColorSyncTransformCreate({{srgb, kColorSyncRenderingIntentPerceptual, kColorSyncTransformDeviceToPCS}}));
}

TEST_F(ColorSyncTest, InstalledProfilesIncludeTheResourceFolder) {
  bool found = false;
  // Matches by description and not by path, since a description already seen in an earlier folder
  // is skipped and the shipped file may not be the one listed.
  for (const ColorSyncProfileInfo& p : ColorSyncIterateInstalledProfiles())
    found |= p.description == "Compatible with Adobe RGB (1998)" || p.description == "sRGB";
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace od
