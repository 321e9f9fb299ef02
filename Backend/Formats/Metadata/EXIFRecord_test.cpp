/*
 * Builds small EXIF records through the set and append calls, then reads them back through the
 * lookups or straight from the entry table, so each test checks the writer and the reader against
 * each other. Most tests hold their record in a scoped wrapper that frees it; the copy and service
 * tests free theirs by hand because they check the freeing itself. Expected bytes are written out
 * in big-endian order, and expected positions follow from the order of the calls. The last test
 * also changes the process-wide service hooks and puts the metadata services back at its end.
 */
#include "Backend/Formats/Metadata/EXIFRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"

namespace od {
namespace {

/// A record freed at the end of the test.
struct ScopedEXIFRecord {
  // Must start null, because createEXIFStructIfNeeded allocates only when the pointer it is given
  // is null.
  EXIFStructRec* r = nullptr;
  ScopedEXIFRecord() { createEXIFStructIfNeeded(&r); }
  ~ScopedEXIFRecord() { freeEXIFStruct(&r); }
  EXIFStructRec* operator->() const { return r; }
};

// Copies the block, so the result stays valid after the entry changes. A missing entry and an
// entry with an inline value both give an empty vector, so tests that must tell them apart look at
// the entry itself.
std::vector<UInt8> dataOf(const EXIFStructRec* r, UInt16 section, UInt16 tag) {
  UInt64 length = 0;
  UInt8* data = nullptr;
  UInt16 type = 0;
  findEXIFEntryData(r, section, tag, &length, &data, &type);
  return data ? std::vector<UInt8>(data, data + length) : std::vector<UInt8>{};
}

// Lists the pairs in table order, which lets one comparison check both which entries exist and
// where an insert or removal left them.
std::vector<std::pair<UInt16, UInt16>> sectionsAndTags(const EXIFStructRec* r) {
  std::vector<std::pair<UInt16, UInt16>> out;
  for (SInt64 i = 0; i < r->entryCount; ++i) out.emplace_back(r->entries[i].section, r->entries[i].tag);
  return out;
}

TEST(EXIFRecord, NullRecordChangesNothingAndFindsNothing) {
  EXIFStructRec* none = nullptr;
  UInt64 value = 7;
  SInt64 n = 5, d = 5, index = 0;
  UInt16 section = 9;
  char text[4] = "abc";
  EXPECT_EQ(getEXIFEntryValue(none, 0, 274, &value), 0);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(getEXIFEntryRational(none, 0, 282, &n, &d), 0);
  EXPECT_EQ(getEXIFEntryBytes(none, 0, 271, text, sizeof text), 0);
  EXPECT_EQ(findNextEXIFEntryWithTag(&index, 271, &section, none), 0);
  EXPECT_EQ(hasEXIFEntry(none, 0, 271), 0);
  // The changing calls have no result to check; the test passes here by getting through them
  // without touching memory behind the null pointer.
  setEXIFEntry(none, 0, 271, 2, 0, 0);
  appendEXIFString(none, 0, 271, "x");
  removeEXIFEntryAt(0, none);
  freeEXIFStruct(&none);
  copyEXIFStruct(&none, nullptr);
  EXPECT_EQ(none, nullptr);
}

TEST(EXIFRecord, FindNextEntryWithTagLeavesTheIndexAtTheCountWhenNothingFollows) {
  ScopedEXIFRecord r;
  appendEXIFEntry(r.r, 0, 271, 2, 0, 1);
  appendEXIFEntry(r.r, 0, 274, 3, 6, 1);
  appendEXIFEntry(r.r, 34665, 274, 3, 1, 1);
  SInt64 index = 0;
  UInt16 section = 0;
  EXPECT_EQ(findNextEXIFEntryWithTag(&index, 274, &section, r.r), 1);
  EXPECT_EQ(index, 1);
  // The search includes the starting index: beginning at 2 finds the entry at 2, in section 34665.
  // A caller that wants the next match therefore has to step the index past the last one itself.
  index = 2;
  EXPECT_EQ(findNextEXIFEntryWithTag(&index, 274, &section, r.r), 1);
  EXPECT_EQ(section, 34665);
  // Tag 271 exists only at index 0, so a search from 1 misses it and leaves the index at the entry
  // count, 3.
  index = 1;
  EXPECT_EQ(findNextEXIFEntryWithTag(&index, 271, &section, r.r), 0);
  EXPECT_EQ(index, 3);
  index = 7;
  EXPECT_EQ(findNextEXIFEntryWithTag(&index, 271, &section, r.r), 0);
}

TEST(EXIFRecord, SetEntryInsertsBySectionAndTagAndUpdatesAMatchInPlace) {
  ScopedEXIFRecord r;
  setEXIFEntry(r.r, 0, 274, 3, 1, 1);
  EXPECT_EQ(sectionsAndTags(r.r), (std::vector<std::pair<UInt16, UInt16>>{{0, 274}}));
  // The calls come out of order on purpose. Tag 271 has to land in front of 274, section 1 in
  // front of the already present 34665, and 282 between 274 and section 1, so inserts at the
  // front, in the middle and at the end are all covered.
  setEXIFEntry(r.r, 0, 271, 2, 0, 0);
  setEXIFEntry(r.r, 34665, 33434, 5, 0, 1);
  setEXIFEntry(r.r, 1, 259, 3, 6, 1);
  setEXIFEntry(r.r, 0, 282, 5, 0, 1);
  EXPECT_EQ(sectionsAndTags(r.r),
            (std::vector<std::pair<UInt16, UInt16>>{{0, 271}, {0, 274}, {0, 282}, {1, 259}, {34665, 33434}}));

  // Gives the entry an 8-byte block holding 72/1. The next call finds the same section and tag, so
  // it changes the inline value to 99 without adding a sixth entry.
  setEXIFEntryRational(r.r, 0, 282, 72, 1);
  setEXIFEntry(r.r, 0, 282, 5, 99, 1);  // the data block stays
  UInt64 value = 0;
  ASSERT_EQ(getEXIFEntryValue(r.r, 0, 282, &value), 1);
  EXPECT_EQ(value, 99u);
  EXPECT_EQ(dataOf(r.r, 0, 282), (std::vector<UInt8>{0, 0, 0, 72, 0, 0, 0, 1}));
  EXPECT_EQ(r->entryCount, 5);
}

TEST(EXIFRecord, SetEntryBytesKeepsShortValuesInlineAndCountsTheTerminator) {
  struct Case {
    const char* name;
    std::string bytes;
    UInt64 count, dataLength, value;
    // Five bytes exceed the 4-byte inline limit, so "Canon" gets a block with a NUL added, 6 in
    // all; when the NUL is already there, no second one is added. Inline values put the first byte
    // lowest: 'a' 0x61, 'b' 0x62, 'c' 0x63, NUL give 0x00636261. The explicit string lengths keep
    // the NULs inside the test data.
    std::string data;
  } cases[] = {
      {"five letters", std::string("Canon"), 6, 6, 0, std::string("Canon\0", 6)},
      {"five letters and NUL", std::string("Canon\0", 6), 6, 6, 0, std::string("Canon\0", 6)},
      {"three letters and NUL", std::string("abc\0", 4), 4, 0, 0x00636261, ""},
      {"two bytes", std::string("\x01\x02", 2), 2, 0, 0x0201, ""},
  };
  for (const Case& c : cases) {
    ScopedEXIFRecord r;
    // Sixteen bytes force a data block first, so the short cases also prove that going back to an
    // inline value drops the old block.
    setEXIFEntryBytes(r.r, 0, 271, 2, "longer old text", 16);  // inserts, then replaced
    setEXIFEntryBytes(r.r, 0, 271, 7, c.bytes.data(), c.bytes.size());
    ASSERT_EQ(r->entryCount, 1) << c.name;
    const EXIFRec& e = r->entries[0];
    EXPECT_EQ(e.type, 7) << c.name;
    EXPECT_EQ(e.count, c.count) << c.name;
    EXPECT_EQ(e.dataLength, c.dataLength) << c.name;
    if (c.dataLength) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(e.data), e.dataLength), c.data) << c.name;
    } else {
      EXPECT_EQ(e.value, c.value) << c.name;
      EXPECT_EQ(e.data, nullptr) << c.name;
    }
  }
}

