/*
 * Builds the tree of batch functions offered to the user and answers questions about stored
 * functions from it. The bundled property list supplies categories and functions, and a
 * replaceable source supplies the image filters, which go into one last category. The shared tree
 * is built once, on first use, so the filter source has to be set before that. CatalogueLookup is
 * the way back: it takes an action code, finds the matching entry in the shared tree, and from its
 * controller name reaches the registered class that can describe the stored settings.
 */
#include "Batch/ODBatchesCollection.h"

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>
#include <string_view>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/SizedBlock.h"
#include "Batch/ODBatchController.h"
#include "Batch/ODBatchDescriptions.h"
#include "Batch/ODAlphaBatchControllers.h"
#include "Batch/ODColorModeBatchControllers.h"
#include "Batch/ODColorTableBatchControllers.h"
#include "Batch/ODConditionBatchControllers.h"
#include "Batch/ODFilterBatchControllers.h"
#include "Batch/ODOutputBatchControllers.h"
#include "Batch/ODCanvasBatchControllers.h"
#include "Batch/ODCropBatchControllers.h"
#include "Batch/ODDrawingBatchControllers.h"
#include "Batch/ODGeometryBatchControllers.h"
#include "Batch/ODToneBatchControllers.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Batch/ODStereoBatchControllers.h"
#include "Platform/Foundation/PropertyList.h"

