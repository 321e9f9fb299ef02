/*
 * Turns the current folder of an item tree into the list the browser views show. The children pass
 * through the filters, then the sort, and each stage is cached until an invalidate call drops it;
 * the next request rebuilds it under lock_. Navigation goes through setCurrentItem, which records
 * a history step, drops the lists, reloads the view and posts a notification. Notifications from
 * the root item and changes of user defaults lead back into the same invalidate calls. Path
 * look-ups use separate lists sorted by path, made only on demand.
 */
#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <unordered_map>

#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/RowBands.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Metadata/GPS/TrackFiles.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"

namespace od {
namespace {

// The user defaults the data source follows while it is awake.
constexpr const char* kObservedDefaults[] = {
    "ODBrowserShowFilesAndFolders", "ODBrowserIgnoreList",
    "ODBrowserAllowList",           "ODBrowserAutomaticVolumesDiscovery",
    "ODBrowserTextSizes",           "ODBrowserFolderTreeShowFoldersCount",
    "ODBrowserFolderTreeShowFilesCount", "ODBrowserCheckFolderForSubfolders"};

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// An unset or relative HOME gives an empty string, which makes findItemOfPath skip its search by
// home folder.
std::string homeFolder() {
  const char* home = std::getenv("HOME");
  return home && home[0] == '/' ? std::string(home) : std::string();
}

/// The components as the path names them: "/" first for an absolute path, then each
/// non-empty name.
std::vector<std::string> pathComponents(const std::string& path) {
  std::vector<std::string> parts;
  if (!path.empty() && path[0] == '/') parts.push_back("/");
  // Runs of slashes and a trailing slash add nothing: "/a//b/" gives "/", "a" and "b". Without a
  // further slash, end is the size and the loop stops after that name.
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

/// The path is the folder or lies inside it (whole names only).
bool isInsideFolder(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
  // The character after the prefix decides: "/a/bc" begins with "/a/b" but has "c" there, so it
  // lies outside. A folder ending in a slash, such as "/", needs no such check.
  return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

// Gives null for a null item as well as for a file, so callers need one test. The static cast
// relies on every item that reports isFolder being an ODFolderItem.
std::shared_ptr<ODFolderItem> folderOf(const ODItem::Ptr& item) {
  return item && item->isFolder() ? std::static_pointer_cast<ODFolderItem>(item) : nullptr;
}

/// The walk from an item down the path's components from index first on.
ODItem::Ptr walkDown(ODItem::Ptr item, const std::string& path, const std::vector<std::string>& parts,
                     std::size_t first) {
  const bool visible = ODItem::checkItemsVisibility();
  for (std::size_t i = first; item && i < parts.size(); ++i) {
    const std::shared_ptr<ODFolderItem> folder = folderOf(item);
    // A file in the middle of the path makes the item null, which ends the loop. With first at or
    // past the end of parts, the starting item itself is returned.
    item = folder ? folder->childWithPath(path, parts[i], visible) : nullptr;
  }
  return item;
}

/// The text as the case- and diacritic-insensitive comparisons see it: decomposed, its
/// marks dropped, case folded; as code points.
std::u32string foldedForComparison(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
  // Should the normalizer be unavailable or fail, the text is still case folded, only not
  // decomposed, so precomposed accented letters keep their accents.
  if (U_SUCCESS(status) && nfd) {
    icu::UnicodeString decomposed = nfd->normalize(s, status);
    if (U_SUCCESS(status)) s = decomposed;
  }
  s.foldCase();
  std::u32string out;
  // Steps by whole code points, since one outside the basic plane takes two UTF-16 units.
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    i += U16_LENGTH(c);
    // "É" has become "e" and a combining accent by now; dropping the accent makes it equal to a
    // plain "e".
    if (u_charType(c) != U_NON_SPACING_MARK) out.push_back(char32_t(c));
  }
  return out;
}

/// A LIKE[cd] match: "*" stands for any run, "?" for one character.
bool likeMatch(const std::string& text, const std::string& pattern) {
  const std::u32string t = foldedForComparison(text), p = foldedForComparison(pattern);
  std::size_t ti = 0, pi = 0, star = std::u32string::npos, resume = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == U'?' || p[pi] == t[ti])) {
      ++ti;
      ++pi;
    } else if (pi < p.size() && p[pi] == U'*') {
      // Remembers the last star and where its run begins; the run is empty at first and grows only
      // when a later match fails.
      star = pi++;
      resume = ti;
    } else if (star != std::u32string::npos) {
      // Lets the last star take one more character and tries again behind it. For "abcb" against
      // "*b", the "b" at index 1 matches but leaves text over, so the star grows until the "b" at
      // index 3 ends both.
      pi = star + 1;
      ti = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  // The text is used up here; the pattern matches only if nothing but stars was left of it.
  return pi == p.size();
}

// Goes through likeMatch, so case does not matter: "jpg" also fits "A.JPG".
bool hasExtension(const ODItem& item, const std::string& extension) {
  return likeMatch(item.fileName(), "*." + extension);
}

std::string pathExtension(const std::string& name) {
  // Only the last dot counts, so "a.tar.gz" gives "gz". A leading dot marks a hidden name and not
  // an extension: ".profile" gives an empty string.
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Compares instead of subtracting, because the difference of two unsigned sizes could wrap. Flags
// come in as 0 and 1, so false sorts before true.
int compareValues(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// One row of the sort table, found by using the sort mode as its index, so the order of the rows
// matters.
struct SortKeyEntry {
  const char* key;
  ODSortDescriptor::Comparison comparison;  // null: the standard comparison of the key
};

// The key descriptor of each sort mode 0 to 12.
const SortKeyEntry kSortKeys[] = {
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

// The titles of the item classes that have an order of their own, by dynamic type. The lock guards
// the map, which all data sources share.
struct PhotoOrderClasses {
  std::mutex lock;
  std::map<std::type_index, std::string> titles;
};

PhotoOrderClasses& photoOrderClasses() {
  static PhotoOrderClasses* classes = new PhotoOrderClasses;  // kept for the process
  return *classes;
}

}  // namespace

ODSortDescriptor::ODSortDescriptor(std::string key, Comparison comparison, bool ascending)
    : key_(std::move(key)), comparison_(comparison), ascending_(ascending) {
  // The key's text is compared once here, so that compareObject can switch on an enum at every
  // comparison.
  if (key_ == "isFile") standard_ = Standard::isFile;
  else if (key_ == "isPackage") standard_ = Standard::isPackage;
  else if (key_ == "fileSize") standard_ = Standard::fileSize;
}

int ODSortDescriptor::directed(int result) const {
  // A standard comparison is reversed by a plain change of sign.
  if (!comparison_) return ascending_ ? result : -result;
  if (result == 0 || ascending_) return result;
  // Expects -1, 0 or 1 from a comparison method. Going down, -1 becomes 1 and any other nonzero
  // value becomes -1, so a result of -5 would come out unreversed; callers have to bring their
  // results to that range first.
  return result == -1 ? 1 : -1;
}

int ODSortDescriptor::compareObject(const ODItem& first, const ODItem& second) const {
  if (!comparison_) {
    // The standard comparison of a key: ascending as given, descending reversed.
    int r = 0;
    switch (standard_) {
      case Standard::isFile: r = compareValues(first.isFile(), second.isFile()); break;
      case Standard::isPackage: r = compareValues(first.isPackage(), second.isPackage()); break;
      case Standard::fileSize: r = compareValues(first.fileSize(), second.fileSize()); break;
      // A key without a standard comparison finds all items equal and leaves the decision to the
      // next descriptor.
      case Standard::none: break;
    }
    return directed(r);
  }
  return directed((first.*comparison_)(second));
}

ODItemDataSource::ODItemDataSource(const std::string& cacheId) : undoManager_(std::make_unique<ODUndoManager>()) {
  // The folder history keeps every step, whatever the documents' undo settings are.
  undoManager_->setFollowsUndoPreference(false);
  undoManager_->setFollowsLevelsPreference(false);
  // The constructor stops at the bare root item: observers need a weak pointer to this object,
  // which exists only once a shared pointer owns it. makeWithCacheId does the rest.
  rootItem_ = ODRootFolderItem::make();
  rootItem_->setCacheId(cacheId);
}

ODItemDataSource::Ptr ODItemDataSource::makeWithCacheId(const std::string& cacheId) {
  Ptr source(new ODItemDataSource(cacheId));
  // Registered before the root is loaded, so that notifications sent by that load are heard. The
  // current item is still null then, and folderDidChange stops early on that.
  source->registerNotifications();
  source->rootItem_->reloadContentsIfNeeded();
  // Set directly and not through setCurrentItem, so that the starting folder makes no history
  // step.
  source->currentItem_ = source->rootItem_;
  return source;
}

ODItemDataSource::~ODItemDataSource() {
  // After unregisterObservers both token lists are empty and these loops do nothing.
  for (ODNotificationCenter::Token token : notificationTokens_) ODNotificationCenter::defaultCenter().removeObserver(token);
  for (std::uint64_t token : defaultsTokens_) removeUserDefaultsObserver(token);
  if (GPSRetriever_) GPSRetriever_->finishProcessing();
}

namespace {
// Guards the one judge that all data sources of the process share.
std::mutex gImageVerifyJudgeLock;
ODImageVerifyJudge& imageVerifyJudgeSlot() {
  static ODImageVerifyJudge* judge = new ODImageVerifyJudge;  // process lifetime
  return *judge;
}
}  // namespace

void ODItemDataSource::setImageVerifyJudge(ODImageVerifyJudge judge) {
  std::lock_guard guard(gImageVerifyJudgeLock);
  imageVerifyJudgeSlot() = std::move(judge);
}

ODImageVerifyJudge ODItemDataSource::imageVerifyJudge() {
  std::lock_guard guard(gImageVerifyJudgeLock);
  // Returns a copy, so the caller can run the judge without holding this lock.
  return imageVerifyJudgeSlot();
}

std::size_t ODItemDataSource::imageVerifyPendingCount() const {
  std::lock_guard guard(lock_);
  // The count dates from the last build of the filtered list; asking for it does not start a
  // build.
  return imageVerifyPending_;
}

void ODItemDataSource::registerNotifications() {
  // The handlers hold the source weakly, so a registration does not keep it alive; each locks the
  // pointer for as long as it runs.
  std::weak_ptr<ODItemDataSource> weak = weak_from_this();
  ODNotificationCenter& center = ODNotificationCenter::defaultCenter();
  // The judge learnt of more files: a verification filter in force shows them.
  notificationTokens_.push_back(center.addObserver(
      kODImageVerifyJudgementsChanged, ODNotificationCenter::InfoObserver([weak](const ODNotificationCenter::Notification&) {
        auto self = weak.lock();
        if (!self) return;
        const std::int32_t filter = self->filterByImageVerify();
        // With another filter in force the verdicts do not affect the list, so it stays as it is.
        if (filter == kODFilterDamagedFiles || filter == kODFilterFilesWithWarnings) self->invalidateFilteredItems(true);
      })));
  using Handler = void (ODItemDataSource::*)(const ODItem::Ptr&);
  const std::pair<const char*, Handler> folderNotices[] = {
      {kODFolderDidChangeNotification, &ODItemDataSource::folderDidChange},
      {kODFolderContentIsReady, &ODItemDataSource::folderContentIsReady},
      {kODFolderHasSubfoldersNotification, &ODItemDataSource::folderIsExpandableFlagChanged}};
  // Registers the three folder notices for this source's own root item, so folder changes in
  // another source's tree are not handled here.
  for (const auto& [name, handler] : folderNotices) {
    notificationTokens_.push_back(center.addObserver(
        name,
        ODNotificationCenter::InfoObserver([weak, handler = handler](const ODNotificationCenter::Notification& n) {
          const ODItem::Ptr* folder = userInfoValue<ODItem::Ptr>(n.userInfo, kODFolderItemKey);
          // A notice without a folder, or with a null one, is dropped, so the handlers can rely on
          // a valid item.
          if (auto self = weak.lock(); self && folder && *folder) ((*self).*handler)(*folder);
        }),
        rootItem_.get()));
  }
  // Passes the notice on with the data source as its sender, so that a view can listen to the
  // source without knowing the root item.
  notificationTokens_.push_back(center.addObserver(
      kODItemDidPreviewInvalid,
      ODNotificationCenter::InfoObserver([weak](const ODNotificationCenter::Notification& n) {
        if (auto self = weak.lock())
          ODNotificationCenter::defaultCenter().postNotificationName(kODItemDidPreviewInvalid, self.get(), n.userInfo);
      }),
      rootItem_.get()));
}

void ODItemDataSource::awakeFromNib() {
  if (auto tree = outlineView_.lock()) tree->setUpOutlineView();
  const bool volumes = defaults().boolForKey("ODBrowserAutomaticVolumesDiscovery");
  // The two menu entries exclude each other here: volumes found automatically show the root entry,
  // otherwise the user gets an entry to choose a folder.
  if (auto popUp = pathPopUp_.lock()) {
    popUp->setShowRootMenuItem(volumes);
    popUp->setShowChooseMenuItem(!volumes);
  }
  {
    // The fields are written directly and not through the setters, each of which would reload the
    // view. The filtered and sorted lists are dropped once at the end, together with the old
    // settings.
    std::lock_guard guard(lock_);
    sortMode_ = std::int32_t(defaults().integerForKey("ODBrowserDefaultSortMode"));
    sortDirection_ = defaults().integerForKey("ODBrowserDefaultSortDirection");
    sortsFolderSeparately_ = defaults().boolForKey("kODBrowserSortsFolderSeparately");
    filterByRating_ = kODFilterAllRatings;
    filterByFileFolder_ =
        defaults().boolForKey("ODBrowserShowFilesAndFolders") ? kODFilterFilesAndFolders : kODFilterFilesOnly;
    filterByGPS_ = kODFilterGeotaggedAndUntagged;
    filteredItems_.reset();
    sortedItems_.reset();
  }
  // A second call adds no second set of observers, which would handle each change twice.
  if (defaultsTokens_.empty()) {
    std::weak_ptr<ODItemDataSource> weak = weak_from_this();
    for (const char* key : kObservedDefaults)
      defaultsTokens_.push_back(addUserDefaultsObserver(defaults(), key, [weak](const std::string& changed) {
        if (auto self = weak.lock()) self->userDefaultDidChange(changed);
      }));
  }
  updateUI();
}

void ODItemDataSource::unregisterObservers() {
  for (ODNotificationCenter::Token token : notificationTokens_) ODNotificationCenter::defaultCenter().removeObserver(token);
  // Cleared so that the destructor does not remove the same tokens again.
  notificationTokens_.clear();
  for (std::uint64_t token : defaultsTokens_) removeUserDefaultsObserver(token);
  defaultsTokens_.clear();
}

void ODItemDataSource::userDefaultDidChange(const std::string& key) {
  auto tree = outlineView_.lock();
  if (key == "ODBrowserAutomaticVolumesDiscovery") {
    auto popUp = pathPopUp_.lock();
    if (!popUp) return;
    if (defaults().boolForKey(key)) {
      popUp->setShowRootMenuItem(true);
      popUp->setShowChooseMenuItem(false);
    } else {
      // The root item stays as it was.
      popUp->setShowChooseMenuItem(true);
    }
  } else if (key == "ODBrowserTextSizes") {
    if (tree) tree->textSizeDidChange();
  } else if (key == "ODBrowserFolderTreeShowFoldersCount" || key == "ODBrowserFolderTreeShowFilesCount") {
    if (tree) tree->rearrangeColumns();
  } else if (key == "ODBrowserShowFilesAndFolders") {
    // The setter compares with the value in force, so a default written again unchanged reloads
    // nothing.
    setFilterByFileFolder(defaults().boolForKey(key) ? kODFilterFilesAndFolders : kODFilterFilesOnly);
  } else if (key == "ODBrowserCheckFolderForSubfolders") {
    if (tree) tree->reloadOutlineViewAtItem(rootItem_);
  } else if (key == "ODBrowserIgnoreList" || key == "ODBrowserAllowList") {
    // The two lists affect which entries the folders take in, so the tree is read again, not just
    // filtered again.
    rootItem_->recursiveRefresh();
  }
}

ODItem::Ptr ODItemDataSource::currentItem() const {
  // Returns a copy of the pointer, so the item stays alive for the caller even if another thread
  // changes the folder.
  std::lock_guard guard(lock_);
  return currentItem_;
}

std::string ODItemDataSource::currentPath() const {
  const ODItem::Ptr item = currentItem();
  return item ? item->url() : std::string();
}

void ODItemDataSource::setCurrentView(std::shared_ptr<ODItemDataSourceView> view) {
  std::lock_guard guard(lock_);
  currentView_ = std::move(view);
}

std::shared_ptr<ODItemDataSourceView> ODItemDataSource::currentView() const {
  std::lock_guard guard(lock_);
  return currentView_;
}

void ODItemDataSource::setupBackwardForwardSegmentedControlTo(std::weak_ptr<ODBackForwardControl> control) {
  backwardForwardSegmentedControl_ = std::move(control);
  // Brings the new control up to date at once, without waiting for the next navigation.
  updateBackwardForwardControl();
}

// The filter and sort properties: a new value is stored and the list rebuilt; the value
// it already has changes nothing.
#define OD_DATA_SOURCE_PROPERTY(Type, getter, setter, field, invalidate) \
  Type ODItemDataSource::getter() const {                                \
    std::lock_guard guard(lock_);                                        \
    return field;                                                        \
  }                                                                      \
  void ODItemDataSource::setter(Type value) {                            \
    {                                                                    \
      std::lock_guard guard(lock_);                                      \
      if (field == value) return;                                        \
      field = std::move(value);                                          \
    }                                                                    \
    invalidate(true);                                                    \
  }

// In these pairs the setter gives up its own hold on the lock before it invalidates. Filter
// properties drop the filtered and the sorted list; sort properties drop only the sorted one, so
// the filters are not run again.
OD_DATA_SOURCE_PROPERTY(bool, showsRawFiles, setShowsRawFiles, showsRawFiles_, invalidateFilteredItems)
OD_DATA_SOURCE_PROPERTY(std::int32_t, filterByRating, setFilterByRating, filterByRating_, invalidateFilteredItems)
OD_DATA_SOURCE_PROPERTY(std::int64_t, filterByLabel, setFilterByLabel, filterByLabel_, invalidateFilteredItems)
OD_DATA_SOURCE_PROPERTY(std::int32_t, filterByFileFolder, setFilterByFileFolder, filterByFileFolder_,
                        invalidateFilteredItems)
OD_DATA_SOURCE_PROPERTY(std::int32_t, filterByGPS, setFilterByGPS, filterByGPS_, invalidateFilteredItems)
OD_DATA_SOURCE_PROPERTY(std::int32_t, filterByImageVerify, setFilterByImageVerify, filterByImageVerify_,
                        invalidateFilteredItems)
OD_DATA_SOURCE_PROPERTY(std::int32_t, sortMode, setSortMode, sortMode_, invalidateSortedItems)
OD_DATA_SOURCE_PROPERTY(std::int64_t, sortDirection, setSortDirection, sortDirection_, invalidateSortedItems)
OD_DATA_SOURCE_PROPERTY(bool, sortsFolderSeparately, setSortsFolderSeparately, sortsFolderSeparately_,
                        invalidateSortedItems)

OD_DATA_SOURCE_PROPERTY(std::optional<std::string>, filterString, setFilterString, filterString_,
                        invalidateFilteredItems)
OD_DATA_SOURCE_PROPERTY(std::optional<std::vector<std::string>>, formats, setFormats, formats_, invalidateFilteredItems)
OD_DATA_SOURCE_PROPERTY(std::optional<std::vector<std::string>>, excludeFormats, setExcludeFormats, excludeFormats_,
                        invalidateFilteredItems)
#undef OD_DATA_SOURCE_PROPERTY

// The current folder.

void ODItemDataSource::setCurrentItem(const ODItem::Ptr& item, bool allowPackageItem) {
  // A null item stands for the root folder.
  const ODItem::Ptr target = item ? item : ODItem::Ptr(rootItem_);
  const ODItem::Ptr previous = currentItem();
  // Choosing the current item again must not add a history step, so it ends here, as does a
  // package unless the caller allows it.
  if (target == previous || (!allowPackageItem && item && item->isPackage())) return;
  if (previous) {
    auto delegate = navigationDelegate_.lock();
    // A delegate that returns true takes over the history for this step. It is given the item as
    // passed in, which may be null for the root.
    if (!delegate || !delegate->prepareSetCurrentItem(item)) {
      std::weak_ptr<ODItemDataSource> weak = weak_from_this();
      // The step keeps the folder being left alive, but not the data source. When it runs, it
      // comes back through setCurrentItem and registers the folder left then.
      undoManager_->registerUndo([weak, previous] {
        if (auto self = weak.lock()) self->undoToCurrentItem(previous);
      });
    }
  }
  {
    // Held only for the assignment, so that loading the folder and updating the controls do not
    // run under it.
    std::lock_guard guard(lock_);
    currentItem_ = target;
  }
  // Loaded before the lists are dropped, so that the view's next request finds the children.
  if (const auto folder = folderOf(target)) folder->reloadContentsIfNeeded();
  selectCurrentInTree();
  updateUI();
  invalidateAllItems(false, false);
  // Posted last: observers that ask for items already get those of the new folder.
  ODNotificationCenter::defaultCenter().postNotificationName(kODBrowserDidChangeParentFolder, this,
                                                             {{kODBrowserDidChangeParentFolderItemKey, target}});
}

void ODItemDataSource::selectCurrentInTree() {
  auto tree = outlineView_.lock();
  if (!tree) return;
  const ODItem::Ptr current = currentItem();
  // The root has no row in the tree, so showing it means selecting nothing.
  if (!current || current == rootItem_) tree->deselectAll();
  else tree->expandToItem(current);
}

ODItem::Ptr ODItemDataSource::findItemOfPath(const std::string& path, bool stepToParent) {
  const std::vector<std::string> parts = pathComponents(path);
  const std::string home = homeFolder();
  if (!home.empty() && path.compare(0, home.size(), home) == 0) {
    const std::size_t homeParts = pathComponents(home).size();
    // Starts at the home folder's own name. With a home of "/Users/me", three components, the walk
    // begins at index 2 and looks up "me" directly under the root. It finds nothing if the root
    // does not list the home folder, and the search below takes over.
    ODItem::Ptr item = walkDown(rootItem_, path, parts, homeParts - 1);
    if (item && stepToParent && item->isFile()) item = item->parent();
    if (item) return item;
  }
  for (const ODItem::Ptr& child : rootItem_->childrenOnlyVisible(ODItem::checkItemsVisibility())) {
    if (!isInsideFolder(path, child->url())) continue;
    // The child's own components are skipped: for "/Volumes/A" these are three, so "/Volumes/A/p"
    // goes on with "p". If the walk fails, the next child that contains the path is tried.
    if (ODItem::Ptr item = walkDown(child, path, parts, pathComponents(child->url()).size())) return item;
  }
  return nullptr;
}

void ODItemDataSource::setCurrentPath(const std::optional<std::string>& path, int level) {
  if (!path) {
    setCurrentItem(rootItem_);
    return;
  }
  if (ODItem::Ptr item = findItemOfPath(*path, true)) {
    setCurrentItem(item);
    return;
  }
  // With automatic volumes the root's entries are not replaced for the sake of a path; an unknown
  // path leaves the current folder as it was.
  if (defaults().boolForKey("ODBrowserAutomaticVolumesDiscovery")) return;
  // Ends the recursion: if the path is not found even after it became a root entry, the root is
  // shown.
  if (level >= 1) {
    setCurrentItem(rootItem_);
    return;
  }
  std::error_code ec;
  // Only a readable directory that is no package may become a root entry; for anything else the
  // current folder stays.
  if (!std::filesystem::is_directory(*path, ec) || access(path->c_str(), R_OK) != 0 ||
      isFilePackageAtPath(resolvedPath(*path)))
    return;
  setCurrentItem(rootItem_);
  // Replaces the root's entries with this one path. The root was made current first, so the
  // current item is not one that this call removes.
  rootItem_->setRootItemsByPath({*path});
  // A hidden path could not be found among the visible children, so the root stays current.
  if (ODItem::checkItemsVisibility() && !isFileVisibleAtPath(*path)) return;
  setCurrentPath(*path, 1);
}

// Only looks up: the current folder does not change, and a path to a file gives the file itself
// and not its folder.
ODItem::Ptr ODItemDataSource::browserViewLocateObjectByPath(const std::optional<std::string>& path) {
  if (!path) return rootItem_;
  return findItemOfPath(*path, false);
}

void ODItemDataSource::updateRootItem(bool useVolumes) {
  // Rebuilding the root's entries is no navigation by the user, so the changes of folder below
  // must not enter the history. The call has to be paired with the one at the end.
  undoManager_->disableUndoRegistration();
  // Read before the entries are replaced, because the current item may no longer belong to the
  // tree afterwards.
  const std::string remembered = currentPath();
  if (useVolumes) rootItem_->setRootItemsByVolumesList();
  else rootItem_->setRootItemsByPath({remembered});
  setCurrentPath(remembered);
  undoManager_->enableUndoRegistration();
}

void ODItemDataSource::setCurrentDevice(const void* device) {
  if (!device || !rootItem_) return;
  const auto devices = rootItem_->icaControllerItem();
  if (!devices) return;
  for (const ODItem::Ptr& camera : devices->foldersOnlyVisible(true))
    if (camera->deviceIdentity() == device) {
      setCurrentItem(camera);
      return;
    }
}

void ODItemDataSource::undoToCurrentItem(const ODItem::Ptr& item) {
  // A history step may hold an item that a reload has since replaced. Such an item is looked up
  // again by its URL, so that the tree's present item is shown.
  if (item == rootItem_ || rootItem_->hasItem(item)) setCurrentItem(item);
  else setCurrentPath(item->url());
}

// The shown lists.

namespace {

/// The entries in a stable order by `before`. Their indexes are sorted, not the entries,
/// which hold strings: none is moved while sorting, each once afterwards.
template <class Entry, class Before>
std::vector<Entry> stablySorted(std::vector<Entry> entries, const Before& before) {
  // Indexes of 32 bits limit the list to fewer than 2^32 entries.
  std::vector<std::uint32_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return before(entries[a], entries[b]); });
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  // Each index occurs once in order, so no entry is moved from twice.
  for (const std::uint32_t i : order) sorted.push_back(std::move(entries[i]));
  return sorted;
}

using PathEntry = std::pair<std::string, ODItem::Ptr>;
bool pathBefore(const PathEntry& a, const PathEntry& b) { return a.first < b.first; }

/// The list sorted by path, the last item of a path kept (as a map assigned in turn).
ODItemDataSource::ItemMap sortedByPath(std::vector<PathEntry> entries) {
  std::vector<PathEntry> ordered = stablySorted(std::move(entries), pathBefore);
  std::vector<PathEntry> sorted;
  sorted.reserve(ordered.size());
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    // The stable sort leaves equal paths in list order, so skipping all but the last keeps the
    // latest: a→1, b→2, a→3 becomes a→3, b→2.
    if (i + 1 < ordered.size() && ordered[i + 1].first == ordered[i].first) continue;
    sorted.push_back(std::move(ordered[i]));
  }
  return std::make_shared<const std::vector<PathEntry>>(std::move(sorted));
}

}  // namespace

// Needs the list as sortedByPath leaves it: the binary search compares paths with the same
// operator as that sort. A null list or an unknown path gives null.
ODItem::Ptr ODItemDataSource::itemOfPathIn(const ItemMap& items, const std::string& path) {
  if (!items) return nullptr;
  const auto it = std::lower_bound(items->begin(), items->end(), path,
                                   [](const auto& entry, const std::string& key) { return entry.first < key; });
  return it != items->end() && it->first == path ? it->second : nullptr;
}

// The list is immutable once built and is handed out as a shared pointer, so a caller can go on
// reading it after an invalidate call has dropped it here.
ODItemDataSource::ItemMap ODItemDataSource::allItems() {
  std::lock_guard guard(lock_);
  if (!allItems_) {
    std::vector<std::pair<std::string, ODItem::Ptr>> byPath;
    // If the current item is no folder, the list is empty but not null.
    if (const auto folder = folderOf(currentItem_)) {
      std::vector<ODItem::Ptr> children = folder->childrenOnlyVisible(ODItem::checkItemsVisibility());
      byPath.reserve(children.size());
      // The path is taken before the pointer moves into the pair, since std::move by itself only
      // casts.
      for (ODItem::Ptr& child : children) byPath.emplace_back(child->url(), std::move(child));
    }
    allItems_ = sortedByPath(std::move(byPath));
  }
  return allItems_;
}

ODItemDataSource::ItemMap ODItemDataSource::allItemsByResolvedPath() {
  std::lock_guard guard(lock_);
  // Made only when a resolved path is looked up (a verifier's note), not at every reload.
  if (!allItemsByResolvedPath_) {
    std::vector<std::pair<std::string, ODItem::Ptr>> byResolved;
    const auto folder = folderOf(currentItem_);
    if (folder) {
      // Locks lock_ a second time on the same thread, as buildSortedItems also does through
      // filteredItems; the mutex therefore has to be recursive.
      const ItemMap byPath = allItems();
      byResolved.reserve(byPath->size());
      // The folder is resolved once: a child named under it that is no link resolves to
      // the resolved folder and its name.
      auto asFolder = [](std::string path) { return path.empty() || path.back() == '/' ? path : path + "/"; };
      const std::string named = asFolder(folder->url()), resolved = asFolder(folder->resolvedPath());
      // A folder of files from elsewhere (the flat view's, a search's) resolves each file's
      // own folder once, not each file: 100,000 files of 1,000 folders are 1,000 lookups.
      std::unordered_map<std::string, std::string> resolvedFolders;
      // Only a single real name may simply be put behind a resolved folder; "." and ".." would
      // name another place.
      const auto plainName = [](const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
      };
      for (const auto& [url, child] : *byPath) {
        const std::string name = url.compare(0, named.size(), named) == 0 ? url.substr(named.size()) : std::string();
        // A link's target may lie anywhere, so an alias goes to the full resolution at the end.
        const bool alias = child->isAlias();
        if (!named.empty() && !alias && plainName(name)) {
          // If "/tmp/x" resolves to "/private/tmp/x", the child "/tmp/x/a" is entered as
          // "/private/tmp/x/a" without a look at the disk.
          byResolved.emplace_back(resolved + name, child);
          continue;
        }
        const std::size_t slash = url.rfind('/');
        // For children from other folders, such as those a logical folder lists. An entry directly
        // under "/" has its slash at index 0 and is left to the full resolution.
        if (!alias && slash != std::string::npos && slash > 0 && plainName(url.substr(slash + 1))) {
          auto [entry, fresh] = resolvedFolders.try_emplace(url.substr(0, slash));
          // Resolved only when the folder is met for the first time; its other files use the
          // stored result.
          if (fresh) entry->second = asFolder(od::resolvedPath(entry->first));
          byResolved.emplace_back(entry->second + url.substr(slash + 1), child);
          continue;
        }
        byResolved.emplace_back(child->resolvedPath(), child);
      }
    }
    // Two items that resolve to the same file leave one entry, the later of the two.
    allItemsByResolvedPath_ = sortedByPath(std::move(byResolved));
  }
  return allItemsByResolvedPath_;
}

ODItemDataSource::Items ODItemDataSource::filteredItems() {
  std::lock_guard guard(lock_);
  // Built with lock_ held, so two threads asking together do not build it twice, and
  // buildFilteredItems can read the filter fields without locking.
  if (!filteredItems_) filteredItems_ = buildFilteredItems();
  return filteredItems_;
}

ODItemDataSource::Items ODItemDataSource::buildFilteredItems() {
  // The folder's items as it lists them: the sort orders them (ties by path), and the
  // path list is made only for look-ups by path, not at every reload of a flat view.
  std::vector<ODItem::Ptr> remaining, result;
  if (const auto folder = folderOf(currentItem_))
    for (ODItem::Ptr& item : folder->childrenOnlyVisible(ODItem::checkItemsVisibility())) {
      // Plain folders go straight to the result and so escape the format filters; packages are
      // filtered like files.
      if (item->isFolder() && !item->isPackage()) result.push_back(std::move(item));
      else remaining.push_back(std::move(item));
    }
  auto moveMatching = [&](const std::string& extension, std::vector<ODItem::Ptr>* to) {
    // Moves the matching items to the end while both groups keep their order; they are then copied
    // out if wanted and cut off.
    auto split = std::stable_partition(remaining.begin(), remaining.end(),
                                       [&](const ODItem::Ptr& item) { return !hasExtension(*item, extension); });
    if (to) to->insert(to->end(), split, remaining.end());
    remaining.erase(split, remaining.end());
  };
  // Exclusions come first, so an extension named in both lists stays out.
  if (excludeFormats_)
    for (const std::string& extension : *excludeFormats_)
      if (!extension.empty()) moveMatching(extension, nullptr);
  // An unset or empty list of formats means no restriction, not an empty result.
  if (formats_ && !formats_->empty()) {
    for (const std::string& extension : *formats_) {
      if (!extension.empty()) {
        // Matching items leave the remaining ones, so a file that fits two formats is listed once.
        // Files that fit none are still in remaining at the end and are dropped.
        moveMatching(extension, &result);
      } else {
        // An empty entry in the list takes everything not yet taken by an earlier one.
        result.insert(result.end(), remaining.begin(), remaining.end());
        remaining.clear();
      }
    }
  } else {
    result.insert(result.end(), remaining.begin(), remaining.end());
  }
  // Removes the items that fail the test and keeps the order of the others. The filters run one
  // after another, so an item has to pass each one that is in force.
  auto keep = [&result](auto predicate) {
    result.erase(std::remove_if(result.begin(), result.end(), [&](const ODItem::Ptr& item) { return !predicate(*item); }),
                 result.end());
  };
  if (!showsRawFiles_)
    keep([](const ODItem& item) { return !ODBrowserBridge::extensionIndicatesAdcrawFile(pathExtension(item.fileName()), true); });
  if (filterString_ && !filterString_->empty()) {
    // The stars let the text stand in the middle of a name. Unlike the format filters, this one
    // also applies to folders.
    const std::string pattern = "*" + *filterString_ + "*";
    keep([&](const ODItem& item) { return likeMatch(item.displayName(), pattern); });
  }
  // The value is a minimum: 3 keeps the ratings 3, 4 and 5. Plain folders stay whatever their
  // rating; packages are held to it. Values outside 1 to 5 turn the filter off.
  if (filterByRating_ >= 1 && filterByRating_ <= 5) {
    const std::int32_t least = filterByRating_;
    keep([least](const ODItem& item) { return item.rating() >= least || (item.isFolder() && !item.isPackage()); });
  }
  if (filterByLabel_ > 0 && (filterByLabel_ & 0xff) != 0) {
    // The low eight bits stand for the labels 0 to 7, one bit each: a mask of 5, binary 101, keeps
    // the labels 0 and 2.
    const std::int64_t mask = filterByLabel_ & 0xff;
    keep([mask](const ODItem& item) {
      const std::int64_t label = item.labelColor();
      // The range is tested before the shift, because shifting by a negative or too large count is
      // undefined.
      return label >= 0 && label <= 7 && (mask & (std::int64_t(1) << label)) != 0;
    });
  }
  if (filterByFileFolder_ == kODFilterFilesOnly) keep([](const ODItem& item) { return !item.isFolder() && !item.isPackage(); });
  // These two tests exclude each other; with any other value, items with and without a position
  // both stay.
  if (filterByGPS_ == kODFilterUntaggedOnly) keep([](const ODItem& item) { return !item.hasGPS(); });
  if (filterByGPS_ == kODFilterGeotaggedOnly) keep([](const ODItem& item) { return item.hasGPS(); });
  // The verification filters keep the files the judge knows as damaged or with warnings;
  // those it is still judging come in as it learns of them.
  imageVerifyPending_ = 0;
  if (filterByImageVerify_ == kODFilterDamagedFiles || filterByImageVerify_ == kODFilterFilesWithWarnings) {
    // Copied once for the whole pass, so a judge replaced meanwhile does not mix verdicts. It runs
    // with lock_ held and must not wait for a thread that needs this source.
    const ODImageVerifyJudge judge = imageVerifyJudge();
    const int wanted = filterByImageVerify_ == kODFilterDamagedFiles ? 2 : 3;
    std::size_t pending = 0;
    keep([&](const ODItem& item) {
      // Without a judge nothing is known of any file, so these filters then show an empty list.
      if (!judge || item.isFolder() || item.isPackage()) return false;
      const int verdict = judge(item.path());
      // A verdict of 0 means not yet judged: the file is counted and left out for now. As this is
      // the last filter, only files that passed the others are counted.
      if (verdict == 0) ++pending;
      return verdict == wanted;
    });
    imageVerifyPending_ = pending;
  }
  return std::make_shared<const std::vector<ODItem::Ptr>>(std::move(result));
}

std::vector<ODSortDescriptor> ODItemDataSource::sortDescriptors() const {
  std::lock_guard guard(lock_);
  // A mode outside the table gives no descriptors, which buildSortedItems takes as the order by
  // path. The test also guards the table index below.
  if (sortMode_ < 0 || sortMode_ > kODSortByIndexInName) return {};
  // Zero means ascending; every other value means descending.
  const bool ascending = sortDirection_ == 0;
  const SortKeyEntry& entry = kSortKeys[sortMode_];
  std::vector<ODSortDescriptor> descriptors;
  // The first descriptor weighs most, so kind comes before the key itself. isFile is 0 for
  // folders, which puts them first when ascending; the direction applies here too, so descending
  // puts them last.
  if (sortsFolderSeparately_) descriptors.emplace_back("isFile", nullptr, ascending);
  descriptors.emplace_back("isPackage", nullptr, ascending);
  descriptors.emplace_back(entry.key, entry.comparison, ascending);
  return descriptors;
}

ODItemDataSource::Items ODItemDataSource::sortedItems() {
  std::lock_guard guard(lock_);
  if (!sortedItems_) sortedItems_ = buildSortedItems();
  return sortedItems_;
}

ODItemDataSource::Items ODItemDataSource::buildSortedItems() {
  // This order is the folder's own: the children are taken as they come, past the filters and the
  // descriptors.
  if (sortMode_ == kODSortByPhotoApplicationOrder) {
    const auto folder = folderOf(currentItem_);
    return std::make_shared<const std::vector<ODItem::Ptr>>(
        folder ? folder->childrenOnlyVisible(ODItem::checkItemsVisibility()) : std::vector<ODItem::Ptr>());
  }
  // A copy, since the filtered list is shared and must not be reordered.
  std::vector<ODItem::Ptr> list = *filteredItems();
  const std::vector<ODSortDescriptor> descriptors = sortDescriptors();
  const ODItem::ComparisonOptionsHold options;
  // The filtered list comes in the folder's order; unsorted, the items keep their paths' order.
  if (descriptors.empty()) {
    std::vector<PathEntry> byPath;
    byPath.reserve(list.size());
    for (ODItem::Ptr& item : list) byPath.emplace_back(item->url(), std::move(item));
    byPath = stablySorted(std::move(byPath), pathBefore);
    std::vector<ODItem::Ptr> ordered;
    ordered.reserve(byPath.size());
    for (auto& [path, item] : byPath) ordered.push_back(std::move(item));
    return std::make_shared<const std::vector<ODItem::Ptr>>(std::move(ordered));
  }
  // The display names, their collation keys and the kind flags are read once for the
  // whole sort, not at every comparison: a flat view of 100,000 files is sorted again
  // each time a batch of its files arrives.
  using Entry = SortEntry;
  const ODSortDescriptor::Comparison byName = &ODItem::displayNameCompare;
  const bool sortsByName = std::any_of(descriptors.begin(), descriptors.end(),
                                       [byName](const ODSortDescriptor& d) { return d.comparison() == byName; });
  // Read once, used for all keys and stored in the signature, so keys made with other options are
  // not merged with these.
  const unsigned nameOptions = ODItem::comparisonOptions();
  const auto entryOf = [](const ODItem::Ptr& item) {
    // The collation key stays empty here; addKeys fills it, and only if the names are compared.
    return Entry{item, item->displayName(), {}, item->isFileVersion(), item->isFile(), item->isPackage()};
  };
  const auto addKeys = [sortsByName, nameOptions](std::vector<Entry>& entries) {
    if (!sortsByName) return;
    // Each index writes only its own entry's key, so separate bands of rows do not touch each
    // other's data.
    forRowBands(entries.size(), 256, [&entries, nameOptions](std::size_t first, std::size_t end) {
      for (std::size_t i = first; i < end; ++i) entries[i].key = od::displayNameSortKey(entries[i].name, nameOptions);
    });
  };
  enum class Kind { isFile, isPackage, name, other };
  // Runs parallel to descriptors, so the comparison can switch on a kind instead of comparing key
  // strings for each pair.
  std::vector<Kind> kinds;
  for (const ODSortDescriptor& d : descriptors)
    kinds.push_back(d.comparison() == byName          ? Kind::name
                    : !d.comparison() && d.key() == "isFile"    ? Kind::isFile
                    : !d.comparison() && d.key() == "isPackage" ? Kind::isPackage
                                                                : Kind::other);
  const auto flag = [](bool a, bool b) { return a == b ? 0 : a ? 1 : -1; };
  // The first descriptor that tells the two apart decides. The final comparison by path ignores
  // the sort direction, so items with equal keys stay in ascending path order.
  const auto before = [&](const Entry& a, const Entry& b) {
    for (std::size_t k = 0; k < descriptors.size(); ++k) {
      const ODSortDescriptor& d = descriptors[k];
      int r = 0;
      switch (kinds[k]) {
        case Kind::isFile: r = d.directed(flag(a.file, b.file)); break;
        case Kind::isPackage: r = d.directed(flag(a.package, b.package)); break;
        case Kind::name:
          if (a.version || b.version) {
            // File versions use the item's own comparison, because the stored name and key alone
            // are not enough for them.
            r = d.compareObject(*a.item, *b.item);
          } else {
            const int byKey = a.key.compare(b.key);
            // Brought to -1 or 1, as directed() requires of a method's results. Names with equal
            // keys are compared in full before they count as equal.
            r = d.directed(byKey ? (byKey < 0 ? -1 : 1) : od::displayNameCompare(a.name, b.name));
          }
          break;
        case Kind::other: r = d.compareObject(*a.item, *b.item); break;
      }
      if (r) return r < 0;
    }
    // Equal in every key (one name in two folders): by path, as the items were listed
    // before the sort.
    return a.item->url() < b.item->url();
  };
  const auto sortedEntries = [&before](std::vector<Entry> entries) {
    return stablySorted(std::move(entries), before);
  };

  // A list that only grew since the last sort (a flat view's batches), sorted by the
  // same keys read from the items alone (their names and kinds, not their dates or
  // sizes), is the last sorted list merged with its new items sorted: the names are read
  // again to see that none changed, and only the new items are keyed and sorted.
  const bool mergeable = std::none_of(kinds.begin(), kinds.end(), [](Kind k) { return k == Kind::other; });
  // Another folder, mode, direction, folder setting or set of name options makes the cached order
  // worthless.
  const SortSignature signature{folderOf(currentItem_).get(), sortMode_, sortDirection_, sortsFolderSeparately_,
                                nameOptions};
  SortCache& cache = sortCache_;
  bool grown = mergeable && cache.signature == signature && cache.input.size() <= list.size() &&
               cache.sorted.size() == cache.input.size();
  // The old list must be the exact beginning of the new one. Comparing addresses is enough, since
  // the cached entries keep their items alive and no new item can take over such an address.
  for (std::size_t i = 0; grown && i < cache.input.size(); ++i) grown = cache.input[i] == list[i].get();
  for (std::size_t i = 0; grown && i < cache.sorted.size(); ++i) {
    const Entry& e = cache.sorted[i];
    // One changed name or kind is enough to sort everything again, because the old order may no
    // longer hold.
    grown = e.item->displayName() == e.name && e.item->isFileVersion() == e.version && e.item->isFile() == e.file &&
            e.item->isPackage() == e.package;
  }
  std::vector<Entry> merged;
  if (grown) {
    // With 10,000 items cached and 500 appended, only the 500 get keys and are sorted. If nothing
    // was appended, the merge just hands back the cached order.
    std::vector<Entry> added;
    added.reserve(list.size() - cache.input.size());
    for (std::size_t i = cache.input.size(); i < list.size(); ++i) added.push_back(entryOf(list[i]));
    addKeys(added);
    added = sortedEntries(std::move(added));
    merged.reserve(list.size());
    // Both ranges are sorted by the same comparison, which std::merge requires. The cached entries
    // are moved out, so the cache is unusable until it is set again below.
    std::merge(std::make_move_iterator(cache.sorted.begin()), std::make_move_iterator(cache.sorted.end()),
               std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()), std::back_inserter(merged),
               before);
  } else {
    std::vector<Entry> entries;
    entries.reserve(list.size());
    for (const ODItem::Ptr& item : list) entries.push_back(entryOf(item));
    addKeys(entries);
    merged = sortedEntries(std::move(entries));
  }
  std::vector<ODItem::Ptr> sorted;
  sorted.reserve(merged.size());
  // Copies the pointers, because merged may go into the cache.
  for (const Entry& e : merged) sorted.push_back(e.item);
  // Kept for the next sort only when it can merge into it.
  cache = {};
  if (mergeable) {
    cache.signature = signature;
    cache.input.reserve(list.size());
    // Keeps the order before the sort, which the next call compares with its own list.
    for (const ODItem::Ptr& item : list) cache.input.push_back(item.get());
    cache.sorted = std::move(merged);
  }
  return std::make_shared<const std::vector<ODItem::Ptr>>(std::move(sorted));
}

