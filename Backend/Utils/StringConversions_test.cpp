/*
 * Exercises the conversions with values at their limits: buffers too small, text that grows when
 * recoded, malformed UTF-8 and indexes just outside the range. Tests that allocate handles or
 * blocks release them again, and replaced ones are freed by the function under test. The
 * save-format and date tests change process-wide state (a lookup hook, the ICU default locale and
 * the time zone), so their setup has to precede the expectations that rely on it.
 */
#include "Backend/Utils/StringConversions.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// The caller owns the block and frees it with freeSizedBlock. An empty string skips the copy and
// still asks for a block of size 0.
void* blockOf(const std::string& s) {
  void* b = allocateSizedBlock(s.size());
  if (b && !s.empty()) std::memcpy(b, s.data(), s.size());
  return b;
}

TEST(StringConversions, PascalAndCStringsRespectBufferCapacity) {
  const unsigned char p[] = {5, 'h', 'e', 'l', 'l', 'o'};
  char c[4];
  // Filled with a visible character, so a missing terminator would show as stray X bytes.
  std::memset(c, 'X', sizeof c);
  pascalToCString(p, c);
  EXPECT_STREQ(c, "hel") << "cut to the buffer, NUL included";
  char big[16];
  pascalToCString(p, big);
  EXPECT_STREQ(big, "hello");
  const unsigned char empty[] = {0};
  pascalToCString(empty, big);
  EXPECT_STREQ(big, "");

  Str255 s255;
  std::string longText(300, 'x');
  EXPECT_EQ(cToPascalString(longText.c_str(), s255), 255);
  EXPECT_EQ(s255[0], 255);
  Str15 s15;
  EXPECT_EQ(cToPascalString(longText.c_str(), s15), 15);
  EXPECT_EQ(s15[0], 15);
  EXPECT_EQ(cToPascalString("abc", s15), 3);
  // Compared as raw bytes, since a Pascal string has no terminator: \3 is the length byte,
  // followed by the three letters.
  EXPECT_EQ(std::memcmp(s15, "\3abc", 4), 0);
}

TEST(StringConversions, HandlesHoldPascalStrings) {
  // 300 bytes exceed what a length byte can count, so the copy has to stop at 255.
  Handle h = NewHandle(300);
  std::memset(*h, 'z', 300);
  Str255 s;
  handleToStr255(h, s);
  EXPECT_EQ(s[0], 255);
  EXPECT_EQ(s[255], 'z');

  // Mac OS Roman bytes come back as UTF-8, in a handle sized for the longer form.
  const unsigned char roman[] = {3, 0x8A, 'b', 0xA5};  // ä b •
  Handle r = newHandleFromPascalString(roman);
  ASSERT_TRUE(r);
  EXPECT_EQ(GetHandleSize(r), 7);
  EXPECT_EQ(std::string(*r + 1, 6), "äb•");

  // 255 Mac OS Roman bytes grow past 255 as UTF-8: the original bytes are kept.
  Str255 full;
  full[0] = 255;
  std::memset(full + 1, 0x8A, 255);
  // Each ä takes two bytes in UTF-8, so the text would need 510. The call also disposes of the
  // previous handle in r, which is why only the new one is released below.
  replaceHandleWithPascalString(&r, full);
  ASSERT_TRUE(r);
  EXPECT_EQ(GetHandleSize(r), 256);
  EXPECT_EQ(std::memcmp(*r, full, 256), 0);
  DisposeHandle(r);
  DisposeHandle(h);
}

TEST(StringConversions, TextBlocks) {
  void* block = blockOf("old");
  copyStringToSizedBlock("new text", &block);
  EXPECT_EQ(std::string(static_cast<char*>(block), getSizedBlockSize(block)), "new text");
  void* before = block;
  copyStringToSizedBlock("\xFF bad", &block);
  // Comparing the pointer, not just the text, shows that no new block was put in place.
  EXPECT_EQ(block, before) << "text that is not UTF-8 leaves the block";
  freeSizedBlock(&block);

  void* lines = blockOf("one\ntwo\r\n");
  EXPECT_EQ(newStringFromTextBlock(lines), "one\rtwo\r\r");
  freeSizedBlock(&lines);
  EXPECT_FALSE(newStringFromTextBlock(nullptr));
  // 0xC3 opens a two-byte sequence that never gets its second byte.
  void* bad = blockOf("\xC3");
  EXPECT_FALSE(newStringFromTextBlock(bad));
  freeSizedBlock(&bad);
}

TEST(StringConversions, SemicolonJoinedLists) {
  void* ab[] = {blockOf("a"), blockOf("b")};
  EXPECT_EQ(createSemicolonJoinedString(ab, 2), "a;b;");
  EXPECT_EQ(createSemicolonJoinedString(nullptr, 2), "");
  // ab[0] is shared by both arrays and must be freed only once, which the cleanup does through ab.
  void* withBad[] = {ab[0], blockOf("\xFF")};
  EXPECT_EQ(createSemicolonJoinedString(withBad, 2), "");
  // Longer than a fixed 10,240-byte buffer would hold.
  std::vector<void*> many;
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    // Each word has 27 letters plus one to three digits. With the separators, 500 of them come to
    // 15,390 bytes.
    std::string word = "keyword" + std::to_string(i) + std::string(20, 'k');
    many.push_back(blockOf(word));
    expected += word + ";";
  }
  ASSERT_GT(expected.size(), 10240u);
  EXPECT_EQ(createSemicolonJoinedString(many.data(), long(many.size())), expected);
  for (void*& b : many) freeSizedBlock(&b);
  freeSizedBlock(&ab[0]);
  freeSizedBlock(&ab[1]);
  freeSizedBlock(&withBad[1]);
}

