// JSON text (RFC 8259) read into property-list values: objects become ordered
// dictionaries in the text's key order, arrays arrays, numbers integers when they are
// whole and fit 64 bits (else doubles), true/false booleans, null the null value.
// The text is outside input: it is refused, never half read, when it is longer, deeper
// or holds more values than the bounds allow, or when it is not valid JSON.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/NestingScan.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

struct JSONBounds {
  std::size_t bytes;    // longest text read
  NestingBounds nesting;  // deepest nesting (the outermost value is level 1), most values in all
};

/// Bounds for the small JSON files the program ships and keeps (layouts, settings).
inline constexpr JSONBounds kSmallJSONBounds{std::size_t(8) << 20, {64, std::size_t(1) << 18}};

/// The value of the whole text, or none with the reason in error (when given).
std::optional<PropertyValue> readJSON(std::string_view text, const JSONBounds& bounds = kSmallJSONBounds,
                                      std::string* error = nullptr);

}  // namespace od
