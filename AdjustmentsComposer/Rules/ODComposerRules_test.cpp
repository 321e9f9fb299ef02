/*
 * Checks the composer's rules by plain calls, without views or an event loop. Geometry is compared
 * with tables of worked numbers. Controllers are made from real effect objects, then driven like a
 * panel while the tests watch the effect's fields and the callbacks. The preview scheduler takes
 * its time as an argument, so its tests step a made-up clock and never wait; only the last test
 * runs work on a real queue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "AdjustmentsComposer/Rules/ODComposerGeometry.h"
#include "AdjustmentsComposer/Rules/ODComposerWork.h"
#include "AdjustmentsComposer/Rules/ODImageAdjustmentController.h"

namespace od {
namespace {

// ---- Preview view ------------------------------------------------------------------------------

TEST(ComposerPreviewView, FrameFollowsImageAndDisplayZoom) {
  // Each row holds the image size, zoom and screen scale, then the expected frame. In the floored
  // row, 50.5 by 16.5 becomes 50 by 16.
  struct Case {
    double w, h, zoom, scale, fw, fh;
  } cases[] = {
      {0, 0, 1, 1, 0, 0},          // no image
      {640, 480, 1, 1, 640, 480},  // one pixel per point
      {640, 480, 1, 2, 320, 240},  // a 2× screen halves the points
      {101, 33, 0.5, 1, 50, 16},   // floored
      {3, 3, 1.0 / 3.0, 1, 1, 1},  // single precision: 3 × (1/3) is 1, not 0.999…
  };
  for (const Case& c : cases) {
    const CGSize size =
        ODPreviewViewRules::frameSizeForImage(c.w, c.h, ODPreviewViewRules::displayZoom(c.zoom, c.scale));
    EXPECT_EQ(size.width, c.fw) << c.w << " at " << c.zoom;
    EXPECT_EQ(size.height, c.fh) << c.h << " at " << c.zoom;
  }
}

TEST(ComposerPreviewView, ZoomPointScalesWithTheFrameAndCentreIsKept) {
  // The frame's centre moves from (100, 50) to (200, 100), so the point doubles to (60, 80), both
  // in the result and in this variable.
  CGPoint zoomPoint{30, 40};
  const CGRect oldFrame{{0, 0}, {200, 100}}, newFrame{{0, 0}, {400, 200}};
  const CGPoint target = ODPreviewViewRules::scrollTarget(oldFrame, newFrame, {{0, 0}, {50, 50}}, zoomPoint);
  EXPECT_EQ(zoomPoint, (CGPoint{60, 80}));
  EXPECT_EQ(target, (CGPoint{60, 80}));
  // Half the content size is taken off: 60 − 25 and 80 − 20.
  EXPECT_EQ(ODPreviewViewRules::scrollOriginCentring(target, {50, 40}), (CGPoint{35, 60}));

  // Without a zoom point the visible centre scales with the frame.
  CGPoint none = ODPreviewViewRules::kNoZoomPoint;
  // The visible area's centre, (100, 50), is also the old frame's centre, so it must land on the
  // new one.
  const CGPoint centre = ODPreviewViewRules::scrollTarget(oldFrame, newFrame, {{50, 25}, {100, 50}}, none);
  EXPECT_EQ(centre, (CGPoint{200, 100}));
  // The marker must survive the call, or the next zoom would take it for a chosen point.
  EXPECT_EQ(none, ODPreviewViewRules::kNoZoomPoint);
  // A frame of no size counts as 1 wide instead of dividing by zero.
  CGPoint none2 = ODPreviewViewRules::kNoZoomPoint;
  // Old frame and visible area both get the centre 0.5, so the ratio is 1 and the target is the
  // new frame's centre.
  const CGPoint fromEmpty = ODPreviewViewRules::scrollTarget({{0, 0}, {0, 0}}, newFrame, {{0, 0}, {0, 0}}, none2);
  EXPECT_TRUE(std::isfinite(fromEmpty.x) && std::isfinite(fromEmpty.y));
}

TEST(ComposerPreviewView, PointerWheelPinchAndArrows) {
  EXPECT_EQ(ODPreviewViewRules::imagePointForViewPoint({100, 50}, 0.5), (CGPoint{200, 100}));

  using W = ODPreviewViewRules::WheelAction;
  // The 0.5 row stays within the ±1 dead zone; the last row shows a hand drag stopping a wheel
  // that would otherwise zoom.
  struct WheelCase {
    bool plain, option, dragging;
    double delta;
    W expected;
  } wheels[] = {
      {true, false, false, 3, W::scroll},  {true, true, false, 3, W::zoomIn},   {true, true, false, 0.5, W::none},
      {true, true, false, -3, W::zoomOut}, {false, false, false, 2, W::zoomIn}, {false, false, true, 5, W::none},
  };
  for (const WheelCase& c : wheels)
    EXPECT_EQ(ODPreviewViewRules::wheelAction(c.plain, c.option, c.dragging, c.delta), c.expected) << c.delta;
  // Only the sign of the magnification counts, not its size.
  EXPECT_EQ(ODPreviewViewRules::pinchFactor(0.2), 1.1);
  EXPECT_EQ(ODPreviewViewRules::pinchFactor(-0.2), 0.9);

  // An eighth of 400 by 320 is 50 by 40, so from (100, 100) a step up gives 140, or 60 with
  // natural scrolling. The left row sets the natural flag to show that sideways steps ignore it.
  struct ArrowCase {
    int direction;
    bool natural;
    CGPoint expected;
  } arrows[] = {
      {0, false, {100, 140}}, {0, true, {100, 60}}, {1, false, {100, 60}},
      {1, true, {100, 140}},  {2, true, {50, 100}}, {3, false, {150, 100}},
  };
  for (const ArrowCase& c : arrows)
    EXPECT_EQ(ODPreviewViewRules::arrowStepOrigin({100, 100}, {400, 320}, c.direction, c.natural), c.expected)
        << c.direction << " natural " << c.natural;
}

// ---- Controllers --------------------------------------------------------------------------------

class ComposerControllers : public ::testing::Test {
 protected:
  // Controllers are found by class name, so the classes must be registered before any lookup.
  void SetUp() override { ODImageAdjustmentController::registerControllerClasses(); }
  // Makes an effect of the type and the controller for it, and hands back both. The cast gives
  // null when the lookup yields another class. That is only an EXPECT, because GoogleTest's ASSERT
  // macros cannot be used in a function that returns a value.
  template <class C>
  std::shared_ptr<C> controllerFor(unsigned type, ODImageEffectPtr* effect) {
    *effect = ODImageEffects::effectOfType(type);
    auto controller = std::dynamic_pointer_cast<C>(ODImageAdjustmentController::imageAdjustmentControllerWithAdjustment(*effect));
    EXPECT_TRUE(controller) << type;
    return controller;
  }
};

TEST_F(ComposerControllers, EveryEffectFindsItsControllerByName) {
  for (unsigned type = 1; type <= 9; ++type) {
    auto effect = ODImageEffects::effectOfType(type);
    auto controller = ODImageAdjustmentController::imageAdjustmentControllerWithAdjustment(effect);
    ASSERT_TRUE(controller) << type;
    EXPECT_EQ(controller->title(), effect->name());
    // Ties the panel's name to the class name the effect asks for; renaming one without the other
    // breaks this.
    EXPECT_EQ(controller->nibName() + "Controller", effect->controllerClassName());
  }
  // The base effect names no controller class.
  EXPECT_FALSE(ODImageAdjustmentController::imageAdjustmentControllerWithAdjustment(
      std::make_shared<ODImageEffectBase>()));
}

TEST_F(ComposerControllers, BrightnessContrastFollowsOnlyItsFacet) {
  ODImageEffectPtr effect;
  auto c = controllerFor<ODBrightnessContrastImageAdjustmentController>(kEffectBrightnessContrast, &effect);
  auto* color = dynamic_cast<ODImageEffectBrightnessContrast*>(effect.get());
  int refreshes = 0;
  c->setValuesChanged([&] { ++refreshes; });
  c->setCurrentFacetIndex(1);
  // Choosing a facet may itself refresh, so counting starts after it.
  refreshes = 0;
  // Facet 1 shows the R values, so a change to G must not refresh the panel, while one to R must.
  c->effectValueChanged("contrastG");
  EXPECT_EQ(refreshes, 0);
  c->effectValueChanged("contrastR");
  EXPECT_EQ(refreshes, 1);

  c->setContrast(150);
  EXPECT_EQ(color->contrastR, 150);
  EXPECT_EQ(color->contrastAll, 100);
  // An index without a facet is accepted: reading gives 0, and the write below leaves the stored
  // 100s untouched.
  c->setCurrentFacetIndex(7);
  EXPECT_EQ(c->brightness(), 0);
  c->setBrightness(20);  // no facet 7: nothing written
  EXPECT_EQ(color->brightnessAll, 100);
  EXPECT_EQ(color->brightnessR, 100);

  // A new effect shows its master values again.
  c->setCurrentFacetIndex(3);
  auto other = ODImageEffects::effectOfType(kEffectBrightnessContrast);
  // A value set only on the new effect's master hue, so reading 12 shows both the new effect and
  // the master facet.
  dynamic_cast<ODImageEffectBrightnessContrast*>(other.get())->hueAll = 12;
  c->setImageAdjustment(other);
  EXPECT_EQ(c->currentFacetIndex(), 0);
  EXPECT_EQ(c->hue(), 12);
}

TEST_F(ComposerControllers, HighlightsShadowsArrowsKeepTheirLimits) {
  ODImageEffectPtr effect;
  auto c = controllerFor<ODHighlightsShadowsImageAdjustmentController>(kEffectHighlightsShadows, &effect);
  auto* hs = dynamic_cast<ODImageEffectHighlightsShadows*>(effect.get());
  std::vector<std::string> writes;
  c->setEffectChanged([&](const std::string& key) { writes.push_back(key); });
  constexpr int H = ODHighlightsShadowsImageAdjustmentController::kHighlightsTag;
  constexpr int S = ODHighlightsShadowsImageAdjustmentController::kShadowsTag;

  // One unit is 0.05 here, and the up arrow's 10 units make 0.5.
  c->sliderAskEncreaseValue(H, 1);  // right arrow
  EXPECT_NEAR(hs->highlights, 1.05, 1e-12);
  hs->highlights = 1.0;
  c->sliderAskEncreaseValue(H, 10);  // up arrow
  EXPECT_NEAR(hs->highlights, 1.5, 1e-12);
  // 1.58 + 0.5 would be 2.08; the value stops at the upper limit, which is compared exactly
  // because no rounded sum is left in it.
  hs->highlights = 1.58;
  c->sliderAskEncreaseValue(H, 10);
  EXPECT_EQ(hs->highlights, 1.6);

  writes.clear();
  // Already the lower limit, so the step down changes nothing and must report nothing.
  hs->shadows = -0.3;
  c->sliderAskDecreaseValue(S, 1);
  EXPECT_EQ(hs->shadows, -0.3);
  EXPECT_TRUE(writes.empty()) << "an unchanged value writes nothing";
  c->sliderAskEncreaseValue(999, 1);  // a slider of another tag
  EXPECT_TRUE(writes.empty());
  c->sliderAskEncreaseValue(S, 2);
  // Two units from the limit: −0.3 + 2 × 0.05. The whole step is reported once.
  EXPECT_NEAR(hs->shadows, -0.2, 1e-12);
  EXPECT_EQ(writes, std::vector<std::string>{"shadows"});
}

TEST_F(ComposerControllers, SharpenLimitFollowsTheMethodAndArrowsAlwaysWrite) {
  ODImageEffectPtr effect;
  auto c = controllerFor<ODSharpenEdgesImageAdjustmentController>(kEffectSharpenEdges, &effect);
  auto* sharpen = dynamic_cast<ODImageEffectSharpenEdges*>(effect.get());
  // Above method 1's limit of 50, so changing the method has to cut it.
  sharpen->sharpness = 300;
  c->setMethod(1);
  EXPECT_EQ(c->maxSharpenValue(), 50);
  EXPECT_EQ(sharpen->sharpness, 50);
  // The wider limit does not bring back the earlier 300.
  c->setMethod(0);
  EXPECT_EQ(c->maxSharpenValue(), 1000);
  EXPECT_EQ(sharpen->sharpness, 50);

  // A value already under the new limit must pass through the method change unaltered.
  sharpen->sharpness = 45;
  c->setMethod(1);
  EXPECT_EQ(sharpen->sharpness, 45);
  // Enough steps from 45 to run into the limit of 50.
  for (int i = 0; i < 6; ++i) c->sliderAskEncreaseValue(1);
  EXPECT_EQ(sharpen->sharpness, 50);

  int writes = 0;
  // The comparison adds 1 for the sharpness key and 0 for any other.
  c->setEffectChanged([&](const std::string& key) { writes += key == "sharpness"; });
  sharpen->sharpness = 0;
  // The value cannot fall below 0, yet the write is still reported, unlike the highlights and
  // shadows arrows at their limit.
  c->sliderAskDecreaseValue(10);
  EXPECT_EQ(sharpen->sharpness, 0);
  EXPECT_EQ(writes, 1) << "written again at 0";
}

// ---- List ------------------------------------------------------------------------------------

TEST(ComposerList, LayoutCollapseAndScrollViewHeight) {
  using namespace ODAdjustmentListRules;
  // With the header of 28 these items are 148 and 68 tall.
  std::vector<Item> items = {{true, 120, false}, {true, 40, false}};
  Layout open = layout(items, {0, 0}, 300, kNoInsertion, 1000.0);
  EXPECT_EQ(open.frames[0].size.height, 148);
  EXPECT_EQ(open.frames[1].origin.y, 148);
  EXPECT_EQ(open.listHeight, 1000) << "as tall as the scroll view while the content is shorter";
  items[0].collapsed = true;
  // Now 28 + 68 + 10 = 106 exceeds the scroll view's 100, so the content sets the height.
  Layout closed = layout(items, {0, 0}, 300, kNoInsertion, 100.0);
  EXPECT_EQ(closed.frames[0].size.height, 28);
  EXPECT_EQ(closed.frames[1].origin.y, 28);
  EXPECT_EQ(closed.listHeight, 28 + 68 + 10);
  EXPECT_EQ(layout({}, {0, 0}, 300, kNoInsertion, 500.0).listHeight, 500);
  EXPECT_EQ(layout({}, {0, 0}, 300, kNoInsertion, std::nullopt).listHeight, 0);

  // The band of one header opens before the insertion index, or after the last item.
  Layout band = layout(items, {0, 0}, 300, 1, std::nullopt);
  EXPECT_EQ(band.frames[1].origin.y, 28 + 28);
  // Index 2 equals the item count, so the band follows the last item. Without a scroll view the 10
  // points at the bottom are not added.
  EXPECT_EQ(layout(items, {0, 0}, 300, 2, std::nullopt).listHeight, 28 + 68 + 28);
  EXPECT_EQ(revertButtonX(300), 237);
  EXPECT_EQ(switchX(300), 264);
}

TEST(ComposerList, DropPositionsAndTargets) {
  using namespace ODAdjustmentListRules;
  // Grown by 10 on both sides, the first frame covers −10 to 110 with its middle at 50, and the
  // last 190 to 310 with its middle at 250.
  const std::vector<CGRect> frames = {{{0, 0}, {300, 100}}, {{0, 100}, {300, 100}}, {{0, 200}, {300, 100}}};
  struct Case {
    double y;
    std::size_t insertion, expected;
  } cases[] = {
      {20, kNoInsertion, 0},   // upper half of the first item
      {80, kNoInsertion, 1},   // lower half
      {-5, kNoInsertion, 0},   // within the 10 points above
      {315, kNoInsertion, 3},  // more than 10 below the last: the count
      {305, kNoInsertion, 3},  // lower half of the last, grown
      {80, 1, 1},              // still the lower half of item 0 with the band open above item 1
      {95, 1, 1},              // the open band belongs to item 1: its upper half
  };
  // x stays at 10, inside every frame, so y alone decides.
  for (const Case& c : cases)
    EXPECT_EQ(insertionIndexForPoint(frames, c.insertion, {10, c.y}), c.expected) << c.y;
  EXPECT_EQ(insertionIndexForPoint({}, kNoInsertion, {0, 0}), 0u);

  // Item 0 leaves the list before it is dropped at the end, so 3 becomes 2.
  EXPECT_EQ(dropTargetIndex(3, {0}), 2u);
  EXPECT_EQ(dropTargetIndex(0, {2}), 0u);
  // Item 1 dropped just after itself ends where it was.
  EXPECT_EQ(dropTargetIndex(2, {1}), 1u);
}

TEST(ComposerSplit, Limits) {
  EXPECT_EQ(ODComposerSplitRules::minimumCoordinate(true, 700, 0), 330);
  // 700 − 330; the third argument has no effect on the result.
  EXPECT_EQ(ODComposerSplitRules::minimumCoordinate(false, 700, 0), 370);
  EXPECT_EQ(ODComposerSplitRules::maximumCoordinate(true, 900), 400);
  EXPECT_EQ(ODComposerSplitRules::maximumCoordinate(false, 900), 800);
  // Both limits are excluded: a pane exactly at 330 or 400 keeps its width.
  EXPECT_FALSE(ODComposerSplitRules::leftPaneResizes(330));
  EXPECT_TRUE(ODComposerSplitRules::leftPaneResizes(350));
  EXPECT_FALSE(ODComposerSplitRules::leftPaneResizes(400));
}

// ---- Sequencing -----------------------------------------------------------------------------------

TEST(ComposerSequencing, TwentyChangesWithinATenthMakeOneRender) {
  ODPreviewUpdateScheduler scheduler;
  int renders = 0;
  double t = 0;
  // The last request comes at 0.076, so every one falls within a tenth of a second of the first.
  for (int i = 0; i < 20; ++i, t += 0.004) {
    scheduler.request(t);
    // A timer of an earlier request would fire here; it finds the request not yet due.
    if (scheduler.fire(t) == ODPreviewUpdateScheduler::Tick::startRender) ++renders;
  }
  EXPECT_EQ(renders, 0);
  // The due time left by the last request starts the single render and is then cleared.
  EXPECT_EQ(scheduler.fire(*scheduler.due()), ODPreviewUpdateScheduler::Tick::startRender);
  EXPECT_FALSE(scheduler.due());
  // Stays true until renderFinished is called; firing alone does not end a render.
  EXPECT_TRUE(scheduler.inProgress());
}

TEST(ComposerSequencing, AChangeDuringARenderStartsOnlyAfterIt) {
  ODPreviewUpdateScheduler scheduler;
  scheduler.request(0);
  ASSERT_EQ(scheduler.fire(0.1), ODPreviewUpdateScheduler::Tick::startRender);
  scheduler.request(0.15);
  // The request is due but a render is running, so it is put off by another 0.1 to 0.35, not
  // dropped.
  EXPECT_EQ(scheduler.fire(0.25), ODPreviewUpdateScheduler::Tick::retry);
  EXPECT_DOUBLE_EQ(*scheduler.due(), 0.35);
  EXPECT_EQ(scheduler.fire(0.35), ODPreviewUpdateScheduler::Tick::retry);
  // Finishing starts nothing by itself; the pending request waits for the next timer tick.
  scheduler.renderFinished();
  EXPECT_EQ(scheduler.fire(0.45), ODPreviewUpdateScheduler::Tick::startRender);
}

TEST(ComposerSequencing, OperationCountNeverGoesBelowZero) {
  ODComposerOperationCount count;
  // A finish without a start is ignored and reported as false.
  EXPECT_FALSE(count.finished());
  EXPECT_EQ(count.count(), 0);
  // True only on the step from 0 to 1, and finished likewise only on the step back to 0, so nested
  // operations signal once at each end.
  EXPECT_TRUE(count.started());
  EXPECT_FALSE(count.started());
  EXPECT_FALSE(count.finished());
  EXPECT_TRUE(count.finished());
  EXPECT_EQ(count.count(), 0);
}

TEST(ComposerSequencing, QueuesRunInOrderAndTheGroupWaitsForThem) {
  // Declared outside the block so that it outlives the queue that refers to it.
  ODServiceGroup group;
  std::vector<int> order;
  std::mutex mutex;
  {
    ODComposerQueue queue(kComposerDataSaveQueue, group);
    EXPECT_EQ(queue.label(), "com.quenbright.ordalith9.ajustmentscomposer.datasave");
    for (int i = 0; i < 50; ++i)
      queue.async([&, i] {
        // The queue's work may run on another thread than the test's, hence the lock; i is
        // captured by value because the loop moves on before the work runs.
        std::lock_guard lock(mutex);
        order.push_back(i);
      });
    // Returns once all 50 pieces of work are done, which is what makes reading the vector below
    // valid.
    group.wait();
    EXPECT_EQ(group.pending(), 0);
  }
  // Asserted, since the loop below indexes 50 entries.
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[std::size_t(i)], i);
}

}  // namespace
}  // namespace od
