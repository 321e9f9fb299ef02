/*
 * Checks the IIM reader against blocks built byte by byte: ds makes one dataset, cat joins
 * several, and the fixture's parse hands the block to parseIPTCDatasetsIntoRecord with the three
 * mode flags. The tests then look at the fields and lists of the record that came out. The later
 * tests go through the outer entries: a whole file, a resource fork and the installed TIFF hooks.
 * Preferences and defaults are shared state, so the fixture starts the core before each test and
 * removes the ANPA key afterwards.
 */
#include "Backend/Formats/Metadata/IPTCReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/Metadata/XMPServices.h"
#include "Backend/Formats/TIFF/TIFFTagsMetadataHooks.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "tests/CoreContextSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::bytesOf;
using IPTCHolder = test::LazyIPTCRecord;
using test::entries;
using test::setText;
using Bytes = std::vector<UInt8>;

// One dataset with a plain 16-bit length.
Bytes ds(UInt8 record, UInt8 number, const std::string& value) {
  // The length is big-endian: 300 bytes become 01 2C. value must stay below 32,768 bytes, since
  // bit 15 of the length would announce an extended dataset.
  Bytes b = {0x1C, record, number, UInt8(value.size() >> 8), UInt8(value.size())};
  b.insert(b.end(), value.begin(), value.end());
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Switches the datasets after it to UTF-8, so it has to stand before them in a block.
const Bytes kUTF8Marker = ds(1, 90, "\x1B%G");

class IPTCReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The core has to run first: the preference setters write through params, and the XMP packet
    // test needs the toolkit initialized.
    params = test::startCoreAsInstalled();
    ASSERT_TRUE(xmpInitialize());
  }
  void TearDown() override {
    ODUserDefaultsStore* d = ODBContextManager::sharedInstance()->stdUserDefaults();
    // Left set, the key would make a later test read resource forks that it does not expect to be
    // read.
    d->removeObjectForKey("ODCheckAnpaResource");
  }
  void parse(const Bytes& block, IPTCHolder* rec, SInt32 fill = 0, SInt32 overwrite = 0, SInt32 kind = 0) {
    // rec->r may still be null here, as the reader creates the record. With the default flags of 0
    // a field that already holds a value is kept.
    parseIPTCDatasetsIntoRecord(nullptr, block.data(), SInt64(block.size()), &rec->r, nullptr, fill, overwrite,
                                kind);
  }
  T_ParameterRec* params = nullptr;
};

TEST_F(IPTCReaderTest, DatasetsFillTheirFields) {
  IPTCHolder rec;
  // "sun" comes twice and must be listed once, with "sea" after it in reading order. 3:5 stands
  // before 2:5 and 2:116 to show that a dataset of another record does not end the reading.
  parse(cat({ds(2, 120, "Hello"), ds(2, 10, "5"), ds(2, 25, "sun"), ds(2, 25, "sun"), ds(2, 25, "sea"),
             ds(2, 20, "sub"), ds(2, 118, "Ann"), ds(2, 200, "other"), ds(2, 0, "\x00\x02"), ds(3, 5, "skip"),
             ds(2, 5, "name"), ds(2, 116, "(c)")}),
        &rec);
  ASSERT_NE(rec.r, nullptr);
  EXPECT_EQ(bytesOf(rec->caption), "Hello");
  EXPECT_EQ(rec->urgency, 5);
  EXPECT_EQ(entries(rec->keywords, rec->keywordCount), (std::vector<std::string>{"sun", "sea"}));
  EXPECT_EQ(entries(rec->subCategories, rec->subCategoryCount), (std::vector<std::string>{"sub"}));
  EXPECT_EQ(entries(rec->people, rec->peopleCount), (std::vector<std::string>{"Ann"}));
  EXPECT_EQ(bytesOf(rec->otherDatasets[200]), "other");
  EXPECT_EQ(bytesOf(rec->otherDatasets[0]), "<null>");
  EXPECT_EQ(bytesOf(rec->objectName), "name");
  EXPECT_EQ(bytesOf(rec->copyright), "(c)");
}

