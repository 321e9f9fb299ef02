// The item of a directory: its two child lists (folders, and files with packages), the
// setters that adopt and release children, and the counts, indexes and lookups every
// view asks, filtered by visibility with folders first.
//
// A folder fills its lists by a full load (a new item for every entry) or a refresh,
// which compares the directory with the children it has and applies only the
// differences, so unchanged children keep their identity and cached previews. Both come
// synchronous and asynchronous: the asynchronous forms list on a background thread and
// install on the main thread, each piece of work holding a cancellation token that
// newer work or detaching the folder cancels. Changes on disk reported by the shared
// file-system listener refresh the folder half a second after the last one.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/Caches/ODFolderIconBuilder.h"
#include "Browser/FileSystemModel/BaseModel/ODItem.h"

namespace od {

/// A cancellation token of one piece of a folder's background work.
class ODFolderItemUpdateOperation {
 public:
  bool isCanceled() const { return canceled_; }
  void setCanceled(bool canceled) { canceled_ = canceled; }
  void cancel() { canceled_ = true; }

 private:
  std::atomic<bool> canceled_{false};
};

class ODFolderItem : public ODItem, public ODFileSystemObserver, public ODFolderIconFolder {
 public:
  using Operation = std::shared_ptr<ODFolderItemUpdateOperation>;
  using List = std::shared_ptr<const std::vector<Ptr>>;

  /// Stores the path, visibility and display name; a visible folder may be a package.
  static std::shared_ptr<ODFolderItem> make(const std::string& path, const Ptr& parent);
  /// The same with the visibility of the entry's reading.
  static std::shared_ptr<ODFolderItem> make(const std::string& path, const Ptr& parent, const ODFileEntry& entry);
  ~ODFolderItem() override;

  bool isFolder() const override { return true; }
  std::string representedURL() const override { return url(); }

  /// None while the folder has never been loaded.
  List files() const;
  List folders() const;
  /// Installs a new list: children no longer listed are detached, the new ones adopted.
  virtual void setFiles(const std::vector<Ptr>& files);
  void setFolders(const std::vector<Ptr>& folders);
  virtual void addFiles(const std::vector<Ptr>& files);
  virtual void removeFiles(const std::vector<Ptr>& files);

  std::vector<Ptr> filesOnlyVisible(bool onlyVisible) const;
  std::vector<Ptr> foldersOnlyVisible(bool onlyVisible) const;
  std::vector<Ptr> childrenOnlyVisible(bool onlyVisible) const;
  long numberOfFilesOnlyVisible(bool onlyVisible) const;
  long numberOfFoldersOnlyVisible(bool onlyVisible) const;
  long numberOfChildrenOnlyVisible(bool onlyVisible) const;
  Ptr fileAtIndex(long index, bool onlyVisible) const;
  Ptr folderAtIndex(long index, bool onlyVisible) const;
  /// Folders first, then files.
  Ptr childAtIndex(long index, bool onlyVisible) const;
  bool hasItem(const Ptr& item) const override;
  /// Adds items for the paths (unreachable ones skipped); true when any was made.
  bool addItemsWithPathes(const std::vector<std::string>& paths);
  bool removeItems(const std::vector<Ptr>& items);
  void removeAllItems();

  bool isIncompatibleFileSystem() const;
  bool isRemoteFolder() const;

  /// Loads first when needed (synchronously), then counts.
  long fastChildrenCountOnlyVisible(bool onlyVisible);
  long previewParentFilesCount(bool countHidden) override { return fastChildrenCountOnlyVisible(!countHidden); }
  /// Loads first when needed; the first child (folders, then files) of that name whose
  /// path is a prefix of the target path.
  Ptr childWithPath(const std::string& targetPath, const std::string& name, bool onlyVisible);
  /// Whether the folder has subfolders; for a folder never loaded the answer of a scan
  /// on a background thread, which posts "ODFolderHasSubfoldersNotification" when done
  /// (NO until then).
  bool hasFoldersOnlyVisible(bool onlyVisible);
  bool hasSubfolders() const { return hasSubfolders_; }
  bool hasSubfoldersIsValid() const { return hasSubfoldersIsValid_; }

  // Loading and refreshing.
  bool reloadRequired() const;
  void reloadContentsIfNeeded();
  void reloadContentsAsyncIfNeeded();
  virtual void reloadContents();
  virtual void reloadContentsAsync();
  bool isReloadInProgress() const;
  void refresh() override;
  void refreshAsync();
  void recursiveRefresh() override;
  void recursiveRefreshAsync();
  /// The refresh step: with an operation it applies on the main queue unless cancelled.
  void refreshInternal(const Operation& operation);
  void folderDidChange(const ODNotificationCenter::Notification& notification) override;
  void updateSubscriptions() override;
  void uncacheChildren();
  /// Drops the cached previews of the direct children, in memory and (when it is on) in
  /// the thumbnail database.
  void cleanAllCaches();
  void itemWillBeDetached() override;
  bool reloadItemAndNotify(bool notify) override;

