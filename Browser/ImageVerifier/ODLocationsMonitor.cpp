/*
 * Scans root folders into a store of file records and rescans folders when the file system reports
 * changes in them. Scans run on the monitor queue, while the event stream is built, extended and
 * stopped on the event queue; mutex_ guards the lists both sides share. A scan lists folders from
 * a work list, hands the listings to the store in batches, then posts the real folder paths to the
 * stream. A stream event travels back the other way, as a rescan queued on the monitor queue.
 */
#include "Browser/ImageVerifier/ODLocationsMonitor.h"

#include <algorithm>
#include <any>
#include <filesystem>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/ImageVerifier/ODURLExtensions.h"
#include "Browser/ImageVerifier/VerifierPaths.h"

namespace od {

namespace {

namespace fs = std::filesystem;
using verifier::joinPath;
using verifier::liesInFolder;

/// A path without a trailing slash and without "." or ".." components.
std::string standardised(const std::string& path) {
  // Purely textual, so links are not followed: "/a/./b/../c/" becomes "/a/c/" here and "/a/c"
  // after the loop. The size test keeps "/" itself.
  std::string out = fs::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

ODLocationsMonitor& ODLocationsMonitor::locationsMonitor() {
  static ODLocationsMonitor* monitor = new ODLocationsMonitor(ODImageVerifierDBManager::sharedManager());  // process lifetime
  return *monitor;
}

ODLocationsMonitor::ODLocationsMonitor(ODImageVerifierDBManager* store) : store_(store) {}

ODLocationsMonitor::~ODLocationsMonitor() {
  // Set before draining, so that a root scan under way ends at its next folder. The monitor queue
  // goes first because its scans post work to the event queue.
  stop_ = true;
  monitorQueue_.drain();
  eventQueue_.sync([this] { stopWatchingFSChanges(); });
}

std::vector<std::string> ODLocationsMonitor::locations() const {
  std::lock_guard guard(mutex_);
  return {locations_.begin(), locations_.end()};
}

std::vector<std::string> ODLocationsMonitor::watchLocations() const {
  std::lock_guard guard(mutex_);
  return watchLocations_;
}

void ODLocationsMonitor::drain() {
  // Scans post watch updates to the event queue; in the opposite order, those of a scan still
  // running would not be waited for.
  monitorQueue_.drain();
  eventQueue_.drain();
}

// ---- Scans ----------------------------------------------------------------------------------

void ODLocationsMonitor::listFolder(const Work& folder, std::vector<Work>* work, std::vector<std::string>* watch,
                                    std::set<std::string>* queued, Batch* batch) {
  const std::string& resolved = folder.item.resolvedPath;
  ODVerifyFolderListing& listing = batch->listings.emplace_back();
  // The listing keeps the path as reached from the root, while resolvedFolders keeps the real path
  // that the stream watches.
  listing.folderPath = folder.item.path;
  batch->resolvedFolders.push_back(resolved);
  std::error_code error;
  // Direct children only, hidden ones too; a folder that cannot be listed lists as empty.
  for (fs::directory_iterator it(resolved, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // With a folder "/root/link" that resolves to "/data", child "a" gets the item path
    // "/root/link/a" and the target "/data/a".
    const std::string itemPath = joinPath(folder.item.path, name);
    // The folder's own path is resolved already: only a link needs resolving (the entry's
    // type comes with the listing, without a call per entry).
    std::error_code typeError;
    const bool link = it->is_symlink(typeError);
    const std::optional<std::string> target =
        link ? URLByResolvingSymlinksAndAliasInPath(it->path().string()) : joinPath(resolved, name);
    if (!target || (link && !verifier::pathExists(*target))) continue;  // a broken link
    ODItemDescription d{itemPath, *target};
    const bool directory = link ? verifier::isDirectoryPath(*target) : it->is_directory(typeError);
    if (!directory) {
      // The attributes the store keeps, asked here: the store's queue then only writes.
      listing.attributes.push_back(ODItemAttributes::of(d.resolvedPath));
      // The attributes are read before this move empties d. Both vectors grow together, so equal
      // indexes describe the same item.
      listing.items.push_back(std::move(d));
      continue;
    }
    // A link to the folder itself or to one of its ancestors is left out: no loop.
    if (*target == resolved || liesInFolder(resolved, *target)) continue;
    listing.attributes.push_back(ODItemAttributes::of(d.resolvedPath));
    listing.items.push_back(d);
    // A folder reached once already in this scan (through another chain of links), or one
    // too deep, is listed but not scanned again.
    if (folder.depth + 1 > kMaximumScanDepth || !queued->insert(*target).second) continue;
    // The root has depth 0 and its subfolders 1. A folder at kMaximumScanDepth is still scanned,
    // but its subfolders are just listed.
    work->push_back({d, folder.depth + 1});
    // The two paths differ for a link and for folders below one, so the real path is returned for
    // the caller to watch.
    if (itemPath != *target) watch->push_back(*target);
  }
  // The extra one counts the folder itself: three items add 4, and a long run of empty folders
  // still fills a batch.
  batch->entries += listing.items.size() + 1;
}

void ODLocationsMonitor::storeBatch(Batch* batch, ODChangeRecord* changes, bool wait) {
  if (batch->listings.empty()) return;
  std::vector<std::string> added;
  {
    // Folders already known to the stream are filtered out, so a rescan does not watch them a
    // second time.
    std::lock_guard guard(mutex_);
    for (const std::string& resolved : batch->resolvedFolders)
      if (streamFolders_.insert(resolved).second) added.push_back(resolved);
  }
  // The asynchronous form takes the listings over and may still be filling changes after this
  // returns, so the caller must drain the store before using the record.
  if (wait) store_->refreshFolders(batch->listings, changes);
  else store_->refreshFoldersAsync(std::move(batch->listings), changes);
  if (!added.empty())
    eventQueue_.async([this, added = std::move(added)] {
      std::lock_guard guard(mutex_);
      // Without a stream nothing is lost: the folders are in streamFolders_ already, and
      // watchChangesAtPaths reads that set when it builds the next one.
      if (stream_)
        for (const std::string& resolved : added) stream_->watch(resolved);
    });
  *batch = Batch();
}

// Lists one folder and waits for the store. The subfolders found stay in work, so the caller
// decides whether to go deeper.
void ODLocationsMonitor::folderScan(const Work& folder, std::vector<Work>* work, std::vector<std::string>* watch,
                                    ODChangeRecord* changes, std::set<std::string>* queued) {
  if (!store_) return;
  Batch batch;
  listFolder(folder, work, watch, queued, &batch);
  storeBatch(&batch, changes, true);
}

void ODLocationsMonitor::drainWork(std::vector<Work>* work, std::vector<std::string>* watch, ODChangeRecord* changes,
                                   std::set<std::string>* queued, bool honourStop) {
  if (!store_) return;
  // Listings go to the store a batch at a time, each batch in one transaction, and the
  // next batch is listed while the store writes the last one (one batch in flight).
  Batch batch;
  bool inFlight = false;
  // The stop flag is looked at between folders. What was listed before a stop is still stored
  // below.
  while (!work->empty() && !(honourStop && stop_)) {
    // A copy, because the erase removes the original along with its duplicates. Taking from the
    // front while listFolder appends at the back walks the tree level by level.
    const Work next = work->front();
    work->erase(std::remove_if(work->begin(), work->end(), [&](const Work& w) { return w.item == next.item; }),
                work->end());
    listFolder(next, work, watch, queued, &batch);
    // Tested after a whole folder, so a batch may exceed the limit but a folder is not split
    // between two.
    if (batch.entries < kScanBatchEntries) continue;
    if (inFlight) store_->drain();
    storeBatch(&batch, changes, false);
    inFlight = true;
  }
  // The batch in flight must finish before the remainder is written; on return the change record
  // is complete.
  if (inFlight) store_->drain();
  storeBatch(&batch, changes, true);
}

void ODLocationsMonitor::rootScan(const std::string& root, const std::string& resolvedRoot, ODChangeRecord* changes) {
  {
    std::lock_guard guard(mutex_);
    locations_.insert(root);
  }
  std::vector<Work> work{{{root, resolvedRoot}, 0}};
  std::vector<std::string> watch{resolvedRoot};
  // Seeded with the root, so that a link elsewhere in the tree leading back to it is not scanned
  // again.
  std::set<std::string> queued{resolvedRoot};
  if (store_) store_->beginFirstScan();
  // listFolder records the children of a folder, not the folder itself, so the root needs its own
  // record here.
  if (store_ && !store_->isCachedItemAtPath(root)) store_->addFileItemWithPath(root, resolvedRoot);
  drainWork(&work, &watch, changes, &queued, true);
  // Reached after a stopped scan too, which keeps the begin and end calls paired.
  if (store_) store_->endFirstScan();
  if (!watch.empty()) eventQueue_.async([this, watch] { addPathsToWatchLocations(watch); });
}

void ODLocationsMonitor::restoreLocationsAndRefresh(const std::vector<std::string>& paths,
                                                    std::function<void(const ODChangeRecord&)> block) {
  monitorQueue_.async([this, paths, block = std::move(block)] {
    // Shared by the scans of all the paths, and kept alive until the main thread has run the
    // block.
    auto changes = std::make_shared<ODChangeRecord>();
    for (const std::string& path : paths) {
      const std::optional<std::string> resolved = fileURLByResolvingPath(path);
      // A path that no longer leads to a folder is skipped without a report; the block is still
      // called at the end.
      if (!resolved || !verifier::isDirectoryPath(*resolved)) continue;
      const std::optional<std::string> target = URLByResolvingSymlinksAndAliasInPath(path);
      rootScan(path, target.value_or(*resolved), changes.get());
    }
    if (block) performOnMainThread([block, changes] { block(*changes); });
  });
}

void ODLocationsMonitor::addRootLocation(const std::string& path) {
  const std::optional<std::string> resolved = fileURLByResolvingPath(path);
  if (!resolved || !verifier::isDirectoryPath(*resolved)) return;
  // Nobody reads what a new root location's scan changed: no change record is kept.
  monitorQueue_.async([this, path, resolved = *resolved] { rootScan(path, resolved, nullptr); });
}

void ODLocationsMonitor::removeRootLocation(const std::string& path) {
  monitorQueue_.async([this, path] {
    // With roots "/a", "/a/b" and "/a/c", removing "/a" passes the other two to the store as
    // nested. Removing "/a/b" while "/a" remains drops just the location entry.
    std::vector<std::string> nested;
    {
      std::lock_guard guard(mutex_);
      if (!locations_.count(path)) return;
      locations_.erase(path);
      // Inside another root location: its records belong to that one too.
      for (const std::string& other : locations_)
        if (liesInFolder(path, other)) return;
      for (const std::string& other : locations_)
        if (liesInFolder(other, path)) nested.push_back(other);
    }
    if (store_) {
      store_->removeFolder(path, nested);
      store_->removeFileItemAtPath(path);
    }
    // Posted after the removals, because pruning asks the store which folders it still has.
    eventQueue_.async([this] { pruneWatchList(); });
  });
}

void ODLocationsMonitor::handleUpdateInWatchFolder(const std::string& resolvedFolder, bool scanSubdirs) {
  monitorQueue_.async([this, resolvedFolder, scanSubdirs] {
    if (!store_) return;
    // One real folder can be cached under several item paths, through links, and each is refreshed
    // with its own work list and queued set.
    for (const std::string& itemPath : store_->cachedFoldersForResolvedPath(resolvedFolder)) {
      std::vector<Work> work;
      std::vector<std::string> watch;
      std::set<std::string> queued{resolvedFolder};
      folderScan({{itemPath, resolvedFolder}, 0}, &work, &watch, nullptr, &queued);
      // Passing false lets this rescan run to its end even while stop_ is set.
      if (scanSubdirs) drainWork(&work, &watch, nullptr, &queued, false);
      if (!watch.empty()) eventQueue_.async([this, watch] { addPathsToWatchLocations(watch); });
    }
  });
}

bool ODLocationsMonitor::isWatchingLocation(const std::string& path) {
  // A path that cannot be resolved is compared as given. A folder below a watched location counts
  // as watched.
  const std::string resolved = fileURLByResolvingPath(path).value_or(path);
  bool watching = false;
  eventQueue_.sync([&] {
    std::lock_guard guard(mutex_);
    for (const std::string& watched : watchLocations_)
      watching = watching || resolved == watched || liesInFolder(resolved, watched);
  });
  return watching;
}

void ODLocationsMonitor::finishProcessing() {
  stop_ = true;
  eventQueue_.async([this] {
    stopWatchingFSChanges();
    std::lock_guard guard(mutex_);
    watchLocations_.clear();
    streamFolders_.clear();
  });
  monitorQueue_.drain();
  eventQueue_.drain();
  // Lowered after both queues are drained, so that waiting root scans still see the stop, while
  // roots added later are scanned normally.
  stop_ = false;
}

// ---- The event stream (event queue) ------------------------------------------------------------

void ODLocationsMonitor::stopWatchingFSChanges() {
  std::unique_ptr<ODFileSystemEventStream> stream;
  ODNotificationCenter::Token token = 0;
  {
    std::lock_guard guard(mutex_);
    // Taken out under the lock but stopped after it is released, so mutex_ is not held during the
    // outside calls. A token of 0 means no observer.
    stream = std::move(stream_);
    token = streamToken_;
    streamToken_ = 0;
  }
  if (token) ODNotificationCenter::defaultCenter().removeObserver(token);
  if (stream) stream->stop();
}

// Expects the previous stream to be stopped already: storing the new token would otherwise lose
// the one needed to remove the old observer. Empty paths leave no stream.
void ODLocationsMonitor::watchChangesAtPaths(const std::vector<std::string>& paths) {
  {
    std::lock_guard guard(mutex_);
    watchLocations_.clear();
  }
  if (paths.empty()) return;
  {
    std::lock_guard guard(mutex_);
    watchLocations_ = paths;
  }
  std::vector<std::string> unique = paths;
  {
    std::lock_guard guard(mutex_);
    unique.insert(unique.end(), streamFolders_.begin(), streamFolders_.end());
  }
  // std::unique drops adjacent duplicates, hence the sort. A folder that is both a watch location
  // and a scanned folder is passed once.
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  auto stream = std::make_unique<ODFileSystemEventStream>(unique, 0.5);
  // Registered before the stream starts, so that its first events find an observer, and limited to
  // notifications from this stream.
  const ODNotificationCenter::Token token = ODNotificationCenter::defaultCenter().addObserver(
      kODFileSystemEventStreamDidChangeAtPathNotification,
      [this](const ODNotificationCenter::Notification& notification) {
        std::string path;
        std::uint32_t flags = 0;
        // A missing key or a value of another type throws, and the notification is then ignored.
        try {
          path = std::any_cast<std::string>(notification.userInfo.at(kODFileSystemEventStreamChangedDirectoryKey));
          flags = std::any_cast<std::uint32_t>(notification.userInfo.at(kODFileSystemEventStreamEventFlagsKey));
        } catch (const std::exception&) {
          return;
        }
        // A folder's own attributes changed: nothing in it did.
        if (flags == (kODFileSystemEventItemIsDir | kODFileSystemEventInodeMetaMod | kODFileSystemEventMustScanSubDirs))
          return;
        // Cached folders are looked up by path, so "/a/b/" has to become "/a/b" first.
        handleUpdateInWatchFolder(standardised(path), (flags & kODFileSystemEventMustScanSubDirs) != 0);
      },
      stream.get());
  stream->start();
  std::lock_guard guard(mutex_);
  stream_ = std::move(stream);
  streamToken_ = token;
}

void ODLocationsMonitor::addPathsToWatchLocations(const std::vector<std::string>& paths) {
  // A copy is needed, since watchChangesAtPaths clears the member list before filling it again.
  std::vector<std::string> all = watchLocations();
  all.insert(all.end(), paths.begin(), paths.end());
  stopWatchingFSChanges();
  watchChangesAtPaths(all);
}

void ODLocationsMonitor::pruneWatchList() {
  std::vector<std::string> kept;
  for (const std::string& path : watchLocations())
    if (store_ && store_->isCachedFolderAtResolvedPath(path)) kept.push_back(path);
  std::set<std::string> folders;
  {
    std::lock_guard guard(mutex_);
    // Copied so that the store is queried without holding the lock.
    folders = streamFolders_;
  }
  for (auto it = folders.begin(); it != folders.end();)
    it = store_ && store_->isCachedFolderAtResolvedPath(*it) ? std::next(it) : folders.erase(it);
  {
    std::lock_guard guard(mutex_);
    streamFolders_ = std::move(folders);
  }
  // The rebuild follows the update of streamFolders_, because the new stream takes its folders
  // from that set.
  stopWatchingFSChanges();
  watchChangesAtPaths(kept);
}

}  // namespace od
