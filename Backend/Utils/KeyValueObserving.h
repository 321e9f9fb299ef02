// Change notices by key, without an interface toolkit: an object that others observe
// sends willChangeValueForKey before it changes a value and didChangeValueForKey after
// it; every observer registered for that key hears both, in registration order.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace od {

enum class KeyValueChange { willChange, didChange };

class ODKeyValueObservable {
 public:
  using Observer = std::function<void(const std::string& key, KeyValueChange change)>;
  using Token = std::uint64_t;

  ODKeyValueObservable() = default;
  ODKeyValueObservable(const ODKeyValueObservable&) = delete;
  ODKeyValueObservable& operator=(const ODKeyValueObservable&) = delete;
  virtual ~ODKeyValueObservable() = default;

  /// Registers an observer of one key; the token removes it again (0 for no observer).
  Token addObserver(const std::string& key, Observer observer);
  void removeObserver(Token token);

  void willChangeValueForKey(const std::string& key) { notify(key, KeyValueChange::willChange); }
  void didChangeValueForKey(const std::string& key) { notify(key, KeyValueChange::didChange); }

 private:
  struct Entry {
    Token token;
    std::string key;
    Observer observer;
  };
  // Observers run outside the lock, so that they may read the object, change it or
  // remove themselves.
  void notify(const std::string& key, KeyValueChange change);

  std::mutex mutex_;
  std::vector<Entry> entries_;
  Token next_ = 1;
};

}  // namespace od
