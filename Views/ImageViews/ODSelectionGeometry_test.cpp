/*
 * Checks the selection geometry first as plain functions with hand-computed rectangles, then
 * through an image view and its document. The table-driven tests run each row under its own trace
 * text and compare through one shared rectangle helper. The view tests use the fixture's defaults,
 * context and document, where settings written early in a test shape the later calls. They
 * therefore depend on the order of their statements.
 */
#include "Views/ImageViews/ODSelectionGeometry.h"

#include <gtest/gtest.h>

#include "tests/SelectionToolTestSupport.h"

namespace od {
namespace {

// Non-fatal expectations are used, so one wrong rectangle reports all of its differing components
// at once.
void expectRect(CGRect r, double x, double y, double w, double h) {
  EXPECT_DOUBLE_EQ(r.origin.x, x);
  EXPECT_DOUBLE_EQ(r.origin.y, y);
  EXPECT_DOUBLE_EQ(r.size.width, w);
  EXPECT_DOUBLE_EQ(r.size.height, h);
}

// In the centre row the half extents 3.2 and 5.3 are truncated to 3 and 5 about (10, 10). In the
// lossless row the edges 7 and 41 go to 0 and 48, and 7 and 8 go to 0 and 16.
TEST(SelectionGeometry, RectangleFromTwoPoints) {
  struct Case {
    const char* name;
    CGPoint p, q;
    bool shift;
    ODSelectionRectOptions options;
    CGRect expected;
  };
  const CGSize none{}, square{1, 1}, wide{2, 1};
  const Case cases[] = {
      {"no constraint", {10, 10}, {30, 20}, false, {false, none, false}, {{10, 10}, {20, 10}}},
      {"Shift without a ratio is a square", {10, 10}, {30, 20}, true, {false, none, false}, {{10, 10}, {10, 10}}},
      {"1 : 1", {10, 10}, {30, 20}, false, {false, square, false}, {{10, 10}, {10, 10}}},
      {"1 : 1 reversed keeps the first point's corner", {30, 20}, {10, 10}, false, {false, square, false},
       {{20, 10}, {10, 10}}},
      {"2 : 1 shrinks the height", {0, 0}, {40, 40}, false, {false, wide, false}, {{0, 0}, {40, 20}}},
      {"Shift swaps 2 : 1 to 1 : 2", {0, 0}, {40, 40}, true, {false, wide, false}, {{0, 0}, {20, 40}}},
      {"from the centre", {10.7, 10.2}, {13.9, 15.5}, false, {true, none, false}, {{7, 5}, {6, 10}}},
      {"rounded halves away from zero", {0.5, 0.5}, {3, 3}, false, {false, none, false}, {{1, 1}, {3, 3}}},
      {"lossless grid", {7, 7}, {41, 8}, false, {false, none, true}, {{0, 0}, {48, 16}}},
  };
  for (const Case& k : cases) {
    // All rows fail at the same source line, so the name is what identifies the row.
    SCOPED_TRACE(k.name);
    const CGRect r = selectionRectForRectangle(k.p, k.q, k.shift, k.options);
    expectRect(r, k.expected.origin.x, k.expected.origin.y, k.expected.size.width, k.expected.size.height);
  }
  // 7 and 8 sit on either side of the rounding boundary between 0 and 16.
  EXPECT_EQ(losslessGridValue(7), 0);
  EXPECT_EQ(losslessGridValue(8), 16);
  EXPECT_EQ(losslessGridValue(41), 48);
}

TEST(SelectionGeometry, EllipseFromTwoPoints) {
  expectRect(selectionRectForEllipse({10, 10}, {30, 20}, false, false), 10, 10, 20, 10);
  // Shift grows the circle to the larger extent, its corner staying at the first point.
  expectRect(selectionRectForEllipse({10, 10}, {30, 20}, true, false), 10, 10, 20, 20);
  // Dragged down and left, the circle hangs below the first point: its top edge stays at y = 20
  // and its bottom reaches 0.
  expectRect(selectionRectForEllipse({30, 20}, {10, 10}, true, false), 10, 0, 20, 20);
  // Here the height is the larger extent, so the centre moves in x, from 15 to 25.
  expectRect(selectionRectForEllipse({10, 10}, {20, 40}, true, false), 10, 10, 30, 30);
  // From the centre the first point stays the centre, unrounded.
  expectRect(selectionRectForEllipse({10, 10}, {12.5, 11}, false, true), 7.5, 9, 5, 2);
  // The full extents are 5 and 2 after doubling. The circle takes 5, which lowers y to 10 - 2.5.
  expectRect(selectionRectForEllipse({10, 10}, {12.5, 11}, true, true), 7.5, 7.5, 5, 5);
}

// In the flipped row with Shift, the top right knob moves from (60, 40) to (0, 80). The width
// becomes 40 - 60 = -20 and flips to 20 from x = 0, and the height becomes 60. The square then
// cuts the height to 20, holding the corner (20, 20).
TEST(SelectionGeometry, KnobDragsFlipRenumberAndClamp) {
  struct Case {
    const char* name;
    ODKnob knob;
    CGPoint finish;
    bool shift;
    CGSize ratio;
    CGRect expected;
    ODKnob knobAfter;
  };
  // The selection (20, 20, 40, 20) on a 100 x 80 image; the start point is the knob's own.
  const Case cases[] = {
      {"top right past the left edge goes on as top left", kODKnobTopRight, {10, 50}, false, {}, {{10, 20}, {10, 30}},
       kODKnobTopLeft},
      {"bottom left past both edges", kODKnobBottomLeft, {70, 50}, false, {}, {{60, 40}, {10, 10}}, kODKnobTopRight},
      {"top middle below the bottom", kODKnobTopMiddle, {0, 10}, false, {}, {{20, 10}, {40, 10}}, kODKnobBottomEdge},
      {"right band past the left", kODKnobRightEdge, {5, 0}, false, {}, {{5, 20}, {15, 20}}, kODKnobLeftEdge},
      {"left edge past the image's edge", kODKnobLeftMiddle, {-30, 0}, false, {}, {{0, 20}, {60, 20}},
       kODKnobLeftMiddle},
      {"top beyond the image's height", kODKnobTopLeft, {20, 200}, false, {}, {{20, 20}, {40, 60}}, kODKnobTopLeft},
      {"one-axis knob keeps no ratio even with Shift", kODKnobRightMiddle, {80, 0}, true, {1, 1},
       {{20, 20}, {60, 20}}, kODKnobRightMiddle},
      {"a corner keeps the ratio about the opposite corner", kODKnobBottomLeft, {0, 0}, false, {1, 1},
       {{20, 0}, {40, 40}}, kODKnobBottomLeft},
      {"a flipped corner keeps the old anchor", kODKnobTopRight, {0, 80}, true, {}, {{0, 20}, {20, 20}},
       kODKnobTopLeft},
      {"no knob moves nothing", kODKnobNone, {90, 90}, false, {}, {{20, 20}, {40, 20}}, kODKnobNone},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A copy is passed because the function writes the renumbered knob back and the table is
    // const.
    ODKnob knob = k.knob;
    ODSelectionRectOptions o;
    o.aspectRatio = k.ratio;
    // An empty start point is enough: a valid knob replaces it with its own position, and no knob
    // moves nothing.
    const CGRect r = selectionRectResizedByKnob(CGRectMake(20, 20, 40, 20), &knob, {}, k.finish, k.shift, o, 100, 80);
    expectRect(r, k.expected.origin.x, k.expected.origin.y, k.expected.size.width, k.expected.size.height);
    EXPECT_EQ(knob, k.knobAfter);
  }
}

TEST(SelectionGeometry, MoveClampsAndSteps) {
  // The outline stays on the image; a selection wider than it keeps x at W - w.
  const CGPoint a = clampedOutlineOrigin({-5, 75}, {10, 10}, 100, 80);
  // The left limit lifts -5 to 0, and the upper one lowers 75 to 80 - 10.
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 70);
  // The content keeps one pixel over the image on every side.
  const CGPoint b = clampedContentOrigin({150, -40}, {20, 30}, 100, 80);
  // 150 lies beyond the width and becomes 100 - 1. At y = -40 a height of 30 ends below the image,
  // which gives 1 - 30.
  EXPECT_EQ(b.x, 99);
  EXPECT_EQ(b.y, -29);
  // The pointer moved 20 in x and 2 in y, so y is the coordinate held.
  const CGPoint c = constrainedSelectionPoint({30, 12}, true, {10, 10});
  EXPECT_EQ(c.y, 10);
  EXPECT_EQ(c.x, 30);
  const CGPoint d = constrainedSelectionPoint({12, 30}, true, {10, 10});
  EXPECT_EQ(d.x, 10);
  struct Border {
    std::int32_t border;
    double step;
    CGRect expected;
  };
  // Each row starts from (3, 10, 10, 10) on 100 x 80. In the last one only 80 - 20 = 60 of the
  // step fits, making the height 70.
  const Border borders[] = {
      {0, -5, {{0, 10}, {13, 10}}},  // stops at the left edge
      {0, 20, {{12, 10}, {1, 10}}},  // never under one pixel
      {1, 200, {{3, 10}, {97, 10}}},
      {1, -20, {{3, 10}, {1, 10}}},
      {2, -20, {{3, 0}, {10, 20}}},
      {3, 100, {{3, 10}, {10, 70}}},
  };
  for (const Border& k : borders) {
    // Border and step are packed into one number for the failure text: border 3 with step 100
    // shows as 3100.
    SCOPED_TRACE(k.border * 1000 + k.step);
    const CGRect r = selectionRectWithBorderStep(CGRectMake(3, 10, 10, 10), k.border, k.step, 100, 80);
    expectRect(r, k.expected.origin.x, k.expected.origin.y, k.expected.size.width, k.expected.size.height);
  }
}

// A 100 x 80 picture under the rectangle tool.
class SelectionGeometryView : public testsupport::SelectionToolFixture {};

// The case with the default on has to run first, because the call with it off clears the option
// the lossless grid depends on.
TEST_F(SelectionGeometryView, LosslessDefaultOffClearsTheDocumentsOption) {
  data->setLossLessSaveOption(true);
  defaults->setBool(true, "ODUseLosslessCroppingIfPossible");
  expectRect(view->selectionRectWithInitialPoint({7, 7}, {41, 8}, false, true), 0, 0, 48, 16);
  EXPECT_TRUE(data->lossLessSaveOption());
  defaults->setBool(false, "ODUseLosslessCroppingIfPossible");
  // Off the grid the exact extents 41 - 7 and 8 - 7 remain.
  expectRect(view->selectionRectWithInitialPoint({7, 7}, {41, 8}, false, true), 7, 7, 34, 1);
  // Although the call above just asked for a rectangle, it has written to the document.
  EXPECT_FALSE(data->lossLessSaveOption());
}

TEST_F(SelectionGeometryView, ArrowAndBorderStepsReachTheDocument) {
  // The arrow keys move the outline, not the pixels.
  context->userDefaults()->setValueForKey(PropertyValue(false), "arrowKeysMoveContentOfSelection");
  // The selection starts at x = 0, so a step to the left is absorbed completely.
  data->makeSelectionWithRect(CGRectMake(0, 10, 20, 10), 0, false);
  ASSERT_TRUE(view->hasSelectionShape());
  int changes = 0;
  // Only didChange is counted, so other kinds of notification do not affect the totals.
  auto token = data->addObserver("selectionShape", [&changes](const std::string&, KeyValueChange c) {
    if (c == KeyValueChange::didChange) ++changes;
  });
  // Already at the left edge: nothing is sent.
  view->moveSelectionContentForDirection(0, 1);
  EXPECT_EQ(changes, 0);
  // Up by 5, clamped at the top after 60.
  view->moveSelectionContentForDirection(2, 65);
  // 10 + 65 is limited to 80 - 10 = 70, and the shortened step still arrives as a single change.
  EXPECT_EQ(changes, 1);
  expectRect(data->selectedBounds(), 0, 70, 20, 10);
  view->moveBorderOfSelection(1, -50);
  // The right border's step of -50 is cut to -19, leaving one pixel of the 20.
  expectRect(data->selectedBounds(), 0, 70, 1, 10);
  // The observer holds a reference to the local counter, so it is removed before the counter goes
  // out of scope.
  data->removeObserver(token);
}

}  // namespace
}  // namespace od
