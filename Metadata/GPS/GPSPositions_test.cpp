/*
 * Tests the reading, fallback, comparison and removal of GPS positions, and the map addresses and
 * Google Earth calls built on them. TestRecord supplies a record in memory that already has a
 * position, and HostCapture stands in for the host so that alerts and opened addresses land in
 * vectors. Tests of the last used position work on the shared context, so each one stores the
 * position it expects before it reads it back.
 */
#include "Metadata/GPS/GPSPositions.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "tests/CoreContextSupport.h"
#include "Backend/Utils/HostServices.h"
#include "Metadata/ExifTool/ExifToolTestSupport.h"
#include "Metadata/GPS/GPSTags.h"
#include "Metadata/GPS/MapServices.h"
#include "Metadata/GPS/ODGPSBridge.h"

namespace od {
namespace {

using test::ScratchFolder;

/// A record with a position of 10 N, 20 E and the extra GPS entries a case asks for.
struct TestRecord {
  // Starts null, so setGPSInEXIFRecord in the constructor makes the record; the destructor frees
  // it.
  EXIFStructRec* record = nullptr;
  TestRecord() {
    GPSWriteValues v;
    v.latitude = 10;
    v.longitude = 20;
    setGPSInEXIFRecord(&record, v);
  }
  ~TestRecord() { freeEXIFStruct(&record); }
  void rational(UInt16 tag, SInt64 n, SInt64 d) { setEXIFEntryRational(record, kEXIFSectionGPS, tag, n, d); }
};

// Replaces the host services for the life of the object and puts them back in the destructor. The
// lambdas hold this object's address, so it must stay in place while installed.
struct HostCapture {
  std::vector<std::string> urls;
  std::vector<std::string> alerts;
  // The button index given to each alert. It is read when the alert comes, so a test can change it
  // between two calls.
  int answer = 0;
  HostCapture() {
    HostServices s;
    s.openURL = [this](const std::string& url) { urls.push_back(url); };
    s.alert = [this](const HostAlert& a) {
      alerts.push_back(a.message);
      return answer;
    };
    installHostServices(s);
  }
  ~HostCapture() { resetHostServices(); }
};

TEST(GPSPositions, ReadsTheDetailsOfARecord) {
  // A change to make to a fresh record and the details expected from it; the roll is not checked.
  struct Case {
    const char* name;
    std::function<void(TestRecord&)> prepare;
    bool altitudeValid;
    double altitude;
    bool extended;
    double distance, bearing, direction, pitch;
  };
  const std::vector<Case> cases = {
      {"plain", [](TestRecord&) {}, false, 0, false, 5, 0, 0, 0},
      {"direction 270", [](TestRecord& r) { r.rational(17, 270, 1); }, false, 0, true, 5, 0, -90, 0},
      {"bearing 270", [](TestRecord& r) { r.rational(24, 270, 1); }, false, 0, true, 5, 270, 0, 0},
      {"distance", [](TestRecord& r) { r.rational(26, 3, 2); }, false, 0, true, 1500, 0, 0, 0},
      {"tilt text",
       [](TestRecord& r) {
         // The 10 bytes are nine characters and the terminator, which is long enough for the
         // reader's length test.
         setEXIFEntryBytes(r.record, kEXIFSectionGPS, 8, kEXIFTypeASCII, "tilt:12.5", 10);
       },
       false, 0, true, 5, 0, 0, 12.5},
      {"altitude below", [](TestRecord& r) {
         // 123/10 is 12.3, and the reference byte 1 turns it into -12.3.
         r.rational(6, 123, 10);
         const UInt8 below = 1;
         setEXIFEntryBytes(r.record, kEXIFSectionGPS, 5, kEXIFTypeByte, &below, 1);
       },
       true, -12.3, false, 5, 0, 0, 0},
      // A zero denominator is no value: never a division.
      {"altitude over zero", [](TestRecord& r) { r.rational(6, 5, 0); }, false, 0, false, 5, 0, 0, 0},
      {"direction over zero", [](TestRecord& r) { r.rational(17, 5, 0); }, false, 0, false, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A new record for each case keeps the entries of one from reaching the next.
    TestRecord r;
    c.prepare(r);
    GPSDetails d;
    // The null context does no harm here: the record has a position, so the fallback is not
    // reached.
    ASSERT_TRUE(getGPSDetailsOrLastUsed(nullptr, r.record, &d)) << c.name;
    EXPECT_DOUBLE_EQ(d.latitude, 10) << c.name;
    EXPECT_EQ(d.altitudeValid, c.altitudeValid) << c.name;
    // Without a valid altitude the reader writes none, so there is nothing to compare.
    if (c.altitudeValid) {
      EXPECT_DOUBLE_EQ(d.altitude, c.altitude) << c.name;
    }
    EXPECT_EQ(d.googleExtensionsValid, c.extended) << c.name;
    // Checked in every case, since the default of 5 is answered even when no extended value was
    // found.
    EXPECT_DOUBLE_EQ(d.distance, c.distance) << c.name;
    EXPECT_DOUBLE_EQ(d.bearing, c.bearing) << c.name;
    EXPECT_DOUBLE_EQ(d.direction, c.direction) << c.name;
    EXPECT_DOUBLE_EQ(d.pitch, c.pitch) << c.name;
  }
}

TEST(GPSPositions, ImagesWithoutAPositionAnswerTheLastUsedOne) {
  ASSERT_NE(test::startCoreAsInstalled(), nullptr);
  ODBContextManager* context = ODBContextManager::sharedInstance();
  TestRecord withLatitudeOnly;
  // Tag 4 is the longitude. Half a position must count as none, just like the null record in the
  // loop below.
  removeEXIFEntry(4, kEXIFSectionGPS, withLatitudeOnly.record);
  EXPECT_FALSE(hasEXIFGPSPosition(withLatitudeOnly.record));

  rememberSignedGPSPosition(context, -33.5, -70.25);
  for (const EXIFStructRec* record : {static_cast<const EXIFStructRec*>(nullptr),
                                      static_cast<const EXIFStructRec*>(withLatitudeOnly.record)}) {
    GPSDetails d;
    // A marker value: it must survive the fallback, which fills in only the position and the two
    // flags.
    d.distance = 99;
    EXPECT_FALSE(getGPSDetailsOrLastUsed(context, record, &d));
    EXPECT_DOUBLE_EQ(d.latitude, -33.5);
    EXPECT_DOUBLE_EQ(d.longitude, -70.25);
    EXPECT_FALSE(d.altitudeValid);
    EXPECT_DOUBLE_EQ(d.distance, 99) << "the other outputs are left alone";
    double latitude = 0, longitude = 0;
    SInt32 code1 = 0, code2 = 0;
    EXPECT_FALSE(getGPSPositionOrLastUsed(context, record, &latitude, &longitude, &code1, &code2));
    // The same stored position as above, now as magnitudes, with the signs moved into the two
    // codes.
    EXPECT_EQ((std::vector<double>{latitude, longitude}), (std::vector<double>{33.5, 70.25}));
    EXPECT_EQ(code1, kGPSSouthOrWest);
    EXPECT_EQ(code2, kGPSSouthOrWest);
  }

  // Setting a position on a document remembers it.
  EXIFStructRec* document = nullptr;
  // Starts from a null document, so this also checks that the setter makes the record. Longitude
  // 2.25 with code 2 must read back as -2.25.
  EXPECT_TRUE(setDocumentGPSPosition(context, &document, kGPSNorthOrEast, kGPSSouthOrWest, 48.5, 2.25));
  double latitude = 0, longitude = 0;
  ASSERT_TRUE(getEXIFGPSLatLong(document, &latitude, &longitude));
  EXPECT_DOUBLE_EQ(longitude, -2.25);
  GPSDetails d;
  // The null record forces the fallback, which must now give the document's position instead of
  // the earlier -33.5, -70.25.
  EXPECT_FALSE(getGPSDetailsOrLastUsed(context, nullptr, &d));
  EXPECT_DOUBLE_EQ(d.latitude, 48.5);
  EXPECT_DOUBLE_EQ(d.longitude, -2.25);
  EXPECT_TRUE(removeDocumentGPS(document));
  // The second removal finds no position and answers false.
  EXPECT_FALSE(removeDocumentGPS(document));
  // The pointer in the main section must go together with the GPS section.
  EXPECT_FALSE(hasEXIFEntry(document, kEXIFSectionMain, 34853));
  freeEXIFStruct(&document);
}

TEST(GPSPositions, ComparesCoordinates) {
  struct Case {
    double a1, a2, b1, b2, precision;
    bool equal;
  };
  // In order: both invalid; a difference of 0.000001 against precision 0; the same difference
  // within 0.00001; one invalid latitude, where the difference of 90 is within 1000; and identical
  // pairs.
  const Case cases[] = {{100, 0, 200, 0, 0, true},
                        {10, 20, 10, 20.000001, 0, false},
                        {10, 20, 10, 20.000001, 0.00001, true},
                        {10, 20, 100, 20, 1000, true},
                        {10, 20, 10, 20, 0, true}};
  for (const Case& c : cases)
    EXPECT_EQ(isLocation2DEqualToLocation2D(c.a1, c.a2, c.b1, c.b2, c.precision), c.equal) << c.a1 << "," << c.b1;
  EXPECT_TRUE(isLocation2DValid(-90, 180));
  EXPECT_FALSE(isLocation2DValid(-90.5, 0));
}

TEST(GPSPositions, RemovingFromManyFilesAsksOnce) {
  OD_REQUIRE_EXIFTOOL();
  ScratchFolder folder;
  const std::string a = folder.file("a.JPG"), b = folder.file("b.JPG");
  for (const std::string& p : {a, b}) {
    ASSERT_TRUE(test::makeEXIFJPEG(p));
    ASSERT_TRUE(test::exifToolSet(p, "-GPSLatitude=10 -GPSLatitudeRef=N -GPSLongitude=20 -GPSLongitudeRef=E"));
  }
  HostCapture host;
  // Cancelling must leave both the flag and the file unchanged, so the next call has to ask again.
  host.answer = 0;  // "Cancel"
  bool answer = false;
  EXPECT_FALSE(ODGPSBridge::removeGPSFromFileAtPath(a, &answer));
  EXPECT_FALSE(answer);
  EXPECT_EQ(test::exifToolValue(a, "GPSLatitude"), "10");
  host.answer = 1;  // "Delete"
  EXPECT_TRUE(ODGPSBridge::removeGPSFromFileAtPath(a, &answer));
  EXPECT_TRUE(answer);
  // The flag is true from the first file on, so this call and the next one run without an alert.
  EXPECT_TRUE(ODGPSBridge::removeGPSFromFileAtPath(b, &answer));
  EXPECT_FALSE(ODGPSBridge::removeGPSFromFileAtPath(b, &answer)) << "no position left";
  // Four calls but two alerts: the cancelled one and the confirmed one.
  EXPECT_EQ(host.alerts.size(), 2u);
  // The camera make is still there, which shows that only the GPS data was taken out.
  EXPECT_EQ(test::exifToolValues(a, {"GPSLatitude", "EXIF:Make"}), (std::vector<std::string>{"", "Testmaker"}));
  EXPECT_EQ(test::exifToolValue(b, "GPSLatitude"), "");
}

TEST(MapServices, OpensAddressesAtThePosition) {
  ASSERT_NE(test::startCoreAsInstalled(), nullptr);
  HostCapture host;
  ODBContextManager* context = ODBContextManager::sharedInstance();
  TestRecord paris;
  GPSWriteValues v;
  v.latitude = 48.8584;
  v.longitude = 2.2945;
  host.answer = 0;
  // Overwrites the 10, 20 that TestRecord put into the record.
  ASSERT_TRUE(setGPSInEXIFRecord(&paris.record, v));
  showDocumentGPSInGoogleMaps(paris.record, 1);
  showDocumentGPSInOpenStreetMap(paris.record, 1);
  showDocumentGPSInOpenStreetBrowser(paris.record, 1);
  showDocumentGPSInAppleMaps(paris.record);
  rememberSignedGPSPosition(context, -33.5, -70.25);
  // A null record makes the map open at the position remembered just before, the last address in
  // the list below.
  showDocumentGPSInGoogleMaps(nullptr, 1);
  EXPECT_EQ(host.urls, (std::vector<std::string>{
                           "https://maps.google.com/?q=48.858400,2.294500+(Image)",
                           "https://www.openstreetmap.org/?zoom=16&mlat=48.858400&mlon=2.294500",
                           "https://www.openstreetbrowser.org/?zoom=16&mlat=48.858400&mlon=2.294500",
                           "https://maps.apple.com/?q=48.858400,2.294500",
                           "https://maps.google.com/?q=-33.500000,-70.250000+(Image)",
                       }));
  EXPECT_EQ(mapAddressForPosition(kMapGoogleMaps, "Tower", 1, 2), "https://maps.google.com/?q=1.000000,2.000000+(Tower)");
  // A service number without an address gives an empty string.
  EXPECT_EQ(mapAddressForPosition(2, "", 1, 2), "");

  double latitude = 0, longitude = 0, distance = 0, tilt = 0, azimuth = 0;
  getGPSViewInfoOrLastUsed(context, paris.record, &latitude, &longitude, &distance, &tilt, &azimuth);
  // The record has a position but no distance, so the reader's default of 5 comes through.
  EXPECT_DOUBLE_EQ(distance, 5);
  getGPSViewInfoOrLastUsed(context, nullptr, &latitude, &longitude, &distance, &tilt, &azimuth);
  // Without a record only the position is filled in from the last used one, and the distance is 0
  // rather than 5.
  EXPECT_DOUBLE_EQ(distance, 0);
  EXPECT_DOUBLE_EQ(latitude, -33.5);
}

TEST(MapServices, GoogleEarthIsNotAvailable) {
  HostCapture host;
  ODBContextManager* context = ODBContextManager::sharedInstance();
  // The flag belongs to the shared context, so its value is kept for putting back at the end.
  const bool savedNormal = context->messageNormal;
  context->messageNormal = true;
  double latitude = 0, longitude = 0, distance = 0, tilt = 0, azimuth = 0;
  // With false as the last argument the failure is only returned; no alert may appear.
  EXPECT_EQ(getGoogleEarthViewWithAlert(context, &latitude, &longitude, &distance, &tilt, &azimuth, false),
            kGoogleEarthNotAvailable);
  EXPECT_TRUE(host.alerts.empty());
  EXIFStructRec* record = nullptr;
  // The setter asks for the alert, so exactly one is expected. It gives up before writing, which
  // is why the record is still null.
  EXPECT_FALSE(setDocumentGPSFromGoogleEarth(context, &record));
  EXPECT_EQ(record, nullptr);
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0], "Calling Google Earth failed. Please launch the software first.");
  // Numbers are written with six decimals, in the order latitude, longitude, distance, tilt,
  // azimuth and speed.
  EXPECT_EQ(googleEarthScript(1, 2, 3, 4, 5, 1),
            "tell application \"Google Earth\"\nSetViewInfo { latitude:1.000000, longitude:2.000000, "
            "distance:3.000000, tilt:4.000000, azimuth:5.000000} speed 1.000000\nend tell\n");
  context->messageNormal = savedNormal;
}

}  // namespace
}  // namespace od
