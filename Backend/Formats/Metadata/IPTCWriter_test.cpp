/*
 * Checks the IIM blocks made from IPTC records against bytes spelled out here, by parsing them
 * back with the reader, and through outside tools that read them from a JPEG. A test fills a
 * scoped record, builds its block and compares it with a sum of datasets in the order the writer
 * has to keep. The export kind lives in the shared defaults, so the fixture sets it to 0 before a
 * test and removes it afterwards. The file tests work in scratch folders and read the resources or
 * the saved record back.
 */
#include "Backend/Formats/Metadata/IPTCWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "tests/CoreContextSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using WrittenIPTC = test::ScopedIPTCRecord;
using test::bytesOf;
using test::entries;
using test::setText;
using Bytes = std::vector<UInt8>;

// The list and its count go by address because appending changes both; the length is passed on its
// own, so the text needs no terminator.
void addEntry(IPTCValue** list, SInt32* count, const std::string& text) {
  appendIPTCListEntry(list, count, text.data(), text.size());
}

// Lets an expected block be written as a sum in file order. The left side is taken by value, so
// the operands stay unchanged and can be used again.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A record-2 dataset in the short form: "Bern" as number 90 gives 1C 02 5A 00 04 and the four
// letters. Values must stay within kIIMMaxShortValueBytes, since a set top bit in the length marks
// the extended form.
Bytes writerDataSet(UInt8 number, const std::string& value) {
  Bytes b = {0x1C, 2, number, UInt8(value.size() >> 8), UInt8(value.size())};
  b.insert(b.end(), value.begin(), value.end());
  return b;
}

// Dataset 1:90 (0x5A) with its three-byte value ESC % G, which announces UTF-8. Blocks of kinds 1
// and 2 are expected to start without it.
const Bytes kCharset = {0x1C, 0x01, 0x5A, 0x00, 0x03, 0x1B, 0x25, 0x47};
const Bytes kVersion = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02};

// Tests may change the kind as they go. Building with a null context must read the same shared
// defaults that setKind writes, or the expectations for kinds 1 and 2 could not hold.
class IPTCWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    ASSERT_TRUE(xmpInitialize());
    setKind(0);
  }
  // Removing the key, where setting it to 0 would leave a stored value, keeps the choice from
  // reaching other tests in the same process.
  void TearDown() override { defaults()->removeObjectForKey("ODIPTCExportConversionKind"); }
  static ODUserDefaultsStore* defaults() { return ODBContextManager::sharedInstance()->stdUserDefaults(); }
  static void setKind(SInt64 kind) { defaults()->setInteger(kind, "ODIPTCExportConversionKind"); }
  // The block as bytes; "null" blocks give an empty vector.
  static Bytes build(const T_IPTCRecS* rec) {
    void* block = buildIPTCDataFromRecord(nullptr, rec);
    // The bytes are copied out before the block is freed. A null block and an empty one look alike
    // in the result, so a test that means null calls the builder directly.
    const std::string b = block ? bytesOf(static_cast<const char*>(block)) : std::string();
    freeSizedBlock(&block);
    return Bytes(b.begin(), b.end());
  }
};

