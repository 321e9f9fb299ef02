/*
 * Turns stored property values into text and numbers, and sets up dictionaries and number
 * formatters. Both entry readers test the value's type in turn and give the caller's fallback for
 * an absent entry or another type, a string included. Reals become whole numbers through
 * wholeNumber alone, which bounds them first.
 */
#include "Batch/ODBatchDescriptions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace od {

std::string fillFormat(const std::string& format, std::initializer_list<std::string> arguments) {
  std::string out;
  auto next = arguments.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // Arguments go in unscanned, so a "%@" inside one stays as text; a lone "%" is copied and
    // surplus arguments are dropped.
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
      if (next != arguments.end()) out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::string numberText(const PropertyValue* value) {
  if (!value) return "(null)";
  if (const std::int64_t* i = value->asInteger()) return std::to_string(*i);
  if (const bool* b = value->asBool()) return *b ? "1" : "0";
  if (const std::string* s = value->asString()) return *s;
  if (const double* d = value->asReal()) {
    char buffer[40];
    // Whole values skip %g, which would print 1200000 as "1.2e+06".
    if (std::trunc(*d) == *d && std::fabs(*d) < 1e15) {
      std::snprintf(buffer, sizeof buffer, "%.0f", *d);
      return buffer;
    }
    // Takes the fewest digits that read back as the same double: 12.5 fails at one and two digits
    // and stops at three. Seventeen are enough for every double; NaN equals nothing, so it needs
    // its own exit.
    for (int digits = 1; digits <= 17; ++digits) {
      std::snprintf(buffer, sizeof buffer, "%.*g", digits, *d);
      if (std::strtod(buffer, nullptr) == *d || std::isnan(*d)) break;
    }
    return buffer;
  }
  return {};
}

std::int64_t wholeNumber(double value) {
  if (std::isnan(value)) return 0;
  // Converting a double outside the 64-bit range is undefined, so the limits sit just inside 2^63,
  // about 9.223e18.
  if (value >= 9.2e18) return INT64_MAX;
  if (value <= -9.2e18) return INT64_MIN;
  return std::int64_t(value);
}

double numberEntry(const ODOrderedDictionary& properties, const char* key, double fallback) {
  const PropertyValue* v = properties.objectForKey(key);
  if (!v) return fallback;
  if (const double* d = v->asReal()) return *d;
  if (const std::int64_t* i = v->asInteger()) return double(*i);
  if (const bool* b = v->asBool()) return *b ? 1 : 0;
  return fallback;
}

std::int64_t integerEntry(const ODOrderedDictionary& properties, const char* key, std::int64_t fallback) {
  const PropertyValue* v = properties.objectForKey(key);
  if (!v) return fallback;
  if (const std::int64_t* i = v->asInteger()) return *i;
  if (const double* d = v->asReal()) return wholeNumber(*d);
  if (const bool* b = v->asBool()) return *b ? 1 : 0;
  return fallback;
}

ODOrderedDictionary batchDictionary(std::initializer_list<std::pair<const char*, PropertyValue>> entries) {
  ODOrderedDictionary d;
  for (const auto& [key, value] : entries) d.setObject(value, key);
  return d;
}

void setDecimalRange(ODNumberFormatter& formatter, double minimum, double maximum, std::uint64_t fractionDigits) {
  formatter.setMinValue(minimum);
  formatter.setMaxValue(maximum);
  formatter.setFractionDigits(fractionDigits);
  if (fractionDigits == 0) {
    formatter.setAlwaysShowsDecimalSeparator(false);
    formatter.setMinimumFractionDigits(0);
    formatter.setMaximumFractionDigits(0);
  }
}

void setWholeNumberRange(ODNumberFormatter& formatter, double minimum, double maximum) {
  setDecimalRange(formatter, minimum, maximum, 0);
}

}  // namespace od
