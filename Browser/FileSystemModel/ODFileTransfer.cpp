#include "Browser/FileSystemModel/ODFileTransfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Browser/FileSystemModel/ODFSFileOperation.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

// Bytes per step of a data copy: small enough that a stop request or a status report is
// never far away, large enough that the kernel copies efficiently.
constexpr std::size_t kCopyStep = std::size_t(8) << 20;
constexpr std::size_t kBufferSize = std::size_t(1) << 20;

using Clock = std::chrono::steady_clock;

std::mutex gStepObserverLock;
std::function<void(std::uint64_t)> gStepObserver;

void observeStep(std::uint64_t bytes) {
  std::function<void(std::uint64_t)> observer;
  {
    std::lock_guard guard(gStepObserverLock);
    observer = gStepObserver;
  }
  if (observer) observer(bytes);
}

struct Job {
  std::stop_token stop;
  /// Finished files are flushed before they take a name that held another item.
  bool flush = false;
  std::uint64_t bytes = 0;
  /// Whether an item that is replaced goes into the Trash (the user's transfers) rather
  /// than away for good (a kept version put back over its file).
  bool trashReplaced = false;
  /// Where the item the transfer replaced lies in the Trash, and the path it had.
  std::string replacedInTrash, replacedPath;
  std::function<void(std::uint64_t)> progress;
  std::vector<char> buffer;
  /// The folder that holds the item being copied, and the names of the folders the copy
  /// is in below it: where an entry that is passed over lies.
  std::string sourceFolder;
  std::vector<std::string> within;
  /// Entries inside a copied folder that are no files to copy (pipes, sockets, devices):
  /// the folder is copied without them and each is named with its kind.
  std::vector<ODTransferLeftOut> leftOut;

  bool stopped() const { return stop.stop_requested(); }
  void add(std::uint64_t n) {
    bytes += n;
    if (progress) progress(bytes);
    observeStep(bytes);
  }
};

