/*
 * Gathers lists of files from chosen paths, and stands between path strings and the metadata
 * engine, which takes FSRef values. A gathering packs its filters into one settings struct and
 * hands it to a recursive walk. The walk appends to the caller's vector, and sidecars are removed
 * only after the last chosen path is done. The EXIF commands first turn their path into an FSRef
 * and then pass it on with the shared ODBContextManager. Failures come back as false, an empty
 * optional or a zeroed reference, and the directory walk takes error codes instead of exceptions.
 */
#include "Browser/FileOperations/ODFileSystemBridge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>

#include "Backend/BrowserCommands/IPTCFileReaders.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Browser/FileSystemModel/ODFSFileOperation.h"
#include "Metadata/Dates/CaptureDates.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

// The lambda takes an unsigned char because std::toupper is undefined for negative values, which
// bytes from 0x80 up would be where char is signed.
std::string upperCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

// stat follows links, so a link to a folder counts as a folder.
bool isFolderAt(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Follows links as well: a link whose target is gone does not exist for this test, which is how
// the gatherings recognise dangling links.
bool existsAt(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The settings of one gathering, passed down the walks.
struct ListSettings {
  // Read only when foldersAndFiles is false; false here then means files only, not everything.
  bool foldersOnly;
  bool foldersAndFiles;
  bool ignoreSidecarFiles;
  long minimumRating;
  // Borrowed, not owned: it must be non-null and outlive the walk, since passesItemFilters
  // dereferences it without a test.
  const std::vector<std::string>* extensionFilter;
  bool showRAWs;
  bool resolveFileAliases;
  /// A link in a walked folder that leads nowhere is listed as itself.
  bool keepDanglingLinks;
};

bool passesKind(const ListSettings& s, bool isFolder) { return s.foldersAndFiles || isFolder == s.foldersOnly; }

// Tests run from cheap to costly, so a rating is fetched only for items that passed the name
// tests. Only the path's extension is upper-cased, not the filter's: "a.jpg" matches an entry
// "JPG", while an entry "jpg" matches nothing.
bool passesItemFilters(const ListSettings& s, const std::string& path) {
  const std::vector<std::string>& filter = *s.extensionFilter;
  if (!filter.empty() && std::find(filter.begin(), filter.end(), "*") == filter.end()) {
    const std::string extension = upperCased(pathExtension(lastPathComponent(path)));
    if (std::find(filter.begin(), filter.end(), extension) == filter.end()) return false;
  }
  if (!s.showRAWs && extensionIndicatesAdcrawFileStandIn(pathExtension(lastPathComponent(path)), true)) return false;
  if (s.minimumRating != 0) {
    // Starting at 0 means a file for which no rating is written counts as unrated and fails any
    // minimum of 1 or more.
    SInt32 rating = 0;
    getRatingOfFile(ODBContextManager::sharedInstance(), path.c_str(), &rating);
    if (rating < s.minimumRating) return false;
  }
  return true;
}

// The folders on the way down, by their resolved path: a link back to one of them would
// otherwise be walked again and again while the depth allows.
using WalkPath = std::set<std::string>;

// Lists what lies below the folder, never the folder itself. Depth counts the levels of subfolders
// to enter: 0 gives the direct contents only, 1 also the contents of the direct subfolders.
void walkFolder(const std::string& folder, std::vector<std::string>* out, long depth, const ListSettings& s,
                WalkPath& onTheWay) {
  if (depth < 0 || !out) return;
  const std::string resolvedFolder = resolvedPath(folder);
  // A folder already being walked further up the chain adds nothing, which ends link cycles.
  if (!onTheWay.insert(resolvedFolder).second) return;
  std::vector<std::string> list;
  std::error_code ec;
  // By default this iterator does not enter linked folders, so links are followed by the explicit
  // recursion below, where the cycle check applies. An error while opening or advancing ends the
  // loop, and what was found until then is still listed.
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                   ec);
  const std::filesystem::recursive_directory_iterator end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    const long level = long(it.depth()) + 1;
    if (isFileAliasAtPath(path)) {
      const std::string target = resolvedPath(path);
      if (!existsAt(target)) {
        // With no target to examine, the link is treated as a file and judged by its own name.
        if (s.keepDanglingLinks && passesKind(s, false) && isFileVisibleAtPath(path) && passesItemFilters(s, path))
          list.push_back(path);
        continue;
      }
      // Visibility is judged on the target, so a visible link to a hidden item is left out.
      if (isFilePackageAtPath(target) || !isFileVisibleAtPath(target)) continue;
      const bool targetIsFolder = isFolderAt(target);
      // Extension, RAW and rating tests look at the target too: a link named "pic" to "a.jpg" is
      // tested as JPG. Folders skip these tests.
      if (passesKind(s, targetIsFolder) && (targetIsFolder || passesItemFilters(s, target)))
        list.push_back(s.resolveFileAliases ? target : path);
      // Descent does not depend on passesKind, so a files-only gathering still enters linked
      // folders. The nested walk appends to out at once, while this folder's items wait in list,
      // so the linked contents come first.
      if (targetIsFolder && level <= depth) walkFolder(target, out, depth - 1, s, onTheWay);
      continue;
    }
    const bool isFolder = it->is_directory(ec);
    if (!isFileVisibleAtPath(path)) {
      // Hidden items are never listed inside a walk, nor is what they hold.
      if (isFolder) it.disable_recursion_pending();
      continue;
    }
    if (passesKind(s, isFolder) && (isFolder || passesItemFilters(s, path))) list.push_back(path);
    // Direct children have level 1. With depth 1 a folder at level 1 is entered, and one at level
    // 2 is listed but not entered.
    if (isFolder && level > depth) it.disable_recursion_pending();
  }
  // Only the current chain is remembered, so two separate links to one folder each list its
  // contents.
  onTheWay.erase(resolvedFolder);
  std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return displayNameCompare(a, b) < 0;
  });
  out->insert(out->end(), list.begin(), list.end());
}

