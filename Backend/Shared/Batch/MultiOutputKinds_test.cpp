/*
 * Checks the batch kinds on real files in a scratch folder: Pillow draws the inputs, the settings
 * are archived into the user defaults, a run is called directly, and Pillow or a byte comparison
 * reads the result back. Output goes to a subfolder of its own, so counting its files shows
 * whether a run has made more than it should. The slot arithmetic is tested without files.
 */
#include "Backend/Shared/Batch/MultiOutputKinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

// The key for the text is a parameter because crop entries call it addToName and collage entries
// suffix; the rest of the dictionary is the same for both.
PropertyValue rectangle(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                        const char* nameKey, const std::string& name) {
  auto d = ODOrderedDictionary::dictionary();
  d->setObject(PropertyValue(left), "left");
  d->setObject(PropertyValue(top), "top");
  d->setObject(PropertyValue(right), "right");
  d->setObject(PropertyValue(bottom), "bottom");
  d->setObject(PropertyValue(name), nameKey);
  return PropertyValue(d);
}

class MultiOutputTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    std::filesystem::create_directory(folder.file("out"));
    initSavePrefsRecord(&prefs);
  }
  void TearDown() override {
    // The reader lists are cleared through free functions, so they outlive the fixture and would
    // carry over into the next test.
    clearProbeReaders();
    clearOpenReaders();
    CoreFixture::TearDown();
  }
  void store(const char* key, const PropertyValue::Array& entries) {
    context->stdUserDefaults()->setObject(PropertyValue(KeyedArchiver::archivedDataWithRootValue(PropertyValue(entries))),
                                          key);
  }
  /// A Pillow image of the size in one colour, or drawn by the extra statements.
  void makeImage(const std::string& name, int width, int height, const std::string& colour,
                 const std::string& extra = "") {
    ASSERT_TRUE(test::runPython(folder.path(),
                                "import sys\nfrom PIL import Image, ImageDraw\nim = Image.new('RGB', (" +
                                    std::to_string(width) + ", " + std::to_string(height) + "), " + colour + ")\n" +
                                    extra + "im.save(sys.argv[1])\n",
                                folder.file(name)));
  }
  std::string pillow(const std::string& file, const std::string& expression) {
    // The expression stands inside the double quotes of a command line, so its own strings need
    // single quotes; print ends the result with the newline seen in the expected texts.
    return test::captureCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                "print(" + expression + ")\" " + folder.file(file));
  }
  FSRef ref(const std::string& name) {
    FSRef r{};
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_EQ(FSRefFromPOSIXPath(folder.file(name), &r), noErr) << name;
    return r;
  }
  test::ScratchFolder folder;
  T_SavePrefsRecS prefs{};
};

// Each rectangle becomes a file named after the source with its addition; rectangles
// outside the picture and names leaving the folder make nothing.
TEST_F(MultiOutputTest, MulticropCutsEachRectangle) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // Pillow includes the end coordinates, so 10 to 109 and 20 to 69 is a patch of 100 x 50 pixels,
  // just what the first entry cuts with its exclusive edges 110 and 70.
  makeImage("photo.png", 400, 300, "(255, 255, 255)", "ImageDraw.Draw(im).rectangle((10, 20, 109, 69), fill=(200, 0, 0))\n");
  // The second entry has its right edge cut to 400 and is left with a negative width; the third
  // makes a name with slashes in it.
  store("ODMulticropSettings", {rectangle(10, 20, 110, 70, "addToName", "_left"),
                                rectangle(500, 0, 600, 10, "addToName", "_outside"),
                                rectangle(0, 0, 10, 10, "addToName", "/../escape")});
  context->stdUserDefaults()->setInteger(1, "ODMulticropExportAs");
  const FSRef source = ref("photo.png"), out = ref("out");
  runMulticrop(context, &prefs, context->stdUserDefaults(), &source, &out);
  // The extremes of each colour band are equal only if every pixel is the patch's red; a cut
  // shifted by one row or column would bring in white, 255.
  EXPECT_EQ(pillow("out/photo_left.png", "im.size, im.convert('RGB').getextrema()"),
            "(100, 50) ((200, 200), (0, 0), (0, 0))\n");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(folder.file("out"))) ++files;
  EXPECT_EQ(files, 1u);
  EXPECT_FALSE(std::filesystem::exists(folder.file("escape.png")));
}

TEST(MultiOutputKinds, CollagePartsCoverTheirSlots) {
  // A 400 x 300 part in a 200 x 200 slot: about 266.7 wide, 33.3 beyond each side.
  const CollageRect wide = coverSlot(0, 0, 200, 200, 400, 300);
  EXPECT_NEAR(wide.width, 266.67, 0.01);
  EXPECT_NEAR(wide.x, -33.33, 0.01);
  EXPECT_DOUBLE_EQ(wide.height, 200);
  // Slot 100 x 50, part 50 x 100: the ratios are 2 and 0.5, so the height grows to 2 * 50 / 0.5 =
  // 200 and the top moves up by (200 - 50) / 2 = 75.
  const CollageRect tall = coverSlot(10, 10, 110, 60, 50, 100);
  EXPECT_DOUBLE_EQ(tall.width, 100);
  EXPECT_DOUBLE_EQ(tall.height, 200);
  EXPECT_DOUBLE_EQ(tall.y, 10 - 75);
}

