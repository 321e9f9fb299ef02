#include "Bridge/Runtime/ODMainQueue.h"

#include <deque>
#include <mutex>
#include <thread>

namespace od {
namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id gMainThread = std::this_thread::get_id();

struct Queue {
  std::mutex lock;
  std::deque<std::function<void()>> work;
  std::function<void()> wakeUp;
};

Queue& queue() {
  static Queue q;
  return q;
}

}  // namespace

bool isMainThread() { return std::this_thread::get_id() == gMainThread; }

void performOnMainThread(std::function<void()> work) {
  if (!work) return;
  std::function<void()> wakeUp;
  {
    std::lock_guard guard(queue().lock);
    queue().work.push_back(std::move(work));
    wakeUp = queue().wakeUp;
  }
  if (wakeUp) wakeUp();
}

int drainMainQueue() {
  std::deque<std::function<void()>> pass;
  {
    std::lock_guard guard(queue().lock);
    pass.swap(queue().work);
  }
  for (auto& work : pass) work();
  return int(pass.size());
}

void setMainQueueWakeUp(std::function<void()> wakeUp) {
  std::lock_guard guard(queue().lock);
  queue().wakeUp = std::move(wakeUp);
}

}  // namespace od
