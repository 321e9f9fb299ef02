// File Manager stand-in over POSIX calls, extended attributes and AppleDouble files.
#include "Platform/CarbonCore/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/CarbonCore/UTF8.h"

namespace od {
namespace {

// Finder information is kept in the first attribute and resource forks in the "._" companion.
// Reading looks first where this code writes: readFinderBytes asks the attribute, then the
// companion, then an archive's "__MACOSX" folder, while loadResourceFork asks the companion, then
// the attribute, then the archive. A change of one order needs the matching change in
// writeFinderBytes or storeResourceFork, or a newer value would be hidden by an older one.
constexpr char kFinderInfoAttr[] = "user.com.apple.FinderInfo";
constexpr char kResourceForkAttr[] = "user.com.apple.ResourceFork";
constexpr UInt32 kAppleDoubleMagic = 0x00051607;
constexpr UInt32 kAppleDoubleVersion = 0x00020000;
constexpr UInt32 kEntryResourceFork = 2;
constexpr UInt32 kEntryFinderInfo = 9;
/// Largest resource fork read: classic resource forks stay far below 16 MB.
constexpr std::size_t kMaxResourceFork = 64u << 20;
// 1904 to 1970 is 66 years with 17 leap days: 24,107 days of 86,400 seconds.
constexpr std::uint64_t kSeconds1904To1970 = 2082844800ULL;
// The first four bytes tell the three layouts of a reference apart, and POSIXPathOfFSRef returns
// an empty path for a reference that starts with none of them. An all-zero reference therefore
// names nothing, which is what FSRefIsNull tests.
constexpr UInt8 kRefMagic[4] = {'O', 'D', 'f', 'r'};
/// A reference that holds its path itself: the magic, the path's length, its bytes.
constexpr UInt8 kInlineRefMagic[4] = {'O', 'D', 'f', 'i'};
// Four bytes of magic and one of length come before the path, so 80 bytes leave 75, a length that
// fits the one byte kept for it.
constexpr std::size_t kInlinePathBytes = sizeof(FSRef{}.hidden) - 5;
/// A reference that holds its name itself and its folder's path by the table's number:
/// the magic, the folder's number, the name's length, its bytes.
constexpr UInt8 kNamedRefMagic[4] = {'O', 'D', 'f', 'n'};
// Here nine bytes come first: four of magic, four of folder number and one of name length, which
// leaves 71 of 80.
constexpr std::size_t kInlineNameBytes = sizeof(FSRef{}.hidden) - 9;

// ---- Path table ----------------------------------------------------------------
// A reference is plain bytes that any code copies and keeps (in handles, in lists,
// written into preferences), so nothing tells when the last copy of one is gone, and a
// table entry forgotten would turn a reference still held into another path or none: a
// path the table holds stays for the life of the process. So the table holds as few as
// it can: paths of up to 75 bytes (most of a browser's and a batch's files) live in the
// reference itself, a longer path whose name has at most 71 bytes holds its name itself
// and its folder by number (a folder of 10,000 files with long paths is one entry), and
// only a path whose name alone is longer is entered whole.

struct PathTable {
  // Guards both containers. Lookups share it, and only the entry of a new path takes it alone.
  std::shared_mutex lock;
  // Entries are appended and never removed or reordered, since a path's number is its index here
  // plus one.
  std::vector<std::string> paths;
  // The way back from a path to its number, so that a path entered twice gets the same number.
  std::unordered_map<std::string, UInt32> ids;
};

PathTable& pathTable() {
  // Made at the first use, and by one thread even when several arrive together, as the language
  // promises for a local static.
  static PathTable table;
  return table;
}

// Returns the path's number, entering it when it is new. Numbers start at 1, so a 0 in a reference
// is never a valid one.
UInt32 internPath(const std::string& path) {
  PathTable& t = pathTable();
  {
    // Most calls find their folder already entered, so the shared lock is tried first and threads
    // that list files do not hold each other up.
    std::shared_lock read(t.lock);
    auto it = t.ids.find(path);
    if (it != t.ids.end()) return it->second;
  }
  std::unique_lock write(t.lock);
  // Looked up again, because another thread may have entered the path between the release of the
  // shared lock and the taking of this one. Without this the path would get two numbers.
  auto it = t.ids.find(path);
  if (it != t.ids.end()) return it->second;
  t.paths.push_back(path);
  UInt32 id = UInt32(t.paths.size());
  t.ids.emplace(path, id);
  return id;
}

/// Absolute path with "." and ".." folded and repeated slashes removed.
std::string normalizePath(std::string_view in) {
  // Stays empty for an absolute path, and also when the current folder cannot be read; a relative
  // path is then taken from the root.
  std::string base;
  if (in.empty() || in[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) base = cwd;
  }
  std::string joined = base + "/" + std::string(in);
  // The parts are views into joined, which must stay unchanged until the result has been put
  // together.
  std::vector<std::string_view> parts;
  std::string_view rest(joined);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    // The fold is one of text and asks nothing of the disk: "/a/./b//../c" becomes "/a/c" even
    // when b is a symbolic link to some other place. A ".." at the root is dropped.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (auto p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? std::string("/") : out;
}

// Takes a path that normalizePath made or that was built from one: it starts with a slash and has
// no doubled or trailing one. The three layouts are tried from the one that needs no table entry
// to the one that enters the whole path.
void setRef(FSRef* ref, const std::string& normalized) {
  // The unused tail is zeroed too, so two references to the same path made in this process are
  // equal byte for byte.
  std::memset(ref, 0, sizeof *ref);
  if (normalized.size() <= kInlinePathBytes) {
    std::memcpy(ref->hidden, kInlineRefMagic, 4);
    ref->hidden[4] = UInt8(normalized.size());
    std::memcpy(ref->hidden + 5, normalized.data(), normalized.size());
    return;
  }
  const std::size_t slash = normalized.rfind('/');
  const std::size_t nameLength = normalized.size() - slash - 1;
  // A path of 100 bytes whose name has 20 enters its folder of 79 bytes and keeps the name in the
  // reference. The next file of that folder finds the same entry and adds nothing to the table.
  if (slash != std::string::npos && slash > 0 && nameLength > 0 && nameLength <= kInlineNameBytes) {
    std::memcpy(ref->hidden, kNamedRefMagic, 4);
    const UInt32 folder = internPath(normalized.substr(0, slash));
    // Copied as bytes in the machine's own order, since the field in the reference need not be
    // aligned for a 32-bit access.
    std::memcpy(ref->hidden + 4, &folder, 4);
    ref->hidden[8] = UInt8(nameLength);
    std::memcpy(ref->hidden + 9, normalized.data() + slash + 1, nameLength);
    return;
  }
  std::memcpy(ref->hidden, kRefMagic, 4);
  UInt32 id = internPath(normalized);
  std::memcpy(ref->hidden + 4, &id, 4);
}

// The parent of "/a" and of "/" itself is "/", so a loop that climbs with this must stop at "/" by
// its own test.
std::string parentPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  if (path == "/") return "/";
  return path.substr(path.rfind('/') + 1);
}

// The root is the one folder whose path already ends in a slash; without its own case "/" and "a"
// would give "//a", which would not compare equal to the normalized "/a".
std::string joinPath(const std::string& dir, std::string_view name) {
  return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

// "/a/b.txt" has its companion at "/a/._b.txt", always in the item's own folder, so an item that
// is renamed or moved leaves it behind unless moveCompanion follows.
std::string companionPath(const std::string& path) { return joinPath(parentPath(path), "._" + baseName(path)); }

// ---- Errors and dates ----------------------------------------------------------

OSErr errnoToOSErr(int e) {
  switch (e) {
    case 0: return noErr;
    // ENOTDIR means that something on the way to the item is no folder, so the item cannot exist
    // either.
    case ENOENT:
    case ENOTDIR: return fnfErr;
    case EEXIST: return dupFNErr;
    case EACCES:
    case EPERM: return afpAccessDenied;
    case EROFS: return wPrErr;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dskFulErr;
    // ENOTEMPTY comes from removing a folder that still has entries. The File Manager's busy error
    // stands for that case too.
    case EBUSY:
    case ETXTBSY:
    case ENOTEMPTY: return fBsyErr;
    case EXDEV: return diffVolErr;
    case ENAMETOOLONG: return bdNamErr;
    case EISDIR: return notAFileErr;
    case ENOMEM: return memFullErr;
    case EINVAL: return paramErr;
    case EMFILE:
    case ENFILE: return tmfoErr;
    // Errors without a case of their own, such as ELOOP from an open that refuses links, are
    // reported as plain input/output errors.
    default: return ioErr;
  }
}

// Splits the seconds since 1904 into 16 high and 32 low bits and gives the fraction in 65536ths.
// The start of 1970 is 0 and 2082844800, and half a second, 500,000,000 ns, is 32768. The high
// part becomes 1 in February 2040, when the low 32 bits run over.
UTCDateTime utcFromTimespec(const struct timespec& ts) {
  UTCDateTime d{};
  std::int64_t s = std::int64_t(ts.tv_sec) + std::int64_t(kSeconds1904To1970);
  // A time before 1904 has no form in the unsigned fields and becomes the zero date.
  if (s < 0) return d;
  d.highSeconds = UInt16(std::uint64_t(s) >> 32);
  d.lowSeconds = UInt32(std::uint64_t(s));
  d.fraction = UInt16((std::uint64_t(ts.tv_nsec) << 16) / 1000000000ULL);
  return d;
}

// The inverse of utcFromTimespec, but for the nanoseconds that 1/65536 of a second cannot hold:
// 999,999,999 ns becomes fraction 65535 and comes back as 999,984,741. Compare dates that made
// this trip with some tolerance.
struct timespec timespecFromUTC(const UTCDateTime& d) {
  std::uint64_t s = (std::uint64_t(d.highSeconds) << 32) | d.lowSeconds;
  struct timespec ts{};
  ts.tv_sec = time_t(std::int64_t(s) - std::int64_t(kSeconds1904To1970));
  ts.tv_nsec = long((std::uint64_t(d.fraction) * 1000000000ULL) >> 16);
  return ts;
}

// ---- Big-endian bytes ----------------------------------------------------------

UInt32 be32(const UInt8* p) { return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3]; }
UInt16 be16(const UInt8* p) { return UInt16((p[0] << 8) | p[1]); }
void put32(UInt8* p, UInt32 v) {
  p[0] = UInt8(v >> 24);
  p[1] = UInt8(v >> 16);
  p[2] = UInt8(v >> 8);
  p[3] = UInt8(v);
}
void put16(UInt8* p, UInt16 v) {
  p[0] = UInt8(v >> 8);
  p[1] = UInt8(v);
}

// Layout of the 32 bytes: type, creator, flags, vertical then horizontal position, a reserved
// word, then 16 extended bytes that pass through uninterpreted. The numbers are big-endian on the
// disk whatever the machine, so the struct must not be copied over them whole.
void finderInfoFromBytes(const UInt8* b, FileInfo* info, UInt8* ext) {
  info->fileType = be32(b);
  info->fileCreator = be32(b + 4);
  info->finderFlags = be16(b + 8);
  info->location.v = SInt16(be16(b + 10));
  info->location.h = SInt16(be16(b + 12));
  info->reservedField = be16(b + 14);
  std::memcpy(ext, b + 16, 16);
}

// Must keep the offsets of finderInfoFromBytes exactly, since FSSetCatalogInfo reads through one,
// changes a part and writes through the other.
void finderInfoToBytes(const FileInfo& info, const UInt8* ext, UInt8* b) {
  put32(b, info.fileType);
  put32(b + 4, info.fileCreator);
  put16(b + 8, info.finderFlags);
  put16(b + 10, UInt16(info.location.v));
  put16(b + 12, UInt16(info.location.h));
  put16(b + 14, info.reservedField);
  std::memcpy(b + 16, ext, 16);
}

// Zero bytes stand for "no Finder information": writeFinderBytes then removes the attribute, and
// storeResourceFork leaves the entry out of the companion.
bool allZero(const UInt8* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// ---- Whole small files ---------------------------------------------------------

bool readSmallFile(const std::string& path, std::vector<UInt8>* out, std::size_t cap) {
  // A link in the last place of the path is refused, not followed, so a "._" name that is a link
  // counts as no companion.
  int fd = openUserFile(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  // The size is checked against the cap before the buffer is made, so a huge file under a
  // companion's name costs no memory.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= cap;
  if (ok) {
    out->resize(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < out->size()) {
      ssize_t n = pread(fd, out->data() + done, out->size() - done, off_t(done));
      if (n <= 0) break;
      done += std::size_t(n);
    }
    // A file cut shorter while it is read yields the bytes that were there, without a tail of
    // zeros.
    out->resize(done);
  }
  close(fd);
  return ok;
}

/// Writes bytes to a new file beside path and renames it over path.
int writeFileReplacing(const std::string& path, const std::vector<UInt8>& bytes) {
  ReplacementFile file;
  // Nothing has been opened when this fails, so nothing is left to abandon. From here on the file
  // must go to either abandonReplacement or commitReplacement.
  if (int e = openReplacement(path, &file)) return e;
  int err = writeAllBytes(file.fd, bytes.data(), bytes.size());
  if (err) {
    abandonReplacement(&file);
    return err;
  }
  return commitReplacement(&file);
}

// ---- AppleDouble ---------------------------------------------------------------

struct AppleDouble {
  // Set once the header has been accepted, even when no usable entry follows.
  // readArchiveAppleDouble stops its climb at the first file with this set.
  bool present = false;
  bool hasFinderInfo = false;
  // Starts as zeros, so an entry of only 16 bytes leaves the extended half zero.
  UInt8 finderInfo[32] = {};
  // Kept apart from the bytes, because an entry of length zero is still an entry.
  bool hasResourceFork = false;
  std::vector<UInt8> resourceFork;
};

/// Parses an AppleDouble file; every entry is checked against the file's length.
bool parseAppleDouble(const std::vector<UInt8>& b, AppleDouble* ad) {
  // The fixed header has 26 bytes: magic, version, 16 bytes of filler and the number of entries in
  // the last two.
  if (b.size() < 26 || be32(b.data()) != kAppleDoubleMagic) return false;
  UInt32 version = be32(b.data() + 4);
  if (version != kAppleDoubleVersion && version != 0x00010000) return false;
  std::size_t count = be16(b.data() + 24);
  // The entry table must lie wholly inside the file before any of it is read: two entries of 12
  // bytes need at least 50 bytes.
  if (26 + count * 12 > b.size()) return false;
  ad->present = true;
  for (std::size_t i = 0; i < count; ++i) {
    const UInt8* e = b.data() + 26 + i * 12;
    UInt32 id = be32(e), off = be32(e + 4), len = be32(e + 8);
    // Added in 64 bits, since in 32 an offset of 0xFFFFFFF0 and a length of 0x20 would wrap to
    // 0x10 and pass. An entry that reaches past the end is passed over and the others are still
    // used.
    if (std::uint64_t(off) + len > b.size()) continue;
    // Information shorter than its first half is ignored, and anything beyond 32 bytes is left
    // out. When an entry kind occurs twice, the later one wins.
    if (id == kEntryFinderInfo && len >= 16) {
      ad->hasFinderInfo = true;
      std::memcpy(ad->finderInfo, b.data() + off, len >= 32 ? 32 : len);
    } else if (id == kEntryResourceFork) {
      ad->hasResourceFork = true;
      ad->resourceFork.assign(b.begin() + off, b.begin() + off + len);
    }
  }
  return true;
}

// Lays out the header, the entry table and then the data in the order of the entries. With both
// entries the table ends at 50, the Finder information lies at 50 and the fork at 82; with the
// fork alone it starts at 38.
std::vector<UInt8> buildAppleDouble(const AppleDouble& ad) {
  // The vector starts as zeros, which leaves the filler in bytes 8 to 23 zero.
  std::vector<UInt8> out(26);
  put32(out.data(), kAppleDoubleMagic);
  put32(out.data() + 4, kAppleDoubleVersion);
  UInt16 count = UInt16((ad.hasFinderInfo ? 1 : 0) + (ad.hasResourceFork ? 1 : 0));
  put16(out.data() + 24, count);
  // The offsets written count from the start of the file, so they begin after a table whose size
  // must be known first.
  std::size_t offset = 26 + std::size_t(count) * 12;
  std::vector<UInt8> entries(std::size_t(count) * 12);
  std::size_t k = 0;
  if (ad.hasFinderInfo) {
    put32(&entries[k], kEntryFinderInfo);
    put32(&entries[k + 4], UInt32(offset));
    put32(&entries[k + 8], 32);
    offset += 32;
    k += 12;
  }
  if (ad.hasResourceFork) {
    put32(&entries[k], kEntryResourceFork);
    put32(&entries[k + 4], UInt32(offset));
    put32(&entries[k + 8], UInt32(ad.resourceFork.size()));
  }
  out.insert(out.end(), entries.begin(), entries.end());
  if (ad.hasFinderInfo) out.insert(out.end(), ad.finderInfo, ad.finderInfo + 32);
  if (ad.hasResourceFork) out.insert(out.end(), ad.resourceFork.begin(), ad.resourceFork.end());
  return out;
}

// The companions the thread read inside a ScopedCompanionReads, by path (most of them
// absent); null outside every scope.
thread_local std::unordered_map<std::string, AppleDouble>* companionReads = nullptr;

// Clears the whole map instead of one path, since a rename or an exchange touches several
// companions. Outside a scope there is nothing to forget.
void forgetCompanionReads() {
  if (companionReads) companionReads->clear();
}

/// A step that may change companions: what was read is forgotten before it and after
/// it (the step itself may read the old companion on its way).
struct CompanionChange {
  CompanionChange() { forgetCompanionReads(); }
  ~CompanionChange() { forgetCompanionReads(); }
  CompanionChange(const CompanionChange&) = delete;
  CompanionChange& operator=(const CompanionChange&) = delete;
};

// Gives an empty result for a file that is missing, too large or no AppleDouble; the callers do
// not tell these apart. Inside a ScopedCompanionReads a path is read from the disk once, until a
// CompanionChange clears the map.
AppleDouble readAppleDouble(const std::string& path) {
  if (companionReads) {
    auto known = companionReads->find(path);
    // The caller gets a copy. loadResourceFork moves the fork out of what it gets, and that must
    // not empty the remembered one.
    if (known != companionReads->end()) return known->second;
  }
  AppleDouble ad;
  std::vector<UInt8> bytes;
  // The 4096 bytes over the fork's limit leave room for the header, the table and the Finder
  // information.
  if (readSmallFile(path, &bytes, kMaxResourceFork + 4096)) parseAppleDouble(bytes, &ad);
  // Files that were not found are remembered as well; in a folder without companions these are the
  // reads that the scope saves.
  if (companionReads) companionReads->emplace(path, ad);
  return ad;
}

/// Folders above an item whose "__MACOSX" folder is looked in.
constexpr int kArchiveLevels = 16;

/// The listing of the item's own folder, when the sidecars given are that listing's.
const FSFolderSidecars* sidecarsOf(const std::string& path, const FSFolderSidecars* sidecars) {
  return sidecars && parentPath(path) == sidecars->folder() ? sidecars : nullptr;
}

/// The item's "._" companion; not looked for when its folder's listing has none.
AppleDouble readCompanion(const std::string& path, const FSFolderSidecars* sidecars) {
  // A listing without the name saves the failed open. The sidecars given must be those of the
  // item's own folder, which sidecarsOf makes sure of.
  if (sidecars && !sidecars->hasCompanion(baseName(path))) return {};
  return readAppleDouble(companionPath(path));
}

/// The "._name" member an unpacked archive left in a "__MACOSX" folder of one of
/// the item's parent folders (with the listing's sidecars, only where one exists).
AppleDouble readArchiveAppleDouble(const std::string& path, const FSFolderSidecars* sidecars = nullptr) {
  if (sidecars && !sidecars->hasArchiveFolders()) return {};
  // For "/a/b/c.txt" the places tried are "/a/b/__MACOSX/._c.txt", "/a/__MACOSX/b/._c.txt" and
  // "/__MACOSX/a/b/._c.txt": each step up puts the name of the folder it leaves in front of the
  // relative path.
  std::string rel = "._" + baseName(path);
  std::string dir = parentPath(path);
  for (int level = 0; level < kArchiveLevels; ++level) {
    // Level 0 is the item's own folder. The constructor of FSFolderSidecars counts its bits the
    // same way, and the two must stay in step.
    if (!sidecars || sidecars->hasArchiveFolderAtLevel(level)) {
      AppleDouble ad = readAppleDouble(joinPath(dir, "__MACOSX") + "/" + rel);
      if (ad.present) return ad;
    }
    // Tested after the look in the root's own "__MACOSX" and before the climb, since the parent of
    // "/" is "/" again.
    if (dir == "/") break;
    rel = baseName(dir) + "/" + rel;
    dir = parentPath(dir);
  }
  return {};
}

/// The item's resource fork from the first place that has one.
/// attributeAbsent: the item is known to have no resource fork attribute (not asked).
bool loadResourceFork(const std::string& path, std::vector<UInt8>* out, const FSFolderSidecars* sidecars = nullptr,
                      bool attributeAbsent = false) {
  out->clear();
  AppleDouble ad = readCompanion(path, sidecars);
  // The companion comes first because storeResourceFork writes there: a fork changed through this
  // code must win over one still in the attribute.
  if (ad.hasResourceFork) {
    *out = std::move(ad.resourceFork);
    return true;
  }
  // The first call, without a buffer, asks for the size alone. An empty or an overlong attribute
  // counts as none, and the search goes on in the archive's folder.
  ssize_t n = attributeAbsent ? -1 : lgetxattr(path.c_str(), kResourceForkAttr, nullptr, 0);
  if (n > 0 && std::size_t(n) <= kMaxResourceFork) {
    out->resize(std::size_t(n));
    // The attribute may have changed since its size was asked. A shorter one is cut to what came;
    // one that grew or went makes the call fail, and the buffer is emptied before the search goes
    // on.
    n = lgetxattr(path.c_str(), kResourceForkAttr, out->data(), out->size());
    if (n >= 0) {
      out->resize(std::size_t(n));
      return true;
    }
    out->clear();
  }
  AppleDouble archived = readArchiveAppleDouble(path, sidecars);
  if (archived.hasResourceFork) {
    *out = std::move(archived.resourceFork);
    return true;
  }
  return false;
}

/// Stores a resource fork in the "._" companion (an empty fork removes it).
OSErr storeResourceFork(const std::string& path, const std::vector<UInt8>& fork) {
  // Made before the companion is read, so that the copy changed below comes from the disk and not
  // from an earlier read of the thread.
  const CompanionChange change;
  std::string companion = companionPath(path);
  // The companion may also hold Finder information, which must survive a change of the fork. So it
  // is read, changed and written back.
  AppleDouble ad = readAppleDouble(companion);
  ad.hasResourceFork = !fork.empty();
  ad.resourceFork = fork;
  if (ad.hasFinderInfo && allZero(ad.finderInfo, 32)) ad.hasFinderInfo = false;
  // With neither fork nor Finder information left there is nothing to keep a file for. A companion
  // that is already absent is what was wanted, so ENOENT is no error.
  if (!ad.hasResourceFork && !ad.hasFinderInfo) {
    if (unlink(companion.c_str()) != 0 && errno != ENOENT) return errnoToOSErr(errno);
    return noErr;
  }
  return errnoToOSErr(writeFileReplacing(companion, buildAppleDouble(ad)));
}

// ---- Finder information --------------------------------------------------------

/// An attribute set or removal refused for want of attributes, not by the item: the file
/// system keeps none (ENOTSUP), or the item is of a kind that takes no user attributes
/// (EPERM for a link, a device, a pipe or a socket). EPERM on a regular file or a folder
/// is a refusal of the item itself (it is immutable or append-only), and a failure.
bool xattrUnsupported(int e, const std::string& path, int fd = -1) {
  if (e == ENOTSUP) return true;
  if (e != EPERM) return false;
  struct stat st {};
  // With a descriptor the question goes to the opened file itself, otherwise to the path, without
  // following a link.
  if ((fd >= 0 ? fstat(fd, &st) : lstat(path.c_str(), &st)) != 0) return false;
  return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

/// The 32 bytes of Finder information; *attributeError receives the error of reading the
/// attribute (0 when it was read or not asked, as for a symbolic link). knownError, when
/// not 0, is that error already known (the attribute is missing or not kept there), and
/// the attribute is not asked for.
void readFinderBytes(const std::string& path, const struct stat& st, UInt8 out[32],
                     const FSFolderSidecars* sidecars = nullptr, int* attributeError = nullptr, int knownError = 0) {
  // Zeroed first, so an attribute shorter than 32 bytes leaves the rest zero, and an item without
  // information anywhere reads as zeros.
  std::memset(out, 0, 32);
  UInt8 buf[32] = {};
  ssize_t n = -1;
  int error = 0;
  if (!S_ISLNK(st.st_mode)) {
    n = knownError ? -1 : getxattr(path.c_str(), kFinderInfoAttr, buf, sizeof buf);
    if (n < 0) error = knownError ? knownError : errno;
  }
  if (attributeError) *attributeError = error;
  // An attribute with content settles the matter, even when a companion holds other information.
  // The companion and then the archive's folder are asked only without it.
  if (n > 0) {
    std::memcpy(out, buf, std::size_t(n));
  } else if (!S_ISLNK(st.st_mode)) {
    AppleDouble ad = readCompanion(path, sidecars);
    if (!ad.hasFinderInfo) ad = readArchiveAppleDouble(path, sidecars);
    if (ad.hasFinderInfo) std::memcpy(out, ad.finderInfo, 32);
  }
  // Byte 8 is the high byte of the big-endian flags, so 0x80 here is 0x8000 in finderFlags.
  if (S_ISLNK(st.st_mode)) {
    // Symbolic links carry the alias flag, as they do in the Finder.
    out[8] |= 0x80;
  }
}

// Writes through the descriptor when one is given, which FSCreateReplacementFork uses for a file
// still under its temporary name. Returns an errno value, with 0 also where the place keeps no
// attributes, so that files can still be made and changed there.
int writeFinderBytes(const std::string& path, const UInt8 bytes[32], int fd = -1) {
  int r;
  if (allZero(bytes, 32)) {
    r = fd >= 0 ? fremovexattr(fd, kFinderInfoAttr) : removexattr(path.c_str(), kFinderInfoAttr);
    // Removing an attribute that was not there leaves things as wanted.
    if (r != 0 && errno == ENODATA) r = 0;
  } else {
    r = fd >= 0 ? fsetxattr(fd, kFinderInfoAttr, bytes, 32, 0) : setxattr(path.c_str(), kFinderInfoAttr, bytes, 32, 0);
  }
  if (r == 0) return 0;
  // Saved at once, because xattrUnsupported makes a system call that may set errno anew.
  const int error = errno;
  if (xattrUnsupported(error, path, fd)) return 0;  // no attributes here: skipped quietly
  return error;
}

// ---- Volumes -------------------------------------------------------------------

FSVolumeRefNum volumeOfDevice(dev_t dev) {
  static std::mutex lock;
  static std::map<dev_t, FSVolumeRefNum> volumes;
  std::lock_guard guard(lock);
  auto it = volumes.find(dev);
  if (it != volumes.end()) return it->second;
  // Devices are numbered in the order they are first met: -1, -2 and so on. The numbers hold for
  // the life of the process, so they must not be stored for a later run. None is 0 or positive, so
  // a volume number is not mistaken for an index.
  FSVolumeRefNum v = FSVolumeRefNum(-1 - SInt16(volumes.size() % 32000));
  volumes.emplace(dev, v);
  return v;
}

/// Folders whose node IDs were handed out, so that a volume and a directory ID can
/// name the folder again (Linux has no lookup from an inode to its path).
struct FolderIDTable {
  std::mutex lock;
  // The volume is part of the key, because two file systems may use the same inode number.
  std::map<std::pair<FSVolumeRefNum, UInt32>, std::string> paths;
};

FolderIDTable& folderIDs() {
  static FolderIDTable table;
  return table;
}

// Gives the ID and, for a folder, also records its path. FSResolveNodeID can find just the folders
// that passed through here. The path is the latest one seen for the ID, so a folder met again
// after a move replaces its old entry.
UInt32 nodeIDOf(const std::string& path, const struct stat& st) {
  UInt32 id = path == "/" ? fsRtDirID : UInt32(st.st_ino);
  // The root's ID and those below it are reserved. The top folder of an ext4 disk mounted
  // elsewhere has inode 2, the same as fsRtDirID, and becomes 0x80000002, so it is not taken for
  // "/".
  if (path != "/" && id <= fsRtDirID) id += 0x80000000u;
  if (S_ISDIR(st.st_mode)) {
    FolderIDTable& t = folderIDs();
    // Asked before the table is locked, so the two locks are never held together here.
    FSVolumeRefNum volume = volumeOfDevice(st.st_dev);
    std::lock_guard guard(t.lock);
    t.paths[{volume, id}] = path;
  }
  return id;
}

// ---- Forks ---------------------------------------------------------------------

struct Fork {
  // Marks the one kind of fork that FSCloseFork writes back through storeResourceFork. The text of
  // a symbolic link has memory set but not this.
  bool resource = false;
  bool memory = false;  // resource fork or symbolic-link text, held in bytes
  // Stays -1 for a fork held in memory. For a replacement fork it is the same descriptor as in
  // replacement, which commitReplacement is given at the close; FSCloseFork closes this one itself
  // only for a plain fork.
  int fd = -1;
  std::string path;     // the item (the final name for a replacement fork)
  ReplacementFile replacement;  // replacement fork: the temporary being written
  // Tested by its bits: reading needs fsRdPerm and writing fsWrPerm.
  SInt8 permission = fsRdPerm;
  // The mark from which relative positions count. Reads and writes use pread and pwrite at
  // positions worked out from it, so the descriptor's own offset plays no part.
  SInt64 position = 0;
  std::vector<UInt8> bytes;
  // Set by a write or a change of size. Without it the close leaves the companion untouched, so a
  // mere look at a fork creates no file.
  bool dirty = false;
  OSErr failure = noErr;  // first failed write of a replacement fork
  SInt64 writebackFrom = 0;  // a replacement fork's bytes before this are on their way to the disk
};

// Turns the numbers that callers hold into forks. The lock covers the map and the counter, not the
// contents of a Fork.
struct ForkTable {
  std::mutex lock;
  std::map<FSIORefNum, std::shared_ptr<Fork>> forks;
  FSIORefNum next = 1;
};

ForkTable& forkTable() {
  static ForkTable table;
  return table;
}

FSIORefNum addFork(std::shared_ptr<Fork> fork) {
  ForkTable& t = forkTable();
  std::lock_guard guard(t.lock);
  FSIORefNum n = t.next++;
  if (t.next <= 0) t.next = 1;
  t.forks.emplace(n, std::move(fork));
  return n;
}

// The shared pointer keeps the Fork object alive for the caller even if FSCloseFork takes it out
// of the table meanwhile.
std::shared_ptr<Fork> findFork(FSIORefNum n) {
  ForkTable& t = forkTable();
  std::lock_guard guard(t.lock);
  auto it = t.forks.find(n);
  return it == t.forks.end() ? nullptr : it->second;
}

// Finds and removes under one lock, so of two closes of the same number one gets the fork and the
// other gets null.
std::shared_ptr<Fork> takeFork(FSIORefNum n) {
  ForkTable& t = forkTable();
  std::lock_guard guard(t.lock);
  auto it = t.forks.find(n);
  if (it == t.forks.end()) return nullptr;
  auto f = it->second;
  t.forks.erase(it);
  return f;
}

SInt64 forkSize(const Fork& f) {
  if (f.memory) return SInt64(f.bytes.size());
  struct stat st;
  return fstat(f.fd, &st) == 0 ? SInt64(st.st_size) : 0;
}

// Turns a mode and an offset into a position from the start without moving the mark. A position
// past the end is accepted here: a write there makes the fork longer, a read gets nothing, and
// FSSetForkPosition refuses it on its own.
OSErr resolvePosition(const Fork& f, UInt16 mode, SInt64 offset, SInt64* out) {
  SInt64 base;
  // Only the two low bits choose the base; the rest of the mode is ignored here.
  switch (mode & 3) {
    case fsAtMark: *out = f.position; return noErr;
    case fsFromStart: base = 0; break;
    case fsFromLEOF: base = forkSize(f); break;
    default: base = f.position; break;
  }
  // With the mark at 10 an offset of -4 gives 6, -10 gives 0 and -11 is refused, as it would lie
  // before the start.
  if (offset < 0 && -offset > base) return posErr;
  *out = base + offset;
  return noErr;
}

// The lengths are compared first, since memcmp needs both names to have the bytes it reads.
// UniChars take two bytes, hence the product.
bool isResourceForkName(UniCharCount length, const UniChar* name) {
  HFSUniStr255 rsrc;
  FSGetResourceForkName(&rsrc);
  return name && length == rsrc.length && std::memcmp(name, rsrc.unicode, length * sizeof(UniChar)) == 0;
}

// Keeps a name inside its folder: a slash, "." or ".." would lead elsewhere, and a zero byte would
// cut the path short in the system calls. The limit of 255 counts bytes of UTF-8, so 100
// characters of three bytes are refused although they are far fewer than 255 UniChars.
bool validName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.size() <= 255;
}

/// The path of a reference, or an error for a null/unknown one.
OSErr pathOf(const FSRef* ref, std::string* out) {
  // Tells a missing reference (paramErr) from one whose bytes name no path (errFSBadFSRef).
  // Neither asks whether the item exists; the callers do that.
  if (!ref) return paramErr;
  *out = POSIXPathOfFSRef(ref);
  return out->empty() ? OSErr(errFSBadFSRef) : OSErr(noErr);
}

// Builds the path of a named item in a folder, with the checks shared by FSMakeFSRefUnicode and
// the two create calls. The item itself need not exist.
OSErr childPath(const FSRef* parent, UniCharCount nameLength, const UniChar* name, std::string* out) {
  std::string dir;
  if (OSErr e = pathOf(parent, &dir)) return e;
  if (nameLength > 255 || (nameLength && !name)) return paramErr;
  std::string n = UTF8FromUniChars(name, nameLength);
  if (!validName(n)) return bdNamErr;
  struct stat st;
  // Follows links, so a link to a folder serves as a parent. The child's path keeps the link's
  // name and not the folder's real one.
  if (stat(dir.c_str(), &st) != 0) return errnoToOSErr(errno);
  if (!S_ISDIR(st.st_mode)) return dirNFErr;
  *out = joinPath(dir, n);
  return noErr;
}

/// rename without replacing: EEXIST when the new name is taken.
int renameNoReplace(const std::string& from, const std::string& to) {
  // The kernel tests the new name and renames in one step. EINVAL (a file system without the flag)
  // and ENOSYS (a kernel without the call) lead to the plain rename below, which would replace an
  // item silently and so needs the look before it.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Called once the item itself has its new name, with both paths still in full. An item without a
// companion needs nothing.
void moveCompanion(const std::string& from, const std::string& to) {
  const CompanionChange change;
  std::string a = companionPath(from), b = companionPath(to);
  struct stat st;
  if (lstat(a.c_str(), &st) == 0) rename(a.c_str(), b.c_str());
}

}  // namespace

// Scopes may nest: the outermost one makes the map, and the inner ones find it and share it. The
// map belongs to the thread, so a scope must end on the thread where it began.
ScopedCompanionReads::ScopedCompanionReads() : outermost_(companionReads == nullptr) {
  if (outermost_) companionReads = new std::unordered_map<std::string, AppleDouble>;
}

ScopedCompanionReads::~ScopedCompanionReads() {
  if (!outermost_) return;
  delete companionReads;
  // The pointer must go back to null, since readAppleDouble and the next scope take any other
  // value for a live map.
  companionReads = nullptr;
}

// ---- References and paths ------------------------------------------------------

OSErr FSRefFromPOSIXPath(std::string_view path, FSRef* ref, bool* isDirectory) {
  if (!ref) return paramErr;
  std::string n = normalizePath(path);
  struct stat st;
  // Asks about the item itself, so a link gets a reference of its own, even one whose target is
  // gone.
  if (lstat(n.c_str(), &st) != 0) return errnoToOSErr(errno);
  // A link to a folder counts as a folder here, unlike in FSGetCatalogInfo, whose folder flag
  // tells of the link itself.
  if (isDirectory) {
    struct stat target;
    *isDirectory = S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && stat(n.c_str(), &target) == 0 && S_ISDIR(target.st_mode));
  }
  setRef(ref, n);
  return noErr;
}

// Leaves out the look at the disk, so it also serves for an item that is yet to be made. A missing
// item shows when the reference is used.
OSErr FSRefFromPOSIXPathUnchecked(std::string_view path, FSRef* ref) {
  if (!ref) return paramErr;
  setRef(ref, normalizePath(path));
  return noErr;
}

// Rebuilds the path from whichever layout the bytes have. As a reference is plain bytes that may
// come from anywhere, the lengths and the number are checked before use, and bad ones give an
// empty path, which pathOf turns into an error.
std::string POSIXPathOfFSRef(const FSRef* ref) {
  if (ref && std::memcmp(ref->hidden, kInlineRefMagic, 4) == 0) {
    const std::size_t length = ref->hidden[4];
    if (length == 0 || length > kInlinePathBytes) return {};
    return std::string(reinterpret_cast<const char*>(ref->hidden + 5), length);
  }
  const bool named = ref && std::memcmp(ref->hidden, kNamedRefMagic, 4) == 0;
  if (!ref || (!named && std::memcmp(ref->hidden, kRefMagic, 4) != 0)) return {};
  UInt32 id;
  std::memcpy(&id, ref->hidden + 4, 4);
  const std::size_t nameLength = named ? ref->hidden[8] : 0;
  if (named && (nameLength == 0 || nameLength > kInlineNameBytes)) return {};
  PathTable& t = pathTable();
  // Held until the text has been copied, because a path entered by another thread can move the
  // vector's strings.
  std::shared_lock read(t.lock);
  if (id == 0 || id > t.paths.size()) return {};
  if (!named) return t.paths[id - 1];
  // The folder entered is never "/", whose paths setRef stores in another layout, so a slash
  // always belongs between the two.
  return t.paths[id - 1] + "/" + std::string(reinterpret_cast<const char*>(ref->hidden + 9), nameLength);
}

std::size_t FSRefPathTableSize(std::size_t* bytes) {
  PathTable& t = pathTable();
  std::shared_lock read(t.lock);
  if (bytes) {
    *bytes = 0;
    for (const std::string& path : t.paths) *bytes += path.size();
  }
  return t.paths.size();
}

// Tests for zero bytes and not for a valid path: a damaged reference is not null, yet pathOf
// refuses it.
bool FSRefIsNull(const FSRef* ref) { return !ref || allZero(ref->hidden, sizeof ref->hidden); }

OSErr FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  if (!path || !ref) return paramErr;
  bool dir = false;
  OSErr e = FSRefFromPOSIXPath(reinterpret_cast<const char*>(path), ref, &dir);
  // Written only on success; after an error the caller's value stands as it was.
  if (!e && isDirectory) *isDirectory = dir;
  return e;
}

OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (!path || maxPathSize == 0) return paramErr;
  std::string p;
  if (OSErr e = pathOf(ref, &p)) return e;
  // The closing zero byte needs room as well: a path of 10 bytes fits a buffer of 11 but not one
  // of 10. Nothing is written when it does not fit.
  if (p.size() + 1 > maxPathSize) return buffersTooSmall;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return noErr;
}

