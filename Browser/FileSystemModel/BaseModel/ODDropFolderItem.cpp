/*
 * Keeps the drop area's ordered list in entries_ and copies it into the base folder's file list,
 * from which the views read. Additions, removals and insertions edit entries_ and end in
 * noteChanged, which installs the list, renews the watched folders and posts the notice. Changes
 * on disk take another path: folderDidChange sets a timer, and refreshEntries then checks each
 * entry, repairs the list and posts. Code that edits entries_ must call installEntries before it
 * posts, or observers would read the old children.
 */
#include "Browser/FileSystemModel/BaseModel/ODDropFolderItem.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"

namespace od {

namespace {

bool entryExists(const std::string& path) {
  std::error_code ec;
  // The link itself is examined, so a link whose target is gone still exists. The empty path is
  // turned down because referencePath gives one for a file it cannot find.
  return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool entryIsFolder(const std::string& path) {
  std::error_code ec;
  // Unlike entryExists this follows links, so a link to a folder counts as a folder.
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

ODDropFolderItem::ODDropFolderItem(const Ptr& parent) : ODListFolderItem(getLocalizedString("Drop Area"), parent) {}

std::shared_ptr<ODDropFolderItem> ODDropFolderItem::make(const Ptr& parent) {
  std::shared_ptr<ODDropFolderItem> folder(new ODDropFolderItem(parent));
  folder->setFiles({});
  folder->setFolders({});
  return folder;
}

ODDropFolderItem::~ODDropFolderItem() {
  if (pendingRefresh_) cancelDelayedCall(pendingRefresh_);
}

std::size_t ODDropFolderItem::indexOfItem(const Ptr& item) const {
  const auto it = std::find(entries_.begin(), entries_.end(), item);
  return it == entries_.end() ? kNotFound : std::size_t(it - entries_.begin());
}

ODItem::Ptr ODDropFolderItem::entryWithPath(const std::string& path) const {
  for (const Ptr& entry : entries_)
    if (entry->url() == path) return entry;
  return nullptr;
}

void ODDropFolderItem::installEntries() {
  // The entries are the folder's files, in their order (folders dropped in stay files of
  // the list too: the drop area shows what was dropped, folders included).
  setFolders({});
  setFiles(entries_);
}

// The list is installed before the notice goes out, so that an observer reading the children on it
// finds the new ones.
void ODDropFolderItem::noteChanged(bool alsoParent) {
  installEntries();
  updateSubscriptions();
  auto me = std::static_pointer_cast<ODFolderItem>(shared_from_this());
  noteFolderDidChange(me);
  if (alsoParent) noteFolderDidChange(std::dynamic_pointer_cast<ODFolderItem>(parent()));
}

void ODDropFolderItem::addItems(const std::vector<Ptr>& items) {
  for (const Ptr& item : items)
    if (item) entries_.push_back(item);
  noteChanged(false);
}

// Entries are matched by identity, not by path. A list that isn't empty returns true and posts the
// notice even when none of its items was listed.
bool ODDropFolderItem::removeItems(const std::vector<Ptr>& items) {
  if (items.empty()) return false;
  for (const Ptr& item : items) std::erase(entries_, item);
  noteChanged(false);
  return true;
}

bool ODDropFolderItem::insertItemsWithPathes(const std::vector<std::string>& paths, std::size_t index) {
  // The place for the next path, clamped so that an index past the end appends. It moves on as
  // entries land, which keeps the paths in the order given.
  std::size_t a = std::min(index, entries_.size());
  bool changed = false;
  const Ptr me = shared_from_this();
  for (const std::string& path : paths) {
    if (entries_.size() >= kMaximumItems) break;
    if (const Ptr existing = entryWithPath(path)) {
      const std::size_t j = indexOfItem(existing);
      // Taking an entry from before a shifts the rest left by one, so a already points behind the
      // moved entry and stays. With "abc", paths c and a and index 1, c moves first and gives
      // "acb" with a at 2; then a moves from 0 and gives "cab".
      if (j < a) {
        entries_.insert(entries_.begin() + std::ptrdiff_t(a), existing);
        entries_.erase(entries_.begin() + std::ptrdiff_t(j));
        changed = true;
      } else if (j > a) {
        entries_.insert(entries_.begin() + std::ptrdiff_t(a), existing);
        // The insertion in front pushed the old occurrence from j to j + 1.
        entries_.erase(entries_.begin() + std::ptrdiff_t(j + 1));
        ++a;
        changed = true;
      }
      // j == a: left where it is; a new path after it goes in front of it.
      continue;
    }
    Ptr item = ODItem::itemWithPath(path, me);
    if (!item) continue;
    entries_.insert(entries_.begin() + std::ptrdiff_t(a), std::move(item));
    ++a;
    changed = true;
  }
  if (changed) noteChanged(true);
  return changed;
}

bool ODDropFolderItem::insertItemsNewOnlyWithPathes(const std::vector<std::string>& paths, std::size_t index) {
  std::size_t a = std::min(index, entries_.size());
  bool changed = false;
  const Ptr me = shared_from_this();
  for (const std::string& path : paths) {
    if (entries_.size() >= kMaximumItems) break;
    // Entries inserted earlier in this call are found too, so a path given twice is listed once.
    // With "bcda" and the paths a and e at index 0, a stays where it is and the result is "ebcda".
    if (entryWithPath(path)) continue;
    Ptr item = ODItem::itemWithPath(path, me);
    if (!item) continue;
    entries_.insert(entries_.begin() + std::ptrdiff_t(a), std::move(item));
    ++a;
    changed = true;
  }
  if (changed) noteChanged(true);
  return changed;
}

void ODDropFolderItem::updateSubscriptions() {
  ODFileSystemListener& listener = ODFileSystemListener::sharedListener();
  std::weak_ptr<ODFileSystemObserver> me =
      std::static_pointer_cast<ODFileSystemObserver>(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
  // The old subscriptions go first, so that folders which no longer hold an entry are not watched
  // further.
  if (subscribed_) listener.removeObserver(me);
  // A set, so that a folder holding many entries is watched once.
  std::set<std::string> folders;
  for (const Ptr& entry : entries_) {
    const std::string folder = std::filesystem::path(entry->url()).parent_path().string();
    if (!folder.empty()) folders.insert(folder);
  }
  for (const std::string& folder : folders) listener.addObserver(me, folder);
  subscribed_ = !folders.empty();
  subscription_ = me;
}

void ODDropFolderItem::folderDidChange(const ODNotificationCenter::Notification&) {
  // A burst of events collapses into one refresh half a second after the last.
  if (pendingRefresh_) cancelDelayedCall(pendingRefresh_);
  // The weak reference keeps a waiting refresh from holding the folder alive. Events at 0, 100 and
  // 200 ms lead to a single refresh at 700 ms.
  std::weak_ptr<ODItem> weak = weak_from_this();
  pendingRefresh_ = performOnMainThreadAfterDelay(std::chrono::milliseconds(kRefreshDelayMilliseconds), [weak] {
    if (auto folder = std::static_pointer_cast<ODDropFolderItem>(weak.lock())) {
      // Cleared before the refresh, so that a later event doesn't cancel a call that has already
      // run.
      folder->pendingRefresh_ = 0;
      folder->refreshEntries();
    }
  });
}

void ODDropFolderItem::refreshEntries() {
  // The loop walks a copy because entries_ loses and replaces elements on the way.
  const std::vector<Ptr> snapshot = entries_;
  const Ptr me = shared_from_this();
  std::vector<std::string> uncached;
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    const Ptr& entry = snapshot[i];
    const std::string path = entry->url();
    auto file = std::dynamic_pointer_cast<ODFileItem>(entry);
    // Where the entry's original file is now, found by its identity on disk: the same path if
    // untouched, another one if renamed, empty if not found. An entry that is no file item stands
    // for its own path.
    const std::string reference = file ? file->referencePath() : path;
    const auto replace = [&] {
      // Looked up again by identity, since earlier removals may have shifted the entry away from
      // i.
      const std::size_t at = indexOfItem(entry);
      if (at == kNotFound) return;
      Ptr fresh = ODItem::itemWithPath(path, me);
      if (fresh) entries_[at] = std::move(fresh);
      else entries_.erase(entries_.begin() + std::ptrdiff_t(at));
    };
    // This comes first because referencePath also finds files in the Trash: such an entry would
    // otherwise count as moved and go to replace().
    if (file && file->isInTrash()) {
      std::erase(entries_, entry);
      uncached.push_back(path);
    } else if (path == reference && entryExists(path)) {
      if (entry->reloadItemAndNotify(true)) uncached.push_back(path);
    } else if (entryExists(reference) || (entryExists(path) && !entryIsFolder(path))) {
      // Moved away and found again, or replaced by a new file at the same path: an entry
      // made afresh from the path it is listed under, at the same place.
      replace();
    } else if (!entryExists(path)) {
      std::erase(entries_, entry);
      uncached.push_back(path);
    }
    // A path that now names a folder keeps its entry.
  }
  // Both caches are keyed by path, so a later file of the same path would otherwise be shown with
  // the old picture.
  if (!uncached.empty()) {
    if (auto cache = cacheGroup()) cache->removeObjectsForKeys(uncached);
    if (auto icons = iconCacheGroup()) icons->removeObjectsForKeys(uncached);
  }
  // Installed once after the loop, and the notices follow even when no entry changed.
  installEntries();
  auto folder = std::static_pointer_cast<ODFolderItem>(me);
  noteFolderDidChange(folder);
  noteFolderDidChange(std::dynamic_pointer_cast<ODFolderItem>(parent()));
}

}  // namespace od
