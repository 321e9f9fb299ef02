#include "Backend/Utils/Files/FileEditLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <thread>
#include <utility>

#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

/// The files this thread holds the lock of (device and inode).
std::set<std::pair<unsigned long long, unsigned long long>>& heldByThisThread() {
  thread_local std::set<std::pair<unsigned long long, unsigned long long>> held;
  return held;
}

/// This thread never waits for a lock.
thread_local bool tNeverWaits = false;

/// The lock of fd, tried without blocking and then again until the wait ends (none on
/// the thread that never waits). 0 when taken, else the errno (EWOULDBLOCK: held).
int takeLock(int fd) {
  const bool mayWait = !tNeverWaits;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFileEditLockWaitMilliseconds);
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || !mayWait || std::chrono::steady_clock::now() >= until) return error;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace

std::string fileInUseText(const std::string& path) {
  return "The file \"" + path + "\" is in use by another program; try again when it has finished with it.";
}

void FileEditLock::neverWaitOnThisThread() { tNeverWaits = true; }

FileEditLock::FileEditLock(const std::string& path) {
  for (;;) {
    struct stat named{};
    // Only a regular file: a FIFO or a device is never opened (an open of one waits).
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
    if (heldByThisThread().count({named.st_dev, named.st_ino})) {
      held_ = true;
      return;
    }
    const int fd = openUserFile(path, O_RDONLY);
    if (fd < 0) return;
    const int locked = takeLock(fd);
    if (locked == EWOULDBLOCK) {
      ::close(fd);
      busy_ = true;
      return;
    }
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
