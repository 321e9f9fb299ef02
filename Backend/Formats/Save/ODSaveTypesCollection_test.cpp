/*
 * Checks the save and load tables in two ways: against small property lists written in the test,
 * where the expected rows are known exactly, and against the program's own resources. The first
 * test follows one save table through its whole life, from preferences set beforehand, through
 * lookups, to an edited copy loaded into a temporary store and then for good. Its steps depend on
 * each other, so their order matters. The other two cover the shared tables and the filtering of
 * the load table.
 */
#include "Backend/Formats/Save/ODSaveTypesCollection.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Save/ODLoadTypesCollection.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

std::vector<std::uint8_t> plistText(const std::string& text) { return {text.begin(), text.end()}; }

// A table with entries the collection drops (disabled, 24, 74) beside kept ones.
const char* kSaveTable = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>3</key><dict><key>Name</key><string>TIFF</string><key>OSType</key><string>TIFF</string>
  <key>DefaultExtension</key><string>TIF</string><key>Extensions</key><array><string>TIFF</string></array></dict>
<key>11</key><dict><key>Name</key><string>JPEG</string><key>OSType</key><string>JPEG</string>
  <key>DefaultExtension</key><string>JPG</string><key>Extensions</key><array><string>JPEG</string><string>JPE</string></array></dict>
<key>24</key><dict><key>Name</key><string>Pattern</string><key>OSType</key><string>ppat</string>
  <key>DefaultExtension</key><string>PAT</string></dict>
<key>40</key><dict><key>Name</key><string>Wand</string><key>IsDisabled</key><true/></dict>
<key>74</key><dict><key>Name</key><string>ECW</string><key>DefaultExtension</key><string>ECD</string></dict>
<key>79</key><dict><key>Name</key><string>C Header</string><key>OSType</key><string>.h  </string>
  <key>DefaultExtension</key><string></string><key>Extensions</key><array><string>H</string></array></dict>
</dict></plist>)";

TEST(ODSaveTypesCollection, ReadsTheTableWithThePerFormatPreferences) {
  test::ScratchFolder folder;
  // Set before the UserDefaults is constructed, so that the configuration home is already the
  // scratch folder when the preferences are opened.
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  UserDefaults preferences("com.example.savetypes");
  // Both preferences must be stored before the table is built, because load reads them at that
  // moment. The lower-case "jpeg" also checks that the case is raised: it comes back as "JPEG"
  // below.
  preferences.setObject(PropertyValue("jpeg"), ODSaveTypesCollection::keyForExtension(11));
  preferences.setBool(true, ODSaveTypesCollection::keyForActive(3));
  auto table = ODSaveTypesCollection::collectionFromPropertyList(plistText(kSaveTable), preferences);
  // Six rows go in and three stay: 24 and 74 are dropped by number, 40 by its IsDisabled flag.
  EXPECT_EQ(table->formatTypes(), (std::vector<std::int32_t>{3, 11, 79}));
  for (int dropped : {24, 40, 74}) EXPECT_FALSE(table->dictionaryForFormatType(dropped)) << dropped;
  EXPECT_EQ(table->formatExtensionForFormatType(11), "JPEG");
  // Row 79 has an empty default extension, so the answer comes from the first entry of its
  // "Extensions".
  EXPECT_EQ(table->formatExtensionForFormatType(79), "H");
  // Index 5 has no row in this table, which must give nullopt and not an empty string.
  EXPECT_EQ(table->formatExtensionForFormatType(5), std::nullopt);
  EXPECT_TRUE(table->isSaveFileTypeActive(3));
  EXPECT_FALSE(table->isSaveFileTypeActive(11));
  struct Case {
    const char* extension;
    int index;
  };
  // The table's own extension stays known when another is preferred.
  for (const Case& c : {Case{"jpg", 11}, Case{"jpe", 11}, Case{"JPEG", 11}, Case{"tiff", 3}, Case{"tif", 3},
                        Case{"h", 79}, Case{"xyz", 0}, Case{"", 0}})
    EXPECT_EQ(table->formatTypeForFormatExtension(c.extension), c.index) << c.extension;
  EXPECT_EQ(table->formatTypeForFormatOSType("JPEG"), 11);
  EXPECT_EQ(table->formatTypeForFormatOSType("GIFf"), 0);

  // A new extension and active flag reach the table and the preferences inside one
  // "SaveFormats" change notice; the temporary store of the preferences dialog leaves
  // the user defaults alone.
  std::vector<std::string> notices;
  // The observer records the stored extension at the moment of the second notice, which proves
  // that the preference was written before that notice went out. It reads the value in that branch
  // alone: no extension is stored for index 3 before the load, so there would be nothing to
  // dereference earlier.
  const auto token = ODSaveTypesCollection::savePreferencesNotices().addObserver(
      "SaveFormats", [&](const std::string&, KeyValueChange change) {
        notices.push_back(change == KeyValueChange::willChange ? "will" : "did");
        if (change == KeyValueChange::didChange)
          notices.push_back(*preferences.stringForKey("ODSaveFormatExtension_3"));
      });
  // The edits below go into a deep copy, so the table still answers with its old values until the
  // copy is loaded.
  auto changed = table->dictionaryRepresentation();
  changed->objectForKey("3")->asDictionary()->setObject(PropertyValue("tiff"), "DefaultExtension");
  changed->objectForKey("3")->asDictionary()->setObject(PropertyValue(false), "IsActive");
  ODDictionaryUserDefaults temporary;
  // This overload changes the table too. The checks that follow show the flag arriving in the
  // temporary store while the user defaults keep their true value and no notice is sent.
  table->loadFromDictionaryRepresentation(*changed, temporary);
  EXPECT_EQ(temporary.integerForKey("ODSaveFormatActive_3"), 0);
  EXPECT_TRUE(preferences.boolForKey("ODSaveFormatActive_3"));
  EXPECT_TRUE(notices.empty());
  // The table already holds these values from the temporary load. takeFrom stores without
  // comparing, so the preferences still receive "tiff" and false.
  table->loadFromDictionaryRepresentation(*changed);
  // The notices object outlives this test, and the observer captures local variables by reference,
  // so it has to be removed before they go out of scope.
  ODSaveTypesCollection::savePreferencesNotices().removeObserver(token);
  EXPECT_EQ(notices, (std::vector<std::string>{"will", "did", "tiff"}));
  EXPECT_FALSE(preferences.boolForKey("ODSaveFormatActive_3"));
  // The table answers in upper case, although the preference was recorded above as "tiff".
  EXPECT_EQ(table->formatExtensionForFormatType(3), "TIFF");
  // The variable belongs to the whole process, and later tests should not inherit the scratch
  // path.
  unsetenv("XDG_CONFIG_HOME");
}

