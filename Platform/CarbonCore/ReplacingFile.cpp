#include "Platform/CarbonCore/ReplacingFile.h"

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/PathKinds.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace od {
namespace {

std::mutex& observerLock() {
  static std::mutex m;
  return m;
}
PlacementObserver& observerSlot() {
  static PlacementObserver o;
  return o;
}

void notify(PlacementStep step, const std::string& path) {
  PlacementObserver observer;
  {
    std::lock_guard guard(observerLock());
    observer = observerSlot();
  }
  if (observer) observer(step, path);
}

// The temporaries openReplacement made that have not yet taken their target's place.
// Such a file only stands in for the one it will become: a file placed over it needs
// no flush of its own, because the temporary's own placement flushes the same file
// (the inode travels with the rename) and, after its rename, the folder.
// Each keeps a descriptor of its own that holds the temporary's lock from its creation
// until it is in place or gone, whatever the writer does with its descriptor: a
// temporary handed to another writer (a save's, filled by a format's writer) stays
// locked while its name waits for the rename, so another process's sweep never takes it.
// A file renamed over a stand-in brings its own lock, which the name keeps.
// Never destroyed: the preferences are written by an exit handler, after the statics made
// later than the preferences would be gone.
std::mutex& standInLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<std::string, int>& standIns() {
  static auto* names = new std::map<std::string, int>;
  return *names;
}

void closeLock(int fd) {
  if (fd >= 0) ::close(fd);
}

void addStandIn(const std::string& path, int lockFd = -1) {
  int replaced = -1;
  {
    std::lock_guard guard(standInLock());
    auto [at, added] = standIns().emplace(path, lockFd);
    if (!added) replaced = std::exchange(at->second, lockFd);
  }
  closeLock(replaced);
}

void removeStandIn(const std::string& path) {
  int lockFd = -1;
  {
    std::lock_guard guard(standInLock());
    const auto at = standIns().find(path);
    if (at == standIns().end()) return;
    lockFd = at->second;
    standIns().erase(at);
  }
  closeLock(lockFd);
}

/// After written was renamed over target: written's lock goes with its file. A target
/// that is itself a stand-in keeps the lock under its name (the old file's is let go);
/// any other target is in place, and the lock is let go.
void renameStandIn(const std::string& written, const std::string& target) {
  int released = -1;
  {
    std::lock_guard guard(standInLock());
    auto from = standIns().find(written);
    int moved = -1;
    if (from != standIns().end()) {
      moved = from->second;
      standIns().erase(from);
    }
    auto to = standIns().find(target);
    if (to == standIns().end()) {
      released = moved;
    } else if (moved >= 0) {
      released = std::exchange(to->second, moved);
    }
  }
  closeLock(released);
}

bool isStandIn(const std::string& path) {
  std::lock_guard guard(standInLock());
  return standIns().count(path) != 0;
}

// ---- Stale temporaries -------------------------------------------------------------
//
// A writer that is killed (or crashes) between making its temporary and placing it leaves
// the temporary behind. Each folder the process writes into is looked through once, at
// its first temporary, for such leftovers: ours by name, owned by this user, not locked
// (every writer holds its temporary locked from making it until it is in place or gone)
// and last written over an hour ago, longer than any save takes. Both are asked: other
// processes write into the same folder side by side, and a temporary that is young or
// locked may be theirs, at work.

constexpr time_t kStaleTemporaryAge = 60 * 60;

bool isTemporaryName(const char* name) {
  constexpr std::size_t prefix = sizeof(".odsave-") - 1;
  if (std::strncmp(name, ".odsave-", prefix) != 0 || std::strlen(name) != prefix + 6) return false;
  for (const char* c = name + prefix; *c; ++c)
    if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))) return false;
  return true;
}

bool writtenLongAgo(const struct stat& st) {
  return st.st_mtim.tv_sec < time(nullptr) - kStaleTemporaryAge;
}

// oldEnough: whether a temporary no writer holds is old enough to go.
void removeTemporariesIn(const std::string& folder, bool (*oldEnough)(const struct stat&)) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return;
  }
  const uid_t me = geteuid();
  while (const dirent* entry = readdir(dir)) {
    if (!isTemporaryName(entry->d_name)) continue;
    // Opened without following a link, and checked through the descriptor, so the
    // name checked is the file removed.
    const int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    struct stat now;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me && oldEnough(st) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dirFd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_ino == st.st_ino && now.st_dev == st.st_dev)
      unlinkat(dirFd, entry->d_name, 0);
    ::close(fd);
  }
  closedir(dir);
}

