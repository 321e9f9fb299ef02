#include "Browser/Controllers/ODFlatViewController.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <unordered_set>

#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODSharedCache.h"

namespace od {

namespace fs = std::filesystem;

namespace {

std::string parentFolderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

/// A folder entered rather than shown as one file (a package); links are files.
bool isPlainFolder(const fs::directory_entry& entry, const std::string& path) {
  std::error_code ec;
  return entry.is_directory(ec) && !entry.is_symlink(ec) && !isFilePackageAtPath(path);
}

bool isLinkToFolder(const std::string& path) {
  struct stat target {};
  return ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
}

/// A folder the browser hides (while it hides such folders): its files would be listed
/// in the flat view though the browser never shows them in their folder.
bool isHiddenFolder(const std::string& path, bool hideHidden) {
  return hideHidden && !isFileVisibleAtPathWithNoFilter(path);
}

/// Walks the tree below the folder, each folder's entries read as a folder load reads
/// them: folder(path) for every plain folder entered, file(item) for every other entry
/// (a package is one file and is not entered), in listing order; hidden folders are not
/// entered while the browser hides them. Stops once file answers false. Up to 64 folders
/// are taken at a time from the stack of those still to walk and their entries are read
/// together on the pool, which also makes their items (a tree of small folders read one
/// folder at a time would keep one thread busy, and so would making 100,000 items here);
/// the first subfolder met is walked next. The top is read alone, so that its files show
/// at once, then 64 folders, and the rounds double up to 512 folders: each round ends
/// with the pool waiting for its slowest folder, and a large tree is read in fewer of
/// them. No item is made once limit items were made, nor once goOn (when given) answers
/// false: a stop is then seen within the round being read, which makes no more items.
void walkTree(const std::string& top, const ODItem::Ptr& parent, std::size_t limit,
              const std::function<void(const std::string&)>& folder, const std::function<bool(ODItem::Ptr)>& file,
              const std::function<bool()>& goOn = nullptr) {
  constexpr std::size_t kFirstFoldersPerRound = 64, kFoldersPerRound = 512;
  const bool hideHidden = ODItem::checkItemsVisibility();
  std::atomic<std::size_t> made{0};
  const ODFolderItem::ItemMaker make = [&parent, &made, &goOn, limit](const std::string& path,
                                                                        const ODFileEntry& entry) -> ODItem::Ptr {
    if (!entry.reachable) return nullptr;  // gone since it was listed
    if (goOn && !goOn()) return nullptr;
    // The entry is a folder itself (its status was read without following a link).
    if (entry.directory && !isPackageFolderPath(path)) return nullptr;
    // A link to a folder is not followed, and it is no file of the tree either.
    if (entry.alias && isLinkToFolder(path)) return nullptr;
    if (made.fetch_add(1, std::memory_order_relaxed) >= limit) return nullptr;
    return ODItem::itemWithEntry(path, entry, parent);
  };
  std::vector<std::string> pending{top};
  std::size_t round = 1;  // the top alone first, so that its files show at once
  while (!pending.empty()) {
    if (goOn && !goOn()) return;
    std::vector<std::string> group;
    while (!pending.empty() && group.size() < round) {
      group.push_back(std::move(pending.back()));
      pending.pop_back();
    }
    round = round == 1 ? kFirstFoldersPerRound : std::min(round * 2, kFoldersPerRound);
    std::vector<ODFolderItem::ListedEntries> read = ODFolderItem::readFoldersEntries(group, make);
    std::vector<std::string> below;
    for (ODFolderItem::ListedEntries& entries : read) {
      for (std::size_t i = 0; i < entries.paths.size(); ++i) {
        // Items stop being made once goOn answers false: the walk ends at that entry.
        if (goOn && !goOn()) return;
        if (entries.items[i]) {
          if (!file(std::move(entries.items[i]))) return;
          continue;
        }
        // Without an item a reachable folder is a plain one (a package has its item).
        const ODFileEntry& entry = entries.entries[i];
        if (!entry.reachable || !entry.directory) continue;
        const std::string& path = entries.paths[i];
        // The listing read what the hidden test asks (the name, the invisible flag).
        if (hideHidden && !entry.visibleWithNoFilter) continue;
        folder(path);
        below.push_back(path);
      }
    }
    pending.insert(pending.end(), below.rbegin(), below.rend());
  }
}

}  // namespace

ODFlatViewController::ODFlatViewController(std::shared_ptr<ODFlatFolderItem> folder) : folder_(std::move(folder)) {}

std::shared_ptr<ODFlatViewController> ODFlatViewController::make(const std::shared_ptr<ODFlatFolderItem>& folder) {
  if (!folder) return nullptr;
  return std::shared_ptr<ODFlatViewController>(new ODFlatViewController(folder));
}

ODFlatViewController::~ODFlatViewController() {
  if (fillThread_.joinable()) {
    // A fill holds the controller while it runs: when it let go of the last reference,
    // this runs on its own thread, which cannot wait for itself.
    if (fillThread_.get_id() == std::this_thread::get_id())
      fillThread_.detach();
    else
      fillThread_.join();
  }
  // The listener names its observers by weak pointers, which still name this one now.
  if (subscribed_) ODFileSystemListener::sharedListener().removeObserver(subscription_);
}

std::string ODFlatViewController::sourcePath() const {
  std::lock_guard guard(lock_);
  return sourcePath_;
}

void ODFlatViewController::setSourcePath(const std::string& path) {
  std::lock_guard guard(lock_);
  sourcePath_ = path;
}

bool ODFlatViewController::isSearching() const {
  std::lock_guard guard(lock_);
  return searching_;
}

void ODFlatViewController::setSearching(bool searching) {
  {
    std::lock_guard guard(lock_);
    if (searching_ == searching) return;
    searching_ = searching;
    searchingNow_.store(searching, std::memory_order_release);
  }
  // Outside the lock: the progress goes to the main thread.
  updateProgressIndicator();
}

void ODFlatViewController::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  updateProgressIndicator();
}

