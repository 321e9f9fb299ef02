/*
 * Checks the GPS writers against both their stored form and what the readers give back. Record
 * tests work in memory, while file tests write real images in a scratch folder and read them with
 * ExifTool. Alerts are answered by an installed host with a fixed button index, so the overwrite
 * question runs without a user.
 */
#include "Metadata/GPS/GPSTags.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/HostServices.h"
#include "Metadata/ExifTool/ExifToolTestSupport.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Metadata/GPS/ODGPSBridge.h"

namespace od {
namespace {

using test::refOf;
using test::ScratchFolder;

/// Answers alerts with a fixed button and counts them.
struct AlertAnswers {
  // Index of the button that each alert returns, 0 being the first. A test may change it between
  // calls because the lambda reads it at the time of the alert.
  int answer = 0;
  int asked = 0;
  std::vector<HostAlert> alerts;
  AlertAnswers() {
    HostServices s;
    // The lambda keeps a pointer to this object, so the object must stay where it is until its
    // destructor resets the services.
    s.alert = [this](const HostAlert& a) {
      ++asked;
      alerts.push_back(a);
      return answer;
    };
    installHostServices(s);
  }
  ~AlertAnswers() { resetHostServices(); }
};

struct Rational {
  SInt64 numerator, denominator;
  bool operator==(const Rational&) const = default;
};

// Reads a tag as three rationals, or as one when that fails, and gives an empty list for a missing
// tag. The check on the second denominator rejects a triple whose middle part is not a real
// fraction, so that single values fall through to the second read.
std::vector<Rational> rationals(const EXIFStructRec* r, UInt16 tag) {
  SInt64 n[6];
  if (getEXIFRationalTriple(r, kEXIFSectionGPS, tag, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) && n[3] != 0)
    return {{n[0], n[1]}, {n[2], n[3]}, {n[4], n[5]}};
  SInt64 a = 0, b = 0;
  if (getEXIFEntryRational(r, kEXIFSectionGPS, tag, &a, &b)) return {{a, b}};
  return {};
}

TEST(GPSTags, ValueToRationalFollowsTheSizeOfTheValue) {
  struct Case {
    double value;
    Rational expected;
  };
  // One value for each denominator, then the rounding: 1000.25 times 10 is 10002.5, which goes to
  // 10003, and the negative value goes to -10003, away from zero.
  const Case cases[] = {{1500.0, {15000, 10}}, {270.0, {27000, 100}}, {12.3, {12300, 1000}},
                        {1.5, {15000, 10000}}, {0.5, {50000, 100000}}, {1000.25, {10003, 10}}, {-1000.25, {-10003, 10}}};
  for (const Case& c : cases) {
    Rational r{};
    valueToRational(c.value, &r.numerator, &r.denominator);
    EXPECT_EQ(r, c.expected) << c.value;
  }
}

TEST(GPSTags, WritesAPositionIntoARecord) {
  // Starting from null makes the writer create the record, which is also the condition for the
  // Software entry checked below.
  EXIFStructRec* record = nullptr;
  GPSWriteValues v;
  v.hasAltitude = true;
  v.hasDirection = true;
  v.latitude = 45;
  v.longitude = -70.25;
  v.altitude = -12.3;
  v.destinationDistance = 1500;
  v.imageDirection = -90;
  v.destinationBearing = 10;
  v.pitch = -5;
  ASSERT_TRUE(setGPSInEXIFRecord(&record, v));
  ASSERT_NE(record, nullptr);
  char software[32];
  ASSERT_TRUE(getEXIFEntryBytes(record, kEXIFSectionMain, 305, software, sizeof software));
  EXPECT_STREQ(software, "Ordalith");
  // 45 degrees have no minutes or seconds, and -70.25 gives 70 degrees and 15 minutes; the sign
  // survives only in the W checked next.
  EXPECT_EQ(rationals(record, 2), (std::vector<Rational>{{45, 1}, {0, 1}, {0, 100}}));
  EXPECT_EQ(rationals(record, 4), (std::vector<Rational>{{70, 1}, {15, 1}, {0, 100}}));
  UInt64 ref = 0;
  ASSERT_TRUE(getEXIFEntryValue(record, kEXIFSectionGPS, 3, &ref));
  // The letter is the first byte of the entry, found in the low byte of the value; the mask drops
  // the rest.
  EXPECT_EQ(char(ref & 0xFF), 'W');
  ASSERT_TRUE(getEXIFEntryValue(record, kEXIFSectionGPS, 5, &ref));
  EXPECT_EQ(ref & 0xFF, 1u);
  EXPECT_EQ(rationals(record, 6), (std::vector<Rational>{{12300, 1000}}));
  // -90 is stored as 270 with denominator 100, and 1500 metres as 1.5 kilometres with denominator
  // 10000. The pitch of -5 is stored as 355.
  EXPECT_EQ(rationals(record, 17), (std::vector<Rational>{{27000, 100}}));
  EXPECT_EQ(rationals(record, 26), (std::vector<Rational>{{15000, 10000}}));
  EXPECT_EQ(rationals(record, kGPSPitchTag), (std::vector<Rational>{{35500, 100}}));

  GPSDetails d;
  // The way back through the reader must undo each conversion: W gives a negative longitude, 270
  // becomes -90, 1.5 kilometres become 1500 metres and 355 becomes -5.
  ASSERT_TRUE(getGPSDetailsOrLastUsed(nullptr, record, &d));
  EXPECT_DOUBLE_EQ(d.latitude, 45);
  EXPECT_DOUBLE_EQ(d.longitude, -70.25);
  EXPECT_TRUE(d.altitudeValid);
  EXPECT_DOUBLE_EQ(d.altitude, -12.3);
  EXPECT_TRUE(d.googleExtensionsValid);
  EXPECT_DOUBLE_EQ(d.direction, -90);
  EXPECT_DOUBLE_EQ(d.distance, 1500);
  EXPECT_DOUBLE_EQ(d.pitch, -5);

  // Without altitude and direction the altitude and the direction tags go.
  AlertAnswers overwrite;
  // The record now holds a position, so the question comes up once, and the default answer 0 is
  // "Overwrite".
  ASSERT_TRUE(setGPSInEXIFRecord(&record, GPSWriteValues{.latitude = 1, .longitude = 2}));
  EXPECT_EQ(overwrite.asked, 1);
  EXPECT_FALSE(hasEXIFEntry(record, kEXIFSectionGPS, 6));
  EXPECT_FALSE(hasEXIFEntry(record, kEXIFSectionGPS, 17));
  EXPECT_TRUE(hasEXIFEntry(record, kEXIFSectionGPS, 24));

  overwrite.answer = 1;  // "Cancel"
  EXPECT_FALSE(setGPSInEXIFRecord(&record, GPSWriteValues{.latitude = 3, .longitude = 4}));
  double latitude = 0, longitude = 0;
  // The latitude is still 1 from the accepted write, which shows that cancelling happens before
  // any entry changes.
  ASSERT_TRUE(getEXIFGPSLatLong(record, &latitude, &longitude));
  EXPECT_DOUBLE_EQ(latitude, 1);
  freeEXIFStruct(&record);
}

TEST(GPSTags, WritesAPositionIntoAFileThroughExifTool) {
  OD_REQUIRE_EXIFTOOL();
  ScratchFolder folder;
  const std::string path = folder.file("photo.jpg");
  ASSERT_TRUE(test::makeEXIFJPEG(path));
  FSRef ref = refOf(path);
  GPSWriteValues v;
  // Negative values are chosen wherever the writer has a sign to convert, and the distance is one
  // that shows the change from metres to kilometres.
  v.hasAltitude = true;
  v.hasDirection = true;
  v.latitude = -33.5;
  v.longitude = -70.25;
  v.altitude = -12.3;
  v.destinationDistance = 1500;
  v.imageDirection = -90;
  v.destinationBearing = -45;
  v.pitch = 12.5;
  v.roll = 300;
  EXPECT_EQ(writeGPSToFile(nullptr, v, GPSOverwriteQuestion{}, &ref, false), 0);
  // South, west and below sea level show up in the reference tags, with the numbers themselves
  // positive. The directions -90 and -45 arrive as 270 and 315, and the Make tag shows that other
  // EXIF data is kept.
  EXPECT_EQ(test::exifToolValues(path, {"GPS:GPSLatitude", "GPSLatitudeRef", "GPS:GPSLongitude", "GPSLongitudeRef",
                                        "GPS:GPSAltitude", "GPSAltitudeRef", "GPSImgDirection", "GPSImgDirectionRef",
                                        "GPSDestBearing", "GPSDestDistance", "GPSDestDistanceRef", "EXIF:Make"}),
            (std::vector<std::string>{"33.5", "S", "70.25", "W", "12.3", "1", "270", "T", "315", "1.5", "K",
                                      "Testmaker"}));
  // The private pitch and roll tags read back through our own reader.
  GPSDetails d;
  ASSERT_TRUE(getFileGPSDetailsOrLastUsed(nullptr, &ref, &d));
  EXPECT_DOUBLE_EQ(d.pitch, 12.5);
  // The reader returns the angle as a signed value: 300 - 360 = -60.
  EXPECT_DOUBLE_EQ(d.roll, -60);
}

// A cancelled question changes nothing and is no success for the bridge; "Overwrite
// All" spares the question for the files after it.
TEST(GPSTags, TheOverwriteQuestion) {
  OD_REQUIRE_EXIFTOOL();
  ScratchFolder folder;
  const std::string a = folder.file("a.jpg"), b = folder.file("b.jpg");
  for (const std::string& p : {a, b}) {
    ASSERT_TRUE(test::makeEXIFJPEG(p));
    // Both files need a position beforehand, because the question is asked only about a file that
    // has one.
    ASSERT_TRUE(test::exifToolSet(p, "-GPSLatitude=10 -GPSLatitudeRef=N -GPSLongitude=20 -GPSLongitudeRef=E"));
  }
  // The hash covers the whole file, so even a rewrite that leaves the coordinates alone would be
  // noticed.
  const std::string hash = test::sha256Of(a);
  AlertAnswers answers;
  answers.answer = 2;  // "Cancel" of "Overwrite", "Overwrite All", "Cancel"
  bool overwriteAll = false;
  // writeGPSToFile answers 0 for a cancelled question as well as for success, so the bridge has to
  // report false on the strength of the cancelled flag.
  EXPECT_FALSE(ODGPSBridge::setGPSForFileAtPath(a, 1, 2, kGPSNorthOrEast, kGPSNorthOrEast, &overwriteAll));
  EXPECT_EQ(answers.asked, 1);
  EXPECT_EQ(test::sha256Of(a), hash);
  ASSERT_EQ(answers.alerts.size(), 1u);
  EXPECT_EQ(answers.alerts[0].buttons, (std::vector<std::string>{"Overwrite", "Overwrite All", "Cancel"}));
  // The message shows the file's name in quotes, not its path.
  EXPECT_NE(answers.alerts[0].message.find("\"a.jpg\""), std::string::npos);

  answers.answer = 1;  // "Overwrite All"
  EXPECT_TRUE(ODGPSBridge::setGPSForFileAtPath(a, 1, 2, kGPSSouthOrWest, kGPSNorthOrEast, &overwriteAll));
  EXPECT_TRUE(overwriteAll);
  // The flag set by the previous call is passed in again, so b.jpg is overwritten without an
  // alert. The count stays at 2: one question cancelled, one answered with "Overwrite All".
  EXPECT_TRUE(ODGPSBridge::setGPSForFileAtPath(b, 3, 4, kGPSNorthOrEast, kGPSSouthOrWest, &overwriteAll));
  EXPECT_EQ(answers.asked, 2) << "no question after Overwrite All";
  EXPECT_EQ(test::exifToolValues(b, {"GPS:GPSLatitude", "GPS:GPSLongitude", "GPSLongitudeRef"}),
            (std::vector<std::string>{"3", "4", "W"}));
}

TEST(GPSTags, RemovesGPSFromAJPEGKeepingEverythingElse) {
  OD_REQUIRE_EXIFTOOL();
  ScratchFolder folder;
  // The two names take the two ways through removeGPSFromFile: the JPEG has its EXIF record
  // rewritten, the TIFF goes to ExifTool. The capital extension also covers the case-insensitive
  // match.
  const std::string jpeg = folder.file("photo.JPG"), tiff = folder.file("photo.tif");
  ASSERT_TRUE(test::makeEXIFJPEG(jpeg));
  // Needs ImageMagick's convert on the machine in addition to ExifTool.
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:red " + test::shellQuoted(tiff)));
  for (const std::string& p : {jpeg, tiff})
    ASSERT_TRUE(test::exifToolSet(p, "-GPSLatitude=10 -GPSLatitudeRef=N -GPSLongitude=20 -GPSLongitudeRef=E "
                                     "-EXIF:Software=Kept"));
  const std::string thumbnail = test::exifToolValue(jpeg, "ThumbnailLength");
  // Without this check, a JPEG with no thumbnail would pass the later comparison with two empty
  // strings.
  ASSERT_NE(thumbnail, "");
  struct stat before;
  ASSERT_EQ(stat(jpeg.c_str(), &before), 0);
  for (const std::string& p : {jpeg, tiff}) {
    FSRef ref = refOf(p);
    removeGPSFromFile(nullptr, &ref);
    // A missing tag reads as an empty string, so the first two values show the removal, and the
    // Software entry shows that its neighbours stayed.
    EXPECT_EQ(test::exifToolValues(p, {"GPSLatitude", "GPSLongitude", "EXIF:Software"}),
              (std::vector<std::string>{"", "", "Kept"}))
        << p;
  }
  EXPECT_EQ(test::exifToolValues(jpeg, {"EXIF:Make", "EXIF:Artist", "ThumbnailLength"}),
            (std::vector<std::string>{"Testmaker", "Someone", thumbnail}));
  struct stat after;
  ASSERT_EQ(stat(jpeg.c_str(), &after), 0);
  // A new inode number means another file took the old one's place; writing into the existing file
  // would have kept the number.
  EXPECT_NE(after.st_ino, before.st_ino) << "the JPEG is replaced whole, never rewritten in place";
}

}  // namespace
}  // namespace od
