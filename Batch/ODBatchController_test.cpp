// The controller base over the scale function (a class with defaults and a description)
// and one test class without settings; the registry is the only way from a stored name
// to a class.
#include "Batch/ODBatchController.h"

#include <gtest/gtest.h>

#include "Batch/ODScaleBatchControllers.h"

namespace od {
namespace {

/// A function without settings and without a default dictionary.
class PlainTestController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODPlainTestBatchController";
  static constexpr bool kHasProperties = false;
  static std::optional<ODOrderedDictionary> defaultBatchProperties() { return std::nullopt; }
  static std::optional<ODBatchDescription> batchDescriptionForProperties(const ODOrderedDictionary&) {
    return std::nullopt;
  }
};

class BatchControllers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registerScaleBatchFunctions();
    ODBatchFunctionClass plain;
    plain.name = PlainTestController::kClassName;
    plain.make = [] { return std::unique_ptr<ODBatchController>(new PlainTestController); };
    plain.hasProperties = false;
    ODBatchFunctionRegistry::registerClass(plain);
  }
};

TEST_F(BatchControllers, ANewControllerCarriesTheDefaultsActiveItsTitleAndItsClass) {
  auto scale = ODBatchController::batchControllerNamed("ODScaleBatchController");
  ASSERT_TRUE(scale);
  EXPECT_TRUE(scale->hasProperties());
  scale->setTitle("Scale");
  const auto p = scale->batchProperties();
  for (const char* key : {"action", "units", "width", "height", "scaleProportional", "refHW", "algorithm", "useDither"})
    EXPECT_NE(p->objectForKey(key), nullptr) << key;
  EXPECT_EQ(*p->objectForKey("active"), PropertyValue(true));
  EXPECT_EQ(*p->objectForKey("name"), PropertyValue("Scale"));
  EXPECT_EQ(*p->objectForKey("controller"), PropertyValue("ODScaleBatchController"));
  // The answer is a copy.
  p->setObject(PropertyValue(1), "units");
  EXPECT_EQ(scale->valueForKeyPath("properties.units"), PropertyValue(0));

  // A class without defaults starts empty and still names itself.
  auto plain = ODBatchController::batchControllerNamed(PlainTestController::kClassName);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->hasProperties());
  EXPECT_EQ(plain->properties().count(), 0u);
  const auto plainProperties = plain->batchProperties();
  EXPECT_EQ(plainProperties->count(), 1u);
  EXPECT_EQ(plainProperties->objectForKey("name"), nullptr);
  EXPECT_EQ(plain->batchDescription(), std::nullopt);
}

TEST_F(BatchControllers, StoredSettingsReplaceThePropertiesWithOneNotice) {
  auto scale = ODBatchController::batchControllerNamed("ODScaleBatchController");
  std::vector<std::string> heard;
  scale->addObserver("properties", [&](const std::string& key, KeyValueChange change) {
    heard.push_back(key + (change == KeyValueChange::willChange ? " will" : " did"));
  });
  ODOrderedDictionary stored;
  stored.setObject(PropertyValue(1), "action");
  stored.setObject(PropertyValue(55.0), "width");
  stored.setObject(PropertyValue("Stored name"), "name");
  scale->setBatchProperties(stored);
  EXPECT_EQ(heard, (std::vector<std::string>{"properties will", "properties did"}));
  EXPECT_EQ(scale->valueForKeyPath("properties.width"), PropertyValue(55.0));
  EXPECT_EQ(scale->valueForKeyPath("properties.height"), PropertyValue());  // replaced, not merged
  // Without a title the stored name stays; with one the title wins.
  EXPECT_EQ(*scale->batchProperties()->objectForKey("name"), PropertyValue("Stored name"));
  scale->setTitle("Scale");
  EXPECT_EQ(*scale->batchProperties()->objectForKey("name"), PropertyValue("Scale"));
  // A controller's own dictionary given back changes nothing.
  scale->setBatchProperties(scale->properties());
  EXPECT_EQ(scale->valueForKeyPath("properties.width"), PropertyValue(55.0));
}

TEST_F(BatchControllers, ACopyIsEqualAndIndependent) {
  auto source = ODBatchController::batchControllerNamed("ODMaxSizeBatchController");
  source->setTitle("Maximum Size");
  source->setValueForKeyPath(PropertyValue(800), "properties.maxWidth");
  auto copy = source->copy();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->className(), "ODMaxSizeBatchController");
  EXPECT_EQ(*copy->batchProperties(), *source->batchProperties());
  copy->setValueForKeyPath(PropertyValue(900), "properties.maxWidth");
  EXPECT_EQ(source->valueForKeyPath("properties.maxWidth"), PropertyValue(800));
}

TEST_F(BatchControllers, AStoredControllerNameFindsOnlyRegisteredClasses) {
  ODOrderedDictionary stored;
  stored.setObject(PropertyValue(2), "action");
  struct Case {
    const char* name;
    bool found;
  };
  // Only names in the registry make a controller: not the base, not other classes of
  // this program, not library or file names.
  for (const Case& c : {Case{"ODResolutionBatchController", true}, Case{"ODBatchController", false},
                        Case{"ODBatchesCollection", false}, Case{"libc.so.6", false}, Case{"", false},
                        Case{"../ODResolutionBatchController", false}}) {
    stored.setObject(PropertyValue(c.name), "controller");
    auto controller = ODBatchController::batchControllerForProperties(stored);
    EXPECT_EQ(controller != nullptr, c.found) << c.name;
  }
  stored.setObject(PropertyValue(5), "controller");  // not a string
  EXPECT_FALSE(ODBatchController::batchControllerForProperties(stored));

  // A controller for a catalogue entry takes its name as title, not its properties.
  auto entry = ODBatch::componentWithName("Resolution");
  entry->setAction(2);
  entry->addPropertiesFromDictionary([] {
    ODOrderedDictionary d;
    d.setObject(PropertyValue(72.0), "horizontalResolution");
    return d;
  }());
  auto controller = ODBatchController::batchControllerWithBatch("ODResolutionBatchController", *entry);
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->title(), "Resolution");
  EXPECT_EQ(controller->valueForKeyPath("properties.horizontalResolution"), PropertyValue(300.0));
}

TEST_F(BatchControllers, KeyPathsOutsideThePropertiesChangeNothing) {
  auto controller = ODBatchController::batchControllerNamed("ODResolutionBatchController");
  const ODOrderedDictionary before = controller->properties();
  for (const char* path : {"properties", "properties.", "width", "title", "propertieswidth"}) {
    controller->setValueForKeyPath(PropertyValue(1), path);
    EXPECT_EQ(controller->valueForKeyPath(path), PropertyValue()) << path;
  }
  EXPECT_EQ(controller->properties(), before);
  // A null value removes the entry.
  controller->setValueForKeyPath(PropertyValue(), "properties.convertPicture");
  EXPECT_EQ(controller->properties().objectForKey("convertPicture"), nullptr);
}

}  // namespace
}  // namespace od
