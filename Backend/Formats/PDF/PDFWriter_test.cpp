/*
 * Checks the PDF writers end to end: bitmaps with known pixels, or small generated PDFs, go
 * through the writers into a scratch folder, and command line tools such as pdfimages, pdftotext
 * and qpdf read the resulting files back. The bitmap tests get their pixels from one helper whose
 * kinds each aim at a different choice of page image format. Save options travel through the
 * fixture's defaults, so a test sets them before the call that reads them. Files that must stay
 * untouched are compared by their bytes.
 */
#include "Backend/Formats/PDF/PDFWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Backend/Formats/PDF/PDFTestSupport.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using pdftest::PDFFixture;
using test::ScratchFolder;

class PDFWriterTest : public PDFFixture {
 protected:
  // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  FSRef folderRef(const ScratchFolder& folder) {
    FSRef ref;
    EXPECT_EQ(FSRefFromPOSIXPath(folder.path(), &ref), noErr);
    return ref;
  }
  // The rows of pdfimages -list as "type color bpc enc" words.
  static std::vector<std::string> pictureKinds(const std::string& pdf) {
    // The tail skips the two heading lines of the listing, so a PDF without pictures gives no
    // rows.
    const std::string out = test::captureCommand("pdfimages -list " + pdf + " | tail -n +3 | awk '{print $3, $6, $8, $9}'");
    std::vector<std::string> rows;
    std::size_t start = 0;
    // Each row ends at its line break; text behind the last break would be dropped, and the tools
    // end their last line with one.
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
      rows.push_back(out.substr(start, end - start));
    return rows;
  }
};

// The caller owns the returned context; the tests hand it to a CGPtr, which releases it.
CGContextRef filled(int kind, int w, int h) {
  // 0: grey 8 black and white; 1: grey 8 with mid tones; 2: xRGB grey; 3: xRGB colour;
  // 4: ARGB with alpha; 5: grey 8 near black and near white.
  if (kind == 5) {
    CGContextRef c = ODQCreateGrayBitmapContext(w, h, 8);
    // A checkerboard of 5 and 250, so that no pixel is exactly 0 or 255.
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p[y * CGBitmapContextGetBytesPerRow(c) + x] = (x + y) % 2 ? 250 : 5;
    return c;
  }
  CGContextRef c = kind <= 1 ? ODQCreateGrayBitmapContext(w, h, 8)
                   : kind == 4 ? ODQCreateRGBBitmapContext(w, h, 8, kCGImageAlphaPremultipliedFirst)
                               : ODQCreateXRGBBitmapContext(w, h);
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t row = CGBitmapContextGetBytesPerRow(c);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are stepped by the context's own row length, which may be longer than the pixels
      // need; a grey pixel takes one byte and the others take four.
      std::uint8_t* px = p + y * row + (kind <= 1 ? x : 4 * x);
      const std::uint8_t v = std::uint8_t((x + y) % 2 ? 255 : (kind == 0 ? 0 : 100));
      if (kind <= 1) {
        *px = v;
      } else {
        px[0] = kind == 4 ? std::uint8_t(x % 256) : 255;
        // Kind 3 gives the three colours different values (200, 255 or 100, 10), so it cannot pass
        // for grey; kind 2 gives them the same value, so it can be stored as grey.
        px[1] = kind == 3 ? 200 : v;
        px[2] = v;
        px[3] = kind == 3 ? 10 : v;
        // Premultiplied colours must not exceed their alpha: at x = 30 the alpha is 30, and a
        // value of 255 is cut to 30.
        if (kind == 4) px[1] = px[2] = px[3] = std::min(px[0], v);
      }
    }
  return c;
}