void removeStaleTemporariesIn(const std::string& folder) { removeTemporariesIn(folder, writtenLongAgo); }

std::mutex& sweptLock() {
  static auto* m = new std::mutex;  // never destroyed, like the stand-ins
  return *m;
}
std::set<std::string>& sweptFolders() {
  static auto* folders = new std::set<std::string>;
  return *folders;
}

/// Looks through the folder for stale temporaries once in the process's life.
void sweepFolderOnce(const std::string& folder) {
  {
    std::lock_guard guard(sweptLock());
    if (!sweptFolders().insert(folder).second) return;
  }
  removeStaleTemporariesIn(folder);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int syncDescriptor(int fd) {
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // Some file systems (and special files) cannot flush: nothing more can be done.
    return errno == EINVAL || errno == EROFS ? 0 : errno;
  }
  return 0;
}

/// Checks the written file through its own descriptor (no name can be swapped in
/// between) and, when asked, flushes it.
int checkAndFlushFile(const std::string& path, bool requireData, bool flush) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  // A file its writer left without read permission is still flushed.
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ELOOP ? EINVAL : errno;
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : 0;
  if (!err && !S_ISREG(st.st_mode)) err = EINVAL;
  if (!err && requireData && st.st_size <= 0) err = ENODATA;
  if (!err && flush) {
    notify(PlacementStep::flushFile, path);
    err = syncDescriptor(fd);
  }
  ::close(fd);
  return err;
}

// The user's extended attributes of the file being replaced (Finder information and
// labels, the resource fork, ratings and tags of the desktop) go with it onto the new
// file, except those the writer gave the new file itself. Links are never followed;
// a file system without attributes has nothing to carry.
void carryOverUserAttributes(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return;
  const int out = ::open(to.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (out >= 0) {
    copyExtendedAttributes(in, out, true);
    ::close(out);
  }
  ::close(in);
}

// The file systems that hold new files placed without a flush since the last removal,
// each with a folder on it: a removal flushes each of them once, its data and its names,
// however many new files it holds.
struct NewFiles {
  std::mutex lock;
  std::map<dev_t, std::string> folders;
};
NewFiles& newFiles() {
  static auto* files = new NewFiles;  // never destroyed, like the stand-ins
  return *files;
}

void noteNewFile(const std::string& path) {
  const std::string folder = folderOf(path);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return;
  NewFiles& files = newFiles();
  std::lock_guard guard(files.lock);
  // The latest folder: the likeliest still to be there when the flush comes.
  files.folders[st.st_dev] = folder;
}

void flushNewFiles() {
  std::map<dev_t, std::string> folders;
  {
    NewFiles& files = newFiles();
    std::lock_guard guard(files.lock);
    folders.swap(files.folders);
  }
  for (const auto& [device, folder] : folders) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      // The folder went since: every file system then.
      sync();
      continue;
    }
    notify(PlacementStep::flushFileSystem, folder);
    while (syncfs(fd) != 0 && errno == EINTR) {
    }
    ::close(fd);
  }
}

}  // namespace

namespace {
thread_local FolderFlushBatch* currentFolderFlushBatch = nullptr;
}  // namespace

FolderFlushBatch::~FolderFlushBatch() { flushPending(); }

FolderFlushBatch* FolderFlushBatch::current() { return currentFolderFlushBatch; }

void FolderFlushBatch::note(const std::string& folder) {
  std::lock_guard guard(lock_);
  folders_.insert(folder);
}

void FolderFlushBatch::flushPending() {
  std::set<std::string> folders;
  {
    std::lock_guard guard(lock_);
    folders.swap(folders_);
  }
  // flushFolderOf takes a path inside the folder.
  for (const std::string& folder : folders) flushFolderOf(folder + (folder == "/" ? "" : "/") + ".");
}

FolderFlushBatch::Scope::Scope(FolderFlushBatch* batch) : previous_(currentFolderFlushBatch) {
  currentFolderFlushBatch = batch;
}

FolderFlushBatch::Scope::~Scope() { currentFolderFlushBatch = previous_; }

void flushDeferredFolders() {
  flushNewFiles();
  if (FolderFlushBatch* batch = FolderFlushBatch::current()) batch->flushPending();
}

