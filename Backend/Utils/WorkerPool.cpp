#include "Backend/Utils/WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace od {

namespace {

/// One call's tasks. It lives on the caller's stack: workers touch it only while it is
/// queued (claims happen under the pool's lock) or while running a task they claimed,
/// and the caller returns only once it is off the queue and every task has ended.
struct Job {
  void (*run)(void*, std::size_t) = nullptr;
  void* context = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{1};  // task 0 belongs to the caller
  std::size_t ended = 0;             // under the pool's lock
  std::exception_ptr error;          // under the pool's lock
};

class Pool {
 public:
  void run(Job& job) {
    bool queued = false;
    {
      std::lock_guard lock(mutex_);
      startWorkers();
      if (!workers_.empty()) {
        jobs_.push_back(&job);
        queued = true;
      }
    }
    if (queued) wake_.notify_all();
    // The caller's own share: task 0, then whatever the workers have not claimed yet.
    std::exception_ptr error;
    std::size_t endedHere = 0;
    for (std::size_t i = 0; i < job.count; i = job.next.fetch_add(1)) {
      runOne(job, i, error);
      ++endedHere;
    }
    std::unique_lock lock(mutex_);
    if (queued) unqueue(&job);
    job.ended += endedHere;
    if (error && !job.error) job.error = error;
    finished_.wait(lock, [&] { return job.ended == job.count; });
    if (job.error) std::rethrow_exception(job.error);
  }

  void start() {
    std::lock_guard lock(mutex_);
    startWorkers();
  }

  unsigned started() {
    std::lock_guard lock(mutex_);
    return unsigned(workers_.size());
  }

 private:
  static void runOne(Job& job, std::size_t index, std::exception_ptr& error) {
    try {
      job.run(job.context, index);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }

  void unqueue(Job* job) {
    const auto at = std::find(jobs_.begin(), jobs_.end(), job);
    if (at != jobs_.end()) jobs_.erase(at);
  }

  /// Under the lock: the workers, once per process. The caller is one of the cores.
  void startWorkers() {
    if (startedOnce_) return;
    startedOnce_ = true;
    const unsigned wanted = coreCount() - 1;
    for (unsigned n = 0; n < wanted; ++n) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // fewer workers: the callers run more of their tasks themselves
      }
    }
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !jobs_.empty(); });
      Job* job = jobs_.front();
      const std::size_t index = job->next.fetch_add(1);
      if (index + 1 >= job->count) jobs_.pop_front();  // nothing left to claim
      if (index >= job->count) continue;
      lock.unlock();
      std::exception_ptr error;
      runOne(*job, index, error);
      lock.lock();
      if (error && !job->error) job->error = error;
      if (++job->ended == job->count) finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<Job*> jobs_;
  std::vector<std::thread> workers_;
  bool startedOnce_ = false;
};

/// Never destroyed: workers may still be waiting when the process ends.
Pool& pool() {
  static Pool* const shared = new Pool;
  return *shared;
}

}  // namespace

unsigned coreCount() {
  // The cores this process may run on (a process confined to some cores gets no more
  // bands than it has cores to run them on), else all the machine's.
  static const unsigned cores = [] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
      return unsigned(CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
  }();
  return cores;
}

void runPoolTasks(std::size_t count, void (*run)(void*, std::size_t), void* context) {
  if (count == 0 || !run) return;
  Job job;
  job.run = run;
  job.context = context;
  job.count = count;
  pool().run(job);
}

void startPoolWorkers() { pool().start(); }

unsigned poolThreadsStarted() { return pool().started(); }

}  // namespace od