std::vector<std::string> ODFlatViewController::subscribedPaths() const {
  std::lock_guard guard(lock_);
  return subscribedPaths_;
}

void ODFlatViewController::setSubscribedPaths(const std::optional<std::vector<std::string>>& paths) {
  ODFileSystemListener& listener = ODFileSystemListener::sharedListener();
  std::vector<std::string> subscribe, before;
  bool wasSubscribed;
  {
    std::lock_guard guard(lock_);
    wasSubscribed = subscribed_;
    before = std::move(subscribedPaths_);
    subscribedPaths_ = paths.value_or(std::vector<std::string>());
    subscribe = subscribedPaths_;
    subscribed_ = !subscribe.empty();
    if (subscribed_ && subscription_.expired())
      subscription_ = std::static_pointer_cast<ODFileSystemObserver>(shared_from_this());
  }
  // The listener is called with the lock released.
  if (subscribe.empty()) {
    if (wasSubscribed) listener.removeObserver(subscription_);
    return;
  }
  // Only the folders that change are unwatched or watched: a refresh that adds one
  // folder to a tree of thousands neither drops nor asks again for every other watch
  // (and misses no change of theirs in between).
  const std::unordered_set<std::string> kept(subscribe.begin(), subscribe.end());
  if (wasSubscribed)
    for (const std::string& path : before)
      if (!kept.count(path)) listener.removeObserverForPath(subscription_, path);
  const std::unordered_set<std::string> watched(before.begin(), before.end());
  for (const std::string& path : subscribe)
    if (!wasSubscribed || !watched.count(path)) listener.addObserver(subscription_, path);
}

void ODFlatViewController::clonePropertiesFromController(const ODFlatViewController& other) {
  setSourcePath(other.sourcePath());
  setSubscribedPaths(other.subscribedPaths());
  setVisible(other.isVisible());
  folder_->setFolders(other.folder_->foldersOnlyVisible(false));
  folder_->setFiles(other.folder_->filesOnlyVisible(false));
}

bool ODFlatViewController::shouldFlush(std::size_t shown, std::size_t waiting) {
  return (shown <= 99 && waiting > 10) || (shown <= 999 && waiting > 100) || (shown <= 9999 && waiting > 500) ||
         waiting > 10000 || (waiting > 5000 && shown < 50000);
}

void ODFlatViewController::updateWithFiles(const std::vector<ODItem::Ptr>& items) { folder_->addFiles(items); }

bool ODFlatViewController::updateWithFilesIfNeeded(const std::vector<ODItem::Ptr>& waiting) {
  // The list's own size: counting through the visibility filter copies the list.
  const ODFolderItem::List shown = folder_->files();
  if (!shouldFlush(shown ? shown->size() : 0, waiting.size())) return false;
  updateWithFiles(waiting);
  return true;
}