TEST_F(IPTCWriterTest, BlocksByteForByte) {
  WrittenIPTC caption;
  setText(&caption->caption, "Sunny");
  EXPECT_EQ(build(caption.r), kCharset + kVersion + writerDataSet(120, "Sunny"));

  WrittenIPTC accented;
  setText(&accented->caption, "caf\xC3\xA9");
  setText(&accented->headline, "\xE4\xB8\xAD");  // no Mac Roman or Latin-1 byte: empty dataset
  setText(&accented->credit, "\xE9t\xE9");       // not UTF-8: written as stored
  setKind(1);
  // The same é is 8E in Mac OS Roman and E9 in Latin-1. The datasets follow the writer's order
  // (120, 105, 110), not their numbers.
  EXPECT_EQ(build(accented.r), kVersion + writerDataSet(120, "caf\x8E") + writerDataSet(105, "") + writerDataSet(110, "\xE9t\xE9"));
  setKind(2);
  EXPECT_EQ(build(accented.r), kVersion + writerDataSet(120, "caf\xE9") + writerDataSet(105, "") + writerDataSet(110, "\xE9t\xE9"));
  setKind(0);

  WrittenIPTC urgent;
  setText(&urgent->city, "Bern");
  EXPECT_EQ(build(urgent.r), kCharset + kVersion + writerDataSet(90, "Bern"));
  // Zero is an urgency of its own and is written as the digit "0" (0x30). The build before shows
  // that a new record, whose urgency was never set, writes no 2:10 at all.
  urgent->urgency = 0;
  // The outer parentheses keep the commas inside the braces from being taken as separators of the
  // macro's arguments.
  EXPECT_EQ(build(urgent.r), (kCharset + kVersion + writerDataSet(90, "Bern") + Bytes{0x1C, 0x02, 0x0A, 0x00, 0x01, 0x30}));

  // A time created is written with its date created only: no time of no day.
  WrittenIPTC timed;
  setText(&timed->city, "Bern");
  setText(&timed->dateCreated, "20250601");
  // The index is the dataset number, so this is 2:60. It comes after the city in the block
  // although its number is lower.
  setText(&timed->otherDatasets[60], "101112+0200");
  EXPECT_EQ(build(timed.r), kCharset + kVersion + writerDataSet(55, "20250601") + writerDataSet(90, "Bern") +
                                writerDataSet(60, "101112+0200"));
  // The time is still in the record here; emptying the date alone must drop both datasets.
  setText(&timed->dateCreated, "");
  EXPECT_EQ(build(timed.r), kCharset + kVersion + writerDataSet(90, "Bern"));

  // Every text read is written back: up to 32,767 bytes in the short form, beyond that
  // in the extended form (80 04 and a four-byte length), which the reader reads whole.
  WrittenIPTC lengths;
  setText(&lengths->caption, std::string(40000, 'c'));
  // Exactly the limit: the length bytes are 7F FF, the largest short form. One byte more would
  // need the extended form.
  setText(&lengths->headline, std::string(kIIMMaxShortValueBytes, 'h'));
  const std::string longCaption(40000, 'c');
  // 40,000 is 0x9C40, whose top bit is set, so writerDataSet cannot express it and the header is
  // spelled out.
  const Bytes extended = Bytes{0x1C, 2, 120, 0x80, 0x04, 0x00, 0x00, 0x9C, 0x40} + Bytes(longCaption.begin(), longCaption.end());
  const Bytes longBlock = build(lengths.r);
  EXPECT_EQ(longBlock, kCharset + kVersion + extended + writerDataSet(105, std::string(kIIMMaxShortValueBytes, 'h')));
  WrittenIPTC longBack;
  // The wrapper's own record is given up first, so that what is checked afterwards can only come
  // from the parse.
  freeIPTCRecord(&longBack.r);
  parseIPTCData(nullptr, longBlock.data(), SInt64(longBlock.size()), &longBack.r);
  EXPECT_EQ(bytesOf(longBack->caption), longCaption);
  EXPECT_EQ(bytesOf(longBack->headline).size(), kIIMMaxShortValueBytes);
}

TEST_F(IPTCWriterTest, OrderListsAndTheCategoryTheyNeed) {
  WrittenIPTC rec;
  addEntry(&rec->subCategories, &rec->subCategoryCount, "s1");
  addEntry(&rec->subCategories, &rec->subCategoryCount, "s2");
  addEntry(&rec->keywords, &rec->keywordCount, "k");
  addEntry(&rec->people, &rec->peopleCount, "p");
  setText(&rec->copyright, "(c)");
  setText(&rec->otherDatasets[200], "x");
  rec->urgency = 3;
  EXPECT_EQ(build(rec.r), kCharset + kVersion + writerDataSet(15, "NON") + writerDataSet(20, "s1") + writerDataSet(20, "s2") + writerDataSet(10, "3") +
                              writerDataSet(25, "k") + writerDataSet(118, "p") + writerDataSet(116, "(c)") + writerDataSet(200, "x"));
  // Building has a side effect: the category supplied for the block stays in the record.
  EXPECT_EQ(bytesOf(rec->category), "NON");

  // Nothing the block is made for: no block.
  WrittenIPTC title;
  setText(&title->byLineTitle, "Editor");
  addEntry(&title->subCategories, &title->subCategoryCount, "s1");
  title->urgency = 1;
  EXPECT_EQ(buildIPTCDataFromRecord(nullptr, title.r), nullptr);
  EXPECT_EQ(buildIPTCDataFromRecord(nullptr, nullptr), nullptr);
}

