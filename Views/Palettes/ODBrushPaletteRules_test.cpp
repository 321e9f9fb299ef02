#include "Views/Palettes/ODBrushPaletteRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace od {
namespace {

const ODBrushNumberField& brushField(const ODBrushPaletteFields& f, const std::string& name) {
  for (const ODBrushNumberField& n : f.numbers)
    if (name == n.name) return n;
  throw std::runtime_error("no field " + name);
}

// Typed numbers are rounded and brought into each field's range before they are stored:
// 0 → 1 and 600 → 500 for a diameter, 250 % → 200 % for the spacing, 150 % → 100 % for
// the exposure; text that is no number stores nothing.
TEST(BrushPaletteFormatters, TypedNumbersAreClampedAndRounded) {
  struct Case {
    ODBrushNumberFormat format;
    const char* typed;
    std::optional<double> value;
    const char* shown;
  };
  const Case cases[] = {
      {kBrushDiameterFormat, "0", 1, "1"},          {kBrushDiameterFormat, "600", 500, "500"},
      {kBrushDiameterFormat, "-3", 1, "1"},         {kBrushDiameterFormat, "12.5", 13, "13"},
      {kBrushSpacingFormat, "250 %", 200, "200%"},  {kBrushSpacingFormat, "0", 1, "1%"},
      {kBrushHardnessFormat, "101%", 100, "100%"},  {kBrushAlphaFormat, " 40 ", 40, "40%"},
      {kBrushExposureFormat, "150", 100, "100%"},   {kBrushExposureFormat, "abc", std::nullopt, nullptr},
      {kBrushExposureFormat, "", std::nullopt, nullptr}, {kBrushExposureFormat, "nan", std::nullopt, nullptr},
      {kBrushExposureFormat, "1e999", std::nullopt, nullptr}, {kBrushExposureFormat, "5x", std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(c.format.valueForText(c.typed), c.value);
    if (c.value) {
      EXPECT_EQ(c.format.textForValue(*c.value), c.shown);
    }
  }
}

// Each palette edits its own tool's keys, with the registered defaults; fractions are
// shown in percent, the radius is half the stored diameter and the smoothness the
// hardness turned round.
TEST(BrushPaletteFields, KeysDefaultsAndConversionsPerTool) {
  struct Case {
    int tool;
    const char* field;
    const char* key;
    double registeredDefault;
    double shownDefault;
  };
  const Case cases[] = {
      {29, "diameter", "ODToolDodgeBrushDiameter", 10, 10},  {29, "hardness", "ODToolDodgeBrushHardness", 0, 0},
      {29, "spacing", "ODToolDodgeBrushSpacing", 0.25, 25},  {29, "alpha", "ODToolDodgeBrushFlow", 1, 100},
      {29, "exposure", "ODToolDodgeBrushExposure", 0.5, 50}, {30, "hardness", "ODToolBurnBrushHardness", 0.5, 50},
      {30, "exposure", "ODToolBurnBrushExposure", 0.5, 50},  {31, "radius", "ODToolBlurBrushDiameter", 10, 5},
      {31, "smoothness", "ODToolBlurBrushHardness", 0.5, 50}, {31, "strength", "ODToolBlurBrushStrength", 0.5, 50},
      {32, "radius", "ODToolSharpenBrushDiameter", 10, 5},   {32, "alpha", "ODToolSharpenBrushFlow", 1, 100},
      {33, "radius", "ODToolSpongeBrushDiameter", 10, 5},    {33, "strength", "ODToolSpongeBrushStrength", 0.5, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tool) + " " + c.field);
    const auto fields = brushPaletteFieldsForTool(c.tool);
    ASSERT_TRUE(fields);
    const ODBrushNumberField& f = brushField(*fields, c.field);
    EXPECT_STREQ(f.key, c.key);
    EXPECT_DOUBLE_EQ(f.registeredDefault, c.registeredDefault);
    EXPECT_DOUBLE_EQ(f.shownValueForStored(f.registeredDefault), c.shownDefault);
    EXPECT_DOUBLE_EQ(f.storedValueForShown(c.shownDefault), c.registeredDefault) << "shown and stored round-trip";
  }
  const auto blur = *brushPaletteFieldsForTool(31);
  EXPECT_DOUBLE_EQ(brushField(blur, "smoothness").storedValueForShown(20), 0.8);
  EXPECT_DOUBLE_EQ(brushField(blur, "radius").storedValueForShown(600), 1000) << "the radius's range is the shown one";
  EXPECT_DOUBLE_EQ(brushField(*brushPaletteFieldsForTool(29), "exposure").storedValueForShown(150), 1);
  // The integer settings: tonal range (3 choices, default 1) and the sponge's mode.
  EXPECT_STREQ(brushPaletteFieldsForTool(30)->choice->key, "ODToolBurnBrushRange");
  EXPECT_EQ(brushPaletteFieldsForTool(29)->choice->shownIndexForStored(7), 1) << "a stored range outside the choices";
  EXPECT_STREQ(brushPaletteFieldsForTool(33)->choice->key, "ODToolSpongeBrushMode");
  EXPECT_EQ(brushPaletteFieldsForTool(33)->choice->count, 2);
  EXPECT_FALSE(brushPaletteFieldsForTool(31)->choice);
  for (int tool : {28, 34, 0, -1}) EXPECT_FALSE(brushPaletteFieldsForTool(tool)) << tool;
}

// The shared position: the stored top-left corner places any brush palette, whatever its
// height; without a usable point the palette's own frame stands. Either way it ends on a
// screen: the one it overlaps most, else the nearest.
TEST(BrushPalettePosition, StoredCornerKeptOnAScreen) {
  const std::vector<CGRect> screens = {CGRectMake(0, 0, 1440, 877), CGRectMake(1440, -200, 1920, 1057)};
  const CGRect own = CGRectMake(100, 300, 180, 160);
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    CGRect expected;
  };
  const Case cases[] = {
      {"none stored: its own frame", std::nullopt, own},
      {"a point: its top-left there", "{400, 700}", CGRectMake(400, 540, 180, 160)},
      {"on the second screen", "{2000, 500}", CGRectMake(2000, 340, 180, 160)},
      {"garbage: its own frame", "{abc}", own},
      {"half a point", "{400, 700", own},
      {"not finite", "{nan, 700}", own},
      {"beyond any desktop", "{1e300, 700}", own},
      {"off every screen to the left: onto the first", "{-5000, 700}", CGRectMake(0, 540, 180, 160)},
      {"far right: onto the second", "{9000, 300}", CGRectMake(3360 - 180, 140, 180, 160)},
      {"above every screen: down onto the nearest", "{100, 2000}", CGRectMake(100, 877 - 160, 180, 160)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CGRect r = brushPaletteFrame(c.stored, own, screens);
    EXPECT_EQ(r.origin, c.expected.origin);
    EXPECT_EQ(r.size, c.expected.size) << "the size never changes";
  }
  // Two palettes of different heights open with the same top-left corner.
  const CGRect tall = brushPaletteFrame("{400, 700}", CGRectMake(0, 0, 180, 240), screens);
  EXPECT_DOUBLE_EQ(tall.origin.y + tall.size.height, 700);
  EXPECT_EQ(pointFromString(stringFromPoint(CGPointMake(412.5, -30))), CGPointMake(412.5, -30));
}

// The cross-hair preview: its mark's size and centre, the inner circle's radius with and
// without a centre hole, and the settings that redraw it.
TEST(CrossHairPreview, MarkRadiiAndRedrawKeys) {
  const ODCrossHairPreviewMark mark = crossHairPreviewMark(CGRectMake(0, 0, 80, 60));
  EXPECT_EQ(mark.center, CGPointMake(40, 30));
  EXPECT_DOUBLE_EQ(mark.size, 35);
  struct Case {
    double size;
    bool hole;
    double holeRadius, expected;
  };
  const Case cases[] = {{40, false, 0.1, 10}, {40, false, 0.5, 10}, {40, true, 0.1, 40 * (0.9 * 0.25 + 0.1)},
                        {40, true, 0, 10},    {40, true, 1, 40}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(crossHairInnerCircleRadius(c.size, c.hole, c.holeRadius), c.expected)
        << c.size << " " << c.hole << " " << c.holeRadius;
  const std::vector<std::string> keys = crossHairPreviewKeys();
  EXPECT_EQ(keys.size(), 6u);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "ODToolCrossHairRadiusLast"), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "ODAntialias"), 1);
  for (long long stored : {-1LL, 5LL, 1000LL}) EXPECT_EQ(crossHairLinesType(stored), 0) << stored;
  EXPECT_EQ(crossHairLinesType(4), 4);
}

}  // namespace
}  // namespace od
