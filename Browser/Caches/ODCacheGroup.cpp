/*
 * Looks up and changes each group's previews under that group's own mutex, while a separate static
 * lock guards the table of groups; a preview already handed out outlives its removal here.
 */
#include "Browser/Caches/ODCacheGroup.h"

namespace od {

std::shared_ptr<ODCacheGroup> ODCacheGroup::named(const std::string& name) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<ODCacheGroup>> groups;
  std::lock_guard guard(lock);
  // A new name gets a null entry, filled before the lock is released, so threads racing on one
  // name share one group.
  auto& group = groups[name];
  if (!group) group = std::make_shared<ODCacheGroup>(name);
  return group;
}

std::shared_ptr<ODCachedPreview> ODCacheGroup::objectForKey(const std::string& key) const {
  std::lock_guard guard(mutex_);
  auto it = objects_.find(key);
  return it == objects_.end() ? nullptr : it->second;
}

void ODCacheGroup::setObject(std::shared_ptr<ODCachedPreview> object, const std::string& key) {
  std::lock_guard guard(mutex_);
  // Null is never stored, so a null from objectForKey means the key is absent.
  if (object)
    objects_[key] = std::move(object);
  else
    objects_.erase(key);
}

void ODCacheGroup::removeObjectForKey(const std::string& key) {
  std::lock_guard guard(mutex_);
  objects_.erase(key);
}

void ODCacheGroup::removeObjectsForKeys(const std::vector<std::string>& keys) {
  // Held across the whole batch, so no other thread sees it half removed.
  std::lock_guard guard(mutex_);
  for (const std::string& key : keys) objects_.erase(key);
}

std::size_t ODCacheGroup::count() const {
  std::lock_guard guard(mutex_);
  return objects_.size();
}

}  // namespace od
