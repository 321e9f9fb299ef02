/*
 * Checks both directions of the formatter, text to number and number to text, along with the check
 * made while typing. Tables of cases share two helpers: one builds a formatter from a digit count
 * and a range, the other reads a text and reports a failure with that text. The last test works on
 * the shared user defaults instead of a formatter's own settings.
 */
#include "Extensions/FoundationCore/ODNumberFormatter.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

struct Range {
  std::uint64_t digits;
  double min, max;
};

// The maximum is set before the minimum, but for a range with min <= max either order ends with
// the same bounds.
ODNumberFormatter formatter(Range r, std::optional<std::string> postfix = std::nullopt) {
  ODNumberFormatter f(ODNumberFormatter::NumberStyle::none);
  f.setFractionDigits(r.digits);
  f.setMaxValue(r.max);
  f.setMinValue(r.min);
  f.setPostfixString(std::move(postfix));
  return f;
}

double read(const ODNumberFormatter& f, std::string_view text) {
  PropertyValue v;
  std::string error;
  EXPECT_TRUE(f.getObjectValue(&v, text, &error)) << text << ": " << error;
  EXPECT_NE(v.asReal(), nullptr) << text;
  // The failed expectation above has already been recorded by then; the fallback just avoids
  // dereferencing a null pointer.
  return v.asReal() ? *v.asReal() : -12345;
}

