// The scale functions: their defaults as the list describes them, the unit switching of
// the length fields, the coupling of a proportional percent scale, the fields' enabling,
// and the formatters' ranges.
#include "Batch/BatchFunctionTestSupport.h"
#include "Batch/ODScaleBatchControllers.h"

#include <gtest/gtest.h>

namespace od {
namespace {

class ScaleBatchFunctions : public ::testing::Test {
 protected:
  // GoogleTest calls this once, before the first test of the suite, so that the lookup by class
  // name below finds the six classes already registered.
  static void SetUpTestSuite() { registerScaleBatchFunctions(); }

  template <class T>
  static std::unique_ptr<T> make() {
    return test::controllerOfClass<T>();
  }
  /// What the formatter makes of a typed text.
  static PropertyValue typed(const ODNumberFormatter& formatter, const char* text) {
    return test::typedValue(formatter, text);
  }
};

TEST_F(ScaleBatchFunctions, TheDefaultDictionariesAreDescribedAsTheListShowsThem) {
  // The class name is a string on purpose here: the controllers are made through
  // batchControllerNamed, so a row checks the registration, the action number and the default
  // dictionary together.
  struct Case {
    const char* className;
    std::int64_t action;
    const char* description;
  };
  for (const Case& c : {
           Case{"ODScaleBatchController", 1, "proportional {\u2194 : 100.00%}   \u2713dither"},
           Case{"ODScaleLongBatchController", 90, "{\u2194 : 1920pixels}   \u2713dither"},
           Case{"ODScaleLongVirtualBatchController", 100, "{\u2194 : 7.00inch} "},
           Case{"ODScaleToPixelCountBatchController", 38, "1024pixels (QuickDraw/Quartz)"},
           Case{"ODMaxSizeBatchController", 10, "{\u2194 : 640} {\u2195 : 400}   \u2713invert for vertical  \u2713proportional"},
           Case{"ODResolutionBatchController", 2, "300x300 ppi w/o resample"},
       }) {
    auto controller = ODBatchController::batchControllerNamed(c.className);
    // An assertion that ends the test, since the next lines go through the controller pointer.
    ASSERT_TRUE(controller) << c.className;
    EXPECT_EQ(controller->valueForKeyPath("properties.action"), PropertyValue(c.action)) << c.className;
    EXPECT_EQ(controller->batchDescription(), c.description) << c.className;
    // Plain text: one run without attributes.
    const std::optional<ODBatchDescription> description = controller->batchDescription();
    // Stops the test unless there is exactly one run, because runs[0] is read right after.
    ASSERT_TRUE(description && description->runs.size() == 1) << c.className;
    EXPECT_EQ(description->runs[0].attributes, nullptr) << c.className;
  }
}

TEST_F(ScaleBatchFunctions, DescriptionsFollowTheUnitsAndFlags) {
  // Builds a dictionary of just the given entries, without the class's defaults, so that a row
  // also shows how a description copes with keys that are absent.
  auto dictionary = [](std::initializer_list<std::pair<const char*, PropertyValue>> entries) {
    ODOrderedDictionary d;
    for (const auto& [key, value] : entries) d.setObject(value, key);
    return d;
  };
  struct Case {
    std::string description, expected;
  };
  // The unit codes belong to each class: 1 is inches for the two long edge functions but pixels
  // for ODScaleBatchController, where centimetres are 3 and not 2. Pixel lengths are cut and not
  // rounded, 640.9 giving 640, while the other lengths show two digits, 7.5 giving 7.50. With a
  // proportional scale only the reference dimension is described: refHW 1 picks the width, 0 the
  // height. The 1e300 row stops at the largest 64-bit signed integer.
  const Case cases[] = {
      {ODScaleLongBatchController::batchDescriptionForProperties(
           dictionary({{"units", 1}, {"longEdge", 7.5}, {"useDither", 0}})),
       "{\u2194 : 7.50inch} "},
      {ODScaleLongVirtualBatchController::batchDescriptionForProperties(dictionary({{"units", 1}, {"longEdge", 7.5}})),
       "{\u2194 : 7.50inch} "},
      {ODScaleLongVirtualBatchController::batchDescriptionForProperties(dictionary({{"units", 2}, {"longEdge", 3}})),
       "{\u2194 : 3.00cm} "},
      {ODScaleBatchController::batchDescriptionForProperties(dictionary(
           {{"units", 1}, {"width", 640.9}, {"height", 480}, {"scaleProportional", 0}, {"useDither", 0}})),
       "{\u2194 : 640pixels} {\u2195 : 480pixels} "},
      {ODScaleBatchController::batchDescriptionForProperties(
           dictionary({{"units", 3}, {"height", 2.5}, {"scaleProportional", 1}, {"refHW", 0}, {"useDither", 0}})),
       "proportional {\u2195 : 2.50cm} "},
      {ODMaxSizeBatchController::batchDescriptionForProperties(
           dictionary({{"maxWidth", 100}, {"maxHeight", 50.5}, {"fitToValueFlag", 1}})),
       "{\u2194 : 100} {\u2195 : 50.5}   \u2713fit to value"},
      {ODResolutionBatchController::batchDescriptionForProperties(
           dictionary({{"horizontalResolution", 72}, {"verticalResolution", 96.5}, {"convertPicture", 1}})),
       "72x96.5 ppi with resample"},
      {ODScaleToPixelCountBatchController::batchDescriptionForProperties(
           dictionary({{"pixelCount", 5000}, {"algorithm", 10}})),
       "5000pixels (Lanczos 3)"},
      // Stored dictionaries may hold anything: a huge or missing number is still described.
      {ODScaleBatchController::batchDescriptionForProperties(
           dictionary({{"units", 1}, {"width", 1e300}, {"scaleProportional", 1}, {"refHW", 1}})),
       "proportional {\u2194 : 9223372036854775807pixels} "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.description, c.expected);
  // Codes 0 and 12 are unknown and give no name, which the caller must tell apart from a real one.
  EXPECT_EQ(ODScaleToPixelCountBatchController::algorithmNameWithIndex(0), std::nullopt);
  EXPECT_EQ(ODScaleToPixelCountBatchController::algorithmNameWithIndex(12), std::nullopt);
  EXPECT_EQ(ODScaleToPixelCountBatchController::algorithmNameWithIndex(8), "B-Spline");
}

TEST_F(ScaleBatchFunctions, SwitchingUnitsClampsAndKeepsPixelsWhole) {
  auto scale = make<ODScaleBatchController>();
  // Keeps the percent coupling of width and height out of this test, which ends its rounds in unit
  // 0.
  scale->setValueForKeyPath(PropertyValue(0), "properties.scaleProportional");
  scale->setValueForKeyPath(PropertyValue(2), "properties.units");
  EXPECT_EQ(scale->formatter().maxValue(), 1260);
  EXPECT_EQ(scale->formatter().fractionDigits(), 2u);
  // The number is carried over and never converted between units: 10.5 in unit 2 becomes 10
  // pixels, losing only its fraction, and going back gives 10.0 and not 10.5.
  scale->setValueForKeyPath(PropertyValue(10.5), "properties.width");
  scale->setValueForKeyPath(PropertyValue(1), "properties.units");
  EXPECT_EQ(scale->valueForKeyPath("properties.width"), PropertyValue(10));  // an integer
  // The stored integer must also print without decimals once the pixel formatter is in place.
  EXPECT_EQ(scale->formatter().stringForObjectValue(scale->valueForKeyPath("properties.width")), "10");
  scale->setValueForKeyPath(PropertyValue(2), "properties.units");
  EXPECT_EQ(scale->valueForKeyPath("properties.width"), PropertyValue(10.0));  // a decimal again

  struct Case {
    std::int64_t toUnits;
    PropertyValue width;
  };
  // 20000 fits the pixel range, which ends at 32000, but lies above the maximum of each target
  // unit, so the switch cuts it to 1260, 3200 or 5000.
  for (const Case& c : {Case{2, PropertyValue(1260.0)}, Case{3, PropertyValue(3200.0)}, Case{0, PropertyValue(5000.0)}}) {
    // Back to pixels first, because the round before left the width clamped and in another unit.
    scale->setValueForKeyPath(PropertyValue(1), "properties.units");
    scale->setValueForKeyPath(PropertyValue(20000), "properties.width");
    scale->setValueForKeyPath(PropertyValue(c.toUnits), "properties.units");
    EXPECT_EQ(scale->valueForKeyPath("properties.width"), c.width) << c.toUnits;
  }

  // The long edge switches the same way, its pixels at unit 0.
  auto longEdge = make<ODScaleLongBatchController>();
  // The default of 1920 pixels exceeds the 1260 of unit 1, so the switch alone already clamps it.
  longEdge->setValueForKeyPath(PropertyValue(1), "properties.units");
  EXPECT_EQ(longEdge->valueForKeyPath("properties.longEdge"), PropertyValue(1260.0));
  // 7.75 must come back as 7 pixels: the fraction is dropped, as rounding would give 8.
  longEdge->setValueForKeyPath(PropertyValue(7.75), "properties.longEdge");
  longEdge->setValueForKeyPath(PropertyValue(0), "properties.units");
  EXPECT_EQ(longEdge->valueForKeyPath("properties.longEdge"), PropertyValue(7));
  // The print size is always a decimal.
  auto print = make<ODScaleLongVirtualBatchController>();
  // The default 7 inches become 7.0 centimetres; here too the number stays and only its unit
  // changes.
  print->setValueForKeyPath(PropertyValue(2), "properties.units");
  EXPECT_EQ(print->valueForKeyPath("properties.longEdge"), PropertyValue(7.0));
}

TEST_F(ScaleBatchFunctions, APercentProportionalScaleCouplesWidthAndHeight) {
  auto scale = make<ODScaleBatchController>();
  // The default settings are a proportional percent scale, so no set-up is needed before the
  // coupling shows. It works both ways, and the second edit checks that height drives width as
  // well.
  scale->setValueForKeyPath(PropertyValue(50.0), "properties.width");
  EXPECT_EQ(scale->valueForKeyPath("properties.height"), PropertyValue(50.0));
  scale->setValueForKeyPath(PropertyValue(25.0), "properties.height");
  EXPECT_EQ(scale->valueForKeyPath("properties.width"), PropertyValue(25.0));
  // Leaving percent ends the coupling. The height keeps the 25 it had, now as a whole number of
  // pixels, although the width goes to 640.
  scale->setValueForKeyPath(PropertyValue(1), "properties.units");
  scale->setValueForKeyPath(PropertyValue(640), "properties.width");
  EXPECT_EQ(scale->valueForKeyPath("properties.height"), PropertyValue(25));
}

TEST_F(ScaleBatchFunctions, AProportionalScaleEditsOnlyItsReferenceDimension) {
  auto scale = make<ODScaleBatchController>();
  // Collects the notices for both enabling keys in the order they arrive, so that the loop can
  // check their nesting as well as their number.
  std::vector<std::string> heard;
  for (const char* key : {"widthFieldEnable", "heightFieldEnable"})
    scale->addObserver(key, [&](const std::string& k, KeyValueChange change) {
      heard.push_back(k + (change == KeyValueChange::willChange ? " will" : " did"));
    });
  struct Case {
    int proportional, refHW;
    bool width, height;
  };
  // With a proportional scale refHW alone decides which field is open; in the last row refHW is
  // still 0, yet both fields open because the scale is no longer proportional. The first row sets
  // the values the defaults already hold, so the notices must come even when nothing changes.
  for (const Case& c : {Case{1, 1, true, false}, Case{1, 0, false, true}, Case{0, 0, true, true}}) {
    // Each row counts its own notices only.
    heard.clear();
    scale->setValueForKeyPath(PropertyValue(c.proportional), "properties.scaleProportional");
    scale->setValueForKeyPath(PropertyValue(c.refHW), "properties.refHW");
    EXPECT_EQ(scale->valueForKeyPath("widthFieldEnable"), PropertyValue(c.width));
    EXPECT_EQ(scale->valueForKeyPath("heightFieldEnable"), PropertyValue(c.height));
    // Two settings, each announcing two keys with a will and a did, make 8.
    EXPECT_EQ(heard.size(), 8u);
    // Both keys announce their change before either reports it done, so the pairs are nested
    // around the setting and do not follow one another.
    EXPECT_EQ(heard[0], "widthFieldEnable will");
    EXPECT_EQ(heard[1], "heightFieldEnable will");
    EXPECT_EQ(heard[2], "widthFieldEnable did");
  }
}

TEST_F(ScaleBatchFunctions, FormattersHoldTypedValuesToTheirRanges) {
  auto count = make<ODScaleToPixelCountBatchController>();
  // The fixed range classes get their limits in awakeFromNib, so it has to run before anything is
  // typed.
  count->awakeFromNib();
  auto maxSize = make<ODMaxSizeBatchController>();
  maxSize->awakeFromNib();
  auto resolution = make<ODResolutionBatchController>();
  resolution->awakeFromNib();
  auto scale = make<ODScaleBatchController>();
  // This controller needs no awakeFromNib here, because setting the unit adjusts the formatter by
  // itself.
  scale->setValueForKeyPath(PropertyValue(1), "properties.units");
  struct Case {
    // A reference, so the rows use the controllers' own formatters; the controllers outlive the
    // loop.
    const ODNumberFormatter& formatter;
    const char* text;
    double value;
  };
  // A typed number outside the range is moved to the nearest limit and not refused: 1000 becomes
  // 1024 pixels, and 30000000 becomes 20480000.
  for (const Case& c : {Case{count->formatter(), "1000", 1024}, Case{count->formatter(), "30000000", 20480000},
                        Case{maxSize->formatter(), "2", 5}, Case{maxSize->formatter(), "40000", 32000},
                        Case{resolution->formatter(), "0", 1}, Case{resolution->formatter(), "9000", 5000},
                        Case{scale->formatter(), "40000", 32000}}) {
    const PropertyValue v = typed(c.formatter, c.text);
    // Typed numbers are expected as decimals even when whole; the check comes first because the
    // pointer is dereferenced next.
    ASSERT_NE(v.asReal(), nullptr) << c.text;
    EXPECT_EQ(*v.asReal(), c.value) << c.text;
  }
  // The view of a stored percent scale starts with the percent range.
  auto stored = make<ODScaleBatchController>();
  // No unit is set here, so the range can only come from awakeFromNib reading unit 0 in the
  // default properties: up to 5000 with one digit.
  stored->awakeFromNib();
  EXPECT_EQ(stored->formatter().maxValue(), 5000);
  EXPECT_EQ(stored->formatter().fractionDigits(), 1u);
}

}  // namespace
}  // namespace od
