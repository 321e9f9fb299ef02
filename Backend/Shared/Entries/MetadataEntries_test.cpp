/*
 * Tests the entries through which a document's comment, EXIF, XMP, IPTC, organiser data, path
 * texts, data URLs, X-Face text and web copies are read and written. A typical test makes a small
 * document, calls setters or places raw data straight into its record, then checks both what the
 * getters answer and what the record holds. Getters are called before setters where it matters,
 * because reading must not create a record as a side effect. Where a format is meant for other
 * programs, the output goes to a scratch folder and is judged by ExifTool, Pillow or uncompface;
 * those tests first state which tools they require. Pointers taken from a record stay in use while
 * further setters run, so the tests also rely on the record staying in place until it is disposed
 * of or replaced by a paste.
 */
#include "Backend/Shared/Entries/MetadataEntries.h"

#include <tuple>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include <sys/xattr.h>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Formats/Metadata/EXIFTestRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/Save/ExternalDialogTestSupport.h"
#include "Backend/Formats/Save/SaveDialogs.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Entries/DocumentAccessors.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;

// The fixture takes the context, the defaults and the document helpers from CoreFixture and adds
// what the tests here share. GoogleTest builds a new fixture object for each test, so no document
// or scratch folder is carried over from one test to the next.
class MetadataEntries : public CoreFixture {
 protected:
  /// A document whose pixel (x, y) from the top has a colour of its own.
  Doc gradientDocument(std::size_t w, std::size_t h) {
    // The factors keep neighbouring colours apart and still fit a byte for the sizes used here: at
    // 40 x 30 the last pixel is (39 * 6, 29 * 8, 77) = (234, 232, 77). A width above 43 or a
    // height above 32 would wrap round and repeat colours.
    return newDocument(rgbContext(w, h, [](std::size_t x, std::size_t y) {
      return std::array<std::uint8_t, 3>{std::uint8_t(x * 6), std::uint8_t(y * 8), 77};
    }));
  }
  // Holds the files a test writes and those the outside tools read, under paths made by
  // scratch.file().
  test::ScratchFolder scratch;
};

/// The JPEG with an APP13 segment (Photoshop 3.0, resource 0x0404) holding the IIM bytes.
std::vector<std::uint8_t> jpegWithIIM(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t> iim) {
  // The pad byte goes in before the size is taken, so the size field below counts it: 9 bytes of
  // IIM are stored as 10 with a size of 10.
  if (iim.size() % 2) iim.push_back(0);
  // The identifier with its zero byte is 14 bytes, followed by the 4-byte signature, the 2-byte
  // resource number and an empty resource name, which takes two zero bytes because names are
  // padded to an even length.
  std::vector<std::uint8_t> body = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0,
                                    '8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};
  // The size is written high byte first, as Photoshop resources need it; the cast keeps the low 8
  // bits of each shifted value.
  for (int shift : {24, 16, 8, 0}) body.push_back(std::uint8_t(iim.size() >> shift));
  body.insert(body.end(), iim.begin(), iim.end());
  // A JPEG segment's length counts its own two bytes but not the marker. With 10 bytes of IIM the
  // body is 22 + 4 + 10 = 36 and the length 38. The field has 16 bits, so the helper suits small
  // records: a body above 65533 bytes would be cut off here.
  const std::size_t length = body.size() + 2;
  std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0xED, std::uint8_t(length >> 8), std::uint8_t(length)};
  out.insert(out.end(), body.begin(), body.end());
  // The first two bytes of the source are its start-of-image marker, which the new header already
  // holds. The source must therefore be a JPEG of at least two bytes; its remaining segments
  // follow the new one unchanged.
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// The length is the block's own, not that of a C string, so a terminating zero stored in the block
// would appear in the result and fail a comparison. The block must have come from the sized-block
// allocator.
std::string blockText(const void* block) {
  return std::string(static_cast<const char*>(block), std::size_t(getSizedBlockSize(block)));
}

