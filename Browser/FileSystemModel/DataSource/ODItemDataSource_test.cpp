#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileSystemModel/BaseModel/ItemTestSupport.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODVersionsFolderItem.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }
std::string quoted(const std::string& path) { return "'" + path + "'"; }

struct CountingView : ODItemDataSourceView {
  void reloadData() override { ++reloads; }
  int reloads = 0;
};

struct BackForward : ODBackForwardControl {
  void setEnabled(bool enabled, int segment) override { (segment == 0 ? back : forward) = enabled; }
  int selectedSegment() const override { return segment; }
  bool back = false, forward = false;
  int segment = 0;
};

struct SortPopUp : ODSortPopUpControl {
  long numberOfItems() const override { return long(titles.size()); }
  void insertItem(const std::string& title, long index, long) override { titles.insert(titles.begin() + index, title); }
  void setItemTitle(long index, const std::string& title) override { titles[std::size_t(index)] = title; }
  void removeItemAtIndex(long index) override { titles.erase(titles.begin() + index); }
  std::vector<std::string> titles = std::vector<std::string>(13, "mode");
};

struct FolderTree : ODItemDataSourceFolderTree {
  void reloadOutlineViewAtItem(const ODItem::Ptr& item) override { reloaded.push_back(item); }
  void reloadItem(const ODItem::Ptr& item, bool children) override {
    rowReloads.push_back(item);
    withChildren = children;
  }
  void expandToItem(const ODItem::Ptr& item) override { selected = item; }
  void deselectAll() override { selected = nullptr; }
  long rowForItem(const ODItem::Ptr& item) const override { return item && item == selected ? 1 : -1; }
  long selectedRow() const override { return selected ? 1 : -1; }
  ODItem::Ptr itemAtRow(long row) const override { return row == 1 ? selected : nullptr; }
  std::vector<ODItem::Ptr> reloaded, rowReloads;
  ODItem::Ptr selected;
  bool withChildren = true;
};

struct PathPopUp : ODPathPopUpControl {
  void setPath(const std::string& p) override { path = p; }
  void setDefaultIcon(const std::string&) override {}
  void setShowRootMenuItem(bool show) override { root = show; }
  void setShowChooseMenuItem(bool show) override { choose = show; }
  std::string path;
  bool root = false, choose = false;
};

class ItemDataSource : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    drainMainQueue();
    // Path mode, and no position lookups on a worker while the lists change.
    defaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
    defaults().setBool(false, "ODMapKitEnabled");
  }
  void TearDown() override {
    for (const char* key : {"ODBrowserAutomaticVolumesDiscovery", "ODMapKitEnabled", "ODBrowserDefaultSortMode"})
      defaults().removeObjectForKey(key);
    drainMainQueue();
  }
  static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
  std::string folder(const std::string& relative) {
    const std::string path = users.home() + "/" + relative;
    fs::create_directories(path);
    return path;
  }
  static std::vector<std::string> shownNames(ODItemDataSource& source) {
    std::vector<std::string> names;
    for (const ODItem::Ptr& item : *source.sortedItems()) names.push_back(item->fileName());
    return names;
  }
  static std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }
  test::OwnUserFolders users;
};

