// What the batch functions' descriptions and settings share: the symbols of the list
// lines, "%@" formats, and reading numbers from stored dictionaries, which come from
// files and drags and may hold anything.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "Extensions/FoundationCore/ODNumberFormatter.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

inline constexpr const char* kHorizontalSymbol = "\u2194";  // ↔
inline constexpr const char* kVerticalSymbol = "\u2195";    // ↕
inline constexpr const char* kCheckSymbol = "\u2713";       // ✓

/// The format with each "%@" replaced by the next argument (missing ones by nothing).
std::string fillFormat(const std::string& format, std::initializer_list<std::string> arguments);
/// A stored number as a number object prints itself: integers as they are, decimals in
/// their shortest form (300.0 as "300"), booleans as 1 or 0; a string as it stands.
std::string numberText(const PropertyValue* value);
/// A double as a whole number, the fraction cut off, held to 64 bits; NaN 0.
std::int64_t wholeNumber(double value);
/// An entry as a number; the fallback when it is absent or no number.
double numberEntry(const ODOrderedDictionary& properties, const char* key, double fallback);
/// An entry as a whole number (a fraction cut off); the fallback when absent.
std::int64_t integerEntry(const ODOrderedDictionary& properties, const char* key, std::int64_t fallback);

/// A dictionary of the entries in their order.
ODOrderedDictionary batchDictionary(std::initializer_list<std::pair<const char*, PropertyValue>> entries);
/// Sets a formatter to whole numbers from minimum to maximum.
void setWholeNumberRange(ODNumberFormatter& formatter, double minimum, double maximum);
/// Sets a formatter's range and its fraction digits.
void setDecimalRange(ODNumberFormatter& formatter, double minimum, double maximum, std::uint64_t fractionDigits);

}  // namespace od
