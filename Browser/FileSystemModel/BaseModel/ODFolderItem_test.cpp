/*
 * Runs folder items against real directories: loading, refreshing in place, following changes on
 * disk and answering questions about subfolders and volumes. Loads and scans finish in the
 * background and report through the main queue, so tests pump that queue until a notice has been
 * counted or 20 seconds have passed. The tests of refresh delays use a clock moved by hand, which
 * makes exact millisecond checks possible. Operation tokens kept by a folder show whether new work
 * was started.
 */
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/FileSystemModel/BaseModel/ItemTestSupport.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"

namespace od {
namespace {

using namespace std::chrono_literals;
using Folder = std::shared_ptr<ODFolderItem>;

// Null if the path gives no item or an item that is not a folder. Without a parent the folder is
// its own root, so its change notices have the folder as sender.
Folder folderAt(const std::string& path) { return std::dynamic_pointer_cast<ODFolderItem>(ODItem::itemWithPath(path, nullptr)); }

// Keeps the order of the items, so a comparison with the result checks the sorting as well.
std::vector<std::string> namesOf(const std::vector<ODItem::Ptr>& items) {
  std::vector<std::string> names;
  for (const auto& i : items) names.push_back(i->fileName());
  return names;
}

using test::PostCounter;

class ODFolderItemTest : public ::testing::Test {
 protected:
  void SetUp() override { drainMainQueue(); }
  // Opening the stream truncates an existing file, so writing a.jpg a second time replaces its
  // text.
  void write(const std::string& rel, const std::string& text) { std::ofstream(dir.at(rel), std::ios::binary) << text; }
  test::TestFolder dir;
};

TEST_F(ODFolderItemTest, ALoadListsFoldersSortedFirstAndARefreshKeepsUnchangedChildren) {
  // With number sorting "sub 2" comes before "sub 10". A plain character comparison would put "sub
  // 10" first, because '1' is less than '2'.
  test::resetCurrentParameterRecord()->useNumberSorting = 1;
  for (const char* f : {"sub 10", "sub 2", "Tool.app/Contents"}) std::filesystem::create_directories(dir.at(f));
  write("a.jpg", "a");
  write("b.jpg", "b");
  Folder folder = folderAt(dir.path);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->reloadRequired());
  folder->refresh();  // never loaded: nothing
  EXPECT_TRUE(folder->reloadRequired());
  // Two folders, the package Tool.app and two images make five.
  EXPECT_EQ(folder->fastChildrenCountOnlyVisible(true), 5);
  const auto folders = folder->foldersOnlyVisible(false);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0]->fileName(), "sub 2");  // ordered as the browser shows names
  // A path deeper down finds the child it passes through. The next check shows that the name alone
  // is not enough: the path has to lie under that child.
  EXPECT_EQ(folder->childWithPath(dir.at("sub 2/x/y.jpg"), "sub 2", true), folders[0]);
  EXPECT_EQ(folder->childWithPath(dir.at("other/x.jpg"), "sub 2", true), nullptr);
  EXPECT_NE(folder->childWithPath(dir.at("Tool.app"), "Tool.app", true), nullptr);  // a package is a file child

  const ODItem::Ptr a = folder->childWithPath(dir.at("a.jpg"), "a.jpg", true);
  const ODItem::Ptr b = folder->childWithPath(dir.at("b.jpg"), "b.jpg", true);
  const ODItem::Ptr package = folder->childWithPath(dir.at("Tool.app"), "Tool.app", true);
  // Counters are bound to the item objects, so reloadedB goes on watching the old b.jpg item after
  // its file has been renamed.
  PostCounter reloadedA(kODItemDidReloadNotification, a.get()), reloadedB(kODItemDidReloadNotification, b.get());
  PostCounter folderChanged(kODFolderDidChangeNotification, folder.get());
  // Both changes are made before the one refresh, which is why a single folder notice is expected.
  // The refresh matches children by path, so the renamed file counts as one item gone and one new.
  std::filesystem::rename(dir.at("b.jpg"), dir.at("c.jpg"));  // a rename on disk
  write("a.jpg", "rewritten");
  folder->refresh();
  const auto files = folder->filesOnlyVisible(false);
  // The kept items stay in front and the new c.jpg follows them, so this list is not in name order
  // after a refresh.
  EXPECT_EQ(namesOf(files), (std::vector<std::string>{"a.jpg", "Tool.app", "c.jpg"}));
  EXPECT_EQ(files[0], a);        // same item, reloaded
  EXPECT_EQ(files[1], package);  // unchanged package kept
  // "rewritten" has nine bytes where the old text had one.
  EXPECT_EQ(a->fileSize(), 9u);
  EXPECT_EQ(reloadedA.count, 1);
  EXPECT_EQ(reloadedB.count, 0);
  EXPECT_EQ(b->parent(), nullptr);  // the vanished one is detached
  EXPECT_EQ(folderChanged.count, 1);
  EXPECT_TRUE(folder->hasItem(files[2]));
}

