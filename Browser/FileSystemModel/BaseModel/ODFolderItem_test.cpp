#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"

namespace od {
namespace {

using namespace std::chrono_literals;
using Folder = std::shared_ptr<ODFolderItem>;

Folder folderAt(const std::string& path) { return std::dynamic_pointer_cast<ODFolderItem>(ODItem::itemWithPath(path, nullptr)); }

std::vector<std::string> namesOf(const std::vector<ODItem::Ptr>& items) {
  std::vector<std::string> names;
  for (const auto& i : items) names.push_back(i->fileName());
  return names;
}

/// Counts the posts of one name by one sender.
struct PostCounter {
  PostCounter(const char* name, const void* sender) {
    token = ODNotificationCenter::defaultCenter().addObserver(
        name, ODNotificationCenter::InfoObserver([this](const ODNotificationCenter::Notification& n) {
          ++count;
          last = n.userInfo;
        }),
        sender);
  }
  ~PostCounter() { ODNotificationCenter::defaultCenter().removeObserver(token); }
  int count = 0;
  ODNotificationCenter::UserInfo last;
  ODNotificationCenter::Token token;
};

class ODFolderItemTest : public ::testing::Test {
 protected:
  void SetUp() override { drainMainQueue(); }
  void write(const std::string& rel, const std::string& text) { std::ofstream(dir.at(rel), std::ios::binary) << text; }
  test::TestFolder dir;
};

TEST_F(ODFolderItemTest, ALoadListsFoldersSortedFirstAndARefreshKeepsUnchangedChildren) {
  test::resetCurrentParameterRecord()->useNumberSorting = 1;
  for (const char* f : {"sub 10", "sub 2", "Tool.app/Contents"}) std::filesystem::create_directories(dir.at(f));
  write("a.jpg", "a");
  write("b.jpg", "b");
  Folder folder = folderAt(dir.path);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->reloadRequired());
  folder->refresh();  // never loaded: nothing
  EXPECT_TRUE(folder->reloadRequired());
  EXPECT_EQ(folder->fastChildrenCountOnlyVisible(true), 5);
  const auto folders = folder->foldersOnlyVisible(false);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0]->fileName(), "sub 2");  // ordered as the browser shows names
  EXPECT_EQ(folder->childWithPath(dir.at("sub 2/x/y.jpg"), "sub 2", true), folders[0]);
  EXPECT_EQ(folder->childWithPath(dir.at("other/x.jpg"), "sub 2", true), nullptr);
  EXPECT_NE(folder->childWithPath(dir.at("Tool.app"), "Tool.app", true), nullptr);  // a package is a file child

  const ODItem::Ptr a = folder->childWithPath(dir.at("a.jpg"), "a.jpg", true);
  const ODItem::Ptr b = folder->childWithPath(dir.at("b.jpg"), "b.jpg", true);
  const ODItem::Ptr package = folder->childWithPath(dir.at("Tool.app"), "Tool.app", true);
  PostCounter reloadedA(kODItemDidReloadNotification, a.get()), reloadedB(kODItemDidReloadNotification, b.get());
  PostCounter folderChanged(kODFolderDidChangeNotification, folder.get());
  std::filesystem::rename(dir.at("b.jpg"), dir.at("c.jpg"));  // a rename on disk
  write("a.jpg", "rewritten");
  folder->refresh();
  const auto files = folder->filesOnlyVisible(false);
  EXPECT_EQ(namesOf(files), (std::vector<std::string>{"a.jpg", "Tool.app", "c.jpg"}));
  EXPECT_EQ(files[0], a);        // same item, reloaded
  EXPECT_EQ(files[1], package);  // unchanged package kept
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
  const ODFolderItem::Operation first = folder->reloadOp();
  EXPECT_TRUE(folder->isReloadInProgress());
  folder->reloadContentsAsync();  // already loading: nothing
  EXPECT_EQ(folder->reloadOp(), first);
  ASSERT_TRUE(test::pumpUntil([&] { return ready.count == 1; }));
  EXPECT_FALSE(folder->isReloadInProgress());
  EXPECT_EQ(folder->numberOfChildrenOnlyVisible(false), 2);
  ASSERT_TRUE(userInfoValue<ODItem::Ptr>(ready.last, kODFolderItemKey));
  EXPECT_EQ(*userInfoValue<ODItem::Ptr>(ready.last, kODFolderItemKey), folder);

  // Detached while loading: the lists stay empty and nothing is posted.
  Folder other = folderAt(dir.path);
  PostCounter otherReady(kODFolderContentIsReady, other.get());
  other->reloadContentsAsync();
  const ODFolderItem::Operation op = other->reloadOp();
  other->itemWillBeDetached();
  EXPECT_TRUE(op->isCanceled());
  // Wait until the background work has let its token go.
  ASSERT_TRUE(test::pumpUntil([&] { return op.use_count() == 1; }));
  drainMainQueue();
  EXPECT_EQ(otherReady.count, 0);
  ASSERT_TRUE(other->files() && other->folders());
  EXPECT_EQ(other->numberOfChildrenOnlyVisible(false), 0);
}

