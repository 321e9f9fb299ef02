#include "Backend/Utils/Files/ODFileManagerExtensions.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

std::string fmLastComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string fmParentFolder(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

/// The text after the last full stop of the last component; none for a leading one.
std::string fmExtension(const std::string& path) {
  const std::string name = fmLastComponent(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string fmUpper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string fmTrim(const std::string& s) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  auto b = std::find_if_not(s.begin(), s.end(), space);
  auto e = std::find_if_not(s.rbegin(), s.rend(), space).base();
  return b < e ? std::string(b, e) : std::string();
}

/// The items of a list default, trimmed and split at single blanks (two blanks in a
/// row give an empty item, which matches nothing).
std::vector<std::string> fmListItems(const char* key) {
  std::vector<std::string> items;
  const std::string text = fmTrim(UserDefaults::standardUserDefaults().stringForKey(key).value_or(""));
  if (text.empty()) return items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = text.find(' ', start);
    items.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  return items;
}

bool fmListContains(const char* key, const std::string& extension) {
  if (extension.empty()) return false;
  const std::string wanted = fmUpper(extension);
  for (const std::string& item : fmListItems(key))
    if (fmUpper(item) == wanted) return true;
  return false;
}

/// Hidden by name or a system folder: never shown, whatever the flags say.
bool fmHiddenByName(const std::string& path) {
  if (invisibleList().count(path)) return true;
  const std::string name = fmLastComponent(path);
  return !name.empty() && (name[0] == '.' || name[0] == '%');
}

struct FinderState {
  bool directory = false;
  UInt16 finderFlags = 0;
  FileInfo finderInfo{};
};

bool fmReadFinderState(const std::string& path, FinderState* out) {
  FSRef ref;
  if (FSRefFromPOSIXPathUnchecked(path, &ref) != noErr) return false;
  FSCatalogInfo info;
  if (FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) != noErr)
    return false;
  out->directory = info.nodeFlags & kFSNodeIsDirectoryMask;
  out->finderInfo = info.finderInfo;
  out->finderFlags = info.finderInfo.finderFlags;
  return true;
}

/// False only where the file system keeps no extended attributes (then nothing of the
/// Finder information exists there).
bool fmHasFinderAttributes(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return true;
  if (getxattr(path.c_str(), "user.com.apple.FinderInfo", nullptr, 0) >= 0) return true;
  return errno != ENOTSUP;
}

PropertyDate fmDate(const struct statx_timestamp& t) {
  constexpr double kUnixToReference = 978307200.0;
  return PropertyDate{double(t.tv_sec) - kUnixToReference + double(t.tv_nsec) / 1e9};
}

UInt32 fmSwapped(UInt32 v) { return __builtin_bswap32(v); }

bool fmCanBeRemoved(const std::string& path) { return access(fmParentFolder(path).c_str(), W_OK | X_OK) == 0; }

void fmSetAccessKeys(const std::string& path, ODFileInformation* d) {
  (*d)[kODFileCanBeRead] = access(path.c_str(), R_OK) == 0;
  (*d)[kODFileCanBeWritten] = access(path.c_str(), W_OK) == 0;
  (*d)[kODFileCanBeRemoved] = fmCanBeRemoved(path);
}

UInt64 fmResourceForkSize(const std::string& path) {
  FSRef ref;
  FSCatalogInfo info;
  if (FSRefFromPOSIXPathUnchecked(path, &ref) != noErr ||
      FSGetCatalogInfo(&ref, kFSCatInfoRsrcSizes, &info, nullptr, nullptr, nullptr) != noErr)
    return 0;
  return info.rsrcLogicalSize;
}

}  // namespace

// The system's own folders at the top of the file system, which the browser does not
// show. The users' folders (/home) and the shared scratch folder (/tmp) are where Linux
// users keep and unpack their pictures: hiding them made every folder below them
// unreachable, even one named on the command line.
const std::set<std::string>& invisibleList() {
  static const std::set<std::string> list = {"/bin", "/boot", "/cores", "/dev",  "/etc",  "/lib",   "/lib32",
                                             "/lib64", "/libx32", "/lost+found", "/net", "/private", "/proc",
                                             "/run",  "/sbin", "/srv",   "/sys",  "/usr",  "/var",   "/Volumes"};
  return list;
}

