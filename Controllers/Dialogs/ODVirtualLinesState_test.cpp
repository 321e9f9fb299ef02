#include "Controllers/Dialogs/ODVirtualLinesState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Backend/Utils/Files/TestFolder.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

class VirtualLinesState : public ::testing::Test {
 protected:
  void SetUp() override { test::startCoreAsInstalled(); }
  static std::vector<ODVirtualLine> lines(std::size_t n) {
    std::vector<ODVirtualLine> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(ODVirtualLine{std::int64_t(i % 2), std::int64_t(10 * i)});
    return v;
  }
  test::TestFolder folder;
};

// Which row is selected after a removal: the same row, the new last row, or none.
TEST_F(VirtualLinesState, RemovalSelectsTheRowThatTakesItsPlace) {
  struct Case {
    std::size_t count;
    int selected;
    int expected;
  };
  const Case cases[] = {{3, 2, 1}, {3, 0, 0}, {3, 1, 1}, {1, 0, -1}, {2, 1, 0}};
  for (const Case& c : cases) {
    ODVirtualLinesState state;
    state.setItems(lines(c.count));
    state.setSelectedRow(c.selected);
    ASSERT_TRUE(state.removeItem());
    EXPECT_EQ(state.items().size(), c.count - 1);
    EXPECT_EQ(state.selectedRow(), c.expected) << c.count << " lines, removing row " << c.selected;
  }
  ODVirtualLinesState none;
  none.setItems(lines(2));
  EXPECT_FALSE(none.removeItem()) << "nothing selected";
}

TEST_F(VirtualLinesState, AddsUpToTwentyAndSelectsTheNewLine) {
  ODVirtualLinesState state;
  std::vector<std::string> heard;
  for (const char* key : {"canAddItemNewItem", "itemsAvailable"})
    state.addObserver(key, [&](const std::string& k, KeyValueChange c) {
      if (c == KeyValueChange::didChange) heard.push_back(k);
    });
  EXPECT_FALSE(state.itemsAvailable());
  ASSERT_TRUE(state.addItem());
  EXPECT_EQ(state.items().back(), (ODVirtualLine{0, 50}));
  EXPECT_EQ(state.selectedRow(), 0);
  EXPECT_EQ(heard, (std::vector<std::string>{"canAddItemNewItem", "itemsAvailable"}));
  while (state.addItem()) {
  }
  EXPECT_EQ(state.items().size(), 20u);
  EXPECT_EQ(state.selectedRow(), 19);
  EXPECT_FALSE(state.canAddItemNewItem());
  state.setSelectedPosition(40000);
  EXPECT_EQ(state.selectedItem()->position, 32767);
  state.setSelectedPosition(-5);
  EXPECT_EQ(state.selectedItem()->position, 0);

  EXPECT_TRUE(ODVirtualLinesState::keyRemovesItem(true, false, false, false, false));
  EXPECT_FALSE(ODVirtualLinesState::keyRemovesItem(true, false, false, false, true)) << "with the command key";
  EXPECT_FALSE(ODVirtualLinesState::keyRemovesItem(true, true, false, false, false)) << "with shift";
  EXPECT_FALSE(ODVirtualLinesState::keyRemovesItem(false, false, false, false, false)) << "another key";
  EXPECT_EQ(ODVirtualLinesState::kindTitle(0), "Horizontal");
  EXPECT_EQ(ODVirtualLinesState::kindTitle(2), "Vertical");
}

