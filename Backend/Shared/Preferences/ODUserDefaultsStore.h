// What a backend context answers as its user defaults: the standard user defaults of
// the interface, or a job's snapshot of them held in a dictionary. Both answer the
// typed getters and setters by key; the save settings are filled through the same
// getters from either, or from a plain dictionary of options.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Backend/Utils/OrderedDictionary.h"
#include "Backend/Utils/PropertyValue.h"

namespace od {

class ODUserDefaultsStore {
 public:
  virtual ~ODUserDefaultsStore() = default;

  /// The value under key; null when there is none.
  virtual PropertyValue objectForKey(const std::string& key) const = 0;
  /// Stores a copy of value; a null value removes the key.
  virtual void setObject(const PropertyValue& value, const std::string& key) = 0;
  /// Every key with its value, as a new dictionary.
  virtual std::shared_ptr<ODOrderedDictionary> dictionaryRepresentation() const = 0;

  /// Numbers by value (true is 1); a string by its leading number or "YES"/"true";
  /// any other value, and no value, gives NO, 0 or 0.0.
  bool boolForKey(const std::string& key) const;
  std::int64_t integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  /// The text stored under the key; empty when there is none or the value is no text.
  std::string stringForKey(const std::string& key) const;

  void setBool(bool value, const std::string& key) { setObject(PropertyValue(value), key); }
  void setInteger(std::int64_t value, const std::string& key) { setObject(PropertyValue(value), key); }
  void setDouble(double value, const std::string& key) { setObject(PropertyValue(value), key); }
  void removeObjectForKey(const std::string& key) { setObject(PropertyValue(), key); }
};

class UserDefaults;

/// The standard user defaults of the application (or another store of that kind).
class ODStandardUserDefaults : public ODUserDefaultsStore {
 public:
  /// Over the given store (the standard user defaults for null), which must outlive this.
  explicit ODStandardUserDefaults(UserDefaults* store = nullptr);

  PropertyValue objectForKey(const std::string& key) const override;
  void setObject(const PropertyValue& value, const std::string& key) override;
  /// Every key any of its domains answers.
  std::shared_ptr<ODOrderedDictionary> dictionaryRepresentation() const override;

 private:
  UserDefaults* store_;
};

/// User defaults held in a dictionary of their own: a job's snapshot, or options handed
/// to a save. Changes stay in the dictionary.
class ODDictionaryUserDefaults : public ODUserDefaultsStore {
 public:
  ODDictionaryUserDefaults() : dictionary_(ODOrderedDictionary::dictionary()) {}
  /// Works on the given dictionary itself (an empty one for null).
  explicit ODDictionaryUserDefaults(std::shared_ptr<ODOrderedDictionary> dictionary);

  PropertyValue objectForKey(const std::string& key) const override;
  void setObject(const PropertyValue& value, const std::string& key) override;
  std::shared_ptr<ODOrderedDictionary> dictionaryRepresentation() const override;

 private:
  std::shared_ptr<ODOrderedDictionary> dictionary_;
};

/// Sets the 27 "ODNoteDonShow_<n>" keys to NO and "ODShowFirstStepsDialog" to YES, so
/// that every note and the first-steps dialog show again.
void resetAllNoteDialogs(ODUserDefaultsStore* defaults);

}  // namespace od