bool isAdcrawFileAtPath(const std::string& path) {
  static const std::set<std::string> raw = {"RAF", "CRW", "X3F", "DCS", "ORF", "RDC", "NEF", "NRW", "SRF", "RAW",
                                            "DCR", "PEF", "CR2", "DNG", "KDC", "FFF", "SR2", "ARW", "MOS", "RW2"};
  return raw.count(fmExtension(path)) != 0;
}

bool allowListContainsExtension(const std::string& extension) {
  return fmListContains("ODBrowserAllowList", extension);
}

bool ignoreListContainsExtension(const std::string& extension) {
  return fmListContains("ODBrowserIgnoreList", extension);
}

bool isFileVisibleAtPathWithNoFilter(const std::string& path) {
  if (fmHiddenByName(path)) return false;
  FinderState state;
  if (!fmReadFinderState(path, &state)) return false;
  return !(state.finderFlags & kIsInvisible);
}

bool isFileVisibleAtPath(const std::string& path) {
  if (fmHiddenByName(path)) return false;
  FinderState state;
  if (!fmReadFinderState(path, &state)) return false;
  const bool visible = !(state.finderFlags & kIsInvisible);
  if (state.directory || !visible) return visible;
  const std::string extension = fmUpper(fmExtension(path));
  const std::vector<std::string> allow = fmListItems("ODBrowserAllowList");
  if (!allow.empty())
    return std::any_of(allow.begin(), allow.end(), [&](const std::string& a) { return fmUpper(a) == extension; });
  if (!extension.empty()) {
    const std::vector<std::string> ignore = fmListItems("ODBrowserIgnoreList");
    if (!ignore.empty())
      return std::none_of(ignore.begin(), ignore.end(), [&](const std::string& i) { return fmUpper(i) == extension; });
  }
  return visible;
}

namespace fileentries {

/// The defaults of the test for URLs, read once for a whole listing.
struct VisibilityDefaults {
  bool filterFolders = false;
  std::vector<std::string> allow, ignore;  // upper case

  static VisibilityDefaults read() {
    VisibilityDefaults d;
    d.filterFolders = UserDefaults::standardUserDefaults().boolForKey("ODBrowserFilterFolders");
    for (std::string& item : fmListItems("ODBrowserAllowList")) d.allow.push_back(fmUpper(item));
    for (std::string& item : fmListItems("ODBrowserIgnoreList")) d.ignore.push_back(fmUpper(item));
    return d;
  }
  static bool holds(const std::vector<std::string>& list, const std::string& extension) {
    return std::find(list.begin(), list.end(), fmUpper(extension)) != list.end();
  }
};

/// The test for URLs of an entry not hidden by its name, with its Finder flags (known:
/// they could be read) and the defaults (none: read here).
bool fmVisibleAtURL(const std::string& path, bool known, UInt16 finderFlags, bool directory,
                    const VisibilityDefaults* defaults) {
  // An item whose hidden state cannot be read counts as visible.
  const bool visible = !known || !(finderFlags & kIsInvisible);
  if (!visible) return false;
  if (known && directory &&
      !(defaults ? defaults->filterFolders : UserDefaults::standardUserDefaults().boolForKey("ODBrowserFilterFolders")))
    return true;
  const std::string extension = fmExtension(path);
  if (extension.empty()) return true;
  // A list of extensions to show is the whole test: the ignore list applies without one.
  if (defaults) {
    if (!defaults->allow.empty()) return VisibilityDefaults::holds(defaults->allow, extension);
    return !VisibilityDefaults::holds(defaults->ignore, extension);
  }
  if (!fmListItems("ODBrowserAllowList").empty()) return allowListContainsExtension(extension);
  return !ignoreListContainsExtension(extension);
}

}  // namespace fileentries

using fileentries::fmVisibleAtURL;
using fileentries::VisibilityDefaults;

bool isFileVisibleAtURL(const std::string& path) {
  if (fmHiddenByName(path)) return false;
  FinderState state;
  const bool known = fmReadFinderState(path, &state);
  return fmVisibleAtURL(path, known, state.finderFlags, state.directory, nullptr);
}

