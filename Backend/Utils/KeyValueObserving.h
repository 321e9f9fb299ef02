// Change notices by key, without an interface toolkit: an object that others observe
// sends willChangeValueForKey before it changes a value and didChangeValueForKey after
// it; every observer registered for that key hears both, in registration order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace od {

enum class KeyValueChange { willChange, didChange };

/// What an indexed notice says changed in a to-many value: elements inserted at, removed
/// from or replaced at the indexes (ascending). A plain notice is a setting.
enum class KeyValueIndexedKind { setting, insertion, removal, replacement };
struct KeyValueIndexedChange {
  KeyValueIndexedKind kind = KeyValueIndexedKind::setting;
  std::vector<std::size_t> indexes;
};

class ODKeyValueObservable {
 public:
  using Observer = std::function<void(const std::string& key, KeyValueChange change)>;
  using Token = std::uint64_t;

  ODKeyValueObservable() = default;
  ODKeyValueObservable(const ODKeyValueObservable&) = delete;
  ODKeyValueObservable& operator=(const ODKeyValueObservable&) = delete;
  virtual ~ODKeyValueObservable() = default;

  using IndexedObserver =
      std::function<void(const std::string& key, KeyValueChange change, const KeyValueIndexedChange& what)>;

  /// Registers an observer of one key; the token removes it again (0 for no observer).
  /// Plain observers hear indexed notices as plain ones.
  Token addObserver(const std::string& key, Observer observer);
  /// An observer that hears which indexes an indexed notice is about (plain notices
  /// arrive as settings without indexes).
  Token addIndexedObserver(const std::string& key, IndexedObserver observer);
  void removeObserver(Token token);

  void willChangeValueForKey(const std::string& key) { notify(key, KeyValueChange::willChange); }
  void didChangeValueForKey(const std::string& key) { notify(key, KeyValueChange::didChange); }
  void willChangeValuesAtIndexes(KeyValueIndexedKind kind, const std::vector<std::size_t>& indexes,
                                 const std::string& key) {
    notify(key, KeyValueChange::willChange, {kind, indexes});
  }
  void didChangeValuesAtIndexes(KeyValueIndexedKind kind, const std::vector<std::size_t>& indexes,
                                const std::string& key) {
    notify(key, KeyValueChange::didChange, {kind, indexes});
  }

 private:
  struct Entry {
    Token token;
    std::string key;
    Observer observer;
    IndexedObserver indexedObserver;
  };
  // Observers run outside the lock, so that they may read the object, change it or
  // remove themselves.
  void notify(const std::string& key, KeyValueChange change, const KeyValueIndexedChange& what = {});

  std::mutex mutex_;
  std::vector<Entry> entries_;
  Token next_ = 1;
};

}  // namespace od
