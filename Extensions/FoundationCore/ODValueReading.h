// Reading the interface's values as numbers and texts the way its bindings and fields
// do: numbers by value, strings by the number they start with (so "50%" reads as 50
// and "12.7 %" as the integer 12), and plain decimal formatting that ignores the
// process locale (a bound field always shows a point).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

/// Scans an unsigned decimal number at the start of text: digits with an optional
/// "." and fraction (at least one digit in all) and an optional exponent. *consumed
/// gets the length read; none (and 0) when no number starts there.
std::optional<double> scanUnsignedDouble(std::string_view text, std::size_t* consumed);

/// Whether the value answers a numeric reading: a boolean, an integer, a real or a
/// string.
bool isNumericValue(const PropertyValue& value);
/// Whether the value is a number (boolean, integer or real), not a string.
bool isNumberValue(const PropertyValue& value);

/// Numbers by value; a string by the number at its start after blanks (an optional
/// sign, then a decimal number), 0 when it starts with none; 0 for other kinds.
double doubleValueOf(const PropertyValue& value);
/// Numbers by value, reals cut toward zero (saturating, NaN as 0); a string by the
/// optionally signed digits at its start after blanks; 0 for other kinds.
std::int64_t integerValueOf(const PropertyValue& value);
/// Numbers as decimal text (true as "1"); a string itself; none for other kinds.
std::optional<std::string> stringValueOf(const PropertyValue& value);

/// A double cut toward zero into the integer range (NaN gives 0).
std::int64_t truncateToInteger(double value);

/// The value with the given number of decimals, "." as the separator, rounded as
/// printf's "%.*f" rounds.
std::string formatFixed(double value, int decimals);
/// The decimal text of an integer.
std::string formatInteger(std::int64_t value);

/// A localised text with its "%d" replaced by the integer. The translation is data,
/// never a format string: only "%d" is replaced and any other "%" stays as written.
std::string localizedTextWithInteger(std::string_view key, std::int64_t value);

}  // namespace od