/// A byte that text may hold in UTF-8 or in any single-byte character set (Mac OS Roman,
/// code page 437, Latin-1): every byte but NUL and the control characters no text uses.
/// Bell to carriage return, escape, code page 437's section sign (0x15) and the
/// end-of-file mark of DOS texts (0x1A) are text.
bool isTextByte(unsigned char c) {
  return c >= 0x20 || (c >= 0x07 && c <= 0x0D) || c == 0x15 || c == 0x1A || c == 0x1B;
}

}  // namespace

// ---- Conversions -------------------------------------------------------------------

FSRef ODFileSystemBridge::convertFilePathToFSRef(const std::string& path) {
  FSRef ref{};
  // Something must be there: a link that leads nowhere gives no reference.
  if (path.empty() || !existsAt(path)) return FSRef{};
  // Returns a fresh value instead of ref, so nothing a failed call may have written gets out.
  if (FSRefFromPOSIXPath(path, &ref) != noErr) return FSRef{};
  return ref;
}

std::optional<std::string> ODFileSystemBridge::convertFilePathToFileNameAndParentRef(const std::string& path,
                                                                                    FSRef* parent) {
  if (path.empty() || !parent) return std::nullopt;
  FSRef ref{};
  // The caller's parent is written only after success and keeps its old value otherwise.
  if (FSRefFromPOSIXPath(parentPath(path), &ref) != noErr) return std::nullopt;
  *parent = ref;
  return lastPathComponent(path);
}

bool ODFileSystemBridge::convertPathToFSRef(const std::string& path, FSRef* ref, bool createIfNotExist) {
  if (!ref || path.empty()) return false;
  OSErr err = FSRefFromPOSIXPath(path, ref);
  if (err == fnfErr && createIfNotExist) {
    // O_EXCL makes this succeed only for a file that is new, so existing contents are never opened
    // or truncated.
    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    bool made = fd >= 0;
    if (fd >= 0) close(fd);
    if (!made) {
      std::error_code ec;
      // Reached when the file could not be made, for instance because its parent is missing. For
      // /a/b/c with only /a present, both b and c become folders.
      made = std::filesystem::create_directories(path, ec);
    }
    if (made) err = FSRefFromPOSIXPath(path, ref);
  }
  return err == noErr;
}

// ---- File lists --------------------------------------------------------------------