ODFileInformation fileInformationAtPath(const std::string& path, bool resolveAlias) {
  ODFileInformation d;
  struct stat link;
  if (path.empty() || lstat(path.c_str(), &link) != 0) {
    logDebugMessage("ODFileManagerExtensions error: 'Couldn't get FSRef from url \"file://%s\"'", path.c_str());
    return d;
  }
  const bool alias = S_ISLNK(link.st_mode);
  std::string described = path;
  struct stat target;
  bool folder = S_ISDIR(link.st_mode);
  if (resolveAlias && alias && stat(path.c_str(), &target) == 0) {
    described = resolvedPath(path);
    folder = S_ISDIR(target.st_mode);
  }
  d[kODIsFileKey] = !folder;
  d[kODFileIsAlias] = alias;
  d[kODFileSystemFileNumber] = std::int64_t(link.st_ino);
  d[kODFileSystemNumber] = std::int64_t(link.st_dev);

  struct statx sx;
  const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
  if (statx(AT_FDCWD, described.c_str(), AT_SYMLINK_NOFOLLOW, mask, &sx) != 0) {
    logDebugMessage("ODFileManagerExtension error [%d] in fileInformationAtPath:%s", -errno, path.c_str());
  } else {
    d[kODFileIsLocked] = isItemLocked(sx);
    FinderState state;
    if (fmHasFinderAttributes(described) && fmReadFinderState(described, &state)) {
      const UInt16 flags = state.finderFlags;
      d[kODFileIsBundleKey] = (flags & 0x2000) != 0;
      d[kODFileLabelColorKey] = std::int64_t((flags >> 1) & 7);
      d[kODFileIsVisibleKey] = (flags & kIsInvisible) == 0;
      d[kODFileHasCustomIconKey] = (flags & kHasCustomIcon) != 0;
      if (!folder) {
        d[kODFileTypeKey] = std::int64_t(fmSwapped(state.finderInfo.fileType));
        d[kODFileCreatorKey] = std::int64_t(fmSwapped(state.finderInfo.fileCreator));
      }
    }
    d[kODForkSizeKey] = std::int64_t(folder ? 0 : fmResourceForkSize(described));
    d[kODFileSizeKey] = std::int64_t(S_ISREG(sx.stx_mode) ? sx.stx_size : 0);
    if (sx.stx_mask & STATX_BTIME) d[kODFileCreationDateKey] = fmDate(sx.stx_btime);
    d[kODFileModificationDateKey] = fmDate(sx.stx_mtime);
    d[kODFileAttributeModificationDate] = fmDate(sx.stx_ctime);
    d[kODFileUrlForVolume] = volumePathForPath(described);
  }
  fmSetAccessKeys(path, &d);
  return d;
}

ODFileInformation legacyFileInformationAtURL(const std::string& path) {
  ODFileInformation d;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return d;
  const bool folder = S_ISDIR(st.st_mode);
  FinderState state;
  if (fmHasFinderAttributes(path) && fmReadFinderState(path, &state)) {
    d[kODFileHasCustomIconKey] = (state.finderFlags & kHasCustomIcon) != 0;
    if (!folder) {
      d[kODFileTypeKey] = std::int64_t(fmSwapped(state.finderInfo.fileType));
      d[kODFileCreatorKey] = std::int64_t(fmSwapped(state.finderInfo.fileCreator));
    }
  }
  d[kODFileSizeKey] = std::int64_t(S_ISREG(st.st_mode) ? st.st_size : 0);
  d[kODForkSizeKey] = std::int64_t(folder ? 0 : fmResourceForkSize(path));
  return d;
}

