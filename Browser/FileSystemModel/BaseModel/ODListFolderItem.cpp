#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"

#include <atomic>
#include <map>

namespace od {

namespace {

/// A name no path on disk has, one per folder made, so that two list folders never share
/// their items' keys.
std::string listFolderURL(const std::string& title) {
  static std::atomic<unsigned long> made{0};
  return "ordalith-list:" + std::to_string(++made) + ":" + title;
}

}  // namespace

ODListFolderItem::ODListFolderItem(const std::string& title, const Ptr& parent) : ODFolderItem(listFolderURL(title), parent) {
  displayName_ = title;
  visible_ = true;
  canBeRead_ = true;
}

std::shared_ptr<ODListFolderItem> ODListFolderItem::make(const std::string& title, const Ptr& parent) {
  std::shared_ptr<ODListFolderItem> folder(new ODListFolderItem(title, parent));
  folder->setFiles({});
  folder->setFolders({});
  return folder;
}

void ODListFolderItem::reloadContents() {
  if (!reloadRequired()) return;
  setFiles({});
  setFolders({});
}

void ODListFolderItem::setItemsWithPathes(const std::vector<std::string>& paths) {
  const Ptr me = shared_from_this();
  // Items already listed keep their identity (and their previews) when listed again.
  std::map<std::string, Ptr> kept;
  for (const Ptr& item : childrenOnlyVisible(false)) kept.emplace(item->url(), item);
  std::vector<Ptr> files, folders;
  for (const std::string& path : paths) {
    if (files.size() + folders.size() >= kMaximumItems) break;
    Ptr item;
    if (const auto it = kept.find(path); it != kept.end()) {
      item = it->second;
      kept.erase(it);
    } else {
      item = ODItem::itemWithPath(path, me);
    }
    if (!item) continue;
    (item->isFolder() ? folders : files).push_back(std::move(item));
  }
  setFolders(folders);
  setFiles(files);
  noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(me));
}

}  // namespace od
