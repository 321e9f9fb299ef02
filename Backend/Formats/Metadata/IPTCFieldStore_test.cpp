/*
 * Drives storeXMPTextInIPTCField and its neighbours on small records and compares what the record
 * holds afterwards. A table of texts covers the rules by field index, a second one the merging of
 * keywords, and the last test the creation of a missing record. One helper turns whichever kind of
 * field an index names into text, so that a table needs only one expected string per case. Records
 * are owned by the tests and freed after use.
 */
#include "Backend/Formats/Metadata/IPTCFieldStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/IPTCTestSupport.h"

namespace od {
namespace {

using test::bytesOf;

// What one field of the record shows after a store, as text.
std::string shown(const T_IPTCRecS* r, int index) {
  // Lookups go from text fields to lists to single values, the same order in which a field index
  // is told apart by kind here; an index of no known kind shows as "?".
  if (const IPTCValue* field = iptcTextFieldForIndex(r, index)) return bytesOf(*field);
  IPTCValue** list = nullptr;
  SInt32* count = nullptr;
  // The lookup wants a mutable record, hence the cast; the list is only read.
  if (iptcListFieldForIndex(const_cast<T_IPTCRecS*>(r), index, &list, &count)) {
    std::string joined;
    for (SInt32 i = 0; i < *count; ++i) joined += (i ? "|" : "") + bytesOf((*list)[i]);
    return joined;
  }
  switch (index) {
    case kIPTCUrgency: return std::to_string(r->urgency);
    case kIPTCRating: return std::to_string(r->rating);
    // The label keeps its length in byte 0 and its text from byte 1, so "Red" is stored as 3, 'R',
    // 'e', 'd'.
    case kIPTCLabel: return std::string(reinterpret_cast<const char*>(r->label + 1), r->label[0]);
    case kIPTCRawSettingsNotApplied: return std::to_string(r->rawSettingsNotApplied);
    case kIPTCCopyrightStatus: return std::to_string(r->copyrightStatus);
    default: return "?";
  }
}

TEST(IPTCFieldStoreTest, TextsByFieldIndex) {
  struct Case {
    int index;
    std::string text;
    SInt32 overwriteMode;
    const char* before;  // the field's value first (text fields), or null
    std::string expected;
  };
  // Some results come from a rule that is easy to miss. "20240506T101112" has no dash at its fifth
  // character and is cut to eight, while "2024-05" is too short to be changed. Urgency "x" is no
  // digit, so the -1 of a new record stays. A 32-byte label is refused whole rather than cut.
  // "False" still gives 1 for the raw settings mark, because that field ignores what the text
  // says.
  const Case cases[] = {
      {kIPTCCaption, "Harbour", 1, nullptr, "Harbour"},
      {kIPTCCaption, "\"Harbour\"", 1, nullptr, "Harbour"},
      {kIPTCCaption, "say \"\"\"hi\"\"\"", 1, nullptr, "say \"hi\""},
      {kIPTCCaption, "", 1, "kept", "kept"},
      {kIPTCCaption, "new", 1, "old", "new"},
      {kIPTCCaption, "new", 2, "old", "new"},
      {kIPTCCaption, "new", 0, "old", "old"},   // a value present is kept ...
      {kIPTCCaption, "new", 0, "  ", "new"},    // ... unless it is blank
      {kIPTCCaption, "new", 0, nullptr, "new"},
      {kIPTCDateCreated, "2024-05-06", 1, nullptr, "20240506"},
      {kIPTCDateCreated, "2024-05-06T10:11:12+02:00", 1, nullptr, "20240506"},
      {kIPTCDateCreated, "20240506T101112", 1, nullptr, "20240506"},
      {kIPTCDateCreated, "2024-05", 1, nullptr, "2024-05"},
      {kIPTCKeywords, "sky; sea,sun  moon", 1, nullptr, "sky|sea|sun  moon"},
      // Blanks belong to the entry; quoted entries keep their separators and quotes.
      {kIPTCKeywords, "two words; \"a, b\"; \"say \"\"hi\"\"\"", 1, nullptr, "two words|a, b|say \"hi\""},
      {kIPTCSubCategories, "a", 1, nullptr, "a"},
      {kIPTCPeople, "Ann;Bob", 1, nullptr, "Ann|Bob"},
      {kIPTCUrgency, "7", 1, nullptr, "7"},
      {kIPTCUrgency, "x", 1, nullptr, "-1"},
      {kIPTCRating, "4.0", 1, nullptr, "4"},
      {kIPTCLabel, "Red", 1, nullptr, "Red"},
      {kIPTCLabel, std::string(32, 'L'), 1, nullptr, ""},
      {kIPTCLabel, std::string(31, 'L'), 1, nullptr, std::string(31, 'L')},
      {kIPTCRawSettingsNotApplied, "False", 1, nullptr, "1"},
      {kIPTCCopyrightStatus, "True", 1, nullptr, "2"},
      {kIPTCCopyrightStatus, "False", 1, nullptr, "1"},
      {kIPTCCopyrightStatus, "Maybe!", 1, nullptr, "0"},
      {kIPTCContactURL, "https://example.org", 1, nullptr, "https://example.org"},
  };
  for (const Case& c : cases) {
    T_IPTCRecS* rec = nullptr;
    createIPTCRecordIfNeeded(&rec);
    // Only text fields can start with a value: the cases for lists and numbers leave this null, as
    // the lookup has no text field to give for them.
    if (c.before) setIPTCValueFromBytes(iptcTextFieldForIndex(rec, c.index), c.before, std::strlen(c.before));
    storeXMPTextInIPTCField(nullptr, &rec, c.index, c.text.data(), c.text.size(), c.overwriteMode, 0);
    EXPECT_EQ(shown(rec, c.index), c.expected) << c.index << " " << c.text;
    freeIPTCRecord(&rec);
  }
}

// XMP keywords join the IPTC ones instead of replacing them; each is kept once, and a
// full IPTC list still takes the XMP ones (their place is at the front).
TEST(IPTCFieldStoreTest, KeywordsAreTheUnionOfIPTCAndXMP) {
  struct Case {
    std::vector<std::string> iptc;
    std::string xmp;
    std::string expected;
  };
  std::vector<std::string> full;
  for (int i = 0; i < kIPTCListCapacity; ++i) full.push_back("k" + std::to_string(i));
  // In the second case the repeated "mountain" and both "snow" entries of the IPTC list are
  // dropped, as each was seen already, leaving "zebrafish" behind the XMP words. The empty text
  // returns before any merging, so "kept" stays.
  const Case cases[] = {
      {{"zebrafish"}, "mountain; snow", "mountain|snow|zebrafish"},
      {{"snow", "zebrafish", "snow"}, "mountain; snow; mountain", "mountain|snow|zebrafish"},
      {{"Snow"}, "snow", "snow|Snow"},  // as ExifTool tells them apart
      {{"kept"}, "", "kept"},
      {{}, "sky", "sky"},
  };
  for (const Case& c : cases) {
    T_IPTCRecS* rec = nullptr;
    createIPTCRecordIfNeeded(&rec);
    // Entries are appended directly, without the duplicate test that the reader makes, so a case
    // can begin with "snow" twice.
    for (const std::string& k : c.iptc) appendIPTCListEntry(&rec->keywords, &rec->keywordCount, k.data(), k.size());
    // Keywords are merged before the overwrite mode is looked at, so the 2 does not make the new
    // text replace the list.
    storeXMPTextInIPTCField(nullptr, &rec, kIPTCKeywords, c.xmp.data(), c.xmp.size(), 2, 0);
    EXPECT_EQ(shown(rec, kIPTCKeywords), c.expected) << c.xmp;
    freeIPTCRecord(&rec);
  }

  T_IPTCRecS* rec = nullptr;
  createIPTCRecordIfNeeded(&rec);
  for (const std::string& k : full) appendIPTCListEntry(&rec->keywords, &rec->keywordCount, k.data(), k.size());
  storeXMPTextInIPTCField(nullptr, &rec, kIPTCKeywords, "mountain; k5", 12, 2, 0);
  // Two XMP words plus the old list without its k5 make one entry more than the capacity, so the
  // last old keyword is left out.
  ASSERT_EQ(rec->keywordCount, kIPTCListCapacity);
  EXPECT_EQ(bytesOf(rec->keywords[0]), "mountain");
  EXPECT_EQ(bytesOf(rec->keywords[1]), "k5");
  EXPECT_EQ(bytesOf(rec->keywords[2]), "k0");
  // k5 is there once, so the list ends one later than a plain cut would.
  EXPECT_EQ(bytesOf(rec->keywords[kIPTCListCapacity - 1]), "k" + std::to_string(kIPTCListCapacity - 2));
  freeIPTCRecord(&rec);
}

TEST(IPTCFieldStoreTest, RecordIsMadeAndAnEmptyTextResetsOnlyTheCopyrightStatus) {
  T_IPTCRecS* rec = nullptr;
  // Starts from a null record, which the call has to create. Mode 0 still stores the city, since
  // there is no value to protect.
  storeXMPTextInIPTCField(nullptr, &rec, kIPTCCity, "Bern", 4, 0, 0);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(bytesOf(rec->city), "Bern");
  rec->copyrightStatus = 2;
  rec->rating = 3;
  storeXMPTextInIPTCField(nullptr, &rec, kIPTCRating, "", 0, 1, 0);
  storeXMPTextInIPTCField(nullptr, &rec, kIPTCCopyrightStatus, "", 0, 1, 0);
  EXPECT_EQ(rec->rating, 3);
  EXPECT_EQ(rec->copyrightStatus, 0);
  freeIPTCRecord(&rec);

  // The pointer was freed just above and is used again, so this relies on freeIPTCRecord leaving
  // it null for a new record to be made.
  setIPTCCameraRawCrop(&rec, 0.1, 0.2, 0.3, 0.4);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->hasCrop, 1);
  EXPECT_EQ(rec->cropBottom, 0.4);
  addIPTCFaceRegion(&rec, "Ann", 0.25, 0.5, 0.1, 0.2);
  EXPECT_EQ(rec->faceCount, 1);
  // The record holds its own copy of the name, four bytes for "Ann" with its terminator, at the
  // index the count had before the call.
  EXPECT_STREQ(rec->faceNames[0], "Ann");
  EXPECT_EQ(rec->faceHeight[0], 0.2);
  freeIPTCRecord(&rec);
}

}  // namespace
}  // namespace od
