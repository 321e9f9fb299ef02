#include "Browser/Caches/ODSharedCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Bridge/Runtime/ODMainQueue.h"

namespace od {
namespace {

// The preview cache's cleaning thread may open the thumbnail database of the user's cache
// folder: this program's cache folder is a scratch one.
struct PrivateCacheFolderForCaches : ::testing::Environment {
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "od-cache-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      folder = pattern;
      setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    }
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  std::string folder;
};
[[maybe_unused]] ::testing::Environment* const kPrivateCacheFolderForCaches =
    ::testing::AddGlobalTestEnvironment(new PrivateCacheFolderForCaches);

struct RecordingListener : ODSharedCacheListener {
  void imagesWithKeysDidCache(const std::vector<std::string>& keys) override { cached.push_back(keys); }
  void imagesWithKeysDidUncache(const std::vector<std::string>& keys) override { uncached.push_back(keys); }
  bool needsImageWithKeyInCache(const std::string& key) override { return needed.count(key) != 0; }
  std::vector<std::vector<std::string>> cached, uncached;
  std::set<std::string> needed;
};

// n entries "0" .. "n-1", each used after the one before.
std::shared_ptr<ODSharedCache> filledGroup(int n) {
  auto group = std::make_shared<ODSharedCache>("test");
  for (int i = 0; i < n; ++i) group->setObject(std::make_shared<ODCachedPreview>(), std::to_string(i));
  return group;
}

TEST(ODSharedCache, ListenersAreToldOnTheMainQueueAndRaiseTheMaximum) {
  drainMainQueue();
  auto group = std::make_shared<ODSharedCache>("test");
  auto a = std::make_shared<RecordingListener>(), b = std::make_shared<RecordingListener>(),
       c = std::make_shared<RecordingListener>();
  EXPECT_EQ(group->maxCachedObjects(), 100);
  for (const auto& l : {a, b, c}) group->addCacheListener(l);
  group->addUncacheListener(a);
  EXPECT_EQ(group->maxCachedObjects(), 300);

  group->setObject(nullptr, "nothing");
  group->setObject(std::make_shared<ODCachedPreview>(), "k");
  group->removeObjectsForKeys({"absent"});
  EXPECT_TRUE(a->cached.empty());  // nothing inside the call
  drainMainQueue();
  for (const auto& l : {a, b, c}) EXPECT_EQ(l->cached, (std::vector<std::vector<std::string>>{{"k"}}));
  EXPECT_EQ(a->uncached, (std::vector<std::vector<std::string>>{{}}));  // only the keys that were there
  EXPECT_EQ(group->count(), 1u);

  // 301 entries over a maximum of 300 (three listeners): the oldest one is unnecessary.
  auto many = filledGroup(301);
  for (const auto& l : {a, b, c}) many->addCacheListener(l);
  EXPECT_EQ(many->keysForUnnecessaryObjects(), std::vector<std::string>{"0"});
  drainMainQueue();
}

// Emptying the group tells the listeners on this thread, with the group's lock let go:
// a listener that waits for another thread using the group must not wait forever.
TEST(ODSharedCache, RemoveAllObjectsTellsListenersAfterLettingGoOfTheLock) {
  struct WaitingListener : ODSharedCacheListener {
    void imagesWithKeysDidUncache(const std::vector<std::string>& keys) override {
      told = keys;
      // Kept beyond the call: a future of std::async waits for its thread when it goes.
      counted = std::async(std::launch::async, [this] { return group->count(); });
      answeredInTime = counted.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }
    std::future<std::size_t> counted;
    std::shared_ptr<ODSharedCache> group;
    std::vector<std::string> told;
    bool answeredInTime = false;
  };
  auto group = filledGroup(2);
  auto listener = std::make_shared<WaitingListener>();
  listener->group = group;
  group->addUncacheListener(listener);
  group->removeAllObjects();
  EXPECT_EQ(listener->told, (std::vector<std::string>{"0", "1"}));
  EXPECT_TRUE(listener->answeredInTime);
  group->removeUncacheListener(listener);
  drainMainQueue();
}

TEST(ODSharedCache, CleaningKeepsTheGroupWithinItsAllowance) {
  struct Case {
    int entries;
    std::set<std::string> needed;
    double pressure;
    std::size_t left;
    std::vector<std::string> gone;  // some keys that must have left
  } cases[] = {
      {551, {}, 1.0, 100, {"0", "450"}},            // allowance 550: down to the 100 youngest
      {551, {"449", "450"}, 1.0, 102, {"0", "448"}},  // two adjacent candidates still shown
      {300, {}, 25.0 / 275.0, 299, {"0"}},           // above half: the oldest goes
      {300, {"0"}, 25.0 / 275.0, 300, {}},           // ... unless it is still shown
      {275, {}, 0.0, 275, {}},
  };
  for (const Case& c : cases) {
    auto group = filledGroup(c.entries);
    auto listener = std::make_shared<RecordingListener>();
    listener->needed = c.needed;
    group->addUncacheListener(listener);
    EXPECT_DOUBLE_EQ(ODPreviewCache::cleanCachedImagesInCache(*group, 0.5), c.pressure) << c.entries;
    EXPECT_EQ(group->count(), c.left) << c.entries;
    for (const auto& key : c.gone) EXPECT_FALSE(group->objectForKey(key)) << key;
    for (const auto& key : c.needed) EXPECT_TRUE(group->objectForKey(key)) << key;
    if (c.entries == 551) {
      EXPECT_TRUE(group->objectForKey("451"));
    }
  }
  drainMainQueue();
}

// A preview with a picture of side x side RGBA pixels.
struct PicturedPreview : ODCachedPreview {
  explicit PicturedPreview(std::size_t side) {
    CGPtr<CGColorSpace> space(CGColorSpaceCreateDeviceRGB());
    CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, side, side, 8, side * 4, space.get(), kCGImageAlphaPremultipliedLast));
    picture = CGPtr<CGImage>(CGBitmapContextCreateImage(c.get()));
  }
  CGImageRef previewPicture() const override { return picture.get(); }
  CGPtr<CGImage> picture;
};

