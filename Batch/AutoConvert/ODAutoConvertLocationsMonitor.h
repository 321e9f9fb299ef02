// Watched-folder conversion: the active presets become watched folders. Every change
// in a watched folder lists it; the first file that is complete (its writer has closed
// it, its size and time held still for a moment) and not yet processed runs through
// every preset watching that folder, one run after another on the listener's thread,
// each step written to the log. A file every run converted is then deleted (when all
// those presets remove processed files) or marked with label 6; a file some run failed
// is kept, logged, and tried again only once it changes. After each file the folder is
// listed again, so files that arrived together are worked through one by one.
//
// Starting and all listings run on one serial queue, the stream's events and its stop
// on another; runs are started on the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Shared/Batch/ConvertAndModifyConverter.h"
#include "Backend/Utils/SerialQueue.h"
#include "Batch/AutoConvert/ODAutoConvertPreset.h"
#include "Bridge/Runtime/ODNotificationCenter.h"

namespace od {

class ODFileSystemEventStream;

/// Whether the folder inner is folder itself or lies inside it (links resolved as far as
/// the paths exist); a destination there would convert its own output without end.
bool isSameOrInsideFolder(const std::string& inner, const std::string& folder);

/// One preset with the converter that runs its batches until watching restarts.
struct ODConvertAndModifyContext {
  std::shared_ptr<ODAutoConvertPreset> preset;
  std::shared_ptr<ODConvertAndModifyConverter> converter;
};

class ODAutoConvertLocationsMonitor {
 public:
  static ODAutoConvertLocationsMonitor& locationsMonitor();

  /// Watches the usable presets' folders (a watch already running stops first) and
  /// converts what waits in them; main thread.
  void updateWithPresets(const ODAutoConvertPresetList& presets);
  /// Stops watching and waits for the queued work (scans, the stop); runs already
  /// started finish on their own and still delete or mark their file. Main thread.
  void finishProcessing();

  bool started() const { return started_; }
  bool isConverting() const { return isConverting_; }
  /// Watched folder path to the contexts of the presets watching it, in list order.
  std::map<std::string, std::vector<ODConvertAndModifyContext>> locations() const;
  /// Told (on any thread) when started changes.
  void setStartedObserver(std::function<void(bool)> observer);

  /// A file URL that is a writable folder.
  static bool isValidUrl(const std::string& path);

  /// The file that keeps, across launches, the files whose conversion failed (with the
  /// size and time they had then): such a file is tried again only once it changes.
  /// Empty keeps them for this process only. Set before watching starts.
  void setFailedFilesStore(std::string path);
  /// Told once (on the main thread) for each failure of a file, with the file and what
  /// went wrong: the desktop notice.
  void setFailureNotifier(std::function<void(const std::string& file, const std::string& what)> notifier);

  /// Queues a scan of the folder (an event of the stream).
  void handleUpdateInWatchFolder(const std::string& path, bool scanSubdirs);
  /// One event of the stream, on the event queue: our own label writes (attribute
  /// changes of entries) are ignored, any other change is scanned after the pause.
  void handleEvent(const std::string& path, std::uint32_t flags);

  /// How long a file's size and time must hold still, and the pause after an event;
  /// tests shorten them.
  void setPauses(std::chrono::milliseconds steadyFor, std::chrono::milliseconds afterEvent);

  ODAutoConvertLocationsMonitor();
  ~ODAutoConvertLocationsMonitor();

 private:
  struct FileState {
    long long size = -1;
    long long modified = 0;
    // A read lease proved that no writer holds the file open (not where the file
    // system has no leases, nor for folders).
    bool writerClosed = false;
  };
  void watchChangesAtPaths(const std::vector<std::string>& paths);
  void stopWatchingFSChanges();
  void processFilesInFolder(const std::string& path);
  void processOneFile(const std::string& file, const std::string& folder, std::vector<ODConvertAndModifyContext> contexts,
                      bool removeProcessed, const FileState& taken);
  void runContext(std::size_t index, std::shared_ptr<struct ODAutoConvertFileRun> run);
  bool isReadyToTake(const std::string& path, FileState* state);
  void setStarted(bool started);
  void loadFailedFiles();
  void saveFailedFiles();
  void enterGroup();
  void leaveGroup();

  mutable std::mutex mutex_;
  std::condition_variable groupDone_;
  int serviceGroup = 0;
  std::map<std::string, std::vector<ODConvertAndModifyContext>> locations_;
  std::map<std::string, FileState> failed_;  // kept files whose conversion failed
  std::set<std::string> waiting_;  // files a listing passed over while their writer held them
  std::map<std::string, long long> listedFolderTimes_;  // each folder's time at its last listing
  std::unique_ptr<ODFileSystemEventStream> eventStream_;
  ODNotificationCenter::Token eventToken_ = 0;
  std::atomic<bool> started_{false};
  std::atomic<bool> isConverting_{false};
  std::function<void(bool)> startedObserver_;
  std::string failedStore_;
  bool failedLoaded_ = false;
  std::function<void(const std::string&, const std::string&)> failureNotifier_;
  std::chrono::milliseconds steadyFor_{500};
  std::chrono::milliseconds afterEvent_{500};
  std::unique_ptr<SerialWorkQueue> monitorQueue;
  std::unique_ptr<SerialWorkQueue> fsQueue;
};

}  // namespace od
