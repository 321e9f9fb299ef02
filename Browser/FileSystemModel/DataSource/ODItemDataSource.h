// The model between a browser's item tree and its views: it owns the tree's root, knows
// which folder is current, and serves the list the item views show (the current folder's
// visible children, filtered and sorted as the user chose). It keeps the folder history
// in an undo manager of its own (back is undo, forward is redo), follows the folder
// notifications of its own tree, and passes the changes on to the window around it.
//
// Toolkit-free: the window's controls (back and forward, path pop-up, sort pop-up,
// progress indicator), the current item view and the folder tree are the small
// interfaces below, which the window and its views implement; every one may be absent.
// The current item, the controls and the folder tree are main-thread work; the shown
// lists may be read from any thread (each is built once per change, under the data
// source's lock).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"

namespace od {

class ODGPSRetriever;

/// Posted after every change of the current item; sender the data source, user info
/// "item" the new current item (ODItem::Ptr).
inline constexpr const char* kODBrowserDidChangeParentFolder = "ODBrowserDidChangeParentFolder";
inline constexpr const char* kODBrowserDidChangeParentFolderItemKey = "item";
/// Re-posted by the data source (sender: itself) with the retriever's user info
/// "ODGPSItems" (std::vector<ODItem::Ptr>).
inline constexpr const char* kODBrowserGPSItemsDidFound = "ODBrowserGPSItemsDidFound";
inline constexpr const char* kODGPSItemsKey = "ODGPSItems";

// The values of the filter properties: the tags of the filter menus' items.
enum : std::int32_t {
  kODFilterAllRatings = 0,
  kODFilterFilesAndFolders = 7,
  kODFilterFilesOnly = 8,
  kODFilterGeotaggedAndUntagged = 10,
  kODFilterGeotaggedOnly = 11,
  kODFilterUntaggedOnly = 12,
  kODFilterAllFiles = 14,
  kODFilterDamagedFiles = 15,
  kODFilterFilesWithWarnings = 16,
};

/// What the image verifier knows of a file, for the "Damaged Files" and "Files with
/// Warnings" filters: 0 nothing yet (it is being judged), 1 sound, 2 damaged, 3 a warning.
using ODImageVerifyJudge = std::function<int(const std::string& path)>;
/// Posted by a data source (as sender) when its filtered items were invalidated: a filter
/// changed, or the judge learnt of more files.
inline constexpr const char* kODItemDataSourceDidRefilter = "ODItemDataSourceDidRefilter";
/// Posted (no object, main queue) when the judge has learnt of more files.
inline constexpr const char* kODImageVerifyJudgementsChanged = "ODDamageVerdictsChanged";

/// The sort keys: the tags of the sort pop-up's items.
enum ODSortMode : std::int32_t {
  kODSortByName = 0,
  kODSortByCreationDate = 1,
  kODSortByModificationDate = 2,
  kODSortByFileSize = 3,
  kODSortByLabelAndName = 4,
  kODSortByLabelAndCreationDate = 5,
  kODSortByLabelAndModificationDate = 6,
  kODSortByExtensionAndName = 7,
  kODSortByRatingAndName = 8,
  kODSortByRatingAndCreationDate = 9,
  kODSortByRatingAndModificationDate = 10,
  kODSortByEXIFDate = 11,
  kODSortByIndexInName = 12,
  /// The photo application's own order: the current item's children as it holds them.
  kODSortByPhotoApplicationOrder = 13,
};

/// One key of a sort: a comparison of two items (-1 first before second, 0 same, 1
/// after) and a direction. A descending key turns -1 into 1 and every other non-zero
/// result into -1.
class ODSortDescriptor {
 public:
  using Comparison = int (ODItem::*)(const ODItem&) const;
  ODSortDescriptor(std::string key, Comparison comparison, bool ascending);
  const std::string& key() const { return key_; }
  bool ascending() const { return ascending_; }
  Comparison comparison() const { return comparison_; }
  int compareObject(const ODItem& first, const ODItem& second) const;
  /// A comparison's result (-1, 0, 1) in this key's direction.
  int directed(int result) const;
  ODSortDescriptor reversedSortDescriptor() const { return ODSortDescriptor(key_, comparison_, !ascending_); }

