/*
 * Exercises the panes for general, converting, saving and opening settings, then the list rules
 * beside them: the save-format table, external editors, desktop entries and update feeds. A pane
 * test reads the pane into a map, changes it with setPaneValue, writes it with writePaneValues and
 * checks the key in the temporary store, the shared user-defaults object or a fresh reading of the
 * pane. The editor and feed tests call plain functions on text and lists, so they run without the
 * fixture and its core.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Preferences/Rules/ODPreferencesListRules.h"
#include "Controllers/Preferences/Rules/ODPreferencesPaneRules.h"
#include "Controllers/Preferences/Rules/ODTemporaryUserDefaults.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

// Names the defaults domain after the running test, as in saving-FormatTableActions, and registers
// no values in it, so a test starts with its keys absent unless it stores them. stores() leaves
// the folder controller null; the tool-path test sets one itself.
class SavingPanesRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { folders_ = new test::OwnUserFolders; }
  static void TearDownTestSuite() {
    delete folders_;
    folders_ = nullptr;
  }
  void SetUp() override {
    test::startCoreAsInstalled();
    system_ = std::make_unique<UserDefaults>(std::string("saving-") +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  ODPaneStores stores(ODTemporaryUserDefaults& store) {
    ODPaneStores s;
    s.store = &store;
    s.shared = ODUserDefaultsBridge::sharedUserDefaults();
    return s;
  }
  static test::OwnUserFolders* folders_;
  std::unique_ptr<UserDefaults> system_;
};
test::OwnUserFolders* SavingPanesRules::folders_ = nullptr;

// A change on every table pane, written: the exact key and the type it is stored as, and
// what the pane reads back.
TEST_F(SavingPanesRules, EachPaneWritesItsKeysInTheirForms) {
  // typed goes through setPaneValue, stored is the object expected under key, and readBack is what
  // the pane shows afterwards. The last two differ where a setting is converted: a map flag typed
  // as yes is stored as the integer 1 and shown as yes again.
  struct Case {
    const char* pane;
    const char* property;
    PropertyValue typed;
    const char* key;
    PropertyValue stored;
    PropertyValue readBack;
  };
  const PropertyValue yes(true), no(false);
  const auto integer = [](std::int64_t n) { return PropertyValue(n); };
  // Some rows worked out: interval 3 is thirty weeks, 30 * 7 * 86400 = 18144000 seconds; the
  // radius 2.34567 is rounded to three digits, 2.346; a depth of 150 is clamped to 99. The small k
  // that begins kODConvertAndModifyIgnoreIfDestExist is part of the key, and without it a stored
  // value would no longer be found.
  const Case cases[] = {
      {"ODPreferencesGeneralMiscContainer", "useMetricUnits", yes, "ODUseMetricUnits", yes, yes},
      {"ODPreferencesGeneralMiscContainer", "unitOfFileAndMemorySizes", integer(1), "ODUnitOfFileAndMemorySizes",
       integer(1), integer(1)},
      {"ODPreferencesGeneralMiscContainer", "useDecimalStyle", yes, "ODUseDecimalStyle", yes, yes},
      {"ODPreferencesGeneralUpdateContainer", "checkForUpdates", no, "ODUpdateAutomaticallyChecks", no, no},
      {"ODPreferencesGeneralUpdateContainer", "interval", integer(3), "ODUpdateScheduledCheckInterval",
       PropertyValue(18144000.0), integer(3)},
      {"ODPreferencesGeneralUpdateContainer", "interval", integer(0), "ODUpdateScheduledCheckInterval",
       PropertyValue(3600.0), integer(0)},
      {"ODPreferencesGeneralMapContainer", "showLocation", yes, "ODMapShowLocation", integer(1), yes},
      {"ODPreferencesGeneralMapContainer", "limitPins", no, "ODMapLimitPins", integer(0), no},
      {"ODPreferencesGeneralMapContainer", "mapKitUnit", integer(1), "ODMapKitUnit", integer(1), integer(1)},
      {"ODPreferencesGeneralMapContainer", "mapKitRadius", PropertyValue(2.34567), "ODMapKitRadius",
       PropertyValue(2.346), PropertyValue(2.346)},
      {"ODPreferencesGeneralMapContainer", "longitude", PropertyValue(12.1234567891), "ODMapLongitude",
       PropertyValue(12.12345679), PropertyValue(12.12345679)},
      {"ODPreferencesConvertGeneralContainer", "convertAndModifyFoldersDepth", integer(150),
       "ODConvertAndModifyFoldersDepth", integer(99), integer(99)},
      {"ODPreferencesConvertGeneralContainer", "convertAndModifyIgnoreIfDestExist", yes,
       "kODConvertAndModifyIgnoreIfDestExist", yes, yes},
      {"ODPreferencesConvertGeneralContainer", "convertAndModifyQuickConvertFolderName", PropertyValue(""),
       "ODConvertAndModifyQuickConvertFolderName", PropertyValue("Converted Files"), PropertyValue("Converted Files")},
      {"ODPreferencesConvertFileContainer", "convertAndModifyCompareChars", integer(7), "ODConvertAndModifyCompareChars",
       integer(7), integer(7)},
      {"ODPreferencesConvertFileContainer", "convertAndModifyName", PropertyValue("Holiday"), "ODConvertAndModifyName",
       PropertyValue("Holiday"), PropertyValue("Holiday")},
      {"ODPreferencesConvertTextIPTCContainer", "destinationTextKind", integer(4), "ODConvertAndModifyDestTextKind",
       integer(4), integer(4)},
      {"ODPreferencesConvertTextIPTCContainer", "sourceTextKind", integer(9), "ODConvertAndModifySourceTextKind",
       integer(4), integer(4)},
      {"ODPreferencesSaveGeneralContainer", "supportAutoSave", yes, "ODWillSupportAutoSave", yes, yes},
      {"ODPreferencesSaveGeneralContainer", "addFileTags", no, "ODAddFileTags", no, no},
      {"ODPreferencesSaveGeneralContainer", "IPTCExportConversionKind", integer(2), "ODIPTCExportConversionKind",
       integer(2), integer(2)},
      {"ODPreferencesSaveGeneralContainer", "shouldDeleteOriginalAfterSave", yes, "ODShouldDeleteOriginalAfterSave", yes,
       yes},
      {"ODPreferencesSaveResourceForkContainer", "shouldAddResourceForkWhenSave", yes, "ODSaveOptionAddResourceFork", yes,
       yes},
      {"ODPreferencesOpenGeneralContainer", "ignoreExtentionsString", PropertyValue(""), "ODCopyIgnoreExtensionStr",
       PropertyValue(""), PropertyValue("")},
      {"ODPreferencesOpenCorrectAndChangeContainer", "rescaleFaxImages", no, "ODOpenRescaleFaxImages", no, no},
      {"ODPreferencesOpenCorrectAndChangeContainer", "shouldRemoveTransparency", yes, "ODShouldRemoveTransparency", yes,
       yes},
      {"ODPreferencesOpenMetadataContainer", "checkAnpaResource", yes, "ODCheckAnpaResource", integer(1), yes},
      {"ODPreferencesOpenMetadataContainer", "IPTCOnlyIfValidExtension", no, "ODGetIPTCCheckExtension", no, no},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pane) + " " + c.property);
    // A new store for each row keeps the settings written by one row, which include the untouched
    // ones of its pane, out of the next.
    ODTemporaryUserDefaults store(system_.get());
    const ODPaneDescription* pane = paneDescription(c.pane);
    ASSERT_NE(pane, nullptr);
    ODPaneValues values = readPaneValues(*pane, stores(store));
    setPaneValue(*pane, values, c.property, c.typed);
    writePaneValues(*pane, values, stores(store));
    // permanentObjectForKey leaves registered values out, so a fallback cannot pass for something
    // the pane wrote.
    const PropertyValue stored = store.permanentObjectForKey(c.key);
    // Reals are compared with a tolerance because a number such as 2.346 has no exact binary form.
    // The assertion comes before the dereference, since asReal gives a pointer that may be null.
    if (const double* d = c.stored.asReal()) {
      ASSERT_TRUE(stored.asReal());
      EXPECT_NEAR(*stored.asReal(), *d, 1e-9);
    } else {
      EXPECT_EQ(stored, c.stored);
    }
    // Reading the pane anew, not looking into values, tests the conversion from the stored form as
    // well. back has to be a copy: the map it is taken from is a temporary that ends with the
    // statement.
    const PropertyValue back = readPaneValues(*pane, stores(store))[c.property];
    if (const double* d = c.readBack.asReal()) {
      ASSERT_TRUE(back.asReal());
      EXPECT_NEAR(*back.asReal(), *d, 1e-9);
    } else {
      EXPECT_EQ(back, c.readBack);
    }
  }
}

TEST_F(SavingPanesRules, ValuesReadWhenKeysAreAbsentOrOddlyStored) {
  ODTemporaryUserDefaults store(system_.get());
  // Absent: daily although the factory is weekly; fax rescaling on; map flags 0.
  const ODPaneDescription& update = *paneDescription("ODPreferencesGeneralUpdateContainer");
  // An absent interval reads as 1, daily, while the factory value is 2, weekly. Unchanged settings
  // are written too, so merely opening and leaving the pane stores the daily interval.
  EXPECT_EQ(readPaneValues(update, stores(store))["interval"], PropertyValue(std::int64_t(1)));
  EXPECT_EQ(factoryPaneValues(update, stores(store))["interval"], PropertyValue(std::int64_t(2)));
  EXPECT_EQ(readPaneValues(update, stores(store))["checkForUpdates"], PropertyValue(true));
  EXPECT_EQ(readPaneValues(*paneDescription("ODPreferencesOpenCorrectAndChangeContainer"), stores(store))["rescaleFaxImages"],
            PropertyValue(true));
  EXPECT_EQ(readPaneValues(*paneDescription("ODPreferencesGeneralMapContainer"), stores(store))["limitPins"],
            PropertyValue(false));

  // Stored seconds shown by the bounds half as large again as each choice.
  const std::pair<double, std::int64_t> intervals[] = {{3600, 0}, {5399, 0}, {5400, 1}, {10000, 1}, {86400, 1},
                                                       {604800, 2}, {907199, 2}, {2592000, 3}, {18144000, 3}};
  // A choice reaches up to one and a half times its own seconds. Hourly ends at 3600 * 1.5 = 5400,
  // so 5399 is still 0 and 5400 is 1. Weekly ends at 604800 * 1.5 = 907200, so 907199 is still 2,
  // and thirty days, 2592000, already show as 3.
  for (const auto& [seconds, choice] : intervals) {
    store.setDouble(seconds, "ODUpdateScheduledCheckInterval");
    EXPECT_EQ(readPaneValues(update, stores(store))["interval"], PropertyValue(choice)) << seconds;
  }
  EXPECT_EQ(updateIntervalSeconds(7), 86400.0);

  // A Boolean where an integer belongs reads YES and is written back as the integer 1.
  const ODPaneDescription& metadata = *paneDescription("ODPreferencesOpenMetadataContainer");
  store.setObject(PropertyValue(true), "ODCheckAnpaResource");
  ODPaneValues v = readPaneValues(metadata, stores(store));
  EXPECT_EQ(v["checkAnpaResource"], PropertyValue(true));
  writePaneValues(metadata, v, stores(store));
  EXPECT_EQ(store.permanentObjectForKey("ODCheckAnpaResource"), PropertyValue(std::int64_t(1)));
  // Leaving the pane writes all thirteen, unchanged ones too.
  EXPECT_EQ(store.permanentObjectForKey("ODGetIPTCCheckExtension"), PropertyValue(true));

  // A nil extension list removes the key, so the registered list applies again.
  const ODPaneDescription& open = *paneDescription("ODPreferencesOpenGeneralContainer");
  v = readPaneValues(open, stores(store));
  // The null is put into the map directly. It differs from an empty text, which the table of cases
  // above expects to be stored as an empty string; null takes the key away.
  v["ignoreExtentionsString"] = PropertyValue();
  writePaneValues(open, v, stores(store));
  EXPECT_TRUE(store.permanentObjectForKey("ODCopyIgnoreExtensionStr").isNull());

  // The factory quick-convert name is never empty.
  const ODPaneDescription& convert = *paneDescription("ODPreferencesConvertGeneralContainer");
  writePaneValues(convert, factoryPaneValues(convert, stores(store)), stores(store));
  EXPECT_EQ(store.permanentObjectForKey("ODConvertAndModifyQuickConvertFolderName"), PropertyValue("Converted Files"));
}

TEST_F(SavingPanesRules, IndexStepAndNumberingFollowTheSharedObject) {
  ODTemporaryUserDefaults store(system_.get());
  ODUserDefaultsBridge* shared = ODUserDefaultsBridge::sharedUserDefaults();
  const ODPaneDescription& file = *paneDescription("ODPreferencesConvertFileContainer");
  ODPaneValues v = readPaneValues(file, stores(store));
  setPaneValue(file, v, "convertAndModifyIndexStep", PropertyValue(std::int64_t(0)));
  EXPECT_EQ(v["convertAndModifyIndexStep"], PropertyValue(std::int64_t(1)));
  setPaneValue(file, v, "convertAndModifyIndexMinDigitsNumber", PropertyValue(std::int64_t(11)));
  EXPECT_EQ(v["convertAndModifyIndexMinDigitsNumber"], PropertyValue(std::int64_t(10)));
  // One check box drives two flags of the shared object: nothing here sets
  // convertAndModifyChangeStartIndex, it has to follow convertAndModifyChangeName. Both directions
  // are tried, so at least one round must change the flags whatever they held before.
  for (const bool on : {true, false}) {
    setPaneValue(file, v, "convertAndModifyChangeName", PropertyValue(on));
    writePaneValues(file, v, stores(store));
    EXPECT_EQ(shared->integerForKey("convertAndModifyChangeName"), on ? 1 : 0);
    EXPECT_EQ(shared->integerForKey("convertAndModifyChangeStartIndex"), on ? 1 : 0);
  }
  const ODPaneDescription& tools = *paneDescription("ODPreferencesOpenToolsContainer");
  v = readPaneValues(tools, stores(store));
  // The resolution is held between 20 and 5000 by the setter, so the map already has the clamped
  // number before any write.
  setPaneValue(tools, v, "imageMagicResolution", PropertyValue(std::int64_t(10)));
  EXPECT_EQ(v["imageMagicResolution"], PropertyValue(std::int64_t(20)));
  setPaneValue(tools, v, "imageMagicResolution", PropertyValue(std::int64_t(9000)));
  EXPECT_EQ(v["imageMagicResolution"], PropertyValue(std::int64_t(5000)));
}

TEST_F(SavingPanesRules, CreatorCodeIsFourUpperCaseCharactersAndFollowsItsSwitch) {
  // The code is counted in characters, not in bytes. In the last pair the two-byte é counts once,
  // so three characters get one blank to make four; the é stays as it is while the t becomes T. An
  // empty code turns into four blanks, so the result is never shorter than four characters.
  const std::pair<const char*, const char*> codes[] = {
      {"ab", "AB  "}, {"abcde", "ABCD"}, {"", "    "}, {"TLDO", "TLDO"}, {"\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9 "}};
  for (const auto& [typed, stored] : codes) EXPECT_EQ(normalizedCreatorCode(typed), stored) << typed;

  ODTemporaryUserDefaults store(system_.get());
  ODUserDefaultsBridge* shared = ODUserDefaultsBridge::sharedUserDefaults();
  const ODPaneDescription& fork = *paneDescription("ODPreferencesSaveResourceForkContainer");
  ODPaneValues v = readPaneValues(fork, stores(store));
  setPaneValue(fork, v, "shouldChangeSaveCreator", PropertyValue(true));
  setPaneValue(fork, v, "saveCreatorKind", PropertyValue(std::int64_t(2)));
  setPaneValue(fork, v, "saveCreatorString", PropertyValue("ab"));
  // The setter already pads and raises the code, so the pane shows the form that will be stored.
  EXPECT_EQ(v["saveCreatorString"], PropertyValue("AB  "));
  writePaneValues(fork, v, stores(store));
  EXPECT_EQ(shared->valueForKey("saveCreatorString"), PropertyValue("AB  "));
  EXPECT_EQ(shared->integerForKey("saveCreatorKind"), 2);

  // Off: kind 4 in the record, the code left alone; on again reads kind 0.
  setPaneValue(fork, v, "shouldChangeSaveCreator", PropertyValue(false));
  // With the switch off, this text stays in the map and does not reach the record, which keeps the
  // code written before.
  setPaneValue(fork, v, "saveCreatorString", PropertyValue("zzzz"));
  writePaneValues(fork, v, stores(store));
  // Off is recorded as kind 4, which overwrites the 2 chosen earlier. The pane reads that 4 as 0,
  // so switching on again starts from 0 and the former choice is gone.
  EXPECT_EQ(shared->integerForKey("saveCreatorKind"), 4);
  EXPECT_EQ(shared->valueForKey("saveCreatorString"), PropertyValue("AB  "));
  EXPECT_EQ(readPaneValues(fork, stores(store))["saveCreatorKind"], PropertyValue(std::int64_t(0)));
  v = readPaneValues(fork, stores(store));
  setPaneValue(fork, v, "shouldChangeSaveCreator", PropertyValue(true));
  writePaneValues(fork, v, stores(store));
  EXPECT_EQ(readPaneValues(fork, stores(store))["saveCreatorKind"], PropertyValue(std::int64_t(0)));
  EXPECT_EQ(factoryPaneValues(fork, stores(store))["saveCreatorString"], PropertyValue("TLDO"));
}

TEST_F(SavingPanesRules, ResetOfNotesLeavesThePanesOwnCheckBoxToWin) {
  ODTemporaryUserDefaults store(system_.get());
  store.setBool(true, "ODNoteDonShow_27");
  const ODPaneDescription& misc = *paneDescription("ODPreferencesGeneralMiscContainer");
  // The map is read before the reset and holds its own showFirstStepsDialog. The reset puts true
  // into the store, then the later write puts the map's false over it. With the two steps swapped
  // the reset would win.
  ODPaneValues v = readPaneValues(misc, stores(store));
  setPaneValue(misc, v, "showFirstStepsDialog", PropertyValue(false));
  resetAllNotes(store);
  // The keys have two senses: the "do not show" ones are set to false and the "show" ones to true.
  // Note 1 was never stored and still gets an explicit false.
  EXPECT_EQ(store.permanentObjectForKey("ODNoteDonShow_1"), PropertyValue(false));
  EXPECT_EQ(store.permanentObjectForKey("ODNoteDonShow_27"), PropertyValue(false));
  EXPECT_EQ(store.permanentObjectForKey("ODShowHelpDialog"), PropertyValue(true));
  EXPECT_EQ(store.permanentObjectForKey("ODSlideShowEnhanceWithVelcronDontShow"), PropertyValue(false));
  EXPECT_EQ(store.permanentObjectForKey("ODShowFirstStepsDialog"), PropertyValue(true));
  writePaneValues(misc, v, stores(store));
  EXPECT_EQ(store.permanentObjectForKey("ODShowFirstStepsDialog"), PropertyValue(false));
}

TEST_F(SavingPanesRules, ToolPathsResolveLinksAndReadTheirFolderWhenNeverStored) {
  ODTemporaryUserDefaults store(system_.get());
  // store is a local, so the shared pointer must not delete it: its deleter does nothing. store is
  // declared before the controller and so outlives it.
  auto owner = std::shared_ptr<ODTemporaryUserDefaults>(&store, [](ODTemporaryUserDefaults*) {});
  ODFolderAccessController folders(std::make_shared<ODBookmarkStorage>(owner));
  ODPaneStores s = stores(store);
  s.folders = &folders;
  const ODPaneDescription& tools = *paneDescription("ODPreferencesOpenToolsContainer");
  ODPaneValues v = readPaneValues(tools, s);
  // A tool path that was never stored reads as its folder with a slash at the end. The last check
  // of this test gets /usr/bin without the slash, which shows that the folder was really stored by
  // then.
  EXPECT_EQ(v["xgifPath"], PropertyValue("/usr/bin/"));
  EXPECT_EQ(v["imageMagicPath"], PropertyValue("/usr/bin/"));

  const std::filesystem::path tool = std::filesystem::path(folders_->home()) / "fig2dev-real";
  const std::filesystem::path link = std::filesystem::path(folders_->home()) / "fig2dev";
  std::ofstream(tool) << "#!/bin/sh\n";
  // create_symlink throws when the link exists, and the home folder is not made anew for each
  // test, so an older link is removed first. remove just returns false when there is none.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(tool, link);
  setPaneValue(tools, v, "xgifPath", PropertyValue(link.string()));
  // The setter keeps the place the link leads to, not the link. The expected path goes through
  // canonical as well, because the home folder may itself be reached through a link.
  EXPECT_EQ(v["xgifPath"], PropertyValue(std::filesystem::canonical(tool).string()));
  writePaneValues(tools, v, s);
  // The property named xgifPath arrives at the controller as xfigPath; the two spellings belong to
  // one tool location.
  EXPECT_EQ(folders.xfigPath(), std::filesystem::canonical(tool).string());
  // The factory values store the folder itself.
  writePaneValues(tools, factoryPaneValues(tools, s), s);
  EXPECT_EQ(folders.imageMagicPath(), "/usr/bin");
}

// ---- The save formats ------------------------------------------------------------------

TEST_F(SavingPanesRules, FormatTableActions) {
  std::shared_ptr<ODOrderedDictionary> formats = ODSaveTypesCollection::sharedCollection().dictionaryRepresentation();
  ASSERT_GT(formats->count(), 20u);
  // Every format is switched on first, so selectMostUsedFormats has to switch the others off and
  // not just its own ten on.
  selectAllFormats(*formats);
  EXPECT_EQ(activeFormatKeys(*formats).size(), formats->count());
  selectMostUsedFormats(*formats);
  EXPECT_EQ(activeFormatKeys(*formats),
            (std::vector<std::string>{"1", "3", "4", "9", "11", "12", "15", "26", "69", "73"}));
  EXPECT_FALSE(isMostUsedFormat(-1));
  EXPECT_FALSE(isMostUsedFormat(2));

  const std::vector<std::string> sorted = formatKeysSortedByName(*formats);
  ASSERT_EQ(sorted.size(), formats->count());
  const auto nameOf = [&](const std::string& key) {
    std::string n = *formats->objectForKey(key)->asDictionary()->objectForKey("Name")->asString();
    // tolower is undefined for negative values other than EOF, and a plain char of a non-ASCII
    // name can be negative, hence the cast.
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    return n;
  };
  // Neighbours may be equal, so two formats whose names differ only in case do not fail the order.
  for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_LE(nameOf(sorted[i - 1]), nameOf(sorted[i]));

  const std::vector<std::string> order = formats->allKeys();
  ASSERT_TRUE(setFormatValue(*formats, "26", "DefaultExtension", PropertyValue("Png")));
  EXPECT_EQ(formats->allKeys(), order);  // edited in place
  changeCaseOfAllExtensions(*formats, false);
  EXPECT_EQ(*formats->objectForKey("26")->asDictionary()->objectForKey("DefaultExtension")->asString(), "png");
  // Each format carries its OriginalDefaultExtension beside the editable one. Restoring makes the
  // two agree again, which undoes both the typed Png and the change of case.
  restoreFormatDefaults(*formats);
  const ODOrderedDictionary& png = *formats->objectForKey("26")->asDictionary();
  EXPECT_EQ(*png.objectForKey("DefaultExtension"), *png.objectForKey("OriginalDefaultExtension"));
  EXPECT_FALSE(setFormatValue(*formats, "no such", "IsActive", PropertyValue(true)));
}

// ---- External editors -----------------------------------------------------------------

TEST(ExternalEditorRules, DropsExchangeRows) {
  // A drop exchanges two rows and inserts nothing: inserting a at the end would give b, c, a,
  // while the exchange gives c, b, a. Position 3 is the gap after the last row and counts as row
  // 2. The answer is the row where the dragged editor ends up, or nothing when the source row does
  // not exist.
  std::vector<std::string> paths = {"a", "b", "c"};
  EXPECT_EQ(exchangeDroppedEditor(paths, 0, 3), std::optional<std::size_t>(2));  // after the last: with the third
  EXPECT_EQ(paths, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(exchangeDroppedEditor(paths, 2, 1), std::optional<std::size_t>(1));
  EXPECT_EQ(paths, (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_FALSE(exchangeDroppedEditor(paths, 5, 0));
}

TEST(ExternalEditorRules, ExecLinesBecomeArgumentListsNeverShellText) {
  struct Case {
    const char* exec;
    std::vector<std::string> files;
    std::vector<std::string> command;
  };
  const std::vector<std::string> two = {"/p/a b.jpg", "/p/it's.png"};
  // %f and %u take the first file, %F takes them all, and a line without a file code gets the
  // files appended. %i becomes two arguments, --icon and the icon's name; %c gives the entry's
  // name, %k its path, %% a percent sign, and %d is dropped. Inside quotes a backslash protects
  // the next character, so the dollar sign stays and HOME is not looked up as a variable.
  const Case cases[] = {
      {"gimp %f", two, {"gimp", "/p/a b.jpg"}},
      {"gimp %F", two, {"gimp", "/p/a b.jpg", "/p/it's.png"}},
      {"viewer --open %u", two, {"viewer", "--open", "/p/a b.jpg"}},
      {"editor", two, {"editor", "/p/a b.jpg", "/p/it's.png"}},
      {"\"/opt/My Editor/run\" %U", {"x"}, {"/opt/My Editor/run", "x"}},
      {"tool \"say \\\"hi\\\" \\$HOME\" %f", {"x"}, {"tool", "say \"hi\" $HOME", "x"}},
      {"tool %i %c %k 100%% %d %f", {"x"}, {"tool", "--icon", "pic", "Pic Tool", "/e/pic.desktop", "100%", "x"}},
      // Hostile words stay plain arguments: no shell ever reads them.
      {"sh -c ;rm -rf ~ %f", {"x"}, {"sh", "-c", ";rm", "-rf", "~", "x"}},
      {"echo `id` $(id) %f", {"x"}, {"echo", "`id`", "$(id)", "x"}},
  };
  for (const Case& c : cases) {
    // The fields are filled by position: path, name, icon, exec line. The row with %i, %c and %k
    // depends on that order.
    ODDesktopEntry entry{"/e/pic.desktop", "Pic Tool", "pic", c.exec};
    EXPECT_EQ(desktopEntryCommand(entry, c.files), c.command) << c.exec;
  }
  std::string error;
  // A quote that is never closed gives an empty command and a reason in error, so a caller must
  // check for an empty list before starting anything.
  EXPECT_TRUE(desktopEntryCommand(ODDesktopEntry{"/e", "Bad", "", "tool \"open"}, {"x"}, &error).empty());
  EXPECT_FALSE(error.empty());
}

TEST(ExternalEditorRules, DesktopEntriesAreReadOrRefusedWithAReason) {
  // Only the unlocalized Name and the [Desktop Entry] group count: Malkasten and the Exec of the
  // later group are passed over. \s is the format's escape for a blank. exec keeps its %f, which
  // desktopEntryCommand fills in when files are given.
  const auto entry = parseDesktopEntry(
      "# comment\n[Desktop Entry]\nType=Application\nName=Paint\\sBox\nName[de]=Malkasten\nIcon=paint\n"
      "Exec=paint %f\n[Desktop Action New]\nExec=other\n",
      "/a/paint.desktop");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "Paint Box");
  EXPECT_EQ(entry->icon, "paint");
  EXPECT_EQ(entry->exec, "paint %f");

  // The texts fail in turn for want of a program, for the type Link, for want of the group header
  // and for an open quote. The reason is searched for as a part of the message, so the wording
  // around it may change.
  const std::pair<const char*, const char*> refused[] = {
      {"[Desktop Entry]\nName=No Program\n", "names no program"},
      {"[Desktop Entry]\nType=Link\nExec=x\n", "does not describe an application"},
      {"Name=x\nExec=x\n", "is not an application entry"},
      {"[Desktop Entry]\nExec=x \"open\n", "cannot be read"},
  };
  for (const auto& [text, reason] : refused) {
    std::string error;
    EXPECT_FALSE(parseDesktopEntry(text, "/a/x.desktop", &error)) << text;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(readDesktopEntry("/nonexistent/x.desktop", &error));
  EXPECT_FALSE(error.empty());
}

// ---- Update feeds ----------------------------------------------------------------------

TEST(UpdateFeedRules, OnlyAVersionOverHttpsIsTaken) {
  // Blank lines before the version and blanks around it are dropped, and the notes on the next
  // line are ignored. On the version's own line nothing else may stand: the text with a semicolon
  // and further words is refused whole, not cut down to 2.0.
  EXPECT_EQ(versionFromUpdateFeed("\n  2.4.1  \nnotes"), std::optional<std::string>("2.4.1"));
  EXPECT_FALSE(versionFromUpdateFeed("<html>2.0</html>"));
  EXPECT_FALSE(versionFromUpdateFeed(std::string(100, '9')));
  EXPECT_FALSE(versionFromUpdateFeed("2.0; rm -rf ~"));
  EXPECT_FALSE(versionFromUpdateFeed(""));
  // Parts are compared as numbers: 10 is more than 9, although as text "1.10" sorts before "1.9".
  // For the same reason 02 equals 2. A version that continues a shorter one, 1.2.1 after 1.2, is
  // the later.
  EXPECT_GT(compareVersions("1.10", "1.9"), 0);
  EXPECT_EQ(compareVersions("1.02", "1.2"), 0);
  EXPECT_LT(compareVersions("1.2", "1.2.1"), 0);
  EXPECT_TRUE(isAcceptableUpdateFeed("https://example.org/version"));
  EXPECT_FALSE(isAcceptableUpdateFeed("http://example.org/version"));
  EXPECT_FALSE(isAcceptableUpdateFeed(""));
}

}  // namespace
}  // namespace od
