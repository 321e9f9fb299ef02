#include "Backend/Shared/Entries/DocumentInfoTexts.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Metadata/IPTCTestSupport.h"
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
  const Case cases[] = {
      {1, "600x300 pixel"}, {2, "50.8x25.4 mm"}, {3, "5.08x2.54 cm"},
      {4, "2.00x1.00 inch"}, {5, "144.0x72.0 point"}, {6, "12.0x6.0 pica"},
  };
  for (const Case& c : cases) {
    defaults->setInteger(c.unit, "measurementUnits");
    std::string text;
    formatDocSizeInUnits(context, d.get(), 600, 300, &text);
    EXPECT_EQ(text, c.expected) << c.unit;
  }
  // A resolution of zero gives zero lengths, not a division by zero.
  d.rec()->Xdpi = 0;
  defaults->setInteger(2, "measurementUnits");
  std::string text;
  formatDocSizeInUnits(context, d.get(), 600, 300, &text);
  EXPECT_EQ(text, "0.0x25.4 mm");
}

TEST(DocumentInfoTextBlocks, TextBlocksAreUTF8ElseMacRoman) {
  EXPECT_EQ(stringFromTextBlock(nullptr), "");
  test::ScopedIPTCRecord rec;
  test::setText(&rec->caption, "Gr\xC3\xBC\xC3\x9F" "e");  // valid UTF-8 stays
  EXPECT_EQ(stringFromTextBlock(rec->caption), "Gr\xC3\xBC\xC3\x9F" "e");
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
