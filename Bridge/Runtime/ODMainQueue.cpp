#include "Bridge/Runtime/ODMainQueue.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace od {
namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id gMainThread = std::this_thread::get_id();

struct DelayedCall {
  MainQueueClock::time_point due;
  DelayedCallId id;
  std::function<void()> work;
};

struct Queue {
  std::mutex lock;
  std::vector<std::function<void()>> work;
  // The storage of the last pass, handed back to `work` by the next one: a steady
  // trickle of work (a stroke's screen update per mouse step) queues without allocating.
  std::vector<std::function<void()>> spare;
  std::function<void()> wakeUp;
  // Kept in the order of due time, then of queuing (ids grow).
  std::vector<DelayedCall> delayed;
  DelayedCallId nextId = 1;
  std::function<void(std::chrono::milliseconds)> timer;
  std::function<MainQueueClock::time_point()> clock;

  // Room for the first passes as well: the first stroke of the process queues without
  // allocating too.
  Queue() {
    work.reserve(16);
    spare.reserve(16);
  }
};

// Never destroyed: worker threads may still post while the process exits.
Queue& queue() {
  static auto* q = new Queue;
  return *q;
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
  std::vector<std::function<void()>> pass, due;
  bool anyDelayed = false;
  {
    std::lock_guard guard(queue().lock);
    pass.swap(queue().work);
    if (queue().work.capacity() < queue().spare.capacity()) queue().work.swap(queue().spare);
  }
  for (auto& work : pass) work();
  const std::size_t ran = pass.size();
  pass.clear();
  {
    std::lock_guard guard(queue().lock);
    if (queue().spare.capacity() < pass.capacity()) queue().spare.swap(pass);
    anyDelayed = !queue().delayed.empty();
  }
  if (anyDelayed) {
    const MainQueueClock::time_point now = mainQueueNow();
    std::lock_guard guard(queue().lock);
    auto& delayed = queue().delayed;
    auto end = std::find_if(delayed.begin(), delayed.end(), [&](const DelayedCall& c) { return c.due > now; });
    for (auto it = delayed.begin(); it != end; ++it) due.push_back(std::move(it->work));
    delayed.erase(delayed.begin(), end);
  }
  for (auto& work : due) work();
  return int(ran + due.size());
}

void setMainQueueWakeUp(std::function<void()> wakeUp) {
  std::lock_guard guard(queue().lock);
  queue().wakeUp = std::move(wakeUp);
}

DelayedCallId performOnMainThreadAfterDelay(std::chrono::milliseconds delay, std::function<void()> work) {
  if (!work) return 0;
  delay = std::max(delay, std::chrono::milliseconds(0));
  const MainQueueClock::time_point due = mainQueueNow() + delay;
  std::function<void(std::chrono::milliseconds)> timer;
  DelayedCallId id;
  {
    std::lock_guard guard(queue().lock);
    id = queue().nextId++;
    auto& delayed = queue().delayed;
    auto at = std::upper_bound(delayed.begin(), delayed.end(), due,
                               [](MainQueueClock::time_point t, const DelayedCall& c) { return t < c.due; });
    delayed.insert(at, DelayedCall{due, id, std::move(work)});
    timer = queue().timer;
  }
  if (timer) timer(delay);
  return id;
}

bool cancelDelayedCall(DelayedCallId id) {
  std::function<void()> dropped;  // destroyed outside the lock
  std::lock_guard guard(queue().lock);
  auto& delayed = queue().delayed;
  auto it = std::find_if(delayed.begin(), delayed.end(), [id](const DelayedCall& c) { return c.id == id; });
  if (it == delayed.end()) return false;
  dropped = std::move(it->work);
  delayed.erase(it);
  return true;
}

void setMainQueueTimer(std::function<void(std::chrono::milliseconds)> arm) {
  std::lock_guard guard(queue().lock);
  queue().timer = std::move(arm);
}

MainQueueClock::time_point mainQueueNow() {
  std::function<MainQueueClock::time_point()> clock;
  {
    std::lock_guard guard(queue().lock);
    clock = queue().clock;
  }
  return clock ? clock() : MainQueueClock::now();
}

void setMainQueueClock(std::function<MainQueueClock::time_point()> now) {
  std::lock_guard guard(queue().lock);
  queue().clock = std::move(now);
}

}  // namespace od
