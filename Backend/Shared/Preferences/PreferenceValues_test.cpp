/*
 * Checks the value conversions against tables of inputs and results, then the table of preference
 * keys against the parameter record. The keyword tests build their bytes from be32, name and
 * operator+, and compare the parsed list as one line of text made by describe. Refused colours and
 * codes are checked twice over, by the answer and by a start value that must survive.
 */
#include "Backend/Shared/Preferences/PreferenceValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/OrderedDictionary.h"

namespace od {
namespace {

TEST(PreferenceValues, Colours) {
  struct Case {
    RGBColor color;
    const char* text;
    // Differs from color where the 8-bit text loses detail: 32768 becomes 7F, or 127, and returns
    // as 127 * 257 = 32639.
    RGBColor readBack;
  };
  const Case cases[] = {
      {{65535, 32768, 0}, "#FF7F00", {65535, 32639, 0}},
      {{0, 0, 0}, "#000000", {0, 0, 0}},
      {{257, 65534, 12849}, "#01FE31", {257, 65278, 12593}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(htmlColorString(c.color), c.text);
    RGBColor back{1, 2, 3};
    EXPECT_TRUE(parseStoredColorString(c.text, &back));
    EXPECT_EQ(back, c.readBack) << c.text;
  }
  struct Bad {
    const char* text;
  };
  for (const Bad& b : {Bad{"#12345"}, Bad{""}, Bad{"#GG0000"}, Bad{"#12 456"}}) {
    RGBColor kept{1, 2, 3};
    EXPECT_FALSE(parseStoredColorString(b.text, &kept)) << b.text;
    EXPECT_EQ(kept, (RGBColor{1, 2, 3}));
  }
}

TEST(PreferenceValues, CodesAndNumbers) {
  struct Case {
    const char* text;
    bool used;
    UInt32 code;
  };
  const Case cases[] = {
      {"ODLT", true, 0x4F444C54}, {"JPE", false, 7}, {"JPEGS", false, 7},
      {"R*ch", true, 0x522A6368}, {"\xC3\xA9t\xC3\xA9s", true, 0x8E748E73},  // "étés" in Mac OS Roman
  };
  for (const Case& c : cases) {
    // Refused rows expect 7 again, which shows the parser left the code alone.
    UInt32 code = 7;
    EXPECT_EQ(parseOSTypeString(c.text, &code), c.used) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
    if (c.used) {
      EXPECT_EQ(formatOSTypeString(code), c.text);
    }
  }
  struct Fix {
    double stored;
    Fixed fixed;
  };
  // 0.8 must round up from 52428.8, and 1e9 and -1e9 must stop at the limits of the 32-bit range.
  for (const Fix& f : {Fix{1.0, 65536}, Fix{0.8, 52429}, Fix{-2.75, -180224}, Fix{1e9, 0x7FFFFFFF}, Fix{-1e9, INT32_MIN}})
    EXPECT_EQ(fixedFromStoredDouble(f.stored), f.fixed) << f.stored;
}

std::vector<std::uint8_t> be32(std::int32_t v) {
  // Each cast keeps the low eight bits, so -3 gives FF FF FF FD.
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::uint8_t> name(const std::string& s) {
  std::vector<std::uint8_t> out{std::uint8_t(s.size())};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

// "name[sub,sub]" per keyword, for comparing.
std::string describe(const PropertyValue::Array& list) {
  std::string out;
  for (const PropertyValue& k : list) {
    ODOrderedDictionary* d = k.asDictionary();
    out += *d->objectForKey("name")->asString() + "[";
    for (const PropertyValue& s : *d->objectForKey("subkeys")->asArray()) {
      ODOrderedDictionary* sd = s.asDictionary();
      // Checked here because the text leaves the sub-keywords' own lists out.
      EXPECT_TRUE(sd->objectForKey("subkeys")->asArray()->empty());
      out += *sd->objectForKey("name")->asString() + ",";
    }
    out += "]";
  }
  return out;
}

TEST(PreferenceValues, OlderKeywordList) {
  const auto whole = be32(2) + name("Tiere") + be32(2) + name("Hund") + be32(0) + name("Katze") + be32(0) +
                     name("Caf\xE9") + be32(0);
  struct Case {
    std::vector<std::uint8_t> data;
    std::string expected;
  };
  // The cut after 23 bytes falls just behind Hund's third-level count, so Katze is missing. In the
  // row with a count of 1000000 the data ends before b's own count, so b is dropped but a stays. A
  // third-level count of 3 keeps b and ends the reading before junk.
  const Case cases[] = {
      {be32(0), ""},
      {be32(-3), ""},
      {whole, "Tiere[Hund,Katze,]Caf\xC3\xA9[]"},
      {std::vector<std::uint8_t>(whole.begin(), whole.end() - 4), "Tiere[Hund,Katze,]Caf\xC3\xA9[]"},
      {std::vector<std::uint8_t>(whole.begin(), whole.begin() + 23), "Tiere[Hund,]"},
      {be32(1000000) + name("a") + be32(0x7FFFFFFF) + name("b"), "a[]"},
      {be32(1) + std::vector<std::uint8_t>{200, 'x'}, ""},
      {be32(2) + name("a") + be32(1) + name("b") + be32(3) + name("junk"), "a[b,]"},
      {{0, 0}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(parseOlderKeywordList(c.data.data(), c.data.size())), c.expected);
  // The length of 8 shows that the null pointer alone decides.
  EXPECT_TRUE(parseOlderKeywordList(nullptr, 8).empty());
}

TEST(PreferenceKeys, OneKeyPerStoredField) {
  std::set<std::string> keys;
  std::map<std::string, std::size_t> blocks;
  for (const ParameterPreferenceKey& k : kParameterPreferenceKeys) {
    // insert answers false for a key already present, so two entries sharing a key fail here.
    EXPECT_TRUE(keys.insert(k.key).second) << k.key;
    EXPECT_LE(k.offset + k.length, sizeof(T_ParameterRec)) << k.key;
    if (k.kind == PreferenceValueKind::block)
      blocks[k.key] = k.length;
  }
  // Fields with the key "-" are passed over; each other one must be named by at least one
  // preference key.
  for (const ParameterFieldInfo& f : kParameterFields)
    if (std::strcmp(f.key, "-") != 0) {
      bool found = false;
      for (const ParameterPreferenceKey& k : kParameterPreferenceKeys)
        found = found || std::strcmp(k.field, f.name) == 0;
      EXPECT_TRUE(found) << f.name;
    }
  const std::map<std::string, std::size_t> expected = {
      {"charset conversion table", 512}, {"user defined filter", 36}, {"open lotus color array", 96},
      {"curve arr", 400}, {"brightness curve arr v2", 1600}, {"edit last unskew", 64}, {"edit goniometer", 64},
      {"browser change filedate", 48}, {"multiscale active", 160}, {"multiscale width", 80},
      {"multiscale height", 80}, {"multiscale sharpen", 80}, {"multiscale originalsize", 80},
      {"multiscale addtoname", 5120}, {"multiscale replace", 5120}, {"multiscale with", 5120},
      {"ipct array 64bit", 272},
  };
  // Comparing whole maps catches a block that is missing, added or resized.
  EXPECT_EQ(blocks, expected);
  // The misspellings belong to the keys: a corrected spelling would be another key and no longer
  // find values saved under this one.
  for (const char* typo : {"edit unsharop mask radius", "catalog html border witdh", "cataog html click on thumb"})
    EXPECT_EQ(keys.count(typo), 1u) << typo;
}

}  // namespace
}  // namespace od
