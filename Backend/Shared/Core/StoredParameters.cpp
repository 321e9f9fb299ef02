/*
 * Moves parameter record fields to and from user defaults, driven by the kParameterPreferenceKeys
 * table. Each entry gives a key, a byte offset and a kind. loadStoredParameterRecord and
 * saveStoredParameterRecord walk the same table; loadValue and storedValue hold one case per kind,
 * and the two cases must stay inverse to each other. Fields are reached by raw offset, so a table
 * entry whose kind does not match the member's width would touch neighbouring bytes.
 */
#include "Backend/Shared/Core/StoredParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Backend/Shared/Preferences/PreferenceValues.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// Load and save both build the key here, so a suffixed entry such as "Name" is read and written as
// "Name i386".
std::string keyText(const ParameterPreferenceKey& k) {
  std::string key = k.key;
  if (k.suffix) key += " i386";
  return key;
}

// Copies through memcpy because the field is known only by its byte offset; this needs no
// alignment and breaks no aliasing rule. T must have the exact size of the member.
template <class T>
T readField(const T_ParameterRec* p, std::size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const UInt8*>(p) + offset, sizeof v);
  return v;
}

template <class T>
void writeField(T_ParameterRec* p, std::size_t offset, T v) {
  std::memcpy(reinterpret_cast<UInt8*>(p) + offset, &v, sizeof v);
}

bool numberOf(const PropertyValue& v, double* out) {
  if (const std::int64_t* i = v.asInteger()) return *out = double(*i), true;
  if (const double* d = v.asReal()) return *out = *d, true;
  if (const bool* b = v.asBool()) return *out = *b ? 1 : 0, true;
  return false;
}

// A real is cut toward zero, so 2.9 loads as 2. On false, *out is untouched and the caller leaves
// the field alone.
bool integerOf(const PropertyValue& v, std::int64_t* out) {
  if (const std::int64_t* i = v.asInteger()) return *out = *i, true;
  if (const bool* b = v.asBool()) return *out = *b ? 1 : 0, true;
  if (const double* d = v.asReal()) {
    // NaN and infinity have no integer form. Finite values are held within 9.2e18, just under the
    // 64-bit limit, because converting a larger double would be undefined.
    if (!std::isfinite(*d)) return false;
    *out = std::int64_t(std::clamp(*d, -9.2e18, 9.2e18));
    return true;
  }
  return false;
}

// Pascal string bytes shown as Mac Roman text, and back.
std::string pascalText(const UInt8* field) { return macRomanToUTF8(std::string_view(reinterpret_cast<const char*>(field + 1), field[0])); }

PropertyValue storedValue(const T_ParameterRec* p, const ParameterPreferenceKey& k) {
  switch (k.kind) {
    case PreferenceValueKind::integer64: return PropertyValue(readField<SInt64>(p, k.offset));
    case PreferenceValueKind::integer16: return PropertyValue(std::int64_t(readField<SInt16>(p, k.offset)));
    case PreferenceValueKind::integer8: return PropertyValue(std::int64_t(readField<SInt8>(p, k.offset)));
    case PreferenceValueKind::flag8: return PropertyValue(std::int64_t(readField<UInt8>(p, k.offset) != 0 ? 1 : 0));
    // The field is 16.16 fixed point: a raw 98304 is stored as 1.5.
    case PreferenceValueKind::fixed: return PropertyValue(double(readField<SInt32>(p, k.offset)) / 65536.0);
    case PreferenceValueKind::real: return PropertyValue(readField<double>(p, k.offset));
    case PreferenceValueKind::color: return PropertyValue(htmlColorString(readField<RGBColor>(p, k.offset)));
    case PreferenceValueKind::fourCharCode: return PropertyValue(formatOSTypeString(readField<UInt32>(p, k.offset)));
    case PreferenceValueKind::pascalString:
      return PropertyValue(pascalText(reinterpret_cast<const UInt8*>(p) + k.offset));
    case PreferenceValueKind::block: {
      const UInt8* start = reinterpret_cast<const UInt8*>(p) + k.offset;
      return PropertyValue(PropertyValue::Data(start, start + k.length));
    }
    // An unset reference gives a null value, the same kind of value that loading skips.
    case PreferenceValueKind::fileURL: {
      const ParameterURLRef url = readField<ParameterURLRef>(p, k.offset);
      return url ? PropertyValue(*url) : PropertyValue();
    }
  }
  return PropertyValue();
}

