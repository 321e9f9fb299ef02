#include "Backend/Shared/Entries/MetadataEntries.h"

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
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Entries/DocumentAccessors.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Utils/Base64.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;

class MetadataEntries : public CoreFixture {
 protected:
  /// A document whose pixel (x, y) from the top has a colour of its own.
  Doc gradientDocument(std::size_t w, std::size_t h) {
    return newDocument(rgbContext(w, h, [](std::size_t x, std::size_t y) {
      return std::array<std::uint8_t, 3>{std::uint8_t(x * 6), std::uint8_t(y * 8), 77};
    }));
  }
  test::ScratchFolder scratch;
};

/// The JPEG with an APP13 segment (Photoshop 3.0, resource 0x0404) holding the IIM bytes.
std::vector<std::uint8_t> jpegWithIIM(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t> iim) {
  if (iim.size() % 2) iim.push_back(0);
  std::vector<std::uint8_t> body = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0,
                                    '8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};
  for (int shift : {24, 16, 8, 0}) body.push_back(std::uint8_t(iim.size() >> shift));
  body.insert(body.end(), iim.begin(), iim.end());
  const std::size_t length = body.size() + 2;
  std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0xED, std::uint8_t(length >> 8), std::uint8_t(length)};
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

std::string blockText(const void* block) {
  return std::string(static_cast<const char*>(block), std::size_t(getSizedBlockSize(block)));
}