TEST_F(ODFolderItemTest, ChangeEventsRefreshOnceHalfASecondAfterTheLast) {
  test::SteppedMainQueueClock clock;
  Folder folder = folderAt(dir.path);
  folder->reloadContents();
  PostCounter refreshed(kODFolderDidChangeNotification, folder.get());
  auto event = [&](bool scan) {
    ODNotificationCenter::Notification n{kODFileSystemListenerDidChangeAtPathNotification, nullptr,
                                         {{kODFileSystemListenerMustScanSubdirectoriesKey, scan}}};
    folder->folderDidChange(n);
  };
  // Files written 0.1 s apart reach the folder through inotify and the listener.
  auto& stream = ODFileSystemListener::sharedListener().eventStream();
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) {
    write(name, "x");
    ASSERT_TRUE(test::pumpUntil(
        [&] {
          const auto paths = stream.pendingEventPaths();
          return std::find(paths.begin(), paths.end(), folder->resolvedPath()) != paths.end();
        },
        20000ms));
    clock.step(100ms);
  }
  clock.step(200ms);  // the stream delivers; the listener queues the folder's call
  drainMainQueue();
  clock.step(499ms);
  EXPECT_EQ(folder->refreshOp(), nullptr);
  clock.step(1ms);
  const ODFolderItem::Operation op = folder->refreshOp();
  ASSERT_NE(op, nullptr);
  ASSERT_TRUE(test::pumpUntil([&] { return refreshed.count == 1; }));
  EXPECT_EQ(folder->numberOfFilesOnlyVisible(false), 3);
  clock.step(2000ms);
  EXPECT_EQ(folder->refreshOp(), op);  // no second refresh

  // Three events 0.1 s apart: one refresh 0.5 s after the third; a must-scan event
  // replaces a pending plain refresh with a recursive one.
  event(false);
  clock.step(100ms);
  event(false);
  clock.step(100ms);
  event(true);
  clock.step(499ms);
  EXPECT_EQ(folder->refreshOp(), op);
  clock.step(1ms);
  EXPECT_NE(folder->refreshOp(), op);
  ASSERT_TRUE(test::pumpUntil([&] { return refreshed.count == 2; }));
  clock.step(2000ms);
  EXPECT_EQ(refreshed.count, 2);
}

TEST_F(ODFolderItemTest, TheSubfolderScanAnswersLaterAndPreviewChangesComeTogether) {
  std::filesystem::create_directories(dir.at("only/.hidden"));
  struct Case {
    bool onlyVisible;
    bool answer;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    Folder folder = folderAt(dir.at("only"));
    PostCounter scanned(kODFolderHasSubfoldersNotification, folder.get());
    EXPECT_FALSE(folder->hasFoldersOnlyVisible(c.onlyVisible));
    ASSERT_TRUE(test::pumpUntil([&] { return scanned.count == 1; }));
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
  group->setObject(std::make_shared<ODCachedPreview>(), dir.at("elsewhere"));
  folder->uncacheChildren();
  for (const auto& f : files) EXPECT_EQ(group->objectForKey(f->path()), nullptr);
  EXPECT_NE(group->objectForKey(dir.at("elsewhere")), nullptr);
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
  const Case cases[] = {{"/media/trendOSDP", true}, {"/mnt/TRENDosdp-2", true}, {"/mnt/trend", false}, {"/", false}};
  for (const Case& c : cases) EXPECT_EQ(volumeIsIncompatible(c.volume), c.incompatible) << c.volume;
}

}  // namespace
}  // namespace od
