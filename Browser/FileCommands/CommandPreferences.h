// The settings the per-file commands read: the standard user defaults of the shared
// backend context, and the parameter record's preferences by name (the user defaults of
// the same name where the record keeps no such setting).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

namespace od::commands {

inline ODUserDefaultsStore* standardDefaults() {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  return context ? context->stdUserDefaults() : nullptr;
}

inline bool defaultFlag(const char* key) {
  ODUserDefaultsStore* defaults = standardDefaults();
  return defaults && defaults->boolForKey(key);
}

inline std::int64_t defaultInteger(const char* key) {
  ODUserDefaultsStore* defaults = standardDefaults();
  return defaults ? defaults->integerForKey(key) : 0;
}

inline std::string defaultString(const char* key) {
  ODUserDefaultsStore* defaults = standardDefaults();
  if (!defaults) return std::string();
  const PropertyValue value = defaults->objectForKey(key);
  const std::string* text = value.asString();
  return text ? *text : std::string();
}

inline PropertyValue preferenceValue(const std::string& key) {
  if (ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults()) {
    PropertyValue value = bridge->valueForKey(key);
    if (!value.isNull()) return value;
  }
  ODUserDefaultsStore* defaults = standardDefaults();
  return defaults ? defaults->objectForKey(key) : PropertyValue();
}

inline std::int64_t preferenceInteger(const std::string& key) {
  if (ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults())
    if (!bridge->valueForKey(key).isNull()) return bridge->integerForKey(key);
  ODUserDefaultsStore* defaults = standardDefaults();
  return defaults ? defaults->integerForKey(key) : 0;
}

inline std::string preferenceString(const std::string& key) {
  const PropertyValue value = preferenceValue(key);
  const std::string* text = value.asString();
  return text ? *text : std::string();
}

/// Stores the setting where preferenceValue finds it: the parameter record's property
/// of that name, else the standard user defaults.
inline void storePreference(const std::string& key, const PropertyValue& value) {
  if (ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults())
    if (bridge->setValueForKey(value, key)) return;
  if (ODUserDefaultsStore* defaults = standardDefaults()) defaults->setObject(value, key);
}

/// The remove-metadata options as the remove-metadata dialog left them: the nine
/// Booleans ("removeEXIF" … "removeOtherApp", 0 or 1) and "verifyIPTC".
inline std::map<std::string, long> removeMetadataOptions() {
  static const char* const keys[][2] = {
      {"removeEXIF", "convertAndModifyRemoveEXIF"},        {"removeXMP", "convertAndModifyRemoveXMP"},
      {"removeIPTC", "convertAndModifyRemoveIPTC"},        {"removeICC", "convertAndModifyRemoveICC"},
      {"removeComment", "convertAndModifyRemoveComment"},  {"removeEOI", "convertAndModifyRemoveEOI"},
      {"removeAPP14", "convertAndModifyRemoveAPP14"},      {"removeJFIFHeader", "convertAndModifyRemoveJFIFHeader"},
      {"removeOtherApp", "convertAndModifyRemoveOtherApp"}};
  std::map<std::string, long> options;
  for (const auto& key : keys) options[key[0]] = preferenceInteger(key[1]) != 0 ? 1 : 0;
  options["verifyIPTC"] = long(preferenceInteger("convertAndModifyVerifyIPTC"));
  return options;
}

}  // namespace od::commands
