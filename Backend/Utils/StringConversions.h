// Conversions between the core's text forms (Pascal strings, C strings, handles that
// hold Pascal strings, sized blocks of text bytes and UTF-8 strings), hexadecimal
// number texts, and date and time texts of seconds since 1904.
//
// Every function that writes into a caller's buffer takes the buffer's capacity and
// never writes past it; the array overloads pass it for fixed buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/CarbonCore/DateTimeUtils.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

// ---- Pascal strings, C strings, handles, blocks ----

/// Copies the characters of a Pascal string into dst (at most dstSize - 1 of them)
/// followed by a NUL. A null source gives an empty C string; dstSize 0 writes nothing.
void pascalToCString(ConstStr255Param src, char* dst, std::size_t dstSize);
template <std::size_t N>
void pascalToCString(ConstStr255Param src, char (&dst)[N]) {
  pascalToCString(src, dst, N);
}

/// Copies a C string into a Pascal string buffer of dstSize bytes (at most 255 and at
/// most dstSize - 1 characters), sets the length byte and returns the length.
int cToPascalString(const char* src, StringPtr dst, std::size_t dstSize);
template <std::size_t N>
int cToPascalString(const char* src, unsigned char (&dst)[N]) {
  return cToPascalString(src, dst, N);
}

/// Copies min(handle size, 255) bytes of the handle into out and sets its length.
void handleToStr255(Handle h, StringPtr out);

/// A new handle holding the Pascal string after a pass through the string forms
/// (decoded as UTF-8 or Mac OS Roman, stored back as UTF-8). The handle is as long
/// as the stored form plus its length byte. When the decoded text does not fit 255
/// UTF-8 bytes the original bytes are kept. Null when memory is short.
Handle newHandleFromPascalString(ConstStr255Param p);
/// Disposes of *h and puts a new handle from newHandleFromPascalString in its place.
void replaceHandleWithPascalString(Handle* h, ConstStr255Param p);

/// When s is UTF-8 and a block of its length can be had, frees *holder and puts a new
/// block with the bytes of s (no terminator) in its place; otherwise *holder stays.
void copyStringToSizedBlockRaw(std::string_view s, void** holder);
template <class T>
void copyStringToSizedBlock(std::string_view s, T** holder) {
  void* p = *holder;
  copyStringToSizedBlockRaw(s, &p);
  *holder = static_cast<T*>(p);
}

/// The text of a sized block with every LF turned into CR; none for a null block or
/// bytes that are not UTF-8.
std::optional<std::string> newStringFromTextBlock(const void* block);

/// The file-name extension the save preferences hold for a save format index 1-92;
/// none for other indexes or when nothing is stored.
std::optional<std::string> getSaveFormatExtension(int formatIndex);

/// The POSIX path of a file reference (at most 2,048 bytes of UTF-8); nil for a
/// reference that names nothing.
std::optional<std::string> getPathStringOfFSRef(const FSRef* ref);

/// The bytes of every sized block in order, each followed by ";" (the last too), as
/// a string; empty for a null array or bytes that are not UTF-8. Null blocks count as
/// empty. (IPTC keyword and category lists.)
std::string createSemicolonJoinedString(const void* const* blocks, long count);

// ---- Hexadecimal ----

/// The low 16 bits as four upper-case hexadecimal digits.
std::string makeHexWordString(std::uint32_t value);
/// The low 8 bits as two upper-case hexadecimal digits.
std::string makeHexByteString(std::uint32_t value);
/// The hexadecimal value of a text, case-insensitive; other characters are skipped,
/// more than eight digits wrap.
std::uint32_t parseHexString(std::string_view text);
/// parseHexString of the first two characters.
std::uint32_t parseHexByte(std::string_view text);
/// Sets out from "#RRGGBB" (each byte widened to 16 bits as v x 257).
void parseHTMLColorString(std::string_view text, RGBColor* out);

// ---- Dates and times of seconds since 1904 (local wall-clock) ----

/// The date, without the time, in the long date style or else the short one.
std::string makeDateStringFrom1904Seconds(std::int64_t seconds, bool longStyle);
/// The time of day, in the medium time style or else the short one.
std::string makeTimeStringFrom1904Seconds(std::uint32_t seconds, bool mediumStyle);
/// When text is a time "h:mm:ss a", stores its hour (0-23), minute and second into rec.
void parseTimeString(std::string_view text, LongDateRec* rec);
/// When text is a date in the medium date style, stores year, month, day and day of
/// week into rec and answers true.
bool parseDateString(std::string_view text, LongDateRec* rec);

/// The text as an HTML attribute value: &, ", < and > written as entities.
std::string htmlAttributeEscaped(std::string_view text);

/// The bytes as part of a URL path: letters, digits and / - _ . ~ stay, every other
/// byte becomes "%XX" (upper-case hexadecimal).
std::string percentEncode(const std::string& s);
/// The same with the given ASCII characters kept besides letters and digits; with
/// keepEscapes a "%" before two hex digits stays as it is (an escape already made).
std::string percentEncode(const std::string& s, const char* kept, bool keepEscapes);

}  // namespace od
