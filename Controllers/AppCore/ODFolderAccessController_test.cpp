/*
 * Checks the folder controller by playing restarts. Controllers built one after another over the
 * same defaults store each start with empty caches, so whatever a later one answers was resolved
 * from stored bookmarks, while the one that wrote a value may answer from memory. Most cases
 * compare these two views; the others cover locations that are not stored, the exchange of caches
 * and the change notices. Files and folders are made in a test folder of the fixture.
 */
#include "Controllers/AppCore/ODFolderAccessController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Platform/ColorSync/ColorSync.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder and its own store. The user data directory and the ColorSync
// resource folder are settings of the whole process, so SetUp redirects them before a test makes
// its controllers.
class FolderAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", folder.at("data").c_str(), 1);
    fs::create_directories(folder.at("resources"));
    // Read before the next line replaces it; otherwise TearDown would put the test's own folder
    // back.
    keptResources = ColorSyncResourceFolder();
    ColorSyncSetResourceFolder(folder.at("resources"));
  }
  void TearDown() override { ColorSyncSetResourceFolder(keptResources); }
  /// A controller over the stored values, as a new run sees them.
  std::unique_ptr<ODFolderAccessController> newRun() {
    // Only the store is shared: the storage wrapper and the controller's caches are new at each
    // call.
    return std::make_unique<ODFolderAccessController>(std::make_shared<ODBookmarkStorage>(stored));
  }
  std::string makeFolder(const std::string& name) {
    fs::create_directories(folder.at(name));
    return folder.at(name);
  }
  test::TestFolder folder;
  std::string keptResources;
  std::shared_ptr<ODDictionaryUserDefaults> stored = std::make_shared<ODDictionaryUserDefaults>();
};

TEST_F(FolderAccessTest, LocationsOutliveTheRunWhileTheyExist) {
  const std::string current = makeFolder("current");
  auto run = newRun();
  EXPECT_EQ(run->browserCurrentPath(), "");
  run->saveBrowserCurrentPath(current);
  EXPECT_EQ(newRun()->browserCurrentPath(), current);

  // A deleted folder reads as its default and is looked for again at every read.
  fs::remove_all(current);
  // The first controller still has the path in its cache, so only a new one has to resolve the
  // bookmark of the deleted folder.
  auto next = newRun();
  EXPECT_EQ(next->browserCurrentPath(), "");
  EXPECT_FALSE(next->isLoadedPathForKey("ODBrowserCurrentPath"));
  // The bookmark holds a path, so a new folder of the same name satisfies it without being chosen
  // again.
  makeFolder("current");
  EXPECT_EQ(next->browserCurrentPath(), current);
  EXPECT_TRUE(next->isLoadedPathForKey("ODBrowserCurrentPath"));
}

TEST_F(FolderAccessTest, NamedDefaultsAndRemoval) {
  auto run = newRun();
  struct Case {
    std::string (ODFolderAccessController::*getter)();
    void (ODFolderAccessController::*setter)(const std::optional<std::string>&);
    std::string fallback;
  } cases[] = {
      {&ODFolderAccessController::imageMagicPath, &ODFolderAccessController::setImageMagicPath, "/usr/bin/"},
      {&ODFolderAccessController::xfigPath, &ODFolderAccessController::setXfigPath, "/usr/bin/"},
      {&ODFolderAccessController::slideShowAudioPath, &ODFolderAccessController::setSlideShowAudioPath, ""},
  };
  const std::string tools = makeFolder("tools");
  for (const Case& c : cases) {
    EXPECT_EQ(((*run).*c.getter)(), c.fallback);
    ((*run).*c.setter)(tools);
    EXPECT_EQ(((*run).*c.getter)(), tools);
    ((*run).*c.setter)("");  // an empty path removes the entry
    EXPECT_EQ(((*run).*c.getter)(), c.fallback);
    // The line before shows the cache entry gone; a new controller shows that the stored bookmark
    // went too.
    EXPECT_EQ(((*newRun()).*c.getter)(), c.fallback);
  }
}

TEST_F(FolderAccessTest, ListsKeepMissingPathsForTheRunOnly) {
  const std::string kept = makeFolder("kept"), gone = folder.at("gone");
  auto run = newRun();
  // The cache takes both paths as given, but a bookmark can be made only for the existing one:
  // {kept, gone} is stored as one entry and a new run reads {kept}.
  run->saveBrowserLinks(ODPathList{kept, gone});
  EXPECT_EQ(run->browserLinks(), (ODPathList{kept, gone}));
  EXPECT_EQ(newRun()->browserLinks(), ODPathList{kept});
  run->clearRecentBrowsersList();
  EXPECT_FALSE(newRun()->recentBrowsersPaths());
}

