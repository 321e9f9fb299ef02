/*
 * Checks the pasteboard import from the choice of a representation to the finished paste. The
 * choosing test hands over dictionaries and counts the dialog requests; the reading tests decode
 * small images built in memory or made by external tools and compare pixels or sizes. Raw pixel
 * rows and placement are tested on their own with numbers that can be worked out by hand. The last
 * test takes one picture down the whole path twice, first as a new document, then as a floating
 * selection in a second document.
 */
#include "Backend/Formats/Codec/PasteboardImport.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/PdfEngine/PdfTestFixtures.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;
using test::CodecHarness;

/// A 2 × 1 RGB PNG: red, blue.
Bytes smallPNG() {
  // Bit depth 8 and colour type 2 mean three bytes a pixel, so a row of two pixels is the 6 bytes
  // given to unfilteredRows; a different width changes both numbers.
  return test::pngFile({test::pngChunk("IHDR", test::ihdrData(2, 1, 8, 2)),
                        test::pngChunk("IDAT", test::zlibCompress(test::unfilteredRows({255, 0, 0, 0, 0, 255}, 6)))});
}

TEST(PasteboardImport, ChoosesTheRepresentation) {
  struct Case {
    const char* name;
    std::vector<int> present;
    SInt32 useDefault;  // the preference "use the default type" (asks when ambiguous)
    int dialogAnswer;   // 1 OK (the dialog stored 3 as its choice), 2 cancelled, 0 no dialog to ask
    SInt32 expected;
    bool asked;
  };
  const std::vector<Case> cases = {
      {"PNG and TIFF, preference off: the first present", {2, 3}, 0, 1, 2, false},
      {"PNG and TIFF, preference on: the dialog's choice", {2, 3}, 1, 1, 3, true},
      {"PNG and TIFF, dialog cancelled", {2, 3}, 1, 2, -1, true},
      // An interface without the dialog pastes the kind chosen last (TIFF), else the first.
      {"PNG and TIFF, no dialog: the last choice", {2, 3}, 1, 0, 3, true},
      {"PNG and PDF, no dialog: the first present", {1, 2}, 1, 0, 1, true},
      {"one representation is taken without asking", {4}, 1, 0, 4, false},
      {"nothing present, preference off", {}, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodecHarness h;
    test::AlertRecorder host;
    host.dialogAnswer = c.dialogAnswer;
    T_ParameterRec* params = h.context->paramPtr();
    setParamUseDefaultTypeForClipboard(params, c.useDefault);
    // Kind 3 is the stored last choice in every case. With {2, 3} present and no dialog it is
    // taken; with {1, 2} it is absent, so the answer falls back to 1, the first present.
    setParamClipboardTypeLastSelection(params, 3);
    PasteboardDictionary dictionary;
    // One byte is no valid image of any kind, so the expected answers hold only while choosing
    // looks at what is present and does not decode it.
    for (int i : c.present) dictionary[kPasteboardKeys[i]] = {1};
    // With nothing present the answer is 0, not -1, which is kept for a cancelled dialog; a caller
    // cannot take 0 as proof that PICT data exists.
    EXPECT_EQ(choosePasteboardImageType(h.context.get(), dictionary), c.expected);
    // A request counts even if no dialog can be shown: the ambiguous cases with answer 0 still
    // expect one.
    EXPECT_EQ(host.dialogs.size(), c.asked ? 1u : 0u);
  }
}

TEST(PasteboardImport, ReadsTIFFDataThatIsPNGAsPNG) {
  CodecHarness h;
  setParamUseDefaultTypeForClipboard(h.context->paramPtr(), 0);
  const PasteboardDictionary dictionary = {{"TIFFData", smallPNG()}};
  ASSERT_TRUE(readPasteboardDataIntoDocument(h.context.get(), h.document.get(), dictionary));
  // The key says TIFF but the bytes are PNG, so the key alone must not decide the reader. The PNG
  // has no alpha, which comes back as 255 in both pixels.
  EXPECT_EQ(h.rgba(), (Bytes{255, 0, 0, 255, 0, 0, 255, 255}));
  // Nothing that can be read: false.
  CodecHarness h2;
  EXPECT_FALSE(readPasteboardDataIntoDocument(h2.context.get(), h2.document.get(), {{"TIFFData", {1, 2, 3}}}));
}

// PDF data goes through the PDF reader from a temporary file that does not stay.
TEST(PasteboardImport, ReadsPDFDataThroughThePDFReader) {
  OD_REQUIRE_INSTALLED(test::haveTool("gs"), "ghostscript");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::makeVectorPDF(folder.file("page.pdf"), 144, 72));
  CodecHarness h;
  setParamUseDefaultTypeForClipboard(h.context->paramPtr(), 0);
  const PasteboardDictionary dictionary = {{"PDFData", test::readFileBytes(folder.file("page.pdf"))}};
  ASSERT_TRUE(readPasteboardDataIntoDocument(h.context.get(), h.document.get(), dictionary));
  // The page of 144 × 72 points is twice as wide as high. Only this ratio is checked, so the test
  // does not depend on the resolution the page is rendered at.
  EXPECT_GT(h.rec()->Breite, 0);
  EXPECT_EQ(h.rec()->Breite, 2 * h.rec()->Hoehe);
}