TEST_F(MetadataEntries, CommentIsUTF8ElseSystemEncodingAndNoneRemovesIt) {
  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  EXPECT_FALSE(getDocComment(d.get()));
  setDocComment(d.get(), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(blockText(d.rec()->KommentarPtr), "Gr\xC3\xBC\xC3\x9F" "e");  // no terminating zero
  EXPECT_EQ(getDocComment(d.get()).value_or("<none>"), "Gr\xC3\xBC\xC3\x9F" "e");
  struct Case {
    std::string stored;
    const char* expected;
  };
  const Case cases[] = {
      {"Gr\x9F\xA7" "e", "Gr\xC3\xBC\xC3\x9F" "e"},  // Mac Roman, not UTF-8
      {"\xEF\xBB\xBFok", "ok"},                       // byte-order mark
      {std::string("cut\0", 4), "cut"},               // a terminator some readers keep
  };
  for (const Case& c : cases) {
    setDocComment(d.get(), std::nullopt);
    d.rec()->KommentarPtr = allocateSizedBlock(c.stored.size());
    std::memcpy(d.rec()->KommentarPtr, c.stored.data(), c.stored.size());
    EXPECT_EQ(getDocComment(d.get()).value_or("<none>"), c.expected);
  }
  setDocComment(d.get(), std::nullopt);
  EXPECT_EQ(d.rec()->KommentarPtr, nullptr);
  EXPECT_FALSE(getDocComment(d.get()));
}

TEST_F(MetadataEntries, EXIFLinesTagsAndThumbnail) {
  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  EXPECT_EQ(getDocEXIFCount(d.get()), 0);
  EXPECT_FALSE(getEXIFText(d.get()));
  test::Record exif;
  exif.rational(kEXIFSectionExif, 0x829A, {1, 250});
  exif.text(kEXIFSectionMain, 270, "");  // an empty description
  exif.add(kEXIFSectionThumbnail, 513, kEXIFTypeLong, 1, 0);  // offset entry, data missing
  formatEXIFTextRecords(exif.r);
  setDocEXIFData(d.get(), exif.r);

  const SInt64 count = getDocEXIFCount(d.get());
  ASSERT_GT(count, 0);
  bool sawHeading = false;
  for (SInt64 i = 0; i < count; ++i) {
    const auto name = copyDocEXIFDescriptionAtIndex(d.get(), i).value_or("");
    EXPECT_EQ(isDocEXIFSectionAtIndex(d.get(), i), name.rfind("--", 0) == 0) << name;
    sawHeading = sawHeading || isDocEXIFSectionAtIndex(d.get(), i);
    if (getDocEXIFTagAtIndex(d.get(), i) == 0x829A) {
      EXPECT_EQ(getDocEXIFSectionTagAtIndex(d.get(), i), kEXIFSectionExif);
      EXPECT_EQ(copyDocEXIFValueAtIndex(d.get(), i), getDocEXIFValueForTag(d.get(), 0x829A));
      EXPECT_EQ(name, getDocEXIFNameForTag(d.get(), 0x829A).value_or(""));
    }
  }
  EXPECT_TRUE(sawHeading);
  EXPECT_EQ(getDocEXIFNameForTag(d.get(), 0x829A).value_or(""), "Exposure time");
  EXPECT_EQ(getDocEXIFValueForTag(d.get(), 270).value_or("<none>"), " ");  // empty value: one blank
  EXPECT_FALSE(getDocEXIFValueForTag(d.get(), 0x1234));
  EXPECT_FALSE(getDocEXIFNameForTag(d.get(), 0x1234));

  // Every entry as "name<TAB>value".
  const std::string text = getEXIFText(d.get()).value_or("");
  EXPECT_NE(text.find("Exposure time\t"), std::string::npos) << text;

  // The thumbnail needs the entry's data, not only the entry.
  EXPECT_FALSE(canDocShowEXIFThumbnail(d.get()));
  EXIFRec& thumb = const_cast<EXIFRec&>(*exif.find(kEXIFSectionThumbnail, 513));
  thumb.data = static_cast<UInt8*>(allocateSizedBlock(4));
  std::memcpy(thumb.data, "\xFF\xD8\xFF\xD9", 4);
  thumb.dataLength = 4;
  EXPECT_TRUE(canDocShowEXIFThumbnail(d.get()));
  setDocEXIFData(d.get(), nullptr);  // the test record frees it
}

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
  setDocIPTCField(context, d.get(), kIPTCKeywords, "Smith, John; sea");
  syncDocIPTCToXMP(d.get());
  ASSERT_NE(d.rec()->XMPHdl, nullptr);
  const std::string packet = getDocXMPString(d.get()).value_or("");
  EXPECT_EQ(packet.find('\n'), std::string::npos);
  EXPECT_NE(packet.find('\r'), std::string::npos);
  EXPECT_NE(packet.find("Harbour"), std::string::npos);

  // A second document parses the packet when first asked; the keywords read back whole.
  Doc e = newDocument(solidContext(2, 2, 0, 0, 0));
  e.rec()->XMPHdl = NewHandle(Size(GetHandleSize(d.rec()->XMPHdl)));
  std::memcpy(*e.rec()->XMPHdl, *d.rec()->XMPHdl, std::size_t(GetHandleSize(d.rec()->XMPHdl)));
  auto parsed = getDocXMPMetaData(e.get(), false);
  ASSERT_TRUE(parsed);
  test::LazyIPTCRecord back;
  fillIPTCRecordFromXMP(context, parsed->xmpMetaObject(), &back.r, 1, 0, nullptr, 0);
  ASSERT_TRUE(back.r);
  EXPECT_EQ(test::entries(back->keywords, back->keywordCount), (std::vector<std::string>{"Smith, John", "sea"}));

  // A packet that does not parse gives nothing.
  Doc f = newDocument(solidContext(2, 2, 0, 0, 0));
  f.rec()->XMPHdl = NewHandle(5);
  std::memcpy(*f.rec()->XMPHdl, "<?xp ", 5);
  EXPECT_FALSE(getDocXMPMetaData(f.get(), false));
  EXPECT_EQ(f.rec()->XMPClassPtr, nullptr);
}

