// Catalogue layout, file sequence, header and footer lines, and catalogues printed to PDF
// files read back by poppler's tools.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/LoadSave/LoadSaveTestSupport.h"
#include "Metadata/Utilities/ODExifHelper.h"
#include "PrintSupport/ODImageCatalogPrintView.h"
#include "PrintSupport/PrintTestSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using printtest::pdfPages;
using printtest::pdfPageText;

void expectRect(CGRect r, double x, double y, double w, double h, const char* what) {
  EXPECT_NEAR(r.origin.x, x, 0.01) << what;
  EXPECT_NEAR(r.origin.y, y, 0.01) << what;
  EXPECT_NEAR(r.size.width, w, 0.01) << what;
  EXPECT_NEAR(r.size.height, h, 0.01) << what;
}

class CataloguePrint : public testsupport::LoadSaveFixture {
 protected:
  void SetUp() override {
    LoadSaveFixture::SetUp();
    printtest::forgetPrintSettings();
    forgetCatalogueSettings();
    prefs.setBool(false, "ODPrintImageUseSmartPrintOrientation");
    prefs.setBool(false, "ODPrintCatalogUseMetaData");
  }
  void TearDown() override {
    forgetCatalogueSettings();
    printtest::forgetPrintSettings();
    LoadSaveFixture::TearDown();
  }
  void forgetCatalogueSettings() {
    for (const char* key :
         {"ODPrintCatalogUseMetaData", "ODPrintCatalogSpace", "ODPrintCatalogSeparatePageForEachFolder",
          "kODPrintCatalogIncludesSubfolders", "ODPrintCatalogToggleLeftAndRightMargin", "ODPrintCatalogIgnoreList",
          "ODPrintCatalogFooterLeft", "ODPrintCatalogFooter", "ODPrintCatalogFooterRight", "ODPrintCatalogHeaderLeft",
          "ODPrintCatalogHeader", "ODPrintCatalogHeaderRight", "ODPrintCatalogMetadataTags",
          "ODPrintCatalogResizeThumbDependingMetadata", "ODPrintCatalogPrintsAllPagesForMultipageFile",
          "ODPrintCatalogThumbnailFontColor", "ODPrintCatalogThumbnailFontName", "ODPrintCatalogReduceToPrinterResolution",
          "ODPrintCatalogReduceImagesResolutionValue", "ODCatalogPrintHeaderAndFooter"})
      prefs.removeObjectForKey(key);
  }
  void makeWithPillow(const std::string& script) {
    ASSERT_TRUE(test::runPython(folder.path, "from PIL import Image\nimport sys, os\nos.chdir(sys.argv[1])\n" + script,
                                test::shellQuoted(folder.path)));
  }
  /// A view over 500 x 700 points with the job settings given.
  std::shared_ptr<ODImageCatalogPrintView> view(const std::map<std::string, PropertyValue>& settings) {
    info = std::make_shared<NSPrintInfo>();
    for (const auto& [k, v] : settings) info->setSetting(k, v);
    auto v = std::make_shared<ODImageCatalogPrintView>(CGRectMake(0, 0, 500, 700));
    v->setPrintInfo(info);
    return v;
  }
  static std::map<std::string, PropertyValue> grid(std::int64_t columns, std::int64_t rows) {
    return {{"ODPrintCatalogArrangeType", PropertyValue(std::int64_t(1))},
            {"ODPrintCatalogArrangeImagesByHorizontal", PropertyValue(columns)},
            {"ODPrintCatalogArrangeImagesByVertical", PropertyValue(rows)}};
  }
  /// The file names of every page's cells, page by page, until the first empty page.
  std::vector<std::vector<std::string>> pages(ODImageCatalogPrintView& v) {
    std::vector<std::vector<std::string>> out;
    for (std::int64_t p = 1; p < 100; ++p) {
      if (CGRectIsEmpty(v.rectForPage(p))) break;
      std::vector<std::string> names;
      for (const ODCatalogCell& c : v.cachedInfoForCurrentPage())
        names.push_back(std::filesystem::path(v.filePaths()[std::size_t(c.fileIndex)]).filename().string());
      out.push_back(names);
    }
    return out;
  }
  std::shared_ptr<NSPrintInfo> info;
  UserDefaults& prefs = UserDefaults::standardUserDefaults();
  test::OwnUserFolders users;
};

