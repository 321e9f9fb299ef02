#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/WorkerPool.h"
#include "Browser/Caches/CachedKeysTestSupport.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileSystemModel/BaseModel/HeldItemTestSupport.h"
#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

ODItemTaskQueue::Ptr previewTask(CGSize size, std::uint32_t type, bool reflection) {
  return ODItemTask::make(nullptr, nullptr, {{"size", size}, {"previewType", type}, {"reflection", reflection}}, 1);
}

TEST(ODItemPreviewRequests, PreferredTaskOfTwoForOnePath) {
  struct Case {
    const char* what;
    CGSize s1;
    std::uint32_t t1;
    bool r1;
    CGSize s2;
    std::uint32_t t2;
    bool r2;
    int chosen;  // 1 or 2
  } cases[] = {
      {"128 then 256", {128, 128}, 611, false, {256, 256}, 611, false, 2},
      {"256 then 128", {256, 256}, 611, false, {128, 128}, 611, false, 1},
      {"a reflection wins even smaller", {256, 256}, 611, false, {64, 64}, 611, true, 2},
      {"a full mask wins", {256, 256}, 611, false, {64, 64}, 0xFBFE, false, 2},
      {"the stored full mask stays", {64, 64}, 0xFFFF, false, {256, 256}, 0xFBFE, false, 1},
      {"the larger type", {64, 64}, 611, false, {256, 256}, 64, false, 1},
  };
  for (const Case& c : cases) {
    auto first = previewTask(c.s1, c.t1, c.r1), second = previewTask(c.s2, c.t2, c.r2);
    EXPECT_EQ(ODItem::preferedTask(first, second), c.chosen == 1 ? first : second) << c.what;
  }
  auto empty = ODItemTask::make(nullptr, nullptr, {}, 1), full = previewTask({1, 1}, 8, false);
  EXPECT_EQ(ODItem::preferedTask(empty, full), full);
  EXPECT_EQ(ODItem::preferedTask(full, empty), full);
  EXPECT_EQ(ODItem::preferedTask(nullptr, full), full);
}

using test::HeldItem;

TEST(ODItemPreviewRequests, RequestsCollapseIntoOneTaskAndSweepsDropThem) {
  test::TestFolder dir;
  EXPECT_FALSE(HeldItem::make(dir.path)->requestImageOfSize({128, 128}, false, 611, "V"));  // not working
  UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCacheOnDisk");
  const auto busy = HeldItem::holdEveryWorker(dir.path);
  ASSERT_FALSE(busy.empty());
  drainMainQueue();
  std::vector<std::pair<const void*, bool>> states;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      kODQueueEmptyStateNotification, [&](const ODNotificationCenter::Notification& n) {
        states.emplace_back(n.sender, *userInfoValue<bool>(n.userInfo, kODQueueEmptyStateKey));
      });

  struct Case {
    CGSize first, second;
  } orders[] = {{{128, 128}, {256, 256}}, {{256, 256}, {128, 128}}};
  int n = 0;
  for (const Case& c : orders) {
    auto item = HeldItem::make(dir.path + "/photo" + std::to_string(n++) + ".jpg");
    ASSERT_TRUE(item->requestImageOfSize(c.first, false, 611, "View"));
    ASSERT_TRUE(item->requestImageOfSize(c.second, false, 611, "View"));
    std::lock_guard held(ODItem::globalQueue());
    auto task = ODItem::globalQueue().taskForKey(item->url());
    ASSERT_TRUE(task);
    EXPECT_EQ(std::any_cast<CGSize>(task->context().at("size")).width, 256);
  }
  // Icons go to the view's " Icons" queue, named once.
  auto icon = HeldItem::make(dir.path + "/icon.jpg");
  ASSERT_TRUE(icon->requestImageOfSize({32, 32}, false, 64, "View Icons"));
  {
    std::lock_guard held(ODItem::globalQueue());
    EXPECT_EQ(ODItem::queue("View Icons").size(), 1u);
    EXPECT_TRUE(ODItem::queue("View Icons Icons").empty());
    EXPECT_EQ(ODItem::queue("View").size(), 2u);
  }
  // Each task had two requests (and the stored count of its first): sweeps take them down,
  // then drop the keys; the queue says it is empty once.
  for (int sweep = 0; sweep < 4; ++sweep) ODItem::sweepImageQueue("View");
  {
    std::lock_guard held(ODItem::globalQueue());
    EXPECT_TRUE(ODItem::queue("View").empty());
    EXPECT_EQ(ODItem::globalQueue().taskForKey(dir.path + "/photo0.jpg"), nullptr);
  }
  drainMainQueue();
  const void* view = &ODItem::queue("View");
  EXPECT_EQ(std::count(states.begin(), states.end(), std::make_pair(view, false)), 1);
  EXPECT_EQ(std::count(states.begin(), states.end(), std::make_pair(view, true)), 1);
  ODNotificationCenter::defaultCenter().removeObserver(token);

  HeldItem::releaseAll();
  ODItem::stopThreads();
  EXPECT_FALSE(ODItem::isWorking());
  EXPECT_FALSE(busy.front()->requestImageOfSize({128, 128}, false, 611, "V"));
  ODItem::sweepImageQueue("View Icons");
  drainMainQueue();
  UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserCacheOnDisk");
}

