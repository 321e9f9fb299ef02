#include "Backend/Utils/Files/FileEditLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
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

/// The paths this thread holds the lock of: a writer inside an edit that already replaced
/// the file (a new file under the same name) is still inside that edit.
std::multiset<std::string>& pathsHeldByThisThread() {
  thread_local std::multiset<std::string> held;
  return held;
}

/// This thread never waits for a lock.
thread_local bool tNeverWaits = false;

using FileKey = std::pair<unsigned long long, unsigned long long>;

/// The locks workers took for another thread, by file, and the thread each is for.
struct HandedOver {
  std::mutex lock;
  std::map<FileKey, std::thread::id> owners;
};
HandedOver& handedOver() {
  static HandedOver h;
  return h;
}

bool handedToThisThread(const FileKey& file) {
  HandedOver& h = handedOver();
  const std::lock_guard<std::mutex> held(h.lock);
  const auto found = h.owners.find(file);
  return found != h.owners.end() && found->second == std::this_thread::get_id();
}

/// The lock of fd, tried without blocking and then again until `until` (never on the
/// thread that never waits). 0 when taken, else the errno (EWOULDBLOCK: held).
int takeLock(int fd, std::chrono::steady_clock::time_point until) {
  const bool mayWait = !tNeverWaits;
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

/// What locking the file the path names came to.
struct NamedLock {
  int fd = -1;           // the descriptor holding the lock
  bool held = false;     // this thread has it already (an outer lock, or handed to it)
  bool busy = false;     // another holder kept it past the wait
  FileKey file{};
};

/// Locks the file at path, following a file replaced while its lock was awaited until
/// the lock held is on the file the path names.
NamedLock lockNamedFile(const std::string& path, std::chrono::steady_clock::time_point until) {
  NamedLock result;
  for (;;) {
    struct stat named{};
    // Only a regular file: a FIFO or a device is never opened (an open of one waits).
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return result;
    const FileKey key{named.st_dev, named.st_ino};
    if (heldByThisThread().count(key) || handedToThisThread(key)) {
      result.held = true;
      return result;
    }
    const int fd = openUserFile(path, O_RDONLY);
    if (fd < 0) return result;
    const int locked = takeLock(fd, until);
    if (locked == EWOULDBLOCK) {
      ::close(fd);
      result.busy = true;
      return result;
    }
    struct stat held{};
    if (locked == 0 && ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      result.fd = fd;
      result.file = {held.st_dev, held.st_ino};
      return result;
    }
    // Replaced while we waited (or the lock failed): the file the path names now.
    ::close(fd);
    if (locked != 0) return result;
  }
}

}  // namespace

std::string fileInUseText(const std::string& path) {
  return "The file \"" + path + "\" is in use by another program; try again when it has finished with it.";
}

void FileEditLock::neverWaitOnThisThread() { tNeverWaits = true; }

FileEditLock::FileEditLock(const std::string& path) {
  take(path, std::chrono::steady_clock::now() + std::chrono::milliseconds(kFileEditLockWaitMilliseconds));
}

FileEditLock::FileEditLock(const std::string& path, NoWait) { take(path, std::chrono::steady_clock::now()); }

void FileEditLock::take(const std::string& path, std::chrono::steady_clock::time_point until) {
  if (pathsHeldByThisThread().count(path)) {
    held_ = true;
    return;
  }
  const NamedLock lock = lockNamedFile(path, until);
  held_ = lock.held;
  busy_ = lock.busy;
  if (lock.fd < 0 && !lock.held) return;
  path_ = path;
  pathsHeldByThisThread().insert(path);
  if (lock.fd < 0) return;
  fd_ = lock.fd;
  device_ = lock.file.first;
  inode_ = lock.file.second;
  heldByThisThread().insert(lock.file);
}

bool FileEditLock::heldElsewhere(const std::string& path) {
  struct stat named{};
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
  const FileKey key{named.st_dev, named.st_ino};
  if (heldByThisThread().count(key) || handedToThisThread(key)) return false;
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return false;
  int error = 0;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && (error = errno) == EINTR) {
  }
  ::close(fd);  // a lock taken here ends with it
  return error == EWOULDBLOCK;
}

