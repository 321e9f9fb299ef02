#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace od {
namespace {

ODPasteboardData bytesOf(const std::string& text) { return ODPasteboardData(text.begin(), text.end()); }

// A position typed as text: stored as read, valid only in range; too short, too long or
// not of two parts gives nothing.
TEST(PasteboardExtensions, GPSPositionFromText) {
  struct Case {
    std::string text;
    bool valid;
    bool stored;
    double latitude, longitude;
  };
  const Case cases[] = {
      {"48.1,11.5", true, true, 48.1, 11.5},
      {"91,0.00", false, true, 91, 0},           // out of range, stored all the same
      {" -33.9, 151.2", true, true, -33.9, 151.2},
      {"12.5x,abc", true, true, 12.5, 0},        // leading numbers: "abc" reads as 0
      {"4.81e1,1.15E+1", true, true, 48.1, 11.5},  // with exponents
      {"inf,12e", true, true, 0, 12},            // no number, and an exponent without digits
      {"1,2,3", false, false, 0, 0},             // too short, and three parts
      {"1.0000,2.000,3.0000", false, false, 0, 0},
      {"10.00000000000000,20.000000000", false, false, 0, 0},  // 30 characters
      {"10.00000000000000,20.00000000", true, true, 10, 20},   // 29 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ODMemoryPasteboard board;
    board.writeItems({{kODPasteboardTypeString, bytesOf(c.text)}});
    double latitude = -1, longitude = -1;
    const bool valid = getGPSFromPasteboard(board, &latitude, &longitude);
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(hasGPSDataInPasteboard(board), c.valid);
    if (c.stored) {
      EXPECT_DOUBLE_EQ(latitude, c.latitude);
      EXPECT_DOUBLE_EQ(longitude, c.longitude);
    } else {
      EXPECT_EQ(latitude, -1);
    }
  }
  ODMemoryPasteboard item;
  item.writeItems({{kODPasteboardTypeGPS, bytesOf("x")}});
  EXPECT_TRUE(hasGPSDataInPasteboard(item));  // the item type needs no text
  double latitude = -1, longitude = -1;
  EXPECT_FALSE(getGPSFromPasteboard(item, &latitude, &longitude));
}

// The image kinds and the tests over them.
TEST(PasteboardExtensions, ImageKindsAndTests) {
  ODMemoryPasteboard both;
  both.writeItems({{kODPasteboardTypePNG, bytesOf("png")}, {kODPasteboardTypeTIFF, bytesOf("tiff")},
                   {kODPasteboardTypeICC, bytesOf("icc")}});
  const ODPasteboardDictionary found = availableImageDatasInPasteboard(both);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found.at("PNGData"), bytesOf("png"));
  EXPECT_EQ(found.at("TIFFData"), bytesOf("tiff"));
  EXPECT_TRUE(hasImageInPasteboard(both));
  EXPECT_TRUE(hasICCDataInPasteboard(both));
  EXPECT_EQ(*TIFForPDFData(both), bytesOf("tiff"));

  ODMemoryPasteboard pngOnly;
  pngOnly.writeItems({{kODPasteboardTypePNG, bytesOf("png")}});
  EXPECT_FALSE(hasImageInPasteboard(pngOnly));
  EXPECT_TRUE(hasPNGDataInPasteboard(pngOnly));
  EXPECT_FALSE(TIFForPDFData(pngOnly));

  ODMemoryPasteboard pdf;
  pdf.writeItems({{kODPasteboardTypePDF, bytesOf("pdf")}, {kODRectPasteboardType, ODPasteboardData(32)}});
  EXPECT_TRUE(hasImageInPasteboard(pdf));
  EXPECT_FALSE(hasOnlyTIFFInPasteboard(pdf));
  EXPECT_EQ(*TIFForPDFData(pdf), bytesOf("pdf"));
  EXPECT_TRUE(hasRectDataInPasteboard(pdf));
  EXPECT_FALSE(hasPosDataInPasteboard(pdf));
  EXPECT_EQ(availableImageDatasInPasteboard(pdf).size(), 1u);
}

// Writing replaces the whole contents; the general pasteboard is the installed one.
TEST(PasteboardExtensions, WritingReplacesAndGeneralPasteboardIsInstalled) {
  auto board = std::make_shared<ODMemoryPasteboard>();
  board->writeItems({{kODPasteboardTypeEXIF, bytesOf("a")}});
  board->writeItems({{kODPasteboardTypeIPTC, bytesOf("b")}, {kODPasteboardTypeIPTC, bytesOf("c")}});
  EXPECT_EQ(board->types(), std::vector<std::string>{kODPasteboardTypeIPTC});
  EXPECT_FALSE(hasEXIFDataInPasteboard(*board));
  EXPECT_EQ(*IPTCData(*board), bytesOf("c"));

  installGeneralPasteboard(board);
  EXPECT_EQ(generalPasteboard(), board);
  installGeneralPasteboard(nullptr);
  EXPECT_NE(generalPasteboard(), board);
  EXPECT_TRUE(generalPasteboard()->types().empty());
}

}  // namespace
}  // namespace od