 private:
  // The key of a standard comparison, told once.
  enum class Standard { none, isFile, isPackage, fileSize };
  std::string key_;
  Comparison comparison_;
  bool ascending_;
  Standard standard_ = Standard::none;
};

/// The item view that shows the list (icon, list or flow view).
class ODItemDataSourceView {
 public:
  virtual ~ODItemDataSourceView() = default;
  virtual void reloadData() = 0;
  /// Between these two a reload keeps the view's scroll position.
  virtual void denyAutoScroll() {}
  virtual void allowAutoScroll() {}
};

/// The folder tree of the window (its own rules are the tree source's).
class ODItemDataSourceFolderTree {
 public:
  virtual ~ODItemDataSourceFolderTree() = default;
  /// Sets up the columns, header and drag types when the data source wakes.
  virtual void setUpOutlineView() {}
  virtual void reloadOutlineViewAtItem(const ODItem::Ptr& item) = 0;
  /// Reloads the row of the item, with or without its children.
  virtual void reloadItem(const ODItem::Ptr& item, bool reloadChildren) = 0;
  /// Expands the parents of the item and selects its row.
  virtual void expandToItem(const ODItem::Ptr& item) = 0;
  virtual void deselectAll() = 0;
  /// The row of the item; -1 when it has none.
  virtual long rowForItem(const ODItem::Ptr& item) const = 0;
  virtual long selectedRow() const = 0;
  virtual ODItem::Ptr itemAtRow(long row) const = 0;
  /// The text size changed: the image column takes the views' font and the tree reloads.
  virtual void textSizeDidChange() {}
  /// The count columns were switched on or off.
  virtual void rearrangeColumns() {}
};

/// The window's back (segment 0) and forward (segment 1) control.
class ODBackForwardControl {
 public:
  virtual ~ODBackForwardControl() = default;
  virtual void setEnabled(bool enabled, int segment) = 0;
  virtual int selectedSegment() const = 0;
};

/// The path pop-up of the window.
class ODPathPopUpControl {
 public:
  virtual ~ODPathPopUpControl() = default;
  virtual void setPath(const std::string& path) = 0;
  /// The icon of the current item (the path of the entry whose icon it is).
  virtual void setDefaultIcon(const std::string& iconPath) = 0;
  virtual void setShowRootMenuItem(bool show) = 0;
  virtual void setShowChooseMenuItem(bool show) = 0;
};

/// The sort pop-up: items with titles and tags.
class ODSortPopUpControl {
 public:
  virtual ~ODSortPopUpControl() = default;
  virtual long numberOfItems() const = 0;
  virtual void insertItem(const std::string& title, long index, long tag) = 0;
  virtual void setItemTitle(long index, const std::string& title) = 0;
  virtual void removeItemAtIndex(long index) = 0;
};

/// The spinning indicator of a tree folder that still loads.
class ODProgressIndicatorControl {
 public:
  virtual ~ODProgressIndicatorControl() = default;
  virtual void startAnimation() = 0;
  virtual void stopAnimation() = 0;
};

/// Asked before a change of the current item is recorded in the history.
class ODItemDataSourceNavigationDelegate {
 public:
  virtual ~ODItemDataSourceNavigationDelegate() = default;
  /// True when the delegate recorded the history step itself.
  virtual bool prepareSetCurrentItem(const ODItem::Ptr& item) = 0;
};

class ODItemDataSource : public std::enable_shared_from_this<ODItemDataSource> {
 public:
  using Ptr = std::shared_ptr<ODItemDataSource>;
  using Items = std::shared_ptr<const std::vector<ODItem::Ptr>>;
  /// Items by a path, in the paths' order, each path once: a sorted list rather than a
  /// tree, as a flat view rebuilds it for 100,000 items at every batch.
  using ItemMap = std::shared_ptr<const std::vector<std::pair<std::string, ODItem::Ptr>>>;
  /// The item of that path in the list; null when none.
  static ODItem::Ptr itemOfPathIn(const ItemMap& items, const std::string& path);

  /// A data source whose previews live in the cache group "ODImagePreviewCacheGroup".
  static Ptr make() { return makeWithCacheId("ODImagePreviewCacheGroup"); }
  /// A new root with that cache group, loaded and current.
  static Ptr makeWithCacheId(const std::string& cacheId);
  ~ODItemDataSource();
  ODItemDataSource(const ODItemDataSource&) = delete;
  ODItemDataSource& operator=(const ODItemDataSource&) = delete;

  /// Configures a data source of a browser window: sort settings from the user
  /// defaults, the filter defaults, the observed user defaults, the controls.
  void awakeFromNib();
  /// Ends the observations of the notification centre and of the user defaults; the
  /// owner calls it before it lets the data source go.
  void unregisterObservers();

  const std::shared_ptr<ODRootFolderItem>& rootItem() const { return rootItem_; }
  ODUndoManager& undoManager() { return *undoManager_; }
  ODItem::Ptr currentItem() const;
  std::string currentPath() const;

