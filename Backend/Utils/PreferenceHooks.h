// Where the core support library reads a preference that lives in a higher layer (the
// user defaults and the save-preferences bridge) or a translation of its texts. That layer installs the hooks at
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

/// The translation of an English text of the core, for the support library, which
/// lies below the localisation layer: that layer installs its lookup
/// (getLocalizedString, Localization.h) together with its catalogue folder. Without
/// a lookup the English text itself comes back.
using LocalizedTextLookup = std::function<std::string(std::string_view english)>;
void setLocalizedTextLookup(LocalizedTextLookup lookup);
std::string localizedText(std::string_view english);

}  // namespace od