void ODItemDataSource::reloadViews(bool denyAutoScroll) {
  // Read without locking, so callers hold lock_. The local pointer keeps the view alive through
  // the reload.
  const std::shared_ptr<ODItemDataSourceView> view = currentView_;
  if (!view) return;
  if (denyAutoScroll) view->denyAutoScroll();
  view->reloadData();
  if (denyAutoScroll) view->allowAutoScroll();
}

void ODItemDataSource::invalidateAllItems(bool denyAutoScroll, bool reloadTreeView) {
  {
    std::lock_guard guard(lock_);
    // The lists go before the view reloads, since it asks for items during the reload and would
    // otherwise get the old ones.
    allItems_.reset();
    allItemsByResolvedPath_.reset();
    filteredItems_.reset();
    sortedItems_.reset();
    const std::shared_ptr<ODItemDataSourceView> view = currentView_;
    if (view && denyAutoScroll) view->denyAutoScroll();
    if (reloadTreeView)
      if (auto tree = outlineView_.lock()) tree->reloadOutlineViewAtItem(rootItem_);
    if (view) view->reloadData();
    // Comes after the reloads, so that the selection is set on the tree's new rows.
    selectCurrentInTree();
    if (view && denyAutoScroll) view->allowAutoScroll();
  }
  // Called after this function has released lock_; it builds the filtered list again if the view
  // has not already done so.
  lookForGPSItems();
}

