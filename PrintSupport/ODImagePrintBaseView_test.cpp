#include "PrintSupport/ODImagePrintBaseView.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/OrderedDictionary.h"
#include "PrintSupport/PrintTestSupport.h"

// The font library that pango starts in a thread of its own keeps its configuration
// where the leak checker does not look once that thread has ended; the program's own
// allocations are still checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace od {
namespace {

// The base with no pages of its own, as the tests size it.
struct BareView : ODImagePrintBaseView {
  CGRect rectForPage(std::int64_t) override { return frame(); }
  void drawRect(CGContextRef, CGRect) override {}
  std::optional<std::string> displayFileName() override { return std::string("a.png"); }
};

using PrintBaseView = printtest::PrintFixture;

// Which margin each line raises: the name and date line the top one, the page number
// the bottom one; a stored margin wider than the line stays as it is.
TEST_F(PrintBaseView, LabelHeightsRaiseTheirOwnMargins) {
  const double line = ODPrintHeaderLabelHeight();
  ASSERT_GT(line, 0);
  ASSERT_LT(line, 36);  // the 0.5 inch margins must be below the line for the table
  struct Case {
    bool name, date, number;
    double topMarginInch, bottomMarginInch;
    double footer, header, top, bottom;
  } cases[] = {
      {false, false, false, 0.1, 0.1, 0, 0, 7.2, 7.2},
      {false, false, true, 0.1, 0.1, line, line, line, line},
      {true, false, false, 0.1, 0.1, line, 0, line, 7.2},
      {false, true, false, 0.1, 0.1, line, 0, line, 7.2},
      {true, true, true, 1.0, 1.0, line, line, 72, 72},
  };
  for (const Case& c : cases) {
    prefs.setBool(c.name, "ODPrintHeaderUseFileName");
    prefs.setBool(c.date, "ODPrintHeaderUseCurrentDate");
    prefs.setBool(c.number, "ODPrintHeaderUsePageNumber");
    prefs.setDouble(c.topMarginInch, "ODPrintTopMarginInInch");
    prefs.setDouble(c.bottomMarginInch, "ODPrintBottomMarginInInch");
    auto info = std::make_shared<NSPrintInfo>();
    BareView view;
    view.setPrintInfo(info);
    NSRange range{1, 3};
    EXPECT_TRUE(view.knowsPageRange(range));
    EXPECT_EQ(range.length, 3);  // the base leaves the range alone
    const std::string what = std::to_string(c.name) + std::to_string(c.date) + std::to_string(c.number);
    EXPECT_DOUBLE_EQ(view.footerLabelHeightField(), c.footer) << what;
    EXPECT_DOUBLE_EQ(view.headerLabelHeightField(), c.header) << what;
    EXPECT_DOUBLE_EQ(info->topMargin(), c.top) << what;
    EXPECT_DOUBLE_EQ(info->bottomMargin(), c.bottom) << what;
    EXPECT_DOUBLE_EQ(info->leftMargin(), 36) << what;
    EXPECT_DOUBLE_EQ(view.frame().size.width, 612 - 72) << what;
    EXPECT_DOUBLE_EQ(view.frame().size.height, 792 - c.top - c.bottom) << what;
    EXPECT_EQ(view.pageHeader().has_value(), c.number) << what;
    EXPECT_EQ(view.pageFooter().has_value(), c.name || c.date) << what;
  }
}

TEST_F(PrintBaseView, FooterCellsFollowTheSwitches) {
  struct Probe : BareView {
    std::int64_t currentPageNumber() override { return 3; }
    std::optional<std::string> displayFileName() override { return std::string("holiday.tiff"); }
  } view;
  auto header = view.pageHeader();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->cells.at(0).text.string, "Page 4");
  auto both = view.pageFooter();
  ASSERT_TRUE(both);
  ASSERT_EQ(both->cells.size(), 2u);
  EXPECT_EQ(both->cells[0].text.string, "holiday.tiff");
  EXPECT_DOUBLE_EQ(both->cells[0].widthFraction, 0.5);
  EXPECT_DOUBLE_EQ(both->cells[0].leftPadding, 4);
  EXPECT_DOUBLE_EQ(both->cells[1].rightPadding, 4);
  EXPECT_FALSE(both->cells[1].text.string.empty());
  prefs.setBool(false, "ODPrintHeaderUseCurrentDate");
  prefs.setBool(true, "ODPrintHeaderUseFileNameWithoutExtension");
  auto name = view.pageFooter();
  ASSERT_TRUE(name);
  ASSERT_EQ(name->cells.size(), 1u);
  EXPECT_EQ(name->cells[0].text.string, "holiday");
  EXPECT_EQ(name->cells[0].text.attributesAtIndex(0)->paragraphStyle->alignment, ODTextAlignment::left);
  // A font that is not installed leaves the font out: the default text font sets it.
  prefs.setObject(PropertyValue("No Such Family 12345"), "ODPrintHeaderFontName");
  EXPECT_FALSE(view.pageFooter()->cells[0].text.attributesAtIndex(0)->font);
  EXPECT_GT(view.footerLabelHeight(), 0);
}

