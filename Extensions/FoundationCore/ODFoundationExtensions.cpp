/*
 * Converts between property values and plain C++ types, Pascal and UTF-16 names, memory handles,
 * Base64 and coordinates, and also orders file names and intersects index sets. The number and
 * bool getters go through numericEntry, which turns a missing or unusable entry into null, so that
 * each has one place to give its zero. The functions keep no state of their own, but
 * filenameCompare depends on the shared context manager, so its order can change between calls.
 */
#include "Extensions/FoundationCore/ODFoundationExtensions.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "Backend/Shared/Preferences/NameComparisons.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Base64.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringComparisons.h"
#include "Extensions/FoundationCore/ODValueReading.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

// ---- Dictionaries -----------------------------------------------------------------

namespace {

const PropertyValue* numericEntry(const ODOrderedDictionary& dictionary, const std::string& key) {
  const PropertyValue* v = dictionary.objectForKey(key);
  return v && isNumericValue(*v) ? v : nullptr;
}

}  // namespace

std::int64_t integerForKey(const ODOrderedDictionary& dictionary, const std::string& key) {
  const PropertyValue* v = numericEntry(dictionary, key);
  return v ? integerValueOf(*v) : 0;
}

bool boolForKey(const ODOrderedDictionary& dictionary, const std::string& key) {
  const PropertyValue* v = numericEntry(dictionary, key);
  if (!v) return false;
  if (const std::string* s = v->asString()) {
    // A string is true when it starts with Y, y or T, t, or with a non-zero number.
    std::size_t i = s->find_first_not_of(" \t\n\r");
    // Leading blanks are skipped first: " yes" is true by its y, while "0" has no such letter and
    // goes on to the number test.
    if (i != std::string::npos && std::strchr("YyTt", (*s)[i])) return true;
    return integerValueOf(*v) != 0;
  }
  // Compared as a double so that 0.5 counts as true; cut to an integer it would be 0.
  return doubleValueOf(*v) != 0;
}

float floatForKey(const ODOrderedDictionary& dictionary, const std::string& key) {
  return static_cast<float>(doubleForKey(dictionary, key));
}

double doubleForKey(const ODOrderedDictionary& dictionary, const std::string& key) {
  const PropertyValue* v = numericEntry(dictionary, key);
  return v ? doubleValueOf(*v) : 0.0;
}

std::optional<std::string> stringForKey(const ODOrderedDictionary& dictionary, const std::string& key) {
  const PropertyValue* v = dictionary.objectForKey(key);
  return v ? stringValueOf(*v) : std::nullopt;
}

std::optional<PropertyValue::Data> dataForKey(const ODOrderedDictionary& dictionary, const std::string& key) {
  const PropertyValue* v = dictionary.objectForKey(key);
  if (!v || !v->asData()) return std::nullopt;
  return *v->asData();
}

void setInteger(ODOrderedDictionary& d, std::int64_t value, const std::string& key) { d.setObject(value, key); }
void setBool(ODOrderedDictionary& d, bool value, const std::string& key) { d.setObject(value, key); }
void setFloat(ODOrderedDictionary& d, float value, const std::string& key) {
  d.setObject(static_cast<double>(value), key);
}
void setDouble(ODOrderedDictionary& d, double value, const std::string& key) { d.setObject(value, key); }

// ---- Pascal strings and file-system names -----------------------------------------

std::string stringWithPascalStringBytes(ConstStr255Param pascal) {
  return pascal ? stringWithPascalString(pascal) : std::string();
}

std::string stringWithHFSUniStr(const HFSUniStr255& name) {
  // The count comes from the record itself, so it is held to the 255 units the array has room for.
  int32_t length = std::min<int32_t>(name.length, 255);
  icu::UnicodeString u(reinterpret_cast<const UChar*>(name.unicode), length);
  std::string out;
  u.toUTF8String(out);
  return out;
}

namespace {

// The buffer needs capacity + 1 bytes: the first takes the length, the text follows, and no
// closing zero is written. Capacity may not exceed 255, the most a length byte can say. Fourteen
// letters and then a two-byte é, copied with capacity 15, end at 14 bytes, since the é would not
// fit whole.
void copyToPascal(std::string_view text, unsigned char* out, std::size_t capacity) {
  // Text that is not UTF-8 is cut by bytes; valid text at a whole character.
  std::size_t n = isValidUTF8(text) ? utf8PrefixLength(text, capacity) : std::min(text.size(), capacity);
  out[0] = static_cast<unsigned char>(n);
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (n) std::memcpy(out + 1, text.data(), n);
}

}  // namespace

void copyToStr15(std::string_view text, Str15& out) { copyToPascal(text, out, 15); }
void copyToStr31(std::string_view text, Str31& out) { copyToPascal(text, out, 31); }
void copyToStr63(std::string_view text, Str63& out) { copyToPascal(text, out, 63); }
void copyToStr255(std::string_view text, Str255& out) { copyToPascal(text, out, 255); }

