/*
 * Exercises the FoundationCore helpers directly, with small inputs whose results can be worked out
 * by hand. The groups cover typed dictionary reads, Pascal and HFS string copies, filename
 * ordering, byte and value conversions, shared text attributes, named actions and the array
 * insertion hook. Most cases build their own values, but the filename test changes the shared
 * preferences and the hook test changes the process, so in those two the order of the statements
 * matters.
 */
#include "Extensions/FoundationCore/ODFoundationExtensions.h"

#include <gtest/gtest.h>

#include <any>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Extensions/FoundationCore/ODDebugHooks.h"
#include "Extensions/FoundationCore/ODSelectorCalls.h"
#include "Extensions/FoundationCore/ODTextAttributes.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

TEST(ODDictionaryExtensions, TypedGettersReadNumbersAndStrings) {
  ODOrderedDictionary d;
  setInteger(d, 12, "n");
  setDouble(d, 2.5, "d");
  setBool(d, true, "b");
  setFloat(d, 0.25f, "f");
  d.setObject("7.5 px", "s");
  d.setObject(PropertyDate{3}, "date");
  d.setObject(PropertyValue::Data{1, 2}, "data");

  // Getters convert between numbers and strings but refuse other kinds: the stored number 12 reads
  // as "12", while a date gives no string and a string gives no data.
  EXPECT_EQ(stringForKey(d, "n"), "12");
  EXPECT_EQ(stringForKey(d, "s"), "7.5 px");
  EXPECT_EQ(stringForKey(d, "date"), std::nullopt);
  EXPECT_EQ(dataForKey(d, "s"), std::nullopt);
  EXPECT_EQ(dataForKey(d, "data"), (PropertyValue::Data{1, 2}));
  // The number at the start of "7.5 px" is read and the unit after it ignored; the integer getter
  // then drops the fraction, giving 7 and not 8.
  EXPECT_EQ(integerForKey(d, "s"), 7);
  EXPECT_DOUBLE_EQ(doubleForKey(d, "s"), 7.5);
  EXPECT_FLOAT_EQ(floatForKey(d, "f"), 0.25f);
  EXPECT_TRUE(boolForKey(d, "b"));
  // A missing key and a value with no numeric reading look the same to the caller: 0, 0.0 or
  // false.
  for (const char* key : {"missing", "date", "data"}) {
    EXPECT_EQ(integerForKey(d, key), 0) << key;
    EXPECT_EQ(doubleForKey(d, key), 0.0) << key;
    EXPECT_FALSE(boolForKey(d, key)) << key;
  }
}

TEST(ODMacTypesStrings, PascalStringsReadAsUTF8ElseMacRoman) {
  // The first byte is the length. 0xA9 alone is a UTF-8 continuation byte and so not valid UTF-8,
  // which forces the MacRoman reading: U+00A9, or C2 A9 in UTF-8.
  const unsigned char copyright[] = {1, 0xA9};
  EXPECT_EQ(stringWithPascalStringBytes(copyright), "\xC2\xA9");  // ©
  const unsigned char empty[] = {0};
  EXPECT_EQ(stringWithPascalStringBytes(empty), "");
  EXPECT_EQ(stringWithPascalStringBytes(nullptr), "");
}

TEST(ODMacTypesStrings, CopiesAreBoundedAndCutAtACharacter) {
  Str31 s31;
  std::string ascii31(31, 'a');
  copyToStr31(ascii31, s31);
  EXPECT_EQ(s31[0], 31);
  // Skips the length byte. The length is passed explicitly because a Pascal string is not ended by
  // a zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s31 + 1), 31), ascii31);

  // 14 ASCII letters and a two-byte character do not fit 15 bytes: the character goes.
  Str15 s15;
  copyToStr15(std::string(14, 'b') + "\xC3\xA9", s15);
  EXPECT_EQ(s15[0], 14);
  Str255 s255;
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += "\xE2\x82\xAC";  // 600 bytes of euro signs
  // A euro sign takes three bytes and 255 = 85 * 3, so here the cut falls exactly between
  // characters and the whole capacity is used.
  copyToStr255(longText, s255);
  EXPECT_EQ(s255[0], 255);  // 85 whole characters
  EXPECT_EQ(stringWithPascalStringBytes(s255), longText.substr(0, 255));

  HFSUniStr255 name;
  std::string emoji;
  for (int i = 0; i < 200; ++i) emoji += "\xF0\x9F\x98\x80";  // two UTF-16 units each
  copyToHFSUniStr(emoji, name);
  // The name holds up to 255 UTF-16 units. 127 emoji take 254, and the one unit left cannot hold
  // another pair. In UTF-8 the same 127 emoji are 127 * 4 = 508 bytes.
  EXPECT_EQ(name.length, 254);  // no half surrogate pair at the end
  EXPECT_EQ(stringWithHFSUniStr(name), emoji.substr(0, 127 * 4));
}

TEST(ODFilenameCompare, NumberSortingAndCaseFollowThePreference) {
  ASSERT_NE(test::resetCurrentParameterRecord(), nullptr);
  ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults();
  // filenameCompare takes no option for this: the shared preference switches its behaviour between
  // the calls.
  prefs->setUseNumberSorting(true);
  EXPECT_LT(filenameCompare("image2", "image10"), 0);
  prefs->setUseNumberSorting(false);
  // Compared character by character, the '2' of "image2" meets the '1' of "image10", so "image2"
  // now comes second.
  EXPECT_GT(filenameCompare("image2", "image10"), 0);
  EXPECT_NE(filenameCompare("IMAGE", "image"), 0);  // told apart, never equal
  // Swapping the arguments must flip the sign, or a sort using this comparison would have no
  // consistent order.
  EXPECT_EQ(filenameCompare("IMAGE", "image"), -filenameCompare("image", "IMAGE"));
  EXPECT_LT(filenameCompare("Apple", "banana"), 0);
  EXPECT_EQ(filenameCompare("\xEF\xBC\xA1" "b", "Ab") != 0, true);  // full-width A, then literal
  // A purely literal comparison would put the full-width A after the plain one. The negative
  // result shows that 'a' against 'b' decided first.
  EXPECT_LT(filenameCompare("\xEF\xBC\xA1" "a", "Ab"), 0);            // width ignored first
}

