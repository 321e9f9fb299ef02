/*
 * Saves a small gradient PNG through saveImageDocument as an icon set, then checks which files
 * appear, what they contain and that the user's settings survive. The fixture puts source.png in
 * its folder; a test opens it, stores a variant number in defaults and calls saveSet with the
 * index of the wanted set. pngNames lists what a save left beside the source, so clearOutput has
 * to run between saves or old files would count as new ones. Pixels are judged against Pillow's
 * own crop and resize of the same source.
 */
#include "Backend/Formats/Raster/PC/IconSetExport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;

constexpr SInt16 kMacOSIconSetIndex = 83, kIOSIconSetIndex = 90;

class IconSetExportTest : public testsupport::SaveRoadFixture {
 protected:
  /// A 300 × 100 PNG: red rising from left to right, green from top to bottom.
  void SetUp() override {
    SaveRoadFixture::SetUp();
    // Dividing by the last index, 299 or 99, lets both ramps end at exactly 255. Since no two
    // regions look alike, a shifted or flipped icon shows up in the pixel comparison.
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 300; ++x) rgb.insert(rgb.end(), {UInt8(x * 255 / 299), UInt8(y * 255 / 99), 90});
    // 300 dpi (11,811 pixels a metre), which no icon may carry.
    Bytes phys;
    test::appendBE32(phys, 11811);
    test::appendBE32(phys, 11811);
    // Unit 1 makes the two densities count per metre.
    phys.push_back(1);
    // Colour type 2 at 8 bits is RGB, so an unfiltered row is 300 × 3 = 900 bytes.
    const Bytes png = test::pngFile({test::pngChunk("IHDR", test::ihdrData(300, 100, 8, 2)),
                                     test::pngChunk("pHYs", phys),
                                     test::pngChunk("IDAT", test::zlibCompress(test::unfilteredRows(rgb, 900)))});
    folder.write("source.png", std::string(png.begin(), png.end()));
  }
  // The set is chosen through params, but the variant comes from defaults, passed last, so the
  // option must be stored there before the call.
  bool saveSet(SInt16 index, const std::string& name, testsupport::Doc& doc) {
    params->lastSaveFileTypeIndex = index;
    return saveImageDocument(context, doc.get(), name, nullptr, nullptr, nullptr, folder.ref(), true, false, false,
                             false, 1, true, context->savePrefsPtr(), defaults.get());
  }
  std::vector<std::string> pngNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path))
      if (e.path().filename() != "source.png") names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to compare with a sorted
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }
  void clearOutput() {
    for (const std::string& n : pngNames()) std::filesystem::remove(folder.at(n));
  }
  Bytes rgb;
};