TEST_F(ItemDataSource, FiltersKeepWhatTheirTableSays) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const std::string dir = folder("Pictures");
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:red " + quoted(dir + "/starred.jpg")));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:Rating=3 -GPSLatitude=10 -GPSLatitudeRef=N -GPSLongitude=20 "
                               "-GPSLongitudeRef=E " + quoted(dir + "/starred.jpg")));
  for (const char* name : {"plain.JPG", "Café.png", "raw.NEF", "movie.gif"}) touch(dir + "/" + name);
  fs::create_directories(dir + "/Sub");
  fs::create_directories(dir + "/Tool.app");
  setLabelForPath(2, dir + "/plain.JPG");

  auto source = ODItemDataSource::make();
  source->setSortMode(kODSortByName);
  source->setCurrentPath(dir);
  ASSERT_EQ(source->currentPath(), dir);
  const std::vector<std::string> all = {"Café.png", "movie.gif", "plain.JPG", "raw.NEF", "starred.jpg", "Sub", "Tool.app"};
  ASSERT_EQ(sorted(shownNames(*source)), sorted(all));

  // The verifier's judge: one damaged file, one with a warning, one still being judged.
  const ODImageVerifyJudge judge = [](const std::string& path) {
    const std::string name = fs::path(path).filename();
    return name == "plain.JPG" ? 2 : name == "movie.gif" ? 3 : name == "raw.NEF" ? 0 : 1;
  };
  struct Case {
    const char* what;
    std::function<void(ODItemDataSource&)> set;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"exclusion beats formats",
       [](ODItemDataSource& s) {
         s.setExcludeFormats(std::vector<std::string>{"jpg"});
         s.setFormats(std::vector<std::string>{"JPG", "png"});
       },
       {"Café.png", "Sub"}},
      {"an empty format brings every file", [](ODItemDataSource& s) { s.setFormats(std::vector<std::string>{"", "JPG"}); }, all},
      {"formats keep folders, not packages", [](ODItemDataSource& s) { s.setFormats(std::vector<std::string>{"gif"}); },
       {"movie.gif", "Sub"}},
      {"no raw files", [](ODItemDataSource& s) { s.setShowsRawFiles(false); },
       {"Café.png", "movie.gif", "plain.JPG", "starred.jpg", "Sub", "Tool.app"}},
      {"text, without case or accents, folders too", [](ODItemDataSource& s) { s.setFilterString(std::string("CAFE")); },
       {"Café.png"}},
      {"text with the user's wildcard", [](ODItemDataSource& s) { s.setFilterString(std::string("p?ain")); },
       {"plain.JPG"}},
      {"rating keeps folders that are not packages", [](ODItemDataSource& s) { s.setFilterByRating(2); },
       {"starred.jpg", "Sub"}},
      {"label drops folders", [](ODItemDataSource& s) { s.setFilterByLabel(1 << 2); }, {"plain.JPG"}},
      {"a label bit above 7 filters nothing", [](ODItemDataSource& s) { s.setFilterByLabel(256); }, all},
      {"files only drops packages", [](ODItemDataSource& s) { s.setFilterByFileFolder(kODFilterFilesOnly); },
       {"Café.png", "movie.gif", "plain.JPG", "raw.NEF", "starred.jpg"}},
      {"geotagged only, folders too", [](ODItemDataSource& s) { s.setFilterByGPS(kODFilterGeotaggedOnly); },
       {"starred.jpg"}},
      {"untagged only", [](ODItemDataSource& s) { s.setFilterByGPS(kODFilterUntaggedOnly); },
       {"Café.png", "movie.gif", "plain.JPG", "raw.NEF", "Sub", "Tool.app"}},
      {"damaged files: no judge", [](ODItemDataSource& s) { s.setFilterByImageVerify(kODFilterDamagedFiles); }, {}},
      {"damaged files: the judge's, no folders",
       [&judge](ODItemDataSource& s) {
         ODItemDataSource::setImageVerifyJudge(judge);
         s.setFilterByImageVerify(kODFilterDamagedFiles);
       },
       {"plain.JPG"}},
      {"files with warnings", [](ODItemDataSource& s) { s.setFilterByImageVerify(kODFilterFilesWithWarnings); },
       {"movie.gif"}},
  };
  for (const Case& c : cases) {
    auto s = ODItemDataSource::make();
    s->setCurrentPath(dir);
    c.set(*s);
    EXPECT_EQ(sorted(shownNames(*s)), sorted(c.kept)) << c.what;
    // The file still being judged is counted while a verification filter is in force.
    EXPECT_EQ(s->imageVerifyPendingCount(), s->filterByImageVerify() != kODFilterAllFiles && c.kept.size() ? 1u : 0u)
        << c.what;
  }
  ODItemDataSource::setImageVerifyJudge(nullptr);

  // The photo application's order is the folder's own, whatever the filters say.
  source->setFilterByRating(5);
  source->setSortMode(kODSortByPhotoApplicationOrder);
  std::vector<std::string> own;
  for (const auto& child : std::static_pointer_cast<ODFolderItem>(source->currentItem())->childrenOnlyVisible(true))
    own.push_back(child->fileName());
  EXPECT_EQ(shownNames(*source), own);
}

