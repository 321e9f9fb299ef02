// Loading, refreshing and watching a folder item's children.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/RowBands.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODBackgroundQueue.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

using Operation = ODFolderItem::Operation;

constexpr std::chrono::milliseconds kRefreshDelay(500);
/// The weight of one entry's reading for the pool's bands (a few system calls).
constexpr std::size_t kReadingWork = 4096;

// A null operation means work that cannot be cancelled. The synchronous forms pass nullptr, which
// lets them share every helper below with the asynchronous ones.
bool cancelled(const Operation& op) { return op && op->isCanceled(); }

/// The folder's own entries (hidden ones included, nothing below them): their names and
/// their paths under the folder's path; none for a folder that cannot be listed. Stops
/// when cancelled.
struct FolderEntries {
  // The two lists run in parallel: names[i] is the bare name of the entry whose path is paths[i].
  std::vector<std::string> names, paths;
};

// The directory opened and the prefix of the children's paths are separate: with listed "/b" and
// named "/a", an entry "x" is read from "/b" but gets the path "/a/x". A cancelled listing returns
// what it had so far, so a caller with a token must test it before using the result.
FolderEntries listFolderEntries(const std::string& listed, const std::string& named, const Operation& op) {
  FolderEntries entries;
  DIR* d = opendir(listed.c_str());
  if (!d) return entries;
  while (struct dirent* e = readdir(d)) {
    // Leaves the loop rather than the function, so that closedir still runs.
    if (cancelled(op)) break;
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    entries.names.emplace_back(e->d_name);
    entries.paths.push_back(appendPathComponent(named, e->d_name));
  }
  closedir(d);
  return entries;
}

/// The readings of the listing's entries, shared by the pool's threads (system calls only).
std::vector<ODFileEntry> readEntries(const std::vector<std::string>& paths, const ODFolderListing& listing,
                                     const Operation& op) {
  // Sized before the bands start: each thread writes its own indexes, so no lock is needed. After
  // a cancellation the remaining readings stay default-made, and makeChildren tests the token
  // before it uses each one.
  std::vector<ODFileEntry> entries(paths.size());
  forRowBands(paths.size(), kReadingWork, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end && !cancelled(op); ++i) entries[i] = listing.entryAtPath(paths[i]);
  });
  return entries;
}

// A package is a folder on disk but is kept in the list of files, so the recursive walks over the
// folders do not enter it.
bool isFolderChild(const ODItem::Ptr& item) { return item->isFolder() && !item->isPackage(); }

/// The items of the paths (each path one of the listing's entries), sorted into folders
/// and files; an entry that cannot be reached is left out. Stops when cancelled.
void makeChildren(const std::vector<std::string>& paths, const ODFolderListing& listing, const ODItem::Ptr& parent,
                  const Operation& op, std::vector<ODItem::Ptr>* folders, std::vector<ODItem::Ptr>* files) {
  // The readings (system calls only) of a large folder are shared by the pool's threads;
  // the items are made here, in the listing's order.
  const std::vector<ODFileEntry> entries = readEntries(paths, listing, op);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (cancelled(op)) return;
    ODItem::Ptr item = ODItem::itemWithEntry(paths[i], entries[i], parent);
    if (!item) continue;
    (isFolderChild(item) ? *folders : *files).push_back(item);
  }
}

// Equal display names keep their previous relative order. Files are not sorted here at all: they
// stay in the order of the listing, and a refresh appends the new ones at the end.
void sortFolders(std::vector<ODItem::Ptr>& folders) {
  std::stable_sort(folders.begin(), folders.end(),
                   [](const ODItem::Ptr& a, const ODItem::Ptr& b) { return a->displayNameCompare(*b) < 0; });
}

// A text longer than the opening bracket shows that a path is already there and a comma is due:
// "/a" and "/b" give "(/a, /b)", no items give "()".
std::string joinedPaths(const std::vector<ODItem::Ptr>& items) {
  std::string text = "(";
  for (const ODItem::Ptr& item : items) text += (text.size() > 1 ? ", " : "") + item->path();
  return text + ")";
}