void FSGetDataForkName(HFSUniStr255* name) {
  // The data fork is the one with the empty name, so FSOpenFork and FSDeleteFork take a name
  // length of 0 for it.
  if (name) name->length = 0;
}

void FSGetResourceForkName(HFSUniStr255* name) {
  if (name) HFSNameFromUTF8("RESOURCE_FORK", name);
}

// Decodes UTF-8 into at most 255 UniChars and stops at the first character that does not fit.
// Bytes that are no UTF-8 become U+FFFD, so such a name does not come back to the same bytes
// through UTF8FromUniChars; a reference keeps the real ones.
void HFSNameFromUTF8(std::string_view text, HFSUniStr255* name) {
  if (!name) return;
  std::size_t n = 0, i = 0;
  auto push = [&](UInt32 cp) {
    if (cp >= 0x10000) {
      // A pair goes in whole or not at all, so a name that is cut never ends in half a character.
      // U+1F600 less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
      if (n + 2 > 255) return false;
      cp -= 0x10000;
      name->unicode[n++] = UniChar(0xD800 + (cp >> 10));
      name->unicode[n++] = UniChar(0xDC00 + (cp & 0x3FF));
    } else {
      if (n + 1 > 255) return false;
      name->unicode[n++] = UniChar(cp);
    }
    return true;
  };
  while (i < text.size()) {
    UInt8 c = UInt8(text[i]);
    UInt32 cp = 0xFFFD;
    // The high bits of the first byte give the length: 0xC3 starts two bytes, 0xE2 three and 0xF0
    // four. A byte that cannot start a character gives 0.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) {
      len = 1;
    } else if (len == 1) {
      cp = c;
    } else {
      // Keeps the bits of the first byte that belong to the character. For C3 A9 that is 3, and
      // six more bits from A9 make 0xE9.
      cp = c & (0x7F >> len);
      bool ok = true;
      for (std::size_t k = 1; k < len; ++k) {
        UInt8 d = UInt8(text[i + k]);
        if ((d & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (d & 0x3F);
      }
      // Steps over one byte only, so what follows a broken start is kept: C3 41 becomes U+FFFD and
      // "A".
      if (!ok) {
        cp = 0xFFFD;
        len = 1;
      }
    }
    if (!push(cp)) break;
    i += len;
  }
  name->length = UInt16(n);
}

std::string UTF8FromUniChars(const UniChar* units, std::size_t count) {
  std::string out;
  if (!units) return out;
  for (std::size_t i = 0; i < count; ++i) {
    UInt32 cp = units[i];
    // Joins a pair into one character, the reverse of the split in HFSNameFromUTF8. A half without
    // its partner has no form in UTF-8 and becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    appendUTF8(out, cp);
  }
  return out;
}

UTCDateTime currentUTCDateTime() {
  struct timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The time is given in whole seconds, so its fraction is 0.
  ts.tv_nsec = 0;
  return utcFromTimespec(ts);
}

// ---- Catalogue -----------------------------------------------------------------

namespace {

bool immutableIn(const struct statx& sx) {
  // The mask tells whether the file system reports this flag at all; where it does not, the item
  // counts as not immutable.
  return (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

}  // namespace

bool isItemImmutable(const std::string& path) {
  struct statx sx;
  return statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE, &sx) == 0 && immutableIn(sx);
}

// Locked means immutable or without the owner's write permission: 0444 is locked, 0644 is not. The
// bits decide and not access(), so the answer is the same for a user who may write regardless of
// them. A link's mode says nothing, so for a link only the flag counts.
bool isItemLocked(const struct statx& sx) {
  return immutableIn(sx) || (!S_ISLNK(sx.stx_mode) && !(sx.stx_mode & S_IWUSR));
}

bool isItemLocked(const std::string& path) {
  struct statx sx;
  return statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE, &sx) == 0 && isItemLocked(sx);
}

// Fills the fields whose bits are set and leaves the others zero. It asks about the item itself,
// so for a link it describes the link. The name and the parent are given whether or not info is
// wanted.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap which, FSCatalogInfo* info, HFSUniStr255* outName,
                       void*, FSRef* parentRef) {
  std::string path;
  if (OSErr e = pathOf(ref, &path)) return e;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errnoToOSErr(errno);
  if (info) {
    std::memset(info, 0, sizeof *info);
    bool dir = S_ISDIR(st.st_mode);
    if (which & kFSCatInfoNodeFlags) {
      if (dir) info->nodeFlags |= kFSNodeIsDirectoryMask;
      if (isItemLocked(path)) info->nodeFlags |= kFSNodeLockedMask;
    }
    if (which & kFSCatInfoVolume) info->volume = volumeOfDevice(st.st_dev);
    // For a folder this also records the path, which is what lets FSResolveNodeID find it later
    // from the volume and this ID.
    if (which & kFSCatInfoNodeID) info->nodeID = nodeIDOf(path, st);
    if (which & kFSCatInfoParentDirID) {
      struct stat pst;
      std::string parent = parentPath(path);
      // The root's parent has the fixed ID 1, and 0 stands for a parent that could not be read.
      // nodeIDOf records the parent folder too, so a caller can climb by IDs.
      info->parentDirID = path == "/" ? 1 : (stat(parent.c_str(), &pst) == 0 ? nodeIDOf(parent, pst) : 0);
    }
    if (which & kFSCatInfoUserPrivs) info->userPrivileges = access(path.c_str(), W_OK) == 0 ? 0 : 0x04;
    if (which & kFSCatInfoCreateDate) {
      struct statx sx;
      // A call that succeeds may still lack the creation time, as not every file system keeps one;
      // the mask tells. The modification date then stands in for it.
      if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec ts{time_t(sx.stx_btime.tv_sec), long(sx.stx_btime.tv_nsec)};
        info->createDate = utcFromTimespec(ts);
      } else {
        info->createDate = utcFromTimespec(st.st_mtim);
      }
    }
    if (which & kFSCatInfoContentMod) info->contentModDate = utcFromTimespec(st.st_mtim);
    if (which & kFSCatInfoAttrMod) info->attributeModDate = utcFromTimespec(st.st_ctim);
    if (which & kFSCatInfoAccessDate) info->accessDate = utcFromTimespec(st.st_atim);
    if (which & kFSCatInfoPermissions) {
      info->permissions[0] = st.st_uid;
      info->permissions[1] = st.st_gid;
      info->permissions[2] = st.st_mode & 07777;
    }
    if (which & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
      UInt8 bytes[32];
      readFinderBytes(path, st, bytes);
      FileInfo fi;
      UInt8 ext[16];
      finderInfoFromBytes(bytes, &fi, ext);
      if (which & kFSCatInfoFinderInfo) info->finderInfo = fi;
      if (which & kFSCatInfoFinderXInfo) std::memcpy(info->extFinderInfo, ext, 16);
    }
    // Counts the folder's direct entries, hidden files and "._" companions included. This reads
    // the whole folder, so ask for it only where it is needed.
    if ((which & kFSCatInfoValence) && dir) {
      if (DIR* d = opendir(path.c_str())) {
        while (struct dirent* e = readdir(d))
          if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++info->valence;
        closedir(d);
      }
    }
    if ((which & kFSCatInfoDataSizes) && !dir) {
      info->dataLogicalSize = UInt64(st.st_size);
      // st_blocks counts units of 512 bytes whatever the block size of the file system. A sparse
      // file can thus have a smaller physical than logical size.
      info->dataPhysicalSize = UInt64(st.st_blocks) * 512;
    }
    if ((which & kFSCatInfoRsrcSizes) && !dir) {
      std::vector<UInt8> fork;
      // The whole fork is read just to learn its length, which makes this one of the dearer bits
      // to ask for.
      if (!S_ISLNK(st.st_mode) && loadResourceFork(path, &fork)) {
        info->rsrcLogicalSize = fork.size();
        // Rounded up to whole blocks of 4096: a fork of 5000 bytes gives 8192 and an empty one 0.
        info->rsrcPhysicalSize = (fork.size() + 4095) / 4096 * 4096;
      }
    }
  }
  if (outName) {
    HFSNameFromUTF8(baseName(path), outName);
  }
  if (parentRef) {
    // The root has no parent; a zeroed reference says so, and FSRefIsNull recognizes it.
    if (path == "/")
      std::memset(parentRef, 0, sizeof *parentRef);
    else
      setRef(parentRef, parentPath(path));
  }
  return noErr;
}

