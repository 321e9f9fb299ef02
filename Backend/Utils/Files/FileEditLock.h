// A lock on a file for the length of a read-modify-write of it, between processes:
// two writers that each read a file, change a part and write it back take turns, so
// neither writes back what it read before the other's change.
//
// The lock is an advisory lock (flock) on the file the path names when the lock is
// taken. Writers replace a file whole (a temporary renamed onto it), so a waiter may
// get the lock of a file the path no longer names: it then locks the file that took
// its place, until the lock it holds is on the file the path names. A thread that
// already holds the lock of a file takes it again at once (an edit inside an edit of
// the same file never waits for itself).
#pragma once

#include <string>

namespace od {

class FileEditLock {
 public:
  /// Waits for the lock of the file at path (links followed). Without a file that
  /// can be opened for reading nothing is locked (locked() false).
  explicit FileEditLock(const std::string& path);
  ~FileEditLock();
  FileEditLock(const FileEditLock&) = delete;
  FileEditLock& operator=(const FileEditLock&) = delete;

  bool locked() const { return fd_ >= 0 || held_; }

 private:
  int fd_ = -1;
  bool held_ = false;  // locked by an outer lock of this thread
  unsigned long long device_ = 0, inode_ = 0;
};

}  // namespace od
