/*
 * Runs the PDF writer, the appender, the folder combination and the name-prefix grouping on small
 * files made in a scratch folder, then judges the written PDFs from outside with command-line
 * tools. Options come from two stores, the defaults handed to the save calls and the context's own
 * user defaults, and a test has to set a key in the store where the code looks for it. Each test
 * first checks that its tools are installed.
 */
#include "Backend/Formats/PDFWriting/PDFDocumentWriting.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/PDF/PDFTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"

namespace od {
namespace {

using test::ScratchFolder;

class PDFDocumentWritingTest : public pdftest::PDFFixture {
 protected:
  void SetUp() override {
    PDFFixture::SetUp();
  }
  void TearDown() override {
    clearProbeReaders();
    clearOpenReaders();
    PDFFixture::TearDown();
  }
  // The EXPECT checks only record a failure and run on, since ASSERT cannot be used in a function
  // that returns a value; a caller therefore has to test the pointer before using it.
  std::shared_ptr<ODDocumentData> open(const std::string& path) {
    std::shared_ptr<ODDocumentData> d;
    FSRef ref;
    EXPECT_EQ(FSRefFromPOSIXPath(path, &ref), noErr);
    EXPECT_TRUE(openDocumentFromFile(context, 1, &d, true, false, ref, 1, nullptr, false, 0, 0, nullptr, nullptr, 0))
        << path;
    return d;
  }
  static FSRef ref(const std::string& path) {
    FSRef r;
    EXPECT_EQ(FSRefFromPOSIXPath(path, &r), noErr) << path;
    return r;
  }
  static std::string info(const std::string& pdf) { return pdftest::pdfInfo(pdf); }
  // Gives the numbers of the pages that still carry their text "Page N", each followed by a blank.
  // A page turned into a picture has no text to extract and drops out: five pages with the third
  // replaced give "1 2 4 5 ".
  static std::string pageWords(const std::string& pdf) {
    return test::captureCommand("pdftotext " + pdf + " - | grep -o 'Page [0-9]*' | cut -c6- | tr '\\n' ' '");
  }
};

TEST_F(PDFDocumentWritingTest, EditedPageOfAPDFReplacesOnlyThatPage) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "poppler-utils, qpdf and ghostscript");
  ScratchFolder folder;
  const std::string source = folder.file("five.pdf");
  ASSERT_TRUE(test::makeVectorPDF(source, 144, 72, 5));
  defaults->setDouble(72, "ODPDFImportResolution");
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(0)), "multipageOpenKindTIFF");
  // The middle field is the page index from 0, so 2 opens page 3.
  SubImageState state{0, 2, 0};
  ASSERT_TRUE(read(source, 0, &state));
  ASSERT_EQ(doc.rec()->Seiten, 5);
  // The four pages that stay unedited have to come from the source file, so the document must know
  // its path before the save.
  doc.data->setFileURL(source);
  CGPtr<CGContext> image(copyCurrentImageWithAlpha(doc.get()));
  std::filesystem::create_directory(folder.file("out"));
  const FSRef outFolder = ref(folder.file("out"));
  FSRef written{};
  ASSERT_TRUE(writePDFImage(context, doc.get(), image.get(), doc.rec()->Breite, doc.rec()->Hoehe, "edited.pdf",
                            &outFolder, defaults.get(), 1, true, nullptr, &written));
  const std::string result = folder.file("out/edited.pdf");
  EXPECT_EQ(POSIXPathOfFSRef(&written), result);
  EXPECT_TRUE(test::runCommand("qpdf --check " + result));
  EXPECT_EQ(pageWords(result), "1 2 4 5 ");  // page 3 is now a picture
  // In this listing a row opens with the page and the image number, counted from 0 over the whole
  // file. Image 0 on page 3 means that pages 1 and 2 hold no image and were not rasterised.
  EXPECT_NE(test::captureCommand("pdfimages -list " + result).find("\n   3     0 image"), std::string::npos);

  // More pages than the table holds: refused, nothing written.
  doc.rec()->Seiten = kMaxPDFPages + 1;
  EXPECT_FALSE(writePDFImage(context, doc.get(), image.get(), doc.rec()->Breite, doc.rec()->Hoehe, "many.pdf",
                             &outFolder, defaults.get(), 1, true, nullptr, nullptr));
  EXPECT_FALSE(std::filesystem::exists(folder.file("out/many.pdf")));
}