TEST_F(MetadataEntries, IPTCFieldsAreReadWithoutMakingTheRecord) {
  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  EXPECT_FALSE(getDocIPTCField(d.get(), kIPTCCaption));
  EXPECT_EQ(getDocIPTCUrgency(d.get()), 0);
  EXPECT_EQ(getDocIPTCCopyrightStatus(d.get()), 0);
  EXPECT_EQ(getDocRating(d.get()), 0);
  EXPECT_EQ(getDocIPTCRecord(d.get()), nullptr);

  setDocIPTCField(context, d.get(), kIPTCCaption, "A caption");
  ASSERT_NE(getDocIPTCRecord(d.get()), nullptr);
  EXPECT_EQ(getDocIPTCUrgency(d.get()), -1);
  EXPECT_EQ(getDocIPTCField(d.get(), kIPTCCaption).value_or(""), "A caption");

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
    IPTCValue** list = nullptr;
    SInt32* count = nullptr;
    ASSERT_TRUE(iptcListFieldForIndex(getDocIPTCRecord(d.get()), c.index, &list, &count));
    EXPECT_EQ(test::entries(*list, *count), c.stored) << c.text;
    EXPECT_EQ(getDocIPTCField(d.get(), c.index).value_or("<none>"), c.readBack) << c.text;
  }

  for (auto [set, stored] : {std::pair{7, 0}, {1, 1}, {2, 2}, {-3, 0}}) {
    setDocIPTCCopyrightStatus(d.get(), set);
    EXPECT_EQ(getDocIPTCRecord(d.get())->copyrightStatus, stored) << set;
  }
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
  disposeDocIPTCRecord(d.get());
  EXPECT_EQ(getDocIPTCRecord(d.get()), nullptr);
  EXPECT_TRUE(setDocRating(d.get(), 4));  // makes the record
  EXPECT_EQ(getDocRating(d.get()), 4);
  EXPECT_EQ(getDocIPTCUrgency(d.get()), -1);
}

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
  T_IPTCRecS* before = getDocIPTCRecord(e.get());
  pasteDocIPTCData(context, e.get(), {});  // empty data keeps the record
  EXPECT_EQ(getDocIPTCRecord(e.get()), before);
  EXPECT_EQ(getDocIPTCField(e.get(), kIPTCHeadline).value_or(""), "old");
  pasteDocIPTCData(context, e.get(), *iim);
  EXPECT_EQ(getDocIPTCField(e.get(), kIPTCCaption).value_or(""), "Pier at dusk");
  EXPECT_EQ(getDocIPTCField(e.get(), kIPTCKeywords).value_or(""), "pier; dusk");
  EXPECT_EQ(getDocIPTCField(e.get(), kIPTCHeadline).value_or(""), "");  // the old record is gone
}