// Takes the names of one folder's listing and notes which have a "._" companion and at which
// levels an "__MACOSX" folder exists. Reading Finder information or forks can then skip files
// known to be absent. It describes the moment of the listing, so it must be made anew after a
// change.
FSFolderSidecars::FSFolderSidecars(std::string_view folder, const std::vector<std::string>& names)
    : folder_(normalizePath(folder)) {
  for (const std::string& name : names) {
    // Stored without the prefix, so the item's own name is looked up. A file called just "._"
    // belongs to no item.
    if (name.size() > 2 && name.compare(0, 2, "._") == 0) companions_.insert(name.substr(2));
    if (name == "__MACOSX") archiveLevels_ |= 1;
  }
  // The folders above are asked once for the whole listing.
  std::string dir = folder_;
  // Starts one folder up, as the listing itself answered for level 0, and ends after the root has
  // been asked. Each level is one bit, and with fewer than 16 levels they fit the 32-bit field.
  for (int level = 1; level < kArchiveLevels && dir != "/"; ++level) {
    dir = parentPath(dir);
    struct stat st;
    if (stat(joinPath(dir, "__MACOSX").c_str(), &st) == 0) archiveLevels_ |= UInt32(1) << level;
  }
}

namespace {

// listxattrat(2), in kernels since 6.13; the C library of Debian 12 has no wrapper. The
// number is the same on every architecture that shares the common system call table.
#if defined(__x86_64__) || defined(__aarch64__) || defined(__riscv)
constexpr long kListXattrAt = 465;
#else
constexpr long kListXattrAt = -1;
#endif
// Starts out true where the call's number is not known, so the direct path by name is taken from
// the first call on. Once true it stays so.
std::atomic<bool> gListXattrAtMissing{kListXattrAt < 0};

/// The names of the entry's attributes (a link's own), asked relative to its opened folder
/// where the kernel can (one name to look up instead of the whole path), else by path.
ssize_t listAttributeNames(const std::string& path, int folder, const char* name, char* names, std::size_t size) {
  // Relaxed order is enough, as the flag protects no other data: at worst a thread makes one more
  // call that is refused.
  if (folder >= 0 && name && *name && !gListXattrAtMissing.load(std::memory_order_relaxed)) {
    const long n = syscall(kListXattrAt, folder, name, AT_SYMLINK_NOFOLLOW, names, size);
    // An older kernel, or a sandbox that forbids the call: by path from now on.
    if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return ssize_t(n);
    // Needs no lock, since every writer stores the same value.
    gListXattrAtMissing.store(true, std::memory_order_relaxed);
  }
  // Reads the names of a link itself and not of its target, as the call above does with
  // AT_SYMLINK_NOFOLLOW.
  return llistxattr(path.c_str(), names, size);
}

}  // namespace

