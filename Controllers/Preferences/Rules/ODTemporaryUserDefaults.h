// The preferences window's settings store: an in-memory copy of the application's
// persistent preferences that panes read and write while the window is open. Reads of a
// key the copy lacks fall back to the user defaults (registered values included);
// nothing reaches the preferences file before synchronize, which OK calls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

namespace od {

class UserDefaults;

class ODTemporaryUserDefaults : public ODUserDefaultsStore {
 public:
  /// Over the given user defaults (the standard ones for null), which must outlive it.
  explicit ODTemporaryUserDefaults(UserDefaults* system = nullptr);

  /// The copy's value; the user defaults' value when the copy lacks the key.
  PropertyValue objectForKey(const std::string& key) const override;
  /// A null value removes the key from the copy.
  void setObject(const PropertyValue& value, const std::string& key) override;
  std::shared_ptr<ODOrderedDictionary> dictionaryRepresentation() const override;

  /// A string as it is, a number as its decimal text, nothing for other values.
  std::optional<std::string> stringForKey(const std::string& key) const;
  /// Whatever is stored under the key, unchecked.
  PropertyValue arrayForKey(const std::string& key) const { return objectForKey(key); }

  /// The copy's own value of the key (no fallback); null when it has none.
  PropertyValue permanentObjectForKey(const std::string& key) const;
  const std::map<std::string, PropertyValue>& permanentDefaults() const { return permanent_; }

  /// Commits the copy: keys the copy lacks leave the persistent preferences, keys whose
  /// value differs are set, and the preferences file is written. False when the file
  /// could not be written (the old file is then left whole).
  bool synchronize();
  /// Copies the named keys that differ from the user defaults into another store, or
  /// removes them there when the copy holds none. The target is not written.
  void synchronizeChangesForKeys(const std::vector<std::string>& keys, UserDefaults& target) const;

  UserDefaults& system() const { return *system_; }

 private:
  UserDefaults* system_;
  std::map<std::string, PropertyValue> permanent_;
};

}  // namespace od
