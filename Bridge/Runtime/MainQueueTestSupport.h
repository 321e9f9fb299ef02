// A main-queue clock that only moves when a test steps it, so that delayed calls run
// at exactly the times a test chooses, without sleeping.
#pragma once

#include <atomic>
#include <chrono>

#include "Bridge/Runtime/ODMainQueue.h"

namespace od::test {

class SteppedMainQueueClock {
 public:
  /// Starts at the real time, so that calls queued before it come due as it moves on.
  SteppedMainQueueClock()
      : start_(std::chrono::duration_cast<std::chrono::milliseconds>(MainQueueClock::now().time_since_epoch()).count() +
               1),
        now_(start_) {
    setMainQueueClock([this] { return MainQueueClock::time_point(std::chrono::milliseconds(now_.load())); });
  }
  ~SteppedMainQueueClock() { setMainQueueClock(nullptr); }
  SteppedMainQueueClock(const SteppedMainQueueClock&) = delete;
  SteppedMainQueueClock& operator=(const SteppedMainQueueClock&) = delete;

  /// Moves the clock on and drains the main queue once.
  int step(std::chrono::milliseconds by) {
    now_ += by.count();
    return drainMainQueue();
  }
  std::chrono::milliseconds elapsed() const { return std::chrono::milliseconds(now_.load() - start_); }

 private:
  const long long start_;
  std::atomic<long long> now_;
};

}  // namespace od::test
