#include "Backend/Shared/Batch/ConcatAndSplit.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Shared/Batch/BatchDriver.h"
#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

constexpr SInt16 kPNG = 26;

struct Picture {
  const char* name;
  int width, height;
  const char* colour;  // a Pillow colour tuple
};

class ConcatTest : public testsupport::SaveRoadFixture {
 protected:
  void SetUp() override {
    SaveRoadFixture::SetUp();
    startCore();
    initSavePrefsRecord(&prefs);
    context->abortValue = false;
    context->stdUserDefaults()->setBool(true, "ODConvertAndModifyForceOverwrite");
  }
  void TearDown() override {
    freeBatchFileList(head);
    if (record.context) CGContextRelease(record.context);
    SaveRoadFixture::TearDown();
  }

  void layout(SInt32 kind, SInt32 perRow = 2, SInt32 perColumn = 2, bool rowByRow = true) {
    setParamConvertAndModifyConcatKind(params, kind);
    setParamConvertAndModifyConcatImagesPerRow(params, perRow);
    setParamConvertAndModifyConcatImagesPerColumn(params, perColumn);
    setParamConvertAndModifyConcatLineOrder(params, rowByRow ? 1 : 0);
  }
  /// One-colour PNG files made by Pillow in one go, listed as a run would list them.
  void makePictures(const std::vector<Picture>& pictures) {
    std::string script = "import sys, os\nfrom PIL import Image\n";
    std::vector<std::string> paths;
    for (const Picture& p : pictures) {
      script += "Image.new('RGB', (" + std::to_string(p.width) + ", " + std::to_string(p.height) + "), " + p.colour +
                ").save(os.path.join(sys.argv[1], '" + p.name + "'))\n";
      paths.push_back(folder.at(p.name));
    }
    ASSERT_TRUE(test::runPython(folder.path, script, folder.path));
    SInt32 files = 0, folders = 0;
    freeBatchFileList(head);
    head = nullptr;
    buildBatchFileList(context, paths, &head, kBatchKindConcat, &files, &folders, 0);
  }
  /// Every listed file added to the canvas; the results in order.
  std::vector<bool> addAll() {
    std::vector<bool> results;
    for (T_BatchFileRecS* e = head; e; e = e->next)
      results.push_back(addImageToConcatCanvas(context, &record, e, &number, kPNG, &prefs, &out, nullptr));
    return results;
  }
  /// The canvas's colour at x from the left and y from the top, as "r,g,b,a".
  std::string canvasAt(int x, int yFromTop) const {
    const auto* bytes = static_cast<const UInt8*>(CGBitmapContextGetData(record.context));
    const UInt8* p = bytes + std::size_t(yFromTop) * CGBitmapContextGetBytesPerRow(record.context) + std::size_t(x) * 4;
    return std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]) + "," + std::to_string(p[0]);
  }
  std::string canvasSize() const {
    return std::to_string(CGBitmapContextGetWidth(record.context)) + "x" +
           std::to_string(CGBitmapContextGetHeight(record.context));
  }
  std::string pillow(const std::string& file, const std::string& expression) {
    return test::captureCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
                                "print(" + expression + ")\" " + folder.at(file));
  }
  std::vector<std::string> outputs() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.at("out")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  T_SavePrefsRecS prefs{};
  T_MehrfachKonvertRecS record{};
  T_BatchFileRecS* head = nullptr;
  SInt32 number = 1;
  FSRef out = [this] {
    std::filesystem::create_directory(folder.at("out"));
    return folder.ref("out");
  }();
};

// A 2 x 2 grid of five files: a full sheet after the fourth, named after its first
// image, and one sheet with a single image when the run writes what is left.
TEST_F(ConcatTest, GridOfFiveWritesAFullSheetThenTheRest) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  layout(kConcatGrid);
  context->stdUserDefaults()->setBool(true, "ODConvertAndModifyChangeExtension");
  makePictures({{"a.png", 100, 80, "(255, 0, 0)"},
                {"b.png", 100, 80, "(0, 255, 0)"},
                {"c.png", 100, 80, "(0, 0, 255)"},
                {"d.png", 100, 80, "(255, 255, 0)"},
                {"e.png", 100, 80, "(0, 255, 255)"}});
  EXPECT_EQ(addAll(), std::vector<bool>(5, true));
  EXPECT_EQ(outputs(), std::vector<std::string>{"a.png"});
  EXPECT_EQ(record.ConcatAkt, 1);
  writeConcatCanvas(context, &record, kPNG, number, &prefs, nullptr, &out);
  EXPECT_EQ(record.context, nullptr);
  EXPECT_EQ(outputs(), (std::vector<std::string>{"a.png", "e.png"}));
  EXPECT_EQ(pillow("out/a.png", "im.size, im.getpixel((50, 40)), im.getpixel((150, 40)), im.getpixel((50, 120)), "
                                "im.getpixel((150, 120))"),
            "(200, 160) (255, 0, 0) (0, 255, 0) (0, 0, 255) (255, 255, 0)\n");
  EXPECT_EQ(pillow("out/e.png", "im.size, im.getpixel((50, 40)), im.getpixel((150, 120))"),
            "(200, 160) (0, 255, 255) (255, 255, 255)\n");
}

