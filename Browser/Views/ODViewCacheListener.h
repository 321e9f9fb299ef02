// A browser view's face towards the preview cache: told of cached and dropped keys on the
// main queue (at once there, else queued; nothing once the view is gone), asked from the
// cleaning thread whether a key is still on the view, from the snapshot of the keys the
// view last showed.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODSharedCache.h"

namespace od {

/// View has imagesWithKeysDidCache and imagesWithKeysDidUncache (a view that keeps them
/// private befriends this template).
template <class View>
class ODViewCacheListener : public ODSharedCacheListener {
 public:
  explicit ODViewCacheListener(View* view) : view_(view) {}
  void detach() { view_ = nullptr; }
  View* view() const { return view_; }
  void imagesWithKeysDidCache(const std::vector<std::string>& keys) override {
    onMain([keys](View& v) { v.imagesWithKeysDidCache(keys); });
  }
  void imagesWithKeysDidUncache(const std::vector<std::string>& keys) override {
    onMain([keys](View& v) { v.imagesWithKeysDidUncache(keys); });
  }
  bool needsImageWithKeyInCache(const std::string& key) override {
    std::lock_guard lock(lock_);
    return visible_.count(key) != 0;
  }
  void setVisibleKeys(std::set<std::string> keys) {
    std::lock_guard lock(lock_);
    visible_ = std::move(keys);
  }
  void onMain(std::function<void(View&)> work) {
    if (isMainThread()) {
      if (view_) work(*view_);
      return;
    }
    std::weak_ptr<ODSharedCacheListener> self = selfHandle;
    performOnMainThread([self, work = std::move(work)] {
      if (const auto strong = std::static_pointer_cast<ODViewCacheListener>(self.lock()))
        if (strong->view_) work(*strong->view_);
    });
  }
  std::weak_ptr<ODSharedCacheListener> selfHandle;

 private:
  View* view_;  // main thread only
  std::mutex lock_;
  std::set<std::string> visible_;
};

}  // namespace od