// A grid of 2 x 3 on 500 x 700 points: cells inset by the spacing, seven pictures fill
// page 1 and the first cell of page 2; page 3 ends the job.
TEST_F(CataloguePrint, GridOfColumnsAndRowsFillsPagesFromTheTopLeft) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeWithPillow("os.mkdir('A')\nfor i in range(7): Image.new('RGB', (300, 200), 'red').save('A/p%d.png' % i)\n");
  auto v = view(grid(2, 3));
  v->setFoldersPaths({folder.at("A")}, folder.at("A"));
  ASSERT_FALSE(CGRectIsEmpty(v->rectForPage(1)));
  const auto& cells = v->cachedInfoForCurrentPage();
  ASSERT_EQ(cells.size(), 6u);
  expectRect(cells[0].frame, 12, 476, 228, 212, "top left cell");
  expectRect(cells[1].frame, 260, 476, 228, 212, "top right cell");
  expectRect(cells[5].frame, 260, 12, 228, 212, "bottom right cell");
  // 3:2 picture, full width at the top of the cell.
  expectRect(cells[0].imageFrame, 12, 476 + 212 - 152, 228, 152, "picture");
  ASSERT_FALSE(CGRectIsEmpty(v->rectForPage(2)));
  ASSERT_EQ(v->cachedInfoForCurrentPage().size(), 1u);
  expectRect(v->cachedInfoForCurrentPage()[0].frame, 12, 476, 228, 212, "page 2's cell");
  EXPECT_TRUE(CGRectIsEmpty(v->rectForPage(3)));
}

// Fixed cell sizes decide how many cells fit; sizes left open take 180 x 144.
TEST_F(CataloguePrint, FixedSizeGridCountsTheCellsThatFit) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeWithPillow("os.mkdir('A')\nfor i in range(9): Image.new('RGB', (40, 30), 'blue').save('A/p%d.png' % i)\n");
  for (const double width : {180.0, 0.0}) {
    auto v = view({{"ODPrintCatalogArrangeType", PropertyValue(std::int64_t(2))},
                   {"ODPrintCatalogArrangeImageFixedWidth", PropertyValue(width)},
                   {"ODPrintCatalogArrangeImageFixedHeight", PropertyValue(144.0)}});
    v->setFoldersPaths({folder.at("A")}, folder.at("A"));
    ASSERT_FALSE(CGRectIsEmpty(v->rectForPage(1))) << width;
    const auto& cells = v->cachedInfoForCurrentPage();
    ASSERT_EQ(cells.size(), 8u) << width;
    // 2 columns of 248 and 4 rows of 174 points, less the spacing.
    expectRect(cells[0].frame, 12, 2 + 3 * 174 + 10, 228, 154, "top left cell");
  }
}

