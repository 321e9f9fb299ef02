// The parameter record kept under its preference keys in the application's
// preferences: each stored field under its key, in the representation its kind
// calls for. The core start loads the record after giving it its defaults; the core
// end saves it.
#pragma once

#include "Backend/Shared/Preferences/ParameterRec.h"

namespace od {

class UserDefaults;

/// Reads every key the preferences hold into the record; an absent or unusable key
/// leaves the field as it is.
void loadStoredParameterRecord(T_ParameterRec* p, const UserDefaults& defaults);
/// Writes every stored field of the record under its key and writes the preferences
/// file; false when the file could not be written.
bool saveStoredParameterRecord(const T_ParameterRec* p, UserDefaults& defaults);

}  // namespace od