// Writes through the setter are checked against the raw block, and raw blocks are checked through
// the getter, so an error made the same way in both directions cannot cancel itself out.
TEST_F(MetadataEntries, CommentIsUTF8ElseSystemEncodingAndNoneRemovesIt) {
  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  EXPECT_FALSE(copyDocComment(d.get()));
  // The literal is split before the "e" because a hexadecimal escape takes in as many hex digits
  // as follow: "\x9Fe" would be read as one escape.
  setDocComment(d.get(), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(blockText(d.rec()->KommentarPtr), "Gr\xC3\xBC\xC3\x9F" "e");  // no terminating zero
  EXPECT_EQ(copyDocComment(d.get()).value_or("<none>"), "Gr\xC3\xBC\xC3\x9F" "e");
  struct Case {
    std::string stored;
    const char* expected;
  };
  // Comments as other programs may have stored them. The third case gives its length because a
  // plain C string would end at the zero byte and lose the very byte under test.
  const Case cases[] = {
      {"Gr\x9F\xA7" "e", "Gr\xC3\xBC\xC3\x9F" "e"},  // Mac Roman, not UTF-8
      {"\xEF\xBB\xBFok", "ok"},                       // byte-order mark
      {std::string("cut\0", 4), "cut"},               // a terminator some readers keep
  };
  for (const Case& c : cases) {
    // Clears the comment first, so that the pointer assigned on the next line does not overwrite a
    // block the document still holds.
    setDocComment(d.get(), std::nullopt);
    // The block is exactly as long as the stored text, so the getter has no terminating zero to
    // lean on and must go by the block's size.
    d.rec()->KommentarPtr = allocateSizedBlock(c.stored.size());
    std::memcpy(d.rec()->KommentarPtr, c.stored.data(), c.stored.size());
    EXPECT_EQ(copyDocComment(d.get()).value_or("<none>"), c.expected);
  }
  setDocComment(d.get(), std::nullopt);
  EXPECT_EQ(d.rec()->KommentarPtr, nullptr);
  EXPECT_FALSE(copyDocComment(d.get()));
}

// The record is built by hand so that it holds an ordinary value, an empty text and a thumbnail
// entry without data. The document then works on that same record: the data added to it further
// down changes the document's answer without another call of the setter.
TEST_F(MetadataEntries, EXIFLinesTagsAndThumbnail) {
  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  EXPECT_EQ(getDocEXIFCount(d.get()), 0);
  EXPECT_FALSE(getEXIFText(d.get()));
  test::Record exif;
  exif.rational(kEXIFSectionExif, 0x829A, {1, 250});
  exif.text(kEXIFSectionMain, 270, "");  // an empty description
  exif.add(kEXIFSectionThumbnail, 513, kEXIFTypeLong, 1, 0);  // offset entry, data missing
  // The text lines are produced from the entries here, which is why the record is formatted before
  // the document's line getters look at it.
  formatEXIFTextRecords(exif.r);
  setDocEXIFData(d.get(), exif.r);

  const SInt64 count = getDocEXIFCount(d.get());
  // Stops the test when there are no lines, since the loop below would then pass without having
  // checked anything.
  ASSERT_GT(count, 0);
  bool sawHeading = false;
  for (SInt64 i = 0; i < count; ++i) {
    const auto name = copyDocEXIFDescriptionAtIndex(d.get(), i).value_or("");
    // rfind with position 0 can match at the start alone, so this is a prefix test: a line counts
    // as a section heading exactly when its name begins with "--".
    EXPECT_EQ(isDocEXIFSectionAtIndex(d.get(), i), name.rfind("--", 0) == 0) << name;
    sawHeading = sawHeading || isDocEXIFSectionAtIndex(d.get(), i);
    // A line looked up by index and the same entry looked up by tag have to agree on section,
    // value and name.
    if (getDocEXIFTagAtIndex(d.get(), i) == 0x829A) {
      EXPECT_EQ(getDocEXIFSectionTagAtIndex(d.get(), i), kEXIFSectionExif);
      EXPECT_EQ(copyDocEXIFValueAtIndex(d.get(), i), copyDocEXIFValueForTag(d.get(), 0x829A));
      EXPECT_EQ(name, copyDocEXIFNameForTag(d.get(), 0x829A).value_or(""));
    }
  }
  EXPECT_TRUE(sawHeading);
  EXPECT_EQ(copyDocEXIFNameForTag(d.get(), 0x829A).value_or(""), "Exposure time");
  EXPECT_EQ(copyDocEXIFValueForTag(d.get(), 270).value_or("<none>"), " ");  // empty value: one blank
  EXPECT_FALSE(copyDocEXIFValueForTag(d.get(), 0x1234));
  EXPECT_FALSE(copyDocEXIFNameForTag(d.get(), 0x1234));

  // Every entry as "name<TAB>value".
  const std::string text = getEXIFText(d.get()).value_or("");
  EXPECT_NE(text.find("Exposure time\t"), std::string::npos) << text;

  // The thumbnail needs the entry's data, not only the entry.
  EXPECT_FALSE(canDocShowEXIFThumbnail(d.get()));
  // find() answers a const entry, and the test has to fill it in place. The four bytes are just a
  // JPEG start and end marker: that is enough for the answer to change, so it does not depend on a
  // decodable picture.
  EXIFRec& thumb = const_cast<EXIFRec&>(*exif.find(kEXIFSectionThumbnail, 513));
  thumb.data = static_cast<UInt8*>(allocateSizedBlock(4));
  std::memcpy(thumb.data, "\xFF\xD8\xFF\xD9", 4);
  thumb.dataLength = 4;
  EXPECT_TRUE(canDocShowEXIFThumbnail(d.get()));
  // The record is declared after the document and so is destroyed before it. Without this call the
  // document would still refer to the freed record when its own turn comes.
  setDocEXIFData(d.get(), nullptr);  // the test record frees it
}

// Follows one XMP packet from IPTC fields to a second document that has nothing but the packet's
// bytes. The flag of getDocXMPMetaData decides whether a missing object may be created; with false
// it is answered from an existing object or packet, or not at all.
TEST_F(MetadataEntries, XMPObjectIsMadeOnlyWhenAskedOrFromThePacket) {
  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  EXPECT_FALSE(getDocXMPMetaData(d.get(), false));
  EXPECT_EQ(d.rec()->XMPClassPtr, nullptr);
  auto made = getDocXMPMetaData(d.get(), true);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->xmpMetaObject(), getDocXMPObject(d.get()));
  EXPECT_NE(getDocXMPObject(d.get()), nullptr);
  made.reset();  // the wrapper never frees the record's object
  EXPECT_NE(getDocXMPObject(d.get()), nullptr);

  // The IPTC fields go into the object and a new packet; lists keep entries that hold a
  // comma as one item.
  setDocIPTCField(context, d.get(), kIPTCCaption, "Harbour");
  // The semicolon separates list entries and the comma does not, so this text makes two keywords,
  // "Smith, John" and "sea".
  setDocIPTCField(context, d.get(), kIPTCKeywords, "Smith, John; sea");
  syncDocIPTCToXMP(d.get());
  ASSERT_NE(d.rec()->XMPHdl, nullptr);
  const std::string packet = copyDocXMPString(d.get()).value_or("");
  // The packet's text uses a carriage return for its line ends, so there must be at least one of
  // those and no line feed.
  EXPECT_EQ(packet.find('\n'), std::string::npos);
  EXPECT_NE(packet.find('\r'), std::string::npos);
  EXPECT_NE(packet.find("Harbour"), std::string::npos);

  // A second document parses the packet when first asked; the keywords read back whole.
  Doc e = newDocument(solidContext(2, 2, 0, 0, 0));
  // The bytes are copied by the handle's size, as the packet is not a C string. The second
  // document gets a handle of its own, so the two documents do not share memory.
  e.rec()->XMPHdl = NewHandle(Size(GetHandleSize(d.rec()->XMPHdl)));
  std::memcpy(*e.rec()->XMPHdl, *d.rec()->XMPHdl, std::size_t(GetHandleSize(d.rec()->XMPHdl)));
  // The flag is false and still an object comes back, because parsing a packet that is already
  // there is not the same as making an empty object.
  auto parsed = getDocXMPMetaData(e.get(), false);
  ASSERT_TRUE(parsed);
  test::LazyIPTCRecord back;
  fillIPTCRecordFromXMP(context, parsed->xmpMetaObject(), &back.r, 1, 0, nullptr, 0);
  ASSERT_TRUE(back.r);
  EXPECT_EQ(test::entries(back->keywords, back->keywordCount), (std::vector<std::string>{"Smith, John", "sea"}));

  // A packet that does not parse gives nothing.
  Doc f = newDocument(solidContext(2, 2, 0, 0, 0));
  // Five bytes with no terminator: the parser has to respect the handle's size and give up, and
  // the failed attempt must leave no half-made object in the record.
  f.rec()->XMPHdl = NewHandle(5);
  std::memcpy(*f.rec()->XMPHdl, "<?xp ", 5);
  EXPECT_FALSE(getDocXMPMetaData(f.get(), false));
  EXPECT_EQ(f.rec()->XMPClassPtr, nullptr);
}

