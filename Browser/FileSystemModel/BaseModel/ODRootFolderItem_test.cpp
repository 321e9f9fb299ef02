/*
 * Exercises the root folder item against real folders under a private user tree, in path mode and
 * in volume mode. The fixture puts the defaults in path mode before a test makes its root, since
 * the mode is taken from them at that moment; the volume tests switch the default back on first.
 * Changes reach a root either by a direct call or through notices on the main queue, so tests that
 * wait for the latter must pump or drain that queue. Defaults, the mount table reader and the
 * shared root are process-wide, and what a test changes there has to be undone for the next one.
 */
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileSystemModel/BaseModel/ItemTestSupport.h"
#include "Browser/FileSystemModel/BaseModel/ODSpotlightItem.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/AppKit/WakeTestSupport.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

using namespace std::chrono_literals;

class RootFolderItem : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    // Work left on the queue by an earlier test runs here, before this test makes its root or
    // counts any posts.
    drainMainQueue();
    UserDefaults::standardUserDefaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
    // The places only: the media library's entry is listed after them.
    UserDefaults::standardUserDefaults().setBool(false, "ODBrowserShowMediaLibrary");
  }
  void TearDown() override {
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserAutomaticVolumesDiscovery");
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserShowMediaLibrary");
    // Delivers what the test's roots left queued while the private user folders still exist: they
    // are a member of the fixture, destroyed only after this method.
    drainMainQueue();
  }
  // The visible entries in list order, so comparisons also check where an entry was placed.
  static std::vector<std::string> entryPaths(const std::shared_ptr<ODRootFolderItem>& root) {
    std::vector<std::string> paths;
    for (const auto& f : root->foldersOnlyVisible(true)) paths.push_back(f->url());
    return paths;
  }
  // Makes the folder with its parents and returns its path. A test that needs a path with nothing
  // behind it uses users.root.at() directly.
  std::string folder(const std::string& name) {
    std::filesystem::create_directories(users.root.at(name));
    return users.root.at(name);
  }
  test::OwnUserFolders users;
};

TEST_F(RootFolderItem, ItemsFoundDropsResultsWhoseFilesWentAndKeepsTheOthers) {
  auto root = ODRootFolderItem::make();
  const std::shared_ptr<ODSpotlightItem> found = root->spotlightItem();
  EXPECT_EQ(root->spotlightItem(), found);
  EXPECT_TRUE(found->isLogical());
  EXPECT_EQ(found->displayName(), "Items Found");
  const std::string a = folder("one") + "/a.jpg", b = folder("two") + "/b.jpg", c = folder("two") + "/c.jpg";
  for (const std::string& p : {a, b, c}) std::ofstream(p) << "x";
  // The second path has no file, so the list starts with three results out of four given.
  found->setItemsWithPathes({a, users.root.at("missing.jpg"), b, c});
  const auto names = [&] {
    std::vector<std::string> paths;
    for (const auto& item : found->childrenOnlyVisible(false)) paths.push_back(item->path());
    return paths;
  };
  ASSERT_EQ(names(), (std::vector<std::string>{a, b, c}));
  // A change in another folder leaves these results alone; in theirs, the gone one leaves.
  std::filesystem::remove(b);
  // b is already gone from the disk, yet it stays listed: only results lying in the refreshed
  // folder are looked at again.
  found->refreshPath(folder("one"));
  EXPECT_EQ(names(), (std::vector<std::string>{a, b, c}));
  found->refreshPath(folder("two"));
  EXPECT_EQ(names(), (std::vector<std::string>{a, c}));
  // The watched folder itself tells of a deletion within the refresh delay and a bit.
  std::filesystem::remove(a);
  // The deletion is heard asynchronously, so the loop drains the queue until only c is left. The
  // ten seconds are merely the limit for a failing run.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (names() != std::vector<std::string>{c} && std::chrono::steady_clock::now() < until) {
    drainMainQueue();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(names(), std::vector<std::string>{c});
  found->clearAll();
  EXPECT_TRUE(names().empty());
}

