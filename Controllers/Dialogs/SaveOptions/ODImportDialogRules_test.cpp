/*
 * Checks the import dialogs' rules against fixed results, without opening a window. Rules with
 * many cases run over a table of local Case structs, and several loops print the inputs so that a
 * failing row can be found. The tests share no state, so each can run alone. Rectangles and points
 * are compared with ==, without tolerance, so a new case needs results that come out as exact
 * doubles.
 */
#include "Controllers/Dialogs/SaveOptions/ODImportDialogRules.h"

#include <gtest/gtest.h>

#include <cmath>

#include <numeric>

#include "Controllers/Dialogs/SaveOptions/ODJPEGPreviewGeometry.h"

namespace od {
namespace {

TEST(ImportDialogRules, WaveletMemoryEstimateAndText) {
  struct Case {
    std::int64_t width, height;
    int level;
    bool grey;
    std::int64_t mb;
    const char* text;
  };
  // The first row traced: 40000 / 16 = 2500 and 30000 / 16 = 1875, their product 4687500 / 1024 =
  // 4577 MB, and 4577 / 1024 = 4 GB. At level 1 the block is 32 and 30000 / 32 drops its half to
  // 937, so 1250 × 937 / 1024 = 1143. Dividing only after the product would give 1144, so the
  // order of the divisions matters.
  for (const Case& c : {
           Case{40000, 30000, 0, false, 4577, "4 GB"},
           Case{40000, 30000, 1, false, 1143, "1 GB"},
           Case{40000, 30000, 2, false, 285, "285 MB"},
           Case{40000, 30000, 0, true, 1144, "1 GB"},
           // Narrower than one block of 16 × 2^d: nothing.
           Case{15, 30000, 0, false, 0, "0 MB"},
           Case{63, 30000, 2, false, 0, "0 MB"},
           // A hostile header of 10^6 × 10^6 pixels is a number, not an overflow.
           Case{1000000, 1000000, 0, false, 3814697, "3725 GB"},
       }) {
    const std::int64_t mb = waveletImportMemoryMB(0, c.width, 0, c.height, c.level, c.grey);
    EXPECT_EQ(mb, c.mb) << c.width << " x " << c.height << " level " << c.level;
    EXPECT_EQ(waveletMemoryText(mb), c.text);
  }
  EXPECT_EQ(waveletImportMemoryMB(500, 100, 0, 30000, 0, false), 0) << "an inverted area counts as empty";
}

TEST(ImportDialogRules, WaveletAreaFieldsRefuseAnEmptyArea) {
  const ODWaveletAreaRanges r = waveletAreaRanges(100, 900, 50, 700, 1000, 800);
  // Each limit hangs on the opposite edge: left stops at 900 − 1 and right starts at 100 + 1, so
  // at least one column remains. The extra parentheses are needed because the macro would
  // otherwise split its arguments at the comma inside the braces.
  EXPECT_EQ(r.left, (ODIntegerRange{0, 899}));
  EXPECT_EQ(r.right, (ODIntegerRange{101, 1000}));
  EXPECT_EQ(r.top, (ODIntegerRange{0, 699}));
  EXPECT_EQ(r.bottom, (ODIntegerRange{51, 800}));
  EXPECT_FALSE(r.left.admits(900)) << "a left equal to the right is refused";
  EXPECT_FALSE(r.bottom.admits(50));
}

TEST(ImportDialogRules, CropPreviewMapsBetweenViewAndImage) {
  // A 400 × 300 view showing a 200 × 100 preview of a 4000 × 2000 image.
  const CGRect view = cropPreviewImageViewRect(CGRectMake(0, 0, 400, 300), 200, 100);
  // The preview's ratio of 2 fills the width of 400 and takes 200 of the 300 in height, which
  // leaves 50 below and above. The 100 × 300 preview fills the height instead and leaves 150 at
  // each side.
  EXPECT_EQ(view, CGRectMake(0, 50, 400, 200));
  EXPECT_EQ(cropPreviewImageViewRect(CGRectMake(0, 0, 400, 300), 100, 300), CGRectMake(150, 0, 100, 300));
  EXPECT_EQ(cropPreviewImageViewRect(CGRectMake(0, 0, 400, 300), 0, 0), CGRectMake(0, 0, 400, 300));
  const CGSize image{4000, 2000};
  // The top-left quarter of the image is the upper-left quarter of the drawn rectangle.
  const CGRect visible = cropPreviewVisibleCropRect(view, image, CGRectMake(0, 0, 2000, 1000));
  // With y growing upwards the image's top row lies at 50 + 200 = 250. One view point is 10 image
  // pixels, so the crop's 1000 rows take 100 points and its lower edge is at 250 − 100 = 150.
  EXPECT_EQ(visible, CGRectMake(0, 150, 200, 100));
  EXPECT_EQ(cropPreviewImagePointFromViewPoint(view, image, {200, 150}), (CGPoint{2000, 1000}));
  // Halves round away from zero: 0.05 points are half a pixel here.
  EXPECT_EQ(cropPreviewImagePointFromViewPoint(view, image, {0.05, 250}), (CGPoint{1, 0}));
}

TEST(ImportDialogRules, CropPreviewPressChoosesTheDrag) {
  // Spans x 100 … 300 and y 100 … 200, so its top-left corner, the anchor of a move, is (100,
  // 200).
  const CGRect r = CGRectMake(100, 100, 200, 100);  // view coordinates, y up
  struct Case {
    CGPoint press;
    int mode;
    CGPoint anchor;
  };
  // The left and bottom edges count as part of the rectangle and the right edge does not. A change
  // of the containment test from half-open to closed would turn the second row into a drag.
  for (const Case& c : {
           Case{{50, 150}, 0, {0, 0}},      // outside
           Case{{300, 150}, 0, {0, 0}},     // the right edge is outside
           Case{{105, 105}, 2, {300, 200}},  // left bottom: the top-right corner
           Case{{105, 195}, 2, {300, 100}},  // left top
           Case{{295, 195}, 2, {100, 100}},  // right top
           Case{{295, 105}, 2, {100, 200}},  // right bottom
           Case{{200, 150}, 1, {100, 200}},  // middle: a move from the top-left
           Case{{100, 150}, 2, {100, 150}},  // on the left edge: a new rectangle
           Case{{200, 100}, 2, {200, 100}},  // on the bottom edge
       }) {
    const ODCropPress p = cropPreviewPress(r, c.press);
    EXPECT_EQ(p.mode, c.mode) << c.press.x << "," << c.press.y;
    // Without a drag the anchor has no meaning, so it is not compared.
    if (c.mode) {
      EXPECT_EQ(p.anchor, c.anchor) << c.press.x << "," << c.press.y;
    }
  }
}

TEST(ImportDialogRules, CropPreviewDragsStayInsideAndKeepTheProportion) {
  const CGSize image{1000, 800};
  // Drawn right to left and upwards, past the image's corner: held at 0, normalised.
  const CGRect drawn = cropPreviewResizeRect({600, 500}, {-50, -20}, {0, 0}, image);
  // Normalising first leaves open whether the drag itself returns negative sizes. The next line
  // checks the normalising alone.
  EXPECT_EQ(cropPreviewNormalised(drawn), CGRectMake(0, 0, 600, 500));
  EXPECT_EQ(cropPreviewNormalised(CGRectMake(600, 500, -600, -500)), CGRectMake(0, 0, 600, 500));
  // 3:2 while the drag is tall gives 2:3; the edge at the anchor stays.
  EXPECT_EQ(cropPreviewResizeRect({100, 100}, {200, 400}, {3, 2}, image), CGRectMake(100, 100, 100, 150));
  // The anchor is now the lower right corner. The drag is 100 wide, so the height becomes 100 × 3
  // / 2 = 150, and since the bottom edge stays at 400, y is 400 − 150 = 250.
  EXPECT_EQ(cropPreviewResizeRect({200, 400}, {100, 100}, {3, 2}, image), CGRectMake(100, 250, 100, 150));
  // 3:2 while the drag is wide stays 3:2.
  EXPECT_EQ(cropPreviewResizeRect({400, 100}, {100, 400}, {3, 2}, image), CGRectMake(100, 100, 300, 200));
  // A move is stopped at the edges.
  const CGRect area = CGRectMake(100, 100, 300, 200);
  // The pointer went 1850 right and 100 up from the press, which would put the origin at (1950,
  // 0). The size must not change, so x is held at 1000 − 300 = 700.
  EXPECT_EQ(cropPreviewMoveRect(area, {2000, 50}, {150, 150}, {100, 100}, image), CGRectMake(700, 0, 300, 200));
  EXPECT_EQ(cropPreviewMoveRect(area, {-500, 900}, {150, 150}, {100, 100}, image), CGRectMake(0, 600, 300, 200));
  std::int64_t l, rr, t, b;
  // The far edges are summed before truncation: 10.9 + 100.4 = 111.3 gives 111, where truncating
  // origin and width separately would give 110.
  cropPreviewAreaOfRect(CGRectMake(10.9, 20.5, 100.4, 50.7), &l, &rr, &t, &b);
  EXPECT_EQ(l, 10);
  EXPECT_EQ(rr, 111);
  EXPECT_EQ(t, 20);
  EXPECT_EQ(b, 71);
}

TEST(ImportDialogRules, DicomSquareAndLevelsView) {
  // The side of 130 × 2 = 260 is cut to the shorter image side, 60, and centred at (100 − 60) / 2
  // = 20.
  EXPECT_EQ(dicomFramedSquare(100, 60, 2), CGRectMake(20, 0, 60, 60));
  EXPECT_EQ(dicomFramedSquare(512, 512, 1), CGRectMake(191, 191, 130, 130));
  EXPECT_EQ(dicomFramedSquare(512, 512, 0), CGRectMake(191, 191, 130, 130)) << "no window counts as 1";
  // From 1× to 2× at the image's right edge: larger and back inside.
  EXPECT_EQ(jpegPreviewRectForScaleChange(CGRectMake(382, 191, 130, 130), 2, 1, 512, 512),
            CGRectMake(252, 191, 260, 260));
  EXPECT_EQ(dicomWindowText(40), "40.0");
  // Rounded to the decimal, not cut, which would give "-1023.9".
  EXPECT_EQ(dicomWindowText(-1023.96), "-1024.0");

  EXPECT_DOUBLE_EQ(levelsPositionOfValue(150, 100, 200), 224.5);
  EXPECT_DOUBLE_EQ(levelsValueOfPosition(449, 100, 200), 200);
  // max − min is 0 here, so the plain formula would divide by zero.
  EXPECT_DOUBLE_EQ(levelsPositionOfValue(5, 5, 5), 0) << "an empty range";
  EXPECT_DOUBLE_EQ(levelsHeldValue(50, 100, 200), 100);
  EXPECT_DOUBLE_EQ(levelsHeldValue(250, 100, 200), 200);
  EXPECT_DOUBLE_EQ(levelsKnobPosition(600.7, 3), 449);
  EXPECT_DOUBLE_EQ(levelsKnobPosition(-20, 3), 0);
  // The offset is added to the pointer: 100.9 + 2 = 102.9, truncated to 102.
  EXPECT_DOUBLE_EQ(levelsKnobPosition(100.9, 2), 102);
  EXPECT_EQ(levelsKnobAt(25, 10, 20, 300), 0);
  EXPECT_EQ(levelsKnobAt(305, 4, 20, 300), 1);
  EXPECT_EQ(levelsKnobAt(25, 10.5, 20, 300), std::nullopt) << "above the knobs' strip";
  EXPECT_EQ(levelsKnobAt(100, 5, 20, 300), std::nullopt);
}

TEST(ImportDialogRules, UnknownFormatNameAndDump) {
  // 40 characters, of which the last 15 begin at "z". The result is 15 + 3 + 15 = 33 long, so a
  // name of 33 gains nothing and stays whole.
  EXPECT_EQ(unknownFormatShortenedName("abcdefghijklmnopqrstuvwxyz0123456789ABCD"), "abcdefghijklmno...z0123456789ABCD");
  EXPECT_EQ(unknownFormatShortenedName(std::string(33, 'x')), std::string(33, 'x'));
  // Characters, not bytes: 34 two-byte letters are shortened on whole letters.
  std::string umlauts;
  for (int i = 0; i < 34; ++i) umlauts += "\xC3\xA4";
  std::string expected;
  for (int i = 0; i < 15; ++i) expected += "\xC3\xA4";
  EXPECT_EQ(unknownFormatShortenedName(umlauts), expected + "..." + expected);

  std::vector<std::uint8_t> bytes(100);
  // Values 60 … 159, so the first row is all printable and the last, from 60 + 96 = 0x9C on, is
  // not.
  std::iota(bytes.begin(), bytes.end(), std::uint8_t(60));
  const std::vector<ODDumpRow> rows = unknownFormatDumpRows(bytes.data(), std::int64_t(bytes.size()));
  // 100 bytes are 6 full rows and one of 4. ASSERT ends the test here on a wrong count, before
  // rows[6] would be read out of bounds.
  ASSERT_EQ(rows.size(), 7u);
  for (int r = 0; r < 6; ++r) EXPECT_EQ(rows[std::size_t(r)].count, 16);
  EXPECT_EQ(rows[6].count, 4);
  EXPECT_EQ(rows[0].hex, "3C 3D 3E 3F  40 41 42 43  44 45 46 47  48 49 4A 4B");
  EXPECT_EQ(rows[0].text, "<=>?@ABCDEFGHIJK");
  EXPECT_EQ(rows[6].hex, "9C 9D 9E 9F");
  EXPECT_EQ(rows[6].text, "....");
  EXPECT_EQ(unknownFormatDumpRows(bytes.data(), 0).size(), 0u) << "a file of 0 bytes shows an empty dump";
  // 5000 bytes would need 313 rows, so the limit of 20 is what decides.
  std::vector<std::uint8_t> large(5000, 0x41);
  EXPECT_EQ(unknownFormatDumpRows(large.data(), 5000).size(), 20u);
  // 18 × 5 + 10 × (5 / 4) = 100, with one gap passed. The character is at 500 − 130 + 8 × 2 = 386.
  EXPECT_DOUBLE_EQ(unknownFormatHexX(5), 100);
  EXPECT_DOUBLE_EQ(unknownFormatCharX(2, 500), 386);
}

TEST(ImportDialogRules, RawHeightGuessAndRowsPresent) {
  struct Case {
    std::int64_t width, offset;
    int colorMode, greyMode, directMode, subMode;
    std::optional<std::int64_t> height;
  };
  // The height is whole rows only: 24-bit colour takes 1500 bytes a row and 1000000 / 1500 gives
  // 666. In 1-bit grey 500 / 8 is cut to 62 bytes, not rounded up to 63. An unknown grey mode
  // answers 0, while a row without a whole byte answers nothing, and callers must tell the two
  // apart.
  for (const Case& c : {
           Case{500, 0, 0, 3, 0, 0, 2000},      // 8-bit grey
           Case{500, 0, 1, 0, 1, 0, 666},       // 24-bit colour
           Case{500, 0, 1, 0, 1, 3, 500},       // 32-bit colour
           Case{500, 0, 1, 0, 0, 0, 1000},      // 16-bit colour
           Case{500, 0, 0, 0, 0, 0, 16129},     // 1-bit grey: 62 bytes a row
           Case{500, 0, 0, 9, 0, 0, 250},       // 64-bit grey
           Case{500, 1000, 0, 3, 0, 0, 1998},   // a header is skipped
           Case{500, 0, 0, 12, 0, 0, 0},        // an unknown grey mode
           Case{0, 0, 0, 3, 0, 0, std::nullopt},  // no width: refused
           Case{7, 0, 0, 0, 0, 0, std::nullopt},  // under a byte a row
       }) {
    EXPECT_EQ(rawImportGuessHeight(1000000, c.offset, c.width, c.colorMode, c.greyMode, c.directMode, c.subMode),
              c.height)
        << c.width << " mode " << c.colorMode << "/" << c.greyMode;
  }
  EXPECT_EQ(rawImportRowsPresent(1000000, 0, 99999, 500), 2000) << "rows the data cannot fill are left out";
  EXPECT_EQ(rawImportRowsPresent(1000000, 0, 100, 500), 100);
  // The offset lies past the end, so the negative remainder must not become a negative row count.
  EXPECT_EQ(rawImportRowsPresent(100, 200, 100, 10), 0);
}

TEST(ImportDialogRules, YuvAndPdfImportValues) {
  // q = 2000, then 2000 / 3 = 666 and × 2 = 1332. Multiplying first would give 1333.
  EXPECT_EQ(yuvHeightForWidth(1000000, 500, 3), 1332);
  EXPECT_EQ(yuvHeightForWidth(1000000, 500, 1), 1000);
  EXPECT_EQ(yuvHeightForWidth(3, 500, 3), 0);
  EXPECT_EQ(yuvHeightForWidth(1000000, 0, 3), 0);
  // The file alone would allow widths of 50000 and 66666, so the fixed limit of 32000 applies to
  // both kinds.
  for (int kind : {1, 3}) EXPECT_EQ(yuvWidthRange(100000, kind), (ODIntegerRange{1, 32000})) << kind;
  EXPECT_EQ(yuvWidthRange(30000, 3), (ODIntegerRange{1, 20000}));
  EXPECT_EQ(yuvWidthRange(30000, 2), (ODIntegerRange{1, 15000}));
  EXPECT_EQ(yuvWidthRange(1, 2), (ODIntegerRange{1, 1})) << "a tiny file still admits a width";

  EXPECT_DOUBLE_EQ(pdfImportStoredResolution(std::nullopt), 72);
  // A typed 0 is a number and is held to the minimum. Only a missing or invalid number becomes 72.
  EXPECT_DOUBLE_EQ(pdfImportStoredResolution(0), 0.1);
  EXPECT_DOUBLE_EQ(pdfImportStoredResolution(10000), 4000);
  EXPECT_DOUBLE_EQ(pdfImportStoredResolution(300), 300);
}

TEST(ImportDialogRules, FileExistsCodesAndKeys) {
  using C = ODFileExistsChoice;
  struct Case {
    C choice;
    int plain, all;
  };
  // The last two choices have one code each, whether or not "apply to all" is set.
  for (const Case& c : {Case{C::keep, 1, 5}, Case{C::replace, 3, 4}, Case{C::deleteNew, 6, 12},
                        Case{C::rename, 10, 11}, Case{C::autoRenameAll, 7, 7}, Case{C::cancel, 2, 2}}) {
    EXPECT_EQ(fileExistsResultCode(c.choice, false), c.plain);
    EXPECT_EQ(fileExistsResultCode(c.choice, true), c.all);
  }
  using B = ODFileExistsButton;
  // The braces hold the Return button, the Escape button and the one without a key, in that order.
  EXPECT_EQ(fileExistsKeys(true, true), (ODFileExistsKeys{B::replace, B::none, B::rename}));
  EXPECT_EQ(fileExistsKeys(true, false), (ODFileExistsKeys{B::cancel, B::none, B::rename}));
  EXPECT_EQ(fileExistsKeys(false, true), (ODFileExistsKeys{B::rename, B::none, B::replace}));
  EXPECT_EQ(fileExistsKeys(false, false), (ODFileExistsKeys{B::rename, B::cancel, B::none}));
}

TEST(ImportDialogRules, PageRangesAreParsedStrictly) {
  using Pairs = std::vector<std::int64_t>;
  EXPECT_EQ(strictPDFPageRanges("1-10", 10), (Pairs{0, 9}));
  // The pairs lie flat in one vector, so a single page such as 5 still adds two entries, 4 and 4.
  EXPECT_EQ(strictPDFPageRanges(" 1-3, 5 ,7-7", 10), (Pairs{0, 2, 4, 4, 6, 6}));
  EXPECT_EQ(strictPDFPageRanges("3-1", 10), (Pairs{2, 0})) << "a range may run backwards";
  // One bad part refuses the good ones beside it, as in "1,,2". "11-3" shows that the start is
  // checked against the page count in backward ranges too.
  for (const char* refused : {"0-999999,abc", "0", "11", "1-11", "11-3", "abc", "1,,2", "1-", "-2", "1-2-3", "", " ",
                              "1,", "2.5", "+3", "1234567890"}) {
    EXPECT_EQ(strictPDFPageRanges(refused, 10), std::nullopt) << '"' << refused << '"';
  }
  std::string many;
  // i % 10 + 1 stays within 1 … 10, so each part is valid and only the count of 33 can refuse the
  // text.
  for (int i = 0; i < 33; ++i) many += (i ? "," : "") + std::to_string(i % 10 + 1);
  EXPECT_EQ(strictPDFPageRanges(many, 10), std::nullopt) << "more than 32 ranges";
}

// The raw dialog's sizes and the values its fields admit.
TEST(ImportDialogRules, RawDialogSizesAndHeldSettings) {
  for (const auto& [pixels, text] : {std::pair<std::int64_t, const char*>{0, "-"}, {-3, "-"}, {1, "1"}, {6000, "6000"}})
    EXPECT_EQ(rawImportSizeText(pixels), text) << pixels;
  ODRawDevelopSettings typed;
  // NaN fails every comparison, so a plain minimum and maximum check could let it through; it
  // needs its own rule.
  typed.brightness = std::nan("");
  typed.quality = 9;
  typed.customBlack = -4;
  ODRawDevelopSettings held = heldRawDevelopSettings(typed);
  EXPECT_DOUBLE_EQ(held.brightness, 1.0);
  EXPECT_EQ(held.quality, 3);
  EXPECT_EQ(held.customBlack, 0);
  // The second pass breaks the opposite limit of each field.
  typed.brightness = 400;
  typed.quality = -1;
  typed.customBlack = 256;
  held = heldRawDevelopSettings(typed);
  EXPECT_DOUBLE_EQ(held.brightness, 255);
  EXPECT_EQ(held.quality, 0);
  EXPECT_EQ(held.customBlack, 255);
}

}  // namespace
}  // namespace od
