#include "Browser/Caches/ODBackgroundQueue.h"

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
      (priority == ODBackgroundPriority::low ? low_ : normal_).push_back(std::move(work));
    }
    wake_.notify_one();
  }

 private:
  [[noreturn]] void run() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock held(lock_);
        wake_.wait(held, [this] { return !normal_.empty() || !low_.empty(); });
        auto& from = normal_.empty() ? low_ : normal_;
        work = std::move(from.front());
        from.pop_front();
      }
      work();
    }
  }
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> normal_, low_;
  std::vector<std::thread> threads_;
};

}  // namespace

void dispatchBackground(ODBackgroundPriority priority, std::function<void()> work) {
  // Lives as long as the process: its threads never end.
  static BackgroundThreads* threads = new BackgroundThreads;
  if (work) threads->push(priority, std::move(work));
}

}  // namespace od