void ODFlatViewController::noteChange() {
  if (changeHandler_) changeHandler_();
}

void ODFlatViewController::updateProgressIndicator() {
  const bool searching = isSearching();
  folder_->setUpdatingInProgress(searching);
  // A worker never waits for the main thread: the header follows when the main queue runs.
  if (isMainThread()) {
    noteChange();
    return;
  }
  std::weak_ptr<ODFlatViewController> weak = weak_from_this();
  performOnMainThread([weak] {
    if (const auto me = weak.lock()) me->noteChange();
  });
}

void ODFlatViewController::startSearch() {
  const std::uint64_t generation = ++generation_;
  setSearching(false);
  // The fill before sees at its next entry that it is no longer the latest.
  if (fillThread_.joinable()) fillThread_.join();
  clearFolder();
  // A thread of its own: a fill of a large tree takes long, and the browser's background
  // queue has folder listings to do meanwhile.
  std::weak_ptr<ODFlatViewController> weak = weak_from_this();
  fillThread_ = std::thread([weak, generation] {
    if (const auto me = weak.lock()) me->fill(generation);
  });
}

void ODFlatViewController::clearFolder() {
  ODFolderItem::List before = folder_->files();
  folder_->setFiles({});
  folder_->setFolders({});
  // The previous fill's items (up to the file limit) are freed on the pool when no one
  // else holds their list: one thread freeing 100,000 items holds up the next fill.
  if (!before || before.use_count() != 1) return;
  // Every list is made as a mutable vector (see ODFolderItem::addFiles).
  auto& items = const_cast<std::vector<ODItem::Ptr>&>(*before);
  forRowBands(items.size(), 256, [&items](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) items[i].reset();
  });
}

void ODFlatViewController::searchFiles() { fill(++generation_); }

void ODFlatViewController::handOver(std::vector<ODItem::Ptr> items, std::uint64_t generation) {
  if (isMainThread()) {
    takeHandOver();  // an earlier batch first
    if (generation_ == generation) updateWithFiles(items);
    return;
  }
  {
    std::lock_guard guard(lock_);
    if (handedOverGeneration_ != generation) handedOver_.clear();
    handedOverGeneration_ = generation;
    if (handedOver_.empty()) handedOver_ = std::move(items);
    else handedOver_.insert(handedOver_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    if (handOverPending_) return;
    handOverPending_ = true;
  }
  std::weak_ptr<ODFlatViewController> weak = weak_from_this();
  performOnMainThread([weak] {
    if (const auto me = weak.lock()) me->takeHandOver();
  });
}

void ODFlatViewController::takeHandOver() {
  std::vector<ODItem::Ptr> items;
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(lock_);
    handOverPending_ = false;
    items.swap(handedOver_);
    generation = handedOverGeneration_;
  }
  // A newer fill cleared the folder since: its files are not these.
  if (!items.empty() && generation_ == generation) updateWithFiles(items);
}

void ODFlatViewController::fill(std::uint64_t generation) {
  const auto current = [this, generation] { return generation_ == generation; };
  if (!current()) return;
  clearFolder();
  const std::string source = sourcePath();
  std::error_code ec;
  const fs::directory_iterator readable(source, ec);
  if (source.empty() || ec) return;  // a folder that cannot be listed: nothing changes
  setSearching(true);
  const ODItem::Ptr parent = folder_;
  std::vector<ODItem::Ptr> waiting;
  std::vector<std::string> folders;
  // The files handed over: the batch rule counts them as shown (the main thread adds them
  // when it comes to them).
  std::size_t found = 0;
  walkTree(
      source, parent, kMaximumFiles, [&folders](const std::string& path) { folders.push_back(path); },
      [&](ODItem::Ptr item) {
        // The stop token, read without the lock at every entry.
        if (!searchingNow_.load(std::memory_order_acquire) || !current()) return false;
        waiting.push_back(std::move(item));
        if (shouldFlush(found, waiting.size())) {
          found += waiting.size();
          handOver(std::move(waiting), generation);
          waiting.clear();
        }
        if (found + waiting.size() < kMaximumFiles) return true;
        logBrowserDebugMessage("Flat view of \"%s\" stops at %zu files.", source.c_str(), kMaximumFiles);
        return false;
      },
      [this, &current] { return searchingNow_.load(std::memory_order_acquire) && current(); });
  // A newer fill owns the folder now: this one shows and watches nothing more.
  if (!current()) return;
  handOver(std::move(waiting), generation);
  folders.push_back(source);
  setSubscribedPaths(folders);
  setSearching(false);
}

