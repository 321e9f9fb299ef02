/*
 * Lets preferences be edited in a private map, permanent_, and applied later as a set of
 * differences. The constructor fills the map from the persistent domain, setObject changes the map
 * alone, and reads try it before system_. synchronize then brings system_ into line with the map,
 * while synchronizeChangesForKeys sends selected differences to another store and leaves system_
 * as it was.
 */
#include "Controllers/Preferences/Rules/ODTemporaryUserDefaults.h"

#include <cmath>
#include <cstdio>

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

ODTemporaryUserDefaults::ODTemporaryUserDefaults(UserDefaults* system)
    : system_(system ? system : &UserDefaults::standardUserDefaults()) {
  // Registered values stay out of the map, so synchronize does not write out defaults that nobody
  // set.
  if (auto domain = system_->persistentDomain())
    for (std::size_t i = 0; i < domain->count(); ++i) permanent_.emplace(*domain->keyAtIndex(i), deepCopy(*domain->valueAtIndex(i)));
}

PropertyValue ODTemporaryUserDefaults::objectForKey(const std::string& key) const {
  if (auto it = permanent_.find(key); it != permanent_.end()) return it->second;
  return system_->objectForKey(key);
}

void ODTemporaryUserDefaults::setObject(const PropertyValue& value, const std::string& key) {
  // Once erased, the key is answered by system_ again in objectForKey, while permanentObjectForKey
  // gives null.
  if (value.isNull())
    permanent_.erase(key);
  else
    permanent_[key] = deepCopy(value);
}

std::shared_ptr<ODOrderedDictionary> ODTemporaryUserDefaults::dictionaryRepresentation() const {
  auto all = ODOrderedDictionary::dictionary();
  if (auto system = system_->dictionaryRepresentation())
    for (std::size_t i = 0; i < system->count(); ++i) all->setObject(*system->valueAtIndex(i), *system->keyAtIndex(i));
  // The map goes in last so that its values replace those of system_ under the same key.
  for (const auto& [key, value] : permanent_) all->setObject(value, key);
  return all;
}

std::optional<std::string> ODTemporaryUserDefaults::stringForKey(const std::string& key) const {
  const PropertyValue value = objectForKey(key);
  if (const std::string* s = value.asString()) return *s;
  if (const std::int64_t* i = value.asInteger()) return std::to_string(*i);
  if (const bool* b = value.asBool()) return std::string(*b ? "1" : "0");
  if (const double* d = value.asReal()) {
    char text[64];
    // 17 significant digits let a double be read back exactly, at the price of long text: 0.1
    // becomes 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", *d);
    return std::string(text);
  }
  return std::nullopt;
}

PropertyValue ODTemporaryUserDefaults::permanentObjectForKey(const std::string& key) const {
  auto it = permanent_.find(key);
  return it == permanent_.end() ? PropertyValue() : it->second;
}

bool ODTemporaryUserDefaults::synchronize() {
  // Erased keys leave no mark in the map, so removals are found by looking for persistent keys it
  // lacks.
  if (auto domain = system_->persistentDomain())
    for (const std::string& key : domain->allKeys())
      if (!permanent_.count(key)) system_->removeObjectForKey(key);
  for (const auto& [key, value] : permanent_)
    if (!(system_->objectForKey(key) == value)) system_->setObject(value, key);
  return system_->synchronize();
}

void ODTemporaryUserDefaults::synchronizeChangesForKeys(const std::vector<std::string>& keys,
                                                        UserDefaults& target) const {
  for (const std::string& key : keys) {
    const PropertyValue mine = permanentObjectForKey(key);
    // Equal values are skipped, so the target keeps whatever it already holds for that key.
    if (mine == system_->objectForKey(key)) continue;
    target.setObject(mine, key);  // null removes it there
  }
}

}  // namespace od