namespace {

/// Whether the process may read and write any file whatever its mode: the superuser of
/// the machine's own user namespace with the capability that overrides the modes.
bool overridesFileModes() {
  // Asked once for each identity the process takes.
  static std::mutex lock;
  static std::optional<std::pair<uid_t, uid_t>> askedFor;
  static bool overrides = false;
  const std::pair<uid_t, uid_t> ids(getuid(), geteuid());
  std::lock_guard held(lock);
  if (askedFor == ids) return overrides;
  askedFor = ids;
  overrides = [&ids] {
    if (ids.first != 0 || ids.second != 0) return false;
    std::ifstream status("/proc/self/status");
    std::string line;
    unsigned long long effective = 0;
    bool found = false;
    while (std::getline(status, line))
      if (line.rfind("CapEff:", 0) == 0) {
        effective = std::strtoull(line.c_str() + 7, nullptr, 16);
        found = true;
      }
    constexpr unsigned long long kDACOverride = 1ull << 1;  // CAP_DAC_OVERRIDE
    if (!found || !(effective & kDACOverride)) return false;
    // In another user namespace files of unmapped owners are not overridden.
    std::ifstream map("/proc/self/uid_map");
    unsigned long long inside = 1, outside = 1, count = 0;
    return map >> inside >> outside >> count && inside == 0 && outside == 0 && count == 4294967295ull;
  }();
  return overrides;
}

/// The path of an opened folder with its links resolved, as the kernel names it (one
/// question instead of one per component of its path); empty when it cannot tell.
std::string resolvedPathOfOpenedFolder(int fd) {
  char buffer[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || std::size_t(n) >= sizeof buffer || buffer[0] != '/') return {};
  std::string path(buffer, std::size_t(n));
  // A folder removed since it was opened.
  if (path.size() > 10 && path.compare(path.size() - 10, 10, " (deleted)") == 0) return {};
  return path;
}

/// The volume of an opened folder (its resolved path and device given): the volume of
/// its mount, found once per mount and kept while the volume still lies above the folder
/// on the same device.
std::string volumeOfOpenedFolder(int fd, const std::string& resolved, std::uint64_t device) {
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID))
    return volumePathForPath(resolved);
  static std::mutex lock;
  static std::map<std::uint64_t, std::string> volumes;
  std::string known;
  {
    std::lock_guard held(lock);
    const auto it = volumes.find(sx.stx_mnt_id);
    if (it != volumes.end()) known = it->second;
  }
  struct stat st;
  if (isPathInsideFolder(resolved, known) && stat(known.c_str(), &st) == 0 && std::uint64_t(st.st_dev) == device)
    return known;
  std::string volume = volumePathForPath(resolved);
  std::lock_guard held(lock);
  volumes[sx.stx_mnt_id] = volume;
  return volume;
}

}  // namespace

struct ODFolderListing::Shared {
  FSFolderSidecars sidecars;
  /// The folder as the entries' paths name it, and whether they may be removed from it.
  std::string entriesFolder;
  bool removable = false;
  /// The folder with its links resolved, its device and its volume.
  std::string resolved;
  bool folderKnown = false;
  std::uint64_t device = 0;
  std::string volume;
  VisibilityDefaults defaults;
  /// The folder opened once, so that its entries are asked about by their names rather
  /// than by full paths walked again for every question (-1 when it cannot be opened).
  int fd = -1;
  /// Whether an entry's mode answers the read and write questions: the folder is on a
  /// local file system mounted read-write, where the kernel decides from the mode alone
  /// for the owner (an access control list's owner entry is the mode's owner bits), and
  /// the process has its real identity; or is the superuser, whom the modes do not bind.
  bool modeAnswers = false;
  bool privileged = false;
  uid_t owner = 0;

