/*
 * Tests how the slide list is prepared, filtered, sorted, shuffled and reloaded by calling the
 * controller's methods directly, with no host and no running show. Each test writes small files
 * into a scratch folder, steers the methods through the user defaults and compares paths relative
 * to that folder. TearDown restores the settings, as they are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class SlideList : public testsupport::CoreFixture {
 protected:
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  ODSlideShowController::Ptr show = ODSlideShowController::initPrivate();
  // A shorthand bound to the object show owns, so it has to be declared after show.
  ODSlideShowController& controller = *show;

  void TearDown() override {
    for (const char* key : {"ODSlideShowFileSortMode", "ODSlideShowFileSortDirection", "ODSlideShowSortFolderSeparately",
                            "ODSlideshowIgnoreList", "ODSlideShowReloadsBeforeLoop", "ODBrowserIgnoreList"})
      defaults.removeObjectForKey(key);
    // Number sorting is set through the bridge and not by one of the keys above, so it needs its
    // own reset.
    ODUserDefaultsBridge::sharedUserDefaults()->setUseNumberSorting(false);
    testsupport::CoreFixture::TearDown();
  }
  std::string at(const std::string& name) const { return dir.file(name); }
  // The content is filler text and not a picture, which is enough since no slide is loaded here.
  // The length matters just for sorting by size.
  void make(const Names& names, std::size_t bytes = 4) {
    for (const auto& n : names) test::writeText(at(n), std::string(bytes, 'x'));
  }
  Names relative(const Names& list) const {
    Names out;
    for (const auto& p : list) out.push_back(p.substr(dir.path().size() + 1));
    return out;
  }
};

TEST_F(SlideList, PreparedListIsWalkedSortedAndWithoutDuplicates) {
  make({"pics/img10.jpg", "pics/img2.jpg", "pics/IMG3.jpg", "pics/sub/deep.jpg", "pics/b.png"});
  ODUserDefaultsBridge::sharedUserDefaults()->setUseNumberSorting(true);
  // A file given twice and a file with its folder are listed once.
  const Names list = relative(controller.prepareFilesFromPaths({at("pics"), at("pics/b.png"), at("pics/b.png")}));
  // Letter case does not separate the names, so IMG3.jpg falls between img2.jpg and img10.jpg. The
  // comparison covers the whole path, which puts pics/sub after the pictures beside it.
  EXPECT_EQ(list, (Names{"pics/b.png", "pics/img2.jpg", "pics/IMG3.jpg", "pics/img10.jpg", "pics/sub/deep.jpg"}));

  ODUserDefaultsBridge::sharedUserDefaults()->setUseNumberSorting(false);
  const Names plain = relative(controller.prepareFilesFromPaths({at("pics")}));
  // Without number sorting the digits are compared one by one, and "1" comes before "2".
  EXPECT_LT(std::find(plain.begin(), plain.end(), "pics/img10.jpg"), std::find(plain.begin(), plain.end(), "pics/img2.jpg"));
}

TEST_F(SlideList, FormatAndIgnoreListsFilterFromTheEnd) {
  const Names names{"a.jpg", "b.JPG", "c.png", "noext", "notes.doc", "list.lst"};
  make(names);
  // The browser's own ignore list would hide these kinds from every walk.
  defaults.setObject(PropertyValue(std::string()), "ODBrowserIgnoreList");
  Names given;
  for (const auto& n : names) given.push_back(at(n));
  // A missing ignore value and an empty one are different cases: the first falls back to the
  // registered list, the second is a list of one empty piece that matches noext alone.
  struct Case {
    const char* what;
    Names formats;
    std::optional<std::string> ignore;
    Names expected;
  } cases[] = {
      {"the registered ignore list", {}, std::nullopt, {"a.jpg", "b.JPG", "c.png", "noext"}},
      {"formats compared upper-cased; no extension removed", {"JPG"}, std::nullopt, {"a.jpg", "b.JPG"}},
      {"two blanks make an empty piece that takes extensionless files", {}, "doc  LST",
       {"a.jpg", "b.JPG", "c.png"}},
      {"an empty ignore list removes the files without extension", {}, "", {"a.jpg", "b.JPG", "c.png", "list.lst",
                                                                           "notes.doc"}},
  };
  for (const auto& c : cases) {
    if (c.ignore)
      defaults.setObject(PropertyValue(*c.ignore), "ODSlideshowIgnoreList");
    else
      defaults.removeObjectForKey("ODSlideshowIgnoreList");
    // Prepared anew for each case, because filterFiles erases from the list in place.
    controller.files = controller.prepareFilesFromPaths(given);
    controller.filterFiles(c.formats);
    EXPECT_EQ(relative(controller.files), c.expected) << c.what;
  }
}

TEST_F(SlideList, SortModesDirectionsAndFolderGroups) {
  // The sizes 30, 10, 20 and 40 follow neither the names nor the folders, so sorting by size gives
  // an order of its own: d.png, b.jpg, c.jpg, a.jpg when descending.
  make({"x/b.jpg"}, 30);
  make({"y/a.jpg"}, 10);
  make({"x/c.jpg"}, 20);
  make({"y/d.png"}, 40);
  // A direction of 0 is ascending and 1 descending. Mode 13 is the first value past the table.
  struct Case {
    const char* what;
    int mode, direction;
    bool folders;
    Names expected;
  } cases[] = {
      {"by name", 0, 0, false, {"y/a.jpg", "x/b.jpg", "x/c.jpg", "y/d.png"}},
      {"by size, descending", 3, 1, false, {"y/d.png", "x/b.jpg", "x/c.jpg", "y/a.jpg"}},
      {"folders first, then by name", 0, 0, true, {"x/b.jpg", "x/c.jpg", "y/a.jpg", "y/d.png"}},
      {"extension and name", 7, 0, false, {"y/a.jpg", "x/b.jpg", "x/c.jpg", "y/d.png"}},
      {"a mode outside the table keeps the prepared order", 13, 0, false, {"x/b.jpg", "x/c.jpg", "y/a.jpg",
                                                                          "y/d.png"}},
  };
  for (const auto& c : cases) {
    defaults.setInteger(c.mode, "ODSlideShowFileSortMode");
    defaults.setInteger(c.direction, "ODSlideShowFileSortDirection");
    defaults.setBool(c.folders, "ODSlideShowSortFolderSeparately");
    // Each case starts from the prepared path order, which is also what decides between files that
    // compare equal.
    Names list = controller.prepareFilesFromPaths({dir.path()});
    ODSlideShowController::sortItems(&list);
    EXPECT_EQ(relative(list), c.expected) << c.what;
  }
}

TEST_F(SlideList, ShuffleKeepsEverySlideOnceAndASortedCopy) {
  Names names;
  // Numbers from 101 to 112 have the same width, so the plain std::sort below and the slide order
  // agree.
  for (int i = 1; i <= 12; ++i) names.push_back("s" + std::to_string(100 + i) + ".jpg");
  make(names);
  // A fixed seed makes the shuffle repeatable; without it the check that the order changed could
  // fail by chance.
  controller.shuffleGenerator().seed(7);
  controller.files = controller.prepareFilesFromPaths({dir.path()});
  controller.shuffleFiles(true);
  EXPECT_TRUE(controller.shuffled);
  EXPECT_EQ(relative(controller.sortedFiles), names);
  Names shuffledNames = relative(controller.files);
  EXPECT_NE(shuffledNames, names);
  // Sorting the shuffled names back shows that none was lost or doubled.
  std::sort(shuffledNames.begin(), shuffledNames.end());
  EXPECT_EQ(shuffledNames, names);

  // Turning the shuffle off sorts files itself again and does not read the sorted copy.
  controller.shuffleFiles(false);
  EXPECT_FALSE(controller.shuffled);
  EXPECT_EQ(relative(controller.files), names);
}

TEST_F(SlideList, ReloadBeforeAPassWalksTheRecordedPathsWithoutFilters) {
  make({"a.jpg", "b.png"});
  // No show was started, so the launch parameters the reload reads are filled in by hand.
  controller.launchParams.originalPaths = Names{dir.path()};
  controller.launchParams.random = false;
  controller.files = controller.prepareFilesFromPaths({dir.path()});
  controller.filterFiles({"JPG"});
  ASSERT_EQ(relative(controller.files), (Names{"a.jpg"}));

  make({"c.jpg"});
  controller.reloadFilesListIfNecessary();  // off: nothing changes
  EXPECT_EQ(relative(controller.files), (Names{"a.jpg"}));
  defaults.setBool(true, "ODSlideShowReloadsBeforeLoop");
  controller.reloadFilesListIfNecessary();
  // c.jpg is new on disk, and b.png returns because the reload walks the folder again without the
  // JPG filter.
  EXPECT_EQ(relative(controller.files), (Names{"a.jpg", "b.png", "c.jpg"}));
}

}  // namespace
}  // namespace od
