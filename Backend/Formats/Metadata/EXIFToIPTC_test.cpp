/*
 * Checks that descriptive EXIF texts reach the right IPTC fields under the right conditions. Small
 * in-memory EXIF records are filled through one helper for ASCII tags and one for Windows XP tags,
 * then run through copyEXIFTextToIPTCRecord, and the resulting fields are compared byte by byte.
 * The calls pass a null context, so the preferences come from the shared one, which the fixture
 * starts before each test.
 */
#include "Backend/Formats/Metadata/EXIFToIPTC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "tests/CoreContextSupport.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

using test::bytesOf;
using IPTCHolder = test::LazyIPTCRecord;
using test::entries;
using test::setText;

// Owns one EXIF record for the length of a scope, so each case or loop pass starts with no entries
// left from the one before.
struct EXIF {
  EXIFStructRec* e = nullptr;
  explicit EXIF(bool intel = true) {
    createEXIFStructIfNeeded(&e);
    e->isIntel = intel ? 1 : 0;
  }
  ~EXIF() { freeEXIFStruct(&e); }
  // An ASCII tag of IFD0: the text and, unless told otherwise, its NUL.
  void ascii(UInt16 tag, const std::string& text) {
    // The NUL counts towards the entry's count, which must be at least 5 for the text to be
    // copied: "Four" gives 5 and passes, "Two" gives 4 and is ignored.
    setEXIFEntryBytes(e, kEXIFSectionMain, tag, kEXIFTypeASCII, text.c_str(), text.size() + 1);
  }
  // An XP tag as Windows and ExifTool write it: UTF-16 little-endian with its terminator,
  // whatever the record's byte order.
  void xp(UInt16 tag, const std::u16string& text) {
    std::vector<UInt8> bytes;
    // The decoder drops the last unit without looking at it, so a text stored without the
    // terminator would lose its final letter.
    for (char16_t u : text + u'\0') bytes.insert(bytes.end(), {UInt8(u), UInt8(u >> 8)});
    setEXIFEntryBytes(e, kEXIFSectionMain, tag, kEXIFTypeByte, bytes.data(), bytes.size());
  }
};

class EXIFToIPTCTest : public ::testing::Test {
 protected:
  void SetUp() override { params = test::startCoreAsInstalled(); }
  T_ParameterRec* params = nullptr;
};

TEST_F(EXIFToIPTCTest, ASCIITags) {
  struct Case {
    const char* what;
    std::string description;
    std::string existing;  // "<null>" for none
    bool fill, overwrite;
    // 1 forces overwriting whatever the flag says, 2 turns filling off, and 0 leaves both to the
    // flags.
    SInt64 kind;
    std::string expected;
  };
  // An existing value blocks only a shorter ASCII text, so the 19-byte replacement below gets
  // through while the 6 bytes of "Sixsix" do not, even with overwrite set.
  const std::string nineteen = "nineteen bytes long";
  const Case cases[] = {
      {"four letters", "Four", "<null>", false, false, 0, "Four"},
      {"three letters", "Two", "<null>", false, false, 0, "<null>"},
      {"camera placeholder", "OLYMPUS DIGITAL CAMERA", "<null>", false, false, 0, "<null>"},
      {"shorter text never replaces", "Sixsix", nineteen, false, true, 0, nineteen},
      {"overwrite with as long a text", "a description of 19", nineteen, false, true, 0, "a description of 19"},
      {"kept without overwrite", "a longer description here", nineteen, false, false, 0, nineteen},
      {"fill replaces blanks", "Artist", " ", true, false, 0, "Artist"},
      {"kind 2 keeps blanks", "Artist", " ", true, false, 2, " "},
      {"kind 1 overwrites", "a description of 19", nineteen, false, false, 1, "a description of 19"},
  };
  for (const Case& c : cases) {
    setParamIPTCResourceOverwriteKind(params, c.kind);
    EXIF exif;
    exif.ascii(270, c.description);
    IPTCHolder rec;
    if (c.existing != "<null>") {
      createIPTCRecordIfNeeded(&rec.r);
      setText(&rec->caption, c.existing);
    }
    copyEXIFTextToIPTCRecord(nullptr, exif.e, &rec.r, c.fill, c.overwrite);
    // The record stays null when no tag qualifies, which is told apart here from a record with an
    // empty caption.
    EXPECT_EQ(rec.r ? bytesOf(rec->caption) : "<null>", c.expected) << c.what;
  }
  // Artist and Copyright go to byLine and copyright.
  setParamIPTCResourceOverwriteKind(params, 0);
  EXIF exif;
  exif.ascii(315, "Jane Roe");
  exif.ascii(33432, "(c) Jane");
  IPTCHolder rec;
  copyEXIFTextToIPTCRecord(nullptr, exif.e, &rec.r, false, false);
  ASSERT_NE(rec.r, nullptr);
  EXPECT_EQ(bytesOf(rec->byLine), "Jane Roe");
  EXPECT_EQ(bytesOf(rec->copyright), "(c) Jane");
}

TEST_F(EXIFToIPTCTest, WindowsXPTags) {
  // The record's byte order must make no difference to XP texts.
  for (bool intel : {true, false}) {
    EXIF exif(intel);
    exif.xp(40091, u"Title");
    exif.xp(40092, u"Comment");
    exif.xp(40093, u"Author");
    // Splitting at ';' gives " red ", " green", "", "blue" and ""; trimming and dropping the empty
    // pieces leaves three keywords.
    exif.xp(40094, u" red ; green;;blue;");
    exif.xp(40095, u"Subject");
    IPTCHolder rec;
    createIPTCRecordIfNeeded(&rec.r);
    // Tag 40092 also targets the caption, so a value already there must survive when neither
    // overwrite nor fill applies.
    setText(&rec->caption, "Existing caption");
    copyEXIFTextToIPTCRecord(nullptr, exif.e, &rec.r, false, false);
    EXPECT_EQ(bytesOf(rec->objectName), "Title") << intel;
    EXPECT_EQ(bytesOf(rec->caption), "Existing caption") << intel;
    EXPECT_EQ(bytesOf(rec->captionWriter), "Author") << intel;
    EXPECT_EQ(entries(rec->keywords, rec->keywordCount), (std::vector<std::string>{"red", "green", "blue"})) << intel;
    EXPECT_EQ(bytesOf(rec->headline), "Subject") << intel;
  }
}

TEST_F(EXIFToIPTCTest, EastAsianXPTextIsKept) {
  // Three CJK characters: 8 bytes of UTF-16 with the terminator, 9 bytes of UTF-8.
  EXIF exif;
  exif.xp(40091, u"\u4E2D\u6587\u5B57");
  IPTCHolder rec;
  copyEXIFTextToIPTCRecord(nullptr, exif.e, &rec.r, false, false);
  ASSERT_NE(rec.r, nullptr);
  EXPECT_EQ(bytesOf(rec->objectName), "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97");

  UInt64 length = 0;
  // Three units: the last is dropped as terminator, and the two NULs left make a text of length
  // zero, which yields no block.
  const UInt8 empty[] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(decodeWindowsXPTagText(exif.e, empty, sizeof empty, &length), nullptr);
  EXPECT_EQ(length, 0u);
}

}  // namespace
}  // namespace od