// The program's own tables: every format with a writer has its row, the registered
// extensions come through, and the open table hides what the open pop-up never offers.
TEST(ODSaveTypesCollection, ProgramTablesAnswerAsTheMenusNeed) {
  // Comes before the first use of either shared collection, since that first call reads the
  // resource and fixes the table for the rest of the process.
  test::startCoreAsInstalled();
  const ODSaveTypesCollection& save = ODSaveTypesCollection::sharedCollection();
  EXPECT_EQ(save.formatTypeForFormatExtension("jpg"), 11);
  EXPECT_EQ(save.formatTypeForFormatExtension("png"), 26);
  EXPECT_EQ(save.formatTypeForFormatExtension("tif"), 3);
  // Digits are compared with extensions like any other text, never with the index keys, so a name
  // ending in a year names no format.
  EXPECT_EQ(save.formatTypeForFormatExtension("2024"), 0);
  EXPECT_EQ(save.formatTypeForFormatExtension("qqq"), 0);
  EXPECT_EQ(save.formatTypeForFormatOSType("PNGf"), 26);
  for (int dropped : {24, 74}) EXPECT_FALSE(save.dictionaryForFormatType(dropped));
  EXPECT_FALSE(save.formatNameForFormatType(3).empty());

  const ODLoadTypesCollection& load = ODLoadTypesCollection::sharedCollection();
  for (int hidden : {5, 10, 65, 137}) EXPECT_FALSE(load.dictionaryForFormatType(hidden)) << hidden;
  // Load and save indices are separate numberings: JPEG is 13 here but 11 in the save table, and
  // PNG is 73 against 26. An index from one table must not be looked up in the other.
  EXPECT_EQ(load.formatTypeForFormatExtension("jpg"), 13);
  EXPECT_EQ(load.formatTypeForFormatExtension("png"), 73);
  EXPECT_EQ(load.formatTypeForFormatExtension("nothing"), 0);
  // A fatal assertion, because the next line dereferences the entry.
  ASSERT_TRUE(load.dictionaryForFormatType(1));
  EXPECT_EQ(*load.dictionaryForFormatType(1)->objectForKey("OSType"), PropertyValue("****"));
  EXPECT_EQ(load.formatExtensionsFromFormatType(73).front(), "PNG");
}

TEST(ODLoadTypesCollection, DropsTheHiddenIndicesOfItsResource) {
  const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>13</key><dict><key>Name</key><string>JPEG</string><key>Extensions</key><array><string>jpg</string></array>
  <key>OSType</key><string>JPEG</string></dict>
<key>137</key><dict><key>Name</key><string>PICT resource</string><key>Extensions</key><array/></dict>
</dict></plist>)";
  auto table = ODLoadTypesCollection::collectionFromPropertyList(plistText(text));
  EXPECT_FALSE(table->dictionaryForFormatType(137));
  // The resource spells the extension "jpg" and the query "JPG"; they meet because both are raised
  // to upper case.
  EXPECT_EQ(table->formatTypeForFormatExtension("JPG"), 13);
  EXPECT_EQ(table->formatExtensionsFromFormatType(13), std::vector<std::string>{"JPG"});
  // Unreadable text gives an empty table and not a null pointer, which is what allows the chained
  // call.
  EXPECT_TRUE(ODLoadTypesCollection::collectionFromPropertyList(plistText("not a plist"))->formatTypes().empty());
}

}  // namespace
}  // namespace od