TEST_F(ODFolderItemTest, AnAsynchronousLoadShowsEmptyListsUntilItsResultIsInstalled) {
  write("a.jpg", "a");
  std::filesystem::create_directories(dir.at("sub"));
  Folder folder = folderAt(dir.path);
  PostCounter ready(kODFolderContentIsReady, folder.get());
  folder->reloadContentsAsync();
  // Holding the token lets the test tell a second load from the first: a new load would have put
  // another token in its place.
  const ODFolderItem::Operation first = folder->reloadOp();
  EXPECT_TRUE(folder->isReloadInProgress());
  folder->reloadContentsAsync();  // already loading: nothing
  EXPECT_EQ(folder->reloadOp(), first);
  ASSERT_TRUE(test::pumpUntil([&] { return ready.count >= 1; }, 20000ms));
  EXPECT_FALSE(folder->isReloadInProgress());
  EXPECT_EQ(folder->numberOfChildrenOnlyVisible(false), 2);
  ASSERT_TRUE(userInfoValue<ODItem::Ptr>(ready.last, kODFolderItemKey));
  // The notice carries the folder under kODFolderItemKey as a base item pointer, so the value has
  // to be read with that type.
  EXPECT_EQ(*userInfoValue<ODItem::Ptr>(ready.last, kODFolderItemKey), folder);

  // Detached while loading: the lists stay empty and nothing is posted.
  Folder other = folderAt(dir.path);
  PostCounter otherReady(kODFolderContentIsReady, other.get());
  other->reloadContentsAsync();
  const ODFolderItem::Operation op = other->reloadOp();
  other->itemWillBeDetached();
  EXPECT_TRUE(op->isCanceled());
  // Wait until the background work has let its token go.
  ASSERT_TRUE(test::pumpUntil([&] { return op.use_count() == 1; }, 20000ms));
  drainMainQueue();
  EXPECT_EQ(otherReady.count, 0);
  // The lists exist but are empty, so callers can walk them after a cancelled load without a null
  // check.
  ASSERT_TRUE(other->files() && other->folders());
  EXPECT_EQ(other->numberOfChildrenOnlyVisible(false), 0);
}

/// Notes the stepped clock's time of each call the listener makes.
struct CallTimes : ODFileSystemObserver {
  // Keeps a reference, so the clock must outlive the observer. The test declares the clock first
  // for that reason.
  explicit CallTimes(test::SteppedMainQueueClock& clock) : clock(clock) {}
  void folderDidChange(const ODNotificationCenter::Notification&) override { times.push_back(clock.elapsed()); }
  test::SteppedMainQueueClock& clock;
  std::vector<std::chrono::milliseconds> times;
};

