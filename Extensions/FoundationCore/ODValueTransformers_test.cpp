/*
 * Checks the value transformers through their shared instances. Tables run stored values forward
 * to the shown text and typed text back to the stored value; separate tests cover refused edits,
 * huge angles, the unit setting, colours, label attributes and the registry. The helper shown()
 * flattens whatever alternative comes back into plain text, so one loop can compare unlike
 * transformers. Two tests touch shared state: the user defaults, set back to null afterwards, and
 * the registry, filled by its test before it is read.
 */
#include "Extensions/FoundationCore/ODValueTransformers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

constexpr double kPi = 3.141592653589793;

// An attributed string gives its characters and a string value itself; other values go through
// description(), which is why a null passed on unchanged reads "<null>".
std::string shown(const ODValueTransformer& t, const PropertyValue& v) {
  ODTransformerValue r = t.transformedValue(v);
  if (const auto* a = std::get_if<ODAttributedString>(&r)) return a->string;
  const PropertyValue& p = propertyValueOf(r);
  return p.asString() ? *p.asString() : p.description();
}

// The rows fix both scale and rounding. Rotation 145 shows (145 - 100) / 10 = 4.50, intensity 128
// shows 128 / 128 = 1.00, and the hyperbola raises ten to the stored value, so -1 shows 0.10.
// Percent rounds 25.6 to 26%, but the integer percent and times-hundred transformers cut the
// fraction: 12.7 gives 12 and 25.7 gives 25.
TEST(ODValueTransformers, ForwardShowsTheStoredValueInTheFieldsUnit) {
  struct Case {
    const ODValueTransformer& transformer;
    PropertyValue stored;
    const char* expected;
  };
  // The circular slider shows 90 minus the stored degrees, wrapped into one turn: pi is 180
  // degrees, and 90 - 180 = -90 becomes 270. Two pi gives 90 - 360 = -270, which wraps to 90, the
  // same as zero.
  const Case cases[] = {
      {ODPercentStringTransformer::sharedInstance(), 0.256, "26%"},
      {ODPercentStringTransformer::sharedInstance(), 0.5, "50%"},
      {ODPercentStringTransformer::sharedInstance(), PropertyValue(), "0%"},
      {ODPercent2StringTransformer::sharedInstance(), 0.256, "25.60%"},
      {ODPercent2StringTransformer::sharedInstance(), PropertyValue(), "0.00%"},
      {ODPercentIntStringTransformer::sharedInstance(), 50, "50 %"},
      {ODPercentIntStringTransformer::sharedInstance(), 12.7, "12 %"},
      {ODGammaTransformer::sharedInstance(), 180, "1.80"},
      {ODGammaTransformer::sharedInstance(), PropertyValue(), "0.00"},
      {ODAdjustTransformer::sharedInstance(), 0, "-100"},
      {ODAdjustTransformer::sharedInstance(), 200, "100"},
      {ODAdjustRotateTransformer::sharedInstance(), 145, "4.50"},
      {ODIntensityTransformer::sharedInstance(), 128, "1.00"},
      {ODHyperbolaTransformer::sharedInstance(), 0, "1.00"},
      {ODHyperbolaTransformer::sharedInstance(), -1, "0.10"},
      {ODHyperbolaTransformer::sharedInstance(), 1, "10.00"},
      {ODRadianTransformer::sharedInstance(), kPi, "180.0"},
      {ODCircularSliderRadianTransformer::sharedInstance(), kPi / 2, "0"},
      {ODCircularSliderRadianTransformer::sharedInstance(), kPi, "270"},
      {ODCircularSliderRadianTransformer::sharedInstance(), 0, "90"},
      {ODCircularSliderRadianTransformer::sharedInstance(), 2 * kPi, "90"},
      {ODAdjustShadowsTransformer::sharedInstance(), 0.256, "0.26"},
      {ODPixelStringTransformer::sharedInstance(), 640, "640 pixel"},
      {ODPixelStringTransformer::sharedInstance(), "640", "0 pixel"},
      {ODStringWithShadowForMiniControlTransformer::sharedInstance(), 12, "12"},
      {ODStringWithShadowForSmallControlTransformer::sharedInstance(), "Label", "Label"},
      // No value shows as an empty label rather than failing.
      {ODStringWithShadowForSmallControlTransformer::sharedInstance(), PropertyValue(), ""},
      {ODTransformerX10::sharedInstance(), 7, "70"},
      {ODTransformerX100::sharedInstance(), 0.257, "25"},
      {ODTransformerX10::sharedInstance(), "abc", "abc"},
      {ODTransformerX100::sharedInstance(), PropertyValue(), "<null>"},
      {ODIsEmptyStringTransformer::sharedInstance(), "", "1"},
      {ODIsEmptyStringTransformer::sharedInstance(), PropertyValue(), "1"},
      {ODIsEmptyStringTransformer::sharedInstance(), 5, "1"},
      {ODIsEmptyStringTransformer::sharedInstance(), "x", "0"},
      {ODIsNotEmptyStringTransformer::sharedInstance(), "x", "1"},
      {ODIsNotEmptyStringTransformer::sharedInstance(), PropertyValue(), "0"},
      {ODIsNotEmptyStringTransformer::sharedInstance(), 5, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.transformer, c.stored), c.expected) << c.stored.description();
}

