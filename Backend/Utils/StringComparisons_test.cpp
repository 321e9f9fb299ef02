/*
 * Checks the comparison functions against tables of name pairs with the expected sign or truth
 * value. Ordering cases run both ways round, so an answer that depends on argument order fails
 * even where one direction is right. Two small helpers turn C++ strings into the length-prefixed
 * or raw byte form the functions take. The collation test has no table of answers: it holds keys
 * and direct comparison to each other.
 */
#include "Backend/Utils/StringComparisons.h"

#include <gtest/gtest.h>

#include <vector>

#include <string>

namespace od {
namespace {

// The length goes into one byte, so s may hold at most 255 bytes. Bytes count, not letters: "ä" in
// UTF-8 gives length 2.
std::string pascal(const std::string& s) { return std::string(1, char(s.size())) + s; }
// Returns a pointer into p without copying. A temporary argument lives until the end of the full
// expression, long enough for the call inside an EXPECT but not for a stored pointer.
const unsigned char* P(const std::string& p) { return reinterpret_cast<const unsigned char*>(p.data()); }

int natural(const std::string& a, const std::string& b) {
  return compareNaturalOrder(P(a), P(b), long(a.size()), long(b.size()));
}

TEST(StringComparisons, NaturalOrder) {
  struct Case {
    std::string a, b;
    int expected;
  };
  // Digit runs of equal value are told apart by leading zeros, the shorter run first. The pair of
  // 20 and 21 digits exceeds 64 bits, so parsing runs into an integer would not do. The literal
  // "a\xCA" "1" is split because a hex escape would otherwise take the 1 as another digit.
  const Case cases[] = {
      {"img2", "img10", -1},
      {"img 2", "img2", -1},  // blank before digit
      {"img02", "img2", 1},
      {"img2", "img2", 0},
      {"", "", 0},
      {"img", "img 2", -1},
      {"img10.jpg", "img9.jpg", 1},
      {"a 1", "a\xCA" "1", -1},  // blank before non-breaking space
      {"a1b", "a1c", -1},
      {"x0", "x00", -1},
      {"99999999999999999999", "100000000000000000000", -1},
      {"abc", "abd", -1},
      {"B", "a", -1},  // literal, case-sensitive
  };
  for (const Case& c : cases) {
    EXPECT_EQ(natural(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
    // Swapping the operands must flip the sign; a result of 0 stays 0.
    EXPECT_EQ(natural(c.b, c.a), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
  EXPECT_EQ(compareNaturalOrder(nullptr, nullptr, -1, 0), 0);
  EXPECT_EQ(compareNaturalOrder(P(std::string("a")), nullptr, 1, 5), 1) << "a null string counts as empty";
}

TEST(StringComparisons, PascalStrings) {
  EXPECT_TRUE(pascalStringsEqual(P(pascal("abc")), P(pascal("abc"))));
  EXPECT_FALSE(pascalStringsEqual(P(pascal("abc")), P(pascal("abC"))));
  // A lone 0x8A is not valid UTF-8, so it is decoded as Mac OS Roman, where it is ä.
  EXPECT_TRUE(pascalStringsEqual(P(pascal("\x8A")), P(pascal("ä")))) << "Mac OS Roman and UTF-8 of the same text";

  struct Case {
    std::string a, b;
    bool caseSensitive, diacriticsSensitive, equal;
  };
  // The pair of e plus U+0301 and é is equal even with both flags set, since both spell the same
  // character. "abc" and "abd" differ in a base letter, which neither flag may hide.
  const Case cases[] = {
      {"Résumé", "resume", false, false, true}, {"Résumé", "resume", true, false, false},
      {"Résumé", "résumé", false, true, true},  {"Résumé", "Resume", false, true, false},
      {"e\u0301", "é", true, true, true},       {"abc", "abd", false, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(comparePascalStrings(P(pascal(c.a)), P(pascal(c.b)), c.caseSensitive, c.diacriticsSensitive), c.equal)
        << c.a << " / " << c.b << " " << c.caseSensitive << c.diacriticsSensitive;

  struct Num {
    std::string a, b;
    int expected;
  };
  const Num numeric[] = {{"File9", "file10", -1}, {"IMG", "img", 0}, {"a10b", "a10a", 1}, {"x", "x1", -1}};
  for (const Num& c : numeric) {
    EXPECT_EQ(comparePascalStringsNumerically(P(pascal(c.a)), P(pascal(c.b))), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(comparePascalStringsNumerically(P(pascal(c.b)), P(pascal(c.a))), -c.expected);
  }
}

TEST(StringComparisons, CStringsAsUTF8) {
  EXPECT_EQ(compareCStringsUTF8("a", 1, "b", 1), -1);
  EXPECT_EQ(compareCStringsUTF8("ab", 2, "a", 1), 1);
  EXPECT_EQ(compareCStringsUTF8("", 0, nullptr, 0), 0);
  // By UTF-16 units: U+FFFD sorts after a character outside the BMP.
  EXPECT_EQ(compareCStringsUTF8("\xEF\xBF\xBD", 3, "\xF0\x9F\x98\x80", 4), 1);
}

TEST(StringComparisons, CollationKeysOrderAsTheNamesCollate) {
  const std::vector<std::string> names = {"IMG_2.jpg", "IMG_10.jpg", "img_10.JPG", "\u00c9clair", "eclair", "Ezra",
                                          "a", "B", "", "\u00fcber", "zebra 9", "zebra 10", "\uff21"};
  // std::string::compare may return any positive or negative int, so it is reduced to -1, 0 or 1
  // before it is matched with collateNames.
  const auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
  for (const bool numeric : {false, true})
    for (const std::string& x : names)
      for (const std::string& y : names)
        EXPECT_EQ(sign(nameCollationKey(x, numeric).compare(nameCollationKey(y, numeric))), collateNames(x, y, numeric))
            << x << " / " << y << (numeric ? " numeric" : "");
}

}  // namespace
}  // namespace od
