#include "Browser/FileOperations/ODTemporaryFileVersion.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/Files/FileVersions.h"
#include "Backend/Utils/HostServices.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Browser/FileSystemModel/ODFileTransfer.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

std::string cacheHome() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.cache";
  return std::string();
}

// This run's folder: made on first use and held by an exclusive lock on its ".lock"
// file until the process ends, which is how a later run tells it from an abandoned one.
struct RunFolder {
  std::mutex lock;
  std::string store;  // the store the folder was made in
  std::string path;
  int lockFd = -1;
};

RunFolder& runFolderState() {
  static RunFolder* state = new RunFolder();  // lives until the process ends
  return *state;
}

bool folderIsAbandoned(const std::string& folder) {
  const int fd = open((folder + "/.lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// Background removals of freed versions, counted so that a caller can wait for them.
// Never destroyed: a removal may still run while the process ends.
struct Removals {
  std::mutex lock;
  std::condition_variable done;
  int pending = 0;
};

Removals& removals() {
  static Removals* state = new Removals();
  return *state;
}

void removeStoredCopy(const std::string& copy) {
  std::error_code ec;
  std::filesystem::remove(copy, ec);
}

std::string megabytes(std::uint64_t bytes) {
  return std::to_string((bytes + (std::uint64_t(1) << 20) - 1) >> 20) + " MB";
}

// A clone of the open file at copy, sharing its blocks; false (and nothing left at copy)
// where the file system cannot clone.
bool cloneInto(int in, const std::string& copy) {
  const int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return false;
  const bool cloned = ioctl(out, FICLONE, in) == 0;
  close(out);
  if (!cloned) unlink(copy.c_str());
  return cloned;
}

// Writes the kept bytes back into the file itself (its inode, so every hard link sees
// them), then gives it the kept copy's dates.
OSErr writeBackIntoFile(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return ioErr;
  const int out = open(to.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat kept, target;
  if (out < 0 || fstat(in, &kept) != 0 || fstat(out, &target) != 0 || !S_ISREG(target.st_mode)) {
    const OSErr err = out < 0 && (errno == EACCES || errno == EPERM || errno == EROFS) ? wPrErr : ioErr;
    close(in);
    if (out >= 0) close(out);
    return err;
  }
  OSErr err = noErr;
  // The room a longer version needs is taken before its first byte is written, so that a
  // full disk leaves the file as it was.
  if (kept.st_size > target.st_size) {
    const int room = posix_fallocate(out, 0, kept.st_size);
    if (room != 0 && room != EOPNOTSUPP && room != EINVAL) err = room == ENOSPC || room == EDQUOT ? dskFulErr : ioErr;
  }
  char buffer[1 << 16];
  off_t written = 0;
  while (err == noErr) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) err = ioErr;
    if (got <= 0) break;
    for (ssize_t done = 0; done < got && err == noErr;) {
      const ssize_t put = pwrite(out, buffer + done, std::size_t(got - done), written);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) err = errno == ENOSPC || errno == EDQUOT ? dskFulErr : ioErr;
      else {
        done += put;
        written += put;
      }
    }
  }
  if (err == noErr && (ftruncate(out, written) != 0 || fsync(out) != 0)) err = ioErr;
  if (err == noErr) {
    const struct timespec times[2] = {kept.st_atim, kept.st_mtim};
    futimens(out, times);
  }
  close(in);
  if (close(out) != 0 && err == noErr) err = ioErr;
  return err;
}

}  // namespace

std::string ODTemporaryFileVersion::versionStoreFolder() {
  const std::string cache = cacheHome();
  return cache.empty() ? std::string() : cache + "/Ordalith/Versions";
}

int ODTemporaryFileVersion::sweepAbandonedVersions() {
  const std::string store = versionStoreFolder();
  if (store.empty()) return 0;
  const std::string own = [] {
    RunFolder& run = runFolderState();
    std::lock_guard guard(run.lock);
    return run.path;
  }();
  int swept = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(store, ec)) {
    const std::string path = entry.path().string();
    if (path == own || entry.path().filename().string().rfind("run-", 0) != 0) continue;
    if (!entry.is_directory(ec) || entry.is_symlink(ec) || !folderIsAbandoned(path)) continue;
    if (removeItemPermanently(path) == noErr) ++swept;
  }
  return swept;
}

void ODTemporaryFileVersion::sweepAbandonedVersionsInBackground() {
  std::thread([] { sweepAbandonedVersions(); }).detach();
}