void FSGetListedEntryInfo(const std::string& path, const struct stat& st, const FSFolderSidecars* sidecars,
                          FSListedEntryInfo* info, int folder, const char* name) {
  if (!info) return;
  *info = FSListedEntryInfo();
  const std::string normalized = normalizePath(path);
  // Sidecars of another folder are dropped here, since their list of companions would give wrong
  // answers for this item.
  const FSFolderSidecars* own = sidecarsOf(normalized, sidecars);
  // One listing of the item's attribute names answers for both attributes at once in
  // the usual case, where it has neither (or the file system keeps none).
  int finderError = 0;
  bool forkAbsent = false;
  if (!S_ISLNK(st.st_mode)) {
    // Room for the usual few names. A longer list makes the call fail with ERANGE, which leaves
    // finderError and forkAbsent at their first values, so both attributes are then asked for one
    // by one.
    char names[512];
    const ssize_t length = listAttributeNames(normalized, folder, name, names, sizeof names);
    if (length >= 0) {
      const std::string_view listed(names, std::size_t(length));
      const auto holds = [&listed](std::string_view name) {
        // The names follow one another, each closed by a zero byte. Whole names are compared, so
        // one that merely starts with the wanted text does not count.
        for (std::size_t at = 0; at < listed.size();) {
          const std::size_t end = std::min(listed.find('\0', at), listed.size());
          if (listed.substr(at, end - at) == name) return true;
          at = end + 1;
        }
        return false;
      };
      // Passed on as the known error, which makes readFinderBytes go straight to the companion.
      if (!holds(kFinderInfoAttr)) finderError = ENODATA;
      forkAbsent = !holds(kResourceForkAttr);
    } else if (errno == ENOTSUP) {
      finderError = ENOTSUP;
      forkAbsent = true;
    }
  }
  UInt8 bytes[32];
  int attributeError = 0;
  readFinderBytes(normalized, st, bytes, own, &attributeError, finderError);
  UInt8 ext[16];
  finderInfoFromBytes(bytes, &info->finderInfo, ext);
  // Only ENOTSUP says that the place keeps no attributes; a missing attribute or a refused read
  // leaves this true.
  info->attributesKept = attributeError != ENOTSUP;
  std::vector<UInt8> fork;
  if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) && loadResourceFork(normalized, &fork, own, forkAbsent))
    info->rsrcLogicalSize = fork.size();
}