// The flowing rows: pictures keep their size at the chosen resolution, a row is
// justified, and what does not fit below goes to the top left of the next page.
TEST_F(CataloguePrint, FlowingRowsAtTheChosenResolution) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeWithPillow(
      "os.mkdir('big')\nImage.new('RGB', (1500, 1200), 'green').save('big/a.png')\n"
      "os.mkdir('two')\nfor i in range(2): Image.new('RGB', (100, 80), 'red').save('two/p%d.png' % i)\n"
      "os.mkdir('many')\nfor i in range(9): Image.new('RGB', (200, 250), 'red').save('many/p%d.png' % i)\n");
  struct Case {
    std::int64_t dpi;
    double w, h;
  };
  // Missing and out-of-range resolutions lay out at 300; others as chosen.
  for (const Case c : {Case{300, 360, 288}, Case{0, 360, 288}, Case{50, 360, 288}, Case{600, 180, 144}}) {
    auto v = view({{"ODPrintCatalogArrangeType", PropertyValue(std::int64_t(0))},
                   {"ODPrintCatalogArrangeResolution", PropertyValue(c.dpi)}});
    v->setFoldersPaths({folder.at("big")}, folder.at("big"));
    ASSERT_FALSE(CGRectIsEmpty(v->rectForPage(1)));
    ASSERT_EQ(v->cachedInfoForCurrentPage().size(), 1u);
    const CGRect f = v->cachedInfoForCurrentPage()[0].frame;
    EXPECT_NEAR(f.size.width, c.w, 0.01) << c.dpi;
    EXPECT_NEAR(f.origin.y + f.size.height, 698, 0.01) << c.dpi;
  }
  // Two cells 100 wide end at 222: the 274 points left are shared as gaps of 91.33.
  auto two = view({{"ODPrintCatalogArrangeType", PropertyValue(std::int64_t(0))},
                   {"ODPrintCatalogArrangeResolution", PropertyValue(std::int64_t(72))}});
  two->setFoldersPaths({folder.at("two")}, folder.at("two"));
  ASSERT_FALSE(CGRectIsEmpty(two->rectForPage(1)));
  ASSERT_EQ(two->cachedInfoForCurrentPage().size(), 2u);
  EXPECT_NEAR(two->cachedInfoForCurrentPage()[0].frame.origin.x, 2 + 91.333, 0.01);
  EXPECT_NEAR(two->cachedInfoForCurrentPage()[1].frame.origin.x, 112 + 182.667, 0.01);
  // 200 x 250 at 72 dpi: two rows of two fit (250 + 10 + 250 < 696), the fifth picture
  // goes to the next page's top left; nine make three pages.
  auto many = view({{"ODPrintCatalogArrangeType", PropertyValue(std::int64_t(0))},
                    {"ODPrintCatalogArrangeResolution", PropertyValue(std::int64_t(72))}});
  many->setFoldersPaths({folder.at("many")}, folder.at("many"));
  const auto laid = pages(*many);
  ASSERT_EQ(laid.size(), 3u);
  EXPECT_EQ(laid[0].size(), 4u);
  EXPECT_EQ(laid[1].size(), 4u);
  EXPECT_EQ(laid[2].size(), 1u);
  for (const ODCatalogCell& c : many->cachedInfoForCurrentPage()) {
    EXPECT_GE(c.frame.origin.x, 2 - 0.01);
    EXPECT_LE(c.frame.origin.x + c.frame.size.width, 498 + 0.01);
  }
}

// A picture wider than the page is fitted into the page rectangle, never beyond it.
TEST_F(CataloguePrint, PictureWiderThanThePageStaysOnThePage) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeWithPillow("os.mkdir('w')\nImage.new('RGB', (4000, 300), 'red').save('w/a.png')\n");
  auto v = view({{"ODPrintCatalogArrangeType", PropertyValue(std::int64_t(0))},
                 {"ODPrintCatalogArrangeResolution", PropertyValue(std::int64_t(72))}});
  v->setFoldersPaths({folder.at("w")}, folder.at("w"));
  ASSERT_FALSE(CGRectIsEmpty(v->rectForPage(1)));
  const ODCatalogCell& c = v->cachedInfoForCurrentPage().at(0);
  EXPECT_GE(c.imageFrame.origin.x, 2 - 0.01);
  EXPECT_LE(c.imageFrame.origin.x + c.imageFrame.size.width, 498 + 0.01);
}

