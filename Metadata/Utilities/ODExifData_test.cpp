/*
 * Checks the EXIF texts, numbers, dates and positions from two sides. One test has exiftool write
 * tags into a real JPEG and reads them back through the file path, while the others build records
 * in memory to reach cases such as oversized counts, zero denominators and invalid text. Both ways
 * end in the same object, so the expectations cover parsing and formatting together for files, and
 * formatting alone for built records.
 */
#include "Metadata/Utilities/ODExifData.h"

#include <gtest/gtest.h>

#include <climits>

#include "Backend/Formats/Metadata/EXIFTestRecord.h"
#include "Metadata/ExifTool/ExifToolTestSupport.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

using test::ScratchFolder;

/// An ODExifData over a record a test built.
std::unique_ptr<ODExifData> exifOf(test::Record& record) {
  auto data = ODExifData::initWithRecord(record.r);
  // The object now frees the record, so the test's holder must let go of it or it would be freed
  // twice.
  record.r = nullptr;
  return data;
}

TEST(ODExifData, TextsOfTagsAsExifToolWritesThem) {
  OD_REQUIRE_EXIFTOOL();
  test::startCoreAsInstalled();
  ScratchFolder dir;
  struct Case {
    const char* name;
    const char* arguments;
    UInt16 tag;
    const char* text;
  };
  const Case cases[] = {
      {"exposure 1/250", "-ExposureTime=1/250", 33434, "1/250 s"},
      {"exposure 1/1", "-ExposureTime=1", 33434, "1 s"},
      {"exposure 2/1", "-ExposureTime=2", 33434, "2.0 s"},
      {"exposure 0/1", "-ExposureTime=0", 33434, " "},
      {"focal length", "-FocalLength=50", 37386, "50.0 mm"},
      {"aperture", "-FNumber=2.8", 33437, "2.8"},
      {"ISO, one SHORT", "-ISO=400", 34855, "400"},
      {"maker", "", 271, "Testmaker"},
      {"model of two letters and NUL", "", 272, "T1"},
      {"exposure bias", "-ExposureCompensation=-1", 37380, "-1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("e.jpg");
    // Each case starts from a new file, so tags set by an earlier case cannot affect it.
    std::remove(path.c_str());
    ASSERT_TRUE(test::makeEXIFJPEG(path));
    // Cases without arguments check the tags that makeEXIFJPEG itself writes.
    if (*c.arguments) {
      ASSERT_TRUE(test::exifToolSet(path, c.arguments));
    }
    const auto exif = ODExifData::initWithFileAtPath(path);
    ASSERT_TRUE(exif);
    EXPECT_EQ(exif->stringValueForTag(c.tag).value_or("<none>"), c.text);
  }
  // The date, the thumbnail and the resolution of the same file.
  const std::string path = dir.file("t.jpg");
  ASSERT_TRUE(test::makeEXIFJPEG(path));
  ASSERT_TRUE(test::exifToolSet(path, "-XResolution=300 -YResolution=150 -ResolutionUnit=cm"));
  auto exif = ODExifData::initWithFileAtPath(path);
  ASSERT_TRUE(exif);
  EXPECT_EQ(exif->creationDateText().value_or(""), "2010:01:02 03:04:05");
  EXPECT_EQ(exif->resolution(), "300.0 x 150.0 pixels per centimeter");
  // The unit written as cm is stored as 3, which resolution() above showed in words.
  EXPECT_EQ(exif->longValueForTag(296), 3);
  // No entry has this tag, so the value for "none" comes back.
  EXPECT_EQ(exif->longValueForTag(999), INT64_MAX);
  ASSERT_TRUE(exif->isThumbnailAvailable());
  EXPECT_FALSE(exif->isGPSPositionAvailable());
  CGImageRef thumb = exif->thumbnail();
  ASSERT_TRUE(thumb);
  // The thumbnail holds its own pixels: it outlives the object and its record.
  exif.reset();
  const std::string size = test::captureCommand(
      "/usr/bin/exiftool -b -ThumbnailImage " + test::shellQuoted(path) +
      " | /usr/bin/python3 -c \"import sys, io; from PIL import Image; print(Image.open(io.BytesIO("
      "sys.stdin.buffer.read())).size)\"");
  // Pillow prints a size as "(width, height)" and a line end, so the expected text is built in
  // that form from the decoded image.
  EXPECT_EQ(size, "(" + std::to_string(CGImageGetWidth(thumb)) + ", " + std::to_string(CGImageGetHeight(thumb)) +
                      ")\n");
  EXPECT_GT(CGImageGetBytesPerRow(thumb), 0u);
  CGImageRelease(thumb);
  // A file without EXIF has no object.
  test::writeFileBytes(dir.file("x.jpg"), {0xFF, 0xD8, 0xFF, 0xD9});
  // These four bytes are just the start and end markers of a JPEG, with no segment between them.
  EXPECT_FALSE(ODExifData::initWithFileAtPath(dir.file("x.jpg")));
}

TEST(ODExifData, ValueListsStayInsideTheirData) {
  test::Record record;
  std::vector<UInt8> twelve;
  // The high byte goes first, as numbers in entry data are big-endian.
  for (UInt16 v = 1; v <= 12; ++v) twelve.insert(twelve.end(), {UInt8(v >> 8), UInt8(v)});
  record.add(kEXIFSectionMain, 0x0102, kEXIFTypeShort, 12, 0, twelve);
  // A count larger than the data holds: only the values inside are read.
  record.add(kEXIFSectionMain, 0x0103, kEXIFTypeLong, 1000, 0, {0, 0, 0, 7, 0, 0, 0, 8});
  // Two SHORTs inline in a big-endian block.
  record.add(kEXIFSectionMain, 0x0104, kEXIFTypeShort, 2, 0x00050006);
  // Read as a signed 32-bit number, 0xFFFFFFFE is -2.
  record.add(kEXIFSectionMain, 0x0105, kEXIFTypeSLong, 1, 0xFFFFFFFE);
  record.add(kEXIFSectionMain, 0x0106, kEXIFTypeByte, 4, 0x04030201);
  // With a denominator of 0 there is no quotient, and a blank is expected.
  record.rational(kEXIFSectionMain, 0x0107, {7, 0});
  // The byte 0xFF cannot occur in UTF-8, so the whole text is refused.
  record.text(kEXIFSectionMain, 0x0108, std::string("caf\xff"));
  const auto exif = exifOf(record);
  // Ten of the twelve values are listed, and the dots stand for the rest.
  EXPECT_EQ(exif->stringValueForTag(0x0102).value_or(""), "{1,2,3,4,5,6,7,8,9,10,...}");
  // The eight data bytes hold two LONGs; the dots appear because the count says 1000.
  EXPECT_EQ(exif->stringValueForTag(0x0103).value_or(""), "{7,8,...}");
  EXPECT_EQ(exif->stringValueForTag(0x0104).value_or(""), "{5,6}");
  EXPECT_EQ(exif->stringValueForTag(0x0105).value_or(""), "-2");
  EXPECT_EQ(exif->stringValueForTag(0x0106).value_or(""), "4,3,2,1");
  EXPECT_EQ(exif->stringValueForTag(0x0107).value_or(""), " ");
  EXPECT_FALSE(exif->stringValueForTag(0x0108));  // not UTF-8
  EXPECT_FALSE(exif->stringValueForTag(0x0999));
}

TEST(ODExifData, ResolutionDateAndPosition) {
  {
    test::Record record;
    record.text(kEXIFSectionMain, 271, "Maker");
    // The record has other entries but no resolution tags, so both numbers and the unit fall back.
    EXPECT_EQ(exifOf(record)->resolution(), "72.0 x 72.0 ppi");
  }
  {
    test::Record record;
    // Hour 25 does not exist, so this entry must be skipped in favour of the next one.
    record.text(kEXIFSectionExif, 36867, "2019:02:30 25:00:00");
    record.text(kEXIFSectionExif, 36868, "2019:03:01 10:11:12");
    const auto exif = exifOf(record);
    EXPECT_EQ(exif->creationDateText().value_or(""), "2019:03:01 10:11:12");
    EXPECT_TRUE(exif->creationDate());
  }
  {
    test::Record record;
    record.rational(kEXIFSectionGPS, 2, {48, 1, 30, 1, 0, 1});
    // The letter and its NUL fit into the inline value, with the letter in the lowest byte.
    record.add(kEXIFSectionGPS, 1, kEXIFTypeASCII, 2, 'N');
    record.rational(kEXIFSectionGPS, 4, {11, 1, 15, 1, 36, 1});
    record.add(kEXIFSectionGPS, 3, kEXIFTypeASCII, 2, 'W');
    const auto exif = exifOf(record);
    ASSERT_TRUE(exif->isGPSPositionAvailable());
    double lat = 0, lon = 0;
    std::string latText, lonText;
    ASSERT_TRUE(exif->getLatitude(&lat, &latText, &lon, &lonText));
    EXPECT_DOUBLE_EQ(lat, 48.5);
    // The reference W makes the longitude negative: 11 + 0.25 + 0.01 gives -11.26.
    EXPECT_DOUBLE_EQ(lon, -(11 + 15 / 60.0 + 36 / 3600.0));
    EXPECT_EQ(latText, "GPS Latitude: 48\u00BA 30' 0.00\" N");
    // The text shows the absolute value and turns the sign into the letter W.
    EXPECT_EQ(lonText, "GPS Longitude: 11\u00BA 15' 36.00\" W");
  }
}

}  // namespace
}  // namespace od