// Applies the Finder information, then the dates, then the permissions, and stops at the first
// failure; what was done before it stays. Bits for other fields, such as the creation date, are
// passed over without an error.
OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap which, const FSCatalogInfo* info) {
  const CompanionChange change;
  std::string path;
  if (OSErr e = pathOf(ref, &path)) return e;
  if (!info) return paramErr;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errnoToOSErr(errno);
  bool link = S_ISLNK(st.st_mode);
  if (which & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
    if (!link) {
      UInt8 bytes[32];
      // The two halves share one attribute, so the present bytes are read first; otherwise setting
      // one half would clear the other.
      readFinderBytes(path, st, bytes);
      FileInfo fi;
      UInt8 ext[16];
      finderInfoFromBytes(bytes, &fi, ext);
      if (which & kFSCatInfoFinderInfo) fi = info->finderInfo;
      if (which & kFSCatInfoFinderXInfo) std::memcpy(ext, info->extFinderInfo, 16);
      finderInfoToBytes(fi, ext, bytes);
      // Done before the mode is changed: user attributes need write permission on the file, so a
      // lock set first would shut this write out for an ordinary user.
      if (int e = writeFinderBytes(path, bytes)) return errnoToOSErr(e);
    }
  }
  if (which & (kFSCatInfoContentMod | kFSCatInfoAccessDate)) {
    struct timespec times[2];
    // UTIME_OMIT leaves a date as it is, so the one that was not asked for keeps its value. The
    // first entry is the access date, the second the modification date.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (which & kFSCatInfoAccessDate) times[0] = timespecFromUTC(info->accessDate);
    if (which & kFSCatInfoContentMod) times[1] = timespecFromUTC(info->contentModDate);
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return errnoToOSErr(errno);
  }
  if (!link && (which & (kFSCatInfoPermissions | kFSCatInfoNodeFlags))) {
    mode_t mode = st.st_mode & 07777;
    if (which & kFSCatInfoPermissions) mode = mode_t(info->permissions[2] & 07777);
    // Works on top of the permissions given in the same call. A lock takes the write bits from
    // everyone, while an unlock gives one back to the owner alone: 0664 becomes 0444 and then
    // 0644.
    if (which & kFSCatInfoNodeFlags) {
      if (info->nodeFlags & kFSNodeLockedMask)
        mode &= mode_t(~(S_IWUSR | S_IWGRP | S_IWOTH));
      else
        mode |= S_IWUSR;
    }
    // An unchanged mode is not set again, since chmod by someone other than the owner fails even
    // when it would change nothing.
    if (mode != (st.st_mode & 07777) && chmod(path.c_str(), mode) != 0) return errnoToOSErr(errno);
  }
  return noErr;
}