// Each field's own getter and setter reach that field of the record and no other; the
// getters never make the record; a long text is kept whole, up to a zero byte.
TEST_F(MetadataEntries, EachIPTCFieldHasItsOwnEntries) {
  using Getter = std::optional<std::string> (*)(ODDocumentData*);
  using Setter = void (*)(ODBContextManager*, ODDocumentData*, std::string_view);
  // Ties a pair of entries to the record field they should reach. The member pointer lets the test
  // look at the field directly, so a getter and setter that both used the same wrong field would
  // still be caught.
  struct Text {
    Getter get;
    Setter set;
    IPTCValue T_IPTCRecS::*field;
  };
  // A new text field is covered by adding one line here. The loops use the line's position as its
  // value, so the order carries no meaning.
  const Text texts[] = {
      {getDocIPTCCaption, setDocIPTCCaption, &T_IPTCRecS::caption},
      {getDocIPTCCaptionWriter, setDocIPTCCaptionWriter, &T_IPTCRecS::captionWriter},
      {getDocIPTCHeadline, setDocIPTCHeadline, &T_IPTCRecS::headline},
      {getDocIPTCObjectName, setDocIPTCObjectName, &T_IPTCRecS::objectName},
      {getDocIPTCEvent, setDocIPTCEvent, &T_IPTCRecS::event},
      {getDocIPTCCategory, setDocIPTCCategory, &T_IPTCRecS::category},
      {getDocIPTCByline, setDocIPTCByline, &T_IPTCRecS::byLine},
      {getDocIPTCBylineTitle, setDocIPTCBylineTitle, &T_IPTCRecS::byLineTitle},
      {getDocIPTCCredit, setDocIPTCCredit, &T_IPTCRecS::credit},
      {getDocIPTCSource, setDocIPTCSource, &T_IPTCRecS::source},
      {getDocIPTCEditStatus, setDocIPTCEditStatus, &T_IPTCRecS::status},
      {getDocIPTCSpecialInstructions, setDocIPTCSpecialInstructions, &T_IPTCRecS::specialInstructions},
      {getDocIPTCCity, setDocIPTCCity, &T_IPTCRecS::city},
      {getDocIPTCProvinceState, setDocIPTCProvinceState, &T_IPTCRecS::state},
      {getDocIPTCCountry, setDocIPTCCountry, &T_IPTCRecS::country},
      {getDocIPTCReference, setDocIPTCReference, &T_IPTCRecS::reference},
      {getDocIPTCLocation, setDocIPTCLocation, &T_IPTCRecS::location},
      {getDocIPTCCopyright, setDocIPTCCopyright, &T_IPTCRecS::copyright},
      {getDocIPTCURL, setDocIPTCURL, &T_IPTCRecS::url},
      {getDocIPTCRightsUsageTerms, setDocIPTCRightsUsageTerms, &T_IPTCRecS::rightsUsageTerms},
      {getDocIPTCContactCity, setDocIPTCContactCity, &T_IPTCRecS::contactCity},
      {getDocIPTCContactCountry, setDocIPTCContactCountry, &T_IPTCRecS::contactCountry},
      {getDocIPTCContactExtendedAddress, setDocIPTCContactExtendedAddress, &T_IPTCRecS::contactExtendedAddress},
      {getDocIPTCContactPostalCode, setDocIPTCContactPostalCode, &T_IPTCRecS::contactPostalCode},
      {getDocIPTCContactRegion, setDocIPTCContactRegion, &T_IPTCRecS::contactRegion},
      {getDocIPTCContactEMail, setDocIPTCContactEMail, &T_IPTCRecS::contactEMail},
      {getDocIPTCContactPhone, setDocIPTCContactPhone, &T_IPTCRecS::contactPhone},
      {getDocIPTCContactURL, setDocIPTCContactURL, &T_IPTCRecS::contactURL},
  };
  // Lists live in the record as an array of values with a separate count, so a list needs two
  // member pointers where a text needs one.
  struct List {
    Getter get;
    Setter set;
    IPTCValue* T_IPTCRecS::*list;
    SInt32 T_IPTCRecS::*count;
  };
  const List lists[] = {
      {getDocIPTCKeywords, setDocIPTCKeywords, &T_IPTCRecS::keywords, &T_IPTCRecS::keywordCount},
      {getDocIPTCPeople, setDocIPTCPeople, &T_IPTCRecS::people, &T_IPTCRecS::peopleCount},
      {getDocIPTCSupplementalCategories, setDocIPTCSupplementalCategories, &T_IPTCRecS::subCategories,
       &T_IPTCRecS::subCategoryCount},
  };

  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  // All getters run on a document without an IPTC record. They must answer nothing, and the record
  // must still be missing afterwards.
  for (const Text& t : texts) EXPECT_FALSE(t.get(d.get()));
  for (const List& l : lists) EXPECT_FALSE(l.get(d.get()));
  EXPECT_FALSE(getDocIPTCDateCreated(d.get()));
  EXPECT_EQ(getDocIPTCRecord(d.get()), nullptr);

  // All fields are set before the first one is checked. Each gets its own text, "value 0", "value
  // 1" and so on, so a setter that wrote into another field would leave a wrong number behind.
  for (std::size_t i = 0; i < std::size(texts); ++i) texts[i].set(context, d.get(), "value " + std::to_string(i));
  // The text for list 0 is " a0 ;; b0;". Blanks round an entry are dropped and empty entries
  // vanish, leaving "a0" and "b0", which read back joined as "a0; b0".
  for (std::size_t i = 0; i < std::size(lists); ++i)
    lists[i].set(context, d.get(), " a" + std::to_string(i) + " ;; b" + std::to_string(i) + ";");
  // The record exists from the first setter on. This pointer is used down to the end of the test,
  // so none of the later setters may replace the record.
  T_IPTCRecS* rec = getDocIPTCRecord(d.get());
  ASSERT_NE(rec, nullptr);
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const std::string expected = "value " + std::to_string(i);
    EXPECT_EQ(test::bytesOf(rec->*texts[i].field), expected);
    EXPECT_EQ(texts[i].get(d.get()).value_or("<none>"), expected);
  }
  for (std::size_t i = 0; i < std::size(lists); ++i) {
    const std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i);
    EXPECT_EQ(test::entries(rec->*lists[i].list, rec->*lists[i].count), (std::vector<std::string>{a, b}));
    EXPECT_EQ(lists[i].get(d.get()).value_or("<none>"), a + "; " + b);
  }

  // A date given in the form its getter answers reads back the same day.
  test::setText(&rec->dateCreated, "20150704");
  // The shown form is taken from the getter and not written out here, so the round trip holds
  // whatever form dates are displayed in.
  const std::string shown = getDocIPTCDateCreated(d.get()).value_or("");
  ASSERT_FALSE(shown.empty());
  // The date is emptied before the shown text is given back; otherwise a setter that did nothing
  // would leave the old value and pass.
  setDocIPTCDateCreated(context, d.get(), "");
  EXPECT_TRUE(getDocIPTCDateCreated(d.get()).value_or("").empty()) << "an empty text empties the date";
  setDocIPTCDateCreated(context, d.get(), shown);
  EXPECT_EQ(test::bytesOf(rec->dateCreated), "20150704");

  // 20,000 bytes of two-byte characters stay whole; a zero byte ends the text.
  std::string caption;
  while (caption.size() < 20000) caption += "\xC3\xBC";
  setDocIPTCCaption(context, d.get(), caption);
  EXPECT_EQ(getDocIPTCCaption(d.get()).value_or(""), caption);
  // The view is given its length of 10, which takes in the zero byte and "hidden" after it; the
  // setter must stop at the zero and store three bytes.
  setDocIPTCHeadline(context, d.get(), std::string_view("top\0hidden", 10));
  EXPECT_EQ(test::bytesOf(rec->headline), "top");
}

TEST_F(MetadataEntries, IPTCFieldsAreReadWithoutMakingTheRecord) {
  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  EXPECT_FALSE(getDocIPTCField(d.get(), kIPTCCaption));
  // Without a record the urgency is 0, whereas a newly made record holds -1, as checked below.
  // Callers can thus tell "no record" from "no urgency set".
  EXPECT_EQ(getDocIPTCUrgency(d.get()), 0);
  EXPECT_EQ(getDocIPTCCopyrightStatus(d.get()), 0);
  EXPECT_EQ(getDocRating(d.get()), 0);
  EXPECT_EQ(getDocIPTCRecord(d.get()), nullptr);

  setDocIPTCField(context, d.get(), kIPTCCaption, "A caption");
  ASSERT_NE(getDocIPTCRecord(d.get()), nullptr);
  EXPECT_EQ(getDocIPTCUrgency(d.get()), -1);
  EXPECT_EQ(getDocIPTCField(d.get(), kIPTCCaption).value_or(""), "A caption");

  // Gives the text as entered, the entries it should be split into and the text that is read back.
  struct ListCase {
    int index;
    const char* text;
    std::vector<std::string> stored;
    const char* readBack;
  };
  const ListCase lists[] = {
      {kIPTCKeywords, "sun; beach;; sea ", {"sun", "beach", "sea"}, "sun; beach; sea"},
      {kIPTCPeople, " Ann ;;", {"Ann"}, "Ann"},
      {kIPTCSubCategories, "", {}, ""},
  };
  for (const ListCase& c : lists) {
    setDocIPTCField(context, d.get(), c.index, c.text);
    // The lookup by index answers the addresses of the list and of its count, so the code below
    // reads the record's own storage.
    IPTCValue** list = nullptr;
    SInt32* count = nullptr;
    ASSERT_TRUE(iptcListFieldForIndex(getDocIPTCRecord(d.get()), c.index, &list, &count));
    EXPECT_EQ(test::entries(*list, *count), c.stored) << c.text;
    EXPECT_EQ(getDocIPTCField(d.get(), c.index).value_or("<none>"), c.readBack) << c.text;
  }

  // The setter keeps 1 and 2 and turns the other values tried, 7 and -3, into 0. The first pair is
  // spelled out as std::pair so that the type of the braced list can be deduced.
  for (auto [set, stored] : {std::pair{7, 0}, {1, 1}, {2, 2}, {-3, 0}}) {
    setDocIPTCCopyrightStatus(d.get(), set);
    EXPECT_EQ(getDocIPTCRecord(d.get())->copyrightStatus, stored) << set;
  }
  // Written past the setter, because a loaded record may hold such a value; the getter has to
  // apply the range by itself.
  getDocIPTCRecord(d.get())->copyrightStatus = 5;  // as a file may carry it
  EXPECT_EQ(getDocIPTCCopyrightStatus(d.get()), 0);

  // Dates: shorter than 8 characters or with a zero part read as empty.
  for (const char* stored : {"2015", "20150700", "00000704"}) {
    test::setText(&getDocIPTCRecord(d.get())->dateCreated, stored);
    EXPECT_EQ(getDocIPTCField(d.get(), kIPTCDateCreated).value_or("<none>"), "") << stored;
  }
  test::setText(&getDocIPTCRecord(d.get())->dateCreated, "20150704");
  EXPECT_FALSE(getDocIPTCField(d.get(), kIPTCDateCreated).value_or("").empty());

  setDocIPTCUrgency(d.get(), 3);
  EXPECT_EQ(getDocIPTCUrgency(d.get()), 3);
  // After the record is gone the rating setter has to make a new one. Its urgency is -1 again,
  // which shows that the 3 set above went away with the old record.
  disposeDocIPTCRecord(d.get());
  EXPECT_EQ(getDocIPTCRecord(d.get()), nullptr);
  EXPECT_TRUE(setDocRating(d.get(), 4));  // makes the record
  EXPECT_EQ(getDocRating(d.get()), 4);
  EXPECT_EQ(getDocIPTCUrgency(d.get()), -1);
}

