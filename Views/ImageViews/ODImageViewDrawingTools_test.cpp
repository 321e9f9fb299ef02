/*
 * Drives the zoom, line, shape and cross-hair tools through simulated mouse events and checks the
 * preview state during the drag and the effects after the release. The fixture supplies the view,
 * document data, defaults and undo, and a delegate that records zoom requests replaces the view's
 * own. Tests loop over small case tables and reuse one view, so each case depends on the release
 * of the previous one having cleared the tool's state. The rectangle arithmetic is also checked
 * directly, without events.
 */
#include <gtest/gtest.h>

#include "Extensions/GraphicsCore/ODBezierPathExtensions.h"
#include "tests/SelectionToolTestSupport.h"

namespace od {
namespace {

using testsupport::SelectionToolFixture;

/// Records the zooms asked for, with the zoom point the view holds meanwhile.
struct ZoomDelegate : testsupport::SelectionRecordingDelegate {
  bool canZoomIn = true, canZoomOut = true;
  std::vector<std::string> zooms;
  // A value that differs from the view's idle (-1, -1), so a case can tell that no zoom call came
  // at all.
  CGPoint zoomPointSeen{-9, -9};
  bool imageViewCanZoomIn(ODImageView*) override { return canZoomIn; }
  bool imageViewCanZoomOut(ODImageView*) override { return canZoomOut; }
  void zoomInImageView(ODImageView* v) override {
    zooms.push_back("in");
    zoomPointSeen = v->zoomPoint();
  }
  void zoomOutImageView(ODImageView* v) override {
    zooms.push_back("out");
    zoomPointSeen = v->zoomPoint();
  }
  void zoomInImageView(ODImageView* v, double percentage) override {
    // The percentage is cut to a whole number, which makes the expected strings exact.
    zooms.push_back("fit " + std::to_string(int(percentage)));
    zoomPointSeen = v->zoomPoint();
  }
};

class DrawingTools : public SelectionToolFixture {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because the delegate is attached to the view it provides.
    SelectionToolFixture::SetUp();
    zoomer = std::make_shared<ZoomDelegate>();
    view->setDelegate(zoomer);
  }
  std::shared_ptr<ZoomDelegate> zoomer;
};

TEST_F(DrawingTools, ZoomFitsARectangleOf16PointsElseSteps) {
  data->setCurrentTool(13);
  struct Case {
    const char* name;
    CGPoint from, to;
    bool zoomOut, canZoomOut;
    std::vector<std::string> zooms;
    CGPoint zoomPoint;
  };
  const Case cases[] = {
      {"a click zooms in one step", {30.5, 30.5}, {30.5, 30.5}, false, true, {"in"}, {30, 30}},
      {"15 x 200 is a click", {10.5, 0.5}, {25.5, 79.5}, false, true, {"in"}, {10, 0}},
      // The view shows all of its 100 x 80 points: min(100 / 16, 80 / 16) x 100.
      {"16 x 16 fits", {10.5, 10.5}, {26.5, 26.5}, false, true, {"fit 500"}, {18, 18}},
      {"Option zooms out", {30.5, 30.5}, {30.5, 30.5}, true, true, {"out"}, {30, 30}},
      {"at the smallest scale nothing", {30.5, 30.5}, {30.5, 30.5}, true, false, {}, {-9, -9}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The recorder is shared by the cases, so what the previous one recorded is removed first.
    zoomer->zooms.clear();
    zoomer->zoomPointSeen = {-9, -9};
    zoomer->canZoomOut = k.canZoomOut;
    view->setZoomOutTool(k.zoomOut);
    view->mouseDown(at(k.from));
    view->mouseDragged(at(k.to));
    view->mouseUp(at(k.to));
    EXPECT_EQ(zoomer->zooms, k.zooms);
    // The expected points are whole because the pointer position reaches the tool without its
    // fraction: 10.5 to 26.5 becomes 10 to 26, with 18 in the middle.
    EXPECT_EQ(zoomer->zoomPointSeen.x, k.zoomPoint.x);
    EXPECT_EQ(zoomer->zoomPointSeen.y, k.zoomPoint.y);
    // The zoom point holds only during the delegate call, and the rectangle is gone after the
    // release.
    EXPECT_EQ(view->zoomPoint().x, -1);
    EXPECT_FALSE(view->zoomRectanglePath());
  }
}

TEST_F(DrawingTools, ShiftHoldsTheLineHorizontalOrVertical) {
  data->setCurrentTool(12);
  struct Case {
    CGPoint to, end;
  };
  // Mostly horizontal, mostly vertical, and the tie, which goes to horizontal.
  const Case cases[] = {{{10, 3}, {10, 0}}, {{3, 10}, {0, 10}}, {{5, 5}, {5, 0}}};
  for (const Case& k : cases) {
    // Packs the case into one number for the failure message: (10, 3) shows as 1003.
    SCOPED_TRACE(k.to.x * 100 + k.to.y);
    view->mouseDown(at({0.5, 0.5}, {.shift = true}));
    view->mouseDragged(at({k.to.x + 0.5, k.to.y + 0.5}, {.shift = true}));
    EXPECT_EQ(view->linePoints()[1].x, k.end.x);
    EXPECT_EQ(view->linePoints()[1].y, k.end.y);
    view->mouseUp(at({k.to.x + 0.5, k.to.y + 0.5}, {.shift = true}));
    // The release puts both ends back to the origin, so the end point has to be read before it.
    EXPECT_EQ(view->linePoints()[1].x, 0);
    EXPECT_EQ(view->linePoints()[1].y, 0);
  }
  // Without Shift, pressing it during the drag straightens the line.
  view->mouseDown(at({0.5, 0.5}));
  view->mouseDragged(at({10.5, 3.5}));
  EXPECT_EQ(view->linePoints()[1].y, 3);
  // Calls the tracker directly with a modifier change. The pointer has not moved, so only the
  // Shift state can flatten the line from y = 3 to 0.
  testView().trackMouse(ODImageViewTracker::line, ODImageViewTrackingPhase::flagsChanged, at({10.5, 3.5}, {.shift = true}),
                        {10, 3});
  EXPECT_EQ(view->linePoints()[1].y, 0);
  view->mouseUp(at({10.5, 3.5}));
}

TEST_F(DrawingTools, ShapeRectangles) {
  // Clipping is off first so that rectangles may run past the image, as the equal-sided one does
  // with its left edge at -10.
  setParameter("clipToVisibleArea", 0);
  // Dragging leftwards still covers both end pixels: 5.7 to 2.1 spans 2 to 6, and 5.2 to 9.9 spans
  // 5 to 10.
  expectRect(view->rectForShapeWithStartPoint({5.7, 5.2}, {2.1, 9.9}, 3, false), 2, 5, 4, 5);
  // Equal sides stay anchored at the start.
  expectRect(view->rectForShapeWithStartPoint({10.2, 10.2}, {2.1, 30.5}, 0, true), -10, 10, 21, 21);
  // From the centre: the start pixel's centre, the size doubled.
  defaults->setBool(true, "ODDrawFromCenter");
  // The centre becomes (10.5, 10.5) and the far corner (14, 13), so the half sizes 3.5 and 2.5
  // double to 7 x 5.
  expectRect(view->rectForShapeWithStartPoint({10.2, 10.7}, {13.1, 12.2}, 0, false), 7, 8, 7, 5);
  defaults->setBool(false, "ODDrawFromCenter");
  // Cut to the image with the parameter on: each edge stops at the image's edge.
  setParameter("clipToVisibleArea", 1);
  // Before the cut this spans 90 to 131 and 10 to 91; the 100 x 80 image leaves 10 x 70.
  expectRect(view->rectForShapeWithStartPoint({90.5, 10.5}, {130.2, 90.5}, 0, false), 90, 10, 10, 70);
  expectRect(view->rectForShapeWithStartPoint({10.2, 10.2}, {2.1, 30.5}, 0, true), 0, 10, 11, 21);

  struct Radii {
    double xr, yr, t, x, y;
  };
  // One case for each branch: the taller radius leads, the wider one leads, and both are equal.
  for (const Radii& k : {Radii{4, 8, 2, 3, 6}, Radii{8, 4, 2, 6, 3}, Radii{5, 5, 2, 3, 3}}) {
    const CGSize inner = ODImageView::roundedOutlineInnerRadii(k.xr, k.yr, k.t);
    EXPECT_DOUBLE_EQ(inner.width, k.x);
    EXPECT_DOUBLE_EQ(inner.height, k.y);
  }
}

TEST_F(DrawingTools, ShapePreviewsAndPaints) {
  data->setToolSize(3);
  setParameter("roundedRectXRadius", 4);
  setParameter("roundedRectYRadius", 4);
  // Each subpath begins with one move-to element, so counting those counts the subpaths. A missing
  // path counts as 0.
  const auto subpaths = [&] {
    auto bezier = ODBezierPath::bezierPathWithCGPath(view->shapePreviewPath());
    std::size_t n = 0;
    if (bezier)
      for (const auto& e : bezier->elements()) n += e.type == kODMoveToBezierPathElement;
    return n;
  };
  struct Case {
    std::int32_t tool;
    CGPoint to;
    std::size_t subpaths;
  };
  // With a tool size of 3, a drag from 10.5 to 15.5 covers 6 pixels, and an inset of 3 on each
  // side leaves nothing for an inner edge.
  const Case cases[] = {
      {14, {30.5, 30.5}, 1},  // filled: the rectangle
      {15, {30.5, 30.5}, 2},  // outline: inner and outer
      {17, {30.5, 30.5}, 2},
      {17, {15.5, 15.5}, 1},  // no larger than twice the line width: the outer only
      {19, {30.5, 30.5}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tool * 1000 + k.to.x);
    data->setCurrentTool(k.tool);
    // Cleared before the press, so the list compared at the end holds this drag's calls alone.
    zoomer->calls.clear();
    view->mouseDown(at({10.5, 10.5}));
    view->mouseDragged(at(k.to));
    ASSERT_TRUE(view->shapePreviewPath());
    EXPECT_EQ(subpaths(), k.subpaths);
    // Read after the drag and before the release, so the one added undo step comes from the
    // release and not from the preview.
    const std::size_t before = undo->undoCount();
    view->mouseUp(at(k.to));
    EXPECT_FALSE(view->shapePreviewPath());
    EXPECT_EQ(undo->undoCount(), before + 1);  // painted into the image
    EXPECT_EQ(zoomer->calls, (std::vector<std::string>{"modeOn", "modeOff"}));
  }
}

TEST_F(DrawingTools, CrossHairClicksUseTheLastRadius) {
  data->setCurrentTool(34);
  // Two view points per pixel, so that a one-point drag is half a pixel.
  data->silentSetDisplayXFactor(2);
  data->silentSetDisplayYFactor(2);
  view->invalidateSize();
  view->mouseDown(at({40.5, 40.5}));
  view->mouseDragged(at({60.5, 40.5}));
  // The drag of 20 points is 10 pixels at factor 2, from pixel 20 to pixel 30, which makes 10 the
  // stored radius.
  EXPECT_EQ(view->crossHairPoints()[1].x, 30);
  view->mouseUp(at({60.5, 40.5}));
  EXPECT_DOUBLE_EQ(defaults->doubleForKey("ODToolCrossHairRadiusLast"), 10);
  EXPECT_EQ(view->crossHairPoints()[0].x, 0);
  // No movement at all, then one point, which is half a pixel. Both are under one pixel and must
  // leave the stored radius at 10.
  for (const CGPoint end : {CGPoint{40.5, 40.5}, CGPoint{41.5, 40.5}}) {
    SCOPED_TRACE(end.x);
    selectionHost->redrawnRects.clear();
    view->mouseDown(at({40.5, 40.5}));
    view->mouseDragged(at(end));
    view->mouseUp(at(end));
    EXPECT_DOUBLE_EQ(defaults->doubleForKey("ODToolCrossHairRadiusLast"), 10);
    // The repainted image square reaches the last radius: 10 pixels, 20 points, from (40, 40).
    ASSERT_FALSE(selectionHost->redrawnRects.empty());
    // The last redraw is the one requested after painting. The bounds are inequalities, so a
    // somewhat larger area passes too.
    const CGRect painted = selectionHost->redrawnRects.back();
    EXPECT_LE(CGRectGetMinX(painted), 20);
    EXPECT_GE(CGRectGetMaxX(painted), 60);
  }
}

}  // namespace
}  // namespace od
