// EXIF read from image files without loading their pictures: the entries of files that
// ExifTool wrote equal what ExifTool reads back; the container rules and their damaged
// cases.
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "Backend/Formats/JPEGFiles/JPEGFilesTestSupport.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/Metadata/XMPServices.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using jpegtest::Bytes;
using jpegtest::join;
using jpegtest::text;

/// A record freed at the end of the scope.
struct FileEXIFRecord {
  // The readers overwrite this pointer without freeing what it held, so one instance serves one
  // read; call reset() before reading into it again.
  EXIFStructRec* r = nullptr;
  ~FileEXIFRecord() { freeEXIFStruct(&r); }
  void reset() { freeEXIFStruct(&r); }
};

/// The value of "key" in ExifTool's JSON listing, quotes removed; empty when absent.
std::string jsonValue(const std::string& json, const std::string& key) {
  // The search text includes the colon and one space, so it finds the key itself and not a value
  // with the same spelling.
  const std::size_t at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return {};
  // Skips two quotes, the colon and the space besides the key: for "IFD0:Make" the value starts 9
  // + 4 = 13 characters after the match.
  std::size_t p = at + key.size() + 4;
  const bool quoted = json[p] == '"';
  if (quoted) ++p;
  // A quoted value runs to the next quote, a bare number to a comma or line end. Backslash escapes
  // are not decoded, so the compared values have to be plain text.
  std::string value;
  while (p < json.size() && (quoted ? json[p] != '"' : json[p] != ',' && json[p] != '\n')) value += json[p++];
  return value;
}

// Selects which getter reads the entry and how the result is compared with ExifTool's text.
enum class Kind { Text, Number, Rational, Degrees };
struct Field {
  const char* key;  // ExifTool's group:name
  UInt16 section, tag;
  Kind kind;
};
// A key that ExifTool does not list fails the comparison, so a new row here also needs an option
// in kTags that writes the tag.
const Field kFields[] = {
    {"IFD0:Make", kEXIFSectionMain, 271, Kind::Text},
    {"IFD0:Model", kEXIFSectionMain, 272, Kind::Text},
    {"IFD0:Orientation", kEXIFSectionMain, 274, Kind::Number},
    {"ExifIFD:ExposureTime", kEXIFSectionExif, 33434, Kind::Rational},
    {"ExifIFD:FNumber", kEXIFSectionExif, 33437, Kind::Rational},
    {"ExifIFD:ISO", kEXIFSectionExif, 34855, Kind::Number},
    {"ExifIFD:Flash", kEXIFSectionExif, 37385, Kind::Number},
    {"ExifIFD:DateTimeOriginal", kEXIFSectionExif, 36867, Kind::Text},
    {"GPS:GPSLatitudeRef", kEXIFSectionGPS, 1, Kind::Text},
    {"GPS:GPSLatitude", kEXIFSectionGPS, 2, Kind::Degrees},
};