TEST_F(ODFolderItemTest, FilesWrittenOnDiskRefreshTheFolderHalfASecondAfterItsLastEvent) {
  test::SteppedMainQueueClock clock;
  Folder folder = folderAt(dir.path);
  folder->reloadContents();
  auto calls = std::make_shared<CallTimes>(clock);
  // The observer watches the same path as the folder, so its recorded times serve as the reference
  // for the folder's refreshes.
  ODFileSystemListener::sharedListener().addObserver(calls, dir.path);
  PostCounter refreshed(kODFolderDidChangeNotification, folder.get());
  // Three files written 0.1 s apart; inotify's events reach the listener's stream.
  auto& stream = ODFileSystemListener::sharedListener().eventStream();
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) {
    write(name, "x");
    // The events arrive in real time while the clock stands still. Waiting for the path to be
    // pending before each step puts each write in its own 100 ms slot.
    ASSERT_TRUE(test::pumpUntil(
        [&] {
          const auto paths = stream.pendingEventPaths();
          return std::find(paths.begin(), paths.end(), folder->resolvedPath()) != paths.end();
        },
        20000ms));
    clock.step(100ms);
  }
  std::vector<std::chrono::milliseconds> refreshes;
  ODFolderItem::Operation last;
  // Sixty steps of 50 ms cover three seconds of stepped time, well past the half second after the
  // last event.
  for (int i = 0; i < 60; ++i) {
    clock.step(50ms);
    drainMainQueue();  // the calls the listener queued
    // A changed token means that a refresh has started. Keeping the old one in last also stops its
    // address from being used again for a new token, which would hide a refresh.
    if (folder->refreshOp() != last) {
      last = folder->refreshOp();
      refreshes.push_back(clock.elapsed());
    }
  }
  ODFileSystemListener::sharedListener().removeObserver(calls);
  ASSERT_FALSE(calls->times.empty());
  ASSERT_FALSE(refreshes.empty());
  // Each refresh comes exactly 0.5 s after the last event before it, never sooner.
  for (const auto r : refreshes) {
    // For a refresh at 900 ms there has to be a call at exactly 400 ms. A call at 600 ms would
    // have put the refresh off and fails the check below.
    EXPECT_NE(std::find(calls->times.begin(), calls->times.end(), r - 500ms), calls->times.end()) << r.count();
    // (A call in the same turn as the refresh comes after it has started.)
    for (const auto c : calls->times) EXPECT_FALSE(c > r - 500ms && c < r) << c.count() << " " << r.count();
  }
  ASSERT_TRUE(test::pumpUntil([&] { return refreshed.count >= int(refreshes.size()); }, 20000ms));
  EXPECT_EQ(folder->numberOfFilesOnlyVisible(false), 3);
}

TEST_F(ODFolderItemTest, ABurstOfChangeEventsGivesOneRefreshHalfASecondAfterTheLast) {
  test::SteppedMainQueueClock clock;
  std::filesystem::create_directories(dir.at("quiet/sub"));
  Folder folder = folderAt(dir.at("quiet"));
  folder->reloadContents();
  PostCounter refreshed(kODFolderDidChangeNotification, folder.get());
  // Builds the notice by hand and calls the folder directly, so timing here does not depend on the
  // disk.
  auto event = [&](bool scan) {
    ODNotificationCenter::Notification n{kODFileSystemListenerDidChangeAtPathNotification, nullptr,
                                         {{kODFileSystemListenerMustScanSubdirectoriesKey, scan}}};
    folder->folderDidChange(n);
  };
  // Taken from the folder and not made from its path, because the recursive refresh visits the
  // folder's own child objects. It is loaded first since a refresh does nothing to a folder that
  // was never loaded.
  auto sub = std::dynamic_pointer_cast<ODFolderItem>(folder->folderAtIndex(0, false));
  ASSERT_TRUE(sub);
  sub->reloadContents();
  struct Case {
    bool lastMustScan;
    bool subfolderRefreshed;  // a must-scan event makes the refresh recursive
    int notes;  // the folder's own change note; the subfolder's two (itself, its parent)
  };
  int expected = 0;
  // The plain case has to come first: a folder keeps its refresh token afterwards, so the check
  // that the subfolder has none could not hold after a recursive refresh.
  for (const Case c : {Case{false, false, 1}, Case{true, true, 3}}) {
    ODFolderItem::Operation before = folder->refreshOp();
    event(false);
    clock.step(100ms);
    event(false);
    clock.step(100ms);
    event(c.lastMustScan);
    // Events fall at 0, 100 and 200 ms. At 699 ms nothing may have started and at 700 ms the
    // refresh begins. A timer not restarted by later events would have fired at 500 ms.
    clock.step(499ms);
    EXPECT_EQ(folder->refreshOp(), before);
    clock.step(1ms);
    EXPECT_NE(folder->refreshOp(), before);
    EXPECT_EQ(sub->refreshOp() != nullptr, c.subfolderRefreshed);
    // The counter is not reset between cases, so the expected total is 1 and then 4.
    expected += c.notes;
    ASSERT_TRUE(test::pumpUntil([&] { return refreshed.count >= expected; }, 20000ms));
    EXPECT_EQ(refreshed.count, expected);
    const ODFolderItem::Operation after = folder->refreshOp();
    clock.step(2000ms);
    EXPECT_EQ(folder->refreshOp(), after);  // exactly one
    EXPECT_EQ(refreshed.count, expected);
  }
}

