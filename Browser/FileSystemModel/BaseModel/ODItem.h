// The nodes of the browser's item tree. ODItem holds an entry's path, a snapshot of its
// attributes taken when the item is made and compared on every reload, a weak link to
// its parent, and answers the kind and capability tests, the cache groups, the change
// notifications and the sort orders. Items are made by one factory, which decides
// between a file item and a folder item; a folder holds its children strongly and each
// child points back at its folder weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/FileSystemModel/BaseModel/ODBrowserOutlineViewProgressCell.h"
#include "Browser/Caches/ODItemTask.h"
#include "Browser/Caches/ODSharedCache.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The resource icon of the folders of photos kept elsewhere: the photo services' album
/// lists, the devices and the media library.
inline constexpr const char* kODCameraIconFile = "camera.icns";

inline constexpr const char* kODItemDidReloadNotification = "ODItemDidReloadNotification";
inline constexpr const char* kODItemsDidChangeNotification = "ODItemsDidChangeNotification";
inline constexpr const char* kODFolderDidChangeNotification = "ODFolderDidChangeNotification";
inline constexpr const char* kODFolderContentIsReady = "ODFolderContentIsReady";
inline constexpr const char* kODFolderHasSubfoldersNotification = "ODFolderHasSubfoldersNotification";
/// Posted by the root when a folder's composed icon has to be made again; the user info
/// "ODItemKey" is the folder (ODItem::Ptr).
inline constexpr const char* kODItemDidPreviewInvalid = "ODItemDidPreviewInvalid";
inline constexpr const char* kODItemKey = "ODItemKey";
/// Posted on the main queue when a view's request queue becomes empty (YES) or gets its
/// first key (NO); the sender is the queue's key list (ODItem::queue), the user info
/// "ODQueueEmptyStateKey" a bool.
inline constexpr const char* kODQueueEmptyStateNotification = "ODQueueEmptyStateNotification";
inline constexpr const char* kODQueueEmptyStateKey = "ODQueueEmptyStateKey";
/// User-info keys: the folder (ODItem::Ptr) and the changed previews (std::vector<ODItem::Ptr>).
inline constexpr const char* kODFolderItemKey = "ODFolderItemKey";
inline constexpr const char* kODPreviewImagesKey = "ODPreviewImagesKey";

class ODFolderItem;
class SerialQueue;
struct ODFileEntry;
struct ODDatabaseItem;

/// A map position; (1000, 1000) stands for none.
struct ODCoordinate {
  double latitude = 1000;
  double longitude = 1000;
};

class ODItem : public std::enable_shared_from_this<ODItem>, public ODPreviewImageParent {
 public:
  using Ptr = std::shared_ptr<ODItem>;
  /// Dates in seconds since 1 January 2001; none when the entry has no such date.
  using Date = std::optional<double>;
  /// The file-system identity of an entry: its device and file number.
  using FileId = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

  /// A folder item for a directory, else a file item; none (and a browser debug line)
  /// for an entry that cannot be reached.
  static Ptr itemWithURL(const std::string& path, const Ptr& parent);
  static Ptr itemWithPath(const std::string& path, const Ptr& parent) { return itemWithURL(path, parent); }
  /// The same from the entry's reading (a folder's listing reads its entries in one go).
  static Ptr itemWithEntry(const std::string& path, const ODFileEntry& entry, const Ptr& parent);

  virtual ~ODItem() = default;
  ODItem(const ODItem&) = delete;
  ODItem& operator=(const ODItem&) = delete;

  // Identity and paths.
  std::string url() const;
  std::string path() const { return url(); }
  virtual std::string iconPath() const { return url(); }
  std::string fileName() const;
  std::string displayName() const;
  std::string title() const { return displayName(); }
  std::string resolvedURL() const;
  std::string resolvedPath() const { return resolvedURL(); }
  std::string urlForVolume() const;
  virtual std::string representedURL() const { return std::string(); }
  /// The folder tree's own cell of the item (service folders: a spinning indicator while
  /// they load); none for the tree's usual text cell.
  virtual ODBrowserOutlineViewProgressCell* treeViewDataCell() { return nullptr; }
  std::string description() const;

  // The tree.
  Ptr parent() const;
  void setParent(const Ptr& parent);
  Ptr rootItem();
  virtual void itemWillBeDetached();
  virtual bool hasItem(const Ptr& item) const;

