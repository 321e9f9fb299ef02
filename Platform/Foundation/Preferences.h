// Application preferences by domain, the way the core stores its parameter record:
// one value per key in a domain's persistent store, the domain being a file name in
// the preferences folder. The application's own domain is the store of the standard
// user defaults, so the core's keys and the interface's share one file.
#pragma once

#include <string>

#include "Platform/Foundation/PropertyValue.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

/// The store of a domain: the standard user defaults for the application's domain,
/// else one store per domain kept for the life of the process. Null for a name that
/// cannot be a file name of the preferences folder (empty, ".", "..", or with "/").
UserDefaults* preferencesForDomain(const std::string& domain);

/// The value stored under key in the domain, else in the suites added to it; null
/// when none holds one or the domain is unusable.
PropertyValue copyAppPreferenceValue(const std::string& key, const std::string& domain);
/// Stores a copy of value under key in the domain; a null value removes the key.
void setAppPreferenceValue(const std::string& key, const PropertyValue& value, const std::string& domain);
/// Writes the domain's pending changes to its file (atomically); false when that failed.
bool synchronizeAppPreferences(const std::string& domain);
/// Adds suite to the domains searched for the application's values (after its own);
/// adding a domain to itself, or twice, changes nothing.
void addSuitePreferencesToApp(const std::string& application, const std::string& suite);

}  // namespace od
