// The preview requests of the browser items and the worker threads that serve them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/PresetFiles.h"
#include "Backend/Utils/WorkerPool.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/Caches/ODImageDataLoader.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

std::atomic<bool> gPreviewWorking{false};

// The workers' registry, never destroyed: a worker may still be leaving at exit.
// A worker is entered by startThreads before its thread starts, so that a stop that
// follows at once still waits for it; indices may repeat while a stopped worker leaves.
struct PreviewRegistry {
  std::mutex lock;
  std::condition_variable changed;
  std::multiset<unsigned> threads;
  /// The file each worker is making a preview of, by worker.
  std::map<unsigned, std::string> working;
};
PreviewRegistry& previewRegistry() {
  static auto* registry = new PreviewRegistry;
  return *registry;
}

// The request queues by identifier (node-based: the key lists keep their addresses).
std::map<std::string, std::vector<std::string>>& previewQueues() {
  static auto* queues = new std::map<std::string, std::vector<std::string>>;
  return *queues;
}

void postPreviewQueueState(const std::vector<std::string>* keys, bool empty) {
  performOnMainThread([keys, empty] {
    ODNotificationCenter::defaultCenter().postNotificationName(kODQueueEmptyStateNotification, keys,
                                                               {{kODQueueEmptyStateKey, empty}});
  });
}

template <class T>
T previewContextValue(const ODItemTaskContext& context, const char* key, T fallback) {
  auto it = context.find(key);
  if (it == context.end()) return fallback;
  const T* value = std::any_cast<T>(&it->second);
  return value ? *value : fallback;
}

// The tasks ahead of a worker's current one that other workers were making when it
// took it: its preview goes into the cache after theirs (or after a short wait), so
// that the previews arrive in the order they were asked for although several workers
// make them at once.
thread_local std::vector<ODItemTaskQueue::Ptr> tPredecessors;
std::mutex gDeliveryLock;
std::condition_variable gDelivered;
constexpr std::chrono::milliseconds kDeliveryWait(50);

void awaitPredecessors() {
  if (tPredecessors.empty()) return;
  std::unique_lock held(gDeliveryLock);
  gDelivered.wait_for(held, kDeliveryWait, [] {
    return std::all_of(tPredecessors.begin(), tPredecessors.end(),
                       [](const ODItemTaskQueue::Ptr& t) { return t->isFinished(); });
  });
  tPredecessors.clear();
}

// Under the global queue's lock: the first waiting task, marked executing.
bool nextPreviewTask(ODItemTaskQueue& q, ODItemTaskQueue::Ptr* task, std::string* key) {
  std::unique_lock held(q);
  for (;;) {
    if (!gPreviewWorking) return false;
    tPredecessors.clear();
    for (std::size_t i = 0; i < q.count(); ++i) {
      ODItemTaskQueue::Ptr t = q.taskAtIndex(i);
      if (!t->isExecuting() && !t->isFinished()) {
        t->setExecuting(true);
        *task = t;
        *key = q.keyAtIndex(i);
        return true;
      }
      if (t->isExecuting()) tPredecessors.push_back(t);
    }
    q.condition().wait(held);
  }
}

void finalizePreviewTask(ODItemTaskQueue& q, const ODItemTaskQueue::Ptr& task, const std::string& key) {
  std::unique_lock held(q);
  if (q.taskForKey(key) == task) {
    std::lock_guard queuesHeld(ODItem::queuesLock());
    for (auto& [identifier, keys] : previewQueues()) {
      const auto before = keys.size();
      keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
      if (before && keys.empty()) postPreviewQueueState(&keys, true);
    }
    q.removeTask(task, key);
  }
  task->setFinished(true);
  task->setExecuting(false);
  { std::lock_guard delivery(gDeliveryLock); }
  gDelivered.notify_all();
}

void previewWorker(unsigned index) {
  PreviewRegistry& registry = previewRegistry();
  ODItemTaskQueue& q = ODItem::globalQueue();
  ODItemTaskQueue::Ptr task;
  std::string key;
  while (gPreviewWorking && nextPreviewTask(q, &task, &key)) {
    {
      std::lock_guard held(registry.lock);
      registry.working[index] = key;
    }
    task->run();
    {
      std::lock_guard held(registry.lock);
      registry.working.erase(index);
    }
    tPredecessors.clear();
    finalizePreviewTask(q, task, key);
    task.reset();
  }
  {
    std::lock_guard held(registry.lock);
    registry.threads.erase(registry.threads.find(index));
  }
  registry.changed.notify_all();
}

}  // namespace

std::recursive_mutex& ODItem::queuesLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

ODItemTaskQueue& ODItem::globalQueue() {
  static auto* q = new ODItemTaskQueue;
  return *q;
}

std::vector<std::string>& ODItem::queue(const std::string& identifier) {
  std::lock_guard held(ODItem::queuesLock());
  return previewQueues()[identifier];
}

