/*
 * Two ways to run blocks one at a time: SerialQueue holds a lock on the calling thread, while
 * SerialWorkQueue hands blocks to its own thread through a locked deque.
 */
#include "Backend/Utils/SerialQueue.h"

namespace od {

void SerialQueue::sync(const std::function<void()>& work) {
  std::lock_guard lock(mutex_);
  if (work)
    work();
}

// The thread starts here at once; run() relies on the mutex, signal and deque being declared
// before thread_.
SerialWorkQueue::SerialWorkQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

SerialWorkQueue::~SerialWorkQueue() {
  {
    std::lock_guard guard(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SerialWorkQueue::async(std::function<void()> work) {
  {
    std::lock_guard guard(mutex_);
    work_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void SerialWorkQueue::sync(const std::function<void()>& work) {
  if (isCurrent()) {
    if (work) work();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  async([&] {
    if (work) work();
    std::lock_guard guard(doneMutex);
    done = true;
    // Signalled under the lock, so sync() cannot return and destroy these locals during the call.
    doneSignal.notify_one();
  });
  std::unique_lock lock(doneMutex);
  doneSignal.wait(lock, [&] { return done; });
}

void SerialWorkQueue::run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || !work_.empty(); });
      // Reached empty only when ending, so queued blocks still run first.
      if (work_.empty()) return;
      work = std::move(work_.front());
      work_.pop_front();
    }
    work();
  }
}

}  // namespace od
