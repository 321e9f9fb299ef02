/*
 * Converts field values to the texts and numbers kept in the preferences and back, without
 * touching the storage itself. The text parsers check their input before they write, so a refused
 * text leaves the caller's value as it was and answers false. The older keyword list is read
 * through a bounded cursor, and input that ends early gives a shorter list, not an error.
 */
#include "Backend/Shared/Preferences/PreferenceValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/OrderedDictionary.h"
#include "Backend/Utils/StringConversions.h"

namespace od {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// A bounded big-endian reader over the older keyword data.
struct Cursor {
  const std::uint8_t* data;
  std::size_t length;
  // Never passes length: each read checks the remainder before it moves on, which keeps the
  // unsigned length - at from wrapping round.
  std::size_t at = 0;

  bool readLong(std::int32_t* out) {
    if (length - at < 4)
      return false;
    *out = std::int32_t(std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 |
                        std::uint32_t(data[at + 2]) << 8 | std::uint32_t(data[at + 3]));
    at += 4;
    return true;
  }
  // A length byte and that many bytes, each byte the character code (U+0000-U+00FF).
  bool readName(std::string* out) {
    if (length - at < 1)
      return false;
    std::size_t n = data[at];
    if (length - at - 1 < n)
      return false;
    out->clear();
    for (std::size_t i = 0; i < n; ++i) {
      unsigned c = data[at + 1 + i];
      if (c < 0x80) {
        out->push_back(char(c));
      } else {
        // Two-byte UTF-8 covers the rest of the range: 0xE9 becomes C3 A9.
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
      }
    }
    at += 1 + n;
    return true;
  }
};

PropertyValue keywordEntry(std::string name, PropertyValue::Array subkeys) {
  auto d = ODOrderedDictionary::dictionary();
  d->setObject(PropertyValue(std::move(name)), "name");
  d->setObject(PropertyValue(std::move(subkeys)), "subkeys");
  return PropertyValue(d);
}

}  // namespace

std::string htmlColorString(RGBColor color) {
  auto byte = [](UInt16 c) { return unsigned(double(c) / 65535.0 * 255.0); };
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(color.red), byte(color.green), byte(color.blue));
  return text;
}

bool parseStoredColorString(std::string_view text, RGBColor* color) {
  if (text.size() <= 6)
    return false;
  // A text that is not hexadecimal leaves the colour as it was.
  for (int i = 1; i <= 6; ++i)
    if (hexDigit(text[i]) < 0)
      return false;
  parseHTMLColorString(text, color);
  return true;
}

std::string formatOSTypeString(UInt32 code) {
  const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
  return macRomanToUTF8(std::string_view(bytes, 4));
}

bool parseOSTypeString(std::string_view text, UInt32* code) {
  std::string roman;
  // Counts characters after the conversion: "étés" is six bytes of UTF-8 but passes as four.
  if (!utf8ToMacRoman(text, &roman) || roman.size() != 4)
    return false;
  *code = UInt32(UInt8(roman[0])) << 24 | UInt32(UInt8(roman[1])) << 16 | UInt32(UInt8(roman[2])) << 8 |
          UInt32(UInt8(roman[3]));
  return true;
}

Fixed fixedFromStoredDouble(double value) {
  // Only NaN differs from itself. It must leave here, as clamp would pass it on and casting it to
  // an integer is undefined.
  if (!(value == value))
    return 0;
  // 0.8 * 65536 is 52428.8 and rounds to 52429, while 1e9 is first held to the top of the range
  // and ends as 2147483647.
  double scaled = std::round(std::clamp(value, -32768.0, 32767.0 + 65535.0 / 65536.0) * 65536.0);
  return Fixed(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

PropertyValue::Array parseOlderKeywordList(const std::uint8_t* data, std::size_t length) {
  PropertyValue::Array result;
  if (!data)
    return result;
  Cursor in{data, length};
  std::int32_t count = 0;
  if (!in.readLong(&count))
    return result;
  // A negative count runs no round, and one that is too large ends when the cursor runs out of
  // data.
  for (std::int32_t k = 0; k < count; ++k) {
    std::string name;
    if (!in.readName(&name))
      break;
    PropertyValue::Array subkeys;
    std::int32_t subCount = 0;
    bool whole = in.readLong(&subCount);
    for (std::int32_t s = 0; whole && s < subCount; ++s) {
      std::string subName;
      std::int32_t third = 0;
      if (!in.readName(&subName) || !in.readLong(&third)) {
        whole = false;
        break;
      }
      subkeys.push_back(keywordEntry(std::move(subName), {}));
      if (third > 0)
        whole = false;  // third-level entries follow in a layout the list does not give
    }
    // Pushed before whole is tested, so a keyword cut off among its sub-keywords stays with those
    // already read.
    result.push_back(keywordEntry(std::move(name), std::move(subkeys)));
    if (!whole)
      break;
  }
  return result;
}

}  // namespace od
