/*
 * Turns IPTC records into dictionaries and back, then moves metadata blocks between small pictures
 * made on the spot. The first two tests work in memory on records built by hand. The other two
 * take blocks out of one file, paste them into another and let exiftool read the result, so the
 * code is not checked by its own reader. Where a paste must change nothing, a checksum taken
 * before it is compared with one taken after it.
 */
#include "Backend/BrowserCommands/IPTCDictionaries.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Utils/HostServices.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

class IPTCDictionariesTest : public test::BrowserCommandsTest {
 protected:
  bool toolsPresent() { return test::havePillow() && test::haveTool("exiftool"); }
  // Makes a 32 by 24 JPEG and answers its path. Exiftool runs only when assignments are given, so
  // jpeg("t.jpg") is the picture as Pillow wrote it. The -overwrite_original option keeps exiftool
  // from leaving a backup copy beside it.
  std::string jpeg(const std::string& name, const std::string& assignments = "") {
    const std::string path = pillowPicture(name, 32, 24, "quality=90");
    if (!assignments.empty()) exiftool("-overwrite_original -q " + assignments, path);
    return path;
  }
};

TEST_F(IPTCDictionariesTest, DictionaryBothWays) {
  T_IPTCRecS* rec = nullptr;
  createIPTCRecordIfNeeded(&rec);
  for (const char* k : {"a", "b", "c"}) appendIPTCListEntry(&rec->keywords, &rec->keywordCount, k, 1);
  setIPTCValueFromString(&rec->caption, "Caf\xC3\xA9");
  // Two values that must not reach the dictionary: an empty text, and two bytes that can't occur
  // in UTF-8.
  setIPTCValueFromString(&rec->headline, "");
  setIPTCValueFromBytes(&rec->city, "\xFF\xFE", 2);
  rec->urgency = 3;
  IPTCDictionary d = createDictionaryFromIPTCRecord(rec);
  freeIPTCRecord(&rec);
  EXPECT_EQ(d["Keywords"], "a;b;c;");
  EXPECT_EQ(d["People"], "");
  EXPECT_EQ(d["Caption"], "Caf\xC3\xA9");
  // Absence is tested with count(), since d["Headline"] would insert an empty text and so hide
  // whether the key was there.
  EXPECT_EQ(d.count("Headline"), 0u);
  EXPECT_EQ(d.count("City"), 0u);
  EXPECT_EQ(d["Urgency"], "3");
  EXPECT_EQ(d["CopyrightStatus"], "0");

  // The way back splits "a;b;c;" into three entries; the closing ";" must not produce an empty
  // fourth one.
  T_IPTCRecS* back = createIPTCRecordFromDictionary(context, d);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->keywordCount, 3);
  EXPECT_EQ(std::string(back->keywords[2], 1), "c");
  EXPECT_EQ(back->urgency, 3);
  EXPECT_EQ(createDictionaryFromIPTCRecord(back), d);
  disposeIPTCRecord(&back);
  EXPECT_EQ(back, nullptr);

  // A null text stands for a missing key, which keeps -1, while "x" is present but no number and
  // gives 0. Leading blanks and a minus sign are accepted.
  const std::tuple<const char*, SInt32> urgencies[] = {{nullptr, -1}, {"x", 0}, {" 7", 7}, {"-2", -2}};
  for (const auto& [text, urgency] : urgencies) {
    IPTCDictionary u;
    if (text) u["Urgency"] = text;
    T_IPTCRecS* r = createIPTCRecordFromDictionary(context, u);
    EXPECT_EQ(r->urgency, urgency) << (text ? text : "(none)");
    EXPECT_EQ(r->copyrightStatus, 0);
    disposeIPTCRecord(&r);
  }
}

TEST_F(IPTCDictionariesTest, CStringHelpers) {
  // Filled with 'z' so that the comparison with "abc" holds only if the helper writes the closing
  // zero itself.
  std::vector<char> buffer(kLongestIPTCCString + 1, 'z');
  IPTCValue value = nullptr;
  EXPECT_EQ(copyIPTCValueToCString(value, buffer.data()), 0);
  setIPTCValueFromString(&value, "abc");
  EXPECT_EQ(copyIPTCValueToCString(value, buffer.data()), 1);
  EXPECT_STREQ(buffer.data(), "abc");
  freeSizedBlock(&value);

  IPTCValue* list = nullptr;
  SInt32 count = 0;
  EXPECT_EQ(joinIPTCListIntoCString(list, count, buffer.data()), 0);
  appendIPTCListEntry(&list, &count, "one", 3);
  appendIPTCListEntry(&list, &count, "two", 3);
  const std::string big(300, 'x');
  appendIPTCListEntry(&list, &count, big.data(), big.size());
  EXPECT_EQ(joinIPTCListIntoCString(list, count, buffer.data()), 1);
  EXPECT_EQ(std::string(buffer.data()), "one;two;" + std::string(254, 'x'));
  freeIPTCList(&list, &count);
}

