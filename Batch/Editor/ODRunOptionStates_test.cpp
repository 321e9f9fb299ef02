// The run actions' option rules without a toolkit: the rename dialog's OK rule and
// Uncheck All, the preview's clashes, and the region lists with their files.

#include "Batch/Editor/ODRunOptionStates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "Backend/Shared/Batch/RenameEngine.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

class RenameOptionRules : public test::BatchTest {};

TEST_F(RenameOptionRules, OKNeedsAnOptionThatChangesTheName) {
  T_ParameterRec* p = context->paramPtr();
  ODUserDefaultsStore* d = context->stdUserDefaults();
  uncheckAllRenameOptions(context.get());
  EXPECT_FALSE(renameOKEnabled(readRenameSettings(context.get())));
  // The label options alone rename nothing.
  setParamRenameLabel(p, 1);
  d->setObject(PropertyValue("jpg"), "ODRenameExtension1");
  EXPECT_FALSE(renameOKEnabled(readRenameSettings(context.get())));
  const std::vector<std::pair<const char*, std::function<void()>>> switches = {
      {"counter", [&] { setParamRenameAddIndex(p, 1); }},
      {"sentence case", [&] { setParamRenameSentenceCase(p, 1); }},
      {"remove at the end", [&] { setParamRenameRemoveEnd(p, 1); }},
      {"regular expression", [&] { d->setInteger(1, "ODRenameRegularExpression"); }},
      {"insert at", [&] { d->setBool(true, "ODRenameInsertAt"); }},
      {"replace range", [&] { d->setInteger(1, "ODRenameReplaceRange"); }},
  };
  for (const auto& [what, on] : switches) {
    uncheckAllRenameOptions(context.get());
    on();
    EXPECT_TRUE(renameOKEnabled(readRenameSettings(context.get()))) << what;
  }
}

TEST_F(RenameOptionRules, UncheckAllStoresTheResetValuesAndKeepsTheOrderMode) {
  T_ParameterRec* p = context->paramPtr();
  ODUserDefaultsStore* d = context->stdUserDefaults();
  setParamRenameAddIndex(p, 1);
  setParamRenameAddIndexMode(p, 1);
  setParamRenameIndexStep(p, 7);
  setParamRenameRemoveBegin2(p, 9);
  setParamRenameFilesFolders(p, 0);
  setParamRenameLabelKind(p, 3, 5);
  d->setObject(PropertyValue("x"), "ODRenameDefaultEXIF");
  d->setInteger(30, "ODRenameInsertPosition");
  d->setBool(false, "ODRenameSubFolders");
  uncheckAllRenameOptions(context.get());
  const RenameSettings s = readRenameSettings(context.get());
  EXPECT_EQ(s.addIndex, 0);
  EXPECT_EQ(s.addIndexMode, 1);
  EXPECT_EQ(s.indexStep, 1);
  EXPECT_EQ(s.removeBegin2, 1);
  EXPECT_EQ(s.filesFolders, 1);
  EXPECT_EQ(s.labelKinds[3], 0);
  EXPECT_EQ(s.exifTemplate, "&name.&extension");
  EXPECT_EQ(s.dateFormat, "YYYY-MM-DD hh.mm.ss");
  EXPECT_EQ(s.insertPosition, 1);
  EXPECT_EQ(s.limitRangeTo, 4);
  EXPECT_EQ(s.replaceTo, 2);
  EXPECT_FALSE(d->boolForKey("ODRenameSubFolders"));
}

