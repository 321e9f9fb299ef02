// Named notifications without an interface toolkit: observers register for a name
// (and optionally one sender) and are told, in registration order and on the posting
// thread, whenever that name is posted. A post may carry a user-info dictionary of any
// values. The default centre serves the whole process.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace od {

class ODNotificationCenter {
 public:
  /// The sender of a notification, compared only while the post runs; null for none.
  using Sender = const void*;
  /// Values by key; readers take them out with std::any_cast of the type the poster
  /// documents.
  using UserInfo = std::map<std::string, std::any>;
  struct Notification {
    std::string name;
    Sender sender = nullptr;
    UserInfo userInfo;
  };
  using Observer = std::function<void(const std::string& name, Sender sender)>;
  using InfoObserver = std::function<void(const Notification& notification)>;
  using Token = std::uint64_t;

  static ODNotificationCenter& defaultCenter();

  ODNotificationCenter() = default;
  ODNotificationCenter(const ODNotificationCenter&) = delete;
  ODNotificationCenter& operator=(const ODNotificationCenter&) = delete;

  /// Observes a name; with a sender only the posts of that sender. 0 for no observer.
  Token addObserver(const std::string& name, Observer observer, Sender sender = nullptr);
  /// The same for an observer that reads the notification's user info.
  Token addObserver(const std::string& name, InfoObserver observer, Sender sender = nullptr);
  void removeObserver(Token token);
  /// Tells the observers of the name; they run outside the centre's lock, so that
  /// they may post or remove themselves.
  void postNotificationName(const std::string& name, Sender sender = nullptr, UserInfo userInfo = {});

 private:
  struct Entry {
    Token token;
    std::string name;
    Sender sender;
    InfoObserver observer;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  Token next_ = 1;
};

/// The value of a user-info key as T; null when the key is missing or holds another type.
template <class T>
const T* userInfoValue(const ODNotificationCenter::UserInfo& info, const std::string& key) {
  auto it = info.find(key);
  return it == info.end() ? nullptr : std::any_cast<T>(&it->second);
}

}  // namespace od