ScopedThrowawayTarget::ScopedThrowawayTarget(std::string target) : target_(std::move(target)) {
  // Placed like a temporary that another placement will flush: no flush of its own.
  addStandIn(target_);
}

ScopedThrowawayTarget::~ScopedThrowawayTarget() { removeStandIn(target_); }

void setPlacementObserver(PlacementObserver observer) {
  std::lock_guard guard(observerLock());
  observerSlot() = std::move(observer);
}

int flushFolderOf(const std::string& path) {
  const std::string folder = folderOf(path);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  notify(PlacementStep::flushFolder, folder);
  const int err = syncDescriptor(fd);
  ::close(fd);
  return err;
}

namespace {
thread_local bool linksReplaced = false;
}  // namespace

int placeWrittenFile(const std::string& written, const std::string& named, bool requireData) {
  if (written.empty() || named.empty() || named.back() == '/') return EINVAL;
  // A writer of the program's own files, or a copy taking the name's place: the name is
  // replaced, whatever link is there.
  if (linksReplaced) return placeWrittenFileAt(written, named, requireData, false);
  // A link is written through: the file it leads to is replaced, the link stays.
  const std::string target = writeThroughPath(named);
  if (target.empty()) return ELOOP;
  return placeWrittenFileAt(written, target, requireData);
}

namespace {

/// Copies the whole of the open file `from` over the open file `to` (from its start, cut
/// to the new length) and flushes it; 0 or errno.
int copyOverOpenFile(int from, int to) {
  struct stat st;
  if (fstat(from, &st) != 0) return errno;
  if (lseek(to, 0, SEEK_SET) != 0) return errno;
  if (!appendFileRange(to, from, 0, std::size_t(st.st_size))) return errno ? errno : EIO;
  if (ftruncate(to, st.st_size) != 0) return errno;
  return syncDescriptor(to);
}

/// A target with other hard links keeps its inode, so that every name of it shows the
/// new bytes: the written file (already whole and flushed) is copied over it. Until that
/// copy is complete and flushed, a flushed copy of the old bytes waits beside it (a crash
/// leaves it there, named ".odkeep-..."); a copy that fails puts the old bytes back.
/// The written file is removed once its bytes are in place.
int copyOverLinkedFile(const std::string& written, const std::string& target) {
  const int in = ::open(written.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return errno;
  const int out = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return err;
  }
  std::string keep = folderOf(target) + "/.odkeep-XXXXXX";
  const int kept = mkostemp(keep.data(), O_CLOEXEC);
  int err = kept < 0 ? errno : copyOverOpenFile(out, kept);
  if (!err) err = flushFolderOf(keep);
  if (!err) {
    notify(PlacementStep::rename, target);
    err = copyOverOpenFile(in, out);
    // The old bytes back where the new ones did not all go; the kept copy stays when
    // even that fails.
    if (err && copyOverOpenFile(kept, out) != 0) keep.clear();
  }
  if (kept >= 0) ::close(kept);
  if (kept >= 0 && !keep.empty()) ::unlink(keep.c_str());
  ::close(out);
  ::close(in);
  if (err) return err;
  ::unlink(written.c_str());
  removeStandIn(written);
  flushFolderOf(target);
  return 0;
}

}  // namespace

