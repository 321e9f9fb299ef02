/*
 * Drives the PDF reader on real files: each fixture test builds a PDF with command-line tools,
 * sets options in the defaults, reads it, and compares the record, alerts and dialogs with
 * expected values. The fixture's read() starts a fresh document and clears the cancelled flag on
 * every call, so a record field of 0 means that this read filled nothing. Alerts and dialogs pile
 * up over the reads of one test, which is why some checks compare totals. The page choice alone is
 * tested without a file.
 */
#include "Backend/Formats/PDF/PDFReader.h"

#include <gtest/gtest.h>

#include "Backend/Formats/PDF/PDFTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"

namespace od {
namespace {

using pdftest::PDFFixture;
using test::ScratchFolder;

// Also pins the less obvious rows: the middle of five pages is index 1, page 9 of 3 falls back to
// index 2, and the unknown choice 9 gives index 0 but leaves the count at 5, unlike choices 1 to
// 4.
TEST(PDFPageChoice, FollowsTheChoiceTable) {
  struct Case {
    SInt64 choice;
    SInt32 count;
    SInt64 number;
    SInt32 index;
    SInt32 countAfter;
  };
  const Case cases[] = {
      {1, 5, 0, 0, 1},  {2, 5, 0, 1, 1},  {2, 1, 0, 0, 1}, {3, 5, 0, 4, 1}, {4, 5, 2, 1, 1},
      {4, 1, 1, 0, 1},  {4, 3, 9, 2, 1},  {9, 5, 0, 0, 5},
      // Page number 0 (never set) opens the first page rather than page index -1.
      {4, 3, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SInt32 count = c.count;
    EXPECT_EQ(choosePDFPage(c.choice, &count, c.number, 0, nullptr), c.index) << c.choice << "/" << c.number;
    EXPECT_EQ(count, c.countAfter) << c.choice;
  }
  // Choice 0 takes the index from the page state, here 2, and keeps the count of 4 because all
  // pages stay on offer.
  SubImageState state{0, 2, 0};
  SInt32 count = 4;
  EXPECT_EQ(choosePDFPage(0, &count, 0, 0, &state), 2);
  EXPECT_EQ(count, 4);
}

class PDFReaderTest : public PDFFixture {};

TEST_F(PDFReaderTest, RefusesOtherBytesAndRendersAtTheResolution) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "ps2pdf, qpdf and poppler-utils");
  ScratchFolder folder;
  const std::string pdf = folder.file("page.pdf");
  ASSERT_TRUE(test::makeVectorPDF(pdf, 288, 144));
  doc = newDocument({});
  // The reference names a valid PDF while the bytes are a GIF header, so the refusal must come
  // from the bytes handed over. Mode 0 with dialogs allowed would normally ask; the empty dialog
  // list shows that the signature is checked first.
  const std::string gif = "GIF89a";
  FSRef ref;
  ASSERT_EQ(FSRefFromPOSIXPath(pdf, &ref), noErr);
  EXPECT_FALSE(readPDFImage(context, doc.get(), reinterpret_cast<const UInt8*>(gif.data()), 6, 0, nullptr, 0, ref,
                            nullptr, &cancelled, 1));
  EXPECT_TRUE(dialogs.empty());

  // Null bytes: the file is read through its reference.
  EXPECT_TRUE(readPDFImage(context, doc.get(), nullptr, 0, 1, nullptr, 0, ref, nullptr, &cancelled, 0));
  // A page of 288 x 144 points at 150 ppi: 288 * 150 / 72 = 600 and 144 * 150 / 72 = 300.
  EXPECT_EQ(doc.rec()->Breite, 600);  // the registered 150 ppi
  EXPECT_EQ(doc.rec()->Hoehe, 300);