TEST_F(MetadataEntries, IPTCFilesAgreeWithExifToolAndReloadEqual) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::havePythonModule("os"),
                       "exiftool, imagemagick and Python");
  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  setDocIPTCField(context, d.get(), kIPTCCaption, "Pier at dusk");
  setDocIPTCField(context, d.get(), kIPTCHeadline, "Harbour");
  setDocIPTCField(context, d.get(), kIPTCCity, "Z\xC3\xBCrich");
  setDocIPTCField(context, d.get(), kIPTCKeywords, "pier; dusk; sea");
  struct Case {
    bool asIIM;
    const char* name;
    const char* group;
    std::vector<std::string> expected;  // ExifTool's JSON lines
  };
  const Case cases[] = {
      {true, "fields.iptc", "-IPTC:all",
       {"\"Caption-Abstract\": \"Pier at dusk\"", "\"Headline\": \"Harbour\"", "\"City\": \"Z\xC3\xBCrich\"",
        "\"pier\",", "\"dusk\",", "\"sea\""}},
      {false, "fields.xmp", "-XMP:all",
       {"\"Description\": \"Pier at dusk\"", "\"Headline\": \"Harbour\"", "\"City\": \"Z\xC3\xBCrich\"",
        "\"pier\",", "\"dusk\",", "\"sea\""}},
  };
  ASSERT_TRUE(test::runCommand("convert -size 4x4 xc:white '" + scratch.file("carrier.jpg") + "'"));
  const std::string probePath = scratch.file("carrier.jpg");
  const bool xattrs = setxattr(probePath.c_str(), "user.od-probe", "1", 1, 0) == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.file(c.name);
    test::writeFileBytes(path, {'o', 'l', 'd'});
    FSRef file;
    ASSERT_EQ(FSRefFromPOSIXPath(path, &file), noErr);
    ASSERT_EQ(saveDocIPTCToFile(context, d.get(), &file, c.asIIM), noErr);
    // ExifTool reads no bare IIM file: the bytes go into a JPEG's Photoshop segment.
    const std::string probe = c.asIIM ? scratch.file("carrier-iim.jpg") : path;
    if (c.asIIM) test::writeFileBytes(probe, jpegWithIIM(test::readFileBytes(scratch.file("carrier.jpg")),
                                                         test::readFileBytes(path)));
    const std::string json = test::captureCommand("exiftool -j " + std::string(c.group) + " '" + probe + "'");
    for (const std::string& line : c.expected) EXPECT_NE(json.find(line), std::string::npos) << line << "\n" << json;
    // The file type lives in the Finder information's extended attribute (where the
    // file system keeps extended attributes).
    if (xattrs) {
      EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import os, sys; "
                                     "print(os.getxattr(sys.argv[1], 'user.com.apple.FinderInfo')[:4].decode())\" '" +
                                     path + "'"),
                "8BFI\n");
    }

    Doc e = newDocument(solidContext(2, 2, 0, 0, 0));
    loadDocIPTCFromFile(context, e.get(), &file);
    for (int index : {kIPTCCaption, kIPTCHeadline, kIPTCCity, kIPTCKeywords})
      EXPECT_EQ(getDocIPTCField(e.get(), index), getDocIPTCField(d.get(), index)) << index;
  }

  // A save that has nothing to write leaves the old file as it was.
  const std::string path = scratch.file("kept.iptc");
  test::writeFileBytes(path, {'o', 'l', 'd'});
  FSRef file;
  ASSERT_EQ(FSRefFromPOSIXPath(path, &file), noErr);
  Doc empty = newDocument(solidContext(2, 2, 0, 0, 0));
  createDocIPTCRecord(empty.get());
  EXPECT_NE(saveDocIPTCToFile(context, empty.get(), &file, true), noErr);
  EXPECT_EQ(test::readFileBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

TEST_F(MetadataEntries, OrganiserCropIsHeldInsideTheImage) {
  Doc d = newDocument(solidContext(1000, 500, 0, 0, 0));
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
  const Case cases[] = {
      {0.1, 0.2, 0.9, 0.8, {100, 100, 900, 400}},
      {nan, nan, nan, nan, {0, 0, 1000, 500}},
      {-0.5, -1e300, 1.5, 1e300, {0, 0, 1000, 500}},
      {0.8, 0.6, 0.2, 0.1, {800, 300, 800, 300}},  // left past right
  };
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
  rec->faceNames[0] = static_cast<char*>(allocateSizedBlock(4));
  std::memcpy(rec->faceNames[0], "Ann", 4);
  rec->faceLeft[0] = 0.25, rec->faceTop[0] = 0.5, rec->faceWidth[0] = 0.1, rec->faceHeight[0] = 0.2;
  double fl = 0, ft = 0, fw = 0, fh = 0;
  std::optional<std::string> name;
  EXPECT_EQ(getOrganiserFaceCount(d.get()), 1);
  ASSERT_TRUE(getOrganiserFace(d.get(), 0, &fl, &ft, &fw, &fh, &name));
  EXPECT_EQ(std::vector<double>({fl, ft, fw, fh}), std::vector<double>({0.25, 0.5, 0.1, 0.2}));
  EXPECT_EQ(name.value_or(""), "Ann");
  EXPECT_FALSE(getOrganiserFace(d.get(), 1, &fl, &ft, &fw, &fh, &name));
  EXPECT_FALSE(name);
  rec->faceCount = 100000;  // a damaged count never reads past the table
  EXPECT_EQ(getOrganiserFaceCount(d.get()), kIPTCMaxFaces);
}

TEST_F(MetadataEntries, FileTextsComparisonLineAndTimeCode) {
  Doc d = newDocument(solidContext(60, 30, 0, 0, 0));
  EXPECT_EQ(getDocFilePathText(d.get(), false), "invalid path");  // unsaved
  const std::string path = scratch.file("harbour.jpg");
  test::writeFileBytes(path, {1});
  d.get()->setFileURL(path);
  EXPECT_EQ(getDocFilePathText(d.get(), false), "invalid path");  // no valid file reference yet
  d.rec()->SpecGueltig = 1;
  std::string colons = path.substr(1), backslashes = path;
  std::replace(colons.begin(), colons.end(), '/', ':');
  std::replace(backslashes.begin(), backslashes.end(), '/', '\\');
  EXPECT_EQ(getDocFilePathText(d.get(), false), colons);
  EXPECT_EQ(getDocFilePathText(d.get(), true), backslashes);
  std::filesystem::remove(path);
  EXPECT_EQ(getDocFilePathText(d.get(), true), "invalid path");

  Str255 text;
  getCompareFileInfo(d.get(), text, true);
  EXPECT_EQ(stringWithPascalString(text), "harbour.jpg (60x30, 32)");
  getCompareFileInfo(d.get(), text, false);
  EXPECT_EQ(stringWithPascalString(text), "(60x30, 32)");

  getStr255("01:02:03:04", d.rec()->SMPTE_time_code);
  getStr255("ub", d.rec()->SMPTE_user_bits);
  getSMPTETimeCode(d.get(), text);
  EXPECT_EQ(stringWithPascalString(text), "01:02:03:04");
  getSMPTEUserBits(d.get(), text);
  EXPECT_EQ(stringWithPascalString(text), "ub");
}

/// The data after "data:image/<type>;base64,", with its line structure checked: lines
/// of 80 characters, each ended by CR LF, the last one shorter or equal.
std::vector<std::uint8_t> dataURLBytes(const std::string& url, const std::string& type) {
  const std::string head = "data:image/" + type + ";base64,";
  EXPECT_EQ(url.rfind(head, 0), 0u) << url.substr(0, 40);
  std::string body = url.substr(std::min(url.size(), head.size()));
  std::string joined;
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t end = body.find("\r\n", at);
    const std::string line = body.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end != std::string::npos && end + 2 < body.size()) {
      EXPECT_EQ(line.size(), 80u);
    }
    EXPECT_LE(line.size(), 80u);
    joined += line;
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return base64DecodedData(joined).value_or(std::vector<std::uint8_t>{});
}