TEST(RenameOptionRulesPlain, ClashesPlaceholdersAndEmptiedFields) {
  EXPECT_EQ(clashingPreviewRows({"a.jpg", "b.jpg", "a.jpg", " "}), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(metadataPlaceholderOfTitle("Camera model (&model)"), "&model");
  EXPECT_EQ(metadataPlaceholderOfTitle("No placeholder"), "");
  EXPECT_EQ(metadataPlaceholderOfTitle("("), "");
  EXPECT_EQ(renameEmptiedFieldValue("ODRenameInsertPosition"), 1);
  EXPECT_EQ(renameEmptiedFieldValue("ODRenameLimitRangeTo"), 1);
  EXPECT_EQ(renameEmptiedFieldValue("ODRenameReplaceTo"), 0);
  EXPECT_FALSE(renameEmptiedFieldValue("ODRenameBefore"));
}

TEST(RegionList, AddingStopsAtTwentyAndRemovalMovesTheSelection) {
  ODRegionList list;
  EXPECT_FALSE(list.itemsAvailable());
  ASSERT_TRUE(list.addItem());
  EXPECT_EQ(list.selectedRow(), 0);
  EXPECT_EQ(ODRegionList::positionText(list.items()[0]), "(0,0),(512,512)");
  EXPECT_EQ(list.items()[0].name, "_part");
  while (list.addItem()) {
  }
  EXPECT_EQ(list.items().size(), 20u);
  EXPECT_FALSE(list.canAddItemNewItem());
  EXPECT_EQ(list.selectedRow(), 19);

  struct Case {
    std::size_t count;
    int selected, after;
    std::size_t left;
  };
  // The last of three selects the new last; the middle keeps its row; the only one none.
  for (const Case c : {Case{3, 2, 1, 2}, Case{3, 1, 1, 2}, Case{1, 0, -1, 0}, Case{2, -1, -1, 2}}) {
    ODRegionList l;
    for (std::size_t i = 0; i < c.count; ++i) l.addItem();
    l.selectRow(c.selected);
    EXPECT_EQ(l.removeItem(), c.selected >= 0);
    EXPECT_EQ(l.selectedRow(), c.after) << c.count << " " << c.selected;
    EXPECT_EQ(l.items().size(), c.left);
  }
}

TEST(RegionList, ArchiveAndFileRoundTripAndHostileFilesAreRefused) {
  test::ScratchFolder folder;
  std::vector<ODRunRegion> regions(22);
  for (std::size_t i = 0; i < regions.size(); ++i) regions[i] = {std::int64_t(i), 10, std::int64_t(i) + 100, 80, "_r" + std::to_string(i)};
  EXPECT_EQ(unarchivedRegions(archivedRegions(regions, "addToName"), "addToName"), regions);

  const std::string path = folder.file("a.multicrop");
  std::string error;
  ASSERT_TRUE(writeRegionFile(path, regions, "addToName", &error)) << error;
  const auto read = readRegionFile(path, "addToName", &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(*read, regions);  // a longer list is taken whole
  const std::string again = folder.file("b.multicrop");
  ASSERT_TRUE(writeRegionFile(again, *read, "addToName", &error));
  EXPECT_EQ(test::captureCommand("cmp " + path + " " + again + " && echo same"), "same\n");
  // Python's own reader sees the same list.
  EXPECT_EQ(test::captureCommand("python3 -c \"import plistlib,sys; l = plistlib.load(open(sys.argv[1],'rb')); "
                                 "print(len(l), l[3]['right'], l[3]['addToName'])\" " + path),
            "22 103 _r3\n");

  const auto entry = [](const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
  };
  const auto region = [](int l, int t, int r, int b, const char* name) {
    return "<dict><key>left</key><integer>" + std::to_string(l) + "</integer><key>top</key><integer>" +
           std::to_string(t) + "</integer><key>right</key><integer>" + std::to_string(r) +
           "</integer><key>bottom</key><integer>" + std::to_string(b) + "</integer><key>addToName</key><string>" +
           name + "</string></dict>";
  };
  const std::pair<const char*, std::string> hostile[] = {
      {"right before left", entry("<array>" + region(50, 0, 10, 10, "_a") + "</array>")},
      {"40,000 pixels", entry("<array>" + region(0, 0, 40000, 10, "_a") + "</array>")},
      {"name leaving the folder", entry("<array>" + region(0, 0, 10, 10, "../x") + "</array>")},
      {"no array", entry("<dict><key>left</key><integer>1</integer></dict>")},
      {"strings for numbers", entry("<array><dict><key>left</key><string>a</string></dict></array>")},
      {"no property list", "left=1"},
  };
  for (const auto& [what, text] : hostile) {
    const std::string bad = folder.file("bad.multicrop");
    std::ofstream(bad) << text;
    error.clear();
    EXPECT_FALSE(readRegionFile(bad, "addToName", &error)) << what;
    EXPECT_FALSE(error.empty()) << what;
  }
  EXPECT_FALSE(writeRegionFile(folder.file("missing/x.multicrop"), regions, "addToName", &error));
  EXPECT_NE(error.find("x.multicrop"), std::string::npos);
}

}  // namespace
}  // namespace od
