#include "Backend/Utils/GlobalLock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Backend/Utils/DebugLog.h"

namespace od {
namespace {

bool freeForAnotherThread(ODGlobalLock* lock) {
  bool got = false;
  std::thread([&] {
    got = lock->tryLock();
    if (got) lock->unlock();
  }).join();
  return got;
}

TEST(GlobalLock, SharedLocksAndNoMetadataLock) {
  EXPECT_EQ(ODGlobalLock::iconLock(), ODGlobalLock::iconLock());
  EXPECT_NE(ODGlobalLock::iconLock(), ODGlobalLock::movieLock());
  EXPECT_NE(ODGlobalLock::movieLock(), ODGlobalLock::resoureForkOperationLock());
  EXPECT_EQ(ODGlobalLock::metadataLock(), nullptr);
  { ODGlobalLockScope none(ODGlobalLock::metadataLock()); }  // locks nothing
}

TEST(GlobalLock, RecursiveOnOneThreadExclusiveAcrossThreads) {
  ODGlobalLock* lock = ODGlobalLock::resoureForkOperationLock();
  lock->lock();
  lock->lock();
  EXPECT_TRUE(lock->tryLock());
  EXPECT_FALSE(freeForAnotherThread(lock));
  lock->unlock();
  lock->unlock();
  EXPECT_FALSE(freeForAnotherThread(lock));  // still held once
  lock->unlock();
  EXPECT_TRUE(freeForAnotherThread(lock));

  {
    ODGlobalLockScope outer(lock);
    ODGlobalLockScope inner(lock);
    EXPECT_FALSE(freeForAnotherThread(lock));
    EXPECT_TRUE(freeForAnotherThread(ODGlobalLock::movieLock()));  // the locks are independent
  }
  EXPECT_TRUE(freeForAnotherThread(lock));

  // Unsynchronised read-modify-write under the lock from several threads adds up.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        ODGlobalLockScope hold(ODGlobalLock::iconLock());
        ODGlobalLockScope again(ODGlobalLock::iconLock());
        counter = counter + 1;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4 * 20000);
}

TEST(DebugLog, SwitchesFollowWholeLaunchArguments) {
  struct Case {
    std::vector<std::string> arguments;
    bool general, browser, slideShow;
  };
  const Case cases[] = {
      {{"ordalith"}, false, false, false},
      {{"ordalith", "-LogBrowser"}, false, true, false},
      {{"ordalith", "-Log"}, true, false, false},
      {{"ordalith", "-LogSlideShow", "-Log"}, true, false, true},
      {{"ordalith", "-Logging", "-log", "x-LogBrowser"}, false, false, false},
  };
  for (const auto& c : cases) {
    setDebugLogArguments(c.arguments);
    testing::internal::CaptureStderr();
    logDebugMessage("general %d", 1);
    logBrowserDebugMessage("browser %s", "two");
    logSlideShowDebugMessage("slides\n");
    const std::string out = testing::internal::GetCapturedStderr();
    const std::string where = c.arguments.back();
    EXPECT_EQ(out.find("general 1\n") != std::string::npos, c.general) << where;
    EXPECT_EQ(out.find("browser two\n") != std::string::npos, c.browser) << where;
    EXPECT_EQ(out.find("slides\n") != std::string::npos, c.slideShow) << where;
    EXPECT_EQ(out.find("slides\n\n"), std::string::npos);  // one line end, not two
    if (!out.empty()) {
      EXPECT_EQ(out.rfind("[OD] ", 0), 0u) << out;
    }
  }
  setDebugLogArguments({});
}

}  // namespace
}  // namespace od
