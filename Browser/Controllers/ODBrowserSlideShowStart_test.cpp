/*
 * Checks the functions that build a slide show's start by making browser states by hand and
 * comparing the returned fields. Both tests begin with folderState and fill in the selection. The
 * first runs a table of senders and selections through browserSlideShowStart and checks the list
 * and first slide; the second compares which optional defaults each of the three builders sets.
 * Nothing is written to the user defaults, as the tests stop at the returned value.
 */
#include "Browser/Controllers/ODBrowserSlideShowStart.h"

#include <gtest/gtest.h>

namespace od {
namespace {

// Sort values 3 and 1 differ from the struct's zeros, so a field that was not copied shows in the
// comparisons. The clicked path is not in browserList, which keeps the two sources apart.
ODBrowserSlideShowState folderState() {
  ODBrowserSlideShowState s;
  s.currentPath = "/photos";
  s.browserList = {"/photos/a.jpg", "/photos/b.jpg", "/photos/c.jpg"};
  s.dropAreaPaths = {"/x/1.jpg", "/x/2.jpg"};
  s.clickedPath = "/photos/sub";
  s.sortMode = 3;
  s.sortDirection = 1;
  return s;
}

TEST(BrowserSlideShowStart, ListsFromTheSenderAndTheView) {
  struct Case {
    const char* what;
    bool isVirtual;
    std::vector<std::string> chosen;
    std::vector<long> indexes;
    long tag;
    std::vector<std::string> paths;
    bool fromBrowser;
    std::size_t first;
  };
  const ODBrowserSlideShowState base = folderState();
  const Case cases[] = {
      {"one file of a folder", false, {"/photos/b.jpg"}, {1}, 0, {"/photos/b.jpg"}, true, 0},
      {"one photo of a search", true, {"/photos/c.jpg"}, {2}, 0, base.browserList, true, 2},
      {"two photos of a search", true, {"/photos/a.jpg", "/photos/c.jpg"}, {0, 2}, 0,
       {"/photos/a.jpg", "/photos/c.jpg"}, true, 0},
      {"nothing selected in a folder", false, {}, {}, 0, {"/photos"}, false, 0},
      {"nothing selected in a search", true, {}, {}, 1, base.browserList, true, 0},
      {"the clicked folder", false, {"/photos/a.jpg"}, {0}, 700, {"/photos/sub"}, false, 0},
      {"the drop area", false, {"/photos/a.jpg"}, {0}, 800, base.dropAreaPaths, true, 0},
  };
  // One chosen photo of a search at index 2 expects the whole list from slide 2, while two photos
  // at 0 and 2 expect just those two from slide 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps one selection from leaking into the next.
    ODBrowserSlideShowState s = base;
    s.currentIsVirtual = c.isVirtual;
    s.chosen = c.chosen;
    s.chosenIndexes = c.indexes;
    const ODBrowserSlideShowStart start = browserSlideShowStart(c.tag, s);
    EXPECT_EQ(start.paths, c.paths);
    EXPECT_EQ(start.isFromBrowser, c.fromBrowser);
    EXPECT_EQ(start.firstSlideIndex, c.first);
    EXPECT_EQ(start.isFromDropArea, c.tag == 800);
    EXPECT_EQ(start.checkOneFile, c.tag != 800);
  }
}

// A normal start writes the browser's sort order and "not random"; a random start says
// it was random and leaves the sort order; the context menus' starts write nothing of
// the pop-up's last kind.
TEST(BrowserSlideShowStart, DefaultsWrittenByKind) {
  ODBrowserSlideShowState s = folderState();
  s.chosen = {"/photos/a.jpg"};
  s.chosenIndexes = {0};
  const ODBrowserSlideShowStart normal = browserSlideShowStart(0, s);
  EXPECT_FALSE(normal.useRandomOrder);
  // An unset optional is not equal to false, so this passes only when false was really set and
  // would be written.
  EXPECT_EQ(normal.lastUseRandomOrder, false);
  EXPECT_EQ(normal.fileSortMode, 3);
  EXPECT_EQ(normal.fileSortDirection, 1);

  const ODBrowserSlideShowStart random = browserSlideShowStart(1, s);
  EXPECT_TRUE(random.useRandomOrder);
  EXPECT_EQ(random.lastUseRandomOrder, true);
  EXPECT_FALSE(random.fileSortMode);
  EXPECT_FALSE(random.fileSortDirection);

  const ODBrowserSlideShowStart viaRandomCommand = browserRandomSlideShowStart(0, s);
  EXPECT_FALSE(viaRandomCommand.useRandomOrder);
  EXPECT_EQ(viaRandomCommand.fileSortMode, 3);
  EXPECT_FALSE(viaRandomCommand.fileSortDirection);  // the mode only

  const ODBrowserSlideShowStart drop = browserRandomSlideShowStart(800, s);
  EXPECT_TRUE(drop.useRandomOrder);
  EXPECT_FALSE(drop.isFromDropArea);
  EXPECT_TRUE(drop.checkOneFile);
  EXPECT_EQ(drop.paths, s.dropAreaPaths);
  // Here the optionals are tested for presence, so even a set false or 0 would fail.
  EXPECT_FALSE(drop.lastUseRandomOrder || drop.fileSortMode || drop.fileSortDirection);

  const ODBrowserSlideShowStart full = browserSlideShowForBrowser(true, s);
  EXPECT_EQ(full.lastUseRandomOrder, false);
  EXPECT_EQ(full.fileSortMode, 3);
  EXPECT_FALSE(full.fileSortDirection);
}

}  // namespace
}  // namespace od