// A file item whose preview work takes a little while and counts who is inside it.
class SlowItem : public ODFileItem {
 public:
  static std::shared_ptr<SlowItem> make(const std::string& path) {
    auto item = std::shared_ptr<SlowItem>(new SlowItem(path));
    item->readSnapshot();
    return item;
  }
  void createPreview(const ODItemTaskContext&) override {
    ++inside;
    ++started;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --inside;
  }
  static inline std::atomic<int> inside{0}, started{0};

 private:
  explicit SlowItem(const std::string& path) : ODFileItem(path, nullptr) {}
};

// A stop that follows a start at once still waits for the workers that start was making:
// none of them is left to run a task once the stop returned, however the starts and
// stops follow each other.
TEST(ODItemPreviewRequests, AStopWaitsForEveryWorkerOfTheStartBeforeIt) {
  test::TestFolder dir;
  UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCacheOnDisk");
  std::vector<std::shared_ptr<SlowItem>> items;
  for (int i = 0; i < 64; ++i) items.push_back(SlowItem::make(dir.path + "/slow" + std::to_string(i) + ".jpg"));
  for (int round = 0; round < 20; ++round) {
    ODItem::startThreads();
    ODItem::stopThreads();
    ODItem::startThreads();
    for (const auto& item : items) ASSERT_TRUE(item->requestImageOfSize({32, 32}, false, 611, "Slow"));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ODItem::stopThreads();
    EXPECT_EQ(SlowItem::inside.load(), 0) << round;
    const int started = SlowItem::started.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(SlowItem::started.load(), started) << round;
    for (int sweep = 0; sweep < 4; ++sweep) ODItem::sweepImageQueue("Slow");
  }
  drainMainQueue();
  UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserCacheOnDisk");
}

// A file item whose preview is a bare record; the first one is made only once the
// others were, so that they are ready before it.
class OrderedItem : public ODFileItem {
 public:
  static std::shared_ptr<OrderedItem> make(const std::string& path, bool first) {
    auto item = std::shared_ptr<OrderedItem>(new OrderedItem(path, first));
    item->readSnapshot();
    return item;
  }
  std::shared_ptr<ODPreviewImage> previewImageAtPath(const std::string&, const std::string&, CGSize,
                                                     std::uint32_t) override {
    std::unique_lock held(lock);
    if (first_) {
      changed.wait_for(held, std::chrono::seconds(5), [] { return made == others; });
    } else {
      ++made;
      changed.notify_all();
    }
    return std::make_shared<ODPreviewImage>();
  }
  static inline std::mutex lock;
  static inline std::condition_variable changed;
  static inline int made = 0, others = 0;

 private:
  OrderedItem(const std::string& path, bool first) : ODFileItem(path, nullptr), first_(first) {}
  bool first_;
};