// The pasteboard image comes from the general pasteboard: TIFF first, then PNG.
TEST(PasteboardImport, PasteboardImageFromTheGeneralPasteboard) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  auto board = std::make_shared<ODMemoryPasteboard>();
  installGeneralPasteboard(board);
  EXPECT_EQ(copyPasteboardCGImage(), nullptr);  // nothing there
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\nImage.new('RGB', (3, 5), (9, 8, 7)).save(sys.argv[1])\n",
                              folder.file("p.tif")));
  const Bytes tiff = test::readFileBytes(folder.file("p.tif"));
  board->writeItems({{kODPasteboardTypePNG, smallPNG()}});
  CGImageRef image = copyPasteboardCGImage();
  ASSERT_NE(image, nullptr);
  // The width tells which data was decoded: 2 for the PNG, 3 for the TIFF.
  EXPECT_EQ(CGImageGetWidth(image), 2u);
  CGImageRelease(image);
  board->writeItems({{kODPasteboardTypePNG, smallPNG()}, {kODPasteboardTypeTIFF, tiff}});
  image = copyPasteboardCGImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 3u);
  EXPECT_EQ(CGImageGetHeight(image), 5u);
  CGImageRelease(image);
  // writeItems replaces what the board held: if the TIFF of the step before were still there, it
  // would be decoded and the result would not be null.
  board->writeItems({{kODPasteboardTypePNG, {1, 2, 3}}});
  EXPECT_EQ(copyPasteboardCGImage(), nullptr);
  installGeneralPasteboard(nullptr);
}