TEST_F(IPTCWriterTest, LargeRecordsGrowTheBlockAndReadBack) {
  // 1,000 keywords of 1,000 bytes: ten times what a fixed 102,400-byte block holds.
  WrittenIPTC rec;
  // Four digits and 996 letters make 1,000 bytes. The digits run from 1000 to 1999, so an entry
  // shows its place in the list.
  for (int i = 0; i < 1000; ++i) addEntry(&rec->keywords, &rec->keywordCount, std::to_string(1000 + i) + std::string(996, 'k'));
  const Bytes block = build(rec.r);
  // A keyword takes 5 header bytes and 1,000 of text; with 8 bytes of character set and 7 of
  // version the block has 1,005,015 bytes.
  ASSERT_EQ(block.size(), kCharset.size() + kVersion.size() + 1000 * 1005);
  WrittenIPTC back;
  freeIPTCRecord(&back.r);
  parseIPTCData(nullptr, block.data(), SInt64(block.size()), &back.r);
  ASSERT_EQ(back->keywordCount, 1000);
  // Entry 999 was added last with the number 1999, so this fails if entries are lost or change
  // their order.
  EXPECT_EQ(bytesOf(back->keywords[999]).substr(0, 4), "1999");
}

// A block read and written again comes back byte for byte: the envelope record (its
// datasets before and after the character set), the application record's version and
// time created, and the later records, each where it was.
TEST_F(IPTCWriterTest, ReadBlockWritesBackWhole) {
  // Like writerDataSet, but for a record of any number.
  const auto set = [](UInt8 record, UInt8 number, const Bytes& value) {
    return Bytes{0x1C, record, number, UInt8(value.size() >> 8), UInt8(value.size())} + value;
  };
  const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
  const Bytes envelope = set(1, 0, {0x00, 0x04}) + set(1, 5, text("Desk")) + set(1, 20, {0x00, 0x01}) +
                         set(1, 40, text("00000042")) + set(1, 70, text("20250601")) + set(1, 80, text("101112+0200"));
  const Bytes afterCharset = set(1, 100, text("UNO-1")) + set(1, 120, {0x00, 0x02});
  // The version here is 4, where kVersion holds 2: a version that was read must win over the one
  // the writer puts into new blocks.
  const Bytes application = set(2, 0, {0x00, 0x04}) + writerDataSet(120, "Caption") + writerDataSet(55, "20250601") +
                            writerDataSet(60, "101112+0200");
  // Dataset 10 occurs in records 3 and 7 with different values, so the two must be kept apart by
  // record number.
  const Bytes later = set(3, 0, {0x00, 0x02}) + set(3, 10, {0x00, 0x07}) + set(7, 10, {0x00});
  const Bytes block = envelope + kCharset + afterCharset + application + later;
  WrittenIPTC rec;
  freeIPTCRecord(&rec.r);
  parseIPTCData(nullptr, block.data(), SInt64(block.size()), &rec.r);
  EXPECT_EQ(build(rec.r), block);
  // A copy of the record writes the same block.
  WrittenIPTC copy(false);
  copyIPTCRecord(&copy.r, rec.r);
  // Compared with the original bytes, so a copy that lost the envelope or the later records would
  // fail here.
  EXPECT_EQ(build(copy.r), block);
}

TEST_F(IPTCWriterTest, StringListResource) {
  WrittenIPTC rec;
  addEntry(&rec->keywords, &rec->keywordCount, "a");
  addEntry(&rec->keywords, &rec->keywordCount, "b");
  // 254 ASCII bytes and a two-byte character: cut before the character.
  addEntry(&rec->keywords, &rec->keywordCount, std::string(254, 'x') + "\xC3\xA9");
  // A count of 2 takes the first two of the three entries: 00 02, then 01 'a' and 01 'b'.
  Handle h = makeStringListResource(rec->keywords, 2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Bytes(*h, *h + GetHandleSize(h)), (Bytes{0x00, 0x02, 0x01, 0x61, 0x01, 0x62}));
  DisposeHandle(h);
  h = makeStringListResource(rec->keywords, 3);
  ASSERT_NE(h, nullptr);
  // Two count bytes and two entries of two bytes make 6; the third adds its length byte and 254
  // bytes, 261 in all. A cut at 255 would keep the first half of the é.
  ASSERT_EQ(GetHandleSize(h), 6 + 1 + 254);
  // Offset 6 is the third entry's length byte. The cast is needed because 254 is negative in a
  // signed char.
  EXPECT_EQ(UInt8((*h)[6]), 254);
  DisposeHandle(h);
}

