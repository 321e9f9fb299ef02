/*
 * Checks the IPTC record functions with Google Test: making and freeing records, converting values
 * and lists to and from text, copying, merging, and stopping at fixed capacities. Tests fill a
 * record through the setters, or write its fields directly, and then compare stored bytes or
 * returned text. They rely on the sized block length and not on a terminator, so an empty value
 * and an absent one stay distinct. The preference store, context and parameter record outlive a
 * single test, so the code resets what it changes or sets what it needs first.
 */
#include "Backend/Formats/Metadata/IPTCRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "Backend/Formats/Metadata/IPTCFieldStore.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "tests/CoreContextSupport.h"
#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

// A record freed at the end of the test.
struct ScopedIPTC {
  T_IPTCRecS* r = nullptr;
  ScopedIPTC() { createIPTCRecordIfNeeded(&r); }
  ~ScopedIPTC() { freeIPTCRecord(&r); }
  T_IPTCRecS* operator->() const { return r; }
};

using test::bytesOf;
using test::entries;
using test::setText;

// The buffer starts full of 'x' and is read back as a C string. A case that expects "" therefore
// passes only if getIPTCFieldText writes a terminator, even when its result is 0.
std::string fieldText(const T_IPTCRecS* rec, int index, int* result = nullptr) {
  std::vector<char> buffer(kIPTCFieldTextBufferSize, 'x');
  const int r = getIPTCFieldText(rec, index, buffer.data());
  if (result) *result = r;
  return buffer.data();
}

class IPTCRecordTest : public ::testing::Test {
 protected:
  // The default ICU locale is fixed because the date test expects the en_US form "May 6, 2024";
  // under another locale the same date would read differently.
  void SetUp() override {
    test::startCoreAsInstalled();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
  }
  // The store is shared between tests. Left on, this preference would make later tests split "new
  // york" into two entries.
  void TearDown() override { defaults()->setBool(false, "ODAllowSpaceForIPTCList"); }
  static ODUserDefaultsStore* defaults() { return ODBContextManager::sharedInstance()->stdUserDefaults(); }
};

TEST_F(IPTCRecordTest, NewRecordIsZeroWithNoUrgencyAndAnExistingOneStays) {
  ScopedIPTC rec;
  ASSERT_NE(rec.r, nullptr);
  EXPECT_EQ(rec->urgency, -1);
  std::vector<unsigned char> zero(sizeof(T_IPTCRecS), 0);
  // With urgency, the one non-zero field, set to 0, the whole struct must compare equal to zero
  // bytes. A field added with another default makes this comparison fail.
  T_IPTCRecS copy = *rec.r;
  copy.urgency = 0;
  EXPECT_EQ(std::memcmp(&copy, zero.data(), sizeof copy), 0);

  rec->urgency = 4;
  // A pointer that already holds a record must come back unchanged, with its contents. The urgency
  // of 4 would return to -1 if the record were made anew.
  T_IPTCRecS* same = rec.r;
  createIPTCRecordIfNeeded(&same);
  EXPECT_EQ(same, rec.r);
  EXPECT_EQ(rec->urgency, 4);
}

