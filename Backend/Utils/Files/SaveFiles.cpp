#include "Backend/Utils/Files/SaveFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/HostServices.h"
#include "Platform/CarbonCore/DateTimeUtils.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {
namespace {

std::atomic<std::uint64_t> tempCounter{0};

OSType chosenCreator(ODBContextManager* context, OSType requested) {
  if (requested != kApplicationCreator) return requested;
  int kind = fileServices().saveCreatorKind(context);
  if (kind == 3) return FOUR_CHAR_CODE("????");
  if (kind == 2) {
    // A Pascal string: the four bytes after its length byte.
    std::string s = fileServices().saveCreatorString(context);
    UInt8 b[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < 4 && i + 1 < s.size(); ++i) b[i] = UInt8(s[i + 1]);
    return (OSType(b[0]) << 24) | (OSType(b[1]) << 16) | (OSType(b[2]) << 8) | b[3];
  }
  return requested;
}

bool pathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

/// The path itself, else the first of "base<separator>1.ext", "base<separator>2.ext",
/// ... for which taken answers false.
template <class Taken>
std::string firstFreeNumberedPath(const std::string& path, const char* separator, Taken taken) {
  if (!taken(path)) return path;
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base, ext;
  splitFileName(path.substr(dir.size()), &base, &ext);
  for (long n = 1;; ++n) {
    std::string candidate = dir + base + separator + std::to_string(n) + (ext.empty() ? "" : "." + ext);
    if (!taken(candidate)) return candidate;
  }
}

std::string numberedPath(const std::string& path, const char* separator) {
  return firstFreeNumberedPath(path, separator, pathExists);
}

/// Writes the bytes to a new file at the path or, when something stands there, at the
/// first free numbered form of it ("name 1.ext", ...). Each name is claimed by
/// exclusive creation: an existing file is never replaced and a link is never
/// followed, whoever put it there. A file that did not take every byte is removed.
void writeToNewNumberedFile(const std::string& path, const void* data, long length) {
  if (!data || length <= 0) return;
  int fd = -1;
  const std::string chosen = firstFreeNumberedPath(path, " ", [&fd](const std::string& candidate) {
    fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd < 0 && errno == EEXIST;
  });
  if (fd < 0) return;
  const bool written = writeAllBytes(fd, data, std::size_t(length)) == 0;
  if (close(fd) != 0 || !written) unlink(chosen.c_str());
}

bool childExists(const FSRef* folder, const std::string& name) {
  FSRef child;
  return makeFSRefForNamedChild(folder, name, &child) == noErr;
}

}  // namespace

OSType chosenSaveCreator(ODBContextManager* context, OSType requested) { return chosenCreator(context, requested); }

bool createAndOpenSaveFile(ODBContextManager* context, const std::string& name, OSType creator, OSType type,
                           FSIORefNum* fork, bool withResourceMap, const FSRef* parent, int reportMode, FSRef* outRef) {
  FileInfo fi{};
  fi.fileType = type;
  fi.fileCreator = chosenCreator(context, creator);
  FSRef target;
  clearFSRef(&target);
  FSIORefNum f = 0;
  // Replacing happens when the fork is closed, never before the new bytes exist.
  OSErr e = fork ? FSCreateReplacementFork(parent, name, &fi, &f, &target) : OSErr(paramErr);
  // An empty resource map needs nothing on disk, so withResourceMap adds nothing.
  (void)withResourceMap;
  if (!e) *fork = f;
  if (outRef) *outRef = target;
  if (e) {
    reportFileError(context, e, name, reportMode);
    return false;
  }
  return true;
}