/// Every field of the list equals ExifTool's reading of the file.
void expectEntriesMatchExifTool(const EXIFStructRec* record, const std::string& path) {
  // A failed ASSERT leaves this helper alone; the calling test goes on with its next reading.
  ASSERT_NE(record, nullptr);
  bool ok = false;
  // -G1 yields the group names used as keys in kFields, and -n yields plain numbers, such as 0.008
  // instead of 1/125. The path stands in single quotes and so must not contain one.
  const std::string json = test::captureCommand("exiftool -j -n -G1 -a '" + path + "'", &ok);
  ASSERT_TRUE(ok);
  for (const Field& f : kFields) {
    SCOPED_TRACE(f.key);
    const std::string expected = jsonValue(json, f.key);
    ASSERT_FALSE(expected.empty());
    switch (f.kind) {
      case Kind::Text: {
        // Zero-filled, so that an entry whose text is not copied here reads as an empty string and
        // takes the inline branch below.
        char buffer[128] = {};
        ASSERT_EQ(getEXIFEntryBytes(record, f.section, f.tag, buffer, sizeof buffer), 1);
        std::string value(buffer);
        if (value.empty()) {  // short texts live inline
          UInt64 inlineValue = 0;
          getEXIFEntryValue(record, f.section, f.tag, &inlineValue);
          // The first character is in the lowest byte: 0x006D6143 gives 'C', 'a', 'm' and stops at
          // the zero byte. Four bytes are the most an entry's value field holds, so the loop ends
          // there even without a terminator.
          for (int i = 0; i < 4 && UInt8(inlineValue >> (8 * i)); ++i) value += char(UInt8(inlineValue >> (8 * i)));
        }
        EXPECT_EQ(value, expected);
        break;
      }
      case Kind::Number: {
        UInt64 value = 0;
        ASSERT_EQ(getEXIFEntryValue(record, f.section, f.tag, &value), 1);
        EXPECT_EQ(std::to_string(value), expected);
        break;
      }
      case Kind::Rational: {
        SInt64 n = 0, d = 0;
        ASSERT_EQ(getEXIFEntryRational(record, f.section, f.tag, &n, &d), 1);
        ASSERT_NE(d, 0);
        // Compared as a quotient, since the same value can be stored as different fractions, 56/10
        // or 28/5 for instance.
        EXPECT_NEAR(double(n) / double(d), std::stod(expected), 1e-9);
        break;
      }
      case Kind::Degrees: {
        SInt64 n1 = 0, d1 = 0, n2 = 0, d2 = 0, n3 = 0, d3 = 0;
        ASSERT_EQ(getEXIFRationalTriple(record, f.section, f.tag, &n1, &d1, &n2, &d2, &n3, &d3), 1);
        // Degrees, minutes and seconds become one number: 48, 30 and 0 give 48 + 30/60 + 0 = 48.5.
        // The sum carries no sign; the hemisphere is checked through GPSLatitudeRef. A zero
        // denominator makes the result infinite or NaN, which fails the comparison below.
        const double degrees = double(n1) / double(d1) + double(n2) / double(d2) / 60 + double(n3) / double(d3) / 3600;
        EXPECT_NEAR(degrees, std::stod(expected), 1e-6);
        break;
      }
    }
  }
}

// GoogleTest builds a new fixture for every test, so files written under the same name in
// different tests do not meet.
class EXIFFromFilesTest : public ::testing::Test {
 protected:
  // Must run before any test here: the PNG test relies on the XMP-to-EXIF conversion that the
  // start installs.
  static void SetUpTestSuite() { startCore(); }
  std::string at(const std::string& name) const { return scratch.file(name); }
  // Runs inside the scratch folder, so commands can name files without a path. The && keeps a
  // command from running elsewhere when the folder cannot be entered.
  bool run(const std::string& command) const { return test::runCommand("cd '" + scratch.path() + "' && " + command); }
  /// Whether the data, written under the name and read by path, give a record with Make.
  bool readsMake(const std::string& name, const Bytes& data) const {
    test::writeFileBytes(at(name), data);
    FileEXIFRecord record;
    readEXIFFromPath(at(name), &record.r);
    return hasEXIFEntry(record.r, kEXIFSectionMain, 271) != 0;
  }
  test::ScratchFolder scratch;
};

// The "#=" form writes the raw number, so 6 and 25 are stored as they stand instead of being
// looked up as descriptions.
constexpr const char* kTags =
    "-Make=Cam -Model=M1 -Orientation#=6 -ExposureTime=1/125 -FNumber=5.6 -ISO=200 -ExifIFD:Flash#=25 "
    "-DateTimeOriginal='2020:01:02 03:04:05' -GPSLatitude=48.5 -GPSLatitudeRef=S";