TEST_F(IPTCWriterTest, ResourcesGoOnlyWhereTheFormatHasNoPlace) {
  test::ScratchFolder folder;
  WrittenIPTC rec;
  setText(&rec->caption, "Cap");
  addEntry(&rec->keywords, &rec->keywordCount, "a");
  addEntry(&rec->keywords, &rec->keywordCount, "b");
  const Bytes block = build(rec.r);
  struct Case {
    const char* name;
    bool getsResources;
  };
  // The extension must match as a whole: "jpeg" and "tiff" do get resources though "jpg" and "tif"
  // do not, and "PNG" shows that case does not matter.
  for (const Case& c : {Case{"photo.jpg", false}, Case{"photo.PNG", false}, Case{"photo.tif", false},
                        Case{"photo.jpeg", true}, Case{"photo.tiff", true}, Case{"photo.pict", true}}) {
    ASSERT_TRUE(test::writeFileBytes(folder.file(c.name), Bytes{1, 2, 3}));
    FSRef ref;
    ASSERT_EQ(FSRefFromPOSIXPath(folder.file(c.name), &ref), noErr);
    EXPECT_EQ(writeIPTCResourcesToFile(nullptr, rec.r, true, true, &ref), noErr) << c.name;
    // Holds for both kinds of file: resources go to the fork and never change the data.
    EXPECT_EQ(test::readFileBytes(folder.file(c.name)), (Bytes{1, 2, 3})) << c.name;
    ResourceForkMap* map = nullptr;
    const OSErr e = parseResourceForkMap(&ref, &map, false, false);
    if (!c.getsResources) {
      // A fork that cannot be read, no map and a map without resources all count as nothing
      // written.
      EXPECT_TRUE(e != noErr || !map || map->resourceCount == 0) << c.name;
      disposeResourceForkMap(&map);
      continue;
    }
    ASSERT_EQ(e, noErr) << c.name;
    const auto resource = [&](OSType type, SInt16 id) {
      Handle h = getResourceFromMap(map, type, id);
      // A missing resource gives an empty vector, so the comparison fails with the file's name and
      // no null handle is read. The handle found is the caller's to dispose of.
      Bytes out = h ? Bytes(*h, *h + GetHandleSize(h)) : Bytes{};
      if (h) DisposeHandle(h);
      return out;
    };
    EXPECT_EQ(resource(FOUR_CHAR_CODE("ANPA"), 10000), block) << c.name;
    EXPECT_EQ(resource(FOUR_CHAR_CODE("TEXT"), 128), (Bytes{'C', 'a', 'p'})) << c.name;
    EXPECT_EQ(resource(FOUR_CHAR_CODE("STR#"), 128), (Bytes{0x00, 0x02, 0x01, 0x61, 0x01, 0x62})) << c.name;
    disposeResourceForkMap(&map);
  }
  // Disabled: nothing is written.
  ASSERT_TRUE(test::writeFileBytes(folder.file("off.pict"), Bytes{1}));
  FSRef off;
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("off.pict"), &off), noErr);
  writeIPTCResourcesToFile(nullptr, rec.r, true, false, &off);
  // "._" before the name is the AppleDouble file that holds a resource fork beside its data file;
  // it must not even be created.
  EXPECT_FALSE(std::filesystem::exists(folder.file("._off.pict")));
}

TEST_F(IPTCWriterTest, SavedRecordFilesReadBack) {
  test::ScratchFolder folder;
  WrittenIPTC rec;
  setText(&rec->caption, "Saved");
  setText(&rec->city, "Chur");
  for (bool asIIM : {true, false}) {
    const std::string path = folder.file(asIIM ? "record.iptc" : "record.xmp");
    // Old contents are put in place first, so the save has to replace a file and not just create
    // one.
    ASSERT_TRUE(test::writeFileBytes(path, Bytes{'o', 'l', 'd'}));
    FSRef ref;
    ASSERT_EQ(FSRefFromPOSIXPath(path, &ref), noErr);
    ASSERT_EQ(saveIPTCRecordToFile(nullptr, &rec.r, asIIM, &ref), noErr);
    // Only the IIM form is compared byte for byte; the XMP packet is judged by what the loader
    // gets from it.
    if (asIIM) {
      EXPECT_EQ(test::readFileBytes(path), build(rec.r));
    }
    FileInfo info{};
    // The type is checked only where Finder information can be read and holds one, as not every
    // file system keeps it.
    if (getFSRefFinderInfo(&ref, &info) == noErr && info.fileType) {
      EXPECT_EQ(info.fileType, FOUR_CHAR_CODE("8BFI"));
    }
    WrittenIPTC back;
    freeIPTCRecord(&back.r);
    loadIPTCRecordFromFile(nullptr, &back.r, &ref);
    ASSERT_NE(back.r, nullptr);
    EXPECT_EQ(bytesOf(back->caption), "Saved") << asIIM;
    EXPECT_EQ(bytesOf(back->city), "Chur") << asIIM;
  }
  // An empty record replaces nothing.
  WrittenIPTC empty;
  FSRef ref;
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("record.iptc"), &ref), noErr);
  EXPECT_NE(saveIPTCRecordToFile(nullptr, &empty.r, true, &ref), noErr);
  // The file still holds the block saved in the loop's first pass, so a failed save must not have
  // emptied or removed it.
  EXPECT_EQ(test::readFileBytes(folder.file("record.iptc")), build(rec.r));
}