  // The icon composed of the previews of a few files, while the user default
  // "ODBrowserCreateFolderIconWithImagePreview" is on and the folder has no icon of its own.
  /// The files whose previews the cached icon shows; empty when none was built.
  List previewFiles() const;
  void setPreviewFiles(const std::vector<Ptr>& files);
  /// The order of the icon's files: ascending by file name.
  struct SortKey {
    std::string key;
    bool ascending;
  };
  static std::vector<SortKey> previewSortDescriptors();
  /// Up to five visible files that have a real picture in the cache, by file name.
  std::vector<Ptr> filesForPreviewBuilding();
  /// While the icon shows fewer than five files: as many visible files as it lacks whose
  /// previews are missing or not loaded yet, by file name.
  std::vector<Ptr> filesForPreviewValidation();
  /// The item rule, then (composed icons only) stale while the icon's files are not the
  /// ones that would be chosen now or files still wait for their previews.
  bool shouldInvalidatePreview(const std::shared_ptr<ODPreviewImage>& preview, int mode, bool reflection) override;
  /// A child's preview changed: "ODItemDidPreviewInvalid" when the icon shows it or would.
  void invokePreviewDidChange(const Ptr& child) override;
  ODFolderIconFolder* previewParentFolderIcon() override { return this; }
  std::vector<ODDatabaseItem> previewFilesToBuildFrom() override;
  void setBuiltPreviewFiles(const std::optional<std::vector<std::string>>& paths) override;

  /// A folder's own entries read as a load reads them: their paths and their readings
  /// (shared by the pool's threads); none for a folder that cannot be listed.
  struct ListedEntries {
    std::vector<std::string> paths;
    std::vector<ODFileEntry> entries;
    /// What make answered for each entry (readFoldersEntries with make; else empty).
    std::vector<Ptr> items;
  };
  static ListedEntries readFolderEntries(const std::string& path, const Operation& op = nullptr);
  /// Several folders' entries read as readFolderEntries reads each, in the folders'
  /// order: the readings of all of them share the pool's threads at once (a tree of
  /// small folders would otherwise be read one small folder, one thread, at a time).
  /// make, when given, runs on the pool's threads right after each entry's reading and
  /// its answer (an item for the entry, or none) goes into items: the items of a large
  /// tree are made on every core rather than one at a time afterwards. An entry that got
  /// an item keeps only the item (its path and reading are left empty).
  using ItemMaker = std::function<Ptr(const std::string& path, const ODFileEntry& entry)>;
  static std::vector<ListedEntries> readFoldersEntries(const std::vector<std::string>& paths,
                                                       const ItemMaker& make = nullptr);

  Operation reloadOp() const;
  Operation refreshOp() const;
  Operation hasSubfoldersOp() const;

 protected:
  ODFolderItem(std::string path, const Ptr& parent);
  ODFolderItem(std::string path, const Ptr& parent, const ODFileEntry& entry);
  static void installList(List& slot, const std::vector<Ptr>& list, const Ptr& self);
  std::shared_ptr<ODFolderItem> self();
  void applyRefresh(const std::vector<Ptr>& folders, const std::vector<Ptr>& files, const std::vector<Ptr>& goneFolders,
                    const std::vector<Ptr>& goneFiles, const std::vector<std::string>& added,
                    const std::vector<Ptr>& changed);

  /// The default is on and the folder has no icon of its own.
  bool composesPreviewIcon() const;
  /// The visible files whose cached preview's type passes the test, at most limit, by name.
  std::vector<Ptr> filesWithPreviewType(bool (*accept)(std::uint32_t type), std::size_t limit);

  List files_, folders_;
  mutable List previewFiles_;
  Operation reloadOp_, refreshOp_, hasSubfoldersOp_;
  std::atomic<bool> hasSubfolders_{false}, hasSubfoldersIsValid_{false};
  // The pending delayed refreshes (main thread only) and the listener subscription.
  DelayedCallId delayedRefresh_ = 0, delayedRecursiveRefresh_ = 0;
  std::weak_ptr<ODFileSystemObserver> subscription_;
};

/// Whether a volume's mount path names the file system that folders are never listed
/// on ("trendOSDP" in any case).
bool volumeIsIncompatible(const std::string& volumePath);

}  // namespace od
