// Conversions between strings (UTF-8 std::string) and Pascal strings.
// Pascal strings in the core's records hold UTF-8; text that is not valid UTF-8 is
// read in the system encoding, which on this system is Mac OS Roman (the encoding
// the core's stored Pascal texts were written in).
#pragma once

#include <string>
#include <string_view>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Stores s as a UTF-8 Pascal string of at most 255 bytes. When the UTF-8 form does
/// not fit, answers false and leaves the buffer as it was.
bool getStr255(std::string_view s, unsigned char* out256);
/// The same with at most 15 bytes (a 16-byte buffer).
bool getStr15(std::string_view s, unsigned char* out16);

/// Decodes a Pascal string: UTF-8 when valid, else Mac OS Roman; never fails.
std::string stringWithPascalString(ConstStr255Param p);

/// The length of the longest start of the UTF-8 text that has at most capacity bytes
/// and ends at a whole character (a cut never splits a character's bytes).
std::size_t utf8PrefixLength(std::string_view text, std::size_t capacity);

/// True when the bytes form valid UTF-8.
bool isValidUTF8(std::string_view bytes);
/// Mac OS Roman bytes to UTF-8 (every byte has a character).
std::string macRomanToUTF8(std::string_view bytes);
/// UTF-8 to Mac OS Roman; false when a character has no Mac Roman byte.
bool utf8ToMacRoman(std::string_view utf8, std::string* out);

}  // namespace od