void ODItemDataSource::invalidateFilteredItems(bool denyAutoScroll) {
  {
    std::lock_guard guard(lock_);
    // The lists by path stay, because they hold the folder's items regardless of the filters.
    filteredItems_.reset();
    sortedItems_.reset();
    reloadViews(denyAutoScroll);
  }
  lookForGPSItems();
  ODNotificationCenter::defaultCenter().postNotificationName(kODItemDataSourceDidRefilter, this, {});
}

void ODItemDataSource::invalidateSortedItems(bool denyAutoScroll) {
  std::lock_guard guard(lock_);
  // The same items remain, only in another order, so there is no new search for positions and no
  // notification of a changed filter.
  sortedItems_.reset();
  reloadViews(denyAutoScroll);
}

// What the item views ask.

long ODItemDataSource::numberOfItemsInBrowserView() { return long(sortedItems()->size()); }

ODItem::Ptr ODItemDataSource::browserViewObjectAtIndex(long index) {
  const Items items = sortedItems();
  // A view may still ask for a row of a longer list after a reload; it gets null.
  return index >= 0 && std::size_t(index) < items->size() ? (*items)[std::size_t(index)] : nullptr;
}

long ODItemDataSource::browserViewIndexOfObject(const ODItem::Ptr& item) {
  if (!item) return -1;
  const Items items = sortedItems();
  // Compares pointers one by one, so the cost grows with the list. An item the filters hide gives
  // -1, as does a null one.
  const auto it = std::find(items->begin(), items->end(), item);
  return it == items->end() ? -1 : long(it - items->begin());
}

