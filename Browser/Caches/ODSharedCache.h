// The browser's pictures kept in memory: named groups (ODSharedCache), each a
// thread-safe dictionary from key (the item's path) to object, with a limit on the number
// of objects, the time each entry was last used, and listeners told on the main queue when
// keys enter and leave. ODPreviewCache is the facade over the groups the browser shares,
// and owns the cleaning thread that keeps the preview groups near their limits and, every
// fifteenth turn, the thumbnail database under its size limit.
//
// Every item of one tree shares its root's group; the shared groups are
// "ODImagePreviewCacheGroup" (previews), "ODVarnelImagePreviewCacheGroup",
// "ODImageDataCacheGroup" (loaded image data) and "NSImageCacheGroup" (icons).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// A cached object: what the groups hold. A folder's change note updates its count.
class ODCachedPreview {
 public:
  virtual ~ODCachedPreview() = default;
  /// The picture of a preview (not retained again); null for objects without one.
  virtual CGImageRef previewPicture() const { return nullptr; }
  virtual void setFilesCount(long count) { filesCount_ = count; }
  long filesCount() const { return filesCount_; }

 private:
  long filesCount_ = 0;
};

/// What a view that shows cached pictures answers.
class ODSharedCacheListener {
 public:
  virtual ~ODSharedCacheListener() = default;
  virtual void imagesWithKeysDidCache(const std::vector<std::string>& keys) { (void)keys; }
  virtual void imagesWithKeysDidUncache(const std::vector<std::string>& keys) { (void)keys; }
  /// The listener still shows the picture of the key (asked on the cleaning thread).
  virtual bool needsImageWithKeyInCache(const std::string& key) {
    (void)key;
    return false;
  }
};

using ODSharedCacheClock = std::chrono::steady_clock;

/// One entry: the object and when it was last used (none: older than any other).
class ODSharedCachedItem {
 public:
  explicit ODSharedCachedItem(std::shared_ptr<ODCachedPreview> object);
  /// The object; dates the entry now when touch is set.
  std::shared_ptr<ODCachedPreview> cachedObject(bool touch);
  std::optional<ODSharedCacheClock::time_point> lastReferenceDate() const;
  void setLastReferenceDate(std::optional<ODSharedCacheClock::time_point> date);
  /// -1, 0 or 1 as this entry was used before, with or after the other.
  int compareByLastReferenceDate(const ODSharedCachedItem& other) const;

 private:
  mutable std::mutex lock_;
  std::shared_ptr<ODCachedPreview> object_;
  std::optional<ODSharedCacheClock::time_point> date_;
};

class ODSharedCache {
 public:
  using Action = void (ODSharedCacheListener::*)(const std::vector<std::string>&);
  using Listener = std::shared_ptr<ODSharedCacheListener>;

  /// The group of that name, made on first use and kept for the life of the process.
  static std::shared_ptr<ODSharedCache> cacheGroup(const std::string& name);

  explicit ODSharedCache(std::string name);
  const std::string& name() const { return name_; }

  std::size_t count() const;
  /// The stored maximum times the number of cache listeners (at least 1).
  std::int64_t maxCachedObjects() const;
  void setMaxCachedObjects(std::int64_t maximum);

  /// The object, its entry touched; null for a key not present.
  std::shared_ptr<ODCachedPreview> objectForKey(const std::string& key);
  /// Stores (replacing); the cache listeners are told on the main queue. A null object
  /// changes nothing.
  void setObject(std::shared_ptr<ODCachedPreview> object, const std::string& key);
  void removeObjectForKey(const std::string& key);
  /// Removes the keys present; the uncache listeners are told of those on the main queue.
  void removeObjectsForKeys(const std::vector<std::string>& keys);
  /// Empties the group and tells the uncache listeners at once, on this thread.
  void removeAllObjects();
  void updateObjectForKey(const std::string& key);

