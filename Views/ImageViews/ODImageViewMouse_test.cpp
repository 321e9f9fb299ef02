/*
 * These tests drive the view's mouse, wheel and gesture handlers with made-up events and check
 * which tracker starts and which messages reach the delegate. A recording delegate logs its calls
 * as strings, and a fake host collects the rectangles the view asks to redraw. The tables run many
 * cases against one view, so each pass first resets the state that the previous one may have left
 * behind. The hover test depends on the order of its moves, because the view remembers the last
 * polygon point.
 */
#include <gtest/gtest.h>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ImageViewFixture;

/// Grants every ability and records what the view sends, with the zoom point seen
/// while zooming.
/// A host whose scroll view scrolls vertically (the hand then has something to drag).
struct ScrollingHost : testsupport::FakeImageViewHost {
  bool hasVerticalScroller() const override { return true; }
};

// Claims every ability, so the view's ability checks always pass and the log shows the routing
// alone.
struct RoutingDelegate : ODImageViewDelegate {
  std::vector<std::string> calls;
  bool proceed = true;
  // Starts at a value that differs from both the (-1, -1) set by the wheel test and the pointer
  // position, so a missing zoom call cannot pass for a correct one.
  CGPoint zoomPointSeen{-9, -9};
  ODImageView* view = nullptr;

  bool respondsTo(ODImageViewAbility) const override { return true; }
  void prepareForMouseDownInImageView(ODImageView*, CGPoint) override { calls.push_back("prepare"); }
  bool shouldProceedWithMouseDownInImageView(ODImageView*) override {
    calls.push_back("proceed");
    return proceed;
  }
  bool imageViewCanZoomIn(ODImageView*) override { return true; }
  bool imageViewCanZoomOut(ODImageView*) override { return true; }
  void zoomInImageView(ODImageView* v) override {
    calls.push_back("zoomIn");
    // Must be read during the call, as scrollWheel restores the zoom point as soon as the delegate
    // returns.
    zoomPointSeen = v->zoomPoint();
  }
  void zoomOutImageView(ODImageView*) override { calls.push_back("zoomOut"); }
  // Keeps three characters of the six-decimal text, so 1.1 becomes "1.100000" and is logged as
  // "factor 1.1".
  void zoomFactorImageView(ODImageView*, double f) override { calls.push_back("factor " + std::to_string(f).substr(0, 3)); }
  void nextImageImageView(ODImageView*) override { calls.push_back("nextImage"); }
  void previousImageImageView(ODImageView*) override { calls.push_back("previousImage"); }
  void filePageDownImageView(ODImageView*) override { calls.push_back("nextPage"); }
  void filePageUpImageView(ODImageView*) override { calls.push_back("previousPage"); }
  // Returns the delegate's own address, a recognisable pointer that the test can compare with what
  // menuForEvent hands back.
  void* contextMenuForImageView(ODImageView*) override { return this; }
};

class ImageViewMouse : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
    // The host is replaced before the view is constructed, since the view receives it in its
    // constructor.
    host = std::make_shared<ScrollingHost>();
    host->scrollView = true;
    view = std::make_unique<ODImageView>(host);
    data = picture(100, 80);
    view->setImageData(data);
    recorder = std::make_shared<RoutingDelegate>();
    view->setDelegate(recorder);
  }
  static ODImageViewEvent at(double x, double y) {
    ODImageViewEvent e;
    e.locationInWindow = CGPointMake(x, y);
    return e;
  }
  std::shared_ptr<ODImageDocumentDataBridge> data;
  std::shared_ptr<RoutingDelegate> recorder;
};

