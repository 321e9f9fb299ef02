/*
 * Checks how matrix text is parsed and how folders become one sorted list. The text cases need no
 * list; the folder test scans a scratch folder, then runs the full build, and empties the
 * process-wide list around both so that neither sees records of the other.
 */
#include "Effects/FilterMatrices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ToolSupport.h"

namespace od {
namespace {

TEST(FilterMatrices, FileTextGivesTheMatrix) {
  struct Case {
    std::string text;
    SInt64 size;  // 0: no matrix
    std::vector<SInt64> coefficients;
  } cases[] = {
      {"0 -1 0\n-1 5 -1\n0 -1 0\n", 3, {0, -1, 0, -1, 5, -1, 0, -1, 0}},
      {"1 2\r\n3", 2, {1, 2, 3, 0}},           // missing values are 0
      {"5\n", 1, {5}},
      {"1,2;3\n4 5 6 7 8 9 10", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}},  // any separator; the rest ignored
      {"- 2\n3 4", 2, {0, 2, 3, 4}},            // a lone minus sign reads as 0
      {"1 99999999999 3\n", 3, {1, 0, 3, 0, 0, 0, 0, 0, 0}},  // beyond 32 bits: 0, not a wrapped value
      {"\n1 2 3", 0, {}},                       // no integer on the first line
      {"abc", 0, {}},
  };
  for (const Case& c : cases) {
    auto m = std::make_unique<UserFilterMatrix>();
    EXPECT_EQ(parseUserFilterMatrix(c.text.data(), c.text.size(), m.get()), c.size != 0) << c.text;
    if (!c.size) continue;
    EXPECT_EQ(m->size, c.size) << c.text;
    EXPECT_EQ(std::vector<SInt64>(m->coefficients, m->coefficients + c.size * c.size), c.coefficients) << c.text;
  }
  // 63 numbers on the first line are the largest matrix; 64 are none.
  for (int n : {63, 64}) {
    std::string line;
    // No line end is written, so the whole text is the first line and its count alone decides; the
    // coefficients after the first row are simply missing.
    for (int i = 0; i < n; ++i) line += "1 ";
    auto m = std::make_unique<UserFilterMatrix>();
    EXPECT_EQ(parseUserFilterMatrix(line.data(), line.size(), m.get()), n == 63) << n;
  }
}

TEST(FilterMatrices, FoldersBuildOneListSortedByName) {
  test::ScratchFolder folder;
  // The content gives a 2 x 2 matrix, so the name alone decides: notes.md and PkgInfo do not end
  // in txt, matrixtxt does.
  for (const char* name : {"Edge_10.txt", "a_c.txt", "Edge_2.txt", "A_b.txt", "matrixtxt", "notes.md", "PkgInfo"})
    ASSERT_TRUE(test::writeFileBytes(folder.file(name), {'1', ' ', '2', '\n', '3', '\n'}));
  // An empty file has no integer on its first line and adds no record.
  ASSERT_TRUE(test::writeFileBytes(folder.file("empty.txt"), {}));
  disposeFilterMatrixList();
  scanMatrixFolder(folder.path());
  std::vector<std::string> names;
  for (UserFilterMatrix* m = getUserFilterMatrixList(); m; m = m->next)
    names.emplace_back(reinterpret_cast<const char*>(m->name + 1), m->name[0]);
  // In plain byte order both Edge files would come before a_c.txt, and Edge_10 before Edge_2.
  EXPECT_EQ(names, (std::vector<std::string>{"A_b.txt", "a_c.txt", "Edge_2.txt", "Edge_10.txt", "matrixtxt"}));
  std::string name;
  EXPECT_EQ(getUserFilterMatrixName(0, &name), 1);
  EXPECT_EQ(name, "A_b.txt");
  // Five records were kept, so index 5 is the first one past the end.
  EXPECT_EQ(getUserFilterMatrixName(5, &name), 0);
  disposeFilterMatrixList();
  EXPECT_EQ(getUserFilterMatrixList(), nullptr);

  // The build turns file names into display names.
  loadUserFilterMatrices();
  std::vector<std::string> shipped;
  for (SInt64 i = 0; getUserFilterMatrixName(i, &name); ++i) shipped.push_back(name);
  // Only one name is looked for, because the user's own folder may add others to the list.
  EXPECT_NE(std::find(shipped.begin(), shipped.end(), "Sharpen strong"), shipped.end());
  disposeFilterMatrixList();
}

}  // namespace
}  // namespace od
