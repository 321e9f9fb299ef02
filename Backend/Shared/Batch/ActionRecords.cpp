/*
 * Converts a batch action between a dictionary of named properties and a fixed binary record, with
 * one table giving the position and form of each action's fields. Writing and reading look up the
 * same table entry by action code, so a changed offset or form takes effect in both directions.
 * Action 42's sides are handled outside the table, because their place depends on a field that has
 * to be written first. When a record is merged back into a dictionary, keys already present win
 * and the record only fills the gaps. Numbers from a dictionary are mostly clamped to the field's
 * range on the way in.
 */
#include "Backend/Shared/Batch/ActionRecords.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <limits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Platform/Foundation/URLBookmarks.h"

namespace od {
namespace {

/// How a key's value sits in the record.
enum class Form {
  i16,           // int16
  i16ReadI32,    // written as int16, read back as int32
  i32,           // int32 (also "the integer value of whatever object the key holds")
  u8,            // the low byte
  i8,            // signed byte
  fixed,         // 16.16 from a double
  fixedUnits,    // 16.16; a percentage (divided by 100) while "units" is 0
  fixedPercent,  // 16.16 of the percentage divided by 100
  rgb,           // 6 bytes of RGBColor data
  colorTable,    // 256 RGBColor entries, 1536 bytes
  pstr,          // Pascal string in a 256-byte field, UTF-8
  bookmark,      // bookmark bytes from the offset, length at 120
  metadata,      // int32 count, then up to 64 int32 items
  fontName,      // family reference (int32) at the offset, name Pstr at 1848
  creator,       // the first four bytes of the UTF-8 text, in text order
  truncated,     // a double truncated toward zero into an int32, back as a double
  tenths,        // six numbers as text, stored as six int32 in tenths
};

// One dictionary key and its place in the record. The key also serves as the property name when
// the record is read back.
struct Field {
  const char* key;
  Form form;
  // Counted in bytes from the start of the record, not from the start of a parameter area.
  std::size_t offset;
  // When set, a missing key still writes the fallback; otherwise a missing key leaves the bytes
  // untouched. Reading ignores both members, so a stored 0 comes back as 0 and not as the
  // fallback.
  bool hasDefault = false;
  SInt32 fallback = 0;
};

// The fields shared by one or more action codes. The order of the fields is the order of writing,
// and also the order of the keys that actionRecordKeys returns.
struct ActionLayout {
  std::vector<SInt16> codes;
  std::vector<Field> fields;
};

// Builds an int32 field with a fallback. The form has to stay i32, because writeField stores
// fields with a default through put32 without looking at the form.
Field def(const char* key, std::size_t offset, SInt32 fallback) { return Field{key, Form::i32, offset, true, fallback}; }

// Action 42's four sides are not in the table: where they go depends on "size".
const std::vector<ActionLayout>& layouts() {
  // Offsets are reused between actions: 208 is "transparency" for action 0 but "algorithm" for
  // action 1, so a record can only be decoded together with its action code. Within action 1,
  // "units" has to stay ahead of "width" and "height", whose form reads the units already stored
  // at 14. If it came later, a fresh record would still show 0 there and the sizes would be
  // divided by 100 regardless of the unit.
  static const std::vector<ActionLayout> table = {
      {{0}, {{"left", Form::i16, 4}, {"top", Form::i16, 6}, {"right", Form::i16, 8}, {"bottom", Form::i16, 10},
             {"transparency", Form::i32, 208}, {"color", Form::rgb, 2148}}},
      {{1}, {{"units", Form::i16, 14}, {"width", Form::fixedUnits, 16}, {"height", Form::fixedUnits, 20},
             {"scaleProportional", Form::i16ReadI32, 112}, {"algorithm", Form::i32, 208},
             {"useDither", Form::i32, 212}, {"refHW", Form::i32, 116}}},
      {{2}, {{"horizontalResolution", Form::fixed, 208}, {"verticalResolution", Form::fixed, 212},
             {"convertPicture", Form::i16, 34}}},
      {{3}, {{"grayscale", Form::i16, 36}, {"useDither", Form::i32, 92}}},
      // "dither" lives at 88 in both directions (an older reader looked at 92).
      {{4}, {{"depth", Form::i16, 38}, {"colorTable", Form::i16, 40}, {"optimizeColorTable", Form::i16, 42},
             {"dither", Form::i32, 88}, {"resColor", Form::i32, 208}, {"colorArray", Form::colorTable, 248}}},
      {{6}, {{"angle", Form::i16, 44}, {"errorCorrection", Form::i32, 184}, {"otherAngle", Form::fixed, 188},
             {"addOpacifier", Form::i32, 208}, {"color", Form::rgb, 2148}}},
      {{7}, {{"axis", Form::i16, 46}}},
      {{8}, {{"brightnessRed", Form::i32, 48}, {"brightnessGreen", Form::i32, 52}, {"brightnessBlue", Form::i32, 56},
             {"contrastRed", Form::i32, 60}, {"contrastGreen", Form::i32, 64}, {"contrastBlue", Form::i32, 68},
             {"saturation", Form::i32, 72}, {"hueRed", Form::i32, 76}, {"hueGreen", Form::i32, 80},
             {"hueBlue", Form::i32, 84}}},
      {{9}, {{"tolerance", Form::u8, 248}, {"left", Form::u8, 249}, {"right", Form::u8, 250}, {"top", Form::u8, 251},
             {"bottom", Form::u8, 252}, {"color", Form::rgb, 2148}}},
      {{10}, {{"maxWidth", Form::i32, 96}, {"maxHeight", Form::i32, 100}, {"proportionalFlag", Form::i32, 104},
              {"fitToValueFlag", Form::i32, 192}, {"invertFlag", Form::i32, 208}}},
      {{12}, {{"gammaCorrection", Form::fixed, 124}}},
      {{13}, {{"videoKind", Form::i32, 128}}},
      {{14}, {{"value00", Form::i32, 132}, {"value01", Form::i32, 136}, {"value02", Form::i32, 140},
              {"value10", Form::i32, 144}, {"value11", Form::i32, 148}, {"value12", Form::i32, 152},
              {"value20", Form::i32, 156}, {"value21", Form::i32, 160}, {"value22", Form::i32, 164}}},
      {{15}, {{"alignment", Form::i32, 172}, {"xOffset", Form::i32, 176}, {"yOffset", Form::i32, 180},
              {"copyType", Form::i32, 204}, {"opacity", Form::i8, 2048}, {"transparency", Form::rgb, 2148},
              {"filename", Form::bookmark, 248}}},
      {{16}, {{"useTransparentIndex", Form::i32, 196}, {"index", Form::i32, 200}}},
      {{17, 33}, {{"text", Form::pstr, 248}}},
      {{18}, {{"depthActive", Form::i16, 12}, {"widthActive", Form::i16, 28}, {"heightActive", Form::i32, 108},
              {"depthMin", Form::i32, 208}, {"depthMax", Form::i32, 212}, {"widthMin", Form::i32, 216},
              {"widthMax", Form::i32, 220}, {"heightMin", Form::i32, 224}, {"heightMax", Form::i32, 228},
              {"formatActive", Form::i32, 232}, {"format", Form::i32, 236}, {"comparingSizeType", Form::i32, 240},
              {"size", Form::i32, 244}, {"sizeActive", Form::u8, 258}}},
      {{19}, {{"width", Form::i32, 208}, {"height", Form::i32, 212}, {"xPosition", Form::i32, 216},
              {"yPosition", Form::i32, 220}, {"color", Form::rgb, 2148}}},
      {{20}, {{"width", Form::i32, 96}, {"height", Form::i32, 100}}},
      {{21}, {{"sortingKind", Form::i32, 208}}},
      {{23}, {{"inputLow", Form::i32, 208}, {"inputMedium", Form::fixed, 212}, {"inputHigh", Form::i32, 216},
              {"outputLow", Form::i32, 220}, {"outputHigh", Form::i32, 224}}},
      {{24}, {{"thresholdValue", Form::i32, 208}}},
      {{25}, {{"sharpenValue", Form::i32, 208}, {"sharpenKind", Form::i32, 212}}},
      {{31}, {{"left", Form::i32, 208}, {"right", Form::i32, 212}, {"top", Form::i32, 216}, {"bottom", Form::i32, 220}}},
      {{34}, {{"color", Form::rgb, 2148}}},
      {{35}, {{"autolevelKind", Form::i32, 208}}},
      {{36}, {{"colorArray", Form::colorTable, 248}}},
      {{37}, {{"radius", Form::fixed, 208}, {"amount", Form::fixed, 212}, {"threshold", Form::fixed, 216}}},
      {{38}, {{"pixelCount", Form::i32, 208}, {"algorithm", Form::i32, 212}}},
      {{40}, {{"alignment", Form::i32, 172}, {"xOffset", Form::i32, 176}, {"yOffset", Form::i32, 180},
              {"text", Form::pstr, 248}, {"textColor", Form::rgb, 2148}, {"insertInfo", Form::i32, 216},
              {"sizeType", Form::i32, 220}, {"fillBackground", Form::i32, 224}, {"backgroundKind", Form::i32, 228},
              {"transparent", Form::i32, 232}, {"dateWithTime", Form::i32, 236},
              {"metadata", Form::metadata, kActionMetadataCount}, {"relativeSize", Form::fixedPercent, 16},
              {"backgroundColor", Form::rgb, 2168}, {"fontName", Form::fontName, 208},
              {"absoluteSize", Form::i32, 212}, def("shadow", 240, 0), def("shadowBlur", 244, 3),
              def("shadowWidth", 96, 3), def("shadowHeight", 100, 3), {"shadowColor", Form::rgb, 2188},
              def("stroke", 112, 0), def("strokeWidth", 116, -30), {"strokeColor", Form::rgb, 2208}}},
      {{41}, {{"creator", Form::creator, 248}}},
      {{42}, {{"color", Form::rgb, 2148}, {"size", Form::i32, 208}}},
      {{43}, {{"colorMode", Form::i32, 208}}},
      {{44, 48, 51, 63}, {{"filename", Form::bookmark, 248}}},
      {{45}, {{"colorToFind", Form::rgb, 2148}, {"colorToReplace", Form::rgb, 2154}, {"tolerance", Form::i32, 208}}},
      {{46}, {{"width", Form::i32, 208}, {"height", Form::i32, 212}, {"position", Form::i32, 216},
              {"transparent", Form::i32, 220}, {"color", Form::rgb, 2148}}},
      {{47}, {{"tolerance", Form::i32, 208}, {"backgroundColor", Form::rgb, 2148}}},
      {{49}, {{"text", Form::pstr, 248}, {"position", Form::i32, 208}}},
      {{50, 83}, {{"text", Form::pstr, 248}}},
      {{52}, {{"format", Form::i32, 208}}},
      {{53}, {{"width", Form::i32, 208}, {"color", Form::rgb, 2148}}},
      {{55}, {{"ditherKind", Form::i32, 208}, {"matrixSize", Form::i32, 212}}},
      {{56}, {{"orderedDither", Form::i32, 208}}},
      {{58}, {{"cropKind", Form::i32, 208}, {"cropColor", Form::rgb, 2148}}},
      {{59}, {{"pixel", Form::i32, 208}, {"kindOfFeathering", Form::i32, 212}, {"fillColor", Form::rgb, 2148}}},
      {{61}, {{"alpha", Form::i32, 208}}},
      {{62}, {{"conversion", Form::i32, 208}}},
      {{64}, {{"unskewKind", Form::i32, 208}, {"unskewComplete", Form::i32, 212}, {"width", Form::i32, 216},
              {"height", Form::i32, 220}, {"x1", Form::i32, 224}, {"y1", Form::i32, 228}, {"x2", Form::i32, 232},
              {"y2", Form::i32, 236}, {"x3", Form::i32, 240}, {"y3", Form::i32, 244}, {"x4", Form::i32, 248},
              {"y4", Form::i32, 252}}},
      {{66}, {{"red", Form::i32, 208}, {"green", Form::i32, 212}, {"blue", Form::i32, 216}}},
      {{70}, {{"useTransparentColor", Form::i32, 196}, {"transparentColor", Form::rgb, 2148}}},
      {{71}, {{"width", Form::i32, 208}, {"height", Form::i32, 212}, {"behaviour", Form::i32, 216},
              {"color", Form::rgb, 2148}}},
      {{73}, {{"shadows", Form::fixed, 208}, {"highlights", Form::fixed, 212}}},
      {{74}, {{"val0", Form::fixed, 208}, {"val1", Form::fixed, 212}, {"val2", Form::fixed, 216},
              {"val3", Form::fixed, 220}, {"val4", Form::fixed, 224}, {"val5", Form::fixed, 228},
              {"val6", Form::fixed, 232}, {"val7", Form::fixed, 236}, {"val8", Form::fixed, 240}}},
      {{89}, {def("tolerance", 208, 0), {"color", Form::rgb, 2148}}},
      {{90}, {{"units", Form::i16, 14}, {"longEdge", Form::fixed, 16}, {"algorithm", Form::i32, 208},
              {"useDither", Form::i32, 212}}},
      {{93}, {{"permutationKind", Form::i32, 208}, {"angle", Form::i32, 212}}},
      {{95, 96}, {{"behaviour", Form::i32, 216}, {"color", Form::rgb, 2148}}},
      {{97}, {def("xRatio", 208, 4), def("yRatio", 212, 3)}},
      {{98}, {{"kindOfAnaglyph", Form::i32, 208}}},
      {{100}, {{"units", Form::i16, 14}, {"longEdge", Form::fixed, 16}}},
      {{102}, {{"options", Form::tenths, 208}}},
      {{103}, {{"kind", Form::i32, 208}, {"maxSize", Form::i32, 212}}},
      {{104}, {{"replace", Form::pstr, 248}, {"with", Form::pstr, 504}}},
      {{105}, {{"radius", Form::fixed, 208}, {"threshold", Form::fixed, 216}}},
      {{106}, {{"amount", Form::truncated, 208}}},
  };
  // The table is built on the first call and lives until the program ends, so pointers into it
  // stay valid.
  return table;
}

// Linear search in which the first entry listing the code wins. Null means that the action has no
// table fields, as with 5 or 57; callers then skip the field loop and carry on.
const ActionLayout* layoutOf(SInt16 action) {
  for (const ActionLayout& layout : layouts())
    for (SInt16 code : layout.codes)
      if (code == action) return &layout;
  return nullptr;
}

// ---- Little-endian fields of the record --------------------------------------------------

UInt8* bytesOf(T_AktionenRecS* record) { return reinterpret_cast<UInt8*>(record); }
// Viewing the record as unsigned bytes lets fields be reached at offsets where the struct may
// declare something else, without alignment or aliasing trouble.
const UInt8* bytesOf(const T_AktionenRecS* record) { return reinterpret_cast<const UInt8*>(record); }

// Stores the low 16 bits, low byte first whatever the host's byte order: 0x1234 at offset 4 puts
// 0x34 at 4 and 0x12 at 5. Higher bits are dropped, so callers clamp beforehand.
void put16(T_AktionenRecS* r, std::size_t at, SInt32 v) {
  bytesOf(r)[at] = UInt8(v);
  bytesOf(r)[at + 1] = UInt8(UInt32(v) >> 8);
}
// Four bytes, lowest first. The shift is done on the unsigned value so that negative numbers keep
// their two's complement bits.
void put32(T_AktionenRecS* r, std::size_t at, SInt32 v) {
  for (int i = 0; i < 4; ++i) bytesOf(r)[at + i] = UInt8(UInt32(v) >> (8 * i));
}
// The final cast restores the sign: bytes FF FF give -1, not 65535.
SInt16 get16(const T_AktionenRecS* r, std::size_t at) {
  return SInt16(UInt16(bytesOf(r)[at] | (bytesOf(r)[at + 1] << 8)));
}
// Collected in an unsigned variable, since shifting a byte into the top bit of a signed int is to
// be avoided.
SInt32 get32(const T_AktionenRecS* r, std::size_t at) {
  UInt32 v = 0;
  for (int i = 0; i < 4; ++i) v |= UInt32(bytesOf(r)[at + i]) << (8 * i);
  return SInt32(v);
}

// ---- Values of the dictionary ---------------------------------------------------------------

/// A 16.16 fixed-point number of a stored value, held to the type's range (NaN 0).
Fixed clampedFix(double x) {
  // Tested first because clamp passes NaN through, and NaN has no integer counterpart.
  if (std::isnan(x)) return 0;
  // The upper bound is the largest 16.16 number, 0x7FFFFFFF; a plain 32768.0 would already be one
  // step too far. An input of 40000 therefore ends just below 32768.
  return X2Fix(std::clamp(x, -32768.0, 32767.0 + 65535.0 / 65536.0));
}

/// A double cut to a 32-bit integer, held to its range (NaN 0).
SInt32 clampedInt32(double x) {
  // Clamping comes before the cast, as converting an out-of-range double to an integer is
  // undefined. 3.9 becomes 3, -3.9 becomes -3 and 1e12 becomes 2147483647.
  return std::isnan(x) ? 0 : SInt32(std::clamp(std::trunc(x), double(INT32_MIN), double(INT32_MAX)));
}

/// An integer held to the range of a field's width.
template <class T>
T clampedTo(SInt32 value) {
  // T must be an integer type whose limits fit in SInt32. With SInt16, 40000 becomes 32767; with
  // UInt8, 300 becomes 255 and -5 becomes 0.
  return T(std::clamp<SInt32>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Reads numbers, booleans and text alike. Text is parsed up to the first character that does not
// belong to a number, so "75%" gives 75 and "abc" gives 0. A missing value or another type also
// gives 0.
double doubleValue(const PropertyValue* v) {
  if (!v) return 0;
  if (const double* d = v->asReal()) return *d;
  if (const std::int64_t* i = v->asInteger()) return double(*i);
  if (const bool* b = v->asBool()) return *b ? 1 : 0;
  if (const std::string* s = v->asString()) return std::strtod(s->c_str(), nullptr);
  return 0;
}

/// A file URL or path as a path.
std::string pathOfFileValue(const PropertyValue* v) {
  const std::string* s = v ? v->asString() : nullptr;
  if (!s) return {};
  if (s->rfind("file://", 0) == 0) return s->substr(7);
  return *s;
}

// Takes up at most 256 bytes, the length byte plus 255 of text. Action 104 relies on this:
// "replace" at 248 can reach 503 at the furthest, and "with" starts at 504. Bytes behind a shorter
// text are not cleared; the length byte marks the end.
void putPstr(T_AktionenRecS* r, std::size_t at, const std::string& text) {
  const std::size_t n = utf8PrefixLength(text, 255);  // never cut inside a character
  bytesOf(r)[at] = UInt8(n);
  std::memcpy(bytesOf(r) + at + 1, text.data(), n);
}

/// Six numbers separated by commas, each a plain decimal number; none otherwise.
bool parseSixNumbers(const std::string& text, double out[6]) {
  std::size_t start = 0;
  int count = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front()))) part.erase(part.begin());
    while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back()))) part.pop_back();
    // A seventh part is refused here, before it could be written past the end of the array. Empty
    // parts fail too, so "1,2,3,4,5,6," with its trailing comma is rejected.
    if (count == 6 || part.empty()) return false;
    // strtod would also accept "1e3", "0x10", "inf" and "nan"; limiting the characters keeps those
    // out.
    for (char c : part)
      if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+') return false;
    char* end = nullptr;
    out[count++] = std::strtod(part.c_str(), &end);
    // Catches what the character test lets through: in "1-2" the parser stops at the minus sign,
    // so the part is not a single number.
    if (!end || *end) return false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return count == 6;
}

