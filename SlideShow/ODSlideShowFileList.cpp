// The slide list: walking, sorting, filtering and ordering the files of a show.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/ODArrayExtensions.h"
#include "Browser/FileOperations/ODFileSystemBridge.h"
#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"

namespace od {
namespace {

/// The upper-cased extension of a path's last component; "" for none.
std::string slideExtensionOf(const std::string& path) {
  // Taking the last component first keeps a dotted folder out of it: "pics.old/noext" gives "".
  return upperCasedExtension(paths::pathExtension(paths::lastPathComponent(path)));
}

/// The pieces of the ignore list, split at every whitespace character (empty pieces kept).
std::vector<std::string> ignoreListPieces(const std::string& list) {
  // Starts with one empty piece, so an empty list yields {""} and not an empty vector. filterFiles
  // relies on that piece to match files without extension. "DOC  LST" with two blanks gives "DOC",
  // "" and "LST".
  std::vector<std::string> pieces(1);
  for (char c : list) {
    // The cast is needed because isspace is undefined for negative values, which bytes of
    // non-ASCII text can be where char is signed.
    if (std::isspace(static_cast<unsigned char>(c)))
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  return pieces;
}

/// The descriptor of a sort mode; none for a mode outside 0 to 12.
std::optional<ODSortDescriptor> slideSortDescriptor(std::int64_t mode, bool ascending) {
  struct Entry {
    const char* key;
    ODSortDescriptor::Comparison comparison;
  };
  // The stored sort mode is the index into this table, so moving or inserting a row changes what
  // existing settings mean. The size row has no comparison function and sorts by its key alone;
  // the three rating rows share a key and differ just in their function.
  static const Entry table[] = {
      {"name", &ODItem::displayNameCompare},
      {"creationDate", &ODItem::creationDateCompare},
      {"modificationDate", &ODItem::modificationDateCompare},
      {"fileSize", nullptr},
      {"labelAndName", &ODItem::labelAndNameCompare},
      {"labelAndCreationDate", &ODItem::labelAndCreationDateCompare},
      {"labelAndModificationDate", &ODItem::labelAndModificationDateCompare},
      {"extensionAndName", &ODItem::extensionAndNameCompare},
      {"ratingAndName", &ODItem::ratingAndNameCompare},
      {"ratingAndName", &ODItem::ratingAndCreationDateCompare},
      {"ratingAndName", &ODItem::ratingAndModificationDateCompare},
      {"exifDate", &ODItem::exifDateCompare},
      {"indexInName", &ODItem::indexInNameCompare},
  };
  // Guards the table access below. The bound 12 is the last of the 13 rows and must grow with the
  // table.
  if (mode < 0 || mode > 12) return std::nullopt;
  const Entry& e = table[mode];
  return ODSortDescriptor(e.key, e.comparison, ascending);
}

}  // namespace

int slideshowCompare(const std::string& a, const std::string& b) {
  const bool numbers = ODUserDefaultsBridge::sharedUserDefaults()->useNumberSorting();
  return compareWithOptions(a, b, numbers ? 833u : 769u);
}

// Builds the unfiltered list in name order. The start of a show, the reload before a pass and the
// handling of folder changes all need the same order, because lists are compared and indexes are
// found by it.
std::vector<std::string> ODSlideShowController::prepareFilesFromPaths(const std::vector<std::string>& paths) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  const long depth = static_cast<long>(d.integerForKey("ODConvertAndModifyFoldersDepth"));
  // A key that is not stored counts as true, which boolForKey alone could not tell from a stored
  // false.
  const bool resolveAliases = d.objectForKey("ODSlideshowResolveAliases").isNull()
                                  ? true
                                  : d.boolForKey("ODSlideshowResolveAliases");
  // Each preparation renews the watched folders, to the same depth as the walk below, so that what
  // is watched matches what is listed.
  registerForFoldersContentChanges(paths, depth + 1);
  std::vector<std::string> found;
  ODFileSystemBridge::prepareFilesFromPaths(paths, &found, depth + 1, false, false, false, 0, {}, true,
                                            resolveAliases);
  std::stable_sort(found.begin(), found.end(),
                   [](const std::string& a, const std::string& b) { return slideshowCompare(a, b) < 0; });
  // unique drops equal neighbours, so it depends on the sort above to bring a path given twice, or
  // given along with its folder, together.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

void ODSlideShowController::filterFiles(const std::vector<std::string>& formatExtensions) {
  const auto removeWhere = [this](auto&& predicate) {
    // Runs from the end so that an erase does not shift the entries still to be tested. The test
    // before the decrement also ends the loop at once for an empty list.
    for (std::size_t i = files.size(); i-- > 0;)
      if (predicate(slideExtensionOf(files[i]))) files.erase(files.begin() + std::ptrdiff_t(i));
  };
  // No extensions means no restriction by format. Once there are some, files without extension go
  // too.
  if (!formatExtensions.empty()) {
    std::vector<std::string> wanted;
    for (const auto& e : formatExtensions) wanted.push_back(upperCasedExtension(e));
    removeWhere([&](const std::string& ext) {
      return ext.empty() || std::find(wanted.begin(), wanted.end(), ext) == wanted.end();
    });
  }
  const std::optional<std::string> list = UserDefaults::standardUserDefaults().stringForKey("ODSlideshowIgnoreList");
  if (!list) return;
  // List and extensions are both upper-cased, so "doc" in the setting also removes notes.DOC.
  const std::vector<std::string> pieces = ignoreListPieces(upperCasedExtension(*list));
  removeWhere([&](const std::string& ext) { return std::find(pieces.begin(), pieces.end(), ext) != pieces.end(); });
}

// Sorts by the stored mode and direction, and by folder first if that is set. A mode outside the
// table leaves the order as it was, even with folder sorting on.
void ODSlideShowController::sortItems(std::vector<std::string>* paths) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  const bool ascending = d.integerForKey("ODSlideShowFileSortDirection") == 0;
  const std::optional<ODSortDescriptor> mode = slideSortDescriptor(d.integerForKey("ODSlideShowFileSortMode"), ascending);
  if (!mode) return;
  std::vector<ODSortDescriptor> descriptors;
  // Placed before the mode's descriptor, so the mode decides just among files of the same folder.
  if (d.boolForKey("ODSlideShowSortFolderSeparately"))
    descriptors.emplace_back("folderName", &ODItem::folderNameCompare, ascending);
  descriptors.push_back(*mode);

