#include <gtest/gtest.h>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ImageViewFixture;

// A pen of width 10 on a 100 x 80 picture at 100 %. The counting host records every
// rectangle the view asks to redraw; each segment of a stroke asks for exactly its
// own update rectangle, which the view's update arithmetic gives for its points and
// pressure.
class ImageViewPen : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
    data = picture(100, 80);
    view->setImageData(data);
    data->setCurrentTool(9);
    data->setToolSize(10);
    data->setToolForeColor(RGBColor{65535, 0, 0});
    drainMainQueue();
    host->redrawnRects.clear();
  }
  static ODImageViewEvent at(double x, double y, float pressure = 1.0f, bool shift = false) {
    ODImageViewEvent e;
    e.locationInWindow = CGPointMake(x, y);
    e.pressure = pressure;
    e.shift = shift;
    return e;
  }
  /// The image pixel of an event at the window point, as the view converts it.
  CGPoint image(double x, double y) const {
    return view->imagePointFromViewPoint(view->viewPointFromWindowPoint(CGPointMake(x, y)));
  }
  /// The view rectangle a segment between two image points repaints.
  CGRect segment(CGPoint p, CGPoint q, double pressure) const {
    return view->viewUpdateRectFromImageUpdateRect(view->imageUpdateRectForImagePoints(p, q, pressure));
  }
  std::uint64_t hash() const { return testsupport::documentHash(data->docData().get()); }
  std::shared_ptr<ODImageDocumentDataBridge> data;
};

TEST_F(ImageViewPen, TabletPressureIsDoubledAndAMouseKeepsItsOwn) {
  struct Case {
    float sent;
    double used;
  };
  for (const Case& c : {Case{0.5f, 1.0}, Case{0.25f, 0.5}, Case{1.0f, 1.0}, Case{0.0f, 0.0}, Case{0.75f, 1.5}}) {
    SCOPED_TRACE(c.sent);
    EXPECT_DOUBLE_EQ(ODImageView::penPressure(c.sent), c.used);
  }
}

// Each stroke: the prepared dot at the press, one repaint per moved event, and at the
// release a segment only where the pointer moved since the last drag, painted with the
// previous event's pressure (1.0 without a drag). The stroke is one undo step that
// gives the picture back.
TEST_F(ImageViewPen, StrokesRepaintEachSegmentAndTheReleaseTakesThePreviousPressure) {
  struct Step {
    double x, y;
    float pressure;
  };
  struct Case {
    const char* name;
    float downPressure;
    std::vector<Step> drags;
    Step up;
    std::vector<std::pair<std::pair<Step, Step>, double>> segments;  // from, to, pressure used
  };
  const Step start{20, 20, 0};
  const Case cases[] = {
      {"a click paints only the dot", 0.25f, {}, {20, 20, 0}, {}},
      {"release where the drag ended", 1.0f, {{30, 20, 0.5f}}, {30, 20, 0}, {{{start, {30, 20, 0}}, 1.0}}},
      {"release after the drag", 1.0f, {{30, 20, 0.25f}}, {40, 20, 0},
       {{{start, {30, 20, 0}}, 0.5}, {{{30, 20, 0}, {40, 20, 0}}, 0.5}}},
      {"release without a drag", 0.25f, {}, {40, 25, 0}, {{{start, {40, 25, 0}}, 1.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t before = hash();
    const std::size_t steps = undo->undoCount();
    host->redrawnRects.clear();
    host->wholeRedraws = 0;
    view->mouseDown(at(start.x, start.y, c.downPressure));
    ASSERT_EQ(host->redrawnRects.size(), 1u);
    EXPECT_EQ(host->redrawnRects[0], segment(image(start.x, start.y), image(start.x, start.y),
                                             ODImageView::penPressure(c.downPressure)));
    for (const Step& d : c.drags) view->mouseDragged(at(d.x, d.y, d.pressure));
    view->mouseUp(at(c.up.x, c.up.y, c.up.pressure));
    ASSERT_EQ(host->redrawnRects.size(), 1 + c.segments.size());
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      const auto& [ends, pressure] = c.segments[i];
      EXPECT_EQ(host->redrawnRects[1 + i],
                segment(image(ends.first.x, ends.first.y), image(ends.second.x, ends.second.y), pressure))
          << "segment " << i;
    }
    EXPECT_EQ(host->wholeRedraws, 0);
    EXPECT_EQ(view->activeTracker(), ODImageViewTracker::none);
    ASSERT_EQ(undo->undoCount(), steps + 1);
    EXPECT_EQ(undo->undoActionName(), "Draw");
    EXPECT_NE(hash(), before);
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(hash(), before);
  }
}

// Shift from the start: a first move of (5, 2) keeps y (horizontal). Shift let go moves
// freely; pressed again, a move of (1, 4) keeps x from the current point (vertical).
TEST_F(ImageViewPen, ShiftLocksTheAxisOfItsFirstMove) {
  view->mouseDown(at(20, 20));
  view->mouseDragged(at(25, 22, 1.0f, true));
  view->mouseDragged(at(27, 25));
  view->mouseDragged(at(28, 29, 1.0f, true));
  view->mouseDragged(at(29, 33, 1.0f, true));
  view->mouseUp(at(29, 33, 1.0f, true));
  const CGPoint a = image(20, 20), b = image(25, 20), c = image(27, 25), d = image(27, 29), e = image(27, 33);
  const std::vector<CGRect> expected = {segment(a, a, 1), segment(a, b, 1), segment(b, c, 1), segment(c, d, 1),
                                        segment(d, e, 1)};
  EXPECT_EQ(host->redrawnRects, expected);
}

// A release Qt never delivers (the grab went elsewhere) must not leave the stroke open:
// the lost grab finishes it (the finish refreshes the film frame), and so does the next
// press, which then starts a stroke of its own.
TEST_F(ImageViewPen, ALostGrabEndsTheStroke) {
  int finished = 0;
  const auto token = data->addObserver("filmFrameGWorld", [&](const std::string&, KeyValueChange change) {
    if (change == KeyValueChange::didChange) ++finished;
  });
  view->mouseDown(at(20, 20));
  view->mouseDragged(at(30, 25));
  const std::size_t repaints = host->redrawnRects.size();
  drainMainQueue();
  EXPECT_EQ(finished, 0);
  view->mouseGrabLost();
  drainMainQueue();
  EXPECT_EQ(view->activeTracker(), ODImageViewTracker::none);
  EXPECT_EQ(host->redrawnRects.size(), repaints);  // no segment at the last place
  EXPECT_EQ(finished, 1);

  view->mouseDown(at(50, 50));
  view->mouseDragged(at(60, 50));
  view->mouseDown(at(10, 10));  // the release of the second stroke was lost
  drainMainQueue();
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(view->activeTracker(), ODImageViewTracker::penAndEraser);
  view->mouseUp(at(10, 10));
  drainMainQueue();
  EXPECT_EQ(finished, 3);
  data->removeObserver(token);
}

}  // namespace
}  // namespace od
