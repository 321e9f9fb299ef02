// The stored tool settings: names and files, the name clash, applying a preset, and
// preset files that are damaged or lie.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/ImageWindow/ODImageWindowTools.h"
#include "Controllers/ImageWindow/ODToolSettingsPresets.h"
#include "Platform/Foundation/PropertyList.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// The fixture does not reset these preferences between tests, so a test has to set the values it
// relies on.
ODUserDefaultsStore* defaults() { return ODImageDocumentDataBridge::sharedContext()->stdUserDefaults(); }

// Gives each test its own scratch folder and presets object, and replaces the alert service by one
// that records the message and returns the prepared answer, so that a name clash can be played
// through without a dialog.
class ToolSettingsPresets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::startCoreAsInstalled(); }
  void SetUp() override {
    ODInterfaceServices services;
    // answer is read when the alert is raised, so a test can change it between two calls of store.
    services.alert = [this](const ODAlertRequest& r) {
      asked.push_back(r.message);
      return answer;
    };
    installInterfaceServices(std::move(services));
  }
  // The installed alert captures this, so it has to go before the fixture object is destroyed.
  void TearDown() override { resetInterfaceServices(); }
  // Folds result and error into one string: the stored name on success, otherwise the error in
  // parentheses. "()" therefore means that nothing was stored and no error was given, which is how
  // a cancelled store shows.
  std::string store(ODImageDocumentDataBridge& data, const std::string& name) {
    std::string stored, error;
    const auto result = storeToolSettingsAs(data, presets, name, nullptr, &stored, &error);
    return result == ODStoreToolSettingsResult::stored ? stored : "(" + error + ")";
  }
  test::ScratchFolder scratch;
  // scratch has to be declared before presets, because members are initialised in declaration
  // order and this initialiser uses it.
  ODToolSettingsPresets presets{scratch.file("Ordalith/ToolSettings")};
  std::vector<std::string> asked;
  // Of the three answers, this one means "Keep both"; kODAlertDefaultReturn cancels and
  // kODAlertAlternateReturn overwrites.
  int answer = kODAlertOtherReturn;
};

// A name taken asks first: "Keep both" finds the first free "<name> <n>", "Cancel"
// leaves the file as it was, "Overwrite" replaces it.
TEST_F(ToolSettingsPresets, NameClashKeepBothCancelOverwrite) {
  auto data = ODImageDocumentDataBridge::create();
  data->setCurrentTool(14);
  EXPECT_EQ(store(*data, "Portrait"), "Portrait");
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(store(*data, "Portrait"), "Portrait 2");
  // "Portrait 2" is taken by now, so the search goes on to 3.
  EXPECT_EQ(store(*data, "Portrait"), "Portrait 3");
  // Three stores raise two alerts: the first name was free, and a name found by "Keep both" is not
  // asked about again.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "A tool settings with the name Portrait already exists.");

  const std::string path = presets.pathForName("Portrait");
  const auto before = test::readFileBytes(path);
  // Another tool makes the new record differ from the one stored with tool 14. Without that, the
  // bytes would be the same after "Cancel" and after "Overwrite", and the two comparisons would
  // prove nothing.
  data->setCurrentTool(9);
  answer = kODAlertDefaultReturn;
  EXPECT_EQ(store(*data, "Portrait"), "()");
  EXPECT_EQ(test::readFileBytes(path), before);
  answer = kODAlertAlternateReturn;
  EXPECT_EQ(store(*data, "Portrait"), "Portrait");
  EXPECT_NE(test::readFileBytes(path), before);

  std::vector<std::string> names = presets.toolSettingsArray();
  // Compared as sets because the list comes in the folder's own order, which the test cannot
  // foresee.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"Portrait", "Portrait 2", "Portrait 3"}));
}