/// Font families have no numeric reference on this system: the record keeps the
/// name at 1848 and 0 for the reference.
SInt32 fontFamilyReferenceFromName(const std::string&) { return 0; }

// Validity is tested by attempting the conversion and discarding the text.
bool isValidUTF8(const UInt8* bytes, std::size_t n) {
  return makeCFStringFromEncodedBytes(bytes, n, kCFStringEncodingUTF8).has_value();
}

// Moves one dictionary value into the record. Values of an unsuitable type leave data, text and
// bookmark fields unchanged, whereas numeric forms store 0 for them. Fields have to be written in
// table order, since some forms look at bytes stored earlier.
void writeField(T_AktionenRecS* r, SInt16 action, const Field& f, const ODOrderedDictionary& p) {
  const PropertyValue* v = p.objectForKey(f.key);
  // Handled before the test for a missing key, because here the missing key is the case that
  // matters: without "shadowBlur" the record gets 3, and without "strokeWidth" it gets -30.
  if (f.hasDefault) {
    put32(r, f.offset, integerPropertyWithDefault(p, f.key, f.fallback));
    return;
  }
  if (!v) return;  // the record keeps its zeros
  switch (f.form) {
    case Form::i16:
    case Form::i16ReadI32:
      // Only two bytes are written for both forms. For i16ReadI32 the two bytes above keep their
      // content, which is zero in a fresh record, and they count when the field is read as an
      // int32.
      put16(r, f.offset, clampedTo<SInt16>(integerPropertyWithDefault(p, f.key, 0)));
      break;
    case Form::i32:
      put32(r, f.offset, integerPropertyWithDefault(p, f.key, 0));
      break;
    case Form::u8:
      bytesOf(r)[f.offset] = clampedTo<UInt8>(integerPropertyWithDefault(p, f.key, 0));
      break;
    case Form::i8:
      bytesOf(r)[f.offset] = UInt8(clampedTo<SInt8>(integerPropertyWithDefault(p, f.key, 0)));
      break;
    case Form::fixed:
      put32(r, f.offset, clampedFix(doubleValue(v)));
      break;
    case Form::fixedUnits:
      // With units 0, a width of 50 is stored as 0.5, which is 0x8000 in 16.16; with other units
      // it is stored as 50.0. readField applies the inverse using the same units field.
      put32(r, f.offset, clampedFix(get16(r, 14) == 0 ? doubleValue(v) / 100.0 : doubleValue(v)));
      break;
    case Form::fixedPercent:
      put32(r, f.offset, clampedFix(doubleValue(v) / 100.0));
      break;
    case Form::rgb:
    case Form::colorTable:
      if (const PropertyValue::Data* d = v->asData()) {
        // Shorter data fills only the front of the field and the rest keeps its bytes; longer data
        // is cut so that it cannot run into the fields behind.
        const std::size_t n = std::min<std::size_t>(d->size(), f.form == Form::rgb ? 6 : 1536);
        std::memcpy(bytesOf(r) + f.offset, d->data(), n);
      }
      break;
    case Form::pstr:
      if (const std::string* s = v->asString()) putPstr(r, f.offset, *s);
      break;
    case Form::bookmark: {
      const std::string path = pathOfFileValue(v);
      std::optional<PropertyValue::Data> bookmark = path.empty() ? std::nullopt : bookmarkDataForPath(path);
      if (!bookmark) break;  // bytes and length stay as they are
      // In action 15 the bookmark starts at 248 and "opacity" sits at 2048, which leaves exactly
      // 1800 bytes. The other bookmark actions may use the whole parameter area. readField has to
      // use the same limits, or it would refuse lengths written here.
      const std::size_t limit = action == 15 ? 1800 : kActionParameterAreaEnd - kActionParameterArea;
      const std::size_t n = std::min(bookmark->size(), limit);
      std::memcpy(bytesOf(r) + f.offset, bookmark->data(), n);
      // The length is that of the bytes actually copied, so it never exceeds the limit that is
      // checked on reading.
      put32(r, kActionBookmarkLength, SInt32(n));
      break;
    }
    case Form::metadata: {
      const PropertyValue::Array* items = v->asArray();
      // The list has room for 64 items; more would run into the font name.
      const std::size_t n = items ? std::min(items->size(), kActionMaxMetadataItems) : 0;
      put32(r, f.offset, SInt32(n));
      // Runs over all 64 slots, not just the used ones, so that a shorter list leaves no older
      // items behind. With three items, slots 3 to 63 become 0.
      for (std::size_t i = 0; i < kActionMaxMetadataItems; ++i)
        put32(r, f.offset + 4 + 4 * i, i < n ? SInt32(doubleValue(&(*items)[i])) : 0);
      break;
    }
    case Form::fontName:
      if (const std::string* s = v->asString()) {
        put32(r, f.offset, fontFamilyReferenceFromName(*s));
        // The name goes to its own fixed place, not to the field's offset. It is what readField
        // uses, as the reference is always 0.
        putPstr(r, kActionFontName, *s);
      }
      break;
    case Form::creator:
      if (const std::string* s = v->asString()) {
        // A text shorter than four bytes is padded with blanks, as type codes are.
        for (std::size_t i = 0; i < 4; ++i) bytesOf(r)[f.offset + i] = i < s->size() ? UInt8((*s)[i]) : UInt8(' ');
      }
      break;
    case Form::truncated:
      put32(r, f.offset, clampedInt32(doubleValue(v)));
      break;
    // Text that does not parse as six numbers leaves the field alone. Each number is multiplied by
    // ten and cut: 1.5 is stored as 15, while 0.25 is stored as 2 and reads back as 0.20.
    case Form::tenths: {
      double numbers[6];
      if (const std::string* s = v->asString(); s && parseSixNumbers(*s, numbers))
        for (int i = 0; i < 6; ++i) put32(r, f.offset + 4 * i, clampedInt32(numbers[i] * 10.0));
      break;
    }
  }
}