// One collage per subject: the overlay and the part files make none.
TEST_F(MultiOutputTest, MulticollageLaysThePartsUnderTheOverlay) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeImage("holiday.png", 40, 40, "(0, 0, 0)");
  makeImage("holiday_a.png", 20, 20, "(255, 0, 0)");
  makeImage("holiday_b.png", 20, 20, "(0, 0, 255)");
  // The overlay: transparent windows over the two slots, opaque green elsewhere.
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image, ImageDraw\nim = Image.new('RGBA', (100, 50), (0, 255, 0, 255))\n"
                              "d = ImageDraw.Draw(im)\nd.rectangle((0, 0, 49, 49), fill=(0, 0, 0, 0))\n"
                              "d.rectangle((50, 0, 99, 49), fill=(0, 0, 0, 0))\nd.rectangle((45, 0, 54, 49), fill=(0, 255, 0, 255))\n"
                              "im.save(sys.argv[1])\n",
                              folder.file("frame.png")));
  // Square parts in square slots: 20 x 20 is scaled to 50 x 50 with no overhang, so each colour
  // stays in its own half.
  store("ODMulticollageSettings", {rectangle(0, 0, 50, 50, "suffix", "_a"), rectangle(50, 0, 100, 50, "suffix", "_b")});
  context->stdUserDefaults()->setInteger(1, "ODMulticollageExportAs");
  context->stdUserDefaults()->setObject(PropertyValue(std::string("frame.png")), "ODMulticollageOverlay");
  const FSRef out = ref("out");
  for (const char* name : {"holiday.png", "holiday_a.png", "holiday_b.png", "frame.png"}) {
    const FSRef source = ref(name);
    runMulticollage(context, &prefs, context->stdUserDefaults(), &source, &out);
  }
  // The outer two points lie in the windows and show the parts; column 50 falls in the green strip
  // from 45 to 54, so the overlay must be on top.
  EXPECT_EQ(pillow("out/holiday.png", "im.size, im.convert('RGB').getpixel((10, 25)), im.convert('RGB').getpixel((90, 25)), "
                                      "im.convert('RGB').getpixel((50, 25))"),
            "(100, 50) (255, 0, 0) (0, 0, 255) (0, 255, 0)\n");
  std::size_t outputs = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.file("out"))) ++outputs;
  EXPECT_EQ(outputs, 1u);
}

// The first call meets an empty file without a resource fork, the second the same file once an
// icns resource has been added.
TEST_F(MultiOutputTest, CustomIconResourcesBecomeFiles) {
  const std::string path = folder.file("Folder icon");
  ASSERT_TRUE(test::writeFileBytes(path, {}));
  FSRef file = ref("Folder icon");
  const FSRef out = ref("out");
  exportCustomIconFiles(context, &file, &out, "Folder icon");
  EXPECT_FALSE(std::filesystem::exists(folder.file("out/Folder icon.icns")));  // no resource fork

  ResourceMapFile* fork = nullptr;
  ASSERT_EQ(openResourceMapFile(&file, 3, &fork), noErr);
  const std::vector<UInt8> icns = {'i', 'c', 'n', 's', 0, 0, 0, 8};
  ASSERT_EQ(addResourceToMapFile(fork, FOUR_CHAR_CODE("icns"), -16455, "", icns.data(), icns.size()), noErr);
  const std::vector<UInt8> filler(4096, 0);  // the reader takes forks of at least 4 KB
  ASSERT_EQ(addResourceToMapFile(fork, FOUR_CHAR_CODE("TEXT"), 128, "", filler.data(), filler.size()), noErr);
  ASSERT_EQ(closeResourceMapFile(&fork), noErr);
  exportCustomIconFiles(context, &file, &out, "Folder icon");
  EXPECT_EQ(test::readFileBytes(folder.file("out/Folder icon.icns")), icns);
  EXPECT_FALSE(std::filesystem::exists(folder.file("out/Folder icon.pict")));
}

TEST_F(MultiOutputTest, RunDrawingResourcesAreReleasedAndAnEmptyMovieWritesNothing) {
  // Value-initialised, so qtindex is 0 and the movie call below returns before it settles a name.
  T_MehrfachKonvertRecS record{};
  record.context = ODQCreateXRGBBitmapContext(4, 4);
  record.HTMLPtr = static_cast<UInt8*>(allocateSizedBlock(16));
  releaseRunDrawingResources(&record);
  EXPECT_EQ(record.context, nullptr);
  EXPECT_EQ(record.HTMLPtr, nullptr);
  const FSRef out = ref("out");
  writeCompositeMovie(context, &record, &out, "run.mov");
  EXPECT_FALSE(std::filesystem::exists(folder.file("out/run.mov")));
}

}  // namespace
}  // namespace od
