#include "Backend/Formats/PageSplit/PageSplit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Shared/Undo/UndoTestSupport.h"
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
  const Case cases[] = {
      {"Scan.tif", "tif", 6, "Scan 007.tif"},
      {"Scan.tif", "tif", 0, "Scan 001.tif"},
      {"Scan.tif", "tif", 999, "Scan 1000.tif"},
      {std::string(30, 'x') + ".tif", "jpg", 0, std::string(23, 'x') + " 001.jpg"},
      {"\xC3\xA9t\xC3\xA9" + std::string(25, 'e'), "pdf", 1, "\xC3\xA9t\xC3\xA9" + std::string(20, 'e') + " 002.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(splitPageFileName(c.destination, c.extension, c.index), c.expected);
}

class PageSplitTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    clearProbeReaders();
    clearOpenReaders();
    registerBuiltInReaders();
  }
  void TearDown() override {
    clearProbeReaders();
    clearOpenReaders();
    CoreFixture::TearDown();
  }
};

TEST_F(PageSplitTest, SplittingOntoTheSourceKeepsItAndWritesEveryPage) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("tiffcp"), "ImageMagick and tiffcp");
  test::ScratchFolder folder;
  for (const char* colour : {"red", "green", "blue"})
    ASSERT_TRUE(test::runCommand(std::string("convert -size 16x8 xc:") + colour + " " + folder.file(std::string(colour) + ".tif")));
  const std::string source = folder.file("Scan.tif");
  ASSERT_TRUE(test::runCommand("tiffcp " + folder.file("red.tif") + " " + folder.file("green.tif") + " " +
                               folder.file("blue.tif") + " " + source));
  const auto before = test::readFileBytes(source);
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(0)), "multipageOpenKindTIFF");
  std::shared_ptr<ODDocumentData> d;
  FSRef ref;
  ASSERT_EQ(FSRefFromPOSIXPath(source, &ref), noErr);
  ASSERT_TRUE(openDocumentFromFile(context, 1, &d, true, false, ref, 1, nullptr, false, 0, 0, nullptr, nullptr, 0));
  ASSERT_EQ(d->bildPtr()->Seiten, 3);
  d->setFileURL(source);
  // The destination is the source itself: it must not go before its pages are read.
  splitMultiPageDocument(context, d.get(), &ref, "tif");
  EXPECT_EQ(test::readFileBytes(source), before);
  for (const char* name : {"Scan 001.tif", "Scan 002.tif", "Scan 003.tif"})
    EXPECT_TRUE(std::filesystem::exists(folder.file(name))) << name;
  // The second page is the green one.
  EXPECT_EQ(test::captureCommand("convert '" + folder.file("Scan 002.tif") +
                                 "' -format '%[fx:p{0,0}.g > 0.4 && p{0,0}.r < 0.1 && p{0,0}.b < 0.1]' info:"),
            "1");
}

}  // namespace
}  // namespace od