// Searches the unfiltered list, so it can find an item that has no index in the shown one.
ODItem::Ptr ODItemDataSource::browserViewObjectForKey(const std::string& path) { return itemOfPathIn(allItems(), path); }

ODItem::Ptr ODItemDataSource::browserViewObjectForResolvedPath(const std::string& path) {
  return itemOfPathIn(allItemsByResolvedPath(), path);
}

void ODItemDataSource::browserViewEnumerateItemsUsingBlock(
    const std::function<void(const ODItem::Ptr& item, long index, bool* stop)>& block) {
  // The pointer holds this list for the whole run, so the block may change a filter or the sort
  // without disturbing the loop. Setting stop ends it before the next item.
  const Items items = sortedItems();
  bool stop = false;
  for (std::size_t i = 0; i < items->size() && !stop; ++i) block((*items)[i], long(i), &stop);
}

// History and controls.

void ODItemDataSource::backwardForward() {
  auto control = backwardForwardSegmentedControl_.lock();
  // Segment 0 is back; every other selection, or no control at all, goes forward.
  if (control && control->selectedSegment() == 0) backward();
  else forward();
}

void ODItemDataSource::backward() {
  undoManager_->undo();
  // Once more after the step itself has updated the controls, since only now is the undo finished
  // and the state of both buttons settled.
  updateUI();
}

