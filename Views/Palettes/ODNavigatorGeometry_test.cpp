#include "Views/Palettes/ODNavigatorGeometry.h"

#include <gtest/gtest.h>

namespace od {
namespace {

void expectRect(CGRect r, double x, double y, double w, double h, const char* what) {
  EXPECT_DOUBLE_EQ(r.origin.x, x) << what;
  EXPECT_DOUBLE_EQ(r.origin.y, y) << what;
  EXPECT_DOUBLE_EQ(r.size.width, w) << what;
  EXPECT_DOUBLE_EQ(r.size.height, h) << what;
}

// A 4000 x 1000 image in a 200 x 200 view: fitted to the width, centred vertically
// (ceiling for the left edge, floor for the bottom), half a point inside.
TEST(OverviewGeometry, FitsCentresAndFramesTheVisiblePart) {
  const CGRect bounds = CGRectMake(0, 0, 200, 200);
  const CGRect R = overviewImageRect(CGSizeMake(4000, 1000), bounds);
  expectRect(R, 0.5, 75.5, 199, 49, "wide image");
  expectRect(overviewImageRect(CGSizeMake(1000, 3000), CGRectMake(0, 0, 201, 200)), 68.5, 0.5, 65, 199,
             "tall image in an odd width");

  // The window shows 1000 x 500 of the 8000 x 2000 view (zoom 200 %), scrolled to (2000, 500).
  const CGRect document = CGRectMake(0, 0, 8000, 2000);
  const CGRect clip = CGRectMake(2000, 500, 1000, 500);
  const CGRect V = overviewVisibleImageRect(R, clip, document, true, true);
  expectRect(V, 0.5 + 2000 * 199 / 8000.0, 75.5 + 500 * 49 / 2000.0, 1000 * 199 / 8000.0, 500 * 49 / 2000.0,
             "visible part");
  // A direction that cannot scroll shows the whole extent.
  expectRect(overviewVisibleImageRect(R, clip, document, false, true), R.origin.x, V.origin.y, R.size.width,
             V.size.height, "no horizontal scroller");
  expectRect(overviewVisibleImageRect(R, clip, document, false, false), R.origin.x, R.origin.y, R.size.width,
             R.size.height, "image fits the window");

  // Dragging the frame by (10, 2) points scrolls by the document's ratio.
  const CGPoint start = CGPointMake(V.origin.x + 5, V.origin.y + 3);
  const CGPoint grab = overviewGrabPoint(start, V, R);
  const CGPoint still = overviewDragScrollPoint(start, grab, R, document);
  EXPECT_NEAR(still.x, clip.origin.x, 1e-9);
  EXPECT_NEAR(still.y, clip.origin.y, 1e-9);
  const CGPoint moved = overviewDragScrollPoint(CGPointMake(start.x + 10, start.y + 2), grab, R, document);
  EXPECT_NEAR(moved.x, clip.origin.x + 10 * 8000 / 199.0, 1e-9);
  EXPECT_NEAR(moved.y, clip.origin.y + 2 * 2000 / 49.0, 1e-9);

  // A click beside the frame centres the visible part there.
  const CGPoint click = overviewClickScrollPoint(CGPointMake(150, 100), V, R, document);
  EXPECT_NEAR(click.x + clip.size.width / 2, (150 - R.origin.x) * 8000 / 199.0, 1e-9);
  EXPECT_NEAR(click.y + clip.size.height / 2, (100 - R.origin.y) * 2000 / 49.0, 1e-9);
}

TEST(OverviewGeometry, EmptyImageOrViewDrawsNothing) {
  expectRect(overviewImageRect(CGSizeMake(0, 0), CGRectMake(0, 0, 200, 200)), 0, 0, 0, 0, "no image");
  expectRect(overviewImageRect(CGSizeMake(10, 10), CGRectMake(0, 0, 0, 0)), 0, 0, 0, 0, "no room");
}

TEST(DetailGeometry, ZoomStepsStartAtTwoAndStayWithinOneToSeven) {
  ODDetailViewState state;
  EXPECT_EQ(state.scale(), 0);
  state.baseViewDidChange();
  EXPECT_EQ(state.scale(), 2);
  EXPECT_FALSE(state.hasPosition());
  int steps = 0;
  while (state.zoomIn()) ++steps;
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(state.scaleFactor(), 64);
  EXPECT_FALSE(state.zoomIn());
  state.baseViewDidChange();
  EXPECT_EQ(state.scale(), 7) << "a later base view keeps the zoom";
  while (state.zoomOut()) {
  }
  EXPECT_EQ(state.scale(), 1);
  EXPECT_EQ(state.scaleFactor(), 1);
}

// The middle cell and the picture's place in a 200 x 150 view on backing scales 1 and
// 2, at every step: the pointer's pixel starts at the cell, and the bars line up with it.
TEST(DetailGeometry, CellPictureAndMarkerAtEveryStep) {
  const CGRect bounds = CGRectMake(0, 0, 200, 150);
  for (double backing : {1.0, 2.0}) {
    ODDetailViewState state;
    state.baseViewDidChange();
    while (state.zoomOut()) {
    }
    for (int step = 1; step <= 7; ++step, state.zoomIn()) {
      const double s = state.scaleFactor();
      EXPECT_EQ(s, double(1 << (step - 1)));
      const CGRect cell = state.centralPointRect(bounds, backing);
      const double ox = std::floor(100 * backing - s / 2), oy = std::floor(75 * backing - s / 2);
      expectRect(cell, ox / backing, oy / backing, s / backing, s / backing, "cell");
      state.setPosition(CGPointMake(10, 3));
      const CGRect draw = state.rectForDraw(bounds, backing, CGSizeMake(40, 30));
      // Pixel (10, 3) begins exactly at the cell's corner.
      EXPECT_DOUBLE_EQ(draw.origin.x + 10 * s / backing, cell.origin.x);
      EXPECT_DOUBLE_EQ(draw.origin.y + 3 * s / backing, cell.origin.y);
      EXPECT_DOUBLE_EQ(draw.size.width, 40 * s / backing);
      const auto bars = ODDetailViewState::markerBars(bounds, cell);
      expectRect(bars[0], cell.origin.x, 134, cell.size.width, 16, "top bar");
      expectRect(bars[1], cell.origin.x, 0, cell.size.width, 16, "bottom bar");
      expectRect(bars[2], 184, cell.origin.y, 16, cell.size.height, "right bar");
      expectRect(bars[3], 0, cell.origin.y, 16, cell.size.height, "left bar");
    }
  }
}

}  // namespace
}  // namespace od
