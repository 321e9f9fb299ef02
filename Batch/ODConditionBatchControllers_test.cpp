// The condition and flow functions: their defaults, settings flags, list lines, the If's
// formatter ranges and the name tests' text limit.
#include "Batch/ODConditionBatchControllers.h"

#include <gtest/gtest.h>

#include "Extensions/FoundationCore/ODTextAttributes.h"

namespace od {
namespace {

class ConditionBatchFunctions : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, because the tests look controllers up by class
  // name.
  static void SetUpTestSuite() { registerConditionBatchFunctions(); }
};

// Takes the dictionary by value, so the caller's defaults stay as they are for the next case; an
// entry given here replaces the default of the same key.
ODOrderedDictionary withEntries(ODOrderedDictionary d, std::initializer_list<std::pair<const char*, PropertyValue>> e) {
  for (const auto& [key, value] : e) d.setObject(value, key);
  return d;
}

// Makes each of the eight controllers by name and checks it in its fresh state. The If expects an
// empty line because its defaults switch no test on, and the name tests expect two quotes around
// an empty text.
TEST_F(ConditionBatchFunctions, EachClassHasItsActionSettingsAndListLine) {
  struct Case {
    const char* className;
    std::int64_t action;
    bool hasProperties;
    const char* description;
  };
  for (const Case& c : {
           Case{"ODIfBatchController", 18, true, ""},
           Case{"ODElseIfBatchController", 27, false,
                "Can be used as a logical link after the If condition function is applied."},
           Case{"ODEndIfBatchController", 28, false,
                "Can be used as a logical link and usually comes after the \u201CIf\u201D functions."},
           Case{"ODDoNotExportBatchController", 29, false,
                "Prevents you from saving in speci\uFB01c cases that can be de\uFB01ned using the functions If, Else."},
           Case{"ODStopBatchController", 30, false,
                "Cancels the function which is useful if a picture does not ful\uFB01ll an If criterion and the "
                "function cannot be performed."},
           Case{"ODDoNotExportIfNameBatchController", 50, true, "\"\""},
           Case{"ODDoExportIfNameBatchController", 83, true, "\"\""},
           Case{"ODIgnoreEvenPagesBatchController", 54, false,
                "Saves multi-page image documents without the even-numbered pages."},
       }) {
    auto controller = ODBatchController::batchControllerNamed(c.className);
    // An ASSERT rather than an EXPECT, since the next lines dereference the controller.
    ASSERT_TRUE(controller) << c.className;
    EXPECT_EQ(controller->hasProperties(), c.hasProperties) << c.className;
    const auto p = controller->batchProperties();
    EXPECT_EQ(*p->objectForKey("action"), PropertyValue(c.action)) << c.className;
    // The defaults of these classes hold no "active" entry, so a new controller must have gained
    // it on the way, switched on.
    EXPECT_EQ(*p->objectForKey("active"), PropertyValue(true)) << c.className;
    if (!c.hasProperties) {
      EXPECT_EQ(p->count(), 3u) << c.className;  // action, active, controller
    }
    const std::optional<ODBatchDescription> description = controller->batchDescription();
    ASSERT_TRUE(description) << c.className;
    EXPECT_EQ(*description, c.description) << c.className;
    // The fixed lines of the functions without settings are grey labels over their whole
    // text; the others carry no attributes.
    if (c.hasProperties) {
      // The loop also passes when there are no runs at all, so it does not demand one for the If's
      // empty text.
      for (const AttributedRun& run : description->runs) EXPECT_EQ(run.attributes, nullptr) << c.className;
    } else {
      ASSERT_EQ(description->runs.size(), 1u) << c.className;
      EXPECT_EQ(description->runs[0].length, description->string.size());
      ASSERT_TRUE(description->runs[0].attributes);
      // Compares the attribute dictionaries themselves, not their addresses.
      EXPECT_EQ(*description->runs[0].attributes, *attributesDictionaryForBatchLabel()) << c.className;
      // A batch stores the text alone and gives it back without the attributes.
      ODBatch stored;
      stored.setBatchDescription(description);
      ASSERT_TRUE(stored.storedProperties().objectForKey("batchDescription"));
      EXPECT_EQ(*stored.storedProperties().objectForKey("batchDescription"), PropertyValue(c.description));
      EXPECT_TRUE(stored.batchDescription()->runs.front().attributes == nullptr);
    }
  }
}

// Calls the static function directly, so no controller is needed. The last case names the size
// first and still expects the depth first, which shows that the order of the entries has no
// influence.
TEST_F(ConditionBatchFunctions, AnIfDescribesItsActiveTestsInOrder) {
  const ODOrderedDictionary defaults = ODIfBatchController::defaultBatchProperties();
  struct Case {
    ODOrderedDictionary properties;
    const char* description;
  };
  // The two blanks after each closing brace belong to the expected text, also at the end of the
  // line. The 20.5 case shows that a limit is not cut to a whole number.
  const Case cases[] = {
      {withEntries(defaults, {{"depthActive", 1}}), "{depth:1...32}  "},
      {withEntries(defaults, {{"widthActive", 1}}), "{\u2194:16...1024}  "},
      {withEntries(defaults, {{"heightActive", 1}, {"heightMin", 20.5}}), "{\u2195:20.5...1024}  "},
      {withEntries(defaults, {{"sizeActive", 1}}), "{size>500}  "},
      {withEntries(defaults, {{"sizeActive", 1}, {"comparingSizeType", 1}}), "{size<500}  "},
      {withEntries(defaults, {{"formatActive", 1}}), "{\u25AD}  "},
      {withEntries(defaults, {{"formatActive", 1}, {"format", 1}}), "{\u2337}  "},
      {withEntries(defaults, {{"sizeActive", 1}, {"depthActive", 1}, {"formatActive", 1}, {"widthActive", 1}}),
       "{depth:1...32}  {\u2194:16...1024}  {\u25AD}  {size>500}  "},
  };
  for (const Case& c : cases) EXPECT_EQ(ODIfBatchController::batchDescriptionForProperties(c.properties), c.description);
}

// Typed numbers outside a range are accepted and moved to the nearest limit, not refused: "48" in
// the depth field succeeds and gives 32.
TEST_F(ConditionBatchFunctions, TheIfFieldsHoldTypedValuesToTheirRanges) {
  ODIfBatchController* controller = nullptr;
  auto made = ODBatchController::batchControllerNamed("ODIfBatchController");
  // The cast relies on the name asked for above. The pointer is only borrowed; "made" owns the
  // controller and must live as long as the formatters are used.
  controller = static_cast<ODIfBatchController*>(made.get());
  // The ranges are set in this call, so it has to come before the formatters are tried.
  controller->awakeFromNib();
  struct Case {
    const ODNumberFormatter& formatter;
    const char* text;
    double value;
  };
  for (const Case& c : {Case{controller->depthFormatter(), "0", 1}, Case{controller->depthFormatter(), "48", 32},
                        Case{controller->widthFormatter(), "40000", 32000},
                        Case{controller->sizeFormatter(), "200000", 100000},
                        Case{controller->sizeFormatter(), "500", 500}}) {
    PropertyValue value;
    std::string error;
    ASSERT_TRUE(c.formatter.getObjectValue(&value, c.text, &error)) << c.text << ": " << error;
    // The formatter delivers a real even for a whole number such as 500.
    ASSERT_NE(value.asReal(), nullptr);
    EXPECT_EQ(*value.asReal(), c.value) << c.text;
  }
}

// One controller serves all cases, each write replacing the text before it. Both setters are
// tried, since each does its own cutting.
TEST_F(ConditionBatchFunctions, ANameTestKeepsAtMost255BytesCutAtACharacter) {
  auto controller = ODBatchController::batchControllerNamed("ODDoExportIfNameBatchController");
  struct Case {
    std::string typed;
    std::size_t kept;
  };
  const std::string euro = "\u20AC";  // three bytes
  // The two euro cases differ in where byte 255 falls. After 254 letters it is inside the euro, so
  // 254 bytes stay; with the euro in front, 3 + 252 bytes fill the limit exactly.
  for (const Case& c : {Case{"IMG", 3}, Case{std::string(255, 'a'), 255}, Case{std::string(300, 'a'), 255},
                        Case{std::string(254, 'a') + euro, 254}, Case{euro + std::string(300, 'b'), 255}}) {
    controller->setValueForKeyPath(PropertyValue(c.typed), "properties.text");
    const PropertyValue text = controller->valueForKeyPath("properties.text");
    ASSERT_NE(text.asString(), nullptr);
    EXPECT_EQ(text.asString()->size(), c.kept);
    // The size alone would not show which bytes were kept; this checks that they are the beginning
    // of the typed text.
    EXPECT_EQ(*text.asString(), c.typed.substr(0, c.kept));
  }
  // A stored dictionary is cut the same way when it is given to the controller.
  ODOrderedDictionary stored;
  // 250 + 3 + 3 is 256 bytes, one too many, so the whole second euro goes and 253 remain.
  stored.setObject(PropertyValue(std::string(250, 'x') + euro + euro), "text");
  controller->setBatchProperties(stored);
  EXPECT_EQ(controller->valueForKeyPath("properties.text").asString()->size(), 253u);
  controller->setValueForKeyPath(PropertyValue("IMG"), "properties.text");
  EXPECT_EQ(controller->batchDescription(), "\"IMG\"");
}

}  // namespace
}  // namespace od
