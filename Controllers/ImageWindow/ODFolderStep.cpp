/*
 * Finds the next or previous file in the folder of a given one, in the order the options select.
 * The step gets the sorted names, locates the current name and walks round the list until a
 * candidate passes its checks. Name order comes from a single process-wide cache entry guarded by
 * a mutex; the other modes list and sort the folder on each call.
 */
#include "Controllers/ImageWindow/ODFolderStep.h"

#include <algorithm>
#include <memory>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

namespace fs = std::filesystem;

constexpr unsigned kNumericNameOptions = 833;
constexpr unsigned kPlainNameOptions = 769;

std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }
std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }
std::string joined(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

/// The comparison of a sort mode between two items: below 0 when a comes first.
int compareByMode(int mode, const ODItem& a, const ODItem& b) {
  switch (mode) {
    case 0: return a.displayNameCompare(b);
    case 1: return a.creationDateCompare(b);
    case 2: return a.modificationDateCompare(b);
    case 3: return a.fileSize() < b.fileSize() ? -1 : a.fileSize() > b.fileSize() ? 1 : 0;
    case 4: return a.labelAndNameCompare(b);
    case 5: return a.labelAndCreationDateCompare(b);
    case 6: return a.labelAndModificationDateCompare(b);
    case 7: return a.extensionAndNameCompare(b);
    case 8: return a.ratingAndNameCompare(b);
    case 9: return a.ratingAndCreationDateCompare(b);
    case 10: return a.ratingAndModificationDateCompare(b);
    case 11: return a.exifDateCompare(b);
    case 12: return a.indexInNameCompare(b);
    default: return 0;
  }
}

/// The folder's change time to the nanosecond: a name added, removed or renamed changes it.
bool folderStamp(const std::string& folder, timespec* stamp) {
  // On failure the stamp is left untouched, and the caller then neither reads nor fills the cache.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  *stamp = st.st_mtim;
  return true;
}

/// The last folder's order, reused while the folder and the options stay the same: the
/// steps through a large folder list and sort it once.
struct OrderCache {
  // Guards the fields below. The list itself is const and shared, so a caller can go on reading it
  // after the lock is released, even if another thread replaces the entry.
  std::mutex lock;
  std::string folder;
  timespec stamp{};
  int sortMode = -1;
  bool numberSorting = false;
  std::shared_ptr<const std::vector<std::string>> names;
};

OrderCache& orderCache() {
  static OrderCache cache;
  return cache;
}

std::shared_ptr<const std::vector<std::string>> cachedOrder(const std::string& filePath,
                                                            const ODFolderStepOptions& options) {
  const std::string folder = folderOf(filePath);
  timespec stamp{};
  // Taken before the folder is listed. If the folder changes during the listing, the list is
  // stored with the older stamp, so the next call sees a difference and lists again.
  const bool stamped = folderStamp(folder, &stamp);
  OrderCache& cache = orderCache();
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    // Sorting by dates, sizes, labels or ratings reads the files, which change without the
    // folder: only the name order is kept.
    if (stamped && options.sortMode == 0 && cache.names && cache.folder == folder &&
        cache.stamp.tv_sec == stamp.tv_sec && cache.stamp.tv_nsec == stamp.tv_nsec &&
        cache.sortMode == options.sortMode && cache.numberSorting == options.numberSorting)
      return cache.names;
  }
  // Runs without the lock, so a slow folder does not hold up other threads. Two threads may list
  // at the same time; the last to finish sets the entry.
  auto names = std::make_shared<const std::vector<std::string>>(sortedDirectoryArr(filePath, options));
  if (stamped && options.sortMode == 0) {
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.folder = folder;
    cache.stamp = stamp;
    cache.sortMode = options.sortMode;
    cache.numberSorting = options.numberSorting;
    cache.names = names;
  }
  return names;
}

}  // namespace

