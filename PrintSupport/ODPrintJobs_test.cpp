// Print jobs to PDF files, read back by poppler's tools and compared with Pillow.
#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Bridge/LoadSave/LoadSaveTestSupport.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "PrintSupport/ODImagePrintView.h"
#include "PrintSupport/ODImageQueuePrintView.h"
#include "PrintSupport/PrintTestSupport.h"
#include "tests/NoticeSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using printtest::pdfPages;
using printtest::pdfPageText;

class PrintJobs : public testsupport::LoadSaveFixture {
 protected:
  void SetUp() override {
    LoadSaveFixture::SetUp();
    printtest::forgetPrintSettings();
    prefs.setBool(false, "ODPrintImageUseSmartPrintOrientation");
  }
  void TearDown() override {
    setCupsSubmitter(nullptr);
    printtest::forgetPrintSettings();
    LoadSaveFixture::TearDown();
  }
  /// Pictures made by Pillow in the test's folder (the script's text).
  void makeWithPillow(const std::string& script) {
    ASSERT_TRUE(test::runPython(folder.path, "from PIL import Image, ImageDraw\nimport sys, os\nos.chdir(sys.argv[1])\n" + script,
                                test::shellQuoted(folder.path)))
        << pythonLog();
  }
  /// Prints the queue into out.pdf with the print settings given.
  ODPrintResult printQueue(const std::vector<std::string>& names, std::shared_ptr<ODImageQueuePrintView>* viewOut = nullptr,
                           const std::map<std::string, PropertyValue>& settings = {}) {
    auto info = std::make_shared<NSPrintInfo>();
    info->setOutputPath(folder.at("out.pdf"));
    for (const auto& [k, v] : settings) info->setSetting(k, v);
    ODPrintPrepareHeaderAndFooter(*info);
    auto view = std::make_shared<ODImageQueuePrintView>();
    std::vector<std::string> paths;
    for (const std::string& n : names) paths.push_back(folder.at(n));
    view->setFilePaths(paths);
    if (viewOut) *viewOut = view;
    return NSPrintOperation::printOperationWithView(view, info)->runOperation();
  }
  std::string pythonLog() const {
    const auto bytes = test::readFileBytes(folder.at("python.log"));
    return std::string(bytes.begin(), bytes.end());
  }
  UserDefaults& prefs = UserDefaults::standardUserDefaults();
  test::OwnUserFolders users;
};

// A three-page TIFF file and a JPEG file give four pages; the fourth carries its page
// number and the JPEG's name.
TEST_F(PrintJobs, QueueGivesEveryPageOfEveryFile) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("pdfinfo"), "Debian's poppler-utils");
  makeWithPillow(R"(
pages = [Image.new('RGB', (300, 200), c) for c in ('red', 'green', 'blue')]
pages[0].save('three.tiff', save_all=True, append_images=pages[1:])
Image.new('RGB', (320, 240), 'orange').save('harbour.jpg', quality=90)
)");
  const ODPrintResult r = printQueue({"three.tiff", "harbour.jpg"});
  ASSERT_TRUE(r.completed) << r.error;
  EXPECT_EQ(r.pages, 4);
  EXPECT_EQ(pdfPages(folder.at("out.pdf")), 4);
  const std::string last = pdfPageText(folder.at("out.pdf"), 4);
  EXPECT_NE(last.find("Page 4"), std::string::npos) << last;
  EXPECT_NE(last.find("harbour.jpg"), std::string::npos) << last;
  EXPECT_NE(pdfPageText(folder.at("out.pdf"), 2).find("three.tiff"), std::string::npos);
}