TEST(ODNumberFormatter, EnteredValuesAreRoundedThenClamped) {
  struct Case {
    Range range;
    const char* typed;
    double expected;
  };
  // Rounding runs first: "-55.25" becomes -55.3 and is then raised to 10. Halves go away from
  // zero, so "-12.5" gives -13 and "-0.125" with two digits gives -0.13. The 0 to 0 range leaves
  // 123457 unclamped.
  const Case cases[] = {
      {{1, 10, 800}, "1000", 800},   {{1, 10, 800}, "3.14159", 10}, {{1, 10, 800}, "55.25", 55.3},
      {{1, 10, 800}, "-55.25", 10},  {{0, -100, 100}, "12.5", 13},  {{0, -100, 100}, "150", 100},
      {{0, -100, 100}, "-12.5", -13}, {{0, 0, 0}, "123456.7", 123457}, {{2, 0, 0}, "-0.125", -0.13},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(read(formatter(c.range), c.typed), c.expected) << c.typed;
  EXPECT_DOUBLE_EQ(ODNumberFormatter::roundValue(-55.25, 1), -55.3);
  // 400 is past the useful precision, so the value comes back before 10^400 is computed, which
  // would be infinite.
  EXPECT_DOUBLE_EQ(ODNumberFormatter::roundValue(1.5, 400), 1.5);
}

TEST(ODNumberFormatter, RangeKeepsMinimumAtOrBelowMaximum) {
  ODNumberFormatter f(ODNumberFormatter::NumberStyle::none);
  f.setMaxValue(20);
  // The bound set last wins: a minimum of 50 lifts the maximum from 20, and the later maximum of 5
  // pulls the minimum down.
  f.setMinValue(50);
  EXPECT_EQ(f.minValue(), 50);
  EXPECT_EQ(f.maxValue(), 50);
  f.setMaxValue(5);
  EXPECT_EQ(f.minValue(), 5);
  EXPECT_EQ(f.maxValue(), 5);
}

TEST(ODNumberFormatter, PostfixIsShownAndIgnoredWhenRead) {
  ODNumberFormatter f = formatter({0, 0, 0}, "%");
  EXPECT_EQ(f.stringForObjectValue(50), "50%");
  EXPECT_DOUBLE_EQ(read(f, "75%"), 75);
  EXPECT_TRUE(f.isPartialStringValid("75%"));
  // A numeric string shows like the number.
  EXPECT_EQ(f.stringForObjectValue("12"), "12%");
  PropertyValue v;
  std::string error;
  // The scan reads the 7 and stops at the x, so the text as a whole is refused and a reason is
  // given.
  EXPECT_FALSE(f.getObjectValue(&v, "7x5", &error));
  EXPECT_FALSE(error.empty());
}

TEST(ODNumberFormatter, TypingAcceptsOnlyASignAndANumber) {
  ODNumberFormatter f(ODNumberFormatter::NumberStyle::decimal);
  struct Case {
    const char* text;
    bool valid;
  };
  // Unfinished input such as "-" or "12." must pass, since the check runs before the number is
  // complete. A second sign, a second point or a trailing sign can no longer become a number.
  const Case cases[] = {{"", true},      {"-", true},     {"+", true},     {"+5", true},  {"-0.5", true},
                        {"12.", true},   {"--5", false},  {"+-5", false},  {"5-", false}, {"1.2.3", false},
                        {"1 2", false},  {"1,000", false}, {"abc", false}};
  for (const Case& c : cases) EXPECT_EQ(f.isPartialStringValid(c.text), c.valid) << c.text;
  // The locale's decimal separator is read as the point.
  f.setFractionDigits(1);
  f.setDecimalSeparator(",");
  f.setGroupingSeparator(".");
  EXPECT_TRUE(f.isPartialStringValid("-0,5"));
  // The points are removed as grouping before the comma is read as the decimal separator.
  EXPECT_DOUBLE_EQ(read(f, "1.234,5"), 1234.5);
  EXPECT_EQ(f.stringForObjectValue(1234.5), "1.234,5");
}

TEST(ODNumberFormatter, EmptyFieldGivesNoValueOnlyWhenAccepted) {
  ODNumberFormatter f(ODNumberFormatter::NumberStyle::none);
  f.setMinValue(10);
  f.setMaxValue(20);
  // Starts from a value that neither read produces, so a call that left it untouched would be
  // noticed.
  PropertyValue v(1);
  // The error pointer may be null when the reason is not wanted.
  EXPECT_TRUE(f.getObjectValue(&v, "", nullptr));
  EXPECT_EQ(v, PropertyValue(10.0));  // no value reads as 0, then clamped
  f.setAcceptsNilValue(true);
  EXPECT_TRUE(f.getObjectValue(&v, "", nullptr));
  EXPECT_TRUE(v.isNull());
  EXPECT_EQ(f.stringForObjectValue(PropertyValue()), std::nullopt);
}

TEST(ODNumberFormatter, FractionDigitsShapeTheShownText) {
  struct Case {
    ODNumberFormatter::NumberStyle style;
    std::uint64_t digits;
    double value;
    const char* expected;
  };
  using S = ODNumberFormatter::NumberStyle;
  // Three digits show 1.5 as "1.50", because at least min(3, 2) = 2 are kept. A count of 0 leaves
  // the decimal style its own three, hence "1,234.568".
  const Case cases[] = {{S::none, 0, 55.6, "56"},      {S::none, 1, 55.0, "55.0"},
                        {S::none, 3, 1.5, "1.50"},     {S::decimal, 0, 1234.5678, "1,234.568"},
                        {S::decimal, 1, 1234.0, "1,234.0"}, {S::none, 0, -0.2, "0"}};
  for (const Case& c : cases) {
    ODNumberFormatter f(c.style);
    f.setFractionDigits(c.digits);
    EXPECT_EQ(f.stringForObjectValue(c.value), c.expected) << c.value;
  }
}

TEST(ODNumberFormatter, StyleFollowsTheDecimalStyleSetting) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setObject(true, "ODUseDecimalStyle");
  // A new formatter is built after each change because the setting is read only in the
  // constructor.
  EXPECT_EQ(ODNumberFormatter().numberStyle(), ODNumberFormatter::NumberStyle::decimal);
  defaults.setObject(false, "ODUseDecimalStyle");
  EXPECT_EQ(ODNumberFormatter().numberStyle(), ODNumberFormatter::NumberStyle::none);
  // The defaults are shared across the process, so the test's own false is not left behind.
  defaults.setObject(PropertyValue(), "ODUseDecimalStyle");
}

}  // namespace
}  // namespace od
