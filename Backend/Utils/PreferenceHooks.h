// Where the core support library reads a preference that lives in a higher layer (the
// user defaults and the save-preferences bridge). That layer installs the hooks at
// start, before other threads run; until then every lookup answers "none".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace od {

/// The integer user default of a key, 0 when absent.
using IntegerUserDefaultLookup = std::function<long(std::string_view key)>;
void setIntegerUserDefaultLookup(IntegerUserDefaultLookup lookup);
long integerUserDefault(std::string_view key);

/// The file-name extension the save preferences hold for a save format index; none
/// when nothing is stored.
using SaveFileTypeExtensionLookup = std::function<std::optional<std::string>(int format)>;
void setSaveFileTypeExtensionLookup(SaveFileTypeExtensionLookup lookup);
std::optional<std::string> saveFileTypeExtensionForFormat(int format);

}  // namespace od
