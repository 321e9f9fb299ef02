// Property lists: XML and binary property-list bytes to and from PropertyValues, and
// the text form the command line uses (old-style "OpenStep" text, or XML).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

enum class PropertyListFormat { xml, binary };

/// Largest property list read or written, in bytes.
inline constexpr std::size_t kMaximumPropertyListSize = 64u << 20;

/// Reads an XML or binary property list (the kind is told by its first bytes). XML
/// keeps dates to the whole second.
/// Nothing when the bytes are no property list, are larger than the limit, nest deeper
/// than 512 levels or hold more than a million objects (a binary list's shared objects
/// counted at each place, one that contains itself refused, one whose places outnumber
/// its bytes many times over refused); the bounds are checked before any parser reads
/// the list.
std::optional<PropertyValue> propertyListFromData(const std::uint8_t* bytes, std::size_t length);
inline std::optional<PropertyValue> propertyListFromData(const std::vector<std::uint8_t>& data) {
  return propertyListFromData(data.data(), data.size());
}
/// The same, telling in words why nothing was read ("nests too deeply", "is larger
/// than 64 MiB", "is no property list or is damaged"), for a message about the list.
std::optional<PropertyValue> propertyListFromData(const std::uint8_t* bytes, std::size_t length,
                                                  std::string* problem);

/// The property-list bytes of a value; empty when the value cannot be stored (a null
/// value anywhere in it, a date outside the format's range).
std::vector<std::uint8_t> dataFromPropertyList(const PropertyValue& value, PropertyListFormat format);

/// Parses property-list text as the command line gives it: XML, or the old-style text
/// form (quoted or bare strings, "( a, b )" arrays, "{ key = value; }" dictionaries,
/// "<0a0b>" data). The text must be one value and nothing after it. Old-style text has
/// no numbers: "3" is the string "3".
std::optional<PropertyValue> propertyListFromText(std::string_view text);

}  // namespace od
