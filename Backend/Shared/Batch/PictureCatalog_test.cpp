#include "Backend/Shared/Batch/PictureCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Shared/Batch/BatchFiles.h"
#include "Backend/Shared/Batch/BatchRunEntries.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/Preferences/BatchList.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "tests/BatchExecutorTestSupport.h"
#include "tests/NoticeSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

constexpr std::int64_t kPNGFormatIndex = 26;
constexpr std::int64_t kPaletteFormatIndex = 27;

class PictureCatalogTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    std::filesystem::create_directory(folder.file("photos"));
    std::filesystem::create_directory(folder.file("catalog"));
    setParamKatalogWidth(params, 800);
    setParamKatalogHeight(params, 600);
    setParamKatalogThumbWidth(params, 100);
    setParamKatalogThumbHeight(params, 100);
    setParamKatalogColorDepth(params, 5);
    setParamKatalogColorPicture(params, RGBColor{65535, 65535, 65535});
    setParamKatalogFontSize(params, 10);
    for (auto set : {setParamKatalogDisplayName, setParamKatalogDisplayFileSize, setParamKatalogDisplayDimension,
                     setParamKatalogDisplayCreationDate, setParamKatalogDisplayModificationDate,
                     setParamKatalogDisplayIPTCCaption, setParamKatalogThumbFrame, setParamKatalogPictureAddMargin,
                     setParamKatalogIndexOffset})
      set(params, 0);
    setParamKatalogIndexDigits(params, 3);
    defaults->setObject(PropertyValue(std::string("Sheet")), "ODKatalogDestFormatNameStr");
    defaults->setObject(PropertyValue(kPNGFormatIndex), "ODKatalogFileFormatIndex");
  }
  /// n pictures of 100 x 80 in colours of their own, named so that they sort in order.
  void makePhotos(int n) {
    const std::string script =
        "import sys, os\nfrom PIL import Image\n"
        "for i in range(" + std::to_string(n) + "):\n"
        "    Image.new('RGB', (100, 80), (20 + i * 5, 200 - i * 5, 90)).save("
        "os.path.join(sys.argv[1], 'p%03d.png' % i))\n";
    ASSERT_TRUE(test::runPython(folder.path(), script, test::shellQuoted(folder.file("photos"))));
  }
  void run() {
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(folder.file("photos"))) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    const std::string destination = folder.file("catalog");
    runCatalogBatch(context, paths, &destination, 1, nullptr, nullptr);
  }
  std::vector<std::string> written() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.file("catalog")))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  /// Runs a Pillow script on the catalogue folder; its output.
  std::string inspect(const std::string& body) {
    std::ofstream(folder.file("inspect.py")) << "import sys, os\nfrom PIL import Image\nroot = sys.argv[1]\n" + body;
    return test::captureCommand("/usr/bin/python3 " + test::shellQuoted(folder.file("inspect.py")) + " " +
                                test::shellQuoted(folder.file("catalog")));
  }
  test::ScratchFolder folder;
};

TEST_F(PictureCatalogTest, GridSharesOutThePage) {
  struct Case {
    SInt32 width, height, thumbWidth, thumbHeight;
    bool twoLines;
    double lineHeight;
    SInt64 rawHeight, columns, rows, cellWidth, cellHeight;
  };
  const Case cases[] = {
      {800, 600, 100, 100, false, 13.0, 104, 7, 5, 114, 120},
      // A box larger than the page: one cell, the whole page.
      {800, 600, 1000, 1000, false, 13.0, 1004, 1, 1, 800, 600},
      // Two caption lines of 12.5 each: 100 + 2 + 25 + 2.
      {800, 600, 100, 100, true, 12.5, 129, 7, 4, 114, 150},
  };
  for (const Case& c : cases) {
    setParamKatalogWidth(params, c.width);
    setParamKatalogHeight(params, c.height);
    setParamKatalogThumbWidth(params, c.thumbWidth);
    setParamKatalogThumbHeight(params, c.thumbHeight);
    setParamKatalogDisplayName(params, c.twoLines ? 1 : 0);
    setParamKatalogDisplayFileSize(params, c.twoLines ? 1 : 0);
    const PictureCatalogGrid g = pictureCatalogGrid(context, c.lineHeight);
    EXPECT_EQ(g.lines, c.twoLines ? 2 : 0);
    EXPECT_EQ(g.rawWidth, c.thumbWidth + 2);
    EXPECT_EQ(g.rawHeight, c.rawHeight);
    EXPECT_EQ(g.columns, c.columns);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.cellWidth, c.cellWidth);
    EXPECT_EQ(g.cellHeight, c.cellHeight);
  }
}