  std::optional<std::string> keyForOldestObject() const;
  /// The oldest keys beyond maxCachedObjects, oldest first.
  std::vector<std::string> keysForUnnecessaryObjects() const;
  /// The oldest keys beyond those whose pictures (the youngest first) fit in budget
  /// bytes, oldest first.
  std::vector<std::string> keysBeyondPictureBytes(std::size_t budget) const;

  std::set<Listener> cacheListeners() const;
  std::set<Listener> uncacheListeners() const;
  void addCacheListener(const Listener& listener);
  void removeCacheListener(const Listener& listener);
  void addUncacheListener(const Listener& listener);
  void removeUncacheListener(const Listener& listener);
  Action didCacheAction() const;
  void setDidCacheAction(Action action);
  Action didUncacheAction() const;
  void setDidUncacheAction(Action action);

  /// Dates an entry (tests place entries in time).
  void setLastReferenceDateForKey(const std::string& key, std::optional<ODSharedCacheClock::time_point> date);

 private:
  std::vector<std::pair<std::string, std::optional<ODSharedCacheClock::time_point>>> keysByAge() const;

  const std::string name_;
  mutable std::recursive_mutex lock_;
  std::map<std::string, std::shared_ptr<ODSharedCachedItem>> items_;
  std::set<Listener> cacheListeners_, uncacheListeners_;
  Action didCache_ = &ODSharedCacheListener::imagesWithKeysDidCache;
  Action didUncache_ = &ODSharedCacheListener::imagesWithKeysDidUncache;
  std::int64_t maximum_ = 100;
};

class ODPreviewCache {
 public:
  /// Starts the cleaning thread once (any message to the preview cache starts it too):
  /// the browser starts it with its preview workers, since its items reach their groups
  /// by name.
  static void startCleaning();
  static void addCachedImage(std::shared_ptr<ODCachedPreview> image, const std::string& key);
  static std::shared_ptr<ODCachedPreview> cachedImageForKey(const std::string& key);
  static void addCachedImageData(std::shared_ptr<ODCachedPreview> data, const std::string& key);
  static std::shared_ptr<ODCachedPreview> cachedImageDataForKey(const std::string& key);
  static void addCachedIcon(std::shared_ptr<ODCachedPreview> icon, const std::string& key);
  static std::shared_ptr<ODCachedPreview> cachedIconForKey(const std::string& key);
  /// Removes the keys from the icon, preview and Varnel preview groups.
  static void uncacheForKey(const std::string& key);
  static void uncacheForKeys(const std::vector<std::string>& keys);
  static std::int64_t maxCachedImages();
  static void setMaxCachedImages(std::int64_t maximum);
  static void clearAll();
  static void addCacheListener(const ODSharedCache::Listener& listener);
  static void removeCacheListener(const ODSharedCache::Listener& listener);
  static void addUncacheListener(const ODSharedCache::Listener& listener);
  static void removeUncacheListener(const ODSharedCache::Listener& listener);

  /// Cleans the preview groups with "ODBrowserThumbnailsCacheSize"; the larger pressure.
  static double cleanCachedImages();
  /// Keeps the group within M + 9 M s objects (M its maximum); the pressure, 0 to 1.
  static double cleanCachedImagesInCache(ODSharedCache& cache, double sizeFactor);
  static void removeOldImagesInCache(ODSharedCache& cache);
  /// The pictures of a preview group in memory, at most: about 870 previews of 256
  /// pixels, 3,500 of 128.
  static constexpr std::size_t kPreviewPicturesBytes = std::size_t(128) << 20;
  /// Removes the oldest entries whose pictures go beyond budget bytes (those a listener
  /// still shows stay, touched); 1 when there were such entries, else 0.
  static double keepPicturesWithinBytes(ODSharedCache& cache, std::size_t budget);
  static void removeOldestImageInCache(ODSharedCache& cache);
  /// One turn of the cleaning thread (turn counts from 0): the seconds it then sleeps.
  static double cleaningTurn(std::uint64_t* diskTurn);
};

}  // namespace od