namespace od {
namespace {

/// Functions the catalogue never offers, though the resource may list them: their
/// controllers stay for stored batches that name them.
constexpr std::array<std::string_view, 5> kLeftOutNames = {"Grayscale", "Minimize Color Table", "Colors",
                                                           "Replace Color Table", "Sort Color Table"};

/// The filter functions' action code and controller.
constexpr std::int32_t kFilterAction = 86;
constexpr const char kFilterController[] = "ODCIFilterBatchController";

/// The resource is a few kilobytes; anything far larger is not it.
constexpr UInt32 kMaxResourceBytes = 4u << 20;

// Allocated and never deleted, like the source it guards, so neither is destroyed while other
// static objects are still being torn down at exit.
std::mutex& sourceMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
ODFilterCatalogueSource& filterSource() {
  static auto* s = new ODFilterCatalogueSource;
  return *s;
}

const std::string* stringOf(const ODOrderedDictionary& d, const char* key) {
  const PropertyValue* v = d.objectForKey(key);
  return v ? v->asString() : nullptr;
}

// Each failure along the way gives an empty vector, which collectionFromPropertyList treats as a
// catalogue without categories of its own.
std::vector<std::uint8_t> bundledCatalogueBytes() {
  FSRef resources{}, folder{}, file{};
  std::vector<std::uint8_t> bytes;
  if (getResourcesFolderFSRef(&resources) != noErr || makeFSRefForNamedChild(&resources, "Batch", &folder) != noErr ||
      makeFSRefForNamedChild(&folder, "ODBatches.plist", &file) != noErr)
    return bytes;
  void* block = nullptr;
  UInt32 length = 0;
  // A length of exactly 4,194,304 bytes is still accepted. The bytes are copied out here because
  // the block is released right after, whether or not the read succeeded.
  if (readWholeDataFork(&file, &block, &length) == noErr && block && length <= kMaxResourceBytes) {
    const auto* p = static_cast<const std::uint8_t*>(block);
    bytes.assign(p, p + length);
  }
  freeSizedBlock(&block);
  return bytes;
}

// Holds no state and asks the shared catalogue at every call, so creating one does not build the
// catalogue; the first question does.
class CatalogueLookup : public ODBatchAttributeLookup {
 public:
  std::optional<std::string> nameForAction(std::int32_t action) const override {
    auto entry = ODBatchesCollection::sharedCollection().batchWithAction(action);
    return entry ? entry->name() : std::nullopt;
  }
  std::optional<std::string> controllerForAction(std::int32_t action) const override {
    auto entry = ODBatchesCollection::sharedCollection().batchWithAction(action);
    return entry ? entry->controller() : std::nullopt;
  }
  std::optional<ODBatchDescription> descriptionForProperties(std::int32_t action,
                                                             const ODOrderedDictionary& properties) const override {
    auto entry = ODBatchesCollection::sharedCollection().batchWithAction(action);
    std::optional<std::string> controller = entry ? entry->controller() : std::nullopt;
    if (!controller) return std::nullopt;
    // The description needs two steps, from action code to controller name and from that name to
    // the registered class. Any missing link gives no description instead of a wrong one.
    auto functionClass = ODBatchFunctionRegistry::classNamed(*controller);
    if (!functionClass || !functionClass->batchDescriptionForProperties) return std::nullopt;
    return functionClass->batchDescriptionForProperties(properties);
  }
};

}  // namespace

// Takes the same lock as sharedCollection. A call after the shared catalogue exists replaces the
// source but leaves the built tree as it is.
void ODBatchesCollection::setFilterCatalogueSource(ODFilterCatalogueSource source) {
  std::lock_guard<std::mutex> lock(sourceMutex());
  filterSource() = std::move(source);
}

ODBatchesCollection& ODBatchesCollection::sharedCollection() {
  // The initialiser of a function-local static runs once even when several threads arrive
  // together; the others wait for it. The released pointer is never deleted, so references to the
  // catalogue hold until the process ends.
  static ODBatchesCollection* shared = [] {
    ODFilterCatalogueSource source;
    {
      std::lock_guard<std::mutex> lock(sourceMutex());
      // Copied under the lock and called after it is released: a source that itself called
      // setFilterCatalogueSource would otherwise lock the same mutex twice.
      source = filterSource();
    }
    return collectionFromPropertyList(bundledCatalogueBytes(), source).release();
  }();
  return *shared;
}

// Works in two independent halves, first the property list, then the filters. Malformed items in
// the list are skipped one by one, so a bad entry costs itself and not its neighbours.
std::unique_ptr<ODBatchesCollection> ODBatchesCollection::collectionFromPropertyList(
    const std::vector<std::uint8_t>& plist, const ODFilterCatalogueSource& filters) {
  auto c = std::make_unique<ODBatchesCollection>(Private{});
  // Declared outside the condition because the loops below hold pointers into this value.
  std::optional<PropertyValue> root;
  if (!plist.empty()) root = propertyListFromData(plist);
  if (const PropertyValue::Array* categories = root ? root->asArray() : nullptr) {
    for (const PropertyValue& item : *categories) {
      const ODOrderedDictionary* d = item.asDictionary();
      if (!d) continue;
      const std::string* name = stringOf(*d, "Name");
      // A category without a name is kept, nameless, and so is one without a "Batches" array,
      // which simply stays empty.
      auto category = ODBatchCategory::componentWithName(name ? std::optional(localizedText(*name)) : std::nullopt);
      const PropertyValue* batches = d->objectForKey("Batches");
      if (const PropertyValue::Array* entries = batches ? batches->asArray() : nullptr)
        for (const PropertyValue& e : *entries) {
          const ODOrderedDictionary* entry = e.asDictionary();
          // This is the name as the resource has it, not its translation, so the left-out names
          // match in every language. The match is exact: "Colors" is dropped and "colors" stays.
          const std::string* entryName = entry ? stringOf(*entry, "Name") : nullptr;
          if (!entryName ||
              std::find(kLeftOutNames.begin(), kLeftOutNames.end(), std::string_view(*entryName)) != kLeftOutNames.end())
            continue;
          auto batch = ODBatch::componentWithName(localizedText(*entryName));
          // Clamping keeps a number too large for 32 bits from wrapping round to some other
          // function's code: 5000000000 becomes 2147483647.
          batch->setAction(std::int32_t(std::clamp<std::int64_t>(integerEntry(*entry, "Action", 0), INT32_MIN, INT32_MAX)));
          if (const std::string* controller = stringOf(*entry, "Controller")) batch->setController(*controller);
          category->addChild(batch);
        }
      // Runs after the loop and on translated names, so the order within a category follows the
      // user's language.
      category->sortChildren();
      c->roots_.push_back(category);
    }
  }
  // Added whatever became of the resource, which means the list of roots is never empty and its
  // last element is the filter category.
  auto filterCategory = ODBatchCategory::componentWithName(localizedText("Core Image Filters"));
  if (filters)
    for (const ODFilterCatalogueCategory& fc : filters()) {
      auto sub = ODBatchCategory::componentWithName(fc.localizedName);
      for (const auto& filter : fc.filters) {
        auto batch = ODBatch::componentWithName(filter.localizedName);
        // All filters share this one code, so the code alone does not identify a filter; the
        // "filterName" entry added below does. Unlike the categories above, the filters are not
        // sorted here and keep the source's order.
        batch->setAction(kFilterAction);
        batch->setController(std::string(kFilterController));
        ODOrderedDictionary extra;
        extra.setObject(PropertyValue(filter.className), "filterName");
        batch->addPropertiesFromDictionary(extra);
        sub->addChild(batch);
      }
      filterCategory->addChild(sub);
    }
  c->roots_.push_back(filterCategory);
  return c;
}

void ODBatchesCollection::addBatchesFromBatchComponent(const std::shared_ptr<ODBatchComponent>& component,
                                                       std::vector<std::shared_ptr<ODBatch>>& out) {
  if (!component) return;
  if (component->isLeaf()) {
    // The cast passes over a leaf that is not a function.
    if (auto batch = std::dynamic_pointer_cast<ODBatch>(component)) out.push_back(batch);
    return;
  }
  for (const auto& child : component->children()) addBatchesFromBatchComponent(child, out);
}

std::vector<std::shared_ptr<ODBatch>> ODBatchesCollection::allBatches() const {
  std::vector<std::shared_ptr<ODBatch>> all;
  for (const auto& root : roots_) addBatchesFromBatchComponent(root, all);
  // A stable sort leaves functions of equal name in tree order. Nameless ones compare as empty
  // text and come first.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a->name().value_or(std::string()) < b->name().value_or(std::string());
  });
  return all;
}