TEST_F(PDFWriterTest, PageImagesTakeTheSmallestKindAndTheSizeInPoints) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "poppler-utils and qpdf");
  ScratchFolder folder;
  const FSRef target = folderRef(folder);
  struct Case {
    int kind;
    int filter;
    const char* expected;
  };
  const Case cases[] = {
      {0, 1, "image gray 1 image"}, {0, 2, "image gray 1 image"},  // never JPEG for one bit
      {1, 1, "image gray 8 image"}, {2, 1, "image gray 8 image"}, {3, 1, "image rgb 8 image"},
      {5, 1, "image gray 8 image"},  // near black and white keep their values: not one bit
      {3, 2, "image rgb 8 jpeg"},   {2, 2, "image gray 8 jpeg"},
  };
  for (const auto& c : cases) {
    // The filter is set before the page is made, because the page writer is what reads it; one
    // document is built for each case.
    defaults->setInteger(c.filter, "ODSavePDFCompressionFilter");
    PdfPageDocument pdf;
    CGPtr<CGContext> bitmap(filled(c.kind, 600, 300));
    ASSERT_TRUE(writePDFImagePage(pdf, bitmap.get(), defaults.get(), 150, 150));
    ASSERT_TRUE(writePDFDocumentFile(context, pdf, "page.pdf", &target, 1, nullptr, nullptr));
    const std::string path = folder.file("page.pdf");
    EXPECT_TRUE(test::runCommand("qpdf --check " + path));
    const auto kinds = pictureKinds(path);
    // An opaque bitmap must give exactly one picture: a second row would mean that a soft mask was
    // written for it.
    ASSERT_EQ(kinds.size(), 1u) << c.kind;
    EXPECT_EQ(kinds[0], c.expected)
        << c.kind << "/" << c.filter;
    // 600 x 300 pixels at 150 dpi: 600 * 72 / 150 = 288 and 300 * 72 / 150 = 144 points.
    EXPECT_NE(pdftest::pdfInfo(path).find("Page 1 size: 288 x 144 pts"), std::string::npos);
  }
  // Alpha goes to a soft mask.
  PdfPageDocument pdf;
  // The filter still holds 2 from the last case, so the alpha page is written with the JPEG choice
  // in force.
  CGPtr<CGContext> bitmap(filled(4, 40, 20));
  ASSERT_TRUE(writePDFImagePage(pdf, bitmap.get(), defaults.get(), 72, 72));
  ASSERT_TRUE(writePDFDocumentFile(context, pdf, "alpha.pdf", &target, 1, nullptr, nullptr));
  const auto kinds = pictureKinds(folder.file("alpha.pdf"));
  // The colour picture and its mask are listed as two rows, the mask second.
  ASSERT_EQ(kinds.size(), 2u);
  EXPECT_EQ(kinds[1].substr(0, 5), "smask");
}

TEST_F(PDFWriterTest, EncryptionCarriesThePermissionsAndNoPasswordIsKeptInOptions) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "poppler-utils and qpdf");
  ScratchFolder folder;
  const FSRef target = folderRef(folder);
  // Printing and copying are refused while editing is left unset; the checks below expect an unset
  // permission to count as allowed.
  defaults->setBool(false, "ODSavePDFAllowPrinting");
  defaults->setBool(false, "ODSavePDFAllowCopying");
  defaults->setBool(true, "ODSavePDFRequireOpenPassword");
  // Puts the password where an older preference file would hold it, so the next call has to move
  // it out.
  defaults->setObject(PropertyValue(std::string("opensesame")), "ODSavePDFOpenPassword");
  const PdfEncryption encryption = pdfEncryptionFromOptions(defaults.get());
  EXPECT_TRUE(defaults->objectForKey("ODSavePDFOpenPassword").isNull());
  EXPECT_EQ(encryption.openPassword, "opensesame");
  EXPECT_EQ(pdfSavePassword("ODSavePDFOpenPassword"), "opensesame");
  PdfPageDocument pdf;
  CGPtr<CGContext> bitmap(filled(3, 30, 30));
  ASSERT_TRUE(writePDFImagePage(pdf, bitmap.get(), defaults.get(), 72, 72));
  ASSERT_TRUE(writePDFDocumentFile(context, pdf, "locked.pdf", &target, 1, &encryption, nullptr));
  const std::string shown =
      test::captureCommand("qpdf --password=opensesame --show-encryption " + folder.file("locked.pdf"));
  EXPECT_NE(shown.find("print low resolution: not allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("extract for any purpose: not allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("modify other: allowed"), std::string::npos) << shown;
  EXPECT_FALSE(test::runCommand("qpdf --check " + folder.file("locked.pdf")));  // needs the password
  // The password store is not part of the scratch folder, so the entry is removed by hand;
  // otherwise it could still be there for later tests.
  setPDFSavePassword("ODSavePDFOpenPassword", "");
}

