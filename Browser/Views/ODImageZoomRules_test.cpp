#include "Browser/Views/ODImageZoomRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace od {
namespace {

// A 2500 x 1000 picture in a 1000 x 400 view: fitted, it shows at 40 % of its real size.
ODImageZoomRules fortyPercent(double ratio = 1) {
  ODImageZoomRules z;
  z.bounds = CGRectMake(0, 0, 1000, 400);
  z.imageWidth = 2500;
  z.imageHeight = 1000;
  z.devicePixelRatio = ratio;
  return z;
}

TEST(ImageZoomRules, StepsGoToTheNeighbouringPercentages) {
  struct Case {
    double fromPercent;
    unsigned up, down;
  } cases[] = {{40, 50, 33}, {100, 125, 85}, {1, 5, 1}, {5000, 5000, 3200}, {0.5, 5, 0}, {6000, 6000, 5000}};
  for (const Case& c : cases) {
    ODImageZoomRules z = fortyPercent();
    z.zoom = z.percentsToZoom(c.fromPercent);
    const double start = z.zoom;
    ODImageZoomRules up = z, down = z;
    up.zoom = z.higherZoomValue();
    down.zoom = z.lowerZoomValue();
    EXPECT_EQ(up.zoomInPercent(), c.up) << c.fromPercent;
    if (c.down) EXPECT_EQ(down.zoomInPercent(), c.down) << c.fromPercent;
    else EXPECT_EQ(down.zoom, start) << c.fromPercent;  // at or below 1 % the step down keeps the zoom
  }
  // The same in device pixels: on a display of ratio 2 the fitted picture is 80 %.
  EXPECT_EQ(fortyPercent(2).zoomInPercent(), 80u);
}

TEST(ImageZoomRules, FittingCentresTheImageAndOriginalSizeIsOnePixelPerDevicePixel) {
  ODImageZoomRules z = fortyPercent();
  z.bounds = CGRectMake(0, 0, 1000, 1000);
  const CGRect f = z.fittedImageRect();
  EXPECT_EQ(f.size.width, 1000);
  EXPECT_EQ(f.size.height, 400);
  EXPECT_EQ(f.origin.y, 300);
  z.zoom = z.originalSizeZoom();
  EXPECT_EQ(z.zoomInPercent(), 100u);
  EXPECT_EQ(z.imageRect().size.width, 2500);
}

TEST(ImageZoomRules, TheWheelStopsAtTheMinimumButTheMinusKeyGoesBelow) {
  ODImageZoomRules z = fortyPercent();
  z.minZoom = 1;
  EXPECT_FALSE(z.wheelZoom(-1, CGPointMake(500, 200)));
  EXPECT_EQ(z.zoom, 1);
  EXPECT_TRUE(z.stepZoom(false));
  EXPECT_EQ(z.zoomInPercent(), 33u);
  EXPECT_TRUE(z.wheelZoom(1, CGPointMake(500, 200)));
  EXPECT_EQ(z.zoomInPercent(), 50u);  // the next step above 33 %, already above the minimum
}

TEST(ImageZoomRules, LocationIsClampedAndPanningFollowsOnlyOverflowingAxes) {
  ODImageZoomRules z = fortyPercent();
  z.setLocation(CGPointMake(0.8, -0.9));
  EXPECT_EQ(z.location.x, 0.5);
  EXPECT_EQ(z.location.y, -0.5);

  // A tall picture, narrower than the view even when zoomed: only vertical drags pan.
  ODImageZoomRules tall;
  tall.bounds = CGRectMake(0, 0, 1000, 1000);
  tall.imageWidth = 500;
  tall.imageHeight = 2000;
  tall.zoom = 2;
  const CGSize over = tall.overflow();
  EXPECT_LT(over.width, 0);
  EXPECT_EQ(over.height, 1000);
  tall.dragBy(CGPointMake(100, 100), over);
  EXPECT_EQ(tall.location.x, 0);
  EXPECT_DOUBLE_EQ(tall.location.y, -0.1);
  // Panned to the top, the image's top edge lies on the view's top edge.
  tall.setLocation(CGPointMake(0, 0.5));
  const CGRect r = tall.imageRect();
  EXPECT_EQ(r.origin.y + r.size.height, 1000);
}

TEST(ImageZoomRules, ZoomingKeepsThePointerOrCentreStill) {
  ODImageZoomRules z = fortyPercent();
  // The top-right corner of the picture: the 100 % view shows that corner.
  z.setLocation(z.locationFromPoint(CGPointMake(1000, 400)));
  z.zoom = z.originalSizeZoom();
  EXPECT_EQ(z.location.x, 0.5);
  EXPECT_EQ(z.location.y, 0.5);
  const CGRect r = z.imageRect();
  EXPECT_EQ(r.origin.x + r.size.width, 1000);
  EXPECT_EQ(r.origin.y + r.size.height, 400);

  // A wheel turn over the picture's left quarter pans towards it.
  ODImageZoomRules w = fortyPercent();
  EXPECT_TRUE(w.wheelZoom(1, CGPointMake(250, 200)));
  EXPECT_DOUBLE_EQ(w.location.x, -0.25);
  EXPECT_DOUBLE_EQ(w.location.y, 0);
}

}  // namespace
}  // namespace od