// A file that cannot be opened drops out: the others are numbered without a gap, and
// the job names the files left out.
TEST_F(PrintJobs, UnreadableFilesLeaveNoGapInThePageNumbers) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("pdftotext"), "Debian's poppler-utils");
  makeWithPillow(R"(
for n, c in (('a.jpg', 'red'), ('b.jpg', 'green'), ('c.jpg', 'blue')):
    Image.new('RGB', (200, 150), c).save(n)
data = open('b.jpg', 'rb').read()
open('b.jpg', 'wb').write(data[:30])
)");
  std::shared_ptr<ODImageQueuePrintView> view;
  const ODPrintResult r = printQueue({"a.jpg", "b.jpg", "c.jpg"}, &view);
  ASSERT_TRUE(r.completed) << r.error;
  EXPECT_EQ(pdfPages(folder.at("out.pdf")), 2);
  EXPECT_NE(pdfPageText(folder.at("out.pdf"), 1).find("Page 1"), std::string::npos);
  const std::string second = pdfPageText(folder.at("out.pdf"), 2);
  EXPECT_NE(second.find("Page 2"), std::string::npos) << second;
  EXPECT_NE(second.find("c.jpg"), std::string::npos) << second;
  EXPECT_EQ(view->failedFilePaths(), std::vector<std::string>{folder.at("b.jpg")});
}

// Hostile entries are skipped without a crash or an alert; a queue of nothing but them
// gives a job of no pages.
TEST_F(PrintJobs, HostileQueueEntriesAreSkipped) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeWithPillow(R"(
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
ihdr = struct.pack('>IIBBBBB', 60000, 60000, 8, 2, 0, 0, 0)
open('huge.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IEND', b''))
open('empty.jpg', 'wb').close()
os.mkdir('folder.png')
Image.new('RGB', (100, 80), 'purple').save('good.png')
)");
  int alerts = 0;
  HostServices host;
  host.alert = [&](const HostAlert&) { return ++alerts, 0; };
  installHostServices(host);
  std::shared_ptr<ODImageQueuePrintView> view;
  ODPrintResult r = printQueue({"folder.png", "empty.jpg", "huge.png", "good.png"}, &view);
  ASSERT_TRUE(r.completed) << r.error;
  EXPECT_EQ(r.pages, 1);
  EXPECT_EQ(view->failedFilePaths().size(), 3u);
  r = printQueue({"folder.png", "empty.jpg", "huge.png"}, &view);
  EXPECT_TRUE(r.completed) << r.error;
  EXPECT_EQ(r.pages, 0);
  EXPECT_EQ(alerts, 0);
}

// The files a print of a selection takes: a given file and a folder's files, each entry
// that is no file to print (given or inside the folder) named and never queued.
TEST_F(PrintJobs, EntriesThatAreNoFileToPrintAreNamedNotQueued) {
  namespace fs = std::filesystem;
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeWithPillow(R"(
os.makedirs('shown/inner', exist_ok=True)
for name in ('given.png', 'shown/a.png', 'shown/inner/b.png', 'shown/.hidden.png', 'shown/c.tmp'):
    Image.new('RGB', (40, 30), 'teal').save(name, 'PNG')
open('shown/empty.jpg', 'wb').close()
os.symlink(os.path.abspath('gone.jpg'), 'shown/dangling.jpg')
os.symlink(os.path.abspath('gone.jpg'), 'dangling.jpg')
os.mkfifo('shown/pipe.jpg')
os.mkfifo('pipe.jpg')
)");
  std::vector<std::string> notPrinted;
  std::map<std::string, std::string> reasons;
  const std::vector<std::string> files =
      printQueueFilesOfPaths({folder.at("given.png"), folder.at("dangling.jpg"), folder.at("pipe.jpg"), folder.at("shown")},
                             {"TMP"}, 2, &notPrinted, &reasons);
  EXPECT_EQ(files, (std::vector<std::string>{folder.at("given.png"), folder.at("shown/a.png"),
                                             folder.at("shown/inner/b.png")}));
  EXPECT_EQ(notPrinted, (std::vector<std::string>{folder.at("dangling.jpg"), folder.at("pipe.jpg"),
                                                  folder.at("shown/dangling.jpg"), folder.at("shown/empty.jpg"),
                                                  folder.at("shown/pipe.jpg")}));
  // Each with its kind, as the notice says it.
  EXPECT_EQ(reasons[folder.at("shown/dangling.jpg")], "is a link whose target is missing and was skipped.");
  EXPECT_EQ(reasons[folder.at("shown/empty.jpg")], "is empty and was skipped.");
  EXPECT_EQ(reasons[folder.at("pipe.jpg")], "is not a regular file (a pipe) and was skipped.");
  // One level: the inner folder's picture is not taken.
  notPrinted.clear();
  EXPECT_EQ(printQueueFilesOfPaths({folder.at("shown")}, {}, 1, &notPrinted).size(), 2u);  // a.png, c.tmp

  // Entries that reach one file give one print, and are named as the same file, not as
  // files left unprinted: a link and its target, a hard link, and a file given twice.
  fs::create_symlink(folder.at("given.png"), folder.at("link.png"));
  fs::create_hard_link(folder.at("shown/a.png"), folder.at("hard.png"));
  notPrinted.clear();
  LeftOutFiles takenOnce;
  EXPECT_EQ(printQueueFilesOfPaths({folder.at("given.png"), folder.at("link.png"), folder.at("shown/a.png"),
                                    folder.at("hard.png"), folder.at("given.png")},
                                   {}, 1, &notPrinted, nullptr, &takenOnce),
            (std::vector<std::string>{folder.at("given.png"), folder.at("shown/a.png")}));
  EXPECT_TRUE(notPrinted.empty());
  EXPECT_EQ(takenOnce.files().size(), 3u) << takenOnce.notice();
  EXPECT_EQ(test::namingProblems(takenOnce.notice(),
                                 {"link.png is the same file as given.png; it was taken once.",
                                  "hard.png is the same file as a.png; it was taken once."}),
            "");
}

