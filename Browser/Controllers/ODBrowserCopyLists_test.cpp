#include "Browser/Controllers/ODBrowserCopyLists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class CopyLists : public ::testing::Test {
 protected:
  void TearDown() override { setBrowserRandomSource({}); }
  std::string file(const std::string& relative) {
    const fs::path path = fs::path(users.home()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << relative;
    return path.string();
  }
  std::string folder(const std::string& relative) {
    const fs::path path = fs::path(users.home()) / relative;
    fs::create_directories(path);
    return path.string();
  }
  std::vector<std::string> names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& path : paths) out.push_back(fs::path(path).filename().string());
    return out;
  }
  test::OwnUserFolders users;
};

// A folder gives its own visible plain files only: no subfolder's, no link, no hidden one;
// a folder without plain files adds nothing.
TEST_F(CopyLists, FoldersGiveTheirOwnVisibleFiles) {
  file("pick/a.jpg");
  file("pick/.hidden.jpg");
  file("pick/sub/deep.jpg");
  fs::create_symlink(file("elsewhere.jpg"), fs::path(users.home()) / "pick/link.jpg");
  folder("empty/sub");
  EXPECT_EQ(names(folderContentsForCopy(users.home() + "/pick")), (std::vector<std::string>{"a.jpg"}));
  const std::vector<ODCopySource> onlyEmpty = {{users.home() + "/empty", true}};
  EXPECT_TRUE(mixedCopyList(onlyEmpty).empty());
  EXPECT_TRUE(interleavedCopyList(onlyEmpty, true).empty());
}

// Each file taken goes in at (random mod count): the first one taken stays last, and a
// fixed source gives a known order.
TEST_F(CopyLists, MixedKeepsTheFirstLastAndFollowsTheSource) {
  const std::vector<ODCopySource> sources = {{file("m/A.jpg"), false}, {file("m/B.jpg"), false},
                                             {file("m/C.jpg"), false}};
  struct Case {
    std::vector<std::uint32_t> draws;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{0, 0}, {"C.jpg", "B.jpg", "A.jpg"}},  // B at 0 of [A], C at 0 of [B, A]
      {{0, 1}, {"B.jpg", "C.jpg", "A.jpg"}},
      {{7, 9}, {"B.jpg", "C.jpg", "A.jpg"}},  // 7 mod 1 = 0, 9 mod 2 = 1
  };
  for (const Case& c : cases) {
    std::size_t next = 0;
    setBrowserRandomSource([&c, &next] { return c.draws[next++ % c.draws.size()]; });
    EXPECT_EQ(names(mixedCopyList(sources)), c.expected);
    EXPECT_EQ(next, 2u);
  }
  setBrowserRandomSource({});
  for (int run = 0; run < 20; ++run) EXPECT_EQ(names(mixedCopyList(sources)).back(), "A.jpg");
}

// Single files first in selection order, then the folders' files position by position,
// each folder sorted by name, with digit runs by value only under number sorting.
TEST_F(CopyLists, InterleavedTakesFoldersInTurn) {
  for (const char* name : {"one/3.jpg", "one/1.jpg", "one/2.jpg", "two/b.jpg", "two/a.jpg"}) file(name);
  const std::vector<ODCopySource> sources = {
      {users.home() + "/one", true}, {file("F.jpg"), false}, {users.home() + "/two", true}};
  EXPECT_EQ(names(interleavedCopyList(sources, true)),
            (std::vector<std::string>{"F.jpg", "1.jpg", "a.jpg", "2.jpg", "b.jpg", "3.jpg"}));

  file("n/img10.jpg");
  file("n/IMG9.jpg");
  const std::vector<ODCopySource> numbered = {{users.home() + "/n", true}};
  EXPECT_EQ(names(interleavedCopyList(numbered, true)), (std::vector<std::string>{"IMG9.jpg", "img10.jpg"}));
  EXPECT_EQ(names(interleavedCopyList(numbered, false)), (std::vector<std::string>{"img10.jpg", "IMG9.jpg"}));
}

}  // namespace
}  // namespace od