TEST_F(FolderAccessTest, MoveFoldersByIndex) {
  const std::string five = makeFolder("five");
  auto run = newRun();
  run->setMoveFolderPath("", 5);
  EXPECT_FALSE(run->moveFolderPathAtIndex(5));
  run->setMoveFolderPath(five, 5);
  // All move folders share one dictionary under a single preference key, with the index written as
  // text: index 5 becomes "5".
  const PropertyValue stored5 = stored->objectForKey("ODMoveFolderPathList");
  ASSERT_TRUE(stored5.asDictionary());
  EXPECT_EQ(stored5.asDictionary()->allKeys(), std::vector<std::string>{"5"});
  EXPECT_EQ(newRun()->moveFolderPathAtIndex(5), five);
  run->removeMoveFolderPathAtIndex(5);
  // The new controller is asked first, for the storage; the next line asks the old one, for its
  // cache.
  EXPECT_FALSE(newRun()->moveFolderPathAtIndex(5));
  EXPECT_FALSE(run->moveFolderPathAtIndex(5));
}

// A stored profile that was emptied is installed again once; the next read answers the
// cached path without looking at the file.
TEST_F(FolderAccessTest, EmptiedCMYKProfileIsReinstalledOnceThenCached) {
  test::TestFolder sources;
  sources.write("resources/cmyk.icc", std::string(128, 'c'));
  ColorSyncSetResourceFolder(sources.at("resources"));
  const std::string user = makeFolder("user") + "/mine.icc";
  // The file must exist for a bookmark to be stored, and must be empty to fail the validation.
  folder.write("user/mine.icc", "");
  auto run = newRun();
  run->setCMYKProfileURL(user);
  auto next = newRun();
  const auto installed = next->CMYKProfileURL();
  ASSERT_TRUE(installed);
  // The answer is the copy in the profiles folder, neither the user's mine.icc nor the bundled
  // cmyk.icc.
  EXPECT_EQ(*installed, getProfilesFolderURL() + "/CMYK.icc");
  EXPECT_EQ(fs::file_size(*installed), 128u);
  // Cuts the installed copy from 128 bytes to 0, so the size tells whether a later read repaired
  // it.
  fs::resize_file(*installed, 0);
  EXPECT_EQ(next->CMYKProfileURL(), installed);  // cached: not validated again
  EXPECT_EQ(newRun()->CMYKProfileURL(), installed);  // a new run repairs it again
  EXPECT_EQ(fs::file_size(*installed), 128u);

  ColorSyncSetResourceFolder(folder.at("resources"));  // no bundled sRGB profile
  EXPECT_FALSE(newRun()->sRGBProfileURL());
}

TEST_F(FolderAccessTest, UnstoredLocations) {
  auto run = newRun();
  EXPECT_FALSE(run->pathForGeonames());
  const std::string support = getSupportFolderURL(1);
  fs::create_directories(support + "/geonames");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // lookup.
  std::ofstream(support + "/geonames/cities5000.txt") << "x";
  EXPECT_EQ(run->pathForGeonames(), support + "/geonames/cities5000.txt");
  std::ofstream(support + "/geonames/all.txt") << "x";
  // The same controller now prefers all.txt, which comes earlier in the search order: the answer
  // follows the disk and is not cached.
  EXPECT_EQ(run->pathForGeonames(), support + "/geonames/all.txt");
  const auto palettes = run->palettesURL();
  ASSERT_TRUE(palettes);
  EXPECT_TRUE(fs::is_directory(*palettes));
}

TEST_F(FolderAccessTest, CacheExchangeLeavesTheStorageAlone) {
  const std::string links = makeFolder("links");
  auto shared = newRun();
  shared->setImageMagicPath(links);
  shared->setMoveFolderPath(links, 2);
  auto empty = std::make_unique<ODFolderAccessController>(
      std::make_shared<ODBookmarkStorage>(std::make_shared<ODDictionaryUserDefaults>()));
  // Taking over empty caches drops both entries set above, while their bookmarks stay in the
  // store.
  shared->updateCacheWith(empty.get());
  EXPECT_FALSE(shared->isLoadedPathForKey("ODImageMagicPath"));
  EXPECT_EQ(shared->imageMagicPath(), links);  // read again from the storage
  EXPECT_EQ(shared->moveFolderPathAtIndex(2), links);
  // This controller's own store holds nothing, so the two answers below can come only from the
  // caches it takes over.
  empty->updateCacheWith(shared.get());
  EXPECT_EQ(empty->imageMagicPath(), links);
  EXPECT_EQ(empty->moveFolderPathAtIndex(2), links);
}

TEST_F(FolderAccessTest, ObservedSettersSendTheirPairs) {
  auto run = newRun();
  std::vector<std::string> seen;
  for (const char* key : {"externalEditorPaths", "browserOpenWithApplicationPath", "openBrowserUponLaunchPath"})
    run->addObserver(key, [&](const std::string& k, KeyValueChange c) {
      // Counting only didChange gives one entry for each setter call.
      if (c == KeyValueChange::didChange) seen.push_back(k);
    });
  run->setExternalEditorPaths(ODPathList{});
  // Clearing a location that was never set still notifies its observers.
  run->setBrowserOpenWithApplicationPath(std::nullopt);
  run->setOpenBrowserUponLaunchPath(std::string("/"));
  EXPECT_EQ(seen, (std::vector<std::string>{"externalEditorPaths", "browserOpenWithApplicationPath",
                                            "openBrowserUponLaunchPath"}));
  // An empty list that was set reads back as an empty list, not as none.
  EXPECT_EQ(run->externalEditorPaths(), ODPathList{});
}

}  // namespace
}  // namespace od
