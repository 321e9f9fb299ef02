/*
 * Checks the byte mappings, the ASCII file names and the extension copy with tables of inputs and
 * expected results. The mappings work in place, so each case is copied into a local byte or string
 * before the call. A loop over the upper 128 Windows bytes then sends them forward and back, to
 * tie the two mapping directions together.
 */
#include "Backend/Utils/CharacterSets.h"

#include <gtest/gtest.h>

#include <string>

namespace od {
namespace {

TEST(CharacterSets, WindowsLatinAndMacRomanMapping) {
  struct Case {
    unsigned char windows;
    unsigned char mac;  // what the forward mapping gives
  };
  // A table entry of 0 comes out as "?", as for 0x81, while look-alikes such as 0xD0 to "D" land
  // below 128.
  const Case forward[] = {
      {0x80, 0xDB}, {0x81, '?'}, {0xE9, 0x8E}, {0x8A, '?'}, {0xFE, '?'}, {0xA4, 0xD7}, {0xA6, 0xF5},
      {0xAD, 0xD0}, {0x96, 0xD0}, {0xD0, 'D'},  {0xD7, 'x'}, {0xDD, 'Y'}, {0xF0, 0xB6}, {0xFD, 'y'},
      {0xA0, 0xCA}, {0xFF, 0xD8}, {0x41, 0x41},
  };
  for (const Case& c : forward) {
    unsigned char b = c.windows;
    mapWindowsLatinToMacRoman(&b, 1);
    EXPECT_EQ(b, c.mac) << std::hex << int(c.windows);
  }
  struct Back {
    unsigned char mac;
    unsigned char windows;
  };
  // 0x96 and 0xAD both map to 0xD0; the reverse table is filled in ascending order, so the later
  // 0xAD is the answer.
  const Back backward[] = {
      {0xDB, 0x80}, {0x8E, 0xE9}, {0xD0, 0xAD}, {0xCA, 0xA0}, {0xF0, '?'} /* Apple logo */, {0x7A, 0x7A},
  };
  for (const Back& c : backward) {
    unsigned char b = c.mac;
    mapMacRomanToWindowsLatin(&b, 1);
    EXPECT_EQ(b, c.windows) << std::hex << int(c.mac);
  }
  // Every Windows byte that has a Mac byte of 128 or more comes back, except the two
  // that share the en dash.
  for (int w = 128; w < 256; ++w) {
    unsigned char b = static_cast<unsigned char>(w);
    mapWindowsLatinToMacRoman(&b, 1);
    // "?" and ASCII look-alikes are below 128, which the reverse mapping leaves alone, so they
    // cannot lead back to the Windows byte.
    if (b < 128 || w == 0x96) continue;
    mapMacRomanToWindowsLatin(&b, 1);
    EXPECT_EQ(b, w) << std::hex << w;
  }
}

TEST(CharacterSets, TransliterateFileName) {
  struct Case {
    std::string in;
    long max;
    bool upper, lower;
    std::string out;
  };
  // A combining diaeresis merges only with a, o and u; after e it is a unit of its own and becomes
  // "_". With both case flags the upper-casing runs last and wins. A name longer than its maximum
  // is cut to one less: 6 units with maximum 4 leave 3, and a maximum of 0 or below leaves none.
  const Case cases[] = {
      {"Größe (1).jpg", 64, false, false, "Groesse__1_.jpg"},
      {"Ka\u0308se.txt", 64, false, false, "Kaese.txt"},
      {"O\u0308l", 64, false, false, "OEl"},
      {"e\u0308", 64, false, false, "e_"},
      {"Ærø Ça été!+-.?", 64, false, false, "AEro__a_ete!+-.?"},
      {"Größe", 64, true, false, "GROESSE"},
      {"Größe", 64, true, true, "GROESSE"},
      {"ABC", 64, false, true, "abc"},
      {"日本", 64, false, false, "__"},
      {"abcdef", 4, false, false, "abc"},
      {"abc", 0, false, false, ""},
      {"abc", -5, false, false, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    transliterateFileName(s, c.max, c.upper, c.lower);
    EXPECT_EQ(s, c.out) << c.in;
  }
  std::string seventy(70, 'n');
  transliterateFileName(seventy, 64, false, false);
  EXPECT_EQ(seventy.size(), 63u);
  // Each letter is two UTF-8 bytes but one UTF-16 unit, so 70 are cut to 63 and then doubled to
  // 126.
  std::string umlauts;
  for (int i = 0; i < 70; ++i) umlauts += "ä";
  transliterateFileName(umlauts, 64, false, false);
  EXPECT_EQ(umlauts.size(), 126u) << "cut first, so the result may exceed the maximum";
}

TEST(CharacterSets, UppercaseExtension) {
  struct Case {
    const char* name;
    const char* ext;
  };
  const Case cases[] = {
      {"photo.jpeg", "JPEG"}, {"a.b.tiff", "TIFF"}, {"noext", "NOEXT"}, {"toolong", ""},
      {"file.", ""},          {"x.webp2", "WEBP2"}, {"x.abcdef", ""},   {"", ""},
  };
  for (const Case& c : cases) {
    // Six bytes hold the longest accepted extension and its NUL. The filler shows that a rejected
    // extension empties the buffer instead of leaving it as it was.
    char out[6] = "?????";
    EXPECT_EQ(getUppercaseExtension(c.name, out), std::string(c.name).size());
    EXPECT_STREQ(out, c.ext) << c.name;
  }
  // "TIF" needs four bytes with its NUL, one more than there are.
  char small[3];
  getUppercaseExtension("a.tif", small);
  EXPECT_STREQ(small, "") << "does not fit the buffer";
}

}  // namespace
}  // namespace od
