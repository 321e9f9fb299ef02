/*
 * Checks the file names of a split by table, then splits a real three-page TIFF into its own
 * folder. Each page has its own colour, so the colour of the second file shows whether page and
 * number match.
 */
#include "Backend/Formats/PageSplit/PageSplit.h"

#include <gtest/gtest.h>

#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

TEST(PageSplitNames, CutNumberAndExtension) {
  struct Case {
    std::string destination;
    std::string extension;
    SInt32 index;
    std::string expected;
  };
  // Three digits are a minimum, so index 999 gives 1000. The cut counts characters, not bytes: in
  // the last row the accented start counts as three, which leaves room for 20 of the 25 letters.
  const Case cases[] = {
      {"Scan.tif", "tif", 6, "Scan 007.tif"},
      {"Scan.tif", "tif", 0, "Scan 001.tif"},
      {"Scan.tif", "tif", 999, "Scan 1000.tif"},
      {std::string(30, 'x') + ".tif", "jpg", 0, std::string(23, 'x') + " 001.jpg"},
      {"\xC3\xA9t\xC3\xA9" + std::string(25, 'e'), "pdf", 1, "\xC3\xA9t\xC3\xA9" + std::string(20, 'e') + " 002.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(splitPageFileName(c.destination, c.extension, c.index), c.expected);
}

using PageSplitTest = testsupport::SaveRoadFixture;

TEST_F(PageSplitTest, SplittingOntoTheSourceKeepsItAndWritesEveryPage) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("tiffcp"), "ImageMagick and tiffcp");
  // ImageMagick's "green" is half intensity, (0, 128, 0), so the check at the end asks for more
  // than 0.4 and not for full green.
  for (const char* colour : {"red", "green", "blue"})
    ASSERT_TRUE(test::runCommand(std::string("convert -size 16x8 xc:") + colour + " " + folder.at(std::string(colour) + ".tif")));
  const std::string source = folder.at("Scan.tif");
  ASSERT_TRUE(test::runCommand("tiffcp " + folder.at("red.tif") + " " + folder.at("green.tif") + " " +
                               folder.at("blue.tif") + " " + source));
  // Taken before the split, because the destination below is this same file.
  const auto before = test::readFileBytes(source);
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(0)), "multipageOpenKindTIFF");
  testsupport::Doc d = open("Scan.tif");
  ASSERT_TRUE(d.data);
  ASSERT_EQ(d.rec()->Seiten, 3);
  d.data->setFileURL(source);
  const FSRef ref = folder.ref("Scan.tif");
  // The destination is the source itself: it must not go before its pages are read.
  splitMultiPageDocument(context, d.get(), &ref, "tif");
  EXPECT_EQ(test::readFileBytes(source), before);
  for (const char* name : {"Scan 001.tif", "Scan 002.tif", "Scan 003.tif"})
    EXPECT_TRUE(folder.exists(name)) << name;
  // The second page is the green one.
  EXPECT_EQ(test::captureCommand("convert '" + folder.at("Scan 002.tif") +
                                 "' -format '%[fx:p{0,0}.g > 0.4 && p{0,0}.r < 0.1 && p{0,0}.b < 0.1]' info:"),
            "1");
}

}  // namespace
}  // namespace od