// Copies one document's IPTC as IIM bytes and pastes them into another. A paste replaces the whole
// record and does not merge fields, except that empty data changes nothing.
TEST_F(MetadataEntries, IPTCPasteAndCopy) {
  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  EXPECT_FALSE(copyDocIPTCData(context, d.get()));
  setDocIPTCField(context, d.get(), kIPTCCaption, "Pier at dusk");
  setDocIPTCField(context, d.get(), kIPTCKeywords, "pier; dusk");
  const auto iim = copyDocIPTCData(context, d.get());
  ASSERT_TRUE(iim);
  ASSERT_FALSE(iim->empty());

  Doc e = newDocument(solidContext(2, 2, 0, 0, 0));
  setDocIPTCField(context, e.get(), kIPTCHeadline, "old");
  // The address is kept so that the check can tell an untouched record from one rebuilt with equal
  // contents.
  T_IPTCRecS* before = getDocIPTCRecord(e.get());
  pasteDocIPTCData(context, e.get(), {});  // empty data keeps the record
  EXPECT_EQ(getDocIPTCRecord(e.get()), before);
  EXPECT_EQ(getDocIPTCField(e.get(), kIPTCHeadline).value_or(""), "old");
  pasteDocIPTCData(context, e.get(), *iim);
  EXPECT_EQ(getDocIPTCField(e.get(), kIPTCCaption).value_or(""), "Pier at dusk");
  EXPECT_EQ(getDocIPTCField(e.get(), kIPTCKeywords).value_or(""), "pier; dusk");
  EXPECT_EQ(getDocIPTCField(e.get(), kIPTCHeadline).value_or(""), "");  // the old record is gone
}