// Every frame of an animation is a page of its own, never split.
TEST_F(PrintJobs, AnimationFramesPrintOnePageEach) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeWithPillow(R"(
frames = [Image.new('P', (120, 90), i * 40) for i in range(5)]
frames[0].save('five.gif', save_all=True, append_images=frames[1:], duration=100, loop=0)
)");
  const ODPrintResult r = printQueue({"five.gif"}, nullptr,
                                     {{"ODPrintImageSize", PropertyValue(std::int64_t(0))},
                                      {"ODPrintImageFitToPageMode", PropertyValue(std::int64_t(2))}});
  ASSERT_TRUE(r.completed) << r.error;
  EXPECT_EQ(pdfPages(folder.at("out.pdf")), 5);
}

// A tile of a picture split over pages shows that part of the picture at its own size.
TEST_F(PrintJobs, SplitPagesShowTheirTileOfThePicture) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("pdftoppm"), "Debian's poppler-utils");
  for (const char* key : {"ODPrintHeaderUseFileName", "ODPrintHeaderUseCurrentDate", "ODPrintHeaderUsePageNumber"})
    prefs.setBool(false, key);
  makeWithPillow(R"(
im = Image.new('RGB', (1200, 800))
px = im.load()
for y in range(800):
    for x in range(1200):
        px[x, y] = (x * 255 // 1199, y * 255 // 799, ((x // 50 + y // 50) % 2) * 255)
im.save('poster.png')
)");
  const ODPrintResult r = printQueue({"poster.png"}, nullptr,
                                     {{"ODPrintImageSize", PropertyValue(std::int64_t(0))},
                                      {"ODPrintImageFitToPageMode", PropertyValue(std::int64_t(2))},
                                      {"ODPrintImagePosition", PropertyValue(std::int64_t(0))}});
  ASSERT_TRUE(r.completed) << r.error;
  // 1200 x 800 points on 540 x 720: three columns, two rows.
  EXPECT_EQ(r.pages, 6);
  ASSERT_TRUE(test::runCommand("pdftoppm -r 72 -f 2 -l 2 -png " + test::shellQuoted(folder.at("out.pdf")) + " " +
                               test::shellQuoted(folder.at("page"))));
  // The second page holds the columns 540 to 1079 of the top rows, inside the 0.5 inch
  // margins of the page, within 8 per channel (the page picture is stored as JPEG).
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys, glob
from PIL import Image
folder = sys.argv[1]
page = Image.open(glob.glob(folder + '/page*.png')[0]).convert('RGB')
assert page.size == (612, 792), page.size
got = page.crop((36, 36, 576, 756))
want = Image.open(folder + '/poster.png').convert('RGB').crop((540, 0, 1080, 720))
# Samples away from the squares' edges, which resampling softens.
worst = 0
a, b = got.load(), want.load()
for y in range(0, 720, 5):
    for x in range(0, 540, 5):
        if min((x + 540) % 50, 50 - (x + 540) % 50, y % 50, 50 - y % 50) < 3:
            continue
        worst = max(worst, max(abs(p - q) for p, q in zip(a[x, y], b[x, y])))
print(worst)
sys.exit(0 if worst <= 8 else 1)
)", test::shellQuoted(folder.path)))
      << pythonLog();
}

