/*
 * Checks the lock split and its alerts on real files in a scratch folder, the numbering of vacant
 * folder names, and the index arithmetic of the next selection. The file tests build their state
 * through touch or directly on disk, while the selection test is plain numbers.
 */
#include "Browser/Views/ODBrowserFileCommandRules.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Browser/FileOperations/ODBrowserItemActions.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace FR = ODBrowserFileCommandRules;

// Mode 0444 takes the owner's write permission away, which is enough for isLocked to report the
// file as locked.
std::string touch(const test::ScratchFolder& dir, const std::string& name, bool locked) {
  const std::string path = dir.file(name);
  std::ofstream(path) << "x";
  if (locked) chmod(path.c_str(), 0444);
  return path;
}

TEST(BrowserFileCommandRules, LockedFilesAndTheirAlert) {
  test::ScratchFolder dir;
  const std::string a = touch(dir, "a.jpg", true), b = touch(dir, "b.jpg", false), c = touch(dir, "c.jpg", false);
  EXPECT_TRUE(FR::isLocked(a));
  EXPECT_FALSE(FR::isLocked(b));
  EXPECT_FALSE(FR::isLocked(dir.file("missing.jpg")));

  const auto one = FR::lockedAlert(FR::splitLocked({a}));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->title, "Cannot delete item");
  EXPECT_NE(one->message.find("\"a.jpg\""), std::string::npos);

  // The locked path sits between two unlocked ones, so the comparison also proves that the split
  // keeps the given order.
  const auto split = FR::splitLocked({b, a, c});
  EXPECT_EQ(split.unlocked, (std::vector<std::string>{b, c}));
  EXPECT_EQ(FR::lockedAlert(split)->title, "Cannot delete some items");

  const std::string d = touch(dir, "d.jpg", true);
  EXPECT_EQ(FR::lockedAlert(FR::splitLocked({a, d}))->title, "Cannot delete items");
  EXPECT_FALSE(FR::lockedAlert(FR::splitLocked({b, c})));
  // Gives the read-only files their write permission back while the scratch folder still exists.
  for (const auto& p : {a, d}) chmod(p.c_str(), 0644);
}

TEST(BrowserFileCommandRules, VacantFolderName) {
  test::ScratchFolder dir;
  const std::string base = vacantFolderNameInParentFolder(dir.path());
  EXPECT_FALSE(base.empty());
  std::filesystem::create_directory(dir.file(base));
  // The first name carries no number, so the first collision yields 2 and the next one 3.
  EXPECT_EQ(vacantFolderNameInParentFolder(dir.path()), base + " 2");
  std::ofstream(dir.file(base + " 2")) << "x";  // a file takes the name as well
  EXPECT_EQ(vacantFolderNameInParentFolder(dir.path()), base + " 3");
}

// Trashing the items at 3 and 4 of ten selects the one that was at 5, now at 3.
TEST(BrowserFileCommandRules, SelectionMovesOn) {
  EXPECT_EQ(FR::followingIndex(4, 8, 2), 3);
  // 9 + 1 - 2 is 8, one past the last valid index of 8 remaining items.
  EXPECT_EQ(FR::followingIndex(9, 8, 2), std::nullopt);  // nothing follows the last
  EXPECT_EQ(FR::followingIndex(std::numeric_limits<std::int64_t>::max(), 8, 0), std::nullopt);
}

}  // namespace
}  // namespace od