/// An open descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  /// Closes and answers close's error (0 when it succeeded).
  int close() {
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

OSErr lastError() { return osErrFromErrno(errno); }

/// One stretch of data [from, to) of one open file into the same place of another: the
/// kernel's copy where the file systems allow it, else reads and writes.
OSErr copyRange(int in, int out, off_t from, off_t to, bool& kernelCopy, Job& job) {
  while (from < to) {
    if (job.stopped()) return userCanceledErr;
    const std::size_t want = std::size_t(std::min<off_t>(to - from, off_t(kCopyStep)));
    ssize_t n;
    if (kernelCopy) {
      off_t inAt = from, outAt = from;
      n = copy_file_range(in, &inAt, out, &outAt, want, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        kernelCopy = false;
        continue;
      }
    } else {
      if (job.buffer.empty()) job.buffer.resize(kBufferSize);
      n = pread(in, job.buffer.data(), std::min(want, job.buffer.size()), from);
      for (ssize_t done = 0; n > 0 && done < n;) {
        ssize_t w = pwrite(out, job.buffer.data() + done, std::size_t(n - done), from + done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return lastError();
        done += w;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastError();
    if (n == 0) return noErr;  // the file became shorter while it was copied
    from += n;
    job.add(std::uint64_t(n));
  }
  return noErr;
}

/// The data of one open file into another: a clone where the file system shares
/// blocks, else the kernel's copy, else reads and writes. The holes of a sparse file stay
/// holes: only the stretches that hold data are copied, so a file of a few allocated
/// blocks and a large size costs its blocks, not its size.
OSErr copyData(int in, int out, Job& job) {
  struct stat st;
  if (fstat(in, &st) != 0) return lastError();
  if (ioctl(out, FICLONE, in) == 0) {
    job.add(std::uint64_t(st.st_size));
    return noErr;
  }
  bool kernelCopy = true;
  const off_t size = st.st_size;
  off_t at = 0;
  while (at < size) {
    off_t data = lseek(in, at, SEEK_DATA);
    off_t hole = size;
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole up to the end
      data = at;                  // the file system tells no holes: all of it is data
    } else {
      hole = lseek(in, data, SEEK_HOLE);
      if (hole < 0 || hole > size) hole = size;
    }
    if (data > at) job.add(std::uint64_t(data - at));
    if (OSErr e = copyRange(in, out, data, hole, kernelCopy, job)) return e;
    at = hole;
  }
  if (ftruncate(out, size) != 0) return lastError();
  if (at < size) job.add(std::uint64_t(size - at));
  return noErr;
}

std::string readLinkAt(int dir, const char* name, std::size_t hint) {
  std::vector<char> buffer(hint + 2);
  for (;;) {
    ssize_t n = readlinkat(dir, name, buffer.data(), buffer.size());
    if (n < 0) return {};
    if (std::size_t(n) < buffer.size()) return std::string(buffer.data(), std::size_t(n));
    buffer.resize(buffer.size() * 2);
  }
}

OSErr copyEntry(int srcDir, const char* name, int dstDir, const char* newName, Job& job);

OSErr copyFile(int srcDir, const char* name, int dstDir, const char* newName, const struct stat& st, Job& job) {
  // Not waiting on a named pipe put in the file's place since it was looked at.
  Fd in(openat(srcDir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!in.ok()) return lastError();
  struct stat opened {};
  if (fstat(in.get(), &opened) != 0) return lastError();
  if (!S_ISREG(opened.st_mode)) return osErrFromErrno(ENXIO);
  Fd out(openat(dstDir, newName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.ok()) return lastError();
  OSErr e = copyData(in.get(), out.get(), job);
  if (!e) {
    copyExtendedAttributes(in.get(), out.get());
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (fchmod(out.get(), st.st_mode & 07777) != 0 || futimens(out.get(), times) != 0) e = lastError();
  }
  if (!e && job.flush && fsync(out.get()) != 0) e = lastError();
  if (int err = out.close(); !e && err) e = osErrFromErrno(err);
  return e;
}

OSErr copyFolder(int srcDir, const char* name, int dstDir, const char* newName, const struct stat& st, Job& job) {
  if (mkdirat(dstDir, newName, 0700) != 0) return lastError();
  Fd from(openat(srcDir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  Fd to(openat(dstDir, newName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!from.ok() || !to.ok()) return lastError();
  // The listing reads through its own descriptor; from stays for the attributes.
  DIR* listing = fdopendir(dup(from.get()));
  if (!listing) return lastError();
  OSErr e = noErr;
  while (!e) {
    errno = 0;
    struct dirent* entry = readdir(listing);
    if (!entry) {
      if (errno) e = lastError();
      break;
    }
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    struct stat inner;
    if (fstatat(from.get(), entry->d_name, &inner, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(inner.st_mode) &&
        !S_ISDIR(inner.st_mode) && !S_ISLNK(inner.st_mode)) {
      // A pipe, socket or device holds no data to copy (a pipe would wait for a writer):
      // the rest of the folder goes over, and the entry is named.
      std::string path = job.sourceFolder;
      for (const std::string& folder : job.within) path = appendPathComponent(path, folder);
      job.leftOut.push_back({appendPathComponent(appendPathComponent(path, name), entry->d_name),
                             fileKindProblem(inner.st_mode)});
      continue;
    }
    job.within.push_back(name);
    e = copyEntry(from.get(), entry->d_name, to.get(), entry->d_name, job);
    job.within.pop_back();
  }
  closedir(listing);
  if (e) return e;
  copyExtendedAttributes(from.get(), to.get());
  // The mode and the dates last: writing the items changed the folder's date.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (fchmod(to.get(), st.st_mode & 07777) != 0 || futimens(to.get(), times) != 0) return lastError();
  return noErr;
}

OSErr copyEntry(int srcDir, const char* name, int dstDir, const char* newName, Job& job) {
  if (job.stopped()) return userCanceledErr;
  struct stat st;
  if (fstatat(srcDir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
  if (S_ISREG(st.st_mode)) return copyFile(srcDir, name, dstDir, newName, st, job);
  if (S_ISDIR(st.st_mode)) return copyFolder(srcDir, name, dstDir, newName, st, job);
  if (S_ISLNK(st.st_mode)) {
    // A link is copied as a link, never followed.
    const std::string target = readLinkAt(srcDir, name, std::size_t(st.st_size));
    if (target.empty()) return lastError();
    if (symlinkat(target.c_str(), dstDir, newName) != 0) return lastError();
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(dstDir, newName, times, AT_SYMLINK_NOFOLLOW);
    return noErr;
  }
  // Pipes, sockets and devices are not files to copy.
  return paramErr;
}

}  // namespace

std::string copyJournalFolder() {
  const std::string cache = getSupportFolderURL(22);
  return cache.empty() ? std::string() : cache + "/Transfers";
}

void sweepAbandonedCopies() {
  const std::string folder = copyJournalFolder();
  if (folder.empty()) return;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9) continue;
    const int pid = std::atoi(name.c_str());
    // A process still running keeps its journal (and its copies).
    if (pid <= 0 || pid == int(getpid()) || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string prefix = ".od-copy-" + name + "-";
    UserFileInput in(it->path());
    for (std::string line; std::getline(in, line);) {
      // Only a temporary of that process, by its name: the journal names nothing else.
      const std::size_t slash = line.rfind('/');
      if (slash == std::string::npos || line.compare(slash + 1, prefix.size(), prefix) != 0) continue;
      removeItemPermanently(line);
    }
    in.close();
    std::error_code removed;
    std::filesystem::remove(it->path(), removed);
  }
}

OSErr removeItemPermanently(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return lastError();
  if (S_ISDIR(st.st_mode)) {
    FSRef ref;
    if (OSErr e = FSRefFromPOSIXPath(path, &ref)) return e;
    if (OSErr e = deleteFolderContents(&ref)) return e;
    return rmdir(path.c_str()) == 0 ? OSErr(noErr) : lastError();
  }
  return unlink(path.c_str()) == 0 ? OSErr(noErr) : lastError();
}

namespace {

std::atomic<TrashItemFunction> gTrashItem{nullptr};

/// Removes the item at path for good, except the items named in kept and the folders
/// that hold them; whether nothing of it is left.
bool removeItemExcept(const std::string& path, const std::set<std::string>& kept) {
  if (kept.count(path)) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return true;
  if (!S_ISDIR(st.st_mode)) return removeItemPermanently(path) == noErr;
  std::vector<std::string> inner;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    inner.push_back(it->path().string());
  bool empty = !ec;
  for (const std::string& item : inner) empty = removeItemExcept(item, kept) && empty;
  return empty && rmdir(path.c_str()) == 0;
}

void removeItemAt(const std::string& path) { removeItemPermanently(path); }

std::string companionName(const std::string& name) { return "._" + name; }

/// The journal of this process's copies in progress: each temporary's path, rewritten
/// (a new file renamed over the old one) whenever one begins or gets its name.
class CopyJournal {
 public:
  static CopyJournal& shared() {
    static CopyJournal* journal = new CopyJournal;  // process lifetime
    return *journal;
  }
  void add(const std::string& path) {
    std::lock_guard guard(lock_);
    paths_.insert(path);
    write();
  }
  void remove(const std::string& path) {
    std::lock_guard guard(lock_);
    if (paths_.erase(path)) write();
  }

 private:
  void write() {
    const std::string folder = copyJournalFolder();
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = folder + "/" + std::to_string(getpid());
    if (paths_.empty()) {
      ::unlink(path.c_str());
      return;
    }
    const std::string next = path + ".new";
    {
      std::ofstream out(next, std::ios::trunc);
      for (const std::string& p : paths_) out << p << '\n';
      if (!out) return;
    }
    ::rename(next.c_str(), path.c_str());
  }
  std::mutex lock_;
  std::set<std::string> paths_;
};

/// Lists a copy in progress in the journal while it lives.
struct JournalEntry {
  explicit JournalEntry(std::string p) : path(std::move(p)) { CopyJournal::shared().add(path); }
  ~JournalEntry() { CopyJournal::shared().remove(path); }
  JournalEntry(const JournalEntry&) = delete;
  JournalEntry& operator=(const JournalEntry&) = delete;
  std::string path;
};

/// A name for a copy in progress: hidden, and unused in the folder.
std::string temporaryName(int dir) {
  static std::atomic<unsigned> counter{0};
  for (;;) {
    char name[64];
    std::snprintf(name, sizeof name, ".od-copy-%d-%u", int(getpid()), counter.fetch_add(1));
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return name;
  }
}

/// Puts the finished copy (or the moved item) under its name. With replace an item of
/// that name is replaced whatever its kind: files by a rename over them, anything else by
/// exchanging the two and removing the old one.
OSErr placeItem(int fromDir, const std::string& fromFolder, const std::string& from, int toDir, const std::string& to,
                bool replace) {
  if (renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return noErr;
  if (errno == EINVAL) {
    // A file system without the flag: check first, then rename.
    struct stat st;
    if (!replace && fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return dupFNErr;
    if (!replace || fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
      return renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? OSErr(noErr) : lastError();
  } else if (errno != EEXIST) {
    return lastError();
  }
  if (!replace) return dupFNErr;
  struct stat a, b;
  if (fstatat(fromDir, from.c_str(), &a, AT_SYMLINK_NOFOLLOW) != 0 ||
      fstatat(toDir, to.c_str(), &b, AT_SYMLINK_NOFOLLOW) != 0)
    return lastError();
  if (!S_ISDIR(a.st_mode) && !S_ISDIR(b.st_mode))
    return renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? OSErr(noErr) : lastError();
  if (renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_EXCHANGE) != 0) return lastError();
  // The replaced item now bears the other name.
  removeItemAt(appendPathComponent(fromFolder, from));
  return noErr;
}

/// The open folders of a transfer: the source's own and the destination.
struct TransferFolders {
  const std::string sourceFolder, sourceName;
  Fd source, destination;
  TransferFolders(const std::string& path, const std::string& folder)
      : sourceFolder(parentPath(path)),
        sourceName(lastPathComponent(path)),
        source(open(sourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        destination(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  bool ok() const { return source.ok() && destination.ok(); }
};

OSErr trashItem(const std::string& source, std::string* placed);

/// Puts the item that bears the name in the folder into the Trash, so that the new item
/// can take the name without destroying it; nothing when the name is free. A put-back
/// (restoreReplacedItem) undoes it when the new item then cannot take the name.
OSErr trashReplacedItem(int dir, const std::string& folder, const std::string& name, Job& job) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return noErr;
  const std::string path = appendPathComponent(folder, name);
  std::string trashed;
  if (OSErr e = trashItem(path, &trashed)) return e;
  job.replacedInTrash = trashed;
  job.replacedPath = path;
  return noErr;
}

void restoreReplacedItem(Job& job) {
  if (job.replacedInTrash.empty()) return;
  if (::rename(job.replacedInTrash.c_str(), job.replacedPath.c_str()) == 0) job.replacedInTrash.clear(), job.replacedPath.clear();
}

OSErr copyInto(const std::string& source, const std::string& folder, const std::string& newName, bool overwrite,
               Job& job, std::string* placed) {
  TransferFolders ends(source, folder);
  if (!ends.ok()) return lastError();
  const int srcDir = ends.source.get(), dstDir = ends.destination.get();
  const std::string& name = ends.sourceName;
  struct stat st;
  if (fstatat(srcDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
  if (!overwrite && fstatat(dstDir, newName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return dupFNErr;
  job.flush = overwrite;
  job.sourceFolder = ends.sourceFolder;
  const std::string temporary = temporaryName(dstDir);
  const JournalEntry listed(appendPathComponent(folder, temporary));
  OSErr e = copyEntry(srcDir, name.c_str(), dstDir, temporary.c_str(), job);
  // A stop that comes after the last byte still wins until the copy has its name.
  if (!e && job.stopped()) e = userCanceledErr;
  // The item it replaces goes to the Trash only now that the copy is whole.
  if (!e && overwrite && job.trashReplaced) e = trashReplacedItem(dstDir, folder, newName, job);
  if (!e) e = placeItem(dstDir, folder, temporary, dstDir, newName, overwrite && !job.trashReplaced);
  if (e) {
    removeItemAt(appendPathComponent(folder, temporary));
    restoreReplacedItem(job);
    return e;
  }
  if (overwrite) fsync(dstDir);
  // The companion file that holds a file's forks where attributes are too small.
  const std::string companion = companionName(name);
  if (name.compare(0, 2, "._") != 0 &&
      fstatat(srcDir, companion.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    Job quiet;
    const std::string temp = temporaryName(dstDir);
    if (copyEntry(srcDir, companion.c_str(), dstDir, temp.c_str(), quiet) == noErr)
      renameat(dstDir, temp.c_str(), dstDir, companionName(newName).c_str());
    else
      unlinkat(dstDir, temp.c_str(), 0);
  }
  *placed = appendPathComponent(folder, newName);
  return noErr;
}

OSErr moveInto(const std::string& source, const std::string& folder, const std::string& newName, bool overwrite,
               Job& job, std::string* placed) {
  TransferFolders ends(source, folder);
  if (!ends.ok()) return lastError();
  const int srcDir = ends.source.get(), dstDir = ends.destination.get();
  const std::string& name = ends.sourceName;
  OSErr e = placeItem(srcDir, ends.sourceFolder, name, dstDir, newName, overwrite && !job.trashReplaced);
  if (e == dupFNErr && overwrite && job.trashReplaced) {
    // The item it replaces goes to the Trash, and the moved item takes its name.
    e = trashReplacedItem(dstDir, folder, newName, job);
    if (!e) e = placeItem(srcDir, ends.sourceFolder, name, dstDir, newName, false);
    if (e && e != diffVolErr) restoreReplacedItem(job);
  }
  if (e == diffVolErr) {
    // Across file systems: a complete copy first, and only then the source goes.
    if ((e = copyInto(source, folder, newName, overwrite, job, placed)) != noErr) return e;
    if (job.leftOut.empty()) {
      removeItemAt(source);
      struct stat st;
      if (lstat(source.c_str(), &st) == 0) return fBsyErr;
    } else {
      // What was not copied stays where it was, with the folders that hold it.
      std::set<std::string> kept;
      for (const ODTransferLeftOut& item : job.leftOut) kept.insert(item.path);
      removeItemExcept(source, kept);
    }
  } else if (e) {
    return e;
  }
  const std::string companion = companionName(name);
  struct stat st;
  if (name.compare(0, 2, "._") != 0 && fstatat(srcDir, companion.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    renameat(srcDir, companion.c_str(), dstDir, companionName(newName).c_str());
  *placed = appendPathComponent(folder, newName);
  return noErr;
}

OSErr trashItem(const std::string& source, std::string* placed) {
  if (TrashItemFunction trash = gTrashItem.load()) return trash(source, placed);
  FSRef ref;
  if (OSErr e = FSRefFromPOSIXPath(source, &ref)) return e;
  return moveFSRefToTrash(&ref, placed);
}

/// Whether the item that a replacing transfer would remove holds the source itself:
/// replacing it would take the source away with it.
bool replacedItemHoldsSource(const std::string& source, const std::string& folder, const std::string& newName) {
  char resolvedSource[PATH_MAX], resolvedTarget[PATH_MAX];
  const std::string target = appendPathComponent(folder, newName);
  if (!realpath(parentPath(source).c_str(), resolvedSource) || !realpath(target.c_str(), resolvedTarget)) return false;
  const std::string from = appendPathComponent(resolvedSource, lastPathComponent(source));
  const std::string replaced = resolvedTarget;
  return from.size() > replaced.size() && from.compare(0, replaced.size(), replaced) == 0 &&
         (replaced == "/" || from[replaced.size()] == '/');
}

/// A relative link's text is read from where the link stands: copied or moved into another
/// folder, the same text reaches another file or none. The file the link reached before
/// the transfer, read first, is what the placed link is made to reach again.
class LinkReach {
 public:
  explicit LinkReach(const std::string& source) {
    struct stat own {}, file {};
    if (::lstat(source.c_str(), &own) != 0 || !S_ISLNK(own.st_mode) || ::stat(source.c_str(), &file) != 0) return;
    std::error_code ec;
    reached_ = std::filesystem::canonical(source, ec).string();
    if (ec) reached_.clear();
    device_ = file.st_dev;
    node_ = file.st_ino;
  }
  /// Rewrites the placed link, when it no longer reaches the file, so that it does,
  /// relative from its new folder; a link that cannot be is named in the job's left-out.
  void mend(const std::string& placed, Job& job) const {
    if (reached_.empty() || placed.empty()) return;
    struct stat now {};
    if (::stat(placed.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == node_) return;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(parentPath(placed), ec);
    const std::filesystem::path target =
        ec ? std::filesystem::path() : std::filesystem::path(reached_).lexically_relative(folder);
    const std::string fresh = placed + ".relink~";
    // Written beside the link and put in its place in one step: the link is never gone.
    bool mended = !target.empty() && ::symlink(target.c_str(), fresh.c_str()) == 0;
    if (mended && ::rename(fresh.c_str(), placed.c_str()) != 0) {
      ::unlink(fresh.c_str());
      mended = false;
    }
    mended = mended && ::stat(placed.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == node_;
    if (!mended)
      job.leftOut.push_back({placed, "is a link that no longer reaches its file " + reached_ + "; make the link again."});
  }

 private:
  std::string reached_;
  dev_t device_ = 0;
  ino_t node_ = 0;
};

OSErr runTransfer(ODTransferKind kind, const std::string& source, const std::string& folder,
                  const std::string& newName, bool overwrite, Job& job, std::string* placed) {
  if (overwrite && kind != ODTransferKind::trash && replacedItemHoldsSource(source, folder, newName)) return dupFNErr;
  if (kind == ODTransferKind::trash) return trashItem(source, placed);
  const LinkReach link(source);
  const OSErr e = kind == ODTransferKind::copy ? copyInto(source, folder, newName, overwrite, job, placed)
                                               : moveInto(source, folder, newName, overwrite, job, placed);
  if (!e) link.mend(*placed, job);
  return e;
}

}  // namespace

void setTrashItemFunctionForTesting(TrashItemFunction trash) { gTrashItem = trash; }

void setTransferStepObserverForTesting(std::function<void(std::uint64_t bytesCopied)> observer) {
  std::lock_guard guard(gStepObserverLock);
  gStepObserver = std::move(observer);
}

ODFileTransfer::ODFileTransfer(ODTransferKind kind, std::string source, std::string destinationFolder,
                               std::string newName, bool overwrite, double statusInterval, StatusCallback callback)
    : kind_(kind),
      source_(std::move(source)),
      destinationFolder_(std::move(destinationFolder)),
      newName_(std::move(newName)),
      overwrite_(overwrite),
      statusInterval_(statusInterval),
      callback_(std::move(callback)) {}

ODFileTransfer::~ODFileTransfer() {
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

void ODFileTransfer::start() {
  if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void ODFileTransfer::stop() { worker_.request_stop(); }

void ODFileTransfer::run(std::stop_token stop) {
  Job job;
  job.stop = stop;
  job.trashReplaced = true;
  const auto interval = std::chrono::duration<double>(statusInterval_);
  Clock::time_point last = Clock::now();
  if (statusInterval_ > 0)
    job.progress = [&](std::uint64_t bytes) {
      const Clock::time_point now = Clock::now();
      if (now - last < interval) return;
      last = now;
      callback_({2, noErr, source_, bytes, {}, false, {}, {}, {}});
    };
  callback_({1, noErr, source_, 0, {}, false, {}, {}, {}});
  std::string placed;
  OSErr e = runTransfer(kind_, source_, destinationFolder_, newName_, overwrite_, job, &placed);
  ODTransferStatus done{3, e, e ? source_ : placed, job.bytes, {}, false, job.replacedInTrash, job.replacedPath, {}};
  if (!e) done.leftOut = std::move(job.leftOut);
  if (e == userCanceledErr) done.url.clear();
  if (e != noErr && e != userCanceledErr) {
    done.failure = transferFailureReason(source_, destinationFolder_, kind_ == ODTransferKind::move, e);
    struct stat st;
    done.folder = lstat(source_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  callback_(done);
}

OSErr transferItemNow(ODTransferKind kind, const std::string& source, const std::string& destinationFolder,
                      const std::string& newName, bool overwrite, std::string* newPath,
                      std::string* replacedInTrash) {
  Job job;
  job.trashReplaced = replacedInTrash != nullptr;
  std::string placed;
  OSErr e = runTransfer(kind, source, destinationFolder, newName, overwrite, job, &placed);
  if (!e && newPath) *newPath = placed;
  if (replacedInTrash) *replacedInTrash = job.replacedInTrash;
  return e;
}

}  // namespace od
