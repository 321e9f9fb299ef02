/*
 * Follows the multiscale settings from a property list in memory to the files on disk. One test
 * loads lists of different lengths and reads the active flags back, one feeds the name builder
 * directly with good and escaping names, and one runs a full export of a 400x300 picture and
 * measures the results with Python and exiftool. The loading and export tests share the fixture's
 * context, whose user defaults carry the items from the load call to the run.
 */
#include "Backend/Shared/Batch/MultiscaleExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

// "sharpen", "replace" and "with" are left out, so the run uses their defaults: no sharpening and
// no replacement.
PropertyValue item(std::int64_t method, std::int64_t width, std::int64_t height, const std::string& addToName) {
  auto d = ODOrderedDictionary::dictionary();
  d->setObject(PropertyValue(method), "method");
  d->setObject(PropertyValue(width), "width");
  d->setObject(PropertyValue(height), "height");
  d->setObject(PropertyValue(addToName), "addToName");
  return PropertyValue(d);
}

// The index in the suffix keeps the names apart, as a run refuses two entries that make one name.
std::vector<std::uint8_t> batchFile(std::size_t count) {
  PropertyValue::Array items;
  for (std::size_t i = 0; i < count; ++i) items.push_back(item(3, 10, 10, "_" + std::to_string(i)));
  return dataFromPropertyList(PropertyValue(items), PropertyListFormat::xml);
}

class MultiscaleTest : public testsupport::CoreFixture {};

// Both lists go into the same context, in this order: the 25 entries switch all twenty items on,
// so the following 3 entries also show that items 3 to 19 are switched off again.
TEST_F(MultiscaleTest, BatchFileActivatesAtMostTwentyItems) {
  struct Case {
    std::size_t entries;
    int active;
  } cases[] = {{25, 20}, {3, 3}};
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = batchFile(c.entries);
    ASSERT_TRUE(loadMultiscaleItemsFromPropertyList(context, bytes.data(), bytes.size()));
    for (int i = 0; i < kMultiscaleItemCount; ++i)
      EXPECT_EQ(convertAndModifyMultiscaleIsActiveItemWithIndex(context, i), i < c.active) << c.entries << " " << i;
  }
  // A file that is no array leaves the items as they were.
  const std::string text = "not a list";
  // Item 2 is the last one the 3-entry list made active, so its flag shows that the failed load
  // changed nothing.
  EXPECT_FALSE(loadMultiscaleItemsFromPropertyList(context, reinterpret_cast<const std::uint8_t*>(text.data()),
                                                   text.size()));
  EXPECT_TRUE(convertAndModifyMultiscaleIsActiveItemWithIndex(context, 2));
}

TEST(MultiscaleNames, SuffixFolderInsertAndConfinement) {
  // The refused rows fail at different points. "../_t" and "/_t" have no plain folder name,
  // "a/../../_t" has a good folder but leaves slashes in the name, and the last row becomes ".."
  // only through the replacement.
  struct Case {
    std::string base, addToName;
    std::int64_t insertKind;
    char insertChar;
    std::string replace, with;
    bool ok;
    std::string folder, name;
  } cases[] = {
      {"photo", "_small", 0, 0, "", "", true, "", "photo_small.jpg"},
      {"photo", "thumbs/_t", 0, 0, "", "", true, "thumbs", "photo_t.jpg"},
      {"my-photo", "_t", 1, '-', "", "", true, "", "my-_tphoto.jpg"},
      {"my photo", "_t", 0, 0, " ", "_", true, "", "my_photo_t.jpg"},
      // names that would leave the destination folder
      {"photo", "../_t", 0, 0, "", "", false, "..", ""},
      {"photo", "/_t", 0, 0, "", "", false, "", ""},
      {"photo", "a/../../_t", 0, 0, "", "", false, "a", ""},
      {"photo", "_t", 0, 0, "photo_t.jpg", "..", false, "", ".."},
  };
  for (const Case& c : cases) {
    std::string folder, name;
    EXPECT_EQ(multiscaleFileName(c.base, c.addToName, c.insertKind, UInt8(c.insertChar), ".jpg", c.replace, c.with,
                                 &folder, &name),
              c.ok)
        << c.addToName;
    // For refused names only the result is compared; folder and name in those rows are not
    // checked.
    if (c.ok) {
      EXPECT_EQ(folder, c.folder) << c.addToName;
      EXPECT_EQ(name, c.name) << c.addToName;
    }
  }
}

TEST_F(MultiscaleTest, WritesEachActiveItemAtItsSize) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\nImage.new('RGB', (400, 300), (10, 200, 30)).save(sys.argv[1])\n",
                              folder.file("photo.png")));
  // From 400x300, method 3 forces 100x50. Method 0 scales by the larger factor, 0.667, to about
  // 267x200 and cuts the width to 200. Method 7 takes the smaller factor, 0.25, and gives 100x75.
  const PropertyValue::Array items = {item(3, 100, 50, "_exact"), item(0, 200, 200, "thumbs/_square"),
                                      item(7, 100, 100, "_fit")};
  const std::vector<std::uint8_t> bytes = dataFromPropertyList(PropertyValue(items), PropertyListFormat::xml);
  ASSERT_TRUE(loadMultiscaleItemsFromPropertyList(context, bytes.data(), bytes.size()));
  context->stdUserDefaults()->setBool(true, "ODConvertAndModifyMultiscaleNeedsConvertToSRGB");
  // Only "out" is made here; the "thumbs" folder inside it has to come from the run.
  std::filesystem::create_directory(folder.file("out"));
  FSRef source{}, destination{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("photo.png"), &source), noErr);
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("out"), &destination), noErr);
  T_SavePrefsRecS prefs{};
  initSavePrefsRecord(&prefs);
  prefs.JPEGEmbed_ICC = 1;  // with the sRGB profile, so that the conversion shows
  prefs.JPEGDontExportsRGB = 0;
  exportMultiscaleImages(context, &prefs, context->stdUserDefaults(), &source, &destination);
  struct Expect {
    const char* file;
    const char* size;
  } expected[] = {{"out/photo_exact.jpg", "(100, 50)"}, {"out/thumbs/photo_square.jpg", "(200, 200)"},
                  {"out/photo_fit.jpg", "(100, 75)"}};
  // Pillow reads the sizes from the files themselves, so a missing file or a wrong size fails
  // under its own name.
  for (const Expect& e : expected)
    EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                   "print(Image.open(sys.argv[1]).size)\" " + folder.file(e.file)),
              std::string(e.size) + "\n")
        << e.file;
  // The items were converted to sRGB, whose profile the JPEG files carry.
  EXPECT_NE(test::captureCommand("exiftool -s3 -ProfileDescription " + folder.file("out/photo_exact.jpg")).find("sRGB"),
            std::string::npos);
  clearProbeReaders();
  clearOpenReaders();
}

}  // namespace
}  // namespace od