// Clears the slot, not the token itself: the background work holds its own shared pointer and
// still reads the cancelled flag after the reset. For a folder's member slots the caller holds
// lock_.
void cancelAndClear(Operation& op) {
  if (op) op->cancel();
  op.reset();
}

}  // namespace

ODFolderItem::ListedEntries ODFolderItem::readFolderEntries(const std::string& path, const Operation& op) {
  ListedEntries listed;
  FolderEntries entries = listFolderEntries(path, path, op);
  // The paths are still needed for the readings here, so they are moved into the result
  // afterwards.
  listed.entries = readEntries(entries.paths, ODFolderListing(path, entries.names), op);
  listed.paths = std::move(entries.paths);
  return listed;
}

std::vector<ODFolderItem::ListedEntries> ODFolderItem::readFoldersEntries(const std::vector<std::string>& paths,
                                                                         const ItemMaker& make) {
  // Both vectors get their full size before any task runs, so tasks can fill their own folder's
  // slot without a lock and nothing is reallocated under them.
  std::vector<ListedEntries> listed(paths.size());
  std::vector<std::unique_ptr<ODFolderListing>> listings(paths.size());
  // The listings first, a folder per task (each lists its names and asks what its
  // entries share); then every entry of every folder, as (folder, entry) pairs, read in
  // one pass of bands.
  constexpr std::size_t kListingWork = std::size_t(1) << 16;
  forRowBands(paths.size(), kListingWork, [&](std::size_t first, std::size_t end) {
    for (std::size_t f = first; f < end; ++f) {
      FolderEntries entries = listFolderEntries(paths[f], paths[f], nullptr);
      // Kept beyond this pass, because the second pass asks this listing for the reading of each
      // entry.
      listings[f] = std::make_unique<ODFolderListing>(paths[f], entries.names);
      listed[f].paths = std::move(entries.paths);
      listed[f].entries.resize(listed[f].paths.size());
      if (make) listed[f].items.resize(listed[f].paths.size());
    }
  });
  // Folders with 2, 0 and 1 entries give the pairs (0,0), (0,1) and (2,0). The bands then divide
  // entries rather than folders, so one large folder is spread over several threads.
  std::vector<std::pair<std::size_t, std::size_t>> all;
  for (std::size_t f = 0; f < paths.size(); ++f)
    for (std::size_t i = 0; i < listed[f].paths.size(); ++i) all.emplace_back(f, i);
  forRowBands(all.size(), kReadingWork, [&](std::size_t first, std::size_t end) {
    for (std::size_t k = first; k < end; ++k) {
      const auto [f, i] = all[k];
      listed[f].entries[i] = listings[f]->entryAtPath(listed[f].paths[i]);
      if (!make) continue;
      // Each pair names a slot of its own, so the result is stored without a lock. The maker
      // itself may run on several threads at once and must allow for that.
      ODItem::Ptr& item = listed[f].items[i] = make(listed[f].paths[i], listed[f].entries[i]);
      // What made the item is not needed again: freed here, on the thread that made it,
      // rather than by the caller, one entry at a time.
      if (item) {
        // Swapping with a temporary gives the string's memory back, whereas clear() may keep the
        // buffer.
        std::string().swap(listed[f].paths[i]);
        listed[f].entries[i] = ODFileEntry();
      }
    }
  });
  return listed;
}

// Works while a shared pointer owns the item, so it must not be called from a constructor or
// destructor.
std::shared_ptr<ODFolderItem> ODFolderItem::self() {
  return std::static_pointer_cast<ODFolderItem>(shared_from_this());
}

// Returns a copy taken under the lock, so the caller's token stays valid even if another thread
// clears the slot straight afterwards.
ODFolderItem::Operation ODFolderItem::reloadOp() const {
  std::lock_guard guard(lock_);
  return reloadOp_;
}

ODFolderItem::Operation ODFolderItem::refreshOp() const {
  std::lock_guard guard(lock_);
  return refreshOp_;
}

ODFolderItem::Operation ODFolderItem::hasSubfoldersOp() const {
  std::lock_guard guard(lock_);
  return hasSubfoldersOp_;
}

