// The X11 colour database's names: the colour of a name as an XPM colour entry gives it.
#pragma once

#include <string_view>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// When name equals a name of the table exactly (upper case; a name the database spells
/// with blanks is there with its blanks and run together), its red, green and blue go to
/// the three bytes and the answer is true; otherwise they are left as they are.
bool lookupX11ColorName(std::string_view name, UInt8* red, UInt8* green, UInt8* blue);

}  // namespace od
