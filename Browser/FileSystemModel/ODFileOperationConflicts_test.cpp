#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Browser/FileSystemModel/ODFSFileOperation.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using test::ScriptedHost;
using test::writeText;

/// name -> contents of the files directly in a folder.
std::map<std::string, std::string> folderContents(const std::string& folder) {
  std::map<std::string, std::string> items;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_directory()) {
      items[entry.path().filename().string()] = "";
      continue;
    }
    const auto bytes = test::readFileBytes(entry.path().string());
    items[entry.path().filename().string()] = std::string(bytes.begin(), bytes.end());
  }
  return items;
}

/// Incoming src/a.txt and src/b.txt, both in the way of dst/a.txt and dst/b.txt.
void makeConflictingFiles(const ScratchFolder& dir) {
  writeText(dir.file("src/a.txt"), "new a");
  writeText(dir.file("src/b.txt"), "new b");
  writeText(dir.file("dst/a.txt"), "old a");
  writeText(dir.file("dst/b.txt"), "old b");
}

TEST(DuplicateNames, CopySuffixAndNumbers) {
  ScratchFolder dir;
  for (const char* name : {"Photo.jpg", "Photo copy.jpg", "Photo copy 3.jpg", "Notes", "Clip.mov"})
    writeText(dir.file(name), "x");
  writeText(dir.file("a copy 3/Photo.jpg"), "x");
  auto op = ODFileOperation::operationCopyFiles({}, dir.path());
  struct Case {
    const char* path;
    const char* duplicate;
  };
  const Case cases[] = {
      {"Photo.jpg", "Photo copy 2.jpg"},
      {"Photo copy.jpg", "Photo copy 2.jpg"},
      {"Photo copy 3.jpg", "Photo copy 4.jpg"},
      {"Photo copy of X.jpg", "Photo copy of X copy.jpg"},
      {"Clip.mov", "Clip copy.mov"},
      {"Notes", "Notes copy"},
      // A folder's name plays no part in the item's duplicate name.
      {"a copy 3/Photo.jpg", "a copy 3/Photo copy.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(op->duplicatePathForPath(dir.file(c.path)), dir.file(c.duplicate)) << c.path;

  EXPECT_EQ(ODFileOperation::autoRenameName(dir.file("Photo.jpg")), "Photo copy 2.jpg");
  EXPECT_EQ(ODFileOperation::autoRenameName(dir.file("Clip.mov")), "Clip copy.mov");
  EXPECT_EQ(ODFileOperation::autoRenameName(dir.file("Notes")), "Notes copy.");
  writeText(dir.file("Notes copy."), "x");
  EXPECT_EQ(ODFileOperation::autoRenameName(dir.file("Notes")), "Notes copy 2.");
}

TEST(DuplicateNames, FolderIntoItselfIsRefusedByComponents) {
  ScriptedHost host;
  ScratchFolder dir;
  fs::create_directories(dir.file("x/y/z"));
  fs::create_directories(dir.file("x/yz"));
  const std::string y = dir.file("x/y");
  auto copy = ODFileOperation::operationCopyFiles({}, y);
  EXPECT_FALSE(copy->checkOldPath(y, y + "/y"));
  EXPECT_FALSE(copy->checkOldPath(y, y + "/z/y"));
  ASSERT_EQ(host.alerts.size(), 2u);
  EXPECT_EQ(host.alerts[0].message, "Cannot copy \"y\" in this location.");
  EXPECT_EQ(host.alerts[0].informative, "You cannot copy an item into itself or one of its subfolders.");
  EXPECT_EQ(host.alerts[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(copy->checkOldPath(y, dir.file("x/yz/y")), dir.file("x/yz/y"));
  // Onto its own place a copy gets a duplicate name, a move is skipped without a word.
  EXPECT_EQ(copy->checkOldPath(y, y), dir.file("x/y copy"));
  EXPECT_FALSE(ODFileOperation::operationMoveFiles({}, dir.file("x"))->checkOldPath(y, y));
  EXPECT_EQ(host.alerts.size(), 2u);
}

// Two incoming files that both meet an existing one, answered by a scripted host. A
// copy never offers to move the incoming item to the Trash (that item is the user's
// original): an answer asking for it leaves both files as they were. A move offers it.
TEST(NameConflicts, AnswersOfTheFileExistsQuestion) {
  struct Case {
    std::vector<ScriptedHost::ExistsAnswer> answers;
    std::map<std::string, std::string> destination;
    std::size_t questions;
    bool sourceAStays;
    bool move = false;
  };
  const std::map<std::string, std::string> unchanged = {{"a.txt", "old a"}, {"b.txt", "old b"}};
  const Case cases[] = {
      {{{1, ""}}, unchanged, 2, true},
      {{{2, ""}}, unchanged, 1, true},
      {{{3, ""}}, {{"a.txt", "new a"}, {"b.txt", "old b"}}, 2, true},
      {{{4, ""}}, {{"a.txt", "new a"}, {"b.txt", "new b"}}, 1, true},
      {{{5, ""}}, unchanged, 1, true},
      {{{6, ""}}, unchanged, 2, true},
      {{{12, ""}}, unchanged, 2, true},
      {{{6, ""}}, unchanged, 2, false, true},
      {{{12, ""}}, unchanged, 1, false, true},
      {{{7, ""}}, {{"a.txt", "old a"}, {"a copy.txt", "new a"}, {"b.txt", "old b"}, {"b copy.txt", "new b"}}, 1, true},
      {{{10, "c.txt"}}, {{"a.txt", "old a"}, {"b.txt", "old b"}, {"c.txt", "new a"}}, 2, true},
      {{{11, "c.txt"}}, {{"a.txt", "old a"}, {"b.txt", "old b"}, {"c.txt", "new a"}, {"b copy.txt", "new b"}}, 1, true},
      // A typed name may not leave the destination folder.
      {{{10, "../c.txt"}}, unchanged, 2, true},
      {{{11, "sub/c.txt"}}, unchanged, 2, true},
      {{{10, ".."}}, unchanged, 2, true},
  };
  for (const Case& c : cases) {
    ScratchFolder data, dir;
    test::DataHome home(data.path());
    makeConflictingFiles(dir);
    fs::create_directories(dir.file("dst/sub"));
    ScriptedHost host;
    host.existsAnswers.assign(c.answers.begin(), c.answers.end());
    const int code = c.answers.front().code * (c.move ? -1 : 1);  // names the case: a move negative
    const std::vector<std::string> sources = {dir.file("src/a.txt"), dir.file("src/b.txt")};
    auto op = c.move ? ODFileOperation::operationMoveFiles(sources, dir.file("dst"))
                     : ODFileOperation::operationCopyFiles(sources, dir.file("dst"));
    ASSERT_TRUE(test::runToEnd(op));
    for (const bool offered : host.trashOffered) EXPECT_EQ(offered, c.move) << code;
    std::map<std::string, std::string> expected = c.destination;
    expected["sub"] = "";
    EXPECT_EQ(folderContents(dir.file("dst")), expected) << code;
    EXPECT_TRUE(fs::is_empty(dir.file("dst/sub"))) << code;
    EXPECT_FALSE(fs::exists(dir.file("c.txt"))) << code;
    EXPECT_EQ(host.existsQuestions.size(), c.questions) << code;
    EXPECT_EQ(fs::exists(dir.file("src/a.txt")), c.sourceAStays) << code;
    EXPECT_TRUE(fs::exists(dir.file("src/b.txt"))) << code;
    EXPECT_EQ(op->canceled(), code == 2) << code;
    if (!c.sourceAStays) {
      // The incoming item went to the Trash, and undo can bring it back.
      const std::vector<ODFileOperationRevertItem> items = op->revertItems();
      ASSERT_EQ(items.size(), 1u) << code;
      EXPECT_EQ(items[0].type, 2);
      EXPECT_EQ(items[0].source, data.file("Trash/files/a.txt"));
      EXPECT_EQ(items[0].destination, dir.file("src/a.txt"));
      EXPECT_EQ(test::readFileBytes(items[0].source).size(), 5u);
    }
  }
}

TEST(NameConflicts, AutomaticRenamingAsksNothing) {
  ScriptedHost host;
  ScratchFolder dir;
  makeConflictingFiles(dir);
  UserDefaults::standardUserDefaults().setObject(PropertyValue(true), "ODBrowserDuplicateFilenameAutoRename");
  auto op = ODFileOperation::operationCopyFiles({dir.file("src/a.txt"), dir.file("src/b.txt")}, dir.file("dst"));
  const bool ended = test::runToEnd(op);
  UserDefaults::standardUserDefaults().setObject(PropertyValue(), "ODBrowserDuplicateFilenameAutoRename");
  ASSERT_TRUE(ended);
  EXPECT_TRUE(host.existsQuestions.empty());
  EXPECT_EQ(folderContents(dir.file("dst")),
            (std::map<std::string, std::string>{
                {"a.txt", "old a"}, {"a copy.txt", "new a"}, {"b.txt", "old b"}, {"b copy.txt", "new b"}}));
}

// Every skipped object hands over to the next one; a long run of them must not nest a
// call per object.
TEST(NameConflicts, LongRunsOfSkippedObjectsFinish) {
  ScratchFolder dir;
  std::vector<std::string> missing;
  for (int i = 0; i < 150000; ++i) missing.push_back(dir.file("gone-" + std::to_string(i)));
  auto op = ODFileOperation::operationCopyFiles(missing, dir.path());
  test::NoticeCounter notices(op);
  ASSERT_TRUE(test::runToEnd(op));
  EXPECT_EQ(notices.finishes, 1);
  EXPECT_FALSE(op->revertOperationParameters());
}

}  // namespace
}  // namespace od