// A preset of the soft brush holds its five brush keys and the common ones; applied to
// another image it makes the brush current and restores the five preferences.
TEST_F(ToolSettingsPresets, SoftBrushPresetRoundTrip) {
  const char* keys[] = {"ODToolBrushDiameter", "ODToolBrushHardness", "ODToolBrushSpacing", "ODToolBrushAlpha",
                        "ODToolBrushFlow"};
  // The values 0.25, 0.5, 0.75, 1.0 and 1.25 all differ, so two preferences swapped on the way
  // would show.
  for (std::size_t i = 0; i < std::size(keys); ++i) defaults()->setDouble(0.25 * double(i + 1), keys[i]);
  defaults()->setBool(true, "ODAntialias");
  auto data = ODImageDocumentDataBridge::create();
  data->setCurrentTool(28);
  ASSERT_EQ(store(*data, "Brush"), "Brush");
  auto plist = propertyListFromData(test::readFileBytes(presets.pathForName("Brush")));
  ASSERT_TRUE(plist && plist->asDictionary());
  const std::vector<std::string> expected = {"tool",          "forecolor",     "backcolor",    "toolsize",
                                             "paintmode",     "brushDiameter", "brushHardness", "brushSpacing",
                                             "brushAlpha",    "brushFlow",     "antialias",    "canDrawInOpacifier"};
  // Comparing vectors checks the order of the keys as well as their presence.
  EXPECT_EQ(plist->asDictionary()->allKeys(), expected);

  // 9 is none of the stored values, so the numbers checked at the end can only have come from the
  // preset.
  for (const char* key : keys) defaults()->setDouble(9, key);
  auto other = ODImageDocumentDataBridge::create();
  other->setCurrentTool(3);
  std::string error;
  ASSERT_TRUE(applyToolSettings(*other, presets, "Brush", &error)) << error;
  EXPECT_EQ(other->currentTool(), 28);
  for (std::size_t i = 0; i < std::size(keys); ++i) EXPECT_DOUBLE_EQ(defaults()->doubleForKey(keys[i]), 0.25 * double(i + 1));
}

// The white point's second tag chooses tool 27 measuring the grey point, and a preset
// then holds the kind.
TEST_F(ToolSettingsPresets, GreyPointTagAndItsPreset) {
  auto data = ODImageDocumentDataBridge::create();
  // 127 is a tag and not a tool number: the current tool becomes 27, and the difference lies in
  // the ODWhitePointKind preference.
  selectTool(*data, 127);
  EXPECT_EQ(data->currentTool(), 27);
  EXPECT_EQ(defaults()->integerForKey("ODWhitePointKind"), 1);
  ASSERT_EQ(store(*data, "Grey"), "Grey");
  auto plist = propertyListFromData(test::readFileBytes(presets.pathForName("Grey")));
  ASSERT_TRUE(plist && plist->asDictionary());
  EXPECT_EQ(*plist->asDictionary()->objectForKey("tool")->asInteger(), 27);
  EXPECT_EQ(*plist->asDictionary()->objectForKey("whitePointKind")->asInteger(), 1);
  // The plain tag has to set the kind back to 0; the tool number is 27 both times, so only the
  // preference tells the two apart.
  selectTool(*data, 27);
  EXPECT_EQ(defaults()->integerForKey("ODWhitePointKind"), 0);
}

