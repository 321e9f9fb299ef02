// A main-queue clock that only moves when a test steps it, so that delayed calls run
// at exactly the times a test chooses, without sleeping.
#pragma once

#include <atomic>
#include <chrono>

#include "Bridge/Runtime/ODMainQueue.h"

namespace od::test {

class SteppedMainQueueClock {
 public:
  SteppedMainQueueClock() {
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
  static constexpr long long start_ = 1'000'000;
  std::atomic<long long> now_{start_};
};

}  // namespace od::test