  struct Case {
    SInt16 mode;
    double override;
    SInt64 width;
  };
  defaults->setDouble(100, "ODPDFImportResolution");
  // The page is 288 points wide: the option's 100 ppi gives 400 pixels, an override of 36 beats
  // the option and gives 144, and mode 3 ignores even an override of 300 and stays at 72 ppi, so
  // 288.
  for (const Case& c : {Case{1, 0, 400}, Case{1, 36, 144}, Case{3, 300, 288}}) {
    ASSERT_TRUE(read(pdf, c.mode, nullptr, 1, c.override));
    EXPECT_EQ(doc.rec()->Breite, c.width) << c.mode << " " << c.override;
    EXPECT_DOUBLE_EQ(doc.rec()->Xdpi, c.width * 72.0 / 288);
    EXPECT_EQ(doc.rec()->Format, FOUR_CHAR_CODE("PDF "));
  }
  EXPECT_TRUE(dialogs.empty());  // quiet modes never ask
  EXPECT_TRUE(alerts.empty());
}

TEST_F(PDFReaderTest, DialogDecidesAndItsCancelLeavesTheRecord) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "ps2pdf, qpdf and poppler-utils");
  ScratchFolder folder;
  const std::string pdf = folder.file("page.pdf");
  ASSERT_TRUE(test::makeVectorPDF(pdf, 144, 144));
  // Answer 0 stands for Cancel. The flag is set and the record keeps its width of 0, while the
  // later answer 1 goes on to 144 points * 144 / 72 = 288 pixels.
  dialogAnswer = 0;
  EXPECT_FALSE(read(pdf, 0, nullptr, 1));
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(doc.rec()->Breite, 0);
  EXPECT_EQ(dialogs.size(), 1u);
  dialogAnswer = 1;
  defaults->setDouble(144, "ODPDFImportResolution");
  EXPECT_TRUE(read(pdf, 0, nullptr, 1));
  EXPECT_EQ(doc.rec()->Breite, 288);
}

TEST_F(PDFReaderTest, PagesRotationAndOrientation) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "ps2pdf, qpdf and poppler-utils");
  ScratchFolder folder;
  const std::string pdf = folder.file("pages.pdf");
  ASSERT_TRUE(test::makeVectorPDF(pdf, 144, 72, 5));
  defaults->setDouble(72, "ODPDFImportResolution");
  struct Case {
    const char* rotate;
    SInt64 orientation;
  };
  // The renderer's road leaves the pixels unturned and records the turn as an orientation value,
  // so the width stays 144 for every angle. A turn of -90 is the same as +270, hence 8 for both.
  for (const Case& c : {Case{"", 1}, Case{"--rotate=+90", 6}, Case{"--rotate=+180", 3}, Case{"--rotate=+270", 8},
                        Case{"--rotate=-90", 8}}) {
    const std::string file = folder.file("turned.pdf");
    ASSERT_TRUE(test::runCommand(std::string("qpdf ") + c.rotate + " " + pdf + " " + file));
    ASSERT_TRUE(read(file));
    EXPECT_EQ(doc.rec()->Orientierung, c.orientation) << c.rotate;
    EXPECT_EQ(doc.rec()->Breite, 144) << "the page as stored";
  }
  // The library road draws the page as shown: the turn is in the pixels.
  defaults->setInteger(1, "ODPDFImportLibrary");
  ASSERT_TRUE(test::runCommand("qpdf --rotate=+90 " + pdf + " " + folder.file("turned.pdf")));
  ASSERT_TRUE(read(folder.file("turned.pdf")));
  EXPECT_EQ(doc.rec()->Orientierung, 1);
  EXPECT_EQ(doc.rec()->Breite, 72);
  EXPECT_EQ(doc.rec()->Hoehe, 144);
  // The remaining reads go back to the renderer's road.
  defaults->setInteger(0, "ODPDFImportLibrary");
  // Page by page: the count and the chosen index go into the record.
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(0)), "multipageOpenKindTIFF");
  // The second value is the chosen page index, counted from 0; it must come back as AktSeite
  // beside the full count of 5.
  SubImageState state{0, 3, 0};
  ASSERT_TRUE(read(pdf, 0, &state));
  EXPECT_EQ(doc.rec()->Seiten, 5);
  EXPECT_EQ(doc.rec()->AktSeite, 3);
  // A fixed choice presents no pages.
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(3)), "multipageOpenKindTIFF");
  ASSERT_TRUE(read(pdf));
  EXPECT_EQ(doc.rec()->Seiten, 0);
}

