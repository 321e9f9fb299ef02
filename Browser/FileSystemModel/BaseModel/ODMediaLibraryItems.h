// "Media Library", the root entry of the folder tree that shows the system's media
// library (ODShotwellLibrary): a folder per media source, the source's groups as
// folders below it and each group's media objects as file items. The library's lists
// are read again on every reload and replace what was shown: a second report of the
// same sources or objects never lists them twice.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend/Utils/Files/PresetFiles.h"
#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODShotwellLibrary.h"

namespace od {

/// A file of the media library: the object's original file, else its file; never
/// removable, locked when the file is immutable.
class ODMediaObject : public ODFileItem {
 public:
  /// None when the object names no file or its file cannot be reached.
  static std::shared_ptr<ODMediaObject> mediaObjectWithEntry(const ODMediaLibraryObject& object, const Ptr& parent);
  const ODMediaLibraryObject& mediaObject() const { return mediaObject_; }
  /// Watches the folder of the file (of its target for an alias).
  void updateSubscriptions() override;

 private:
  ODMediaObject(const std::string& path, const Ptr& parent, const ODFileEntry& entry);
  ODMediaLibraryObject mediaObject_;
};

/// What the source and group items share: logical folders whose contents are the
/// library's, made only from its objects.
class ODMediaFolderItem : public ODFolderItem {
 public:
  bool isLogical() const override { return true; }
  bool isFolder() const override { return true; }
  std::string representedURL() const override { return std::string(); }
  std::string iconPath() const override { return std::string(); }
  void refresh() override {}
  void recursiveRefresh() override {}
  void updateSubscriptions() override {}
  void folderDidChange(const ODNotificationCenter::Notification&) override {}
  void reloadContentsAsync() override { reloadContents(); }
  /// The tree's cell: it spins while the item's contents are read from the library.
  ODBrowserOutlineViewProgressCell* treeViewDataCell() override { return &progressCell_; }

  /// The file items of the objects replace the listed ones; true when any was made
  /// (otherwise the list stays).
  bool addItemsFromArray(const std::vector<ODMediaLibraryObject>& objects);
  /// Group items for the groups replace the listed folders.
  void addFoldersFromArray(const std::vector<std::shared_ptr<const ODMediaLibraryGroup>>& groups);
  /// Drops the item's cached preview and icon and notes the change for the parent and
  /// the item.
  void notifyUpdate();
  /// Notes the folder's change (and, when reloaded, the item's reload) on the main
  /// thread: the browser's tree and views follow these notices there, and a preview
  /// worker that counts a folder's children reads the library on its own thread.
  void announce(const std::shared_ptr<ODFolderItem>& folder, bool reloaded = false);

 protected:
  ODMediaFolderItem(const std::string& path, const Ptr& parent);
  /// Shows progress in the item's tree cell while it lives (one reload).
  class Loading {
   public:
    explicit Loading(ODMediaFolderItem& item) : cell_(item.progressCell_) { cell_.setDisplaysProgress(true); }
    ~Loading() { cell_.setDisplaysProgress(false); }
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;

   private:
    ODBrowserOutlineViewProgressCell& cell_;
  };

 private:
  ODBrowserOutlineViewProgressCell progressCell_;
};

class ODMediaGroup : public ODMediaFolderItem {
 public:
  static std::shared_ptr<ODMediaGroup> groupWithEntry(const std::shared_ptr<const ODMediaLibraryGroup>& group,
                                                      const Ptr& parent);
  const std::shared_ptr<const ODMediaLibraryGroup>& mediaGroup() const { return mediaGroup_; }
  /// The group's media objects become its files.
  void reloadContents() override;

 private:
  ODMediaGroup(const std::shared_ptr<const ODMediaLibraryGroup>& group, const Ptr& parent);
  std::shared_ptr<const ODMediaLibraryGroup> mediaGroup_;
};

class ODMediaSource : public ODMediaFolderItem {
 public:
  static std::shared_ptr<ODMediaSource> sourceWithEntry(const ODMediaLibrarySource& source, const Ptr& parent);
  const ODMediaLibrarySource& mediaSource() const { return mediaSource_; }
  /// The root group's name, its child groups as folders and its objects as files.
  bool reloadItemAndNotify(bool notify) override;
  void reloadContents() override;
  void itemWillBeDetached() override {}

 private:
  ODMediaSource(const ODMediaLibrarySource& source, const Ptr& parent);
  ODMediaLibrarySource mediaSource_;
};

class ODMediaLibrary : public ODMediaFolderItem {
 public:
  /// The entry under the parent (the root), empty until it is loaded.
  static std::shared_ptr<ODMediaLibrary> make(const Ptr& parent);
  /// The library's database; the user's Shotwell library unless a test names another.
  static void setDatabasePathForTesting(const std::string& path);

  /// The library's sources, read again: source items replace the listed ones.
  void reloadContents() override;
  bool reloadItemAndNotify(bool notify) override;
  /// Source items for the sources replace the listed ones; true when any was made.
  bool addItemsFromArray(const std::vector<ODMediaLibrarySource>& sources);
  /// The library's icon: the resources' "camera.icns", and its picture (read on first
  /// use and kept; null when it cannot be read).
  std::string iconPath() const override { return resourcesFilePath(kODCameraIconFile); }
  CGImageRef finderIcon() const { return resourceIcon(kODCameraIconFile); }

 private:
  explicit ODMediaLibrary(const Ptr& parent);
};

}  // namespace od
