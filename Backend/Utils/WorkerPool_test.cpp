#include "Backend/Utils/WorkerPool.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "Backend/Utils/RowBands.h"

namespace od {
namespace {

long threadId() { return long(syscall(SYS_gettid)); }

/// The kernel ids of the process's threads now.
std::set<long> liveThreads() {
  std::set<long> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(std::stol(entry.path().filename().string()));
  return ids;
}

/// Sets the band limit for a scope.
struct BandLimit {
  explicit BandLimit(unsigned limit) { rowBandThreadLimit = limit; }
  ~BandLimit() { rowBandThreadLimit = 0; }
};

TEST(WorkerPoolTest, BandedCallsStartNoThreadsAfterThePoolsFirstUse) {
  // Eight bands a call, whatever the cores: every band records the kernel thread it ran
  // on. A thread started by a later call has an id the process did not have after the
  // first call.
  BandLimit limit(8);
  std::mutex mutex;
  std::set<long> seen;
  std::set<long> afterFirst;
  const long caller = threadId();
  for (int call = 0; call < 100; ++call) {
    std::vector<int> rows(512, 0);
    forRowBands(rows.size(), std::size_t(1) << 16, [&](std::size_t first, std::size_t end) {
      for (std::size_t r = first; r < end; ++r) rows[r] += int(r);
      if (first == 0) {
        EXPECT_EQ(threadId(), caller);  // the first band runs on the caller
      }
      std::lock_guard lock(mutex);
      seen.insert(threadId());
    });
    for (std::size_t r = 0; r < rows.size(); ++r) ASSERT_EQ(rows[r], int(r));
    if (call == 0) afterFirst = liveThreads();
  }
  for (long id : seen) EXPECT_TRUE(afterFirst.count(id)) << "thread " << id << " started after the first call";
  EXPECT_EQ(liveThreads(), afterFirst);
  EXPECT_EQ(poolThreadsStarted(), coreCount() - 1);
}

TEST(WorkerPoolTest, NestedCallsFinishAndTheFirstErrorReachesTheCaller) {
  // Every task of every level starts a job of its own: with more tasks than workers
  // the callers must run their own tasks rather than wait on a busy pool.
  std::atomic<int> leaves{0};
  forPoolTasks(3 * coreCount(), [&](std::size_t) {
    forPoolTasks(3 * coreCount(), [&](std::size_t) { forPoolTasks(4, [&](std::size_t) { ++leaves; }); });
  });
  EXPECT_EQ(leaves.load(), int(36 * coreCount() * coreCount()));

  std::atomic<int> ran{0};
  EXPECT_THROW(forPoolTasks(16,
                            [&](std::size_t task) {
                              ++ran;
                              if (task == 5) throw std::runtime_error("band failed");
                            }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 16);  // the other tasks still ended before the call returned
}

}  // namespace
}  // namespace od
