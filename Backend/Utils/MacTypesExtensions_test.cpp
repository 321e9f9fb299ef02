/*
 * Checks the string conversions at their limits: texts that just fit or are one byte too long,
 * cuts inside a character, and bytes that are not UTF-8.
 */
#include "Backend/Utils/MacTypesExtensions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace od {
namespace {

TEST(MacTypesExtensions, PascalRoundTripAndCapacity) {
  Str255 p;
  ASSERT_TRUE(getStr255("Grüße", p));
  // Bytes count, not characters: ü and ß take two each, so five characters make 7.
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(stringWithPascalString(p), "Grüße");

  std::memset(p, 0xAB, sizeof p);
  EXPECT_FALSE(getStr255(std::string(256, 'x'), p));
  EXPECT_EQ(p[0], 0xAB) << "a text that does not fit leaves the buffer unchanged";
  EXPECT_TRUE(getStr255(std::string(255, 'x'), p));
  EXPECT_EQ(p[0], 255);

  Str15 s;
  EXPECT_FALSE(getStr15("sixteen chars!!!", s));
  EXPECT_TRUE(getStr15("fifteen chars!!", s));
}

TEST(MacTypesExtensions, PrefixEndsAtAWholeCharacter) {
  struct Case {
    std::string text;
    std::size_t capacity, length;
  };
  // The four-byte character at capacity 3 gives 0, since no whole character fits.
  const Case cases[] = {
      {"abc", 5, 3},          {"abc", 3, 3},          {"abc", 2, 2},
      {"a\u00e9", 2, 1},      {"a\u00e9", 3, 3},      {"ab\u4e00", 4, 2},
      {"\U0001F600x", 3, 0},  {"\U0001F600x", 4, 4},  {"", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8PrefixLength(c.text, c.capacity), c.length) << c.text << " " << c.capacity;
}

TEST(MacTypesExtensions, NonUTF8FallsBackToMacRoman) {
  // 8A is a continuation byte with no lead before it, so the text is not UTF-8 and is read as Mac
  // Roman.
  const unsigned char macRoman[] = {3, 0x8A, 'b', 0xA5};  // ä b •
  EXPECT_EQ(stringWithPascalString(macRoman), "äb•");
  std::string back;
  ASSERT_TRUE(utf8ToMacRoman("äb•", &back));
  EXPECT_EQ(back, "\x8A" "b\xA5");
  EXPECT_FALSE(utf8ToMacRoman("漢", &back));
  // An overlong zero, then a three-byte character cut short.
  EXPECT_FALSE(isValidUTF8("\xC0\x80"));
  EXPECT_FALSE(isValidUTF8("\xE2\x82"));
  EXPECT_TRUE(isValidUTF8("€"));
}

}  // namespace
}  // namespace od