  // Kinds and stored answers.
  virtual bool isFile() const { return false; }
  virtual bool isFolder() const { return false; }
  virtual bool isService() const { return false; }
  virtual bool isLogical() const { return false; }
  virtual bool isICA() const { return false; }
  /// A stored version of a file: such items sort by their version's date when sorted by
  /// name (versionDate() empty when the date cannot be read).
  virtual bool isFileVersion() const { return false; }
  /// For a row that stands for a folder's listing that cannot be used (no item of it):
  /// the failure in words; none for every item.
  virtual std::optional<std::string> listingFailure() const { return std::nullopt; }
  virtual std::optional<double> versionDate() const { return std::nullopt; }
  /// The camera a camera item stands for (compared by identity only); null for others.
  virtual const void* deviceIdentity() const { return nullptr; }
  bool isAlias() const { return alias_; }
  bool isPackage() const { return filePackage_; }
  bool isLocked() const { return locked_; }
  bool hasCustomIcon() const { return hasCustomIcon_; }
  bool canBeRead() const { return canBeRead_; }
  bool canBeWritten() const { return canBeWritten_; }
  bool canBeRemoved() const { return canBeRemoved_; }
  bool isVisible() const;
  void setVisible(bool visible);
  std::uint64_t fileSize() const { return fileSize_; }
  std::uint64_t forkSize() const { return forkSize_; }
  std::int64_t labelColor() const { return labelColor_; }
  Date fileCreationDate() const;
  Date fileModificationDate() const;
  /// The attribute date, or the modification date when there is none.
  Date fileAttributeModificationDate() const;
  std::uint64_t fileSystemFileNumber() const;
  FileId fileId() const;
  /// What the thumbnail database keys and checks the item's records by: the path, the
  /// attribute date and the file number (none while the entry was not reached).
  ODDatabaseItem databaseItem() const;
  /// The facts a preview image shows of the item.
  Facts previewParentFacts() const override;
  virtual std::int64_t rating() const { return 0; }
  /// The rating when it is known without reading the file (none until it has been read):
  /// the main thread asks this, and has the file read elsewhere.
  virtual std::optional<std::int64_t> knownRating() const { return rating(); }
  virtual std::string exifDate() const { return std::string(); }
  virtual ODCoordinate coordinate() const { return ODCoordinate(); }
  virtual void setCoordinate(const ODCoordinate&) {}
  /// The coordinate is a valid position.
  bool hasGPS() const;
  /// The map's callout: the display name, and no subtitle.
  std::optional<std::string> subtitle() const { return std::nullopt; }
  virtual bool isMultipageDocumentItem() const { return false; }
  virtual long currentPageNumber() const { return 0; }
  virtual long numberOfPages() const { return 0; }
  virtual void setCurrentPage(long) {}
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected; }

  // Capabilities, decided on every call.
  bool canBeMoved() const;
  bool canBeCopied() const { return canBeRead(); }
  bool canBeRenamed() const { return canBeMoved(); }
  bool canBeAliased() const { return !isLogical() && !isICA(); }
  bool allowOpen() const;
  bool allowAdd() const;
  bool allowRemove() const;

  // Reloading the snapshot.
  /// Reads the entry again; true when a compared field changed.
  virtual bool reloadItem();
  /// reloadItem, and "ODItemDidReloadNotification" for a change when notify is set.
  virtual bool reloadItemAndNotify(bool notify);
  /// The entry at the path is still the one of the snapshot (same identity and
  /// attribute date).
  bool isEqualToFileSystemItem(const std::string& path) const;

  // Caches.
  virtual std::shared_ptr<ODSharedCache> cacheGroup();
  std::shared_ptr<ODSharedCache> iconCacheGroup() const { return ODSharedCache::cacheGroup("NSImageCacheGroup"); }

  // Notifications.
  /// Posted by the tree's root, with the root as sender.
  void postRootNotificationName(const std::string& name, ODNotificationCenter::UserInfo userInfo);
  void noteFolderDidChange(const std::shared_ptr<ODFolderItem>& folder);
  virtual void invokePreviewDidChange(const Ptr& child);
  void notePreviewDidChange();
  void noteParentPreviewImageDidChange(const Ptr& item);
  std::vector<Ptr> changedItems() const;

  virtual void refresh() {}
  virtual void recursiveRefresh() {}
  virtual void updateSubscriptions() {}

  // Preview requests: one task per path in the process-wide queue, one request queue of
  // keys per view, and one worker thread per processor.
  static void startThreads();
  /// Returns once every worker has left (a worker busy with a task finishes it first),
  /// or after kPreviewWorkersStopMilliseconds: a worker still held in a file is left
  /// behind and its file named on standard error.
  static void stopThreads();
  static constexpr int kPreviewWorkersStopMilliseconds = 3000;
  static bool isWorking();
  static ODItemTaskQueue& globalQueue();
  /// Guards the making and finding of request queues (taken after the global queue's).
  static std::recursive_mutex& queuesLock();
  /// The key list of a view's request queue, made on first use; guarded by the global
  /// queue's lock.
  static std::vector<std::string>& queue(const std::string& identifier);
  /// Ages a request queue: a waiting task loses one request, one without requests goes.
  static void sweepImageQueue(const std::string& identifier);
  /// Of two tasks for one path, the one to keep.
  static ODItemTaskQueue::Ptr preferedTask(const ODItemTaskQueue::Ptr& first, const ODItemTaskQueue::Ptr& second);
  /// Asks for a preview; NO while the workers are stopped or for an empty size. A
  /// preview the thumbnail database holds is made at once on the calling thread.
  bool requestImageOfSize(CGSize size, bool reflection, std::uint32_t type, const std::string& identifier);
  /// A worker's job: makes the preview and puts it in the cache group.
  virtual void createPreview(const ODItemTaskContext& context);
  virtual std::shared_ptr<ODPreviewImage> previewImageAtPath(const std::string& path, const std::string& title,
                                                             CGSize size, std::uint32_t type);
  /// The icon of a file of the program's resources ("Versions.icns", or one of a folder
  /// of them: "Images", "icn_big_err@2x.png"), read by the program's own readers on first
  /// use and kept for the process; null while it is missing or unreadable (then read
  /// again at the next call).
  static CGImageRef resourceIcon(const std::string& fileName, const std::string& folder = std::string());
  virtual bool shouldInvalidatePreview(const std::shared_ptr<ODPreviewImage>& preview, int mode, bool reflection);

  // Sort orders: -1 ascending, 0 same, 1 descending.
  static unsigned comparisonOptions();
  /// While one lives, this thread's comparisons use the options read when it was made:
  /// a sort reads the preference once instead of at every comparison.
  class ComparisonOptionsHold {
   public:
    ComparisonOptionsHold();
    ~ComparisonOptionsHold();
    ComparisonOptionsHold(const ComparisonOptionsHold&) = delete;
    ComparisonOptionsHold& operator=(const ComparisonOptionsHold&) = delete;

   private:
    std::optional<unsigned> previous_;
  };
  int displayNameCompare(const ODItem& other) const;
  int creationDateCompare(const ODItem& other) const;
  int modificationDateCompare(const ODItem& other) const;
  int exifDateCompare(const ODItem& other) const;
  int indexInNameCompare(const ODItem& other) const;
  int labelAndNameCompare(const ODItem& other) const;
  int labelAndCreationDateCompare(const ODItem& other) const;
  int labelAndModificationDateCompare(const ODItem& other) const;
  int ratingAndNameCompare(const ODItem& other) const;
  int ratingAndCreationDateCompare(const ODItem& other) const;
  int ratingAndModificationDateCompare(const ODItem& other) const;
  int extensionAndNameCompare(const ODItem& other) const;
  int folderNameCompare(const ODItem& other) const;
  /// The rank of a label in the label order (none, red, orange, yellow, green, blue,
  /// purple, gray).
  static int labelRank(std::int64_t label);

  /// Whether hidden files are left out ("ODBrowserShowHiddenFilesAndFolders" off).
  static bool checkItemsVisibility();
  /// The items' one serial queue, "com.quenbright.ordalith9.oditem.synq".
  static SerialQueue& mainSyncQueue();
  /// Moves an item; a move that changes only the case of the name goes through a
  /// temporary name. Never replaces an existing item. The error (an OSErr) goes to
  /// *error when the move fails.
  static bool moveItemAtPath(const std::string& source, const std::string& destination, OSErr* error);

 protected:
  ODItem(std::string path, const Ptr& parent);
  /// The snapshot fields read when the item is made.
  void readSnapshot();
  void readSnapshot(const ODFileEntry& entry);

  mutable std::recursive_mutex lock_;
  std::string url_;
  std::string displayName_;
  Date fileCreationDate_, fileModificationDate_, fileAttributeModificationDate_;
  std::uint64_t fileSystemFileNumber_ = 0;
  FileId fileId_;
  std::uint64_t fileSize_ = 0;
  std::uint64_t forkSize_ = 0;
  bool alias_ = false;
  bool filePackage_ = false;
  bool locked_ = false;
  bool visible_ = true;
  bool canBeRead_ = false;
  bool canBeWritten_ = false;
  bool canBeRemoved_ = false;
  bool hasCustomIcon_ = false;
  mutable std::int64_t labelColor_ = 0;  // a label kept in XMP arrives with the rating
  std::string urlForVolume_;
  std::weak_ptr<ODItem> parent_;
  std::optional<std::vector<Ptr>> changedItems_;
  bool selected_ = false;
};

/// The order of names as the browser shows them: case- and width-insensitive, digit
/// runs by value while number sorting is on, and unequal whenever the texts differ.
int displayNameCompare(const std::string& a, const std::string& b);
/// The name's key in that order: keys compare (as bytes) as displayNameCompare compares
/// the names, but for names that differ only in what it ignores, which compare equal
/// here (displayNameCompare then tells them apart by their bytes). Made on any thread
/// with the options the calling thread holds.
std::string displayNameSortKey(const std::string& name, unsigned options);
/// The same with the options given (833 numeric, 769 without).
int compareWithOptions(const std::string& a, const std::string& b, unsigned options);

/// ODItem::stopThreads as a plain function: the test programs' end calls it, where it is
/// linked, before the process's statics go.
void stopItemPreviewWorkers();

}  // namespace od
