/*
 * Checks the saved selections of both areas as exact bytes, as parsed results and, for the drop
 * area, as real files. The text tests touch no disk: they pass callbacks that stand in for the
 * lookup of paths, so the outcome depends on the text alone. Tables of odd inputs state for each
 * text whether it is a selection and what counts it gives. The file test works in a scratch folder
 * and goes through the real lookup.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "Browser/Controllers/ODBrowserDropAreaSelection.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

TEST(DropAreaSelection, WhatIsSavedIsReadBackAndMissingPathsAreCounted) {
  const std::vector<std::string> paths = {"/photos/a.jpg", "/photos/b c.jpg", "/photos/d", "/photos/e.jpg"};
  const std::string text = dropAreaSelectionText(paths);
  EXPECT_EQ(text, "base path:droparea\n/photos/a.jpg\n/photos/b c.jpg\n/photos/d\n/photos/e.jpg\n");
  // "/photos/d" is left out on purpose, so four paths are stored and three are found.
  const std::set<std::string> present = {"/photos/a.jpg", "/photos/b c.jpg", "/photos/e.jpg"};
  const auto exists = [&](const std::string& p) { return present.count(p) != 0; };
  const std::optional<ODSavedSelection> read = readSavedSelection(text, exists);
  // ASSERT rather than EXPECT, because the lines below dereference the optional and must not run
  // when it is empty.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->found, (std::vector<std::string>{"/photos/a.jpg", "/photos/b c.jpg", "/photos/e.jpg"}));
  EXPECT_EQ(read->stored, 4u);
  EXPECT_EQ(restoredSelectionMessage(3, 4),
            "3 items of 4 drop area items are restored. The other items was not found at the stored path.");
  EXPECT_EQ(restoredSelectionMessage(4, 4), "");
  // A main area's saved selection names its folder in the header, which is not used.
  const auto main = readSavedSelection("base path:/elsewhere\n/photos/a.jpg\n", exists);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->found, std::vector<std::string>{"/photos/a.jpg"});
}

TEST(DropAreaSelection, HostileTextsAreNoSelectionOrFindNothingOutsideTheirLines) {
  // Says yes to every path, so a path missing from the result was refused by the reader's own
  // rules and not by the lookup.
  const auto always = [](const std::string&) { return true; };
  struct Case {
    const char* what;
    std::string text;
    bool selection;
    std::size_t found, stored;
  };
  // The NUL case gives its length explicitly, because a string built from the bare literal would
  // end at the NUL and never hold one. In "steps out" all three lines are refused yet still
  // counted, giving 0 of 3; the empty line in the next case counts as stored as well.
  const Case cases[] = {
      {"no header", "/photos/a.jpg\n/photos/b.jpg\n", false, 0, 0},
      {"empty", "", false, 0, 0},
      {"NUL bytes", std::string("base path:droparea\n/photos/a\0.jpg\n", 33), false, 0, 0},
      {"not UTF-8", "base path:droparea\n/photos/\xff\xfe.jpg\n", false, 0, 0},
      {"steps out", "base path:droparea\n../../etc\n/photos/../../etc/passwd\n/photos/./a.jpg\n", true, 0, 3},
      {"relative and empty lines", "base path:droparea\nphotos/a.jpg\n\n/photos/b.jpg\n", true, 1, 3},
      {"a path twice", "base path:droparea\n/photos/a.jpg\n/photos/a.jpg\n", true, 1, 2},
      {"no final line end", "base path:droparea\n/photos/a.jpg", true, 1, 1},
      {"a header alone", "base path:droparea\n", true, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<ODSavedSelection> read = readSavedSelection(c.text, always);
    // The case's name is printed on failure, as the loop alone would not tell which text failed.
    ASSERT_EQ(read.has_value(), c.selection) << c.what;
    if (!read) continue;
    EXPECT_EQ(read->found.size(), c.found) << c.what;
    EXPECT_EQ(read->stored, c.stored) << c.what;
  }
  // 100,000 lines are read; one more is no selection.
  std::string many = "base path:droparea\n";
  for (std::size_t i = 0; i < kSavedSelectionMaximumPaths; ++i) many += "/p/" + std::to_string(i) + "\n";
  // Nothing is found here, yet stored must still reach the limit, since it counts lines and not
  // hits.
  const auto most = readSavedSelection(many, [](const std::string&) { return false; });
  ASSERT_TRUE(most);
  EXPECT_EQ(most->stored, kSavedSelectionMaximumPaths);
  EXPECT_FALSE(readSavedSelection(many + "/p/x\n", always));
}

TEST(DropAreaSelection, AFileIsReplacedWholeOrNotAtAll) {
  test::ScratchFolder dir;
  const std::string path = dir.file("selection.txt");
  // The temporary stream is destroyed at the end of the statement, so "old" is written and the
  // file closed before it is replaced.
  std::ofstream(path) << "old";
  // The selection lists its own file, a path sure to exist once the write has succeeded, so the
  // real lookup must find exactly one path.
  const std::string text = dropAreaSelectionText({path});
  ASSERT_TRUE(writeSavedSelectionFile(path, text));
  const auto read = readSavedSelectionFile(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->found, std::vector<std::string>{path});
  // With its folder missing the write must fail, and the next check shows that it did not create
  // the folder on the way.
  EXPECT_FALSE(writeSavedSelectionFile(dir.file("missing/selection.txt"), text));
  EXPECT_FALSE(fs::exists(dir.file("missing")));
  EXPECT_FALSE(readSavedSelectionFile(dir.file("missing/selection.txt")));
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// The main area's file: the folder shown after "base path:", the paths in selection
// order, every line ended by one line feed; read back it needs the header and a line
// feed, and its folder is the header less its ten characters.
TEST(MainAreaSelection, SavedBytesAndWhatIsReadBack) {
  // The second name holds a two-byte UTF-8 character, which must pass the UTF-8 test and come back
  // byte for byte.
  const std::string text = mainAreaSelectionText("/photos/Trip", {"/photos/Trip/b c.jpg", "/photos/Trip/\xC3\xA9.jpg"});
  EXPECT_EQ(text, "base path:/photos/Trip\n/photos/Trip/b c.jpg\n/photos/Trip/\xC3\xA9.jpg\n");
  const std::optional<ODMainAreaSelection> read = readMainAreaSelection(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->basePath, "/photos/Trip");
  EXPECT_EQ(read->paths, (std::vector<std::string>{"/photos/Trip/b c.jpg", "/photos/Trip/\xC3\xA9.jpg"}));
  EXPECT_EQ(restoredMainAreaSelectionMessage(2, 3), "2 items of 3 selected items are restored.");
  EXPECT_EQ(restoredMainAreaSelectionMessage(3, 3), "");

  struct Case {
    const char* what;
    std::string text;
    bool selection;
    std::string basePath;
    std::size_t paths;
  };
  // Ten characters are cut from the header's front wherever "base path:" stands in it: "xbase
  // path:/p" loses "xbase path" and leaves ":/p". A single line fails only for want of a line
  // feed, as "header alone" shows.
  const Case cases[] = {
      {"a single line", "base path:/photos", false, "", 0},
      {"no header", "/photos/a.jpg\n/photos/b.jpg\n", false, "", 0},
      {"header without a path", "base path:\n/a.jpg\n", true, "", 1},
      {"header elsewhere in the line", "xbase path:/p\n/a.jpg\n", true, ":/p", 1},
      {"NUL bytes", std::string("base path:/p\n/a\0.jpg\n", 21), false, "", 0},
      {"header alone", "base path:/p\n", true, "/p", 0},
  };
  for (const Case& c : cases) {
    const std::optional<ODMainAreaSelection> r = readMainAreaSelection(c.text);
    ASSERT_EQ(r.has_value(), c.selection) << c.what;
    if (!r) continue;
    EXPECT_EQ(r->basePath, c.basePath) << c.what;
    EXPECT_EQ(r->paths.size(), c.paths) << c.what;
  }
  // A 10 MB base path is read as it stands; more lines than the limit are no selection.
  const std::optional<ODMainAreaSelection> longBase =
      readMainAreaSelection("base path:" + std::string(10u << 20, 'x') + "\n/a.jpg\n");
  ASSERT_TRUE(longBase);
  // The 10,485,760 characters lie well under the byte limit, and no separate limit applies to the
  // folder's length.
  EXPECT_EQ(longBase->basePath.size(), 10u << 20);
  std::string many = "base path:/p\n";
  // The loop runs up to and including the limit, which makes 100,001 path lines, one too many.
  for (std::size_t i = 0; i <= kSavedSelectionMaximumPaths; ++i) many += "/a\n";
  EXPECT_FALSE(readMainAreaSelection(many));
}

}  // namespace
}  // namespace od
