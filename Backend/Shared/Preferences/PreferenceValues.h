// How the parameter record's values look under their preference keys: colours as
// "#RRGGBB" texts, four-character codes as four-character texts, narrow integers read
// back from their low bits, 16.16 values kept as doubles, and the older keyword list
// read into its newer form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Backend/Utils/PropertyValue.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// "#" and two upper-case hexadecimal digits per component, each 16-bit component c
/// taken as c / 65535 * 255 cut to an integer: (65535, 32768, 0) gives "#FF7F00".
std::string htmlColorString(RGBColor color);
/// Characters 2-3, 4-5 and 6-7 (from 1) as 8-bit values, each stored as v * 257; a
/// text of 6 characters or fewer, or one that is not hexadecimal there, changes
/// nothing and answers false.
bool parseStoredColorString(std::string_view text, RGBColor* color);

/// The code's four bytes, most significant first, as Mac OS Roman characters.
std::string formatOSTypeString(UInt32 code);
/// Only a text of exactly four Mac OS Roman characters replaces the code.
bool parseOSTypeString(std::string_view text, UInt32* code);

/// A stored 16.16 value: the double turned back with rounding, held to the range.
Fixed fixedFromStoredDouble(double value);

/// The older keyword list (big-endian counts, names of one byte per character code),
/// as an array of dictionaries {"name", "subkeys"} whose sub-keywords carry an empty
/// "subkeys" array. Reading stops at the end of the data, keeping the keywords read
/// whole so far, and at a sub-keyword with third-level entries, whose layout is not
/// known.
PropertyValue::Array parseOlderKeywordList(const std::uint8_t* data, std::size_t length);

}  // namespace od
