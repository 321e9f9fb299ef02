/*
 * Translates between the stored dictionaries of batch functions and the values their controllers
 * work with: texts, colours, 256-entry colour tables and file paths. The readers look an entry up,
 * check its type and fall back to an empty text or black, so an absent or mistyped entry is not an
 * error. The writers build the stored form, with 16-bit components in little-endian order. The
 * colour-well methods at the end join both directions to a controller's key paths.
 */
#include "Batch/ODBatchFunctionSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Backend/Utils/ColorTableFiles.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Extensions/FoundationCore/ODTextAttributes.h"

namespace od {

ODOrderedDictionary batchDefaults(std::int32_t action,
                                  std::initializer_list<std::pair<const char*, PropertyValue>> entries) {
  ODOrderedDictionary d;
  d.setObject(PropertyValue(action), "action");
  for (const auto& [key, value] : entries) d.setObject(value, key);
  return d;
}

ODBatchDescription batchLabelDescription(const char* englishKey) {
  return ODBatchDescription(localizedText(englishKey), attributesDictionaryForBatchLabel());
}

ODBatchDescription localizedDescription(const char* englishKey) { return ODBatchDescription(localizedText(englishKey)); }

// Returns a copy, so the text stays valid after the dictionary changes or goes away.
std::string textEntry(const ODOrderedDictionary& properties, const char* key) {
  const PropertyValue* v = properties.objectForKey(key);
  const std::string* s = v ? v->asString() : nullptr;
  return s ? *s : std::string();
}

namespace {

// Puts the value together byte by byte, which gives the same result on any host: 0x34, 0x12
// becomes 0x1234.
UInt16 littleEndian16(const std::uint8_t* bytes) { return UInt16(bytes[0] | bytes[1] << 8); }

void putLittleEndian16(PropertyValue::Data& data, UInt16 value) {
  data.push_back(std::uint8_t(value & 0xFF));
  data.push_back(std::uint8_t(value >> 8));
}

UInt16 component16(double value) {
  // Both range checks must precede the cast, as converting NaN or a value beyond 16 bits to an
  // integer is undefined. Inside the range 0.5 gives 32767.5, stored as 32767.
  if (!(value > 0)) return 0;  // NaN too
  if (value >= 1) return 65535;
  return UInt16(value * 65535.0);
}

}  // namespace



RGBColor rgbColorFromComponents(double red, double green, double blue) {
  return RGBColor{component16(red), component16(green), component16(blue)};
}




std::array<RGBColor, 256> colorTableEntry(const ODOrderedDictionary& properties, const char* key) {
  std::array<RGBColor, 256> table{};
  const PropertyValue* v = properties.objectForKey(key);
  const PropertyValue::Data* d = v ? v->asData() : nullptr;
  // Six bytes make one colour. Data of 15 bytes fills two entries and its last three bytes are
  // ignored; data beyond 1,536 bytes is cut at 256 entries.
  const std::size_t entries = d ? std::min<std::size_t>(d->size() / 6, 256) : 0;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t* b = d->data() + 6 * i;
    table[i] = RGBColor{littleEndian16(b), littleEndian16(b + 2), littleEndian16(b + 4)};
  }
  return table;
}

PropertyValue colorTableData(const std::array<RGBColor, 256>& table) {
  PropertyValue::Data data;
  data.reserve(256 * 6);
  for (const RGBColor& c : table) {
    putLittleEndian16(data, c.red);
    putLittleEndian16(data, c.green);
    putLittleEndian16(data, c.blue);
  }
  return PropertyValue(std::move(data));
}

void getDefaultColorTable(RGBColor table[256]) {
  for (int i = 0; i < 256; ++i) table[i] = kBatchBlack;
}

bool loadColorTableFromFile(const std::string& path, std::array<RGBColor, 256>* table) {
  if (!table || path.empty()) return false;
  // Reading into a local array keeps the caller's table intact when the read fails part of the
  // way.
  RGBColor loaded[256];
  SInt32 count = -1;  // stays -1 when the file cannot be read
  if (!loadColorTableFile(loaded, &count, path.c_str()) || count < 0) return false;
  std::copy(std::begin(loaded), std::end(loaded), table->begin());
  return true;
}

std::string fileEntryPath(const ODOrderedDictionary& properties, const char* key) {
  std::string s = textEntry(properties, key);
  // Matches the prefix at the very start; a plain path without it is returned as stored.
  if (s.rfind("file://", 0) == 0) s.erase(0, 7);
  return s;
}

PropertyValue fileURLValue(const std::string& path) {
  if (path.empty()) return {};
  return PropertyValue("file://" + path);
}

std::string fileEntryName(const ODOrderedDictionary& properties, const char* key) {
  // Trailing slashes go first, so "/a/b/" gives "b" rather than nothing. The path "/" keeps its
  // slash in the loop and then yields an empty name.
  std::string path = fileEntryPath(properties, key);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

RGBColor ODColorKeyBatchController::colorForKeyPath(const std::string& keyPath) const {
  const std::string key = propertyKey(keyPath);
  return key.empty() ? kBatchBlack : batchColorEntry(properties(), key.c_str());
}

void ODColorKeyBatchController::setColorForKeyPath(double red, double green, double blue, const std::string& keyPath) {
  setValueForKeyPath(batchColorData(rgbColorFromComponents(red, green, blue)), keyPath);
}

}  // namespace od