/// The key's value as the record holds it; null when the record gives none.
PropertyValue readField(const T_AktionenRecS* r, SInt16 action, const Field& f) {
  switch (f.form) {
    case Form::i16:
      return PropertyValue(get16(r, f.offset));
    case Form::i16ReadI32:
    case Form::i32:
      return PropertyValue(get32(r, f.offset));
    case Form::u8:
      return PropertyValue(int(bytesOf(r)[f.offset]));
    case Form::i8:
      // The cast to a signed byte comes first so that a stored 0xFF reads as -1 and not as 255.
      return PropertyValue(int(SInt8(bytesOf(r)[f.offset])));
    case Form::fixed:
      return PropertyValue(Fix2X(get32(r, f.offset)));
    case Form::fixedUnits:
      // Inverse of the division on writing: with units 0, a stored 0.5 is returned as 50.
      return PropertyValue(get16(r, 14) == 0 ? Fix2X(get32(r, f.offset)) * 100.0 : Fix2X(get32(r, f.offset)));
    case Form::fixedPercent:
      return PropertyValue(Fix2X(get32(r, f.offset)) * 100.0);
    case Form::rgb:
    case Form::colorTable: {
      const UInt8* b = bytesOf(r) + f.offset;
      return PropertyValue(PropertyValue::Data(b, b + (f.form == Form::rgb ? 6 : 1536)));
    }
    case Form::pstr:
      return PropertyValue(stringFromPascalString(bytesOf(r) + f.offset));
    case Form::bookmark: {
      // The length comes from a file: one that does not fit the field is no bookmark.
      const SInt32 length = get32(r, kActionBookmarkLength);
      const std::size_t limit = action == 15 ? 1800 : kActionParameterAreaEnd - kActionParameterArea;
      // Zero or negative lengths are sorted out first, since a negative number cast to size_t
      // would turn into a huge one. The null result makes syncActionProperties leave the key out.
      if (length <= 0 || std::size_t(length) > limit) return {};
      const UInt8* b = bytesOf(r) + f.offset;
      std::optional<std::string> path = pathByResolvingBookmarkData(PropertyValue::Data(b, b + length));
      if (!path) return {};
      return PropertyValue(*path);
    }
    case Form::metadata: {
      PropertyValue::Array items;
      const SInt32 count = get32(r, f.offset);
      // A count outside 1 to 64 gives an empty list, not null, so the key is still added when
      // properties are merged.
      if (count > 0 && std::size_t(count) <= kActionMaxMetadataItems)
        for (SInt32 i = 0; i < count; ++i) items.push_back(PropertyValue(get32(r, f.offset + 4 + 4 * std::size_t(i))));
      return PropertyValue(std::move(items));
    }
    case Form::fontName: {
      const UInt8* name = bytesOf(r) + kActionFontName;
      if (name[0] == 0) return {};  // no family names behind references here
      return PropertyValue(stringFromPascalString(name));
    }
    case Form::creator: {
      const UInt8* b = bytesOf(r) + f.offset;
      // The four bytes need not form text: writing cuts after four bytes, which can split a
      // multi-byte character. Such bytes give the fixed code instead.
      if (!isValidUTF8(b, 4)) return PropertyValue("ODLT");
      return PropertyValue(std::string(reinterpret_cast<const char*>(b), 4));
    }
    case Form::truncated:
      return PropertyValue(double(get32(r, f.offset)));
    case Form::tenths: {
      char text[256];
      double v[6];
      for (int i = 0; i < 6; ++i) v[i] = get32(r, f.offset + 4 * std::size_t(i)) / 10.0;
      // The longest possible number, "-214748364.80", has 13 characters, so six of them with five
      // commas need 83 and fit the buffer. The text has the format that parseSixNumbers accepts.
      std::snprintf(text, sizeof text, "%.2lf,%.2lf,%.2lf,%.2lf,%.2lf,%.2lf", v[0], v[1], v[2], v[3], v[4], v[5]);
      return PropertyValue(text);
    }
  }
  return {};
}

