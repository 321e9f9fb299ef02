#pragma once
// Test support of the photo services: the main thread's queue, run by the test.

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Utils/HostServices.h"
#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"
#include "Platform/Foundation/JSONReader.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Security/ODKeychain.h"

namespace od::test {

/// Work the services' worker posts for the main thread, run by the test when it pumps.
class PostedMainQueue {
 public:
  /// openURL: where the services' web pages go (none: dropped).
  explicit PostedMainQueue(std::function<void(const std::string&)> openURL = {}) {
    HostServices s;
    s.openURL = openURL ? std::move(openURL) : [](const std::string&) {};
    s.postToMain = [this](std::function<void()> work) {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(work));
    };
    installHostServices(std::move(s));
  }
  ~PostedMainQueue() {
    pumpFor(std::chrono::milliseconds(50));
    resetHostServices();
  }
  PostedMainQueue(const PostedMainQueue&) = delete;
  PostedMainQueue& operator=(const PostedMainQueue&) = delete;

  /// Runs the posted work until done() holds; false when the limit passed first.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void pumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end)
      if (!runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

 private:
  bool runOne() {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return false;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
    return true;
  }
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

/// A keyring in memory in place of the Secret Service: items by account name; installed
/// by install(), the earlier calls back by restore().
class MemoryKeychain {
 public:
  void install() { old_ = setSecretServiceCalls(calls()); }
  void restore() { setSecretServiceCalls(old_); }
  std::map<std::string, std::string> items;
  int clears = 0;
  bool refuseStore = false;  // the keyring refuses to store (a locked keyring)

 private:
  ODSecretServiceCalls calls() {
    ODSecretServiceCalls c;
    c.store = [this](const std::string&, const std::string& account, const std::string&, const std::string& secret) {
      if (refuseStore) return std::optional<bool>(false);
      items[account] = secret;
      return std::optional<bool>(true);
    };
    c.lookup = [this](const std::string&, const std::string& account) {
      auto it = items.find(account);
      return std::optional<std::string>(it == items.end() ? "" : it->second);
    };
    c.clear = [this](const std::string&, const std::string& account) {
      ++clears;
      items.erase(account);
      return std::optional<bool>(true);
    };
    return c;
  }
  ODSecretServiceCalls old_;
};

/// The calls a loopback fake logged, one JSON object a line.
inline std::vector<PropertyValue> loggedCalls(const std::string& path) {
  std::vector<PropertyValue> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (auto v = readJSON(line)) out.push_back(*v);
  return out;
}
/// A text member of one logged call; empty when it has none.
inline std::string callField(const PropertyValue& call, const std::string& key) {
  const ODOrderedDictionary* d = call.asDictionary();
  const PropertyValue* v = d ? d->objectForKey(key) : nullptr;
  return v && v->asString() ? *v->asString() : std::string();
}

/// The names of the rows a browser window's listing shows for the folder, in order.
inline std::vector<std::string> browserRows(const ODItem::Ptr& folder) {
  auto source = ODItemDataSource::make();
  source->setCurrentItem(folder);
  std::vector<std::string> rows;
  for (long i = 0; i < source->numberOfItemsInBrowserView(); ++i)
    rows.push_back(source->browserViewObjectAtIndex(i)->displayName());
  return rows;
}

/// The failure texts of the rows a browser window's listing shows for the folder that
/// stand for a listing that cannot be used (no item of it), in order.
inline std::vector<std::string> browserFailures(const ODItem::Ptr& folder) {
  auto source = ODItemDataSource::make();
  source->setCurrentItem(folder);
  std::vector<std::string> failures;
  for (long i = 0; i < source->numberOfItemsInBrowserView(); ++i)
    if (auto why = source->browserViewObjectAtIndex(i)->listingFailure()) failures.push_back(*why);
  return failures;
}

/// The hostile and unusable answers the fakes give for an album's listing
/// (tests/photo_services/fake_state.py), each with the whole failure text the album's
/// error row holds.
struct HostileAlbumAnswer {
  const char* plan;
  std::string failure;
};

}  // namespace od::test
