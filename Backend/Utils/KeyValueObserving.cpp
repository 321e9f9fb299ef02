/*
 * Keeps plain and indexed observers in one list, guarded by a mutex, and calls them from a copy of
 * the matching entries. An entry holds just one of the two callbacks, and which one is set decides
 * how notify calls it.
 */
#include "Backend/Utils/KeyValueObserving.h"

#include <algorithm>

namespace od {

ODKeyValueObservable::Token ODKeyValueObservable::addObserver(const std::string& key, Observer observer) {
  // Tokens count up from 1, so 0 matches no entry and removing it does nothing.
  if (!observer)
    return 0;
  std::lock_guard lock(mutex_);
  Token token = next_++;
  entries_.push_back({token, key, std::move(observer), {}});
  return token;
}

ODKeyValueObservable::Token ODKeyValueObservable::addIndexedObserver(const std::string& key,
                                                                     IndexedObserver observer) {
  if (!observer)
    return 0;
  std::lock_guard lock(mutex_);
  Token token = next_++;
  entries_.push_back({token, key, {}, std::move(observer)});
  return token;
}

void ODKeyValueObservable::removeObserver(Token token) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

void ODKeyValueObservable::notify(const std::string& key, KeyValueChange change, const KeyValueIndexedChange& what) {
  std::vector<Entry> observers;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
      if (e.key == key)
        observers.push_back(e);
  }
  // An observer removed during this loop is still called from the copy; one added now first hears
  // the next notice.
  for (const Entry& e : observers) {
    if (e.indexedObserver)
      e.indexedObserver(key, change, what);
    else
      e.observer(key, change);
  }
}

}  // namespace od
