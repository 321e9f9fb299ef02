/*
 * Turns typed text into a rounded, bounded number and numbers back into text. Reading runs through
 * getObjectValue, which removes the postfix, trims, parses, rounds and then clamps; showing runs
 * through stringForObjectValue and formatNumber, which adds the separators. Rounding on input uses
 * fractionDigits_, while the shown text uses the minimum and maximum fraction digits, so the two
 * can differ: the decimal style with a count of 0 reads "1234.5" as 1235 but can show three
 * fraction digits.
 */
#include "Extensions/FoundationCore/ODNumberFormatter.h"

#include <algorithm>
#include <cmath>

#include "Extensions/FoundationCore/ODValueReading.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

/// A double holds about 17 significant digits: more fraction digits change nothing.
constexpr std::uint64_t kMaxMeaningfulDigits = 17;

std::string replacedAll(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  // An empty search text would match at the same place forever, so it is handled before the loop.
  if (what.empty()) return std::string(text);
  std::size_t at = 0;
  for (;;) {
    std::size_t next = text.find(what, at);
    if (next == std::string_view::npos) break;
    out.append(text.substr(at, next - at));
    out.append(with);
    at = next + what.size();
  }
  out.append(text.substr(at));
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// The setting is read once, at construction; a later change does not reach an existing formatter.
ODNumberFormatter::ODNumberFormatter()
    : ODNumberFormatter(UserDefaults::standardUserDefaults().boolForKey("ODUseDecimalStyle") ? NumberStyle::decimal
                                                                                            : NumberStyle::none) {}

ODNumberFormatter::ODNumberFormatter(NumberStyle style) { setNumberStyle(style); }

// Resets the shown digits and the separator flag, so values given earlier through their own
// setters are lost. A fraction digit count above 0 is then applied again over the style.
void ODNumberFormatter::setNumberStyle(NumberStyle style) {
  style_ = style;
  // The decimal style shows up to three fraction digits, no style none.
  minimumFractionDigits_ = 0;
  maximumFractionDigits_ = style == NumberStyle::decimal ? 3 : 0;
  alwaysShowsDecimalSeparator_ = false;
  if (fractionDigits_ > 0) {
    alwaysShowsDecimalSeparator_ = true;
    minimumFractionDigits_ = std::min<std::uint64_t>(fractionDigits_, 2);
    maximumFractionDigits_ = fractionDigits_;
  }
}

void ODNumberFormatter::setFractionDigits(std::uint64_t digits) {
  // An unchanged count leaves the display settings alone, including those changed through their
  // own setters since.
  if (digits == fractionDigits_) return;
  fractionDigits_ = digits;
  if (digits > 0) {
    alwaysShowsDecimalSeparator_ = true;
    // With 3 digits the text shows two to three of them: 1.5 becomes "1.50".
    minimumFractionDigits_ = std::min<std::uint64_t>(digits, 2);
    maximumFractionDigits_ = digits;
  }
}

void ODNumberFormatter::setMinValue(double value) {
  minValue_ = value;
  if (maxValue_ < minValue_) maxValue_ = minValue_;
}

void ODNumberFormatter::setMaxValue(double value) {
  maxValue_ = value;
  if (minValue_ > maxValue_) minValue_ = maxValue_;
}

void ODNumberFormatter::setPostfixString(std::optional<std::string> postfix) { postfix_ = std::move(postfix); }

double ODNumberFormatter::roundValue(double value, std::uint64_t count) {
  if (count > kMaxMeaningfulDigits || !std::isfinite(value)) return value;
  double scale = std::pow(10.0, static_cast<double>(count));
  double scaled = value * scale;
  // A large value can overflow when scaled, as 1e300 with 17 digits does; it is returned unrounded
  // instead of as infinity.
  if (!std::isfinite(scaled)) return value;
  // For 55.25 and one digit: 552.5 rounds to 553, giving 55.3.
  return std::round(scaled) / scale;
}

std::optional<double> ODNumberFormatter::parseNumber(std::string_view text) const {
  // The plain formatter's reading: an optional sign, digits (with grouping separators
  // in the decimal style), the locale's decimal separator and fraction digits, and
  // nothing after them.
  std::string plain;
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  // Grouping separators must go before the decimal separator becomes a point. With "." for
  // grouping and "," for decimals, "1.234,5" turns into "1234,5" and then "1234.5".
  if (style_ == NumberStyle::decimal && !groupingSeparator_.empty())
    plain = replacedAll(rest, groupingSeparator_, "");
  else
    plain = std::string(rest);
  if (decimalSeparator_ != ".") {
    // With another decimal separator, a point still left here is not part of the number and must
    // not be taken for one.
    if (plain.find('.') != std::string::npos) return std::nullopt;
    plain = replacedAll(plain, decimalSeparator_, ".");
  }
  std::size_t used = 0;
  auto v = scanUnsignedDouble(plain, &used);
  // The scan stops at the first character it cannot use, so the length check is what refuses
  // "7x5".
  if (!v || used != plain.size()) return std::nullopt;
  return negative ? -*v : *v;
}

bool ODNumberFormatter::getObjectValue(PropertyValue* value, std::string_view text, std::string* error) const {
  std::string source(text);
  if (postfix_ && !postfix_->empty()) source = replacedAll(source, *postfix_, "");
  std::string_view body = trimmed(source);
  std::optional<double> parsed;
  // Blank text is not an error: it becomes null if nil values are accepted, otherwise 0, which is
  // then clamped like a typed number.
  if (!body.empty()) {
    parsed = parseNumber(body);
    if (!parsed) {
      if (error) *error = "Invalid number";
      return false;
    }
  }
  if (!parsed && acceptsNilValue_) {
    if (value) *value = PropertyValue();
    return true;
  }
  double v = roundValue(parsed.value_or(0.0), fractionDigits_);
  // Clamping comes last so that rounding cannot leave the range: with a maximum of 99.5 and no
  // fraction digits, "99.5" rounds to 100 and comes back to 99.5.
  if (maxValue_ != 0 || minValue_ != 0) v = std::min(std::max(v, minValue_), maxValue_);
  if (value) *value = PropertyValue(v);
  return true;
}

bool ODNumberFormatter::isPartialStringValid(std::string_view text) const {
  if (text.empty()) return true;
  std::string s(text);
  if (postfix_ && !postfix_->empty()) {
    // The text is cut at the last postfix, so "75%" is checked as "75".
    std::size_t at = s.rfind(*postfix_);
    if (at != std::string::npos) s.erase(at);
  }
  if (!decimalSeparator_.empty() && decimalSeparator_ != ".") s = replacedAll(s, decimalSeparator_, ".");
  std::size_t signs = 0;
  while (signs < s.size() && (s[signs] == '+' || s[signs] == '-')) ++signs;
  if (signs > 1) return false;
  std::string_view rest = std::string_view(s).substr(signs);
  // A lone sign has to pass, or a negative number could not be started.
  if (rest.empty()) return true;
  std::size_t used = 0;
  // Grouping separators are not removed in this check, so "1,000" is refused even in the decimal
  // style.
  return scanUnsignedDouble(rest, &used).has_value() && used == rest.size();
}

std::string ODNumberFormatter::formatNumber(double value) const {
  if (!std::isfinite(value)) return formatFixed(value, 0);
  // The cap also keeps a very large digit count within the range of int.
  int decimals = static_cast<int>(std::min<std::uint64_t>(maximumFractionDigits_, kMaxMeaningfulDigits));
  std::string digits = formatFixed(value, decimals);
  bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : digits.substr(point + 1);
  std::size_t keep = std::max<std::size_t>(static_cast<std::size_t>(minimumFractionDigits_), 0);
  while (fraction.size() > keep && fraction.back() == '0') fraction.pop_back();
  if (style_ == NumberStyle::decimal && !groupingSeparator_.empty()) {
    // Works from the right, so an insertion shifts only digits already grouped: "1234567" becomes
    // "1234,567", then "1,234,567".
    for (std::size_t i = whole.size(); i > 3; i -= 3) whole.insert(i - 3, groupingSeparator_);
  }
  // No "-0": a value that rounds to zero shows without a sign.
  bool allZero = whole.find_first_not_of("0" + groupingSeparator_) == std::string::npos &&
                 fraction.find_first_not_of('0') == std::string::npos;
  // At no decimals -0.2 is formatted as "-0"; all its digits are zero, so the sign is dropped.
  std::string out = negative && !allZero ? "-" : "";
  out += whole;
  if (!fraction.empty() || alwaysShowsDecimalSeparator_) out += decimalSeparator_;
  out += fraction;
  return out;
}

std::optional<std::string> ODNumberFormatter::stringForObjectValue(const PropertyValue& value) const {
  if (value.isNull() && acceptsNilValue_) return std::nullopt;
  std::optional<std::string> text;
  if (isNumberValue(value) || value.kind() == PropertyValue::Kind::string) text = formatNumber(doubleValueOf(value));
  if (!text) return std::nullopt;
  if (postfix_) *text += *postfix_;
  return text;
}

}  // namespace od
