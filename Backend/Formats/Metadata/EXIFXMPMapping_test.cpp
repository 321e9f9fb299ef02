// EXIF and XMP mapping: properties into a record (entries present are kept, GPS entries
// completed one by one, dates with zone offsets, rational altitudes, large pixel
// dimensions), a record into properties, and the GPS position of an XMP object.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/EXIFTestRecord.h"
#include "Backend/Formats/Metadata/EXIFXMPMapping.h"
#include "Backend/Formats/Metadata/XMPServices.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"

namespace od {
namespace {

using test::Record;

constexpr const char* kTIFF = "http://ns.adobe.com/tiff/1.0/";
constexpr const char* kEXIF = "http://ns.adobe.com/exif/1.0/";
constexpr const char* kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr UInt16 kXMain = kEXIFSectionMain, kXExif = kEXIFSectionExif, kXGPS = kEXIFSectionGPS;

/// An XMP object with the given properties, released at the end.
struct XMP {
  XMPMetaObject* x = nullptr;
  // The properties are set in list order as plain text on a fresh empty object. The default empty
  // list gives an object that holds nothing.
  explicit XMP(const std::vector<std::pair<std::pair<const char*, const char*>, const char*>>& properties = {}) {
    xmpInitialize();
    x = XMPInitEmpty();
    for (const auto& [property, value] : properties) XMPSetValAsCString(x, property.first, property.second, value);
  }
  ~XMP() { deleteXMPMeta(&x); }
  // The destructor releases x, so a copied wrapper would release the same object twice.
  XMP(const XMP&) = delete;
  XMP& operator=(const XMP&) = delete;
  // A missing property reads as "(absent)", so one comparison covers both values and properties
  // that must not exist.
  std::string get(const char* schema, const char* name) const {
    char text[kXMPValueBufferSize];
    return XMPGetValAsCString(x, schema, name, text) ? text : "(absent)";
  }
};

/// The record filled from the object, freed at the end.
struct Filled {
  EXIFStructRec* r = nullptr;
  // The filled record takes over start: the mapping adds to it and the destructor frees it. The
  // caller must give up its own pointer first. Without start, r stays null until a property makes
  // the record.
  explicit Filled(const XMP& xmp, EXIFStructRec* start = nullptr) : r(start) { fillEXIFRecordFromXMP(xmp.x, &r); }
  ~Filled() { freeEXIFStruct(&r); }
  const EXIFRec* find(UInt16 section, UInt16 tag) const { return test::findEntry(r, section, tag); }
  // An entry with count 1 gives one numerator and denominator, as for an altitude or a resolution.
  // Other counts give all three pairs, as for degrees, minutes and seconds.
  std::vector<SInt64> rationals(UInt16 section, UInt16 tag) const {
    SInt64 n[6];
    getEXIFRationalTriple(r, section, tag, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]);
    const EXIFRec* e = find(section, tag);
    return std::vector<SInt64>(n, n + (e && e->count == 1 ? 2 : 6));
  }
  std::string text(UInt16 section, UInt16 tag) const {
    char buffer[256] = {};
    const EXIFRec* e = find(section, tag);
    // A short text can sit in the value field itself, without a data block. Its first character is
    // then the low byte, which is enough for the one-letter direction references.
    if (e && !e->data) return std::string(1, char(e->value & 0xFF));
    getEXIFEntryBytes(r, section, tag, buffer, sizeof buffer);
    return buffer;
  }
};

// Each latitude text must give three rationals, the direction letter, the GPS version and the
// pointer entry in the main section. "48.25N" has no minutes part, so its fraction becomes 0.25 *
// 60 = 15 minutes. "10,20,30.5S" keeps its seconds as 3050/100.
TEST(EXIFXMPMapping, GPSCoordinatesIntoTheRecord) {
  struct Case {
    const char* latitude;
    std::vector<SInt64> triple;
    const char* ref;
  };
  // 30.5 minutes are 30 seconds exactly: the seconds are rounded, not cut to 29.99.
  const Case cases[] = {
      {"48,30.5N", {48, 1, 30, 1, 3000, 100}, "N"},
      {"48.25N", {48, 1, 15, 1, 0, 100}, "N"},
      {"11,0S", {11, 1, 0, 1, 0, 100}, "S"},
      {"10,20,30.5S", {10, 1, 20, 1, 3050, 100}, "S"},
  };
  for (const Case& c : cases) {
    XMP xmp({{{kEXIF, "GPSLatitude"}, c.latitude}});
    Filled f(xmp);
    ASSERT_NE(f.r, nullptr) << c.latitude;
    EXPECT_EQ(f.rationals(kXGPS, 2), c.triple) << c.latitude;
    EXPECT_EQ(f.text(kXGPS, 1), c.ref) << c.latitude;
    // The version bytes 2, 2, 0, 0 are packed with the first byte lowest, which gives 0x0202.
    EXPECT_EQ(f.find(kXGPS, 0)->value, 0x0202u) << c.latitude;
    // The GPS pointer is one LONG offset.
    ASSERT_NE(f.find(kXMain, 34853), nullptr);
    EXPECT_EQ(f.find(kXMain, 34853)->count, 1u) << c.latitude;
    EXPECT_EQ(f.find(kXMain, 34853)->type, kEXIFTypeLong);
  }
  XMP both({{{kEXIF, "GPSLatitude"}, "48,30.5N"}, {{kEXIF, "GPSLongitude"}, "2,21.1W"}});
  Filled f(both);
  EXPECT_EQ(f.text(kXGPS, 3), "W");
  // 21.1 minutes are 21 whole minutes and 0.1 * 60 = 6 seconds, held as 600/100.
  EXPECT_EQ(f.rationals(kXGPS, 4), (std::vector<SInt64>{2, 1, 21, 1, 600, 100}));
  double latitude = 0, longitude = 0;
  // This call takes the latitude first, while getXMPGPSCoordinates takes the longitude first. West
  // comes back negative: -(2 + 21.1 / 60) is about -2.3517.
  ASSERT_TRUE(getEXIFGPSPosition(f.r, &latitude, &longitude));
  EXPECT_NEAR(latitude, 48.5083, 1e-3);
  EXPECT_NEAR(longitude, -2.3517, 1e-3);
}

TEST(EXIFXMPMapping, AltitudeDatesAndNumbersIntoTheRecord) {
  // A decimal text gets a denominator that keeps its digits, so "123.4" becomes 1234/10 and "120"
  // becomes 120/1. A text that is already a fraction keeps both numbers, so "35/2" is neither
  // divided nor rescaled.
  struct Altitude {
    const char* text;
    std::vector<SInt64> rational;
  };
  // XMP writes rationals as "n/d": "1234/10" is 123.4 m, not 1234 m.
  for (const Altitude& a : {Altitude{"123.4", {1234, 10}}, Altitude{"120", {120, 1}}, Altitude{"1234/10", {1234, 10}},
                            Altitude{"35/2", {35, 2}}}) {
    XMP xmp({{{kEXIF, "GPSAltitude"}, a.text}, {{kEXIF, "GPSAltitudeRef"}, "1"}});
    Filled f(xmp);
    EXPECT_EQ(f.rationals(kXGPS, 6), a.rational) << a.text;
    EXPECT_EQ(f.find(kXGPS, 5)->value, 1u) << a.text;
    EXPECT_EQ(f.find(kXGPS, 5)->type, kEXIFTypeByte);
  }
  {
    XMP refOnly({{{kEXIF, "GPSAltitudeRef"}, "1"}});
    Filled f(refOnly);
    EXPECT_EQ(f.r, nullptr);  // the reference alone makes no record
  }

  // The object mixes properties that must arrive, one that must be refused and one that meets an
  // existing entry. The photoshop: date ends up as the original date (36867), since no
  // exif:DateTimeOriginal is given.
  XMP xmp({{{kPhotoshop, "DateCreated"}, "2011-05-14T10:30:00+02:00"},
           {{kEXIF, "DateTimeDigitized"}, "2012-01-02T03:04:05.25-05:30"},
           {{kTIFF, "Make"}, "Canon"},
           {{kTIFF, "Orientation"}, "6"},
           {{kTIFF, "XResolution"}, "300/1"},
           {{kEXIF, "ExposureBiasValue"}, "-2/3"},
           {{kEXIF, "FNumber"}, "2.8"},  // not a rational: left out
           {{kEXIF, "PixelXDimension"}, "70000"},
           {{kEXIF, "PixelYDimension"}, "4000"}});
  Record existing;
  // Orientation 1 is already there, while the XMP object says 6.
  existing.add(kXMain, 274, kEXIFTypeShort, 1, 1);
  EXIFStructRec* start = existing.r;
  // The record goes over to f, which frees it, so existing must not keep the pointer.
  existing.r = nullptr;
  Filled f(xmp, start);
  EXPECT_EQ(f.find(kXMain, 274)->value, 1u);  // entries present are kept
  EXPECT_EQ(f.text(kXMain, 271), "Canon");
  EXPECT_EQ(f.rationals(kXMain, 282), (std::vector<SInt64>{300, 1}));
  // The exposure bias can be negative, so it needs the signed rational type.
  EXPECT_EQ(f.find(kXExif, 37380)->type, kEXIFTypeSRational);
  EXPECT_EQ(f.rationals(kXExif, 37380), (std::vector<SInt64>{-2, 3}));
  EXPECT_EQ(f.find(kXExif, 33437), nullptr);
  EXPECT_EQ(f.text(kXExif, 36867), "2011:05:14 10:30:00");
  // The fraction of a second and the zone are dropped, and the local time is not shifted to UTC.
  EXPECT_EQ(f.text(kXExif, 36868), "2012:01:02 03:04:05");  // the exif: date wins
  // A width above 65,535 does not fit a SHORT.
  EXPECT_EQ(f.find(kXExif, 40962)->type, kEXIFTypeLong);
  EXPECT_EQ(f.find(kXExif, 40962)->value, 70000u);
  // The type is chosen for each dimension by itself: 4000 fits a SHORT even though the width
  // needed a LONG.
  EXPECT_EQ(f.find(kXExif, 40963)->type, kEXIFTypeShort);
  EXPECT_EQ(f.find(kXExif, 40963)->value, 4000u);

  // A null exif text means that no entry may be made. A date alone counts as midnight and missing
  // seconds count as 00, but a date without its day or in another order is refused.
  struct Date {
    const char* xmp;
    const char* exif;
  };
  for (const Date& d : {Date{"2011-05-14", "2011:05:14 00:00:00"}, Date{"2011-05-14T10:30", "2011:05:14 10:30:00"},
                        Date{"2011-05-14T10:30+01:00", "2011:05:14 10:30:00"}, Date{"2011-05", nullptr},
                        Date{"14.05.2011 10:30:00", nullptr}}) {
    XMP dated({{{kEXIF, "DateTimeOriginal"}, d.xmp}});
    Filled g(dated);
    if (d.exif) {
      EXPECT_EQ(g.text(kXExif, 36867), d.exif) << d.xmp;
    } else {
      EXPECT_EQ(g.find(kXExif, 36867), nullptr) << d.xmp;
    }
  }
  fillEXIFRecordFromXMP(nullptr, &f.r);
  // An object without properties must not leave an empty record behind.
  XMP empty;
  Filled none(empty);
  EXPECT_EQ(none.r, nullptr);
}

TEST(EXIFXMPMapping, RecordIntoProperties) {
  Record rec;
  rec.rational(kXMain, 282, {72, 1});
  rec.add(kXMain, 274, kEXIFTypeShort, 1, 8);
  rec.text(kXMain, 272, "EOS");
  // The explicit length keeps the terminator in the data: 19 characters and the NUL make 20 bytes.
  rec.text(kXExif, 36867, std::string("2011:05:14 10:30:00\0", 20));
  // The numerator goes in as the unsigned bit pattern of -1. The signed type makes it come out as
  // "-1/3".
  rec.rational(kXExif, 37380, {UInt32(-1), 3}, kEXIFTypeSRational);
  rec.add(kXExif, 40962, kEXIFTypeLong, 1, 70000);
  rec.text(kXGPS, 1, std::string("S\0", 2));
  rec.rational(kXGPS, 2, {33, 1, 30, 1, 0, 1});
  rec.text(kXGPS, 3, std::string("E\0", 2));
  rec.rational(kXGPS, 4, {151, 1, 15, 1, 0, 1});
  rec.rational(kXGPS, 6, {1234, 10});
  rec.add(kXGPS, 5, kEXIFTypeByte, 1, 1);
  XMPMetaObject* object = nullptr;
  xmpInitialize();
  storeEXIFRecordInXMP(&object, rec.r, 7200);
  ASSERT_NE(object, nullptr);
  XMP xmp;
  // The wrapper takes over the stored object and releases it at the end. The empty object it held
  // before goes to object and is deleted on the next line.
  std::swap(xmp.x, object);
  deleteXMPMeta(&object);
  // Coordinates are written as decimal degrees with eight places and the letter, so 33 degrees 30
  // minutes south becomes 33 + 30 / 60 = "33.50000000S". The offset of 7200 seconds shows up as
  // "+02:00".
  const std::map<std::string, std::string> expected = {
      {"XResolution", "72/1"},   {"Orientation", "8"},          {"Model", "EOS"},
      {"Make", "(absent)"},      {"ExposureBiasValue", "-1/3"}, {"PixelXDimension", "70000"},
      {"GPSLatitude", "33.50000000S"}, {"GPSLongitude", "151.25000000E"},
      {"GPSAltitude", "123.40"}, {"GPSAltitudeRef", "1"},       {"DateTimeOriginal", "2011-05-14T10:30:00+02:00"},
  };
  for (const auto& [name, value] : expected) {
    // Names not listed here are looked up in the exif: schema, so a further tiff: name in the
    // table must be added here too.
    const bool tiff = name == "XResolution" || name == "Orientation" || name == "Model" || name == "Make";
    EXPECT_EQ(xmp.get(tiff ? kTIFF : kEXIF, name.c_str()), value) << name;
  }
  // Read back: the same values come into an empty record.
  Filled back(xmp);
  // The seconds went in as 0/1 and come back as 0/100, because the way back always writes
  // hundredths.
  EXPECT_EQ(back.rationals(kXGPS, 2), (std::vector<SInt64>{33, 1, 30, 1, 0, 100}));
  EXPECT_EQ(back.find(kXExif, 40962)->value, 70000u);
  EXPECT_EQ(back.text(kXExif, 36867), "2011:05:14 10:30:00");

  storeEXIFRecordInXMP(&object, nullptr, 0);
  // The call must make no object for a null record. The check also relies on deleteXMPMeta having
  // cleared the pointer above.
  EXPECT_EQ(object, nullptr);
}

TEST(EXIFXMPMapping, DatesAndCoordinateTexts) {
  struct Case {
    const char* text;
    SInt64 offset;
    const char* expected;
  };
  // -19800 seconds are 5 hours and 30 minutes west. The text with one seconds digit has 18
  // characters and stays as it is. An offset of 400 hours has no two-digit form, so the date is
  // converted without a zone.
  for (const Case& c : {Case{"2011:05:14 10:30:00", 7200, "2011-05-14T10:30:00+02:00"},
                        Case{"2011:05:14 10:30:00", -19800, "2011-05-14T10:30:00-05:30"},
                        Case{"2011:05:14 10:30:00", 0, "2011-05-14T10:30:00"},
                        Case{"2011:05:14 10:30:0", 3600, "2011:05:14 10:30:0"},
                        Case{"2011:05:14 10:30:00", 400 * 3600, "2011-05-14T10:30:00"}}) {
    // The conversion works in place and lengthens the text from 19 to 25 characters plus the
    // terminator.
    char buffer[32];
    std::strcpy(buffer, c.text);
    convertEXIFDateToXMP(buffer, c.offset);
    EXPECT_STREQ(buffer, c.expected) << c.text << " " << c.offset;
  }
  EXPECT_DOUBLE_EQ(parseXMPCoordinate("48,30.5N"), 48 + 30.5 / 60);
  EXPECT_DOUBLE_EQ(parseXMPCoordinate("10,20,30W"), 10 + 20.0 / 60 + 30.0 / 3600);
  EXPECT_DOUBLE_EQ(parseXMPCoordinate("48.25"), 48.25);
  EXPECT_DOUBLE_EQ(parseXMPCoordinate("junk"), 0);

  // The direction letter sets the sign here, although parseXMPCoordinate ignores it: "33,30S"
  // becomes -33.5.
  XMP xmp({{{kEXIF, "GPSLatitude"}, "33,30S"}, {{kEXIF, "GPSLongitude"}, "151.25E"}});
  double longitude = 1, latitude = 1;
  getXMPGPSCoordinates(xmp.x, &longitude, &latitude);
  EXPECT_DOUBLE_EQ(latitude, -33.5);
  EXPECT_DOUBLE_EQ(longitude, 151.25);
  XMP onlyWest({{{kEXIF, "GPSLongitude"}, "2,30W"}});
  // 7 is a marker that neither property could produce, so an output that was not written can be
  // recognised.
  longitude = latitude = 7;
  getXMPGPSCoordinates(onlyWest.x, &longitude, &latitude);
  EXPECT_DOUBLE_EQ(longitude, -2.5);
  EXPECT_DOUBLE_EQ(latitude, 7);  // absent: unchanged
  getXMPGPSCoordinates(nullptr, &longitude, &latitude);
}

TEST(EXIFXMPMapping, InstalledService) {
  // The service table is shared by the whole process, so it is saved here and put back at the end.
  const MetadataServices before = metadataServices();
  installIPTCXMPServices();
  ASSERT_TRUE(metadataServices().fillEXIFRecordFromXMP);
  XMP xmp({{{kTIFF, "Model"}, "EOS 5D"}});
  T_BildRecS record{};
  // The picture record only borrows the object, which xmp still releases. The EXIF record made by
  // the service is freed separately below.
  record.XMPClassPtr = xmp.x;
  metadataServices().fillEXIFRecordFromXMP(&record);
  ASSERT_NE(record.EXIFDataPtr, nullptr);
  char model[32];
  EXPECT_EQ(getEXIFEntryBytes(record.EXIFDataPtr, kXMain, 272, model, sizeof model), 1);
  EXPECT_STREQ(model, "EOS 5D");
  freeEXIFStruct(&record.EXIFDataPtr);
  metadataServices().fillEXIFRecordFromXMP(nullptr);
  installMetadataServices(before);
}

}  // namespace
}  // namespace od
