/*
 * Checks the string lists through three routes: the text getters, the Pascal forms and the
 * dispatch by list id. The list tests compare table rows with fixed texts and then walk whole
 * index ranges, so that holes and surplus entries show up as well as wrong texts. The fax tests
 * treat the code words as a working code: they must be decodable bit by bit, match fixed samples
 * and carry run lengths there and back. The tool option test changes the preferred localisations,
 * which outlive a single call, and resets them at its end.
 */
#include "Backend/Utils/StringLists/StringLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringLists/Localization.h"

namespace od {
namespace {

// Takes the length byte and copies that many bytes without converting them, so the result is in
// whatever encoding the buffer was filled with: UTF-8 from getIndexedStringAsPascal, Mac OS Roman
// from the list getters.
std::string pascal(const Str255 p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

TEST(StringLists, EntriesByListId) {
  struct Case {
    SInt32 list;
    SInt32 index;
    const char* expected;
  };
  // An empty expected text covers several cases here: an index outside the list, an unknown list
  // id, an entry too long for a Pascal string, and an entry that exists but is blank (message
  // 223). Narrowing to 16 bits turns 65537 (0x10001) into 1, and 0xD001 + 1 = 53250 into 53250 -
  // 65536 = -12286.
  const Case cases[] = {
      {170, 1, "Erase"},
      {170, 143, "Add Noise"},
      {170, 0, ""},
      {170, 144, ""},
      {170, 65537, "Erase"},  // the index wraps to 16 bits
      {185, 1, ""},
      {0, 1, ""},
      {-1, 36, ""},  // the general labels have no list id
      {99999, 1, ""},
      {400, 16, "Can’t convert HAM document \"#\".  Because it isn't a standard HAM (6 Planes)."},
      {400, 192, "#"},
      {400, 223, ""},
      {400, 1, ""},
      {401, 7,
       "The VPB file format supports only 16.7 millions of colors or grayscale and a width divisible by 8. "
       "Therefore, the document \"#\" will be converted to next matching color depth and/or the width will be "
       "changed during saving."},
      {401, 26, ""},  // 258 bytes: no Pascal form
      {401, 24, ""},
      {182, 0, "reserved"},
      {182, 5, "Flash"},
      {182, 26, "reserved"},
      {182, 255, "reserved"},
      {182, 256, "other light source"},
      {182, -5, "reserved"},
      {183, 91, "FFFF:GPS Position"},
      {183, 95, ""},
      {184, 80, "-- GPS IFD --"},
      {186, 20, "0059:Flash fired, auto mode, red-yed reduction mode"},
      {187, 3, "000C:Camera Serial Number"},
      {188, 32, "Sea level"},
      {188, 0xD001 + 1, "GPS Roll"},  // tag D001 + 1 taken as a signed 16-bit value
      {188, -12287, "GPS Pitch"},
      {188, 34, ""},
      {139, 6, "s - Second"},
      {140, 12, "0.411"},
      {143, 2, "utf-16be-with-bom"},
      {143, 3, ""},
      {143, 14, ""},
      {161, 8, "Black"},
      {181, 1, "OD <Convert> Protocol"},
      {501, 11, "JPG"},
      {501, 40, ""},
      {501, 91, "odimgd"},
      {3001, 10, "16.7 Mill. Colors (ARGB, 24 Bit Color, 8 Bit Alpha)"},
      {3001, 12, ""},
      {8303, 9, "Æ&AElig;"},
      {8303, 61, "\"&quot;"},
      {8303, 62, ""},
      {11000, 5, "Friends:Private"},
      {30000, 6, "pica"},
      {6000, 10, "000000000001000000000001"},
      {6008, 2, "000000000010"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getStringListEntry(c.list, c.index), c.expected) << "list " << c.list << " index " << c.index;
    // Left unfilled on purpose of the check: an empty result must still write the length byte, or
    // the comparison below reads whatever the stack held.
    Str255 utf8;
    getIndexedStringAsPascal(utf8, c.list, c.index);
    EXPECT_EQ(pascal(utf8), c.expected) << "stored as UTF-8: list " << c.list << " index " << c.index;
  }
}

// Every list holds every entry of its numbering: a walk from the first index meets no
// hole before the last one (the documented gaps aside), and nothing follows it.
TEST(StringLists, EveryListIsComplete) {
  struct Case {
    SInt32 list;
    SInt32 first;
    SInt32 last;
    // Indices inside first to last that have no text; they are expected to be empty, and a text
    // appearing there fails the test too.
    std::vector<SInt32> emptyEntries;
  };
  // List 401 ends at 23 here although note 26 exists, because the dispatcher goes through the
  // Pascal form and that note is too long for it. The negative GPS indices of list 188 lie outside
  // this walk and are covered by the table of the first test.
  const Case cases[] = {
      {139, 1, 6, {}},     {140, 1, 25, {}},   {143, 1, 13, {3}},    {161, 1, 8, {}},
      {170, 1, 143, {}},   {181, 1, 6, {}},    {182, 1, 25, {}},     {183, 1, 94, {}},
      {184, 1, 80, {}},    {186, 1, 22, {}},   {187, 1, 5, {}},      {188, 1, 33, {}},
      {401, 1, 23, {}},    {501, 1, 92, {40, 54, 58}},               {3001, 1, 11, {}},
      {6000, 1, 12, {}},   {6001, 1, 64, {}},  {6002, 1, 64, {}},    {6003, 1, 27, {}},
      {6004, 1, 27, {}},   {6005, 1, 13, {}},  {6006, 1, 1, {}},     {6007, 1, 16, {}},
      {6008, 1, 2, {}},    {8303, 1, 61, {}},  {11000, 1, 12, {}},   {30000, 1, 6, {}},
  };
  for (const Case& c : cases) {
    for (SInt32 i = c.first; i <= c.last; ++i) {
      bool gap = std::find(c.emptyEntries.begin(), c.emptyEntries.end(), i) != c.emptyEntries.end();
      EXPECT_EQ(getStringListEntry(c.list, i).empty(), gap) << "list " << c.list << " index " << i;
    }
    // List 182 answers "reserved" for indices without an entry, 26 included, so an empty text
    // after its last entry cannot be expected.
    if (c.list != 182) {
      EXPECT_EQ(getStringListEntry(c.list, c.last + 1), "") << "list " << c.list;
    }
  }
  // The sparse lists: exactly the listed numbers exist.
  int messages = 0, labels = 0;
  for (SInt32 i = -2; i <= 2000; ++i) {
    // Counts presence, not text: message 223 is present with an empty text and belongs to the
    // total. Labels have no such distinction, since an unknown id gives the empty string, so the
    // next line counts non-empty texts.
    messages += getNumberedMessage(i).has_value();
    labels += !getGeneralLabel(i).empty();
  }
  EXPECT_EQ(messages, 83);
  EXPECT_EQ(labels, 43);
}

TEST(StringLists, MissingEntriesOfTheTextGetters) {
  EXPECT_FALSE(getNumberedMessage(1));
  EXPECT_FALSE(getNumberedMessage(3));
  // Present but empty, which differs from the missing numbers above; through the dispatcher both
  // look the same.
  EXPECT_EQ(getNumberedMessage(223), std::optional<std::string>(""));
  EXPECT_FALSE(getNumberedNote(24));
  EXPECT_FALSE(getUndoActionName(0));
  EXPECT_FALSE(getUndoActionName(144));
  EXPECT_FALSE(getUndoActionName(65537)) << "only the dispatcher narrows the index";
  EXPECT_FALSE(getEXIFTagName(95));
  EXPECT_FALSE(getMeasurementUnitName(0));
  EXPECT_FALSE(getMeasurementUnitName(7));
  EXPECT_FALSE(getHTMLEntity(62));
  EXPECT_FALSE(getFaxWhiteTerminatingCodeWord(0));
  EXPECT_FALSE(getFaxWhiteTerminatingCodeWord(65));
  // The tool number is 64 bits wide. 1 << 40 has only zeros in its low 32 bits, so a getter that
  // narrowed it would answer with tool 0, which exists.
  for (SInt64 tool : {SInt64(7), SInt64(35), SInt64(-1), SInt64(1) << 40}) EXPECT_FALSE(getToolTip(tool)) << tool;
  EXPECT_EQ(getToolTip(3), "Selection (M)\n(Double click for more options)");
  EXPECT_EQ(getToolTip(0), "Pointer (F)");
  for (SInt32 id : {0, 37, 1282}) EXPECT_EQ(getGeneralLabel(id), "") << id;
  // The blank at the end, like the one at the start of label 523, is part of the text and must
  // survive edits to the data.
  EXPECT_EQ(getGeneralLabel(968), "Scanned Image ");
  EXPECT_EQ(getGeneralLabel(523), " (Ordered-Dither)");
  // 0 and 93 lie just outside the index range; 40, 54 and 58 are inside it but have no extension.
  // The getter gives the same empty string for both.
  for (SInt32 f : {0, 40, 54, 58, 93}) EXPECT_EQ(getDefaultSaveFormatExtension(f), "") << f;
  // The character before the reference takes two bytes in UTF-8, so the offset is measured with
  // strlen instead of being written as 1.
  EXPECT_EQ(getHTMLEntity(9)->substr(std::strlen("Æ")), "&AElig;");
}

TEST(StringLists, PascalForms) {
  Str255 p;
  // Note 26 is longer than 254 bytes: whole from its getter, empty in Pascal form.
  ASSERT_TRUE(getNumberedNote(26));
  EXPECT_EQ(getNumberedNote(26)->size(), 258u);
  // With 'x' in every byte the length reads 120, so a zero afterwards proves that the call wrote
  // it.
  std::memset(p, 'x', sizeof p);
  getNumberedNotePascal(p, 26);
  EXPECT_EQ(p[0], 0);
  getNumberedNotePascal(p, 7);
  EXPECT_EQ(p[0], 221);
  EXPECT_EQ(stringWithPascalString(p), *getNumberedNote(7));
  // The system encoding: "’" is one Mac OS Roman byte.
  getNumberedMessagePascal(p, 16);
  // The curly apostrophe takes three bytes in UTF-8 and one in Mac OS Roman, hence two bytes
  // fewer. The apostrophe in "isn't" is plain ASCII and changes nothing.
  EXPECT_EQ(p[0], getNumberedMessage(16)->size() - 2);
  EXPECT_EQ(stringWithPascalString(p), *getNumberedMessage(16));
  getHTMLEntityPascal(p, 1);
  EXPECT_EQ(pascal(p), "\xA9&copy;");
  getLightSourceNamePascal(p, 256);
  EXPECT_EQ(pascal(p), "other light source");
  getLightSourceNamePascal(p, 0);
  EXPECT_EQ(pascal(p), "reserved");
  getGPSTagNamePascal(p, -12287);
  EXPECT_EQ(pascal(p), "GPS Pitch");
  getUndoActionNamePascal(p, 144);
  EXPECT_EQ(p[0], 0);
  getGeneralLabelPascal(p, 37);
  EXPECT_EQ(p[0], 0);
  getGeneralLabelPascal(p, 36);
  EXPECT_EQ(pascal(p), "Untitled");
  getUndoActionNamePascal(nullptr, 1);  // ignored, no crash
}

TEST(StringLists, ExifToolLanguageOption) {
  struct Case {
    std::vector<std::string> preferred;
    const char* expected;
  };
  // The first preference decides: "en" before "de" gives no option instead of falling through to
  // German. Language names and codes are both accepted, and the case of a name does not matter.
  const Case cases[] = {
      {{"de"}, "-lang de "},
      {{"German"}, "-lang de "},
      {{"GERMAN", "fr"}, "-lang de "},
      {{"zh_TW"}, "-lang zh-tw "},
      {{"zh_CN"}, "-lang zh-cn "},
      {{"Japanese"}, "-lang ja "},
      {{"ru"}, "-lang ru "},
      {{"pt"}, ""},
      {{"en", "de"}, ""},
      // From the locale environment.
      {localizationsFromLocaleVariables(nullptr, nullptr, nullptr, "de_DE.UTF-8"), "-lang de "},
      {localizationsFromLocaleVariables(nullptr, nullptr, nullptr, "zh_TW.UTF-8"), "-lang zh-tw "},
      {localizationsFromLocaleVariables(nullptr, nullptr, nullptr, "pt_BR.UTF-8"), ""},
  };
  for (const Case& c : cases) {
    setPreferredLocalizations(c.preferred);
    // The longest option in the table, "-lang zh-tw ", has 12 characters, so 13 bytes hold it with
    // its terminator and nothing to spare.
    char option[13];
    std::memset(option, 'x', sizeof option);
    makeExifToolLanguageOption(option, sizeof option);
    EXPECT_STREQ(option, c.expected) << c.preferred.front();
  }
  setPreferredLocalizations({"zh_TW"});
  // Eight bytes are too few for the 13 this option needs. The expected result is the empty text,
  // not a cut-off option that would name a wrong language.
  char small[8] = "xxxxxxx";
  makeExifToolLanguageOption(small, sizeof small);
  EXPECT_STREQ(small, "") << "an option that does not fit is not written";
  setPreferredLocalizations({});
}

// --- Fax code words ---

using CodeWordGetter = std::optional<std::string> (*)(SInt32);
using CodeWordPascal = void (*)(StringPtr, SInt32);

// A missing entry becomes an empty string, which expectPrefixFree then rejects, so a hole in a
// list is reported instead of being skipped.
std::vector<std::string> allOf(CodeWordGetter get, SInt32 first, SInt32 last) {
  std::vector<std::string> out;
  for (SInt32 i = first; i <= last; ++i) out.push_back(get(i).value_or(""));
  return out;
}

// Compares each word with all others in both directions. The test is on positions, not texts, so
// two equal words also fail, each being the start of the other. A failed ASSERT leaves this
// function but not the calling test, which goes on with its next tree.
void expectPrefixFree(const std::vector<std::string>& codes, const char* tree) {
  for (size_t a = 0; a < codes.size(); ++a) {
    ASSERT_FALSE(codes[a].empty()) << tree;
    ASSERT_EQ(codes[a].find_first_not_of("01"), std::string::npos) << tree << ": " << codes[a];
    for (size_t b = 0; b < codes.size(); ++b)
      if (a != b) {
        // rfind with position 0 can match at the very start only, so a result of 0 means "begins
        // with".
        EXPECT_NE(codes[b].rfind(codes[a], 0), 0u) << tree << ": " << codes[a] << " starts " << codes[b];
      }
  }
}

// Each group holds the words a decoder must tell apart at one point. The colours need separate
// groups: black run 2 is "11", which begins the white make-up word "11011".
TEST(FaxCodeWords, EachDecodingTreeIsPrefixFree) {
  auto concat = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  std::vector<std::string> eol = allOf(getFaxEndOfLineCodeWord, 1, 1);
  std::vector<std::string> extended = allOf(getFaxExtendedMakeUpCodeWord, 1, 13);
  expectPrefixFree(concat({allOf(getFaxWhiteTerminatingCodeWord, 1, 64), allOf(getFaxWhiteMakeUpCodeWord, 1, 27),
                           extended, eol}),
                   "white");
  expectPrefixFree(concat({allOf(getFaxBlackTerminatingCodeWord, 1, 64), allOf(getFaxBlackMakeUpCodeWord, 1, 27),
                           extended, eol}),
                   "black");
  expectPrefixFree(allOf(getFaxModeCodeWord, 1, 12), "mode");
  expectPrefixFree(allOf(getFaxUncompressedModeCodeWord, 1, 16), "uncompressed");
  // Checked apart from the plain end-of-line word, because that word, ten zeros and a one, is the
  // beginning of both tagged words.
  expectPrefixFree(allOf(getFaxEndOfLineTagCodeWord, 1, 2), "end of line with tag");
  EXPECT_EQ(getFaxUncompressedModeCodeWord(15), getFaxEndOfLineTagCodeWord(2));
}

TEST(FaxCodeWords, AgreeWithThePublishedTables) {
  struct Case {
    CodeWordGetter get;
    SInt32 index;
    const char* code;
  };
  // Run length r: terminating entry r + 1, make-up entry r / 64.
  const Case cases[] = {
      {getFaxWhiteTerminatingCodeWord, 1, "00110101"},   {getFaxWhiteTerminatingCodeWord, 2, "000111"},
      {getFaxWhiteTerminatingCodeWord, 30, "00000010"},  {getFaxWhiteTerminatingCodeWord, 64, "00110100"},
      {getFaxBlackTerminatingCodeWord, 1, "0000110111"}, {getFaxBlackTerminatingCodeWord, 2, "010"},
      {getFaxBlackTerminatingCodeWord, 3, "11"},         {getFaxBlackTerminatingCodeWord, 64, "000001100111"},
      {getFaxWhiteMakeUpCodeWord, 1, "11011"},           {getFaxWhiteMakeUpCodeWord, 26, "011000"},
      {getFaxWhiteMakeUpCodeWord, 27, "010011011"},      {getFaxBlackMakeUpCodeWord, 1, "0000001111"},
      {getFaxBlackMakeUpCodeWord, 27, "0000001100101"},  {getFaxExtendedMakeUpCodeWord, 1, "00000001000"},
      {getFaxExtendedMakeUpCodeWord, 13, "000000011111"}, {getFaxModeCodeWord, 1, "0001"},
      {getFaxModeCodeWord, 9, "0000010"},                {getFaxEndOfLineCodeWord, 1, "00000000001"},
      {getFaxUncompressedModeCodeWord, 7, "00000010"},   {getFaxEndOfLineTagCodeWord, 1, "000000000011"},
  };
  // A missing entry compares unequal to any code, so it fails here without a separate check.
  for (const Case& c : cases) EXPECT_EQ(c.get(c.index), c.code) << c.index;
  // The standard's end-of-line code is eleven zeros and a one: the shortest accepted
  // form after one fill zero.
  EXPECT_EQ("0" + *getFaxEndOfLineCodeWord(1), "000000000001");
}

// Every run length of either colour, written as the fax encoder writes it, reads back
// as the same length: the make-up and terminating codes mean what their index says.
TEST(FaxCodeWords, EveryRunLengthRoundTrips) {
  for (bool white : {true, false}) {
    CodeWordGetter term = white ? getFaxWhiteTerminatingCodeWord : getFaxBlackTerminatingCodeWord;
    CodeWordGetter makeUp = white ? getFaxWhiteMakeUpCodeWord : getFaxBlackMakeUpCodeWord;
    // Terminating entry i is stored as -i and stands for run i - 1. The shift keeps run 0 negative
    // (-1), so the sign alone tells the decoder whether the run ends.
    std::map<std::string, int> meaning;  // code -> run length; terminating codes negative - 1
    for (SInt32 i = 1; i <= 64; ++i) meaning[*term(i)] = -i;
    for (SInt32 i = 1; i <= 27; ++i) meaning[*makeUp(i)] = 64 * i;
    for (SInt32 i = 1; i <= 13; ++i) meaning[*getFaxExtendedMakeUpCodeWord(i)] = 1728 + 64 * i;
    for (int run = 0; run <= 6000; ++run) {
      std::string bits;
      int r = run;
      // Below 1792 the extended index would be 0, which has no entry. Run 6000 takes extended word
      // 13 (2560) twice, leaving 880, then make-up word 13 (832) and the terminating word for 48.
      while (r >= 1792) {
        int e = std::min((r - 1728) / 64, 13);
        bits += *getFaxExtendedMakeUpCodeWord(e);
        r -= 1728 + 64 * e;
      }
      // The loop above leaves at most 1791, so the index lies between 1 and 27, the whole make-up
      // list.
      if (r >= 64) {
        bits += *makeUp(r / 64);
        r %= 64;
      }
      // Written even when nothing remains: run 64 is make-up word 1 followed by the terminating
      // word for 0.
      bits += *term(r + 1);
      int decoded = 0;
      bool ended = false;
      std::string code;
      for (char bit : bits) {
        ASSERT_FALSE(ended) << "bits after the terminating code, run " << run;
        code += bit;
        auto it = meaning.find(code);
        // No word matches yet, so another bit is added. Taking the first match is right only
        // because no word of a colour begins another, as the prefix test checks.
        if (it == meaning.end()) continue;
        if (it->second < 0) {
          decoded += -it->second - 1;
          ended = true;
        } else {
          decoded += it->second;
        }
        code.clear();
      }
      // Catches a run without a terminating word as well as leftover bits that form no word.
      ASSERT_TRUE(ended && code.empty()) << "run " << run;
      ASSERT_EQ(decoded, run) << (white ? "white" : "black");
    }
  }
}

TEST(FaxCodeWords, DispatchAndPascalFormsMatchTheGetters) {
  struct Case {
    SInt32 list;
    CodeWordGetter get;
    CodeWordPascal pascalForm;
  };
  const Case cases[] = {
      {6000, getFaxModeCodeWord, getFaxModeCodeWordPascal},
      {6001, getFaxWhiteTerminatingCodeWord, getFaxWhiteTerminatingCodeWordPascal},
      {6002, getFaxBlackTerminatingCodeWord, getFaxBlackTerminatingCodeWordPascal},
      {6003, getFaxWhiteMakeUpCodeWord, getFaxWhiteMakeUpCodeWordPascal},
      {6004, getFaxBlackMakeUpCodeWord, getFaxBlackMakeUpCodeWordPascal},
      {6005, getFaxExtendedMakeUpCodeWord, getFaxExtendedMakeUpCodeWordPascal},
      {6006, getFaxEndOfLineCodeWord, getFaxEndOfLineCodeWordPascal},
      {6007, getFaxUncompressedModeCodeWord, getFaxUncompressedModeCodeWordPascal},
      {6008, getFaxEndOfLineTagCodeWord, getFaxEndOfLineTagCodeWordPascal},
  };
  for (const Case& c : cases) {
    // The range passes both ends of even the longest of these lists, which has 64 entries, so the
    // empty answers are compared too.
    for (SInt32 i = -1; i <= 66; ++i) {
      std::string expected = c.get(i).value_or("");
      EXPECT_EQ(getStringListEntry(c.list, i), expected) << c.list << " " << i;
      Str255 p;
      c.pascalForm(p, i);
      EXPECT_EQ(pascal(p), expected) << c.list << " " << i;
    }
  }
}

}  // namespace
}  // namespace od
