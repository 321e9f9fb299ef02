// The batch editor's toolkit-free rules: the list layout and its drops, the drag payloads
// (read and written by Python's plistlib as an independent archive tool), the add dialog's
// model over a fixture catalogue, the image-filter function and the export presets.
#include <gtest/gtest.h>

#include <cmath>

#include "Batch/Editor/ODActionOptions.h"
#include "Batch/Editor/BatchEditorTestSupport.h"
#include "Batch/Editor/ODAddBatchFunctionModel.h"
#include "Batch/Editor/ODBatchListLayout.h"
#include "Batch/Editor/ODCIFilterBatchController.h"
#include "Batch/Editor/ODExportPresets.h"
#include "Batch/ODBatchesCollection.h"
#include "Batch/ODConditionBatchControllers.h"
#include "Batch/ODScaleBatchControllers.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using L = ODBatchListLayout;

// Pins the layout arithmetic to literal frames, so a changed margin, header height or gap shows up
// here as a changed number.
TEST(BatchListLayout, FramesGapsAndTheFillRule) {
  // One expanded panel with a 100-point settings view, in a 400-point scroll view.
  auto one = L::layout({{true, 100, false}}, 0, 0, 300, 400.0, kODNoInsertionIndex);
  // Settings of 100 plus a header of 28 plus 20 make the height of 148; the width loses 10 on each
  // side of 300.
  EXPECT_EQ(one.panelFrames[0], (ODListRect{10, 10, 280, 148}));
  // The content needs just 148 + 10 = 158 points, less than the scroll view, so the list fills the
  // 400.
  EXPECT_EQ(one.listFrame.height, 400);
  // Taller than the scroll view: 10 points below the last panel.
  auto tall = L::layout({{true, 500, false}}, 0, 0, 300, 400.0, kODNoInsertionIndex);
  EXPECT_EQ(tall.listFrame.height, 548 + 10);

  // Without a scroll view height the list ends at the cursor, with no 10 points added. Collapsed
  // panels are 28 + 10 high but advance by 28 + 5, hence the second y of 43.
  auto two = L::layout({{true, 60, true}, {true, 80, true}}, 0, 0, 200, std::nullopt, kODNoInsertionIndex);
  EXPECT_EQ(two.panelFrames[0], (ODListRect{10, 10, 180, 38}));
  EXPECT_EQ(two.panelFrames[1], (ODListRect{10, 43, 180, 38}));
  // The gap of 28 opens above the insertion index, and after the last panel at the end.
  auto gapped = L::layout({{true, 60, true}, {true, 80, true}}, 0, 0, 200, std::nullopt, 1);
  EXPECT_EQ(gapped.panelFrames[1].y, 43 + 28);
  // One collapsed panel ends at 33; index 1 equals the panel count, so the gap goes after it and
  // makes the list 61 high.
  EXPECT_EQ(L::layout({{true, 60, true}}, 0, 0, 200, std::nullopt, 1).listFrame.height, 33 + 28);
  // Collapsing shrinks a panel to its header and moves the next one up.
  auto expanded = L::layout({{true, 60, false}, {true, 10, true}}, 0, 0, 200, std::nullopt, kODNoInsertionIndex);
  auto collapsed = L::layout({{true, 60, true}, {true, 10, true}}, 0, 0, 200, std::nullopt, kODNoInsertionIndex);
  EXPECT_EQ(L::designedHeight({true, 60, true}), 28);
  // Expanded, the first panel advances by 60 + 28 + 20 = 108, collapsed by 28 + 5 = 33, so the
  // second one moves up by 75.
  EXPECT_EQ(expanded.panelFrames[1].y - collapsed.panelFrames[1].y, 108 - 33);

  EXPECT_EQ(L::headerFrame({10, 43, 180, 38}), (ODListRect{10, 48, 180, 28}));
  EXPECT_EQ(L::settingsViewFrame(180, 60), (ODListRect{10, 33, 160, 60}));
  // 180 less the button's 14 and a right margin of 7.
  EXPECT_EQ(L::closeButtonX(180, 14), 159);
}