bool ODItem::isWorking() { return gPreviewWorking; }

void ODItem::startThreads() {
  if (gPreviewWorking.exchange(true)) return;
  // The workers are stopped before the process's statics go at exit: a worker in the
  // middle of a preview uses the caches, the database and the main queue.
  static std::once_flag stopAtExit;
  std::call_once(stopAtExit, [] { std::atexit([] { ODItem::stopThreads(); }); });
  // One worker for each core the process may run on (a process confined to two cores
  // of a large machine decoding fifteen pictures at once only holds more of them).
  const unsigned count = coreCount();
  PreviewRegistry& registry = previewRegistry();
  {
    std::lock_guard held(registry.lock);
    for (unsigned i = 0; i < count; ++i) registry.threads.insert(i);
  }
  registry.changed.notify_all();
  for (unsigned i = 0; i < count; ++i) std::thread(previewWorker, i).detach();
}

void ODItem::stopThreads() {
  gPreviewWorking = false;
  {
    std::lock_guard held(globalQueue());
    globalQueue().broadcast();
  }
  PreviewRegistry& registry = previewRegistry();
  std::unique_lock held(registry.lock);
  // Bounded: a worker held in a file (a read that does not return) is left behind,
  // named, and Quit goes on; it was only making a preview.
  // Quit stops the workers on several roads: once one has given up on a worker, the
  // next do not wait for it again.
  static std::size_t leftBehind = 0;
  const auto wait = std::chrono::milliseconds(
      leftBehind && registry.threads.size() <= leftBehind ? 0 : kPreviewWorkersStopMilliseconds);
  if (registry.changed.wait_for(held, wait, [&] { return registry.threads.empty(); })) return;
  if (leftBehind && registry.threads.size() <= leftBehind) return;
  leftBehind = registry.threads.size();
  std::vector<std::string> files;
  for (const auto& entry : registry.working) files.push_back(entry.second);
  const std::size_t left = registry.threads.size();
  held.unlock();
  std::fprintf(stderr, "[OD] %zu preview worker(s) did not stop in time and are left behind\n", left);
  for (const std::string& file : files) std::fprintf(stderr, "[OD]   still reading \"%s\"\n", file.c_str());
}

void stopItemPreviewWorkers() {
  ODImageDataLoader::stopServices();
  ODItem::stopThreads();
}

ODItemTaskQueue::Ptr ODItem::preferedTask(const ODItemTaskQueue::Ptr& first, const ODItemTaskQueue::Ptr& second) {
  if (!first || first->context().empty()) return second;
  if (!second || second->context().empty()) return first;
  const bool r1 = previewContextValue(first->context(), "reflection", false);
  const bool r2 = previewContextValue(second->context(), "reflection", false);
  if (r1 != r2) return r1 ? first : second;
  const auto t1 = previewContextValue<std::uint32_t>(first->context(), "previewType", 0);
  const auto t2 = previewContextValue<std::uint32_t>(second->context(), "previewType", 0);
  if (t1 == t2) {
    const CGSize s1 = previewContextValue(first->context(), "size", CGSize{0, 0});
    const CGSize s2 = previewContextValue(second->context(), "size", CGSize{0, 0});
    return s1.width >= s2.width || s1.height >= s2.height ? first : second;
  }
  const auto full = [](std::uint32_t t) { return t == 0xFBFE || t == 0xFFFF; };
  if (full(t1)) return first;
  if (full(t2)) return second;
  return t1 > t2 ? first : second;
}

bool ODItem::requestImageOfSize(CGSize size, bool reflection, std::uint32_t type, const std::string& identifier) {
  if (!isWorking() || !(size.width > 0 && size.height > 0)) return false;
  const std::string key = url();
  ODItemTaskContext context{{"iconPath", iconPath()},  {"realPath", key},        {"identifier", identifier},
                            {"displayName", displayName()}, {"size", size}, {"previewType", type},
                            {"reflection", reflection}};
  std::string queueIdentifier = identifier;
  if (type == 64 && !queueIdentifier.ends_with(" Icons")) queueIdentifier += " Icons";
  ODItemTaskContext queued = context;
  queued["identifier"] = queueIdentifier;
  auto task = ODItemTask::make(
      shared_from_this(),
      [](const std::shared_ptr<void>& target, const ODItemTaskContext& c) {
        static_cast<ODItem*>(target.get())->createPreview(c);
      },
      queued, 1);
  ODItemTaskQueue& q = globalQueue();
  if (!reflection && UserDefaults::standardUserDefaults().boolForKey("ODBrowserCacheOnDisk")) {
    // A task that is waiting or running for the path and serves this request as well
    // delivers the preview: the database was asked when it was queued, and only that
    // task writes the path's thumbnail.
    bool served = false;
    {
      std::lock_guard held(q);
      const ODItemTaskQueue::Ptr stored = q.taskForKey(key);
      served = stored && !stored->isFinished() && preferedTask(stored, task) == stored;
    }
    ODDatabaseManager* database = served ? nullptr : ODDatabaseManager::sharedManager();
    if (database && database->existsCachedImageForItem(databaseItem(), size, type, currentPageNumber())) {
      createPreview(context);
      return true;
    }
  }
  std::lock_guard held(q);
  std::vector<std::string>& keys = queue(queueIdentifier);
  const ODItemTaskQueue::Ptr stored = q.taskForKey(key);
  const ODItemTaskQueue::Ptr chosen = preferedTask(stored, task);
  if (!chosen->isExecuting() && !chosen->isFinished()) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      if (keys.empty()) postPreviewQueueState(&keys, false);
      keys.push_back(key);
    }
    if (chosen != stored) {
      q.setTask(chosen, key);
      q.signal();
    }
  }
  chosen->incrementRequests();
  return true;
}

