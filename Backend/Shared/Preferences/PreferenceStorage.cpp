/*
 * Reads and writes single values of a named preference domain, converting between the stored
 * property types and Mac types such as Pascal strings, Fixed and handles. The typed readers and
 * writers go through stored() and store(), which turn a null domain into an absent value or a
 * write that does nothing. Text is written by taking each byte as one Mac OS Roman character and
 * read by the reverse step, so both directions must keep the same encoding.
 */
#include "Backend/Shared/Preferences/PreferenceStorage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "Backend/Shared/Preferences/PreferenceValues.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/Foundation/Preferences.h"

namespace od {
namespace {

std::string keyText(ConstStr255Param key) {
  return key ? std::string(reinterpret_cast<const char*>(key + 1), key[0]) : std::string();
}

PropertyValue stored(const std::string& key, const char* domain) {
  return domain ? copyAppPreferenceValue(key, domain) : PropertyValue();
}

// A null PropertyValue is passed on too: the data and handle writers use it to remove a key.
void store(const std::string& key, const PropertyValue& value, const char* domain) {
  if (domain)
    setAppPreferenceValue(key, value, domain);
}

// The stored text's Mac OS Roman bytes, at most 255; none when there is no text or
// it does not fit a Pascal string.
std::optional<std::string> storedPascalBytes(const std::string& key, const char* domain) {
  PropertyValue v = stored(key, domain);
  const std::string* text = v.asString();
  std::string roman;
  // The limit is tested after the conversion, as it counts Mac OS Roman bytes: 200 accented
  // letters take 400 bytes in UTF-8 but only 200 here and still fit.
  if (!text || !utf8ToMacRoman(*text, &roman) || roman.size() > 255)
    return std::nullopt;
  return roman;
}

// Bytes kept as Mac OS Roman characters (the first 255 of them).
PropertyValue textOfBytes(std::string_view bytes) { return PropertyValue(macRomanToUTF8(bytes.substr(0, 255))); }

std::optional<double> storedNumber(const std::string& key, const char* domain) {
  PropertyValue v = stored(key, domain);
  if (const std::int64_t* i = v.asInteger())
    return double(*i);
  if (const double* d = v.asReal())
    return *d;
  if (const bool* b = v.asBool())
    return *b ? 1.0 : 0.0;
  return std::nullopt;
}

// Reals lose their fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. A stored text is not
// parsed and gives nothing.
std::optional<SInt64> storedInteger(const std::string& key, const char* domain) {
  PropertyValue v = stored(key, domain);
  if (const std::int64_t* i = v.asInteger())
    return *i;
  if (const bool* b = v.asBool())
    return *b ? 1 : 0;
  if (const double* d = v.asReal()) {
    if (!std::isfinite(*d))
      return std::nullopt;
    // The upper bound is the largest double below 2^63. Clamping to 2^63 itself would make the
    // cast overflow, which is undefined; 1e30 therefore becomes 9223372036854774784.
    return SInt64(std::clamp(*d, -9223372036854775808.0, 9223372036854774784.0));
  }
  return std::nullopt;
}

}  // namespace

// Counts a value of whatever type, so a key can exist while a typed getter finds nothing usable
// under it.
bool pascalKeyExists(ConstStr255Param key, const char* domain) { return !stored(keyText(key), domain).isNull(); }

void pascalKeyGetPascalString(ConstStr255Param key, StringPtr out, const char* domain) {
  out[0] = 0;
  if (auto bytes = storedPascalBytes(keyText(key), domain)) {
    out[0] = UInt8(bytes->size());
    std::memcpy(out + 1, bytes->data(), bytes->size());
  }
}

// Without a usable text the buffer is left alone, unlike in the Pascal version, so the caller must
// put a valid default in it first. A text of 255 bytes puts the terminator at index 255, the last
// byte.
void pascalKeyGetCString(ConstStr255Param key, char* out256, const char* domain) {
  if (auto bytes = storedPascalBytes(keyText(key), domain)) {
    std::memcpy(out256, bytes->data(), bytes->size());
    out256[bytes->size()] = 0;
  }
}

void pascalKeyGetLong(ConstStr255Param key, SInt64* value, const char* domain) {
  if (auto v = storedInteger(keyText(key), domain))
    *value = *v;
}

void pascalKeyGetDouble(ConstStr255Param key, double* value, const char* domain) {
  if (auto v = storedNumber(keyText(key), domain))
    *value = *v;
}

std::size_t pascalKeyGetData(ConstStr255Param key, std::size_t length, void* buffer, const char* domain) {
  PropertyValue v = stored(keyText(key), domain);
  const PropertyValue::Data* data = v.asData();
  if (!data || !buffer)
    return 0;
  const std::size_t n = std::min(length, data->size());
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (n)
    std::memcpy(buffer, data->data(), n);
  return n;
}

std::size_t pascalKeyGetDataLength(ConstStr255Param key, const char* domain) {
  PropertyValue v = stored(keyText(key), domain);
  const PropertyValue::Data* data = v.asData();
  return data ? data->size() : 0;
}

void pascalKeySetPascalString(ConstStr255Param key, ConstStr255Param value, const char* domain) {
  if (value)
    store(keyText(key), textOfBytes(std::string_view(reinterpret_cast<const char*>(value + 1), value[0])), domain);
}

void pascalKeySetCString(ConstStr255Param key, const char* value, const char* domain) {
  if (value)
    store(keyText(key), textOfBytes(value), domain);
}

void pascalKeySetLong(ConstStr255Param key, SInt64 value, const char* domain) {
  store(keyText(key), PropertyValue(std::int64_t(value)), domain);
}

void pascalKeySetDouble(ConstStr255Param key, double value, const char* domain) {
  store(keyText(key), PropertyValue(value), domain);
}

void pascalKeySetData(ConstStr255Param key, std::size_t length, const void* bytes, const char* domain) {
  // Only a null pointer removes the key; a valid pointer with length 0 stores empty data.
  if (!bytes) {
    store(keyText(key), PropertyValue(), domain);
    return;
  }
  const auto* b = static_cast<const std::uint8_t*>(bytes);
  store(keyText(key), PropertyValue(PropertyValue::Data(b, b + length)), domain);
}

void addPreferenceSuite(bool currentApplication, const char* suite) {
  // Both forms name this application's domain here: it is the only application.
  (void)currentApplication;
  if (suite)
    addSuitePreferencesToApp(kPreferenceDomain, suite);
}

// ---------------------------------------------------------------------------------------
// Writers

void writePreferenceInteger(std::string_view key, SInt64 value, const char* domain) {
  store(std::string(key), PropertyValue(std::int64_t(value)), domain);
}

void writePreferenceFlag(std::string_view key, SInt64 value, const char* domain) {
  writePreferenceInteger(key, value != 0 ? 1 : 0, domain);
}

void writePreferenceFixed(std::string_view key, Fixed value, const char* domain) {
  writePreferenceDouble(key, Fix2X(value), domain);
}

void writePreferenceDouble(std::string_view key, double value, const char* domain) {
  store(std::string(key), PropertyValue(value), domain);
}

void writePreferenceColor(std::string_view key, RGBColor value, const char* domain) {
  writePreferenceString(key, htmlColorString(value), domain);
}

void writePreferenceFourCharCode(std::string_view key, UInt32 code, const char* domain) {
  // The code is encoded twice: the byte 0x8E becomes the two UTF-8 bytes C3 A9, and each of these
  // is then stored as a character of its own. readPreferenceFourCharCode undoes both steps in
  // reverse order.
  writePreferenceString(key, formatOSTypeString(code), domain);
}

void writePreferencePascalString(std::string_view key, ConstStr255Param value, const char* domain) {
  if (value)
    store(std::string(key), textOfBytes(std::string_view(reinterpret_cast<const char*>(value + 1), value[0])),
          domain);
}

void writePreferenceString(std::string_view key, std::string_view value, const char* domain) {
  // Cut before textOfBytes, whose own limit counts bare bytes and could split a multi-byte
  // character.
  const std::size_t n = utf8PrefixLength(value, 255);
  store(std::string(key), textOfBytes(value.substr(0, n)), domain);
}

void writePreferenceData(std::string_view key, std::size_t length, const void* bytes, const char* domain) {
  if (!bytes) {
    store(std::string(key), PropertyValue(), domain);
    return;
  }
  const auto* b = static_cast<const std::uint8_t*>(bytes);
  store(std::string(key), PropertyValue(PropertyValue::Data(b, b + length)), domain);
}

void writePreferenceHandle(Handle handle, std::string_view key, long number, const char* domain) {
  std::string full(key);
  // Key "k" with number 3 gives "k 3", and number 0 leaves "k".
  if (number != 0) full.append(" ").append(std::to_string(number));
  // The master pointer is tested as well, since a purged handle is not null itself but points to
  // null; both cases remove the key.
  if (!handle || !*handle) {
    store(full, PropertyValue(), domain);
    return;
  }
  const Size size = GetHandleSize(handle);
  const auto* b = reinterpret_cast<const std::uint8_t*>(*handle);
  store(full, PropertyValue(PropertyValue::Data(b, b + (size > 0 ? size : 0))), domain);
}

// ---------------------------------------------------------------------------------------
// Readers

void readPreferenceFixed(std::string_view key, Fixed* field, const char* domain) {
  // Starts from the field's present value and converts it back even when nothing is stored. A
  // double holds each 16.16 value exactly, so the field then keeps its value.
  double value = Fix2X(*field);
  // storedNumber lets NaN and infinities through. Without the test here they would become 0 or a
  // range limit instead of leaving the field as it was.
  if (auto v = storedNumber(std::string(key), domain); v && std::isfinite(*v))
    value = *v;
  *field = fixedFromStoredDouble(value);
}

void readPreferenceFourCharCode(std::string_view key, UInt32* field, const char* domain) {
  // The parser's answer can be dropped because it writes the field only on success.
  if (preferenceKeyExists(key, domain))
    parseOSTypeString(readPreferenceString(key, domain), field);
}

void readPreferenceColor(std::string_view key, RGBColor* field, const char* domain) {
  if (preferenceKeyExists(key, domain))
    parseStoredColorString(readPreferenceString(key, domain), field);
}

std::string readPreferenceString(std::string_view key, const char* domain) {
  Str255 pascal{};
  if (auto bytes = storedPascalBytes(std::string(key), domain)) {
    pascal[0] = UInt8(bytes->size());
    std::memcpy(pascal + 1, bytes->data(), bytes->size());
  }
  return stringWithPascalString(pascal);
}

bool preferenceKeyExists(std::string_view key, const char* domain) { return !stored(std::string(key), domain).isNull(); }

}  // namespace od