ODFolderStepOptions folderStepOptionsFromPreferences() {
  ODFolderStepOptions options;
  UserDefaults& d = UserDefaults::standardUserDefaults();
  // Without this preference the sort mode keeps the default of the options type. The clamp also
  // brings the stored 64-bit number into range before it is narrowed to int.
  if (d.boolForKey("ODUseDefaultBrowserSortingForNextPrevious"))
    options.sortMode = int(std::clamp<std::int64_t>(d.integerForKey("ODBrowserDefaultSortMode"), -1, 13));
  ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults();
  options.numberSorting = !prefs || prefs->useNumberSorting();
  return options;
}

void sortItems(std::vector<std::string>& names, int mode, const std::string& folder) {
  // Mode 0 also returns here with the names unchanged, since sortedDirectoryArr sorts by name
  // itself.
  if (mode < 1 || mode > 12) return;
  std::vector<ODItem::Ptr> items;
  items.reserve(names.size());
  // A name for which no item can be made is dropped, so the list can come back shorter.
  for (const std::string& name : names)
    if (ODItem::Ptr item = ODItem::itemWithPath(joined(folder, name), nullptr)) items.push_back(std::move(item));
  {
    // One read of the name options for the whole sort.
    const ODItem::ComparisonOptionsHold hold;
    // Stable, so items that compare equal keep the order in which they came in.
    std::stable_sort(items.begin(), items.end(),
                     [mode](const ODItem::Ptr& a, const ODItem::Ptr& b) { return compareByMode(mode, *a, *b) < 0; });
  }
  names.clear();
  for (const ODItem::Ptr& item : items) names.push_back(nameOf(item->url()));
}

std::vector<std::string> sortedDirectoryArr(const std::string& filePath, const ODFolderStepOptions& options) {
  const std::string folder = folderOf(filePath);
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms report failure without throwing: a folder that cannot be opened gives an
  // empty list, and an error midway ends the listing with the names read so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (options.sortMode != 0) {
    sortItems(names, options.sortMode, folder);
    return names;
  }
  const unsigned compare = options.numberSorting ? kNumericNameOptions : kPlainNameOptions;
  std::sort(names.begin(), names.end(),
            [compare](const std::string& a, const std::string& b) { return compareWithOptions(a, b, compare) < 0; });
  return names;
}

std::optional<std::string> folderStepPath(const std::string& currentPath, int direction,
                                          const ODFolderStepOptions& options) {
  if (currentPath.empty() || direction == 0) return std::nullopt;
  const std::shared_ptr<const std::vector<std::string>> order = cachedOrder(currentPath, options);
  const std::vector<std::string>& names = *order;
  const auto found = std::find(names.begin(), names.end(), nameOf(currentPath));
  // The current file can be absent from the list, for example after it was deleted; there is then
  // no position to step from.
  if (found == names.end()) return std::nullopt;
  const std::string folder = folderOf(currentPath);
  const std::string current = resolvedPath(currentPath);
  const std::ptrdiff_t n = std::ptrdiff_t(names.size());
  const std::ptrdiff_t i = found - names.begin();
  const std::ptrdiff_t step = direction < 0 ? -1 : 1;
  // Adding n keeps the dividend from going negative, as % keeps the sign in C++: from index 0 of 5
  // going back, (0 - 1 + 5) % 5 is 4. The walk ends on returning to i, so a folder with a single
  // name yields nothing.
  for (std::ptrdiff_t j = (i + step + n) % n; j != i; j = (j + step + n) % n) {
    const std::string candidate = resolvedPath(joined(folder, names[std::size_t(j)]));
    std::error_code ec;
    const fs::file_status status = fs::status(candidate, ec);
    // Passes over folders and names whose target is gone or cannot be examined, and the walk goes
    // on.
    if (ec || !fs::exists(status) || fs::is_directory(status)) continue;
    // Paths are compared after resolving, so another name that resolves to the current file does
    // not count as a step.
    if (!isFileVisibleAtPath(candidate) || candidate == current) continue;
    return candidate;
  }
  return std::nullopt;
}

}  // namespace od
