/*
 * Checks which mouse cursor the image view asks its host for, by pointer place, tool, selection,
 * text, slice and Command key. Most checks put data and view into a state, send one mouse move and
 * compare the name of the last cursor the host recorded; a few ask the view's static cursor
 * functions directly. The state stays in force within a test, so a later check builds on the tool,
 * selection or line set before it.
 */
#include <gtest/gtest.h>

#include "tests/SelectionToolTestSupport.h"

namespace od {
namespace {

using testsupport::SelectionToolFixture;

class ImageViewCursors : public SelectionToolFixture {
 protected:
  std::string cursorAt(CGPoint p) {
    // Without this, a move that sets no cursor would report the one left by the previous move
    // instead of "unchanged".
    selectionHost->cursors.clear();
    view->mouseMoved(at(p));
    return selectionHost->cursors.empty() ? "unchanged" : selectionHost->cursors.back().name;
  }
};

TEST_F(ImageViewCursors, OverTheRectangleSelection) {
  data->makeSelectionWithRect(CGRectMake(20, 20, 40, 20), 0, false);
  struct Case {
    const char* name;
    CGPoint window;
    bool command;
    const char* cursor;
  };
  // The selection spans 20 to 60 across and 20 to 40 up, so its top middle is (40, 40). The point
  // (30.5, 42.5) lies 2.5 above the top edge and still moves the selection; (75.5, 30.5) lies 15.5
  // right of the right edge at mid height.
  const Case cases[] = {
      {"Command over the top middle knob", {40.5, 40.5}, true, "resizeTopBottomExtendedPlusCursor"},
      {"the top middle knob", {40.5, 40.5}, false, "resizeTopBottomExtendedCursor"},
      {"just outside the top edge", {30.5, 42.5}, false, "moveCursor"},
      {"well inside", {30.5, 30.5}, false, "openHandExtendedCursor"},
      {"far outside", {80.5, 70.5}, false, "crosshairCursor"},
      {"the rotation knob", {75.5, 30.5}, false, "rotationAtRightCursor"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    selectionHost->command = k.command;
    EXPECT_EQ(cursorAt(k.window), k.cursor);
  }
  // The point gave the crosshair in the table above; with the host not key the same move must set
  // no cursor at all.
  selectionHost->key = false;
  EXPECT_EQ(cursorAt({80.5, 70.5}), "unchanged");
}

TEST_F(ImageViewCursors, RotationCursorsBySectorAndLineAngle) {
  // 350 and -10 are the same direction and must agree. 337.4 falls just short of 337.5, the
  // half-way angle between 315 and 360, so it still belongs to the bottom right.
  const std::pair<double, const char*> sectors[] = {{350, "rotationAtRightCursor"}, {-10, "rotationAtRightCursor"},
                                                    {30, "rotationAtTopRightCursor"}, {180, "rotationAtLeftCursor"},
                                                    {337.4, "rotationAtBottomRightCursor"}};
  for (const auto& [angle, name] : sectors) EXPECT_EQ(ODImageView::cursorForRotationAtAngle(angle).name, name) << angle;

  data->setSpecialToolKind(1);
  EXPECT_EQ(cursorAt({30.5, 30.5}), "crosshairCursor");  // no line yet
  // The change of direction lies just past 135: that angle itself is still clockwise, 136 no
  // longer is.
  const std::pair<double, const char*> lines[] = {{100, "rotationClockwiseCursor"},
                                                  {135, "rotationClockwiseCursor"},
                                                  {136, "rotationCounterClockwiseCursor"},
                                                  {0, "rotationCounterClockwiseCursor"}};
  for (const auto& [degrees, name] : lines) {
    SCOPED_TRACE(degrees);
    // A line whose angle -atan2(start - end) is the given one.
    const double a = -degrees * 3.14159265358979323846 / 180;
    // For 100 degrees a is -100 degrees, which puts the start near (46.5, 20.3) and the end at
    // (50, 40).
    view->setRotationPoints(CGPointMake(50 + 20 * std::cos(a), 40 + 20 * std::sin(a)), CGPointMake(50, 40));
    EXPECT_EQ(cursorAt({30.5, 30.5}), name);
  }
}

TEST_F(ImageViewCursors, SizedOutlinesAndToolCursors) {
  // The knob's cursor is named after the opposite corner.
  EXPECT_EQ(ODImageView::cursorForKnob(kODKnobTopLeft).name, "resizeBottomRightCursor");
  EXPECT_TRUE(ODImageView::cursorForKnob(kODKnobRotation).name.empty());
  // Twice the stamp radius against the 100 x 80 points shown: one dot beyond the view.
  data->setCurrentTool(22);
  setParameter("stampRadius", 30);
  // The steps of cursorAt are written out here because the cursor's size is checked as well as its
  // name.
  selectionHost->cursors.clear();
  view->mouseMoved(at({30.5, 30.5}));
  ASSERT_FALSE(selectionHost->cursors.empty());
  EXPECT_EQ(selectionHost->cursors.back().name, "stampToolCursorForSize");
  EXPECT_EQ(selectionHost->cursors.back().size.width, 60);
  // Twice 41 is 82, more than the 80 points of height though less than the 100 of width, so the
  // shorter side decides.
  setParameter("stampRadius", 41);
  EXPECT_EQ(cursorAt({30.5, 30.5}), "oneDotCursor");
  data->setCurrentTool(13);
  view->setZoomOutTool(true);
  EXPECT_EQ(cursorAt({30.5, 30.5}), "zoomOutToolCursor");
}

TEST_F(ImageViewCursors, OverTextsAndSlices) {
  auto text = ODText::text();
  text->setRect(CGRectMake(20, 20, 40, 20));
  // The loop below turns the text through this pointer, so the view must hold this very object.
  ASSERT_TRUE(view->insertTextAtIndex(text, 0));
  view->addSlice(ODSlice::sliceWithRect(CGRectMake(10, 50, 40, 20)));
  struct Case {
    const char* name;
    std::int32_t tool;
    double angleDegrees;
    CGPoint window;
    bool command;
    const char* cursor;
  };
  // The text spans 20 to 60 by 20 to 40, the slice 10 to 50 by 50 to 70. A slice edge is also
  // caught from just outside: 50.5 is past the right edge at 50.
  const Case cases[] = {
      {"text tool beside the text", 20, 0, {80.5, 30.5}, false, "IBeamCursor"},
      {"arrow beside the text", 0, 0, {80.5, 30.5}, false, "arrowCursor"},
      {"inside the text", 20, 0, {40.5, 30.5}, false, "openHandExtendedCursor"},
      {"the text's top-left corner", 0, 0, {20.5, 40.5}, false, "resizeBottomRightCursor"},
      {"Command over the corner", 20, 0, {20.5, 40.5}, true, "rotationAtTopLeftCursor"},
      // A quarter turn about the centre (40, 30) brings the top-left corner to (30, 10),
      // where it is the bottom-left one on screen.
      {"the turned text's corner", 20, 90, {30.5, 10.5}, false, "resizeTopRightCursor"},
      {"Command over the turned corner", 20, 90, {30.5, 10.5}, true, "rotationAtBottomLeftCursor"},
      {"inside the slice", 25, 0, {30.5, 60.5}, false, "openHandExtendedCursor"},
      {"the slice's bottom-left square", 25, 0, {11.5, 51.5}, false, "resizeTopRightCursor"},
      {"the slice's top band", 25, 0, {30.5, 69.5}, false, "resizeTopBottomExtendedCursor"},
      {"one pixel right of the slice", 25, 0, {50.5, 60.5}, false, "resizeLeftRightExtendedCursor"},
      {"away from the slice", 25, 0, {80.5, 20.5}, false, "crosshairCursor"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    data->setCurrentTool(k.tool);
    // Set on each pass, so that the quarter turn of one row does not carry over to the slice rows.
    text->setAngle(k.angleDegrees * 3.14159265358979323846 / 180);
    selectionHost->command = k.command;
    EXPECT_EQ(cursorAt(k.window), k.cursor);
  }
}

TEST_F(ImageViewCursors, AfterAMoveTheCursorFollowsThePointer) {
  // At 200 % the moved outline's image origin, taken as a view point, would be far from
  // the pointer: the cursor is the one for where the pointer is.
  data->silentSetDisplayXFactor(2);
  data->silentSetDisplayYFactor(2);
  view->invalidateSize();
  data->makeSelectionWithRect(CGRectMake(10, 10, 20, 20), 0, false);
  defaults->setInteger(0, "ODClickAndMoveBehaviour");
  selectionHost->cursors.clear();
  drag({{40.5, 40.5}, {90.5, 90.5}});
  // At 200 % the drag of 50 view points is 25 image pixels, and 10 + 25 = 35. On screen the
  // outline then spans 70 to 110, with the pointer at 90.5 well inside it.
  expectRect(data->selectedBounds(), 35, 35, 20, 20);
  ASSERT_FALSE(selectionHost->cursors.empty());
  EXPECT_EQ(selectionHost->cursors.back().name, "openHandExtendedCursor");
}

}  // namespace
}  // namespace od