TEST_F(IPTCRecordTest, ListsFromAndToText) {
  struct Case {
    const char* text;
    bool spaces;
    std::vector<std::string> expected;
  };
  // Entries are split at semicolons, trimmed, and dropped when empty: "a; b;;c ;" gives a, b and
  // c. With the preference on, a space separates too. Trimming covers the tab, the no-break space
  // (C2 A0) and the ideographic space (E3 80 80), not just ASCII blanks.
  const Case cases[] = {
      {"a; b;;c ;", false, {"a", "b", "c"}},
      {"new york;paris", false, {"new york", "paris"}},
      {"new york;paris", true, {"new", "york", "paris"}},
      {"\t\xC2\xA0tab\xE3\x80\x80; ", false, {"tab"}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    defaults()->setBool(c.spaces, "ODAllowSpaceForIPTCList");
    ScopedIPTC rec;
    setIPTCListFromString(&rec->keywords, &rec->keywordCount, 64, c.text);
    EXPECT_EQ(entries(rec->keywords, rec->keywordCount), c.expected) << c.text;
  }

  ScopedIPTC rec;
  setIPTCListFromString(&rec->keywords, &rec->keywordCount, 64, "a;b");
  // Joining puts "; " between entries, whereas the field text of a list, tested further down, uses
  // ";" without a space.
  EXPECT_EQ(stringFromIPTCList(&rec->keywords, rec->keywordCount), "a; b");
  EXPECT_EQ(stringFromIPTCList(&rec->people, rec->peopleCount), "");
  // Freeing takes both the list and its count by address and resets them together, so that no
  // count is left for a list that is gone.
  freeIPTCList(&rec->keywords, &rec->keywordCount);
  EXPECT_EQ(rec->keywords, nullptr);
  EXPECT_EQ(rec->keywordCount, 0);
}

TEST_F(IPTCRecordTest, FieldTextByIndex) {
  ScopedIPTC rec;
  setText(&rec->dateCreated, "20240506");
  setText(&rec->caption, "Harbour at dawn");
  setText(&rec->headline, "");
  setIPTCListFromString(&rec->people, &rec->peopleCount, 64, "Ann; Bob");
  // The label is a Pascal string: byte 0 holds the length and the text follows, which is why no
  // terminator is copied.
  rec->label[0] = 3;
  std::memcpy(rec->label + 1, "Red", 3);
  // A date that is not eight digits long is passed through as it stands: "2024" stays "2024",
  // while "20240506" gains its hyphens.
  ScopedIPTC yearOnly;
  setText(&yearOnly->dateCreated, "2024");

  struct Case {
    const T_IPTCRecS* rec;
    int index;
    int expectedResult;
    const char* expectedText;
    // These defaults are written into the record before each case, so a case names only the
    // numbers it cares about and inherits nothing from the one before it.
    SInt32 rating = 0, copyrightStatus = 0, urgency = -1;
  };
  const Case cases[] = {
      {rec.r, kIPTCDateCreated, 1, "2024-05-06"},
      {yearOnly.r, kIPTCDateCreated, 1, "2024"},
      {rec.r, kIPTCCaption, 1, "Harbour at dawn"},
      {rec.r, kIPTCHeadline, 0, ""},  // empty value
      {rec.r, kIPTCCity, 0, ""},      // absent value
      {rec.r, kIPTCPeople, 1, "Ann;Bob"},
      {rec.r, kIPTCKeywords, 0, ""},
      {rec.r, kIPTCLabel, 1, "Red"},
      {rec.r, kIPTCRating, 0, "", 0},
      {rec.r, kIPTCRating, 0, "", 6},
      {rec.r, kIPTCRating, 1, "3", 3},
      {rec.r, kIPTCCopyrightStatus, 1, "False", 0, 1},
      {rec.r, kIPTCCopyrightStatus, 1, "True", 0, 2},
      {rec.r, kIPTCCopyrightStatus, 0, "", 0, 0},
      {rec.r, kIPTCUrgency, 0, "", 0, 0, -1},
      {rec.r, kIPTCUrgency, 1, "5", 0, 0, 5},
      {rec.r, kIPTCRawSettingsNotApplied, 0, ""},
      {rec.r, 37, 0, ""},
      {rec.r, -1, 0, ""},
      {nullptr, kIPTCCaption, 0, ""},
  };
  for (const Case& c : cases) {
    if (c.rec) {
      // The cases hold const pointers, but the records behind them are ordinary heap records, so
      // writing through the cast is allowed.
      auto* r = const_cast<T_IPTCRecS*>(c.rec);
      r->rating = c.rating;
      r->copyrightStatus = c.copyrightStatus;
      r->urgency = c.urgency;
    }
    int result = -1;
    EXPECT_EQ(fieldText(c.rec, c.index, &result), c.expectedText) << c.index;
    EXPECT_EQ(result, c.expectedResult) << c.index;
  }
}

TEST_F(IPTCRecordTest, TextThatIsNotUTF8IsReadAndReencodedInTheSystemEncoding) {
  ScopedIPTC rec;
  // E9 announces a multi-byte UTF-8 character and 41 cannot continue one, so the bytes are not
  // UTF-8 and the fallback encoding applies. The A is spelled \x41 because a plain A after \xE9
  // would be read as another hex digit.
  setText(&rec->caption, "\xE9\x41");  // Mac OS Roman: "ÈA"
  setText(&rec->headline, "Zürich");
  setIPTCListFromString(&rec->keywords, &rec->keywordCount, 64, "ok");
  // The entry's bytes are replaced directly. 8E can only continue a UTF-8 character, never start
  // one, so this entry needs the fallback as well.
  setText(&rec->keywords[0], "caf\x8E");  // Mac OS Roman: "café"
  // The literal is split because "\x88A" would be taken as one longer hex escape.
  EXPECT_EQ(stringFromIPTCValue(rec->caption), "\xC3\x88" "A");
  EXPECT_EQ(stringFromIPTCValue(nullptr), "");

  // Conversion rewrites the stored bytes, list entries included. The headline is already valid
  // UTF-8 and must not be encoded a second time.
  convertIPTCRecordToUTF8(&rec.r);
  EXPECT_EQ(bytesOf(rec->caption), "\xC3\x88" "A");
  EXPECT_EQ(bytesOf(rec->headline), "Zürich");
  EXPECT_EQ(bytesOf(rec->keywords[0]), "caf\xC3\xA9");
}

TEST_F(IPTCRecordTest, ValuesFromStrings) {
  ScopedIPTC rec;
  setIPTCValueFromString(&rec->city, "Bern");
  EXPECT_EQ(bytesOf(rec->city), "Bern");
  // An empty string stores a present value of length 0. An absent value would show here as
  // "<null>".
  setIPTCValueFromString(&rec->city, "");
  EXPECT_EQ(bytesOf(rec->city), "");
  // Text and terminator must fit the 10,240-byte working buffer.
  setIPTCValueFromString(&rec->city, std::string(kIPTCWorkBufferSize - 1, 'a'));
  EXPECT_EQ(getSizedBlockSize(rec->city), kIPTCWorkBufferSize - 1);
  // A longer text is cut after the last whole character that fits, never emptied.
  setIPTCValueFromString(&rec->city, std::string(kIPTCWorkBufferSize, 'a'));
  EXPECT_EQ(getSizedBlockSize(rec->city), kIPTCWorkBufferSize - 1);
  std::string umlauts;
  while (umlauts.size() < kIPTCWorkBufferSize) umlauts += "\xC3\xBC";  // 2-byte characters across the cut
  // The text is 10,240 bytes and at most 10,239 fit beside the terminator. That limit falls inside
  // a two-byte character, so the cut moves back to 10,238 bytes, or 5,119 whole characters.
  setIPTCValueFromString(&rec->city, umlauts);
  EXPECT_EQ(getSizedBlockSize(rec->city), kIPTCWorkBufferSize - 2);
  EXPECT_EQ(bytesOf(rec->city), umlauts.substr(0, kIPTCWorkBufferSize - 2));
}

TEST_F(IPTCRecordTest, DatesInTheUsersLocale) {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  ScopedIPTC rec;
  // The typed date is read by the locale's rules but stored as eight digits, year first,
  // independent of any locale.
  setIPTCDateCreatedFromString(context, &rec->dateCreated, "May 6, 2024");
  EXPECT_EQ(bytesOf(rec->dateCreated), "20240506");
  EXPECT_EQ(displayStringFromIPTCDate(rec->dateCreated), "May 6, 2024");

  // One is too short, one has year 0 and one has month 0. The display string is empty for all
  // three, unlike getIPTCFieldText, which returns a short date as it is.
  for (const char* bad : {"2024", "00000506", "20240006"}) {
    setText(&rec->dateCreated, bad);
    EXPECT_EQ(displayStringFromIPTCDate(rec->dateCreated), "") << bad;
  }

  // With a script active the message is collected in scriptResultStr, where the test can read it.
  // The string is cleared first so that it holds this call's message alone.
  context->scriptActive = true;
  context->scriptResultStr.clear();
  setIPTCDateFromString(context, &rec->dateCreated, "no date at all", 1);
  // The context is shared, so the flag must go back before other tests run.
  context->scriptActive = false;
  // The field still held "20240006" from the loop above: a text that cannot be parsed removes the
  // old date instead of keeping it.
  EXPECT_EQ(rec->dateCreated, nullptr);
  EXPECT_EQ(context->scriptResultStr, "The date was not parseable. It will be ignored.");

  setIPTCDateFromString(context, &rec->dateCreated, "", 1);
  EXPECT_EQ(rec->dateCreated, nullptr);
}

TEST_F(IPTCRecordTest, CopiesOfRecordsValuesAndLists) {
  ScopedIPTC src;
  setText(&src->caption, "c");
  setText(&src->category, "cat");
  setText(&src->contactURL, "u");
  setText(&src->rightsUsageTerms, "terms");
  src->rating = 4;
  setIPTCListFromString(&src->keywords, &src->keywordCount, 64, "a;b");
  src->urgency = 3;

  T_IPTCRecS* copy = nullptr;
  copyIPTCRecord(&copy, src.r);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(bytesOf(copy->caption), "c");
  EXPECT_EQ(bytesOf(copy->category), "cat");
  EXPECT_EQ(bytesOf(copy->contactURL), "u");
  // The source has terms and a rating of 4, yet neither arrives: copyIPTCRecord carries over only
  // part of the record. Code that needs these fields must copy them itself.
  EXPECT_EQ(copy->rightsUsageTerms, nullptr);
  EXPECT_EQ(copy->rating, 0);
  EXPECT_EQ(copy->urgency, 3);
  EXPECT_EQ(entries(copy->keywords, copy->keywordCount), (std::vector<std::string>{"a", "b"}));
  freeIPTCRecord(&copy);
  EXPECT_EQ(copy, nullptr);
  // A null source makes no record at all, not an empty one.
  copyIPTCRecord(&copy, nullptr);
  EXPECT_EQ(copy, nullptr);

  // An absent entry of the source becomes an empty value.
  freeSizedBlock(&src->keywords[1]);
  IPTCValue* list = nullptr;
  SInt32 count = 0;
  // The count stays 2 although the second entry is gone, so the copy keeps every entry at its
  // index.
  copyIPTCList(src->keywords, &list, src->keywordCount, &count);
  EXPECT_EQ(entries(list, count), (std::vector<std::string>{"a", ""}));
  freeIPTCList(&list, &count);
}

TEST_F(IPTCRecordTest, CopyByPreferenceLeavesAloneWhatThePreferencesSay) {
  T_ParameterRec* p = currentParameterRecord();
  // An element of 1 leaves the field in the destination alone and 0 lets the source replace it.
  // All 32 are written first so that the outcome does not depend on earlier settings.
  for (int i = 0; i < 32; ++i) setParamIptcArr(p, i, 1);
  setParamIptcArr(p, 0, 0);  // caption
  setParamIptcArr(p, 4, 0);  // keywords
  setParamIptcArr(p, 7, 0);  // urgency

  ScopedIPTC dst;
  setText(&dst->caption, "old caption");
  setText(&dst->headline, "old headline");
  setIPTCListFromString(&dst->keywords, &dst->keywordCount, 64, "k");
  dst->urgency = 5;
  dst->rating = 2;
  dst->label[0] = 1;
  dst->label[1] = 'X';
  // The resource name is a Pascal string, here length 1 and then "n"; the data is passed with an
  // explicit length.
  addCarriedImageResource(1000, reinterpret_cast<const unsigned char*>("\x01n"), "ab", 2, &dst.r);

  // A null source clears exactly the fields whose element is 0.
  copyIPTCFieldsByPreference(nullptr, nullptr, dst.r);
  EXPECT_EQ(dst->caption, nullptr);
  EXPECT_EQ(bytesOf(dst->headline), "old headline");
  EXPECT_EQ(dst->keywords, nullptr);
  EXPECT_EQ(dst->urgency, -1);  // none, not urgency 0
  // Rating, label and carried resources are not cleared by a null source.
  EXPECT_EQ(dst->rating, 2);
  EXPECT_EQ(dst->label[1], 'X');
  EXPECT_EQ(dst->resourceCount, 1);

  ScopedIPTC src;
  setText(&src->caption, "new caption");
  setText(&src->headline, "new headline");
  src->urgency = 7;
  src->rating = 5;
  addCarriedImageResource(2000, reinterpret_cast<const unsigned char*>("\x02mm"), "xyz", 3, &src.r);
  copyIPTCFieldsByPreference(nullptr, src.r, dst.r);
  EXPECT_EQ(bytesOf(dst->caption), "new caption");
  EXPECT_EQ(bytesOf(dst->headline), "old headline");
  EXPECT_EQ(dst->urgency, 7);
  // With a real source, rating, label and resources are taken over although only elements 0, 4 and
  // 7 were set to 0. The source has no label, so the old "X" goes.
  EXPECT_EQ(dst->rating, 5);
  EXPECT_EQ(dst->label[0], 0);
  // The source's resources replace the old ones instead of joining them: index 0 now holds 2000,
  // not 1000.
  EXPECT_EQ(dst->resourceIDs[0], 2000);
  EXPECT_EQ(bytesOf(static_cast<char*>(dst->resourceData[0])), "xyz");
}

TEST_F(IPTCRecordTest, CropAndResources) {
  ScopedIPTC rec;
  EXPECT_FALSE(hasUnappliedCrop(rec.r));
  setIPTCCameraRawCrop(&rec.r, 0.1, 0.2, 0.9, 0.8);
  EXPECT_FALSE(hasUnappliedCrop(rec.r));
  // A crop alone is not enough; hasUnappliedCrop also needs this flag.
  rec->rawSettingsNotApplied = 1;
  EXPECT_TRUE(hasUnappliedCrop(rec.r));
  EXPECT_EQ(rec->cropRight, 0.9);
  EXPECT_FALSE(hasUnappliedCrop(nullptr));

  T_IPTCRecS* made = nullptr;
  // Called with a null record, the function makes one, which the test then owns and must free.
  addCarriedImageResource(1036, reinterpret_cast<const unsigned char*>("\x04name"), "data", 4, &made);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->resourceCount, 1);
  EXPECT_EQ(made->resourceLengths[0], 4);
  // Five bytes are compared: the length byte and the four letters.
  EXPECT_EQ(std::memcmp(made->resourceNames[0], "\x04name", 5), 0);
  freeIPTCRecord(&made);
}

