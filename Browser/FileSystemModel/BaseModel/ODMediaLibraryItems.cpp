/*
 * Builds the browser's media branch as a tree in which the library lists sources, sources list
 * groups, and groups nest further groups. Reloading the library asks ODShotwellLibrary for its
 * sources and makes new source items with their whole folder tree at once. Picture items come
 * later, when a source or group has its own reloadContents called, from the objects kept in its
 * stored description. Changes are reported through announce, which moves to the main thread when
 * called from another one.
 */
#include "Browser/FileSystemModel/BaseModel/ODMediaLibraryItems.h"

#include <filesystem>
#include <mutex>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODFileSystemListener.h"

namespace od {

namespace {

std::mutex gDatabaseLock;
std::string gDatabasePath;

// Returns a copy made under the lock, so a concurrent setDatabasePathForTesting cannot change the
// string while it is read. The default path is worked out after the lock is released.
std::string databasePath() {
  {
    std::lock_guard guard(gDatabaseLock);
    if (!gDatabasePath.empty()) return gDatabasePath;
  }
  return ODShotwellLibrary::defaultDatabasePath();
}

// Joins without doubling the slash: "/" and "Lib" give "/Lib", "/Lib" and "src" give "/Lib/src".
// Without a parent the name stands alone.
std::string childURL(const ODItem::Ptr& parent, const std::string& name) {
  const std::string base = parent ? parent->url() : std::string();
  return base.empty() || base.back() == '/' ? base + name : base + "/" + name;
}

}  // namespace

// Media objects.

ODMediaObject::ODMediaObject(const std::string& path, const Ptr& parent, const ODFileEntry& entry)
    : ODFileItem(path, parent, entry) {}

// Gives null when the object has no path, or when its path is unreachable or a directory; callers
// skip such objects, so a list may be shorter than its input.
std::shared_ptr<ODMediaObject> ODMediaObject::mediaObjectWithEntry(const ODMediaLibraryObject& object,
                                                                   const Ptr& parent) {
  const std::string& path = object.originalURL.empty() ? object.url : object.originalURL;
  if (path.empty()) return nullptr;
  const ODFileEntry entry = fileEntryAtPath(path);
  if (!entry.reachable || entry.directory) return nullptr;
  std::shared_ptr<ODMediaObject> item(new ODMediaObject(path, parent, entry));
  item->readSnapshot(entry);
  // These fields are set after readSnapshot so that the library's name, flags and date win over
  // what was read from disk. An object without a modification date keeps the file's own.
  std::lock_guard guard(item->lock_);
  item->mediaObject_ = object;
  item->displayName_ = object.name.empty() ? std::filesystem::path(path).filename().string() : object.name;
  item->canBeRemoved_ = false;
  item->visible_ = true;
  if (object.modificationDate) item->fileModificationDate_ = object.modificationDate;
  return item;
}

// Watches the folder holding the file, for an alias that of its target: "/a/b.jpg" watches "/a".
// The old registration is removed first, so repeated calls leave one, on the current folder.
void ODMediaObject::updateSubscriptions() {
  if (!isVisible() || isLogical() || isICA()) return;
  const std::string file = isAlias() ? resolvedPath() : path();
  const std::string folder = std::filesystem::path(file).parent_path().string();
  ODFileSystemListener& listener = ODFileSystemListener::sharedListener();
  std::weak_ptr<ODFileSystemObserver> me =
      std::static_pointer_cast<ODFileSystemObserver>(std::static_pointer_cast<ODFileItem>(shared_from_this()));
  listener.removeObserver(me);
  if (!folder.empty()) listener.addObserver(me, folder);
}

// Sources and groups.

ODMediaFolderItem::ODMediaFolderItem(const std::string& path, const Ptr& parent) : ODFolderItem(path, parent) {
  locked_ = false;
  visible_ = true;
  filePackage_ = false;
  hasCustomIcon_ = true;
  canBeRead_ = true;
  // Only a default: groups and the library turn it off in their own constructors, while sources
  // keep it.
  canBeRemoved_ = true;
  canBeWritten_ = true;
}

// When no object yields an item, returns false and leaves the present files alone, so the caller
// must clear them itself.
bool ODMediaFolderItem::addItemsFromArray(const std::vector<ODMediaLibraryObject>& objects) {
  const Ptr me = self();
  std::vector<Ptr> files;
  files.reserve(objects.size());
  for (const ODMediaLibraryObject& object : objects)
    if (Ptr item = ODMediaObject::mediaObjectWithEntry(object, me)) files.push_back(std::move(item));
  if (files.empty()) return false;
  setFiles(files);
  return true;
}

// Unlike addItemsFromArray, an empty list here does replace the present folders with none.
void ODMediaFolderItem::addFoldersFromArray(const std::vector<std::shared_ptr<const ODMediaLibraryGroup>>& groups) {
  const Ptr me = self();
  std::vector<Ptr> folders;
  folders.reserve(groups.size());
  for (const auto& group : groups)
    if (group)
      if (Ptr item = ODMediaGroup::groupWithEntry(group, me)) folders.push_back(std::move(item));
  setFolders(folders);
}

// The cached entries go first, so that whoever reacts to the announcements cannot pick up the old
// ones.
void ODMediaFolderItem::notifyUpdate() {
  cacheGroup()->removeObjectForKey(path());
  iconCacheGroup()->removeObjectForKey(path());
  if (const auto up = std::dynamic_pointer_cast<ODFolderItem>(parent())) announce(up);
  announce(self());
}

// A null folder skips the change notice, leaving just the reload one if asked for. Off the main
// thread only weak pointers are queued: if this item is gone by then nothing is posted, and if
// only the folder is gone its change notice is dropped.
void ODMediaFolderItem::announce(const std::shared_ptr<ODFolderItem>& folder, bool reloaded) {
  const auto post = [reloaded](ODMediaFolderItem& item, const std::shared_ptr<ODFolderItem>& changed) {
    if (changed) item.noteFolderDidChange(changed);
    if (reloaded) ODNotificationCenter::defaultCenter().postNotificationName(kODItemDidReloadNotification, &item);
  };
  if (isMainThread()) {
    post(*this, folder);
    return;
  }
  std::weak_ptr<ODItem> weakSelf = weak_from_this();
  std::weak_ptr<ODFolderItem> weakFolder = folder;
  performOnMainThread([weakSelf, weakFolder, post] {
    if (const auto me = std::static_pointer_cast<ODMediaFolderItem>(weakSelf.lock())) post(*me, weakFolder.lock());
  });
}

ODMediaGroup::ODMediaGroup(const std::shared_ptr<const ODMediaLibraryGroup>& group, const Ptr& parent)
    : ODMediaFolderItem(childURL(parent, group->identifier), parent), mediaGroup_(group) {
  displayName_ = group->name;
  canBeRemoved_ = false;
}

// Recurses through addFoldersFromArray until a group has no children. This runs after construction
// because the children need a shared pointer to their parent.
std::shared_ptr<ODMediaGroup> ODMediaGroup::groupWithEntry(const std::shared_ptr<const ODMediaLibraryGroup>& group,
                                                           const Ptr& parent) {
  if (!group) return nullptr;
  std::shared_ptr<ODMediaGroup> item(new ODMediaGroup(group, parent));
  item->addFoldersFromArray(group->childGroups);
  return item;
}

void ODMediaGroup::reloadContents() {
  // Lives until the method returns, so the announcement below still happens while the group counts
  // as loading.
  const Loading loading(*this);
  if (!addItemsFromArray(mediaGroup_->mediaObjects)) ODFolderItem::setFiles({});
  announce(self());
}

ODMediaSource::ODMediaSource(const ODMediaLibrarySource& source, const Ptr& parent)
    : ODMediaFolderItem(childURL(parent, source.identifier), parent), mediaSource_(source) {
  // Named by its identifier until its root group is known.
  displayName_ = source.identifier;
}

std::shared_ptr<ODMediaSource> ODMediaSource::sourceWithEntry(const ODMediaLibrarySource& source, const Ptr& parent) {
  std::shared_ptr<ODMediaSource> item(new ODMediaSource(source, parent));
  item->reloadItemAndNotify(false);
  return item;
}

bool ODMediaSource::reloadItemAndNotify(bool notify) {
  const std::shared_ptr<const ODMediaLibraryGroup>& root = mediaSource_.rootMediaGroup;
  if (root) {
    {
      // Held for the name alone and released before the child folders are built.
      std::lock_guard guard(lock_);
      displayName_ = root->name;
    }
    addFoldersFromArray(root->childGroups);
  } else {
    setFolders({});
  }
  notifyUpdate();
  // The folder is null because notifyUpdate has already announced the change.
  if (notify) announce(nullptr, true);
  return true;
}

// Refreshes the files only; the folders come from reloadItemAndNotify. Lists never set become
// empty ones, even for a source without a root group.
void ODMediaSource::reloadContents() {
  const Loading loading(*this);
  const std::shared_ptr<const ODMediaLibraryGroup>& root = mediaSource_.rootMediaGroup;
  if (!files()) ODFolderItem::setFiles({});
  if (!folders()) setFolders({});
  if (root && !addItemsFromArray(root->mediaObjects)) ODFolderItem::setFiles({});
  announce(self());
}

// The entry.

ODMediaLibrary::ODMediaLibrary(const Ptr& parent)
    : ODMediaFolderItem(childURL(parent, getLocalizedString("Media Library")), parent) {
  displayName_ = getLocalizedString("Media Library");
  canBeRemoved_ = false;
}

std::shared_ptr<ODMediaLibrary> ODMediaLibrary::make(const Ptr& parent) {
  return std::shared_ptr<ODMediaLibrary>(new ODMediaLibrary(parent));
}

// An empty path brings back the default database; the next reload uses the new setting.
void ODMediaLibrary::setDatabasePathForTesting(const std::string& path) {
  std::lock_guard guard(gDatabaseLock);
  gDatabasePath = path;
}

void ODMediaLibrary::reloadContents() { reloadItemAndNotify(true); }

// Without sources both lists are emptied, so a database that has become unusable leaves no old
// entries behind.
bool ODMediaLibrary::reloadItemAndNotify(bool notify) {
  const Loading loading(*this);
  if (!addItemsFromArray(ODShotwellLibrary::mediaSources(databasePath()))) {
    setFolders({});
    ODFolderItem::setFiles({});
  }
  announce(self(), notify);
  return true;
}

// Returns false only for an empty source list, since sourceWithEntry always gives an item. Each
// call makes new source items, so pointers to earlier ones no longer refer to what is listed.
bool ODMediaLibrary::addItemsFromArray(const std::vector<ODMediaLibrarySource>& sources) {
  const Ptr me = self();
  std::vector<Ptr> folders;
  for (const ODMediaLibrarySource& source : sources)
    if (Ptr item = ODMediaSource::sourceWithEntry(source, me)) folders.push_back(std::move(item));
  if (folders.empty()) return false;
  setFolders(folders);
  ODFolderItem::setFiles({});
  cacheGroup()->removeObjectForKey(path());
  iconCacheGroup()->removeObjectForKey(path());
  announce(self());
  return true;
}

}  // namespace od