TEST(BatchListLayout, InsertionIndexAndDrops) {
  // Three collapsed panels start at 10, 43 and 76, each 38 high.
  const auto frames = L::layout({{true, 0, true}, {true, 0, true}, {true, 0, true}}, 0, 0, 200, std::nullopt,
                                kODNoInsertionIndex)
                          .panelFrames;
  // Panel 2 (index 1) spans 43..81, grown 33..91: its upper half inserts above it.
  EXPECT_EQ(L::insertionIndexForPoint(frames, kODNoInsertionIndex, 50, 50), 1u);
  // Both the second panel (grown 33..91) and the third (grown 66..124) hold y 80. The earlier one
  // wins, and 80 is below its middle at 62, so the answer is the position after it.
  EXPECT_EQ(L::insertionIndexForPoint(frames, kODNoInsertionIndex, 50, 80), 2u);
  // The gap above the current insertion index belongs to the panel below it.
  EXPECT_EQ(L::insertionIndexForPoint(frames, 1, 50, 6), 0u);
  // A point below the panels appends; in an empty list the count of 0 is the one possible
  // position.
  EXPECT_EQ(L::insertionIndexForPoint(frames, kODNoInsertionIndex, 50, 900), 3u);
  EXPECT_EQ(L::insertionIndexForPoint({}, kODNoInsertionIndex, 5, 5), 0u);

  // Moving the first of three to index 3 lands it at 2; its own position stays put.
  EXPECT_EQ(L::loweredTarget(3, {0}), 2u);
  // A panel dropped in the gap right after itself or right before itself keeps position 0.
  EXPECT_EQ(L::loweredTarget(1, {0}), 0u);
  EXPECT_EQ(L::loweredTarget(0, {0}), 0u);

  using P = ODBatchDropPayload;
  using O = ODBatchListDragOperation;
  // The flags are the Option key, the entering event and an insertion index being set. An own
  // panel moves, or copies with Option, and a catalogue entry copies; the fifth row has neither an
  // entering event nor an index, so nothing is offered.
  struct Case { P payload; bool option, entered, insertion; O expected; } cases[] = {
      {P::ownIndex, false, true, false, O::move},       {P::ownIndex, true, true, false, O::copy},
      {P::catalogueEntry, false, true, false, O::copy}, {P::other, true, true, true, O::none},
      {P::ownIndex, false, false, false, O::none},      {P::catalogueEntry, false, false, true, O::copy},
  };
  for (const Case& c : cases)
    EXPECT_EQ(batchListDragOperation(c.payload, c.option, c.entered, c.insertion), c.expected);
}

// Writes an NSKeyedArchiver-form archive with plistlib.
const char* kArchiveScript = R"PY(
import plistlib, sys
from plistlib import UID
kind, out = sys.argv[1], sys.argv[2]
if kind == 'entry':
    objs = ['$null',
            {'$class': UID(6), 'properties': UID(2)},
            {'$class': UID(5), 'NS.keys': [UID(3), UID(4), UID(7), UID(8)],
             'NS.objects': [UID(9), UID(10), UID(11), UID(12)]},
            'name', 'controller',
            {'$classname': 'NSDictionary', '$classes': ['NSDictionary', 'NSObject']},
            {'$classname': 'ODBatch', '$classes': ['ODBatch', 'ODBatchComponent', 'NSObject']},
            'filterName', 'action', 'S\u00e9pia', 'ODCIFilterBatchController', 'CISepiaTone', 86]
elif kind == 'two':
    objs = ['$null', {'$class': UID(2), 'NSRangeCount': 1, 'NSLocation': 0, 'NSLength': 2},
            {'$classname': 'NSIndexSet', '$classes': ['NSIndexSet', 'NSObject']}]
elif kind == 'far':
    objs = ['$null', {'$class': UID(2), 'NSRangeCount': 1, 'NSLocation': 99, 'NSLength': 1},
            {'$classname': 'NSIndexSet', '$classes': ['NSIndexSet', 'NSObject']}]