std::string ODTemporaryFileVersion::runFolder() {
  RunFolder& run = runFolderState();
  const std::string store = versionStoreFolder();
  {
    // The folder is made again when it went (the cache was cleared while the program ran):
    // a command that keeps a version is refused without one.
    std::lock_guard guard(run.lock);
    struct stat st;
    if (!run.path.empty() && run.store == store && lstat(run.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return run.path;
  }
  if (store.empty()) return std::string();
  std::error_code ec;
  std::filesystem::create_directories(store, ec);
  sweepAbandonedVersions();
  std::string pattern = store + "/run-XXXXXX";
  if (!mkdtemp(pattern.data())) return std::string();
  const int fd = open((pattern + "/.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) close(fd);
    removeItemPermanently(pattern);
    return std::string();
  }
  std::lock_guard guard(run.lock);
  if (run.lockFd >= 0) close(run.lockFd);  // the store moved (a test changed the cache folder)
  run.store = store;
  run.path = pattern;
  run.lockFd = fd;
  return run.path;
}

ODTemporaryFileVersion::Ptr ODTemporaryFileVersion::addVersionOfItemAtURL(const std::string& path) {
  return std::make_shared<ODTemporaryFileVersion>(path);
}

ODTemporaryFileVersion::ODTemporaryFileVersion(const std::string& path) : _fileURL(path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const std::string name = lastPathComponent(path);
  const std::string folder = runFolder();
  if (folder.empty()) {
    _failureReason = "was left as it was: no copy of it could be kept to undo the change (the versions folder "
                     "cannot be made).";
    return;
  }
  static std::atomic<unsigned> counter{0};
  const std::string copyName = fillFormat("%ld-%@", {(long long)counter.fetch_add(1), name});
  // What a copy costs is what the file holds, not its size: its holes stay holes.
  const std::uint64_t needed = std::uint64_t(st.st_blocks) * 512u;
  const std::uint64_t available = getVolumeFreeSpace(folder);
  if (available < kUndoDiskReserve || available - kUndoDiskReserve < needed) {
    // A clone takes no room; without one the copy would eat the disk's last reserve.
    const int in = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened;
    const bool cloned = in >= 0 && fstat(in, &opened) == 0 && S_ISREG(opened.st_mode) &&
                        cloneInto(in, folder + "/" + copyName);
    if (in >= 0) close(in);
    if (cloned) {
      _fileVersion = folder + "/" + copyName;
      noteFileVersion(path, _fileVersion);
      return;
    }
    _failureReason = "was left as it was: there is no room to keep a copy of it to undo the change (it needs " +
                     megabytes(needed) + ", and the versions folder's disk has " +
                     megabytes(available > kUndoDiskReserve ? available - kUndoDiskReserve : 0) +
                     " to spare).";
    return;
  }
  std::string copy;
  if (const OSErr err = transferItemNow(ODTransferKind::copy, path, folder, copyName, false, &copy); err == noErr) {
    _fileVersion = copy;
    noteFileVersion(path, copy);
  } else {
    // A file the user may not read is named as such, not as a failure of the store.
    const int probe = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int probeError = errno;
    if (probe >= 0) close(probe);
    if (probe < 0) {
      _failureReason = std::string("could not be read (") + std::strerror(probeError) + ") and was left as it was.";
      return;
    }
    const std::string why = err == dskFulErr ? std::string("the disk is full")
                            : err == wPrErr  ? std::string("the disk is read-only")
                                             : fillFormat("error %ld", {(long long)err});
    _failureReason = "was left as it was: no copy of it could be kept to undo the change (" + why + ").";
  }
}

ODTemporaryFileVersion::~ODTemporaryFileVersion() {
  if (_fileVersion.empty()) return;
  forgetFileVersion(_fileVersion);
  Removals& r = removals();
  {
    std::lock_guard guard(r.lock);
    ++r.pending;
  }
  std::thread([copy = _fileVersion, &r] {
    removeStoredCopy(copy);
    std::lock_guard guard(r.lock);
    --r.pending;
    r.done.notify_all();
  }).detach();
}

void ODTemporaryFileVersion::waitForBackgroundRemovals() {
  Removals& r = removals();
  std::unique_lock guard(r.lock);
  r.done.wait(guard, [&r] { return r.pending == 0; });
}

bool ODTemporaryFileVersion::hasVersion() const {
  std::lock_guard guard(lock_);
  return !_fileVersion.empty();
}

bool ODTemporaryFileVersion::restoreVersion() {
  std::string failure;
  {
    std::lock_guard guard(lock_);
    if (_fileVersion.empty()) return false;
    // A file with other names gets its bytes back in its own inode, so that every name
    // still reaches the one file. Any other file: the copy goes into a temporary beside
    // it and is renamed over it. Either way the version leaves the store only once the
    // file holds it, so a failure never loses both.
    struct stat st;
    const bool linked = lstat(_fileURL.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
    const OSErr err =
        linked ? writeBackIntoFile(_fileVersion, _fileURL)
               : transferItemNow(ODTransferKind::copy, _fileVersion, parentPath(_fileURL), lastPathComponent(_fileURL),
                                 true);
    if (err == noErr) {
      forgetFileVersion(_fileVersion);
      removeStoredCopy(_fileVersion);
      _fileVersion.clear();
      return true;
    }
    failure = fillFormat("[OD] Restoring the version of \"%@\" failed with error %ld; the version is kept",
                         {_fileURL, (long long)err});
  }
  // The host's log is told with the lock let go.
  hostServices().log(failure);
  return false;
}

void ODTemporaryFileVersion::removeVersion() {
  std::lock_guard guard(lock_);
  if (_fileVersion.empty()) return;
  forgetFileVersion(_fileVersion);
  removeStoredCopy(_fileVersion);
  _fileVersion.clear();
}

}  // namespace od