TEST_F(ImageViewMouse, MouseDownAsksTheDelegateThenPicksTheTracker) {
  // One press per row: kind, tool, hand and pin set the state, proceed is the delegate's answer,
  // and tracker and clicks are the expected results.
  struct Case {
    const char* name;
    std::int32_t kind, tool;
    bool hand, pin, proceed;
    ODImageViewTracker tracker;
    std::int64_t clicks;  // recorded while recording is on
  };
  const Case cases[] = {
      {"selection tool", 0, 3, false, false, true, ODImageViewTracker::selection, 1},
      {"armed pin takes the click", 0, 3, false, true, true, ODImageViewTracker::none, 1},
      {"refused press", 0, 3, false, true, false, ODImageViewTracker::none, 0},
      {"rotation line", 1, 3, false, false, true, ODImageViewTracker::rotation, 0},
      {"rotation with Space", 1, 3, true, false, true, ODImageViewTracker::hand, 0},
      {"layer transform", 11, 3, false, false, true, ODImageViewTracker::layerTransform, 0},
      {"brightness mode", 10, 3, false, false, true, ODImageViewTracker::none, 0},
      {"tool 7", 0, 7, false, false, true, ODImageViewTracker::none, 1},
      {"cross-hair", 0, 34, false, false, true, ODImageViewTracker::crossHair, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    recorder->calls.clear();
    recorder->proceed = k.proceed;
    data->setSpecialToolKind(k.kind);
    data->setCurrentTool(k.tool);
    view->setHandTool(k.hand);
    // The refused row leaves its pin armed, which would swallow the next row's press. Taking a pin
    // disarms it, and the clear on the next line then drops the point this stored.
    if (view->isSettingPin()) view->takePinPoint(CGPointMake(0, 0));  // disarm a refused one
    view->clearPinPoint();
    if (k.pin) view->enableSetPin();
    // The count is cleared for every row, so clicks can be given as 0 or 1 instead of a running
    // total.
    view->recordMouseClicksClear();
    view->recordMouseClicksStart();
    view->mouseDown(at(10.4, 20.6));
    EXPECT_EQ(view->activeTracker(), k.tracker);
    EXPECT_EQ(view->recordMouseClicksCount(), k.clicks);
    // Both questions are expected in this order in every row, including the special modes and the
    // refused press.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"prepare", "proceed"}));
    // A pin that was taken has a nonnegative x. A refused press must leave the pin unset and, as
    // the next check shows, still armed.
    EXPECT_EQ(view->pinPoint().x >= 0, k.pin && k.proceed);
    EXPECT_EQ(view->isSettingPin(), k.pin && !k.proceed);
    // Ends the tracker so that the next row's mouseDown does not begin by sending a leftover
    // release.
    view->mouseUp(at(10, 20));
    EXPECT_EQ(view->activeTracker(), ODImageViewTracker::none);
  }
  // After the pin the next press starts the tool again.
  data->setCurrentTool(3);
  // The last row left the special kind at 0 and the delegate agreeing, so only the tool had to be
  // set for this press.
  view->mouseDown(at(5, 5));
  EXPECT_EQ(view->activeTracker(), ODImageViewTracker::selection);
}

TEST_F(ImageViewMouse, WheelAndGestures) {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  struct Case {
    const char* name;
    double dy;
    bool option, snap;
    bool scrolls;
    std::vector<std::string> calls;
    bool zoomPointAtPointer;
  };
  const Case cases[] = {
      {"plain wheel scrolls", 3, false, false, true, {}, false},
      {"Option, exactly one line", 1.0, true, false, false, {}, false},
      {"Option, a notch up", 3, true, false, false, {"zoomIn"}, false},
      {"Option, snapping", 3, true, true, false, {"zoomIn"}, true},
      {"Option, a notch down", -3, true, false, false, {"zoomOut"}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    recorder->calls.clear();
    context->userDefaults()->setValueForKey(PropertyValue(k.snap), "snapZoomToMousePosition");
    // A point outside the view serves as the known starting value, both for the zoom without
    // snapping and for the restore check below.
    view->setZoomPoint(CGPointMake(-1, -1));
    ODImageViewEvent e = at(30, 40);
    e.deltaY = k.dy;
    e.option = k.option;
    EXPECT_EQ(view->scrollWheel(e), k.scrolls);
    EXPECT_EQ(recorder->calls, k.calls);
    // Limited to zooming in because zoomOutImageView does not record the point it sees.
    if (!k.calls.empty() && k.calls[0] == "zoomIn") {
      EXPECT_EQ(recorder->zoomPointSeen, k.zoomPointAtPointer ? view->viewPointFromWindowPoint(e.locationInWindow)
                                                              : CGPointMake(-1, -1));
    }
    // Checked in every row, so it also covers wheel events that never reach the zoom code.
    EXPECT_EQ(view->zoomPoint(), CGPointMake(-1, -1));  // restored
  }

  struct Gesture {
    double magnification, dx, dy;
    bool swipe;
    const char* call;
  };
  // The first row pins down that a magnification of 0 counts as zooming in. The swipes (1, 1) and
  // (0.5, 1) show that the horizontal direction wins only once it reaches 1.
  const Gesture gestures[] = {{0, 0, 0, false, "factor 1.1"}, {-0.2, 0, 0, false, "factor 0.9"},
                              {0, 1, 1, true, "nextImage"},   {0, -1, 0, true, "previousImage"},
                              {0, 0.5, 1, true, "nextPage"},  {0, 0, -1, true, "previousPage"}};
  for (const Gesture& g : gestures) {
    SCOPED_TRACE(g.call);
    recorder->calls.clear();
    ODImageViewEvent e;
    e.magnification = g.magnification;
    e.deltaX = g.dx;
    e.deltaY = g.dy;
    if (g.swipe)
      view->swipeWithEvent(e);
    else
      view->magnifyWithEvent(e);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{g.call});
  }
  EXPECT_EQ(view->menuForEvent(at(1, 1)), recorder.get());
}

TEST_F(ImageViewMouse, PolygonHoverFindsItsCorners) {
  data->setCurrentTool(6);
  CGPtr<CGPath> polygon(CGPathCreateMutable());
  CGPathMoveToPoint(polygon.get(), nullptr, 20, 20);
  CGPathAddLineToPoint(polygon.get(), nullptr, 60, 20);
  view->setSelectionPath(polygon.get());
  // Drops the redraws caused by the setup, so that just those from hovering are counted.
  host->redrawnRects.clear();
  // This is the polygon's second point. No earlier hover point exists, so there is no old band to
  // erase either.
  view->mouseMoved(at(60, 20));
  EXPECT_TRUE(view->mouseIsInPolygonKnob());
  EXPECT_TRUE(host->redrawnRects.empty());  // no rubber band to a corner
  view->mouseMoved(at(40, 50));
  EXPECT_FALSE(view->mouseIsInPolygonKnob());
  // The first rectangle comes from the stored corner point, which is remembered although no band
  // was drawn to it; the second spans the path and the new pointer position.
  EXPECT_EQ(host->redrawnRects.size(), 2u);  // the old band erased, the new one drawn
}

}  // namespace
}  // namespace od