// One missing list is enough to need a load. An empty folder that was loaded has empty lists, not
// missing ones, and is not read again.
bool ODFolderItem::reloadRequired() const {
  std::lock_guard guard(lock_);
  return !files_ || !folders_;
}

void ODFolderItem::reloadContentsIfNeeded() {
  if (reloadRequired()) reloadContents();
}

void ODFolderItem::reloadContentsAsyncIfNeeded() {
  if (reloadRequired()) reloadContentsAsync();
}

// The token stays in its slot from the start of an asynchronous load until the main thread has
// installed the result, or until a synchronous load or detaching cancels it.
bool ODFolderItem::isReloadInProgress() const { return reloadOp() != nullptr; }

// For a remote folder this merely starts the asynchronous load and returns before the entries are
// there. Otherwise the calling thread lists the directory and makes a new item for each entry it
// can reach.
void ODFolderItem::reloadContents() {
  if (isRemoteFolder()) {
    reloadContentsAsync();
    return;
  }
  {
    // Running work is cancelled before the disk is read, so an older listing cannot replace this
    // newer one later. The lock is released for the reading itself and taken again to install.
    std::lock_guard guard(lock_);
    cancelAndClear(refreshOp_);
    cancelAndClear(reloadOp_);
  }
  std::vector<Ptr> folders, files;
  const auto me = self();
  const std::string named = url();
  const FolderEntries entries = listFolderEntries(resolvedPath(), named, nullptr);
  makeChildren(entries.paths, ODFolderListing(named, entries.names), me, nullptr, &folders, &files);
  sortFolders(folders);
  std::lock_guard guard(lock_);
  installList(folders_, folders, me);
  installList(files_, files, me);
  previewFiles_.reset();
}

void ODFolderItem::reloadContentsAsync() {
  Operation op;
  {
    std::lock_guard guard(lock_);
    // A second request during a load is dropped, as the running one will deliver the lists. The
    // synchronous load, in contrast, cancels the running one and takes over.
    if (reloadOp_) return;
    cancelAndClear(refreshOp_);
    reloadOp_ = op = std::make_shared<ODFolderItemUpdateOperation>();
    // Empty while it loads.
    installList(folders_, {}, shared_from_this());
    installList(files_, {}, shared_from_this());
    previewFiles_.reset();
  }
  std::weak_ptr<ODFolderItem> weak = self();
  // The paths are read now and copied into the task, which therefore needs the folder itself no
  // earlier than on the main thread. The weak pointer lets the folder be released while the
  // listing runs.
  const std::string listed = resolvedPath(), named = url();
  const bool incompatible = isIncompatibleFileSystem();
  dispatchBackground(ODBackgroundPriority::normal, [weak, op, listed, named, incompatible] {
    std::vector<Ptr> folders, files;
    // On an incompatible file system nothing is listed, but the rest still runs: two empty lists
    // are installed, the token is cleared and the notification is posted.
    if (!incompatible) {
      const FolderEntries entries = listFolderEntries(listed, named, op);
      if (op->isCanceled()) return;
      // The items are made without a parent, as the task does not hold the folder; installList
      // receives it on the main thread.
      makeChildren(entries.paths, ODFolderListing(named, entries.names), nullptr, op, &folders, &files);
    }
    if (op->isCanceled()) return;
    sortFolders(folders);
    if (op->isCanceled()) return;
    performOnMainThread([weak, op, folders = std::move(folders), files = std::move(files)] {
      std::shared_ptr<ODFolderItem> folder = weak.lock();
      if (!folder || op->isCanceled()) return;
      {
        std::lock_guard guard(folder->lock_);
        // Tested again under the lock: another thread may have cancelled the load since the check
        // above. Cancelling also clears or replaces the slot, so the comparison then fails and the
        // stale lists are dropped.
        if (folder->reloadOp_ != op) return;
        installList(folder->folders_, folders, folder);
        installList(folder->files_, files, folder);
        folder->reloadOp_.reset();
      }
      // Posted after the lock is released and the token cleared, so an observer finds the new
      // lists and this load finished.
      folder->postRootNotificationName(kODFolderContentIsReady, {{kODFolderItemKey, Ptr(folder)}});
    });
  });
}