TEST_F(IPTCReaderTest, BlockEdges) {
  struct Case {
    const char* what;
    Bytes block;
    std::string caption;
    std::string headline;
  };
  // An extended dataset: length 80 04 and four length bytes (3), skipped as a whole.
  const Bytes extended = {0x1C, 2, 120, 0x80, 0x04, 0, 0, 0, 3, 'a', 'b', 'c'};
  // Extended lengths of more than four bytes describe nothing a block can hold.
  const Bytes hugeExtended = {0x1C, 2, 120, 0xFF, 0xFF, 1, 1, 1, 1, 1};
  // The extended dataset is read, not stepped over: 80 04 announces four length bytes, 00 00 00 03
  // make a length of 3, so "abc" becomes the caption. The headline behind it shows that reading
  // goes on at the right byte.
  const Case cases[] = {
      {"a word", ds(2, 120, "Sunny"), "Sunny", "<null>"},
      {"blanks only", ds(2, 120, "   "), "<null>", "<null>"},
      {"extended dataset", cat({extended, ds(2, 105, "Head")}), "abc", "Head"},
      {"extended length claims 32,767 bytes", cat({hugeExtended, ds(2, 105, "Head")}), "<null>", "<null>"},
      {"wrong marker ends", cat({ds(2, 120, "One"), Bytes{0x1D}, ds(2, 105, "Two")}), "One", "<null>"},
      {"value past the end", Bytes{0x1C, 2, 120, 0x00, 0x09, 'a', 'b'}, "<null>", "<null>"},
      {"five bytes", Bytes{0x1C, 2, 120, 0, 0}, "<null>", "<null>"},
      // The last dataset is empty and ends exactly at the block's end: not read.
      {"empty last dataset", cat({ds(2, 120, "Cap"), Bytes{0x1C, 2, 105, 0, 0}}), "Cap", "<null>"},
  };
  for (const Case& c : cases) {
    IPTCHolder rec;
    parse(c.block, &rec);
    // Even a block without one usable dataset must leave a created record, otherwise the
    // comparisons below would go through a null pointer.
    ASSERT_NE(rec.r, nullptr) << c.what;
    EXPECT_EQ(bytesOf(rec->caption), c.caption) << c.what;
    EXPECT_EQ(bytesOf(rec->headline), c.headline) << c.what;
  }
}

TEST_F(IPTCReaderTest, UrgencyOnlyFromADigit) {
  // Only the first byte counts, so "7x" gives 7. "/" and ":" are the neighbours of "0" and "9" in
  // ASCII, and FF catches a comparison that goes wrong with signed characters. The -1 is what a
  // new record starts with.
  for (const auto& [value, expected] : std::vector<std::pair<std::string, SInt32>>{
           {"0", 0}, {"9", 9}, {"7x", 7}, {"A", -1}, {"/", -1}, {":", -1}, {"\xFF", -1}}) {
    IPTCHolder rec;
    parse(ds(2, 10, value), &rec);
    EXPECT_EQ(rec->urgency, expected) << value;
  }
}

TEST_F(IPTCReaderTest, ModesDecideOverExistingValues) {
  struct Case {
    const char* what;
    std::string existing;
    SInt32 fill, overwrite, kind;
    std::string expected;
  };
  // The three numbers are fill, overwrite and kind. Blanks count as empty only with fill set and a
  // kind other than 2; the last case shows that they stay without fill.
  const Case cases[] = {
      {"keep", "Old", 0, 0, 0, "Old"},
      {"overwrite flag", "Old", 0, 1, 0, "New"},
      {"kind 1 overwrites", "Old", 0, 0, 1, "New"},
      {"fill does not replace a value", "Old", 1, 0, 0, "Old"},
      {"fill replaces blanks", "  ", 1, 0, 0, "New"},
      {"kind 2 keeps blanks", "  ", 1, 0, 2, "  "},
      {"keep leaves blanks", "  ", 0, 0, 0, "  "},
  };
  for (const Case& c : cases) {
    IPTCHolder rec;
    // The record must exist before setText writes a field through it; the reader then works on
    // this one instead of creating its own.
    createIPTCRecordIfNeeded(&rec.r);
    setText(&rec->caption, c.existing);
    parse(ds(2, 120, "New"), &rec, c.fill, c.overwrite, c.kind);
    EXPECT_EQ(bytesOf(rec->caption), c.expected) << c.what;
  }
  // The two reduced forms; a blank value never replaces anything.
  IPTCHolder rec;
  createIPTCRecordIfNeeded(&rec.r);
  setText(&rec->caption, "Old");
  const Bytes block = ds(2, 120, "New");
  parseIPTCData(nullptr, block.data(), SInt64(block.size()), &rec.r);
  EXPECT_EQ(bytesOf(rec->caption), "Old");
  parseIPTCDataOverwriting(nullptr, block.data(), SInt64(block.size()), &rec.r);
  EXPECT_EQ(bytesOf(rec->caption), "New");
  const Bytes blanks = ds(2, 120, "   ");
  // A value of blanks is dropped even in overwriting mode, so "New" survives.
  parseIPTCDataOverwriting(nullptr, blanks.data(), SInt64(blanks.size()), &rec.r);
  EXPECT_EQ(bytesOf(rec->caption), "New");
}

