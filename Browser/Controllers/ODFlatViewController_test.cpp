/*
 * Checks the flat view's fill and refresh against real folder trees written to a scratch folder,
 * with find as the independent measure of what should be listed. A controller subclass notes each
 * batch on its way to the folder item, so the tests see both the batch sizes and the final list.
 * The fills are run by calling searchFiles directly on the test's thread, so their outcome can be
 * checked as soon as the call returns.
 */
#include "Browser/Controllers/ODFlatViewController.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODSharedCache.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

/// Records the size of every batch handed to the folder; can stop the fill after the
/// first batch, as the header's stop control would.
class BatchSpy : public ODFlatViewController {
 public:
  static std::shared_ptr<BatchSpy> make(const std::shared_ptr<ODFlatFolderItem>& folder) {
    // The private constructor is out of reach for std::make_shared, hence the plain new. The base
    // derives from enable_shared_from_this, so the object has to be owned by a shared_ptr from the
    // start.
    return std::shared_ptr<BatchSpy>(new BatchSpy(folder));
  }
  void updateWithFiles(const std::vector<ODItem::Ptr>& items) override {
    batches.push_back(items.size());
    // Read before the items are passed on, so it tells the cell's state while the batch was
    // arriving.
    spinning.push_back(flatFolderItem()->treeViewDataCell()->displaysProgress());
    ODFlatViewController::updateWithFiles(items);
    // The stop comes after the base has appended the items, so the first batch is still shown.
    if (stopAfterFirst) setSearching(false);
  }
  std::vector<std::size_t> batches;
  // Whether the folder's tree cell showed progress at each batch.
  std::vector<bool> spinning;
  bool stopAfterFirst = false;

 private:
  explicit BatchSpy(const std::shared_ptr<ODFlatFolderItem>& folder) : ODFlatViewController(folder) {}
};

class FlatView : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    drainMainQueue();
    root = ODRootFolderItem::make();
    spy = BatchSpy::make(root->flatFolderItem());
  }
  void TearDown() override {
    // The controller goes before the queue is drained, so that calls still waiting there are used
    // up here and do not run in the next test.
    spy.reset();
    drainMainQueue();
  }
  /// count files spread over the given number of folders (some nested) below the tree.
  void makeTree(int count, int folders) {
    // Four subfolders share a top folder: with 40 folders, file 47 has remainder 7 and lands in
    // d1/s7/f47.jpg.
    for (int i = 0; i < count; ++i) put("d" + std::to_string(i % folders / 4) + "/s" + std::to_string(i % folders) +
                                        "/f" + std::to_string(i) + ".jpg");
  }
  void put(const std::string& relative) {
    const fs::path path = fs::path(tree()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << relative;
  }
  std::string tree() { return dir.file("tree"); }
  std::set<std::string> shownPaths() {
    std::set<std::string> paths;
    for (const ODItem::Ptr& item : spy->flatFolderItem()->filesOnlyVisible(false)) paths.insert(item->path());
    return paths;
  }
  /// What find lists below the tree as files, hidden folders left out as the browser
  /// leaves them out.
  std::set<std::string> foundByFind() {
    // Only folders are pruned by the leading dot, so hidden files are still printed, as the fill
    // lists them too. With -mindepth 1 the tree's own folder is not put to the name test.
    std::istringstream lines(
        test::captureCommand("find '" + tree() + "' -mindepth 1 -name '.*' -type d -prune -o -type f -print"));
    std::set<std::string> paths;
    for (std::string line; std::getline(lines, line);) paths.insert(line);
    return paths;
  }
  void fill() {
    spy->setSourcePath(tree());
    spy->searchFiles();
  }

  // Members are destroyed in reverse order, so the scratch folder outlives the items and the
  // controller that refer to files in it.
  test::OwnUserFolders users;
  test::ScratchFolder dir;
  std::shared_ptr<ODRootFolderItem> root;
  std::shared_ptr<BatchSpy> spy;
};

