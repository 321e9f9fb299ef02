#include "Browser/Controllers/ODBrowserDuplicates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class Duplicates : public ::testing::Test {
 protected:
  void SetUp() override { test::startCoreAsInstalled(); }
  std::string put(const std::string& relative, const std::string& bytes) {
    const fs::path path = fs::path(users.home()) / "shown" / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  test::OwnUserFolders users;
};

// Equal bytes group, wherever below the folder they are; equal sizes with other bytes,
// hidden files, links and empty files do not; the groups and their files come sorted.
TEST_F(Duplicates, GroupsHoldOnlyEqualFiles) {
  const std::string big(200000, 'x');
  const std::string a = put("a.jpg", big), b = put("sub/b.jpg", big);
  std::string other = big;
  other.back() = 'y';
  put("c.jpg", other);                   // same size, other bytes
  put(".hidden.jpg", big);               // hidden
  const std::string d = put("d.png", "pair"), e = put("e.png", "pair");
  put("empty1", "");  // empty files: nothing to compare
  put("empty2", "");
  fs::create_symlink(a, fs::path(users.home()) / "shown" / "link.jpg");
  const ODDuplicateGroups groups = exactDuplicateGroups(users.home() + "/shown");
  EXPECT_EQ(groups, (ODDuplicateGroups{{a, b}, {d, e}}));

  // A stop before the first file ends with nothing found; progress counts the candidates.
  std::atomic<bool> stop{true};
  EXPECT_TRUE(exactDuplicateGroups(users.home() + "/shown", &stop).empty());
  std::size_t last = 0, total = 0;
  exactDuplicateGroups(users.home() + "/shown", nullptr, [&](std::size_t read, std::size_t all) {
    last = read;
    total = all;
  });
  EXPECT_EQ(total, 5u);  // a, b, c and the two pairs' files
  EXPECT_EQ(last, total);
}

// The tolerance is kept as an integer, cut toward zero.
TEST_F(Duplicates, SettingsKeepTheToleranceWhole) {
  ODFindDuplicateSettings s;
  s.findKind = 1;
  s.duplicateTolerance = 7.9;
  s.duplicateUseMoreMemory = 1;
  s.compareGrayscale = 1;
  s.store();
  const ODFindDuplicateSettings back = ODFindDuplicateSettings::stored();
  EXPECT_EQ(back.findKind, 1);
  EXPECT_EQ(back.duplicateTolerance, 7.0);
  EXPECT_EQ(back.duplicateUseMoreMemory, 1);
  EXPECT_EQ(back.compareGrayscale, 1);
  ODFindDuplicateSettings{}.store();
}

}  // namespace
}  // namespace od
