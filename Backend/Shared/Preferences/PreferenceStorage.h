// Single preference values of a domain (Core Foundation's application preferences)
// as the parameter record's save and load use them: keys given as Pascal strings,
// value writers per kind of field, and value readers that leave the field as it was
// when the stored value is absent or unusable. A stored value of another type than
// its key's kind (a string under a number key, a number under a data key) counts as
// absent. Texts pass through Pascal strings of at most 255 bytes: their UTF-8 bytes
// are kept as Mac OS Roman characters, so plain ASCII is stored as it is and every
// text comes back unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The application's preference domain (also its bundle identifier).
inline constexpr const char* kPreferenceDomain = "com.quenbright.ordalith9";

// Keyed wrappers: the key as a Pascal string (ASCII), the domain by name. A null
// domain reads as empty and writes nothing.
bool pascalKeyExists(ConstStr255Param key, const char* domain);
/// Empties out first; then the stored text, at most 255 bytes.
void pascalKeyGetPascalString(ConstStr255Param key, StringPtr out, const char* domain);
/// The stored text as a C string in a buffer of 256 bytes (terminator included).
void pascalKeyGetCString(ConstStr255Param key, char* out256, const char* domain);
/// A stored number replaces *value (converted to 64 bits); otherwise it is left.
void pascalKeyGetLong(ConstStr255Param key, SInt64* value, const char* domain);
void pascalKeyGetDouble(ConstStr255Param key, double* value, const char* domain);
/// Copies min(length, stored length) bytes of stored data into buffer; answers that count.
std::size_t pascalKeyGetData(ConstStr255Param key, std::size_t length, void* buffer, const char* domain);
/// The stored data's length, 0 when there is none.
std::size_t pascalKeyGetDataLength(ConstStr255Param key, const char* domain);
void pascalKeySetPascalString(ConstStr255Param key, ConstStr255Param value, const char* domain);
void pascalKeySetCString(ConstStr255Param key, const char* value, const char* domain);
void pascalKeySetLong(ConstStr255Param key, SInt64 value, const char* domain);
void pascalKeySetDouble(ConstStr255Param key, double value, const char* domain);
/// Stores the bytes as data; null bytes remove the key.
void pascalKeySetData(ConstStr255Param key, std::size_t length, const void* bytes, const char* domain);
/// Adds the suite to the domains searched for the application's values. Nothing for
/// a null suite.
void addPreferenceSuite(bool currentApplication, const char* suite);

// Value writers, one per kind of stored field.
void writePreferenceInteger(std::string_view key, SInt64 value, const char* domain);
/// 1 when value is not 0, else 0.
void writePreferenceFlag(std::string_view key, SInt64 value, const char* domain);
/// The 16.16 value as a double.
void writePreferenceFixed(std::string_view key, Fixed value, const char* domain);
void writePreferenceDouble(std::string_view key, double value, const char* domain);
/// The text "#RRGGBB".
void writePreferenceColor(std::string_view key, RGBColor value, const char* domain);
/// The four characters, most significant byte first.
void writePreferenceFourCharCode(std::string_view key, UInt32 code, const char* domain);
/// The Pascal string's bytes, each as one Mac OS Roman character.
void writePreferencePascalString(std::string_view key, ConstStr255Param value, const char* domain);
/// A text (cut to 255 bytes at a character boundary).
void writePreferenceString(std::string_view key, std::string_view value, const char* domain);
/// Null bytes delete the key.
void writePreferenceData(std::string_view key, std::size_t length, const void* bytes, const char* domain);
/// The handle's whole contents under the key followed by a blank and number (the key
/// alone for number 0); a null handle deletes that key.
void writePreferenceHandle(Handle handle, std::string_view key, long number, const char* domain);

// Value readers of the load; each leaves its field as it was when the stored value
// is absent or unusable.
/// The stored double back as 16.16 (rounded, held to the range).
void readPreferenceFixed(std::string_view key, Fixed* field, const char* domain);
/// Only a text of exactly four characters replaces the code.
void readPreferenceFourCharCode(std::string_view key, UInt32* field, const char* domain);
/// Only a text of at least 7 characters whose characters 2 to 7 are hexadecimal.
void readPreferenceColor(std::string_view key, RGBColor* field, const char* domain);
/// The stored text (through a Pascal string of at most 255 bytes); empty when absent.
std::string readPreferenceString(std::string_view key, const char* domain);
bool preferenceKeyExists(std::string_view key, const char* domain);

}  // namespace od