TEST(StringConversions, SaveFormatExtensionComesFromTheSavePreferences) {
  EXPECT_FALSE(getSaveFormatExtension(5)) << "none until the save preferences are installed";
  // The lookup is global to the process. It is removed at the end of the test so that its answers
  // do not leak into other tests.
  setSaveFileTypeExtensionLookup([](int f) { return std::optional<std::string>("ext" + std::to_string(f)); });
  EXPECT_EQ(getSaveFormatExtension(1), "ext1");
  EXPECT_EQ(getSaveFormatExtension(92), "ext92");
  EXPECT_FALSE(getSaveFormatExtension(0));
  EXPECT_FALSE(getSaveFormatExtension(93));
  setSaveFileTypeExtensionLookup(nullptr);
}

TEST(StringConversions, HexTexts) {
  EXPECT_EQ(makeHexByteString(171), "AB");
  EXPECT_EQ(makeHexByteString(0x1FF), "FF");
  EXPECT_EQ(makeHexWordString(0x12345), "2345");
  EXPECT_EQ(makeHexWordString(10), "000A");
  struct Case {
    const char* text;
    std::uint32_t value;
  };
  // Skipped characters may stand anywhere: "1 2-3" reads as 0x123. Nine digits lose the first one,
  // leaving 0x23456789.
  const Case cases[] = {
      {"0x1F", 31}, {"zz", 0}, {"", 0}, {"ff", 255}, {"DeadBeef", 0xDEADBEEF}, {"1 2-3", 0x123}, {"123456789", 0x23456789},
  };
  for (const Case& c : cases) EXPECT_EQ(parseHexString(c.text), c.value) << c.text;
  EXPECT_EQ(parseHexByte("A1B2"), 0xA1u);
  EXPECT_EQ(parseHexByte("7"), 7u);

  // Starts with non-zero components, so the zeros expected for "#F" prove that green and blue were
  // written and not just left alone.
  RGBColor col{1, 2, 3};
  parseHTMLColorString("#FF8001", &col);
  EXPECT_EQ(col, (RGBColor{65535, 0x8080, 257}));
  parseHTMLColorString("#F", &col);
  EXPECT_EQ(col, (RGBColor{15 * 257, 0, 0})) << "a short text reads only what is there";
}

TEST(StringConversions, DateAndTimeTexts) {
  UErrorCode status = U_ZERO_ERROR;
  // The expected texts are those of US English, so the default locale is fixed before any
  // formatter is made.
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  setenv("TZ", "America/New_York", 1);
  tzset();
  // 2021-07-04 15:30:05 as local wall-clock seconds since 1904.
  const std::int64_t secs = std::int64_t(42919) * 86400 + 15 * 3600 + 30 * 60 + 5;
  // 42,919 days after 1 January 1904 is 4 July 2021: 42,735 days to the start of 2021, then 184
  // more. The remaining 55,805 seconds are 15:30:05.
  EXPECT_EQ(makeDateStringFrom1904Seconds(secs, true), "July 4, 2021");
  EXPECT_EQ(makeDateStringFrom1904Seconds(secs, false), "7/4/21");
  EXPECT_EQ(makeTimeStringFrom1904Seconds(std::uint32_t(secs), true), "3:30:05\u202FPM");
  EXPECT_EQ(makeTimeStringFrom1904Seconds(std::uint32_t(secs), false), "3:30\u202FPM");

  LongDateRec rec{};
  parseTimeString("10:30:15 PM", &rec);
  EXPECT_EQ(rec.hour, 22);
  EXPECT_EQ(rec.minute, 30);
  EXPECT_EQ(rec.second, 15);
  parseTimeString("10:30 XM", &rec);
  EXPECT_EQ(rec.hour, 22) << "a text that is not a time leaves the record";

  ASSERT_TRUE(parseDateString("Jul 4, 2021", &rec));
  EXPECT_EQ(rec.year, 2021);
  EXPECT_EQ(rec.month, 7);
  EXPECT_EQ(rec.day, 4);
  // Days of the week count from Sunday as 1, and 4 July 2021 was a Sunday.
  EXPECT_EQ(rec.dayOfWeek, 1);
  EXPECT_FALSE(parseDateString("not a date", &rec));
  EXPECT_EQ(rec.year, 2021);
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace od

namespace od {
namespace {

TEST(StringConversions, PathStringOfFSRef) {
  FSRef ref{};
  EXPECT_FALSE(getPathStringOfFSRef(&ref).has_value()) << "an empty reference names nothing";
  // The root folder exists on every POSIX system, so the test needs no file of its own.
  ASSERT_EQ(FSRefFromPOSIXPath("/", &ref), noErr);
  EXPECT_EQ(getPathStringOfFSRef(&ref).value_or("?"), "/");
}

}  // namespace
}  // namespace od
