// The invisible top of a browser's item tree: a folder whose folders are the places the
// folder tree lists first, and no files. It names the preview cache group of every item
// of its tree.
//
// Volume mode (the default "ODBrowserAutomaticVolumesDiscovery" on): the mounted volumes
// as a file manager lists them, then the home folder; the workspace's mount, unmount and
// wake notifications bring the list in line. Path mode: the stored paths, then the home
// folder; the parents of the stored paths are watched through the shared file-system
// listener, so that a root folder made or deleted is heard.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"

namespace od {

class ODSpotlightItem;
class ODVersionsFolderItem;
class ODFlatFolderItem;

class WorkspaceWakeWatcher;

/// The user's home folder ($HOME, else the password entry's); empty without one.
std::string userHomeFolder();

/// Watches the mount table while some root is in volume mode: every two seconds it reads
/// /proc/self/mountinfo and, when mount points came or went, posts the workspace's mount
/// and unmount notifications on the main queue. Meanwhile it listens for the computer's
/// wake from sleep, which it posts on the main queue as the workspace's wake notification.
class ODVolumeWatcher {
 public:
  using MountTableReader = std::string (*)();
  static ODVolumeWatcher& shared();
  void addUser();
  void removeUser();
  /// One look at the mount table (the timer's work).
  void check();
  /// Replaces the reader of the mount table (null: /proc/self/mountinfo).
  static void setMountTableReader(MountTableReader reader);

 private:
  void schedule();
  std::unique_ptr<WorkspaceWakeWatcher> wake_;
  int users_ = 0;
  DelayedCallId next_ = 0;
  std::vector<std::string> mountPoints_;
  bool known_ = false;
};

class ODRootFolderItem : public ODFolderItem {
 public:
  /// Named after the computer, in the mode the defaults choose.
  static std::shared_ptr<ODRootFolderItem> make();
  /// One process-wide root with a user count: the first call makes it, each later call
  /// hands out the same root; a release lets it go once no user is left.
  static std::shared_ptr<ODRootFolderItem> copySharedRootFolderItem();
  static void releaseSharedRootFolderItem();
  ~ODRootFolderItem() override;

  bool isLogical() const override { return true; }
  std::string iconPath() const override { return std::string(); }
  std::string representedURL() const override { return std::string(); }

  std::string cacheId() const;
  void setCacheId(const std::string& cacheId);
  std::shared_ptr<ODSharedCache> cacheGroup() override;

  /// The root paths: in path mode the stored paths that are folders now and lie outside
  /// the home folder, in their order; in volume mode the shown volumes; then the home
  /// folder.
  std::vector<std::string> pathes() const;
  /// The stored paths as they were given.
  std::vector<std::string> rootItemsPathArray() const;
  bool usePathes() const;

  /// Folder items for the paths: each a visible, non-package folder.
  std::vector<Ptr> folderItemsWithPathes(const std::vector<std::string>& paths);
  /// The folders of the root paths become the entries, the files none.
  void reloadContents() override;
  void reloadContentsAsync() override { reloadContents(); }
  void refresh() override {}

  void setRootItemsByVolumesList();
  bool setRootItemsByPath(const std::vector<std::string>& paths);
  bool addRootItemsByPath(const std::vector<std::string>& paths);

  void registerForFileSystemNotifications();
  void unregisterForFileSystemNotifications();
  /// Watches the parent folder of each stored path.
  void updateSubscriptions() override;
  void folderDidChange(const ODNotificationCenter::Notification& notification) override;
  /// Brings the entries in line with the root paths: new ones added after the others,
  /// gone ones removed, one change noted for both.
  void fileSystemChanged();
  /// "Items Found", the results of the last search: made on first use and kept.
  std::shared_ptr<ODSpotlightItem> spotlightItem();
  /// "Versions View" and "Flat View", the folders the browser's headers fill: each made
  /// on first use and kept.
  std::shared_ptr<ODVersionsFolderItem> versionsFolderItem();
  std::shared_ptr<ODFlatFolderItem> flatFolderItem();
  /// "Devices", the folder of the connected cameras: made once on first use by the maker
  /// the cameras' library installs, and listed after the root paths; none without a maker.
  std::shared_ptr<ODFolderItem> icaControllerItem();
  static void setDevicesFolderMaker(std::function<std::shared_ptr<ODFolderItem>(const Ptr& root)> maker);
  /// A photo service's folder of the account, made once on first use by the maker the
  /// service installs under its name, and listed after "Devices" (in the order the
  /// makers were installed); none without a maker.
  static void setServiceFolderMaker(const std::string& service,
                                    std::function<std::shared_ptr<ODFolderItem>(const Ptr& root)> maker);
  std::shared_ptr<ODFolderItem> serviceFolderItem(const std::string& service);
  std::shared_ptr<ODFolderItem> googlePhotosFolderItem() { return serviceFolderItem("GooglePhotos"); }
  /// The libraries listed last: "Media Library" (while "ODBrowserShowMediaLibrary" is
  /// on), then the Aperture and iPhoto libraries that exist (while their keys
  /// "ODBrowserShowApertureLibrary" and "ODBrowserShowIPhotoLibrary" are on).
  std::vector<std::shared_ptr<ODFolderItem>> libraryItems();

 private:
  ODRootFolderItem();
  std::shared_ptr<ODRootFolderItem> rootSelf();

  std::string cacheId_ = "ODImagePreviewCacheGroup";
  std::vector<std::string> pathes_;
  bool usePathes_ = false;
  std::vector<ODNotificationCenter::Token> workspaceTokens_;
  std::weak_ptr<ODFileSystemObserver> rootSubscription_;
  std::shared_ptr<ODSpotlightItem> spotlightItem_;
  std::shared_ptr<ODVersionsFolderItem> versionsFolderItem_;
  std::shared_ptr<ODFlatFolderItem> flatFolderItem_;
  std::shared_ptr<ODFolderItem> devicesItem_;
  std::map<std::string, std::shared_ptr<ODFolderItem>> serviceItems_;
  std::shared_ptr<ODFolderItem> mediaLibraryItem_, apertureItem_, iPhotoItem_;
  bool rootSubscribed_ = false;
};

}  // namespace od