// The order is part of the record format, as the index selects the storage slot. Sorting these
// differently would swap the sides.
const char* const kSides[] = {"left", "top", "right", "bottom"};

/// Action 42's side i: a percentage in 16.16 at 212 while "size" is set, else pixels as int16 at 4.
PropertyValue fillRectangleSide(const T_AktionenRecS* record, int i) {
  // For i = 2, "right", the fixed-point value is at 212 + 8 = 220 and the pixel value at 4 + 4 =
  // 8. batchFromActionProperties computes the same places when writing.
  return get32(record, 208) != 0 ? PropertyValue(Fix2X(get32(record, 212 + 4 * std::size_t(i))))
                                 : PropertyValue(get16(record, 4 + 2 * std::size_t(i)));
}

}  // namespace

// UTF-8 is tried first because putPstr writes it and because it rejects most text in other
// encodings. MacRoman accepts nearly anything, so trying it first would turn the UTF-8 bytes of
// "é" into "√©". A null pointer gives an empty string.
std::string stringFromPascalString(ConstStr255Param text) {
  if (!text) return {};
  if (std::optional<std::string> s = makeCFStringFromStr255(text, kCFStringEncodingUTF8)) return *s;
  if (std::optional<std::string> s = makeCFStringFromStr255(text, kCFStringEncodingMacRoman)) return *s;
  return "<unknown string encoding>";
}