void loadValue(T_ParameterRec* p, const ParameterPreferenceKey& k, const PropertyValue& v) {
  std::int64_t i = 0;
  double d = 0;
  switch (k.kind) {
    case PreferenceValueKind::integer64:
      if (integerOf(v, &i)) writeField<SInt64>(p, k.offset, i);
      break;
    case PreferenceValueKind::integer16:
      // Keeps the low 16 bits instead of clamping: a stored 40000 loads as -25536.
      if (integerOf(v, &i)) writeField<SInt16>(p, k.offset, SInt16(UInt16(UInt64(i))));
      break;
    case PreferenceValueKind::integer8:
      if (integerOf(v, &i)) writeField<SInt8>(p, k.offset, SInt8(UInt8(UInt64(i))));
      break;
    case PreferenceValueKind::flag8:
      if (integerOf(v, &i)) writeField<UInt8>(p, k.offset, i != 0 ? 1 : 0);
      break;
    case PreferenceValueKind::fixed:
      if (numberOf(v, &d)) writeField<SInt32>(p, k.offset, fixedFromStoredDouble(d));
      break;
    case PreferenceValueKind::real:
      if (numberOf(v, &d)) writeField<double>(p, k.offset, d);
      break;
    case PreferenceValueKind::color:
      if (const std::string* s = v.asString()) {
        // Written back only when the string parses, so a malformed colour leaves the field
        // unchanged.
        RGBColor c = readField<RGBColor>(p, k.offset);
        if (parseStoredColorString(*s, &c)) writeField<RGBColor>(p, k.offset, c);
      }
      break;
    case PreferenceValueKind::fourCharCode:
      if (const std::string* s = v.asString()) {
        UInt32 code = readField<UInt32>(p, k.offset);
        if (parseOSTypeString(*s, &code)) writeField<UInt32>(p, k.offset, code);
      }
      break;
    case PreferenceValueKind::pascalString:
      if (const std::string* s = v.asString()) {
        std::string roman;
        // If the text cannot be converted, its own bytes are used as they are.
        if (!utf8ToMacRoman(*s, &roman)) roman = *s;
        // The length byte can count no more than 255, so longer text is cut. Bytes behind the new
        // text keep their old content.
        const std::size_t n = std::min<std::size_t>(roman.size(), 255);
        UInt8* field = reinterpret_cast<UInt8*>(p) + k.offset;
        field[0] = UInt8(n);
        std::memcpy(field + 1, roman.data(), n);
      }
      break;
    // Data shorter than the block replaces only its beginning; longer data is cut at k.length.
    case PreferenceValueKind::block:
      if (const PropertyValue::Data* data = v.asData())
        std::memcpy(reinterpret_cast<UInt8*>(p) + k.offset, data->data(), std::min(data->size(), k.length));
      break;
    case PreferenceValueKind::fileURL:
      if (const std::string* s = v.asString())
        setParameterURLMember(reinterpret_cast<ParameterURLRef*>(reinterpret_cast<UInt8*>(p) + k.offset), *s);
      break;
  }
}

}  // namespace

void loadStoredParameterRecord(T_ParameterRec* p, const UserDefaults& defaults) {
  if (!p) return;
  for (const ParameterPreferenceKey& k : kParameterPreferenceKeys) {
    const PropertyValue v = defaults.objectForKey(keyText(k));
    if (!v.isNull()) loadValue(p, k, v);
  }
}

bool saveStoredParameterRecord(const T_ParameterRec* p, UserDefaults& defaults) {
  if (!p) return false;
  // All keys are set before the single synchronize, whose result is the only failure reported.
  for (const ParameterPreferenceKey& k : kParameterPreferenceKeys) defaults.setObject(storedValue(p, k), keyText(k));
  return defaults.synchronize();
}

}  // namespace od