  // The window around the data source.
  void setCurrentView(std::shared_ptr<ODItemDataSourceView> view);
  std::shared_ptr<ODItemDataSourceView> currentView() const;
  void setNavigationDelegate(std::weak_ptr<ODItemDataSourceNavigationDelegate> delegate) {
    navigationDelegate_ = std::move(delegate);
  }
  std::shared_ptr<ODItemDataSourceNavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
  // The controls are held weakly: the window owns them.
  void setOutlineView(std::weak_ptr<ODItemDataSourceFolderTree> tree) { outlineView_ = std::move(tree); }
  std::shared_ptr<ODItemDataSourceFolderTree> outlineView() const { return outlineView_.lock(); }
  void setPathPopUp(std::weak_ptr<ODPathPopUpControl> popUp) { pathPopUp_ = std::move(popUp); }
  std::shared_ptr<ODPathPopUpControl> pathPopUp() const { return pathPopUp_.lock(); }
  void setSortPopUpButton(std::weak_ptr<ODSortPopUpControl> popUp) { sortPopUpButton_ = std::move(popUp); }
  std::shared_ptr<ODSortPopUpControl> sortPopUpButton() const { return sortPopUpButton_.lock(); }
  void setEnumerationProgress(std::weak_ptr<ODProgressIndicatorControl> indicator) {
    enumerationProgress_ = std::move(indicator);
  }
  std::shared_ptr<ODProgressIndicatorControl> enumerationProgress() const { return enumerationProgress_.lock(); }
  std::shared_ptr<ODBackForwardControl> backwardForwardSegmentedControl() const {
    return backwardForwardSegmentedControl_.lock();
  }
  /// Keeps the window's back/forward control (none when the window closes) and updates it.
  void setupBackwardForwardSegmentedControlTo(std::weak_ptr<ODBackForwardControl> control);

  // Filters: a change stores the value and rebuilds the filtered list.
  std::optional<std::string> filterString() const;
  void setFilterString(std::optional<std::string> text);
  /// Extensions whose files are shown (none or empty: all); an empty entry brings all.
  std::optional<std::vector<std::string>> formats() const;
  void setFormats(std::optional<std::vector<std::string>> formats);
  /// Extensions whose files are never shown; they win over formats.
  std::optional<std::vector<std::string>> excludeFormats() const;
  void setExcludeFormats(std::optional<std::vector<std::string>> formats);
  bool showsRawFiles() const;
  void setShowsRawFiles(bool shows);
  std::int32_t filterByRating() const;
  void setFilterByRating(std::int32_t value);
  /// Bits 0 to 7 stand for the labels kept; 0 none.
  std::int64_t filterByLabel() const;
  void setFilterByLabel(std::int64_t mask);
  std::int32_t filterByFileFolder() const;
  void setFilterByFileFolder(std::int32_t value);
  std::int32_t filterByGPS() const;
  void setFilterByGPS(std::int32_t value);
  std::int32_t filterByImageVerify() const;
  /// The judge the verification filters ask (the program installs the verifier's); without
  /// one they show nothing.
  static void setImageVerifyJudge(ODImageVerifyJudge judge);
  /// The files of the shown folder the verification filter in force is still waiting to
  /// hear of (0 without such a filter).
  std::size_t imageVerifyPendingCount() const;
  void setFilterByImageVerify(std::int32_t value);

  // Sorting: a change stores the value and rebuilds the sorted list.
  std::int32_t sortMode() const;
  void setSortMode(std::int32_t mode);
  /// 0 ascending; any other value descending.
  std::int64_t sortDirection() const;
  void setSortDirection(std::int64_t direction);
  bool sortsFolderSeparately() const;
  void setSortsFolderSeparately(bool separately);

  // The current folder.
  void setCurrentItem(const ODItem::Ptr& item) { setCurrentItem(item, true); }
  void setCurrentItem(const ODItem::Ptr& item, bool allowPackageItem);
  void setCurrentPath(const std::optional<std::string>& path) { setCurrentPath(path, 0); }
  /// Finds the item of the path in the tree (walking from the home folder or a root
  /// entry) and makes it current; a file's folder for a file under the home folder. With
  /// volume discovery off, an outside readable folder becomes the root's only entry.
  void setCurrentPath(const std::optional<std::string>& path, int level);
  /// Rebuilds the root from the volumes or from the current path alone, without history.
  void updateRootItem(bool useVolumes);
  /// The target of the history's steps.
  void undoToCurrentItem(const ODItem::Ptr& item);
  /// Makes current the first camera folder under the root's "Devices" folder whose
  /// device is the given one; nothing when none matches.
  void setCurrentDevice(const void* device);

  // The shown lists, each built on first use.
  ItemMap allItems();
  ItemMap allItemsByResolvedPath();
  Items filteredItems();
  Items sortedItems();
  void invalidateAllItems(bool denyAutoScroll, bool reloadTreeView);
  void invalidateFilteredItems(bool denyAutoScroll);
  void invalidateSortedItems(bool denyAutoScroll);
  void refreshItems() { invalidateAllItems(false, true); }

