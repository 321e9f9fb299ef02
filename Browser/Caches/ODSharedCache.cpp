/*
 * Keeps previews in memory in named groups and drops the least recently used ones from a
 * background thread. Each use gives an entry a new time, and those times decide what goes first.
 * The first use through the preview cache starts the thread, which measures the image and Varnel
 * groups again and again and works faster the fuller they are. Before an old entry goes, the
 * listeners are asked whether they still need it. Listeners hear of changes after the group's lock
 * is let go, mostly through the main thread.
 */
#include "Browser/Caches/ODSharedCache.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

// Each use of an entry gets a later time than every earlier one, so that entries used in
// one clock tick still have an order.
// The class-wide state is never destroyed: the cleaning thread runs until the process ends.
ODSharedCacheClock::time_point nextSharedCacheReference() {
  static auto* lock = new std::mutex;
  static ODSharedCacheClock::time_point last;
  std::lock_guard guard(*lock);
  // If the last time was 100 and the clock still says 100, the result is 101; if the clock says
  // 105, it is 105. The times can therefore run slightly ahead of the clock.
  last = std::max(ODSharedCacheClock::now(), last + ODSharedCacheClock::duration(1));
  return last;
}

// Queues one call for each listener, with copies of the keys and the action, so a later change to
// the group does not affect what is told.
void tellSharedCacheListeners(const std::set<ODSharedCache::Listener>& listeners, ODSharedCache::Action action,
                              const std::vector<std::string>& keys) {
  for (const auto& listener : listeners)
    performOnMainThread([listener, action, keys] { ((*listener).*action)(keys); });
}

}  // namespace

// ---- Entries ------------------------------------------------------------------------------

ODSharedCachedItem::ODSharedCachedItem(std::shared_ptr<ODCachedPreview> object)
    : object_(std::move(object)), date_(nextSharedCacheReference()) {}

// With touch the entry becomes the youngest; without it the look leaves the order of removal as it
// was.
std::shared_ptr<ODCachedPreview> ODSharedCachedItem::cachedObject(bool touch) {
  std::lock_guard guard(lock_);
  if (touch) date_ = nextSharedCacheReference();
  return object_;
}

std::optional<ODSharedCacheClock::time_point> ODSharedCachedItem::lastReferenceDate() const {
  std::lock_guard guard(lock_);
  return date_;
}

// An empty date sorts before every real one, which makes the entry the next to go.
void ODSharedCachedItem::setLastReferenceDate(std::optional<ODSharedCacheClock::time_point> date) {
  std::lock_guard guard(lock_);
  date_ = date;
}

// Gives -1 when this entry was used earlier, 1 when later and 0 when the dates are equal. Each
// date is read under its own entry's lock, one after the other.
int ODSharedCachedItem::compareByLastReferenceDate(const ODSharedCachedItem& other) const {
  const auto a = lastReferenceDate(), b = other.lastReferenceDate();
  return a < b ? -1 : (b < a ? 1 : 0);
}

// ---- Groups ---------------------------------------------------------------------------------

std::shared_ptr<ODSharedCache> ODSharedCache::cacheGroup(const std::string& name) {
  static auto* lock = new std::mutex;
  static auto* groups = new std::map<std::string, std::shared_ptr<ODSharedCache>>;
  std::lock_guard guard(*lock);
  // Makes an empty slot for a new name, filled on the next line. Groups are not taken out of the
  // map, so a reference to one stays valid.
  auto& group = (*groups)[name];
  if (!group) group = std::make_shared<ODSharedCache>(name);
  return group;
}

ODSharedCache::ODSharedCache(std::string name) : name_(std::move(name)) {}

std::size_t ODSharedCache::count() const {
  std::lock_guard guard(lock_);
  return items_.size();
}

// The maximum counts per cache listener: with 100 and three listeners it is 300, and with no
// listener it is still 100.
std::int64_t ODSharedCache::maxCachedObjects() const {
  std::lock_guard guard(lock_);
  return maximum_ * std::int64_t(std::max<std::size_t>(cacheListeners_.size(), 1));
}

void ODSharedCache::setMaxCachedObjects(std::int64_t maximum) {
  std::lock_guard guard(lock_);
  maximum_ = maximum;
}