TEST_F(ItemDataSource, SortsByKeyAndDirectionWithFoldersApartOnRequest) {
  const std::string dir = folder("Sorted");
  for (const char* name : {"b2.jpg", "a10.jpg", "c1.jpg"}) touch(dir + "/" + name);
  fs::create_directories(dir + "/m folder");
  std::ofstream(dir + "/a10.jpg", std::ios::binary | std::ios::app) << "longer";
  auto source = ODItemDataSource::make();
  source->setCurrentPath(dir);
  source->setSortsFolderSeparately(true);
  EXPECT_EQ(shownNames(*source), (std::vector<std::string>{"m folder", "a10.jpg", "b2.jpg", "c1.jpg"}));
  // Any direction but 0 is descending: files before folders, names backwards.
  source->setSortDirection(2);
  EXPECT_EQ(shownNames(*source), (std::vector<std::string>{"c1.jpg", "b2.jpg", "a10.jpg", "m folder"}));
  source->setSortsFolderSeparately(false);
  source->setSortDirection(0);
  source->setSortMode(kODSortByFileSize);
  EXPECT_EQ(shownNames(*source).back(), "a10.jpg");
  source->setSortMode(kODSortByIndexInName);
  EXPECT_EQ(shownNames(*source), (std::vector<std::string>{"m folder", "c1.jpg", "b2.jpg", "a10.jpg"}));
}

// A flat folder filled in batches, each reload merging the new items into the last sort:
// the order is the one a whole sort gives, one name in two folders by their paths, and
// every item is found by its path.
TEST_F(ItemDataSource, ABatchMergedIntoTheLastSortOrdersAsAWholeSort) {
  const std::string dir = folder("Batches");
  std::vector<std::string> paths;
  for (const char* sub : {"y", "x"})
    for (const char* name : {"IMG_2.jpg", "img_10.jpg", "a.jpg", "Zed.jpg", "IMG_1.jpg"}) {
      fs::create_directories(dir + "/" + sub);
      paths.push_back(dir + "/" + sub + "/" + name);
      touch(paths.back());
    }
  auto source = ODItemDataSource::make();
  const std::shared_ptr<ODFlatFolderItem> flat = source->rootItem()->flatFolderItem();
  const ODItem::Ptr flatItem = flat;
  source->setCurrentItem(flatItem);
  const auto shownPaths = [&source] {
    std::vector<std::string> out;
    for (const ODItem::Ptr& item : *source->sortedItems()) out.push_back(item->path());
    return out;
  };
  for (std::size_t first = 0; first < paths.size(); first += 3) {
    std::vector<ODItem::Ptr> batch;
    for (std::size_t i = first; i < std::min(paths.size(), first + 3); ++i)
      batch.push_back(ODItem::itemWithURL(paths[i], flatItem));
    flat->addFiles(batch);
    source->invalidateAllItems(false, false);
    const std::vector<std::string> merged = shownPaths();
    // Another direction and back sorts the whole list again.
    source->setSortDirection(1);
    source->setSortDirection(0);
    EXPECT_EQ(merged, shownPaths()) << "after " << first + batch.size() << " files";
    for (const std::string& path : paths)
      EXPECT_EQ(bool(source->browserViewObjectForKey(path)),
                std::find(merged.begin(), merged.end(), path) != merged.end()) << path;
  }
  const std::vector<std::string> all = shownPaths();
  ASSERT_EQ(all.size(), paths.size());
  // The same name in two folders: the one of the folder first by path first.
  const auto at = [&all](const std::string& path) { return std::find(all.begin(), all.end(), path) - all.begin(); };
  EXPECT_LT(at(dir + "/x/IMG_2.jpg"), at(dir + "/y/IMG_2.jpg"));
  EXPECT_LT(at(dir + "/x/a.jpg"), at(dir + "/y/a.jpg"));
}

// The shown items are found by their resolved paths: an entry that is no link by its
// folder's resolved path and its name, a link by its target.
TEST_F(ItemDataSource, ShownItemsAreFoundByTheirResolvedPaths) {
  const std::string dir = folder("Resolved"), other = folder("Elsewhere");
  touch(dir + "/a.jpg");
  touch(other + "/x.jpg");
  fs::create_directories(dir + "/sub");
  fs::create_symlink("a.jpg", dir + "/near.jpg");
  fs::create_symlink(other + "/x.jpg", dir + "/far.jpg");
  fs::create_symlink(other, dir + "/away");
  fs::create_symlink("missing.jpg", dir + "/dangling.jpg");
  auto source = ODItemDataSource::make();
  source->setCurrentPath(dir);
  ASSERT_EQ(source->numberOfItemsInBrowserView(), 6);
  for (const ODItem::Ptr& item : *source->sortedItems()) {
    // Two links to one file share it: either item answers.
    const std::string resolved = resolvedPath(item->path());
    const ODItem::Ptr found = source->browserViewObjectForResolvedPath(resolved);
    ASSERT_TRUE(found) << item->fileName() << " as " << resolved;
    EXPECT_EQ(resolvedPath(found->path()), resolved) << item->fileName();
  }
  const std::string real = fs::canonical(dir).string();
  EXPECT_EQ(source->browserViewObjectForResolvedPath(fs::canonical(other).string() + "/x.jpg")->fileName(), "far.jpg");
  EXPECT_EQ(source->browserViewObjectForResolvedPath(real + "/sub")->fileName(), "sub");
  EXPECT_FALSE(source->browserViewObjectForResolvedPath(real + "/far.jpg"));
  EXPECT_FALSE(source->browserViewObjectForResolvedPath(real + "/away"));
}

