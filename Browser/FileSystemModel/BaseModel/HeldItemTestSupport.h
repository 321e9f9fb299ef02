// A file item whose preview work waits until the test lets it go, so that the preview
// workers can be kept busy while a test looks at the request queues.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Utils/WorkerPool.h"
#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"

namespace od::test {

class HeldItem : public ODFileItem {
 public:
  static std::shared_ptr<HeldItem> make(const std::string& path) {
    auto item = std::shared_ptr<HeldItem>(new HeldItem(path));
    item->readSnapshot();
    return item;
  }
  void createPreview(const ODItemTaskContext&) override {
    std::unique_lock held(lock);
    ++running;
    changed.notify_all();
    changed.wait(held, [] { return released; });
  }
  /// Starts the workers and gives each one a held item (under the queue "Busy"); returns
  /// once every worker is inside one. Empty when a request was refused.
  static std::vector<std::shared_ptr<HeldItem>> holdEveryWorker(const std::string& folder) {
    {
      // A repeated run starts with the workers held again.
      std::lock_guard held(lock);
      running = 0;
      released = false;
    }
    ODItem::startThreads();
    const unsigned workers = coreCount();
    std::vector<std::shared_ptr<HeldItem>> busy;
    for (unsigned i = 0; i < workers; ++i) {
      busy.push_back(make(folder + "/busy" + std::to_string(i)));
      if (!busy.back()->requestImageOfSize({32, 32}, false, 611, "Busy")) return {};
    }
    std::unique_lock held(lock);
    changed.wait(held, [&] { return running == int(workers); });
    return busy;
  }
  /// Lets every held item finish.
  static void releaseAll() {
    {
      std::lock_guard held(lock);
      released = true;
    }
    changed.notify_all();
  }
  static inline std::mutex lock;
  static inline std::condition_variable changed;
  static inline int running = 0;
  static inline bool released = false;

 private:
  explicit HeldItem(const std::string& path) : ODFileItem(path, nullptr) {}
};

}  // namespace od::test