TEST_F(EXIFFromFilesTest, EntriesOfEveryContainerEqualExifTools) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::haveTool("webpmux"),
                       "exiftool, imagemagick and webp");
  ASSERT_TRUE(run("convert -size 64x48 gradient:red-blue photo.jpg && exiftool -q -overwrite_original " +
                  std::string(kTags) + " photo.jpg"));
  ASSERT_TRUE(run("convert -size 64x48 gradient:red-blue photo.tif && exiftool -q -overwrite_original " +
                  std::string(kTags) + " photo.tif"));
  ASSERT_TRUE(run("convert -size 64x48 gradient:red-blue photo.psd && exiftool -q -overwrite_original " +
                  std::string(kTags) + " photo.psd"));
  // Takes its EXIF block from photo.jpg, which therefore has to be tagged first.
  ASSERT_TRUE(run("exiftool -b -EXIF photo.jpg > exif.bin && convert -size 64x48 gradient:red-blue plain.webp && "
                  "webpmux -set exif exif.bin plain.webp -o photo.webp"));
  // The same TIFF bytes under a camera raw extension, which leads the reading by path through the
  // raw rules.
  ASSERT_TRUE(run("cp photo.tif photo.nef"));
  for (const char* name : {"photo.jpg", "photo.tif", "photo.psd", "photo.webp", "photo.nef"}) {
    SCOPED_TRACE(name);
    // Two separate records: one reading goes by the extension, the other by the file's first
    // bytes, and both must give the same entries.
    FileEXIFRecord byPath;
    readEXIFFromPath(at(name), &byPath.r);
    expectEntriesMatchExifTool(byPath.r, at(name));
    FileEXIFRecord byFile;
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(at(name).c_str()), &ref, nullptr), noErr);
    EXPECT_EQ(readEXIFFromFile(&ref, &byFile.r), noErr);
    expectEntriesMatchExifTool(byFile.r, at(name));
  }
}

TEST_F(EXIFFromFilesTest, PNGXMPPacketBecomesEXIF) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "exiftool and imagemagick");
  ASSERT_TRUE(run("convert -size 16x16 xc:white photo.png && exiftool -q -overwrite_original "
                  "-XMP-exif:ExposureTime=1/125 -XMP-exif:FNumber=5.6 -XMP-tiff:Make=Cam photo.png"));
  const Bytes file = test::readFileBytes(at("photo.png"));
  Handle packet = nullptr;
  findPNGXMPPacket(file.data(), SInt64(file.size()), &packet);
  ASSERT_NE(packet, nullptr);
  // The handle's size bounds the text; the packet is not taken to end in a zero byte.
  EXPECT_NE(std::string(*packet, std::size_t(GetHandleSize(packet))).find("ExposureTime"), std::string::npos);
  DisposeHandle(packet);
  // Checked before the reading, so that a missing conversion shows up as such and not as a null
  // record further down.
  ASSERT_TRUE(metadataServices().fillEXIFRecordFromXMP) << "the XMP-to-EXIF conversion is installed at start";
  FileEXIFRecord record;
  readEXIFFromPath(at("photo.png"), &record.r);
  ASSERT_NE(record.r, nullptr);
  SInt64 n = 0, d = 0;
  ASSERT_EQ(getEXIFEntryRational(record.r, kEXIFSectionExif, 33434, &n, &d), 1);
  EXPECT_NEAR(double(n) / double(d), 0.008, 1e-9);
}

TEST_F(EXIFFromFilesTest, PNGPacketsOfAHundredBytesOrLessAreDropped) {
  // The sizes straddle the limit: 99 and 100 leave the packet null, 101 is the first that is kept.
  for (std::size_t size : {99u, 100u, 101u}) {
    Bytes data = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The explicit 22 keeps the zero bytes: 17 characters of keyword and its terminator, two
    // compression bytes, and the terminators of an empty language tag and an empty translated
    // keyword.
    const Bytes chunk = join({text("iTXt"), text(std::string("XML:com.adobe.xmp\0\0\0\0\0", 22)), Bytes(size, 'x')});
    // A PNG chunk's length leaves out its four type bytes: with 101 bytes of text it is 22 + 101 =
    // 123.
    const UInt32 L = UInt32(chunk.size() - 4);
    data.insert(data.end(), {UInt8(L >> 24), UInt8(L >> 16), UInt8(L >> 8), UInt8(L)});
    data.insert(data.end(), chunk.begin(), chunk.end());
    // Zeros stand in the place of a computed checksum, so the packet must be found without the CRC
    // being verified.
    data.insert(data.end(), 4, 0);  // CRC
    Handle packet = nullptr;
    findPNGXMPPacket(data.data(), SInt64(data.size()), &packet);
    EXPECT_EQ(packet != nullptr, size > 100) << size;
    if (packet) {
      // Equal to the text alone: the keyword and the bytes after it must not end up in the handle.
      EXPECT_EQ(GetHandleSize(packet), Size(size));
    }
    DisposeHandle(packet);
  }
}