// A picture finer than the print resolution is written at that resolution: a 3000 x 2000
// picture fitted to 540 points goes onto the page at 2250 pixels across, as JPEG data.
TEST_F(PrintJobs, PicturesAreWrittenAtThePrintResolution) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("pdfimages"), "Debian's poppler-utils");
  makeWithPillow("Image.new('RGB', (3000, 2000), 'teal').save('wide.jpg')\n");
  const ODPrintResult r = printQueue({"wide.jpg"}, nullptr, {{"ODPrintImageSize", PropertyValue(std::int64_t(1))}});
  ASSERT_TRUE(r.completed) << r.error;
  const std::string list = test::captureCommand("pdfimages -list " + test::shellQuoted(folder.at("out.pdf")));
  EXPECT_NE(list.find(" 2250  1500 "), std::string::npos) << list;
  EXPECT_NE(list.find(" jpeg "), std::string::npos) << list;  // a DCT stream, not deflated pixels
}

// Still images are turned against the paper; squares never are.
TEST_F(PrintJobs, SmartOrientationTurnsStillImagesAgainstThePaper) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  prefs.setBool(true, "ODPrintImageUseSmartPrintOrientation");
  makeWithPillow(R"(
Image.new('RGB', (400, 300), 'red').save('wide.png')
Image.new('RGB', (300, 300), 'red').save('square.png')
)");
  for (const auto& [name, turned] : {std::pair{"wide.png", true}, std::pair{"square.png", false}}) {
    auto info = std::make_shared<NSPrintInfo>();
    auto view = std::make_shared<ODImageQueuePrintView>();
    view->setPrintInfo(info);
    view->setFilePaths({folder.at(name)});
    NSRange range;
    view->knowsPageRange(range);
    ASSERT_TRUE(view->currentImageDataIfExists());
    EXPECT_EQ(view->currentImageDataIfExists()->imageWidth() < view->currentImageDataIfExists()->imageHeight(), turned) << name;
  }
}

// Stepping back through the queue counts pages from the records, and opens only the
// file whose page is drawn.
TEST_F(PrintJobs, WalkingBackOpensOnlyTheFileOfThePage) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeWithPillow(R"(
for i in range(6):
    Image.new('RGB', (60, 40), (i * 40, 0, 0)).save('f%d.png' % i)
)");
  auto info = std::make_shared<NSPrintInfo>();
  auto view = std::make_shared<ODImageQueuePrintView>();
  view->setPrintInfo(info);
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) paths.push_back(folder.at("f" + std::to_string(i) + ".png"));
  view->setFilePaths(paths);
  NSRange range{1, 100};
  view->knowsPageRange(range);
  for (int page = 1; page <= 6; ++page) EXPECT_FALSE(CGRectIsEmpty(view->rectForPage(page))) << page;
  EXPECT_TRUE(CGRectIsEmpty(view->rectForPage(7)));
  const std::int64_t opened = view->openCount();
  EXPECT_EQ(opened, 6);
  EXPECT_FALSE(CGRectIsEmpty(view->rectForPage(1)));
  EXPECT_EQ(view->currentFileIndex(), 0);
  EXPECT_EQ(view->openCount(), opened);  // counted from the records
  EXPECT_EQ(view->displayFileName().value_or(""), "f0.png");
  // The first file is opened again only to draw its page.
  EXPECT_TRUE(view->newImageToDraw());
  EXPECT_EQ(view->openCount(), opened + 1);
}

