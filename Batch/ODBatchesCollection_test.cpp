// The catalogue of batch functions built from resource fixtures and a fake filter
// catalogue, the bundled resource, and the lookup it gives stored functions.
#include "Batch/ODBatchesCollection.h"

#include <gtest/gtest.h>

#include "Batch/ODBatchController.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Platform/Foundation/PropertyList.h"

namespace od {
namespace {

// Wraps a body in the least that makes an XML property list. The helpers below paste names in
// without escaping, so test names must not contain "<" or "&".
std::vector<std::uint8_t> resource(const std::string& body) {
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string entry(const char* name, int action, const char* controller) {
  return std::string("<dict><key>Name</key><string>") + name + "</string><key>Action</key><integer>" +
         std::to_string(action) + "</integer><key>Controller</key><string>" + controller + "</string></dict>";
}

std::string category(const char* name, const std::string& entries) {
  return std::string("<dict><key>Name</key><string>") + name + "</string><key>Batches</key><array>" + entries +
         "</array></dict>";
}

// A component without a name shows up as "?", which keeps the list's length and positions right in
// a failed comparison.
std::vector<std::string> namesOf(const std::vector<std::shared_ptr<ODBatchComponent>>& components) {
  std::vector<std::string> names;
  for (const auto& c : components) names.push_back(c->name().value_or("?"));
  return names;
}

// "Gaussian Blur" stands before "Box Blur" on purpose: had the catalogue sorted the filters, the
// order would turn round and the test would notice.
ODFilterCatalogueSource fakeFilters() {
  return [] {
    return std::vector<ODFilterCatalogueCategory>{
        {"Blur", {{"CIGaussianBlur", "Gaussian Blur"}, {"CIBoxBlur", "Box Blur"}}},
        {"Sharpen", {{"CIUnsharpMask", "Unsharp Mask"}}}};
  };
}

TEST(BatchCatalogue, CategoriesKeepFileOrderAndTheirFunctionsSortPlainly) {
  // The entries are out of order and differ in case. "B", "A", "a" must become "A", "B", "a",
  // since plain comparison puts capitals before small letters. "Colors" beside "colors" checks
  // that leaving out is exact as to case.
  const auto bytes = resource("<array>" +
                              category("Size", entry("B", 2, "ODResolutionBatchController") +
                                                   entry("A", 1, "ODScaleBatchController") +
                                                   entry("a", 3, "ODNone")) +
                              category("Colour", entry("Colors", 4, "ODColorsBatchController") +
                                                     entry("Color", 5, "ODColorBatchController") +
                                                     entry("colors", 6, "ODColorsBatchController") +
                                                     entry("Grayscale", 7, "ODGray") +
                                                     entry("Minimize Color Table", 8, "ODMin") +
                                                     entry("Replace Color Table", 9, "ODRep") +
                                                     entry("Sort Color Table", 11, "ODSort")) +
                              "</array>");
  auto catalogue = ODBatchesCollection::collectionFromPropertyList(bytes, fakeFilters());
  const auto& roots = catalogue->rootComponents();
  EXPECT_EQ(namesOf(roots), (std::vector<std::string>{"Size", "Colour", "Core Image Filters"}));
  EXPECT_EQ(namesOf(roots[0]->children()), (std::vector<std::string>{"A", "B", "a"}));
  // The five left-out names go, compared exactly.
  EXPECT_EQ(namesOf(roots[1]->children()), (std::vector<std::string>{"Color", "colors"}));

  auto scale = catalogue->batchWithAction(1);
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale->name(), "A");
  EXPECT_EQ(scale->controller(), "ODScaleBatchController");
  // An entry whose controller names no class stays listed.
  EXPECT_TRUE(catalogue->batchWithAction(3));
  // Code 4 belonged to "Colors", so leaving an entry out of the list also takes it out of the
  // search by code.
  EXPECT_FALSE(catalogue->batchWithAction(4));
  EXPECT_FALSE(catalogue->batchWithAction(12345));

  // Filters: one subcategory per filter category, in the filter catalogue's order.
  const auto& filters = roots[2]->children();
  EXPECT_EQ(namesOf(filters), (std::vector<std::string>{"Blur", "Sharpen"}));
  EXPECT_EQ(namesOf(filters[0]->children()), (std::vector<std::string>{"Gaussian Blur", "Box Blur"}));
  // Three filters carry code 86, and the search returns the first in depth-first order, which is
  // the first filter of the first category.
  auto blur = catalogue->batchWithAction(86);
  ASSERT_TRUE(blur);
  EXPECT_EQ(blur->name(), "Gaussian Blur");
  EXPECT_EQ(blur->controller(), "ODCIFilterBatchController");
  EXPECT_EQ(*blur->storedProperties().objectForKey("filterName"), PropertyValue("CIGaussianBlur"));

  std::vector<std::string> all;
  for (const auto& b : catalogue->allBatches()) all.push_back(*b.get()->name());
  // The flat list sorts across categories: "Box Blur", a filter, falls between "B" and "Color".
  // The two small-letter names come after "Unsharp Mask".
  EXPECT_EQ(all, (std::vector<std::string>{"A", "B", "Box Blur", "Color", "Gaussian Blur", "Unsharp Mask", "a",
                                           "colors"}));
}

TEST(BatchCatalogue, WithoutAResourceOnlyTheFilterCategoryRemains) {
  // Four ways to get no functions: no bytes at all, a root that is a dictionary instead of an
  // array, bytes that are no property list, and an array whose items have the wrong type.
  for (const std::vector<std::uint8_t>& bytes :
       {std::vector<std::uint8_t>(), resource("<dict/>"), std::vector<std::uint8_t>{'x', 'y'},
        resource("<array><string>no category</string>" + category("Empty", "<string>no entry</string>") +
                 "</array>")}) {
    // The null source stands for a filter catalogue not yet built and must not be called.
    auto catalogue = ODBatchesCollection::collectionFromPropertyList(bytes, nullptr);
    const auto& roots = catalogue->rootComponents();
    ASSERT_FALSE(roots.empty());
    // Looks at the last root, not the first, because the fourth input still yields a category of
    // its own, "Empty", ahead of the filters.
    EXPECT_EQ(roots.back()->name(), "Core Image Filters");
    EXPECT_TRUE(roots.back()->children().empty());
    EXPECT_TRUE(catalogue->allBatches().empty());
  }
}

TEST(BatchCatalogue, TheBundledResourceNamesARegisteredClassForEveryEntry) {
  // Has to run before the checks: it registers the classes that classNamed looks for and installs
  // the lookup that the second half of the test relies on.
  installBatchFunctions();
  const auto all = ODBatchesCollection::sharedCollection().allBatches();
  // Without this the loop would pass on an empty catalogue and prove nothing.
  ASSERT_FALSE(all.empty());
  for (const auto& batch : all) {
    // Stops the test before the next line dereferences a missing controller name.
    ASSERT_TRUE(batch->controller());
    EXPECT_TRUE(ODBatchFunctionRegistry::classNamed(*batch->controller())) << *batch->controller();
  }
  // Stored functions without names, controllers or descriptions find them there.
  ODBatch stored;
  // The action code is all this function is given, so what it answers below has to come through
  // the lookup.
  stored.setAction(10);
  EXPECT_EQ(stored.controller(), "ODMaxSizeBatchController");
  EXPECT_TRUE(stored.name());
  EXPECT_EQ(stored.batchDescription(), ODMaxSizeBatchController::batchDescriptionForProperties(*stored.properties()));
  // Describing the bare dictionary must give the same text as asking the function object, so the
  // two routes cannot drift apart.
  EXPECT_EQ(ODBatchController::batchDescriptionOfProperties(stored.storedProperties()), stored.batchDescription());
  // The lookup is shared by the whole process; removing it keeps the catalogue from answering in
  // tests that run later.
  setBatchAttributeLookup(nullptr);
}

}  // namespace
}  // namespace od