else:
    objs = ['$null', {'$class': UID(2), 'NS.string': 'x'},
            {'$classname': 'NSURL', '$classes': ['NSURL', 'NSObject']}]
plistlib.dump({'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': UID(1)}, '$objects': objs},
              open(out, 'wb'), fmt=plistlib.FMT_BINARY)
)PY";

// Checks the archives in both directions: plistlib reads what the program writes, and the program
// reads what plistlib writes. An error shared by the program's own writer and reader would not
// show in a round trip alone.
TEST(BatchListPayloads, ReadByPlistlibAndRefusedWhenDamaged) {
  OD_REQUIRE_INSTALLED(test::haveTool("python3"), "Debian's python3");
  test::ScratchFolder folder;
  const auto payload = batchIndexPayload(2);
  ASSERT_TRUE(test::writeFileBytes(folder.file("index.plist"), payload));
  bool ok = false;
  // The backslashes before the dollar signs reach the shell, which would otherwise expand the
  // names after them inside the double quotes. The command follows the root's UID to the object
  // and from there to its class name.
  const std::string read = test::captureCommand(
      "/usr/bin/python3 -c \"import plistlib,sys; a=plistlib.load(open(sys.argv[1],'rb')); o=a['\\$objects'];"
      " r=o[a['\\$top']['root'].data]; c=o[r['\\$class'].data]['\\$classname'];"
      " print(c, r.get('NSLocation'), r.get('NSLength'), r.get('NSRangeCount'))\" " + folder.file("index.plist"), &ok);
  ASSERT_TRUE(ok);
  // Position 2 is stored as a single range with location 2 and length 1.
  EXPECT_EQ(read, "NSIndexSet 2 1 1\n");
  EXPECT_EQ(positionFromBatchIndexPayload(payload, 3), 2u);
  EXPECT_FALSE(positionFromBatchIndexPayload(payload, 2));  // out of the list

  // Each kind doubles as the name of the file the script writes. The kind "foreign" has no branch
  // of its own and falls to the last one, which writes an NSURL.
  for (const char* kind : {"entry", "two", "far", "foreign"})
    ASSERT_TRUE(test::runPython(folder.path(), kArchiveScript, std::string(kind) + " " + folder.file(kind)));
  auto entry = entryFromBatchEntryPayload(test::readFileBytes(folder.file("entry")));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name(), "S\u00e9pia");
  EXPECT_EQ(entry->action(), 86);
  // A range of length 2 names two panels and is refused although both lie below 5; the next
  // archive has length 1 but location 99.
  EXPECT_FALSE(positionFromBatchIndexPayload(test::readFileBytes(folder.file("two")), 5));
  EXPECT_FALSE(positionFromBatchIndexPayload(test::readFileBytes(folder.file("far")), 5));
  EXPECT_FALSE(entryFromBatchEntryPayload(test::readFileBytes(folder.file("foreign"))));
  EXPECT_FALSE(entryFromBatchEntryPayload(payload));  // an index set is no entry
  // Half the bytes of a valid archive must give no entry, not a partly filled one.
  std::vector<std::uint8_t> damaged = batchEntryPayload(*entry);
  damaged.resize(damaged.size() / 2);
  EXPECT_FALSE(entryFromBatchEntryPayload(damaged));
  // A category is no entry; an entry survives its own archive.
  EXPECT_FALSE(entryFromBatchEntryPayload(KeyedArchiver::archivedDataWithRootObject(*ODBatchCategory::componentWithName("c"))));
  EXPECT_EQ(entryFromBatchEntryPayload(batchEntryPayload(*entry))->storedProperties(), entry->storedProperties());
}

// ---- The add dialog's model over a fixture catalogue ------------------------------------