// A job without the placement settings prints at the image's own size from the top left.
TEST_F(PrintJobs, MissingSettingsPrintAtOwnSizeFromTheTopLeft) {
  auto data = imageModel(144, 72);
  auto info = std::make_shared<NSPrintInfo>();
  auto view = std::make_shared<ODImageQueuePrintView>();
  view->setPrintInfo(info);
  view->setFrame(CGRectMake(0, 0, 540, 720));
  view->setCurrentImageData(data);
  const CGRect r = view->imageRectForImage(144, 72);
  EXPECT_DOUBLE_EQ(r.origin.x, 0);
  EXPECT_DOUBLE_EQ(r.origin.y, 720 - 72 * 72 / data->imageYDpi());
  EXPECT_DOUBLE_EQ(r.size.width, 144 * 72 / data->imageXDpi());
}

// ---- One open image ---------------------------------------------------------------------

class SingleImagePrint : public PrintJobs {
 protected:
  ODPrintResult print(const std::shared_ptr<ODImageDocumentDataBridge>& data, NSPrintInfoPtr info = nullptr) {
    if (!info) info = std::make_shared<NSPrintInfo>();
    if (info->printerName().empty() && info->outputPath().empty()) info->setOutputPath(folder.at("single.pdf"));
    ODPrintPrepareHeaderAndFooter(*info);
    auto view = std::make_shared<ODImagePrintView>();
    view->setImageData(data);
    view->setDisplayName("picture.png");
    return NSPrintOperation::printOperationWithView(view, info)->runOperation();
  }
};

TEST_F(SingleImagePrint, CaptionIsPrintedUnderTheImage) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdftotext"), "Debian's poppler-utils");
  auto data = imageModel(300, 200);
  data->setIPTCPtrCaptionUTF8("Harbour at dawn, Kåfjord");
  ASSERT_TRUE(print(data).completed);
  EXPECT_EQ(pdfPageText(folder.at("single.pdf"), 1).find("Harbour at dawn"), std::string::npos);
  prefs.setBool(true, "ODPrintIPTCCaption");
  ASSERT_TRUE(print(data).completed);
  const std::string text = pdfPageText(folder.at("single.pdf"), 1);
  EXPECT_NE(text.find("Harbour at dawn, Kåfjord"), std::string::npos) << text;
  EXPECT_NE(text.find("picture.png"), std::string::npos) << text;
}

// The caption's band, when there is no room under the image, comes off the bottom of
// the frame and the image is refitted above it.
TEST_F(SingleImagePrint, CaptionWithoutRoomTakesABandAtTheBottom) {
  auto data = imageModel(100, 400);
  data->setIPTCPtrCaptionUTF8("A caption");
  prefs.setBool(true, "ODPrintIPTCCaption");
  ODImagePrintView view;
  view.setImageData(data);
  view.setFrame(CGRectMake(0, 0, 540, 720));
  // Positioning still uses the whole frame: at the top the image stands on the band,
  // at the bottom it overlaps it.
  for (const auto& [position, onBand] : {std::pair{1, true}, std::pair{7, false}}) {
    prefs.setInteger(position, "ODPrintImagePosition");
    CGRect box;
    std::optional<AttributedString> text;
    const CGRect r = view.imageRectForImage(100, 400, &box, &text);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string, "A caption");
    EXPECT_DOUBLE_EQ(box.origin.y, 0);
    EXPECT_GT(box.size.height, 0);
    EXPECT_NEAR(r.size.height, 720 - box.size.height, 1e-9);
    EXPECT_NEAR(r.origin.y, onBand ? box.size.height : 0, 1e-9) << position;
  }
}

