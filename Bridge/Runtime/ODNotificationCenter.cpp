/*
 * Keeps observers in one list in registration order and matches each post against it by name and
 * sender. Both kinds of registration end up as the same kind of entry, and a post calls copies of
 * the matching ones after releasing the lock.
 */
#include "Bridge/Runtime/ODNotificationCenter.h"

namespace od {

ODNotificationCenter& ODNotificationCenter::defaultCenter() {
  // Never destroyed: observers held by other statics still unregister while the
  // process exits, after this function's own statics would have gone.
  static ODNotificationCenter* center = new ODNotificationCenter;
  return *center;
}

ODNotificationCenter::Token ODNotificationCenter::addObserver(const std::string& name, Observer observer,
                                                              Sender sender) {
  // Tested before wrapping, because the wrapper itself is never empty and would pass the other
  // overload's check.
  if (!observer) return 0;
  return addObserver(
      name, InfoObserver([plain = std::move(observer)](const Notification& n) { plain(n.name, n.sender); }), sender);
}

ODNotificationCenter::Token ODNotificationCenter::addObserver(const std::string& name, InfoObserver observer,
                                                              Sender sender) {
  if (!observer) return 0;
  std::lock_guard guard(mutex_);
  const Token token = next_++;
  entries_.push_back({token, name, sender, std::move(observer)});
  return token;
}

void ODNotificationCenter::removeObserver(Token token) {
  std::lock_guard guard(mutex_);
  // An unknown token removes nothing; a post that has already copied the observer still calls it.
  std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

void ODNotificationCenter::postNotificationName(const std::string& name, Sender sender, UserInfo userInfo) {
  std::vector<InfoObserver> toTell;
  {
    std::lock_guard guard(mutex_);
    // An entry without a sender hears every post of its name; one with a sender needs the same
    // pointer.
    for (const Entry& e : entries_)
      if (e.name == name && (!e.sender || e.sender == sender)) toTell.push_back(e.observer);
  }
  if (toTell.empty()) return;
  const Notification notification{name, sender, std::move(userInfo)};
  for (const InfoObserver& observer : toTell) observer(notification);
}

}  // namespace od