TEST(ODDataExtensions, HandlesAndBase64RoundTrip) {
  // The zero byte and the values above 127 would expose any step that treated the bytes as text.
  PropertyValue::Data bytes{0, 1, 2, 250, 255};
  Handle h = newHandleWithData(bytes);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 5);
  EXPECT_EQ(dataWithHandle(h), bytes);
  // The handle belongs to the caller, who disposes of it after the last use.
  DisposeHandle(h);
  EXPECT_EQ(dataWithHandle(nullptr), std::nullopt);

  EXPECT_EQ(base64String({'M', 'a', 'n'}), "TWFu");
  EXPECT_EQ(dataWithBase64String("TWE="), (PropertyValue::Data{'M', 'a'}));
  // A character outside the Base64 alphabet fails the whole text; it is not skipped.
  EXPECT_EQ(dataWithBase64String("T!Fu"), std::nullopt);
}

TEST(ODIndexSetExtension, IntersectionHoldsTheCommonIndexes) {
  EXPECT_EQ(indexSetByIntersectionOfSet({1, 3, 5, 7}, {3, 4, 5}), (ODIndexSet{3, 5}));
  EXPECT_TRUE(indexSetByIntersectionOfSet({1, 2}, {}).empty());
  EXPECT_TRUE(indexSetByIntersectionOfSet({}, {1}).empty());
}

TEST(ODValueExtensions, CoordinateRoundTrips) {
  ODCoordinate2D c{48.2, 16.37};
  EXPECT_EQ(coordinate2D(valueWithCoordinate2D(c)), c);
  // A value of another kind gives nothing, which keeps it distinct from a real coordinate of 0, 0.
  EXPECT_EQ(coordinate2D(PropertyValue(3)), std::nullopt);
}

TEST(ODTextAttributes, SharedSetsAreMadeOnceAndPerFont) {
  EXPECT_EQ(attributesDictionaryForPopupModeText(), attributesDictionaryForPopupModeText());
  auto small = ODFontDescription::systemFont(11);
  EXPECT_EQ(attributesDictionaryForWhileLabelTextForFont(small), attributesDictionaryForWhileLabelTextForFont(small));
  // A set made for one font must not be handed out for another size.
  EXPECT_NE(attributesDictionaryForWhileLabelTextForFont(small),
            attributesDictionaryForWhileLabelTextForFont(ODFontDescription::systemFont(9)));
  auto batch = attributesDictionaryForBatchLabel();
  EXPECT_EQ(batch->foregroundColor, ODRGBAColor::gray());
  EXPECT_EQ(batch->paragraphStyle->lineBreakMode, ODLineBreakMode::truncatingTail);
  EXPECT_FALSE(batch->font.has_value());
}

TEST(ODSelectorCalls, NamedActionsReceiveTheirArguments) {
  ODActionTarget target;
  std::vector<std::string> calls;
  // Records the first argument's text, or "-" if empty, then "+" or "-" for the second. The
  // any_cast needs exactly const char*, which is what std::any("x") holds; another type would
  // throw.
  target.addAction("refresh:", [&](const std::any& a, const std::any& b) {
    calls.push_back(std::string(a.has_value() ? std::any_cast<const char*>(a) : "-") + (b.has_value() ? "+" : "-"));
  });
  EXPECT_TRUE(targetPerformSelector(&target, "refresh:"));
  EXPECT_TRUE(targetPerformSelector(&target, "refresh:", std::any("x")));
  EXPECT_TRUE(targetPerformSelector(&target, "refresh:", std::any("x"), std::any()));
  // An explicitly empty second argument reaches the action just like an omitted one, so the last
  // two entries are equal.
  EXPECT_EQ(calls, (std::vector<std::string>{"--", "x-", "x-"}));
  EXPECT_FALSE(targetPerformSelector(&target, "unknown:"));
  EXPECT_FALSE(targetPerformSelector(nullptr, "refresh:"));
}

TEST(ODDebugHooks, InstalledHookRefusesANullInsertion) {
  PropertyValue::Array array{1, 3};
  insertObjectAtIndex(array, 2, 1);
  EXPECT_EQ(array, (PropertyValue::Array{1, 2, 3}));
  EXPECT_THROW(insertObjectAtIndex(array, 4, 9), std::out_of_range);
  // The checks above run before the hook is installed and so cover the plain insertion. Nothing in
  // this test takes the hook out again.
  ODDebugHookArrayInsertMethod* hook = ODDebugHookArrayInsertMethod::install();
#ifdef NDEBUG
  EXPECT_EQ(hook, nullptr);
#else
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(ODDebugHookArrayInsertMethod::install(), nullptr);  // one hook per process
  try {
    insertObjectAtIndex(array, PropertyValue(), 0);
    FAIL() << "a null was inserted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "[PropertyValue::Array insertObject:atIndex:] Argument is nil");
  }
  // The refusal comes before any change: the array still has its three elements.
  EXPECT_EQ(array.size(), 3u);
  // The number zero is a value, not a null, so the hook must let it through.
  insertObjectAtIndex(array, 0, 0);
  EXPECT_EQ(array.front(), PropertyValue(0));
#endif
}

}  // namespace
}  // namespace od