// The fallback is returned for a missing key and for types that hold no number, such as data or
// arrays. Text without leading digits yields 0 instead: "12 px" gives 12 and "px" gives 0.
SInt32 integerPropertyWithDefault(const ODOrderedDictionary& properties, const std::string& key, SInt32 fallback) {
  const PropertyValue* v = properties.objectForKey(key);
  if (!v) return fallback;
  // Stored dictionaries come from files and other programs, past the fields' ranges: a
  // value is held to the 32-bit range (a fraction cut off, NaN 0), never wrapped.
  if (const std::int64_t* i = v->asInteger()) return SInt32(std::clamp<std::int64_t>(*i, INT32_MIN, INT32_MAX));
  if (const double* d = v->asReal())
    return clampedInt32(*d);
  if (const bool* b = v->asBool()) return *b ? 1 : 0;
  if (const std::string* s = v->asString()) {
    const char* c = s->c_str();
    while (std::isspace(static_cast<unsigned char>(*c))) ++c;
    // strtol returns a long, which may be wider than 32 bits, so the result is clamped before the
    // cast.
    return SInt32(std::clamp<long>(std::strtol(c, nullptr, 10), INT32_MIN, INT32_MAX));
  }
  return fallback;
}

// Lists the keys specific to an action, in table order, with the four sides last for action 42.
// "action" and "active" are not among them, and an action without table fields gives an empty
// list.
std::vector<std::string> actionRecordKeys(SInt16 action) {
  std::vector<std::string> keys;
  if (const ActionLayout* layout = layoutOf(action))
    for (const Field& f : layout->fields) keys.emplace_back(f.key);
  if (action == 42)
    for (const char* side : kSides) keys.emplace_back(side);
  return keys;
}

