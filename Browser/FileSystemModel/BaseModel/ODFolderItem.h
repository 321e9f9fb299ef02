// The item of a directory: its two child lists (folders, and files with packages), the
// setters that adopt and release children, and the counts, indexes and lookups every
// view asks, filtered by visibility with folders first.
#pragma once

#include <memory>
#include <vector>

#include "Browser/FileSystemModel/BaseModel/ODItem.h"

namespace od {

class ODFolderItem : public ODItem {
 public:
  using List = std::shared_ptr<const std::vector<Ptr>>;

  /// Stores the path, visibility and display name; a visible folder may be a package.
  static std::shared_ptr<ODFolderItem> make(const std::string& path, const Ptr& parent);
  ~ODFolderItem() override;

  bool isFolder() const override { return true; }
  std::string representedURL() const override { return url(); }

  /// None while the folder has never been loaded.
  List files() const;
  List folders() const;
  /// Installs a new list: children no longer listed are detached, the new ones adopted.
  void setFiles(const std::vector<Ptr>& files);
  void setFolders(const std::vector<Ptr>& folders);
  void addFiles(const std::vector<Ptr>& files);
  void removeFiles(const std::vector<Ptr>& files);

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

 protected:
  ODFolderItem(std::string path, const Ptr& parent);
  static void installList(List& slot, const std::vector<Ptr>& list, const Ptr& self);

  List files_, folders_;
};

}  // namespace od