// Text that is no number counts as zero. Gamma is multiplied by 100 with 10 as the least value
// stored, so "0.05" gives 5 and is raised to 10, as are "0", "abc" and null. The times-ten reverse
// truncates towards zero: -15 / 10 = -1.5 is stored as -1, where rounding down would give -2.
TEST(ODValueTransformers, ReverseStoresTheTypedValue) {
  struct Case {
    const ODValueTransformer& transformer;
    PropertyValue typed;
    PropertyValue expected;
  };
  // The circular slider applies the same formula on the way back: "-90" gives 90 + 90 = 180
  // degrees, stored as pi, and "360" gives -270, wrapped to 90 degrees and stored as half pi.
  const Case cases[] = {
      {ODPercentStringTransformer::sharedInstance(), "50%", 0.5},
      {ODPercentStringTransformer::sharedInstance(), PropertyValue(), 0.0},
      {ODPercentIntStringTransformer::sharedInstance(), "12.7 %", 12},
      {ODGammaTransformer::sharedInstance(), "0.05", 10},
      {ODGammaTransformer::sharedInstance(), "2.2", 220},
      {ODGammaTransformer::sharedInstance(), "0", 10},
      {ODGammaTransformer::sharedInstance(), "abc", 10},
      {ODGammaTransformer::sharedInstance(), "1", 100},
      {ODGammaTransformer::sharedInstance(), PropertyValue(), 10},
      {ODAdjustTransformer::sharedInstance(), "-100", 0},
      {ODAdjustRotateTransformer::sharedInstance(), "4.5", 145},
      {ODIntensityTransformer::sharedInstance(), "1", 128.0},
      {ODHyperbolaTransformer::sharedInstance(), "0.1", -1.0},
      {ODRadianTransformer::sharedInstance(), "180", kPi},
      {ODCircularSliderRadianTransformer::sharedInstance(), "0", kPi / 2},
      {ODCircularSliderRadianTransformer::sharedInstance(), "360", kPi / 2},
      {ODCircularSliderRadianTransformer::sharedInstance(), "-90", kPi},
      {ODTransformerX10::sharedInstance(), -15, -1},
      {ODTransformerX10::sharedInstance(), PropertyValue(), PropertyValue()},
      {ODTransformerX100::sharedInstance(), 25, 0.25},
      {ODAdjustShadowsTransformer::sharedInstance(), "0.5", 0.5},
  };
  for (const Case& c : cases) {
    auto r = c.transformer.reverseTransformedValue(c.typed);
    ASSERT_TRUE(r.has_value()) << c.typed.description();
    const PropertyValue& got = propertyValueOf(*r);
    // Real results may differ by 1e-12, since angles and logarithms are not exact. Others must
    // match in kind too, so a gamma of 220 stored as a real fails.
    if (const double* d = c.expected.asReal()) {
      ASSERT_NE(got.asReal(), nullptr) << c.typed.description();
      EXPECT_NEAR(*got.asReal(), *d, 1e-12) << c.typed.description();
    } else {
      EXPECT_EQ(got.kind(), c.expected.kind()) << c.typed.description();
      EXPECT_EQ(got, c.expected) << c.typed.description();
    }
  }
}

// A scale is stored as its base-ten logarithm, which has no finite value at zero or below, so the
// edit is refused instead of storing an infinity or NaN.
TEST(ODValueTransformers, HyperbolaRefusesScalesAtOrBelowZero) {
  for (PropertyValue typed : {PropertyValue("0"), PropertyValue("-3"), PropertyValue(0), PropertyValue("abc")})
    EXPECT_FALSE(ODHyperbolaTransformer::sharedInstance().reverseTransformedValue(typed).has_value())
        << typed.description();
}

