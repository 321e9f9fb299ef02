#include "Bridge/BrowserBridge/ODBrowserBridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using test::runCommand;

class BrowserBridgeReaders : public testsupport::CoreFixture {
 protected:
  test::ScratchFolder dir;
};

// A photograph tagged by exiftool, read through a link to it; a path that names nothing.
TEST_F(BrowserBridgeReaders, RatingKeywordsSummaryAndXMPOfAFile) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  const std::string photo = dir.file("photo.jpg"), link = dir.file("link.jpg");
  ASSERT_TRUE(runCommand("convert -size 32x32 xc:gold " + photo +
                         " && exiftool -q -overwrite_original -XMP:Rating=3 -IPTC:Keywords=sea -IPTC:Keywords=sand "
                         "-IPTC:Country-PrimaryLocationName=France -XMP:GPSLatitude=43.7 -XMP:GPSLongitude=-7.25 " +
                         photo));
  std::filesystem::create_symlink(photo, link);
  EXPECT_EQ(ODBrowserBridge::ratingAtPath(link), 3);
  EXPECT_EQ(ODBrowserBridge::ratingAtURL(photo), 3);
  EXPECT_EQ(ODBrowserBridge::iptcKeywordsAtPath(link).value_or("-"), "sea;sand;");
  const auto packet = ODBrowserBridge::browserCreateDataFromXMP(photo);
  ASSERT_TRUE(packet);
  bool ok = false;
  const std::string extracted = test::captureCommand("exiftool -b -XMP " + photo, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::string(packet->begin(), packet->end()), extracted);

  long rating = -1, unapplied = -1;
  std::string country = "?", city = "?";
  double longitude = 1000, latitude = 1000;
  // Texts not asked for are left out; the rest still come.
  ODBrowserBridge::getIptcInfoAtPath(photo, &rating, nullptr, nullptr, nullptr, &country, &city, &unapplied, &longitude,
                                     &latitude);
  EXPECT_EQ(rating, 3);
  EXPECT_EQ(country, "France");
  EXPECT_EQ(city, "");
  EXPECT_EQ(unapplied, 0);
  EXPECT_NEAR(latitude, 43.7, 1e-6);
  EXPECT_NEAR(longitude, -7.25, 1e-6);

  const std::string missing = dir.file("missing.jpg");
  EXPECT_EQ(ODBrowserBridge::ratingAtPath(missing), 0);
  EXPECT_FALSE(ODBrowserBridge::iptcKeywordsAtPath(missing));
  EXPECT_FALSE(ODBrowserBridge::browserCreateDataFromXMP(missing));
  ODBrowserBridge::getIptcInfoAtPath(missing, &rating, nullptr, nullptr, nullptr, &country, &city, &unapplied,
                                     &longitude, &latitude);
  EXPECT_EQ(rating, 0);
  EXPECT_EQ(country, "");
  EXPECT_NEAR(latitude, 43.7, 1e-6);  // left as they were
}

// Each entry goes to ExifTool as one argument; an entry that could pass for more than
// one (a line break, an option's dash) is refused before anything runs.
TEST_F(BrowserBridgeReaders, ExifToolChangesSetAndDeleteTagsAndRefuseSmuggledOptions) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const std::string photo = dir.file("artist.jpg");
  ASSERT_TRUE(runCommand("convert -size 16x16 xc:navy " + photo));
  auto artist = [&] { return test::captureCommand("exiftool -s3 -EXIF:Artist " + photo); };
  ASSERT_TRUE(ODBrowserBridge::browserChangeEXIF(photo, {{"EXIF", "Artist", "Studio"}}));
  EXPECT_EQ(artist(), "Studio\n");

  const std::vector<std::uint8_t> before = test::readFileBytes(photo);
  const std::string elsewhere = dir.file("elsewhere.jpg");
  const std::vector<ODExifToolProperty> refused[] = {
      {{"EXIF", "Artist", "x\n-o\n" + elsewhere}},
      {{"EXIF", "Artist", "x\r-all="}},
      {{std::nullopt, "Artist\n-all", std::nullopt}},
      {{"EXIF\n-all=", "Artist", "y"}},
      {{std::nullopt, "-all", std::nullopt}},
      {{"EXIF", "Artist", "fine"}, {"", "", "y"}},
  };
  for (const auto& list : refused) {
    EXPECT_FALSE(ODBrowserBridge::browserChangeEXIF(photo, list)) << list.back().tag;
    EXPECT_EQ(test::readFileBytes(photo), before);
  }
  EXPECT_FALSE(std::filesystem::exists(elsewhere));

  // A value may hold anything else, options' dashes and equals signs included.
  ASSERT_TRUE(ODBrowserBridge::browserChangeEXIF(photo, {{std::nullopt, "Artist", "-o x=y"}}));
  EXPECT_EQ(artist(), "-o x=y\n");
  // The tag alone deletes it.
  ASSERT_TRUE(ODBrowserBridge::browserChangeEXIF(photo, {{std::nullopt, "Artist", std::nullopt}}));
  EXPECT_EQ(artist(), "");
}

