#include "Backend/Utils/Files/FileEditLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <utility>

namespace od {
namespace {

/// The files this thread holds the lock of (device and inode).
std::set<std::pair<unsigned long long, unsigned long long>>& heldByThisThread() {
  thread_local std::set<std::pair<unsigned long long, unsigned long long>> held;
  return held;
}

}  // namespace

FileEditLock::FileEditLock(const std::string& path) {
  for (;;) {
    struct stat named{};
    // Only a regular file: a FIFO or a device is never opened (an open of one waits).
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
    if (heldByThisThread().count({named.st_dev, named.st_ino})) {
      held_ = true;
      return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    int locked;
    do locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    struct stat held{};
    if (locked == 0 && ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      fd_ = fd;
      device_ = held.st_dev;
      inode_ = held.st_ino;
      heldByThisThread().insert({device_, inode_});
      return;
    }
    // Replaced while we waited (or the lock failed): the file the path names now.
    ::close(fd);
    if (locked != 0) return;
  }
}

FileEditLock::~FileEditLock() {
  if (fd_ < 0) return;
  heldByThisThread().erase({device_, inode_});
  ::close(fd_);  // closing the last descriptor ends the lock
}

}  // namespace od
