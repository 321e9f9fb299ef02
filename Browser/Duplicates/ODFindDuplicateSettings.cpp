/*
 * Copies the search options between a plain struct and the shared preferences, where they are kept
 * as integers. stored() and store() must use the same key strings, or a saved option would not be
 * read back. Without shared preferences, reading gives zeros and storing does nothing.
 */
#include "Browser/Duplicates/ODFindDuplicateSettings.h"

#include <algorithm>
#include <cstdint>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

namespace {

std::int64_t preference(const char* key) {
  const ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults();
  return defaults ? defaults->integerForKey(key) : 0;
}

}  // namespace

ODFindDuplicateSettings ODFindDuplicateSettings::stored() {
  ODFindDuplicateSettings s;
  s.findKind = long(preference("findKind"));
  s.duplicateTolerance = double(preference("duplicateTolerance"));
  s.duplicateUseMoreMemory = long(preference("duplicateUseMoreMemory"));
  s.compareGrayscale = long(preference("compareGrayscale"));
  return s;
}

void ODFindDuplicateSettings::store() const {
  ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults();
  if (!defaults) return;
  defaults->setValueForKey(PropertyValue(std::int64_t(findKind)), "findKind");
  // Truncated toward zero: 7.9 is kept as 7.
  const double tolerance = std::clamp(duplicateTolerance, -2147483648.0, 2147483647.0);
  // The clamp comes before the conversion because turning a double too large for the integer type
  // is undefined; 3000000000 is stored as 2147483647.
  defaults->setValueForKey(PropertyValue(std::int64_t(tolerance)), "duplicateTolerance");
  defaults->setValueForKey(PropertyValue(std::int64_t(duplicateUseMoreMemory)), "duplicateUseMoreMemory");
  defaults->setValueForKey(PropertyValue(std::int64_t(compareGrayscale)), "compareGrayscale");
}

}  // namespace od