FileEditLockHandOver::FileEditLockHandOver(const std::string& path, std::thread::id owner,
                                           std::chrono::steady_clock::time_point until) {
  const NamedLock lock = lockNamedFile(path, until);
  busy_ = lock.busy;
  if (lock.fd < 0) return;
  HandedOver& h = handedOver();
  const std::lock_guard<std::mutex> held(h.lock);
  // One hand-over of a file at a time: a second waiter for the same owner has nothing
  // more to hold.
  if (!h.owners.emplace(lock.file, owner).second) {
    ::close(lock.fd);
    return;
  }
  fd_ = lock.fd;
  device_ = lock.file.first;
  inode_ = lock.file.second;
}

FileEditLockHandOver::~FileEditLockHandOver() {
  if (fd_ < 0) return;
  {
    HandedOver& h = handedOver();
    const std::lock_guard<std::mutex> held(h.lock);
    h.owners.erase({device_, inode_});
  }
  ::close(fd_);
}

bool runWhenFileLocksAreFree(const std::vector<std::string>& paths, std::function<void()> work,
                             std::function<void(const std::vector<std::string>& inUse)> inUse,
                             const std::function<void(std::function<void()>)>& post, bool holdLocks) {
  // The files free now are locked here and stay locked over the work: looked at only,
  // one another program took before the work's own lock would be answered in use at
  // once, on a thread that never waits, instead of being waited for.
  std::vector<std::string> held;
  {
    std::vector<std::unique_ptr<FileEditLock>> taken;
    for (const std::string& path : paths) {
      auto lock = std::make_unique<FileEditLock>(path, FileEditLock::NoWait{});
      if (lock->busy()) held.push_back(path);
      else taken.push_back(std::move(lock));
    }
    if (held.empty()) {
      if (!holdLocks) taken.clear();
      work();
      return true;
    }
  }
  if (!post) {
    // No queue to come back through: nothing is waited for, the held files are in use now.
    if (inUse) inUse(held);
    return true;
  }
  const std::thread::id owner = std::this_thread::get_id();
  std::thread([owner, held = std::move(held), work = std::move(work), inUse = std::move(inUse), post, holdLocks] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFileEditLockWaitMilliseconds);
    auto locks = std::make_shared<std::vector<std::unique_ptr<FileEditLockHandOver>>>();
    std::vector<std::string> stillHeld;
    for (const std::string& path : held) {
      locks->push_back(std::make_unique<FileEditLockHandOver>(path, owner, until));
      if (locks->back()->busy()) stillHeld.push_back(path);
    }
    if (!stillHeld.empty()) {
      // Nothing is changed under another program's lock: the files are answered in use.
      locks->clear();
      post([inUse, stillHeld] {
        if (inUse) inUse(stillHeld);
      });
      return;
    }
    // Back on the owner's thread: work runs with the locks, then they end there.
    post([locks, work, holdLocks] {
      if (!holdLocks) locks->clear();
      work();
      locks->clear();
    });
  }).detach();
  return false;
}

FileEditLock::~FileEditLock() {
  if (path_) {
    auto& paths = pathsHeldByThisThread();
    if (const auto found = paths.find(*path_); found != paths.end()) paths.erase(found);
  }
  if (fd_ < 0) return;
  heldByThisThread().erase({device_, inode_});
  ::close(fd_);  // closing the last descriptor ends the lock
}

namespace {
thread_local ScopedCheckBeforeWrite* innermostCheckBeforeWrite = nullptr;
}  // namespace

ScopedCheckBeforeWrite::ScopedCheckBeforeWrite(std::function<std::string()> check, std::function<void()> over)
    : check_(std::move(check)), over_(std::move(over)), outer_(innermostCheckBeforeWrite) {
  innermostCheckBeforeWrite = this;
}

ScopedCheckBeforeWrite::~ScopedCheckBeforeWrite() { innermostCheckBeforeWrite = outer_; }

std::string checkBeforeWrite() {
  ScopedCheckBeforeWrite* const check = innermostCheckBeforeWrite;
  return check && check->check_ ? check->check_() : std::string();
}

void writeIsOver() {
  ScopedCheckBeforeWrite* const check = innermostCheckBeforeWrite;
  if (check && check->over_) check->over_();
}

}  // namespace od