// At 1e300 neighbouring doubles lie far more than 360 apart, so taking off one turn at a time
// would never change the value. The wrap must not depend on the number of turns, and the result
// must still lie from 0 up to, but not including, 2 pi.
TEST(ODValueTransformers, CircularSliderWrapsHugeAnglesWithoutLooping) {
  auto start = std::chrono::steady_clock::now();
  auto r = ODCircularSliderRadianTransformer::sharedInstance().reverseTransformedValue(PropertyValue("1e300"));
  ASSERT_TRUE(r.has_value());
  double stored = *propertyValueOf(*r).asReal();
  EXPECT_GE(stored, 0.0);
  EXPECT_LT(stored, 2 * kPi);
  EXPECT_EQ(shown(ODCircularSliderRadianTransformer::sharedInstance(), 1e300).empty(), false);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// At 72 pixels per inch 144 shows 144 / 72 = 2.00, and in metric 2 * 2.54 = 5.08. The same
// instance answers both, so the setting has to be read at each conversion.
TEST(ODValueTransformers, PixelLengthsFollowTheMetricSetting) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const auto& t = ODPixel2UnitTransformer::sharedInstance();
  defaults.setObject(false, "ODUseMetricUnits");
  EXPECT_EQ(shown(t, 144), "2.00");
  EXPECT_DOUBLE_EQ(*propertyValueOf(*t.reverseTransformedValue(PropertyValue("2"))).asReal(), 144.0);
  defaults.setObject(true, "ODUseMetricUnits");
  EXPECT_EQ(shown(t, 72), "2.54");
  EXPECT_EQ(shown(t, 144), "5.08");
  EXPECT_NEAR(*propertyValueOf(*t.reverseTransformedValue(PropertyValue("2.54"))).asReal(), 72.0, 1e-9);
  // A failed EXPECT does not leave the test, so this still runs and the metric choice does not
  // carry over into other tests.
  defaults.setObject(PropertyValue(), "ODUseMetricUnits");
}

// std::get throws when another alternative is held, so these lines also check that the answer is a
// colour and not a property value.
TEST(ODValueTransformers, NilColorAnswersWhiteOnlyForNoValue) {
  const auto& t = ODTransformerNilColor::sharedInstance();
  EXPECT_EQ(std::get<ODRGBAColor>(t.transformedValue(PropertyValue())), ODRGBAColor::white());
  ODRGBAColor red{1, 0, 0, 1};
  EXPECT_EQ(std::get<ODRGBAColor>(t.transformedValue(red)), red);
  EXPECT_EQ(std::get<ODRGBAColor>(*t.reverseTransformedValue(red)), red);
}

TEST(ODValueTransformers, LabelsCarryTheirAttributes) {
  auto mini = std::get<ODAttributedString>(
      ODStringWithShadowForMiniControlTransformer::sharedInstance().transformedValue(PropertyValue("a")));
  const auto miniAttributes = mini.attributesAtIndex(0);
  ASSERT_TRUE(miniAttributes && miniAttributes->font && miniAttributes->shadow);
  EXPECT_EQ(miniAttributes->font->pointSize, 9);
  auto pixel = std::get<ODAttributedString>(ODPixelStringTransformer::sharedInstance().transformedValue(3));
  EXPECT_EQ(pixel.attributesAtIndex(0), attributesDictionaryForPopupModeText());
  EXPECT_FALSE(ODStringWithShadowForMiniControlTransformer::sharedInstance().allowsReverseTransformation());
  EXPECT_FALSE(
      ODStringWithShadowForMiniControlTransformer::sharedInstance().reverseTransformedValue(PropertyValue("a")));
  // The pixel transformer reverses by converting forward again.
  EXPECT_TRUE(ODPixelStringTransformer::sharedInstance().reverseTransformedValue(3).has_value());
}

TEST(ODValueTransformers, RegistryHoldsTheNineteenInOrder) {
  registerApplicationValueTransformers();
  const std::vector<std::string> expected = {
      "ODPercentStringTransformerName", "ODPercent2StringTransformerName", "ODPercentIntStringTransformerName",
      "ODPixelStringTransformerName", "ODGammaTransformer", "ODAdjustTransformer", "ODAdjustRotateTransformer",
      "ODIntensityTransformerName", "ODHyperbolaTransformer", "ODRadianTransformerName",
      "ODCircularSliderRadianTransformerName", "ODStringWithShadowForMiniControlTransformer",
      "ODStringWithShadowForSmallControlTransformer", "ODPixel2UnitTransformerName", "ODIsEmptyStringTransformer",
      "ODIsNotEmptyStringTransformer", "ODTransformerX10", "ODTransformerX100", "ODTransformerNilColor"};
  EXPECT_EQ(ODValueTransformerRegistry::registeredNames(), expected);
  EXPECT_EQ(ODValueTransformerRegistry::valueTransformerForName("ODGammaTransformer"),
            &ODGammaTransformer::sharedInstance());
  // The name constant exists, but registration passes this transformer over, so the lookup finds
  // nothing.
  EXPECT_EQ(ODValueTransformerRegistry::valueTransformerForName(kODAdjustShadowsTransformerName), nullptr);
  // Registering again keeps one entry per name.
  registerApplicationValueTransformers();
  EXPECT_EQ(ODValueTransformerRegistry::registeredNames().size(), 19u);
}

}  // namespace
}  // namespace od
