// A logical folder of a browser whose contents are handed to it as a list of paths (the
// results of a file search, the flat view of a folder tree) instead of being read from a
// directory. It lives under the root item, so its changes reach the views of the tree,
// but the root does not list it: the folder tree never shows it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"

namespace od {

class ODListFolderItem : public ODFolderItem {
 public:
  /// A folder with that title under the parent (the root item), empty at first.
  static std::shared_ptr<ODListFolderItem> make(const std::string& title, const Ptr& parent);

  bool isLogical() const override { return true; }
  std::string iconPath() const override { return std::string(); }
  std::string representedURL() const override { return std::string(); }
  // Nothing on disk to read or to watch.
  void reloadContents() override;
  void reloadContentsAsync() override { reloadContents(); }
  void refresh() override {}
  void recursiveRefresh() override {}
  void updateSubscriptions() override {}
  void folderDidChange(const ODNotificationCenter::Notification&) override {}

  /// The contents become items for the paths that can be reached, in their order (at
  /// most kMaximumItems); the views showing the folder follow. Main thread.
  virtual void setItemsWithPathes(const std::vector<std::string>& paths);
  static constexpr std::size_t kMaximumItems = 100000;

 protected:
  ODListFolderItem(const std::string& title, const Ptr& parent);
};

}  // namespace od