TEST_F(IPTCDictionariesTest, DataBlocksOfFiles) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  const std::string plain = jpeg("plain.jpg", "-EXIF:Model=Cam -IPTC:Caption-Abstract=Hello");
  const std::string located = jpeg("gps.jpg", "-EXIF:Model=Cam -GPSLatitude=48.5 -GPSLatitudeRef=N "
                                              "-GPSLongitude=11.25 -GPSLongitudeRef=W");
  const auto exif = createEXIFDataOfFile(ref(plain));
  ASSERT_TRUE(exif);
  // Compared as six bytes, because a string comparison would stop at the first of the two zeros.
  EXPECT_EQ(std::memcmp(exif->data(), "Exif\0\0", 6), 0);
  // Both pictures have EXIF, but only the second has a position, so the model tag alone must not
  // count as GPS data.
  EXPECT_FALSE(createEXIFGPSDataOfFile(ref(plain)));
  EXPECT_TRUE(createEXIFGPSDataOfFile(ref(located)));
  const auto iptc = createIPTCDataOfFile(context, ref(plain));
  ASSERT_TRUE(iptc);
  EXPECT_FALSE(createIPTCDataOfFile(context, ref(located)));
  // The PNG does carry EXIF, but not in a JPEG APP1 segment, so no block comes out of it.
  const std::string png = pillowPicture("p.png", 8, 8);
  exiftool("-overwrite_original -q -EXIF:Model=Cam", png);
  EXPECT_FALSE(createEXIFDataOfFile(ref(png)));

  // Pasted back into other files.
  const std::string target = jpeg("target.jpg", "-XMP-xmp:CreatorTool=Stays -IPTC:Headline=Goes");
  // Exiftool prints no line for a missing tag. The two lines are thus the pasted caption and the
  // kept XMP property, and the old headline is gone.
  pasteIPTCIntoFile(context, *iptc, ref(target));
  EXPECT_EQ(exiftool("-s3 -IPTC:Caption-Abstract -IPTC:Headline -XMP-xmp:CreatorTool", target), "Hello\nStays");
  UInt8 overwrite = 0;
  // 24 bytes are not the 16 of a position, so the EXIF goes in and the GPS block is ignored: only
  // the model is printed.
  pasteEXIFIntoFile(context, *exif, MetadataData(24, 0), &overwrite, ref(target));
  EXPECT_EQ(exiftool("-s3 -EXIF:Model -GPSLatitude", target), "Cam");
  const std::string pngBefore = tool("sha256sum < '" + png + "'");
  pasteEXIFIntoFile(context, *exif, {}, &overwrite, ref(png));
  EXPECT_EQ(tool("sha256sum < '" + png + "'"), pngBefore);
  // Latitude comes first, then longitude, 8 bytes each. The target has no position yet, so this
  // paste works with the overwrite flag still 0.
  double position[2] = {-33.5, 151.25};
  MetadataData gps(16);
  std::memcpy(gps.data(), position, 16);
  pasteEXIFIntoFile(context, {}, gps, &overwrite, ref(target));
  EXPECT_EQ(exiftool("-s3 -n -GPSLatitude -GPSLongitude", target), "-33.5\n151.25");
  // With the overwrite answer given, an existing position is replaced without a question.
  HostServices services = hostServices();
  // Starts from the services in place and swaps only the alert, which now fails the test if a
  // question is asked.
  services.alert = [](const HostAlert& alert) {
    ADD_FAILURE() << alert.message;
    return 1;
  };
  installHostServices(services);
  overwrite = 1;
  position[0] = 10.5;
  std::memcpy(gps.data(), position, 16);
  pasteEXIFIntoFile(context, {}, gps, &overwrite, ref(target));
  resetHostServices();
  EXPECT_EQ(exiftool("-s3 -n -GPSLatitude", target), "10.5");
}

TEST_F(IPTCDictionariesTest, PastedEXIFMustParseAndFitOneSegment) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  const std::string source = jpeg("s.jpg", "-EXIF:Model=Cam");
  const auto exif = createEXIFDataOfFile(ref(source));
  ASSERT_TRUE(exif);
  EXPECT_TRUE(isPastableEXIFData(exif->data(), exif->size()));
  // Drops the six bytes of "Exif" and two zeros, leaving a sound TIFF structure without its
  // header.
  MetadataData noHeader(exif->begin() + 6, exif->end());
  // Has the header, but "QQ" is neither of the TIFF byte order marks "II" and "MM".
  MetadataData garbage = {'E', 'x', 'i', 'f', 0, 0, 'Q', 'Q', 0, 42, 0, 0, 0, 8};
  MetadataData huge = *exif;
  // The start stays valid and only the size is wrong: a JPEG segment's 16-bit length counts its
  // own two bytes, which leaves at most 65533 for the payload.
  huge.resize(70000, 0);
  const std::string target = jpeg("t.jpg");
  const std::string before = tool("sha256sum < '" + target + "'");
  for (const MetadataData& bad : {noHeader, garbage, huge}) {
    EXPECT_FALSE(isPastableEXIFData(bad.data(), bad.size()));
    pasteEXIFIntoFile(context, bad, {}, nullptr, ref(target));
    EXPECT_EQ(tool("sha256sum < '" + target + "'"), before);
  }
}

}  // namespace
}  // namespace od