TEST_F(PrintBaseView, PageFormatIsKeptOnlyWhenAsked) {
  NSPrintInfo a4;
  a4.setPaperName("A4");
  a4.setPaperSize(CGSize{595, 842});
  a4.setOrientation(NSPaperOrientationLandscape);
  writePageFormatToUserDefaults(a4);
  EXPECT_TRUE(prefs.objectForKey("ODPrintInfo").isNull());

  prefs.setBool(true, "ODPrintStorePrefs");
  writePageFormatToUserDefaults(a4);
  const PropertyValue kept = prefs.objectForKey("ODPrintInfo");
  const auto* stored = kept.asDictionary();
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored->objectForKey("ODPrintPaperSize")->asString(), "{842, 595}");
  NSPrintInfo back;
  readPageFormatFromUserDefaults(back);
  EXPECT_EQ(back.paperName(), "A4");
  EXPECT_EQ(back.paperSize().width, 842);
  EXPECT_EQ(back.orientation(), NSPaperOrientationLandscape);

  prefs.setBool(false, "ODPrintStorePrefs");
  NSPrintInfo untouched;
  readPageFormatFromUserDefaults(untouched);
  EXPECT_EQ(untouched.paperName(), "Letter");
}

// Entries are applied one by one; sizes that are no paper are skipped.
TEST_F(PrintBaseView, HostileStoredPageFormatsAreSkipped) {
  prefs.setBool(true, "ODPrintStorePrefs");
  struct Case {
    const char* size;
    double width;
  } cases[] = {{"{nan, -1}", 612}, {"{1e9, 1e9}", 612}, {"{0, 0}", 612}, {"{-5, 10}", 612}, {"garbage", 612}, {"{500, 700}", 500}};
  for (const Case& c : cases) {
    auto record = ODOrderedDictionary::dictionary();
    record->setObject(PropertyValue(c.size), "ODPrintPaperSize");
    prefs.setObject(PropertyValue(record), "ODPrintInfo");
    NSPrintInfo info;
    readPageFormatFromUserDefaults(info);
    EXPECT_EQ(info.paperSize().width, c.width) << c.size;
    EXPECT_EQ(info.paperName(), "Letter") << c.size;
  }
  auto onlyOrientation = ODOrderedDictionary::dictionary();
  onlyOrientation->setObject(PropertyValue(std::int64_t(1)), "ODPrintPaperOrientation");
  prefs.setObject(PropertyValue(onlyOrientation), "ODPrintInfo");
  NSPrintInfo turned;
  readPageFormatFromUserDefaults(turned);
  EXPECT_EQ(turned.orientation(), NSPaperOrientationLandscape);
  EXPECT_EQ(turned.paperName(), "Letter");
  EXPECT_EQ(preferencesFromPrintInfo(nullptr)->count(), 0u);
}

}  // namespace
}  // namespace od
