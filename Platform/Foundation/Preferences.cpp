/*
 * Maps domain names to UserDefaults stores and looks a key up first in a domain and then in its
 * suites. Reading, writing and synchronising go through preferencesForDomain, which refuses
 * unusable names and creates a store on first use. One table under one mutex holds the stores and
 * the suite lists; the mutex covers the table, not the work done on a store.
 */
#include "Platform/Foundation/Preferences.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace od {
namespace {

struct Domains {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<UserDefaults>> stores;
  std::map<std::string, std::vector<std::string>> suites;
};

Domains& domains() {
  static Domains* d = new Domains;  // kept for the process, usable from exit handlers
  return *d;
}

bool usableDomainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

UserDefaults* preferencesForDomain(const std::string& domain) {
  if (!usableDomainName(domain)) return nullptr;
  if (domain == UserDefaults::kApplicationDomain) return &UserDefaults::standardUserDefaults();
  Domains& d = domains();
  std::lock_guard lock(d.mutex);
  // Stores are never erased and sit behind unique_ptr, so the returned pointer stays valid after
  // the lock is released.
  auto& store = d.stores[domain];
  if (!store) store = std::make_unique<UserDefaults>(domain);
  return store.get();
}

PropertyValue copyAppPreferenceValue(const std::string& key, const std::string& domain) {
  UserDefaults* store = preferencesForDomain(domain);
  if (!store) return PropertyValue();
  PropertyValue value = store->persistentObjectForKey(key);
  if (!value.isNull()) return value;
  // The list is copied out because preferencesForDomain locks the same non-recursive mutex;
  // calling it with the lock held would deadlock.
  std::vector<std::string> suites;
  {
    Domains& d = domains();
    std::lock_guard lock(d.mutex);
    if (auto it = d.suites.find(domain); it != d.suites.end()) suites = it->second;
  }
  for (const std::string& suite : suites)
    if (UserDefaults* s = preferencesForDomain(suite)) {
      value = s->persistentObjectForKey(key);
      if (!value.isNull()) return value;
    }
  return PropertyValue();
}

void setAppPreferenceValue(const std::string& key, const PropertyValue& value, const std::string& domain) {
  if (UserDefaults* store = preferencesForDomain(domain)) store->setObject(value, key);
}

bool synchronizeAppPreferences(const std::string& domain) {
  UserDefaults* store = preferencesForDomain(domain);
  return store && store->synchronize();
}

void addSuitePreferencesToApp(const std::string& application, const std::string& suite) {
  if (application == suite || !usableDomainName(application) || !usableDomainName(suite)) return;
  Domains& d = domains();
  std::lock_guard lock(d.mutex);
  // A new suite goes to the end, so suites are searched in the order they were added.
  auto& list = d.suites[application];
  if (std::find(list.begin(), list.end(), suite) == list.end()) list.push_back(suite);
}

}  // namespace od
