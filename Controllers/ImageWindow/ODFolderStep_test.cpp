// The order of a folder and the step to the previous and next file, over real folders.
#include "Controllers/ImageWindow/ODFolderStep.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

namespace fs = std::filesystem;

/// The browser's lists for one test.
struct BrowserLists {
  BrowserLists(const char* allow, const char* ignore) {
    auto& d = UserDefaults::standardUserDefaults();
    d.setObject(PropertyValue(allow), "ODBrowserAllowList");
    d.setObject(PropertyValue(ignore), "ODBrowserIgnoreList");
  }
  ~BrowserLists() {
    auto& d = UserDefaults::standardUserDefaults();
    d.removeObjectForKey("ODBrowserAllowList");
    d.removeObjectForKey("ODBrowserIgnoreList");
  }
};

std::string name(const std::optional<std::string>& path) { return path ? fs::path(*path).filename().string() : "(none)"; }

// a.jpg, b.txt, c.png and a folder d: next from c.png wraps to a.jpg past the folder; b.txt
// counts while the lists allow it and is passed over once the ignore list holds "txt".
TEST(FolderStep, WrapsAroundAndCountsWhatTheBrowserShows) {
  test::TestFolder dir;
  for (const char* f : {"a.jpg", "b.txt", "c.png", ".hidden.jpg"}) dir.write(f, "x");
  fs::create_directory(dir.at("d"));
  const ODFolderStepOptions byName;
  {
    BrowserLists lists("", "");
    EXPECT_EQ(name(nextImagePath(dir.at("c.png"), byName)), "a.jpg");
    EXPECT_EQ(name(previousImagePath(dir.at("a.jpg"), byName)), "c.png");
    EXPECT_EQ(name(nextImagePath(dir.at("a.jpg"), byName)), "b.txt");
  }
  {
    BrowserLists lists("", "txt");
    EXPECT_EQ(name(nextImagePath(dir.at("a.jpg"), byName)), "c.png");
  }
  EXPECT_FALSE(nextImagePath(dir.at("missing.png"), byName)) << "a file not in its folder steps nowhere";
  EXPECT_FALSE(nextImagePath("", byName));
}

// The only file of its folder (beside a folder and a link to itself) has no neighbour.
TEST(FolderStep, TheOnlyFileAndLinksToItHaveNoNeighbour) {
  test::TestFolder dir;
  dir.write("only.jpg", "x");
  fs::create_directory(dir.at("sub"));
  fs::create_symlink(dir.at("only.jpg"), dir.at("self.jpg"));
  EXPECT_FALSE(nextImagePath(dir.at("only.jpg"), {}));
  EXPECT_FALSE(previousImagePath(dir.at("only.jpg"), {}));

  // A link to another file steps to that file.
  test::TestFolder other;
  other.write("target.png", "x");
  fs::create_symlink(other.at("target.png"), dir.at("zz-link.png"));
  EXPECT_EQ(nextImagePath(dir.at("only.jpg"), {}), fs::canonical(other.at("target.png")).string());
}

// Names by value or by text, and the browser's modes: size and modification date.
TEST(FolderStep, OrdersByNameNumbersAndTheBrowsersSortModes) {
  test::TestFolder dir;
  dir.write("img10.jpg", "1234567");
  dir.write("img2.jpg", "12");
  dir.write("IMG3.jpg", "1234");
  // Modification dates against the name order: img2 newest, img10 oldest.
  const auto setTime = [&](const char* f, long seconds) {
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(dir.at(f).c_str(), times), 0);
  };
  setTime("img10.jpg", 1'000'000'000);
  setTime("IMG3.jpg", 1'100'000'000);
  setTime("img2.jpg", 1'200'000'000);
  test::resetCurrentParameterRecord();

  struct Case {
    int mode;
    bool numbers;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {0, true, {"img2.jpg", "IMG3.jpg", "img10.jpg"}},
      {0, false, {"img10.jpg", "img2.jpg", "IMG3.jpg"}},
      {3, true, {"img2.jpg", "IMG3.jpg", "img10.jpg"}},
      {2, true, {"img10.jpg", "IMG3.jpg", "img2.jpg"}},
  };
  for (const Case& c : cases) {
    test::resetCurrentParameterRecord()->useNumberSorting = c.numbers ? 1 : 2;
    ODFolderStepOptions options;
    options.sortMode = c.mode;
    options.numberSorting = c.numbers;
    EXPECT_EQ(sortedDirectoryArr(dir.at("img2.jpg"), options), c.order) << "mode " << c.mode;
    // The steps follow the order, wrapping at its end.
    for (std::size_t i = 0; i < c.order.size(); ++i)
      EXPECT_EQ(name(nextImagePath(dir.at(c.order[i]), options)), c.order[(i + 1) % c.order.size()])
          << "mode " << c.mode << " from " << c.order[i];
  }
  test::resetCurrentParameterRecord();
}

// The preferences choose the browser's mode only when asked to.
TEST(FolderStep, PreferencesChooseTheBrowsersModeWhenAsked) {
  auto& d = UserDefaults::standardUserDefaults();
  d.setInteger(3, "ODBrowserDefaultSortMode");
  d.setBool(false, "ODUseDefaultBrowserSortingForNextPrevious");
  EXPECT_EQ(folderStepOptionsFromPreferences().sortMode, 0);
  d.setBool(true, "ODUseDefaultBrowserSortingForNextPrevious");
  EXPECT_EQ(folderStepOptionsFromPreferences().sortMode, 3);
  d.removeObjectForKey("ODBrowserDefaultSortMode");
  d.removeObjectForKey("ODUseDefaultBrowserSortingForNextPrevious");
}

}  // namespace
}  // namespace od
