// Settings of the effects read from the user defaults, checked before they reach a
// kernel: a colour count that is not a finite number within 2 to 256, or a colour that
// does not unarchive, is replaced by the registered value of its key.
#pragma once

#include <functional>
#include <string>

#include "Effects/Entries/EffectEntryPoints.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

/// Answers the stored value of a user-defaults key (null when none).
using DefaultsLookup = std::function<PropertyValue(const std::string& key)>;

/// The registered (installation) value of a key; null when none is registered.
PropertyValue registeredDefault(const std::string& key);

/// "ODChangeColorUsageValue" as a colour count: the number truncated toward zero.
int changeColorUsageCount(const DefaultsLookup& lookup);

struct FourColorSettings {
  int count = 0;  // 0 to 10
  int bounds[10] = {};
  EffectColor colours[10];
};
/// "ODFilterFourColorCount" (held to 0..10), the ten "ODFilterFourColor<n>Index" bounds
/// and the ten archived colours "ODFilterFourColor<n>".
FourColorSettings fourColorSettings(const DefaultsLookup& lookup);

}  // namespace od