OSErr writeDataToTempFile(ODBContextManager* context, const void* data, UInt32 length, const std::string& extension,
                          FSRef* outRef, int reportMode) {
  FSRef folder;
  std::string name;
  OSErr e = prepareTempFile(extension, &folder, &name);
  std::string path = e ? std::string() : POSIXPathOfFSRef(&folder) + "/" + name;
  int fd = path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    reportFileError(context, e ? e : OSErr(ioErr), name, reportMode);
    return -1;
  }
  const char* p = static_cast<const char*>(data);
  UInt32 done = 0;
  OSErr writeErr = (!data && length) ? OSErr(paramErr) : OSErr(noErr);
  while (!writeErr && done < length) {
    ssize_t n = write(fd, p + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeErr = errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? OSErr(dskFulErr) : OSErr(ioErr);
      break;
    }
    done += UInt32(n);
  }
  int closed = close(fd);
  FSRef ref;
  FSRefFromPOSIXPath(path, &ref);
  if (!writeErr) {
    FileInfo fi{};
    fi.fileType = FOUR_CHAR_CODE("????");
    fi.fileCreator = chosenCreator(context, kApplicationCreator);
    setFSRefFinderInfo(&ref, &fi);
  }
  if (writeErr || closed != 0) {
    // A temporary file that does not hold the bytes is no result.
    unlink(path.c_str());
    OSErr err = writeErr ? writeErr : OSErr(ioErr);
    reportFileError(context, err, name, reportMode);
    return err;
  }
  if (outRef) *outRef = ref;
  return noErr;
}

bool writeDataToNewFile(ODBContextManager* context, const std::string& name, const void* data, UInt32 length,
                        const FSRef* folder, OSType type, OSType creator) {
  if (!name.empty() && childExists(folder, name)) return false;
  FSIORefNum fork;
  if (!createAndOpenSaveFile(context, name, creator, type, &fork, true, folder, 0, nullptr)) return false;
  UInt32 done = 0;
  OSErr e = (!data && length) ? OSErr(paramErr) : FSWriteFork(fork, fsAtMark, 0, length, data, &done);
  if (e) {
    FSAbandonFork(fork);
    reportFileError(context, e, name, 0);
    return false;
  }
  e = FSCloseFork(fork);
  if (e) reportFileError(context, e, name, 0);
  return e == noErr && done == length;
}

bool openDataForkReportingError(ODBContextManager* context, FSIORefNum* fork, int reportMode, const FSRef* file) {
  OSErr e = openDataFork(file, fsRdPerm, fork);
  if (e) reportFileError(context, e, getNameStringOfFSRef(file), reportMode);
  return e == noErr;
}

std::string makeTempFileName(const std::string& extension) {
  std::string name = "od_" + std::to_string(tempCounter.fetch_add(1)) + "_tmp";
  if (!extension.empty()) name += "." + extension;
  return name;
}

void makeTempFileNameStr63(unsigned char* out, const std::string& extension) {
  if (!out) return;
  std::string n = makeTempFileName(extension);
  if (n.size() > 63) n.resize(63);
  out[0] = UInt8(n.size());
  std::memcpy(out + 1, n.data(), n.size());
}

std::string makeUniqueFileURL(const std::string& path) { return numberedPath(path, " "); }

std::string makeUniqueFilePath(const std::string& path) { return numberedPath(path, " "); }

namespace {

// The name when `present` says no, else "base_n.ext" for the first n from 2 it says no to.
std::string firstFreeNumberedName(const std::string& name, const std::function<bool(const std::string&)>& present) {
  if (!present(name)) return name;
  std::string base, ext;
  splitFileName(name, &base, &ext);
  for (long n = 2;; ++n) {
    std::string candidate = base + "_" + std::to_string(n) + "." + ext;
    if (!present(candidate)) return candidate;
  }
}

}  // namespace

std::string makeUniqueFileNameInFolder(const std::string& name, const FSRef* folder) {
  return firstFreeNumberedName(name, [folder](const std::string& n) { return childExists(folder, n); });
}

std::string withoutHiddenNameMarks(const std::string& name) {
  const std::size_t start = name.find_first_not_of(". ");
  if (start == std::string::npos) return {};
  return name.substr(start, name.find_last_not_of(' ') + 1 - start);
}

std::string makeUniqueFileNameInFolderPath(const std::string& name, const std::string& folder,
                                           const std::function<bool(const std::string&)>& taken) {
  return firstFreeNumberedName(name, [&](const std::string& n) {
    if (taken && taken(n)) return true;
    std::error_code ec;
    return std::filesystem::symlink_status(std::filesystem::path(folder) / n, ec).type() !=
           std::filesystem::file_type::not_found;
  });
}

