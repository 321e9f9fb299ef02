#include "Backend/Utils/WorkerPool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// A process confined to one core (as by taskset) counts one core: it splits its work
// into no more bands than it can run at once. The count is read once per process, so a
// child of this test confines itself and runs this program again for the answer.
TEST(WorkerPoolTest, AProcessConfinedToOneCoreCountsOne) {
  if (const char* report = std::getenv("OD_TEST_REPORT_CORE_COUNT")) {
    std::FILE* out = std::fopen(report, "w");
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "%u", coreCount());
    std::fclose(out);
    return;
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  const std::filesystem::path report =
      std::filesystem::temp_directory_path() / ("od-core-count-" + std::to_string(getpid()));
  // Everything the child needs is made before the fork: between fork and exec a child of
  // a threaded process may only make system calls. It writes no test report of its own.
  const std::string reportSetting = "OD_TEST_REPORT_CORE_COUNT=" + report.string();
  std::vector<char*> environment;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "GTEST_OUTPUT=", 13) != 0) environment.push_back(*e);
  environment.push_back(const_cast<char*>(reportSetting.c_str()));
  environment.push_back(nullptr);
  char program[] = "od_Utils_tests";
  char filter[] = "--gtest_filter=WorkerPoolTest.AProcessConfinedToOneCoreCountsOne";
  char* arguments[] = {program, filter, nullptr};
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sched_setaffinity(0, sizeof one, &one);
    execve("/proc/self/exe", arguments, environment.data());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::FILE* in = std::fopen(report.c_str(), "r");
  ASSERT_NE(in, nullptr);
  unsigned counted = 0;
  EXPECT_EQ(std::fscanf(in, "%u", &counted), 1);
  std::fclose(in);
  std::filesystem::remove(report);
  EXPECT_EQ(counted, 1u);
}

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
