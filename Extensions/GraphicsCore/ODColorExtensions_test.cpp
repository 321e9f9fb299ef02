/*
 * Pins the colour helpers and the shared drawing presets to exact values and to object identity.
 * The colour tests pass fixed colours through conversions and component changes and check the
 * truncation, range and alpha rules that come out. The preset tests compare returned references,
 * which shows where a call answers a kept object and where it builds a new one. The scroll view
 * gradient keeps state between calls, so the order of calls in its test matters.
 */
#include "Extensions/GraphicsCore/ODColorExtensions.h"

#include <gtest/gtest.h>

#include "Extensions/GraphicsCore/ODDrawingPresets.h"

namespace od {
namespace {

TEST(ODColor, EightBitAndHtmlForms) {
  struct Case {
    ODColorRef color;
    long red;
    const char* html;
  };
  // 0.5 of 255 is 127.5 and must read 127 (7f), so the 8-bit form cuts the fraction off instead of
  // rounding it.
  const Case cases[] = {
      {ODColor::colorWithCalibratedRed(1.0, 0, 0, 1), 255, "#ff0000"},
      {ODColor::colorWithCalibratedRed(0.5, 0, 0, 1), 127, "#7f0000"},
      {ODColor::colorWithCalibratedWhite(1.0, 1), 255, "#ffffff"},
      {unskewLineColor(), 242, "#f20884"},
      // A pattern has no RGB form: it reads as black.
      {chessboardColor(), 0, "#000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(red(*c.color), c.red) << c.html;
    EXPECT_EQ(htmlRepresentation(*c.color), c.html);
  }
}

TEST(ODColor, RGBColorRecordRoundTripsAndTruncates) {
  // The highest sample, one just above the middle and the smallest above zero: a conversion that
  // lost a fraction on the way would come back one lower.
  const RGBColor in{65535, 32768, 1};
  EXPECT_EQ(RGBColorOf(*colorFromRGBColor(in)), in);
  // 0.5 of 65535 is 32767.5, cut to 32767.
  EXPECT_EQ(red16(*ODColor::colorWithCalibratedRed(0.5, 0, 0, 1)), 32767);
  const auto desc = scriptingRGBColorDescriptor(*colorFromRGBColor(in));
  EXPECT_EQ(desc, (std::array<std::int32_t, 3>{65535, 32768, 1}));
  // Items read as integers cut to 16 bits; missing or non-numeric items read 0.
  EXPECT_EQ(RGBColorOf(*scriptingRGBColorWithDescriptor({"65536", "abc"})), (RGBColor{0, 0, 0}));
  // A leading blank is skipped, and 65535 is the largest value that the cut to 16 bits leaves as
  // it is.
  EXPECT_EQ(RGBColorOf(*scriptingRGBColorWithDescriptor({"12", " 300", "65535"})), (RGBColor{12, 300, 65535}));
}

TEST(ODColor, ChangedComponentsAndTheirAlphaRules) {
  const ODColorRef halfClear = ODColor::colorWithCalibratedRed(0.2, 0.4, 0.6, 0.5);
  // Changing an RGB component makes the result opaque, while changing a CMYK component further
  // down keeps the alpha of 0.5.
  const ODColorRef changedRed = colorWithChangedRedComponent(*halfClear, 255);
  EXPECT_EQ(changedRed->components()[0], 1.0);
  EXPECT_EQ(changedRed->alphaComponent(), 1.0);
  EXPECT_DOUBLE_EQ(changedRed->components()[1], 0.4);

  const ODColorRef changedCyan = colorWithChangedCyanComponent(*halfClear, 50);
  EXPECT_EQ(changedCyan->kind(), ODColor::Kind::deviceCMYK);
  EXPECT_EQ(changedCyan->alphaComponent(), 0.5);
  EXPECT_EQ(cyan(*changedCyan), 50);

  const ODColorRef pureRed = ODColor::colorWithCalibratedRed(1, 0, 0, 1);
  // Pure red has lightness 255, so lightness follows the largest component, not the mean of the
  // largest and smallest.
  EXPECT_EQ(lightness(*pureRed), 255);
  // A grey has no hue; it must read 0.
  EXPECT_EQ(hue(*ODColor::colorWithCalibratedWhite(0.3, 1)), 0);
  EXPECT_EQ(cyan(*pureRed), 0);
  EXPECT_EQ(magenta(*pureRed), 100);
  // Ink runs from 0 to 100: white 0.25 leaves 0.75 to black, which reads 75.
  EXPECT_EQ(black(*ODColor::colorWithCalibratedWhite(0.25, 1)), 75);
  // Lightness 0 of red is black; hue moves round the circle.
  EXPECT_EQ(htmlRepresentation(*colorWithChangedLightnessComponent(*pureRed, 0)), "#000000");
  // The hue circle has 255 steps here, so 85 is a third of the way round, from red to green.
  EXPECT_EQ(green(*colorWithChangedHueComponent(*pureRed, 85)), 255);
  EXPECT_EQ(colorWithChangedHueComponent(*halfClear, 10)->alphaComponent(), 1.0);
}

TEST(ODColor, EqualityComparesHighBytesAndExactAlpha) {
  const auto a = colorFromRGBColor({0x1200, 0x3400, 0x5600});
  // The low bytes differ from those of a, but the high bytes 12, 34 and 56 agree, and those
  // decide.
  const auto b = colorFromRGBColor({0x12FF, 0x3401, 0x56AA});
  EXPECT_TRUE(isEqualToColor(*a, *b));
  EXPECT_FALSE(isEqualToColor(*a, *colorFromRGBColor({0x1300, 0x3400, 0x5600})));
  const auto c = ODColor::colorWithCalibratedRed(0.5, 0.5, 0.5, 1.0);
  // An alpha difference this small would vanish in 8 bits, so the test fails if alpha is compared
  // after rounding.
  const auto d = ODColor::colorWithCalibratedRed(0.5, 0.5, 0.5, 0.9999999);
  EXPECT_FALSE(isEqualToColor(*c, *d));
}

TEST(ODColor, SharedColoursAreOneObjectOthersAreNew) {
  EXPECT_EQ(lightSmartDividerLightroomColor(), topSmartGradientLightroomColor());
  EXPECT_EQ(iconSelectionFrameColor(), iconSelectionColor());
  EXPECT_EQ(chessboardColor(), chessboardColor());
  // Two calls give two objects, so callers can't recognise this colour by its reference.
  EXPECT_NE(unskewLineColor(), unskewLineColor());
  const auto& rows = controlAlternatingRowBackgroundLightroomColors();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_LT(rows[0]->components()[0], rows[1]->components()[0]);
  EXPECT_EQ(rows[0], fileBrowserDigitalLightroomColor());
}

TEST(ODDrawingPresets, PresetsAreSharedAndHoldTheirColours) {
  EXPECT_EQ(centerTextAlignmentStyle(), centerTextAlignmentStyle());
  EXPECT_EQ(leftTextAlignmentAndTruncatingMiddleStyle()->lineBreakMode, ODLineBreakMode::truncatingMiddle);
  double rgba[4];
  grayGradient()->interpolatedColorAtLocation(0, rgba);
  EXPECT_DOUBLE_EQ(rgba[0], 0.7);
  grayGradient()->interpolatedColorAtLocation(1, rgba);
  EXPECT_DOUBLE_EQ(rgba[0], 0.8);
  EXPECT_EQ(standardShadow()->shadowOffset, (CGSize{0, -3}));
  EXPECT_EQ(lightControlShadow()->shadowColor->components()[0], 0.635);
}

TEST(ODDrawingPresets, ScrollViewGradientRunsFromToColourToFromColourAndRebuilds) {
  // No colours stored (the tests' own preferences folder): the registered greys.
  const ODGradientRef first = scrollViewGradient(true);
  EXPECT_DOUBLE_EQ(first->startingColor->components()[0], 0.161);
  EXPECT_DOUBLE_EQ(first->endingColor->components()[0], 0.306);
  // Passing false answers the gradient built last, so this must follow the call with true; a
  // further true builds a new object that replaces it.
  EXPECT_EQ(scrollViewGradient(false), first);
  const ODGradientRef rebuilt = scrollViewGradient(true);
  EXPECT_NE(rebuilt, first);
  EXPECT_EQ(scrollViewGradient(false), rebuilt);
}

}  // namespace
}  // namespace od