TEST_F(IPTCReaderTest, ValuesAreStoredAsUTF8ConvertedOnce) {
  setParamIPTCImportConversionKind(params, 1);
  IPTCHolder plain, marked;
  // E9 is é in Latin-1 and becomes C3 A9. A second conversion would turn these two bytes into C3
  // 83 C2 A9, which the keyword check below would catch.
  parse(cat({ds(2, 120, "caf\xE9"), ds(2, 25, "\xE9t\xE9")}), &plain);
  EXPECT_EQ(bytesOf(plain->caption), "caf\xC3\xA9");
  // A list entry is converted once, not a second time on its way into the list.
  EXPECT_EQ(entries(plain->keywords, plain->keywordCount), (std::vector<std::string>{"\xC3\xA9t\xC3\xA9"}));
  // The marker outranks the preference, which is still 1: the value is stored as read, although a
  // lone E9 is not valid UTF-8.
  parse(cat({kUTF8Marker, ds(2, 120, "caf\xE9")}), &marked);
  EXPECT_EQ(bytesOf(marked->caption), "caf\xE9");

  // Without the preference and without a character-set record the set is detected:
  // valid UTF-8 stays, anything else is Latin-1 (never the raw bytes, never Mac Roman).
  setParamIPTCImportConversionKind(params, 0);
  IPTCHolder detected;
  // The set is detected for each value on its own: the caption and the first keyword are Latin-1,
  // the second keyword and the headline are UTF-8, all in one block.
  parse(cat({ds(2, 120, "caf\xE9"), ds(2, 25, "M\xFCller"), ds(2, 25, "M\xC3\xBCller"), ds(2, 105, "na\xC3\xAFve")}),
        &detected);
  EXPECT_EQ(bytesOf(detected->caption), "caf\xC3\xA9");
  EXPECT_EQ(bytesOf(detected->headline), "na\xC3\xAFve");
  // Both spellings of the keyword end as the same UTF-8 bytes, so the second is a duplicate. This
  // holds only if values are compared after conversion.
  EXPECT_EQ(entries(detected->keywords, detected->keywordCount), (std::vector<std::string>{"M\xC3\xBCller"}));
}

TEST_F(IPTCReaderTest, ListEntriesAreCutAndCapped) {
  // A UTF-8 keyword longer than 255 bytes is cut where a character ends.
  std::string longWord(254, 'a');
  // Two characters of two bytes make 258 bytes in all. Byte 255 is the first half of the first é,
  // so the cut has to fall back to 254.
  longWord += "\xC3\xA9\xC3\xA9";
  Bytes block = cat({kUTF8Marker, ds(2, 25, longWord)});
  // Each entry differs, as equal ones would be listed once and the count would say nothing about
  // capacity.
  for (int i = 0; i < 1005; ++i) {
    const Bytes d = ds(2, 20, "c" + std::to_string(i));
    block.insert(block.end(), d.begin(), d.end());
  }
  IPTCHolder rec;
  parse(block, &rec);
  ASSERT_EQ(rec->keywordCount, 1);
  EXPECT_EQ(bytesOf(rec->keywords[0]), std::string(254, 'a'));
  // Past a thousand entries every one is kept (the list's cap is beyond what a block holds).
  EXPECT_EQ(rec->subCategoryCount, 1005);
  EXPECT_EQ(bytesOf(rec->subCategories[1004]), "c1004");
}

