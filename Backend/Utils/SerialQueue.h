// A serial queue with synchronous dispatch: work handed to sync() runs on the calling
// thread, one block at a time across all threads, in place of a serial dispatch queue
// that is only ever used with a synchronous dispatch.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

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

/// A serial queue over a thread of its own: work handed to async() runs there one block
/// after another in the order given; sync() waits for its block (run at once when called
/// from the queue's own thread), drain() for everything queued before it.
class SerialWorkQueue {
 public:
  explicit SerialWorkQueue(std::string label);
  /// Runs what is queued, then ends the thread.
  ~SerialWorkQueue();
  SerialWorkQueue(const SerialWorkQueue&) = delete;
  SerialWorkQueue& operator=(const SerialWorkQueue&) = delete;

  const std::string& label() const { return label_; }
  void async(std::function<void()> work);
  void sync(const std::function<void()>& work);
  void drain() { sync([] {}); }
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void run();
  const std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace od
