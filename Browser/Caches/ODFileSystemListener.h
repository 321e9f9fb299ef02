// Watching folders for changes on disk. ODFileSystemEventStream reads inotify on one
// thread of its own, with one watch per folder it is asked to watch; it gathers the
// folder-level events of a latency period and delivers them on the main queue as
// notifications of the default centre. ODFileSystemListener is the process-wide
// listener over one stream: it keeps which observer wants which folder and hands every
// event of a watched folder to that folder's observers, each through its own call on
// the main queue.
//
// Event flags: 0x20000 the change concerns a folder, 0x400 an attribute changed, 0x1
// the events were lost (the inotify queue overflowed) and the observer must scan its
// subfolders itself; an overflow is told to every watched folder. A watched folder
// that is deleted or moved away is reported as a change of its parent folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"

namespace od {

inline constexpr const char* kODFileSystemEventStreamDidChangeNotification =
    "ODFileSystemEventStreamDidChangeNotification";
inline constexpr const char* kODFileSystemEventStreamDidChangeAtPathNotification =
    "ODFileSystemEventStreamDidChangeAtPathNotification";
/// User info of the per-event notification: std::uint64_t, std::string, bool, std::uint32_t.
inline constexpr const char* kODFileSystemEventStreamEventIdKey = "ODFileSystemEventStreamEventIdKey";
inline constexpr const char* kODFileSystemEventStreamChangedDirectoryKey = "ODFileSystemEventStreamChangedDirectoryKey";
inline constexpr const char* kODFileSystemEventStreamMustScanSubdirectoriesKey =
    "ODFileSystemEventStreamMustScanSubdirectoriesKey";
inline constexpr const char* kODFileSystemEventStreamEventFlagsKey = "ODFileSystemEventStreamEventFlagsKey";
inline constexpr const char* kODFileSystemListenerDidChangeAtPathNotification =
    "ODFileSystemListenerDidChangeAtPathNotification";
/// User info of the observers' notification: bool.
inline constexpr const char* kODFileSystemListenerMustScanSubdirectoriesKey =
    "ODFileSystemListenerMustScanSubdirectoriesKey";

enum : std::uint32_t {
  kODFileSystemEventMustScanSubDirs = 0x1,
  kODFileSystemEventInodeMetaMod = 0x400,
  kODFileSystemEventItemIsDir = 0x20000,
};

class ODFileSystemEventStream {
 public:
  /// A stream over the folders, delivering after the latency (seconds); not started.
  ODFileSystemEventStream(const std::vector<std::string>& paths, double latency);
  /// Stops the stream and closes inotify.
  ~ODFileSystemEventStream();
  ODFileSystemEventStream(const ODFileSystemEventStream&) = delete;
  ODFileSystemEventStream& operator=(const ODFileSystemEventStream&) = delete;

  /// Starts the reader thread; nothing when already started.
  void start();
  /// Stops the reader thread; nothing when not started.
  void stop();
  bool isStarted() const { return started_; }

  /// Watches one more folder; false when it cannot be watched (a full watch table is
  /// said once in the log, and the folder is then refreshed only when revisited).
  bool watch(const std::string& path);
  /// Stops watching the folder.
  void unwatch(const std::string& path);
  /// Adds an event for the folder to the current gathering, as if inotify had said so.
  void addEvent(const std::string& path, std::uint32_t flags);
  /// The folders of the events gathered and not yet delivered.
  std::vector<std::string> pendingEventPaths() const;

  /// What adds an inotify watch (inotify_add_watch); tests put in one that fails.
  using AddWatchFunction = int (*)(int fd, const char* path, std::uint32_t mask);
  static void setAddWatchFunctionForTesting(AddWatchFunction addWatch);

 private:
  struct Event {
    std::string path;
    std::uint32_t flags;
  };
  void readLoop();
  void readEvents();
  void deliver();

  const std::chrono::milliseconds latency_;
  int inotify_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> started_{false};
  std::thread reader_;
  mutable std::mutex mutex_;
  std::map<int, std::set<std::string>> pathsOfWatch_;
  std::map<std::string, int> watchOfPath_;
  std::vector<Event> pending_;
  DelayedCallId delivery_ = 0;
  std::uint64_t nextEventId_ = 1;
  bool saidTableFull_ = false;
  // Checked by a queued delivery: the stream may be gone when it comes.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// One who wants to hear about changes of folders.
class ODFileSystemObserver {
 public:
  virtual ~ODFileSystemObserver() = default;
  /// On the main thread; the object is the changed folder's path (a std::string, as
  /// the notification's user info "path" too).
  virtual void folderDidChange(const ODNotificationCenter::Notification& notification) = 0;
};

class ODFileSystemListener {
 public:
  using ObserverRef = std::weak_ptr<ODFileSystemObserver>;

  /// The shared listener, made (and its stream started, with a latency of 0.5 s) on
  /// first use.
  static ODFileSystemListener& sharedListener();

  explicit ODFileSystemListener(double latency = 0.5);
  ~ODFileSystemListener();
  ODFileSystemListener(const ODFileSystemListener&) = delete;
  ODFileSystemListener& operator=(const ODFileSystemListener&) = delete;

  /// Subscribes the observer (held weakly) to the folder; twice is once.
  void addObserver(const ObserverRef& observer, const std::string& path);
  /// Ends the observer's subscription to the folder (the reverse table is left alone).
  void removeObserverForPath(const ObserverRef& observer, const std::string& path);
  /// Ends all of the observer's subscriptions; an observer without any is ignored.
  void removeObserver(const ObserverRef& observer);

  void start();
  void stop();
  void registerForFileSystemNotifications();
  void unregisterFromFileSystemNotifications();

  /// Handles one event of the stream: drops the flags 0x20401 and folders nobody
  /// watches, else queues each observer's call on the main queue.
  void fileSystemDidChangeAtPath(const std::string& path, std::uint32_t flags);
  /// Tells the observers of the folder about a change made by this program, through
  /// the stream like an event of inotify's (where inotify may be silent).
  void noteFolderChanged(const std::string& path);

  ODFileSystemEventStream& eventStream() { return *stream_; }
  /// The folders watched now.
  std::vector<std::string> watchedPaths() const;

 private:
  using Observers = std::vector<ObserverRef>;
  std::unique_ptr<ODFileSystemEventStream> stream_;
  mutable std::recursive_mutex mutex_;
  std::map<std::string, Observers> dispathTable_;
  std::map<ObserverRef, std::vector<std::string>, std::owner_less<ObserverRef>> reverseDispathTable_;
  ODNotificationCenter::Token registration_ = 0;
};

}  // namespace od