  Shared(const std::string& named, const std::vector<std::string>& names)
      : sidecars(named, names), defaults(VisibilityDefaults::read()) {
    fd = open(named.empty() ? "." : named.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    entriesFolder = fmParentFolder(named.empty() || named.back() == '/' ? named + "x" : named + "/x");
    removable = access(entriesFolder.c_str(), W_OK | X_OK) == 0;
    // The opened folder answers for its resolved path, device and volume where it can.
    resolved = fd >= 0 ? resolvedPathOfOpenedFolder(fd) : std::string();
    struct stat st;
    if (!resolved.empty() && fstat(fd, &st) == 0) {
      folderKnown = true;
      device = std::uint64_t(st.st_dev);
      volume = volumeOfOpenedFolder(fd, resolved, device);
    } else {
      resolved = resolvedPath(named);
      folderKnown = !resolved.empty() && resolved[0] == '/' && stat(resolved.c_str(), &st) == 0;
      if (folderKnown) {
        device = std::uint64_t(st.st_dev);
        volume = volumePathForPath(named);
      }
    }
    owner = getuid();
    privileged = overridesFileModes();
    struct statfs fs;
    if (fd >= 0 && folderKnown && (privileged || (owner != 0 && owner == geteuid() && getgid() == getegid())) &&
        fstatfs(fd, &fs) == 0 && !(fs.f_flags & ST_RDONLY)) {
      switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // XFS
        case 0x9123683E:  // Btrfs
        case 0x01021994:  // tmpfs
        case 0xF2F52010:  // F2FS
          modeAnswers = true;
          break;
        default:
          break;
      }
    }
  }
  /// What the mode answers for an entry of this folder, when it does: not a link (the
  /// question follows it), not a mount point, nothing that forbids writing beside the
  /// mode (an immutable or append-only file), and the process's own or the superuser's.
  bool answersFromMode(const struct statx& sx, std::uint64_t entryDevice, bool* read, bool* write) const {
    constexpr std::uint64_t kBeyondMode = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND | STATX_ATTR_MOUNT_ROOT;
    if (!modeAnswers || entryDevice != device || S_ISLNK(sx.stx_mode) || !(sx.stx_mask & STATX_MODE) ||
        !(sx.stx_mask & STATX_UID) || (!privileged && sx.stx_uid != owner) || (sx.stx_attributes & kBeyondMode) ||
        !(sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
      return false;
    *read = privileged || (sx.stx_mode & S_IRUSR) != 0;
    *write = privileged || (sx.stx_mode & S_IWUSR) != 0;
    return true;
  }
  ~Shared() {
    if (fd >= 0) close(fd);
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  bool holds(const std::string& path) const { return fmParentFolder(path) == entriesFolder; }
  /// volumePathForPath of an entry of the folder that is not a link: the folder's volume
  /// on the folder's device, else the entry itself is a mount point.
  std::string volumeOf(const std::string& path, const ODFileEntry& entry) const {
    if (!folderKnown || entry.alias) return volumePathForPath(path);
    if (entry.device == device) return volume;
    const std::string name = fmLastComponent(path);
    return resolved == "/" ? "/" + name : resolved + "/" + name;
  }
};

namespace {

/// One entry, with what its folder's listing already tells (listing null: asked here).
ODFileEntry readFileEntry(const std::string& path, const ODFolderListing::Shared* listing) {
  ODFileEntry e;
  if (path.empty()) return e;
  if (listing && !listing->holds(path)) listing = nullptr;
  // An entry of an opened folder is named relative to it.
  const int at = listing && listing->fd >= 0 ? listing->fd : AT_FDCWD;
  const std::string name = at == AT_FDCWD ? std::string() : fmLastComponent(path);
  const char* const named = at == AT_FDCWD ? path.c_str() : name.c_str();
  struct statx sx;
  struct stat st{};
  const bool described = statx(at, named, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
  if (described) {
    st.st_mode = sx.stx_mode;
    st.st_ino = sx.stx_ino;
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_size = off_t(sx.stx_size);
  } else if (fstatat(at, named, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return e;
  }
  e.reachable = true;
  e.directory = S_ISDIR(st.st_mode);
  e.alias = S_ISLNK(st.st_mode);
  e.device = std::uint64_t(st.st_dev);
  e.fileNumber = std::uint64_t(st.st_ino);
  e.fileSize = S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
  FSListedEntryInfo finder;
  FSGetListedEntryInfo(path, st, listing ? &listing->sidecars : nullptr, &finder, at == AT_FDCWD ? -1 : at,
                       at == AT_FDCWD ? nullptr : named);
  const UInt16 flags = finder.finderInfo.finderFlags;
  e.forkSize = e.directory ? 0 : finder.rsrcLogicalSize;
  e.finderKnown = finder.attributesKept;
  if (e.finderKnown) {
    e.hasCustomIcon = (flags & kHasCustomIcon) != 0;
    if (described) e.labelColor = std::int64_t((flags >> 1) & 7);
  }
  if (described) {
    e.described = true;
    e.locked = isItemLocked(sx);
    if (sx.stx_mask & STATX_BTIME) e.creationDate = fmDate(sx.stx_btime).secondsSinceReferenceDate;
    e.modificationDate = fmDate(sx.stx_mtime).secondsSinceReferenceDate;
    e.attributeModificationDate = fmDate(sx.stx_ctime).secondsSinceReferenceDate;
    e.volume = listing ? listing->volumeOf(path, e) : volumePathForPath(path);
  }
  // The owner bits answer for the user's own entries on a local disk; else one question
  // answers both for the usual entry that may be read and written.
  const bool fromMode = described && listing && listing->answersFromMode(sx, e.device, &e.canBeRead, &e.canBeWritten);
  if (!fromMode && faccessat(at, named, R_OK | W_OK, 0) == 0) {
    e.canBeRead = e.canBeWritten = true;
  } else if (!fromMode) {
    e.canBeRead = faccessat(at, named, R_OK, 0) == 0;
    e.canBeWritten = faccessat(at, named, W_OK, 0) == 0;
  }
  e.canBeRemoved = listing ? listing->removable : fmCanBeRemoved(path);
  e.visibleWithNoFilter = !fmHiddenByName(path) && !(flags & kIsInvisible);
  e.visible = e.visibleWithNoFilter &&
              fmVisibleAtURL(path, true, flags, e.directory, listing ? &listing->defaults : nullptr);
  return e;
}

}  // namespace

ODFolderListing::ODFolderListing(const std::string& named, const std::vector<std::string>& names)
    : shared_(std::make_unique<Shared>(named, names)) {}

ODFolderListing::~ODFolderListing() = default;

ODFileEntry ODFolderListing::entryAtPath(const std::string& path) const { return readFileEntry(path, shared_.get()); }

ODFileEntry fileEntryAtPath(const std::string& path) { return readFileEntry(path, nullptr); }

long labelAtPath(const std::string& path) {
  FSRef ref;
  if (FSRefFromPOSIXPathUnchecked(path, &ref) != noErr) return 0;
  SInt64 label = 0;
  return getFinderLabelOfFile(&label, ref) == noErr ? long(label) : 0;
}

void setLabelForPath(long label, const std::string& path) {
  FSRef ref;
  if (FSRefFromPOSIXPathUnchecked(path, &ref) == noErr) setFinderLabel(int(label & 7), &ref);
}

bool isFilePackageAtPath(const std::string& path) {
  FSRef ref;
  if (FSRefFromPOSIXPath(path, &ref) != noErr) return false;
  return isPackageItem(&ref);
}

bool isFileAliasAtPath(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isFileImmutableAtPath(const std::string& path) { return isItemImmutable(path); }

bool isFileBusyAtPath(const std::string&) { return false; }

std::string resolvedPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

bool isPathInsideFolder(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

std::string volumePathForPath(const std::string& path) {
  std::string current = resolvedPath(path);
  struct stat st;
  if (current.empty() || current[0] != '/' || stat(current.c_str(), &st) != 0) return "/";
  while (current != "/") {
    const std::string parent = fmParentFolder(current);
    struct stat pst;
    if (stat(parent.c_str(), &pst) != 0 || pst.st_dev != st.st_dev) break;
    current = parent;
  }
  return current;
}

bool isNetworkFileSystemAtPath(const std::string& path) {
  struct statfs fs;
  if (statfs(path.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
      return true;
    case 0x65735546:  // FUSE: the mount's subtype says what is behind it
      break;
    default:
      return false;
  }
  static const std::set<std::string> networkFuse = {"fuse.sshfs",     "fuse.rclone",  "fuse.s3fs", "fuse.curlftpfs",
                                                    "fuse.gvfsd-fuse", "fuse.davfs", "fuse.smbnetfs", "fuse.gcsfuse"};
  const std::string mountPoint = volumePathForPath(path);
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    // id parent major:minor root mount-point options [optional...] - fstype source ...
    std::istringstream fields(line);
    std::string id, parent, device, root, point, field;
    fields >> id >> parent >> device >> root >> point;
    if (point != mountPoint) continue;
    while (fields >> field && field != "-") {
    }
    std::string type;
    fields >> type;
    if (networkFuse.count(type)) return true;
  }
  return false;
}

}  // namespace od