// Through the run driver: the grid's sheets and the strip's one picture, each named
// after its first image's target name with the first-image number appended; with the
// extension change a fresh installation has on, that number goes with the extension.
TEST_F(ConcatTest, RunsWriteSheetsAndStrips) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  struct Case {
    SInt16 kind;
    std::vector<std::string> outputs;
    const char* firstSize;
  };
  const Case cases[] = {{kBatchKindConcat, {"a.png", "e.png"}, "(200, 160)"},
                        {kBatchKindConcatStrip, {"a.png"}, "(500, 80)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    layout(kConcatGrid);
    std::filesystem::remove_all(folder.at("out"));
    std::filesystem::create_directory(folder.at("out"));
    makePictures({{"a.png", 100, 80, "(255, 0, 0)"},
                  {"b.png", 100, 80, "(0, 255, 0)"},
                  {"c.png", 100, 80, "(0, 0, 255)"},
                  {"d.png", 100, 80, "(255, 255, 0)"},
                  {"e.png", 100, 80, "(0, 255, 255)"}});
    record = T_MehrfachKonvertRecS{};
    record.ZielFormatIndex = kPNG;
    const FSRef root = folder.ref();
    processBatchFileList(context, &record, {}, &head, c.kind, &root, &out, nullptr, nullptr, &prefs, nullptr);
    EXPECT_EQ(record.context, nullptr);
    EXPECT_EQ(outputs(), c.outputs);
    EXPECT_EQ(pillow("out/a.png", "im.size"), std::string(c.firstSize) + "\n");
  }
}

// Cells of 100 x 80 on a 200 x 160 canvas, filled from the top left in either order.
TEST_F(ConcatTest, GridFillsByLineOrder) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  struct Case {
    bool rowByRow;
    const char* topRight;
    const char* bottomLeft;
  };
  const Case cases[] = {{true, "0,255,0,255", "0,0,255,255"}, {false, "0,0,255,255", "0,255,0,255"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rowByRow);
    layout(kConcatGrid, 2, 2, c.rowByRow);
    makePictures({{"a.png", 100, 80, "(255, 0, 0)"}, {"b.png", 100, 80, "(0, 255, 0)"}, {"c.png", 100, 80, "(0, 0, 255)"}});
    addAll();
    ASSERT_TRUE(record.context);
    EXPECT_EQ(canvasSize(), "200x160");
    EXPECT_EQ(canvasAt(0, 0), "255,0,0,255");
    EXPECT_EQ(canvasAt(99, 79), "255,0,0,255");
    EXPECT_EQ(canvasAt(100, 0), c.topRight);
    EXPECT_EQ(canvasAt(0, 80), c.bottomLeft);
    EXPECT_EQ(canvasAt(199, 159), "255,255,255,255");
    CGContextRelease(record.context);
    record = T_MehrfachKonvertRecS{};
  }
}

// A smaller image keeps its size at its cell's top left; a larger one fills the cell.
TEST_F(ConcatTest, GridCellsTakeSmallerAndLargerImages) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  layout(kConcatGrid);
  makePictures({{"a.png", 100, 80, "(255, 0, 0)"}, {"b.png", 50, 40, "(0, 255, 0)"}, {"c.png", 400, 320, "(0, 0, 255)"}});
  addAll();
  ASSERT_TRUE(record.context);
  EXPECT_EQ(canvasAt(100, 0), "0,255,0,255");
  EXPECT_EQ(canvasAt(149, 39), "0,255,0,255");
  EXPECT_EQ(canvasAt(150, 0), "255,255,255,255");
  EXPECT_EQ(canvasAt(100, 40), "255,255,255,255");
  EXPECT_EQ(canvasAt(0, 80), "0,0,255,255");
  EXPECT_EQ(canvasAt(99, 159), "0,0,255,255");
  EXPECT_EQ(canvasAt(100, 80), "255,255,255,255");
}

// Strips grow with every image: centred without resizing, scaled to the first image's
// height (or width) with it.
TEST_F(ConcatTest, StripsGrowWithEachImage) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  struct Case {
    SInt32 kind;
    bool resize;
    Picture first, second;
    const char* size;
    std::array<int, 2> inSecond, other;  // x, y from the top
    const char* otherColour;
  };
  const char* const white = "255,255,255,255";
  const char* const red = "255,0,0,255";
  const Case cases[] = {
      // 50 high after 100 high: rows 25 to 74, the canvas stays 100 high.
      {kConcatHorizontalStrip, false, {"a.png", 100, 100, "(255, 0, 0)"}, {"b.png", 60, 50, "(0, 255, 0)"}, "160x100",
       {159, 25}, {130, 24}, white},
      // 300 x 200 after a first image 150 high: drawn 225 x 150.
      {kConcatHorizontalStrip, true, {"a.png", 100, 150, "(255, 0, 0)"}, {"b.png", 300, 200, "(0, 255, 0)"}, "325x150",
       {100, 0}, {99, 149}, red},
      // Vertical: centred across, added below.
      {2, false, {"a.png", 100, 40, "(255, 0, 0)"}, {"b.png", 50, 30, "(0, 255, 0)"}, "100x70", {25, 40}, {24, 40},
       white},
      {2, true, {"a.png", 100, 40, "(255, 0, 0)"}, {"b.png", 200, 100, "(0, 255, 0)"}, "100x90", {99, 89}, {99, 39},
       red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    layout(c.kind);
    context->stdUserDefaults()->setBool(c.resize, "ODConcatResize");
    makePictures({c.first, c.second});
    EXPECT_EQ(addAll(), (std::vector<bool>{true, true}));
    ASSERT_TRUE(record.context);
    EXPECT_EQ(canvasSize(), c.size);
    EXPECT_EQ(canvasAt(0, 0), red);
    EXPECT_EQ(canvasAt(c.inSecond[0], c.inSecond[1]), "0,255,0,255");
    EXPECT_EQ(canvasAt(c.other[0], c.other[1]), c.otherColour);
    EXPECT_EQ(record.ConcatAkt, 2);
    CGContextRelease(record.context);
    record = T_MehrfachKonvertRecS{};
  }
}