TEST_F(PDFWriterTest, PageOperations) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "poppler-utils, qpdf and ghostscript");
  ScratchFolder folder;
  ASSERT_TRUE(test::makeVectorPDF(folder.file("six.pdf"), 100, 100, 6));
  // The folders are made before their references, since an FSRef stands for an existing item.
  std::filesystem::create_directory(folder.file("odd"));
  std::filesystem::create_directory(folder.file("even"));
  FSRef six, odd, even;
  FSRefFromPOSIXPath(folder.file("six.pdf"), &six);
  FSRefFromPOSIXPath(folder.file("odd"), &odd);
  FSRefFromPOSIXPath(folder.file("even"), &even);
  // The page's text names its number: pdftotext shows which pages stayed.
  auto pagesOf = [](const std::string& pdf) {
    // Each match is cut to its number and line breaks become blanks, which is why the expected
    // strings end in a blank.
    std::string words = test::captureCommand("pdftotext " + pdf + " - | grep -o 'Page [0-9]*' | cut -c6- | tr '\\n' ' '");
    return words;
  };
  removeOddOrEvenPDFPages(true, &six, &odd);
  removeOddOrEvenPDFPages(false, &six, &even);
  EXPECT_EQ(pagesOf(folder.file("odd/six.pdf")), "1 3 5 ");
  EXPECT_EQ(pagesOf(folder.file("even/six.pdf")), "2 4 6 ");

  // Read as pairs: 2-1 runs backwards and is skipped, 0-0 gives page 1, 4-9 stops at the sixth
  // page and gives 5 and 6, and -3-1 starts at the first page and gives 1 and 2. The count passed
  // is 8 entries, not 4 pairs.
  const std::int64_t pairs[] = {2, 1, 0, 0, 4, 9, -3, 1};
  exportPDFPageRanges(folder.file("six.pdf"), folder.file("ranges.pdf"), pairs, 8);
  EXPECT_EQ(pagesOf(folder.file("ranges.pdf")), "1 5 6 1 2 ");

  // This replaces odd/six.pdf from the step above, so it has to come after that file's pages were
  // checked.
  scalePDFPages(50, &six, &odd);
  EXPECT_NE(pdftest::pdfInfo(folder.file("odd/six.pdf")).find("Page 1 size: 50 x 50 pts"),
            std::string::npos);

  ASSERT_TRUE(test::makeVectorPDF(folder.file("one.pdf"), 100, 100, 1));
  // With a single page there is nothing to remove, and the file must stay the same byte for byte,
  // not merely keep its page count.
  const auto before = test::readFileBytes(folder.file("one.pdf"));
  removeLastPDFPage(folder.file("one.pdf"));
  EXPECT_EQ(test::readFileBytes(folder.file("one.pdf")), before);
  appendEmptyPDFPage(folder.file("one.pdf"));
  EXPECT_NE(pdftest::pdfInfo(folder.file("one.pdf")).find("Pages: 2"), std::string::npos);
  removeLastPDFPage(folder.file("one.pdf"));
  EXPECT_NE(pdftest::pdfInfo(folder.file("one.pdf")).find("Pages: 1"), std::string::npos);
  // A damaged file is left as it was.
  test::writeFileBytes(folder.file("bad.pdf"), {'%', 'P', 'D', 'F', '-', '1'});
  appendEmptyPDFPage(folder.file("bad.pdf"));
  EXPECT_EQ(test::readFileBytes(folder.file("bad.pdf")).size(), 6u);
}

TEST_F(PDFWriterTest, DrawingContextPagesAndCreators) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "poppler-utils and qpdf");
  ScratchFolder folder;
  const FSRef target = folderRef(folder);
  CGPtr<CGContext> a(filled(3, 200, 100)), b(filled(1, 50, 50));
  const CGContextRef bitmaps[] = {a.get(), b.get()};
  // Each axis has its own resolution: 200 pixels at 144 dpi and 100 pixels at 72 dpi both come to
  // 100 points.
  const double xres[] = {144, 72}, yres[] = {72, 72};
  // The second round writes over the file of the first, so the page sizes below are read from the
  // one made with choice 3.
  for (SInt32 creatorChoice : {0, 3}) {
    ASSERT_EQ(writeBitmapsAsPDFFile(xres, yres, bitmaps, 2, &target, "drawn.pdf", creatorChoice), noErr);
    FSRef file;
    FSRefFromPOSIXPath(folder.file("drawn.pdf"), &file);
    FSCatalogInfo info{};
    ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(info.finderInfo.fileCreator, creatorChoice == 3 ? FOUR_CHAR_CODE("????") : FOUR_CHAR_CODE("ZODI"));
  }
  const std::string info = pdftest::pdfInfo(folder.file("drawn.pdf"));
  EXPECT_NE(info.find("Page 1 size: 100 x 100 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page 2 size: 50 x 50 pts"), std::string::npos) << info;
  // An unfinished context never replaces the file of its name.
  test::writeFileBytes(folder.file("keep.pdf"), {'k'});
  ODPDFContext* pdf = nullptr;
  ASSERT_EQ(createPDFContextForFile(&target, "keep.pdf", &pdf), noErr);
  // Finishing without a page must answer false and still leave the one byte already stored under
  // that name.
  EXPECT_FALSE(finishPDFContext(&pdf));  // no page drawn
  EXPECT_EQ(test::readFileBytes(folder.file("keep.pdf")), std::vector<std::uint8_t>{'k'});
}

}  // namespace
}  // namespace od
