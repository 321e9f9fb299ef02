#include "Controllers/ImageWindow/ODEffectPaneRules.h"

#include <gtest/gtest.h>

namespace od {
namespace {

TEST(EffectPane, WidthInUse) {
  EXPECT_EQ(effectPaneWidth(std::nullopt), 300);
  EXPECT_EQ(effectPaneWidth(120), 300);
  EXPECT_EQ(effectPaneWidth(-5), 300);
  EXPECT_EQ(effectPaneWidth(300), 300);
  EXPECT_EQ(effectPaneWidth(412), 412);
  EXPECT_GT(effectPaneWidth(1LL << 40), 0);
}

TEST(EffectPane, DividerLimits) {
  // Split view 900 wide, divider 1: the canvas keeps 150, the pane 300.
  EXPECT_EQ(effectPaneDividerMinimum(900, 1, false), 150);
  EXPECT_EQ(effectPaneDividerMaximum(900, 1, false), 599);
  EXPECT_EQ(effectPaneClampDivider(40, 900, 1, false), 150);
  EXPECT_EQ(effectPaneClampDivider(800, 900, 1, false), 599);
  EXPECT_EQ(effectPaneClampDivider(400, 900, 1, false), 400);
  // Hidden: the divider stays at the far right whatever the drag.
  EXPECT_EQ(effectPaneClampDivider(400, 900, 1, true), 899);
  // Too narrow for both minimums: the canvas's wins.
  EXPECT_EQ(effectPaneClampDivider(200, 400, 1, false), 150);
}

TEST(EffectPane, Layout) {
  struct Case {
    int split, divider, pane;
    bool hidden;
    int canvas, paneX, paneWidth;
  };
  for (const Case& c : {
           Case{900, 1, 300, false, 599, 600, 300},
           Case{900, 1, 1, false, 898, 899, 1},      // sliding in
           Case{400, 1, 350, false, 150, 151, 249},  // the canvas keeps its minimum
           Case{900, 0, 300, true, 900, 900, 300},   // hidden: the canvas takes all
       }) {
    const ODEffectPaneLayout l = effectPaneLayout(c.split, c.divider, c.pane, c.hidden);
    EXPECT_EQ(l.canvasWidth, c.canvas) << c.split << " " << c.pane;
    EXPECT_EQ(l.paneX, c.paneX) << c.split << " " << c.pane;
    EXPECT_EQ(l.paneWidth, c.paneWidth) << c.split << " " << c.pane;
  }
}

TEST(EffectPane, WindowGrowth) {
  EXPECT_TRUE(effectPaneNeedsWindowGrowth(1200, 800, 1000, 1));   // picture wider than its view
  EXPECT_TRUE(effectPaneNeedsWindowGrowth(400, 800, 450, 1));     // no room for 150 + 300
  EXPECT_FALSE(effectPaneNeedsWindowGrowth(400, 800, 451, 1));    // d + 450 fits
  EXPECT_EQ(effectPaneWindowGrowth(300, 1920, 1000), 300);
  EXPECT_EQ(effectPaneWindowGrowth(300, 1920, 1800), 120);
  EXPECT_EQ(effectPaneWindowGrowth(300, 1920, 1920), 0);          // at the right edge
  EXPECT_EQ(effectPaneWindowGrowth(300, 1920, 2000), 0);
}

}  // namespace
}  // namespace od
