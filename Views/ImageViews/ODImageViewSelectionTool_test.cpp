/*
 * Sends mouse presses, drags and releases to the image view and checks which action a press turns
 * into: crop, new or extended selection, outline move, pixel move, drag-out, knob resize, polygon
 * corner or magic pen. Events go in through the view. Results are read back from the document's
 * selected bounds, the view's temporary path, and the lists kept by the recorder and the host.
 * Those lists grow through a test, so checks on their size or last entry depend on the gestures
 * before them. Image y grows upwards, so a bottom edge has the smaller y.
 */
#include <gtest/gtest.h>

#include "Extensions/GraphicsCore/ODBezierPathExtensions.h"
#include "tests/SelectionToolTestSupport.h"

namespace od {
namespace {

using testsupport::SelectionToolFixture;

class SelectionToolPress : public SelectionToolFixture {
 protected:
  // Puts the selection straight into the document, so the mouse events that follow are the only
  // gesture under test. The view must already hold its outline, because a press is judged inside
  // or outside against it.
  void select(CGRect r) {
    data->makeSelectionWithRect(r, 0, false);
    ASSERT_TRUE(view->hasSelectionShape());
  }
};

TEST_F(SelectionToolPress, DoubleClickInsideCropsUnlessTurnedOff) {
  select(CGRectMake(20, 20, 40, 20));
  view->mouseDown(at({30.5, 30.5}, {}, 2));
  view->mouseUp(at({30.5, 30.5}));
  EXPECT_EQ(selectionHost->actions, std::vector<std::string>{"trimSelection:"});
  setParameter("disableDoubleClickToCrop", 1);
  view->mouseDown(at({30.5, 30.5}, {}, 2));
  view->mouseUp(at({30.5, 30.5}));
  // The list still holds the action from the first double-click, so a size of 1 means the second
  // one added nothing.
  EXPECT_EQ(selectionHost->actions.size(), 1u);
  // Outside, a double-click is a new selection's click: without a drag it removes.
  setParameter("disableDoubleClickToCrop", 0);
  view->mouseDown(at({80.5, 70.5}, {}, 2));
  view->mouseUp(at({80.5, 70.5}));
  // Cropping is on again here, so the unchanged count shows that the position of the click, not
  // the parameter, prevented the crop.
  EXPECT_EQ(selectionHost->actions.size(), 1u);
  EXPECT_TRUE(CGRectIsEmpty(data->selectedBounds()));
}

TEST_F(SelectionToolPress, NewSelectionsReplaceOrWithShiftAdd) {
  select(CGRectMake(10, 10, 10, 10));
  drag({{50.5, 50.5}, {60.5, 60.5}});
  // Both end pixels count: 50.5 snaps down to 50 and 60.5 up to 61, which gives 11 and not 10.
  expectRect(data->selectedBounds(), 50, 50, 11, 11);
  drag({{70.5, 10.5}, {80.5, 20.5}}, {.shift = true});
  // Bounds of both rectangles together: x runs from 50 to 81 and y from 10 to 61, hence 31 by 51.
  expectRect(data->selectedBounds(), 50, 10, 31, 51);
  // A click without a drag removes the selection, with Shift it keeps it.
  drag({{5.5, 70.5}, {5.5, 70.5}}, {.shift = true});
  expectRect(data->selectedBounds(), 50, 10, 31, 51);
  drag({{5.5, 70.5}, {5.5, 70.5}});
  EXPECT_TRUE(CGRectIsEmpty(data->selectedBounds()));
  EXPECT_FALSE(view->selectionPath());
  const std::vector<std::string> rectangleMode{"modeOn", "rectOn", "modeOff"};
  // Earlier drags recorded calls of their own, so only the last three are compared. A click that
  // selects nothing must still switch the mode off.
  EXPECT_EQ(std::vector<std::string>(recorder->calls.end() - 3, recorder->calls.end()), rectangleMode);
}

TEST_F(SelectionToolPress, OptionShiftClickSelectsThePredefinedSize) {
  defaults->setInteger(100, "ODPrefdefinedWidth");
  defaults->setInteger(50, "ODPrefdefinedHeight");
  // Large enough for the whole 100 by 50 rectangle. The tool is set again below because it is a
  // setting of the document, which is new.
  data = picture(200, 120);
  view->setImageData(data);
  data->setCurrentTool(3);
  view->mouseDown(at({10.5, 80.5}, {.shift = true, .option = true}));
  view->mouseUp(at({10.5, 80.5}));
  // The clicked pixel gives the left and top edges: x starts at 10, and y reaches down from 80 to
  // 30.
  expectRect(data->selectedBounds(), 10, 30, 100, 50);
}

TEST_F(SelectionToolPress, ClickAndMoveBehaviour) {
  struct Case {
    const char* name;
    std::int64_t behaviour;
    testsupport::SelectionKeys keys;
    bool pixelsMove;
    CGPoint origin;  // after a drag by (5, 3)
  };
  const Case cases[] = {
      {"behaviour 0 moves the outline", 0, {}, false, {25, 23}},
      {"behaviour 1 drags the picture out", 1, {}, false, {20, 20}},
      {"behaviour 1 with Shift moves the pixels along one axis", 1, {.shift = true}, true, {25, 20}},
      {"Command and Option move the outline", 1, {.option = true, .command = true}, false, {25, 23}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case needs a fresh selection: the Shift case leaves floating pixels, and the case after
    // it expects none.
    data->removeSelection();
    select(CGRectMake(20, 20, 40, 20));
    defaults->setInteger(k.behaviour, "ODClickAndMoveBehaviour");
    drag({{40.5, 30.5}, {43.5, 32.5}, {45.5, 33.5}}, k.keys, k.keys);
    // Tells the two kinds of move apart, since the bounds alone would look alike for an outline
    // and for its pixels.
    EXPECT_EQ(data->isFloatingSelection(), k.pixelsMove);
    const CGRect b = data->selectedBounds();
    EXPECT_EQ(b.origin.x, k.origin.x);
    EXPECT_EQ(b.origin.y, k.origin.y);
  }
}

TEST_F(SelectionToolPress, APlainDragInsideDragsTheSelectionOut) {
  select(CGRectMake(20, 20, 40, 20));
  defaults->setInteger(1, "ODClickAndMoveBehaviour");
  drag({{40.5, 30.5}, {45.5, 33.5}});
  ASSERT_EQ(selectionHost->drags.size(), 1u);
  std::vector<std::string> types;
  for (const ODImageViewDragItem& item : selectionHost->drags[0]) {
    types.push_back(item.type);
    EXPECT_FALSE(item.data.empty()) << item.type;
  }
  ASSERT_GE(types.size(), 3u);
  // Only the first three types and their order are fixed; further types may follow.
  EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 3),
            (std::vector<std::string>{"image/tiff", "OD region pasteboard type", "OD rect pasteboard type"}));
  expectRect(selectionHost->dragBounds[0], 20, 20, 40, 20);
  // The TIFF is a TIFF.
  const std::vector<std::uint8_t>& tiff = selectionHost->drags[0][0].data;
  ASSERT_GE(tiff.size(), 4u);
  EXPECT_TRUE((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M'));
}

TEST_F(SelectionToolPress, KnobsResizeButABandOutsideMoves) {
  select(CGRectMake(20, 20, 40, 20));
  // The bottom-right corner knob: the rectangle follows it.
  EXPECT_EQ(view->knobUnderPoint({60, 20}), kODKnobBottomRight);
  drag({{60.5, 20.5}, {65.5, 15.5}, {70.5, 10.5}});
  // The opposite corner (20, 40) stays put while the dragged one goes from (60, 20) to (70, 10),
  // so the size becomes 50 by 30.
  expectRect(data->selectedBounds(), 20, 10, 50, 30);
  EXPECT_EQ(recorder->sizes.back().width, 50);
  // The bottom band just below the edge, outside the selection: the outline moves.
  EXPECT_EQ(view->knobUnderPoint({40, 7}), kODKnobBottomEdge);
  drag({{40.5, 7.5}, {40.5, 2.5}});
  expectRect(data->selectedBounds(), 20, 5, 50, 30);
  // Command on a corner scales the selected pixels into the new rectangle.
  drag({{70.5, 35.5}, {90.5, 45.5}}, {.command = true}, {.command = true});
  expectRect(data->selectedBounds(), 20, 5, 70, 40);
  EXPECT_TRUE(data->isFloatingSelection());
}

TEST_F(SelectionToolPress, PolygonCornersAreAddedAndDragged) {
  data->setCurrentTool(6);
  for (CGPoint p : {CGPoint{10.5, 10.5}, CGPoint{50.5, 10.5}, CGPoint{50.5, 50.5}}) {
    view->mouseDown(at(p));
    view->mouseUp(at(p));
  }
  ASSERT_TRUE(view->selectionPath());
  expectRect(CGPathGetBoundingBox(view->selectionPath()), 10, 10, 40, 40);
  // Within 4 points of the corner (50, 50): it follows the pointer, no point is added.
  view->mouseDown(at({53.5, 47.5}));
  view->mouseDragged(at({60.5, 60.5}));
  view->mouseUp(at({70.5, 65.5}));
  // The corner ends where the button was released, (70, 65), not at the last drag position (60,
  // 60).
  expectRect(CGPathGetBoundingBox(view->selectionPath()), 10, 10, 60, 55);
  auto polygon = ODBezierPath::bezierPathWithCGPath(view->selectionPath());
  ASSERT_TRUE(polygon);
  // One move and two lines, as after the three clicks; a fourth element would mean the press had
  // added a corner.
  EXPECT_EQ(polygon->elementCount(), 3u);
  EXPECT_TRUE(CGRectIsEmpty(data->selectedBounds()));  // the document waits for the close
}

TEST_F(SelectionToolPress, MagicPenSelectsAroundTheClick) {
  data->setCurrentTool(5);
  view->mouseDown(at({30.5, 30.5}));
  view->mouseUp(at({30.5, 30.5}));
  EXPECT_TRUE(view->hasSelectionShape());
  EXPECT_TRUE(CGRectContainsPoint(data->selectedBounds(), CGPointMake(30.5, 30.5)));
}

}  // namespace
}  // namespace od