TEST_F(PDFReaderTest, ProtectedFileSetsTheCancelledFlag) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "ps2pdf, qpdf and poppler-utils");
  ScratchFolder folder;
  const std::string pdf = folder.file("page.pdf");
  const std::string locked = folder.file("locked.pdf");
  ASSERT_TRUE(test::makeVectorPDF(pdf, 100, 100));
  // qpdf takes the user password, the owner password and the key length in this order, so the file
  // can't be opened without a password.
  ASSERT_TRUE(test::runCommand("qpdf --encrypt secret secret 256 -- " + pdf + " " + locked));
  EXPECT_FALSE(read(locked, 1));
  EXPECT_EQ(cancelled, 1);
  EXPECT_TRUE(alerts.empty());
  // Mode 0 may show the alert that mode 1 held back; the cancelled flag is set in both.
  EXPECT_FALSE(read(locked, 0));
  EXPECT_EQ(cancelled, 1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "The pdf file locked.pdf is protected and can't be opened");
  // A script's open records it for its answer instead, also outside the quiet modes.
  context->scriptActive = true;
  EXPECT_FALSE(read(locked, 0));
  // Still the one alert from the read before: the script's answer replaces the alert and doesn't
  // add to it.
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_EQ(context->scriptFehler, -1);
  EXPECT_EQ(context->scriptResultStr, "The pdf file locked.pdf is protected and can't be opened");
  context->scriptActive = false;
}

TEST_F(PDFReaderTest, MemoryGuardLowersTheResolutionAndHugePagesFailCleanly) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "ps2pdf, qpdf and poppler-utils");
  ScratchFolder folder;
  const std::string pdf = folder.file("page.pdf");
  ASSERT_TRUE(test::makeVectorPDF(pdf, 720, 720));
  defaults->setDouble(100, "ODPDFImportResolution");
  // 1000 x 1000 pixels need 12 MB on the renderer's road: 6 MB allows 70.7 x 70.7 %.
  setPDFImportInstalledMemory(6'000'000);
  ASSERT_TRUE(read(pdf, 0));
  // The result must lie below 70.8 ppi and above 100 * 0.9^5, about 59 ppi, so the guard may go
  // somewhat lower than needed but not far.
  EXPECT_LT(doc.rec()->Xdpi, 100 * 0.708);
  EXPECT_GT(doc.rec()->Xdpi, 100 * 0.9 * 0.9 * 0.9 * 0.9 * 0.9);
  EXPECT_DOUBLE_EQ(doc.rec()->Xdpi, doc.rec()->Ydpi);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("The import of the file page.pdf at 100.0 ppi would require to much memory"),
            std::string::npos);
  // The library road guards three times the bitmap and says how much it would take.
  alerts.clear();
  defaults->setInteger(1, "ODPDFImportLibrary");
  ASSERT_TRUE(read(pdf, 5));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("at 100.0 ppi would require "), std::string::npos) << alerts[0];
  // Past the renderer's sides after the guard: refused, nothing allocated for it.
  setPDFImportInstalledMemory(std::uint64_t(1) << 62);
  defaults->setDouble(14400, "ODPDFImportResolution");
  EXPECT_FALSE(read(pdf, 1));
  EXPECT_EQ(doc.rec()->Breite, 0);
}

TEST_F(PDFReaderTest, ImageDataOnlyOpensTheScannedJPEG) {
  OD_REQUIRE_INSTALLED(pdftest::havePdfTools(), "ps2pdf, qpdf and poppler-utils, img2pdf");
  ScratchFolder folder;
  ASSERT_TRUE(test::runCommand("convert -size 64x48 gradient:red-blue " + folder.file("scan.jpg")));
  ASSERT_TRUE(test::runCommand("img2pdf -o " + folder.file("scan.pdf") + " " + folder.file("scan.jpg")));
  defaults->setBool(true, "ODPDFImportImageDataOnly");
  ASSERT_TRUE(read(folder.file("scan.pdf")));
  // The size is that of the embedded JPEG, 64 x 48, not of the page rendered at some resolution;
  // the format recorded is still that of the PDF.
  EXPECT_EQ(doc.rec()->Breite, 64);
  EXPECT_EQ(doc.rec()->Hoehe, 48);
  EXPECT_EQ(doc.rec()->Format, FOUR_CHAR_CODE("PDF "));
}

}  // namespace
}  // namespace od