TEST_F(PDFDocumentWritingTest, MultiPageTIFFGivesOnePagePerPageAtItsResolution) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools() && test::haveTool("tiffcp"), "poppler-utils, ImageMagick, tiffcp");
  ScratchFolder folder;
  ASSERT_TRUE(test::runCommand("convert -size 144x72 xc:red -units PixelsPerInch -density 72 " + folder.file("a.tif")));
  // Same pixels at twice the density: points are pixels * 72 / dpi, so 144 x 72 pixels at 144 dpi
  // make a page of 72 x 36 points, while the first file stays at 144 x 72.
  ASSERT_TRUE(test::runCommand("convert -size 144x72 xc:blue -units PixelsPerInch -density 144 " + folder.file("b.tif")));
  ASSERT_TRUE(test::runCommand("tiffcp " + folder.file("a.tif") + " " + folder.file("b.tif") + " " + folder.file("ab.tif")));
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(0)), "multipageOpenKindTIFF");
  auto d = open(folder.file("ab.tif"));
  ASSERT_TRUE(d);
  ASSERT_EQ(d->bildPtr()->Seiten, 2);
  CGPtr<CGContext> image(copyCurrentImageWithAlpha(d.get()));
  const FSRef target = ref(folder.path());
  // Drawn pages (0) and embedded images (1) must agree on the page sizes. Both rounds write the
  // same ab.pdf, so the second also has to replace an existing file.
  for (int filter : {0, 1}) {
    defaults->setInteger(filter, "ODSavePDFCompressionFilter");
    ASSERT_TRUE(writePDFImage(context, d.get(), image.get(), d->bildPtr()->Breite, d->bildPtr()->Hoehe, "ab.pdf",
                              &target, defaults.get(), 1, true, nullptr, nullptr));
    const std::string shown = info(folder.file("ab.pdf"));
    EXPECT_NE(shown.find("Page 1 size: 144 x 72 pts"), std::string::npos) << filter << shown;
    EXPECT_NE(shown.find("Page 2 size: 72 x 36 pts"), std::string::npos) << filter << shown;
  }
}