TEST_F(IPTCReaderTest, WholeFilesAndANPAResources) {
  test::ScratchFolder folder;
  // A file of IIM datasets fills only what is empty.
  const Bytes iim = cat({ds(2, 120, "From file"), ds(2, 105, "Head")});
  // The file is written before FSRefFromPOSIXPath is called, as a reference is made to an existing
  // item.
  ASSERT_TRUE(test::writeFileBytes(folder.file("only.iptc"), iim));
  FSRef ref;
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("only.iptc"), &ref), noErr);
  IPTCHolder rec;
  createIPTCRecordIfNeeded(&rec.r);
  // The caption is taken and the headline is free, so one load shows both sides of the fill mode.
  setText(&rec->caption, "Mine");
  loadIPTCRecordFromFile(nullptr, &rec.r, &ref);
  EXPECT_EQ(bytesOf(rec->caption), "Mine");
  EXPECT_EQ(bytesOf(rec->headline), "Head");

  // An XMP packet file.
  const std::string packet =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' photoshop:City='Bern'/></rdf:RDF></x:xmpmeta>"
      "<?xpacket end='w'?>";
  ASSERT_TRUE(test::writeFileBytes(folder.file("packet.xmp"), Bytes(packet.begin(), packet.end())));
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("packet.xmp"), &ref), noErr);
  // The same record is used again: the leading "<?" sends this file to the XMP side, which fills
  // the city.
  loadIPTCRecordFromFile(nullptr, &rec.r, &ref);
  EXPECT_EQ(bytesOf(rec->city), "Bern");

  // The first 'ANPA' resource, whatever its ID, only with "ODCheckAnpaResource".
  ASSERT_TRUE(test::writeFileBytes(folder.file("pic.pict"), Bytes{1, 2, 3}));
  // The ID 300 is arbitrary, since the first resource of the type is wanted.
  const Bytes fork = buildResourceFork({{FOUR_CHAR_CODE("ANPA"), 300, "", ds(2, 90, "Zug")}});
  ASSERT_FALSE(fork.empty());
  // The "._" name beside pic.pict is where AppleDouble keeps the resource fork of a file.
  ASSERT_TRUE(test::writeFileBytes(folder.file("._pic.pict"), [&] {
    // AppleDouble: header, one entry (ID 2, the resource fork) and the fork bytes.
    Bytes d = {0x00, 0x05, 0x16, 0x07, 0x00, 0x02, 0x00, 0x00};
    // Filler up to byte 24, where the two-byte entry count belongs.
    d.resize(24, 0);
    d.insert(d.end(), {0x00, 0x01});
    // The fork starts after the 24-byte header, the two-byte count and one entry of 12 bytes, at
    // 38.
    const UInt32 offset = 24 + 2 + 12;
    for (UInt32 v : {UInt32(2), offset, UInt32(fork.size())})
      d.insert(d.end(), {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)});
    d.insert(d.end(), fork.begin(), fork.end());
    return d;
  }()));
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("pic.pict"), &ref), noErr);
  IPTCHolder fromResource;
  readIPTCFromANPAResource(nullptr, &fromResource.r, &ref);
  // Without the key not even an empty record is created.
  EXPECT_EQ(fromResource.r, nullptr);
  ODBContextManager::sharedInstance()->stdUserDefaults()->setBool(true, "ODCheckAnpaResource");
  readIPTCFromANPAResource(nullptr, &fromResource.r, &ref);
  ASSERT_NE(fromResource.r, nullptr);
  EXPECT_EQ(bytesOf(fromResource->city), "Zug");
}

TEST_F(IPTCReaderTest, InstalledBehindTheTIFFAndPhotoshopHooks) {
  installIPTCXMPServices();
  const TIFFMetadataHooks& hooks = tiffMetadataHooks();
  // The hooks are function pointers that the install call above fills, so they are tested before
  // they are called.
  ASSERT_TRUE(hooks.parseIPTCData && hooks.parseIPTCDatasetsIntoRecord);
  IPTCHolder rec;
  const Bytes first = ds(2, 120, "Hooked");
  hooks.parseIPTCData(nullptr, first.data(), SInt64(first.size()), &rec.r);
  ASSERT_NE(rec.r, nullptr);
  EXPECT_EQ(bytesOf(rec->caption), "Hooked");
  // The readers' flags 1 and 0: fill what is empty or blank, keep the rest.
  setText(&rec->headline, " ");
  const Bytes second = cat({ds(2, 120, "Other"), ds(2, 105, "Head")});
  // " " counts as empty in fill mode and gives way to "Head", while the caption from the first
  // call stays.
  hooks.parseIPTCDatasetsIntoRecord(nullptr, second.data(), SInt64(second.size()), &rec.r, 0, "a.tif", 1, 0, 0);
  EXPECT_EQ(bytesOf(rec->caption), "Hooked");
  EXPECT_EQ(bytesOf(rec->headline), "Head");
}

}  // namespace
}  // namespace od