TEST(FlatViewBatches, FlushWhenTheWaitingListOutgrowsItsShareOfTheShownList) {
  struct Case {
    std::size_t shown, waiting;
    bool flush;
  };
  // The pairs sit on both sides of each step: 11 waiting files are enough with 99 shown but not
  // with 100, where the next pairs ask for 101.
  for (const Case& c : std::vector<Case>{{0, 10, false},
                                         {0, 11, true},
                                         {99, 11, true},
                                         {100, 11, false},
                                         {150, 100, false},
                                         {150, 101, true},
                                         {1000, 101, false},
                                         {1000, 501, true},
                                         {10000, 501, false},
                                         {20000, 5000, false},
                                         {20000, 5001, true},
                                         {50000, 5001, false},
                                         {50000, 10001, true}})
    EXPECT_EQ(ODFlatViewController::shouldFlush(c.shown, c.waiting), c.flush) << c.shown << " shown, " << c.waiting;
}

TEST_F(FlatView, AFewFilesComeInOneBatchAtTheEnd) {
  makeTree(5, 2);
  fill();
  // Five files never reach the eleven that the batch rule asks for, so the single batch is the
  // handover at the end of the fill.
  EXPECT_EQ(spy->batches, std::vector<std::size_t>{5});
  EXPECT_EQ(shownPaths(), foundByFind());
  EXPECT_FALSE(spy->isSearching());
  // The folder tree's cell spun while the fill ran.
  EXPECT_EQ(spy->spinning, std::vector<bool>{true});
  EXPECT_FALSE(spy->flatFolderItem()->treeViewDataCell()->displaysProgress());
}

TEST_F(FlatView, ALargeTreeShowsElevenFirstThenGrowingBatchesAndWatchesEveryFolder) {
  makeTree(3000, 40);
  put(".hidden/inside.jpg");
  put("Tool.app/Contents/packaged.txt");  // a package is one file: its contents are not listed
  fill();
  ASSERT_GE(spy->batches.size(), 3u);
  EXPECT_EQ(spy->batches.front(), 11u);
  std::size_t shown = 0;
  // The last batch is left out because it holds whatever remained and may be of any size. Each
  // earlier one must satisfy the rule while one file fewer must not, which proves it was handed
  // over at the first possible moment: 11 passes with none shown, 10 does not.
  for (std::size_t i = 0; i + 1 < spy->batches.size(); ++i) {
    EXPECT_TRUE(ODFlatViewController::shouldFlush(shown, spy->batches[i])) << "batch " << i;
    EXPECT_FALSE(ODFlatViewController::shouldFlush(shown, spy->batches[i] - 1)) << "batch " << i << " came late";
    shown += spy->batches[i];
  }
  std::set<std::string> expected = foundByFind();
  // find knows nothing of packages: it prints the file inside and, asked for files only, not the
  // package folder. The expected set is corrected for both.
  expected.erase(tree() + "/Tool.app/Contents/packaged.txt");
  expected.insert(tree() + "/Tool.app");
  // The set swallows duplicates, so its size is compared with that of the item list to expose
  // them.
  EXPECT_EQ(shownPaths().size(), spy->flatFolderItem()->filesOnlyVisible(false).size()) << "a file listed twice";
  EXPECT_EQ(shownPaths(), expected);
  // Ten top folders with four subfolders each, then the source last; neither the hidden
  // folder nor the package.
  const std::vector<std::string> watched = spy->subscribedPaths();
  ASSERT_FALSE(watched.empty());
  EXPECT_EQ(watched.back(), tree());
  EXPECT_EQ(watched.size(), 51u);
  EXPECT_EQ(std::find(watched.begin(), watched.end(), tree() + "/.hidden"), watched.end());
}

