/*
 * Runs the bridge's numbered export, crop rectangle turning, file comparison and EXIF and label
 * calls on small generated images. The tests create their files in the fixture's directory, call
 * the bridge, then check its answers, the files on disk and the tags ExifTool reads. The
 * comparison buffers are shared state: a successful beginFilesComparing holds them until
 * endFilesComparing, and the two must be paired. The export tests also watch the fixture's alert
 * list, which has to stay empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/BrowserBridge/BrowserBridgeTestSupport.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using test::runCommand;
namespace fs = std::filesystem;

class BrowserBridgeCommands : public test::BrowserBridgeFixture {
 protected:
  bool photo(const std::string& path) { return runCommand("convert -size 16x16 xc:navy '" + path + "'"); }
  // The -d format fixes the text's shape, so the tests can pick out hours, minutes and seconds by
  // position. The line end is kept, which is why expected values end in "\n" or count 20
  // characters.
  std::string exifDate(const std::string& path) {
    return test::captureCommand("exiftool -s3 -d '%Y:%m:%d %H:%M:%S' -EXIF:DateTimeOriginal '" + path + "'");
  }
};

TEST_F(BrowserBridgeCommands, AppleTVExportNamesCopiesInOrderASecondApartAndNeverReplaces) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  fs::create_directories(dir.file("out"));
  std::vector<std::string> sources;
  for (const char* name : {"c.jpg", "a.jpg", "b.jpg"}) {
    sources.push_back(dir.file(name));
    ASSERT_TRUE(photo(sources.back()));
  }
  // An empty selection is no error: nothing is written and no alert appears.
  ODBrowserBridge::browserAppleTVWithItems({}, dir.file("out"), {});
  EXPECT_TRUE(fs::is_empty(dir.file("out")));
  EXPECT_TRUE(alerts.empty());

  ODBrowserBridge::browserAppleTVWithItems(sources, dir.file("out"), {});
  EXPECT_TRUE(alerts.empty());
  std::vector<std::string> dates;
  // The counter starts at 0 and is padded to six digits, so three sources end at 2.
  for (const char* name : {"A000000.jpg", "A000001.jpg", "A000002.jpg"}) {
    ASSERT_TRUE(fs::exists(dir.file("out/") + name)) << name;
    dates.push_back(exifDate(dir.file("out/") + name));
  }
  // If the first copy had no date, the text would be too short for substr and stoi below, which
  // would throw; the test stops here instead.
  ASSERT_EQ(dates[0].size(), 20u) << dates[0];  // "YYYY:MM:DD hh:mm:ss" and the line end
  // Turns the time of day into seconds, leaving out the date: 03:04:05 gives 10800 + 240 + 5 =
  // 11045.
  const auto seconds = [](const std::string& text) {
    return std::stoi(text.substr(11, 2)) * 3600 + std::stoi(text.substr(14, 2)) * 60 + std::stoi(text.substr(17, 2));
  };
  // The day's length is added and the remainder taken for a run that crosses midnight: from
  // 23:59:59 to 00:00:00 the plain difference is -86399, which becomes 1.
  EXPECT_EQ((seconds(dates[1]) - seconds(dates[0]) + 86400) % 86400, 1);
  EXPECT_EQ((seconds(dates[2]) - seconds(dates[1]) + 86400) % 86400, 1);

  // A name taken: the counter goes on past it, with no alert; the file there stays.
  fs::create_directories(dir.file("again"));
  std::ofstream(dir.file("again/A000001.jpg")) << "mine";
  ODBrowserBridge::browserAppleTVWithItems(sources, dir.file("again"), {});
  EXPECT_TRUE(alerts.empty());
  // Three sources still give three copies: 1 is taken, so the numbers used are 0, 2 and 3.
  for (const char* name : {"A000000.jpg", "A000002.jpg", "A000003.jpg"})
    EXPECT_TRUE(fs::exists(dir.file("again/") + name)) << name;
  // Four bytes is the length of "mine", so the file already there was not overwritten.
  EXPECT_EQ(fs::file_size(dir.file("again/A000001.jpg")), 4u);
}

TEST_F(BrowserBridgeCommands, TheTurnedCropRectangleFitsTheImageCentred) {
  struct Case {
    CGRect crop, image, expected;
  };
  // The first case swaps the sides to 200 x 300 and centres them: (1000 - 200) / 2 = 400 and (800
  // - 300) / 2 = 250. In the second, 600 x 900 is too tall for 800, so the width becomes 800 * 600
  // / 900 = 533 and the margin of 467 splits into 233 and 234. In the third, 299.6 and 200.2 round
  // to 300 and 200. The crop's old origin plays no part.
  const Case cases[] = {
      {CGRectMake(0, 0, 300, 200), CGRectMake(0, 0, 1000, 800), CGRectMake(400, 250, 200, 300)},
      // Too tall once turned: the largest of the new aspect that fits, the odd pixel of
      // the margin on the right.
      {CGRectMake(10, 10, 900, 600), CGRectMake(0, 0, 1000, 800), CGRectMake(233, 0, 533, 800)},
      {CGRectMake(0, 0, 299.6, 200.2), CGRectMake(0, 0, 1000, 800), CGRectMake(400, 250, 200, 300)},
  };
  for (const Case& c : cases) {
    // The call changes the rectangle in place, so it works on a copy of the constant case.
    CGRect rect = c.crop;
    ODBrowserBridge::browserGetChangedCropRect(&rect, c.image);
    EXPECT_EQ(rect.origin.x, c.expected.origin.x);
    EXPECT_EQ(rect.origin.y, c.expected.origin.y);
    EXPECT_EQ(rect.size.width, c.expected.size.width);
    EXPECT_EQ(rect.size.height, c.expected.size.height);
  }
  // Turning twice gives the first aspect back, centred.
  CGRect rect = CGRectMake(0, 0, 300, 200);
  ODBrowserBridge::browserGetChangedCropRect(&rect, CGRectMake(0, 0, 1000, 800));
  ODBrowserBridge::browserGetChangedCropRect(&rect, CGRectMake(0, 0, 1000, 800));
  EXPECT_EQ(rect.size.width, 300);
  // Centred means (1000 - 300) / 2 = 350; the starting position of 0 is not restored.
  EXPECT_EQ(rect.origin.x, 350);
}

// The comparison buffers serve one run: a second begin while a run is open would
// remake them under it.
TEST_F(BrowserBridgeCommands, OneComparisonRunAtATime) {
  ASSERT_TRUE(ODBrowserBridge::beginFilesComparing());
  EXPECT_FALSE(ODBrowserBridge::beginFilesComparing());
  CGImageRef image = nullptr;
  // One byte put in beforehand shows that a failed load leaves the caller's buffer as it was, and
  // the image null.
  std::vector<std::uint8_t> data{1};
  EXPECT_FALSE(ODBrowserBridge::copyImage(&image, &data, dir.file("missing.jpg")));
  EXPECT_FALSE(image);
  EXPECT_EQ(data.size(), 1u);
  // One end is enough although begin was called twice, because the refused call opened nothing.
  ODBrowserBridge::endFilesComparing();
  EXPECT_TRUE(ODBrowserBridge::beginFilesComparing());
  // Closes the second run as well, so that the buffers are not left held after this test.
  ODBrowserBridge::endFilesComparing();
}

TEST_F(BrowserBridgeCommands, EXIFTextsLabelsAndDatesOfFiles) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const std::string plain = dir.file("plain.png"), shot = dir.file("shot.jpg");
  ASSERT_TRUE(runCommand("convert -size 16x16 xc:olive '" + plain + "'"));
  ASSERT_TRUE(photo(shot));
  ASSERT_TRUE(runCommand("exiftool -q -overwrite_original -Make=Acme -Model=One -DateTimeOriginal='2020:01:02 03:04:05' '" +
                         shot + "'"));
  // A picture without EXIF and a missing file give the same answer: four empty texts, not an empty
  // list.
  EXPECT_EQ(ODBrowserBridge::browserEditAddEXIFData(plain), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(ODBrowserBridge::browserEditAddEXIFData(dir.file("missing.jpg")), (std::vector<std::string>{"", "", "", ""}));
  const std::vector<std::string> texts = ODBrowserBridge::browserEditAddEXIFData(shot);
  EXPECT_EQ(texts[0], "Acme");
  EXPECT_EQ(texts[1], "One");

  // A date the core cannot hold in seconds since 1904 changes nothing.
  EXPECT_FALSE(ODBrowserBridge::doChangeEXIFDate(shot, {0, 0, 1, 0, 0, 0}, dateFromSecondsSince1970(-3e9),
                                                 currentDate()));
  // Minus 3e9 seconds lies some 95 years before 1970, in the 1870s and so ahead of 1904. The call
  // answers false and the date in the file stays.
  EXPECT_EQ(exifDate(shot), "2020:01:02 03:04:05\n");
  // The third number of the offset counts days: 2 January becomes 3 January and the time of day is
  // kept.
  EXPECT_TRUE(ODBrowserBridge::doChangeEXIFDate(shot, {0, 0, 1, 0, 0, 0}, currentDate(), currentDate()));
  EXPECT_EQ(exifDate(shot), "2020:01:03 03:04:05\n");

  // The Finder label always; the label's name in the metadata of a JPEG.
  ODBrowserBridge::setLabelForPath(2, shot);
  EXPECT_EQ(labelAtPath(shot), 2);
  EXPECT_FALSE(test::captureCommand("exiftool -s3 -XMP:Label '" + shot + "'").empty());
  // Labelling a path that names nothing must not create a file there.
  ODBrowserBridge::setLabelForPath(3, dir.file("missing.jpg"));
  EXPECT_FALSE(fs::exists(dir.file("missing.jpg")));
}

}  // namespace
}  // namespace od
