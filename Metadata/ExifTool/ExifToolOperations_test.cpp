/*
 * Checks the ExifTool operations from two sides. Two tests compare argument lists as text and run
 * no tool. The others create JPEG files in a scratch folder, run operations on them and then look
 * at the result: tags are read back, and files that must stay untouched are compared by hash. No
 * test uses the files of another, so their order does not matter.
 */
#include "Metadata/ExifTool/ExifToolOperations.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "Metadata/ExifTool/ExifToolTestSupport.h"

namespace od {
namespace {

using test::exifToolValue;
using test::makeEXIFJPEG;
using test::refOf;
using test::ScratchFolder;

// One table serves two passes: each operation first runs on a fresh file, then those expected to
// succeed run again on a locked one.
TEST(ExifToolOperations, EachOperationChangesWhatItNames) {
  OD_REQUIRE_EXIFTOOL();
  ScratchFolder folder;
  struct Case {
    const char* name;
    std::function<SInt16(FSRef*)> operation;
    std::vector<std::pair<const char*, const char*>> expected;  // tag, ExifTool's numeric value
    SInt16 answer = kExifToolSuccess;
  };
  // An empty expected value means that the tag must be gone. Orientation 6 is sent as "Rotate 90
  // CW" and has to read back as 6 from both directories. The quotes in the model name show that a
  // value arrives whole and unchanged.
  const std::vector<Case> cases = {
      {"dates", [](FSRef* f) { return setEXIFDatesWithExifTool(f, "2015:07:04 18:30:00", {}); },
       {{"EXIF:DateTimeOriginal", "2015:07:04 18:30:00"},
        {"EXIF:ModifyDate", "2015:07:04 18:30:00"},
        {"XMP:DateTimeDigitized", "2015:07:04 18:30:00"}}},
      {"orientation", [](FSRef* f) { return setEXIFOrientationWithExifTool(f, 6, {}); },
       {{"IFD0:Orientation", "6"}, {"IFD1:Orientation", "6"}}},
      {"orientation reset", [](FSRef* f) { return resetEXIFOrientationWithExifTool(f, {}); },
       {{"IFD0:Orientation", "1"}, {"IFD1:Orientation", "1"}}},
      // The maker note goes alone: a file without one keeps its artist and is left alone.
      {"maker note", [](FSRef* f) { return removeEXIFMakerNoteWithExifTool(f, {}); },
       {{"EXIF:Artist", "Someone"}, {"EXIF:Make", "Testmaker"}}, kExifToolUnchanged},
      {"thumbnail", [](FSRef* f) { return removeEXIFThumbnailWithExifTool(f, {}); },
       {{"ThumbnailLength", ""}, {"EXIF:Make", "Testmaker"}}},
      {"software tags", [](FSRef* f) { return removeEXIFSoftwareTagsWithExifTool(f, {}, "2001:02:03 04:05:06"); },
       {{"EXIF:Software", ""}, {"EXIF:ModifyDate", "2001:02:03 04:05:06"}}},
      {"camera info with empty texts left out",
       [](FSRef* f) { return setEXIFCameraInfoWithExifTool(f, "", "Model 'Two' \"X\"", "", "", {}); },
       {{"EXIF:Make", "Testmaker"}, {"EXIF:Model", "Model 'Two' \"X\""}}},
      {"blocks", [](FSRef* f) { return removeMetadataBlocksWithExifTool(f, MetadataBlocks{.exif = true}, {}); },
       {{"EXIF:Make", ""}}},
      // A removal that takes nothing out says so.
      {"no blocks changes nothing", [](FSRef* f) { return removeMetadataBlocksWithExifTool(f, MetadataBlocks{}, {}); },
       {{"EXIF:Make", "Testmaker"}}, kExifToolUnchanged},
      {"IPTC character set", [](FSRef* f) { return setIPTCCharsetUTF8WithExifTool(f, {}); },
       {{"IPTC:CodedCharacterSet", "\x1b%G"}}},
  };
  for (const Case& c : cases) {
    const std::string path = folder.file(std::string(c.name) + ".jpg");
    ASSERT_TRUE(makeEXIFJPEG(path));
    FSRef ref = refOf(path);
    EXPECT_EQ(c.operation(&ref), c.answer) << c.name;
    std::vector<std::string> tags, expected;
    for (const auto& [tag, value] : c.expected) {
      tags.push_back(tag);
      expected.push_back(value);
    }
    EXPECT_EQ(test::exifToolValues(path, tags), expected) << c.name;
  }
  // A locked file (its owner may not write it), under its name or through a link, is
  // refused as locked by every operation that would change it, and keeps its bytes.
  for (const Case& c : cases) {
    // A case that changes nothing gives no reason to expect a refusal, so it is passed over.
    if (c.answer != kExifToolSuccess) continue;
    const std::string path = folder.file(std::string(c.name) + " locked.jpg");
    const std::string link = folder.file(std::string(c.name) + " link.jpg");
    ASSERT_TRUE(makeEXIFJPEG(path));
    // Mode 0444 takes the write permission from the owner too. The folder stays writable, so
    // replacing the file by a rename would still be possible; the refusal has to come from looking
    // at the file itself.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    std::filesystem::create_symlink(path, link);
    const std::string hash = test::sha256Of(path);
    for (const std::string& name : {path, link}) {
      FSRef ref = refOf(name);
      EXPECT_EQ(c.operation(&ref), fLckdErr) << c.name << ": " << name;
      EXPECT_EQ(test::sha256Of(path), hash) << c.name << ": " << name;
      // Swapping the link for a plain file would leave the target's hash intact, so the link is
      // checked on its own.
      EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
  }
}

// Values that look like options or copy instructions stay values.
TEST(ExifToolOperations, ValuesAndNamesNeverBecomeOptions) {
  OD_REQUIRE_EXIFTOOL();
  ScratchFolder folder;
  const std::string path = folder.file("-o weird.jpg");
  ASSERT_TRUE(makeEXIFJPEG(path));
  // A relative name beginning with "-" is made absolute before it reaches ExifTool.
  const std::filesystem::path savedFolder = std::filesystem::current_path();
  // The current folder belongs to the whole process. It is changed so that the bare name passed
  // below begins with "-", and set back at the end for the tests that follow.
  std::filesystem::current_path(folder.path());
  EXIFFieldDictionary fields = {{"ODCameraMaker", std::string("-all=")},
                                {"ODCameraModel", std::string("<Make")},
                                {"ODFNumber", 2.8},
                                {"ODISO", 400L},
                                {"ODFileDate", std::string("2012:12:24 20:00:00")}};
  EXPECT_EQ(setEXIFFieldsWithExifTool("-o weird.jpg", fields, {}), kExifToolSuccess);
  // The surviving Artist is the telling value: had "-all=" acted as an option, it would have been
  // wiped. The f-number is sent as "2.800000" and reads back as 2.8.
  EXPECT_EQ(test::exifToolValues(path, {"EXIF:Make", "EXIF:Model", "EXIF:FNumber", "EXIF:ISO", "EXIF:CreateDate",
                                        "EXIF:Artist"}),
            (std::vector<std::string>{"-all=", "<Make", "2.8", "400", "2012:12:24 20:00:00", "Someone"}));
  std::filesystem::current_path(savedFolder);
}

TEST(ExifToolOperations, FieldArgumentsFollowTheirFixedOrder) {
  // Six entries go in and five arguments come out, as ODISO holds a text where an integer is
  // needed. The map sorts ODFlash before ODFocalLength, but the result must have the focal length
  // first.
  EXIFFieldDictionary fields = {{"ODMeteringMode", std::string("Spot")},
                                {"ODCameraMaker", std::string("Maker")},
                                {"ODFocalLength", 50.0},
                                {"ODISO", std::string("wrong kind")},
                                {"ODFlash", 17L},
                                {"ODSoftware", std::string(300, 'a') + "\xc3\xa9"}};
  const ToolArguments a = exifFieldArguments(fields);
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0], "-EXIF:Make=Maker");
  // The 302 bytes are cut to 255. The limit falls among the letters, so this does not try a cut
  // inside the two-byte character.
  EXPECT_EQ(a[1], "-EXIF:Software=" + std::string(255, 'a'));
  EXPECT_EQ(a[2], "-EXIF:FocalLength=50.000000");
  EXPECT_EQ(a[3], "-EXIF:Flash#=17");
  EXPECT_EQ(a[4], "-EXIF:MeteringMode=Spot");
}

TEST(ExifToolOperations, AnOrientationOutsideOneToEightRunsNothing) {
  OD_REQUIRE_EXIFTOOL();
  ScratchFolder folder;
  const std::string path = folder.file("a.jpg");
  ASSERT_TRUE(makeEXIFJPEG(path));
  const std::string hash = test::sha256Of(path);
  // These are the codes just outside the range on either side.
  for (int code : {0, 9}) {
    FSRef ref = refOf(path);
    EXPECT_EQ(setEXIFOrientationWithExifTool(&ref, code, {}), kExifToolFailed);
  }
  EXPECT_EQ(test::sha256Of(path), hash);
  EXPECT_EQ(exifToolOrientationText(2), "Mirror horizontal");
}

TEST(ExifToolOperations, CopiesTagsAndIPTCFromAnotherFile) {
  OD_REQUIRE_EXIFTOOL();
  ScratchFolder folder;
  const std::string source = folder.file("source.jpg"), target = folder.file("target.jpg");
  ASSERT_TRUE(makeEXIFJPEG(source));
  ASSERT_TRUE(test::exifToolSet(source, "-IPTC:City=Lyon -EXIF:Make=SourceMaker"));
  // The target starts without EXIF, so an empty Make after the first copy shows that only IPTC
  // came across.
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:red " + test::shellQuoted(target)));
  // The keywords exist only in the target and have to vanish, because the IPTC is replaced and not
  // merged.
  ASSERT_TRUE(test::exifToolSet(target, "-IPTC:City=Oslo -IPTC:Keywords=kept-not"));
  const FSRef sourceRef = refOf(source);
  FSRef targetRef = refOf(target);
  EXPECT_EQ(copyIPTCFromFileWithExifTool(&targetRef, &sourceRef, {}), kExifToolSuccess);
  EXPECT_EQ(exifToolValue(target, "IPTC:City"), "Lyon");
  EXPECT_EQ(exifToolValue(target, "IPTC:Keywords"), "");
  EXPECT_EQ(exifToolValue(target, "EXIF:Make"), "");
  // The reference is used again as it is, since the first operation left it naming the new file.
  EXPECT_EQ(copyAllTagsFromFileWithExifTool(&targetRef, &sourceRef, {}), kExifToolSuccess);
  EXPECT_EQ(exifToolValue(target, "EXIF:Make"), "SourceMaker");
}

TEST(ExifToolOperations, GPSArgumentsByFileKind) {
  // Altitude and direction stay marked as not given, so clearMissing must produce deletions for
  // both groups.
  ExifToolGPSValues v;
  v.latitude = 33.5;
  v.latitudeRef = "S";
  v.longitude = 70.25;
  v.longitudeRef = "W";
  v.clearMissing = true;
  const ToolArguments png = exifToolGPSArguments("photo.Png", v);
  ASSERT_GE(png.size(), 4u);
  EXPECT_EQ(png[0], "-config");
  EXPECT_EQ(png[2], "-xmp:GPSLatitude=33.500000000000000S");
  EXPECT_EQ(png[3], "-xmp:GPSLongitude=70.250000000000000W");
  EXPECT_EQ(png.size(), 2u + 2u + 2u + 8u);  // config, position, cleared altitude, cleared direction
  EXPECT_EQ(png.back(), "-xmp:GPSRoll=");

  // With clearing off, the direction that is still not given adds no argument at all.
  v.clearMissing = false;
  v.ignoreMinorErrors = true;
  v.hasAltitude = true;
  v.altitude = -12.3;
  const ToolArguments jpeg = exifToolGPSArguments("photo.jpg", v);
  const ToolArguments expected = {"-m",
                                  "-exif:GPSLatitude=33.500000000000000",
                                  "-exif:GPSLatitudeRef=S",
                                  "-exif:GPSLongitude=70.250000000000000",
                                  "-exif:GPSLongitudeRef=W",
                                  "-exif:GPSAltitude=12.300000",
                                  "-exif:GPSAltitudeRef=Below Sea Level"};
  // The first two entries, "-config" and the path from exifToolConfigurationPath, are left out of
  // the comparison.
  EXPECT_EQ(ToolArguments(jpeg.begin() + 2, jpeg.end()), expected);
}

}  // namespace
}  // namespace od