  // Paths no item can be made for (gone since the walk) keep their order after the others.
  std::vector<ODItem::Ptr> items;
  std::vector<std::string> unreachable;
  for (const auto& p : *paths) {
    if (ODItem::Ptr item = ODItem::itemWithPath(p, nullptr))
      items.push_back(std::move(item));
    else
      unreachable.push_back(p);
  }
  ODItem::ComparisonOptionsHold hold;
  // The first descriptor that tells two items apart decides. Items equal in all of them keep their
  // incoming order, so files of the same size stay sorted by name after a preparation.
  std::stable_sort(items.begin(), items.end(), [&](const ODItem::Ptr& a, const ODItem::Ptr& b) {
    for (const auto& descriptor : descriptors) {
      const int r = descriptor.compareObject(*a, *b);
      if (r != 0) return r < 0;
    }
    return false;
  });
  paths->clear();
  for (const auto& item : items) paths->push_back(item->path());
  paths->insert(paths->end(), unreachable.begin(), unreachable.end());
}

void ODSlideShowController::shuffleFiles(bool random) {
  if (random) {
    shuffled = true;
    // The sorted copy must be taken before files is shuffled. The shuffle draws on the
    // controller's own generator, so a fixed seed gives a repeatable order.
    sortedFiles = files;
    sortItems(&sortedFiles);
    files = shuffledArray(files, shuffleGenerator_);
  } else {
    shuffled = false;
    sortItems(&files);
  }
}

// Replaces the list from the recorded launch paths before a new pass, then orders it as at the
// launch. filterFiles is not applied here, so kinds it had removed come back.
void ODSlideShowController::reloadFilesListIfNecessary() {
  if (!UserDefaults::standardUserDefaults().boolForKey("ODSlideShowReloadsBeforeLoop")) return;
  files = prepareFilesFromPaths(launchParams.originalPaths.value_or(std::vector<std::string>{}));
  shuffleFiles(launchParams.random.value_or(false));
  updateFileListPalette();
}

void ODSlideShowController::registerForFoldersContentChanges(const std::vector<std::string>& paths, long depth) {
  if (!UserDefaults::standardUserDefaults().boolForKey("ODSlideShowReloadIfSouceChanged")) return;
  std::vector<std::string> folders;
  ODFileSystemBridge::prepareFilesFromPaths(paths, &folders, depth, true, false);
  ODFileSystemListener& listener = ODFileSystemListener::sharedListener();
  // The listener gets a weak reference, so being registered does not keep the controller alive.
  const std::weak_ptr<ODFileSystemObserver> self = weak_from_this();
  // Removed first, so repeated preparations do not register the same folder twice and folders that
  // are gone drop out.
  listener.removeObserver(self);
  for (const auto& folder : folders) listener.addObserver(self, folder);
}

// Compares a fresh walk with the current list and schedules a restart when there are new files. A
// removal or a mere change of order does nothing.
void ODSlideShowController::folderDidChange(const ODNotificationCenter::Notification&) {
  const std::vector<std::string> prepared =
      prepareFilesFromPaths(launchParams.originalPaths.value_or(std::vector<std::string>{}));
  if (prepared == files) return;
  std::vector<std::string> added;
  for (const auto& p : prepared)
    if (std::find(files.begin(), files.end(), p) == files.end()) added.push_back(p);
  if (added.empty()) return;
  // One reload for a burst of changes (a copy of many files).
  if (pendingReload_) cancelDelayedCall(pendingReload_);
  // The interval is in seconds: 3.0 becomes a delay of 3000 ms. The files list stays as it is
  // until the restart, so the additions of a cancelled reload are found again by the later one.
  const auto delay = std::chrono::milliseconds(static_cast<long long>(showHideInterval() * 1000));
  pendingReload_ = performOnMainThreadAfterDelay(delay, [weak = weak_from_this(), added] {
    if (auto self = weak.lock()) {
      // Zero means that no reload is pending. It is reset before the restart, so that a later
      // change does not try to cancel a call that has already run.
      self->pendingReload_ = 0;
      self->reloadSlideshowAndJumpToFiles(added);
    }
  });
}

void ODSlideShowController::reloadSlideshowAndJumpToFiles(const std::vector<std::string>& addedFiles) {
  // The show may have been stopped during the delay; a change on disk must not start it again.
  if (!isSlideShowRunning()) return;
  const std::vector<std::string> original = launchParams.originalPaths.value_or(std::vector<std::string>{});
  const std::vector<std::string> prepared = prepareFilesFromPaths(original);
  for (const auto& file : addedFiles) {
    const auto at = std::find(prepared.begin(), prepared.end(), file);
    // An added file can be gone again by now, so the first one still present is the target. With
    // none left the running show carries on untouched.
    if (at == prepared.end()) continue;
    // Starts with the recorded launch parameters, but with the one-file check and the drop area
    // flag off.
    startSlideShowForPaths(original, launchParams.random.value_or(false), launchParams.extensions,
                           launchParams.isFromBrowser.value_or(false), static_cast<std::size_t>(at - prepared.begin()),
                           false, false);
    return;
  }
}

}  // namespace od