void ODFileSystemBridge::prepareFilesFromPaths(const std::vector<std::string>& paths,
                                               std::vector<std::string>* filePaths, long depth, bool foldersOnly,
                                               bool foldersAndFiles, bool ignoreSidecarFiles, long minimumRating,
                                               const std::vector<std::string>& extensionFilter, bool showRAWs,
                                               bool resolveFileAliases, bool keepDanglingLinks) {
  if (!filePaths) return;
  // The preference affects only the chosen paths themselves; hidden items inside a walked folder
  // stay out either way.
  const bool showHidden = UserDefaults::standardUserDefaults().boolForKey("ODBrowserShowHiddenFilesAndFolders");
  const ListSettings full{foldersOnly, foldersAndFiles, ignoreSidecarFiles, minimumRating, &extensionFilter,
                          showRAWs,    resolveFileAliases, keepDanglingLinks};
  static const std::vector<std::string> noFilter;
  // A chosen alias's folder is expanded without the rating, extension and RAW filters.
  const ListSettings plain{foldersOnly, foldersAndFiles, false, 0, &noFilter, true, true, keepDanglingLinks};
  for (const std::string& path : paths) {
    // Fresh for each chosen path, so overlapping choices are each gathered in full and duplicates
    // stay in the list.
    WalkPath onTheWay;
    if (isFileAliasAtPath(path)) {
      const std::string target = resolvedPath(path);
      if (!existsAt(target)) {
        // A chosen link that leads nowhere is an entry of its own: it stays in the list
        // for the run's reader, which names it by its kind, instead of going unsaid.
        if (!foldersOnly && (showHidden || isFileVisibleAtPath(path)) && passesItemFilters(full, path))
          filePaths->push_back(path);
        continue;
      }
      if (!(showHidden || isFileVisibleAtPath(target))) continue;
      const bool isFolder = isFolderAt(target);
      // Unlike in a walk, the item filters apply to a chosen folder too: with the filter "JPG" a
      // folder "Trip" is not listed itself, yet its contents are still gathered.
      if (passesKind(full, isFolder) && passesItemFilters(full, target))
        filePaths->push_back(resolveFileAliases ? target : path);
      if (isFolder) walkFolder(target, filePaths, depth - 1, plain, onTheWay);
      continue;
    }
    if (!existsAt(path) || !(showHidden || isFileVisibleAtPath(path))) continue;
    const bool isFolder = isFolderAt(path);
    if (passesKind(full, isFolder) && passesItemFilters(full, path)) filePaths->push_back(path);
    // The chosen item uses up one level: depth 1 walks with 0 and lists the direct contents, while
    // depth 0 walks with -1 and adds nothing.
    if (isFolder) walkFolder(path, filePaths, depth - 1, full, onTheWay);
  }
  // Runs last because a sidecar and its RAW file may come from different chosen paths. It also
  // covers entries the caller already had in the vector.
  if (ignoreSidecarFiles) filterSidecarFiles(filePaths);
}

void ODFileSystemBridge::addFilesFromFolder(const std::string& folder, std::vector<std::string>* filePaths, long depth,
                                            bool foldersOnly, bool foldersAndFiles, bool ignoreSidecarFiles,
                                            long minimumRating, const std::vector<std::string>& extensionFilter,
                                            bool showRAWs, bool resolveFileAliases) {
  const ListSettings settings{foldersOnly, foldersAndFiles, ignoreSidecarFiles, minimumRating, &extensionFilter,
                              showRAWs,    resolveFileAliases, false};
  // Depth goes to the walk unreduced, so 0 already lists the folder's direct contents here, where
  // prepareFilesFromPaths needs 1.
  WalkPath onTheWay;
  walkFolder(folder, filePaths, depth, settings, onTheWay);
}

void ODFileSystemBridge::filterSidecarFiles(std::vector<std::string>* filePaths) {
  if (!filePaths) return;
  const std::set<std::string> present(filePaths->begin(), filePaths->end());
  std::set<std::string> marked;
  for (const std::string& path : *filePaths) {
    const std::string extension = pathExtension(lastPathComponent(path));
    if (extension.empty() || !extensionIndicatesAdcrawFileStandIn(extension, true)) continue;
    // The stem keeps its dot: "/p/a.raw" gives "/p/a.", to which "xmp" is added. Both must
    // therefore share folder and base name, and a mixed-case ".Xmp" is not matched.
    const std::string stem = path.substr(0, path.size() - extension.size());
    for (const char* sidecar : {"jpg", "JPG", "xmp", "XMP", "thm", "THM"})
      if (present.count(stem + sidecar)) marked.insert(stem + sidecar);
  }
  // Erasing waits until the loop is over, since removing entries during it would invalidate its
  // iterators.
  std::erase_if(*filePaths, [&](const std::string& p) { return marked.count(p) != 0; });
}

// Reads in pieces until the first byte that rules text out. An empty file counts as text; one that
// cannot be opened or read does not.
bool ODFileSystemBridge::fileContentsAreText(const std::string& path) {
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  // Checking the open descriptor ensures that the item tested is the one read; folders and devices
  // are refused.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  std::vector<unsigned char> piece(64 * 1024);
  bool text = true, first = true, utf16 = false;
  std::size_t total = 0;
  for (;;) {
    const ssize_t n = read(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      text = false;
      break;
    }
    if (n == 0) break;
    if (first) {
      first = false;
      // UTF-16 text is full of zero bytes, so a byte-order mark turns the per-byte test off.
      // Without a mark such a file fails at its first NUL.
      if (n >= 2 && ((piece[0] == 0xFF && piece[1] == 0xFE) || (piece[0] == 0xFE && piece[1] == 0xFF))) utf16 = true;
    }
    total += std::size_t(n);
    if (!utf16 && !std::all_of(piece.begin(), piece.begin() + n, isTextByte)) {
      text = false;
      break;
    }
  }
  close(fd);
  // UTF-16 comes in two-byte units: FF FE 41 00 passes with 4 bytes, and one more byte makes it
  // fail.
  return text && (!utf16 || total % 2 == 0);
}

