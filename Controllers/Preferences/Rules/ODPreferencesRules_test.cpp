/*
 * Exercises the rules behind the preferences window without a toolkit: the temporary settings
 * store and its commit, the tree of pages, the window frame, the search paths and the tables of
 * pane settings. The pane tests go round one circle: put a value in the store, read the pane into
 * a map, change the map with setPaneValue, write it with writePaneValues and look at the key. The
 * map is a copy, so a change in it reaches the store when it is written back, and synchronize then
 * commits the store to the system's defaults.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Preferences/Rules/ODPreferencesPageTree.h"
#include "Controllers/Preferences/Rules/ODPreferencesPaneRules.h"
#include "Controllers/Preferences/Rules/ODTemporaryUserDefaults.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

// Gives each test a defaults domain named after it, such as
// rules-TreeKeepsPagesAndFindsPanesDepthFirst, so the tests do not find one another's keys. A test
// builds its ODTemporaryUserDefaults as a local over system_.get(), so the store is gone before
// the fixture releases the defaults it points to. The user folders are made once for the whole
// suite.
class PreferencesRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { folders_ = new test::OwnUserFolders; }
  static void TearDownTestSuite() {
    delete folders_;
    folders_ = nullptr;
  }
  void SetUp() override {
    test::startCoreAsInstalled();
    system_ = std::make_unique<UserDefaults>(std::string("rules-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Registered values answer for keys that have no stored value. Later expectations rest on
    // these numbers: 10 is the undo count an untouched store reads, and 0.5 inch is the margin
    // that shows as 1.27 cm.
    auto registered = ODOrderedDictionary::dictionary();
    registered->setObject(PropertyValue(std::int64_t(10)), "ODMaximumUndoSteps");
    registered->setObject(PropertyValue(true), "ODKeepUndoInMemory");
    registered->setObject(PropertyValue(0.5), "ODPrintLeftMarginInInch");
    system_->registerDefaults(*registered);
  }
  // folders stays null, so folder settings read as factory values and write nothing unless a test
  // sets a controller. Screen 101 comes first and counts as the main one; 202 shows as index 1.
  ODPaneStores stores(ODTemporaryUserDefaults& store) {
    ODPaneStores s;
    s.store = &store;
    s.shared = ODUserDefaultsBridge::sharedUserDefaults();
    s.screens = {101, 202};
    return s;
  }
  static test::OwnUserFolders* folders_;
  std::unique_ptr<UserDefaults> system_;
};
test::OwnUserFolders* PreferencesRules::folders_ = nullptr;

// ---- The settings store ----------------------------------------------------------------

TEST_F(PreferencesRules, StoreReadsFallBackAndConvert) {
  system_->setObject(PropertyValue(std::int64_t(3)), "Three");
  ODTemporaryUserDefaults store(system_.get());
  EXPECT_EQ(store.stringForKey("Three"), std::optional<std::string>("3"));
  EXPECT_EQ(store.integerForKey("Missing"), 0);
  EXPECT_FALSE(store.stringForKey("Missing"));
  // Never touched: the registered value.
  EXPECT_EQ(store.integerForKey("ODMaximumUndoSteps"), 10);
  // Whatever is stored answers arrayForKey, unchecked.
  store.setObject(PropertyValue("text"), "List");
  EXPECT_EQ(store.arrayForKey("List"), PropertyValue("text"));
  // Removed from the copy: reads the system's value until the commit.
  store.removeObjectForKey("Three");
  // Two views of one removed key: integerForKey falls through to the system's 3, while
  // permanentObjectForKey finds nothing. Tests that check what the store itself holds ask the
  // second.
  EXPECT_EQ(store.integerForKey("Three"), 3);
  EXPECT_TRUE(store.permanentObjectForKey("Three").isNull());
}

// The commit makes the stored domain match the store's view. Kept stays 1, Removed goes,
// Overwritten returns from 99 to the 3 the store was built with, Stray goes because the store
// never knew it, and the undo steps become 30.
TEST_F(PreferencesRules, CommitRemovesWritesAndSetsBackKeysWrittenAround) {
  system_->setObject(PropertyValue(std::int64_t(1)), "Kept");
  system_->setObject(PropertyValue(std::int64_t(2)), "Removed");
  system_->setObject(PropertyValue(std::int64_t(3)), "Overwritten");
  ASSERT_TRUE(system_->synchronize());
  ODTemporaryUserDefaults store(system_.get());
  store.removeObjectForKey("Removed");
  store.setInteger(30, "ODMaximumUndoSteps");
  store.setInteger(10, "ODKeepUndoInMemory");
  // Written beside the store while it exists: the commit puts the store's view back.
  system_->setObject(PropertyValue(std::int64_t(99)), "Overwritten");
  system_->setObject(PropertyValue(std::int64_t(7)), "Stray");
  ASSERT_TRUE(store.synchronize());

  UserDefaults reread(system_->domainName());
  EXPECT_EQ(reread.persistentObjectForKey("Kept"), PropertyValue(std::int64_t(1)));
  EXPECT_TRUE(reread.persistentObjectForKey("Removed").isNull());
  EXPECT_EQ(reread.persistentObjectForKey("Overwritten"), PropertyValue(std::int64_t(3)));
  EXPECT_TRUE(reread.persistentObjectForKey("Stray").isNull());
  EXPECT_EQ(reread.persistentObjectForKey("ODMaximumUndoSteps"), PropertyValue(std::int64_t(30)));
}

// Writing the registered 10 to a key without a stored value must leave no trace in the domain.
TEST_F(PreferencesRules, CommitOfAnUntouchedStoreChangesNothing) {
  system_->setObject(PropertyValue("a"), "A");
  ASSERT_TRUE(system_->synchronize());
  const auto before = system_->persistentDomain();
  ODTemporaryUserDefaults store(system_.get());
  store.setInteger(10, "ODMaximumUndoSteps");  // equal to the registered value
  ASSERT_TRUE(store.synchronize());
  EXPECT_TRUE(*before == *system_->persistentDomain());
}

// A key counts as changed when the store differs from the values it started with, not when it
// differs from the suite. The suite's batches text is unlike the store's, yet it stays because the
// store never touched that key; the commands key was removed in the store and so goes from the
// suite too.
TEST_F(PreferencesRules, GroupKeysCopyOnlyWhatDiffers) {
  system_->setObject(PropertyValue(PropertyValue::Array{PropertyValue("a.batch")}), "ODFinderSyncBatches");
  system_->setObject(PropertyValue(PropertyValue::Array{PropertyValue(std::int64_t(1))}), "ODFinderSyncCommands");
  ODTemporaryUserDefaults store(system_.get());
  UserDefaults suite(system_->domainName() + "-suite");
  suite.setObject(PropertyValue("old"), "ODFinderSyncBatches");
  suite.setObject(PropertyValue("old"), "ODFinderSyncCommands");
  store.removeObjectForKey("ODFinderSyncCommands");
  store.synchronizeChangesForKeys({"ODFinderSyncBatches", "ODFinderSyncCommands"}, suite);
  EXPECT_EQ(suite.objectForKey("ODFinderSyncBatches"), PropertyValue("old"));  // unchanged in the store
  EXPECT_TRUE(suite.objectForKey("ODFinderSyncCommands").isNull());          // removed in the store
}

// ---- The page tree -----------------------------------------------------------------------

PropertyValue entry(const char* name, const char* controller, PropertyValue::Array subtabs = {}) {
  // A null controller leaves the Controller key out, and an empty list leaves Subtabs out. An
  // entry with subtabs and no controller, such as Display, is read as a group.
  auto d = ODOrderedDictionary::dictionary();
  d->setObject(PropertyValue(name), "Name");
  if (controller) d->setObject(PropertyValue(controller), "Controller");
  if (!subtabs.empty()) d->setObject(PropertyValue(std::move(subtabs)), "Subtabs");
  return PropertyValue(d);
}

PropertyValue page(const char* identifier, const char* name, PropertyValue::Array subtabs) {
  PropertyValue p = entry(name, nullptr, std::move(subtabs));
  p.asDictionary()->setObject(PropertyValue(identifier), "Identifier");
  return p;
}

// Of the five elements three become pages: the text is no dictionary, and "No identifier" lacks
// the Identifier key. Page numbers in the expected locations count what is kept: General 0, Print
// 1, FinderExt 2.
ODPreferencesTree fixtureTree() {
  return preferencesTreeFromPropertyList(PropertyValue(PropertyValue::Array{
      PropertyValue("not a page"),
      page("General", "General",
           {entry("Display", nullptr, {entry("Content", "PaneA"), entry("Windows", "PaneB")}), entry("Memory", "PaneC")}),
      entry("No identifier", "PaneX"),
      page("Print", "Print", {entry("General", "PaneD"), PropertyValue(std::int64_t(5))}),
      page("FinderExt", "File Manager", {entry("Extension", "PaneF")}),
  }));
}

// Leaves a name as it is. Handed to the search functions, it makes the paths hold the names just
// as the fixture spells them.
std::string same(const std::string& s) { return s; }

// A location is a page index and the path of rows under it. PaneB is {0, {0, 1}}: the page
// General, its first row Display, and the second entry of that group.
TEST_F(PreferencesRules, TreeKeepsPagesAndFindsPanesDepthFirst) {
  const ODPreferencesTree tree = fixtureTree();
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[1].subtabs.size(), 1u);  // the number in the list is left out
  EXPECT_TRUE(tree[0].subtabs[0].isGroup());
  EXPECT_EQ(locationOfContainer(tree, "PaneB"), (ODPreferencesLocation{0, {0, 1}}));
  EXPECT_EQ(locationOfContainer(tree, "PaneD"), (ODPreferencesLocation{1, {0}}));
  EXPECT_EQ(locationOfContainer(tree, "PaneF"), (ODPreferencesLocation{2, {0}}));
  // The last page, or the first page's first row (a group, which shows no pane).
  EXPECT_EQ(initialLocation(tree, "PaneC"), (ODPreferencesLocation{0, {1}}));
  // An unknown pane name and an empty one both lead to the first row; a tree without pages gives
  // no location, which a caller has to expect.
  EXPECT_EQ(initialLocation(tree, "Unknown"), (ODPreferencesLocation{0, {0}}));
  EXPECT_EQ(initialLocation(tree, ""), (ODPreferencesLocation{0, {0}}));
  EXPECT_FALSE(initialLocation(ODPreferencesTree(), "PaneC"));
  EXPECT_TRUE(preferencesTreeFromPropertyList(PropertyValue("nonsense")).empty());
  EXPECT_TRUE(preferencesTreeFromFile("/nonexistent/PreferencesPanel.plist").empty());
}

// The frame's y is its lower edge, so a change of height moves y the other way and y + height
// stays 700. In the first case the view goes from 400x300 to 300x200: width 600 - 100, height 500
// - 100, y 200 + 100. In the third the excess of 100.7 by 200.9 is cut to 100 by 200, which gives
// height 700 and y 0.
TEST_F(PreferencesRules, WindowFrameFitsOrOnlyGrows) {
  const ODFrame window{100, 200, 600, 500};
  struct Case {
    double viewW, viewH;
    bool fit;
    ODFrame expected;
  } cases[] = {
      {300, 200, true, {100, 300, 500, 400}},   // shrinks, top edge (y + height) kept at 700
      {300, 200, false, {100, 200, 600, 500}},  // never shrinks
      {500.7, 500.9, false, {100, 0, 700, 700}},  // grows by the truncated excess
      {400, 300, true, {100, 200, 600, 500}},   // same size
  };
  for (const Case& c : cases) {
    const ODFrame f = windowFrameForView(window, 400, 300, c.viewW, c.viewH, c.fit);
    EXPECT_EQ(f, c.expected) << c.viewW << "x" << c.viewH << " fit " << c.fit;
    EXPECT_EQ(f.y + f.height, 700);  // the top edge stays
  }
}

// ---- Search ------------------------------------------------------------------------------

TEST_F(PreferencesRules, IndexFiltersByLastNameBlindToCaseAndAccents) {
  const ODPreferencesTree tree = fixtureTree();
  const auto texts = [](const std::string& pane) -> std::vector<std::string> {
    if (pane == "PaneA") return {"Zoom", "Café Noir"};
    if (pane == "PaneC") return {"Allow undo", "Maximum undo steps:", "Allow undo"};
    return {};
  };
  const std::vector<std::string> index = buildSearchIndex(tree, same, texts);
  const std::string s = kPreferencesPathSeparator;
  EXPECT_EQ(index.front(), "General");
  EXPECT_NE(std::find(index.begin(), index.end(), "General" + s + "Display" + s + "Content" + s + "Zoom"), index.end());

  // The pane lists Allow, Maximum, Allow, but both Allow undo paths stand ahead of Maximum undo
  // steps: in the result, so the order is not the pane's own.
  const auto undo = filteredSearchPaths(index, "UNDO");
  ASSERT_EQ(undo.size(), 3u);  // a text offered as often as the pane shows it
  EXPECT_EQ(undo[0], "General" + s + "Memory" + s + "Allow undo");
  EXPECT_EQ(undo[2], "General" + s + "Memory" + s + "Maximum undo steps:");
  EXPECT_EQ(filteredSearchPaths(index, "cafe").size(), 1u);
  // Only the last name counts: "General" is no control text of Print's pane.
  EXPECT_EQ(filteredSearchPaths(index, "Gene").size(), 2u);  // the pages "General" and "Print ➤ General"
}

// followSearchPath walks the names down the tree and gives the row to select, the groups to open
// and the text of a control to flash. It is not handed the panes' texts, so a name left over below
// a pane is taken as control text unchecked: Zoom is accepted under PaneB, though the index test
// gives that pane no texts.
TEST_F(PreferencesRules, ChosenPathsLeadToTheirRows) {
  const ODPreferencesTree tree = fixtureTree();
  const auto follow = [&](std::vector<std::string> names) { return followSearchPath(tree, names, same); };
  // A page only: its first row.
  auto t = follow({"Print"});
  EXPECT_EQ(t.row, (ODPreferencesLocation{1, {0}}));
  EXPECT_FALSE(t.flashText);
  // A group: opened, its first entry chosen.
  t = follow({"General", "Display"});
  EXPECT_EQ(t.row, (ODPreferencesLocation{0, {0, 0}}));
  ASSERT_EQ(t.expanded.size(), 1u);
  // A control of a pane inside a group.
  t = follow({"General", "Display", "Windows", "Zoom"});
  EXPECT_EQ(t.row, (ODPreferencesLocation{0, {0, 1}}));
  EXPECT_EQ(t.flashText, std::optional<std::string>("Zoom"));
  // A name found nowhere ends the walk where it got.
  t = follow({"General", "Nowhere", "Zoom"});
  // Nowhere is no row of General, so the page's first row is chosen and the names after it are
  // dropped; Zoom is not flashed.
  EXPECT_EQ(t.row, (ODPreferencesLocation{0, {0}}));
  EXPECT_FALSE(t.flashText);
  EXPECT_FALSE(follow({"Nothing"}).page);
  EXPECT_EQ(splitSearchPath("A" + std::string(kPreferencesPathSeparator) + "B").size(), 2u);
}

// ---- Panes -------------------------------------------------------------------------------

TEST_F(PreferencesRules, UndoStepsAreClampedTypedOrStored) {
  const ODPaneDescription& memory = *paneDescription("ODPreferencesGeneralMemoryContainer");
  struct Case {
    PropertyValue stored;
    std::int64_t shown;
  } stored[] = {{PropertyValue(std::int64_t(250)), 100},
                {PropertyValue(std::int64_t(2)), 5},
                {PropertyValue("lots"), 5},
                {PropertyValue(std::int64_t(2147483648LL)), 100},
                {PropertyValue(1.0e300), 100}};
  // The range is 5 to 100. Text that is no number ends at the lower bound. 2147483648 is one more
  // than a signed 32-bit integer holds: cut to 32 bits it would turn negative and come out as 5,
  // not 100. 1.0e300 fits no integer type and has to be bounded before it is converted, since the
  // language leaves such a conversion undefined.
  for (const Case& c : stored) {
    ODTemporaryUserDefaults store(system_.get());
    store.setObject(c.stored, "ODMaximumUndoSteps");
    ODPaneValues v = readPaneValues(memory, stores(store));
    EXPECT_EQ(v["maximumUndoSteps"], PropertyValue(c.shown)) << c.stored.description();
    // Writing the map back unchanged stores the clamped number, so a stored 250 is 100 once the
    // pane has been opened and left.
    writePaneValues(memory, v, stores(store));
    EXPECT_EQ(store.integerForKey("ODMaximumUndoSteps"), c.shown);
  }
  // A new store reads the registered 10. From there 200 becomes 100 and counts as a change; 300
  // becomes 100 again and does not, because the setter compares after clamping.
  ODTemporaryUserDefaults store(system_.get());
  ODPaneValues v = readPaneValues(memory, stores(store));
  EXPECT_TRUE(setPaneValue(memory, v, "maximumUndoSteps", PropertyValue(std::int64_t(200))));
  EXPECT_EQ(v["maximumUndoSteps"], PropertyValue(std::int64_t(100)));
  EXPECT_FALSE(setPaneValue(memory, v, "maximumUndoSteps", PropertyValue(std::int64_t(300))));  // clamped to the same
  EXPECT_TRUE(setPaneValue(memory, v, "maximumUndoSteps", PropertyValue(std::int64_t(2))));
  EXPECT_EQ(v["maximumUndoSteps"], PropertyValue(std::int64_t(5)));
}

TEST_F(PreferencesRules, PrintMarginsAreInchesShownInTheUnit) {
  const ODPaneDescription& print = *paneDescription("ODPreferencesPrintGeneralContainer");
  ODTemporaryUserDefaults store(system_.get());
  store.setBool(true, "ODUseMetricUnits");
  store.setDouble(0.3, "ODPrintOverlapWidth");
  ODPaneValues v = readPaneValues(print, stores(store));
  EXPECT_NEAR(*v["leftMarginsInUnit"].asReal(), 1.27, 1e-9);  // the registered 0.5 inch
  const ODNumberFormatter margin = formatterForSetting(*settingNamed(print, "leftMarginsInUnit"), stores(store));
  EXPECT_EQ(margin.stringForObjectValue(v["leftMarginsInUnit"]).value_or(""), "1.27 cm");
  PropertyValue typed;
  ASSERT_TRUE(margin.getObjectValue(&typed, "2.54 cm", nullptr));
  setPaneValue(print, v, "leftMarginsInUnit", typed);
  writePaneValues(print, v, stores(store));
  EXPECT_NEAR(store.doubleForKey("ODPrintLeftMarginInInch"), 1.0, 1e-12);
  EXPECT_NEAR(store.doubleForKey("ODPrintOverlapWidth"), 0.3, 1e-12);  // not converted
  // The unit switched elsewhere: the same inches, shown in inches.
  store.setBool(false, "ODUseMetricUnits");
  // The map must be read again after the unit changes. It still holds the metric 2.54, and writing
  // that with the factor 1 would store a margin of 2.54 inches.
  v = readPaneValues(print, stores(store));
  EXPECT_NEAR(*v["leftMarginsInUnit"].asReal(), 1.0, 1e-12);
  EXPECT_EQ(displayUnitLabel(stores(store)), " inch");

  const ODNumberFormatter font = formatterForSetting(*settingNamed(print, "fontSize"), stores(store));
  for (auto [text, expected] : {std::pair{"40", 36.0}, std::pair{"5", 9.0}, std::pair{"12", 12.0}}) {
    PropertyValue size;
    ASSERT_TRUE(font.getObjectValue(&size, text, nullptr));
    EXPECT_EQ(*size.asReal(), expected) << text;
  }
  const ODPaneValues factory = factoryPaneValues(print, stores(store));
  const std::string list = *factory.at("printIgnoreExtentionsString").asString();
  // TEXTCLIPPING has twelve letters, so this looks at the end of the long list and fails if the
  // text was cut short.
  EXPECT_EQ(list.substr(list.size() - 12), "TEXTCLIPPING");
  EXPECT_EQ(factory.at("storeSettingsInPrefs"), PropertyValue(false));
}

TEST_F(PreferencesRules, DisplayPanesClampConvertAndFallBack) {
  const ODPaneDescription& content = *paneDescription("ODPreferencesGeneralDisplayContentContainer");
  ODTemporaryUserDefaults store(system_.get());
  store.setObject(PropertyValue(PropertyValue::Array{PropertyValue(1.0)}), "ODGradientFrom");  // no archive
  store.setInteger(9, "ODDisplayInterpolation");
  ODPaneValues v = readPaneValues(content, stores(store));
  auto from = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*v["gradientFrom"].asData());
  ASSERT_TRUE(from);
  // The nearest eight-bit step, 78 / 255, is about 0.30588 and would fail here, so this factory
  // colour must not be rounded to the "#rrggbb" form.
  EXPECT_NEAR(from->red, 0.306, 1e-9);
  // The stored 9 reads as 3. The Photoshop kind further down behaves differently: there an
  // unlisted code is kept.
  EXPECT_EQ(v["displayInterpolation"], PropertyValue(std::int64_t(3)));
  const ODNumberFormatter zoom = formatterForSetting(*settingNamed(content, "defaultEditorUserZoom"), stores(store));
  for (auto [text, expected] : {std::pair{"3", 5.0}, std::pair{"9000", 5000.0}}) {
    PropertyValue z;
    ASSERT_TRUE(zoom.getObjectValue(&z, text, nullptr));
    EXPECT_EQ(*z.asReal(), expected);
  }
  // The percentage shows only for zoom kind 3.
  EXPECT_FALSE(isSettingVisible(*settingNamed(content, "defaultEditorUserZoom"), v));
  // Visibility is judged by the map and not by the store, so the field shows as soon as the zoom
  // kind is 3, before anything is written.
  setPaneValue(content, v, "defaultEditorZoomKind", PropertyValue(std::int64_t(3)));
  EXPECT_TRUE(isSettingVisible(*settingNamed(content, "defaultEditorUserZoom"), v));
  setPaneValue(content, v, "defaultFrame", PropertyValue(std::int64_t(1500)));
  writePaneValues(content, v, stores(store));
  EXPECT_EQ(store.integerForKey("ODDefaultFrame"), 1000);

  const ODPaneDescription& windows = *paneDescription("ODPreferencesGeneralDisplayWindowsContainer");
  store.setInteger(202, "ODBrowserPrimaryMonitor");
  // 999 matches neither 101 nor 202 and reads as index 0. Leaving the pane writes unchanged
  // settings too, so the identifier of the detached screen is lost and attaching it again does not
  // bring the choice back.
  store.setInteger(999, "ODDocumentPrimaryMonitor");  // detached
  // The key says disable, yet its value is not negated for the pane: YES shows as choice 1, and
  // choice 0 is stored as an explicit false, not as an absent key.
  store.setBool(true, "ODDisableWindowAnimation");
  v = readPaneValues(windows, stores(store));
  EXPECT_EQ(v["browserScreenIndex"], PropertyValue(std::int64_t(1)));
  EXPECT_EQ(v["documentScreenIndex"], PropertyValue(std::int64_t(0)));
  EXPECT_EQ(v["windowAnimation"], PropertyValue(std::int64_t(1)));
  setPaneValue(windows, v, "windowAnimation", PropertyValue(std::int64_t(0)));
  writePaneValues(windows, v, stores(store));
  EXPECT_EQ(store.integerForKey("ODDocumentPrimaryMonitor"), 101);  // the main screen, written back
  EXPECT_EQ(store.permanentObjectForKey("ODDisableWindowAnimation"), PropertyValue(false));
  EXPECT_NE(displayIdentifier("HDMI-1", "Maker", "1"), displayIdentifier("HDMI-1", "Maker", "2"));
}

TEST_F(PreferencesRules, SelectionClipboardAndCapturePanes) {
  ODTemporaryUserDefaults store(system_.get());
  const ODPaneDescription& selection = *paneDescription("ODPreferencesGeneralSelectionContainer");
  ODPaneValues v = readPaneValues(selection, stores(store));
  setPaneValue(selection, v, "additionalMarginForTrim", PropertyValue(std::int64_t(100)));
  writePaneValues(selection, v, stores(store));
  EXPECT_EQ(readPaneValues(selection, stores(store))["additionalMarginForTrim"], PropertyValue(std::int64_t(100)));
  PropertyValue typed;
  ASSERT_TRUE(formatterForSetting(*settingNamed(selection, "additionalMarginForTrim"), stores(store))
                  .getObjectValue(&typed, "101", nullptr));
  EXPECT_EQ(*typed.asReal(), 100.0);

  // The clipboard's colour-profile flag is the PICT save option's.
  const ODPaneDescription& clipboard = *paneDescription("ODPreferencesGeneralClipboardContainer");
  store.setBool(true, "ODSaveOptionPICTAddColorProfile");
  v = readPaneValues(clipboard, stores(store));
  EXPECT_EQ(v["addColorProfile"], PropertyValue(true));
  setPaneValue(clipboard, v, "addColorProfile", PropertyValue(false));
  writePaneValues(clipboard, v, stores(store));
  EXPECT_FALSE(store.boolForKey("ODSaveOptionPICTAddColorProfile"));

  // The capture folder: a bookmark in the store, removed by the factory value.
  auto shared = std::shared_ptr<ODTemporaryUserDefaults>(&store, [](ODTemporaryUserDefaults*) {});
  // The storage takes a shared_ptr while store is a local, so the pointer above has a deleter that
  // does nothing. store must outlive the controller; declared first, it is destroyed last.
  ODFolderAccessController folders(std::make_shared<ODBookmarkStorage>(shared));
  ODPaneStores s = stores(store);
  s.folders = &folders;
  const ODPaneDescription& capture = *paneDescription("ODPreferencesGeneralCaptureContainer");
  v = readPaneValues(capture, s);
  EXPECT_EQ(v["downloadPath"], PropertyValue(std::string()));
  setPaneValue(capture, v, "downloadPath", PropertyValue(folders_->home()));
  setPaneValue(capture, v, "commandTUsage", PropertyValue(std::int64_t(7)));
  // s carries the folder controller. With plain stores(store) the folder setting would write
  // nothing and no bookmark would appear.
  writePaneValues(capture, v, s);
  EXPECT_FALSE(store.permanentObjectForKey("ODImageCaptureDownloadToPath").isNull());
  EXPECT_EQ(store.integerForKey("ODTWAINCommandTUsage"), 2);
  // The factory folder is the empty path. Writing it removes the bookmark's key altogether, so the
  // folder reads as unset again.
  writePaneValues(capture, factoryPaneValues(capture, s), s);
  EXPECT_TRUE(store.permanentObjectForKey("ODImageCaptureDownloadToPath").isNull());
}

// The Photoshop open kind is the integer the reader reads; a code the pop-up does not
// list (the reader's own merged-image road) survives a visit of the pane.
TEST_F(PreferencesRules, PhotoshopOpenKindIsTheReadersCode) {
  ODTemporaryUserDefaults store(system_.get());
  const ODPaneDescription& psd = *paneDescription("ODPreferencesOpenFormatPSDContainer");
  ODPaneValues v = readPaneValues(psd, stores(store));
  EXPECT_EQ(v["psdImportKind"], PropertyValue(std::int64_t(0)));
  setPaneValue(psd, v, "psdImportKind", PropertyValue(std::int64_t(1)));
  writePaneValues(psd, v, stores(store));
  EXPECT_EQ(store.integerForKey("ODPSDImportKind"), 1);
  store.setInteger(3, "ODPSDImportKind");
  // Reading and writing straight back is what a visit to the pane does; a clamp to the listed
  // items would change the 3 here.
  writePaneValues(psd, readPaneValues(psd, stores(store)), stores(store));
  EXPECT_EQ(store.integerForKey("ODPSDImportKind"), 3);
}

TEST_F(PreferencesRules, SharedObjectSettingsGoToTheRecord) {
  ODTemporaryUserDefaults store(system_.get());
  const ODPaneDescription& memory = *paneDescription("ODPreferencesGeneralMemoryContainer");
  ODPaneValues v = readPaneValues(memory, stores(store));
  const bool before = *v["allowsUndo"].asBool();
  // Flipping the value found, rather than setting a fixed one, gives the write something to change
  // whatever the shared object held.
  setPaneValue(memory, v, "allowsUndo", PropertyValue(!before));
  writePaneValues(memory, v, stores(store));
  // The shared object may answer a flag as a Boolean or as the integer 0 or 1, so either form is
  // accepted.
  EXPECT_EQ(ODUserDefaultsBridge::sharedUserDefaults()->valueForKey("allowsUndo") == PropertyValue(!before) ||
                ODUserDefaultsBridge::sharedUserDefaults()->valueForKey("allowsUndo") == PropertyValue(std::int64_t(!before)),
            true);
  // Without stores (the search index's panes) the factory values show and nothing is written.
  const ODPaneValues bare = readPaneValues(memory, ODPaneStores{});
  // This 10 comes from the pane's own table, not from the fixture's registered value: without a
  // store there is nothing to ask.
  EXPECT_EQ(bare.at("maximumUndoSteps"), PropertyValue(std::int64_t(10)));
  // With the store pointers null the call has to return without using them; no expectation
  // follows, so reaching the end is the test.
  writePaneValues(memory, bare, ODPaneStores{});
}

}  // namespace
}  // namespace od