class AddBatchModel : public ::testing::Test {
 protected:
  // The model is built on the catalogue, so the catalogue comes first; being declared earlier, it
  // is also destroyed after the model. The callback records the index of each reported change for
  // the tests to read.
  void SetUp() override {
    catalogue_ = test::batchEditorCatalogue();
    model_ = std::make_unique<ODAddBatchFunctionModel>(*catalogue_);
    model_->itemsChanged = [this](std::size_t i) { scrolls_.push_back(i); };
  }
  std::vector<std::string> shownNames() const {
    std::vector<std::string> out;
    // A nameless component is listed as an empty string, so the result keeps the length and order
    // of the shown list.
    for (const auto& c : model_->shownComponents()) out.push_back(c->name().value_or(""));
    return out;
  }
  std::unique_ptr<ODBatchesCollection> catalogue_;
  std::unique_ptr<ODAddBatchFunctionModel> model_;
  std::vector<std::size_t> scrolls_;
};

// The model starts sorted by category, so its top level holds three categories, which can be
// neither selected nor added.
TEST_F(AddBatchModel, OutlineSortingAndSearch) {
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Size", "Conditions", "Core Image Filters"}));
  EXPECT_FALSE(ODAddBatchFunctionModel::shouldSelectItem(*model_->shownComponents()[0]));
  EXPECT_EQ(model_->addBatchFromList(model_->shownComponents()[0]), nullptr);  // a category: nothing
  EXPECT_FALSE(model_->isOKEnabled());

  model_->changeSortingType(1);
  // Sorting by name leaves the categories out and lists the functions themselves in one flat
  // order.
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Blur", "Broken", "End If", "Motion Blur", "Scale", "S\u00e9pia"}));
  model_->changeSortingType(7);  // no such column
  // An unknown type leaves the current one in place instead of falling back to a default.
  EXPECT_EQ(model_->sortingType(), 1);
  model_->changeSortingType(0);

  model_->setSearchText("blur");
  EXPECT_TRUE(model_->isSortingChoiceHidden());
  EXPECT_EQ(model_->tableLabel(), "Search results:");
  // Lower-case text finds Blur and also a later word of a longer name, Motion Blur.
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Blur", "Motion Blur"}));
  model_->setSearchText("sepia");
  // The search ignores accents as well as case.
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"S\u00e9pia"}));
  model_->setSearchText("");
  EXPECT_EQ(model_->tableLabel(), "Sort By:");
  // Clearing the text brings back the tree, because sorting by category was chosen before the
  // search.
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Size", "Conditions", "Core Image Filters"}));
}

// A filter that shares its name with one of the program's functions is told apart in
// the flat list and the search results; the tree shows it under its filter group.
TEST(AddBatchModelNames, FiltersCarryASuffixWhereTheListsMixThem) {
  test::batchEditorCatalogue();  // registers the function classes
  // The callback supplies the filter catalogue: one category, Blur, with a single filter that is
  // shown as Blur too, the same name as a function in the resource.
  const auto catalogue = ODBatchesCollection::collectionFromPropertyList(test::batchEditorCatalogueResource(), [] {
    return std::vector<ODFilterCatalogueCategory>{{"Blur", {{"CIGaussianBlur", "Blur"}}}};
  });
  ODAddBatchFunctionModel model(*catalogue);
  const auto names = [&model] {
    std::vector<std::string> out;
    for (const auto& c : model.shownComponents()) out.push_back(model.shownName(*c));
    return out;
  };
  model.changeSortingType(ODAddBatchFunctionModel::kSortByName);
  // The function keeps the plain name and comes first; the filter of the same name follows with
  // its suffix.
  EXPECT_EQ(names(), (std::vector<std::string>{"Blur", "Blur (Filter)", "Broken", "End If", "Motion Blur", "Scale"}));
  model.setSearchText("blur");
  EXPECT_EQ(names(), (std::vector<std::string>{"Blur", "Blur (Filter)", "Motion Blur"}));
  // The suffix is shown, not searched: the search matches the names alone.
  model.setSearchText("filter");
  EXPECT_TRUE(names().empty());
  model.setSearchText("");
  model.changeSortingType(ODAddBatchFunctionModel::kSortByCategory);
  // The filter group is the last category. Below it comes the Blur category and then the filter
  // itself, so the tree is three levels deep here.
  const auto& filters = model.shownComponents().back()->children();
  ASSERT_EQ(filters.size(), 1u);
  ASSERT_EQ(filters[0]->children().size(), 1u);
  EXPECT_EQ(model.shownName(*filters[0]->children()[0]), "Blur");
}