void ODItemDataSource::forward() {
  undoManager_->redo();
  updateUI();
}

void ODItemDataSource::updateUI() {
  updateProgressIndicator();
  updatePathPopUp();
  updateSortPopUp();
  updateBackwardForwardControl();
}

void ODItemDataSource::updateBackwardForwardControl() {
  if (auto control = backwardForwardSegmentedControl_.lock()) {
    // Segment 0 follows the undo steps and segment 1 the redo steps, matching backwardForward.
    control->setEnabled(undoManager_->canUndo(), 0);
    control->setEnabled(undoManager_->canRedo(), 1);
  }
}

void ODItemDataSource::updatePathPopUp() {
  auto popUp = pathPopUp_.lock();
  const ODItem::Ptr current = currentItem();
  if (!popUp || !current) return;
  popUp->setPath(current->url());
  popUp->setDefaultIcon(current->iconPath());
}

void ODItemDataSource::updateProgressIndicator() {
  auto indicator = enumerationProgress_.lock();
  if (!indicator) return;
  auto tree = outlineView_.lock();
  // Without a tree the row is -1, so the next line uses the tree only when there is one.
  const long row = tree ? tree->selectedRow() : -1;
  const auto folder = row >= 0 ? std::dynamic_pointer_cast<ODFolderItem>(tree->itemAtRow(row)) : nullptr;
  if (folder && folder->isReloadInProgress()) indicator->startAnimation();
  else indicator->stopAnimation();
}

