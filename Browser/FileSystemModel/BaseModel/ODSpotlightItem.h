// "Items Found": the logical folder of the browser that holds the results of the last
// search (the keyword search among them). The results lie in many real folders: the item
// watches each of them and, half a second after the last change in one, drops the
// results of that folder that no longer exist (with their cached previews and icons)
// and reloads the others.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"

namespace od {

/// Brings the listed items that lie directly in the folder in line with it: the gone
/// ones leave the list, the changed ones are reloaded; the previews and icons of both
/// leave the owner's cache groups.
void refreshListedItemsInFolder(std::vector<ODItem::Ptr>& items, const std::string& folder, ODItem& owner);

/// Watches the real folders that hold a logical folder's items, and has a folder looked
/// at again half a second after the last change heard in it (once per burst).
class ODListedFoldersWatch {
 public:
  ODListedFoldersWatch() = default;
  ODListedFoldersWatch(const ODListedFoldersWatch&) = delete;
  ODListedFoldersWatch& operator=(const ODListedFoldersWatch&) = delete;
  /// Cancels the looks still to come.
  ~ODListedFoldersWatch();
  /// The owner watches each folder that holds one of the items (each once), and only those.
  void watch(const std::shared_ptr<ODFolderItem>& owner, const std::vector<ODItem::Ptr>& items);
  /// A change heard by the owner: refresh(folder) on the main thread once the folder has
  /// been quiet for the delay, while the owner lives.
  void folderDidChange(const ODNotificationCenter::Notification& notification,
                       const std::shared_ptr<ODFolderItem>& owner, std::function<void(const std::string&)> refresh);

  static constexpr std::chrono::milliseconds kRefreshDelay{500};

 private:
  std::map<std::string, DelayedCallId> pending_;
  bool subscribed_ = false;
};

class ODSpotlightItem : public ODListFolderItem {
 public:
  /// The item under the parent (the root item), empty at first.
  static std::shared_ptr<ODSpotlightItem> make(const Ptr& parent);
  ~ODSpotlightItem() override;

  void setItemsWithPathes(const std::vector<std::string>& paths) override;
  /// Watches the folders that hold the results (each once).
  void updateSubscriptions() override;
  /// A watched folder changed: its results are looked at again, once per burst.
  void folderDidChange(const ODNotificationCenter::Notification& notification) override;
  /// Updates the results that lie directly in the folder.
  void refreshPath(const std::string& folder);
  /// Drops every result whose file is gone.
  void reloadContents() override;
  void clearAll() { setItemsWithPathes({}); }

  /// The delay that merges a burst of changes in one folder.
  static constexpr std::chrono::milliseconds kRefreshDelay = ODListedFoldersWatch::kRefreshDelay;

 private:
  explicit ODSpotlightItem(const Ptr& parent);
  void setResults(const std::vector<Ptr>& results);

  ODListedFoldersWatch watch_;
};

}  // namespace od