// Builds a new batch whose record is filled from the dictionary. Returns null when the batch
// offers no record to write to.
std::shared_ptr<ODOldFashionedBatch> batchFromActionProperties(const ODOrderedDictionary& properties) {
  std::shared_ptr<ODOldFashionedBatch> batch = ODOldFashionedBatch::create();
  T_AktionenRecS* record = batch->mutableActionData();
  if (!record) return nullptr;
  record->version = 1;
  // A missing "action" counts as 0, which is an action with fields of its own.
  const SInt16 action = SInt16(integerPropertyWithDefault(properties, "action", 0));
  record->action = action;
  batch->setAction(action);
  if (const ActionLayout* layout = layoutOf(action))
    for (const Field& f : layout->fields) writeField(record, action, f, properties);
  // Has to follow the field loop, which stores "size" at 208; that value decides whether the sides
  // go in as 16.16 numbers from 212 or as int16 from 4.
  if (action == 42) {
    const bool fixedSides = get32(record, 208) != 0;
    for (int i = 0; i < 4; ++i) {
      // A missing side is skipped, so its bytes stay as they are.
      if (!properties.objectForKey(kSides[i])) continue;
      if (fixedSides)
        put32(record, 212 + 4 * std::size_t(i), clampedFix(doubleValue(properties.objectForKey(kSides[i]))));
      else
        put16(record, 4 + 2 * std::size_t(i), clampedTo<SInt16>(integerPropertyWithDefault(properties, kSides[i], 0)));
    }
  }
  record->next = 0;
  record->active = integerPropertyWithDefault(properties, "active", 0);
  // Only the low byte decides: a value of 1 switches the batch on, while 256 has a low byte of 0
  // and does not.
  batch->setActive((record->active & 0xFF) != 0);
  // Hands over the full dictionary, so keys that have no place in the record reach the batch as
  // well.
  batch->addPropertiesFromDictionary(properties);
  return batch;
}

