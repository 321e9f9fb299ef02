#pragma once
// Test support of the photo services: the main thread's queue, run by the test.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <mutex>
#include <thread>

#include "Backend/Utils/HostServices.h"
#include "Platform/Security/ODKeychain.h"

namespace od::test {

/// Work the services' worker posts for the main thread, run by the test when it pumps.
class PostedMainQueue {
 public:
  /// The other host services are the given ones (an address opener, say).
  explicit PostedMainQueue(HostServices s = {}) {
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

/// The Secret Service played in memory while the object lives: items by account.
class MemoryKeychain {
 public:
  void install() {
    ODSecretServiceCalls calls;
    calls.store = [this](const std::string&, const std::string& account, const std::string&, const std::string& secret) {
      items[account] = secret;
      return std::optional<bool>(true);
    };
    calls.lookup = [this](const std::string&, const std::string& account) {
      auto it = items.find(account);
      return std::optional<std::string>(it == items.end() ? "" : it->second);
    };
    calls.clear = [this](const std::string&, const std::string& account) {
      items.erase(account);
      return std::optional<bool>(true);
    };
    old_ = setSecretServiceCalls(calls);
    installed_ = true;
  }
  void uninstall() {
    if (installed_) setSecretServiceCalls(old_);
    installed_ = false;
  }
  ~MemoryKeychain() { uninstall(); }
  std::map<std::string, std::string> items;

 private:
  ODSecretServiceCalls old_;
  bool installed_ = false;
};

}  // namespace od::test