// Smart orientation turns the paper after the first picture, and the frame the cells are
// laid out in turns with it: every cell of the grid lies on the turned paper.
TEST_F(CataloguePrint, SmartOrientationLaysOutOnTheTurnedPaper) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeWithPillow("os.mkdir('L')\nfor i in range(7): Image.new('RGB', (400, 300), 'red').save('L/p%d.png' % i)\n"
                 "os.mkdir('P')\nfor i in range(2): Image.new('RGB', (300, 400), 'red').save('P/p%d.png' % i)\n");
  prefs.setBool(true, "ODPrintImageUseSmartPrintOrientation");
  for (const char* name : {"L", "P"}) {
    SCOPED_TRACE(name);
    const bool landscape = name[0] == 'L';
    auto v = view(grid(2, 3));
    v->setFoldersPaths({folder.at(name)}, folder.at(name));
    for (std::int64_t page = 1; page <= (landscape ? 2 : 1); ++page) {
      const CGRect r = v->rectForPage(page);
      ASSERT_FALSE(CGRectIsEmpty(r));
      const CGSize paper = info->paperSize();
      EXPECT_EQ(paper.width > paper.height, landscape);
      EXPECT_LE(r.size.width, paper.width - info->leftMargin() - info->rightMargin() + 0.01);
      EXPECT_LE(r.size.height, paper.height - info->topMargin() - info->bottomMargin() + 0.01);
      for (const ODCatalogCell& c : v->cachedInfoForCurrentPage()) {
        EXPECT_TRUE(CGRectContainsRect(r, c.frame)) << "page " << page;
        EXPECT_TRUE(CGRectContainsRect(c.frame, CGRectInset(c.imageFrame, 0.01, 0.01))) << "page " << page;
      }
    }
  }
}

// Sort orders, the ignore list, folders among the files, extension-less files.
TEST_F(CataloguePrint, FolderFilesInPrintOrder) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeWithPillow(
      "os.mkdir('A')\nfor n in ('img10.png', 'img2.png', 'IMG1.png', 'plain'):\n"
      "    Image.new('RGB', (30, 20), 'red').save('A/' + n, format='PNG')\n"
      "for n in ('notes.txt', 'a.thm', 'b.XMP'): open('A/' + n, 'w').write('x')\n"
      "os.mkdir('A/x.jpg')\n");
  struct Case {
    bool numbers;
    const char* ignore;
    std::vector<std::string> order;
  };
  const std::string registered = prefs.stringForKey("ODPrintCatalogIgnoreList").value_or("");
  for (const Case& c : {Case{false, nullptr, {"IMG1.png", "img10.png", "img2.png", "plain"}},
                        Case{true, nullptr, {"IMG1.png", "img2.png", "img10.png", "plain"}},
                        Case{true, "TXT  THM XMP", {"IMG1.png", "img2.png", "img10.png"}}}) {
    ODUserDefaultsBridge::sharedUserDefaults()->setUseNumberSorting(c.numbers);
    if (c.ignore) prefs.setObject(PropertyValue(std::string(c.ignore)), "ODPrintCatalogIgnoreList");
    auto v = view(grid(3, 3));
    v->setFoldersPaths({folder.at("A")}, folder.at("A"));
    const auto laid = pages(*v);
    ASSERT_EQ(laid.size(), 1u);
    EXPECT_EQ(laid[0], c.order) << c.numbers << (c.ignore ? c.ignore : registered.c_str());
  }
  ODUserDefaultsBridge::sharedUserDefaults()->setUseNumberSorting(false);
}

