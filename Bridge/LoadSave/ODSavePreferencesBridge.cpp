/*
 * Maps a save-format index to a string key and reads or writes the value under it in a defaults
 * store. Getters and setters build keys through the same two functions, so what is set for an
 * index is found again. The setters that take a store write there instead, and the getters never
 * look into it.
 */
#include "Bridge/LoadSave/ODSavePreferencesBridge.h"

#include "Platform/Foundation/UserDefaults.h"

namespace od {

ODSavePreferences& ODSavePreferences::sharedSavePreferences() { return ODSavePreferencesBridge::sharedSavePreferences(); }

ODSavePreferencesBridge& ODSavePreferencesBridge::sharedSavePreferences() {
  // Created on the first call and never deleted, so references to it stay valid even while other
  // statics are destroyed at exit.
  static ODSavePreferencesBridge* shared = new ODSavePreferencesBridge(UserDefaults::standardUserDefaults());
  return *shared;
}

// The index goes in as plain decimal without a range check: 26 gives "ODSaveFormatActive_26".
// Changing the prefix would orphan choices already stored.
std::string ODSavePreferencesBridge::keyForActiveType(std::int32_t format) {
  return "ODSaveFormatActive_" + std::to_string(format);
}

std::string ODSavePreferencesBridge::keyForType(std::int32_t format) {
  return "ODSaveFormatExtension_" + std::to_string(format);
}

bool ODSavePreferencesBridge::isSaveFileTypeActive(std::int32_t format) const {
  return defaults_.boolForKey(keyForActiveType(format));
}

void ODSavePreferencesBridge::setSaveFileTypeActive(std::int32_t format, bool active) {
  defaults_.setBool(active, keyForActiveType(format));
}

void ODSavePreferencesBridge::setSaveFileTypeActive(std::int32_t format, bool active,
                                                    ODUserDefaultsStore* temporaryDefaults) {
  // A null store makes the call do nothing; it does not fall back to the user defaults.
  if (temporaryDefaults) temporaryDefaults->setObject(PropertyValue(active), keyForActiveType(format));
}

std::optional<std::string> ODSavePreferencesBridge::saveFileTypeExtensionForFormat(std::int32_t format) const {
  return defaults_.stringForKey(keyForType(format));
}

void ODSavePreferencesBridge::setSaveFileTypeExtension(const std::string& extension, std::int32_t format) {
  defaults_.setObject(PropertyValue(extension), keyForType(format));
}

void ODSavePreferencesBridge::setSaveFileTypeExtension(const std::string& extension, std::int32_t format,
                                                       ODUserDefaultsStore* temporaryDefaults) {
  if (temporaryDefaults) temporaryDefaults->setObject(PropertyValue(extension), keyForType(format));
}

}  // namespace od