// ExifTool ends normally also when it wrote no change: such a run is no success, and the
// file stays as it was.
TEST_F(BrowserBridgeReaders, AnExifToolRunThatChangedNothingFails) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const std::string photo = dir.file("plain.jpg"), gif = dir.file("plain.gif"), text = dir.file("text.jpg");
  ASSERT_TRUE(runCommand("convert -size 16x16 xc:navy " + photo));
  ASSERT_TRUE(runCommand("convert -size 16x16 xc:navy " + gif));
  ASSERT_TRUE(runCommand("printf 'not a picture' > " + text));
  struct Case {
    std::string path;
    ODExifToolProperty property;
  };
  const Case cases[] = {
      {photo, {std::nullopt, "NoSuchTag", "x"}},     // a tag ExifTool does not know
      {photo, {std::nullopt, "Artist", std::nullopt}},  // deleting what is not there
      {gif, {"EXIF", "Artist", "Studio"}},           // a format that keeps no EXIF
      {text, {"EXIF", "Artist", "Studio"}},          // "0 image files updated", an error
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> before = test::readFileBytes(c.path);
    EXPECT_FALSE(ODBrowserBridge::browserChangeEXIF(c.path, {c.property})) << c.path << " " << c.property.tag;
    EXPECT_EQ(test::readFileBytes(c.path), before);
  }
  EXPECT_TRUE(ODBrowserBridge::browserChangeEXIF(photo, {{"EXIF", "Artist", "Studio"}}));
  // A value set to what it is: ExifTool writes the file, which is a success.
  EXPECT_TRUE(ODBrowserBridge::browserChangeEXIF(photo, {{"EXIF", "Artist", "Studio"}}));
}

// The desktops' rating attribute follows a rating the metadata took, and only then.
TEST_F(BrowserBridgeReaders, ARatingWrittenIntoTheFileAlsoGoesToTheDesktopsAttribute) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::havePythonModule("os"), "ImageMagick and Python");
  const std::string photo = dir.file("rated.jpg"), layered = dir.file("layers.psd");
  ASSERT_TRUE(runCommand("convert -size 16x16 xc:olive " + photo + " && convert -size 16x16 xc:olive " + layered));
  auto attribute = [](const std::string& path) {
    bool ok = false;
    const std::string out = test::captureCommand(
        "python3 -c \"import os,sys\ntry: print(os.getxattr(sys.argv[1], 'user.baloo.rating').decode())\n"
        "except OSError: print('none')\" " + path, &ok);
    return ok ? out : std::string("python failed");
  };
  // The copy of the metadata into the desktop's tag store, which writes the attribute
  // too, is off here.
  defaults->setBool(false, "ODCopyMetadataToTagStore");
  defaults->setBool(true, "ODBrowserWriteRatingToXattr");
  EXPECT_EQ(ODBrowserBridge::setRatingForPath(3, photo), 0);
  EXPECT_EQ(ODBrowserBridge::ratingAtPath(photo), 3);
  EXPECT_EQ(attribute(photo), "6\n");
  EXPECT_EQ(ODBrowserBridge::setRatingForPath(3, layered), -1);
  EXPECT_EQ(attribute(layered), "none\n");
  defaults->setBool(false, "ODBrowserWriteRatingToXattr");
  const std::string plain = dir.file("plain.jpg");
  ASSERT_TRUE(runCommand("convert -size 16x16 xc:olive " + plain));
  EXPECT_EQ(ODBrowserBridge::setRatingForPath(5, plain), 0);
  EXPECT_EQ(ODBrowserBridge::ratingAtPath(plain), 5);
  EXPECT_EQ(attribute(plain), "none\n");
  EXPECT_NE(ODBrowserBridge::setRatingForPath(2, dir.file("missing.jpg")), 0);
}

}  // namespace
}  // namespace od