// Fetching counts as a use and protects the entry from removal for a while.
std::shared_ptr<ODCachedPreview> ODSharedCache::objectForKey(const std::string& key) {
  std::lock_guard guard(lock_);
  auto it = items_.find(key);
  return it == items_.end() ? nullptr : it->second->cachedObject(true);
}

// A key already present gets a new entry with a new date. A null object is ignored and does not
// remove what is there.
void ODSharedCache::setObject(std::shared_ptr<ODCachedPreview> object, const std::string& key) {
  if (!object) return;
  std::set<Listener> listeners;
  Action action;
  {
    std::lock_guard guard(lock_);
    items_[key] = std::make_shared<ODSharedCachedItem>(std::move(object));
    // The listeners and the action are copied under the lock and used after it, so that telling
    // them does not hold up the group.
    listeners = cacheListeners_;
    action = didCache_;
  }
  tellSharedCacheListeners(listeners, action, {key});
}

void ODSharedCache::removeObjectForKey(const std::string& key) { removeObjectsForKeys({key}); }

// Reports the keys that were really present; a key named twice is reported once, as the second
// erase finds nothing. The listeners are told even when the list is empty.
void ODSharedCache::removeObjectsForKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> removed;
  std::set<Listener> listeners;
  Action action;
  {
    std::lock_guard guard(lock_);
    for (const std::string& key : keys)
      if (items_.erase(key)) removed.push_back(key);
    listeners = uncacheListeners_;
    action = didUncache_;
  }
  tellSharedCacheListeners(listeners, action, removed);
}

void ODSharedCache::removeAllObjects() {
  std::vector<std::string> removed;
  std::set<Listener> listeners;
  Action action;
  {
    std::lock_guard guard(lock_);
    for (const auto& entry : items_) removed.push_back(entry.first);
    items_.clear();
    listeners = uncacheListeners_;
    action = didUncache_;
  }
  // Told on this thread at once, but after the lock is let go: a listener may use the
  // group, or wait for a thread that does.
  for (const auto& listener : listeners) ((*listener).*action)(removed);
}

void ODSharedCache::updateObjectForKey(const std::string& key) {
  std::lock_guard guard(lock_);
  if (auto it = items_.find(key); it != items_.end()) it->second->cachedObject(true);
}

void ODSharedCache::setLastReferenceDateForKey(const std::string& key,
                                               std::optional<ODSharedCacheClock::time_point> date) {
  std::lock_guard guard(lock_);
  if (auto it = items_.find(key); it != items_.end()) it->second->setLastReferenceDate(date);
}

