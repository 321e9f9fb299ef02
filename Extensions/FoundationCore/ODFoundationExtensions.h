// Small extensions of the value types the whole interface shares: typed access to
// dictionaries, Pascal and file-system name strings, the file-name ordering, memory
// handles and Base64 for data, the intersection of index sets, and a map coordinate
// kept as a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

// ---- Dictionaries -----------------------------------------------------------------
// The getters read numbers by value and strings by their leading number; a missing
// key, and a value that is neither a number nor a string, give 0 (false).

std::int64_t integerForKey(const ODOrderedDictionary& dictionary, const std::string& key);
bool boolForKey(const ODOrderedDictionary& dictionary, const std::string& key);
float floatForKey(const ODOrderedDictionary& dictionary, const std::string& key);
double doubleForKey(const ODOrderedDictionary& dictionary, const std::string& key);
/// A string itself, a number as its decimal text, none for anything else.
std::optional<std::string> stringForKey(const ODOrderedDictionary& dictionary, const std::string& key);
/// A copy of stored data; none for anything else.
std::optional<PropertyValue::Data> dataForKey(const ODOrderedDictionary& dictionary, const std::string& key);

void setInteger(ODOrderedDictionary& dictionary, std::int64_t value, const std::string& key);
void setBool(ODOrderedDictionary& dictionary, bool value, const std::string& key);
/// Stored as the float's value (widened to double, as a float number reads back).
void setFloat(ODOrderedDictionary& dictionary, float value, const std::string& key);
void setDouble(ODOrderedDictionary& dictionary, double value, const std::string& key);

// ---- Pascal strings and file-system names -----------------------------------------

/// The text of a Pascal string: UTF-8 when valid, else Mac OS Roman; empty for null.
std::string stringWithPascalStringBytes(ConstStr255Param pascal);
/// The name of a file-system name record; at most 255 UTF-16 units are read.
std::string stringWithHFSUniStr(const HFSUniStr255& name);

// Write the string as a UTF-8 Pascal string. A string whose UTF-8 form is longer than
// the buffer holds is cut at the last whole character that fits, so that the buffer
// always holds valid text of at most 15, 31, 63 or 255 bytes.
void copyToStr15(std::string_view text, Str15& out);
void copyToStr31(std::string_view text, Str31& out);
void copyToStr63(std::string_view text, Str63& out);
void copyToStr255(std::string_view text, Str255& out);
/// The same cut for a file-system name: at most 255 UTF-16 units, never half of a
/// surrogate pair. Text that is not valid UTF-8 has its bad bytes replaced.
void copyToHFSUniStr(std::string_view text, HFSUniStr255& out);

// ---- File names -----------------------------------------------------------------

/// -1, 0 or 1: case- and width-insensitive, digit runs by value while the shared
/// preferences ask for number sorting (read at every call); names equal but for case
/// or width are then told apart literally, so that a sort is stable.
int filenameCompare(const std::string& a, const std::string& b);

// ---- Data -----------------------------------------------------------------------

/// A copy of the handle's bytes; none for a null handle or one whose block is gone.
std::optional<PropertyValue::Data> dataWithHandle(Handle handle);
/// A new handle holding a copy of the data (the caller disposes of it); null when it
/// cannot be had.
Handle newHandleWithData(const PropertyValue::Data& data);
/// The decoded bytes of a Base64 text; none when it is not Base64.
std::optional<PropertyValue::Data> dataWithBase64String(std::string_view text);
/// The data as one line of Base64.
std::string base64String(const PropertyValue::Data& data);

// ---- Index sets ------------------------------------------------------------------

using ODIndexSet = std::set<std::size_t>;
/// The indexes present in both sets.
ODIndexSet indexSetByIntersectionOfSet(const ODIndexSet& first, const ODIndexSet& second);

// ---- Map coordinates ---------------------------------------------------------------

struct ODCoordinate2D {
  double latitude = 0;
  double longitude = 0;
  friend bool operator==(const ODCoordinate2D&, const ODCoordinate2D&) = default;
};
/// The type name a coordinate value carries.
inline constexpr const char* kCoordinate2DTypeEncoding = "{CLLocationCoordinate2D=dd}";
/// A coordinate as a value: an array of the type name, the latitude and the longitude.
PropertyValue valueWithCoordinate2D(ODCoordinate2D coordinate);
/// The coordinate of such a value; none for any other value.
std::optional<ODCoordinate2D> coordinate2D(const PropertyValue& value);

}  // namespace od
