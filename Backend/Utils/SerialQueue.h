// A serial queue with synchronous dispatch: work handed to sync() runs on the calling
// thread, one block at a time across all threads, in place of a serial dispatch queue
// that is only ever used with a synchronous dispatch.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace od {

class SerialQueue {
 public:
  explicit SerialQueue(std::string label) : label_(std::move(label)) {}
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }

  /// Runs work and returns when it has run; no other block of this queue runs
  /// meanwhile. A block that dispatches to its own queue again runs at once instead of
  /// waiting for itself forever.
  void sync(const std::function<void()>& work);

 private:
  const std::string label_;
  std::recursive_mutex mutex_;
};

}  // namespace od
