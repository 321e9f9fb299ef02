#include <gtest/gtest.h>

#include "Backend/Shared/Entries/SliceEntries.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ImageViewFixture;

class SliceTool : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    data = picture(200, 100);
    view->setImageData(data);
    data->setCurrentTool(25);
  }
  std::shared_ptr<ODSlice> add(CGRect r) {
    auto s = ODSlice::sliceWithRect(r);
    view->addSlice(s);
    return s;
  }
  std::vector<CGRect> documentRects() const {
    std::vector<CGRect> rects;
    for (std::int64_t i = 0; i < data.get()->sliceCount(); ++i) rects.push_back(data.get()->sliceAtIndex(i)->rect());
    return rects;
  }
  std::vector<CGRect> viewRects() const {
    std::vector<CGRect> rects;
    for (const auto& s : view->sliceArray()) rects.push_back(s->rect());
    return rects;
  }
  std::shared_ptr<ODImageDocumentDataBridge> data;
};

// One push out of an obstacle: the smallest displacement that clears it with a pixel's
// gap, from the side the slice came from; both axes when they tie.
TEST(SlicePushAndCut, PushesAndCutsLeaveOnePixelGaps) {
  struct Push {
    const char* name;
    CGRect moved, intersection, before, expected;
  };
  const Push pushes[] = {
      {"from the left", {15, 0, 10, 10}, {20, 0, 5, 10}, {0, 0, 10, 10}, {9, 0, 10, 10}},
      {"from the right", {25, 0, 10, 10}, {25, 0, 5, 10}, {40, 0, 10, 10}, {31, 0, 10, 10}},
      {"from below", {0, 15, 10, 10}, {0, 20, 10, 5}, {0, 0, 10, 10}, {0, 9, 10, 10}},
      {"diagonally, a tie moves both", {15, 15, 10, 10}, {20, 20, 5, 5}, {0, 0, 10, 10}, {9, 9, 10, 10}},
      {"the smaller of two", {15, 18, 10, 10}, {20, 20, 5, 8}, {0, 0, 10, 10}, {9, 18, 10, 10}},
      {"no side it came from: unchanged", {2, 2, 10, 10}, {5, 5, 5, 5}, {0, 0, 10, 10}, {2, 2, 10, 10}},
  };
  for (const Push& c : pushes)
    EXPECT_EQ(ODImageView::invalidateSliceForMovingIntersectionRect(c.moved, c.intersection, c.before), c.expected)
        << c.name;

  struct Cut {
    const char* name;
    CGRect rect, intersection;
    CGPoint anchor;
    ODKnob knob;
    CGRect expected;
  };
  const Cut cuts[] = {
      {"new slice towards larger x", {0, 0, 30, 10}, {20, 0, 10, 10}, {0, 0}, kODKnobNone, {0, 0, 19, 10}},
      {"new slice towards smaller x", {10, 0, 30, 10}, {10, 0, 5, 10}, {40, 0}, kODKnobNone, {16, 0, 24, 10}},
      {"new slice towards larger y", {0, 0, 10, 30}, {0, 25, 10, 5}, {0, 0}, kODKnobNone, {0, 0, 10, 24}},
      {"corner: both on a tie", {0, 0, 30, 30}, {25, 25, 5, 5}, {0, 0}, kODKnobNone, {0, 0, 24, 24}},
      {"the right edge knob cuts its own side", {0, 0, 30, 30}, {25, 0, 5, 30}, {0, 15}, kODKnobRightEdge, {0, 0, 24, 30}},
      {"the top edge knob may not cut sideways", {0, 0, 30, 30}, {25, 0, 5, 30}, {15, 0}, kODKnobTopEdge, {0, 0, 30, 30}},
  };
  for (const Cut& c : cuts)
    EXPECT_EQ(ODImageView::invalidateSliceIntersectionRect(c.rect, c.intersection, c.anchor, c.knob), c.expected)
        << c.name;
}

// A new slice dragged into an existing one stops a pixel before it, on the side facing
// the press; it becomes current, is added to both lists with undo, and a sliver makes none.
TEST_F(SliceTool, DrawingANewSliceIsCutBackAndUndoable) {
  add(CGRectMake(40, 0, 20, 50));
  drag({{10, 10}, {30, 20}, {60, 30}});
  ASSERT_EQ(view->sliceArray().size(), 2u);
  EXPECT_EQ(view->sliceArray()[1]->rect(), CGRectMake(10, 10, 29, 20));
  EXPECT_EQ(view->currentSlice(), view->sliceArray()[1]);
  EXPECT_EQ(documentRects(), viewRects());
  ASSERT_TRUE(undo->undo());
  EXPECT_EQ(viewRects(), std::vector<CGRect>{CGRectMake(40, 0, 20, 50)});
  ASSERT_TRUE(undo->redo());
  EXPECT_EQ(documentRects().size(), 2u);

  drag({{100, 60}, {105, 90}});  // 5 pixels wide: no slice
  EXPECT_EQ(view->sliceArray().size(), 2u);
  EXPECT_TRUE(view->slicePathBounds().size.width == 0);
}

