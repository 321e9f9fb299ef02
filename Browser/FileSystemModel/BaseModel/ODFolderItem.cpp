/*
 * Keeps a folder's children in two lists, one of files and one of folders, and answers questions
 * about them with or without the invisible ones. Readers take a shared pointer to a list under the
 * lock and walk it after the lock is released, so a list that someone else holds must not be
 * changed; writers put a new vector in its place. Most replacements go through installList, which
 * also tells dropped children and sets the parent of the new ones, while addFiles and removeFiles
 * build their lists themselves.
 */
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"

namespace od {
namespace {

std::vector<ODItem::Ptr> visibleOf(const ODFolderItem::List& list, bool onlyVisible) {
  std::vector<ODItem::Ptr> out;
  if (!list) return out;
  for (const ODItem::Ptr& child : *list)
    if (!onlyVisible || child->isVisible()) out.push_back(child);
  return out;
}

// The index counts only the children that pass the filter. With A visible, B hidden and C visible,
// index 1 gives C when onlyVisible is set and B otherwise; an index past the end gives null.
ODItem::Ptr visibleAt(const ODFolderItem::List& list, long index, bool onlyVisible) {
  if (!list || index < 0) return nullptr;
  for (const ODItem::Ptr& child : *list) {
    if (onlyVisible && !child->isVisible()) continue;
    if (index-- == 0) return child;
  }
  return nullptr;
}

bool listHolds(const ODFolderItem::List& list, const ODItem::Ptr& item) {
  return list && std::find(list->begin(), list->end(), item) != list->end();
}

}  // namespace

ODFolderItem::ODFolderItem(std::string path, const Ptr& parent) : ODItem(std::move(path), parent) {
  visible_ = isFileVisibleAtURL(url_);
  // An invisible folder is never a package.
  if (visible_) filePackage_ = isFilePackageAtPath(od::resolvedPath(url_));
}

ODFolderItem::ODFolderItem(std::string path, const Ptr& parent, const ODFileEntry& entry)
    : ODItem(std::move(path), parent) {
  // Taken from the folder reading that found the entry, which saves asking the file manager again.
  visible_ = entry.visible;
  if (visible_) filePackage_ = isFilePackageAtPath(od::resolvedPath(url_));
}

// Items have to be owned by a shared_ptr from the start, since the methods that set children call
// shared_from_this, which throws without one.
std::shared_ptr<ODFolderItem> ODFolderItem::make(const std::string& path, const Ptr& parent) {
  return std::shared_ptr<ODFolderItem>(new ODFolderItem(path, parent));
}

std::shared_ptr<ODFolderItem> ODFolderItem::make(const std::string& path, const Ptr& parent, const ODFileEntry& entry) {
  return std::shared_ptr<ODFolderItem>(new ODFolderItem(path, parent, entry));
}

ODFolderItem::~ODFolderItem() {
  logBrowserDebugMessage("Deallocating FolderItem: file://%s", url_.c_str());
  // Neither pointer ordered before the other means that subscription_ is still the empty weak
  // pointer it began as. Asking expired() would not do: during destruction a pointer to this item
  // has expired too, and the subscription would be left behind.
  if (!subscription_.owner_before(std::weak_ptr<ODFileSystemObserver>()) &&
      !std::weak_ptr<ODFileSystemObserver>().owner_before(subscription_)) {
    // Never subscribed.
  } else {
    ODFileSystemListener::sharedListener().removeObserver(subscription_);
  }
  // A call still waiting would otherwise run after the folder is gone; 0 means that none is
  // waiting.
  if (delayedRefresh_) cancelDelayedCall(delayedRefresh_);
  if (delayedRecursiveRefresh_) cancelDelayedCall(delayedRecursiveRefresh_);
  // Children may be held elsewhere and live longer than the folder, so they must not go on naming
  // it as their parent.
  for (const List& list : {files_, folders_})
    if (list)
      for (const Ptr& child : *list) child->setParent(nullptr);
}

// The pointer returned keeps this state of the list alive, and while it is held addFiles has to
// copy instead of growing the list in place.
ODFolderItem::List ODFolderItem::files() const {
  std::lock_guard guard(lock_);
  return files_;
}

ODFolderItem::List ODFolderItem::folders() const {
  std::lock_guard guard(lock_);
  return folders_;
}

// The caller holds lock_. Children missing from the new list are told before the swap, and those
// in it get this folder as parent.
void ODFolderItem::installList(List& slot, const std::vector<Ptr>& list, const Ptr& self) {
  // Compares the item pointers in order. The same children in another order count as a new list,
  // but then none is detached.
  if (slot && *slot == list) return;
  if (slot)
    for (const Ptr& old : *slot)
      if (std::find(list.begin(), list.end(), old) == list.end()) old->itemWillBeDetached();
  slot = std::make_shared<std::vector<Ptr>>(list);
  for (const Ptr& child : *slot) child->setParent(self);
}

void ODFolderItem::setFiles(const std::vector<Ptr>& files) {
  std::lock_guard guard(lock_);
  installList(files_, files, shared_from_this());
}

void ODFolderItem::setFolders(const std::vector<Ptr>& folders) {
  std::lock_guard guard(lock_);
  installList(folders_, folders, shared_from_this());
}

// Appends without looking for items already listed, so the caller must not pass any twice.
void ODFolderItem::addFiles(const std::vector<Ptr>& files) {
  std::lock_guard guard(lock_);
  const Ptr self = shared_from_this();
  for (const Ptr& f : files) f->setParent(self);
  // A list nobody else holds (copies are only taken under the lock) grows in place: a
  // list filled in batches is not copied whole for every batch. Every list is made as
  // a mutable vector, so that changing it here is sound.
  if (files_ && files_.use_count() == 1) {
    auto& all = const_cast<std::vector<Ptr>&>(*files_);
    all.insert(all.end(), files.begin(), files.end());
    return;
  }
  // Someone still reads the old list, so it stays as it is: with 3 files there and 2 added, a new
  // vector of 5 takes its place.
  auto all = std::make_shared<std::vector<Ptr>>();
  all->reserve((files_ ? files_->size() : 0) + files.size());
  if (files_) all->insert(all->end(), files_->begin(), files_->end());
  all->insert(all->end(), files.begin(), files.end());
  files_ = std::move(all);
}

// Only takes the entries out of the list: unlike removeItems, it neither tells the items nor
// changes their parent.
void ODFolderItem::removeFiles(const std::vector<Ptr>& files) {
  std::lock_guard guard(lock_);
  if (!files_) return;
  // One look-up per child: a flat view removes thousands of files from a long list.
  const std::unordered_set<const ODItem*> gone = [&files] {
    std::unordered_set<const ODItem*> set;
    for (const Ptr& f : files) set.insert(f.get());
    return set;
  }();
  std::vector<Ptr> kept;
  kept.reserve(files_->size());
  for (const Ptr& f : *files_)
    if (!gone.count(f.get())) kept.push_back(f);
  files_ = std::make_shared<std::vector<Ptr>>(std::move(kept));
}

std::vector<ODItem::Ptr> ODFolderItem::filesOnlyVisible(bool onlyVisible) const { return visibleOf(files(), onlyVisible); }

std::vector<ODItem::Ptr> ODFolderItem::foldersOnlyVisible(bool onlyVisible) const {
  return visibleOf(folders(), onlyVisible);
}

// Folders come before files; childAtIndex counts in the same order and must be changed together
// with this.
std::vector<ODItem::Ptr> ODFolderItem::childrenOnlyVisible(bool onlyVisible) const {
  std::vector<Ptr> all = foldersOnlyVisible(onlyVisible);
  const std::vector<Ptr> f = filesOnlyVisible(onlyVisible);
  all.insert(all.end(), f.begin(), f.end());
  return all;
}

long ODFolderItem::numberOfFilesOnlyVisible(bool onlyVisible) const { return long(filesOnlyVisible(onlyVisible).size()); }

long ODFolderItem::numberOfFoldersOnlyVisible(bool onlyVisible) const {
  return long(foldersOnlyVisible(onlyVisible).size());
}

long ODFolderItem::numberOfChildrenOnlyVisible(bool onlyVisible) const {
  return numberOfFilesOnlyVisible(onlyVisible) + numberOfFoldersOnlyVisible(onlyVisible);
}

ODItem::Ptr ODFolderItem::fileAtIndex(long index, bool onlyVisible) const { return visibleAt(files(), index, onlyVisible); }

ODItem::Ptr ODFolderItem::folderAtIndex(long index, bool onlyVisible) const {
  return visibleAt(folders(), index, onlyVisible);
}

ODItem::Ptr ODFolderItem::childAtIndex(long index, bool onlyVisible) const {
  if (index < 0) return nullptr;
  const long folderCount = numberOfFoldersOnlyVisible(onlyVisible);
  // With 2 folders counted, index 1 is the second folder and index 3 becomes file 1.
  return index < folderCount ? folderAtIndex(index, onlyVisible) : fileAtIndex(index - folderCount, onlyVisible);
}

// Looks at the direct children first and then searches down through the folder list, hidden
// folders included. Items are compared by pointer, so another item of the same path is not found.
bool ODFolderItem::hasItem(const Ptr& item) const {
  const List f = files(), d = folders();
  if (listHolds(f, item) || listHolds(d, item)) return true;
  if (d)
    for (const Ptr& folder : *d)
      if (folder->hasItem(item)) return true;
  return false;
}

bool ODFolderItem::addItemsWithPathes(const std::vector<std::string>& paths) {
  std::vector<Ptr> f = filesOnlyVisible(false), d = foldersOnlyVisible(false);
  bool made = false;
  for (const std::string& path : paths) {
    Ptr item = itemWithPath(path, shared_from_this());
    if (!item) continue;
    // A package is a folder on disk but is listed among the files. Paths that give no item are
    // skipped, and the result is true when at least one was made.
    made = true;
    (item->isFolder() && !item->isPackage() ? d : f).push_back(item);
  }
  if (!made) return false;
  std::lock_guard guard(lock_);
  installList(folders_, d, shared_from_this());
  installList(files_, f, shared_from_this());
  return true;
}

bool ODFolderItem::removeItems(const std::vector<Ptr>& items) {
  if (items.empty()) return false;
  // Direct children hear this a second time from installList below, so itemWillBeDetached has to
  // bear being called twice.
  for (const Ptr& item : items) item->itemWillBeDetached();
  std::vector<Ptr> f, d;
  for (const Ptr& c : filesOnlyVisible(false))
    if (std::find(items.begin(), items.end(), c) == items.end()) f.push_back(c);
  for (const Ptr& c : foldersOnlyVisible(false))
    if (std::find(items.begin(), items.end(), c) == items.end()) d.push_back(c);
  // Taken only now, because the lists above are read through files() and folders(), which lock for
  // themselves.
  std::lock_guard guard(lock_);
  installList(folders_, d, shared_from_this());
  installList(files_, f, shared_from_this());
  return true;
}

void ODFolderItem::removeAllItems() {
  std::lock_guard guard(lock_);
  installList(folders_, {}, shared_from_this());
  installList(files_, {}, shared_from_this());
}

bool volumeIsIncompatible(const std::string& volumePath) {
  std::string volume = volumePath;
  // tolower is undefined for negative values, which a plain char can have for bytes above 127,
  // hence the cast. Lowering a copy makes the search ignore case.
  for (char& c : volume) c = char(std::tolower(static_cast<unsigned char>(c)));
  return volume.find("trendosdp") != std::string::npos;
}

bool ODFolderItem::isIncompatibleFileSystem() const { return volumeIsIncompatible(urlForVolume()); }

bool ODFolderItem::isRemoteFolder() const { return isIncompatibleFileSystem() || isNetworkFileSystemAtPath(url()); }

}  // namespace od
