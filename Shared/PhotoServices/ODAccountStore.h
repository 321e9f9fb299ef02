// The photo services' accounts in the keychain: one Secret Service item per account
// name, holding the Base64 text of a keyed archive whose "authDictionary" is the
// account's dictionary, and a marker in the user defaults while a record is saved.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace od {

using ODAuthDictionary = std::map<std::string, std::string>;

class ODAccountStore {
 public:
  /// Replaces any record of the name; true when the item was stored.
  static bool saveAuth(const ODAuthDictionary& auth, const std::string& name);
  /// The record; none without the marker, without the item or when it does not read.
  static std::optional<ODAuthDictionary> loadAuth(const std::string& name);
  /// Deletes the item and the marker; true only when an item was found and deleted.
  static bool removeAuth(const std::string& name);
  static std::string resultStringFromAuthDictionary(const ODAuthDictionary& auth);
  static std::optional<ODAuthDictionary> authDictionaryFromResultString(const std::string& text);
};

}  // namespace od