// Subfolders pruned or kept, a chosen folder outside the root kept, separate pages per
// folder with an empty folder between two making no page.
TEST_F(CataloguePrint, FoldersPrunedAndSeparatePages) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeWithPillow(
      "for d in ('A', 'A/B', 'A/B/C', 'A/E', 'X'): os.makedirs(d)\n"
      "for d, n in (('A', 'a'), ('A/B', 'b'), ('A/B/C', 'c'), ('X', 'x')):\n"
      "    Image.new('RGB', (30, 20), 'red').save(d + '/' + n + '.png')\n");
  const std::vector<std::string> all{folder.at("A"), folder.at("A/B"), folder.at("A/B/C")};
  {
    auto v = view(grid(3, 3));
    v->setFoldersPaths(all, folder.at("A"));
    EXPECT_EQ(pages(*v), (std::vector<std::vector<std::string>>{{"a.png"}}));
  }
  {
    prefs.setBool(true, "kODPrintCatalogIncludesSubfolders");
    auto v = view(grid(3, 3));
    v->setFoldersPaths(all, folder.at("A"));
    EXPECT_EQ(pages(*v), (std::vector<std::vector<std::string>>{{"a.png", "b.png", "c.png"}}));
    prefs.removeObjectForKey("kODPrintCatalogIncludesSubfolders");
  }
  {
    // X lies outside the base: it is a chosen folder and stays.
    auto v = view(grid(3, 3));
    v->setFoldersPaths({folder.at("A"), folder.at("A/B"), folder.at("X")}, folder.at("A"));
    EXPECT_EQ(pages(*v), (std::vector<std::vector<std::string>>{{"a.png", "x.png"}}));
  }
  {
    prefs.setBool(true, "ODPrintCatalogSeparatePageForEachFolder");
    prefs.setBool(true, "kODPrintCatalogIncludesSubfolders");
    auto v = view(grid(3, 3));
    v->setFoldersPaths({folder.at("A/B"), folder.at("A/E"), folder.at("A/B/C")}, folder.at("A/B"));
    EXPECT_EQ(pages(*v), (std::vector<std::vector<std::string>>{{"b.png"}, {"c.png"}}));
  }
}

// Unreadable, truncated and empty files drop out without gaps; multi-page files give one
// cell or one per page.
TEST_F(CataloguePrint, BadFilesDropOutAndPagesOfFilesAreCells) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeWithPillow(
      "os.mkdir('A')\nImage.new('RGB', (300, 200), 'red').save('A/a.jpg')\n"
      "open('A/b.jpg', 'wb').write(b'not a picture')\nopen('A/c.png', 'wb').write(b'')\n"
      "data = open('A/a.jpg', 'rb').read()\nopen('A/d.jpg', 'wb').write(data[:len(data) // 3])\n"
      "Image.new('RGB', (300, 200), 'blue').save('A/e.jpg')\n"
      "pages = [Image.new('RGB', (60, 40), c) for c in ('red', 'green', 'blue', 'white')]\n"
      "pages[0].save('A/f.tiff', save_all=True, append_images=pages[1:])\n");
  auto v = view(grid(3, 3));
  v->setFoldersPaths({folder.at("A")}, folder.at("A"));
  const auto one = pages(*v);
  ASSERT_EQ(one.size(), 1u);
  // The truncated JPEG may still give its top rows; the others are left out.
  EXPECT_EQ(one[0].front(), "a.jpg");
  EXPECT_EQ(one[0].back(), "f.tiff");
  EXPECT_EQ(std::count(one[0].begin(), one[0].end(), "b.jpg") + std::count(one[0].begin(), one[0].end(), "c.png"), 0);
  prefs.setBool(true, "ODPrintCatalogPrintsAllPagesForMultipageFile");
  auto all = view(grid(3, 3));
  all->setFoldersPaths({folder.at("A")}, folder.at("A"));
  const auto every = pages(*all);
  ASSERT_EQ(every.size(), 1u);
  EXPECT_EQ(std::count(every[0].begin(), every[0].end(), "f.tiff"), 4);
}

// Mirrored margins on even pages; the label heights measured once.
TEST_F(CataloguePrint, MarginsMirrorOnEvenPages) {
  prefs.setDouble(1.0, "ODPrintLeftMarginInInch");
  prefs.setDouble(0.5, "ODPrintRightMarginInInch");
  prefs.setBool(true, "ODPrintCatalogToggleLeftAndRightMargin");
  auto v = view({});
  v->invalidateFrame(0);
  EXPECT_DOUBLE_EQ(info->leftMargin(), 72);
  EXPECT_DOUBLE_EQ(info->rightMargin(), 36);
  v->invalidateFrame(1);
  EXPECT_DOUBLE_EQ(info->leftMargin(), 36);
  EXPECT_DOUBLE_EQ(info->rightMargin(), 72);
  EXPECT_DOUBLE_EQ(v->frame().size.width, 612 - 108);
  EXPECT_GT(v->headerLabelHeight(), 0);
  EXPECT_EQ(v->headerLabelHeight(), v->footerLabelHeight());
}