// Only OK's store writes the list; what is stored decodes back to the same lines, and
// a damaged archive gives none.
TEST_F(VirtualLinesState, StoredListRoundTrips) {
  ODUserDefaultsStore* defaults = ODDialogState::standardDefaults();
  defaults->setObject(PropertyValue(), "ODVirtualSettings");
  ODVirtualLinesState state;
  state.setValuesFromGlobals();
  EXPECT_TRUE(state.items().empty());
  state.setItems({{0, 12}, {1, 300}, {2, 7}});
  EXPECT_TRUE(defaults->objectForKey("ODVirtualSettings").isNull()) << "nothing stored before OK";
  state.setGlobalsFromValues();
  ODVirtualLinesState again;
  again.setValuesFromGlobals();
  EXPECT_EQ(again.items(), state.items());
  defaults->setObject(PropertyValue(PropertyValue::Data{0x62, 0x70}), "ODVirtualSettings");
  again.setValuesFromGlobals();
  EXPECT_TRUE(again.items().empty());
}

// A file the dialog writes is read by Python's plistlib as integers; one plistlib
// writes with 25 lines opens whole; bad entries are dropped.
TEST_F(VirtualLinesState, FilesAgreeWithPlistlib) {
  OD_REQUIRE_INSTALLED(std::filesystem::exists("/usr/bin/python3"), "Debian's python3");
  ODVirtualLinesState state;
  state.setItems({{0, 12}, {1, 300}});
  const std::string written = folder.path + "/two.virtual";
  std::string error;
  ASSERT_TRUE(state.writeLinesFile(written, &error)) << error;
  ASSERT_TRUE(test::runPython(folder.path,
                              "import plistlib, sys\n"
                              "v = plistlib.load(open(sys.argv[1], 'rb'))\n"
                              "assert v == [{'kind': 0, 'position': 12}, {'kind': 1, 'position': 300}], v\n"
                              "assert all(type(x) is int for d in v for x in d.values())\n"
                              "lines = [{'kind': i % 2, 'position': 5 * i} for i in range(25)]\n"
                              "lines.append({'kind': 0, 'position': 'ten'})\n"
                              "lines.append({'kind': 1, 'position': 99999})\n"
                              "lines.append({'kind': 1.5, 'position': 3})\n"
                              "plistlib.dump(lines, open(sys.argv[2], 'wb'))\n",
                              written + " " + folder.path + "/many.virtual"));
  ODVirtualLinesState opened;
  ASSERT_TRUE(opened.openLinesFile(folder.path + "/many.virtual", &error)) << error;
  ASSERT_EQ(opened.items().size(), 25u);
  EXPECT_EQ(opened.items()[24], (ODVirtualLine{0, 120}));
  EXPECT_FALSE(opened.canAddItemNewItem());
  EXPECT_EQ(opened.selectedRow(), -1);
}

// Files that are no list of lines are refused with a reason and change nothing; a
// failed write leaves the target as it was.
TEST_F(VirtualLinesState, HostileFilesAreRefused) {
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(folder.path + "/" + name, std::ios::binary) << text;
    return folder.path + "/" + name;
  };
  const std::string header =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n";
  const std::string files[] = {
      write("dictionary.virtual", header + "<dict><key>kind</key><integer>0</integer></dict></plist>\n"),
      write("truncated.virtual", header + "<array><dict><key>kind</key><integer>0</integer><key>posi"),
      write("text.virtual", header + "<array><dict><key>kind</key><integer>0</integer><key>position</key>"
                                     "<string>12</string></dict></array></plist>\n"),
      write("empty.virtual", ""),
      folder.path + "/missing.virtual",
      folder.path,
  };
  for (const std::string& path : files) {
    ODVirtualLinesState state;
    state.setItems({{1, 4}});
    std::string error;
    EXPECT_FALSE(state.openLinesFile(path, &error)) << path;
    EXPECT_FALSE(error.empty()) << path;
    EXPECT_EQ(state.items(), (std::vector<ODVirtualLine>{{1, 4}})) << path;
  }
  ODVirtualLinesState state;
  state.setItems({{1, 4}});
  std::string error;
  EXPECT_FALSE(state.writeLinesFile(folder.path + "/no such folder/x.virtual", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(state.writeLinesFile(folder.path, &error)) << "a folder is never replaced";
  EXPECT_TRUE(std::filesystem::is_directory(folder.path));
}

}  // namespace
}  // namespace od