int placeWrittenFileAt(const std::string& written, const std::string& target, bool requireData,
                       bool keepHardLinks) {
  if (written.empty() || target.empty() || target.back() == '/') return EINVAL;
  struct stat old {};
  const bool exists = lstat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return EISDIR;
  // A named pipe, a device or a socket is never replaced by a file (run as the superuser,
  // a device node of the system's would go): what is there is no file a writer made.
  if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return EINVAL;
  // A locked file of the user's is never replaced, on whichever road its new bytes came
  // (a copy a tool wrote, a temporary of openReplacement): a rename needs no permission
  // on the file itself. A file of the program's own (its name replaced alone) is its own.
  if (exists && S_ISREG(old.st_mode) && keepHardLinks && isItemLocked(target)) return kLockedFileError;
  // A writer that fills another writer's temporary leaves the flushing to the
  // placement of that temporary, which flushes the same file before its rename.
  const bool durableLater = isStandIn(target);
  // The flushes keep an existing file whole through a crash. A new name replaces
  // nothing: a crash can at worst cost the new file itself, which its writer can make
  // again, so it is not flushed (that wait is most of a large copy's time). Its file
  // system is noted and flushed before any file is removed (flushDeferredFolders), so
  // that no original goes before its copy is on the disk.
  const bool flush = exists && !durableLater;
  if (exists && S_ISREG(old.st_mode)) carryOverUserAttributes(target, written);
  if (int err = checkAndFlushFile(written, requireData, flush)) return err;
  // A user's file of several names: a rename would part this name from the others. A
  // file of the program's own takes its name alone; the others keep the file they share.
  if (keepHardLinks && exists && S_ISREG(old.st_mode) && old.st_nlink > 1 && !durableLater)
    return copyOverLinkedFile(written, target);
  notify(PlacementStep::rename, target);
  if (std::rename(written.c_str(), target.c_str()) != 0) return errno;
  renameStandIn(written, target);
  if (!exists && !durableLater) noteNewFile(target);
  if (!flush) return 0;
  // The new name is made durable by flushing the folder once, after the rename (the
  // temporary's own entry never needs to reach the disk). Once renamed the new file is
  // in place: a folder that cannot be flushed now changes nothing the caller could undo.
  // A run of many files flushes each folder once at its end instead.
  if (FolderFlushBatch* batch = FolderFlushBatch::current()) {
    batch->note(folderOf(target));
    if (folderOf(written) != folderOf(target)) batch->note(folderOf(written));
    return 0;
  }
  flushFolderOf(target);
  if (folderOf(written) != folderOf(target)) flushFolderOf(written);
  return 0;
}

int placeWrittenFileAsNew(const std::string& written, const std::string& target, bool requireData) {
  if (written.empty() || target.empty() || target.back() == '/') return EINVAL;
  if (int err = checkAndFlushFile(written, requireData, true)) return err;
  notify(PlacementStep::rename, target);
  if (renameat2(AT_FDCWD, written.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // A file system without the exclusive rename: a hard link is just as exclusive.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(written.c_str(), target.c_str()) != 0) return errno;
    ::unlink(written.c_str());
  }
  renameStandIn(written, target);
  flushFolderOf(target);
  return 0;
}

mode_t currentUmask() {
  // umask() cannot be read without setting it, which would race with other
  // threads creating files; the kernel shows the mask in the process status.
  int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n > 0) {
      buffer[n] = 0;
      if (const char* p = std::strstr(buffer, "Umask:")) return mode_t(std::strtoul(p + 6, nullptr, 8));
    }
  }
  return 022;
}

ScopedLinkReplacement::ScopedLinkReplacement() : previous_(linksReplaced) { linksReplaced = true; }
ScopedLinkReplacement::~ScopedLinkReplacement() { linksReplaced = previous_; }

namespace {

bool isText(std::string_view head) {
  for (const char c : head) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f || u == 0xc0 || u == 0xc1 || u >= 0xf5)
      return false;
  }
  return true;
}

bool looksLikePropertyList(std::string_view head) {
  if (head.starts_with("bplist")) return true;
  if (head.starts_with("\xef\xbb\xbf")) head.remove_prefix(3);
  while (!head.empty() && (head.front() == ' ' || head.front() == '\t' || head.front() == '\n' || head.front() == '\r'))
    head.remove_prefix(1);
  return (head.starts_with("<?xml") || head.starts_with("<!DOCTYPE plist") || head.starts_with("<plist")) &&
         isText(head);
}

bool looksLikeColorProfile(std::string_view head) { return head.size() >= 40 && head.substr(36, 4) == "acsp"; }

bool looksLikeNumberedLines(std::string_view head) {
  return !head.empty() && head.front() >= '0' && head.front() <= '9' && isText(head);
}

int openReplacementWith(const std::string& named, ReplacementFile* out, mode_t newFileMode, LinkAtTarget link,
                        const OwnFileKind* kind);

}  // namespace

const OwnFileKind kOwnPropertyList{"a property list", looksLikePropertyList};
const OwnFileKind kOwnColorProfile{"a colour profile", looksLikeColorProfile};
const OwnFileKind kOwnNumberedLines{"numbered lines of text", looksLikeNumberedLines};

bool holdsOtherThan(const std::string& path, const OwnFileKind* kind) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  // A folder, a pipe, a device or a socket: nothing a file of ours is written into.
  if (!S_ISREG(st.st_mode)) return true;
  if (st.st_size == 0) return false;
  if (!kind) return true;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // What cannot be read cannot be told for ours: left alone.
  if (fd < 0) return true;
  char head[kOwnFileHeadSize];
  ssize_t n;
  do n = ::read(fd, head, sizeof head);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return true;
  return !kind->looksOurs(std::string_view(head, std::size_t(n)));
}

