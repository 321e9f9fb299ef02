/*
 * Keeps a list of file operations and starts the next one when the running one posts its finish
 * notice. Adding registers a one-off observer for the operation before it can start; that observer
 * hops to the main queue, removes the finished operation and starts whatever is then at the front.
 * The outer serial queue keeps whole adds and removals apart, while the inner one guards the list,
 * the observer tokens and the finished flag.
 */
#include "Browser/FileSystemModel/ODFileOperationQueue.h"

#include <algorithm>
#include <memory>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"

namespace od {

// The object is never deleted, so its destructor does not run at exit.
ODFileOperationQueue& ODFileOperationQueue::defaultQueue() {
  static ODFileOperationQueue* queue = new ODFileOperationQueue;
  return *queue;
}

ODFileOperationQueue::~ODFileOperationQueue() {
  *alive_ = false;
  // The observers capture this, so those still registered must go with the queue.
  for (std::uint64_t token : observerTokens_) ODNotificationCenter::defaultCenter().removeObserver(token);
}

void ODFileOperationQueue::addFileOperation(const ODFileOperation::Ptr& operation) {
  if (!operation) return;
  bool startNow = false;
  methodsSyncQueue_.sync([&] {
    willChangeValueForKey("operationsCount");
    accessorsSyncQueue_.sync([&] { mutableOperations_.push_back(operation); });
    didChangeValueForKey("operationsCount");
    setIsFinished(false);
    // A one-off reaction to this operation's finish, on the main queue: take it out and
    // start the next.
    auto token = std::make_shared<std::uint64_t>(0);
    // Held weakly, so the observer does not keep the operation alive; the list does that. The
    // token is shared because its value is known only after addObserver returns, when the closure
    // has already been made.
    std::weak_ptr<ODFileOperation> weak = operation;
    *token = ODNotificationCenter::defaultCenter().addObserver(
        kODFileOperationDidFinish,
        [this, token, weak, alive = alive_](const std::string&, ODNotificationCenter::Sender) {
          ODNotificationCenter::defaultCenter().removeObserver(*token);
          accessorsSyncQueue_.sync([&] {
            observerTokens_.erase(std::remove(observerTokens_.begin(), observerTokens_.end(), *token),
                                  observerTokens_.end());
          });
          performOnMainThread([this, weak, alive] {
            if (!*alive) return;
            if (auto finished = weak.lock()) removeOperation(finished);
            methodsSyncQueue_.sync([&] {
              std::vector<ODFileOperation::Ptr> queued = operations();
              if (!queued.empty()) queued.front()->start();
            });
          });
        },
        operation.get());
    accessorsSyncQueue_.sync([&] {
      observerTokens_.push_back(*token);
      // Counted after the push: the first add sees 1 and starts, a second sees 2 and waits.
      startNow = mutableOperations_.size() == 1;
    });
    // Comes after the observer is registered, so a finish posted during start is not missed.
    if (startNow) operation->start();
  });
}

// Neither cancels the operation nor starts the next one. The change notices go out even when the
// operation is not in the list.
void ODFileOperationQueue::removeOperation(const ODFileOperation::Ptr& operation) {
  methodsSyncQueue_.sync([&] {
    willChangeValueForKey("operationsCount");
    bool empty = false;
    accessorsSyncQueue_.sync([&] {
      mutableOperations_.erase(std::remove(mutableOperations_.begin(), mutableOperations_.end(), operation),
                               mutableOperations_.end());
      empty = mutableOperations_.empty();
    });
    didChangeValueForKey("operationsCount");
    // Only a removal that leaves the list empty sets this, so a queue that was never used reports
    // false.
    if (empty) setIsFinished(true);
  });
}

std::vector<ODFileOperation::Ptr> ODFileOperationQueue::operations() const {
  std::vector<ODFileOperation::Ptr> copy;
  accessorsSyncQueue_.sync([&] { copy = mutableOperations_; });
  return copy;
}

std::size_t ODFileOperationQueue::operationsCount() const {
  std::size_t count = 0;
  accessorsSyncQueue_.sync([&] { count = mutableOperations_.size(); });
  return count;
}

bool ODFileOperationQueue::isFinished() const {
  bool finished = false;
  accessorsSyncQueue_.sync([&] { finished = isFinished_; });
  return finished;
}

void ODFileOperationQueue::setIsFinished(bool finished) {
  accessorsSyncQueue_.sync([&] { isFinished_ = finished; });
}

}  // namespace od