// Without a token the listing runs on the calling thread. On the main thread the changes are
// applied before this returns; on another thread they are queued for the main thread and may come
// later.
void ODFolderItem::refresh() {
  {
    std::lock_guard guard(lock_);
    cancelAndClear(refreshOp_);
  }
  refreshInternal(nullptr);
}

void ODFolderItem::refreshAsync() {
  Operation op;
  {
    std::lock_guard guard(lock_);
    // A folder never loaded has nothing to compare with; its first load will read the current
    // state anyway.
    if (!files_ || !folders_) return;
    refreshOp_ = op = std::make_shared<ODFolderItemUpdateOperation>();
  }
  std::weak_ptr<ODFolderItem> weak = self();
  dispatchBackground(ODBackgroundPriority::low, [weak, op] {
    if (std::shared_ptr<ODFolderItem> folder = weak.lock()) folder->refreshInternal(op);
  });
}

void ODFolderItem::recursiveRefresh() {
  // The list is taken before the refresh, so the walk covers the subfolders known until now; those
  // the refresh discovers were just read. The recursion ends at folders never loaded, which have
  // no list.
  const List folders = this->folders();
  refresh();
  if (folders)
    for (const Ptr& child : *folders) child->recursiveRefresh();
}

void ODFolderItem::recursiveRefreshAsync() {
  const List folders = this->folders();
  refreshAsync();
  if (folders)
    for (const Ptr& child : *folders)
      if (auto folder = std::dynamic_pointer_cast<ODFolderItem>(child)) folder->recursiveRefreshAsync();
}

// Old children are put into maps by path, and each entry met on disk is taken out again. Paths
// without a child are added, and children left in the maps are gone: with children a and b, and b
// and c on disk, c is added, a is gone and b keeps its item.
void ODFolderItem::refreshInternal(const Operation& op) {
  const List oldFiles = files(), oldFolders = folders();
  if (!oldFiles || !oldFolders) return;
  std::map<std::string, Ptr> fileMap, folderMap;
  for (const Ptr& c : *oldFiles) fileMap[c->path()] = c;
  for (const Ptr& c : *oldFolders) folderMap[c->path()] = c;
  std::vector<Ptr> files = *oldFiles, folders = *oldFolders, changed;
  std::vector<std::string> added;
  const std::string named = url();
  const FolderEntries entries = listFolderEntries(resolvedPath(), named, op);
  for (const std::string& path : entries.paths) {
    if (cancelled(op)) return;
    // A path in neither map also ends up searching the folder map, finds nothing there and counts
    // as added.
    auto& map = fileMap.count(path) ? fileMap : folderMap;
    auto found = map.find(path);
    if (found == map.end()) {
      added.push_back(path);
      continue;
    }
    const Ptr child = found->second;
    map.erase(found);
    // The reload runs just for a child that differs from the disk. When the child is unchanged, or
    // its reload answers false, the visibility is still compared below.
    if (!child->isEqualToFileSystemItem(path) && child->reloadItem()) {
      changed.push_back(child);
    } else if (const bool visible = isFileVisibleAtURL(path); visible != child->isVisible()) {
      // The same file under other lists of extensions to show or hide.
      child->setVisible(visible);
      changed.push_back(child);
    }
  }
  if (cancelled(op)) return;
  const auto me = self();
  for (const std::string& path : added) logBrowserDebugMessage("New file system item: %s", path.c_str());
  // Items are made for the added paths alone, though the listing is given all names. They are
  // appended to the copied lists, which is why the folders are sorted again below.
  if (!added.empty()) makeChildren(added, ODFolderListing(named, entries.names), me, op, &folders, &files);
  if (cancelled(op)) return;
  std::vector<Ptr> goneFiles, goneFolders;
  for (const auto& [path, child] : fileMap) goneFiles.push_back(child);
  for (const auto& [path, child] : folderMap) goneFolders.push_back(child);
  std::erase_if(files, [&](const Ptr& c) { return std::find(goneFiles.begin(), goneFiles.end(), c) != goneFiles.end(); });
  std::erase_if(folders,
                [&](const Ptr& c) { return std::find(goneFolders.begin(), goneFolders.end(), c) != goneFolders.end(); });
  sortFolders(folders);
  if (cancelled(op)) return;
  // The lists change on the main thread in either case. A refresh without a token that is already
  // there applies at once, so its caller sees the result; all others are queued and test the token
  // again when their turn comes.
  if (!op && isMainThread()) {
    applyRefresh(folders, files, goneFolders, goneFiles, added, changed);
    return;
  }
  std::weak_ptr<ODFolderItem> weak = me;
  performOnMainThread([weak, op, folders, files, goneFolders, goneFiles, added, changed] {
    std::shared_ptr<ODFolderItem> folder = weak.lock();
    if (folder && !cancelled(op)) folder->applyRefresh(folders, files, goneFolders, goneFiles, added, changed);
  });
}