// The pages' base name takes the page format's extension when it has none; a name that
// would leave the catalogue's folder falls back to the default.
TEST_F(PictureCatalogTest, BaseNameStaysInTheFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"Sheet", "Sheet.png"}, {"Proof.tif", "Proof.tif"}, {"../up", "Catalog.png"},
      {"a/b", "Catalog.png"},  {"..", "Catalog.png"},        {"", "Catalog.png"}};
  for (const auto& [stored, expected] : cases) {
    defaults->setObject(PropertyValue(std::string(stored)), "ODKatalogDestFormatNameStr");
    EXPECT_EQ(pictureCatalogBaseName(context), expected) << stored;
  }
}

// 36 files on pages of 7 x 5 cells: the 36th starts page two; each thumbnail lands in
// the rectangle the grid gives, and the pages carry three-digit numbers.
TEST_F(PictureCatalogTest, ThumbnailsFillTheCellsPageByPage) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makePhotos(36);
  run();
  EXPECT_EQ(written(), (std::vector<std::string>{"Sheet001.png", "Sheet002.png"}));
  const std::string seen = inspect(R"PY(
problems = []
for page, count in (('Sheet001.png', 35), ('Sheet002.png', 1)):
    im = Image.open(os.path.join(root, page)).convert('RGB')
    if im.size != (800, 600): problems.append('%s is %r' % (page, im.size))
    for cell in range(35):
        row, column = divmod(cell, 7)
        x = column * 114 + (114 - 100) // 2
        bottom = 600 - (row * 120 + (120 - 0 - 2 - 80) * 0.5 + 80)
        top = 600 - (bottom + 80)
        box = im.crop((column * 114, row * 120, column * 114 + 114, row * 120 + 120))
        found = Image.eval(box, lambda v: 255 - v).getbbox()
        if cell < count:
            want = (x - column * 114, int(top) - row * 120, x - column * 114 + 100, int(top) - row * 120 + 80)
            if found is None or any(abs(a - b) > 1 for a, b in zip(found, want)):
                problems.append('%s cell %d at %r, not %r' % (page, cell, found, want))
            i = (0 if page == 'Sheet001.png' else 35) + cell
            if im.getpixel((x + 50, int(top) + 40)) != (20 + i * 5, 200 - i * 5, 90):
                problems.append('%s cell %d shows %r' % (page, cell, im.getpixel((x + 50, int(top) + 40))))
        elif found is not None:
            problems.append('%s cell %d not empty' % (page, cell))
print('\n'.join(problems) or 'ok')
)PY");
  EXPECT_EQ(seen, "ok\n");
}

