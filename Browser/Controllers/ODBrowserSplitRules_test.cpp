#include "Browser/Controllers/ODBrowserSplitRules.h"

#include <gtest/gtest.h>

namespace od {
namespace {

using S = ODBrowserSplit;

// A 1,000-point vertical split with a 200-point side bar and a 250-point preview pane:
// the side bar's divider stops where the item views keep 90 points before the preview,
// the preview's divider 90 points right of the side bar.
TEST(BrowserSplitRules, DividerLimits) {
  const ODBrowserSplitGeometry g{1000, 200, 250};
  struct Case {
    S split;
    std::size_t divider;
    double proposed, min, max;
  } cases[] = {
      {S::vertical, 0, 0, 128, 660},   {S::vertical, 1, 500, 290, 308}, {S::vertical, 2, 40, 40, 40},
      {S::horizontal, 0, 10, 202, -86}, {S::folders, 0, 50, 146, -46},  {S::other, 0, 70, 70, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.split) * 10 + int(c.divider));
    EXPECT_EQ(browserSplitMinCoordinate(c.split, c.proposed, c.divider, g), c.min);
    EXPECT_EQ(browserSplitMaxCoordinate(c.split, c.proposed, c.divider, g), c.max);
  }
}

TEST(BrowserSplitRules, CollapsingDividersAndFixedPreview) {
  // The item views never collapse, neither in the vertical nor in the horizontal split.
  EXPECT_FALSE(browserSplitCanCollapseSubview(S::vertical, 1));
  EXPECT_FALSE(browserSplitCanCollapseSubview(S::horizontal, 0));
  EXPECT_TRUE(browserSplitCanCollapseSubview(S::vertical, 0));
  EXPECT_TRUE(browserSplitCanCollapseSubview(S::vertical, 2));
  EXPECT_TRUE(browserSplitCanCollapseSubview(S::horizontal, 1));
  EXPECT_TRUE(browserSplitCanCollapseSubview(S::folders, 0));
  EXPECT_TRUE(browserSplitShouldHideDivider(S::vertical));
  EXPECT_TRUE(browserSplitShouldHideDivider(S::horizontal));
  EXPECT_FALSE(browserSplitShouldHideDivider(S::folders));
  // A preview pane of 192 points keeps its width on resize; 193 follows the window.
  EXPECT_FALSE(browserSplitShouldAdjustSubview(true, 192));
  EXPECT_TRUE(browserSplitShouldAdjustSubview(true, 193));
  EXPECT_TRUE(browserSplitShouldAdjustSubview(false, 100));
}

TEST(BrowserSplitRules, ResizeReactions) {
  ODBrowserSplitState ready{true, false, false, 1};
  // Collapsing the side bar turns the folders off, dragging it out turns them on; the
  // preview pane's state sets the preview type.
  ODBrowserSplitReaction r = browserSplitDidResize(S::vertical, ready, {true, false, true});
  EXPECT_EQ(r.showFolders, false);
  EXPECT_EQ(r.previewType, 0);
  r = browserSplitDidResize(S::vertical, ready, {false, false, false});
  EXPECT_EQ(r.showFolders, true);
  EXPECT_EQ(r.previewType, 1);
  // A preview in its own palette keeps its type; before the set-up is done the type is
  // left alone; the container's own moves are ignored.
  ODBrowserSplitState palette = ready;
  palette.previewType = 2;
  EXPECT_FALSE(browserSplitDidResize(S::vertical, palette, {false, false, true}).previewType);
  ODBrowserSplitState early = ready;
  early.initialized = false;
  EXPECT_FALSE(browserSplitDidResize(S::vertical, early, {false, false, true}).previewType);
  ODBrowserSplitState skipping = ready;
  skipping.skipsSplitResizingNotification = true;
  EXPECT_FALSE(browserSplitDidResize(S::vertical, skipping, {true, false, true}).showFolders);

  // The drop area: open, the fraction is stored; collapsed, none is, so re-opening
  // restores the earlier height. A split without height stores nothing.
  r = browserSplitDidResize(S::horizontal, ready, {false, false, false, 300, 400});
  EXPECT_EQ(r.storeFraction, 0.75);
  EXPECT_EQ(r.hideDropArea, false);
  r = browserSplitDidResize(S::horizontal, ready, {false, true, false, 400, 400});
  EXPECT_FALSE(r.storeFraction);
  EXPECT_EQ(r.hideDropArea, true);
  EXPECT_FALSE(browserSplitDidResize(S::horizontal, ready, {false, false, false, 0, 0}).storeFraction);
  ODBrowserSplitState configuring = ready;
  configuring.configuringHorizontalDivider = true;
  r = browserSplitDidResize(S::horizontal, configuring, {false, false, false, 300, 400});
  EXPECT_FALSE(r.storeFraction);
  EXPECT_FALSE(r.hideDropArea);
  EXPECT_FALSE(browserSplitDidResize(S::folders, ready, {true, true, true}).showFolders);
}

}  // namespace
}  // namespace od