// Runs on the main thread. The order matters: the lists are installed first, then the outdated
// cache entries are dropped, and the notifications go out last, so that observers asking for
// children or previews do not get the old ones.
void ODFolderItem::applyRefresh(const std::vector<Ptr>& folders, const std::vector<Ptr>& files,
                                const std::vector<Ptr>& goneFolders, const std::vector<Ptr>& goneFiles,
                                const std::vector<std::string>& added, const std::vector<Ptr>& changed) {
  const auto me = self();
  {
    std::lock_guard guard(lock_);
    // Detaching a folder that is gone also cancels its own loading, refreshing and subfolder scan.
    for (const Ptr& c : goneFiles) c->itemWillBeDetached();
    for (const Ptr& c : goneFolders) c->itemWillBeDetached();
    installList(folders_, folders, me);
    installList(files_, files, me);
    previewFiles_.reset();
  }
  std::vector<std::string> gonePaths;
  for (const Ptr& c : goneFolders) gonePaths.push_back(c->path());
  for (const Ptr& c : goneFiles) gonePaths.push_back(c->path());
  cacheGroup()->removeObjectsForKeys(gonePaths);
  // The removal above covers the direct children; what was cached below a vanished folder is
  // dropped here, level by level.
  for (const Ptr& c : goneFolders)
    if (auto folder = std::dynamic_pointer_cast<ODFolderItem>(c)) folder->uncacheChildren();
  logBrowserDebugMessage("REMOVED FOLDERS: %s", joinedPaths(goneFolders).c_str());
  logBrowserDebugMessage("REMOVED FILES: %s", joinedPaths(goneFiles).c_str());
  std::string addedText = "(";
  for (const std::string& p : added) addedText += (addedText.size() > 1 ? ", " : "") + p;
  logBrowserDebugMessage("ADDED: %s)", addedText.c_str());
  // A file written again under its old date (and file number, when written in place)
  // would still match its thumbnail kept on disk: the changed ones are dropped there too.
  if (!changed.empty() && UserDefaults::standardUserDefaults().boolForKey("ODBrowserCacheOnDisk"))
    if (ODDatabaseManager* database = ODDatabaseManager::sharedManager()) {
      std::vector<std::string> changedPaths;
      for (const Ptr& c : changed)
        if (c->isFile()) changedPaths.push_back(c->path());
      if (!changedPaths.empty()) database->uncachePaths(changedPaths);
    }
  for (const Ptr& c : changed) {
    cacheGroup()->removeObjectForKey(c->path());
    iconCacheGroup()->removeObjectForKey(c->path());
    logBrowserDebugMessage(c->isFile() ? "Changes in file: %s" : "Changes in folder: %s", c->path().c_str());
    // The sender is the changed child, not this folder, so an observer can register for a single
    // item.
    ODNotificationCenter::defaultCenter().postNotificationName(kODItemDidReloadNotification, c.get());
  }
  noteFolderDidChange(me);
  noteFolderDidChange(std::dynamic_pointer_cast<ODFolderItem>(parent()));
}