// Cut and unreadable files between the two photos (a JPEG cut to 30 %, a PNG cut to 55 %,
// a text named .jpg) get no cell: the two photos take the first two cells, the rest stay
// empty, and the run names each of the three once.
TEST_F(PictureCatalogTest, DamagedFilesTakeNoCellAndAreNamedOnce) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makePhotos(2);
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys, os\nfrom PIL import Image\n"
                              "im = Image.frombytes('RGB', (300, 200), bytes(i * 7919 % 251 for i in range(180000)))\n"
                              "for name, fmt, part in (('p000a.jpg', 'JPEG', 0.30), ('p000b.png', 'PNG', 0.55)):\n"
                              "    p = os.path.join(sys.argv[1], name)\n"
                              "    im.save(p, fmt)\n"
                              "    d = open(p, 'rb').read()\n"
                              "    open(p, 'wb').write(d[:int(len(d) * part)])\n"
                              "open(os.path.join(sys.argv[1], 'p000c.jpg'), 'w').write('Dear reader,\\n' * 90)\n",
                              test::shellQuoted(folder.file("photos"))));
  BatchRunReport report;
  {
    const BatchRunReport::Scope running(&report);
    run();
  }
  ASSERT_EQ(written(), (std::vector<std::string>{"Sheet.png"}));
  const std::string seen = inspect(R"PY(
problems = []
im = Image.open(os.path.join(root, 'Sheet.png')).convert('RGB')
for cell in range(35):
    row, column = divmod(cell, 7)
    box = im.crop((column * 114, row * 120, column * 114 + 114, row * 120 + 120))
    found = Image.eval(box, lambda v: 255 - v).getbbox()
    if cell < 2:
        x, y = column * 114 + 57, row * 120 + 60
        if found is None or box.getpixel((57, 60)) != (20 + cell * 5, 200 - cell * 5, 90):
            problems.append('cell %d shows %r' % (cell, None if found is None else box.getpixel((57, 60))))
    elif found is not None:
        problems.append('cell %d not empty' % cell)
print('\n'.join(problems) or 'ok')
)PY");
  EXPECT_EQ(seen, "ok\n");
  const BatchRunReport::Contents contents = report.contents();
  EXPECT_EQ(contents.failedFiles, 3u);
  std::string all;
  for (const std::string& line : contents.failures) all += line + "\n";
  EXPECT_EQ(test::namingProblems(all, {"p000a.jpg", "p000b.png", "p000c.jpg"}, {"p000.png", "p001.png"}), "");
}

// A margin of 10 % saves the page centred on a larger sheet; grey depth codes give 8-bit
// grey pages; a single page carries the base name alone.
TEST_F(PictureCatalogTest, MarginsAndDepths) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  setParamKatalogColorPicture(params, RGBColor{0, 0, 65535});
  makePhotos(2);
  setParamKatalogPictureAddMargin(params, 10);
  run();
  ASSERT_EQ(written(), (std::vector<std::string>{"Sheet.png"}));
  EXPECT_EQ(inspect("im = Image.open(os.path.join(root, 'Sheet.png'))\n"
                    "print(im.size, im.mode, im.convert('RGB').getpixel((39, 29)), "
                    "im.convert('RGB').getpixel((40 + 57, 30 + 60)))\n"),
            "(880, 660) RGB (0, 0, 255) (20, 200, 90)\n");

  std::filesystem::remove(folder.file("catalog/Sheet.png"));
  setParamKatalogPictureAddMargin(params, 0);
  setParamKatalogColorDepth(params, 2);
  run();
  EXPECT_EQ(inspect("im = Image.open(os.path.join(root, 'Sheet.png'))\nprint(im.size, im.mode)\n"),
            "(800, 600) L\n");
}