void copyToHFSUniStr(std::string_view text, HFSUniStr255& out) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX))));
  // With 254 letters and then an emoji, u has 256 units; a cut at 255 would end on the emoji's
  // first half, so the step below brings n down to 254.
  int32_t n = std::min<int32_t>(u.length(), 255);
  // Never keep the first half of a surrogate pair without its second.
  if (n > 0 && n < u.length() && U16_IS_LEAD(u.charAt(n - 1))) --n;
  out.length = static_cast<UInt16>(n);
  // Just n units are written; the rest of the record's array keeps what it held, so readers must
  // go by the length.
  u.extract(0, n, reinterpret_cast<UChar*>(out.unicode));
}

// ---- File names -----------------------------------------------------------------

namespace {

/// Width variants (full-width letters and digits, half-width kana) folded to their
/// plain forms.
std::string widthFolded(const std::string& s) {
  UErrorCode status = U_ZERO_ERROR;
  // NFKC folds more than width: "²" becomes "2", for example. Names that differ only in such forms
  // tie in the folded comparison and are left to the literal one in filenameCompare.
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  // If ICU fails, the name is used unfolded, so that comparing still gives an order.
  if (U_FAILURE(status)) return s;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(s.data(), static_cast<int32_t>(std::min<std::size_t>(s.size(), INT32_MAX))));
  icu::UnicodeString folded = nfkc->normalize(u, status);
  if (U_FAILURE(status)) return s;
  std::string out;
  folded.toUTF8String(out);
  return out;
}

}  // namespace

int filenameCompare(const std::string& a, const std::string& b) {
  int order = compareStringsWithSortingPreference(ODBContextManager::sharedInstance(), widthFolded(a), widthFolded(b));
  if (order != 0 || a == b) return order;
  // The original strings are compared here, since the folded ones have just tied: a full-width "Ａ"
  // and a plain "A" are the same above and are told apart only by their bytes.
  return compareCStringsUTF8(a.data(), static_cast<long>(a.size()), b.data(), static_cast<long>(b.size()));
}

// ---- Data -----------------------------------------------------------------------

std::optional<PropertyValue::Data> dataWithHandle(Handle handle) {
  if (!handle || !*handle) return std::nullopt;
  Size size = GetHandleSize(handle);
  if (size < 0) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(*handle);
  return PropertyValue::Data(bytes, bytes + size);
}

Handle newHandleWithData(const PropertyValue::Data& data) {
  Handle h = NewHandle(static_cast<Size>(data.size()));
  if (!h) return nullptr;
  // The block is locked while its address is in use, then unlocked so that the caller gets an
  // ordinary movable handle.
  HLock(h);
  if (!data.empty()) std::memcpy(*h, data.data(), data.size());
  HUnlock(h);
  return h;
}

std::optional<PropertyValue::Data> dataWithBase64String(std::string_view text) { return base64DecodedData(text); }

std::string base64String(const PropertyValue::Data& data) { return base64EncodedString(data); }

// ---- Index sets ------------------------------------------------------------------

ODIndexSet indexSetByIntersectionOfSet(const ODIndexSet& first, const ODIndexSet& second) {
  // Walks both sorted sets in step, always moving on the one that is behind, so the time grows
  // with the sum of their sizes. For {1, 3, 5} and {3, 4, 5}: 1 is passed over, 3 is kept, 4 is
  // passed over, 5 is kept, giving {3, 5}.
  ODIndexSet result;
  auto a = first.begin(), b = second.begin();
  while (a != first.end() && b != second.end()) {
    if (*a < *b) {
      ++a;
    } else if (*b < *a) {
      ++b;
    } else {
      // Matches are found in ascending order, so the end is always the right hint and saves a
      // search of the tree for each insertion.
      result.insert(result.end(), *a);
      ++a;
      ++b;
    }
  }
  return result;
}

// ---- Map coordinates ---------------------------------------------------------------

PropertyValue valueWithCoordinate2D(ODCoordinate2D c) {
  // The order of the three elements is fixed: coordinate2D reads them back by position.
  return PropertyValue(PropertyValue::Array{kCoordinate2DTypeEncoding, c.latitude, c.longitude});
}

std::optional<ODCoordinate2D> coordinate2D(const PropertyValue& value) {
  const PropertyValue::Array* a = value.asArray();
  if (!a || a->size() != 3) return std::nullopt;
  const std::string* type = (*a)[0].asString();
  // The type name is checked as well as the numbers, so that another array of three elements is
  // not taken for a coordinate.
  if (!type || *type != kCoordinate2DTypeEncoding || !isNumberValue((*a)[1]) || !isNumberValue((*a)[2]))
    return std::nullopt;
  return ODCoordinate2D{doubleValueOf((*a)[1]), doubleValueOf((*a)[2])};
}

}  // namespace od
