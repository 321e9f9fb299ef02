// A lock on a file for the length of a read-modify-write of it, between processes:
// two writers that each read a file, change a part and write it back take turns, so
// neither writes back what it read before the other's change.
//
// The lock is an advisory lock (flock) on the file the path names when the lock is
// taken. Writers replace a file whole (a temporary renamed onto it), so a waiter may
// get the lock of a file the path no longer names: it then locks the file that took
// its place, until the lock it holds is on the file the path names. A thread that
// already holds the lock of a file takes it again at once (an edit inside an edit of
// the same file never waits for itself), by the same path too once the edit has replaced
// the file.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace od {

/// How long a lock another program holds is waited for, off the threads that never wait.
inline constexpr int kFileEditLockWaitMilliseconds = 5000;

/// The refusal of a write whose file another program holds: the file named.
std::string fileInUseText(const std::string& path);

class FileEditLock {
 public:
  /// Takes the lock of the file at path (links followed). Held by another program,
  /// the lock is waited for at most kFileEditLockWaitMilliseconds, and not at all on a
  /// thread that never waits (neverWaitOnThisThread): then busy() is true and nothing is
  /// locked. Without a regular file that can be opened for reading nothing is locked
  /// (locked() false).
  explicit FileEditLock(const std::string& path);
  /// Takes the lock only if no other program holds it now, on any thread: held, busy()
  /// is true and nothing is locked.
  struct NoWait {};
  FileEditLock(const std::string& path, NoWait);
  /// The calling thread (the program's main thread, which draws every window and
  /// answers every script) never waits for a lock: a lock another program holds is
  /// answered busy at once.
  static void neverWaitOnThisThread();
  ~FileEditLock();
  FileEditLock(const FileEditLock&) = delete;
  FileEditLock& operator=(const FileEditLock&) = delete;

  bool locked() const { return fd_ >= 0 || held_; }
  /// Another program held the file's lock for longer than it is waited for.
  bool busy() const { return busy_; }

  /// Whether another program (or another thread of this one) holds the lock of the file
  /// at path now, tried without waiting; false without a regular file.
  static bool heldElsewhere(const std::string& path);

 private:
  void take(const std::string& path, std::chrono::steady_clock::time_point until);
  int fd_ = -1;
  bool held_ = false;  // locked by an outer lock of this thread, or handed to it
  bool busy_ = false;
  unsigned long long device_ = 0, inode_ = 0;
  std::optional<std::string> path_;  // the path this lock (or the outer one) covers on this thread
};

/// The lock of a file waited for on a worker for a thread that never waits: taken here
/// (waiting until the deadline at most), then held for the owner, whose FileEditLock of
/// the same file takes it at once, until this ends. Made and ended on any thread.
class FileEditLockHandOver {
 public:
  FileEditLockHandOver(const std::string& path, std::thread::id owner, std::chrono::steady_clock::time_point until);
  ~FileEditLockHandOver();
  FileEditLockHandOver(const FileEditLockHandOver&) = delete;
  FileEditLockHandOver& operator=(const FileEditLockHandOver&) = delete;
  /// Taken before the deadline (false: still held by the other program, or no file).
  bool locked() const { return fd_ >= 0; }
  /// Another program still held the file at the deadline.
  bool busy() const { return busy_; }

 private:
  int fd_ = -1;
  bool busy_ = false;
  unsigned long long device_ = 0, inode_ = 0;
};

/// Runs work on the calling thread, one that never waits (the main thread), once the
/// files' locks may be had there: at once when no other program holds any of them (true);
/// otherwise a worker waits for the held ones, kFileEditLockWaitMilliseconds at most, and
/// work runs through post (which queues a function for the calling thread) with the locks
/// the worker got handed over to it (false). Files another program still holds then are
/// never worked on: inUse runs through post instead of work, given them, to answer them
/// as in use (fileInUseText). Work that may ask the user first (a save, with its options
/// window) takes each file's lock itself, right before its write: with holdLocks false it
/// runs once the files are free, holding none of their locks.
bool runWhenFileLocksAreFree(const std::vector<std::string>& paths, std::function<void()> work,
                             std::function<void(const std::vector<std::string>& inUse)> inUse,
                             const std::function<void(std::function<void()>)>& post, bool holdLocks = true);

/// The last check of a save, run by the write itself once every question about it was
/// answered (the format's options sheet, the flattening questions), right before a byte is
/// written: a question may stay up for long, and the file may be changed or locked by
/// another program meanwhile. The innermost check of this thread made while it lives;
/// what it answers is a refusal, empty when the write may go on.
/// Runs this thread's innermost check before a write: its refusal, empty without one.
std::string checkBeforeWrite();

/// Told by the write once its bytes are in the file (or it gave up): what the check took
/// for the write (the file's lock) is let go before the write tells the user anything (a
/// refusal, an error, its notices), so that no window is up while the file is held. A
/// write after it looks again.
void writeIsOver();

class ScopedCheckBeforeWrite {
 public:
  explicit ScopedCheckBeforeWrite(std::function<std::string()> check, std::function<void()> over = {});
  ~ScopedCheckBeforeWrite();
  ScopedCheckBeforeWrite(const ScopedCheckBeforeWrite&) = delete;
  ScopedCheckBeforeWrite& operator=(const ScopedCheckBeforeWrite&) = delete;

 private:
  friend std::string checkBeforeWrite();
  friend void writeIsOver();
  std::function<std::string()> check_;
  std::function<void()> over_;
  ScopedCheckBeforeWrite* outer_ = nullptr;
};

}  // namespace od
