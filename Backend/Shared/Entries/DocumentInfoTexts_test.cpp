/*
 * Builds documents and metadata records in memory, sets single fields of them and compares the
 * resulting texts with literal strings. The size texts depend on the context's measurementUnits,
 * so a test sets it before asking for one. The block and IPTC tests need no document and use a
 * scoped record instead. Tables of cases run against one document or record, so a field set for
 * one row stays set for the next.
 */
#include "Backend/Shared/Entries/DocumentInfoTexts.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Metadata/EXIFTestRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"

namespace od {
namespace {

using namespace testsupport;

class DocumentInfoTexts : public CoreFixture {};

TEST_F(DocumentInfoTexts, ColourDepthTextFollowsDepthGreyAlphaAndCMYK) {
  Doc d = newDocument(solidContext(4, 4, 10, 20, 30));
  struct Case {
    SInt64 depth;
    SInt32 mode;
    const char* expected;  // null: none
  };
  // FarbModus 5 turns the 32 and 64 bit depths into CMYK, while 4 gives their RGB texts. 24 bits
  // has no text, so its row expects an empty optional rather than an empty string.
  const Case cases[] = {
      {1, 4, "B/W (1 Bit)"},
      {8, 4, "256 Colors (8 Bit)"},
      {16, 4, "32768 Colors (16 Bit)"},
      {24, 4, nullptr},
      {32, 4, "True Color (RGB, 24 Bit, 8 Bit Padding, 16.7 Million Colors)"},
      {32, 5, "CMYK (32 Bit)"},
      {64, 4, "Deep Color (RGB, 48 Bit, 16 Bit Padding, 281 Trillion Colors)"},
      {64, 5, "CMYK (64 Bit)"},
  };
  for (const Case& c : cases) {
    d.rec()->BitsProPixel = c.depth;
    d.rec()->FarbModus = c.mode;
    const auto text = getDocColorDepthText(d.get());
    if (c.expected) EXPECT_EQ(text.value_or("<none>"), c.expected) << c.depth;
    else EXPECT_FALSE(text) << c.depth;
  }
  EXPECT_FALSE(getDocColorDepthText(nullptr));
}

TEST_F(DocumentInfoTexts, ColourDepthTextHasAlphaForm) {
  Doc d = newDocument(solidContext(4, 4, 10, 20, 30), solidContext(4, 4, 255, 255, 255));
  d.rec()->FarbModus = 4;
  EXPECT_EQ(getDocColorDepthText(d.get()).value_or(""),
            "True Color (ARGB, 24 Bit Color, 8 Bit Alpha, 16.7 Million Colors)");
}

TEST_F(DocumentInfoTexts, SizeIsWrittenInTheUsersUnit) {
  Doc d = newDocument(solidContext(4, 4, 0, 0, 0));
  d.rec()->Xdpi = 300;
  d.rec()->Ydpi = 300;
  struct Case {
    SInt64 unit;
    const char* expected;
  };
  // 600x300 pixels at 300 dpi are 2x1 inches: 2 * 25.4 = 50.8 mm, 2 * 72 = 144 points and 2 * 6 =
  // 12 pica. Centimetres and inches carry two decimals, the other lengths one and pixels none.
  const Case cases[] = {
      {1, "600x300 pixel"}, {2, "50.8x25.4 mm"}, {3, "5.08x2.54 cm"},
      {4, "2.00x1.00 inch"}, {5, "144.0x72.0 point"}, {6, "12.0x6.0 pica"},
      {0, "600x300 pixel"}, {9, "600x300 pixel"},  // no unit: pixels
  };
  for (const Case& c : cases) {
    context->paramPtr()->measurementUnits = c.unit;
    std::string text;
    formatDocSizeInUnits(context, d.get(), 600, 300, &text);
    EXPECT_EQ(text, c.expected) << c.unit;
  }
  // A resolution of zero gives zero lengths, not a division by zero.
  d.rec()->Xdpi = 0;
  context->paramPtr()->measurementUnits = 2;
  std::string text;
  formatDocSizeInUnits(context, d.get(), 600, 300, &text);
  EXPECT_EQ(text, "0.0x25.4 mm");
}

TEST_F(DocumentInfoTexts, PaletteTexts) {
  Doc d = newDocument(solidContext(1000, 500, 0, 0, 0));  // 32 bits: 2,000,000 nominal bytes
  d.rec()->Xdpi = 72;
  d.rec()->Ydpi = 72;
  context->paramPtr()->measurementUnits = 1;
  struct Case {
    SInt64 fileLength;
    const char* ratio;
  };
  // The ratio sets the file length against the nominal size: 500,000 to 2,000,000 gives 1:4 and
  // 4,000,000 gives 2:1. A length of 0 has no ratio and gives an empty text.
  const Case cases[] = {{500000, "1:4"}, {4000000, "2:1"}, {2000000, "1:1"}, {0, ""}};
  for (const Case& c : cases) {
    d.rec()->Quelllaenge = c.fileLength;
    EXPECT_EQ(buildDocInfoText(context, d.get(), 8), c.ratio) << c.fileLength;
  }
  d.rec()->Quelllaenge = 1000;
  d.rec()->Zeit = 1250;
  // Zeit counts in milliseconds: 1250 is 1.25 s, exactly halfway between two one-decimal values,
  // and the expected text takes the lower.
  EXPECT_EQ(buildDocInfoText(context, d.get(), 9), "1.2 s");
  EXPECT_EQ(buildDocInfoText(context, d.get(), 2), "72.0x72.0 ppi");
  EXPECT_EQ(buildDocInfoText(context, d.get(), 1), "1000x500 pixel (0.5 Megapixel)");
  // Added after the plain size check, because the selection stays in the document. The megapixels
  // still count the whole picture: 1000 * 500 = 0.5 million.
  addRectToSelection(context, d.get(), CGRectMake(10, 10, 200, 100));
  EXPECT_EQ(buildDocInfoText(context, d.get(), 1), "1000x500 pixel/200x100 pixel (0.5 Megapixel)");
  EXPECT_EQ(buildDocInfoText(context, d.get(), 12), "");
}

TEST_F(DocumentInfoTexts, FullTexts) {
  Doc d = newDocument(solidContext(600, 300, 0, 0, 0));
  d.rec()->Xdpi = 300;
  d.rec()->Ydpi = 300;
  d.get()->setFileURL("pictures/harbour.view.jpg");
  const char comment[] = "one\r\ntwo\rthree";
  // sizeof counts the terminating zero too, so the block holds 15 bytes; the zero must not show up
  // in the text. Key 13 expects a blank for each line-break character, hence two for CR LF.
  d.rec()->KommentarPtr = allocateSizedBlock(sizeof comment);
  std::memcpy(d.rec()->KommentarPtr, comment, sizeof comment);
  createIPTCRecordIfNeeded(&d.rec()->IPTCPtr);
  test::setText(&d.rec()->IPTCPtr->dateCreated, "20150704");
  context->paramPtr()->measurementUnits = 2;
  struct Case {
    int key;
    const char* expected;
  };
  // Key 1 cuts just the last extension. Keys 16 and 17 keep to inches and pixels although the
  // user's unit is millimetres. 109 reaches IPTC field 9, the date; 118 and 99 fall outside the
  // key ranges.
  const Case cases[] = {
      {0, "harbour.view.jpg"}, {1, "harbour.view"}, {2, "50.8x25.4 mm"}, {3, "300.0x300.0ppi"},
      {13, "one  two three"}, {15, "50.8x25.4 mm"}, {16, "2.0x1.0 inch"}, {17, "600x300 pixel"},
      {109, "2015-07-04"}, {118, ""}, {99, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(buildDocFullInfoText(context, d.get(), c.key, false), c.expected) << c.key;
}

TEST_F(DocumentInfoTexts, EXIFItemsAndGPSPosition) {
  Doc d = newDocument(solidContext(4, 4, 0, 0, 0));
  test::Record exif;
  exif.rational(kEXIFSectionExif, 0x829A, {1, 250});
  exif.text(kEXIFSectionGPS, 1, std::string("S\0", 2));
  // Degrees, minutes and seconds as numerator and denominator pairs: 48 + 6 / 60 = 48.100 and, for
  // the longitude, 11 + 30 / 60 = 11.500.
  exif.rational(kEXIFSectionGPS, 2, {48, 1, 6, 1, 0, 1});
  exif.text(kEXIFSectionGPS, 3, std::string("E\0", 2));
  exif.rational(kEXIFSectionGPS, 4, {11, 1, 30, 1, 0, 1});
  formatEXIFTextRecords(exif.r);
  d.rec()->EXIFDataPtr = exif.r;
  const int exposure = 199 + 17, gps = 199 + 91;  // "829A:Exposure time", "FFFF:GPS Position"
  Str255 value;
  getEXIFValueTextForTag(exif.r, 0x829A, value);
  // The next check compares two computed texts, so this one keeps a pair of empty strings from
  // passing.
  EXPECT_FALSE(buildDocFullInfoText(context, d.get(), exposure, false).empty());
  EXPECT_EQ(buildDocFullInfoText(context, d.get(), exposure, false), stringWithPascalString(value));
  EXPECT_EQ(buildDocFullInfoText(context, d.get(), exposure, true), "Exposure time");
  EXPECT_EQ(buildDocFullInfoText(context, d.get(), gps, false), " 48.100S 11.500E");
  EXPECT_EQ(buildDocFullInfoText(context, d.get(), gps, true), "GPS Position 48.100S 11.500E");
  d.rec()->EXIFDataPtr = nullptr;  // the test record frees it
  EXPECT_EQ(buildDocFullInfoText(context, d.get(), gps, false), "");
}

TEST(DocumentInfoTextBlocks, TextBlocksAreUTF8ElseMacRoman) {
  EXPECT_EQ(stringFromTextBlock(nullptr), "");
  test::ScopedIPTCRecord rec;
  // The literal is split before the e because a hex escape takes in all hex digits that follow,
  // and e is one.
  test::setText(&rec->caption, "Gr\xC3\xBC\xC3\x9F" "e");  // valid UTF-8 stays
  EXPECT_EQ(stringFromTextBlock(rec->caption), "Gr\xC3\xBC\xC3\x9F" "e");
  // 0x9F can only continue a UTF-8 sequence, not follow a plain letter, so the block is invalid as
  // UTF-8 and is read as Mac Roman.
  test::setText(&rec->caption, "Gr\x9F\xA7" "e");  // Mac Roman u-umlaut and sharp s
  EXPECT_EQ(stringFromTextBlock(rec->caption), "Gr\xC3\xBC\xC3\x9F" "e");
}

TEST(DocumentInfoTextBlocks, IPTCFieldsListsAndDates) {
  EXPECT_EQ(getDocIPTCInfoText(3, nullptr), "");
  test::ScopedIPTCRecord rec;
  test::setText(&rec->objectName, "Harbour");
  test::setText(&rec->copyright, "(c) 2015 A. Person");
  test::setText(&rec->reference, "REF-7");
  for (const char* k : {"sun", "beach", "sea"}) appendIPTCListEntry(&rec->keywords, &rec->keywordCount, k, strlen(k));
  appendIPTCListEntry(&rec->subCategories, &rec->subCategoryCount, "travel", 6);
  struct Case {
    const char* date;  // stored date, null: none
    int key;
    const char* expected;
  };
  // Order matters: a null date leaves the record as it is, so the row expecting no date must come
  // before those that store one.
  const Case cases[] = {
      {nullptr, 0, "Harbour"},
      {nullptr, 5, "(c) 2015 A. Person"},
      {nullptr, 6, "sun + beach + sea"},
      {nullptr, 8, "travel"},
      {nullptr, 17, "REF-7"},
      {nullptr, 3, ""},   // absent caption
      {nullptr, 18, ""},  // no such key
      {nullptr, 9, ""},
      {"20150704", 9, "2015-07-04"},
      // Shorter stored dates are shown as they are, never read past their end.
      {"2015", 9, "2015"},
      {"201507", 9, "201507"},
  };
  for (const Case& c : cases) {
    if (c.date) test::setText(&rec->dateCreated, c.date);
    EXPECT_EQ(getDocIPTCInfoText(c.key, rec.r), c.expected) << c.key << " " << (c.date ? c.date : "");
  }
}

}  // namespace
}  // namespace od