// Completes the batch's dictionary from its record. Existing entries are never overwritten, even
// where the record holds something else.
void syncActionProperties(ODOldFashionedBatch& batch) {
  T_AktionenRecS* record = batch.mutableActionData();
  std::shared_ptr<ODOrderedDictionary> merged = batch.properties();
  if (!record) return;
  // Null values are skipped, so a bookmark that does not resolve leaves its key absent.
  auto add = [&](const std::string& key, PropertyValue value) {
    if (!merged->objectForKey(key) && !value.isNull()) merged->setObject(std::move(value), key);
  };
  SInt16 action = record->action;
  add("action", PropertyValue(action));
  // Code 65 is replaced by 57 in the record itself, not just for the lookup. Neither code has a
  // table entry, so the field loop adds nothing for them.
  if (action == 65) {
    action = 57;
    record->action = 57;
  }
  // The key is looked up before readField is called, although add tests it again. This spares
  // decoding a value that would be dropped, which for a bookmark means resolving a file.
  if (const ActionLayout* layout = layoutOf(action))
    for (const Field& f : layout->fields)
      if (!merged->objectForKey(f.key)) add(f.key, readField(record, action, f));
  if (action == 42)
    for (int i = 0; i < 4; ++i) add(kSides[i], fillRectangleSide(record, i));
  add("active", PropertyValue(record->active));
  batch.setPropertiesFromDictionary(*merged);
}

// Looks up a single value without building a dictionary. The layout follows the action passed in,
// not the code stored in the record, so the two have to agree. A null record, an unknown key, and
// also "action" and "active" give null.
PropertyValue actionRecordValue(const T_AktionenRecS* record, SInt16 action, const std::string& key) {
  if (!record) return {};
  if (const ActionLayout* layout = layoutOf(action))
    for (const Field& f : layout->fields)
      if (key == f.key) return readField(record, action, f);
  if (action == 42)
    for (int i = 0; i < 4; ++i)
      if (key == kSides[i]) return fillRectangleSide(record, i);
  return {};
}

// Appends nothing when no batch could be built, so the list gains no null entries from here.
void appendBatchFromProperties(const ODOrderedDictionary& properties, BatchList& list) {
  if (std::shared_ptr<ODOldFashionedBatch> batch = batchFromActionProperties(properties)) list.push_back(batch);
}

}  // namespace od
