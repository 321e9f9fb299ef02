// The verifier's locations monitor keeps the store in step with the folders the user asked
// to have watched. It scans each root location breadth first, following links to folders
// elsewhere, hands every folder's listing to the store, and watches the folders' resolved
// places so that a change lists just the folder concerned again (each listed folder has a
// watch of its own: inotify, unlike a whole-tree event stream, sees one folder per watch). Scans and store writes run
// on the monitor queue, the watch list and the event stream on the event queue.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Backend/Utils/SerialQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/ImageVerifier/ODImageVerifierDBManager.h"

namespace od {

class ODFileSystemEventStream;

class ODLocationsMonitor {
 public:
  /// The monitor of the process's store.
  static ODLocationsMonitor& locationsMonitor();
  explicit ODLocationsMonitor(ODImageVerifierDBManager* store);
  ~ODLocationsMonitor();
  ODLocationsMonitor(const ODLocationsMonitor&) = delete;
  ODLocationsMonitor& operator=(const ODLocationsMonitor&) = delete;

  /// Scans every stored root location that is still a folder (paths as stored), then runs
  /// the block on the main queue with what changed.
  void restoreLocationsAndRefresh(const std::vector<std::string>& paths,
                                  std::function<void(const ODChangeRecord&)> block);
  /// Adds a root location when it resolves to a folder, and scans it.
  void addRootLocation(const std::string& path);
  /// Removes a root location with its records (those of root locations nested in it stay;
  /// one nested in another root location keeps all of them).
  void removeRootLocation(const std::string& path);
  /// Whether the path (resolved) is a watched folder or lies in one.
  bool isWatchingLocation(const std::string& path);
  /// Ends running scans after their current folder, stops watching and waits for the
  /// queued work; the root locations are kept for the next restore.
  void finishProcessing();
  /// Lists the folder (a resolved path) again, with its subfolders when asked.
  void handleUpdateInWatchFolder(const std::string& resolvedFolder, bool scanSubdirs);

  std::vector<std::string> locations() const;
  std::vector<std::string> watchLocations() const;
  /// Waits for the monitor queue and the event queue (tests).
  void drain();

  /// The deepest a scan goes below its root location: the bound on chains of links that
  /// leave a folder's ancestors and come back.
  static constexpr int kMaximumScanDepth = 64;

 private:
  struct Work {
    ODItemDescription item;
    int depth = 0;
  };
  /// Listings waiting to be stored, with the resolved folders they came from.
  struct Batch {
    std::vector<ODVerifyFolderListing> listings;
    std::vector<std::string> resolvedFolders;
    std::size_t entries = 0;
  };
  /// How many entries a batch holds before it goes to the store.
  static constexpr std::size_t kScanBatchEntries = 2048;
  void listFolder(const Work& folder, std::vector<Work>* work, std::vector<std::string>* watch,
                  std::set<std::string>* queued, Batch* batch);
  /// Hands the batch to the store, waiting for it to be written or not.
  void storeBatch(Batch* batch, ODChangeRecord* changes, bool wait);
  void folderScan(const Work& folder, std::vector<Work>* work, std::vector<std::string>* watch, ODChangeRecord* changes,
                  std::set<std::string>* queued);
  void rootScan(const std::string& root, const std::string& resolvedRoot, ODChangeRecord* changes);
  void drainWork(std::vector<Work>* work, std::vector<std::string>* watch, ODChangeRecord* changes,
                 std::set<std::string>* queued, bool honourStop);
  void addPathsToWatchLocations(const std::vector<std::string>& paths);
  void watchChangesAtPaths(const std::vector<std::string>& paths);
  void stopWatchingFSChanges();
  void pruneWatchList();

  ODImageVerifierDBManager* store_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::set<std::string> locations_;
  std::vector<std::string> watchLocations_;
  // Every folder listed: inotify watches a folder, not its tree, so each one is watched.
  std::set<std::string> streamFolders_;
  std::unique_ptr<ODFileSystemEventStream> stream_;
  ODNotificationCenter::Token streamToken_ = 0;
  SerialWorkQueue monitorQueue_{"com.quenbright.ordalith9.imageverifier.fsmonitor"};
  SerialWorkQueue eventQueue_{"com.quenbright.ordalith9.imageverifier.fswatcher"};
};

}  // namespace od