void ODFolderItem::folderDidChange(const ODNotificationCenter::Notification& notification) {
  const bool* scan = userInfoValue<bool>(notification.userInfo, kODFileSystemListenerMustScanSubdirectoriesKey);
  std::weak_ptr<ODFolderItem> weak = self();
  // Each notice restarts the wait: notices at 0, 200 and 400 ms lead to one refresh at 900 ms. A
  // notice that asks for subdirectories also replaces a waiting plain refresh, which the recursive
  // one includes. A later plain notice leaves a waiting recursive refresh in place.
  if (delayedRefresh_) cancelDelayedCall(delayedRefresh_);
  delayedRefresh_ = 0;
  if (scan && *scan) {
    if (delayedRecursiveRefresh_) cancelDelayedCall(delayedRecursiveRefresh_);
    delayedRecursiveRefresh_ = performOnMainThreadAfterDelay(kRefreshDelay, [weak] {
      if (auto folder = weak.lock()) {
        // The call has fired, so its id is forgotten before the work starts and the next notice
        // does not try to cancel it.
        folder->delayedRecursiveRefresh_ = 0;
        folder->recursiveRefreshAsync();
      }
    });
    return;
  }
  delayedRefresh_ = performOnMainThreadAfterDelay(kRefreshDelay, [weak] {
    if (auto folder = weak.lock()) {
      folder->delayedRefresh_ = 0;
      folder->refreshAsync();
    }
  });
}

void ODFolderItem::updateSubscriptions() {
  if (!isVisible() || isPackage() || isLogical() || isICA()) return;
  ODFileSystemListener& listener = ODFileSystemListener::sharedListener();
  std::weak_ptr<ODFileSystemObserver> me = std::static_pointer_cast<ODFileSystemObserver>(self());
  // Removed before it is added, so repeated calls leave one registration, under the current
  // resolved path.
  listener.removeObserver(me);
  listener.addObserver(me, resolvedPath());
  subscription_ = me;
}

// Goes down through the folders already loaded and skips missing lists, so clearing the cache
// never starts a load.
void ODFolderItem::uncacheChildren() {
  std::vector<std::string> paths;
  if (const List files = this->files())
    for (const Ptr& c : *files) paths.push_back(c->path());
  if (const List folders = this->folders())
    for (const Ptr& c : *folders) {
      if (auto folder = std::dynamic_pointer_cast<ODFolderItem>(c)) folder->uncacheChildren();
      paths.push_back(c->path());
    }
  cacheGroup()->removeObjectsForKeys(paths);
}

void ODFolderItem::cleanAllCaches() {
  std::vector<std::string> paths;
  for (const List& list : {folders(), files()})
    if (list)
      for (const Ptr& c : *list) paths.push_back(c->path());
  if (UserDefaults::standardUserDefaults().boolForKey("ODBrowserCacheOnDisk"))
    if (ODDatabaseManager* database = ODDatabaseManager::sharedManager()) database->uncachePaths(paths);
  cacheGroup()->removeObjectsForKeys(paths);
}

void ODFolderItem::itemWillBeDetached() {
  {
    std::lock_guard guard(lock_);
    // Work already queued for the main thread finds its token cancelled and installs nothing.
    cancelAndClear(reloadOp_);
    cancelAndClear(refreshOp_);
    cancelAndClear(hasSubfoldersOp_);
  }
  ODItem::itemWillBeDetached();
}

bool ODFolderItem::reloadItemAndNotify(bool notify) {
  // The base step is told not to notify, because the children are still the old ones at that
  // point. The notification is posted at the end, after the refresh; when the base step fails,
  // nothing else happens.
  if (!ODItem::reloadItemAndNotify(false)) return false;
  recursiveRefresh();
  noteFolderDidChange(self());
  noteFolderDidChange(std::dynamic_pointer_cast<ODFolderItem>(parent()));
  if (notify) ODNotificationCenter::defaultCenter().postNotificationName(kODItemDidReloadNotification, this);
  return true;
}

long ODFolderItem::fastChildrenCountOnlyVisible(bool onlyVisible) {
  // For a remote folder this may just start the load, so the count can be that of the lists still
  // empty.
  reloadContentsIfNeeded();
  return numberOfChildrenOnlyVisible(onlyVisible);
}