std::shared_ptr<ODBatch> ODBatchesCollection::batchWithAction(
    std::int32_t action, const std::vector<std::shared_ptr<ODBatchComponent>>& components) {
  for (const auto& component : components) {
    if (!component) continue;
    if (component->isLeaf()) {
      auto batch = std::dynamic_pointer_cast<ODBatch>(component);
      if (batch && batch->action() == action) return batch;
    } else if (auto found = batchWithAction(action, component->children())) {
      return found;
    }
  }
  return nullptr;
}

std::shared_ptr<ODBatch> ODBatchesCollection::batchWithAction(std::int32_t action) const {
  return batchWithAction(action, roots_);
}

void registerImageAndOutputBatchFunctions() {
  registerColorModeBatchFunctions();
  registerOutputBatchFunctions();
  registerAlphaBatchFunctions();
  registerStereoBatchFunctions();
  registerColorTableBatchFunctions();
  registerFilterBatchFunctions();
}

void installBatchFunctions() {
  registerScaleBatchFunctions();
  registerConditionBatchFunctions();
  registerImageAndOutputBatchFunctions();
  registerCanvasBatchFunctions();
  registerDrawingBatchFunctions();
  registerCropBatchFunctions();
  registerGeometryBatchFunctions();
  registerToneBatchFunctions();
  // From here on the library's stored functions can have missing names, controllers and
  // descriptions filled in from the catalogue.
  setBatchAttributeLookup(std::make_shared<CatalogueLookup>());
}

}  // namespace od
