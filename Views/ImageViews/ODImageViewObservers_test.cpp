/*
 * Checks how an image view responds when its document's tool or selection changes and when its
 * selection timer fires. The tests change the document data, the host's key state or a user
 * default, then read the result back from the view or the document. Timer steps are made by
 * calling the handler directly, so no real time passes.
 */
#include <gtest/gtest.h>

#include "tests/SelectionToolTestSupport.h"

namespace od {
namespace {

using testsupport::SelectionToolFixture;

class ImageViewObservers : public SelectionToolFixture {};

TEST_F(ImageViewObservers, AToolChangeDropsTheSelectionButNotWhileUndoing) {
  data->makeSelectionWithRect(CGRectMake(20, 20, 20, 20), 0, false);
  data->setCurrentTool(12);
  EXPECT_TRUE(CGRectIsEmpty(data->selectedBounds()));
  EXPECT_FALSE(view->hasSelectionShape());

  // The tool changes back inside an undo: the selection made meanwhile stays.
  data->setCurrentTool(3);
  // Made after the switch to tool 3, because a tool change outside an undo would drop it.
  data->makeSelectionWithRect(CGRectMake(20, 20, 20, 20), 0, false);
  undo->registerUndo([&] { data->setCurrentTool(12); });
  undo->undo();
  EXPECT_EQ(data->currentTool(), 12);
  EXPECT_FALSE(CGRectIsEmpty(data->selectedBounds()));
}

TEST_F(ImageViewObservers, DashPhaseAdvancesOnlyWithASelectionInTheKeyWindow) {
  // The phase is static, so it may not be 0 here; later checks compare with this value.
  const double start = ODImageView::selectionDashPhase();
  view->selectionTimerDidFire();
  EXPECT_EQ(ODImageView::selectionDashPhase(), start);  // no selection
  data->makeSelectionWithRect(CGRectMake(20, 20, 20, 20), 0, false);
  selectionHost->key = false;
  view->selectionTimerDidFire();
  EXPECT_EQ(ODImageView::selectionDashPhase(), start);
  selectionHost->key = true;
  double last = start;
  // 22 steps of 0.5 add up to 11, so a phase starting from 0 passes its wrap: step 20 reaches 10,
  // step 21 returns to 0.
  for (int i = 0; i < 22; ++i) {
    selectionHost->redrawnRects.clear();
    view->selectionTimerDidFire();
    const double now = ODImageView::selectionDashPhase();
    EXPECT_TRUE(now == last + 0.5 || (last + 0.5 > 10 && now == 0)) << last << " -> " << now;
    EXPECT_FALSE(selectionHost->redrawnRects.empty());
    // Only the outline changes: what is redrawn covers its edges but not the middle.
    CGRect all = CGRectNull;
    for (const CGRect& r : selectionHost->redrawnRects) {
      EXPECT_FALSE(CGRectContainsPoint(r, CGPointMake(30, 30)));
      all = CGRectUnion(all, r);
    }
    // The union is a bounding box, so strips along the edges that each miss the middle can still
    // contain the whole selection together.
    EXPECT_TRUE(CGRectContainsRect(all, CGRectMake(20, 20, 20, 20)));
    last = now;
  }
}

TEST_F(ImageViewObservers, ToolTipOverTheSelection) {
  data->makeSelectionWithRect(CGRectMake(20, 20, 20, 20), 0, false);
  expectRect(view->selectionToolTipRect(), 20, 20, 20, 20);
  const std::string tip = view->toolTipAtViewPoint({30, 30});
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(tip.rfind("Commands for a selection:\n \xE2\x97\x8F move content", 0), 0u) << tip;
  EXPECT_NE(tip.find("press \xE2\x8C\x98 + \xE2\x8C\xA5 + mouse"), std::string::npos);
  // The selection spans 20 to 40 on both axes, which leaves this point outside.
  EXPECT_TRUE(view->toolTipAtViewPoint({80, 70}).empty());
  defaults->setBool(false, "ODShowToolTips");
  EXPECT_TRUE(view->toolTipAtViewPoint({30, 30}).empty());
  expectRect(view->selectionToolTipRect(), 20, 20, 20, 20);  // still kept
  data->removeSelection();
  EXPECT_TRUE(CGRectIsEmpty(view->selectionToolTipRect()));
}

}  // namespace
}  // namespace od