void ODItemDataSource::registerPhotoOrderClass(std::type_index type, const std::string& title) {
  PhotoOrderClasses& classes = photoOrderClasses();
  std::lock_guard guard(classes.lock);
  // Registering a type again replaces its title.
  classes.titles[type] = title;
}

void ODItemDataSource::updateSortPopUp() {
  auto popUp = sortPopUpButton_.lock();
  if (!popUp) return;
  std::optional<std::string> title;
  if (const ODItem::Ptr current = currentItem()) {
    PhotoOrderClasses& classes = photoOrderClasses();
    std::lock_guard guard(classes.lock);
    const ODItem& item = *current;
    // Looks for the item's exact dynamic type; a class derived from a registered one needs an
    // entry of its own.
    const auto it = classes.titles.find(std::type_index(typeid(item)));
    if (it != classes.titles.end()) title = it->second;
  }
  if (title) {
    // The modes 0 to 12 fill the first thirteen places, so index 13 is the extra entry. Fourteen
    // or more entries mean it is already there and only needs its title changed; otherwise it is
    // inserted.
    if (popUp->numberOfItems() >= 14) popUp->setItemTitle(13, *title);
    else popUp->insertItem(*title, 13, kODSortByPhotoApplicationOrder);
  } else if (popUp->numberOfItems() >= 14) {
    // The new folder has no order of its own, so the entry left by an earlier one goes.
    popUp->removeItemAtIndex(13);
  }
}

