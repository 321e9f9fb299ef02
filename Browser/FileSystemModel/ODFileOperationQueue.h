// Runs file operations one after another, first in, first out: an operation added to
// an empty queue starts at once, any other when every operation added before it has
// finished. Observers of "operationsCount" hear of every add and removal.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Backend/Utils/SerialQueue.h"
#include "Browser/FileSystemModel/ODFileOperation.h"

namespace od {

class ODFileOperationQueue : public ODKeyValueObservable {
 public:
  /// The shared queue, made on first use and kept for the life of the process.
  static ODFileOperationQueue& defaultQueue();

  ODFileOperationQueue() = default;
  ~ODFileOperationQueue() override;

  /// Queues the operation and starts it when it is the only one (on the calling
  /// thread, which should be the main thread); the next one starts on the main queue
  /// once this one has posted "ODFileOperationDidFinish".
  void addFileOperation(const ODFileOperation::Ptr& operation);
  void removeOperation(const ODFileOperation::Ptr& operation);
  /// A copy of the queued operations, in order; the first is the running one.
  std::vector<ODFileOperation::Ptr> operations() const;
  std::size_t operationsCount() const;
  bool isFinished() const;
  void setIsFinished(bool finished);

 private:
  std::vector<ODFileOperation::Ptr> mutableOperations_;
  // Always taken in this order: methods first, then accessors.
  mutable SerialQueue methodsSyncQueue_{"ODFileOperationQueue.methods"};
  mutable SerialQueue accessorsSyncQueue_{"ODFileOperationQueue.accessors"};
  bool isFinished_ = false;
  std::vector<std::uint64_t> observerTokens_;
  // Cleared when the queue goes, for reactions already on the main queue.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace od
