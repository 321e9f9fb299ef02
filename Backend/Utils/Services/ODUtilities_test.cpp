/*
 * Holds the conversions, display texts and language checks to worked values, mostly through tables
 * of cases run on the shared instance. The byte-count and language tests replace settings that the
 * code under test looks up, and clear them again at their end so that later tests do not see them.
 * The expected decimal points in byte counts assume a C locale whose separator is a point.
 */
#include "Backend/Utils/Services/ODUtilities.h"

#include <gtest/gtest.h>

#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/StringLists/Localization.h"

namespace od {
namespace {

// The const reference limits the tests to methods that leave the instance unchanged.
const ODUtilities& utilities() { return ODUtilities::sharedUtilities(); }

TEST(ODUtilities, PixelsAsLengthTexts) {
  struct Case {
    SInt64 unit;
    std::optional<SInt64> pixels;
    double dpi;
    std::string expected;
  };
  // 300 pixels at 300 dpi are one inch, so most texts show the units per inch directly. Units 0
  // and 7 lie just outside the known codes.
  const Case cases[] = {
      {kUnitPixel, 300, 300, "300"},      {kUnitMillimetre, 300, 300, "25.4"}, {kUnitCentimetre, 300, 300, "2.54"},
      {kUnitInch, 300, 300, "1.0"},       {kUnitPoint, 300, 300, "72.0"},      {kUnitPica, 300, 300, "6.0"},
      {kUnitMillimetre, 150, 72, "52.9"}, {0, 300, 300, ""},                   {7, 300, 300, ""},
      {kUnitInch, std::nullopt, 300, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(utilities().numberToStringWithKind(c.unit, c.pixels, c.dpi), c.expected) << c.unit;
}

TEST(ODUtilities, PixelsAndUnitsBothWays) {
  struct Case {
    SInt64 unit;
    SInt64 expectedDigits;
    double expectedLength;  // of 300 pixels at 300 dpi
  };
  const Case cases[] = {{kUnitMillimetre, 2, 25.4}, {kUnitCentimetre, 2, 2.54}, {kUnitInch, 2, 1.0},
                        {kUnitPoint, 1, 72.0},      {kUnitPica, 1, 6.0}};
  for (const Case& c : cases) {
    // Starts at -1, a count no unit has, so that a call which fails to write it is noticed.
    SInt64 digits = -1;
    UnitNumber length = utilities().pixelInUnitConversion(300, 300, c.unit, &digits);
    // Must stop the test on failure, since std::get<double> throws when the variant holds the
    // whole number.
    ASSERT_TRUE(std::holds_alternative<double>(length));
    EXPECT_DOUBLE_EQ(std::get<double>(length), c.expectedLength) << c.unit;
    EXPECT_EQ(digits, c.expectedDigits) << c.unit;
    UnitNumber back = utilities().unitInPixelConversion(c.expectedLength, 300, c.unit);
    // Variants are equal only when they hold the same alternative, so this also checks that the
    // pixels come back as a whole number and not as 300.0.
    EXPECT_EQ(back, UnitNumber(SInt64(300))) << c.unit;
    EXPECT_EQ(utilities().numberToIntWithKind(c.unit, c.expectedLength, 300), 300) << c.unit;
  }
  SInt64 digits = -1;
  EXPECT_EQ(utilities().pixelInUnitConversion(300, 300, kUnitPixel, &digits), UnitNumber(SInt64(300)));
  EXPECT_EQ(digits, 0);
  // An unknown unit answers the real 0.0, which differs from the whole 0 that pixels would give.
  EXPECT_EQ(utilities().pixelInUnitConversion(300, 300, 9, &digits), UnitNumber(0.0));
  EXPECT_EQ(utilities().unitInPixelConversion(2.5, 300, 9), UnitNumber(0.0));
  // Unknown units count as pixels, a missing value as 0; halves round away from zero.
  EXPECT_EQ(utilities().numberToIntWithKind(9, 2.5, 300), 3);
  EXPECT_EQ(utilities().numberToIntWithKind(kUnitPixel, -2.5, 300), -3);
  EXPECT_EQ(utilities().numberToIntWithKind(kUnitInch, std::nullopt, 300), 0);
}

TEST(ODUtilities, ConvertsBetweenUnits) {
  struct Case {
    double value;
    SInt64 from, to;
    double dpi;
    double expected;
  };
  // The resolution matters only when one side is pixels, so the 300 has no part in turning 72
  // points into 25.4 mm. The row with 0 dpi passes because equal units are never divided, and unit
  // 8 is unknown and leaves the 5 alone.
  const Case cases[] = {
      {72, kUnitPoint, kUnitMillimetre, 300, 25.4}, {1, kUnitInch, kUnitPixel, 150, 150},
      {150, kUnitPixel, kUnitPica, 150, 6},         {2.54, kUnitCentimetre, kUnitInch, 72, 1},
      {5, kUnitPixel, kUnitPixel, 0, 5},            {5, kUnitPixel, 8, 72, 5},
  };
  // The tolerance is needed because factors such as 25.4 / 72 have no exact binary form.
  for (const Case& c : cases) EXPECT_NEAR(utilities().convertValue(c.value, c.from, c.to, c.dpi), c.expected, 1e-9);
  CGRect r = utilities().convertRect(CGRectMake(1, 2, 3, 4), kUnitInch, kUnitPixel, 100);
  // An exact comparison works here: the factor is 1 and each product with 100 is a whole number.
  EXPECT_EQ(r, CGRectMake(100, 200, 300, 400));
}

TEST(ODUtilities, ByteCountTexts) {
  struct Case {
    long unitSetting;  // the user default: 0 decimal, else binary
    SInt64 count;
    bool optimal;
    std::string expected;
  };
  // The counts sit on both sides of the unit limits. 999999 is still below a megabyte, but 999999
  // / 100 rounds to 10000 tenths, hence "1000.0 KB". The largest unit has no upper limit, so
  // 3000000000000 becomes "3000.0 GB".
  const Case cases[] = {
      {1, 1023, true, "1023 B"},          {1, 1536, true, "1.5 KiB"},        {1, 1048575, true, "1024.0 KiB"},
      {1, 1048576, true, "1.0 MiB"},      {1, 1073741824, true, "1.0 GiB"},  {0, 999, true, "999 B"},
      {0, 1500, true, "1.5 KB"},          {0, 999999, true, "1000.0 KB"},    {0, 1000000, true, "1.0 MB"},
      {0, 5000000000, false, "5000000000 B"}, {0, -1, true, ">2GB"},        {0, 3000000000000, true, "3000.0 GB"},
  };
  for (const Case& c : cases) {
    // The lookup refers to locals of this test and must be gone before they are, which the reset
    // after the loop sees to.
    setIntegerUserDefaultLookup(
        [&](std::string_view key) { return key == "ODUnitOfFileAndMemorySizes" ? c.unitSetting : 0L; });
    EXPECT_EQ(utilities().bytesInString(c.count, c.optimal), c.expected) << c.count;
    std::string viaCore;
    formatByteCount(&viaCore, c.count, c.optimal);
    EXPECT_EQ(viaCore, c.expected);
  }
  setIntegerUserDefaultLookup(nullptr);
  // The largest unsigned 64-bit count; formatted as a signed number it would read -1.
  EXPECT_EQ(utilities().bytesInStringLongLong(18446744073709551615ull, false), "18446744073709551615 B");
}

TEST(ODUtilities, SmallConversions) {
  EXPECT_EQ(utilities().wwwTimeAtRateForFileSize(1000000, 8000), "2 min 5 s");
  // 59.999 seconds are cut to 59, not rounded up to a minute.
  EXPECT_EQ(utilities().wwwTimeAtRateForFileSize(59999, 1000), "59 s");
  EXPECT_EQ(utilities().wwwTimeAtRateForFileSize(1000, 0), "0 s");
  EXPECT_EQ(utilities().valueInMarginTest(5, 10, 3), 10);
  EXPECT_EQ(utilities().valueInMarginTest(12, 10, 3), 3);
  EXPECT_EQ(utilities().valueInMarginTestReal(0.5, 1.0, 2.0), 1.0);
  EXPECT_EQ(utilities().nativeNumberToHex2(171), "AB");
  EXPECT_EQ(utilities().nativeHexToNumber("ff"), 255);
  // The "g" is skipped and the remaining digits read as 0x12, which is 18.
  EXPECT_EQ(utilities().nativeHexToNumber("1g2"), 18);
  EXPECT_EQ(utilities().nativeHexToNumber("FFFFFFFF"), -1);
  // 24 bits take 4 bytes a pixel, so 10 pixels need 40.
  EXPECT_EQ(utilities().nativeBPSModify(24, 10), 40);
  // 33 pixels of one bit need 5 bytes, padded to two 32-bit words.
  EXPECT_EQ(utilities().nativeBPSModify(1, 33), 8);
  EXPECT_EQ(utilities().nativeExtendedInString(2.345, 0, false), "2");
  // The double nearest to 2.345 lies slightly above it, so it rounds up.
  EXPECT_EQ(utilities().nativeExtendedInString(2.345, 2, false), "2.35");
  UInt8 bytes[4] = {1, 2, 3, 4};
  utilities().swap4BytesIntegerData(bytes);
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[3], 1);
}

TEST(ODUtilities, LanguageTests) {
  struct Case {
    const char* language;
    bool english, german, danish, italian;
    const char* code;
  };
  const Case cases[] = {
      {"en", true, false, false, false, "en"},
      {"de", false, true, false, false, "de"},
      {"da", false, false, true, false, "da"},
      {"zh_TW", false, false, false, false, "zh"},
  };
  for (const Case& c : cases) {
    // Italian stands second in each pass and must not count, which shows that only the first
    // language is looked at.
    setPreferredLocalizations({c.language, "it"});
    EXPECT_EQ(utilities().englishLanguage(), c.english) << c.language;
    EXPECT_EQ(utilities().germanLanguage(), c.german) << c.language;
    EXPECT_EQ(utilities().danishLanguage(), c.danish) << c.language;
    EXPECT_EQ(utilities().italianLanguage(), c.italian) << c.language;
    EXPECT_EQ(utilities().languageCode(), c.code);
  }
  // Empties the list so that no language set here reaches a later test.
  setPreferredLocalizations({});
}

}  // namespace
}  // namespace od
