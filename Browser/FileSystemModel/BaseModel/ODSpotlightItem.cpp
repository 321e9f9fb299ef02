#include "Browser/FileSystemModel/BaseModel/ODSpotlightItem.h"

#include <filesystem>
#include <set>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/Caches/ODSharedCache.h"

namespace od {

namespace {

std::string parentFolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

bool stillThere(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !ec;
}

}  // namespace

ODSpotlightItem::ODSpotlightItem(const Ptr& parent) : ODListFolderItem(getLocalizedString("Items Found"), parent) {}

std::shared_ptr<ODSpotlightItem> ODSpotlightItem::make(const Ptr& parent) {
  std::shared_ptr<ODSpotlightItem> item(new ODSpotlightItem(parent));
  item->setFiles({});
  item->setFolders({});
  return item;
}

ODSpotlightItem::~ODSpotlightItem() {
  for (const auto& [path, id] : pendingRefreshes_) cancelDelayedCall(id);
  // The listener holds its observers weakly: a gone item is no longer heard of.
}

void ODSpotlightItem::setItemsWithPathes(const std::vector<std::string>& paths) {
  ODListFolderItem::setItemsWithPathes(paths);
  updateSubscriptions();
}

void ODSpotlightItem::setResults(const std::vector<Ptr>& results) {
  std::vector<Ptr> files, folders;
  for (const Ptr& item : results) (item->isFolder() ? folders : files).push_back(item);
  setFolders(folders);
  setFiles(files);
  noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
  updateSubscriptions();
}

void ODSpotlightItem::updateSubscriptions() {
  ODFileSystemListener& listener = ODFileSystemListener::sharedListener();
  std::weak_ptr<ODFileSystemObserver> me =
      std::static_pointer_cast<ODFileSystemObserver>(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
  if (subscribed_) listener.removeObserver(me);
  std::set<std::string> folders;
  for (const Ptr& item : childrenOnlyVisible(false)) folders.insert(parentFolderOf(item->resolvedPath()));
  for (const std::string& folder : folders) listener.addObserver(me, folder);
  subscribed_ = !folders.empty();
}

void ODSpotlightItem::folderDidChange(const ODNotificationCenter::Notification& notification) {
  const std::string* path = userInfoValue<std::string>(notification.userInfo, "path");
  if (!path) return;
  const std::string folder = *path;
  if (const auto it = pendingRefreshes_.find(folder); it != pendingRefreshes_.end()) cancelDelayedCall(it->second);
  std::weak_ptr<ODItem> weak = shared_from_this();
  pendingRefreshes_[folder] = performOnMainThreadAfterDelay(kRefreshDelay, [weak, folder] {
    if (const auto self = std::static_pointer_cast<ODSpotlightItem>(weak.lock())) {
      self->pendingRefreshes_.erase(folder);
      self->refreshPath(folder);
    }
  });
}

void refreshListedItemsInFolder(std::vector<ODItem::Ptr>& items, const std::string& folder, ODItem& owner) {
  std::vector<std::string> uncached;
  for (auto it = items.rbegin(); it != items.rend();) {
    const ODItem::Ptr& item = *it;
    if (parentFolderOf(item->resolvedPath()) != folder) {
      ++it;
      continue;
    }
    if (!stillThere(item->resolvedPath())) {
      uncached.push_back(item->path());
      it = decltype(it)(items.erase(std::next(it).base()));
      continue;
    }
    if (item->reloadItemAndNotify(true)) uncached.push_back(item->path());
    ++it;
  }
  if (!uncached.empty()) {
    owner.cacheGroup()->removeObjectsForKeys(uncached);
    owner.iconCacheGroup()->removeObjectsForKeys(uncached);
  }
}

void ODSpotlightItem::refreshPath(const std::string& folder) {
  std::vector<Ptr> results = childrenOnlyVisible(false);
  refreshListedItemsInFolder(results, folder, *this);
  setResults(results);
  if (const auto up = std::dynamic_pointer_cast<ODFolderItem>(parent())) noteFolderDidChange(up);
}

void ODSpotlightItem::reloadContents() {
  std::vector<Ptr> kept;
  for (const Ptr& item : childrenOnlyVisible(false))
    if (stillThere(item->resolvedPath())) kept.push_back(item);
  setResults(kept);
}

}  // namespace od
