/*
 * Walks a folder tree and builds a linked list of its picture files, sorted as they are found.
 * Each walk keeps its settings and one table of entry pointers; walkFolder filters what it meets,
 * recurses through enterFolder and hands accepted files to addFile, which places each at its
 * sorted position. Only after the walk are the entries chained through their next pointers, so the
 * table can be dropped while the entries live on. The caller then owns the chain and gives it back
 * to freeFolderFileList.
 */
#include "Backend/Formats/Pipeline/FolderFileList.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Backend/Shared/Preferences/IgnoreExtensions.h"
#include "Backend/Shared/Preferences/NameComparisons.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kInitialTableSize = 1'000'000;
constexpr std::size_t kTableGrowth = 500'000;

// Takes the text after the last dot: "a.tar.gz" gives "GZ". A name whose only dot comes first, or
// that ends in a dot, gives an empty string.
std::string upperExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  // The cast keeps bytes above 127 from reaching toupper as negative values, which is undefined
  // behaviour.
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// Expects the upper-case result of upperExtension. The comparison is exact, so an entry of the
// preference list matches only if it is in upper case too.
bool isIgnoredExtension(const std::string& ext) {
  if (ext.empty()) return false;
  if (ext == "THM" || ext == "XMP") return true;  // sidecar files of a picture
  for (SInt32 i = 0, n = getIgnoreExtensionCount(); i < n; ++i)
    if (copyIgnoreExtensionAt(i) == ext) return true;
  return false;
}

/// Folders shown as single items: applications and bundles are never walked.
bool isPackageFolder(const std::string& name) {
  static const char* const kPackageExtensions[] = {"APP", "BUNDLE", "FRAMEWORK", "PLUGIN", "PKG", "MPKG"};
  const std::string ext = upperExtension(name);
  return std::any_of(std::begin(kPackageExtensions), std::end(kPackageExtensions),
                     [&](const char* e) { return ext == e; });
}

bool isSystemFileType(OSType type) {
  return type == FOUR_CHAR_CODE("BTFL") || type == FOUR_CHAR_CODE("DTFL") || type == FOUR_CHAR_CODE("ZSYS") ||
         type == FOUR_CHAR_CODE("dtpl");
}

struct Walk {
  ODBContextManager* context;
  bool recurse;
  SInt32 sortKind;
  bool groupByFolder;
  SInt32 maxDepth;
  bool pathPrefix;
  // Points at the counter in listFolderFiles, shared by all levels of the recursion, so folder
  // numbers never repeat within a walk.
  SInt32* folderCounter;
  std::vector<ODFolderFileEntry*> table;

  /// Negative when a orders before b.
  int compare(const ODFolderFileEntry* a, const ODFolderFileEntry* b) const {
    if (groupByFolder && a->folderNumber != b->folderNumber) {
      // Two numbers can stand for one path when a link leads to a folder that is also walked
      // directly. Equal paths fall through to the sort kind, so the files of both visits mix.
      if (!a->folderPath.empty() && !b->folderPath.empty()) {
        if (int c = a->folderPath.compare(b->folderPath)) return c < 0 ? -1 : 1;
      } else {
        return a->folderNumber < b->folderNumber ? -1 : 1;
      }
    }
    auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    switch (sortKind) {
      case kFolderSortByName: return compareNamesNaturally(context, &a->name, &b->name);
      case kFolderSortByCreationDate: return order(a->creationDate, b->creationDate);
      case kFolderSortByModificationDate: return order(a->modificationDate, b->modificationDate);
      case kFolderSortBySize:
        // Widened before adding: forks of 3,000,000,000 and 2,000,000,000 bytes would wrap to
        // 705,032,704 in 32 bits.
        return order(UInt64(a->dataSize) + a->resourceSize, UInt64(b->dataSize) + b->resourceSize);
      default: return 0;
    }
  }

  /// After every entry that orders lower, before the first that orders equal or higher.
  void insert(ODFolderFileEntry* entry) {
    if (table.size() == table.capacity()) table.reserve(table.capacity() + kTableGrowth);
    auto at = std::partition_point(table.begin(), table.end(),
                                   [&](const ODFolderFileEntry* e) { return compare(e, entry) < 0; });
    table.insert(at, entry);
  }