TEST_F(IconSetExportTest, VariantOptionsPickTheFilesAndTheSaveAnswersWhetherAllWereWritten) {
  OD_REQUIRE_INSTALLED(test::haveTool("pngcheck"), "pngcheck");
  testsupport::Doc doc = open("source.png");
  ASSERT_TRUE(doc.data);
  const double xdpi = doc.rec()->Xdpi;
  // With a document already at 72 dpi, the later check that Xdpi is unchanged could not tell
  // restored from overwritten.
  ASSERT_NE(xdpi, 72);
  // Both values differ from what an icon is written with, so a setting that leaks into the icons
  // or is not put back is noticed.
  defaults->setInteger(3, "ODSavePNGFilter");
  defaults->setInteger(1, "ODSavePNGInterlaced");

  defaults->setInteger(0, "ODSaveOptioniOSIconVariants");
  ASSERT_TRUE(saveSet(kIOSIconSetIndex, "Icon.png", doc));
  std::vector<std::string> expected;
  // Every variant but the last, which only repeats the largest under a name to delete.
  for (const IconSetVariant& v : kIOSIconVariants)
    if (v.number != 15) expected.push_back(std::string("Icon_") + v.fileName);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(pngNames(), expected);
  for (const std::string& n : expected) {
    bool ok = false;
    const std::string check = test::captureCommand("pngcheck -v " + folder.at(n), &ok);
    EXPECT_TRUE(ok) << n;
    EXPECT_EQ(check.find("pHYs"), std::string::npos) << n;
    EXPECT_NE(check.find("non-interlaced"), std::string::npos) << n;
  }
  // The user's PNG settings and the document's resolution are as they were.
  EXPECT_EQ(defaults->integerForKey("ODSavePNGFilter"), 3);
  EXPECT_EQ(defaults->integerForKey("ODSavePNGInterlaced"), 1);
  EXPECT_EQ(doc.rec()->Xdpi, xdpi);
  clearOutput();

  defaults->setInteger(6, "ODSaveOptioniOSIconVariants");
  ASSERT_TRUE(saveSet(kIOSIconSetIndex, "tall.png", doc));
  EXPECT_EQ(pngNames(), std::vector<std::string>{"tall.png"});
  Bytes tall = test::readFileBytes(folder.at("tall.png"));
  // The 8-byte signature and the chunk's 4-byte length and type put the big-endian width at byte
  // 16 and the height at 20.
  EXPECT_EQ(tall[16] << 24 | tall[17] << 16 | tall[18] << 8 | tall[19], 640);   // IHDR width
  EXPECT_EQ(tall[20] << 24 | tall[21] << 16 | tall[22] << 8 | tall[23], 960);   // IHDR height
  clearOutput();

  // The macOS variants end at 11, so 12 picks none and the save must answer false.
  defaults->setInteger(12, "ODSaveOptionMacOSIconVariants");
  EXPECT_FALSE(saveSet(kMacOSIconSetIndex, "none.png", doc));
  EXPECT_TRUE(pngNames().empty());

  EXPECT_EQ(iconSetNamePrefix("Icon.png"), "Icon");
  EXPECT_EQ(iconSetNamePrefix("my.icon.png"), "my");
  EXPECT_EQ(iconSetNamePrefix("plain"), "plain");
}

// For these sizes both ways of drawing show source columns 100 to 199, so one crop is the
// reference for either set.
TEST_F(IconSetExportTest, IconsShowTheCentreSquareOrFillTheIcon) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder scratch;
  testsupport::Doc doc = open("source.png");
  ASSERT_TRUE(doc.data);
  struct Case {
    SInt16 index;
    const char* key;
    int variant;
    int size;
    const char* pillowExpr;  // the source's part Pillow scales to the icon
  } cases[] = {
      {kMacOSIconSetIndex, "ODSaveOptionMacOSIconVariants", 3, 32, "im.crop((100, 0, 200, 100))"},
      {kMacOSIconSetIndex, "ODSaveOptionMacOSIconVariants", 6, 256, "im.crop((100, 0, 200, 100))"},
      // 120 × 120 of 300 × 100: drawn 360 × 120 at x = -120, the middle third shows.
      {kIOSIconSetIndex, "ODSaveOptioniOSIconVariants", 1, 120, "im.crop((100, 0, 200, 100))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " variant " + std::to_string(c.variant));
    defaults->setInteger(c.variant, c.key);
    ASSERT_TRUE(saveSet(c.index, "icon.png", doc));
    const std::string s = std::to_string(c.size);
    const Bytes expected = test::pillowRGBA(
        scratch, folder.at("source.png"),
        std::string(c.pillowExpr) + ".resize((" + s + ", " + s + "), Image.BILINEAR)");
    // A single variant is saved under the chosen name itself, so icon.png is the file to read for
    // any case.
    const Bytes ours = test::pillowRGBA(scratch, folder.at("icon.png"));
    ASSERT_EQ(ours.size(), expected.size());
    int worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(expected[i])));
    // Two bilinear scalers may round differently, so a channel may be off by up to 2.
    EXPECT_LE(worst, 2);
    clearOutput();
  }
}

}  // namespace
}  // namespace od