void ODItem::sweepImageQueue(const std::string& identifier) {
  ODItemTaskQueue& q = globalQueue();
  std::lock_guard held(q);
  std::vector<std::string>& keys = queue(identifier);
  for (std::size_t i = keys.size(); i-- > 0;) {
    const std::string key = keys[i];
    const ODItemTaskQueue::Ptr task = q.taskForKey(key);
    if (task && task->isExecuting()) continue;
    if (task && task->requests() > 0) {
      task->decrementRequests();
      continue;
    }
    keys.erase(keys.begin() + std::ptrdiff_t(i));
    if (keys.empty()) postPreviewQueueState(&keys, true);
    if (task) q.removeTask(task, key);
  }
}

void ODItem::createPreview(const ODItemTaskContext& context) {
  const auto iconPath = previewContextValue(context, "iconPath", std::string());
  const auto realPath = previewContextValue(context, "realPath", std::string());
  const auto displayName = previewContextValue(context, "displayName", std::string());
  const CGSize size = previewContextValue(context, "size", CGSize{0, 0});
  const bool reflection = previewContextValue(context, "reflection", false);
  std::uint32_t type = previewContextValue<std::uint32_t>(context, "previewType", 0);
  const std::shared_ptr<ODSharedCache> group = cacheGroup();
  std::shared_ptr<ODPreviewImage> preview;
  if (reflection) {
    auto cached = std::dynamic_pointer_cast<ODPreviewImage>(group->objectForKey(realPath));
    if (cached && cached->mask() == type && cached->hasImageFittedInSize(size)) {
      logBrowserDebugMessage("Only reflection should be created for %s", displayName.c_str());
      cached->createReflectionImage();
      preview = cached;
    }
  }
  if (!preview) {
    logBrowserDebugMessage("Creating preview for: %s...", displayName.c_str());
    const auto limit =
        std::uint64_t(UserDefaults::standardUserDefaults().integerForKey("ODBrowserSkipsHighQualityThumbnailIfFileSizeMoreThan"));
    // Files over the limit get only the cheap kinds of preview.
    if (limit != 0 && fileSize() > limit * 1048576) type &= 0x60;
    preview = previewImageAtPath(iconPath, displayName, size, type);
    if (!preview) return;
    if (reflection) preview->createReflectionImage();
  }
  awaitPredecessors();
  group->setObject(preview, realPath);
  noteParentPreviewImageDidChange(shared_from_this());
}

std::shared_ptr<ODPreviewImage> ODItem::previewImageAtPath(const std::string& path, const std::string& title,
                                                           CGSize size, std::uint32_t type) {
  return ODPreviewImage::imageWithPath(path, size, type, title, *this);
}

CGImageRef ODItem::resourceIcon(const std::string& fileName, const std::string& folder) {
  // Large enough for the largest cell; the previews are reduced from it.
  constexpr double kIconSide = 512;
  static std::mutex lock;
  static std::map<std::string, CGPtr<CGImage>> icons;
  {
    std::lock_guard held(lock);
    if (const auto it = icons.find(folder + "/" + fileName); it != icons.end()) return it->second.get();
  }
  // Read outside the lock (a reader may take a while); two first reads at once only
  // make the icon twice, and the first one kept is the one every caller gets.
  const std::string path = resourcesFilePath(folder, fileName);
  if (path.empty()) return nullptr;
  std::uint32_t mask = kODPreviewWayOwnLoader;
  CGPtr<CGImage> icon(ODPreviewLoader::newPreviewImageFromPath(ODPreviewLoader::standardWays(), path,
                                                               CGSize{kIconSide, kIconSide}, false, &mask, nullptr,
                                                               false));
  if (!icon) return nullptr;
  std::lock_guard held(lock);
  return icons.emplace(folder + "/" + fileName, std::move(icon)).first->second.get();
}

bool ODItem::shouldInvalidatePreview(const std::shared_ptr<ODPreviewImage>& preview, int, bool reflection) {
  if (!preview) return true;
  if (reflection && !preview->reflectionImage()) return true;
  return isAlias() && !(preview->type() & 64);
}

}  // namespace od