TEST_F(RootFolderItem, PathModeListsStoredFoldersOutsideHomeThenHome) {
  auto root = ODRootFolderItem::make();
  ASSERT_TRUE(root->usePathes());
  EXPECT_TRUE(root->isLogical());
  EXPECT_FALSE(root->displayName().empty());
  EXPECT_EQ(root->cacheGroup(), ODSharedCache::cacheGroup("ODImagePreviewCacheGroup"));
  const std::string inHome = folder("home/Pictures"), outside = folder("photos"),
                    // a sibling whose name begins with the home folder's is not inside it
                    sibling = folder("homework");
  // Of four stored paths two are listed: the one in the home folder is covered by the home entry,
  // and the missing one has no folder. The home folder then follows as the third entry.
  ASSERT_TRUE(root->setRootItemsByPath({inHome, outside, users.root.at("missing"), sibling}));
  EXPECT_EQ(root->pathes(), (std::vector<std::string>{outside, sibling, users.home()}));
  EXPECT_EQ(entryPaths(root), (std::vector<std::string>{outside, sibling, users.home()}));
  EXPECT_EQ(root->numberOfFilesOnlyVisible(true), 0);
  // The stored list keeps the paths that are not shown, so a missing folder can be listed once it
  // appears.
  EXPECT_EQ(root->rootItemsPathArray().size(), 4u);
  EXPECT_FALSE(root->folderAtIndex(-1, true));
  // With three entries the last valid index is 2; one past the end gives null, as a negative index
  // does.
  EXPECT_FALSE(root->folderAtIndex(3, true));
  // Nothing exists at the deeper path; the answer is the listed entry that contains it.
  EXPECT_EQ(root->childWithPath(outside + "/deeper/file.jpg", "photos", true), root->folderAtIndex(0, true));

  // The entries' previews live in the root's group.
  root->setCacheId("RootFolderItemTestGroup");
  EXPECT_EQ(root->folderAtIndex(0, true)->cacheGroup(), ODSharedCache::cacheGroup("RootFolderItemTestGroup"));

  // A path without a folder is accepted too and only lengthens the stored list, from four to five.
  ASSERT_TRUE(root->addRootItemsByPath({users.root.at("missing")}));
  EXPECT_EQ(root->rootItemsPathArray().size(), 5u);
}

TEST_F(RootFolderItem, AFolderMadeAndAnotherGoneAreOneChange) {
  const std::string a = folder("a"), b = users.root.at("b");
  auto root = ODRootFolderItem::make();
  root->setRootItemsByPath({a, b});
  ASSERT_EQ(entryPaths(root), (std::vector<std::string>{a, users.home()}));
  test::PostCounter changed(kODFolderDidChangeNotification, root.get());
  std::filesystem::remove(a);
  std::filesystem::create_directories(b);
  root->fileSystemChanged();
  // The new folder comes after home, because an update appends to the entries that stayed. A fresh
  // listing would put b before home, as pathes() does.
  EXPECT_EQ(entryPaths(root), (std::vector<std::string>{users.home(), b}));
  EXPECT_EQ(changed.count, 1);
  // A second look finds the entries already in line and must not post again.
  root->fileSystemChanged();
  EXPECT_EQ(changed.count, 1);
}

TEST_F(RootFolderItem, StoredFoldersInTwoPlacesAreBothHeard) {
  // The two folders have different parents, so each deletion is heard only if both parents are
  // watched.
  const std::string one = folder("left/one"), two = folder("right/two");
  auto root = ODRootFolderItem::make();
  root->setRootItemsByPath({one, two});
  ASSERT_EQ(root->numberOfFoldersOnlyVisible(true), 3);
  std::filesystem::remove(one);
  EXPECT_TRUE(test::pumpUntil([&] { return root->numberOfFoldersOnlyVisible(true) == 2; }, 20000ms));
  std::filesystem::remove(two);
  EXPECT_TRUE(test::pumpUntil([&] { return root->numberOfFoldersOnlyVisible(true) == 1; }, 20000ms));
  EXPECT_EQ(entryPaths(root), (std::vector<std::string>{users.home()}));
}

// While a root lists the volumes, the login manager's wake signal reaches the main queue
// as the workspace's wake notice, which has the roots bring their entries in line.
TEST_F(RootFolderItem, VolumeModeHearsTheComputerWake) {
  OD_REQUIRE_INSTALLED(test::haveTool("dbus-daemon"), "dbus-daemon (dbus)");
  test::PrivateSystemBus bus;
  ASSERT_TRUE(bus.running());
  UserDefaults::standardUserDefaults().setBool(true, "ODBrowserAutomaticVolumesDiscovery");
  test::PostCounter woke(kNSWorkspaceDidWakeNotification, nullptr);
  {
    // The root's lifetime is what keeps the wake listener going; the end of this block stops it.
    auto root = ODRootFolderItem::make();
    test::FakeLoginManager logind(bus.address(), true);
    ASSERT_TRUE(logind.connected());
    // A signal sent before the listener is connected is lost, so it is repeated, up to 100 times
    // with 200 ms of pumping each.
    for (int i = 0; i < 100 && woke.count == 0; ++i) {
      logind.prepareForSleep(false);
      test::pumpUntil([&] { return woke.count > 0; }, 200ms);
    }
    // Several repeated signals may have arrived by now, so the exact count is not fixed.
    EXPECT_GE(woke.count, 1);
  }
  // With no root in volume mode left, nobody listens.
  drainMainQueue();
  const int heard = woke.count;
  test::FakeLoginManager logind(bus.address(), true);
  logind.prepareForSleep(false);
  // The condition is expected to stay false, so this waits out the full 500 ms to give a stray
  // notice time to arrive.
  test::pumpUntil([&] { return woke.count > heard; }, 500ms);
  EXPECT_EQ(woke.count, heard);
}