// Two references are the same when their paths are, without a look at the disk, or when both lead
// to one inode, as two hard links do. A link and its target differ.
OSErr FSCompareFSRefs(const FSRef* a, const FSRef* b) {
  std::string pa, pb;
  if (OSErr e = pathOf(a, &pa)) return e;
  if (OSErr e = pathOf(b, &pb)) return e;
  if (pa == pb) return noErr;
  struct stat sa, sb;
  if (lstat(pa.c_str(), &sa) != 0 || lstat(pb.c_str(), &sb) != 0) return fnfErr;
  if (sa.st_dev != sb.st_dev) return diffVolErr;
  return sa.st_ino == sb.st_ino ? OSErr(noErr) : OSErr(errFSRefsDifferent);
}

OSErr FSMakeFSRefUnicode(const FSRef* parent, UniCharCount nameLength, const UniChar* name, TextEncoding,
                         FSRef* newRef) {
  if (!newRef) return paramErr;
  std::string path;
  if (OSErr e = childPath(parent, nameLength, name, &path)) return e;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errnoToOSErr(errno);
  // The path keeps the name as the caller wrote it, and the look above makes sure that an item
  // stands there.
  setRef(newRef, path);
  return noErr;
}

// ---- Creating, renaming, moving, deleting --------------------------------------

OSErr FSCreateFileUnicode(const FSRef* parent, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap which, const FSCatalogInfo* info, FSRef* newRef) {
  std::string path;
  if (OSErr e = childPath(parent, nameLength, name, &path)) return e;
  // O_EXCL makes the test for the name and the creation one step: a name in use, even by a link
  // that leads nowhere, gives dupFNErr and its item stays untouched.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errnoToOSErr(errno);
  if (info && (which & kFSCatInfoFinderInfo)) {
    UInt8 bytes[32] = {};
    finderInfoToBytes(info->finderInfo, bytes + 16, bytes);
    writeFinderBytes(path, bytes, fd);
  }
  close(fd);
  if (newRef) setRef(newRef, path);
  // Comes last, since a mode without write permission would keep an ordinary user from setting the
  // attribute. Unlike the mode given to open, this one is not reduced by the process's umask.
  if (info && (which & kFSCatInfoPermissions)) chmod(path.c_str(), mode_t(info->permissions[2] & 07777));
  return noErr;
}

OSErr FSCreateDirectoryUnicode(const FSRef* parent, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap which, const FSCatalogInfo* info, FSRef* newRef, UInt32* newDirID) {
  std::string path;
  if (OSErr e = childPath(parent, nameLength, name, &path)) return e;
  // Makes one level only: the parent must exist, which childPath has checked.
  if (mkdir(path.c_str(), 0777) != 0) return errnoToOSErr(errno);
  if (info && (which & kFSCatInfoFinderInfo)) {
    UInt8 bytes[32] = {};
    finderInfoToBytes(info->finderInfo, bytes + 16, bytes);
    writeFinderBytes(path, bytes);
  }
  if (newRef) setRef(newRef, path);
  // nodeIDOf also records the new folder, so the ID returned can be resolved at once.
  if (newDirID) {
    struct stat st;
    *newDirID = stat(path.c_str(), &st) == 0 ? nodeIDOf(path, st) : 0;
  }
  return noErr;
}

// Changes the name within the same folder. The old reference keeps the old path and does not
// follow the item, so the caller must go on with newRef.
OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name, TextEncoding, FSRef* newRef) {
  const CompanionChange change;
  std::string path;
  if (OSErr e = pathOf(ref, &path)) return e;
  if (nameLength > 255 || (nameLength && !name)) return paramErr;
  std::string n = UTF8FromUniChars(name, nameLength);
  if (!validName(n)) return bdNamErr;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errnoToOSErr(errno);
  std::string target = joinPath(parentPath(path), n);
  // Renaming to the present name is a success without a step; renameNoReplace would report the
  // item's own name as taken.
  if (target != path) {
    if (int e = renameNoReplace(path, target)) return errnoToOSErr(e);
    // The companion follows only for an item that is no folder.
    if (!S_ISDIR(st.st_mode)) moveCompanion(path, target);
  }
  if (newRef) setRef(newRef, target);
  return noErr;
}

// Moves an item into another folder under its present name and never replaces one that is there.
// As after a rename, only newRef names the item afterwards.
OSErr FSMoveObject(const FSRef* ref, const FSRef* destDirectory, FSRef* newRef) {
  const CompanionChange change;
  std::string path, dir;
  if (OSErr e = pathOf(ref, &path)) return e;
  if (OSErr e = pathOf(destDirectory, &dir)) return e;
  struct stat st, dst;
  if (lstat(path.c_str(), &st) != 0) return errnoToOSErr(errno);
  if (stat(dir.c_str(), &dst) != 0) return errnoToOSErr(errno);
  if (!S_ISDIR(dst.st_mode)) return dirNFErr;
  // A rename cannot cross file systems, and nothing is copied here; the caller learns that it must
  // copy and delete instead.
  if (st.st_dev != dst.st_dev) return diffVolErr;
  std::string target = joinPath(dir, baseName(path));
  if (target != path) {
    if (int e = renameNoReplace(path, target)) return errnoToOSErr(e);
    if (!S_ISDIR(st.st_mode)) moveCompanion(path, target);
  }
  if (newRef) setRef(newRef, target);
  return noErr;
}

// Deletes one file, link or empty folder; a folder with entries is refused with fBsyErr. A link
// goes itself and its target stays.
OSErr FSDeleteObject(const FSRef* ref) {
  const CompanionChange change;
  // No file goes before the copies a run has written so far are durable.
  flushDeferredFolders();
  std::string path;
  if (OSErr e = pathOf(ref, &path)) return e;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errnoToOSErr(errno);
  // Linux asks for permission on the folder and not on the file when one is deleted, so a
  // read-only file would go without this test.
  if (isItemLocked(path)) return fLckdErr;
  if (S_ISDIR(st.st_mode)) {
    // rmdir may report a folder with entries as EEXIST as well as ENOTEMPTY, and the usual table
    // would turn the first into "duplicate name".
    if (rmdir(path.c_str()) != 0) return errno == EEXIST ? OSErr(fBsyErr) : errnoToOSErr(errno);
    return noErr;
  }
  if (unlink(path.c_str()) != 0) return errnoToOSErr(errno);
  // Removed after the item, so that a failed deletion leaves the file with its companion. Most
  // items have none, and that is no error.
  unlink(companionPath(path).c_str());
  return noErr;
}

// Swaps the contents of two regular files on one volume in a single step, so that neither name is
// ever missing. It needs a file system that can exchange names; others give unimpErr.
OSErr FSExchangeObjects(const FSRef* a, const FSRef* b) {
  const CompanionChange change;
  std::string pa, pb;
  if (OSErr e = pathOf(a, &pa)) return e;
  if (OSErr e = pathOf(b, &pb)) return e;
  struct stat sa, sb;
  if (lstat(pa.c_str(), &sa) != 0 || lstat(pb.c_str(), &sb) != 0) return fnfErr;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode)) return notAFileErr;
  if (sa.st_dev != sb.st_dev) return diffVolErr;
  if (pa == pb) return noErr;
  // Read before the exchange, because attributes travel with the file's contents. Afterwards each
  // name gets its former information back.
  UInt8 fa[32], fb[32];
  readFinderBytes(pa, sa, fa);
  readFinderBytes(pb, sb, fb);
  if (renameat2(AT_FDCWD, pa.c_str(), AT_FDCWD, pb.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return unimpErr;
    return errnoToOSErr(errno);
  }
  // The resource forks follow the data; the names keep their Finder information
  // and permissions, as an exchange of file contents does.
  std::string ca = companionPath(pa), cb = companionPath(pb);
  struct stat cst;
  bool hasA = lstat(ca.c_str(), &cst) == 0, hasB = lstat(cb.c_str(), &cst) == 0;
  // With one companion only, it moves to the other name, so the fork stays with the data it
  // belongs to.
  if (hasA && hasB)
    renameat2(AT_FDCWD, ca.c_str(), AT_FDCWD, cb.c_str(), RENAME_EXCHANGE);
  else if (hasA)
    rename(ca.c_str(), cb.c_str());
  else if (hasB)
    rename(cb.c_str(), ca.c_str());
  writeFinderBytes(pa, fa);
  writeFinderBytes(pb, fb);
  chmod(pa.c_str(), sa.st_mode & 07777);
  chmod(pb.c_str(), sb.st_mode & 07777);
  return noErr;
}