TEST_F(IPTCRecordTest, MergeTestOfTheReaders) {
  ScopedIPTC rec;
  setText(&rec->city, "   ");
  setText(&rec->state, "Bern");
  // A field is filled only when it is absent or blank and the incoming text is not blank. "Bern"
  // is kept against "Thun", and an incoming text of spaces does not replace another.
  EXPECT_EQ(shouldFillIPTCField(rec->city, "Thun", 4), 1);
  EXPECT_EQ(shouldFillIPTCField(nullptr, "Thun", 4), 1);
  EXPECT_EQ(shouldFillIPTCField(rec->state, "Thun", 4), 0);
  EXPECT_EQ(shouldFillIPTCField(rec->state, "Bern", 4), 0);
  EXPECT_EQ(shouldFillIPTCField(rec->city, "  ", 2), 0);
  EXPECT_EQ(shouldFillIPTCField(nullptr, "", 0), 0);
}

// ---- Capacities: lists, buffers, faces and resources stop at their ends ----------------

TEST_F(IPTCRecordTest, ListsStopAtTheirCapacity) {
  std::string many;
  for (int i = 0; i < kIPTCListCapacity + 200; ++i) many += "k" + std::to_string(i) + ";";
  ScopedIPTC rec;
  setIPTCListFromString(&rec->keywords, &rec->keywordCount, 64, many);
  EXPECT_EQ(rec->keywordCount, kIPTCListCapacity);
  // The last kept entry carries its own index in its text, which shows that the first entries stay
  // in order and the surplus at the end is dropped.
  EXPECT_EQ(bytesOf(rec->keywords[kIPTCListCapacity - 1]), "k" + std::to_string(kIPTCListCapacity - 1));
  EXPECT_FALSE(appendIPTCListEntry(&rec->keywords, &rec->keywordCount, "x", 1));
  EXPECT_EQ(rec->keywordCount, kIPTCListCapacity);

  // The XMP route splits the same text and has to stop at the same limit.
  storeXMPTextInIPTCField(nullptr, &rec.r, kIPTCPeople, many.data(), many.size(), 1, 0);
  EXPECT_EQ(rec->peopleCount, kIPTCListCapacity);

  // A hostile count is clamped when copying.
  IPTCValue* list = nullptr;
  SInt32 count = 0;
  copyIPTCList(rec->keywords, &list, kIPTCListCapacity + 5000, &count);
  EXPECT_EQ(count, kIPTCListCapacity);
  freeIPTCList(&list, &count);
}