TEST_F(ItemDataSource, AValueSetAgainReloadsNothingAndTheViewsSeeTheList) {
  const std::string dir = folder("Views");
  touch(dir + "/one.jpg");
  touch(dir + "/two.jpg");
  auto source = ODItemDataSource::make();
  auto view = std::make_shared<CountingView>();
  source->setCurrentView(view);
  source->setCurrentPath(dir);
  const int afterChange = view->reloads;
  EXPECT_EQ(afterChange, 1);
  source->setFilterByRating(0);
  source->setSortMode(source->sortMode());
  source->setSortDirection(0);
  source->setFormats(std::nullopt);
  source->setShowsRawFiles(true);
  source->setFilterByImageVerify(kODFilterAllFiles);
  EXPECT_EQ(view->reloads, afterChange);
  source->setSortDirection(1);
  source->setFilterString(std::string("one"));
  EXPECT_EQ(view->reloads, afterChange + 2);

  EXPECT_EQ(source->numberOfItemsInBrowserView(), 1);
  EXPECT_EQ(source->browserViewObjectAtIndex(0)->fileName(), "one.jpg");
  EXPECT_FALSE(source->browserViewObjectAtIndex(1));
  EXPECT_EQ(source->browserViewIndexOfObject(nullptr), -1);
  EXPECT_EQ(source->browserViewIndexOfObject(source->browserViewObjectForKey(dir + "/two.jpg")), -1);
  EXPECT_EQ(source->browserViewObjectForResolvedPath(dir + "/one.jpg"), source->browserViewObjectAtIndex(0));
  EXPECT_EQ(source->browserViewLocateObjectByPath(dir + "/two.jpg"), source->browserViewObjectForKey(dir + "/two.jpg"));
  EXPECT_EQ(source->browserViewLocateObjectByPath(std::nullopt), source->rootItem());
}

TEST_F(ItemDataSource, HistoryGoesBackAndForwardAndANewChangeDropsForward) {
  const std::string first = folder("first"), second = folder("second"), third = folder("third");
  touch(first + "/photo.jpg");
  auto source = ODItemDataSource::make();
  auto control = std::make_shared<BackForward>();
  source->setupBackwardForwardSegmentedControlTo(control);
  test::PostCounter changed(kODBrowserDidChangeParentFolder, source.get());

  // A file under the home folder makes its folder current.
  source->setCurrentPath(first + "/photo.jpg");
  EXPECT_EQ(source->currentPath(), first);
  ASSERT_TRUE(userInfoValue<ODItem::Ptr>(changed.last, "item"));
  EXPECT_EQ(*userInfoValue<ODItem::Ptr>(changed.last, "item"), source->currentItem());
  source->setCurrentPath(second);
  // The current item again, or a package refused, records nothing.
  source->setCurrentItem(source->currentItem());
  EXPECT_EQ(changed.count, 2);
  EXPECT_TRUE(control->back);
  EXPECT_FALSE(control->forward);

  source->backward();
  EXPECT_EQ(source->currentPath(), first);
  EXPECT_TRUE(control->forward);
  control->segment = 1;
  source->backwardForward();
  EXPECT_EQ(source->currentPath(), second);
  source->backward();
  source->setCurrentPath(third);
  EXPECT_FALSE(source->undoManager().canRedo());
  EXPECT_FALSE(control->forward);
  source->backward();
  EXPECT_EQ(source->currentPath(), first);

  // Going back to a folder the tree no longer holds finds the new item by its path.
  source->setCurrentPath(third);
  auto home = std::static_pointer_cast<ODFolderItem>(source->currentItem()->parent());
  home->reloadContents();  // new items for every entry
  source->backward();
  EXPECT_EQ(source->currentPath(), first);
  EXPECT_TRUE(source->rootItem()->hasItem(source->currentItem()));

  // The history keeps every step, whatever the documents' undo levels are.
  defaults().setInteger(1, "ODMaximumUndoSteps");
  for (const std::string& path : {second, third, first, second}) source->setCurrentPath(path);
  for (const std::string& path : {first, third, second, first}) {
    source->backward();
    EXPECT_EQ(source->currentPath(), path);
  }
  defaults().removeObjectForKey("ODMaximumUndoSteps");
}

