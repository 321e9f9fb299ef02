// The classic font-family numbers that documents and settings of old still carry, mapped
// to installed fontconfig families, and whether the system has a family of a name. Shared
// by the core's text drawing (metafiles) and the interface's fonts.
#pragma once

#include <cstdint>
#include <string>

namespace od {

/// The installed family that stands for a classic font-family number (the first of the
/// number's candidates fontconfig has, else a generic name that always resolves); empty
/// for a number the table does not know.
std::string fontFamilyNameForNumber(std::uint32_t familyNumber);
/// Whether fontconfig has a face whose family is the name (case ignored), not merely a
/// substitute for it.
bool isFontFamilyInstalled(const std::string& family);

}  // namespace od