int openReplacement(const std::string& named, ReplacementFile* out, mode_t newFileMode, LinkAtTarget link) {
  return openReplacementWith(named, out, newFileMode, link, nullptr);
}

int openReplacement(const std::string& named, ReplacementFile* out, mode_t newFileMode, const OwnFileKind& kind) {
  return openReplacementWith(named, out, newFileMode, LinkAtTarget::ownFile, &kind);
}

namespace {

int openReplacementWith(const std::string& named, ReplacementFile* out, mode_t newFileMode, LinkAtTarget link,
                        const OwnFileKind* kind) {
  if (linksReplaced) link = LinkAtTarget::replaced;
  // A symbolic link at the name of a file of the program's own is followed only to a
  // file of that kind: a photo it leads to is never written over, the link is replaced.
  if (link == LinkAtTarget::ownFile) {
    struct stat at;
    if (!named.empty() && lstat(named.c_str(), &at) == 0 && S_ISLNK(at.st_mode) && holdsOtherThan(named, kind))
      link = LinkAtTarget::replaced;
  }
  if (!out) return EINVAL;
  *out = ReplacementFile{};
  if (named.empty() || named.back() == '/') return EINVAL;
  // A link is written through: the temporary goes beside the file it leads to and takes
  // that file's place, so the picture changes and the link stays a link.
  const std::string target = link == LinkAtTarget::replaced ? named : writeThroughPath(named);
  if (target.empty()) return ELOOP;
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name == "." || name == "..") return EINVAL;
  struct stat old;
  const bool exists = lstat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return EISDIR;
  if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return EINVAL;
  // A locked file of the user's (no write permission for its owner, or immutable) is
  // never replaced, whoever runs the writer: the superuser may rename over it, and a
  // rename needs no permission on the file itself, so the check is made here, once for
  // every writer. A file of the program's own is its own to replace.
  if (exists && S_ISREG(old.st_mode) && link != LinkAtTarget::ownFile && isItemLocked(target))
    return kLockedFileError;
  // The name stays short whatever the target's: a long name must not make the
  // temporary's name too long for the folder.
  sweepFolderOnce(folder);
  std::string tmpl = folder + (folder.back() == '/' ? "" : "/") + ".odsave-XXXXXX";
  // A random name, made with O_EXCL: never an existing file, whichever process made it.
  const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  // Locked while it is ours: a sweep of another process passes it over. The lock is
  // held by a descriptor of the stand-in's own (the same open file), so that it lasts
  // until the temporary is in place or gone, past the writer's close.
  flock(fd, LOCK_EX | LOCK_NB);
  const int lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const mode_t mode = exists && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : (newFileMode & 0777 & ~currentUmask());
  fchmod(fd, mode);
  out->fd = fd;
  out->target = target;
  out->replacesLink = link == LinkAtTarget::replaced;
  out->keepsHardLinks = link == LinkAtTarget::writeThrough;
  out->temporary = tmpl;
  out->flushes = exists && !isStandIn(target);
  addStandIn(tmpl, lockFd);
  return 0;
}

}  // namespace

int commitReplacement(ReplacementFile* file, bool failed) {
  if (!file || file->fd < 0) return EBADF;
  int err = failed ? EIO : 0;
  // The writer's descriptor is closed first, for the errors a close reports; the
  // stand-in's own keeps the lock until the file is in place.
  if (::close(file->fd) != 0 && !err) err = errno;
  file->fd = -1;
  // The target was settled when the temporary was made (a link followed or not).
  if (!err) err = placeWrittenFileAt(file->temporary, file->target, false, file->keepsHardLinks);
  if (err) {
    unlink(file->temporary.c_str());
    removeStandIn(file->temporary);
  }
  file->temporary.clear();
  return err;
}

void abandonReplacement(ReplacementFile* file) {
  if (!file) return;
  if (file->fd >= 0) ::close(file->fd);
  file->fd = -1;
  if (!file->temporary.empty()) {
    unlink(file->temporary.c_str());
    removeStandIn(file->temporary);
  }
  file->temporary.clear();
}

void forgetReplacementTemporary(const std::string& temporary) { removeStandIn(temporary); }