/// "Exif", two zero bytes and a little-endian TIFF block holding Make "Cam".
Bytes exifPayload() {
  // 44 bytes in all; the Photoshop and raw tests drop the six-byte identifier and use the
  // remaining 38.
  return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0, 0x0F, 0x01, 2, 0, 4, 0, 0, 0,
          'C', 'a', 'm', 0, 0x31, 0x01, 2, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0};
}

bool hasMake(const EXIFStructRec* record) { return hasEXIFEntry(record, kEXIFSectionMain, 271) != 0; }

TEST_F(EXIFFromFilesTest, JPEGSegmentRules) {
  // The capture time is a count of seconds turned into a local date, so the expected text holds in
  // a fixed zone alone. tzset makes the C library take up the change, which stays in force for the
  // rest of the process.
  setenv("TZ", "UTC", 1);
  tzset();
  const Bytes soi = {0xFF, 0xD8};
  // The baseline frame header. The search stops here, which is why the same Exif segment counts
  // before it and not after it.
  const Bytes sof = jpegtest::segment(0xC0, {8, 0, 1, 0, 1, 1, 1, 0x11, 0});
  // Also an APP1 segment, but with another identifier: the reader has to go on to the next one
  // instead of giving up.
  const Bytes xmp = jpegtest::segment(0xE1, text("http://ns.adobe.com/xap/1.0/"));
  const Bytes exif = jpegtest::segment(0xE1, exifPayload());
  struct Case {
    const char* what;
    Bytes data;
    bool make;
    // Looked at only when make is false; null there means that no record at all may come back.
    const char* date;  // DateTimeOriginal, or null
  };
  // A segment's length counts its own two bytes. Length 4 with the content "Ex" is too short for
  // Exif but can be stepped over; a length of 0 or 1 gives no valid next position, so the reading
  // ends and the good Exif segment behind it is not reached.
  const Case cases[] = {
      {"XMP first, Exif second", join({soi, xmp, exif, sof}), true, nullptr},
      {"capture time in APP12", join({soi, jpegtest::segment(0xEC, text("[pic]\r\nTimeDate=1000000000\r\n")), sof}), false,
       "2001:09:09 01:46:40"},
      {"negative capture time", join({soi, jpegtest::segment(0xEC, text("TimeDate=-5\r\n")), sof}), false, nullptr},
      {"APP12 after Exif", join({soi, exif, jpegtest::segment(0xEC, text("TimeDate=1000000000")), sof}), true, nullptr},
      {"Exif after the frame", join({soi, sof, exif}), false, nullptr},
      {"short APP1 skipped", join({soi, {0xFF, 0xE1, 0x00, 0x04, 'E', 'x'}, exif, sof}), true, nullptr},
      {"APP1 length below 2", join({soi, {0xFF, 0xE1, 0x00, 0x01}, exif, sof}), false, nullptr},
      {"APP12 length below 2", join({soi, {0xFF, 0xEC, 0x00, 0x00}, exif, sof}), false, nullptr},
      {"progressive, no baseline frame", join({soi, jpegtest::segment(0xC2, {8, 0, 1, 0, 1, 1}), exif, {0xFF, 0xD9}}), true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFileBytes(at("in.jpg"), c.data);
    // The fork reader (by path and by file) and the in-memory reader agree.
    FileEXIFRecord byPath;
    readEXIFFromPath(at("in.jpg"), &byPath.r);
    EXPECT_EQ(hasMake(byPath.r), c.make);
    if (!c.make && c.date) {
      char date[32] = {};
      for (UInt16 tag : {UInt16(36867), UInt16(36868), UInt16(306)}) {
        // All three dates are looked up in the main section, the two Exif tags included, because a
        // record made from a capture time keeps them there.
        ASSERT_EQ(getEXIFEntryBytes(byPath.r, kEXIFSectionMain, tag, date, sizeof date), 1) << tag;
        EXPECT_STREQ(date, c.date);
      }
    } else if (!c.make) {
      // Stricter than a missing Make: an empty record would fail too.
      EXPECT_EQ(byPath.r, nullptr);
    }
    FileEXIFRecord inMemory;
    readEXIFFromJPEGStream(c.data.data(), SInt64(c.data.size()), &inMemory.r);
    EXPECT_EQ(hasMake(inMemory.r), c.make);
  }
}

/// A Photoshop document of the version whose resources are the given (id, size) pairs,
/// resource 1058 holding the EXIF block padded to its size.
Bytes photoshopFile(int version, std::initializer_list<std::pair<int, std::size_t>> resources) {
  Bytes b = {'8', 'B', 'P', 'S', 0, UInt8(version)};
  // The fixed header is 26 bytes. With the four-byte colour mode length and the four-byte resource
  // length after it, the first resource starts at offset 34.
  b.resize(26, 0);
  b.insert(b.end(), {0, 0, 0, 0});  // no colour mode data
  Bytes section;
  const Bytes payload = exifPayload();
  const Bytes tiff(payload.begin() + 6, payload.end());
  for (const auto& [id, size] : resources) {
    // The last two zeros are an empty name, padded to an even length.
    section.insert(section.end(), {'8', 'B', 'I', 'M', UInt8(id >> 8), UInt8(id), 0, 0});
    section.insert(section.end(), {UInt8(size >> 24), UInt8(size >> 16), UInt8(size >> 8), UInt8(size)});
    Bytes data = id == 1058 ? tiff : Bytes();
    // Cuts as well as pads: a size below 38 would truncate the EXIF block.
    data.resize(size, 0);
    section.insert(section.end(), data.begin(), data.end());
    // Resource data is padded to an even length that the size field does not count: 7 bytes take
    // up 8, and a reader that forgets this misses the next signature.
    if (size % 2) section.push_back(0);
  }
  const std::size_t R = section.size();
  b.insert(b.end(), {UInt8(R >> 24), UInt8(R >> 16), UInt8(R >> 8), UInt8(R)});
  b.insert(b.end(), section.begin(), section.end());
  b.resize(b.size() + 200, 0);  // image data
  return b;
}

TEST_F(EXIFFromFilesTest, PhotoshopResourceRules) {
  struct Case {
    const char* what;
    Bytes data;
    bool make;
  };
  Bytes pastTheEnd = photoshopFile(1, {{1005, 16}, {1058, 120}});
  // The first resource starts at 34 and has 8 bytes of signature, id and name before its size,
  // hence 42 to 45. The four bytes make 0x7F7F7F7F, far past the end yet still positive as a
  // signed 32-bit number.
  std::fill(pastTheEnd.begin() + 42, pastTheEnd.begin() + 46, 0x7F);  // the first resource's size
  const Case cases[] = {
      {"1058 after others", photoshopFile(1, {{1005, 16}, {1039, 7}, {1058, 120}}), true},
      // A block of a few entries is far under a hundred bytes: the block alone is read.
      {"1058 of 38 bytes", photoshopFile(1, {{1058, 38}}), true},
      {"version 2", photoshopFile(2, {{1058, 120}}), false},
      {"size past the end", pastTheEnd, false},
  };
  for (const Case& c : cases) EXPECT_EQ(readsMake("in.psd", c.data), c.make) << c.what;
}

/// An atom: 32-bit size, type, content.
Bytes atom(const char* type, const Bytes& content) {
  // An atom's size includes its own 8 header bytes, so an empty atom has size 8.
  const UInt32 S = UInt32(content.size() + 8);
  return join({{UInt8(S >> 24), UInt8(S >> 16), UInt8(S >> 8), UInt8(S)}, text(type), content});
}

TEST_F(EXIFFromFilesTest, MovieAtomRules) {
  const Bytes jpeg = join({{0xFF, 0xD8}, jpegtest::segment(0xE1, exifPayload()), jpegtest::segment(0xC0, {8, 0, 1, 0, 1, 1, 1, 0x11, 0})});
  const Bytes moov = atom("moov", atom("udta", atom("CNTH", atom("CNDA", jpeg))));
  // Zeros at the end make the file long enough to be read: the case of exactly 102,400 bytes
  // yields nothing, so the others go to 150,000.
  const auto padded = [](Bytes b, std::size_t size) {
    b.resize(size, 0);
    return b;
  };
  Bytes deep = atom("CNDA", jpeg);
  // Wraps from the inside out. 5,000 headers of 8 bytes are 40,000 bytes, well within the padded
  // size, so it is the depth and not the length that makes this case fail.
  for (int i = 0; i < 5000; ++i) deep = atom("moov", deep);
  struct Case {
    const char* what;
    Bytes data;
    bool make;
  };
  const Case cases[] = {
      {"moov, udta, CNTH, CNDA", padded(join({atom("ftyp", text("qt  ")), moov}), 150000), true},
      {"exactly 102,400 bytes", padded(moov, 102400), false},
      {"mdat before moov, larger than the read part", join({atom("mdat", Bytes(300000, 1)), moov}), false},
      {"nested far too deep", padded(deep, 150000), false},
  };
  for (const Case& c : cases) EXPECT_EQ(readsMake("clip.mov", c.data), c.make) << c.what;
  // The extension is compared in upper case.
  EXPECT_TRUE(readsMake("clip.MOV", padded(moov, 150000)));
}

TEST_F(EXIFFromFilesTest, ExtensionComesFromTheFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.b/photo", ""},  {"dir.jpg/photo", ""}, {"x/IMG.nef", "NEF"}, {".hidden", ""},
      {"dir/.hidden", ""}, {"clip.mov", "MOV"}, {"a.tar.Gz", "GZ"},   {"noext", ""},
  };
  for (const auto& [path, extension] : cases) EXPECT_EQ(getUpperCaseExtension(path), extension) << path;
  EXPECT_TRUE(isRawCameraExtension("NEF"));
  // The comparison is exact, so callers pass the result of getUpperCaseExtension and not the
  // extension as typed.
  EXPECT_FALSE(isRawCameraExtension("nef"));
  EXPECT_TRUE(isMetadataContainerExtension("WEBP"));
  EXPECT_FALSE(isMetadataContainerExtension("GIF"));
}

TEST_F(EXIFFromFilesTest, RawExtensionsReadTIFFOrJPEGData) {
  const Bytes payload = exifPayload();
  Bytes tiff(payload.begin() + 6, payload.end());
  // The block alone is 38 bytes, below the 128 that a raw file needs to be read at all.
  tiff.resize(200, 0);
  const Bytes jpeg = join({{0xFF, 0xD8}, jpegtest::segment(0xE1, exifPayload()), jpegtest::segment(0xC0, {8, 0, 1, 0, 1, 1, 1, 0x11, 0})});
  EXPECT_TRUE(readsMake("a.NEF", tiff));
  // A raw extension does not settle the data's format: JPEG data is accepted under it as well,
  // here with a lower-case extension.
  EXPECT_TRUE(readsMake("b.cr2", join({jpeg, Bytes(200, 0)})));
  EXPECT_FALSE(readsMake("c.nef", Bytes(100, 'I')));  // shorter than 128 bytes
}

}  // namespace
}  // namespace od