TEST_F(ODFolderItemTest, AChangeTheProgramReportsReachesTheWatchedFolder) {
  write("photo.jpg", "x");
  Folder folder = folderAt(dir.path);
  folder->reloadContents();
  FSRef photo = dir.ref("photo.jpg");
  notifyFinderOfChange(&photo);
  // Read without pumping the queue: the path has to be pending as soon as notifyFinderOfChange
  // returns.
  const auto paths = ODFileSystemListener::sharedListener().eventStream().pendingEventPaths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), folder->resolvedPath()), paths.end());
}

TEST_F(ODFolderItemTest, TheSubfolderScanAnswersLaterAndPreviewChangesComeTogether) {
  // The only child is a hidden folder, so the answer depends entirely on whether hidden items
  // count.
  std::filesystem::create_directories(dir.at("only/.hidden"));
  struct Case {
    bool onlyVisible;
    bool answer;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    Folder folder = folderAt(dir.at("only"));
    PostCounter scanned(kODFolderHasSubfoldersNotification, folder.get());
    // The first call starts the scan and says false for the time being, even where the final
    // answer is true. The answer can be relied on once hasSubfoldersIsValid() is true.
    EXPECT_FALSE(folder->hasFoldersOnlyVisible(c.onlyVisible));
    ASSERT_TRUE(test::pumpUntil([&] { return scanned.count >= 1; }, 20000ms));
    EXPECT_TRUE(folder->hasSubfoldersIsValid());
    EXPECT_EQ(folder->hasFoldersOnlyVisible(c.onlyVisible), c.answer);
    EXPECT_EQ(folder->hasSubfoldersOp(), nullptr);
  }

  write("a.jpg", "a");
  write("b.jpg", "b");
  Folder folder = folderAt(dir.path);
  folder->reloadContents();
  const auto files = folder->filesOnlyVisible(false);
  PostCounter changed(kODItemsDidChangeNotification, folder.get());
  // The first call queues one block on the main queue and the second adds its file to the same
  // list, so nothing is posted until the drain and then a single notice names both, in call order.
  for (const auto& f : files) folder->noteParentPreviewImageDidChange(f);
  EXPECT_EQ(changed.count, 0);
  drainMainQueue();
  EXPECT_EQ(changed.count, 1);
  ASSERT_TRUE(userInfoValue<std::vector<ODItem::Ptr>>(changed.last, kODPreviewImagesKey));
  EXPECT_EQ(namesOf(*userInfoValue<std::vector<ODItem::Ptr>>(changed.last, kODPreviewImagesKey)),
            namesOf(files));

  // Dropping the cached previews of the loaded subtree.
  auto group = folder->cacheGroup();
  for (const auto& f : files) group->setObject(std::make_shared<ODCachedPreview>(), f->path());
  // This path lies under the folder but belongs to none of its items. Its entry has to survive,
  // which shows that entries are dropped item by item and not by path prefix.
  group->setObject(std::make_shared<ODCachedPreview>(), dir.at("elsewhere"));
  folder->uncacheChildren();
  for (const auto& f : files) EXPECT_EQ(group->objectForKey(f->path()), nullptr);
  EXPECT_NE(group->objectForKey(dir.at("elsewhere")), nullptr);
  // The cache group is shared and outlives the test, so the extra entry is taken out by hand.
  group->removeObjectForKey(dir.at("elsewhere"));
}

TEST_F(ODFolderItemTest, RemoteAndIncompatibleVolumesAreToldByTheirMount) {
  Folder folder = folderAt(dir.path);
  EXPECT_FALSE(folder->isRemoteFolder());
  EXPECT_FALSE(folder->isIncompatibleFileSystem());
  struct Case {
    const char* volume;
    bool incompatible;
  };
  // Letter case and a trailing "-2" make no difference, while "trend" alone is not enough to
  // match.
  const Case cases[] = {{"/media/trendOSDP", true}, {"/mnt/TRENDosdp-2", true}, {"/mnt/trend", false}, {"/", false}};
  for (const Case& c : cases) EXPECT_EQ(volumeIsIncompatible(c.volume), c.incompatible) << c.volume;
}

}  // namespace
}  // namespace od