// Every field the editor sets, saved as an IIM file and as an XMP packet: ExifTool reads
// each field back under its own name, and loading the file gives every field again.
TEST_F(MetadataEntries, IPTCFilesAgreeWithExifToolAndReloadEqual) {
  // The carrier image comes from ImageMagick, the judgement from ExifTool and the comparison from
  // a Python script, so the test needs all three.
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::havePythonModule("json"),
                       "exiftool, imagemagick and Python");
  struct Field {
    int index;
    const char* text;
    const char* iim;  // ExifTool's IIM tag, null: no IIM dataset
    const char* xmp;  // ExifTool's XMP tag
  };
  // The table drives the input, the expectations given to ExifTool and the comparison after
  // reloading. Fields with a null IIM tag exist in XMP alone, so the IIM round leaves them out in
  // both places.
  const Field fields[] = {
      {kIPTCCaption, "Pier at dusk", "IPTC:Caption-Abstract", "XMP-dc:Description"},
      {kIPTCCaptionWriter, "Cy", "IPTC:Writer-Editor", "XMP-photoshop:CaptionWriter"},
      {kIPTCHeadline, "Harbour", "IPTC:Headline", "XMP-photoshop:Headline"},
      {kIPTCObjectName, "Pier 7", "IPTC:ObjectName", "XMP-dc:Title"},
      {kIPTCEvent, "Regatta", "IPTC:FixtureIdentifier", "XMP-mediapro:Event"},
      {kIPTCKeywords, "Smith, John; pier; Z\xC3\xBCrich", "IPTC:Keywords", "XMP-dc:Subject"},
      {kIPTCPeople, "Ann; Bob", "IPTC:Contact", "XMP-mediapro:People"},
      {kIPTCCategory, "TRA", "IPTC:Category", "XMP-photoshop:Category"},
      {kIPTCSubCategories, "travel; sea", "IPTC:SupplementalCategories", "XMP-photoshop:SupplementalCategories"},
      {kIPTCByLine, "A. Person", "IPTC:By-line", "XMP-dc:Creator"},
      {kIPTCByLineTitle, "Photographer", "IPTC:By-lineTitle", "XMP-photoshop:AuthorsPosition"},
      {kIPTCCredit, "Agency", "IPTC:Credit", "XMP-photoshop:Credit"},
      {kIPTCSource, "Archive", "IPTC:Source", "XMP-photoshop:Source"},
      {kIPTCStatus, "final", "IPTC:EditStatus", "XMP-mediapro:Status"},
      {kIPTCSpecialInstructions, "No crops", "IPTC:SpecialInstructions", "XMP-photoshop:Instructions"},
      {kIPTCCity, "Z\xC3\xBCrich", "IPTC:City", "XMP-photoshop:City"},
      {kIPTCState, "ZH", "IPTC:Province-State", "XMP-photoshop:State"},
      {kIPTCCountry, "Switzerland", "IPTC:Country-PrimaryLocationName", "XMP-photoshop:Country"},
      {kIPTCReference, "REF-7", "IPTC:OriginalTransmissionReference", "XMP-photoshop:TransmissionReference"},
      {kIPTCLocation, "Quay", "IPTC:Sub-location", "XMP-iptcCore:Location"},
      {kIPTCCopyright, "(c) 2015 A. Person", "IPTC:CopyrightNotice", "XMP-dc:Rights"},
      {kIPTCURL, "https://example.org/rights", nullptr, "XMP-xmpRights:WebStatement"},
      {kIPTCRightsUsageTerms, "Editorial only", nullptr, "XMP-xmpRights:UsageTerms"},
      {kIPTCContactCity, "Bern", nullptr, "XMP-iptcCore:CreatorCity"},
      {kIPTCContactCountry, "CH", nullptr, "XMP-iptcCore:CreatorCountry"},
      {kIPTCContactExtendedAddress, "Gasse 1", nullptr, "XMP-iptcCore:CreatorAddress"},
      {kIPTCContactPostalCode, "3000", nullptr, "XMP-iptcCore:CreatorPostalCode"},
      {kIPTCContactRegion, "BE", nullptr, "XMP-iptcCore:CreatorRegion"},
      {kIPTCContactEMail, "a@example.org", nullptr, "XMP-iptcCore:CreatorWorkEmail"},
      {kIPTCContactPhone, "+41 31 000", nullptr, "XMP-iptcCore:CreatorWorkTelephone"},
      {kIPTCContactURL, "https://example.org", nullptr, "XMP-iptcCore:CreatorWorkURL"},
  };
  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  for (const Field& f : fields) setDocIPTCField(context, d.get(), f.index, f.text);
  // The date is given as the user sees it: the stored form comes back.
  test::LazyIPTCRecord shown;
  // A spare record serves to turn the stored date into the text a user would see, without touching
  // the document under test.
  createIPTCRecordIfNeeded(&shown.r);
  test::setText(&shown->dateCreated, "20150704");
  const std::string dateText = displayStringFromIPTCDate(shown->dateCreated);
  setDocIPTCField(context, d.get(), kIPTCDateCreated, dateText);
  // Stops here if the shown date is not understood, since the later mismatches would then all stem
  // from this one.
  ASSERT_EQ(stringFromIPTCValue(getDocIPTCRecord(d.get())->dateCreated), "20150704") << dateText;
  setDocIPTCUrgency(d.get(), 3);
  setDocIPTCCopyrightStatus(d.get(), 2);

  ASSERT_TRUE(test::runCommand("convert -size 4x4 xc:white '" + scratch.file("carrier.jpg") + "'"));
  // Not all file systems take extended attributes. Setting a one-byte attribute on the carrier
  // finds out, and the file type check below is left out if it fails.
  const bool xattrs = setxattr(scratch.file("carrier.jpg").c_str(), "user.od-probe", "1", 1, 0) == 0;
  // What ExifTool is to read, one "tag<TAB>value" line per value (list entries each
  // on a line of their own), for a script that compares it with ExifTool's JSON.
  const auto expectations = [&](bool asIIM) {
    std::string lines;
    for (const Field& f : fields) {
      const char* tag = asIIM ? f.iim : f.xmp;
      if (!tag) continue;
      IPTCValue** list = nullptr;
      SInt32* count = nullptr;
      // The three list fields give one line per entry: the keywords text becomes three lines under
      // the same tag, "Smith, John", "pier" and "Zürich". All other fields are expected as the
      // text that was set.
      if (iptcListFieldForIndex(getDocIPTCRecord(d.get()), f.index, &list, &count) &&
          (f.index == kIPTCKeywords || f.index == kIPTCPeople || f.index == kIPTCSubCategories)) {
        for (const std::string& item : test::entries(*list, *count)) lines += std::string(tag) + "\t" + item + "\n";
      } else {
        lines += std::string(tag) + "\t" + f.text + "\n";
      }
    }
    const std::string group = asIIM ? "IPTC:" : "XMP-photoshop:";
    // The stored date 20150704 is expected in ExifTool's own notation with colons. Date and
    // urgency are added here because they are set outside the table.
    lines += group + "DateCreated\t2015:07:04\n" + group + "Urgency\t3\n";
    if (!asIIM) lines += "XMP-xmpRights:Marked\tTrue\n";
    return std::vector<std::uint8_t>(lines.begin(), lines.end());
  };
  // The script collects the expected values by tag, so lists keep their order. ExifTool's JSON
  // gives a single value bare and number-like text such as 3000 as a number, hence the wrapping in
  // a list and the conversion to str. A missing tag becomes "None" and fails the assertion.
  const std::string compare =
      "import collections, json, subprocess, sys\n"
      "expected = collections.defaultdict(list)\n"
      "for line in open(sys.argv[1], encoding='utf-8').read().splitlines():\n"
      "    tag, value = line.split('\\t', 1)\n"
      "    expected[tag].append(value)\n"
      "got = json.loads(subprocess.run(['exiftool', '-j', '-G1', '-n', sys.argv[2]], capture_output=True,"
      " check=True).stdout)[0]\n"
      "for tag, values in expected.items():\n"
      "    value = got.get(tag)\n"
      "    value = value if isinstance(value, list) else [value]\n"
      "    assert [str(v) for v in value] == values, (tag, value, values)\n";
  for (const bool asIIM : {true, false}) {
    SCOPED_TRACE(asIIM ? "IIM" : "XMP");
    const std::string path = scratch.file(asIIM ? "fields.iptc" : "fields.xmp");
    // The target exists beforehand with other content, because an FSRef can refer only to an
    // existing item; the save then has to replace that content.
    test::writeFileBytes(path, {'o', 'l', 'd'});
    FSRef file;
    ASSERT_EQ(FSRefFromPOSIXPath(path, &file), noErr);
    ASSERT_EQ(saveDocIPTCToFile(context, d.get(), &file, asIIM), noErr);
    // ExifTool reads no bare IIM file: the bytes go into a JPEG's Photoshop segment.
    const std::string probe = asIIM ? scratch.file("carrier-iim.jpg") : path;
    if (asIIM) test::writeFileBytes(probe, jpegWithIIM(test::readFileBytes(scratch.file("carrier.jpg")),
                                                       test::readFileBytes(path)));
    test::writeFileBytes(scratch.file("expected.txt"), expectations(asIIM));
    EXPECT_TRUE(test::runPython(scratch.path(), compare, "'" + scratch.file("expected.txt") + "' '" + probe + "'"))
        << test::captureCommand("cat " + scratch.file("python.log"));
    // The file type lives in the Finder information's extended attribute (where the
    // file system keeps extended attributes).
    if (xattrs) {
      EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import os, sys; "
                                     "print(os.getxattr(sys.argv[1], 'user.com.apple.FinderInfo')[:4].decode())\" '" +
                                     path + "'"),
                "8BFI\n");
    }

    // A fresh document loads the file, so what it answers can come from nowhere but the file.
    Doc e = newDocument(solidContext(2, 2, 0, 0, 0));
    loadDocIPTCFromFile(context, e.get(), &file);
    for (const Field& f : fields) {
      if (asIIM && !f.iim) continue;
      EXPECT_EQ(getDocIPTCField(e.get(), f.index).value_or("<none>"), getDocIPTCField(d.get(), f.index).value_or(""))
            << f.xmp;
    }
    EXPECT_EQ(getDocIPTCField(e.get(), kIPTCDateCreated), getDocIPTCField(d.get(), kIPTCDateCreated));
    EXPECT_EQ(getDocIPTCUrgency(e.get()), 3);
    if (!asIIM) {
      EXPECT_EQ(getDocIPTCCopyrightStatus(e.get()), 2);
    }
  }

  // A save that has nothing to write leaves the old file as it was.
  const std::string path = scratch.file("kept.iptc");
  test::writeFileBytes(path, {'o', 'l', 'd'});
  FSRef file;
  ASSERT_EQ(FSRefFromPOSIXPath(path, &file), noErr);
  Doc empty = newDocument(solidContext(2, 2, 0, 0, 0));
  // The record exists but has no content, so the save must report an error and must do so before
  // it touches the target.
  createDocIPTCRecord(empty.get());
  EXPECT_NE(saveDocIPTCToFile(context, empty.get(), &file, true), noErr);
  EXPECT_EQ(test::readFileBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// Crop edges are stored as fractions of the image and answered in pixels. Whatever the record
// holds, the edges answered here lie inside the image and do not cross.
TEST_F(MetadataEntries, OrganiserCropIsHeldInsideTheImage) {
  Doc d = newDocument(solidContext(1000, 500, 0, 0, 0));
  // The start value -1 is not a possible answer here, so an output the function left unset would
  // show.
  SInt64 l = -1, t = -1, r = -1, b = -1;
  getOrganiserCrop(d.get(), &l, &t, &r, &b);  // no record: the whole image
  EXPECT_EQ(std::vector<SInt64>({l, t, r, b}), std::vector<SInt64>({0, 0, 1000, 500}));
  EXPECT_FALSE(hasUnappliedOrganiserXMP(d.get()));

  T_IPTCRecS* rec = ensureDocIPTCRecord(d.get());
  const double nan = std::nan("");
  struct Case {
    double left, top, right, bottom;
    std::vector<SInt64> expected;
  };
  // On 1000 x 500 pixels, 0.1 and 0.9 give 100 and 900 across, 0.2 and 0.8 give 100 and 400 down.
  // Values outside 0 to 1 go to the nearest edge, and a value that is not a number gives the
  // image's own edge. In the last case right would be 200 and bottom 50; both are raised to left
  // and top, 800 and 300, which leaves an empty area.
  const Case cases[] = {
      {0.1, 0.2, 0.9, 0.8, {100, 100, 900, 400}},
      {nan, nan, nan, nan, {0, 0, 1000, 500}},
      {-0.5, -1e300, 1.5, 1e300, {0, 0, 1000, 500}},
      {0.8, 0.6, 0.2, 0.1, {800, 300, 800, 300}},  // left past right
  };
  // Both flags are set here: the record has a crop, and its settings have not been applied to the
  // pixels yet. Clearing the first one below is enough to get the whole image back.
  rec->rawSettingsNotApplied = 1;
  rec->hasCrop = 1;
  for (const Case& c : cases) {
    rec->cropLeft = c.left, rec->cropTop = c.top, rec->cropRight = c.right, rec->cropBottom = c.bottom;
    getOrganiserCrop(d.get(), &l, &t, &r, &b);
    EXPECT_EQ(std::vector<SInt64>({l, t, r, b}), c.expected) << c.left << " " << c.right;
  }
  EXPECT_TRUE(hasUnappliedOrganiserCrop(d.get()));
  rec->rawSettingsNotApplied = 0;  // applied: the whole image again
  EXPECT_FALSE(hasUnappliedOrganiserCrop(d.get()));
  getOrganiserCrop(d.get(), &l, &t, &r, &b);
  EXPECT_EQ(std::vector<SInt64>({l, t, r, b}), std::vector<SInt64>({0, 0, 1000, 500}));

  // Faces: within the count only.
  rec->faceCount = 1;
  // Four bytes hold "Ann" with its terminating zero. The block comes from the sized-block
  // allocator and belongs to the record from here on.
  rec->faceNames[0] = static_cast<char*>(allocateSizedBlock(4));
  std::memcpy(rec->faceNames[0], "Ann", 4);
  rec->faceLeft[0] = 0.25, rec->faceTop[0] = 0.5, rec->faceWidth[0] = 0.1, rec->faceHeight[0] = 0.2;
  double fl = 0, ft = 0, fw = 0, fh = 0;
  std::optional<std::string> name;
  EXPECT_EQ(getOrganiserFaceCount(d.get()), 1);
  ASSERT_TRUE(getOrganiserFace(d.get(), 0, &fl, &ft, &fw, &fh, &name));
  EXPECT_EQ(std::vector<double>({fl, ft, fw, fh}), std::vector<double>({0.25, 0.5, 0.1, 0.2}));
  EXPECT_EQ(name.value_or(""), "Ann");
  // With one face, index 1 is the first one out of range. The name still holds "Ann" from the call
  // before, so this also shows that a refused call clears it.
  EXPECT_FALSE(getOrganiserFace(d.get(), 1, &fl, &ft, &fw, &fh, &name));
  EXPECT_FALSE(name);
  rec->faceCount = 100000;  // a damaged count never reads past the table
  EXPECT_EQ(getOrganiserFaceCount(d.get()), kIPTCMaxFaces);
}

// Checks the texts made for display from the document's file reference, its names, its size and
// its time code fields.
TEST_F(MetadataEntries, FileTextsComparisonLineAndTimeCode) {
  Doc d = newDocument(solidContext(60, 30, 0, 0, 0));
  EXPECT_EQ(getDocFilePathText(d.get(), false), "invalid path");  // unsaved
  const std::string path = scratch.file("harbour.jpg");
  test::writeFileBytes(path, {1});
  d.get()->setFileURL(path);
  EXPECT_EQ(getDocFilePathText(d.get(), false), "invalid path");  // no valid file reference yet
  // The path text depends on this flag as well as on the file URL: the same URL gave "invalid
  // path" one step earlier.
  d.rec()->SpecGueltig = 1;
  // The colon form drops the leading slash, so "/a/b.jpg" becomes "a:b.jpg", while the backslash
  // form keeps it as "\a\b.jpg".
  std::string colons = path.substr(1), backslashes = path;
  std::replace(colons.begin(), colons.end(), '/', ':');
  std::replace(backslashes.begin(), backslashes.end(), '/', '\\');
  EXPECT_EQ(getDocFilePathText(d.get(), false), colons);
  EXPECT_EQ(getDocFilePathText(d.get(), true), backslashes);
  // The flag and the URL stay as they are, so the changed answer shows that the file's existence
  // is looked up anew at the call.
  std::filesystem::remove(path);
  EXPECT_EQ(getDocFilePathText(d.get(), true), "invalid path");

  Str255 text;
  getCompareFileInfo(d.get(), text, true);
  EXPECT_EQ(stringWithPascalString(text), "harbour.jpg (60x30, 32)");
  getCompareFileInfo(d.get(), text, false);
  EXPECT_EQ(stringWithPascalString(text), "(60x30, 32)");
  // Without a file name the Unicode name stands, a character outside the BMP whole.
  const std::string fileURL = d.get()->fileURL();
  d.get()->setFileURL("");
  // The character needs four bytes in UTF-8 and a surrogate pair in the UTF-16 name, so code that
  // handled single units would split it. The flag on the next line marks the name as usable.
  HFSNameFromUTF8("\xF0\x9F\x8C\x8A sea", &d.rec()->UniStr);
  d.rec()->UniValid = 1;
  getCompareFileInfo(d.get(), text, true);
  EXPECT_EQ(stringWithPascalString(text), "\xF0\x9F\x8C\x8A sea (60x30, 32)");
  d.get()->setFileURL(fileURL);

  // Both fields are Pascal strings, filled directly because the test is about reading them.
  getStr255("01:02:03:04", d.rec()->SMPTE_time_code);
  getStr255("ub", d.rec()->SMPTE_user_bits);
  getSMPTETimeCode(d.get(), text);
  EXPECT_EQ(stringWithPascalString(text), "01:02:03:04");
  getSMPTEUserBits(d.get(), text);
  EXPECT_EQ(stringWithPascalString(text), "ub");
}

// The data URLs are read by Python's own base64 decoder: the line structure (80
// characters, each line ended by CR LF), the whole-layer PNG, the selection's PNG as
// Pillow's crop of it, the JPEG as the very file our writer makes of the selection, and
// the GIF of the selection's pixels.
TEST_F(MetadataEntries, DataURLsHoldTheSelectionAsTheWritersWriteIt) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  Doc d = gradientDocument(40, 30);
  // ASSERT_TRUE inside a lambda leaves just the lambda. A missing URL is therefore recorded as a
  // failure under its name while the test goes on, and the script later finds no file for it.
  const auto keep = [&](const char* name, const std::optional<std::string>& url) {
    ASSERT_TRUE(url) << name;
    test::writeFileBytes(scratch.file(std::string(name) + ".url"), std::vector<std::uint8_t>(url->begin(), url->end()));
  };
  // The whole image has to be taken before the selection is added, since from then on the same
  // call answers the selection alone.
  keep("whole", getDataURLForPNG(context, d.get()));
  addRectToSelection(context, d.get(), CGRectMake(5, 4, 20, 10));
  keep("part", getDataURLForPNG(context, d.get()));
  keep("part-jpeg", getDataURLForJPEG(context, d.get()));
  keep("part-gif", getDataURLForGIF(context, d.get()));

  // The JPEG writer's own file of the selection, for the JPEG text to equal.
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 w = 0, h = 0;
  bool used = false, extracted = false;
  // Gives the selection's pixels with their size. The two flags it fills in tell the release below
  // what was taken, so they have to be handed on unchanged.
  acquireEditContexts(context, d.get(), &image, &alpha, &w, &h, true, &used, &extracted);
  FSRef folder;
  ASSERT_EQ(FSRefFromPOSIXPath(scratch.path(), &folder), noErr);
  T_SavePrefsRecS prefs{};
  context->copySavePrefsTo(&prefs);
  ASSERT_TRUE(writeJPEGImage(context, d.get(), image, w, h, "direct.jpg", folder, false, false, 2, nullptr,
                             "direct.jpg", &prefs, nullptr, context->stdUserDefaults(), false));
  // Ends the access to the image once the comparison file is written; the contexts must not be
  // used after this.
  releaseEditContexts(d.get(), &image, &alpha, used, extracted, false);

  // The last line may be short, and the empty piece after a final line end is dropped before the
  // lengths are checked. Pixel (7, 3) must be (7 * 6, 3 * 8, 77) = (42, 24, 77). The GIF can be
  // compared exactly because the 20 x 10 selection has at most 200 colours, which fit a palette of
  // 256.
  const std::string script =
      "import base64, io, sys\n"
      "from PIL import Image\n"
      "d = sys.argv[1]\n"
      "def decoded(name, kind):\n"
      "    text = open(d + '/' + name + '.url', 'rb').read().decode('ascii')\n"
      "    head = 'data:image/' + kind + ';base64,'\n"
      "    assert text.startswith(head), text[:40]\n"
      "    lines = text[len(head):].split('\\r\\n')\n"
      "    if lines[-1] == '': lines.pop()\n"
      "    assert all(len(l) == 80 for l in lines[:-1]), (name, [len(l) for l in lines])\n"
      "    assert 0 < len(lines[-1]) <= 80, (name, len(lines[-1]))\n"
      "    assert '\\n' not in ''.join(lines) and '\\r' not in ''.join(lines), name\n"
      "    return base64.b64decode(''.join(lines), validate=True)\n"
      "w = Image.open(io.BytesIO(decoded('whole', 'png'))).convert('RGB')\n"
      "p = Image.open(io.BytesIO(decoded('part', 'png'))).convert('RGB')\n"
      "assert w.size == (40, 30), w.size\n"
      "assert w.getpixel((7, 3)) == (42, 24, 77), w.getpixel((7, 3))\n"
      "assert p.size == (20, 10), p.size\n"
      "# selection rectangles count rows from the bottom: y 4 to 14 are rows 16 to 26 from the top\n"
      "crop = list(w.crop((5, 16, 25, 26)).getdata())\n"
      "assert crop == list(p.getdata())\n"
      "assert decoded('part-jpeg', 'jpeg') == open(d + '/direct.jpg', 'rb').read()\n"
      "g = Image.open(io.BytesIO(decoded('part-gif', 'gif')))\n"
      "assert g.format == 'GIF' and g.size == (20, 10), (g.format, g.size)\n"
      "assert list(g.convert('RGB').getdata()) == crop\n";
  EXPECT_TRUE(test::runPython(scratch.path(), script, scratch.path()))
      << test::captureCommand("cat " + scratch.file("python.log"));
}