TEST_F(MetadataEntries, DataURLsHoldTheSelectionAsTheWritersWriteIt) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  Doc d = gradientDocument(40, 30);
  // The whole layer as PNG, then the selection: Pillow's crop of the first is the second.
  const auto whole = dataURLBytes(getDataURLForPNG(context, d.get()).value_or(""), "png");
  ASSERT_FALSE(whole.empty());
  addRectToSelection(context, d.get(), CGRectMake(5, 4, 20, 10));
  const auto part = dataURLBytes(getDataURLForPNG(context, d.get()).value_or(""), "png");
  ASSERT_FALSE(part.empty());
  test::writeFileBytes(scratch.file("whole.png"), whole);
  test::writeFileBytes(scratch.file("part.png"), part);
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "w = Image.open(sys.argv[1] + '/whole.png').convert('RGB')\n"
      "p = Image.open(sys.argv[1] + '/part.png').convert('RGB')\n"
      "assert w.size == (40, 30), w.size\n"
      "assert w.getpixel((7, 3)) == (42, 24, 77), w.getpixel((7, 3))\n"
      "assert p.size == (20, 10), p.size\n"
      "# selection rectangles count rows from the bottom: y 4 to 14 are rows 16 to 26 from the top\n"
      "assert list(w.crop((5, 16, 25, 26)).getdata()) == list(p.getdata())\n";
  EXPECT_TRUE(test::runPython(scratch.path(), script, scratch.path()))
      << test::captureCommand("cat " + scratch.file("python.log"));

  // The JPEG text carries the very file our writer makes of the selection.
  const auto jpeg = dataURLBytes(getDataURLForJPEG(context, d.get()).value_or(""), "jpg");
  ASSERT_GT(jpeg.size(), 4u);
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 w = 0, h = 0;
  bool used = false, extracted = false;
  acquireEditContexts(context, d.get(), &image, &alpha, &w, &h, true, &used, &extracted);
  FSRef folder;
  ASSERT_EQ(FSRefFromPOSIXPath(scratch.path(), &folder), noErr);
  T_SavePrefsRecS prefs{};
  context->copySavePrefsTo(&prefs);
  ASSERT_TRUE(writeJPEGImage(context, d.get(), image, w, h, "direct.jpg", folder, false, false, 2, nullptr,
                             "direct.jpg", &prefs, nullptr, context->stdUserDefaults(), false));
  releaseEditContexts(d.get(), &image, &alpha, used, extracted, false);
  EXPECT_EQ(jpeg, test::readFileBytes(scratch.file("direct.jpg")));

  const auto gif = dataURLBytes(getDataURLForGIF(context, d.get()).value_or(""), "gif");
  ASSERT_GT(gif.size(), 6u);
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 3), "GIF");
}

