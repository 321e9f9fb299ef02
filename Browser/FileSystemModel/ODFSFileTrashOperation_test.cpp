/*
 * Runs whole trash operations in scratch folders and checks the files, texts and alerts they leave
 * behind. The first test trashes three files and compares the resulting Trash folder with the one
 * the gio tool makes for the same names. The second swaps in a trash function that fails, then
 * plays through the possible answers to the question about permanent removal.
 */
#include "Browser/FileSystemModel/ODFSFileTrashOperation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using test::ScriptedHost;

std::string readText(const std::string& path) {
  const auto bytes = test::readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

/// The line of a .trashinfo file that starts with the key, without the key.
std::string infoValue(const std::string& info, const std::string& key) {
  // The newline in front ties the key to the start of a line, so "Path" can't match inside another
  // word. A key on the very first line isn't found, but that line holds the [Trash Info] header.
  const std::size_t at = info.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  // The 2 stands for the newline and the equals sign. After the 12 characters of "[Trash Info]"
  // the newline is at 12, so the value of Path starts at 12 + 4 + 2 = 18.
  const std::size_t start = at + key.size() + 2;
  return info.substr(start, info.find('\n', start) - start);
}

TEST(MoveToTrash, ThreeFilesLaidOutAsGioDoes) {
  OD_REQUIRE_INSTALLED(test::haveTool("gio"), "gio (libglib2.0-bin)");
  ScratchFolder dir;
  // The space and the percent sign test how names are written into Path, which is compared with
  // gio's value below.
  const std::vector<std::string> names = {"one.jpg", "two words.txt", "drei%.png"};
  for (const char* side : {"ours", "gio"}) fs::create_directories(dir.file(side));
  for (const char* side : {"ours", "gio"})
    for (const std::string& name : names) test::writeFileBytes(dir.file(std::string(side) + "/" + name), {1, 2, 3});
  // The same names in the same kind of folder, trashed by gio into its own data home.
  fs::create_directories(dir.file("gio/home"));
  std::string command = "XDG_DATA_HOME='" + dir.file("gio/home") + "' gio trash";
  for (const std::string& name : names) command += " '" + dir.file("gio/" + name) + "'";
  ASSERT_TRUE(test::runCommand(command, dir.file("gio.log"))) << readText(dir.file("gio.log"));

  ScriptedHost host;
  test::DataHome home(dir.file("ours/home"));
  std::vector<std::string> files;
  for (const std::string& name : names) files.push_back(dir.file("ours/" + name));
  auto op = ODFileOperation::operationTrashFiles(files);
  ASSERT_TRUE(test::runToEnd(op));
  EXPECT_EQ(op->title(), "Move to trash");
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves out
  // the remaining time, which varies.
  EXPECT_EQ(op->progressInfo().rfind("Processed 3 of 3 items - Remaining time: ", 0), 0u) << op->progressInfo();
  EXPECT_DOUBLE_EQ(op->progress(), 100);
  EXPECT_FALSE(op->revertOperationParameters());
  EXPECT_TRUE(host.alerts.empty());
  for (const std::string& name : names) EXPECT_FALSE(fs::exists(dir.file("ours/" + name)));

  EXPECT_EQ(test::namesIn(dir.file("ours/home/Trash/files")), test::namesIn(dir.file("gio/home/Trash/files")));
  EXPECT_EQ(test::namesIn(dir.file("ours/home/Trash/info")), test::namesIn(dir.file("gio/home/Trash/info")));
  for (const std::string& name : names) {
    const std::string ours = readText(dir.file("ours/home/Trash/info/" + name + ".trashinfo"));
    const std::string theirs = readText(dir.file("gio/home/Trash/info/" + name + ".trashinfo"));
    EXPECT_EQ(ours.rfind("[Trash Info]\n", 0), 0u);
    std::string path = infoValue(theirs, "Path");
    ASSERT_NE(path.find("/gio/"), std::string::npos);
    // The two sides differ in one folder name, so gio's ".../gio/one.jpg" becomes the expected
    // ".../ours/one.jpg".
    path.replace(path.find("/gio/"), 5, "/ours/");
    EXPECT_EQ(infoValue(ours, "Path"), path) << name;
    // The two tools ran at different moments, so only the length of the date is compared.
    EXPECT_EQ(infoValue(ours, "DeletionDate").size(), infoValue(theirs, "DeletionDate").size());
    EXPECT_EQ(test::readFileBytes(dir.file("ours/home/Trash/files/" + name)), (std::vector<std::uint8_t>{1, 2, 3}));
  }
}

// Fails with one of the two codes that make operationDidFinish turn to permanent removal.
OSErr noTrashHere(const std::string&, std::string*) { return dirNFErr; }

// On a volume without a Trash each item is asked about.
TEST(MoveToTrash, VolumeWithoutTrashAsks) {
  // The answers are button indexes, questions is the number of alerts expected, and remaining
  // tells for each of the three items whether it must still exist afterwards.
  struct Case {
    const char* what;
    bool scripted;
    std::deque<int> answers;
    std::deque<bool> applyToAll;
    std::size_t questions;
    std::vector<bool> remaining;
    bool canceled;
  };
  const Case cases[] = {
      {"remove, apply to all", true, {0}, {true}, 1, {false, false, false}, false},
      {"remove each", true, {0, 0, 0}, {}, 3, {false, false, false}, false},
      {"don't remove", true, {1, 1, 1}, {}, 3, {true, true, true}, false},
      {"stop", true, {2}, {}, 1, {true, true, true}, true},
      // Nobody to ask keeps the files.
      {"quiet host", false, {}, {}, 0, {true, true, true}, false},
  };
  setTrashItemFunctionForTesting(noTrashHere);
  for (const Case& c : cases) {
    ScratchFolder dir;
    for (const char* name : {"a.jpg", "b.dir/inner/x", "c.txt"}) {
      fs::create_directories(fs::path(dir.file(name)).parent_path());
      test::writeFileBytes(dir.file(name), {1});
    }
    // A folder is removed with everything in it.
    const std::vector<std::string> files = {dir.file("a.jpg"), dir.file("b.dir"), dir.file("c.txt")};
    // A new host for each scripted case keeps alerts from carrying over; the quiet case creates
    // none.
    std::optional<ScriptedHost> host;
    if (c.scripted) {
      host.emplace();
      host->alertAnswers = c.answers;
      host->checkboxAnswers = c.applyToAll;
    }
    auto op = ODFileOperation::operationTrashFiles(files);
    ASSERT_TRUE(test::runToEnd(op)) << c.what;
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(fs::exists(files[i]), c.remaining[i]) << c.what << " " << i;
    // Only "Stop" cancels. Items the user declines to remove count as done, and the operation runs
    // on to its end.
    EXPECT_EQ(op->canceled(), c.canceled) << c.what;
    if (host) {
      ASSERT_EQ(host->alerts.size(), c.questions) << c.what;
      EXPECT_EQ(host->alerts[0].message,
                "Couldn't move to trash item \"a.jpg\" to the trash. Do you want to remove it permanently?");
      EXPECT_EQ(host->alerts[0].buttons, (std::vector<std::string>{"Remove", "Don't Remove", "Stop"}));
    }
  }
  setTrashItemFunctionForTesting(nullptr);
}

}  // namespace
}  // namespace od