TEST_F(ItemDataSource, TheFolderTreeFollowsTheCurrentFolderAndItsLoads) {
  const std::string dir = folder("tree"), sub = folder("tree/sub");
  touch(sub + "/late.jpg");
  auto source = ODItemDataSource::make();
  auto tree = std::make_shared<FolderTree>();
  auto view = std::make_shared<CountingView>();
  source->setOutlineView(tree);
  source->setCurrentView(view);
  source->setCurrentPath(dir);
  EXPECT_EQ(tree->selected, source->currentItem());
  const ODItem::Ptr subItem = source->browserViewObjectForKey(sub);
  ASSERT_TRUE(subItem);

  // A folder's disclosure changed: its row alone reloads.
  source->folderIsExpandableFlagChanged(subItem);
  ASSERT_EQ(tree->rowReloads.size(), 1u);
  EXPECT_FALSE(tree->withChildren);
  // A folder that finished loading without a row in the tree changes nothing.
  const int reloads = view->reloads;
  source->folderContentIsReady(subItem);
  EXPECT_EQ(view->reloads, reloads);
  // The selected folder's loaded contents become the shown list.
  source->folderContentIsReady(source->currentItem());
  EXPECT_EQ(view->reloads, reloads + 1);
  EXPECT_EQ(tree->reloaded.back(), source->rootItem());

  source->setCurrentItem(nullptr);
  EXPECT_EQ(source->currentItem(), source->rootItem());
  EXPECT_FALSE(tree->selected);
}

TEST_F(ItemDataSource, AnOutsideFolderBecomesTheRootsOnlyEntryWithoutVolumes) {
  const std::string outside = users.root.at("elsewhere/photos");
  fs::create_directories(outside);
  auto source = ODItemDataSource::make();
  source->setCurrentPath(outside);
  EXPECT_EQ(source->currentPath(), outside);
  EXPECT_EQ(source->rootItem()->rootItemsPathArray(), (std::vector<std::string>{outside}));
  // A path that is no folder changes nothing; with volume discovery on nothing either.
  source->setCurrentPath(users.root.at("elsewhere/missing"));
  EXPECT_EQ(source->currentPath(), outside);
  defaults().setBool(true, "ODBrowserAutomaticVolumesDiscovery");
  source->setCurrentPath(users.root.at("elsewhere"));
  EXPECT_EQ(source->currentPath(), outside);

  // Rebuilt from the volumes, the root still leads to the current folder (through the
  // temporary folder, which is shown only with hidden items); no step is recorded.
  defaults().setBool(true, "ODBrowserShowHiddenFilesAndFolders");
  const std::size_t steps = source->undoManager().undoCount();
  source->updateRootItem(true);
  EXPECT_FALSE(source->rootItem()->usePathes());
  EXPECT_EQ(source->currentPath(), outside);
  EXPECT_EQ(source->undoManager().undoCount(), steps);
  defaults().removeObjectForKey("ODBrowserShowHiddenFilesAndFolders");
}

TEST_F(ItemDataSource, FollowsTheCurrentFolderRenamedOrDeletedOnDisk) {
  const std::string parent = folder("parent"), current = folder("parent/current");
  auto source = ODItemDataSource::make();
  source->setCurrentPath(current);
  ASSERT_EQ(source->currentPath(), current);
  ASSERT_TRUE(test::runCommand("mv " + quoted(current) + " " + quoted(parent + "/renamed")));
  EXPECT_TRUE(test::pumpUntil([&] { return source->currentPath() == parent + "/renamed"; }, 20000ms))
      << source->currentPath();
  fs::remove(parent + "/renamed");
  EXPECT_TRUE(test::pumpUntil([&] { return source->currentPath() == parent; }, 20000ms)) << source->currentPath();
}

TEST_F(ItemDataSource, AFolderMadeSinceItsParentWasListedIsFoundAtOnce) {
  const std::string parent = folder("parent");
  defaults().setBool(true, "ODBrowserAutomaticVolumesDiscovery");  // a path not found is not made a root
  auto source = ODItemDataSource::make();
  source->setCurrentPath(parent);
  ASSERT_EQ(source->currentPath(), parent);
  // No notice of the file system is handled in between, as when a folder panel makes a
  // folder and it is chosen at once.
  fs::create_directories(parent + "/made/deeper");
  source->setCurrentPath(parent + "/made/deeper");
  EXPECT_EQ(source->currentPath(), parent + "/made/deeper");
  source->setCurrentPath(parent + "/never");
  EXPECT_EQ(source->currentPath(), parent + "/made/deeper");
}