  void addFile(const FSRef& ref, const std::string& name, const std::string& folder, const std::string& prefix,
               SInt32 folderNumber) {
    auto entry = std::make_unique<ODFolderFileEntry>();
    entry->fileRef = ref;
    getFSRefDatesInSeconds(&ref, &entry->creationDate, &entry->modificationDate);
    getForkSizes(&entry->dataSize, &entry->resourceSize, &ref);
    // An empty prefix still gets a handle, of size zero, so readers can ask its size without a
    // special case.
    entry->pathPrefix = NewHandle(Size(prefix.size()));
    if (entry->pathPrefix && !prefix.empty()) BlockMoveData(prefix.data(), *entry->pathPrefix, Size(prefix.size()));
    entry->folderNumber = folderNumber;
    HFSNameFromUTF8(name, &entry->uniName);
    entry->name = name;
    // Must be set before insert, because compare reads it to place the entry.
    if (groupByFolder) entry->folderPath = folder;
    insert(entry.release());
  }

  void walkFolder(const std::string& folder, SInt32 depth, const std::string& prefix, SInt32 folderNumber) {
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::none, ec);
    // A folder that can't be opened adds nothing, and an error midway ends this folder only;
    // entries already collected stay.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const std::string path = it->path().string();
      FSRef ref;
      if (FSRefFromPOSIXPath(path, &ref) != noErr) continue;
      if (name.empty() || name[0] == '.') continue;  // hidden, and AppleDouble companions
      std::error_code typeError;
      const bool isLink = it->is_symlink(typeError);
      if (isLink || isAliasFile(&ref)) {
        FSRef target;
        SInt64 isFolder = 0;
        // The last argument aside, a link whose target can't be resolved is skipped like a missing
        // file.
        if (resolveAliasOrSymlink(&ref, &target, &isFolder, 0) != noErr) continue;
        if (isFolder) {
          // Walks the target's path but uses the link's own name for the prefix. A link back to a
          // parent folder would recurse without end if depth were not bounded by maxDepth.
          if (recurse && depth < maxDepth) enterFolder(POSIXPathOfFSRef(&target), name, depth, prefix);
          continue;
        }
        // From here on dates, sizes and Finder information come from the target, while name, and
        // with it the extension test and the sort by name, stays that of the link.
        ref = target;
      } else if (it->is_directory(typeError)) {
        if (recurse && depth < maxDepth && name != "Originals" && name != "Thumbs" && !isPackageFolder(name))
          enterFolder(path, name, depth, prefix);
        continue;
      }
      FileInfo info{};
      if (getFSRefFinderInfo(&ref, &info) == noErr &&
          (isSystemFileType(info.fileType) || (info.finderFlags & kIsInvisible)))
        continue;
      if (isIgnoredExtension(upperExtension(name))) continue;
      addFile(ref, name, folder, prefix, folderNumber);
    }
  }

  void enterFolder(const std::string& path, const std::string& name, SInt32 depth, const std::string& prefix) {
    // Counted before the walk and passed on by value, so folders entered deeper raise the counter
    // without changing the number of this folder's remaining files.
    ++*folderCounter;
    walkFolder(path, depth + 1, pathPrefix ? prefix + ":" + name : prefix, *folderCounter);
  }
};

}  // namespace

ODFolderFileEntry* listFolderFiles(ODBContextManager* context, bool recurse, SInt32 sortKind, bool groupByFolder,
                                   SInt32 maxDepth, const FSRef* startFolder, bool pathPrefix,
                                   SInt32* folderCounter, SInt32* lastIndex) {
  SInt32 counter = folderCounter ? *folderCounter : 0;
  Walk walk{context, recurse, sortKind, groupByFolder, maxDepth, pathPrefix, &counter, {}};
  walk.table.reserve(kInitialTableSize);
  if (startFolder) walk.walkFolder(POSIXPathOfFSRef(startFolder), 1, "", counter);
  // Written as i + 1 < size because size() - 1 would wrap to a huge number for an empty table.
  for (std::size_t i = 0; i + 1 < walk.table.size(); ++i) walk.table[i]->next = walk.table[i + 1];
  if (!walk.table.empty()) walk.table.back()->next = nullptr;
  if (folderCounter) *folderCounter = counter;
  if (lastIndex) *lastIndex = SInt32(walk.table.size()) - 1;
  return walk.table.empty() ? nullptr : walk.table.front();
}

void freeFolderFileList(ODFolderFileEntry** head, SInt32* lastIndex) {
  if (head) {
    ODFolderFileEntry* entry = *head;
    while (entry) {
      // Read before the delete, since the entry's memory is gone afterwards.
      ODFolderFileEntry* next = entry->next;
      if (entry->pathPrefix) DisposeHandle(entry->pathPrefix);
      delete entry;
      entry = next;
    }
    *head = nullptr;
  }
  if (lastIndex) *lastIndex = -1;
}

}  // namespace od