// Puts a finished file in the place of another, which may or may not exist. Folders and locked
// files are refused before anything is changed.
OSErr FSPlaceWrittenFile(const FSRef* written, const FSRef* target) {
  const CompanionChange change;
  std::string from, to;
  if (OSErr e = pathOf(written, &from)) return e;
  if (OSErr e = pathOf(target, &to)) return e;
  struct stat old;
  const bool replacing = lstat(to.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) return dupFNErr;
  if (replacing && S_ISREG(old.st_mode) && isItemLocked(to)) return fLckdErr;
  // A file of the resource fork alone (a PICS film, a resource file) holds its data there.
  std::vector<UInt8> fork;
  // A fork with content makes the last argument of placeWrittenFile false, so a file whose data
  // fork is empty is told apart from one that received no data at all.
  const bool resourceData = loadResourceFork(from, &fork) && !fork.empty();
  // Never through a link a writer may have left in its place.
  struct stat st;
  if (replacing && S_ISREG(old.st_mode) && from != to && lstat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    chmod(from.c_str(), old.st_mode & 07777);
  switch (const int e = placeWrittenFile(from, to, !resourceData)) {
    case 0: break;
    case EINVAL: return notAFileErr;
    case EISDIR: return dupFNErr;
    case ENODATA: return ioErr;
    default: return errnoToOSErr(e);
  }
  // The file was already in its place, and its companion with it.
  if (from == to) return noErr;
  const std::string fromCompanion = companionPath(from), toCompanion = companionPath(to);
  if (lstat(fromCompanion.c_str(), &st) == 0) {
    if (placeWrittenFile(fromCompanion, toCompanion, false) != 0) {
      unlink(fromCompanion.c_str());
      unlink(toCompanion.c_str());
      flushFolderOf(to);
    }
  } else if (unlink(toCompanion.c_str()) == 0) {
    flushFolderOf(to);
  }
  return noErr;
}

// ---- Forks ---------------------------------------------------------------------

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, SInt8 permissions,
                 FSIORefNum* forkRefNum) {
  // Opens one of three kinds: a resource fork or a link's text is read whole into memory, and a
  // data fork keeps a descriptor. Errors leave before the fork enters the table, so a failed open
  // uses up no number.
  if (!forkRefNum) return paramErr;
  std::string path;
  if (OSErr e = pathOf(ref, &path)) return e;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errnoToOSErr(errno);
  if (S_ISDIR(st.st_mode)) return notAFileErr;
  auto fork = std::make_shared<Fork>();
  fork->path = path;
  fork->permission = permissions == fsCurPerm ? SInt8(fsRdWrPerm) : permissions;
  bool writing = fork->permission & fsWrPerm;
  if (isResourceForkName(forkNameLength, forkName)) {
    if (S_ISLNK(st.st_mode) && writing) return wrPermErr;
    // A file without a resource fork opens with an empty one and no error. What is written stays
    // in memory until FSCloseFork stores it.
    fork->resource = fork->memory = true;
    if (!S_ISLNK(st.st_mode)) loadResourceFork(path, &fork->bytes);
  } else if (forkNameLength != 0) {
    return errFSForkNotFound;
  } else if (S_ISLNK(st.st_mode)) {
    if (writing) return wrPermErr;
    char buf[4096];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    if (n < 0) return errnoToOSErr(errno);
    fork->memory = true;
    fork->bytes.assign(buf, buf + n);
  } else {
    // A FIFO, device or socket is no file of data: it is refused before it is opened
    // (an open of a FIFO waits for a writer for ever).
    if (!S_ISREG(st.st_mode)) return notAFileErr;
    // Compared as a pair of bits, because fsRdWrPerm holds both the read and the write bit.
    int flags = (fork->permission & 3) == fsRdWrPerm ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
    // Refuses a link even if one took the file's place after the look above.
    fork->fd = openUserFile(path, flags | O_NOFOLLOW);
    if (fork->fd < 0) return errno == ENXIO ? OSErr(notAFileErr) : errnoToOSErr(errno);
  }
  *forkRefNum = addFork(std::move(fork));
  return noErr;
}

// Starts a new version of a file under a temporary name. The old file stays whole under its own
// name until FSCloseFork puts the new one there, or for good when the fork is abandoned. Each
// successful call therefore needs FSCloseFork or FSAbandonFork.
OSErr FSCreateReplacementFork(const FSRef* parent, std::string_view name, const FileInfo* finderInfo,
                              FSIORefNum* forkRefNum, FSRef* target) {
  const CompanionChange change;
  if (!forkRefNum) return paramErr;
  std::string dir;
  if (OSErr e = pathOf(parent, &dir)) return e;
  std::string n(name);
  if (!validName(n)) return bdNamErr;
  struct stat dst;
  if (stat(dir.c_str(), &dst) != 0) return errnoToOSErr(errno);
  if (!S_ISDIR(dst.st_mode)) return dirNFErr;
  std::string finalPath = joinPath(dir, n);
  struct stat old;
  bool exists = lstat(finalPath.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return dupFNErr;  // never replace a folder by a file
  // Tested before the temporary file is made, so a refusal leaves nothing behind. Renaming over a
  // read-only file would succeed on Linux, hence the test.
  if (exists && S_ISREG(old.st_mode) && isItemLocked(finalPath)) return fLckdErr;
  ReplacementFile replacement;
  if (int e = openReplacement(finalPath, &replacement)) return errnoToOSErr(e);
  int fd = replacement.fd;
  if (finderInfo) {
    UInt8 bytes[32] = {};
    finderInfoToBytes(*finderInfo, bytes + 16, bytes);
    // Set on the temporary file, so the information is already there when the file takes its final
    // name.
    writeFinderBytes(replacement.temporary, bytes, fd);
  }
  auto fork = std::make_shared<Fork>();
  fork->fd = fd;
  fork->path = finalPath;
  fork->replacement = std::move(replacement);
  fork->permission = fsRdWrPerm;
  *forkRefNum = addFork(std::move(fork));
  // Refers to the final name, where until the close the old file stands, or none.
  if (target) setRef(target, finalPath);
  return noErr;
}

// Reads from the position asked for and moves the mark behind what was read. With 60 bytes left, a
// request for 100 gives 60 bytes, an actual count of 60 and eofErr, so a caller must look at the
// count and not only at the error.
OSErr FSReadFork(FSIORefNum n, UInt16 mode, SInt64 offset, UInt32 requestCount, void* buffer, UInt32* actualCount) {
  if (actualCount) *actualCount = 0;
  auto f = findFork(n);
  if (!f) return rfNumErr;
  if (!(f->permission & fsRdPerm)) return fnOpnErr;
  if (!buffer && requestCount) return paramErr;
  SInt64 pos;
  if (OSErr e = resolvePosition(*f, mode, offset, &pos)) return e;
  UInt32 done = 0;
  if (f->memory) {
    SInt64 size = SInt64(f->bytes.size());
    if (pos < size) {
      done = UInt32(std::min<SInt64>(requestCount, size - pos));
      std::memcpy(buffer, f->bytes.data() + pos, done);
    }
  } else {
    // pread may give fewer bytes than asked for without being at the end; only 0 means the end.
    while (done < requestCount) {
      ssize_t r = pread(f->fd, static_cast<char*>(buffer) + done, requestCount - done, off_t(pos + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        // The bytes read before the error count, so the mark stands behind them and the caller may
        // go on from there.
        f->position = pos + done;
        if (actualCount) *actualCount = done;
        return errnoToOSErr(errno);
      }
      if (r == 0) break;
      done += UInt32(r);
    }
  }
  f->position = pos + done;
  if (actualCount) *actualCount = done;
  return done < requestCount ? OSErr(eofErr) : OSErr(noErr);
}

// Writes at the position asked for, makes the fork longer where needed and moves the mark behind
// what was written. A failure part of the way still reports the bytes that went out.
OSErr FSWriteFork(FSIORefNum n, UInt16 mode, SInt64 offset, UInt32 requestCount, const void* buffer,
                  UInt32* actualCount) {
  if (actualCount) *actualCount = 0;
  auto f = findFork(n);
  if (!f) return rfNumErr;
  if (!(f->permission & fsWrPerm)) return wrPermErr;
  if (!buffer && requestCount) return paramErr;
  SInt64 pos;
  if (OSErr e = resolvePosition(*f, mode, offset, &pos)) return e;
  UInt32 done = 0;
  OSErr err = noErr;
  if (f->memory) {
    // Held to the limit of loadResourceFork, so a fork written here can be read again. Such a
    // write is refused whole.
    if (std::uint64_t(pos) + requestCount > kMaxResourceFork) {
      err = dskFulErr;
    } else if (requestCount) {  // an empty write changes nothing (and may come without a buffer)
      // A position past the end leaves a gap, which resize fills with zeros, as a file does.
      if (std::size_t(pos) + requestCount > f->bytes.size()) f->bytes.resize(std::size_t(pos) + requestCount);
      std::memcpy(f->bytes.data() + pos, buffer, requestCount);
      done = requestCount;
      f->dirty = true;
    }
  } else {
    while (done < requestCount) {
      ssize_t w = pwrite(f->fd, static_cast<const char*>(buffer) + done, requestCount - done, off_t(pos + done));
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errnoToOSErr(errno);
        break;
      }
      done += UInt32(w);
    }
  }
  f->position = pos + done;
  if (actualCount) *actualCount = done;
  // The first failure is kept, since FSCloseFork must not put a file with a missing piece in
  // place, even when the caller overlooked the error.
  if (err && !f->failure) f->failure = err;
  // A replacement of a file is flushed to the disk before it takes its place: the bytes
  // written so far start on their way now, each megabyte as soon as it is written, so
  // that the flush waits only for the last of them instead of the whole file (with steps
  // of several megabytes the disk idled between them and the flush still waited for most).
  constexpr SInt64 kWritebackStep = SInt64(1) << 20;
  // With writes of 256 KB the fourth reaches the step and starts the first megabyte, and counting
  // goes on from there.
  if (!err && !f->memory && f->replacement.fd >= 0 && f->replacement.flushes && pos + done - f->writebackFrom >= kWritebackStep) {
    // This flag starts the writing and does not wait for it to end, and nothing is durable yet;
    // the flush at the commit sees to that.
    sync_file_range(f->fd, off_t(f->writebackFrom), off_t(pos + done - f->writebackFrom), SYNC_FILE_RANGE_WRITE);
    f->writebackFrom = pos + done;
  }
  return err;
}

OSErr FSGetForkSize(FSIORefNum n, SInt64* forkSize) {
  auto f = findFork(n);
  if (!f) return rfNumErr;
  if (!forkSize) return paramErr;
  *forkSize = od::forkSize(*f);
  return noErr;
}

// Takes the same modes as a read, so fsFromLEOF with -10 cuts ten bytes off. Bytes gained by a
// longer size read as zeros.
OSErr FSSetForkSize(FSIORefNum n, UInt16 mode, SInt64 offset) {
  auto f = findFork(n);
  if (!f) return rfNumErr;
  if (!(f->permission & fsWrPerm)) return wrPermErr;
  SInt64 size;
  if (OSErr e = resolvePosition(*f, mode, offset, &size)) return e;
  if (f->memory) {
    if (std::uint64_t(size) > kMaxResourceFork) return dskFulErr;
    f->bytes.resize(std::size_t(size));
    f->dirty = true;
  } else if (ftruncate(f->fd, off_t(size)) != 0) {
    OSErr e = errnoToOSErr(errno);
    // Kept like a failed write: a replacement whose size could not be set must not take the old
    // file's place.
    if (!f->failure) f->failure = e;
    return e;
  }
  // A mark beyond the new end moves to it, while a longer fork leaves the mark where it was.
  if (f->position > size) f->position = size;
  return noErr;
}

OSErr FSGetForkPosition(FSIORefNum n, SInt64* position) {
  auto f = findFork(n);
  if (!f) return rfNumErr;
  if (!position) return paramErr;
  *position = f->position;
  return noErr;
}

OSErr FSSetForkPosition(FSIORefNum n, UInt16 mode, SInt64 offset) {
  auto f = findFork(n);
  if (!f) return rfNumErr;
  SInt64 pos;
  if (OSErr e = resolvePosition(*f, mode, offset, &pos)) return e;
  // The end itself is allowed, as the place where the next write adds to the fork.
  if (pos > od::forkSize(*f)) return eofErr;
  f->position = pos;
  return noErr;
}

OSErr FSGetForkRef(FSIORefNum n, FSRef* ref) {
  auto f = findFork(n);
  if (!f) return rfNumErr;
  if (!ref) return paramErr;
  // For a replacement fork this is the final name and not that of the temporary file.
  setRef(ref, f->path);
  return noErr;
}

// Ends the fork according to its kind: a changed resource fork is stored, a plain file is closed
// and a replacement takes its final name. Errors of storing show up here for the first time, so
// callers must check the result.
OSErr FSCloseFork(FSIORefNum n) {
  const CompanionChange change;
  // Leaves the table before anything can fail, so the number is invalid afterwards whatever the
  // result; a second close gives rfNumErr.
  auto f = takeFork(n);
  if (!f) return rfNumErr;
  OSErr result = noErr;
  if (f->memory) {
    if (f->resource && f->dirty && (f->permission & fsWrPerm)) result = storeResourceFork(f->path, f->bytes);
    return result;
  }
  // A temporary name marks a replacement fork; without one this is a file that was opened in
  // place.
  if (f->replacement.temporary.empty()) {
    return close(f->fd) == 0 ? OSErr(noErr) : errnoToOSErr(errno);
  }
  // A replacement fork: put the new file in place only when every write worked.
  result = f->failure;
  // Called after a failed write too, with the flag that says so, since the temporary file has to
  // be dealt with in both cases.
  int e = commitReplacement(&f->replacement, result != noErr);
  // An earlier failure goes first, as it tells the caller the cause.
  if (!result) result = errnoToOSErr(e);
  // The old file's resource fork went with it.
  if (!result) unlink(companionPath(f->path).c_str());
  return result;
}

// Gives a fork up without storing its changes: the old file keeps its place and a changed resource
// fork is dropped. What was written into a file opened in place is already there and stays.
OSErr FSAbandonFork(FSIORefNum n) {
  auto f = findFork(n);
  if (!f) return rfNumErr;
  // The cancel error is the mark that makes FSCloseFork refuse the new file. A write that failed
  // earlier keeps its own error, which the caller then gets.
  if (!f->replacement.temporary.empty() && !f->failure) f->failure = userCanceledErr;
  f->dirty = false;
  OSErr e = FSCloseFork(n);
  // The mark set above is no failure for the caller, who asked for just this.
  return e == userCanceledErr ? OSErr(noErr) : e;
}

// Empties the data fork or removes the resource fork; the file itself stays. The resource fork may
// be in the attribute, in the companion or in both, so both are dealt with: with the attribute
// alone gone, the companion's fork would still be found.
OSErr FSDeleteFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName) {
  std::string path;
  if (OSErr e = pathOf(ref, &path)) return e;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errnoToOSErr(errno);
  if (S_ISDIR(st.st_mode)) return notAFileErr;
  if (!isResourceForkName(forkNameLength, forkName)) {
    if (forkNameLength != 0) return errFSForkNotFound;
    return truncate(path.c_str(), 0) == 0 ? OSErr(noErr) : errnoToOSErr(errno);
  }
  if (S_ISLNK(st.st_mode)) return noErr;
  if (lremovexattr(path.c_str(), kResourceForkAttr) != 0 && errno != ENODATA) {
    // Saved first, as the calls below set errno anew.
    const int error = errno;
    // An item that refuses the removal but has no fork to remove loses nothing.
    const bool absent = error == EPERM && lgetxattr(path.c_str(), kResourceForkAttr, nullptr, 0) < 0 && errno == ENODATA;
    if (!absent && !xattrUnsupported(error, path)) return errnoToOSErr(error);
  }
  std::string companion = companionPath(path);
  // Without a companion there is nothing more to do.
  if (access(companion.c_str(), F_OK) != 0) return noErr;
  // An empty fork takes the entry out of the companion and keeps Finder information stored beside
  // it.
  return storeResourceFork(path, {});
}