void copyExtendedAttributes(int from, int to, bool onlyMissingUserAttributes) {
  ssize_t n = flistxattr(from, nullptr, 0);
  if (n <= 0) return;
  std::string names(std::size_t(n), '\0');
  n = flistxattr(from, names.data(), names.size());
  if (n <= 0) return;
  names.resize(std::size_t(n));
  std::string value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    at += std::strlen(name) + 1;
    if (onlyMissingUserAttributes &&
        (std::strncmp(name, "user.", 5) != 0 || fgetxattr(to, name, nullptr, 0) >= 0 || errno != ENODATA))
      continue;
    ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) continue;
    value.resize(std::size_t(size));
    size = fgetxattr(from, name, value.data(), value.size());
    if (size >= 0) fsetxattr(to, name, value.data(), std::size_t(size), 0);
  }
}

int writeAllBytes(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += std::size_t(n);
  }
  return 0;
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
  if (file_) {
    std::fclose(file_);  // closes the descriptor as well
    file_ = nullptr;
    replacement_.fd = -1;
  }
  abandonReplacement(&replacement_);
}

void ReplacingFile::fail(int error) {
  failed_ = true;
  if (!error_) error_ = error ? error : EIO;
}

bool ReplacingFile::open(const std::string& path, LinkAtTarget link) { return openWith(path, link, nullptr); }

bool ReplacingFile::open(const std::string& path, const OwnFileKind& kind) {
  return openWith(path, LinkAtTarget::ownFile, &kind);
}

bool ReplacingFile::openWith(const std::string& path, LinkAtTarget link, const OwnFileKind* kind) {
  discard();
  failed_ = false;
  error_ = 0;
  if (const int err = openReplacementWith(path, &replacement_, 0666, link, kind); err != 0) {
    error_ = err;
    return false;
  }
  file_ = fdopen(replacement_.fd, "wb");
  if (!file_) {
    error_ = errno ? errno : EIO;
    discard();
    return false;
  }
  return true;
}

bool ReplacingFile::write(const void* data, std::size_t size) {
  if (!file_ || failed_) return false;
  errno = 0;
  if (size && std::fwrite(data, 1, size, file_) != size) fail(errno);
  return !failed_;
}

bool appendFileRange(int out, int fd, off_t offset, std::size_t length) {
  bool inKernel = true;
  while (length > 0) {
    ssize_t n = -1;
    if (inKernel) {
      off64_t from = offset;
      n = copy_file_range(fd, &from, out, nullptr, length, 0);
      if (n < 0 && errno == EINTR) continue;
      // Kernels and file systems that cannot copy between these files: a buffer does.
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        inKernel = false;
        continue;
      }
    } else {
      char buffer[1 << 16];
      n = pread(fd, buffer, std::min(length, sizeof buffer), offset);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0 && writeAllBytes(out, buffer, std::size_t(n)) != 0) n = -1;
    }
    if (n <= 0) return false;  // an error, or the source ended early
    offset += n;
    length -= std::size_t(n);
  }
  return true;
}

bool ReplacingFile::copyFrom(int fd, off_t offset, std::size_t length) {
  if (!file_ || failed_) return false;
  errno = 0;
  if (std::fflush(file_) != 0 || !appendFileRange(fileno(file_), fd, offset, length)) {
    fail(errno);
    return false;
  }
  return true;
}

bool ReplacingFile::commit() {
  if (!file_) return false;
  // The stream's buffer goes out first; the descriptor is then closed by the commit.
  errno = 0;
  if (!failed_ && (std::fflush(file_) != 0 || std::ferror(file_))) fail(errno);
  const bool failed = failed_;
  const int fd = dup(replacement_.fd);
  std::fclose(file_);
  file_ = nullptr;
  replacement_.fd = fd;
  if (fd < 0) {
    replacement_.fd = -1;
    abandonReplacement(&replacement_);
    return false;
  }
  const int err = commitReplacement(&replacement_, failed);
  if (err && !error_) error_ = err;
  return err == 0;
}

bool replaceFileContents(const std::string& path, const void* data, std::size_t size, LinkAtTarget link) {
  ReplacingFile f;
  return f.open(path, link) && f.write(data, size) && f.commit();
}

bool replaceFileContents(const std::string& path, const void* data, std::size_t size, const OwnFileKind& kind) {
  ReplacingFile f;
  return f.open(path, kind) && f.write(data, size) && f.commit();
}

void removeUnheldTemporaries(const std::string& folder) {
  removeTemporariesIn(folder, [](const struct stat&) { return true; });
}

}  // namespace od