// Previews that several workers make at once go into the cache in the order they were
// asked for, though the later ones are ready first. A worker waits only a short while for
// the previews ahead of its own, so a machine too busy to wake the first worker within it
// delivers out of order: a round that does is tried again (without the wait every round
// delivers the later ones first).
TEST(ODItemPreviewRequests, PreviewsMadeTogetherArriveInTheOrderAskedFor) {
  const unsigned workers = coreCount();
  if (workers < 2) GTEST_SKIP() << "one worker makes the previews one after the other";
  test::TestFolder dir;
  UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCacheOnDisk");
  std::vector<std::string> asked, arrived;
  for (int round = 0; round < 3; ++round) {
    OrderedItem::made = 0;
    OrderedItem::others = int(std::min(3u, workers - 1));
    std::vector<std::shared_ptr<OrderedItem>> items;
    asked.clear();
    for (int i = 0; i <= OrderedItem::others; ++i) {
      items.push_back(OrderedItem::make(
          dir.path + "/ordered" + std::to_string(round) + "-" + std::to_string(i) + ".jpg", i == 0));
      asked.push_back(items.back()->path());
    }
    const auto group = items.front()->cacheGroup();
    auto cached = std::make_shared<test::CachedKeys>();
    group->addCacheListener(cached);
    ODItem::startThreads();
    for (const auto& item : items) ASSERT_TRUE(item->requestImageOfSize({32, 32}, false, 611, "Ordered"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The cache tells its listeners on the main queue, in the order the previews came.
    while (cached->copy().size() < asked.size() && std::chrono::steady_clock::now() < until) {
      drainMainQueue();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ODItem::stopThreads();
    group->removeCacheListener(cached);
    arrived = cached->copy();
    group->removeObjectsForKeys(asked);
    drainMainQueue();
    if (arrived == asked) break;
  }
  EXPECT_EQ(arrived, asked);
  UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserCacheOnDisk");
}

// Files over the size limit get only the cheap kinds of preview.
TEST(ODItemPreviewRequests, FilesOverTheLimitGetTheCheapTypes) {
  test::TestFolder dir;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(false, "ODBrowserCacheOnDisk");
  defaults.setInteger(10, "ODBrowserSkipsHighQualityThumbnailIfFileSizeMoreThan");
  struct Case {
    std::uint64_t bytes;
    std::uint32_t made;
  } cases[] = {{12000000, 0x60}, {10485760, 0xFFFF}};
  for (const Case& c : cases) {
    const std::string path = dir.at(std::to_string(c.bytes) + ".raw");
    ASSERT_EQ(truncate((std::ofstream(path), path.c_str()), off_t(c.bytes)), 0);
    ODItem::Ptr root = ODItem::itemWithPath(dir.path, nullptr);
    ODItem::Ptr item = ODItem::itemWithPath(path, root);
    ASSERT_TRUE(item);
    item->createPreview({{"iconPath", path}, {"realPath", path}, {"displayName", std::string("x")},
                         {"size", CGSize{64, 64}}, {"previewType", std::uint32_t(0xFFFF)}, {"reflection", false}});
    auto preview = std::dynamic_pointer_cast<ODPreviewImage>(item->cacheGroup()->objectForKey(path));
    ASSERT_TRUE(preview) << c.bytes;
    EXPECT_EQ(preview->mask(), c.made) << c.bytes;
    item->cacheGroup()->removeObjectForKey(path);
  }
  defaults.removeObjectForKey("ODBrowserSkipsHighQualityThumbnailIfFileSizeMoreThan");
  defaults.removeObjectForKey("ODBrowserCacheOnDisk");
  drainMainQueue();
}

// Dropping a folder's cached previews touches its direct children only.
TEST(ODItemPreviewRequests, CleanAllCachesDropsTheDirectChildren) {
  test::TestFolder dir;
  std::filesystem::create_directories(dir.at("sub"));
  for (const char* name : {"a.jpg", "b.jpg", "sub/c.jpg"}) std::ofstream(dir.at(name)) << "x";
  UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCacheOnDisk");
  auto folder = std::dynamic_pointer_cast<ODFolderItem>(ODItem::itemWithPath(dir.path, nullptr));
  ASSERT_TRUE(folder);
  folder->reloadContents();
  auto group = folder->cacheGroup();
  for (const char* name : {"a.jpg", "b.jpg", "sub", "sub/c.jpg"})
    group->setObject(std::make_shared<ODCachedPreview>(), dir.at(name));
  folder->cleanAllCaches();
  for (const char* name : {"a.jpg", "b.jpg", "sub"}) EXPECT_FALSE(group->objectForKey(dir.at(name))) << name;
  EXPECT_TRUE(group->objectForKey(dir.at("sub/c.jpg")));
  group->removeObjectForKey(dir.at("sub/c.jpg"));
  UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserCacheOnDisk");
  drainMainQueue();
}

}  // namespace
}  // namespace od