// Names become plain file names inside the folder; the list holds only the folder's
// regular preset files, in the folder's own order.
TEST_F(ToolSettingsPresets, NamesStayInsideTheFolder) {
  auto data = ODImageDocumentDataBridge::create();
  // The four file names differ from one another, so no store meets a clash and gets a number
  // added.
  const std::pair<const char*, const char*> names[] = {{"../x", "___x"}, {"a/b", "a_b"}, {".hidden", "_hidden"}, {"", "_"}};
  for (const auto& [name, file] : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ODToolSettingsPresets::fileNameForName(name), file);
    // store gives back the name as it was asked for, while the file carries the replaced one.
    ASSERT_EQ(store(*data, name), name);
    EXPECT_TRUE(std::filesystem::is_regular_file(presets.folder() + "/" + file + ".toolsettings"));
  }
  // Where "../x" would have landed if its path had been followed: one level above the presets
  // folder.
  EXPECT_FALSE(std::filesystem::exists(scratch.file("Ordalith/x.toolsettings")));
  // Three entries that the list has to leave out: one fails on its extension, the folder and the
  // link on not being regular files.
  test::writeFileBytes(presets.folder() + "/notes.txt", {'x'});
  std::filesystem::create_directory(presets.folder() + "/folder.toolsettings");
  ASSERT_EQ(symlink(presets.pathForName("a_b").c_str(), (presets.folder() + "/link.toolsettings").c_str()), 0);
  // The expected list is read from the same unchanged folder, so the order can be compared too.
  // is_regular_file follows links, hence the separate is_symlink test; 13 is the length of
  // ".toolsettings".
  std::vector<std::string> listed;
  for (const auto& e : std::filesystem::directory_iterator(presets.folder())) {
    const std::string file = e.path().filename().string();
    if (e.is_regular_file() && !e.is_symlink() && file.ends_with(".toolsettings"))
      listed.push_back(file.substr(0, file.size() - 13));
  }
  EXPECT_EQ(presets.toolSettingsArray(), listed);
  // Pins the count to the four names stored above, so two lists that are wrong in the same way do
  // not pass.
  EXPECT_EQ(listed.size(), 4u);
}

// A preset that is gone, cut short, of another shape or naming an unknown tool is
// refused with its reason and changes nothing; a folder that cannot be made is named.
TEST_F(ToolSettingsPresets, DamagedPresetsAndAnUnmakeableFolder) {
  auto data = ODImageDocumentDataBridge::create();
  data->setCurrentTool(12);
  ASSERT_EQ(store(*data, "Line"), "Line");
  const auto whole = test::readFileBytes(presets.pathForName("Line"));
  auto plist = propertyListFromData(whole);
  // A copy of a good record with just the tool changed, so the refusal can only be about the tool
  // number.
  ODOrderedDictionary unknown = *plist->asDictionary();
  unknown.setObject(PropertyValue(std::int64_t(9999)), "tool");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  // The first two fail in read: half an XML file gives no property list, and an array gives no
  // dictionary. The third is a proper dictionary that read accepts, so applyToolSettings has to
  // refuse it.
  const Case cases[] = {
      {"Cut", std::vector<std::uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2)), "are damaged"},
      {"Array", dataFromPropertyList(PropertyValue(PropertyValue::Array{PropertyValue(std::int64_t(1))}),
                                     PropertyListFormat::xml),
       "are damaged"},
      {"Unknown", dataFromPropertyList(PropertyValue(std::make_shared<ODOrderedDictionary>(unknown)), PropertyListFormat::xml),
       "name no known tool"},
  };
  // Neither the 12 of the stored preset nor 9999, so a preset applied in part would show in the
  // current tool.
  data->setCurrentTool(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::writeFileBytes(presets.pathForName(c.name), c.bytes));
    std::string error;
    EXPECT_FALSE(applyToolSettings(*data, presets, c.name, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(data->currentTool(), 5);
  }
  std::string error;
  EXPECT_FALSE(applyToolSettings(*data, presets, "Gone", &error));
  EXPECT_NE(error.find("no longer exist"), std::string::npos);

  // A regular file where a parent folder is needed makes create_directories fail, whatever
  // permissions the test runs with.
  test::writeFileBytes(scratch.file("file"), {'x'});
  const ODToolSettingsPresets blocked(scratch.file("file/ToolSettings"));
  std::string stored;
  EXPECT_EQ(storeToolSettingsAs(*data, blocked, "X", nullptr, &stored, &error), ODStoreToolSettingsResult::failed);
  // ensureFolder puts the whole folder path in its message, and that has to come through to the
  // caller.
  EXPECT_NE(error.find(scratch.file("file/ToolSettings")), std::string::npos) << error;
}

}  // namespace
}  // namespace od
