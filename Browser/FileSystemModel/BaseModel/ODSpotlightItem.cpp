/*
 * Keeps a list of search hits in step with the disk. New hits arrive as paths or as finished
 * items, and both ways end in updateSubscriptions, which hands the children to the watch helper. A
 * change heard there is held back, then comes round through refreshPath and setResults, which
 * subscribes anew for what is left.
 */
#include "Browser/FileSystemModel/BaseModel/ODSpotlightItem.h"

#include <filesystem>
#include <set>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/Caches/ODSharedCache.h"

namespace od {

namespace {

std::string parentFolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// Looks at the entry itself without following a link, so a link with a missing target still counts
// as there. A failed status read counts as gone.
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

ODSpotlightItem::~ODSpotlightItem() = default;

void ODSpotlightItem::setItemsWithPathes(const std::vector<std::string>& paths) {
  // The base call must come first, since updateSubscriptions reads the children it has just set.
  ODListFolderItem::setItemsWithPathes(paths);
  updateSubscriptions();
}

void ODSpotlightItem::setResults(const std::vector<Ptr>& results) {
  std::vector<Ptr> files, folders;
  for (const Ptr& item : results) (item->isFolder() ? folders : files).push_back(item);
  setFolders(folders);
  setFiles(files);
  // Sent once both lists are in place, so that a listener does not see new folders beside old
  // files.
  noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
  updateSubscriptions();
}

ODListedFoldersWatch::~ODListedFoldersWatch() {
  // The delayed closures hold a bare pointer to this watch, so none may be left to run after it.
  for (const auto& [path, id] : pending_) cancelDelayedCall(id);
  // The listener holds its observers weakly: a gone owner is no longer heard of.
}

void ODListedFoldersWatch::watch(const std::shared_ptr<ODFolderItem>& owner, const std::vector<ODItem::Ptr>& items) {
  ODFileSystemListener& listener = ODFileSystemListener::sharedListener();
  std::weak_ptr<ODFileSystemObserver> me = std::static_pointer_cast<ODFileSystemObserver>(owner);
  // Names only the observer and no folder, so it has to precede the new registrations.
  if (subscribed_) listener.removeObserver(me);
  std::set<std::string> folders;
  // The set merges duplicates: /a/1, /a/2 and /b/3 give the two folders /a and /b.
  for (const ODItem::Ptr& item : items) folders.insert(parentFolderOf(item->resolvedPath()));
  for (const std::string& folder : folders) listener.addObserver(me, folder);
  subscribed_ = !folders.empty();
}

void ODListedFoldersWatch::folderDidChange(const ODNotificationCenter::Notification& notification,
                                           const std::shared_ptr<ODFolderItem>& owner,
                                           std::function<void(const std::string&)> refresh) {
  const std::string* path = userInfoValue<std::string>(notification.userInfo, "path");
  if (!path) return;
  const std::string folder = *path;
  // Each new change restarts the wait: changes at 0, 200 and 400 ms give one refresh at about 900
  // ms.
  if (const auto it = pending_.find(folder); it != pending_.end()) cancelDelayedCall(it->second);
  // The watch lives in its owner: while the owner is there, so is the watch.
  std::weak_ptr<ODItem> weak = owner;
  pending_[folder] = performOnMainThreadAfterDelay(kRefreshDelay, [this, weak, folder, refresh = std::move(refresh)] {
    if (const ODItem::Ptr alive = weak.lock()) {
      // Erased before the refresh, so the map holds only calls still to run.
      pending_.erase(folder);
      refresh(folder);
    }
  });
}

void ODSpotlightItem::updateSubscriptions() {
  watch_.watch(std::static_pointer_cast<ODFolderItem>(shared_from_this()), childrenOnlyVisible(false));
}

void ODSpotlightItem::folderDidChange(const ODNotificationCenter::Notification& notification) {
  ODSpotlightItem* me = this;
  watch_.folderDidChange(notification, std::static_pointer_cast<ODFolderItem>(shared_from_this()),
                         [me](const std::string& folder) { me->refreshPath(folder); });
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
      // Must precede the erase, because item refers into the vector.
      uncached.push_back(item->path());
      // Erasing B from A, B, C returns C's position, whose reverse iterator stands at A, the next
      // to visit.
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
  // Works on a copy of the list; setResults then stores it.
  std::vector<Ptr> results = childrenOnlyVisible(false);
  refreshListedItemsInFolder(results, folder, *this);
  setResults(results);
  if (const auto up = std::dynamic_pointer_cast<ODFolderItem>(parent())) noteFolderDidChange(up);
}

// Unlike refreshPath, this neither reloads the remaining items nor touches the cache groups.
void ODSpotlightItem::reloadContents() {
  std::vector<Ptr> kept;
  for (const Ptr& item : childrenOnlyVisible(false))
    if (stillThere(item->resolvedPath())) kept.push_back(item);
  setResults(kept);
}

}  // namespace od
