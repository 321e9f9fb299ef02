// Named groups of cached previews, keyed by the items' paths. Every item of one tree
// shares its root's group; the shared default groups are "ODImagePreviewCacheGroup"
// (previews) and "NSImageCacheGroup" (icons).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace od {

/// A cached preview: what a folder's change note updates.
class ODCachedPreview {
 public:
  virtual ~ODCachedPreview() = default;
  virtual void setFilesCount(long count) { filesCount_ = count; }
  long filesCount() const { return filesCount_; }

 private:
  long filesCount_ = 0;
};

class ODCacheGroup {
 public:
  /// The group of that name, made on first use and kept for the life of the process.
  static std::shared_ptr<ODCacheGroup> named(const std::string& name);

  std::shared_ptr<ODCachedPreview> objectForKey(const std::string& key) const;
  void setObject(std::shared_ptr<ODCachedPreview> object, const std::string& key);
  void removeObjectForKey(const std::string& key);
  void removeObjectsForKeys(const std::vector<std::string>& keys);
  std::size_t count() const;
  const std::string& name() const { return name_; }

  explicit ODCacheGroup(std::string name) : name_(std::move(name)) {}

 private:
  const std::string name_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ODCachedPreview>> objects_;
};

}  // namespace od