TEST_F(IPTCRecordTest, FieldTextOfAFullListIsCutAtTheBuffer) {
  ScopedIPTC rec;
  const std::string entry(300, 'w');
  for (int i = 0; i < 1000; ++i) appendIPTCListEntry(&rec->keywords, &rec->keywordCount, entry.data(), entry.size());

  // 1000 entries of 255 bytes and their separators exceed 40,000 bytes: the text
  // stops at the buffer's end, terminated.
  std::vector<char> buffer(kIPTCFieldTextBufferSize + 64, '#');
  EXPECT_EQ(getIPTCFieldText(rec.r, kIPTCKeywords, buffer.data()), 1);
  EXPECT_EQ(std::strlen(buffer.data()), kIPTCFieldTextBufferSize - 1);
  EXPECT_EQ(std::string(buffer.data(), 256), std::string(255, 'w') + ";");
  EXPECT_EQ(buffer[kIPTCFieldTextBufferSize], '#');

  // A smaller buffer is respected too, for lists and for single texts.
  std::vector<char> small(100, '#');
  // A size of 40 leaves 39 bytes of text and the terminator at index 39, so index 40 stays
  // untouched.
  EXPECT_EQ(getIPTCFieldText(rec.r, kIPTCKeywords, small.data(), 40), 1);
  EXPECT_EQ(std::strlen(small.data()), 39u);
  EXPECT_EQ(small[40], '#');
  setText(&rec->caption, std::string(500, 'c'));
  EXPECT_EQ(getIPTCFieldText(rec.r, kIPTCCaption, small.data(), 40), 1);
  EXPECT_EQ(std::strlen(small.data()), 39u);
  EXPECT_EQ(small[40], '#');
  // Cuts fall between whole characters.
  setText(&rec->caption, "aé");
  // "aé" takes three bytes, but a buffer of three has room for two beside the terminator. Half of
  // é would be left, so only "a" is returned.
  EXPECT_EQ(getIPTCFieldText(rec.r, kIPTCCaption, small.data(), 3), 1);
  EXPECT_STREQ(small.data(), "a");
  // A text above 40,000 bytes is not reported.
  setText(&rec->caption, std::string(kIPTCFieldTextBufferSize, 'c'));
  EXPECT_EQ(getIPTCFieldText(rec.r, kIPTCCaption, buffer.data()), 0);
}