// compface's own decoder reads the X-Face text back: the picture (dark on the left,
// light on the right, a dark bar at the top) is reduced to 48 x 48, top row first; a
// selection of the light part alone makes a white face.
TEST_F(MetadataEntries, XFaceTextDecodesToThePictureReduced) {
  OD_REQUIRE_INSTALLED(test::haveTool("uncompface"), "compface");
  // At 96 x 96 a face pixel stands for a 2 x 2 block. The dark left half becomes columns 0 to 23
  // and the dark bar of 16 rows becomes rows 0 to 7.
  Doc d = newDocument(rgbContext(96, 96, [](std::size_t x, std::size_t y) {
    const std::uint8_t v = x < 48 || y < 16 ? 10 : 240;
    return std::array<std::uint8_t, 3>{v, v, v};
  }));
  // Turns the decoder's output, a list of 16-bit hexadecimal words, into pixels with 1 for black.
  // The highest bit is the leftmost pixel, so three words make a row of 48. A missing text gives
  // an empty list, which the size checks report.
  const auto facePixels = [&](const std::optional<std::string>& text) {
    std::vector<int> pixels;
    if (!text) return pixels;
    const std::string file = scratch.file("face.xf");
    test::writeFileBytes(file, std::vector<std::uint8_t>(text->begin(), text->end()));
    const std::string words = test::captureCommand("uncompface " + file);
    // The search goes on two characters behind the "0x" just found, so the same word is not
    // counted twice.
    for (std::size_t at = words.find("0x"); at != std::string::npos; at = words.find("0x", at + 2)) {
      const unsigned bits = unsigned(std::stoul(words.substr(at + 2, 4), nullptr, 16));
      for (int b = 15; b >= 0; --b) pixels.push_back(int(bits >> b) & 1);
    }
    return pixels;
  };
  const std::vector<int> whole = facePixels(getXFaceText(context, d.get()));
  ASSERT_EQ(whole.size(), 48u * 48u);
  // The points lie well inside their areas, as pixels on a border could fall either way in the
  // reduction. (2, 30) and (20, 47) are in the left half, (30, 2) is in the bar, and the other two
  // are in the light part.
  for (const auto& [x, y, black] : {std::tuple{2, 30, 1}, {20, 47, 1}, {30, 2, 1}, {30, 30, 0}, {46, 46, 0}})
    EXPECT_EQ(whole[std::size_t(y * 48 + x)], black) << x << "," << y;
  // Rows of selection rectangles count from the bottom: this is the light lower right.
  addRectToSelection(context, d.get(), CGRectMake(56, 0, 40, 40));
  const std::vector<int> part = facePixels(getXFaceText(context, d.get()));
  ASSERT_EQ(part.size(), 48u * 48u);
  EXPECT_EQ(std::count(part.begin(), part.end(), 1), 0);
}

