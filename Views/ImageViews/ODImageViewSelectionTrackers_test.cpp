#include <gtest/gtest.h>

#include <cmath>

#include "tests/SelectionToolTestSupport.h"

namespace od {
namespace {

using testsupport::SelectionToolFixture;

class SelectionTrackers : public SelectionToolFixture {};

TEST_F(SelectionTrackers, RectangleDragCoversEveryTouchedPixelAndReportsItsSize) {
  drag({{10.5, 10.5}, {20.2, 15.7}, {30.4, 20.6}});
  // Both points snap to pixel corners: pixels 10...30 and 10...20.
  expectRect(data->selectedBounds(), 10, 10, 21, 11);
  ASSERT_FALSE(recorder->sizes.empty());
  EXPECT_EQ(recorder->sizes.front().width, 0);  // the press shows an empty selection
  EXPECT_EQ(recorder->sizes.back().width, 11);  // the last drag, not the release
  EXPECT_EQ(recorder->calls.back(), "modeOff");
  EXPECT_GT(recorder->positions, 0);
}

TEST_F(SelectionTrackers, RectangleClampsToTheImageAndAnEllipseMayLeaveIt) {
  drag({{90.5, 70.5}, {150, 120}});
  expectRect(data->selectedBounds(), 90, 70, 10, 10);
  // The ellipse's temporary path keeps its full extent beyond the image.
  data->removeSelection();
  data->setCurrentTool(4);
  view->mouseDown(at({90.5, 70.5}));
  view->mouseDragged(at({150.2, 120.2}));
  const CGRect path = CGPathGetBoundingBox(view->selectionPath());
  EXPECT_DOUBLE_EQ(path.origin.x + path.size.width, 151);
  EXPECT_DOUBLE_EQ(path.origin.y + path.size.height, 121);
  view->mouseUp(at({150.2, 120.2}));
  EXPECT_FALSE(CGRectIsEmpty(data->selectedBounds()));
}

TEST_F(SelectionTrackers, CommandAtTheReleaseSelectsTheMinimum) {
  // Command at the press does nothing, at the release it trims.
  drag({{20.5, 20.5}, {60.5, 60.5}}, {.command = true}, {});
  expectRect(data->selectedBounds(), 20, 20, 41, 41);
  drag({{20.5, 20.5}, {60.5, 60.5}}, {}, {.command = true});
  const CGRect trimmed = data->selectedBounds();
  EXPECT_LT(trimmed.size.width, 41);
  EXPECT_TRUE(CGRectContainsRect(CGRectMake(20, 20, 41, 41), trimmed));
}

TEST_F(SelectionTrackers, ShiftChangeDuringTheDragRedrawsTheSquare) {
  view->mouseDown(at({10.5, 10.5}));
  view->mouseDragged(at({30.5, 20.5}));
  ODImageViewEvent shift = at({30.5, 20.5}, {.shift = true});
  testView().trackMouse(ODImageViewTracker::selection, ODImageViewTrackingPhase::flagsChanged, shift, {30.5, 20.5});
  const CGRect r = CGPathGetBoundingBox(view->selectionPath());
  EXPECT_EQ(r.size.width, r.size.height);
  view->mouseUp(shift);
  EXPECT_EQ(data->selectedBounds().size.width, data->selectedBounds().size.height);
}

TEST_F(SelectionTrackers, LassoIgnoresModifierChanges) {
  data->setCurrentTool(2);
  view->mouseDown(at({10, 10.5}));
  view->mouseDragged(at({40, 10.5}));
  const ODImageViewEvent shift = at({40, 10.5}, {.shift = true});
  testView().trackMouse(ODImageViewTracker::selection, ODImageViewTrackingPhase::flagsChanged, shift, {40, 10});
  view->mouseDragged(at({40, 40.5}));
  view->mouseUp(at({10, 40.5}));
  // The whole lasso is selected: a stray empty rectangle at its start would cut it there.
  expectRect(data->selectedBounds(), 10, 10, 30, 30);
}

TEST_F(SelectionTrackers, OutlineMoveSendsItsOffsetEvenWhenZeroAndPixelsOnlyWhenMoved) {
  data->makeSelectionWithRect(CGRectMake(20, 20, 20, 20), 0, false);
  setParameter("eraseContentWhileMovingSelection", 1);
  // A plain press well inside moves the outline with behaviour 0.
  defaults->setInteger(0, "ODClickAndMoveBehaviour");
  EXPECT_EQ(selectionAnnouncements([&] { drag({{30, 30}, {30, 30}}); }), 1);
  expectRect(data->selectedBounds(), 20, 20, 20, 20);
  // Moved by (5, 7), then by far beyond the edge: clamped.
  drag({{30, 30}, {33, 33}, {35, 37}});
  expectRect(data->selectedBounds(), 25, 27, 20, 20);
  drag({{35, 37.5}, {300, 300}});
  expectRect(data->selectedBounds(), 80, 60, 20, 20);
  EXPECT_TRUE(imageViewRectIsZero(view->selectionShapeBoundsForMoving()));

  // Shift moves the pixels under behaviour 1: nothing without movement.
  defaults->setInteger(1, "ODClickAndMoveBehaviour");
  EXPECT_EQ(selectionAnnouncements([&] { drag({{90, 70}, {90, 70}}, {.shift = true}); }), 0);
  EXPECT_FALSE(data->isFloatingSelection());
  drag({{90, 70}, {85, 65}, {80, 60}}, {.shift = true});
  EXPECT_TRUE(data->isFloatingSelection());
  expectRect(data->selectedBounds(), 70, 50, 20, 20);
  // A step of the pixels redraws where they were and where they are, not the whole view.
  view->mouseDown(at({80, 60}, {.shift = true}));
  selectionHost->wholeRedraws = 0;
  selectionHost->redrawnRects.clear();
  view->mouseDragged(at({75, 55}, {.shift = true}));
  EXPECT_EQ(selectionHost->wholeRedraws, 0);
  ASSERT_FALSE(selectionHost->redrawnRects.empty());
  CGRect all = CGRectNull;
  for (const CGRect& r : selectionHost->redrawnRects) all = CGRectUnion(all, r);
  EXPECT_TRUE(CGRectContainsRect(all, CGRectMake(65, 45, 25, 25)));
  EXPECT_LT(all.size.width * all.size.height, 50.0 * 50.0);
  view->mouseUp(at({75, 55}, {.shift = true}));
}

TEST_F(SelectionTrackers, RotationCommitsTenthsUnlessItEndsWhereItBegan) {
  defaults->setBool(true, "ODSelectionShowRotationOption");
  data->makeSelectionWithRect(CGRectMake(20, 20, 20, 20), 0, false);
  // The rotation knob sits right of the selection, on its middle.
  const CGPoint knob{std::floor(40 + 15) + 0.5, std::floor(30) + 0.5};
  EXPECT_EQ(view->knobUnderPoint(knob), kODKnobRotation);
  // Up and back: nothing is committed and the plain outline returns.
  EXPECT_EQ(selectionAnnouncements([&] { drag({knob, {knob.x, knob.y + 20}, knob}); }), 0);
  EXPECT_FALSE(view->rotatedPath());
  // A quarter turn counter-clockwise about the centre (30, 30): the read-out beside the
  // pointer follows the angle and goes at the release, the cursor shows the angle's sector.
  selectionHost->readouts.clear();
  view->mouseDown(at(knob));
  EXPECT_EQ(selectionHost->cursors.back().name, "rotationAtRightCursor");
  view->mouseDragged(at({30, 55}));
  EXPECT_TRUE(view->rotatedPath());
  EXPECT_DOUBLE_EQ(view->selectionRotationAngle(), 90);
  EXPECT_EQ(selectionHost->readouts, (std::vector<std::string>{"0.0 \u00b0", "90.0 \u00b0"}));
  EXPECT_TRUE(selectionHost->readoutShown);
  EXPECT_EQ(selectionHost->cursors.back().name, "rotationAtTopCursor");
  const int n = selectionAnnouncements([&] { view->mouseUp(at({30, 55})); });
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(view->rotatedPath());
  EXPECT_FALSE(selectionHost->readoutShown);
  // A small turn clockwise reads in tenths within 0...360.
  view->mouseDown(at(knob));
  view->mouseDragged(at({knob.x, knob.y - 1}));
  const double a = view->selectionRotationAngle();
  EXPECT_GT(a, 350);
  EXPECT_LT(a, 360);
  EXPECT_DOUBLE_EQ(a * 10, std::round(a * 10));
  view->mouseUp(at({knob.x, knob.y - 1}));
}

}  // namespace
}  // namespace od