std::string makeGloballyUniqueName(const std::string& suffix) {
  static std::atomic<std::uint64_t> counter{1};
  UInt8 r[16] = {};
  if (getrandom(r, sizeof r, 0) != sizeof r) {
    std::uint64_t t = std::uint64_t(std::time(nullptr)) ^ (std::uint64_t(getpid()) << 32);
    std::memcpy(r, &t, sizeof t);
  }
  r[6] = UInt8((r[6] & 0x0F) | 0x40);
  r[8] = UInt8((r[8] & 0x3F) | 0x80);
  char buf[96];
  std::snprintf(buf, sizeof buf,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X-%d-%016llX", r[0], r[1], r[2],
                r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15], int(getpid()),
                static_cast<unsigned long long>(counter.fetch_add(1)));
  return std::string(buf) + "_" + suffix;
}

bool isNamedChildPresent(const FSRef* folder, const HFSUniStr255* name) {
  FSRef child;
  return makeFSRefFromHFSUniStr(folder, name, &child) == noErr;
}

void splitFileName(const std::string& name, std::string* base, std::string* ext) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    *base = name;
    ext->clear();
  } else {
    *base = name.substr(0, dot);
    *ext = name.substr(dot + 1);
  }
}

std::string makeTickTempName(const FSRef* folder, const std::string& extension) {
  // The tick count alone repeats within a sixtieth of a second: the last one handed
  // out is remembered and the next is always larger. That keeps one process's names
  // apart; processes side by side in one folder count the same ticks, so a random part
  // follows.
  static std::atomic<long> last{0};
  for (;;) {
    long ticks = long(TickCount());
    long previous = last.load();
    do {
      if (ticks <= previous) ticks = previous + 1;
    } while (!last.compare_exchange_weak(previous, ticks));
    std::uint32_t random = 0;
    if (getrandom(&random, sizeof random, 0) != sizeof random) random = std::uint32_t(getpid());
    char part[16];
    std::snprintf(part, sizeof part, "_%08x", unsigned(random));
    const std::string name = "Tmp_" + std::to_string(ticks) + part + "." + extension;
    if (!folder) return name;
    HFSUniStr255 hfs;
    copyCFStringToHFSUniStr(name, &hfs);
    if (!isNamedChildPresent(folder, &hfs)) return name;
  }
}

void makeNumberedNameForExisting(const FSRef* folder, std::string* name, bool* found, HFSUniStr255* hfsName) {
  if (!name || !found || !hfsName) return;
  if (!*found) {
    FSRef child;
    if (makeFSRefForNamedChild(folder, *name, &child) == noErr && getFSRefHFSName(&child, hfsName) == noErr)
      *found = true;
    if (!*found) return;
  }
  std::string base, ext;
  splitFileName(createCFStringFromHFSUniStr(hfsName), &base, &ext);
  for (long n = 3; isNamedChildPresent(folder, hfsName); ++n)
    copyCFStringToHFSUniStr(base + "_" + std::to_string(n) + (ext.empty() ? "" : "." + ext), hfsName);
  *name = makeTickTempName(folder, ext);
}