TEST_F(ConcatTest, NamesTakeTheFormatExtensionWithin31Characters) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const std::string base36(36, 'n');
  const Case cases[] = {
      {"photo.jpeg", "photo.png"},
      {"archive.tar.gz", "archive.tar.png"},
      {"README", "README.png"},
      {base36 + ".tif", std::string(27, 'n') + ".png"},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    limitNameWithFormatExtension(&name, kPNG);
    EXPECT_EQ(name, c.expected) << c.name;
  }
  // The extension the user chose for TIFF in the save preferences: 36 characters and a
  // 4-character extension give 26 + "." + 4 = 31.
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  std::string name = base36 + ".jpg";
  limitNameWithFormatExtension(&name, 3);
  EXPECT_EQ(name, std::string(27, 'n') + ".tif");
  defaults->setObject(PropertyValue("tiff"), "ODSaveFormatExtension_3");
  name = base36 + ".jpg";
  limitNameWithFormatExtension(&name, 3);
  EXPECT_EQ(name, std::string(26, 'n') + ".tiff");
  EXPECT_EQ(name.size(), 31u);
}

// A file that does not open is left out (the run goes on unless it was cancelled); a
// grid without columns has no canvas and stops the run.
TEST_F(ConcatTest, UnreadableFilesAndImpossibleCanvases) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  layout(kConcatGrid);
  makePictures({{"a.png", 10, 10, "(255, 0, 0)"}});
  test::writeFileBytes(folder.at("a.png"), {'n', 'o', 't'});
  EXPECT_EQ(addAll(), std::vector<bool>{true});
  EXPECT_EQ(record.context, nullptr);
  context->abortValue = true;
  EXPECT_EQ(addAll(), std::vector<bool>{false});
  context->abortValue = false;

  layout(kConcatGrid, 0, 2);
  makePictures({{"b.png", 10, 10, "(255, 0, 0)"}});
  EXPECT_EQ(addAll(), std::vector<bool>{false});
  EXPECT_EQ(record.context, nullptr);
  writeConcatCanvas(context, &record, kPNG, 0, &prefs, nullptr, &out);  // nothing to write
  EXPECT_TRUE(outputs().empty());
}

// When the user stops at an existing target, the run stops, the canvas is dropped and
// the existing file stays as it was.
TEST_F(ConcatTest, StopAtAnExistingTargetDropsTheCanvas) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  context->stdUserDefaults()->setBool(false, "ODConvertAndModifyForceOverwrite");
  layout(kConcatHorizontalStrip);
  makePictures({{"a.png", 10, 10, "(255, 0, 0)"}});
  test::writeFileBytes(folder.at("out/a.png"), {'o', 'l', 'd'});
  addAll();
  writeConcatCanvas(context, &record, kPNG, 0, &prefs, nullptr, &out);
  EXPECT_TRUE(context->abortValue);
  EXPECT_EQ(record.context, nullptr);
  EXPECT_EQ(test::readFileBytes(folder.at("out/a.png")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// Split writes the file as the segment settings' pieces.
TEST_F(ConcatTest, SplitWritesPieces) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ODUserDefaultsBridge* settings = context->userDefaults();
  settings->setValueForKey(PropertyValue(std::int64_t(0)), "segmentsWidthPresentation");
  settings->setValueForKey(PropertyValue(std::int64_t(20)), "segmentsWidth");
  settings->setValueForKey(PropertyValue(std::int64_t(15)), "segmentsHeight");
  makePictures({{"tile.png", 40, 30, "(10, 20, 30)"}});
  EXPECT_TRUE(splitListedFile(context, head, kPNG, &prefs, nullptr, &out));
  const std::vector<std::string> pieces = outputs();
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pillow("out/" + pieces[0], "im.size"), "(20, 15)\n");

  test::writeFileBytes(folder.at("tile.png"), {'n', 'o'});
  EXPECT_FALSE(splitListedFile(context, head, kPNG, &prefs, nullptr, &out));
}

}  // namespace
}  // namespace od