// The value is copied as it lies in memory because "RowBData" is in host order; a fixed byte order
// would fail on a host of the other one.
Bytes hostRowBytes(UInt32 v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

TEST(PasteboardImport, RawPixelsAreUnpremultipliedAndBounded) {
  // A = 128, red 64 gives 127; green 200 over alpha 100 would pass 255 and is clamped.
  const Bytes pixels = {128, 64, 0, 128, 100, 0, 200, 50, 0xEE, 0xEE};
  // Two pixels need 8 bytes; the two 0xEE bytes behind them must not reach the image. Alpha moves
  // from first to last, and quotients are cut, not rounded: 50 × 255 / 100 = 127.5 gives 127.
  const CGRect rect = CGRectMake(0, 0, 2, 1);
  {
    CodecHarness h;
    ASSERT_TRUE(readPixelBufferData(h.context.get(), h.document.get(), pixels, hostRowBytes(8), false, rect));
    EXPECT_EQ(h.rgba(), (Bytes{127, 0, 255, 128, 0, 255, 127, 100}));
  }
  // Each case breaks one bound. Row bytes of 7 are below 4 × 2; two rows of 8 need 16 bytes where
  // 10 exist; without row bytes 10 / 1 = 10 is below 4 × 3 = 12.
  struct Case {
    const char* name;
    Bytes rowBytes;
    CGRect rect;
  };
  for (const Case& c : {Case{"row bytes below 4 × width", hostRowBytes(7), rect},
                        Case{"rows reaching past the data", hostRowBytes(8), CGRectMake(0, 0, 2, 2)},
                        Case{"row bytes without their own data", {}, CGRectMake(0, 0, 3, 1)},
                        Case{"an empty rectangle", hostRowBytes(8), CGRectMake(0, 0, 0, 1)}}) {
    CodecHarness h;
    EXPECT_FALSE(readPixelBufferData(h.context.get(), h.document.get(), pixels, c.rowBytes, false, c.rect)) << c.name;
  }
}

// Centring gives (100 - 30) / 2 = 35 and (80 - 20) / 2 = 30; right and top give 70 and 60, which
// are also the limits a drop point is held to. A given rectangle makes the drop point win over the
// kinds, and the top-left flag wins over both. In the fourth case vertical kind 2 alone would give
// 30: a horizontal kind of 0 leaves both axes to the drop point.
TEST(PasteboardImport, PlacesThePastedImage) {
  struct Case {
    const char* name;
    SInt32 dropX, dropY;
    bool topLeft, rectGiven;
    SInt32 horizontal, vertical;
    CGPoint expected;
  };
  // A 30 × 20 image into a 100 × 80 target.
  for (const Case& c : {Case{"centred by the placement kinds", 5, 5, false, false, 2, 2, {35, 30}},
                        Case{"right and top", 5, 5, false, false, 3, 1, {70, 60}},
                        Case{"drop point past the right edge", 95, 10, false, true, 2, 2, {70, 10}},
                        Case{"drop point below the origin", -4, -9, false, false, 0, 2, {0, 0}},
                        Case{"into the top-left corner", 50, 50, true, true, 0, 0, {0, 60}}}) {
    const CGPoint at = pastePlacement(100, 80, 30, 20, c.dropX, c.dropY, c.topLeft, c.rectGiven, c.horizontal,
                                      c.vertical);
    EXPECT_EQ(at.x, c.expected.x) << c.name;
    EXPECT_EQ(at.y, c.expected.y) << c.name;
  }
}

TEST(PasteboardImport, NewDocumentsAndPastes) {
  // A PICT pasted as a new document is named "PICT".
  // A version-1 picture of 2 × 2 pixels: one BitsRect, the left column black.
  Bytes pict = {0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0x11, 0x01, 0x90, 0, 1, 0, 0, 0, 0, 0, 2, 0, 2,
                0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0x80, 0x80, 0xFF};
  CodecHarness h;
  setParamUseDefaultTypeForClipboard(h.context->paramPtr(), 0);
  ASSERT_TRUE(readPasteboardImageData(h.context.get(), h.document.get(), {{"PICTData", pict}}, nullptr, 0, 0,
                                      CGRectZero, true, nullptr, 0, 0));
  EXPECT_EQ(h.verfahren(), "PICT");
  EXPECT_EQ(h.document->fileURL(), "PICT");

  // The same pasteboard pasted into a 10 × 10 document at the centre becomes its
  // floating selection over the placed rectangle.
  CodecHarness target;
  CGContextRef canvas = ODQCreateXRGBBitmapContext(10, 10);
  setCurrentImageContext(target.document.get(), canvas);
  CGContextRelease(canvas);
  setImageDimensions(target.document.get(), 10, 10);
  target.rec()->BitsProPixel = 32;
  // The picture is decoded into a document of its own; the target is touched only by the placing
  // step.
  auto pasted = ODDocumentData::create(h.context.get());
  ASSERT_TRUE(readPasteboardImageData(h.context.get(), pasted.get(), {{"PICTData", pict}}, nullptr, 0, 0, CGRectZero,
                                      false, target.document.get(), 2, 2));
  ASSERT_NE(getSelectionContext(target.document.get()), nullptr);
  EXPECT_EQ(CGBitmapContextGetWidth(getSelectionContext(target.document.get())), 2u);
  const CGRect selected = getSelectionBounds(target.document.get());
  // Kinds 2 and 2 centre the picture: (10 - 2) / 2 = 4 on both axes.
  EXPECT_EQ(selected.origin.x, 4);
  EXPECT_EQ(selected.origin.y, 4);
  EXPECT_EQ(selected.size.width, 2);
}

}  // namespace
}  // namespace od