// The placeholders of the header and footer lines.
TEST_F(CataloguePrint, HeaderAndFooterPlaceholders) {
  auto v = view({});
  v->setRootPath("/Users/u/Trip");
  v->setFilePaths({"/Users/u/Trip/Day1/a.jpg"});
  EXPECT_EQ(v->stringFromHeaderOrFooter({"&folder", "-", "&page"}), "Trip - Page 0 ");
  // The page folder is the folder of the page's first file.
  EXPECT_EQ(v->stringFromHeaderOrFooter({"&path"}), "/Users/u/Trip/Day1 ");
  EXPECT_EQ(v->stringFromHeaderOrFooter({"&pathTwoLevels"}), ".../Trip/Day1 ");
  EXPECT_EQ(v->stringFromHeaderOrFooter({}), "");
  EXPECT_EQ(ODCatalogTwoLevelPath("/"), "/");
  EXPECT_EQ(ODCatalogTwoLevelPath("/Trip"), "/Trip");
  EXPECT_EQ(ODCatalogTwoLevelPath(""), "");
  // Only the right lists filled: the empty parts keep their tabs before the right part.
  const auto line = v->attributedStringFromHeaderOrFooter({}, {}, {"x"});
  ASSERT_TRUE(line);
  EXPECT_EQ(line->string, "\t\t\tx ");
  EXPECT_FALSE(v->attributedStringFromHeaderOrFooter({}, {}, {}));
  prefs.setBool(false, "ODCatalogPrintHeaderAndFooter");
  EXPECT_FALSE(v->attributedStringFromHeaderOrFooter({"x"}, {}, {}));
}

// Captions: a fixed number of lines per chosen tag, text-dependent when asked, never more
// than 84 % of the height; a stored colour of another class gives no colour.
TEST_F(CataloguePrint, CaptionHeights) {
  prefs.setBool(true, "ODPrintCatalogUseMetaData");
  prefs.setObject(PropertyValue(PropertyValue::Array{PropertyValue(std::int64_t(1)), PropertyValue(std::int64_t(2)),
                                                     PropertyValue(std::int64_t(3))}),
                  "ODPrintCatalogMetadataTags");
  auto v = view({});
  auto doc = imageModel(40, 30);
  const double three = v->metadataHeightForData(doc.get(), CGSize{200, 400});
  prefs.setObject(PropertyValue(PropertyValue::Array{PropertyValue(std::int64_t(1))}), "ODPrintCatalogMetadataTags");
  auto fresh = view({});
  const double one = fresh->metadataHeightForData(doc.get(), CGSize{200, 400});
  EXPECT_GT(three, one + 10);
  // Never chosen: the file name alone, one line.
  prefs.removeObjectForKey("ODPrintCatalogMetadataTags");
  EXPECT_EQ(view({})->metadataHeightForData(doc.get(), CGSize{200, 400}), one);
  EXPECT_EQ(ODExifHelper::printCatalogTags(PropertyValue()), std::vector<long>{0});
  EXPECT_TRUE(ODExifHelper::printCatalogTags(PropertyValue(PropertyValue::Array{})).empty());
  EXPECT_NEAR(fresh->metadataHeightForData(doc.get(), CGSize{200, 10}), 8.4, 1e-9);
  prefs.setBool(false, "ODPrintCatalogUseMetaData");
  EXPECT_EQ(fresh->metadataHeightForData(doc.get(), CGSize{200, 400}), 0);
  const std::vector<std::uint8_t> notColour = KeyedArchiver::archivedDataWithRootObject(ArchivedURL{});
  prefs.setObject(PropertyValue(PropertyValue::Data(notColour.begin(), notColour.end())), "ODPrintCatalogThumbnailFontColor");
  EXPECT_FALSE(ODCatalogStoredColor("ODPrintCatalogThumbnailFontColor"));
  EXPECT_TRUE(ODCatalogStoredColor("ODPrintCatalogBackgroundColor"));
  prefs.setObject(PropertyValue(std::string("No Such Font Family")), "ODPrintCatalogThumbnailFontName");
  EXPECT_FALSE(view({})->metadataAttributes()->font);
}

