// Observation of user-defaults keys: an observer runs (on the changing thread, outside
// the store's lock) after every setObject of its key on its store, until it is removed.
// A store that goes takes its observers with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace od {

class UserDefaults;

using UserDefaultsKeyObserver = std::function<void(const std::string& key)>;

/// The token removes the observer again; 0 for no observer.
std::uint64_t addUserDefaultsObserver(UserDefaults& defaults, const std::string& key,
                                      UserDefaultsKeyObserver observer);
void removeUserDefaultsObserver(std::uint64_t token);

}  // namespace od