TEST_F(RootFolderItem, VolumeModeListsTheComputersDiskAndHomeAndFollowsMounts) {
  UserDefaults::standardUserDefaults().setBool(true, "ODBrowserAutomaticVolumesDiscovery");
  auto root = ODRootFolderItem::make();
  ASSERT_FALSE(root->usePathes());
  root->reloadContentsIfNeeded();
  const std::vector<std::string> paths = entryPaths(root);
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(paths.front(), "/");
  EXPECT_EQ(paths.back(), users.home());
  for (const auto& p : paths) EXPECT_TRUE(p != "/proc" && p != "/sys" && p.rfind("/proc/", 0) != 0) << p;

  // A mount notice with nothing changed notes nothing; path mode stops listening to them.
  test::PostCounter changed(kODFolderDidChangeNotification, root.get());
  ODNotificationCenter::defaultCenter().postNotificationName(kNSWorkspaceDidMountNotification, nullptr);
  EXPECT_EQ(changed.count, 0);
  const std::string stored = folder("stored");
  root->setRootItemsByPath({stored});
  EXPECT_EQ(entryPaths(root), (std::vector<std::string>{stored, users.home()}));
  root->setRootItemsByVolumesList();
  EXPECT_EQ(entryPaths(root), paths);
  // One change for each of the two mode switches; the mount notice before them added none.
  EXPECT_EQ(changed.count, 2);
}

// The reader is a plain function pointer and cannot capture, so the table is handed over through
// this global.
const char* gMountTable = "";
std::string fakeMountTable() { return gMountTable; }

TEST_F(RootFolderItem, TheMountTableIsWatchedWhileARootIsInVolumeMode) {
  test::SteppedMainQueueClock clock;
  ODVolumeWatcher::setMountTableReader(fakeMountTable);
  // Set before the root is made, so the first look does not depend on the machine's real mounts.
  gMountTable = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  UserDefaults::standardUserDefaults().setBool(true, "ODBrowserAutomaticVolumesDiscovery");
  test::PostCounter mounted(kNSWorkspaceDidMountNotification, nullptr),
      unmounted(kNSWorkspaceDidUnmountNotification, nullptr);
  {
    auto root = ODRootFolderItem::make();
    struct Step {
      const char* table;
      int mounts, unmounts;
    };
    // The counts are running totals. In the third step one disk replaces another between two
    // looks, which is one mount and one unmount: 1, 0 becomes 2, 1. The \040 in the second table
    // is the mount table's octal escape for a space.
    const Step steps[] = {
        {"22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", 0, 0},
        {"22 1 8:1 / / rw - ext4 /dev/sda1 rw\n40 22 8:17 / /media/ann/My\\040Disk rw - vfat /dev/sdb1 rw\n", 1, 0},
        {"22 1 8:1 / / rw - ext4 /dev/sda1 rw\n41 22 8:33 / /media/ann/Other rw - vfat /dev/sdc1 rw\n", 2, 1},
        {"22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", 2, 2},
    };
    for (const Step& step : steps) {
      gMountTable = step.table;
      // One step equals the watcher's two-second period; the drain then delivers the notices it
      // posted on the main queue.
      clock.step(2000ms);
      drainMainQueue();
      EXPECT_EQ(mounted.count, step.mounts) << step.table;
      EXPECT_EQ(unmounted.count, step.unmounts) << step.table;
    }
  }
  // Without a root in volume mode nobody looks.
  gMountTable = "";
  // Two periods pass, so a timer still running would have had its turn.
  clock.step(4000ms);
  drainMainQueue();
  EXPECT_EQ(unmounted.count, 2);
  // The reader is static and would outlive this test; null brings back the system's own table.
  ODVolumeWatcher::setMountTableReader(nullptr);
}

TEST_F(RootFolderItem, TheSharedRootLivesWhileItHasUsers) {
  std::weak_ptr<ODRootFolderItem> weak;
  {
    auto first = ODRootFolderItem::copySharedRootFolderItem();
    auto second = ODRootFolderItem::copySharedRootFolderItem();
    EXPECT_EQ(first, second);
    // Only a weak reference leaves the block, so from here on the user count alone decides whether
    // the root lives.
    weak = first;
  }
  ODRootFolderItem::releaseSharedRootFolderItem();
  // Two copies were taken and one released, so one user remains.
  EXPECT_FALSE(weak.expired());
  ODRootFolderItem::releaseSharedRootFolderItem();
  EXPECT_TRUE(weak.expired());
  ODRootFolderItem::releaseSharedRootFolderItem();  // one release too many is ignored
  // The surplus release must not push the count below zero: a new copy still gets a root, and its
  // own release balances it.
  EXPECT_NE(ODRootFolderItem::copySharedRootFolderItem(), nullptr);
  ODRootFolderItem::releaseSharedRootFolderItem();
}

}  // namespace
}  // namespace od