TEST_F(FlatView, StoppingShowsWhatWasFoundAndWatchesTheFoldersMetSoFar) {
  makeTree(400, 8);
  spy->stopAfterFirst = true;
  fill();
  // The stopped fill still makes its closing handover, here with nothing in it, which gives the 0.
  EXPECT_EQ(spy->batches, std::vector<std::size_t>({11, 0}));
  EXPECT_EQ(shownPaths().size(), 11u);
  const std::vector<std::string> watched = spy->subscribedPaths();
  ASSERT_FALSE(watched.empty());
  EXPECT_EQ(watched.back(), tree());
  // The whole tree has two top folders, eight subfolders and the source, 11 in all; a longer list
  // would mean a folder was entered twice.
  EXPECT_LT(watched.size(), 12u);
}

TEST_F(FlatView, AFolderThatCannotBeListedGivesAnEmptyViewAndKeepsTheWatchedFolders) {
  makeTree(3, 1);
  fill();
  const std::vector<std::string> watched = spy->subscribedPaths();
  ASSERT_FALSE(watched.empty());
  spy->setSourcePath(tree() + "/d0/s0/f0.jpg");  // a file, not a folder
  spy->searchFiles();
  // The earlier fill's three files must be gone although the new source yields nothing, while the
  // watched folders stay as that fill left them.
  EXPECT_TRUE(spy->flatFolderItem()->filesOnlyVisible(false).empty());
  EXPECT_EQ(spy->subscribedPaths(), watched);
  EXPECT_FALSE(spy->isSearching());
}

// A watched folder that changed: a new subfolder brings its files and is watched; a
// deleted one takes its files; a touched file is read again and loses its cached
// previews while the others keep their items.
TEST_F(FlatView, RefreshingAFolderFollowsNewDeletedAndTouchedEntries) {
  makeTree(40, 4);  // d0/s0 .. d0/s3
  fill();
  const std::string parent = tree() + "/d0";
  // Holding the items keeps them alive, so a newly made item cannot reuse an old address and pass
  // for the same one in the comparison at the end.
  const std::map<std::string, ODItem::Ptr> before = [&] {
    std::map<std::string, ODItem::Ptr> items;
    for (const ODItem::Ptr& item : spy->flatFolderItem()->filesOnlyVisible(false)) items[item->path()] = item;
    return items;
  }();

  for (int i = 0; i < 20; ++i) put("d0/new/n" + std::to_string(i) + ".jpg");
  fs::remove_all(parent + "/s1");
  // One refresh of the parent has to find both the new and the deleted subfolder; neither is
  // refreshed by its own path.
  spy->refreshPath(parent);
  EXPECT_EQ(shownPaths(), foundByFind());
  EXPECT_EQ(spy->flatFolderItem()->filesOnlyVisible(false).size(), foundByFind().size());
  const std::vector<std::string> watched = spy->subscribedPaths();
  EXPECT_NE(std::find(watched.begin(), watched.end(), parent + "/new"), watched.end());
  EXPECT_EQ(std::find(watched.begin(), watched.end(), parent + "/s1"), watched.end());

  // Both files lie in s0, since 0 and 4 leave the same remainder by 4, so a single refresh looks
  // at both.
  const std::string touched = parent + "/s0/f0.jpg", untouched = parent + "/s0/f4.jpg";
  const std::shared_ptr<ODSharedCache> cache = spy->flatFolderItem()->cacheGroup();
  for (const std::string& path : {touched, untouched}) cache->setObject(std::make_shared<ODCachedPreview>(), path);
  ASSERT_EQ(chmod(touched.c_str(), 0600), 0);  // a new attribute-modification date
  spy->refreshPath(parent + "/s0");
  EXPECT_EQ(cache->objectForKey(touched), nullptr);
  EXPECT_NE(cache->objectForKey(untouched), nullptr);
  // The touched file is held to this as well: it loses its cached preview but keeps its item. The
  // files added under d0/new are not in the earlier map and are passed over.
  for (const ODItem::Ptr& item : spy->flatFolderItem()->filesOnlyVisible(false)) {
    if (const auto it = before.find(item->path()); it != before.end()) {
      EXPECT_EQ(item, it->second) << item->path() << " was made again";
    }
  }
}

}  // namespace
}  // namespace od
