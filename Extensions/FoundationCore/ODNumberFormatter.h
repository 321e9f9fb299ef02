// ODNumberFormatter: the formatter behind the numeric text fields. Beside the plain
// number formatting it rounds every entered value to a number of fraction digits,
// clamps it into a range, shows a unit postfix after the number (ignored when the
// text is read), checks the text while it is typed (an optional sign and a number,
// nothing else), and can let an empty field stand for no value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

class ODNumberFormatter {
 public:
  enum class NumberStyle { none, decimal };

  /// The decimal style when the user default "ODUseDecimalStyle" is on, else none.
  ODNumberFormatter();
  /// A formatter with a stored style (as a dialog built with one sets it).
  explicit ODNumberFormatter(NumberStyle style);

  NumberStyle numberStyle() const { return style_; }
  void setNumberStyle(NumberStyle style);

  std::uint64_t fractionDigits() const { return fractionDigits_; }
  /// Above 0 the text also always shows the separator with min(digits, 2) to digits
  /// fraction digits; 0 changes only the stored count.
  void setFractionDigits(std::uint64_t digits);

  double minValue() const { return minValue_; }
  double maxValue() const { return maxValue_; }
  /// minValue <= maxValue always: a minimum above the maximum raises the maximum to
  /// it, a maximum below the minimum lowers the minimum. 0 to 0 means no range.
  void setMinValue(double value);
  void setMaxValue(double value);

  const std::optional<std::string>& postfixString() const { return postfix_; }
  void setPostfixString(std::optional<std::string> postfix);

  bool acceptsNilValue() const { return acceptsNilValue_; }
  void setAcceptsNilValue(bool accepts) { acceptsNilValue_ = accepts; }

  // The plain formatter's settings (the locale's separators; the fraction digits
  // shown).
  const std::string& decimalSeparator() const { return decimalSeparator_; }
  void setDecimalSeparator(std::string separator) { decimalSeparator_ = std::move(separator); }
  const std::string& groupingSeparator() const { return groupingSeparator_; }
  void setGroupingSeparator(std::string separator) { groupingSeparator_ = std::move(separator); }
  bool alwaysShowsDecimalSeparator() const { return alwaysShowsDecimalSeparator_; }
  std::uint64_t minimumFractionDigits() const { return minimumFractionDigits_; }
  std::uint64_t maximumFractionDigits() const { return maximumFractionDigits_; }
  void setAlwaysShowsDecimalSeparator(bool shows) { alwaysShowsDecimalSeparator_ = shows; }
  void setMinimumFractionDigits(std::uint64_t digits) { minimumFractionDigits_ = digits; }
  void setMaximumFractionDigits(std::uint64_t digits) { maximumFractionDigits_ = digits; }

  /// round(value * 10^count) / 10^count, halves away from zero. Counts beyond a
  /// double's precision leave the value as it is.
  static double roundValue(double value, std::uint64_t count);

  /// Reads a text: the postfix removed, the number parsed, rounded and clamped. On
  /// success *value gets a real number, or null for an empty text when nil values
  /// are accepted; on failure *error gets the reason and *value is untouched.
  bool getObjectValue(PropertyValue* value, std::string_view text, std::string* error) const;
  /// The check while typing: empty, a lone sign, or one optional sign and a number
  /// that ends the text (before the postfix).
  bool isPartialStringValid(std::string_view text) const;
  /// The text of a value with the postfix; none for no value when nil values are
  /// accepted, and for a value that is not numeric.
  std::optional<std::string> stringForObjectValue(const PropertyValue& value) const;

 private:
  std::optional<double> parseNumber(std::string_view text) const;
  std::string formatNumber(double value) const;

  NumberStyle style_ = NumberStyle::none;
  std::uint64_t fractionDigits_ = 0;
  double minValue_ = 0;
  double maxValue_ = 0;
  std::optional<std::string> postfix_;
  bool acceptsNilValue_ = false;
  std::string decimalSeparator_ = ".";
  std::string groupingSeparator_ = ",";
  bool alwaysShowsDecimalSeparator_ = false;
  std::uint64_t minimumFractionDigits_ = 0;
  std::uint64_t maximumFractionDigits_ = 0;
};

}  // namespace od