// A small JPEG carrying the block in a Photoshop APP13 segment, read by outside tools.
Bytes jpegWithIIM(const Bytes& jpeg, const Bytes& iim) {
  // A Photoshop image resource: the signature, ID 0x0404 for IPTC, an empty name padded to two
  // bytes, and the size as four big-endian bytes.
  Bytes resource = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, UInt8(iim.size() >> 24), UInt8(iim.size() >> 16),
                    UInt8(iim.size() >> 8), UInt8(iim.size())};
  resource = resource + iim;
  // Resources are padded to an even length, but the size field above keeps the unpadded count.
  if (resource.size() % 2) resource.push_back(0);
  // The length is given because the signature includes its closing zero byte, where a plain C
  // string would end.
  const std::string signature("Photoshop 3.0\0", 14);
  Bytes payload(signature.begin(), signature.end());
  payload = payload + resource;
  // The segment goes directly after the two-byte SOI marker. Its length counts its own two bytes,
  // so the payload can have at most 65,533.
  Bytes out = {jpeg[0], jpeg[1], 0xFF, 0xED, UInt8((payload.size() + 2) >> 8), UInt8(payload.size() + 2)};
  out = out + payload;
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST_F(IPTCWriterTest, OutsideToolsReadOurBlocks) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  OD_REQUIRE_INSTALLED(test::haveTool("exiv2"), "exiv2");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:gray '" + folder.file("plain.jpg") + "'"));
  const Bytes plain = test::readFileBytes(folder.file("plain.jpg"));
  // jpegWithIIM takes the first two bytes without checking, so the picture must be there before it
  // is called.
  ASSERT_GT(plain.size(), 2u);
  WrittenIPTC rec;
  setText(&rec->caption, "caf\xC3\xA9");
  addEntry(&rec->keywords, &rec->keywordCount, "one");
  addEntry(&rec->keywords, &rec->keywordCount, "two");
  rec->urgency = 4;
  for (SInt64 kind : {0, 2}) {
    setKind(kind);
    const std::string path = folder.file("k" + std::to_string(kind) + ".jpg");
    ASSERT_TRUE(test::writeFileBytes(path, jpegWithIIM(plain, build(rec.r))));
    const std::string json = test::captureCommand("exiftool -IPTC:all -j '" + path + "'");
    EXPECT_NE(json.find("\"Caption-Abstract\": \"caf\xC3\xA9\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"Keywords\": [\"one\",\"two\"]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"Urgency\": 4"), std::string::npos) << json;
    EXPECT_NE(json.find("\"ApplicationRecordVersion\": 2"), std::string::npos) << json;
    // The character set dataset belongs to kind 0 alone; the accented caption must still read
    // correctly without it under kind 2.
    EXPECT_EQ(json.find("CodedCharacterSet") != std::string::npos, kind == 0) << json;
    const std::string listing = test::captureCommand("exiv2 -pi '" + path + "'");
    // The listing shows the size in bytes and the bytes as stored: é takes two in UTF-8, so 5 in
    // all, and one in Latin-1, so 4.
    const std::string caption = kind == 0 ? "5  caf\xC3\xA9" : "4  caf\xE9";
    EXPECT_NE(listing.find("Iptc.Application2.Caption"), std::string::npos) << listing;
    EXPECT_NE(listing.find(caption), std::string::npos) << listing;
    EXPECT_NE(listing.find("Iptc.Application2.Keywords                   String      3  two"), std::string::npos)
        << listing;
  }

  // Texts longer than 8,192 bytes, in the short form and in the extended one.
  setKind(0);
  WrittenIPTC longTexts;
  setText(&longTexts->caption, std::string(40000, 'c'));
  setText(&longTexts->headline, std::string(9000, 'h'));
  const std::string path = folder.file("long.jpg");
  // The block has 49,029 bytes (15, then 40,009 and 9,005), so it still fits into one APP13
  // segment.
  ASSERT_TRUE(test::writeFileBytes(path, jpegWithIIM(plain, build(longTexts.r))));
  EXPECT_EQ(test::captureCommand("exiftool -b -IPTC:Caption-Abstract '" + path + "'"), std::string(40000, 'c'));
  EXPECT_EQ(test::captureCommand("exiftool -b -IPTC:Headline '" + path + "'"), std::string(9000, 'h'));
}

}  // namespace
}  // namespace od
