#include "PrintSupport/ODPrintGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/AppKit/Printing/NSPrintInfo.h"
#include "PrintSupport/PrintTestSupport.h"

namespace od {
namespace {

void expectRect(CGRect r, double x, double y, double w, double h, const std::string& what) {
  EXPECT_NEAR(r.origin.x, x, 1e-6) << what;
  EXPECT_NEAR(r.origin.y, y, 1e-6) << what;
  EXPECT_NEAR(r.size.width, w, 1e-6) << what;
  EXPECT_NEAR(r.size.height, h, 1e-6) << what;
}

// The nine anchors of a 100 x 50 image on a 500 x 700 frame at (10, 20); other values
// leave the rectangle where the size mode put it.
TEST(PrintGeometry, PositionsAnchorInTheFrame) {
  struct Case {
    std::int64_t position;
    double x, y;
  } cases[] = {{0, 10, 670}, {1, 210, 670}, {2, 410, 670}, {3, 10, 345}, {4, 210, 345},
               {5, 410, 345}, {6, 10, 20},  {7, 210, 20},  {8, 410, 20}, {9, 3, 4}, {-1, 3, 4}};
  for (const Case& c : cases)
    expectRect(ODPrintPositionRect(CGRectMake(3, 4, 100, 50), c.position, CGRectMake(10, 20, 500, 700)), c.x, c.y, 100,
               50, "position " + std::to_string(c.position));
}

TEST(PrintGeometry, FitKeepsTheAspectCentred) {
  expectRect(ODPrintFitRect(2.0, CGRectMake(0, 0, 540, 720)), 0, 225, 540, 270, "wide in tall");
  expectRect(ODPrintFitRect(0.5, CGRectMake(0, 0, 540, 720)), 90, 0, 360, 720, "tall in tall");
  expectRect(ODPrintFitRect(0, CGRectMake(0, 0, 540, 720)), 0, 0, 0, 0, "no image");
}

// Pieces of a picture printed over several sheets (page 540 x 720 points).
TEST(PrintGeometry, PosterPiecesFollowTheOverlapRule) {
  const CGSize page{540, 720};
  struct Case {
    const char* what;
    double w, h, dpi, scale, overlap;
    std::int64_t columns, rows;
    std::vector<std::optional<CGRect>> rects;
  } cases[] = {
      // 540 points at 72 dpi: exactly the page width, one column, no overlap taken.
      {"exact width", 540, 300, 72, 1, 10, 1, 1, {CGRectMake(0, 0, 540, 300)}},
      // One point wider: two columns stepping W - 2o = 520 points.
      {"wider", 541, 300, 72, 1, 10, 2, 1, {CGRectMake(0, 0, 540, 300), CGRectMake(520, 0, 21, 300)}},
      // Overlap 0: pieces abut, the last one cut at the image's edge.
      {"abutting", 1200, 720, 72, 1, 0, 3, 1,
       {CGRectMake(0, 0, 540, 720), CGRectMake(540, 0, 540, 720), CGRectMake(1080, 0, 120, 720)}},
      // The queue's tile case: 3000 x 2000 at 300 dpi, tiles of 2250 x 3000 pixels.
      {"tiles at 300 dpi", 3000, 2000, 300, 1, 0, 2, 1, {CGRectMake(0, 0, 2250, 2000), CGRectMake(2250, 0, 750, 2000)}},
      // Files without a resolution count as 72 dpi rather than dividing by zero.
      {"no resolution", 600, 100, 0, 1, 0, 2, 1, {CGRectMake(0, 0, 540, 100), CGRectMake(540, 0, 60, 100)}},
      // 50 % scale halves the printed size: 1000 pixels print as 500 points.
      {"half scale", 1000, 100, 72, 0.5, 0, 1, 1, {CGRectMake(0, 0, 1000, 100)}},
      // An overlap that leaves no step forward counts as none.
      {"overlap too large", 600, 100, 72, 1, 400, 2, 1, {CGRectMake(0, 0, 540, 100), CGRectMake(540, 0, 60, 100)}},
  };
  for (const Case& c : cases) {
    const ODPrintPieces p = ODPrintPosterPieces(c.w, c.h, c.dpi, c.dpi, c.scale, page, c.overlap, c.w, c.h);
    EXPECT_EQ(p.columns, c.columns) << c.what;
    EXPECT_EQ(p.rows, c.rows) << c.what;
    ASSERT_EQ(p.rects.size(), c.rects.size()) << c.what;
    for (std::size_t i = 0; i < c.rects.size(); ++i) {
      ASSERT_TRUE(p.rects[i].has_value()) << c.what << " piece " << i;
      const CGRect e = *c.rects[i];
      expectRect(*p.rects[i], e.origin.x, e.origin.y, e.size.width, e.size.height, c.what);
    }
  }
}

// The page count comes from the document's pixel size; pieces that miss a smaller
// printed image (a selection) are blank sheets.
TEST(PrintGeometry, PiecesOutsideTheSourceAreBlankSheets) {
  const ODPrintPieces p = ODPrintPosterPieces(1200, 700, 72, 72, 1, CGSize{540, 720}, 0, 500, 700);
  ASSERT_EQ(p.rects.size(), 3u);
  EXPECT_TRUE(p.rects[0]);
  EXPECT_FALSE(p.rects[1]);
  EXPECT_FALSE(p.rects[2]);
  // A scale no printer means (millions of sheets) gives the one sheet instead.
  EXPECT_EQ(ODPrintPosterPieces(1e6, 1e6, 72, 72, 1, CGSize{54, 72}, 0, 1e6, 1e6).rects.size(), 1u);
}

using PrintUnits = printtest::PrintFixture;

TEST_F(PrintUnits, MetricOverlapOfTwoPointFiveFourIsOneInch) {
  prefs.setBool(true, "ODUseMetricUnits");
  EXPECT_DOUBLE_EQ(ODPrintDisplayUnitToPoints(2.54), 72.0);
  prefs.removeObjectForKey("ODUseMetricUnits");
  EXPECT_DOUBLE_EQ(ODPrintDisplayUnitToPoints(2.54), 2.54 * 72);
}

TEST(PrintGeometry, SizeTextsRoundTripAndBadOnesReadAsZero) {
  EXPECT_EQ(NSStringFromSize(CGSize{612, 792}), "{612, 792}");
  const CGSize back = NSSizeFromString("{595.5, 842}");
  EXPECT_DOUBLE_EQ(back.width, 595.5);
  EXPECT_DOUBLE_EQ(back.height, 842);
  for (const char* bad : {"", "{612}", "612, 792", "{nan, 792}", "{inf, 1}", "{a, b}"}) {
    const CGSize s = NSSizeFromString(bad);
    EXPECT_TRUE(s.width == 0 && s.height == 0) << bad;
  }
}

// Sizes that are no paper are refused by the print info; turning swaps the sides.
TEST(PrintGeometry, PrintInfoRefusesSizesThatAreNoPaper) {
  NSPrintInfo info;
  for (CGSize bad : {CGSize{-1, 792}, CGSize{1e9, 1e9}, CGSize{std::nan(""), 10}, CGSize{0, 0}}) {
    info.setPaperSize(bad);
    EXPECT_EQ(info.paperSize().width, 612);
    EXPECT_EQ(info.paperSize().height, 792);
  }
  info.setOrientation(NSPaperOrientationLandscape);
  EXPECT_EQ(info.paperSize().width, 792);
  EXPECT_EQ(info.orientation(), NSPaperOrientationLandscape);
  // A missing print setting reads as 0.
  EXPECT_EQ(info.settingInteger("ODPrintImageSize"), 0);
  EXPECT_EQ(info.settingDouble("ODPrintImageCustomWidthHeight"), 0);
}

}  // namespace
}  // namespace od
