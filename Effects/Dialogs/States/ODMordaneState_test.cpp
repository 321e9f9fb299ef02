/*
 * Checks the unit conversions in a table, then passes one record through the three control setters
 * and prints it. The setters write separate fields, so the final text holds what each control left
 * behind.
 */
#include "Effects/Dialogs/States/ODMordaneState.h"

#include <gtest/gtest.h>

namespace od {
namespace {

TEST(ODMordaneState, UnitsControlsAndSettingsText) {
  struct Case {
    const char* what;
    double value, expected;
  };
  // Results are widened to double so that one table serves both directions; they are whole
  // numbers, so exact comparison holds.
  const Case cases[] = {
      {"brightness 101 truncates to 0", double(mordaneBrightnessField(101)), 0},
      {"brightness 200", double(mordaneBrightnessField(200)), 50},
      {"brightness 0", double(mordaneBrightnessField(0)), -50},
      {"contrast 100 is the record's 80", double(mordaneContrastField(100)), 80},
      {"contrast 200", double(mordaneContrastField(200)), 130},
      {"contrast 0", double(mordaneContrastField(0)), 30},
      {"brightness back", mordaneBrightnessValue(0), 100},
      {"contrast back", mordaneContrastValue(80), 100},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;

  MordaneRec rec{};
  setMordaneBrightnessContrast(rec, 1, 0);  // right rim: brightness 200, contrast 100
  EXPECT_EQ(rec.brightness, 50);
  EXPECT_EQ(rec.contrast, 80);
  setMordaneBrightnessContrast(rec, 1, 90);  // top rim: brightness 100, contrast 200
  EXPECT_EQ(rec.brightness, 0);
  EXPECT_EQ(rec.contrast, 130);
  setMordaneMix(rec, 0.25, 120.9);
  setMordaneTint(rec, 0.5, 359.99);
  EXPECT_EQ(rec.factor, 0.25);
  EXPECT_EQ(rec.alpha, 120);
  EXPECT_EQ(rec.tintAlpha, 359);
  // Contrast 130 and brightness 0 come from the top-rim call, which replaced the 80 and 50 of the
  // right rim.
  EXPECT_EQ(mordaneSettingsText(rec), "0.25,130.00,0.00,120.00,0.50,359.00");

  MordaneRec defaults{};
  defaults.contrast = 80;
  EXPECT_EQ(mordaneSettingsText(defaults), "0.00,80.00,0.00,0.00,0.00,0.00");
}

}  // namespace
}  // namespace od