TEST_F(SingleImagePrint, SelectionPrintsOnlyTheSelection) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("pdftoppm"), "Debian's poppler-utils");
  makeWithPillow(R"(
im = Image.new('RGB', (400, 200), 'red')
im.paste((0, 0, 255), (200, 0, 400, 200))
im.save('halves.png')
)");
  auto data = ODLoaderBridge::documentDataForURL(folder.at("halves.png"), nullptr);
  ASSERT_TRUE(data);
  data->makeSelectionWithRect(CGRectMake(200, 0, 200, 200), 0, false);
  ASSERT_TRUE(data->selectedRegion());
  prefs.setInteger(1, "ODPrintImageArea");
  ASSERT_TRUE(print(data).completed);
  ASSERT_TRUE(test::runCommand("pdftoppm -r 20 -png " + test::shellQuoted(folder.at("single.pdf")) + " " +
                               test::shellQuoted(folder.at("sel"))));
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys, glob
from PIL import Image
page = Image.open(glob.glob(sys.argv[1] + '/sel*.png')[0]).convert('RGB')
colours = page.getcolors(1 << 20)
red = sum(n for n, c in colours if c[0] > 150 and c[2] < 100)
blue = sum(n for n, c in colours if c[2] > 150 and c[0] < 100)
sys.exit(0 if red == 0 and blue > 1000 else 1)
)", test::shellQuoted(folder.path)));
}

// Size modes and positions of the single image on a 540 x 720 frame (72 dpi image).
TEST_F(SingleImagePrint, SizeModesAndPositions) {
  auto data = imageModel(200, 100);
  ODImagePrintView view;
  view.setImageData(data);
  view.setFrame(CGRectMake(0, 0, 540, 720));
  const double k = 72 / data->imageXDpi();
  struct Case {
    std::int64_t size, fit, position;
    CGRect expected;
  } cases[] = {
      {0, 0, 0, CGRectMake(0, 720 - 100 * k, 200 * k, 100 * k)},
      {1, 0, 4, CGRectMake(0, 225, 540, 270)},
      {2, 0, 8, CGRectMake(540 - 400 * k, 0, 400 * k, 200 * k)},   // scale 200 %
      {3, 0, 6, CGRectMake(0, 0, 144, 72)},                         // 2 inches wide
      {4, 0, 6, CGRectMake(0, 0, 288, 144)},                        // 2 inches high
      {3, 1, 9, CGRectMake(0, 225, 540, 270)},                      // 20 inches: too large, fitted, left there
      {3, 0, 9, CGRectMake(0, 0, 1440, 720)},                       // clipped by the page
  };
  for (const Case& c : cases) {
    prefs.setInteger(c.size, "ODPrintImageSize");
    prefs.setInteger(c.fit, "ODPrintImageFitToPageMode");
    prefs.setInteger(c.position, "ODPrintImagePosition");
    prefs.setInteger(200, "ODPrintImageCustomScale");
    prefs.setDouble(c.expected.size.width > 1000 ? 20.0 : c.size == 4 ? 2.0 : c.fit == 1 ? 20.0 : 2.0,
                    "ODPrintImageCustomWidthHeight");
    const CGRect r = view.imageRectForImage(200, 100, nullptr, nullptr);
    const std::string what = std::to_string(c.size) + "/" + std::to_string(c.fit) + "/" + std::to_string(c.position);
    EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-6) << what;
    EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-6) << what;
    EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-6) << what;
    EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-6) << what;
  }
}

// Poster printing needs a size mode other than fit to page.
TEST_F(SingleImagePrint, PagesOfAPoster) {
  auto data = imageModel(1200, 100);
  ODImagePrintView view;
  view.setImageData(data);
  view.setPrintInfo(std::make_shared<NSPrintInfo>());
  for (const char* key : {"ODPrintHeaderUseFileName", "ODPrintHeaderUseCurrentDate", "ODPrintHeaderUsePageNumber"})
    prefs.setBool(false, key);
  prefs.setInteger(2, "ODPrintImageFitToPageMode");
  prefs.setInteger(1, "ODPrintImageSize");
  NSRange range;
  view.knowsPageRange(range);
  EXPECT_EQ(range.length, 1);
  prefs.setInteger(0, "ODPrintImageSize");
  view.knowsPageRange(range);
  EXPECT_EQ(range.length, std::int64_t(std::ceil(1200 * 72 / data->imageXDpi() / 540)));
}