// Compares the document's text with a direct run of ExifTool using the same options, then shows
// that the first result is kept.
TEST_F(MetadataEntries, ExifToolTextIsMadeOncePerDocument) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "exiftool and imagemagick");
  const std::string path = scratch.file("tagged.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 16x8 gradient:red-blue '" + path +
                               "' && exiftool -q -overwrite_original -Make=Cam -Model=M1 '" + path + "'"));
  std::string expected = test::captureCommand("exiftool -a -g1 -t '" + path + "'");
  // The document's text separates its lines with carriage returns, so the tool's own output is
  // brought into that form before comparing.
  std::replace(expected.begin(), expected.end(), '\n', '\r');
  if (!expected.empty()) expected.pop_back();  // the capture gives up its last byte to the terminator

  setExifToolScriptPath(kSystemExifToolScriptPath);  // as the program's start does
  Doc none = newDocument(solidContext(2, 2, 0, 0, 0));
  EXPECT_FALSE(copyDocExifToolInfo(none.get()));  // no file: nothing runs
  // The valid flag stays 0, so the refusal is not recorded as a result.
  EXPECT_EQ(none.rec()->EXIFTOOLValid, 0);

  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  d.get()->setFileURL(path);
  d.rec()->SpecGueltig = 1;
  const std::string first = copyDocExifToolInfo(d.get()).value_or("");
  // Reading the file moves its access time: that line may differ between the runs.
  const auto withoutAccessTime = [](std::string text) {
    // Cuts from the label up to the line's carriage return and leaves that in place, so the lines
    // around it stay separate. If the line is the last one, the text is cut to its end.
    const std::size_t at = text.find("File Access Date/Time");
    if (at != std::string::npos) text.erase(at, text.find('\r', at) - at);
    return text;
  };
  EXPECT_EQ(withoutAccessTime(first), withoutAccessTime(expected));
  EXPECT_NE(first.find("Cam"), std::string::npos);
  std::filesystem::remove(path);  // a second run would now see no file
  // The file no longer exists, so an equal answer can come only from the text kept with the
  // document.
  EXPECT_EQ(copyDocExifToolInfo(d.get()).value_or(""), first);
}

// A value of four bytes or less (the Flash tag is one SHORT) lives in its entry: the
// lookup finds the entry (its type) without a data block, and the value, its line and
// the document's value text come from the entry itself, as ExifTool reads the file.
TEST_F(MetadataEntries, InlineEXIFValuesWrittenByExifToolAreFound) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "exiftool and imagemagick");
  const std::string path = scratch.file("flash.jpg");
  // The "#" after the tag name makes ExifTool write the raw number 25 instead of looking up a
  // description.
  ASSERT_TRUE(test::runCommand("convert -size 16x8 gradient:red-blue '" + path +
                               "' && exiftool -q -overwrite_original -ExifIFD:Flash#=25 -ISO=200 -Make=Cam '" + path + "'"));
  EXIFStructRec* exif = nullptr;
  readEXIFFromPath(path, &exif);
  ASSERT_TRUE(exif);
  // Produces the text lines that the document's value and name getters are asked for below; the
  // lookups on the raw entries do not go through them.
  formatEXIFTextRecords(exif);  // as the load does
  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  d.rec()->EXIFDataPtr = exif;  // the document frees it
  // The tags are given in decimal: 37385 is 0x9209 and 34855 is 0x8827.
  for (const auto& [tag, name] : {std::pair<UInt16, const char*>{37385, "Flash"}, {34855, "ISO"}}) {
    SCOPED_TRACE(name);
    // Starts at 9 so that the length of 0 expected below must have been written by the call. The
    // type starts at 0 for the same reason.
    UInt64 length = 9;
    UInt8* data = nullptr;
    UInt16 type = 0;
    findEXIFEntryData(exif, kEXIFSectionExif, tag, &length, &data, &type);
    EXPECT_EQ(type, kEXIFTypeShort);
    EXPECT_EQ(length, 0u);
    UInt64 value = 0;
    ASSERT_EQ(getEXIFEntryValue(exif, kEXIFSectionExif, tag, &value), 1);
    // The tool ends its output with a line feed, which is added to the expected number. The -n
    // option makes it print the number and not the description.
    EXPECT_EQ(std::to_string(value) + "\n",
              test::captureCommand("exiftool -s -s -s -n -ExifIFD:" + std::string(name) + " '" + path + "'"));
    EXPECT_TRUE(copyDocEXIFValueForTag(d.get(), tag));
  }
  // 25 is binary 11001: bit 0 says that the flash fired, and bits 3 and 4 together stand for auto
  // mode.
  EXPECT_EQ(copyDocEXIFValueForTag(d.get(), 37385).value_or(""), "Flash fired, auto mode.");

  // The EXIF items of the full information texts ("9209:Flash", "010F:Make") give the
  // formatted lines' values, and with the name flag the lines' names.
  const int flashItem = 199 + 31, makeItem = 199 + 72;
  EXPECT_EQ(getDocFullInfoForKey(context, d.get(), flashItem, false), "Flash fired, auto mode.");
  const std::string flashName = copyDocEXIFNameForTag(d.get(), 37385).value_or("");
  EXPECT_FALSE(flashName.empty());
  EXPECT_EQ(getDocFullInfoForKey(context, d.get(), flashItem, true), flashName);
  EXPECT_EQ(getDocFullInfoForKey(context, d.get(), makeItem, false), "Cam");
}

