/*
 * Checks the string helpers, and also the affine transform decomposition and the date and time
 * field filters. Most tests run a table of inputs with hand-worked results. The file size test
 * also installs a process-wide preference lookup and has to remove it again.
 */
#include "Backend/Utils/ODStringExtension.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Backend/Utils/CGAffineTransformExtensions.h"
#include "Backend/Utils/ODDateFormatter.h"
#include "Backend/Utils/PreferenceHooks.h"

namespace od {
namespace {

TEST(ODStringExtension, FileSizeTexts) {
  struct Case {
    std::uint64_t size;
    long precision;
    long unitPreference;
    const char* text;
  };
  // 999 stays in bytes because it is below the divisor, and 1023 does so in binary units.
  // Precision -3 counts as 0, and 2.5 then prints as 2 because the exact half rounds to the even
  // digit.
  const Case cases[] = {
      {1536, 1, 0, "1.5 KB"},          {1536, 1, 1, "1.5 KiB"},   {999, 1, 0, "999.0 B"},
      {1000, 0, 0, "1 KB"},            {1023, 0, 1, "1023 B"},    {1048576, 2, 1, "1.00 MiB"},
      {UINT64_MAX, 0, 0, "18447 PB"},  {2500, -3, 0, "2 KB"},
  };
  for (const Case& c : cases) {
    long pref = c.unitPreference;
    // The lookup answers 0 for other keys, so asking for a wrong key would give decimal units and
    // fail the binary cases. It captures its own copy of the preference.
    setIntegerUserDefaultLookup([pref](std::string_view key) { return key == "ODUnitOfFileAndMemorySizes" ? pref : 0; });
    EXPECT_EQ(stringFromFileSize(c.size, c.precision), c.text) << c.size;
  }
  // Removes the lookup so that later tests do not inherit the last case's preference, and sets up
  // the check of the default.
  setIntegerUserDefaultLookup(nullptr);
  EXPECT_EQ(stringFromFileSize(1536, 1), "1.5 KB") << "decimal until the user defaults answer";
}

TEST(ODStringExtension, ShortcutSignsAndLastCharacter) {
  // The flags are listed in a different order from the expected signs, since the output order must
  // not depend on the caller.
  EXPECT_EQ(stringFromEvent({kEventModifierFlagCommand | kEventModifierFlagShift | kEventModifierFlagControl |
                                 kEventModifierFlagOption,
                             "s"}),
            "⌃⌥⇧⌘s");
  EXPECT_EQ(stringFromEvent({kEventModifierFlagCommand, ""}), "");
  EXPECT_EQ(degreeSign(), "°");
  EXPECT_EQ(squareSign(), "\uFFED");

  EXPECT_EQ(stringByReplacingLastCharacterWithString("photo.jpg", "#"), "photo.jp#");
  EXPECT_EQ(stringByReplacingLastCharacterWithString("x", "#"), "#");
  // The emoji takes two UTF-16 units and four UTF-8 bytes, yet it is replaced as one character.
  EXPECT_EQ(stringByReplacingLastCharacterWithString("ab\U0001F600", "#"), "ab#");
  EXPECT_FALSE(stringByReplacingLastCharacterWithString("", "#"));
}

TEST(ODStringExtension, Keywords) {
  // The two adjacent semicolons enclose an empty part, which is kept.
  EXPECT_EQ(keywords("a, b;; c"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(keywords(""), (std::vector<std::string>{""}));
  EXPECT_EQ(keywords(" sea\t\n/ sky "), (std::vector<std::string>{"sea", "sky"}));
  // The 99 letters and the space fill the 100 units; the cut drops the word after them, and the
  // second trim drops the space.
  std::string longWord = std::string(99, 'w') + " tail";
  EXPECT_EQ(keywords(longWord), (std::vector<std::string>{std::string(99, 'w')})) << "cut to 100, trimmed again";
}

TEST(ODStringExtension, RangeCheckedEdits) {
  struct Case {
    std::string s;
    StringRange range;
    std::string replaced;  // with "X"
    std::string deleted;
  };
  // A start at 6 is already past the last character and changes nothing. The length kNotFound
  // checks that a huge length is cut without overflowing. The umlauts take two bytes each, so the
  // last case fails if positions count bytes.
  const Case cases[] = {
      {"abcdef", {1, 2}, "aXdef", "adef"},
      {"abcdef", {4, 100}, "abcdX", "abcd"},
      {"abcdef", {6, 1}, "abcdef", "abcdef"},
      {"abcdef", {kNotFound, 0}, "abcdef", "abcdef"},
      {"abcdef", {2, kNotFound}, "abX", "ab"},
      {"äöü", {1, 1}, "äXü", "äü"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stringByReplacingCharactersInRangeWithRangeCheck(c.s, c.range, "X"), c.replaced) << c.s;
    // Deleting edits in place, so it works on a copy of the constant case.
    std::string d = c.s;
    deleteCharactersInRangeWithRangeCheck(d, c.range);
    EXPECT_EQ(d, c.deleted) << c.s;
  }
}

TEST(ODStringExtension, TransformDecomposition) {
  struct Case {
    double scale, angle, stretch, skew;
  };
  // The angle 4.0 is larger than pi and must come back as 4.0, not as the equivalent negative
  // angle of about -2.28.
  const Case cases[] = {
      {1, 0, 1, 0}, {2, std::numbers::pi / 6, 1, 0}, {0.5, 4.0, 1.5, 0.25}, {3, 1.0, 0.8, -0.4},
  };
  for (const Case& c : cases) {
    AffineTransform t;
    // A translation is set beforehand to show that setting the scale leaves it alone.
    t.tx = 7;
    t.ty = -3;
    setTransformScale(t, c.scale, c.angle, c.stretch, c.skew);
    double sc, an, st, sk;
    getTransformScale(t, &sc, &an, &st, &sk);
    EXPECT_NEAR(sc, c.scale, 1e-12);
    EXPECT_NEAR(an, c.angle, 1e-12);
    EXPECT_NEAR(st, c.stretch, 1e-12);
    EXPECT_NEAR(sk, c.skew, 1e-12);
    EXPECT_EQ(origin(t).x, 7);
    EXPECT_EQ(origin(t).y, -3);
  }
  // A rotation by 30 degrees scaled by 2, built directly.
  const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
  // Building the matrix by hand checks the getters independently of setTransformScale. Its two
  // axes are perpendicular and both 2 long, hence stretch 1 and skew 0.
  AffineTransform r{2 * c30, 2 * s30, -2 * s30, 2 * c30, 0, 0};
  EXPECT_NEAR(scale(r), 2, 1e-12);
  EXPECT_NEAR(angle(r), std::numbers::pi / 6, 1e-12);
  EXPECT_NEAR(stretch(r), 1, 1e-12);
  EXPECT_NEAR(skew(r), 0, 1e-12);
  // Changing the skew must leave scale and angle as they were.
  setSkew(r, 0.5);
  EXPECT_NEAR(skew(r), 0.5, 1e-12);
  EXPECT_NEAR(scale(r), 2, 1e-12);
  EXPECT_NEAR(angle(r), std::numbers::pi / 6, 1e-12);
}

TEST(ODStringExtension, DateAndTimeFieldFilters) {
  ODDateFormatter date;
  ODTimeFormatter time;
  struct Case {
    const char* text;
    bool dateOK, timeOK;
  };
  // The filters accept text still being typed, so they do not demand a complete value: the empty
  // string passes both, and a1 passes as a time. 10:30 XM differs from the accepted 10:30 PM only
  // in the letter X.
  const Case cases[] = {
      {"", true, true},           {"10:30 PM", false, true}, {"10:30 XM", false, false}, {"12/31/2021", true, true},
      {"a1", false, true},        {"Jan 1", false, false},   {"10.30 am", false, true},  {"é", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(date.isPartialStringValid(c.text), c.dateOK) << c.text;
    EXPECT_EQ(time.isPartialStringValid(c.text), c.timeOK) << c.text;
  }
}

}  // namespace
}  // namespace od