TEST_F(PDFDocumentWritingTest, ProtectionWithoutPasswordsStillSetsThePermissions) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "poppler-utils and qpdf");
  ScratchFolder folder;
  testsupport::ContextPtr bitmap(ODQCreateXRGBBitmapContext(30, 20));
  auto page = newDocument(bitmap);
  page.rec()->Xdpi = page.rec()->Ydpi = 72;
  defaults->setInteger(1, "ODSavePDFProtectContent");
  defaults->setBool(false, "ODSavePDFAllowEditing");
  const FSRef target = ref(folder.path());
  ASSERT_TRUE(writePDFImage(context, page.get(), bitmap.get(), 30, 20, "p.pdf", &target, defaults.get(), 1, false,
                            nullptr, nullptr));
  const std::string shown = test::captureCommand("qpdf --show-encryption " + folder.file("p.pdf"));
  EXPECT_NE(shown.find("modify other: not allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("print high resolution: allowed"), std::string::npos) << shown;
}

TEST_F(PDFDocumentWritingTest, CombineDeletesOriginalsOnlyAfterTheFileIsWritten) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "poppler-utils and ImageMagick");
  ScratchFolder folder;
  std::filesystem::create_directory(folder.file("scans"));
  // Widths identify the files in the result: 20 for "b 10", 30 for "b 9". A plain byte comparison
  // would put "b 10" first because '1' is below '9', so the page order shows that the digits are
  // compared as numbers.
  ASSERT_TRUE(test::runCommand("convert -size 20x10 xc:red '" + folder.file("scans/b 10.png") + "'"));
  ASSERT_TRUE(test::runCommand("convert -size 30x10 xc:green '" + folder.file("scans/b 9.png") + "'"));
  test::writeFileBytes(folder.file("scans/.hidden"), {'x'});
  // Originals are deleted only on the road that filter 0 selects, so the final checks depend on
  // this setting.
  defaults->setInteger(0, "ODSavePDFCompressionFilter");
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(1)), "convertAndModifyPDFCombineDeletesOriginals");
  const FSRef scans = ref(folder.file("scans"));
  // The output folder is missing: nothing is written and the originals stay.
  FSRef missing;
  FSRefFromPOSIXPathUnchecked(folder.file("missing"), &missing);
  // The failing run has to come first, since the successful one removes the files it checks for.
  combineFolderIntoPDF(context, defaults.get(), &scans, &missing);
  EXPECT_TRUE(std::filesystem::exists(folder.file("scans/b 9.png")));
  EXPECT_TRUE(std::filesystem::exists(folder.file("scans/b 10.png")));

  const FSRef out = ref(folder.path());
  combineFolderIntoPDF(context, defaults.get(), &scans, &out);
  const std::string shown = info(folder.file("scans.PDF"));
  EXPECT_NE(shown.find("Page 1 size: 30 x 10 pts"), std::string::npos) << shown;  // "b 9" sorts first
  EXPECT_NE(shown.find("Page 2 size: 20 x 10 pts"), std::string::npos) << shown;
  EXPECT_FALSE(std::filesystem::exists(folder.file("scans/b 9.png")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("scans/b 10.png")));
}

TEST_F(PDFDocumentWritingTest, NamePrefixGroupsAndAppending) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "poppler-utils and ImageMagick");
  ScratchFolder folder;
  for (const char* name : {"AAA001.png", "AAA002.png", "BBB001.png"})
    ASSERT_TRUE(test::runCommand(std::string("convert -size 10x10 xc:gray ") + folder.file(name)));
  std::filesystem::create_directory(folder.file("AAA"));
  std::filesystem::create_directory(folder.file("BBB"));
  PDFNamePrefixGroup groups[1];
  SInt32 count = 0;
  const FSRef a1 = ref(folder.file("AAA001.png")), a2 = ref(folder.file("AAA002.png")), b1 = ref(folder.file("BBB001.png"));
  const FSRef aaa = ref(folder.file("AAA")), bbb = ref(folder.file("BBB"));
  // The first call makes the file and raises count to 1; the second finds the prefix in the table
  // and adds its page to the same file.
  EXPECT_TRUE(addImageToNamePrefixPDF(context, "Images.PDF", groups, &count, 1, "AAA", &a1, &aaa));
  EXPECT_TRUE(addImageToNamePrefixPDF(context, "Images.PDF", groups, &count, 1, "AAA", &a2, &aaa));
  // A second group would pass the table's end.
  EXPECT_FALSE(addImageToNamePrefixPDF(context, "Images.PDF", groups, &count, 1, "BBB", &b1, &bbb));
  EXPECT_EQ(count, 1);
  // The group's PDF is complete only once it is closed, so it is inspected after this.
  closeNamePrefixPDFs(groups, count);
  EXPECT_NE(info(folder.file("AAA/Images.PDF")).find("Pages: 2"), std::string::npos);

  auto d = open(folder.file("BBB001.png"));
  const FSRef pdf = ref(folder.file("AAA/Images.PDF"));
  EXPECT_TRUE(appendImageToPDFFile(context, d.get(), defaults.get(), &pdf));
  EXPECT_NE(info(folder.file("AAA/Images.PDF")).find("Pages: 3"), std::string::npos);
}

}  // namespace
}  // namespace od