// The pictures' bytes have an allowance of their own, whatever their count: the oldest
// go beyond it, unless a listener still shows them.
TEST(ODSharedCache, PicturesStayWithinTheirBytes) {
  auto group = std::make_shared<ODSharedCache>("test");
  for (int i = 0; i < 10; ++i) group->setObject(std::make_shared<PicturedPreview>(64), std::to_string(i));  // 16 KiB each
  auto listener = std::make_shared<RecordingListener>();
  listener->needed = {"1"};
  group->addUncacheListener(listener);
  EXPECT_EQ(ODPreviewCache::keepPicturesWithinBytes(*group, 10 << 14), 0.0);
  EXPECT_EQ(group->count(), 10u);
  EXPECT_EQ(ODPreviewCache::keepPicturesWithinBytes(*group, (6 << 14) + 100), 1.0);
  EXPECT_EQ(group->count(), 7u);  // the six youngest, and "1" that is still shown
  for (const char* key : {"0", "2", "3"}) EXPECT_FALSE(group->objectForKey(key)) << key;
  for (const char* key : {"1", "4", "9"}) EXPECT_TRUE(group->objectForKey(key)) << key;
  drainMainQueue();
}

// Many threads store, read, remove, clean and empty one group while listeners come and go;
// every notice reaches the main queue, and the count agrees with the keys present.
TEST(ODSharedCache, ThreadsShareAGroupWhileItIsCleaned) {
  struct CountingListener : ODSharedCacheListener {
    void imagesWithKeysDidCache(const std::vector<std::string>& keys) override { cached += keys.size(); }
    bool needsImageWithKeyInCache(const std::string& key) override {
      asked.fetch_add(1, std::memory_order_relaxed);
      return key.size() == 1;  // the keys "0" to "9" are still shown
    }
    std::size_t cached = 0;  // main thread only
    std::atomic<std::size_t> asked{0};
  };
  auto group = std::make_shared<ODSharedCache>("threads");
  group->setMaxCachedObjects(20);
  auto kept = std::make_shared<CountingListener>();
  group->addCacheListener(kept);
  group->addUncacheListener(kept);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([group, t] {
      auto passing = std::make_shared<CountingListener>();
      for (int i = 0; i < 2000; ++i) {
        const std::string key = std::to_string((i * 7 + t) % 300);
        switch (i % 8) {
          case 0: group->addCacheListener(passing); break;
          case 1: group->removeObjectsForKeys({key, std::to_string(i % 10)}); break;
          case 2: ODPreviewCache::cleanCachedImagesInCache(*group, 0.5); break;
          case 3: group->removeCacheListener(passing); break;
          case 4: (void)group->keysForUnnecessaryObjects(); break;
          case 5: if (t == 0 && i % 400 == 5) group->removeAllObjects(); break;
          default: break;
        }
        group->setObject(std::make_shared<ODCachedPreview>(), key);
        (void)group->objectForKey(std::to_string(i % 300));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  drainMainQueue();
  EXPECT_EQ(kept->cached, std::size_t(8 * 2000));
  EXPECT_GT(kept->asked.load(), 0u);
  std::size_t present = 0;
  for (int k = 0; k < 300; ++k) present += group->objectForKey(std::to_string(k)) ? 1 : 0;
  EXPECT_EQ(present, group->count());
  EXPECT_EQ(group->cacheListeners().size(), 1u);
}

TEST(ODSharedCache, AnEntryWithoutADateIsTheOldest) {
  auto group = filledGroup(3);
  EXPECT_EQ(group->keyForOldestObject(), "0");
  group->objectForKey("0");  // touched: now the youngest
  EXPECT_EQ(group->keyForOldestObject(), "1");
  group->setLastReferenceDateForKey("2", std::nullopt);
  EXPECT_EQ(group->keyForOldestObject(), "2");
  group->setMaxCachedObjects(1);
  EXPECT_EQ(group->keysForUnnecessaryObjects(), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(std::make_shared<ODSharedCache>("empty")->keyForOldestObject(), std::nullopt);
  drainMainQueue();
}

}  // namespace
}  // namespace od