// A movie prints its current frame.
TEST_F(SingleImagePrint, MoviePrintsItsCurrentFrame) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "Debian's ffmpeg");
  OD_REQUIRE_INSTALLED(test::haveTool("pdfimages"), "Debian's poppler-utils");
  ASSERT_TRUE(test::runCommand("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=64x48:rate=5 -t 0.4 "
                               "-c:v png -pix_fmt rgb24 -y " + test::shellQuoted(folder.at("clip.mov"))));
  auto movie = ODLoaderBridge::documentDataForURL(folder.at("clip.mov"), nullptr);
  ASSERT_TRUE(movie);
  ASSERT_TRUE(movie->movie());
  ASSERT_TRUE(print(movie).completed);
  EXPECT_EQ(pdfPages(folder.at("single.pdf")), 1);
  const std::string list = test::captureCommand("pdfimages -list " + test::shellQuoted(folder.at("single.pdf")));
  EXPECT_NE(list.find("    64    48 "), std::string::npos) << list;
}

// ---- To a printer -----------------------------------------------------------------------

TEST_F(SingleImagePrint, PrinterGetsOnePdfWithCopiesAndRange) {
  struct Job {
    std::string destination, title;
    ODCupsOptions options;
    int pages = -1;
  };
  std::vector<Job> jobs;
  setCupsSubmitter([&](const std::string& dest, const std::string& pdf, const std::string& title,
                       const ODCupsOptions& options, std::string*) {
    jobs.push_back({dest, title, options, pdfPages(pdf)});
    return 17;
  });
  auto info = std::make_shared<NSPrintInfo>();
  info->setPrinterName("Office_Laser");
  info->setCopies(3);
  info->setPageRange(1, 1);
  const ODPrintResult r = print(imageModel(100, 80), info);
  EXPECT_TRUE(r.completed) << r.error;
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].destination, "Office_Laser");
  EXPECT_EQ(jobs[0].options.at("copies"), "3");
  EXPECT_EQ(jobs[0].options.at("page-ranges"), "1-1");
  EXPECT_EQ(jobs[0].options.at("media"), "Letter");
  EXPECT_EQ(jobs[0].pages, 1);
  EXPECT_FALSE(std::filesystem::exists(folder.at("single.pdf")));
}

TEST_F(SingleImagePrint, RefusedJobReportsTheCupsError) {
  setCupsSubmitter([](const std::string&, const std::string&, const std::string&, const ODCupsOptions&, std::string* e) {
    *e = "The printer or class does not exist.";
    return 0;
  });
  auto info = std::make_shared<NSPrintInfo>();
  info->setPrinterName("Gone");
  const ODPrintResult r = print(imageModel(100, 80), info);
  EXPECT_FALSE(r.completed);
  EXPECT_EQ(r.error, "The printer or class does not exist.");
}

// A PDF that cannot be written reports a failure and leaves the existing file whole.
TEST_F(SingleImagePrint, UnwritablePdfFailsAndKeepsTheOldFile) {
  auto info = std::make_shared<NSPrintInfo>();
  info->setOutputPath(folder.at("missing/out.pdf"));
  const ODPrintResult r = print(imageModel(100, 80), info);
  EXPECT_FALSE(r.completed);
  EXPECT_FALSE(r.error.empty());
  test::writeFileBytes(folder.at("kept.pdf"), {'o', 'l', 'd'});
  std::filesystem::permissions(folder.path, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  info->setOutputPath(folder.at("kept.pdf"));
  const ODPrintResult locked = print(imageModel(100, 80), info);
  std::filesystem::permissions(folder.path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  if (getuid() != 0) {
    EXPECT_FALSE(locked.completed);
    EXPECT_EQ(test::readFileBytes(folder.at("kept.pdf")).size(), 3u);
  }
}

}  // namespace
}  // namespace od