  // What the item views ask (the view asking is not needed to answer).
  long numberOfItemsInBrowserView();
  ODItem::Ptr browserViewObjectAtIndex(long index);
  /// -1 (NSNotFound) for none or an item not shown.
  long browserViewIndexOfObject(const ODItem::Ptr& item);
  ODItem::Ptr browserViewObjectForKey(const std::string& path);
  ODItem::Ptr browserViewObjectForResolvedPath(const std::string& path);
  void browserViewEnumerateItemsUsingBlock(
      const std::function<void(const ODItem::Ptr& item, long index, bool* stop)>& block);
  /// The item of the path anywhere in the tree (the root for none), or none.
  ODItem::Ptr browserViewLocateObjectByPath(const std::optional<std::string>& path);

  // History and controls.
  void backwardForward();
  void backward();
  void forward();
  void updateUI();
  void updateBackwardForwardControl();
  void updatePathPopUp();
  void pathPopUpDidChangePath(const std::string& path) { setCurrentPath(path); }
  void updateProgressIndicator();
  void updateSortPopUp();
  /// Hands the filtered list to the GPS retriever while maps are on.
  void lookForGPSItems();
  /// The retriever of this data source, made on first use; what it finds is posted as
  /// "ODBrowserGPSItemsDidFound" by the data source.
  std::shared_ptr<ODGPSRetriever> GPSRetriever();

  /// Items of exactly this class are photo-library items whose own order the sort pop-up
  /// offers as its fourteenth entry under the title (subclasses do not count).
  static void registerPhotoOrderClass(std::type_index type, const std::string& title);

  // The handlers of the tree's notifications.
  void folderDidChange(const ODItem::Ptr& folder);
  void folderContentIsReady(const ODItem::Ptr& folder);
  void folderIsExpandableFlagChanged(const ODItem::Ptr& folder);
  void userDefaultDidChange(const std::string& key);

  /// The sort keys in the order the list is sorted by (none for modes without one).
  std::vector<ODSortDescriptor> sortDescriptors() const;

 private:
  explicit ODItemDataSource(const std::string& cacheId);
  void registerNotifications();
  void setCurrentPathFound(const ODItem::Ptr& item);
  ODItem::Ptr findItemOfPath(const std::string& path, bool stepToParent);
  void reloadViews(bool denyAutoScroll);
  void selectCurrentInTree();
  Items buildFilteredItems();
  Items buildSortedItems();

  mutable std::recursive_mutex lock_;
  std::shared_ptr<ODRootFolderItem> rootItem_;
  ODItem::Ptr currentItem_;
  std::int32_t filterByRating_ = 0, filterByFileFolder_ = 0, filterByGPS_ = 0, filterByImageVerify_ = 14;
  std::size_t imageVerifyPending_ = 0;
  static ODImageVerifyJudge imageVerifyJudge();
  std::int32_t sortMode_ = 0;
  std::int64_t sortDirection_ = 0;
  bool sortsFolderSeparately_ = false;
  ItemMap allItems_, allItemsByResolvedPath_;
  Items filteredItems_, sortedItems_;
  /// The last sort by the items' names and kinds: a list that only grew since is merged
  /// into it instead of sorted whole (see buildSortedItems).
  struct SortEntry {
    ODItem::Ptr item;
    std::string name, key;
    bool version, file, package;
  };
  struct SortSignature {
    const ODItem* folder = nullptr;
    std::int32_t mode = -1;
    std::int64_t direction = 0;
    bool foldersSeparately = false;
    unsigned nameOptions = 0;
    friend bool operator==(const SortSignature&, const SortSignature&) = default;
  };
  struct SortCache {
    SortSignature signature;
    std::vector<const ODItem*> input;  // the filtered list sorted, in its order
    std::vector<SortEntry> sorted;
  };
  SortCache sortCache_;
  std::optional<std::string> filterString_;
  std::optional<std::vector<std::string>> formats_, excludeFormats_;
  bool showsRawFiles_ = true;
  std::int64_t filterByLabel_ = 0;
  std::shared_ptr<ODItemDataSourceView> currentView_;
  std::unique_ptr<ODUndoManager> undoManager_;
  std::weak_ptr<ODSortPopUpControl> sortPopUpButton_;
  std::weak_ptr<ODItemDataSourceFolderTree> outlineView_;
  std::weak_ptr<ODPathPopUpControl> pathPopUp_;
  std::weak_ptr<ODBackForwardControl> backwardForwardSegmentedControl_;
  std::weak_ptr<ODProgressIndicatorControl> enumerationProgress_;
  std::shared_ptr<ODGPSRetriever> GPSRetriever_;
  std::weak_ptr<ODItemDataSourceNavigationDelegate> navigationDelegate_;
  std::vector<ODNotificationCenter::Token> notificationTokens_;
  std::vector<std::uint64_t> defaultsTokens_;
};

}  // namespace od
