// ODGlobalLock: process-wide recursive locks around services that must not be entered
// from several threads at once (file icons, movie files, resource-fork operations).
// Each user takes one lock immediately around its own calls and releases it on every
// path; ODGlobalLockScope does both.
#pragma once

#include <mutex>

namespace od {

class ODGlobalLock {
 public:
  /// The shared locks; they exist from first use until the process ends.
  static ODGlobalLock* iconLock();
  static ODGlobalLock* movieLock();
  static ODGlobalLock* resoureForkOperationLock();
  /// There is no metadata lock: null, so that the metadata reads bracketed by it lock
  /// nothing (ODGlobalLockScope accepts null).
  static ODGlobalLock* metadataLock() { return nullptr; }

  ODGlobalLock() = default;
  ODGlobalLock(const ODGlobalLock&) = delete;
  ODGlobalLock& operator=(const ODGlobalLock&) = delete;

  /// The same thread may lock again; each lock needs its unlock.
  void lock() { lock_.lock(); }
  void unlock() { lock_.unlock(); }
  /// Takes the lock when it is free or already held by this thread.
  bool tryLock() { return lock_.try_lock(); }

 private:
  std::recursive_mutex lock_;
};

/// Holds a lock for the life of the scope; a null lock holds nothing.
class ODGlobalLockScope {
 public:
  explicit ODGlobalLockScope(ODGlobalLock* lock) : lock_(lock) {
    if (lock_) lock_->lock();
  }
  ~ODGlobalLockScope() {
    if (lock_) lock_->unlock();
  }
  ODGlobalLockScope(const ODGlobalLockScope&) = delete;
  ODGlobalLockScope& operator=(const ODGlobalLockScope&) = delete;

 private:
  ODGlobalLock* lock_;
};

}  // namespace od
