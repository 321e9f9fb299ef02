// The browser's preview requests waiting for a worker: ODItemTask is one unit of work
// (an operation run on a target with one context dictionary, a request count and two
// state flags), ODItemTaskQueue the keyed, ordered store of waiting and running tasks
// with the condition through which requesters and workers meet.
//
// The queue's operations take no lock of their own: every caller brackets its accesses
// with lock() and unlock() (or a std::unique_lock over the queue) and waits only while
// holding it. A task's fields are guarded by the task's own lock, always taken after
// the queue's.
#pragma once

#include <any>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

/// The context of a preview task: "iconPath", "realPath", "identifier",
/// "displayName", "size", "previewType", "reflection".
using ODItemTaskContext = std::map<std::string, std::any>;

class ODItemTask {
 public:
  /// The operation run on the target with the context.
  using Operation = std::function<void(const std::shared_ptr<void>& target, const ODItemTaskContext& context)>;

  ODItemTask(std::shared_ptr<void> target, Operation selector, ODItemTaskContext context, std::int64_t requests);
  static std::shared_ptr<ODItemTask> make(std::shared_ptr<void> target, Operation selector, ODItemTaskContext context,
                                          std::int64_t requests) {
    return std::make_shared<ODItemTask>(std::move(target), std::move(selector), std::move(context), requests);
  }
  ODItemTask(const ODItemTask&) = delete;
  ODItemTask& operator=(const ODItemTask&) = delete;

  /// Runs the operation on the calling thread; its result is ignored.
  void run();

  bool isExecuting() const;
  void setExecuting(bool executing);
  bool isFinished() const;
  void setFinished(bool finished);
  std::int64_t requests() const;
  void incrementRequests();
  void decrementRequests();

  const std::shared_ptr<void>& target() const { return target_; }
  const ODItemTaskContext& context() const { return context_; }
  const Operation& selector() const { return selector_; }
  /// "<ODItemTask: id> Path: <icon path>".
  std::string description() const;
  /// A number that names this task for the life of the process (never reused).
  std::int64_t serial() const { return serial_; }

 private:
  mutable std::mutex lock_;
  std::int64_t requests_;
  bool executing_ = false;
  bool finished_ = false;
  const std::shared_ptr<void> target_;
  const ODItemTaskContext context_;
  const Operation selector_;
  const std::int64_t serial_;
};

class ODItemTaskQueue {
 public:
  using Ptr = std::shared_ptr<ODItemTask>;

  static std::shared_ptr<ODItemTaskQueue> queue() { return std::make_shared<ODItemTaskQueue>(); }
  ODItemTaskQueue();
  ODItemTaskQueue(const ODItemTaskQueue&) = delete;
  ODItemTaskQueue& operator=(const ODItemTaskQueue&) = delete;

  /// Stores the task under the key; a key already present moves to the end, also when
  /// the same task is stored again.
  void setTask(const Ptr& task, const std::string& key);
  /// Removes the key's entry only when it holds this very task.
  void removeTask(const Ptr& task, const std::string& key);
  /// removeTask over the pairs of equal index, up to the shorter array's length, from
  /// the last pair down to the first.
  void removeTasks(const std::vector<Ptr>& tasks, const std::vector<std::string>& keys);
  Ptr taskForKey(const std::string& key) const;
  /// Every key that holds the task, in queue order.
  std::vector<std::string> keysForTask(const Ptr& task) const;
  /// The index must be below count().
  Ptr taskAtIndex(std::size_t index) const;
  std::string keyAtIndex(std::size_t index) const;
  std::size_t count() const { return tasks_.count(); }

  std::condition_variable_any& condition() { return condition_; }
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  /// Sleeps until signalled; the caller holds the lock, which the wait gives up while
  /// it sleeps and holds again when it returns.
  void wait();
  void signal() { condition_.notify_one(); }
  void broadcast() { condition_.notify_all(); }

 private:
  // Keys to task serials in queue order; the serials name the tasks held beside them.
  ODOrderedDictionary tasks_;
  struct Held {
    Ptr task;
    int keys = 0;
  };
  std::map<std::int64_t, Held> bySerial_;
  std::mutex mutex_;
  std::condition_variable_any condition_;
  /// One key less holds the task; it is let go with its last key.
  void forgetIfUnused(std::int64_t serial);
};

}  // namespace od