void ODFileSystemBridge::removeNonTextFilesFromFilePaths(std::vector<std::string>* filePaths) {
  if (!filePaths) return;
  // Files that cannot be read are dropped as well.
  std::erase_if(*filePaths, [](const std::string& p) { return !fileContentsAreText(p); });
}

// ---- Date setters ------------------------------------------------------------------

bool ODFileSystemBridge::doSetJPEGFileDateDependingOnEXIF(const std::string& path, std::optional<Date> createDate,
                                                          std::optional<Date> modDate, bool onlySetCreation,
                                                          bool* dated) {
  // Cleared before any early return, so the caller never sees a stale answer.
  if (dated) *dated = false;
  if (!createDate || !modDate) return false;
  const double created = timeIntervalSince1904(*createDate), modified = timeIntervalSince1904(*modDate);
  // The engine takes unsigned 32-bit seconds since 1904, with 4294967295 as the largest. The check
  // must precede the casts, because converting an out-of-range double is undefined. Fractions are
  // cut off: 10.9 becomes 10.
  if (created < 0 || modified < 0 || created > 4294967295.0 || modified > 4294967295.0) return false;
  UInt32 creation = UInt32(created), modification = UInt32(modified);
  FSRef ref = convertFilePathToFSRef(path);
  return setFileDatesFromEXIFDateReporting(ODBContextManager::sharedInstance(), &creation, &modification,
                                           onlySetCreation, &ref, dated);
}

long ODFileSystemBridge::setEXIFDateToCreationDate(const std::string& path) {
  FSRef ref = convertFilePathToFSRef(path);
  return setEXIFDateFromFileDate(ODBContextManager::sharedInstance(), &ref);
}

// No count is kept between calls, so the caller supplies the counter for each file.
bool ODFileSystemBridge::doSetEXIFDate(const std::string& path, long counter, Date exifDate, long incrementSecs) {
  FSRef ref = convertFilePathToFSRef(path);
  return setEXIFDateWithCounter(ODBContextManager::sharedInstance(), counter, exifDate, incrementSecs, &ref);
}

bool ODFileSystemBridge::doSetEXIFDateFromFileName(const std::string& path, const std::string& matchString) {
  FSRef ref = convertFilePathToFSRef(path);
  // Only the last component is passed for matching, so digits in folder names play no part.
  return setEXIFDateFromFileName(ODBContextManager::sharedInstance(), lastPathComponent(path), matchString, &ref);
}

bool ODFileSystemBridge::doSetEXIFDateFromGPSDate(const std::string& path) {
  FSRef ref = convertFilePathToFSRef(path);
  return setEXIFDateFromGPSTimeStamp(ODBContextManager::sharedInstance(), &ref);
}

// ---- Alias files -------------------------------------------------------------------

bool ODFileSystemBridge::makeAliasToPath(const std::string& target, const std::string& aliasPath, bool) {
  if (target.empty() || aliasPath.empty()) return false;
  struct stat st;
  // lstat looks at the item itself, so a link is accepted as target even if it leads nowhere.
  if (lstat(target.c_str(), &st) != 0) {
    logDebugMessage("%s", ("The alias target " + target + " does not exist").c_str());
    return false;
  }
  // An alias of an alias points at what the first one points at.
  std::string destination = S_ISLNK(st.st_mode) ? resolvedPath(target) : target;
  // A relative link is resolved from the folder holding the link, not from the working directory.
  // Stored as is, "a/b" in an alias at /x/link would lead to /x/a/b, so the path is made absolute
  // first.
  if (!destination.empty() && destination.front() != '/') {
    std::error_code ec;
    destination = std::filesystem::absolute(destination, ec).lexically_normal().string();
  }
  // symlink never replaces what is at the alias path.
  if (symlink(destination.c_str(), aliasPath.c_str()) != 0) {
    // errno is read before anything else, since building the message could change it.
    const std::string reason = std::strerror(errno);
    logDebugMessage("%s", ("Writing the alias " + aliasPath + " failed: " + reason).c_str());
    return false;
  }
  return true;
}

}  // namespace od