TEST_F(MetadataEntries, ExifToolTextIsMadeOncePerDocument) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "exiftool and imagemagick");
  const std::string path = scratch.file("tagged.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 16x8 gradient:red-blue '" + path +
                               "' && exiftool -q -overwrite_original -Make=Cam -Model=M1 '" + path + "'"));
  std::string expected = test::captureCommand("exiftool -a -g1 -t '" + path + "'");
  std::replace(expected.begin(), expected.end(), '\n', '\r');
  if (!expected.empty()) expected.pop_back();  // the capture gives up its last byte to the terminator

  setExifToolScriptPath(kSystemExifToolScriptPath);  // as the program's start does
  Doc none = newDocument(solidContext(2, 2, 0, 0, 0));
  EXPECT_FALSE(getDocExifToolInfo(none.get()));  // no file: nothing runs
  EXPECT_EQ(none.rec()->EXIFTOOLValid, 0);

  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  d.get()->setFileURL(path);
  d.rec()->SpecGueltig = 1;
  const std::string first = getDocExifToolInfo(d.get()).value_or("");
  // Reading the file moves its access time: that line may differ between the runs.
  const auto withoutAccessTime = [](std::string text) {
    const std::size_t at = text.find("File Access Date/Time");
    if (at != std::string::npos) text.erase(at, text.find('\r', at) - at);
    return text;
  };
  EXPECT_EQ(withoutAccessTime(first), withoutAccessTime(expected));
  EXPECT_NE(first.find("Cam"), std::string::npos);
  std::filesystem::remove(path);  // a second run would now see no file
  EXPECT_EQ(getDocExifToolInfo(d.get()).value_or(""), first);
}

// A value of four bytes or less (the Flash tag is one SHORT) lives in its entry: the
// lookup finds the entry (its type) without a data block, and the value, its line and
// the document's value text come from the entry itself, as ExifTool reads the file.
TEST_F(MetadataEntries, InlineEXIFValuesWrittenByExifToolAreFound) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "exiftool and imagemagick");
  const std::string path = scratch.file("flash.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 16x8 gradient:red-blue '" + path +
                               "' && exiftool -q -overwrite_original -ExifIFD:Flash#=25 -ISO=200 '" + path + "'"));
  EXIFStructRec* exif = nullptr;
  readEXIFFromPath(path, &exif);
  ASSERT_TRUE(exif);
  formatEXIFTextRecords(exif);  // as the load does
  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  d.rec()->EXIFDataPtr = exif;  // the document frees it
  for (const auto& [tag, name] : {std::pair<UInt16, const char*>{37385, "Flash"}, {34855, "ISO"}}) {
    SCOPED_TRACE(name);
    UInt64 length = 9;
    UInt8* data = nullptr;
    UInt16 type = 0;
    findEXIFEntryData(exif, kEXIFSectionExif, tag, &length, &data, &type);
    EXPECT_EQ(type, kEXIFTypeShort);
    EXPECT_EQ(length, 0u);
    UInt64 value = 0;
    ASSERT_EQ(getEXIFEntryValue(exif, kEXIFSectionExif, tag, &value), 1);
    EXPECT_EQ(std::to_string(value) + "\n",
              test::captureCommand("exiftool -s -s -s -n -ExifIFD:" + std::string(name) + " '" + path + "'"));
    EXPECT_TRUE(getDocEXIFValueForTag(d.get(), tag));
  }
  EXPECT_EQ(getDocEXIFValueForTag(d.get(), 37385).value_or(""), "Flash fired, auto mode.");
}

}  // namespace
}  // namespace od
