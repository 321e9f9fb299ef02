/*
 * Turns inotify events into change notifications for observers registered by folder path. A reader
 * thread decodes the kernel's events and gathers them in a pending list. After the latency, one
 * delayed call on the main thread posts them to the notification center, where the listener picks
 * up those of its own stream and queues a call for each live observer of the path. Stream and
 * listener each guard their tables with a mutex. The listener calls into the stream while holding
 * its own lock, so the stream must post with its lock released.
 */
#include "Browser/Caches/ODFileSystemListener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "Platform/CarbonCore/Processes.h"

namespace od {
namespace {

int addInotifyWatch(int fd, const char* path, std::uint32_t mask) { return inotify_add_watch(fd, path, mask); }

// Shared by all streams in the process, so a replacement affects every later watch() call,
// whichever stream makes it.
std::atomic<ODFileSystemEventStream::AddWatchFunction> gAddWatch{addInotifyWatch};

// IN_ONLYDIR makes the add fail for a path that is not a folder. A watch covers the folder and its
// direct entries, not the levels below.
constexpr std::uint32_t kFolderWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                           IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Expects a path without a trailing slash: "/a/b" gives "/a" and "/a" gives "/", but "/a/b/" would
// give "/a/b". A path with no slash comes back unchanged.
std::string listenerParentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return slash == 0 ? "/" : path.substr(0, slash);
}

/// A subscription path as a file path: a leading tilde expanded, no trailing slash.
std::string normalisedFolderPath(std::string path) {
  // With HOME=/home/u, "~/Pictures/" becomes "/home/u/Pictures". "~name" stays as it is, as does
  // every tilde path when HOME is unset. The size test in the loop below keeps "/" from becoming
  // empty.
  if (!path.empty() && path[0] == '~') {
    const char* home = std::getenv("HOME");
    if (home && (path.size() == 1 || path[1] == '/')) path = std::string(home) + path.substr(1);
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Compares ownership rather than the pointed-to object, so an observer that has already been freed
// can still be matched and removed.
bool sameObserver(const ODFileSystemListener::ObserverRef& a, const ODFileSystemListener::ObserverRef& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

// ---- The stream --------------------------------------------------------------------

ODFileSystemEventStream::ODFileSystemEventStream(const std::vector<std::string>& paths, double latency)
    : latency_(std::chrono::milliseconds(std::llround(std::max(0.0, latency) * 1000))) {
  // If either descriptor fails to open, start() does nothing. Without the inotify one, watch()
  // returns false as well.
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  for (const std::string& path : paths) watch(path);
}

// The reader must be joined before mutex_ is taken, because it locks the same mutex while handling
// events; joining under the lock could deadlock. The descriptors are closed last, when no thread
// polls them any more.
ODFileSystemEventStream::~ODFileSystemEventStream() {
  stop();
  std::lock_guard guard(mutex_);
  *alive_ = false;
  if (delivery_) cancelDelayedCall(delivery_);
  if (inotify_ >= 0) close(inotify_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

void ODFileSystemEventStream::start() {
  if (started_ || inotify_ < 0 || wakeFd_ < 0) return;
  // Set before the thread starts, since readLoop() runs only while this is true.
  started_ = true;
  reader_ = std::thread([this] { readLoop(); });
}

void ODFileSystemEventStream::stop() {
  if (!started_) return;
  started_ = false;
  const std::uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) {
    // The reader also wakes within its poll period.
  }
  if (reader_.joinable()) reader_.join();
  // Empties the eventfd counter. A value left in it would make the reader of a later start() leave
  // its loop at once.
  std::uint64_t drained;
  while (read(wakeFd_, &drained, sizeof drained) > 0) {
  }
}

// Returns true when the path is watched, including when it already was. Inotify returns the same
// descriptor for two paths that lead to one folder, which is why pathsOfWatch_ holds a set of
// paths for each descriptor.
bool ODFileSystemEventStream::watch(const std::string& path) {
  std::lock_guard guard(mutex_);
  if (watchOfPath_.count(path)) return true;
  if (inotify_ < 0) return false;
  const int wd = gAddWatch.load()(inotify_, path.c_str(), kFolderWatchMask);
  if (wd < 0) {
    // ENOSPC means the user's limit on watches is reached. It is reported once per stream; other
    // failures only show in the return value.
    if (errno == ENOSPC && !saidTableFull_) {
      saidTableFull_ = true;
      std::fprintf(stderr,
                   "[OD] The table of folder watches is full (fs.inotify.max_user_watches); \"%s\" and folders "
                   "watched after it are refreshed only when they are opened again.\n",
                   path.c_str());
    }
    return false;
  }
  watchOfPath_[path] = wd;
  pathsOfWatch_[wd].insert(path);
  return true;
}

void ODFileSystemEventStream::unwatch(const std::string& path) {
  std::lock_guard guard(mutex_);
  auto it = watchOfPath_.find(path);
  if (it == watchOfPath_.end()) return;
  const int wd = it->second;
  watchOfPath_.erase(it);
  auto& paths = pathsOfWatch_[wd];
  paths.erase(path);
  // One watch serves every path of one folder (links): it goes with its last path.
  if (paths.empty()) {
    pathsOfWatch_.erase(wd);
    // The kernel answers with an IN_IGNORED event for this descriptor. The tables no longer know
    // it by then, so readEvents() passes over it.
    inotify_rm_watch(inotify_, wd);
  }
}

void ODFileSystemEventStream::addEvent(const std::string& path, std::uint32_t flags) {
  std::lock_guard guard(mutex_);
  // Events of one folder within a gathering become one; a lost-events event stays apart.
  auto same = std::find_if(pending_.begin(), pending_.end(), [&](const Event& e) {
    // Only the must-scan bit has to agree; the other flags are combined. Two events for "/a", one
    // with the folder flag and one with the attribute flag, end as one entry with both, while a
    // must-scan event for "/a" gets a second entry.
    return e.path == path && (e.flags & kODFileSystemEventMustScanSubDirs) == (flags & kODFileSystemEventMustScanSubDirs);
  });
  if (same != pending_.end())
    same->flags |= flags;
  else
    pending_.push_back({path, flags});
  // The first event of a gathering starts the delay and later ones join it without extending it,
  // so a steady stream of changes cannot postpone delivery. The weak flag turns the call into a
  // no-op once the stream is destroyed.
  if (!delivery_) {
    std::weak_ptr<bool> alive = alive_;
    delivery_ = performOnMainThreadAfterDelay(latency_, [this, alive] {
      if (auto a = alive.lock(); a && *a) deliver();
    });
  }
}

// A path can appear twice, once for an ordinary event and once for a must-scan one.
std::vector<std::string> ODFileSystemEventStream::pendingEventPaths() const {
  std::lock_guard guard(mutex_);
  std::vector<std::string> paths;
  for (const Event& e : pending_) paths.push_back(e.path);
  return paths;
}

void ODFileSystemEventStream::setAddWatchFunctionForTesting(AddWatchFunction addWatch) {
  // Null puts the real inotify call back.
  gAddWatch = addWatch ? addWatch : addInotifyWatch;
}

void ODFileSystemEventStream::readLoop() {
  pollfd fds[2] = {{inotify_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  while (started_) {
    // The one-second limit lets the loop look at started_ again even if the wake-up write failed.
    const int n = poll(fds, 2, 1000);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    // The wake descriptor is checked first, so kernel events still queued at a stop stay unread
    // until a reader runs again.
    if (fds[1].revents) break;
    if (fds[0].revents & POLLIN) readEvents();
  }
}

void ODFileSystemEventStream::readEvents() {
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = read(inotify_, buffer, sizeof buffer);
    // The descriptor is non-blocking: an empty queue gives -1, which ends the loop and returns to
    // poll().
    if (got <= 0) return;
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= std::size_t(got)) {
      inotify_event header;
      std::memcpy(&header, buffer + at, sizeof header);
      // Records vary in length, as len counts the name with its zero padding. A file "a.txt"
      // created in a watched folder has len 16, so with the 16-byte header the next record starts
      // 32 bytes on.
      const std::size_t size = sizeof(inotify_event) + header.len;
      if (at + size > std::size_t(got)) break;
      at += size;
      if (header.mask & IN_Q_OVERFLOW) {
        // Events were lost: every watched folder must look for itself.
        std::vector<std::string> all;
        {
          std::lock_guard guard(mutex_);
          for (const auto& [path, wd] : watchOfPath_) all.push_back(path);
        }
        // addEvent() takes mutex_ itself, so the paths are copied out and the lock released before
        // it is called.
        for (const std::string& path : all) addEvent(path, kODFileSystemEventMustScanSubDirs);
        continue;
      }
      std::vector<std::string> paths;
      {
        std::lock_guard guard(mutex_);
        auto it = pathsOfWatch_.find(header.wd);
        if (it != pathsOfWatch_.end()) paths.assign(it->second.begin(), it->second.end());
        // Both tables must forget the paths. Otherwise watch() would find a path still listed and
        // return true without adding a new watch when the folder is back.
        if (header.mask & IN_IGNORED && it != pathsOfWatch_.end()) {
          // The kernel dropped the watch (its folder is gone).
          for (const std::string& p : it->second) watchOfPath_.erase(p);
          pathsOfWatch_.erase(it);
        }
      }
      if (header.mask & IN_IGNORED) continue;
      // An event without a name concerns the watched folder itself. With "/a/b" watched, a new
      // file in it is reported for "/a/b" with no flags, but an attribute change of "/a/b" is
      // reported for "/a" with the folder and attribute flags.
      const bool self = header.len == 0 || (header.mask & (IN_DELETE_SELF | IN_MOVE_SELF));
      std::uint32_t flags = 0;
      if (header.mask & IN_ISDIR || self) flags |= kODFileSystemEventItemIsDir;
      if (header.mask & IN_ATTRIB) flags |= kODFileSystemEventInodeMetaMod;
      for (const std::string& path : paths) {
        // A change of the watched folder itself (deleted, moved, its attributes) is a
        // change of the folder that lists it.
        addEvent(self ? listenerParentFolder(path) : path, flags);
        // The volume the folder was on went away (unmounted, also lazily): its files are
        // gone from the folder, which is looked at again with what lies below it, and so
        // are its subfolders (the kernel drops their watches next).
        if (header.mask & IN_UNMOUNT) addEvent(path, kODFileSystemEventItemIsDir | kODFileSystemEventMustScanSubDirs);
      }
    }
  }
}

void ODFileSystemEventStream::deliver() {
  std::vector<Event> events;
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard guard(mutex_);
    // Swapping the list and clearing delivery_ under one lock means an event arriving during the
    // posts below starts a new gathering with its own delayed call.
    events.swap(pending_);
    delivery_ = 0;
    for (std::size_t i = 0; i < events.size(); ++i) ids.push_back(nextEventId_++);
  }
  if (events.empty()) return;
  auto& center = ODNotificationCenter::defaultCenter();
  // A general notification without a path goes out once per gathering, ahead of those for the
  // single paths.
  center.postNotificationName(kODFileSystemEventStreamDidChangeNotification, this);
  for (std::size_t i = 0; i < events.size(); ++i) {
    center.postNotificationName(
        kODFileSystemEventStreamDidChangeAtPathNotification, this,
        {{kODFileSystemEventStreamEventIdKey, ids[i]},
         {kODFileSystemEventStreamChangedDirectoryKey, events[i].path + "/"},
         {kODFileSystemEventStreamMustScanSubdirectoriesKey, bool(events[i].flags & kODFileSystemEventMustScanSubDirs)},
         {kODFileSystemEventStreamEventFlagsKey, events[i].flags}});
  }
}

// ---- The listener ------------------------------------------------------------------

ODFileSystemListener& ODFileSystemListener::sharedListener() {
  static ODFileSystemListener* listener = [] {
    auto* shared = new ODFileSystemListener(0.5);  // lives as long as the process
    // Folders the program itself reports as changed (FNNotify) reach the observers as
    // events of their own.
    setFolderChangeHandler([shared](const std::string& folder) { shared->noteFolderChanged(folder); });
    return shared;
  }();
  return *listener;
}

ODFileSystemListener::ODFileSystemListener(double latency)
    : stream_(std::make_unique<ODFileSystemEventStream>(std::vector<std::string>{}, latency)) {
  start();
}

ODFileSystemListener::~ODFileSystemListener() {
  unregisterFromFileSystemNotifications();
  stream_->stop();
}

void ODFileSystemListener::addObserver(const ObserverRef& observer, const std::string& rawPath) {
  // An expired reference could never be called, so it gets no entry and causes no watch.
  if (observer.expired()) return;
  const std::string path = normalisedFolderPath(rawPath);
  std::lock_guard guard(mutex_);
  Observers& observers = dispathTable_[path];
  for (const ObserverRef& o : observers)
    if (sameObserver(o, observer)) return;
  // Only the first observer of a path adds the kernel watch; removeObserverForPath() drops it with
  // the last. The observer is registered even if the watch fails, and then still receives changes
  // reported through noteFolderChanged().
  if (observers.empty()) stream_->watch(path);
  observers.push_back(observer);
  reverseDispathTable_[observer].push_back(path);
}

void ODFileSystemListener::removeObserverForPath(const ObserverRef& observer, const std::string& rawPath) {
  const std::string path = normalisedFolderPath(rawPath);
  std::lock_guard guard(mutex_);
  auto it = dispathTable_.find(path);
  if (it == dispathTable_.end()) return;
  std::erase_if(it->second, [&](const ObserverRef& o) { return sameObserver(o, observer); });
  if (it->second.empty()) {
    dispathTable_.erase(it);
    stream_->unwatch(path);
  }
}

void ODFileSystemListener::removeObserver(const ObserverRef& observer) {
  std::lock_guard guard(mutex_);
  auto it = reverseDispathTable_.find(observer);
  if (it == reverseDispathTable_.end()) return;
  // removeObserverForPath() locks mutex_ again on this thread, so the mutex has to be a recursive
  // one.
  const std::vector<std::string> paths = it->second;
  for (const std::string& path : paths) removeObserverForPath(observer, path);
  reverseDispathTable_.erase(observer);
}

void ODFileSystemListener::start() {
  registerForFileSystemNotifications();
  stream_->start();
}

void ODFileSystemListener::stop() {
  unregisterFromFileSystemNotifications();
  stream_->stop();
}

void ODFileSystemListener::registerForFileSystemNotifications() {
  // Keeps a repeated start() from registering twice, which would tell the observers of each change
  // twice.
  if (registration_) return;
  registration_ = ODNotificationCenter::defaultCenter().addObserver(
      kODFileSystemEventStreamDidChangeAtPathNotification,
      ODNotificationCenter::InfoObserver([this](const ODNotificationCenter::Notification& n) {
        const std::string* path = userInfoValue<std::string>(n.userInfo, kODFileSystemEventStreamChangedDirectoryKey);
        const std::uint32_t* flags = userInfoValue<std::uint32_t>(n.userInfo, kODFileSystemEventStreamEventFlagsKey);
        if (path && flags) fileSystemDidChangeAtPath(*path, *flags);
      }),
      stream_.get());
}

void ODFileSystemListener::unregisterFromFileSystemNotifications() {
  if (!registration_) return;
  ODNotificationCenter::defaultCenter().removeObserver(registration_);
  registration_ = 0;
}

void ODFileSystemListener::fileSystemDidChangeAtPath(const std::string& rawPath, std::uint32_t flags) {
  // Folder, attribute and must-scan together: the stream's report of its own
  // bookkeeping, not a change anyone needs.
  if (flags == (kODFileSystemEventItemIsDir | kODFileSystemEventInodeMetaMod | kODFileSystemEventMustScanSubDirs))
    return;
  // The stream appends a slash to the path, while the table's keys have none.
  const std::string path = normalisedFolderPath(rawPath);
  // The observers are taken under the lock and told after it: the main queue's wake-up
  // is the host's.
  std::vector<std::shared_ptr<ODFileSystemObserver>> observers;
  {
    std::lock_guard guard(mutex_);
    auto it = dispathTable_.find(path);
    if (it == dispathTable_.end()) return;
    for (const ObserverRef& ref : it->second)
      if (std::shared_ptr<ODFileSystemObserver> observer = ref.lock()) observers.push_back(std::move(observer));
  }
  auto notification = std::make_shared<const ODNotificationCenter::Notification>(ODNotificationCenter::Notification{
      kODFileSystemListenerDidChangeAtPathNotification,
      nullptr,
      {{"path", path}, {kODFileSystemListenerMustScanSubdirectoriesKey, bool(flags & kODFileSystemEventMustScanSubDirs)}}});
  // The call holds its observer until it has run; a freed observer gets none.
  for (std::shared_ptr<ODFileSystemObserver>& observer : observers)
    performOnMainThread([observer = std::move(observer), notification] { observer->folderDidChange(*notification); });
}

void ODFileSystemListener::noteFolderChanged(const std::string& path) {
  // Going through the stream merges the report with kernel events for the same folder and gives it
  // the same delay. A folder nobody observes is dropped later, at the table lookup.
  stream_->addEvent(normalisedFolderPath(path), kODFileSystemEventItemIsDir);
}

// Lists the paths that have observers, whether or not the kernel accepted a watch for them.
std::vector<std::string> ODFileSystemListener::watchedPaths() const {
  std::lock_guard guard(mutex_);
  std::vector<std::string> paths;
  for (const auto& [path, observers] : dispathTable_) paths.push_back(path);
  return paths;
}

}  // namespace od