// Oldest first, with entries without a date at the front. The dates are copied before sorting, so
// a use in the meantime cannot upset the comparison.
std::vector<std::pair<std::string, std::optional<ODSharedCacheClock::time_point>>> ODSharedCache::keysByAge() const {
  std::vector<std::pair<std::string, std::optional<ODSharedCacheClock::time_point>>> keys;
  {
    std::lock_guard guard(lock_);
    keys.reserve(items_.size());
    for (const auto& [key, item] : items_) keys.emplace_back(key, item->lastReferenceDate());
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return keys;
}

// An entry without a date is older than any other, so the search ends at the first one.
std::optional<std::string> ODSharedCache::keyForOldestObject() const {
  std::lock_guard guard(lock_);
  std::optional<std::string> oldest;
  std::optional<ODSharedCacheClock::time_point> oldestDate;
  for (const auto& [key, item] : items_) {
    const auto date = item->lastReferenceDate();
    if (!date) return key;
    if (!oldest || *date < *oldestDate) {
      oldest = key;
      oldestDate = date;
    }
  }
  return oldest;
}

// Gives the oldest keys above the maximum: with 12 entries and a maximum of 10, the two oldest. A
// negative maximum counts as zero and gives them all.
std::vector<std::string> ODSharedCache::keysForUnnecessaryObjects() const {
  // The two calls below take the same lock again, so it has to be a recursive one. Holding it
  // throughout keeps the number of entries and the maximum in step.
  std::lock_guard guard(lock_);
  const auto keys = keysByAge();
  const std::int64_t maximum = maxCachedObjects();
  std::vector<std::string> out;
  if (std::int64_t(keys.size()) > maximum)
    for (std::size_t i = 0; i < keys.size() - std::size_t(std::max<std::int64_t>(maximum, 0)); ++i)
      out.push_back(keys[i].first);
  return out;
}

// Counts from the youngest entry until one no longer fits; that one and all older ones are
// returned, oldest first. With a budget of 100 and sizes 60, 30, 20 and 5 from the youngest on,
// the first two stay at 90 bytes. The last also goes, though it would fit, because age decides.
std::vector<std::string> ODSharedCache::keysBeyondPictureBytes(std::size_t budget) const {
  struct Entry {
    // Points at the key inside the map, which is valid because the lock is held until the function
    // returns.
    const std::string* key;
    std::optional<ODSharedCacheClock::time_point> date;
    std::size_t bytes;
  };
  std::lock_guard guard(lock_);
  std::vector<Entry> entries;
  entries.reserve(items_.size());
  for (const auto& [key, item] : items_) {
    // Not a touch: measuring must not make every entry look freshly used.
    const std::shared_ptr<ODCachedPreview> object = item->cachedObject(false);
    CGImageRef picture = object ? object->previewPicture() : nullptr;
    entries.push_back({&key, item->lastReferenceDate(),
                       picture ? CGImageGetBytesPerRow(picture) * CGImageGetHeight(picture) : 0});
  }
  // The youngest first: they stay while they fit.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.date > b.date; });
  std::size_t bytes = 0, kept = 0;
  while (kept < entries.size() && bytes + entries[kept].bytes <= budget) bytes += entries[kept++].bytes;
  std::vector<std::string> out;
  for (std::size_t i = entries.size(); i-- > kept;) out.push_back(*entries[i].key);
  return out;
}

// Returns a copy, so the caller can go through the listeners without holding the lock.
std::set<ODSharedCache::Listener> ODSharedCache::cacheListeners() const {
  std::lock_guard guard(lock_);
  return cacheListeners_;
}
std::set<ODSharedCache::Listener> ODSharedCache::uncacheListeners() const {
  std::lock_guard guard(lock_);
  return uncacheListeners_;
}
void ODSharedCache::addCacheListener(const Listener& listener) {
  std::lock_guard guard(lock_);
  // Each listener added here also raises the number of entries the group may hold, see
  // maxCachedObjects.
  if (listener) cacheListeners_.insert(listener);
}
void ODSharedCache::removeCacheListener(const Listener& listener) {
  std::lock_guard guard(lock_);
  cacheListeners_.erase(listener);
}
void ODSharedCache::addUncacheListener(const Listener& listener) {
  std::lock_guard guard(lock_);
  if (listener) uncacheListeners_.insert(listener);
}
void ODSharedCache::removeUncacheListener(const Listener& listener) {
  std::lock_guard guard(lock_);
  uncacheListeners_.erase(listener);
}
ODSharedCache::Action ODSharedCache::didCacheAction() const {
  std::lock_guard guard(lock_);
  return didCache_;
}
void ODSharedCache::setDidCacheAction(Action action) {
  std::lock_guard guard(lock_);
  didCache_ = action;
}
ODSharedCache::Action ODSharedCache::didUncacheAction() const {
  std::lock_guard guard(lock_);
  return didUncache_;
}
void ODSharedCache::setDidUncacheAction(Action action) {
  std::lock_guard guard(lock_);
  didUncache_ = action;
}

// ---- The preview cache ------------------------------------------------------------------------

namespace {

constexpr const char* kPreviewCacheImages = "ODImagePreviewCacheGroup";
constexpr const char* kPreviewCacheVarnel = "ODVarnelImagePreviewCacheGroup";
constexpr const char* kPreviewCacheData = "ODImageDataCacheGroup";
constexpr const char* kPreviewCacheIcons = "NSImageCacheGroup";

// The cleaning thread: runs for the life of the process.
void cleanCachedImagesThread() {
  std::uint64_t turn = 0;
  for (;;) {
    // The turn gives one minus the pressure. At no pressure the thread sleeps 1 second, at 0.5 it
    // sleeps 0.25 seconds, and at full pressure it goes on at once.
    const double delay = ODPreviewCache::cleaningTurn(&turn);
    // The delay is below zero when the work on disk took long; the test has to come before the
    // squaring, which would turn that into a real pause.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay * delay));
  }
}

// A group of the preview cache; the first use starts the cleaning thread.
std::shared_ptr<ODSharedCache> previewCacheGroup(const char* name) {
  ODPreviewCache::startCleaning();
  return ODSharedCache::cacheGroup(name);
}

// A candidate a listener still shows is touched instead of removed.
bool neededBySharedCacheListener(ODSharedCache& cache, const std::string& key) {
  // Asks the listeners on the calling thread, which for cleaning is the background thread, and
  // without the group's lock.
  for (const auto& listener : cache.uncacheListeners()) {
    if (listener->needsImageWithKeyInCache(key)) {
      // Makes the entry the youngest, so that the next turn tries another one first.
      cache.updateObjectForKey(key);
      return true;
    }
  }
  return false;
}

}  // namespace

void ODPreviewCache::startCleaning() {
  // Many threads may come here at once; just one of them starts the cleaner. It is detached, as
  // nobody waits for its end.
  static std::once_flag started;
  std::call_once(started, [] { std::thread(cleanCachedImagesThread).detach(); });
}

void ODPreviewCache::addCachedImage(std::shared_ptr<ODCachedPreview> image, const std::string& key) {
  previewCacheGroup(kPreviewCacheImages)->setObject(std::move(image), key);
}
std::shared_ptr<ODCachedPreview> ODPreviewCache::cachedImageForKey(const std::string& key) {
  return previewCacheGroup(kPreviewCacheImages)->objectForKey(key);
}
void ODPreviewCache::addCachedImageData(std::shared_ptr<ODCachedPreview> data, const std::string& key) {
  previewCacheGroup(kPreviewCacheData)->setObject(std::move(data), key);
}
std::shared_ptr<ODCachedPreview> ODPreviewCache::cachedImageDataForKey(const std::string& key) {
  return previewCacheGroup(kPreviewCacheData)->objectForKey(key);
}
void ODPreviewCache::addCachedIcon(std::shared_ptr<ODCachedPreview> icon, const std::string& key) {
  previewCacheGroup(kPreviewCacheIcons)->setObject(std::move(icon), key);
}
std::shared_ptr<ODCachedPreview> ODPreviewCache::cachedIconForKey(const std::string& key) {
  return previewCacheGroup(kPreviewCacheIcons)->objectForKey(key);
}
void ODPreviewCache::uncacheForKey(const std::string& key) { uncacheForKeys({key}); }
// Clears the keys from the icon, image and Varnel groups; the data group keeps its entries.
void ODPreviewCache::uncacheForKeys(const std::vector<std::string>& keys) {
  for (const char* name : {kPreviewCacheIcons, kPreviewCacheImages, kPreviewCacheVarnel})
    previewCacheGroup(name)->removeObjectsForKeys(keys);
}
std::int64_t ODPreviewCache::maxCachedImages() { return previewCacheGroup(kPreviewCacheImages)->maxCachedObjects(); }
void ODPreviewCache::setMaxCachedImages(std::int64_t maximum) {
  previewCacheGroup(kPreviewCacheImages)->setMaxCachedObjects(maximum);
}
// Empties the image group alone, and its listeners are told on the calling thread before this
// returns.
void ODPreviewCache::clearAll() { previewCacheGroup(kPreviewCacheImages)->removeAllObjects(); }
void ODPreviewCache::addCacheListener(const ODSharedCache::Listener& listener) {
  if (listener) previewCacheGroup(kPreviewCacheImages)->addCacheListener(listener);
}
void ODPreviewCache::removeCacheListener(const ODSharedCache::Listener& listener) {
  if (listener) previewCacheGroup(kPreviewCacheImages)->removeCacheListener(listener);
}
void ODPreviewCache::addUncacheListener(const ODSharedCache::Listener& listener) {
  if (listener) previewCacheGroup(kPreviewCacheImages)->addUncacheListener(listener);
}
void ODPreviewCache::removeUncacheListener(const ODSharedCache::Listener& listener) {
  if (listener) previewCacheGroup(kPreviewCacheImages)->removeUncacheListener(listener);
}

// Brings the group down to its maximum, apart from the entries that listeners still need.
void ODPreviewCache::removeOldImagesInCache(ODSharedCache& cache) {
  std::vector<std::string> candidates = cache.keysForUnnecessaryObjects();
  // Goes backwards, so that erasing one candidate does not move those still to be tested.
  for (std::size_t i = candidates.size(); i-- > 0;)
    if (neededBySharedCacheListener(cache, candidates[i])) candidates.erase(candidates.begin() + std::ptrdiff_t(i));
  cache.removeObjectsForKeys(candidates);
}

// Takes away at most one entry. If a listener needs the oldest, nothing goes this time.
void ODPreviewCache::removeOldestImageInCache(ODSharedCache& cache) {
  const auto oldest = cache.keyForOldestObject();
  if (!oldest || neededBySharedCacheListener(cache, *oldest)) return;
  cache.removeObjectForKey(*oldest);
}

// Returns the pressure from 0 to 1. With a maximum of 100 and a factor of 0.5 the allowance is
// 550. At 600 entries the group is cut back towards 100 and the result is 1; at 400 one entry may
// go and the result is 125 / 275, about 0.45; at 200 nothing happens.
double ODPreviewCache::cleanCachedImagesInCache(ODSharedCache& cache, double sizeFactor) {
  const double maximum = double(cache.maxCachedObjects());
  const double allowance = maximum + maximum * 9 * sizeFactor;
  const double n = double(cache.count());
  if (n > allowance) {
    removeOldImagesInCache(cache);
    return 1;
  }
  if (n > allowance / 2) {
    removeOldestImageInCache(cache);
    return (n - allowance / 2) / (allowance / 2);
  }
  return 0;
}

// Returns 1 when the pictures were over the budget, so that the next turn follows soon and checks
// again, and 0 when all of them fit.
double ODPreviewCache::keepPicturesWithinBytes(ODSharedCache& cache, std::size_t budget) {
  std::vector<std::string> candidates = cache.keysBeyondPictureBytes(budget);
  if (candidates.empty()) return 0;
  for (std::size_t i = candidates.size(); i-- > 0;)
    if (neededBySharedCacheListener(cache, candidates[i])) candidates.erase(candidates.begin() + std::ptrdiff_t(i));
  cache.removeObjectsForKeys(candidates);
  return 1;
}

double ODPreviewCache::cleanCachedImages() {
  // Read anew in each turn, so a changed setting takes effect at the next one.
  const double s = UserDefaults::standardUserDefaults().doubleForKey("ODBrowserThumbnailsCacheSize");
  // The reference outlives the returned pointer because the table of groups keeps its own.
  ODSharedCache& images = *ODSharedCache::cacheGroup(kPreviewCacheImages);
  ODSharedCache& varnel = *ODSharedCache::cacheGroup(kPreviewCacheVarnel);
  // The fuller group sets the pace for both.
  double pressure = std::max(cleanCachedImagesInCache(images, s), cleanCachedImagesInCache(varnel, s));
  // The allowance counts pictures, whose size follows the zoom (and each view adds its
  // share): their bytes are kept within a budget of their own too.
  for (ODSharedCache* group : {&images, &varnel})
    pressure = std::max(pressure, keepPicturesWithinBytes(*group, kPreviewPicturesBytes));
  return pressure;
}

double ODPreviewCache::cleaningTurn(std::uint64_t* diskTurn) {
  double delay = 1 - cleanCachedImages();
  if (UserDefaults::standardUserDefaults().boolForKey("ODBrowserCacheOnDisk")) {
    // With the setting on, the disk is cleared in the first turn and then in every fifteenth. The
    // counter stands still while the setting is off.
    if ((*diskTurn)++ % 15 == 0) {
      const auto start = std::chrono::steady_clock::now();
      if (ODDatabaseManager* db = ODDatabaseManager::sharedManager()) db->clearExtraItemsAndSaveChanges();
      // The time spent on disk is taken off the pause: with no pressure and 0.4 seconds of work,
      // 0.6 is left and the thread sleeps 0.36 seconds.
      delay -= std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  return delay;
}

}  // namespace od