std::shared_ptr<ODGPSRetriever> ODItemDataSource::GPSRetriever() {
  std::lock_guard guard(lock_);
  // Made on first use, under the lock, so two threads do not create two of them.
  if (!GPSRetriever_) {
    GPSRetriever_ = std::make_shared<ODGPSRetriever>(
        [](const ODGPSRetriever::Item& item) { return item && static_cast<const ODItem*>(item.get())->hasGPS(); });
    std::weak_ptr<ODItemDataSource> weak = weak_from_this();
    GPSRetriever_->GPSItemsDidFound = [weak](const std::vector<ODGPSRetriever::Item>& found) {
      // The retriever may report after the source is gone; the result is then dropped.
      auto self = weak.lock();
      if (!self) return;
      std::vector<ODItem::Ptr> items;
      for (const ODGPSRetriever::Item& item : found) items.push_back(std::static_pointer_cast<ODItem>(item));
      ODNotificationCenter::defaultCenter().postNotificationName(kODBrowserGPSItemsDidFound, self.get(),
                                                                 {{kODGPSItemsKey, items}});
    };
  }
  return GPSRetriever_;
}

void ODItemDataSource::lookForGPSItems() {
  if (!defaults().boolForKey("ODMapKitEnabled")) return;
  // Takes the filtered list, so hidden items are not searched.
  const Items items = filteredItems();
  std::vector<ODGPSRetriever::Item> list(items->begin(), items->end());
  GPSRetriever()->retrieveGPSItems(std::move(list));
}