// ---- Volumes and folder IDs ----------------------------------------------------

namespace {

struct MountedVolume {
  std::string mountPoint;
  std::string type;
  dev_t device;
};

/// File systems that hold the user's files; kernel and memory file systems are
/// left out, as the Finder shows only disks and network volumes.
bool isStorageFileSystem(const std::string& type) {
  // The names are those the kernel uses for its file system types, compared whole.
  static const char* const kTypes[] = {"ext2",  "ext3",   "ext4", "xfs",  "btrfs",   "f2fs",   "jfs",     "reiserfs",
                                       "vfat",  "msdos",  "exfat", "ntfs", "ntfs3",  "hfs",    "hfsplus", "apfs",
                                       "iso9660", "udf",  "zfs",  "nfs",  "nfs4",    "cifs",   "smb3",    "fuseblk",
                                       "overlay", "9p",   "virtiofs"};
  for (const char* t : kTypes)
    if (type == t) return true;
  return false;
}

/// The mounted volumes in mount order: the root first, one entry per device.
std::vector<MountedVolume> mountedVolumes() {
  std::vector<MountedVolume> out;
  std::vector<UInt8> bytes;
  if (readSmallFile("/proc/self/mountinfo", &bytes, 4u << 20)) {
    std::string text(bytes.begin(), bytes.end());
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t eol = text.find('\n', pos);
      if (eol == std::string::npos) eol = text.size();
      std::string line = text.substr(pos, eol - pos);
      pos = eol + 1;
      // Fields: id parent major:minor root mount-point options [optional...] - type source ...
      std::vector<std::string> fields;
      for (std::size_t a = 0; a < line.size();) {
        std::size_t b = line.find(' ', a);
        if (b == std::string::npos) b = line.size();
        fields.push_back(line.substr(a, b - a));
        a = b + 1;
      }
      std::size_t dash = 0;
      for (std::size_t i = 6; i < fields.size(); ++i)
        if (fields[i] == "-") {
          dash = i;
          break;
        }
      if (fields.size() < 5 || dash == 0 || dash + 1 >= fields.size()) continue;
      std::string mountPoint = unescapeMountField(fields[4]);
      const std::string& type = fields[dash + 1];
      if (mountPoint != "/" && !isStorageFileSystem(type)) continue;
      struct stat st;
      if (stat(mountPoint.c_str(), &st) != 0) continue;
      bool seen = false;
      for (const auto& v : out) seen = seen || v.device == st.st_dev;
      if (seen) continue;
      MountedVolume v{mountPoint, type, st.st_dev};
      if (mountPoint == "/")
        out.insert(out.begin(), v);
      else
        out.push_back(v);
    }
  }
  if (out.empty()) {
    struct stat st;
    if (stat("/", &st) == 0) out.push_back({"/", "", st.st_dev});
  }
  return out;
}

}  // namespace

std::string unescapeMountField(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Turns a backslash and three octal digits back into the byte they stand for: "My\040Disk"
    // gives "My Disk", as 040 is 32, a space. A backslash without three digits after it stays as
    // it is.
    if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(UInt8(field[i + 1])) &&
        std::isdigit(UInt8(field[i + 2])) && std::isdigit(UInt8(field[i + 3]))) {
      out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}


// Finds a volume by its index, counted from 1, or with an index of 0 by its number. The volumes
// are listed anew at each call, so a caller that walks the indexes should go on until nsvErr and
// not rely on a count from before.
OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount volumeIndex, FSVolumeRefNum* actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo* info, HFSUniStr255* volumeName, FSRef* rootDirectory) {
  std::vector<MountedVolume> volumes = mountedVolumes();
  const MountedVolume* found = nullptr;
  if (volumeIndex > 0) {
    if (volumeIndex > volumes.size()) return nsvErr;
    found = &volumes[volumeIndex - 1];
  } else {
    for (const auto& v : volumes)
      if (volumeOfDevice(v.device) == volume) found = &v;
  }
  if (!found) return nsvErr;
  if (actualVolume) *actualVolume = volumeOfDevice(found->device);
  if (info) {
    *info = FSVolumeInfo{};
    struct statvfs vs;
    if (whichInfo & (kFSVolInfoSizes | kFSVolInfoBlocks | kFSVolInfoFlags)) {
      if (statvfs(found->mountPoint.c_str(), &vs) != 0) return errnoToOSErr(errno);
      info->blockSize = UInt32(vs.f_frsize);
      // Block counts have 32 bits and stop at their largest value: with blocks of 4096 bytes that
      // is reached at 16 TB. The byte counts below are not cut, so sizes should be taken from
      // them.
      info->totalBlocks = UInt32(std::min<std::uint64_t>(vs.f_blocks, 0xFFFFFFFFu));
      // f_bavail leaves out the blocks kept back for the system, so this is the room an ordinary
      // user can fill.
      info->freeBlocks = UInt32(std::min<std::uint64_t>(vs.f_bavail, 0xFFFFFFFFu));
      info->totalBytes = UInt64(vs.f_blocks) * vs.f_frsize;
      info->freeBytes = UInt64(vs.f_bavail) * vs.f_frsize;
      // A read-only mount refuses every write, as a locked medium does.
      if (vs.f_flag & ST_RDONLY) info->flags |= kFSVolFlagHardwareLockedMask;
    }
    if (whichInfo & kFSVolInfoFSInfo) {
      struct statfs fs;
      if (statfs(found->mountPoint.c_str(), &fs) == 0) info->signature = UInt16(fs.f_type);
      info->filesystemID = 0;
    }
  }
  // A volume is named after the last part of its mount point, and the root, which has none, is
  // called "/".
  if (volumeName) HFSNameFromUTF8(found->mountPoint == "/" ? "/" : baseName(found->mountPoint), volumeName);
  if (rootDirectory) setRef(rootDirectory, normalizePath(found->mountPoint));
  return noErr;
}

// Finds a folder again from the volume and the ID handed out by nodeIDOf in this run. An ID from
// an earlier run, or of a folder not yet met, gives fnfErr. The root's ID names "/" for whatever
// volume is given.
OSErr FSResolveNodeID(FSVolumeRefNum volume, UInt32 nodeID, FSRef* ref) {
  if (!ref) return paramErr;
  std::string path;
  if (nodeID == fsRtDirID) {
    path = "/";
  } else {
    FolderIDTable& t = folderIDs();
    // Released at the end of this block. nodeIDOf below takes the same lock, which a thread must
    // not take twice.
    std::lock_guard guard(t.lock);
    auto it = t.paths.find({volume, nodeID});
    if (it == t.paths.end()) return fnfErr;
    path = it->second;
  }
  // The folder may have moved or gone since its ID was handed out.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fnfErr;
  // Another folder may stand at the path by now, so its volume and ID must still be those asked
  // for.
  if (nodeID != fsRtDirID && (volumeOfDevice(st.st_dev) != volume || nodeIDOf(path, st) != nodeID)) return fnfErr;
  setRef(ref, path);
  return noErr;
}

}  // namespace od