// A slice moved onto its neighbours is pushed back up to four times; a move that needs a
// fifth is refused and the slice stays. Either way it goes back at the end of both lists.
TEST_F(SliceTool, MovingPushesClearOrIsRefusedAfterFourPushes) {
  struct Case {
    const char* name;
    int obstacles;
    CGRect expected;
  };
  const Case cases[] = {
      {"three pushes", 3, CGRectMake(74, 0, 40, 40)},
      {"a fifth push refused", 4, CGRectMake(0, 0, 40, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->removeAllSlice();
    auto moving = add(CGRectMake(0, 0, 40, 40));
    for (int i = 0; i < c.obstacles; ++i) add(CGRectMake(119 - 2 * i, 0, 1, 40));
    drag({{20, 20}, {100, 20}});
    ASSERT_EQ(view->sliceArray().size(), std::size_t(c.obstacles + 1));
    EXPECT_EQ(view->sliceArray().back(), moving);
    EXPECT_EQ(moving->rect(), c.expected);
    EXPECT_EQ(documentRects(), viewRects());
  }
  // A press a pixel outside a slice's edge takes that slice.
  view->removeAllSlice();
  auto slice = add(CGRectMake(50, 20, 40, 40));
  drag({{70, 19}, {80, 9}});
  EXPECT_EQ(slice->rect(), CGRectMake(60, 10, 40, 40));
}

// Resizing through the opposite edge flips the rectangle and goes on with the mirrored
// knob; a side of 5 pixels or less at the release removes the slice.
TEST_F(SliceTool, ResizeFlipsThroughTheOppositeEdgeAndSliversGo) {
  struct Case {
    const char* name;
    ODKnob knob;
    CGPoint to;
    CGRect expected;
    ODKnob renumbered;
  };
  const Case cases[] = {
      {"top right, width through", kODKnobTopRight, {5, 40}, {5, 10, 5, 30}, kODKnobTopLeft},
      {"top right, both through", kODKnobTopRight, {5, 5}, {5, 5, 5, 5}, kODKnobBottomLeft},
      {"top edge, height through", kODKnobTopEdge, {20, 4}, {10, 4, 20, 6}, kODKnobBottomEdge},
      {"left edge, no flip", kODKnobLeftEdge, {0, 15}, {0, 10, 30, 20}, kODKnobLeftEdge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->removeAllSlice();
    auto s = add(CGRectMake(10, 10, 20, 20));
    view->setCurrentSlice(s);
    // The tracker's press makes the path; a press on the slice does the same here.
    view->mouseDown(at({20, 20}));
    ODKnob k = c.knob;
    EXPECT_EQ(view->resizeSliceWithImagePoint(c.to, &k), c.expected);
    EXPECT_EQ(k, c.renumbered);
    view->mouseUp(at({20, 20}));
  }

  view->removeAllSlice();
  add(CGRectMake(10, 10, 40, 40));
  // Grab the right edge band and pull it to 4 pixels from the left edge.
  drag({{49, 30}, {30, 30}, {14, 30}});
  EXPECT_TRUE(view->sliceArray().empty());
  EXPECT_EQ(data.get()->sliceCount(), 0);
  EXPECT_EQ(view->currentSlice(), nullptr);
}

// A key move goes a pixel and puts the slice back at the end of both lists; against a
// neighbour it stops with the gap.
TEST_F(SliceTool, KeyMovesReAddAtTheEnd) {
  auto first = add(CGRectMake(10, 10, 20, 20));
  add(CGRectMake(32, 10, 20, 20));
  drag({{20, 20}, {20, 20}});  // select the first
  ASSERT_EQ(view->currentSlice(), first);
  view->moveSliceForDirection(1);
  EXPECT_EQ(first->rect(), CGRectMake(11, 10, 20, 20));
  EXPECT_EQ(view->sliceArray().back(), first);
  EXPECT_EQ(documentRects(), viewRects());
  view->moveSliceForDirection(3);
  EXPECT_EQ(first->rect(), CGRectMake(11, 11, 20, 20));
  // The arrow keys move the way they point (the slice's y grows upward); other tools
  // leave the keys alone.
  struct Key {
    int arrow;
    CGPoint origin;
  };
  const Key keys[] = {{2, {11, 12}}, {3, {11, 11}}, {0, {10, 11}}, {1, {11, 11}}};
  for (const Key& k : keys) {
    EXPECT_TRUE(view->moveSliceForArrowKey(k.arrow));
    EXPECT_EQ(first->rect().origin, k.origin) << k.arrow;
  }
  data->setCurrentTool(3);
  EXPECT_FALSE(view->moveSliceForArrowKey(1));
  EXPECT_EQ(first->rect().origin, CGPointMake(11, 11));
}

// At 400 slices neither the tool nor the command adds one, and the user is told each time.
TEST_F(SliceTool, TheFullDocumentRefusesAloud) {
  for (int i = 0; i < 400; ++i) data.get()->addSlice(nullptr);
  view->addSlice(ODSlice::sliceWithRect(CGRectMake(0, 0, 10, 10)));
  drag({{100, 50}, {150, 90}});
  EXPECT_TRUE(view->sliceArray().empty());
  EXPECT_EQ(data.get()->sliceCount(), 400);
  EXPECT_EQ(host->refusals.size(), 2u);
}

}  // namespace
}  // namespace od
