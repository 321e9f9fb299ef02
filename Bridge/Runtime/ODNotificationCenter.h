// Named notifications without an interface toolkit: observers register for a name
// (and optionally one sender) and are told, in registration order and on the posting
// thread, whenever that name is posted. The default centre serves the whole process.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace od {

class ODNotificationCenter {
 public:
  /// The sender of a notification, compared only while the post runs; null for none.
  using Sender = const void*;
  using Observer = std::function<void(const std::string& name, Sender sender)>;
  using Token = std::uint64_t;

  static ODNotificationCenter& defaultCenter();

  ODNotificationCenter() = default;
  ODNotificationCenter(const ODNotificationCenter&) = delete;
  ODNotificationCenter& operator=(const ODNotificationCenter&) = delete;

  /// Observes a name; with a sender only the posts of that sender. 0 for no observer.
  Token addObserver(const std::string& name, Observer observer, Sender sender = nullptr);
  void removeObserver(Token token);
  /// Tells the observers of the name; they run outside the centre's lock, so that
  /// they may post or remove themselves.
  void postNotificationName(const std::string& name, Sender sender = nullptr);

 private:
  struct Entry {
    Token token;
    std::string name;
    Sender sender;
    Observer observer;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  Token next_ = 1;
};

}  // namespace od