// Caption lines stack upward from the lowest slot: with the name and an IPTC caption the
// photo lacks, the name stands in the second slot and the slot under the thumbnail stays
// empty; with the name and the size, both slots carry text.
TEST_F(PictureCatalogTest, CaptionLinesStackUpward) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  setParamKatalogThumbColor(params, RGBColor{0, 0, 0});
  setParamKatalogFontSize(params, 14);
  setParamKatalogDisplayName(params, 1);
  makePhotos(1);
  const PictureCatalogFont font(context);
  ASSERT_GT(font.lineHeight(), 4);
  const auto slots = [&] {
    const PictureCatalogGrid g = pictureCatalogGrid(context, font.lineHeight());
    double x = 0, y = 0;
    pictureCatalogThumbnailOrigin(g, 600, 0, 0, 100, 80, &x, &y);
    const int top = 600 - int(y);  // the thumbnail's bottom edge, counted from the top
    const int t = int(font.lineHeight());
    return inspect("im = Image.open(os.path.join(root, 'Sheet.png')).convert('L')\n"
                   "def ink(a, b): return im.crop((0, a, " + std::to_string(g.cellWidth) +
                   ", b)).point(lambda v: 255 - v).getbbox() is not None\n"
                   "print(ink(" + std::to_string(top + 1) + ", " + std::to_string(top + t - 1) + "), ink(" +
                   std::to_string(top + t + 1) + ", " + std::to_string(top + 2 * t - 1) + "))\n");
  };
  setParamKatalogDisplayIPTCCaption(params, 1);
  run();
  EXPECT_EQ(slots(), "False True\n");
  std::filesystem::remove(folder.file("catalog/Sheet.png"));
  setParamKatalogDisplayIPTCCaption(params, 0);
  setParamKatalogDisplayFileSize(params, 1);
  run();
  EXPECT_EQ(slots(), "True True\n");
}

// The stored catalogue batch runs on each image before it is drawn, into the box the
// image's own size gave: a batch that widens the picture by half leaves the drawn
// thumbnail's left part in the margin's colour.
TEST_F(PictureCatalogTest, StoredCatalogueBatchRunsBeforeTheDrawing) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const test::OwnUserFolders folders;
  const std::string actions = folders.data() + "/Ordalith/Actions";
  std::filesystem::create_directories(actions);
  test::writeFileBytes(actions + "/Widen.batch", archiveBatchList({test::fn(0, {{"left", 50}})}));
  FSRef ref{};
  FSRefFromPOSIXPath(actions + "/Widen.batch", &ref);
  FileInfo info{};
  info.fileType = kBatchFileType;
  info.fileCreator = FOUR_CHAR_CODE("ODLT");
  if (setFSRefFinderInfo(&ref, &info) != noErr) GTEST_SKIP() << "this file system keeps no Finder information";
  makePhotos(1);
  const auto leftPart = [&] {
    return inspect("im = Image.open(os.path.join(root, 'Sheet.png')).convert('RGB')\n"
                   "print(im.getpixel((7 + 10, 19 + 40)), im.getpixel((7 + 90, 19 + 40)))\n");
  };
  run();
  EXPECT_EQ(leftPart(), "(20, 200, 90) (20, 200, 90)\n");
  std::filesystem::remove(folder.file("catalog/Sheet.png"));
  defaults->setObject(PropertyValue(std::string("Widen.batch")), "ODCatalogBatch");
  run();
  defaults->setObject(PropertyValue(std::string()), "ODCatalogBatch");
  const std::string widened = leftPart();
  EXPECT_EQ(widened.find("(20, 200, 90) "), std::string::npos) << widened;
  EXPECT_NE(widened.find(" (20, 200, 90)"), std::string::npos) << widened;
}

// Pages that cannot be written leave nothing: a format limited to 8 bits for a colour
// page, and pages too large to hold (20,000 pixels square, or a margin of 1,000 % round a
// large page) are refused instead of asked of the memory.
TEST_F(PictureCatalogTest, PagesThatCannotBeWrittenLeaveNothing) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makePhotos(1);
  struct Case {
    const char* what;
    std::int64_t format;
    SInt32 width, height, margin;
  };
  const Case cases[] = {{"palette format", kPaletteFormatIndex, 800, 600, 0},
                        {"huge page", kPNGFormatIndex, 20000, 20000, 0},
                        {"huge margin", kPNGFormatIndex, 8000, 6000, 1000}};
  for (const Case& c : cases) {
    defaults->setObject(PropertyValue(c.format), "ODKatalogFileFormatIndex");
    setParamKatalogWidth(params, c.width);
    setParamKatalogHeight(params, c.height);
    setParamKatalogPictureAddMargin(params, c.margin);
    run();
    EXPECT_TRUE(written().empty()) << c.what;
  }
}

}  // namespace
}  // namespace od