TEST(EXIFRecord, RationalsComeFromTheDataOrTheInlineValue) {
  ScopedEXIFRecord r;
  // A SHORT has no data block, so the rational reader falls back to the inline number over 1.
  appendEXIFShort(r.r, 0, 282, 72);
  SInt64 n = 0, d = 0;
  ASSERT_EQ(getEXIFEntryRational(r.r, 0, 282, &n, &d), 1);
  EXPECT_EQ(n, 72);
  EXPECT_EQ(d, 1);

  appendEXIFSignedRational(r.r, 34665, 37380, -1, 3);
  ASSERT_EQ(getEXIFEntryRational(r.r, 34665, 37380, &n, &d), 1);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(dataOf(r.r, 34665, 37380), (std::vector<UInt8>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 3}));

  // The type argument, 10, has to match the stored signed rational for the entry to be found. The
  // bytes are then overwritten in place, turning -1/3 into 2/3.
  setEXIFEntryRationalData(r.r, 34665, 37380, 10, 2, 3);
  ASSERT_EQ(getEXIFEntryRational(r.r, 34665, 37380, &n, &d), 1);
  EXPECT_EQ(n, 2);

  SInt64 v[6];
  // The third denominator is 0, so the reader answers 0/1 for the seconds instead of 2376/0, which
  // keeps a later division by it defined.
  setEXIFRationalTriple(r.r, 34853, 2, 48, 1, 51, 1, 2376, 0);
  ASSERT_EQ(getEXIFRationalTriple(r.r, 34853, 2, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 1);
  EXPECT_EQ((std::vector<SInt64>(v, v + 6)), (std::vector<SInt64>{48, 1, 51, 1, 0, 1}));
  // The triple had no match and was appended, so it is the last entry.
  EXPECT_EQ(r->entries[r->entryCount - 1].count, 3u);
}