ODItem::Ptr ODFolderItem::childWithPath(const std::string& targetPath, const std::string& name, bool onlyVisible) {
  reloadContentsIfNeeded();
  auto listed = [&](bool visibleOnly) -> Ptr {
    for (const Ptr& child : childrenOnlyVisible(visibleOnly)) {
      const std::string path = child->path();
      // Both tests must hold: for the target "/x/a/b" and the name "a", the child "/x/a" matches.
      // A child path longer than the target never does.
      if (lastPathComponent(path) == name && targetPath.compare(0, path.size(), path) == 0) return child;
    }
    return nullptr;
  };
  if (Ptr child = listed(onlyVisible)) return child;
  // An entry made since the folder was listed (a folder just made in a panel, its notice
  // still on its way) is listed again once, when it is there on disk. A listed entry that
  // is only hidden is no such entry.
  if (name.empty() || isRemoteFolder() || (onlyVisible && (name[0] == '.' || listed(false)))) return nullptr;
  // The root needs its own case to avoid a double slash: "/" and "tmp" give "/tmp". lstat does not
  // follow links, so a link whose target is missing still counts as present.
  const std::string folder = resolvedPath();
  struct stat st;
  if (lstat((folder == "/" ? "/" + name : folder + "/" + name).c_str(), &st) != 0) return nullptr;
  // A full load replaces all children by new items, so it is done after the disk has confirmed
  // that the entry exists.
  reloadContents();
  return listed(onlyVisible);
}

bool ODFolderItem::hasFoldersOnlyVisible(bool onlyVisible) {
  if (const List folders = this->folders()) {
    if (!onlyVisible) return !folders->empty();
    return std::any_of(folders->begin(), folders->end(), [](const Ptr& f) { return f->isVisible(); });
  }
  if (isRemoteFolder()) return false;
  if (hasSubfoldersIsValid_) return hasSubfolders_;
  Operation op;
  {
    std::lock_guard guard(lock_);
    // While a scan or a load is running the answer is a provisional false, and no second scan is
    // started.
    if (hasSubfoldersOp_ || reloadOp_) return false;
    hasSubfoldersOp_ = op = std::make_shared<ODFolderItemUpdateOperation>();
  }
  std::weak_ptr<ODFolderItem> weak = self();
  const std::string listed = resolvedPath();
  dispatchBackground(ODBackgroundPriority::low, [weak, op, listed, onlyVisible] {
    bool found = false;
    if (DIR* d = opendir(listed.c_str())) {
      while (struct dirent* e = readdir(d)) {
        if (op->isCanceled()) break;
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        // The scan makes no items, so hidden means a leading dot here, as in ".git"; a loaded
        // folder asks each child's isVisible instead.
        if (onlyVisible && e->d_name[0] == '.') continue;
        struct stat st;
        const std::string path = appendPathComponent(listed, e->d_name);
        if (lstat(path.c_str(), &st) != 0) continue;  // unreadable: skipped
        // With lstat a link to a directory does not count as a subfolder. The first directory
        // found settles the answer and ends the scan.
        if (S_ISDIR(st.st_mode)) {
          found = true;
          break;
        }
      }
      closedir(d);
    }
    // A cancelled scan may have stopped before it reached a directory, so its false is not stored
    // as an answer.
    if (op->isCanceled()) return;
    std::shared_ptr<ODFolderItem> folder = weak.lock();
    if (!folder) return;
    // The answer is stored before the flag that declares it valid, so a thread that sees the flag
    // also sees the answer.
    folder->hasSubfolders_ = found;
    folder->hasSubfoldersIsValid_ = true;
    {
      std::lock_guard guard(folder->lock_);
      if (folder->hasSubfoldersOp_ == op) folder->hasSubfoldersOp_.reset();
    }
    performOnMainThread([weak] {
      if (auto f = weak.lock()) f->postRootNotificationName(kODFolderHasSubfoldersNotification, {{kODFolderItemKey, Ptr(f)}});
    });
  });
  return false;
}

}  // namespace od