// Save for web: the preview's length and picture come from the file the preferences
// choose (JPEG or PNG); the save offers the source's name with the format's extension,
// writes the answered destination at 72 dpi with the source's IPTC lent, and the source
// keeps its own record. A declined request writes nothing.
TEST_F(MetadataEntries, SaveForWebWritesTheChosenFormat) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  Doc d = gradientDocument(40, 30);
  setDocIPTCCaption(context, d.get(), "Web caption");
  // The address is compared after the save, as lending the record to the web copy must end with
  // this same record back in the document.
  T_IPTCRecS* own = getDocIPTCRecord(d.get());
  CGContextRef picture = getCurrentImageContext(d.get());
  ASSERT_NE(picture, nullptr);

  struct Case {
    SInt64 format;
    const char* magic;
  };
  for (const Case& c : {Case{0, "\xFF\xD8"}, Case{1, "\x89PNG"}}) {
    // The format and the quality are read from the defaults and not passed in, so they have to be
    // set before the preview is made.
    defaults->setInteger(c.format, "ODWWWFormat");
    defaults->setInteger(60, "ODWWWJPEGQuality");
    // The image handed in is given up to the call, and the one that comes back belongs to the
    // test, which releases it after the size checks.
    CGImageRef preview = CGBitmapContextCreateImage(picture);  // replaced and released
    SInt64 length = 0;
    ASSERT_TRUE(calculateWebPreview(context, d.get(), picture, &preview, &length)) << c.format;
    ASSERT_NE(preview, nullptr);
    EXPECT_GT(length, 100) << c.format;
    EXPECT_EQ(CGImageGetWidth(preview), 40u);
    EXPECT_EQ(CGImageGetHeight(preview), 30u);
    CGImageRelease(preview);
  }

  // The loop above ended with the PNG format, so JPEG has to be chosen again for the extension and
  // the tags checked below.
  defaults->setInteger(0, "ODWWWFormat");
  defaults->setBool(true, "ODWWWEmbedXMPIPTC");
  defaults->setBool(true, "ODWWWReduceTo72PPI");
  // The panel answers with the chosen file's reference (here one that exists already,
  // to be replaced) and its name.
  ASSERT_TRUE(test::writeFileBytes(scratch.file("web.jpg"), {1, 2, 3}));
  FSRef chosen{};
  ASSERT_EQ(FSRefFromPOSIXPath(scratch.file("web.jpg"), &chosen), noErr);
  std::string offered;
  int answer = 1;
  test::ScopedDialogImplementer panel(kODBExternalDialogOtherId);
  // Takes the place of the user. It captures by reference, so changing "answer" later changes what
  // the installed panel replies: 1 goes on with the save, 0 cancels it.
  panel->showSaveForWebOpenDialog = [&](const std::string& name, ODOrderedDictionary& result) {
    offered = name;
    result.setObject(PropertyValue(std::string("web.jpg")), "SaveForWebFileName");
    // The file reference travels as the raw bytes of the FSRef, from its first byte to one past
    // its last.
    result.setObject(PropertyValue(PropertyValue::Data(reinterpret_cast<const std::uint8_t*>(&chosen),
                                                       reinterpret_cast<const std::uint8_t*>(&chosen) + sizeof chosen)),
                     "SaveForWebDialogFileFSRef");
    return answer;
  };
  // The source's extension has to be replaced and not added to: "holiday.tif" is offered as
  // "holiday.jpg".
  d.data->setFileURL(scratch.file("holiday.tif"));
  ASSERT_EQ(saveImageForWeb(context, d.get(), picture), noErr);
  EXPECT_EQ(offered, "holiday.jpg");
  const std::string tags = test::captureCommand("exiftool -s -s -s -IPTC:Caption-Abstract -JFIF:XResolution " +
                                                test::shellQuoted(scratch.file("web.jpg")));
  EXPECT_EQ(tags, "Web caption\n72\n");
  EXPECT_EQ(getDocIPTCRecord(d.get()), own) << "the source keeps its record";
  EXPECT_EQ(getDocIPTCCaption(d.get()).value_or(""), "Web caption");

  // The file is removed before the cancelled save, so its absence afterwards proves that nothing
  // was written.
  answer = 0;
  std::filesystem::remove(scratch.file("web.jpg"));
  EXPECT_EQ(saveImageForWeb(context, d.get(), picture), userCanceledErr);
  EXPECT_FALSE(std::filesystem::exists(scratch.file("web.jpg")));
}


// With "ODWWWMergeColorProfile" the web copy has no profile, so its pixels are matched
// from the document's profile to plain RGB first (on a copy: the caller's picture stays);
// the preview's length is the file the save then writes, byte for byte.
TEST_F(MetadataEntries, SaveForWebMergesTheProfileIntoThePixels) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  Doc d = newDocument(solidContext(8, 6, 20, 200, 60));
  // The document's profile is set by hand: the flag marks it as valid and the URL names the Adobe
  // RGB profile. The pixel values stay as they are, only their meaning changes.
  d.rec()->ProfileValid = 1;
  d.data->setProfileURL(ColorSyncResourceProfilePath("adobeRGB.icc"));
  d.data->setFileURL(scratch.file("green.tif"));
  CGContextRef picture = getCurrentImageContext(d.get());
  defaults->setInteger(1, "ODWWWFormat");
  defaults->setBool(false, "ODWWWPNGMode");
  const std::string path = scratch.file("green.png");
  test::ScopedDialogImplementer panel(kODBExternalDialogOtherId);
  ASSERT_TRUE(test::writeFileBytes(path, {0}));
  FSRef chosen{};
  ASSERT_EQ(FSRefFromPOSIXPath(path, &chosen), noErr);
  panel->showSaveForWebOpenDialog = [&](const std::string&, ODOrderedDictionary& result) {
    result.setObject(PropertyValue(std::string("green.png")), "SaveForWebFileName");
    result.setObject(PropertyValue(PropertyValue::Data(reinterpret_cast<const std::uint8_t*>(&chosen),
                                                       reinterpret_cast<const std::uint8_t*>(&chosen) + sizeof chosen)),
                     "SaveForWebDialogFileFSRef");
    return 1;
  };
  // The expected colour comes from the same conversion run on a duplicate, because converting the
  // picture itself would change the input of the saves below.
  ContextPtr matched(ODQDuplicateBitmapContext(picture));
  ASSERT_TRUE(convertContextFromProfile(matched.get(), d.data->profileURL(), renderingIntentPreference(context)));
  const auto expected = rgbAt(matched.get(), 0, 0);
  // Makes sure that the two cases can be told apart. If the conversion left the colour alone, the
  // merged and the kept file would look the same.
  ASSERT_NE(expected, (std::array<std::uint8_t, 3>{20, 200, 60})) << "the profile should move this green";

  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merged" : "kept");
    defaults->setBool(merge, "ODWWWMergeColorProfile");
    SInt64 length = 0;
    // No preview image is asked for here: a null pointer is accepted and the length is still
    // worked out.
    ASSERT_TRUE(calculateWebPreview(context, d.get(), picture, nullptr, &length));
    ASSERT_EQ(saveImageForWeb(context, d.get(), picture), noErr);
    EXPECT_EQ(std::uintmax_t(length), std::filesystem::file_size(path));
    // Checked in both rounds. It matters for the second, where the pixels are converted for the
    // file and the picture must still hold the document's own values.
    EXPECT_EQ(rgbAt(picture, 0, 0), (std::array<std::uint8_t, 3>{20, 200, 60})) << "the caller's picture is kept";
    const std::string pixel = test::captureCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "print(*im.convert('RGB').getpixel((0, 0)), 'icc' in im.info)\" " + test::shellQuoted(path));
    // Merged files must show the converted colour, the others the document's numbers unchanged.
    const auto want = merge ? expected : std::array<std::uint8_t, 3>{20, 200, 60};
    const std::string rgb = std::to_string(want[0]) + " " + std::to_string(want[1]) + " " + std::to_string(want[2]);
    // The merged file is compared in full, including "False" for the absence of a profile. For the
    // kept one the colour alone is compared, with the blank behind it, so that the last number has
    // to match to its final digit.
    if (merge) EXPECT_EQ(pixel, rgb + " False\n");
    else EXPECT_EQ(pixel.substr(0, rgb.size() + 1), rgb + " ");
  }
}

}  // namespace
}  // namespace od