TEST_F(AddBatchModel, AddingRemovingMovingAndOK) {
  auto scale = catalogue_->batchWithAction(1);
  ASSERT_NE(model_->addBatchFromList(scale), nullptr);
  EXPECT_TRUE(model_->isOKEnabled());
  // Adding from the list must give the same stored properties as building the controller straight
  // from the entry.
  EXPECT_EQ(*model_->controllerAt(0)->batchProperties(),
            *ODBatchController::batchControllerWithBatch("ODScaleBatchController", *scale)->batchProperties());
  // The entry exists, but no controller can be made for it: the model returns null and the count
  // stays at 1.
  EXPECT_EQ(model_->addBatch(*catalogue_->batchWithAction(92), nullptr), nullptr);  // no such class
  EXPECT_EQ(model_->count(), 1u);

  // End If goes in front of Scale; index 99 is beyond the count of 2, so Blur lands at 2.
  ASSERT_TRUE(model_->makeItem(*catalogue_->batchWithAction(61), 0));
  ASSERT_TRUE(model_->makeItem(*catalogue_->batchWithAction(91), 99));  // past the end: appended
  EXPECT_EQ(model_->titleAt(0), "End If");
  EXPECT_EQ(model_->titleAt(2), "Blur");
  // The second argument is the final index, not a gap between items: End If goes from 0 to 2, the
  // last place. A gap index has to be lowered first, as loweredTarget does when it turns 3 into 2.
  model_->moveItem(0, 2);
  std::vector<std::string> names;
  for (const auto& p : model_->batchesProperties()) {
    names.push_back(*p->objectForKey("name")->asString());
    EXPECT_TRUE(p->objectForKey("controller"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Scale", "Blur", "End If"}));
  // Copying leaves the source in place, so the list now holds four items: Blur, Scale, Blur, End
  // If.
  model_->copyItem(1, 0);
  EXPECT_EQ(model_->titleAt(0), "Blur");
  EXPECT_EQ(scrolls_.back(), 0u);

  // Three of the four items go, and with one left OK stays enabled. Removing the last one disables
  // it and reports the no-index value to the callback.
  for (int i = 0; i < 3; ++i) {
    model_->removeItemAt(0);
    EXPECT_TRUE(model_->isOKEnabled());
  }
  model_->removeItemAt(0);
  EXPECT_FALSE(model_->isOKEnabled());
  EXPECT_EQ(scrolls_.back(), kODNoInsertionIndex);
}

// Loads stored dictionaries, which are matched to catalogue entries by action, and checks that
// those shared entries stay as they were.
TEST_F(AddBatchModel, StoredFunctionsLoadWithoutChangingTheSharedEntry) {
  model_->setBatches({});
  EXPECT_EQ(model_->count(), 0u);
  ODOrderedDictionary blur, unknown, scale;
  blur.setObject(PropertyValue(91), "action");
  blur.setObject("My Blur", "name");
  blur.setObject("ODScaleBatchController", "controller");
  // No catalogue entry has action 4444, so this dictionary is skipped: three dictionaries give two
  // functions, and Scale moves up to index 1.
  unknown.setObject(PropertyValue(4444), "action");
  scale.setObject(PropertyValue(1), "action");
  scale.setObject(PropertyValue(50.0), "width");
  model_->setBatches({blur, unknown, scale});
  ASSERT_EQ(model_->count(), 2u);
  EXPECT_EQ(model_->titleAt(0), "My Blur");
  // The scale dictionary stores no name, so the title comes from the catalogue entry.
  EXPECT_EQ(model_->titleAt(1), "Scale");
  EXPECT_EQ(*model_->batchesProperties()[1]->objectForKey("width"), PropertyValue(50.0));
  // The stored title stays out of the catalogue's entry: a later addition is titled as listed.
  EXPECT_EQ(catalogue_->batchWithAction(91)->name(), "Blur");
  EXPECT_EQ(model_->addBatchFromList(catalogue_->batchWithAction(91))->title(), "Blur");

  // An image-filter function takes its stored filter, whatever the catalogue's entry names.
  ODFilterRecord stored;
  stored.className = "CIStoredOnly";
  // The Level input is defined in this record, so finding it in the description below shows that
  // the stored filter was used.
  stored.inputs.push_back({"inputLevel", "Level", ODFilterValue::number(3)});
  ODOrderedDictionary filter;
  filter.setObject(PropertyValue(86), "action");
  filter.setObject(ODCIFilterBatchController::kClassName, "controller");
  filter.setObject(stored.propertyValue(), "filter");
  model_->setBatches({filter});
  // The index count() - 1 picks the last function in the list, the one just loaded. Numbers are
  // written with two decimals, and each input ends with a space.
  EXPECT_EQ(*model_->controllerAt(model_->count() - 1)->batchDescription(), "{Level:3.00} ");
  EXPECT_FALSE(catalogue_->batchWithAction(86)->storedProperties().objectForKey("filter"));
}

// ---- The image-filter function --------------------------------------------------------------

ODFilterRecord fixtureFilter(const std::string& name) {
  // Builds the records the fixture's factory hands out. A known name gets an image input without a
  // value plus its own inputs; an unknown name gives a record with an empty class name, which the
  // factory turns into no filter.
  ODFilterRecord f;
  f.className = name;
  f.inputs.push_back({"inputImage", "Image", std::nullopt});
  if (name == "CIZoomBlur") {
    // The two trailing flags mark the value as relative to the width and the height: the test
    // below finds inputCenter in both key lists and inputRadius in neither.
    f.inputs.push_back({"inputCenter", "Center", ODFilterValue::vector({50, 50}), true, true});
    f.inputs.push_back({"inputRadius", "Radius", ODFilterValue::number(10)});
  } else if (name == "CIColorMonochrome") {
    f.inputs.push_back({"inputColor", "Color", ODFilterValue::color(1, 0.5, 0, 0.5)});
    f.inputs.push_back({"inputBackColor", "Back", ODFilterValue::color(0, 0, 1, 1)});
  } else if (name == "CIAffine") {
    const double a = 0.5;
    // A rotation by 0.5 radians with an offset of (3, 4), and no scaling or skew. In degrees that
    // is 28.648, shown as 28.6.
    f.inputs.push_back({"inputTransform", "Transform",
                        ODFilterValue{ODFilterValue::Type::transform, {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 3, 4}, {}}});
  } else if (name == "CIPhotoEffectNoir") {
    f.description = "Black and white with high contrast.";
  } else {
    return {};
  }
  return f;
}

// Registers the filter function once for the suite and installs the fixture filters around each
// test. The factory outlives a single test, so TearDown clears it to keep the fixtures out of
// later ones.
class FilterFunction : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerFilterBatchFunction(); }
  void SetUp() override {
    setFilterFactory([](const std::string& n) -> std::optional<ODFilterRecord> {
      ODFilterRecord f = fixtureFilter(n);
      if (f.className.empty()) return std::nullopt;
      return f;
    });
  }
  void TearDown() override { setFilterFactory(nullptr); }
  // The entry carries just the filter's class name, while the inputs come from the factory. An
  // unknown name therefore still gives a controller, but one without a filter.
  static std::unique_ptr<ODBatchController> made(const std::string& filterName) {
    auto entry = ODBatch::componentWithName("Entry");
    entry->setAction(86);
    entry->setController(std::string(ODCIFilterBatchController::kClassName));
    entry->addPropertiesFromDictionary([&] {
      ODOrderedDictionary d;
      d.setObject(filterName, "filterName");
      return d;
    }());
    return ODBatchController::batchControllerWithBatch(ODCIFilterBatchController::kClassName, *entry);
  }
};

TEST_F(FilterFunction, PropertiesAndDescriptions) {
  auto zoom = made("CIZoomBlur");
  ASSERT_TRUE(zoom);
  auto p = zoom->batchProperties();
  EXPECT_EQ(*p->objectForKey("action"), PropertyValue(86));
  EXPECT_EQ(*p->objectForKey("active"), PropertyValue(true));
  EXPECT_EQ(*p->objectForKey("name"), PropertyValue("Entry"));
  EXPECT_EQ(*p->objectForKey("controller"), PropertyValue("ODCIFilterBatchController"));
  EXPECT_EQ(*p->objectForKey("keysUsePercentValues"), PropertyValue(true));
  EXPECT_EQ(*p->objectForKey("keysRelativeToWidthKey"), PropertyValue(PropertyValue::Array{"inputCenter"}));
  EXPECT_EQ(*p->objectForKey("keysRelativeToHeightKey"), PropertyValue(PropertyValue::Array{"inputCenter"}));
  // The class name serves to create the filter and is not stored itself; the properties hold the
  // whole filter under its own key instead.
  EXPECT_FALSE(p->objectForKey("filterName"));
  // The image input has no value and is left out. A vector prints its bare numbers, a single
  // number two decimals.
  EXPECT_EQ(*zoom->batchDescription(), "{Center:[50 50]} {Radius:10.00} ");

  // Values from the panel are stored in the filter; the stored form comes back whole.
  static_cast<ODCIFilterBatchController&>(*zoom).noteFilterDidChange("inputRadius", ODFilterValue::number(2.5));
  // Rebuilding from the stored properties alone shows that the new radius was saved: 2.50 in place
  // of 10.00.
  auto again = ODBatchController::batchControllerForProperties(*zoom->batchProperties());
  EXPECT_EQ(*again->batchDescription(), "{Center:[50 50]} {Radius:2.50} ");

  const ODFilterDescription colours = ODCIFilterBatchController::describe(*made("CIColorMonochrome")->batchProperties());
  // The first colour gets a swatch and hex digits, the second prints as a plain vector. Green 0.5
  // is 127.5 of 255, cut to 127 or hex 7f; the alpha of 0.5 does not show.
  EXPECT_EQ(colours.text, "{Color:\uFFED#ff7f00} {Back:[0 0 1 1]} ");
  ASSERT_TRUE(colours.swatch);
  // Offset and length count bytes, as substr does: the swatch character comes after the 7 bytes of
  // "{Color:" and takes 3 bytes in UTF-8.
  EXPECT_EQ(colours.text.substr(colours.swatch->offset, colours.swatch->length), "\uFFED");
  // The swatch keeps the exact component; reading it back from the hex digits would give 127 /
  // 255, about 0.498.
  EXPECT_EQ(colours.swatch->green, 0.5);

  EXPECT_EQ(*made("CIAffine")->batchDescription(),
            "{Transform:Origin:{3, 4}, Scale=1.00, Angle=28.6, Stretch=1.00, Skew=0.00} ");

  const ODFilterDescription noir = ODCIFilterBatchController::describe(*made("CIPhotoEffectNoir")->batchProperties());
  // The image is this filter's sole input and has no value, so there is nothing to list and the
  // filter's own description is used.
  EXPECT_EQ(noir.text, "Black and white with high contrast.");
  EXPECT_TRUE(noir.batchLabelLook);
  // A filter without relative inputs stores an empty array, not a missing key.
  EXPECT_EQ(*made("CIPhotoEffectNoir")->batchProperties()->objectForKey("keysRelativeToWidthKey"),
            PropertyValue(PropertyValue::Array{}));

  auto unknown = made("CINoSuchFilter");
  EXPECT_FALSE(unknown->batchProperties()->objectForKey("filter"));
  EXPECT_EQ(*unknown->batchDescription(), "");
  EXPECT_EQ(*unknown->batchProperties()->objectForKey("keysRelativeToHeightKey"), PropertyValue(PropertyValue::Array{}));
}

TEST(ExportPresets, UniqueNamesAndTemplateCopies) {
  ODExportPresetsList list;
  EXPECT_EQ(list.addNewPreset()->name, "New Export Preset");
  list.presets.back()->name = "New Export Preset 1";
  // After the rename the plain name is free again and is taken here; the next preset finds both it
  // and number 1 in use and gets 2.
  list.addNewPreset();
  EXPECT_EQ(list.addNewPreset()->name, "New Export Preset 2");
  EXPECT_EQ(list.presetNamed("New Export Preset 1"), list.presets[0]);
  // Looking up a preset by name is case-sensitive.
  EXPECT_EQ(list.presetNamed("new export preset 1"), nullptr);

  // Every numbered name to 999 taken: the counter goes on.
  ODExportPresetsList full;
  full.presets.push_back(std::make_shared<ODAdjustmentsExportPreset>());
  full.presets.back()->name = "P";
  for (int i = 1; i <= 999; ++i) {
    full.presets.push_back(std::make_shared<ODAdjustmentsExportPreset>());
    full.presets.back()->name = "P " + std::to_string(i);
  }
  EXPECT_EQ(full.uniquePresetNameForName("P"), "P 1000");

  auto t = std::make_shared<ODAdjustmentsExportPreset>();
  t->name = "Web";
  t->dstFormatType = 26;
  ODOrderedDictionary scale;
  scale.setObject(PropertyValue(1), "action");
  // The inner dictionary is held by pointer, so a shallow copy of the batches would still see
  // later changes to it.
  auto nested = ODOrderedDictionary::dictionary();
  nested->setObject(PropertyValue(3), "n");
  scale.setObject(PropertyValue(nested), "inner");
  t->batches = {scale};
  list.templatePreset = t;
  auto added = list.addNewPreset();
  // The template's name Web is not copied: the plain name and numbers 1 and 2 are in use, so 3
  // follows.
  EXPECT_EQ(added->name, "New Export Preset 3");
  EXPECT_EQ(added->dstFormatType, 26);
  EXPECT_EQ(added->batches, t->batches);
  nested->setObject(PropertyValue(4), "n");  // the copy shares no dictionary with the template
  // The copy still reads 3 although the template's dictionary now holds 4.
  EXPECT_EQ(*added->batches[0].objectForKey("inner")->asDictionary()->objectForKey("n"), PropertyValue(3));
}

TEST(ActionOptions, DialogTableAndCreatorCodes) {
  using D = ODActionOptionDialog;
  // Action 1 depends on the format: 17 opens a dialog and 11 does not. Format 17 alone is not
  // enough, as action 60 shows.
  struct Case { int action, format; D dialog; } cases[] = {
      {1, 17, D::pics}, {1, 11, D::none}, {60, 17, D::none}, {9, 0, D::none}, {11, 0, D::none}, {33, 0, D::none},
      {8, 0, D::split}, {15, 0, D::masterFilePanel}, {39, 0, D::colorTablePanel}, {58, 0, D::copyFlat},
      {61, 0, D::createMultiplePDF}, {43, 0, D::changeCreator}, {73, 0, D::multicollage}};
  for (const Case& c : cases) EXPECT_EQ(optionDialogForAction(c.action, c.format), c.dialog) << c.action;
  EXPECT_STREQ(optionDialogClassName(D::pics), "ODConvertAndModifyPICSDialog");

  // A kept code is four characters long: upper-cased, cut, or padded with spaces. Characters are
  // counted, not bytes, so the fourth row's result has four characters but seven bytes in UTF-8.
  struct Creator { const char* typed; const char* kept; } creators[] = {
      {"ab", "AB  "}, {"abcde", "ABCD"}, {"", "    "}, {"\u00e9t\u20ac", "\u00c9T\u20ac "},
      {"a\u4e2db", "AB  "},  // a character Mac OS Roman lacks is dropped
  };
  for (const Creator& c : creators) EXPECT_EQ(normalizedCreator(c.typed), c.kept) << c.typed;
  // The caret is held to the text's length: 5 becomes 4, and 2 stays.
  EXPECT_EQ(limitedCaret(5, 4), 4u);
  EXPECT_EQ(limitedCaret(2, 4), 2u);
}

}  // namespace
}  // namespace od
