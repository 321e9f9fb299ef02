#include "Shared/PhotoServices/ODAccountStore.h"

#include "Backend/Utils/Base64.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/ODKeychain.h"

namespace od {

std::string ODAccountStore::resultStringFromAuthDictionary(const ODAuthDictionary& auth) {
  auto dictionary = ODOrderedDictionary::dictionary();
  for (const auto& [k, v] : auth) dictionary->setObject(v, k);
  const std::vector<std::uint8_t> archive = KeyedArchiver::archivedDataWithTopLevelKeys(
      [&](KeyedArchiver& coder) { coder.encodeValueObject(PropertyValue(dictionary), "authDictionary"); });
  return base64EncodedString(archive);
}

std::optional<ODAuthDictionary> ODAccountStore::authDictionaryFromResultString(const std::string& text) {
  std::optional<std::vector<std::uint8_t>> bytes = base64DecodedData(text);
  if (!bytes) return std::nullopt;
  std::optional<PropertyValue> value;
  if (!KeyedUnarchiver::decodeTopLevelKeys(
          *bytes, [&](KeyedUnarchiver& coder) { value = coder.decodePropertyListValue("authDictionary"); }))
    return std::nullopt;
  const ODOrderedDictionary* d = value ? value->asDictionary() : nullptr;
  if (!d) return std::nullopt;
  ODAuthDictionary auth;
  for (std::size_t i = 0; i < d->count(); ++i)
    if (const std::string* s = d->valueAtIndex(i)->asString()) auth[*d->keyAtIndex(i)] = *s;
  return auth;
}

bool ODAccountStore::saveAuth(const ODAuthDictionary& auth, const std::string& name) {
  removeAuth(name);
  if (!ODKeychain::setPassword(name, resultStringFromAuthDictionary(auth))) return false;
  UserDefaults::standardUserDefaults().setBool(true, name);
  return true;
}

std::optional<ODAuthDictionary> ODAccountStore::loadAuth(const std::string& name) {
  if (!UserDefaults::standardUserDefaults().boolForKey(name)) return std::nullopt;
  const std::string text = ODKeychain::password(name);
  if (text.empty()) return std::nullopt;
  return authDictionaryFromResultString(text);
}

bool ODAccountStore::removeAuth(const std::string& name) {
  if (ODKeychain::password(name).empty()) return false;
  const bool removed = ODKeychain::setPassword(name, "");
  UserDefaults::standardUserDefaults().removeObjectForKey(name);
  return removed;
}

}  // namespace od