void saveFailedWriteDataToDesktop(const std::string& message, OSErr error, long written, long expected,
                                  const std::string& fileName, const void* oldData, long oldLength,
                                  const void* newData, long newLength) {
  hostServices().log(message);
  char line[128];
  std::snprintf(line, sizeof line, "Error code: %d , written %ld of %ld", int(error), written, expected);
  hostServices().log(line);
  const char* home = std::getenv("HOME");
  if (!home || !*home || fileName.empty() || fileName.find('/') != std::string::npos) return;
  std::string desktop = std::string(home) + "/Desktop";
  struct stat st;
  if (stat(desktop.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  writeToNewNumberedFile(desktop + "/" + fileName, newData, newLength);
  std::string base, ext;
  splitFileName(fileName, &base, &ext);
  writeToNewNumberedFile(desktop + "/" + base + " Original." + ext, oldData, oldLength);
}

namespace {

// The private temporary folder of this process: made on first use and forgotten when
// it is handed over for deletion at the end of a run, so that a later start makes a
// new one. A forked child makes its own rather than using (and deleting) its parent's.
std::mutex gTempFolderLock;
std::string gTempFolder;
pid_t gTempFolderOwner = 0;

constexpr const char* kTemporaryFolderPrefix = "com.quenbright.ordalith9-";
/// The file in each temporary folder that its process holds locked while it runs: the
/// kernel lets go of the lock when the process ends in any way, kill -9 included.
constexpr const char* kTemporaryFolderLock = ".owner";

/// The folder of the temporary folders.
std::string temporaryBase() {
  const char* env = std::getenv("TMPDIR");
  return env && env[0] == '/' ? env : "/tmp";
}

/// Locks the new folder's owner file for this process (the descriptor stays open for
/// the life of the process) and writes the process number into it once locked, so that
/// a sweep never takes a folder still being set up.
void lockTemporaryFolder(const std::string& folder) {
  const std::string path = folder + "/" + kTemporaryFolderLock;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (::write(fd, pid.data(), pid.size()) < 0) {
    // Left empty, the folder is simply never swept.
  }
}

// At exit the folder goes when nothing was left in it.
void removeEmptyTemporaryFolder() {
  std::unique_lock lock(gTempFolderLock, std::try_to_lock);
  if (!lock || gTempFolder.empty() || gTempFolderOwner != getpid()) return;
  // Nothing but the owner file left: both go. Otherwise the folder stays, and the next
  // start sweeps it once this process has let go of its lock.
  std::error_code error;
  std::filesystem::directory_iterator it(gTempFolder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
    if (it->path().filename() != kTemporaryFolderLock) return;
  if (error) return;
  unlink((gTempFolder + "/" + kTemporaryFolderLock).c_str());
  rmdir(gTempFolder.c_str());
}

}  // namespace

std::string makeTemporaryFolderPath() {
  std::lock_guard lock(gTempFolderLock);
  if (!gTempFolder.empty() && gTempFolderOwner == getpid()) return gTempFolder;
  gTempFolder.clear();
  // A fresh folder only this user can enter: names inside cannot be guessed by
  // others or planted in advance.
  std::string tmpl = temporaryBase() + "/" + kTemporaryFolderPrefix + "XXXXXX";
  if (mkdtemp(tmpl.data())) {
    lockTemporaryFolder(tmpl);
    gTempFolder = tmpl;
    gTempFolderOwner = getpid();
    static const bool registered = std::atexit(removeEmptyTemporaryFolder) == 0;
    (void)registered;
  }
  return gTempFolder;
}

int sweepAbandonedTemporaryFolders() {
  std::string own;
  {
    std::lock_guard lock(gTempFolderLock);
    if (gTempFolderOwner == getpid()) own = gTempFolder;
  }
  const std::string base = temporaryBase();
  std::error_code error;
  std::vector<std::string> abandoned;
  for (std::filesystem::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kTemporaryFolderPrefix, 0) != 0) continue;
    const std::string folder = it->path().string();
    struct stat st{};
    // Only this user's own folders, never a link to somewhere else.
    if (folder == own || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    const std::string lockPath = folder + "/" + kTemporaryFolderLock;
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;  // a folder of an older run, or one being set up
    struct stat lockStat{};
    // Locked by nobody and filled in: its process has ended without tidying up.
    if (::fstat(fd, &lockStat) == 0 && lockStat.st_size > 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      abandoned.push_back(folder);
    ::close(fd);
  }
  int swept = 0;
  for (const std::string& folder : abandoned) {
    std::error_code removed;
    // remove_all deletes links themselves, never what they point to.
    std::filesystem::remove_all(folder, removed);
    if (!removed) ++swept;
  }
  return swept;
}

std::string releaseTemporaryFolder() {
  std::lock_guard lock(gTempFolderLock);
  if (gTempFolderOwner != getpid()) return {};
  return std::exchange(gTempFolder, std::string());
}

OSErr prepareTempFile(const std::string& extension, FSRef* folder, std::string* name) {
  if (!folder || !name) return paramErr;
  *name = makeTempFileName(extension);
  std::string dir = makeTemporaryFolderPath();
  if (dir.empty()) return dirNFErr;
  if (OSErr e = FSRefFromPOSIXPath(dir, folder)) return e;
  FSRef old;
  if (makeFSRefForNamedChild(folder, *name, &old) == noErr) FSDeleteObject(&old);
  return noErr;
}

}  // namespace od
