// A listener of a preview cache group that keeps the keys in the order the group
// announced them (on the main queue).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Browser/Caches/ODSharedCache.h"

namespace od::test {

struct CachedKeys : ODSharedCacheListener {
  void imagesWithKeysDidCache(const std::vector<std::string>& k) override {
    std::lock_guard held(lock);
    keys.insert(keys.end(), k.begin(), k.end());
  }
  std::vector<std::string> copy() {
    std::lock_guard held(lock);
    return keys;
  }

 private:
  std::mutex lock;
  std::vector<std::string> keys;
};

}  // namespace od::test
