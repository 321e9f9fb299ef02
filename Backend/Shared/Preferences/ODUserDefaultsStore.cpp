/*
 * Typed reads of user defaults all start from objectForKey, which each kind of store answers in
 * its own way; the base class then converts the value it gets. Numbers, flags and texts meet in
 * numberOf, so the getters for bool, integer and double agree on what a stored value means. One
 * store forwards to a UserDefaults object, the other works on a dictionary.
 */
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

#include <cerrno>
#include <cstdlib>
#include <strings.h>

#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// A text goes through strtod, so "12 pt" gives 12 and "abc" gives 0. The words yes and true must
// be the whole text, in either case; "yes please" gives 0.
double numberOf(const PropertyValue& v) {
  if (const bool* b = v.asBool())
    return *b ? 1 : 0;
  if (const std::int64_t* i = v.asInteger())
    return double(*i);
  if (const double* d = v.asReal())
    return *d;
  if (const std::string* s = v.asString()) {
    if (!strcasecmp(s->c_str(), "yes") || !strcasecmp(s->c_str(), "true"))
      return 1;
    double d = std::strtod(s->c_str(), nullptr);
    // Only NaN differs from itself, so the text "nan" becomes 0.
    return d == d ? d : 0;
  }
  return 0;
}

}  // namespace

bool ODUserDefaultsStore::boolForKey(const std::string& key) const { return numberOf(objectForKey(key)) != 0; }
std::string ODUserDefaultsStore::stringForKey(const std::string& key) const {
  const PropertyValue value = objectForKey(key);
  const std::string* text = value.asString();
  return text ? *text : std::string();
}

std::int64_t ODUserDefaultsStore::integerForKey(const std::string& key) const {
  PropertyValue v = objectForKey(key);
  // A stored integer is returned directly, because a double cannot hold every integer above 2^53
  // exactly.
  if (const std::int64_t* i = v.asInteger())
    return *i;
  double d = numberOf(v);
  // As a double this constant rounds up to 2^63, one past INT64_MAX. Clamping comes before the
  // cast, which is undefined for a double outside the range; the text "1e30" gives INT64_MAX.
  if (d >= 9223372036854775807.0)
    return INT64_MAX;
  if (d <= -9223372036854775808.0)
    return INT64_MIN;
  return std::int64_t(d);
}

double ODUserDefaultsStore::doubleForKey(const std::string& key) const { return numberOf(objectForKey(key)); }

ODStandardUserDefaults::ODStandardUserDefaults(UserDefaults* store)
    : store_(store ? store : &UserDefaults::standardUserDefaults()) {}

PropertyValue ODStandardUserDefaults::objectForKey(const std::string& key) const { return store_->objectForKey(key); }

void ODStandardUserDefaults::setObject(const PropertyValue& value, const std::string& key) {
  store_->setObject(value, key);
}

std::shared_ptr<ODOrderedDictionary> ODStandardUserDefaults::dictionaryRepresentation() const {
  return store_->dictionaryRepresentation();
}

// dictionary_ is never null after either constructor, so the methods below use it unchecked.
ODDictionaryUserDefaults::ODDictionaryUserDefaults(std::shared_ptr<ODOrderedDictionary> dictionary)
    : dictionary_(dictionary ? std::move(dictionary) : ODOrderedDictionary::dictionary()) {}

PropertyValue ODDictionaryUserDefaults::objectForKey(const std::string& key) const {
  const PropertyValue* v = dictionary_->objectForKey(key);
  return v ? *v : PropertyValue();
}

void ODDictionaryUserDefaults::setObject(const PropertyValue& value, const std::string& key) {
  if (value.isNull())
    dictionary_->removeObjectForKey(key);
  else
    dictionary_->setObject(value, key);
}

std::shared_ptr<ODOrderedDictionary> ODDictionaryUserDefaults::dictionaryRepresentation() const {
  // The same keys in the same order, copied whole rather than key by key (a job's
  // context copies the thousand registered defaults).
  return std::make_shared<ODOrderedDictionary>(*dictionary_);
}

void resetAllNoteDialogs(ODUserDefaultsStore* defaults) {
  if (!defaults) return;
  for (int n = 1; n <= 27; ++n) defaults->setBool(false, "ODNoteDonShow_" + std::to_string(n));
  defaults->setBool(true, "ODShowFirstStepsDialog");
}

}  // namespace od