// Reduction to the printer's resolution: 3000 x 2000 into 144 x 96 points at 150 dpi.
TEST_F(CataloguePrint, ReductionToPrinterResolution) {
  auto v = view({});
  auto big = imageModel(3000, 2000);
  CGPtr<CGImage> picture(big->newReadyToDrawImage());
  CGPtr<CGImage> reduced = v->newScaledImage(picture.get(), CGSize{144, 96});
  ASSERT_TRUE(reduced);
  EXPECT_EQ(CGImageGetWidth(reduced.get()), 300u);
  EXPECT_EQ(CGImageGetHeight(reduced.get()), 200u);
  auto small = imageModel(200, 150);
  CGPtr<CGImage> smallPicture(small->newReadyToDrawImage());
  EXPECT_FALSE(v->newScaledImage(smallPicture.get(), CGSize{144, 96}));
  prefs.setInteger(1000, "ODPrintCatalogReduceImagesResolutionValue");
  CGPtr<CGImage> ten = v->newScaledImage(picture.get(), CGSize{144, 96});
  ASSERT_TRUE(ten);
  EXPECT_EQ(CGImageGetWidth(ten.get()), 1440u);
}

// Whole jobs to PDF: 7 pictures in 2 x 3 make 2 pages; 13 with the footer lists
// "&folder", "-", "&page" print "Trip - Page 3" on the third page.
TEST_F(CataloguePrint, CataloguesPrintedToPdf) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("pdftotext"), "Debian's poppler-utils");
  makeWithPillow(
      "os.makedirs('Trip/Day1')\nfor i in range(13): Image.new('RGB', (300, 200), (20 * i, 80, 160)).save('Trip/Day1/p%02d.jpg' % i)\n"
      "os.mkdir('Seven')\nfor i in range(7): Image.new('RGB', (300, 200), 'red').save('Seven/p%d.jpg' % i)\n");
  const auto run = [&](const std::string& name) {
    auto v = view(grid(2, 3));
    info->setOutputPath(folder.at(name + ".pdf"));
    info->setAttribute(NSPrintHeaderAndFooter, PropertyValue(true));
    v->setFoldersPaths({folder.at(name == "trip" ? "Trip/Day1" : "Seven")}, folder.at(name == "trip" ? "Trip" : "Seven"));
    return NSPrintOperation::printOperationWithView(v, info)->runOperation();
  };
  ODPrintResult seven = run("seven");
  ASSERT_TRUE(seven.completed) << seven.error;
  EXPECT_EQ(pdfPages(folder.at("seven.pdf")), 2);
  prefs.setObject(PropertyValue(PropertyValue::Array{PropertyValue("&folder"), PropertyValue("-"), PropertyValue("&page")}),
                  "ODPrintCatalogFooterLeft");
  prefs.setBool(true, "kODPrintCatalogIncludesSubfolders");
  ODPrintResult trip = run("trip");
  ASSERT_TRUE(trip.completed) << trip.error;
  EXPECT_EQ(pdfPages(folder.at("trip.pdf")), 3);
  EXPECT_NE(pdfPageText(folder.at("trip.pdf"), 3).find("Trip - Page 3"), std::string::npos)
      << pdfPageText(folder.at("trip.pdf"), 3);
}

}  // namespace
}  // namespace od
