#include "Browser/Views/ODCoverFlowLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "Browser/Views/ODFlowViewRules.h"
#include "Browser/Views/ODLayerScrollerRules.h"

namespace od {
namespace {

ODScrollLayer strip(std::int64_t count, double spacing, QSizeF picture, QRectF bounds = {0, 0, 800, 500}) {
  ODScrollLayer s;
  s.spacing = QSizeF(spacing, spacing);
  s.imageLayerSize = picture;
  s.layersCount = count;
  s.bounds = bounds;
  s.sublayers.resize(std::size_t(count));
  for (std::int64_t i = 0; i < count; ++i) {
    ODFlowItemLayers& l = s.sublayers[std::size_t(i)];
    l.image.index = l.reflection.index = i;
    l.image.hitTestVisible = true;
    l.reflection.isReflection = true;
  }
  return s;
}

TEST(CoverFlowLayout, VisibleRangesAndPageSizes) {
  struct Case {
    std::int64_t count;
    double minX, maxX;
    ODFlowRange expected;
  } cases[] = {
      {10, -100, 300, {0, 6}},     // first -200/48 truncated is -4, raised to 0; last 200/48 up is 5
      {0, -100, 300, {0, 0}},      // an empty strip
      {10, 5000, 5400, {0, 10}},   // wholly past the last slot: every item
      {10, 200, 400, {2, 6}},      // first 100/48 = 2, last 300/48 up = 7
      {3, -1e300, 1e300, {0, 3}},  // hostile extents stay inside the items
  };
  const ODCoverFlowLayoutManager& manager = ODCoverFlowLayoutManager::layoutManager();
  for (const Case& c : cases) {
    const ODScrollLayer s = strip(c.count, 48, {200, 200});
    EXPECT_EQ(manager.visibleImagesRangeOfLayer(s, QRectF(c.minX, 0, c.maxX - c.minX, 100)), c.expected)
        << c.count << " items, " << c.minX << "..." << c.maxX;
  }
  const ODScrollLayer s = strip(10, 48, {200, 200});
  EXPECT_EQ(manager.pageSizeOfLayer(s, QRectF(0, 0, 400, 100)), 4);
  EXPECT_EQ(manager.pageSizeOfLayer(strip(10, 0, {200, 200}), QRectF(0, 0, 400, 100)), 0);
}

TEST(CoverFlowLayout, SideItemsTurnAndStandBackInOrder) {
  ODScrollLayer s = strip(5, 48, {200, 200});
  const ODCoverFlowLayoutManager& manager = ODCoverFlowLayoutManager::layoutManager();
  // No selected index: item 0 faces the viewer.
  manager.layoutAllSublayersOfLayer(s);
  EXPECT_EQ(s.sublayers[0].image.turn, ODLayer::Turn::none);
  EXPECT_EQ(s.sublayers[0].image.zPosition, -16);
  EXPECT_EQ(s.sublayers[1].image.turn, ODLayer::Turn::right);

  s.selected = 2;
  manager.layoutAllSublayersOfLayer(s);
  EXPECT_EQ(s.sublayers[1].image.turn, ODLayer::Turn::left);
  EXPECT_EQ(s.sublayers[3].image.turn, ODLayer::Turn::right);
  EXPECT_DOUBLE_EQ(s.sublayers[2].container.zPosition, -200);
  EXPECT_DOUBLE_EQ(s.sublayers[0].container.zPosition, -200.2);
  EXPECT_DOUBLE_EQ(s.sublayers[4].container.zPosition, -200.2);
  // Half a picture of room on each side of the facing one, then the spacing.
  EXPECT_DOUBLE_EQ(s.sublayers[1].container.frame.x(), 48 - 100);
  EXPECT_DOUBLE_EQ(s.sublayers[2].container.frame.x(), 96);
  EXPECT_DOUBLE_EQ(s.sublayers[3].container.frame.x(), 144 + 100);
  EXPECT_DOUBLE_EQ(manager.positionOfLayerWithIndex(3, s, 2), 100 + 144 + 100);
  EXPECT_DOUBLE_EQ(manager.positionOfSelectedDesktopImageInLayer(s), 100 + 96);
  // Lifted by the margin above the middle of the strip.
  EXPECT_DOUBLE_EQ(s.sublayers[2].container.frame.y(), (500 - 200) / 2.0 - 32);
  const std::vector<std::int64_t> order = ODCoverFlowLayoutManager::drawingOrder(s, {0, 5});
  EXPECT_EQ(order.back(), 2);
  EXPECT_TRUE((order[0] == 0 || order[0] == 4) && (order[1] == 0 || order[1] == 4));

  // An empty strip lays out nothing.
  ODScrollLayer empty = strip(0, 48, {200, 200});
  manager.layoutAllSublayersOfLayer(empty);
  EXPECT_TRUE(empty.sublayers.empty());
}

// At every view size the facing picture is drawn largest and every picture of the stage
// stays between the top and the bottom of the view: the side pictures' near edges once
// grew past the facing one and out of the top of a large view.
TEST(CoverFlowLayout, TheFacingPictureIsLargestAndAllStayInTheView) {
  const ODCoverFlowLayoutManager& manager = ODCoverFlowLayoutManager::layoutManager();
  for (const QSizeF view : {QSizeF(640, 480), QSizeF(1920, 1080), QSizeF(3840, 2160), QSizeF(300, 900)}) {
    constexpr double kMargin = 32;
    const QSizeF icon = ODFlowViewRules::iconSize(view, kMargin);
    ODScrollLayer s = strip(40, 48, icon, QRectF(QPointF(), view));
    s.bottomMargin = kMargin;
    s.selected = 20;
    s.bounds.moveLeft(manager.positionOfSelectedDesktopImageInLayer(s) - view.width() / 2);
    manager.layoutSublayersOfLayer(s);
    const ODFlowRange stage = manager.layoutRangeOfLayer(s);
    ASSERT_GT(stage.length, 4);
    // The height of each picture's left and right edges as drawn, and its top and bottom.
    const auto drawn = [&](std::int64_t i) {
      const ODCoverFlowLayoutManager::Matrix m = ODCoverFlowLayoutManager::planeTransform(s.sublayers[std::size_t(i)], s);
      double tallest = 0, top = 1e9, bottom = -1e9;
      for (const double u : {-icon.width() / 2, icon.width() / 2}) {
        double y[2];
        for (int e = 0; e < 2; ++e) {
          const double v = e ? icon.height() / 2 : -icon.height() / 2;
          const double w = m[2] * u + m[5] * v + m[8];
          EXPECT_GT(w, 0) << i;
          y[e] = (m[1] * u + m[4] * v + m[7]) / w;
        }
        tallest = std::max(tallest, y[1] - y[0]);
        top = std::min(top, y[0]);
        bottom = std::max(bottom, y[1]);
      }
      return std::array<double, 3>{tallest, top, bottom};
    };
    const double facing = drawn(20)[0];
    for (std::int64_t i = stage.location; i < stage.end() && i < 40; ++i) {
      const auto [tallest, top, bottom] = drawn(i);
      if (i != 20) {
        EXPECT_LT(tallest, facing) << view.width() << " x " << view.height() << ", item " << i;
      }
      EXPECT_GE(top, 0) << view.width() << " x " << view.height() << ", item " << i;
      EXPECT_LE(bottom, view.height()) << view.width() << " x " << view.height() << ", item " << i;
    }
  }
}

TEST(CoverFlowLayout, SelectionChangesTurnAndMoveItemsOverTime) {
  ODScrollLayer s = strip(6, 48, {200, 200}, {0, 0, 800, 500});
  const ODCoverFlowLayoutManager& manager = ODCoverFlowLayoutManager::layoutManager();
  s.selected = 1;
  manager.layoutAllSublayersOfLayer(s);
  ODFlowLayerAnimations turns(0.5);
  const double quarter = 3.14159265358979323846 / 4;

  // Item 1 faces, 2 stands turned on the right; selecting 2 turns 1 to the left and 2
  // to the front, both moving half a picture, over half a second.
  s.selected = 2;
  turns.willLayout(s, manager.layoutRangeOfLayer(s), 10.0);
  manager.layoutSublayersOfLayer(s);
  ASSERT_TRUE(turns.didLayout(s, 10.0));
  const ODLayerPose start1 = turns.presentation(s, 1, 10.0), start2 = turns.presentation(s, 2, 10.0);
  EXPECT_DOUBLE_EQ(start1.angle, 0);
  EXPECT_DOUBLE_EQ(start2.angle, quarter);
  EXPECT_DOUBLE_EQ(start1.x, 48);
  EXPECT_DOUBLE_EQ(start2.x, 96 + 100);
  EXPECT_DOUBLE_EQ(start1.imageZ, -16);
  double last1 = start1.angle, last2 = start2.angle, lastX = start2.x;
  for (double t = 10.05; t < 10.5; t += 0.05) {
    const ODLayerPose p1 = turns.presentation(s, 1, t), p2 = turns.presentation(s, 2, t);
    EXPECT_LT(p1.angle, last1) << t;   // turning away to the left
    EXPECT_LT(p2.angle, last2) << t;   // turning to the front
    EXPECT_LT(p2.x, lastX) << t;       // moving into the middle
    EXPECT_GT(p1.angle, -quarter) << t;
    EXPECT_GT(p2.angle, 0) << t;
    last1 = p1.angle, last2 = p2.angle, lastX = p2.x;
  }
  // Half way in time, the default curve is past half way (0.8024 of the change).
  EXPECT_NEAR(turns.presentation(s, 2, 10.25).angle, quarter * (1 - 0.8024), 0.002);
  EXPECT_TRUE(turns.isAnimating(10.49));
  EXPECT_FALSE(turns.isAnimating(10.5));
  EXPECT_EQ(turns.presentation(s, 1, 10.5), ODCoverFlowLayoutManager::modelPose(s.sublayers[1]));
  EXPECT_DOUBLE_EQ(turns.presentation(s, 1, 10.5).angle, -quarter);
  EXPECT_DOUBLE_EQ(turns.presentation(s, 2, 10.5).x, 96);
  // Items farther right keep their place and turn; only their depth follows the new
  // selection (one step nearer).
  const ODLayerPose far = turns.presentation(s, 4, 10.1), farModel = ODCoverFlowLayoutManager::modelPose(s.sublayers[4]);
  EXPECT_DOUBLE_EQ(far.x, farModel.x);
  EXPECT_DOUBLE_EQ(far.angle, quarter);
  EXPECT_GT(far.containerZ, -200.3);
  EXPECT_LT(far.containerZ, farModel.containerZ);

  // Back to 1 half way through: item 2 turns back from where it had got to, not from
  // the front.
  const ODLayerPose middle = turns.presentation(s, 2, 10.25);
  s.selected = 1;
  turns.willLayout(s, manager.layoutRangeOfLayer(s), 10.25);
  manager.layoutSublayersOfLayer(s);
  turns.didLayout(s, 10.25);
  EXPECT_EQ(turns.presentation(s, 2, 10.25), middle);
  EXPECT_DOUBLE_EQ(turns.presentation(s, 2, 10.75).angle, quarter);
  // The drawn mapping of a pose is the laid-out one once the glide is over.
  EXPECT_EQ(ODCoverFlowLayoutManager::planeTransform(s.sublayers[2], s, turns.presentation(s, 2, 11)),
            ODCoverFlowLayoutManager::planeTransform(s.sublayers[2], s));
  turns.removeAllAnimations();
  EXPECT_FALSE(turns.isAnimating(10.3));
}

TEST(CoverFlowLayout, HitsFindPicturesNotReflectionsOrStage) {
  ODScrollLayer s = strip(9, 48, {200, 200}, {0, 0, 800, 500});
  s.selected = 4;
  const ODCoverFlowLayoutManager& manager = ODCoverFlowLayoutManager::layoutManager();
  manager.layoutAllSublayersOfLayer(s);
  s.bounds.moveLeft(manager.positionOfSelectedDesktopImageInLayer(s) - 400);
  const QRectF facing = s.sublayers[4].container.frame.translated(-s.bounds.topLeft());
  EXPECT_EQ(ODCoverFlowLayoutManager::hitTest(s, facing.center()), 4);
  // Below the picture lies its reflection; the corner of the stage is empty.
  EXPECT_EQ(ODCoverFlowLayoutManager::hitTest(s, facing.center() + QPointF(0, 150)), std::nullopt);
  EXPECT_EQ(ODCoverFlowLayoutManager::hitTest(s, QPointF(2, 2)), std::nullopt);
  // A turned picture is found where it is drawn: the centre of its slot.
  const QRectF right = s.sublayers[5].container.frame.translated(-s.bounds.topLeft());
  EXPECT_EQ(ODCoverFlowLayoutManager::hitTest(s, right.center() + QPointF(10, 0)), 5);
  // Containers are never hit themselves.
  EXPECT_FALSE(s.sublayers[4].container.containsPoint({10, 10}));
  EXPECT_FALSE(s.sublayers[4].reflection.containsPoint({10, 10}));
}

TEST(CoverFlowLayout, PicturesFitAgainstTheFloor) {
  struct Case {
    QSizeF picture;
    bool reflection;
    QRectF expected;
  } cases[] = {
      {{300, 200}, false, {0, 100 - 67, 100, 100.0 * 2 / 3}},  // wide: on the bottom edge
      {{300, 200}, true, {0, 0, 100, 100.0 * 2 / 3}},         // its reflection hangs from the top
      {{100, 200}, false, {25, 0, 50, 100}},                  // tall: centred
      {{0, 0}, false, {0, 0, 100, 100}},                      // no picture: the frame
  };
  for (const Case& c : cases) {
    const QRectF got = ODLayer::fittedRect(QRectF(0, 0, 100, 100), c.picture, c.reflection);
    EXPECT_NEAR(got.x(), c.expected.x(), 1e-9);
    EXPECT_NEAR(got.y(), c.expected.y(), 1e-9);
    EXPECT_NEAR(got.width(), c.expected.width(), 1e-9);
    EXPECT_NEAR(got.height(), c.expected.height(), 1e-9);
  }
}

TEST(LayerScroller, KnobsAndPartsOfBothLooks) {
  ODLayerScrollerModel m;
  m.setMaxValue(9);
  const QRectF b(0, 0, 400, 20);
  // Slim look: slot is the whole width (no arrows), inset by 2 on each side.
  const QRectF knob = m.rectForPart(kODScrollerKnob, b);
  EXPECT_DOUBLE_EQ(knob.width(), 0.775 * 396);
  EXPECT_DOUBLE_EQ(knob.x(), 2);
  EXPECT_DOUBLE_EQ(knob.y(), 2);
  EXPECT_EQ(m.rectForPart(kODScrollerLeftArrow, b), QRectF(0, 0, 10, 20));
  EXPECT_EQ(m.rectForPart(kODScrollerTrack, b), QRectF(10, 0, 380, 20));
  EXPECT_EQ(m.rectForPart(7, b), QRectF());
  // The end caps are no arrows: a click there pages.
  EXPECT_EQ(m.testPart({3, 10}, b), kODScrollerKnob);
  EXPECT_TRUE(m.setCurrentValue(9));
  EXPECT_EQ(m.testPart({3, 10}, b), kODScrollerPageLeft);
  m.setMaxValue(40);
  EXPECT_DOUBLE_EQ(m.rectForPart(kODScrollerKnob, b).width(), 28);

  EXPECT_TRUE(m.setAppearance(std::make_shared<ODLegacyFlowScrollerAppearance>()));
  EXPECT_EQ(m.appearance().knobSlotHeight(), 16);
  m.setMaxValue(9);
  m.setCurrentValue(0);
  const QRectF legacy(0, 0, 400, 16);
  EXPECT_EQ(m.rectForPart(kODScrollerKnobSlot, legacy), QRectF(20, 0, 360, 16));
  EXPECT_EQ(m.rectForPart(kODScrollerRightArrow, legacy), QRectF(372, 0, 28, 16));
  EXPECT_EQ(m.testPart({5, 8}, legacy), kODScrollerLeftArrow);
  EXPECT_EQ(m.testPart({395, 8}, legacy), kODScrollerRightArrow);
  EXPECT_EQ(m.testPart({300, 8}, legacy), kODScrollerPageRight);
  EXPECT_EQ(m.appearance().leftNormalKnob(), "CF_Scroller_Knoob_Left_norma");
  EXPECT_EQ(m.appearance().middleNormalKnob(), "CF_Scroller_Knoob_Middle_nor");
  EXPECT_EQ(ODLionFlowScrollerAppearance().leftPressedArrow(), "");
}

TEST(LayerScroller, ValuesClampAndPagingRepeats) {
  ODLayerScrollerModel m;
  m.setMaxValue(9);
  struct Case {
    std::int64_t set, stored;
    bool changed;
  } cases[] = {{12, 9, true}, {-3, 0, true}, {0, 0, false}, {4, 4, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(m.setCurrentValue(c.set), c.changed) << c.set;
    EXPECT_EQ(m.currentValue(), c.stored) << c.set;
  }
  m.setPageSize(3);
  m.setCurrentValue(0);
  EXPECT_EQ(m.pagingStep(8, 0), 3);  // one page towards the target
  EXPECT_EQ(m.pagingStep(8, 1), 8);  // the jumping behaviour takes it at once
  m.setCurrentValue(7);
  EXPECT_EQ(m.pagingStep(8, 0), 8);  // within a page
  m.setCurrentValue(8);
  EXPECT_EQ(m.pagingStep(2, 0), 5);

  ODScrollerRepeat repeat;
  repeat.start(10.0);
  EXPECT_EQ(repeat.eventsDue(10.4), 0);
  EXPECT_EQ(repeat.eventsDue(10.5), 1);
  EXPECT_EQ(repeat.eventsDue(10.55), 0);
  EXPECT_EQ(repeat.eventsDue(10.81), 3);
  EXPECT_EQ(repeat.eventsDue(1e9), 100);  // a stalled loop fires a bounded number
}

TEST(FlowViewRules, IconSizesWheelAndMoves) {
  EXPECT_EQ(ODFlowViewRules::iconSize({800, 500}), QSizeF(436, 436));
  EXPECT_EQ(ODFlowViewRules::iconSize({400, 500}), QSizeF(300, 300));
  EXPECT_EQ(ODFlowViewRules::iconSize({400, 20}), QSizeF(0, 0));

  struct Wheel {
    double dx, dy;
    std::int64_t step;
  } wheels[] = {{0.2, 0, -1}, {-3.5, 1, 4}, {1, -2, 2}, {0, 0, 0}, {0, 0.01, -1}};
  for (const Wheel& w : wheels) EXPECT_EQ(ODFlowViewRules::wheelStep(w.dx, w.dy), w.step) << w.dx << ", " << w.dy;

  const ODFlowViewRules::ReloadSelection marked = ODFlowViewRules::reloadSelection({0, 0, 0, 1, 0, 1});
  EXPECT_EQ(marked.selected, 3);
  EXPECT_EQ(marked.unmark, std::vector<std::int64_t>{5});
  EXPECT_EQ(ODFlowViewRules::reloadSelection({0, 0}).selected, 0);

  using M = ODFlowViewRules::Move;
  struct MoveCase {
    std::int64_t old, delta, count, page;
    M move;
    std::int64_t target;
  } moves[] = {
      {9, 1, 10, 4, M::none, 9},    // past the end: clamped, nothing happens
      {0, -1, 10, 4, M::none, 0},
      {2, 3, 10, 4, M::glide, 5},
      {0, 999, 400, 4, M::jump, 399},
  };
  for (const MoveCase& c : moves) {
    const ODFlowViewRules::MovePlan plan = ODFlowViewRules::moveSelection(c.old, c.delta, c.count, c.page);
    EXPECT_EQ(plan.move, c.move) << c.old << "+" << c.delta;
    EXPECT_EQ(plan.target, c.target) << c.old << "+" << c.delta;
  }
  EXPECT_EQ(ODFlowViewRules::jumpStart(0, 399, 30), 391);
  EXPECT_EQ(ODFlowViewRules::jumpStart(399, 0, 30), 8);

  EXPECT_EQ(ODFlowViewRules::previewOrder(5, {3, 5}), (std::vector<std::int64_t>{5, 6, 4, 7, 3}));
  EXPECT_EQ(ODFlowViewRules::previewOrder(0, {0, 3}), (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_TRUE(ODFlowViewRules::previewOrder(0, {0, 0}).empty());
}

}  // namespace
}  // namespace od
