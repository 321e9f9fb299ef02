/*
 * Runs closures off the caller's thread on two process-long threads that share a normal and a low
 * queue. Dispatching queues work under one lock and wakes a thread, which runs it unlocked and
 * then reports itself idle. Stopping discards what is queued and refuses new work until a resume;
 * the threads themselves keep waiting.
 */
#include "Browser/Caches/ODBackgroundQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace od {
namespace {

class BackgroundThreads {
 public:
  BackgroundThreads() {
    for (int i = 0; i < 2; ++i)
      threads_.emplace_back([this] { run(); });
  }
  void push(ODBackgroundPriority priority, std::function<void()> work) {
    {
      std::lock_guard guard(lock_);
      if (stopped_) return;
      (priority == ODBackgroundPriority::low ? low_ : normal_).push_back(std::move(work));
    }
    wake_.notify_one();
  }
  void resume() {
    std::lock_guard guard(lock_);
    stopped_ = false;
  }
  void waitUntilIdle() {
    std::unique_lock held(lock_);
    // Running work counts as well as queued work, so a closure that waits here waits for itself
    // and never returns.
    idle_.wait(held, [this] { return running_ == 0 && normal_.empty() && low_.empty(); });
  }
  void stop() {
    std::unique_lock held(lock_);
    stopped_ = true;
    normal_.clear();
    low_.clear();
    // Bounded, so that a quit never hangs on work that waits for something else.
    idle_.wait_for(held, std::chrono::seconds(10), [this] { return running_ == 0; });
  }

 private:
  [[noreturn]] void run() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock held(lock_);
        wake_.wait(held, [this] { return !normal_.empty() || !low_.empty(); });
        // Low work is taken only when no normal work is queued; within a queue the oldest goes
        // first.
        auto& from = normal_.empty() ? low_ : normal_;
        work = std::move(from.front());
        from.pop_front();
        // Counted under the same lock as the removal, so a waiter never finds the queues empty
        // while this work is still unaccounted for.
        ++running_;
      }
      // The lock is free here, so work may dispatch more work.
      work();
      work = nullptr;  // what the work holds goes before the stop may go on
      {
        std::lock_guard guard(lock_);
        --running_;
      }
      idle_.notify_all();
    }
  }
  std::mutex lock_;
  std::condition_variable wake_, idle_;
  int running_ = 0;
  bool stopped_ = false;
  std::deque<std::function<void()>> normal_, low_;
  std::vector<std::thread> threads_;
};

BackgroundThreads& backgroundThreads() {
  // Lives as long as the process: its threads never end.
  static BackgroundThreads* threads = new BackgroundThreads;
  return *threads;
}

}  // namespace

void dispatchBackground(ODBackgroundPriority priority, std::function<void()> work) {
  if (work) backgroundThreads().push(priority, std::move(work));
}

void stopBackgroundWork() { backgroundThreads().stop(); }

void resumeBackgroundWork() { backgroundThreads().resume(); }

void waitForBackgroundWork() { backgroundThreads().waitUntilIdle(); }

}  // namespace od
