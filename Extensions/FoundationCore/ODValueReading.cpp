/*
 * Turns property values into doubles, integers and texts, and numbers back into text. The double
 * and integer readers share one first step for strings, which skips blanks and takes a sign; each
 * then reads as far as its own grammar goes and ignores the rest.
 */
#include "Extensions/FoundationCore/ODValueReading.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view skipBlanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  return s.substr(i);
}

/// The text after leading blanks and an optional sign; *negative tells the sign.
std::string_view afterBlanksAndSign(std::string_view s, bool* negative) {
  std::string_view text = skipBlanks(s);
  *negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<double> scanUnsignedDouble(std::string_view text, std::size_t* consumed) {
  std::size_t i = 0, digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  // Digits are counted on both sides of the point, so "5." and ".5" are numbers while "." alone is
  // not.
  if (digits == 0) {
    if (consumed) *consumed = 0;
    return std::nullopt;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    // The exponent counts only when a digit follows it: "2e3" reads as 2000 with three characters
    // consumed, "2em" as 2 with one.
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) ++j;
      i = j;
    }
  }
  double value = 0;
  // from_chars reads the same grammar in the C locale, whatever the process locale.
  auto result = std::from_chars(text.data(), text.data() + i, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Out of range: a huge magnitude becomes infinity, a tiny one zero, as strtod does.
    std::string copy(text.substr(0, i));
    value = std::strtod(copy.c_str(), nullptr);
  }
  if (consumed) *consumed = i;
  return value;
}

bool isNumberValue(const PropertyValue& value) {
  auto k = value.kind();
  return k == PropertyValue::Kind::boolean || k == PropertyValue::Kind::integer || k == PropertyValue::Kind::real;
}

bool isNumericValue(const PropertyValue& value) {
  return isNumberValue(value) || value.kind() == PropertyValue::Kind::string;
}

std::int64_t truncateToInteger(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // 2^63 itself doesn't fit the integer type but -2^63 does, hence >= here and < below. Casting a
  // double outside the range would be undefined.
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

double doubleValueOf(const PropertyValue& value) {
  if (const bool* b = value.asBool()) return *b ? 1.0 : 0.0;
  if (const std::int64_t* i = value.asInteger()) return static_cast<double>(*i);
  if (const double* d = value.asReal()) return *d;
  const std::string* s = value.asString();
  if (!s) return 0;
  bool negative = false;
  std::string_view text = afterBlanksAndSign(*s, &negative);
  double v = scanUnsignedDouble(text, nullptr).value_or(0.0);
  return negative ? -v : v;
}

std::int64_t integerValueOf(const PropertyValue& value) {
  if (const bool* b = value.asBool()) return *b ? 1 : 0;
  if (const std::int64_t* i = value.asInteger()) return *i;
  if (const double* d = value.asReal()) return truncateToInteger(*d);
  const std::string* s = value.asString();
  if (!s) return 0;
  bool negative = false;
  std::string_view text = afterBlanksAndSign(*s, &negative);
  // Accumulated toward the sign so that the most negative value is reachable;
  // overflow saturates.
  std::int64_t v = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    // Stops at the first character that is no digit, so an exponent is not read: "1e3" is 1 here
    // but 1000 in doubleValueOf.
    if (!isDigit(c)) break;
    int digit = c - '0';
    if (negative) {
      // Tested before the multiplication, since signed overflow is undefined. On the positive
      // side, with v at 922337203685477580, a 7 still fits and gives the maximum; an 8 lowers the
      // bound to 922337203685477579, so the maximum is returned at once.
      if (v < (kMin + digit) / 10) return kMin;
      v = v * 10 - digit;
    } else {
      if (v > (kMax - digit) / 10) return kMax;
      v = v * 10 + digit;
    }
  }
  return v;
}

std::optional<std::string> stringValueOf(const PropertyValue& value) {
  if (const std::string* s = value.asString()) return *s;
  if (isNumberValue(value)) return value.description();
  return std::nullopt;
}

std::string formatFixed(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The largest double has 309 digits before the point, so with a sign and the point there is room
  // for 89 decimals even then. A text that doesn't fit is reported by to_chars and becomes "0".
  char text[400];
  auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(text, r.ptr);
}

std::string formatInteger(std::int64_t value) {
  // The longest text, that of the most negative value, has 20 characters, so to_chars can't run
  // out of room.
  char text[24];
  auto r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

std::string localizedTextWithInteger(std::string_view key, std::int64_t value) {
  std::string text = getLocalizedString(key);
  std::string number = formatInteger(value);
  std::size_t at = text.find("%d");
  // Only the first "%d" is replaced; a translation without one comes back without the number.
  if (at != std::string::npos) text.replace(at, 2, number);
  return text;
}

}  // namespace od