// A triple read from an entry holding a single rational must not read 16 bytes past its
// block: the numbers it does not hold are 0.
TEST(EXIFRecord, RationalTripleReadsOnlyTheDataTheEntryHolds) {
  ScopedEXIFRecord r;
  setEXIFEntryRational(r.r, 34853, 2, 48, 1);
  // The nines show that every output is written. The 8-byte block supplies only 48/1; the minutes
  // become 0/0, and the seconds 0/1 because their missing denominator counts as zero.
  SInt64 v[6] = {9, 9, 9, 9, 9, 9};
  ASSERT_EQ(getEXIFRationalTriple(r.r, 34853, 2, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 1);
  EXPECT_EQ((std::vector<SInt64>(v, v + 6)), (std::vector<SInt64>{48, 1, 0, 0, 0, 1}));
  double lat = 0, lon = 0;
  EXPECT_EQ(getEXIFGPSPosition(r.r, &lat, &lon), 0);
}

// The text goes into the caller's buffer, which may be far smaller than the entry.
TEST(EXIFRecord, EntryBytesAreCutToTheCallersBuffer) {
  ScopedEXIFRecord r;
  const std::string longText(300, 'a');
  appendEXIFString(r.r, 0, 270, longText.c_str());
  char buffer[320];
  // The fill makes a stray write visible. With a size of 256, the text takes indexes 0 to 254 and
  // the NUL index 255, so index 256 must still hold 'X'.
  std::memset(buffer, 'X', sizeof buffer);
  ASSERT_EQ(getEXIFEntryBytes(r.r, 0, 270, buffer, 256), 1);
  EXPECT_EQ(std::string(buffer), std::string(255, 'a'));
  EXPECT_EQ(buffer[256], 'X');

  appendEXIFEntry(r.r, 0, 305, 2, 0x41, 2);  // inline value: no data block, empty text
  ASSERT_EQ(getEXIFEntryBytes(r.r, 0, 305, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "");
}

// The table holds 512 entries; the operations that add one refuse a 513th rather than
// write into the text lines behind the table.
TEST(EXIFRecord, AFullTableRefusesFurtherEntries) {
  ScopedEXIFRecord r;
  // Tags 0 to 511 are all distinct and fill the table exactly. The new tags used below start at
  // 1000, so none of them can match an existing entry and each call has to try to add one.
  for (int i = 0; i < 512; ++i) appendEXIFEntry(r.r, 34665, UInt16(i), 3, 0, 1);
  // textCount directly follows the entry array in the struct, so a write to a 513th entry would
  // change this 3.
  r->textCount = 3;
  appendEXIFEntry(r.r, 0, 1000, 3, 0, 1);
  appendEXIFShort(r.r, 0, 1001, 1);
  appendEXIFString(r.r, 0, 1002, "text");
  appendEXIFSignedRational(r.r, 0, 1003, 1, 2);
  setEXIFEntry(r.r, 0, 1004, 3, 0, 1);
  setEXIFEntryBytes(r.r, 0, 1005, 2, "Canon", 5);
  setEXIFEntryRational(r.r, 0, 1006, 1, 2);
  setEXIFRationalTriple(r.r, 0, 1007, 1, 1, 1, 1, 1, 1);
  setEXIFEntryDataForTag(r.r, 1008, "hello", 5, 1);
  EXPECT_EQ(r->entryCount, 512);
  EXPECT_EQ(r->textCount, 3);
  EXPECT_EQ(r->entries[0].section, 34665);  // nothing was inserted in front
  // Tag 7 is already in the table, so no room is needed: five letters and the NUL give 6 bytes.
  setEXIFEntryBytes(r.r, 34665, 7, 2, "Canon", 5);  // an existing entry still takes a value
  EXPECT_EQ(dataOf(r.r, 34665, 7).size(), 6u);
}

TEST(EXIFRecord, RemovalKeepsTheOrderOfTheOthers) {
  ScopedEXIFRecord r;
  // The values 1, 2, 4, 3 tell the otherwise equal entries apart. One pass removes only the second
  // entry of section 0, the one with value 2, and leaves 1, 4, 3.
  appendEXIFEntry(r.r, 0, 274, 3, 1, 1);
  appendEXIFEntry(r.r, 0, 274, 3, 2, 1);
  appendEXIFEntry(r.r, 1, 274, 3, 4, 1);
  appendEXIFEntry(r.r, 0, 274, 3, 3, 1);
  EXPECT_TRUE(hasDuplicateOrientationEntries(r.r));
  removeDuplicateOrientationEntries(r.r);
  ASSERT_EQ(r->entryCount, 3);
  EXPECT_EQ(r->entries[0].value, 1u);
  EXPECT_EQ(r->entries[1].value, 4u);
  EXPECT_EQ(r->entries[2].value, 3u);
  EXPECT_TRUE(hasDuplicateOrientationEntries(r.r));  // a third one in section 0 stays
  // This variant reports whether it removed anything: the first call drops the remaining extra
  // entry, the second finds one per section and answers false.
  EXPECT_TRUE(removeDuplicateOrientationTags(r.r));
  EXPECT_FALSE(removeDuplicateOrientationTags(r.r));

  appendEXIFString(r.r, 34665, 36867, "2011:05:06 12:34:56");
  appendEXIFString(r.r, 34665, 36867, "2012:01:01 00:00:00");
  appendEXIFString(r.r, 34853, 1, "N");
  removeDuplicateEXIFEntries(r.r, "test");
  EXPECT_EQ(sectionsAndTags(r.r), (std::vector<std::pair<UInt16, UInt16>>{{0, 274}, {1, 274}, {34665, 36867}, {34853, 1}}));
  // Index 3 is the last digit of the year, '1' for 2011 and '2' for 2012, so the entry added first
  // was the one kept.
  EXPECT_EQ(dataOf(r.r, 34665, 36867)[3], '1');

  removeEXIFSection(0, r.r);
  // The tag comes before the section here, the reverse of the lookup and set calls. Both are
  // integers, so swapped arguments would compile and simply find nothing.
  removeEXIFEntry(1, 34853, r.r);
  EXPECT_EQ(sectionsAndTags(r.r), (std::vector<std::pair<UInt16, UInt16>>{{1, 274}, {34665, 36867}}));
  EXPECT_TRUE(removeEXIFTag(r.r, 36867));
  EXPECT_FALSE(removeEXIFTag(r.r, 36867));
  EXPECT_EQ(r->entryCount, 1);
}

TEST(EXIFRecord, CopyOwnsItsOwnDataBlocks) {
  EXIFStructRec* original = nullptr;
  createEXIFStructIfNeeded(&original);
  appendEXIFString(original, 0, 271, "Canon");
  appendEXIFString(original, 0, 272, "Model");
  // Leaves slot 1 just past the entry count. The copy must hold null there, since a leftover
  // pointer would refer to a block it does not own.
  removeEXIFEntryAt(1, original);
  EXIFStructRec* copy = nullptr;
  copyEXIFStruct(&copy, original);
  // Freeing the original first means that the bytes compared below can only come from the copy's
  // own block.
  freeEXIFStruct(&original);
  EXPECT_EQ(original, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(dataOf(copy, 0, 271), (std::vector<UInt8>{'C', 'a', 'n', 'o', 'n', 0}));
  EXPECT_EQ(copy->entries[1].data, nullptr);
  freeEXIFStruct(&copy);
}

TEST(EXIFRecord, ReduceRational) {
  struct Case {
    SInt64 n, d, wantN, wantD;
  } cases[] = {{100, 1000, 1, 10}, {3, 9, 3, 9}, {0, 10, 0, 10}, {250, 1000, 1, 4}, {-50, 100, -1, 2}};
  for (const Case& c : cases) {
    SInt64 n = c.n, d = c.d;
    reduceEXIFRational(&n, &d);
    EXPECT_EQ(n, c.wantN) << c.n << "/" << c.d;
    EXPECT_EQ(d, c.wantD) << c.n << "/" << c.d;
  }
}

TEST(EXIFRecord, GPSPositionNeedsBothCoordinatesAndTheirReferences) {
  ScopedEXIFRecord r;
  setEXIFRationalTriple(r.r, 34853, 2, 48, 1, 30, 1, 36, 1);
  setEXIFRationalTriple(r.r, 34853, 4, 2, 1, 21, 1, 0, 1);
  setEXIFEntryBytes(r.r, 34853, 1, 2, "N", 2);
  double lat = 0, lon = 0;
  EXPECT_EQ(getEXIFGPSPosition(r.r, &lat, &lon), 0);  // no longitude reference
  // A reference that is present but is neither east nor west counts as missing.
  setEXIFEntryBytes(r.r, 34853, 3, 2, "X", 2);
  EXPECT_EQ(getEXIFGPSPosition(r.r, &lat, &lon), 0);
  setEXIFEntryBytes(r.r, 34853, 3, 2, "W", 2);
  ASSERT_EQ(getEXIFGPSPosition(r.r, &lat, &lon), 1);
  // 48 + 30/60 + 36/3600 = 48.51 for north; 2 + 21/60 = 2.35 becomes negative because of the "W".
  EXPECT_DOUBLE_EQ(lat, 48.51);
  EXPECT_DOUBLE_EQ(lon, -2.35);
}

TEST(EXIFRecord, DataForTagAndDataAtReplaceLongValuesOnly) {
  ScopedEXIFRecord r;
  setEXIFEntryDataForTag(r.r, 36867, "2011:05:06 12:34:56", 20, 0);
  EXPECT_EQ(r->entryCount, 0);
  // The length 20 is the 19 characters and their NUL, and the count is exactly that: this call
  // adds no terminator of its own.
  setEXIFEntryDataForTag(r.r, 36867, "2011:05:06 12:34:56", 20, 1);
  ASSERT_EQ(r->entryCount, 1);
  EXPECT_EQ(r->entries[0].section, 0);
  EXPECT_EQ(r->entries[0].type, 2);
  EXPECT_EQ(r->entries[0].count, 20u);
  // Four bytes are below the minimum of 5, so the call leaves the old 20-byte block in place.
  setEXIFEntryDataForTag(r.r, 36867, "abcd", 4, 1);
  EXPECT_EQ(dataOf(r.r, 0, 36867).size(), 20u);
  setEXIFEntryDataAt(0, "hello", 5, 1, r.r);
  EXPECT_EQ(dataOf(r.r, 0, 36867), (std::vector<UInt8>{'h', 'e', 'l', 'l', 'o', 0}));
  EXPECT_EQ(r->entries[0].count, 6u);
  // Turning the entry into a single inline number has to release the block and bring the count
  // down from 6 to 1.
  setEXIFEntryInlineValue(r.r, 0, 36867, 4, 9);
  EXPECT_EQ(r->entries[0].data, nullptr);
  EXPECT_EQ(r->entries[0].count, 1u);
}

TEST(EXIFServices, InstallFillsTheHooksAndKeepsOthers) {
  // The hooks are shared by the whole process, so a copy is kept and put back at the end;
  // otherwise later tests would run with the ones installed here.
  MetadataServices before = metadataServices();
  MetadataServices withOther;
  withOther.convertCommentToUTF8 = [](T_BildRecS*) {};
  installMetadataServices(withOther);
  installEXIFServices();
  EXPECT_TRUE(metadataServices().convertCommentToUTF8);
  EXPECT_TRUE(metadataServices().removeEXIFTag);
  EXPECT_TRUE(metadataServices().resetEXIFOrientation);
  EXPECT_TRUE(metadataServices().removeDuplicateOrientationTags);
  EXPECT_EQ(imageRecordMetadataReleasers().freeEXIFStruct, &freeEXIFStruct);

  // Value-initialisation makes the EXIF pointer null, which the create call needs in order to
  // allocate.
  T_BildRecS record{};
  createEXIFStructIfNeeded(&record.EXIFDataPtr);
  appendEXIFShort(record.EXIFDataPtr, 0, 274, 6);
  appendEXIFShort(record.EXIFDataPtr, 1, 274, 8);
  appendEXIFShort(record.EXIFDataPtr, 34665, 274, 3);
  // The reset reaches tag 274 in sections 0 and 1, turning 6 and 8 into 1; the same tag in section
  // 34665 keeps its 3.
  metadataServices().resetEXIFOrientation(&record);
  EXPECT_EQ(record.EXIFDataPtr->entries[0].value, 1u);
  EXPECT_EQ(record.EXIFDataPtr->entries[1].value, 1u);
  EXPECT_EQ(record.EXIFDataPtr->entries[2].value, 3u);
  imageRecordMetadataReleasers().freeEXIFStruct(&record.EXIFDataPtr);
  EXPECT_EQ(record.EXIFDataPtr, nullptr);
  installMetadataServices(before);
}

}  // namespace
}  // namespace od