TEST_F(IPTCRecordTest, JoinedListIsCutAtItsWorkingBuffer) {
  ScopedIPTC rec;
  const std::string entry(100, 'j');
  // Joined in full, the list would take 200 × 100 bytes plus 199 separators of two bytes, 20,398
  // in all, well above the working buffer.
  for (int i = 0; i < 200; ++i) appendIPTCListEntry(&rec->keywords, &rec->keywordCount, entry.data(), entry.size());
  EXPECT_EQ(stringFromIPTCList(&rec->keywords, rec->keywordCount).size(), kIPTCWorkBufferSize - 1);
}

TEST_F(IPTCRecordTest, FacesAndResourcesStopAtTheirCapacity) {
  ScopedIPTC rec;
  for (int i = 0; i < kIPTCMaxFaces + 10; ++i) addIPTCFaceRegion(&rec.r, "face", 0.1, 0.2, 0.3, 0.4);
  EXPECT_EQ(rec->faceCount, kIPTCMaxFaces);
  EXPECT_STREQ(rec->faceNames[kIPTCMaxFaces - 1], "face");
  for (int i = 0; i < kIPTCMaxResources + 10; ++i)
    addCarriedImageResource(SInt16(i), reinterpret_cast<const unsigned char*>("\x01r"), "d", 1, &rec.r);
  EXPECT_EQ(rec->resourceCount, kIPTCMaxResources);
  // Each resource's ID equals its index, so the last slot proves that the surplus calls neither
  // overwrote nor shifted earlier resources.
  EXPECT_EQ(rec->resourceIDs[kIPTCMaxResources - 1], kIPTCMaxResources - 1);
}

}  // namespace
}  // namespace od
