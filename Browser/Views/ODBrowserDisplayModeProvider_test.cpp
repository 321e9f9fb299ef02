#include "Browser/Views/ODBrowserDisplayModeProvider.h"

#include <gtest/gtest.h>

#include "Browser/Views/ODBrowserDisplayModeTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

using P = ODBrowserDisplayModeProvider;

class BrowserDisplayMode : public BrowserDisplayModeTest {
 protected:
  static double whiteOf(const ODColorRef& c) {
    double rgb[3] = {-1, -1, -1};
    if (c) c->calibratedRGBComponents(rgb);
    return rgb[0];
  }
};

// The registered mode is the standard one; a change of the preference shows at the
// next call, without rebuilding the pairs.
TEST_F(BrowserDisplayMode, ModeIsReadAtEveryCall) {
  EXPECT_EQ(P::displayMode(), 0);
  const ODColorRef standard = P::iconSelectionColor();
  EXPECT_DOUBLE_EQ(whiteOf(standard), 0.831);
  setMode(1);
  EXPECT_DOUBLE_EQ(whiteOf(P::iconSelectionColor()), 0.225);
  setMode(0);
  EXPECT_EQ(P::iconSelectionColor(), standard);
  // Any other stored mode counts as standard.
  setMode(7);
  EXPECT_EQ(P::iconSelectionColor(), standard);
}

TEST_F(BrowserDisplayMode, DarkModeValues) {
  setMode(1);
  struct Case {
    const char* name;
    ODColorRef colour;
    double white;
  } cases[] = {
      {"fileBrowserColor", P::fileBrowserColor(), 0.12},
      {"fileSystemTreeBrowserColor", P::fileSystemTreeBrowserColor(), 0.24},
      {"windowBackgroundColor", P::windowBackgroundColor(), 0.45},
      {"metadataCaptionBackgroundColor", P::metadataCaptionBackgroundColor(), 0.33},
      {"fileAttributesLabelColor", P::fileAttributesLabelColor(), 0.42},
      {"iconSelectionFrameColor", P::iconSelectionFrameColor(), 0.3},
      {"splitDividerColor", P::splitDividerColor(), 0.1},
      {"textColor", P::textColor(), 1},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(whiteOf(c.colour), c.white) << c.name;
  const auto& rows = P::alternatingRowBackgroundColors();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_DOUBLE_EQ(whiteOf(rows[1]), 0.16);
  EXPECT_DOUBLE_EQ(whiteOf(P::treeViewSelectionGradient()->endingColor), 0.29);
}

TEST_F(BrowserDisplayMode, SharedAnswers) {
  for (std::int64_t mode : {0, 1}) {
    setMode(mode);
    SCOPED_TRACE(mode);
    // The drop area always takes the browser's colour.
    EXPECT_EQ(P::dropAreaColor(), P::fileBrowserColor());
    EXPECT_EQ(P::labeledFileNameLabelColor(), P::labeledFileNameLabelColor());
    EXPECT_FALSE(P::ratingStarImage().isNull());
    EXPECT_FALSE(P::ratingDotImage().isNull());
  }
  // The metadata lists' text attributes: none in the standard mode, the same three-entry
  // dictionary on every call in the dark one.
  setMode(0);
  EXPECT_EQ(P::metadataTextColorAttributes(), nullptr);
  setMode(1);
  const ODColorAttributesRef attributes = P::metadataTextColorAttributes();
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->size(), 3u);
  EXPECT_EQ(P::metadataTextColorAttributes(), attributes);
  EXPECT_DOUBLE_EQ(whiteOf(attributes->at("ODNameForegroundColorAttributeName")), 0.52);
  // The dark mode's star is light, the standard one's dark.
  const QColor light = P::ratingStarImage().pixelColor(P::ratingStarImage().rect().center());
  setMode(0);
  const QColor darkStar = P::ratingStarImage().pixelColor(P::ratingStarImage().rect().center());
  EXPECT_GT(light.lightness(), darkStar.lightness());
}

}  // namespace
}  // namespace od