void ODFlatViewController::folderDidChange(const ODNotificationCenter::Notification& notification) {
  const std::string* path = userInfoValue<std::string>(notification.userInfo, "path");
  if (path) refreshPath(*path);
}

std::vector<ODItem::Ptr> ODFlatViewController::allFilesAtPath(const std::string& folder) {
  std::vector<ODItem::Ptr> items;
  const ODItem::Ptr parent = folder_;
  walkTree(folder, parent, kMaximumFiles, [](const std::string&) {}, [&](ODItem::Ptr item) {
    items.push_back(std::move(item));
    return items.size() < kMaximumFiles;
  });
  return items;
}

void ODFlatViewController::refreshPath(const std::string& folder) {
  // 1. What the folder holds now: files (packages among them) and plain subfolders.
  std::vector<std::string> listedFiles;
  std::set<std::string> listedFolders;
  const bool hideHidden = ODItem::checkItemsVisibility();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    if (!isPlainFolder(*it, path))
      listedFiles.push_back(path);
    else if (!isHiddenFolder(path, hideHidden))
      listedFolders.insert(path);
  }
  if (ec && listedFiles.empty() && listedFolders.empty() && fs::exists(folder)) return;  // unreadable: left alone

  // 2. The files shown of that folder, by path.
  const std::vector<ODItem::Ptr> shown = folder_->filesOnlyVisible(false);
  std::map<std::string, ODItem::Ptr> index;
  for (const ODItem::Ptr& item : shown)
    if (parentFolderOf(item->path()) == folder) index.emplace(item->path(), item);

  // 3. Files still there are looked at again; new ones are made.
  std::vector<ODItem::Ptr> additions, removals;
  std::vector<std::string> uncached;
  for (const std::string& path : listedFiles) {
    const auto found = index.find(path);
    if (found == index.end()) {
      if (ODItem::Ptr item = ODItem::itemWithURL(path, folder_)) additions.push_back(std::move(item));
      continue;
    }
    const ODItem::Ptr item = found->second;
    index.erase(found);
    if (!item->isEqualToFileSystemItem(path) && item->reloadItemAndNotify(true)) {
      uncached.push_back(path);
      logBrowserDebugMessage("Changes in file: %s", path.c_str());
    }
  }
  if (!uncached.empty()) {
    folder_->cacheGroup()->removeObjectsForKeys(uncached);
    folder_->iconCacheGroup()->removeObjectsForKeys(uncached);
  }
  // 4. What is left in the index is gone.
  for (const auto& [path, item] : index) removals.push_back(item);

  // 5. New subfolders bring their files and are watched.
  std::vector<std::string> subscriptions = subscribedPaths();
  const std::set<std::string> watched(subscriptions.begin(), subscriptions.end());
  for (const std::string& sub : listedFolders) {
    if (watched.count(sub)) continue;
    subscriptions.push_back(sub);
    for (ODItem::Ptr& item : allFilesAtPath(sub)) additions.push_back(std::move(item));
  }

  // 6. Watched subfolders that went away take their files (and their watched
  // subfolders) with them.
  std::vector<std::string> goneFolders;
  for (const std::string& sub : watched)
    if (parentFolderOf(sub) == folder && !listedFolders.count(sub)) goneFolders.push_back(sub);
  if (!goneFolders.empty()) {
    const auto below = [&goneFolders](const std::string& path) {
      for (const std::string& gone : goneFolders)
        if (path == gone || path.compare(0, gone.size() + 1, gone + "/") == 0) return true;
      return false;
    };
    std::erase_if(subscriptions, below);
    for (const ODItem::Ptr& item : shown)
      if (below(parentFolderOf(item->path()))) removals.push_back(item);
  }

  // 7. Watch the new set, then remove and add.
  if (subscriptions != subscribedPaths()) setSubscribedPaths(subscriptions);
  if (!removals.empty()) folder_->removeFiles(removals);
  if (!additions.empty()) folder_->addFiles(additions);
}

}  // namespace od