TEST_F(ItemDataSource, WithMapsOnTheGeotaggedShownItemsAreAnnounced) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const std::string dir = folder("Trip");
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:blue " + quoted(dir + "/tagged.jpg")));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -GPSLatitude=48 -GPSLatitudeRef=N -GPSLongitude=2 "
                               "-GPSLongitudeRef=E " + quoted(dir + "/tagged.jpg")));
  touch(dir + "/untagged.jpg");
  defaults().setBool(true, "ODMapKitEnabled");
  auto source = ODItemDataSource::make();
  test::PostCounter found(kODBrowserGPSItemsDidFound, source.get());
  source->setCurrentPath(dir);
  ASSERT_TRUE(test::pumpUntil([&] {
    const auto* items = userInfoValue<std::vector<ODItem::Ptr>>(found.last, kODGPSItemsKey);
    return items && items->size() == 1;
  }, 20000ms));
  EXPECT_EQ((*userInfoValue<std::vector<ODItem::Ptr>>(found.last, kODGPSItemsKey))[0]->fileName(), "tagged.jpg");
}

// A photo library's album class, and a class derived from it.
class AlbumItem : public ODFolderItem {
 public:
  static std::shared_ptr<AlbumItem> make(const std::string& path) {
    return std::shared_ptr<AlbumItem>(new AlbumItem(path));
  }

 protected:
  explicit AlbumItem(const std::string& path) : ODFolderItem(path, nullptr) {}
};
class SmartAlbumItem : public AlbumItem {
 public:
  static std::shared_ptr<SmartAlbumItem> make(const std::string& path) {
    return std::shared_ptr<SmartAlbumItem>(new SmartAlbumItem(path));
  }

 private:
  explicit SmartAlbumItem(const std::string& path) : AlbumItem(path) {}
};

TEST_F(ItemDataSource, WakesWithTheDefaultsAndKeepsTheControlsInStep) {
  defaults().setInteger(kODSortByEXIFDate, "ODBrowserDefaultSortMode");
  const std::string dir = folder("album");
  auto source = ODItemDataSource::make();
  auto sortPopUp = std::make_shared<SortPopUp>();
  auto pathPopUp = std::make_shared<PathPopUp>();
  source->setSortPopUpButton(sortPopUp);
  source->setPathPopUp(pathPopUp);
  source->awakeFromNib();
  EXPECT_EQ(source->sortMode(), kODSortByEXIFDate);
  EXPECT_EQ(source->filterByFileFolder(), kODFilterFilesAndFolders);
  EXPECT_EQ(source->filterByGPS(), kODFilterGeotaggedAndUntagged);
  EXPECT_TRUE(pathPopUp->choose);
  EXPECT_FALSE(pathPopUp->root);

  defaults().setBool(false, "ODBrowserShowFilesAndFolders");
  EXPECT_EQ(source->filterByFileFolder(), kODFilterFilesOnly);
  defaults().removeObjectForKey("ODBrowserShowFilesAndFolders");
  EXPECT_EQ(source->filterByFileFolder(), kODFilterFilesAndFolders);
  defaults().setBool(true, "ODBrowserAutomaticVolumesDiscovery");
  EXPECT_TRUE(pathPopUp->root);
  EXPECT_FALSE(pathPopUp->choose);
  defaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
  EXPECT_TRUE(pathPopUp->root && pathPopUp->choose);

  ODItemDataSource::registerPhotoOrderClass(typeid(AlbumItem), "IPhoto order");
  source->setCurrentItem(AlbumItem::make(dir));
  ASSERT_EQ(sortPopUp->titles.size(), 14u);
  EXPECT_EQ(sortPopUp->titles[13], "IPhoto order");
  EXPECT_EQ(pathPopUp->path, dir);
  source->setCurrentItem(SmartAlbumItem::make(dir));
  EXPECT_EQ(sortPopUp->titles.size(), 13u);
  source->unregisterObservers();
  defaults().setBool(false, "ODBrowserShowFilesAndFolders");
  EXPECT_EQ(source->filterByFileFolder(), kODFilterFilesAndFolders);
  defaults().removeObjectForKey("ODBrowserShowFilesAndFolders");
}

}  // namespace
}  // namespace od