// The tree's notifications.

void ODItemDataSource::folderDidChange(const ODItem::Ptr& folder) {
  auto tree = outlineView_.lock();
  if (tree) tree->reloadOutlineViewAtItem(folder);
  const ODItem::Ptr current = currentItem();
  if (!current) return;
  if (current == rootItem_) {
    // The root's own entries are the shown list.
    if (folder == current) invalidateAllItems(true, false);
    // While the root is shown, a change deeper in the tree concerns only the tree view, already
    // reloaded above.
    return;
  }
  // Climbs from the current item to learn whether it still hangs below the root. Reaching the root
  // means it does; an item without a parent on the way means it was cut off.
  for (ODItem::Ptr item = current;;) {
    const ODItem::Ptr parent = item->parent();
    if (!parent) {
      // The reload cut the current item out of the tree: the item that now stands at its
      // place is shown (a folder read anew is a new item of the same path); a folder that
      // got a new name keeps its file number, and is followed; else the changed folder
      // takes its place.
      if (!current->isLogical() && !current->path().empty())
        if (ODItem::Ptr same = findItemOfPath(current->path(), false); same && same != current && same->isFolder()) {
          // Moves to the new item at the same path, so the user stays in the same place.
          setCurrentItem(same);
          return;
        }
      // A number of 0 identifies nothing and is not searched for.
      const std::uint64_t number = current->fileSystemFileNumber();
      if (const auto changed = folderOf(folder); changed && number != 0)
        for (const ODItem::Ptr& sub : changed->foldersOnlyVisible(ODItem::checkItemsVisibility()))
          if (sub->fileSystemFileNumber() == number) {
            setCurrentItem(sub);
            return;
          }
      // Neither the path nor the file number led anywhere, so the changed folder is the nearest
      // place left to show.
      setCurrentItem(folder);
      return;
    }
    if (parent == rootItem_) {
      // Still in the tree: the shown list is rebuilt only if the change was in the current folder
      // itself. The tree was reloaded in any case, so the selection is set again.
      if (folder == current) invalidateAllItems(true, false);
      if (tree) tree->expandToItem(current);
      return;
    }
    item = parent;
  }
}

void ODItemDataSource::folderContentIsReady(const ODItem::Ptr& folder) {
  auto tree = outlineView_.lock();
  // The test for a row of at least 0 is needed: with nothing selected and the folder not in the
  // tree, both rows would be -1 and pass as equal.
  const bool shown = tree ? tree->selectedRow() >= 0 && tree->selectedRow() == tree->rowForItem(folder)
                          : folder == currentItem();
  if (tree && tree->rowForItem(folder) < 0) {
    logDebugMessage("Cannot find an object for row #%d", -1);
    return;
  }
  if (!shown) {
    // Another folder is selected, so only the tree changes and the shown list stays.
    if (tree) tree->reloadOutlineViewAtItem(folder);
    return;
  }
  auto work = [weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->refreshItems();
      self->updateUI();
    }
  };
  if (isMainThread()) {
    // Run directly, because waiting here for a call queued on this same thread would never end.
    work();
  } else {
    // Shared with the queued closure, so the promise lives until both sides are done with it.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    performOnMainThread([work, done] {
      work();
      done->set_value();
    });
    // The worker goes on only after the views are up to date. It must not hold lock_ here, since
    // the main thread takes that lock in updateUI and both would wait forever.
    finished.wait();
  }
}

void ODItemDataSource::folderIsExpandableFlagChanged(const ODItem::Ptr& folder) {
  // Touches only the tree; the cached lists and the current folder stay as they are.
  if (auto tree = outlineView_.lock()) tree->reloadItem(folder, false);
}

}  // namespace od
