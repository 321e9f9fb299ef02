/*
 * Checks the crop geometry against worked numbers, then the widget with simulated mouse events.
 * The first two tests call the free functions and need no application object; the third creates
 * widgets, so it sets one up first and records what the delegate is told.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "Views/Kit/ODCropImagePreviewView.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

TEST(ODCropPreviewRules, DrawnRectanglesKeepTheProportionInTheirOwnOrientation) {
  struct Case {
    const char* what;
    CGPoint anchor, pointer;
    CGSize proportion;
    CGRect expected;
  };
  const Case cases[] = {
      {"free", {100, 100}, {40, 20}, {0, 0}, CGRectMake(40, 20, 60, 80)},
      {"3:2 dragged tall gives 2:3, the anchor's edge kept", {0, 0}, {100, 300}, {3, 2}, CGRectMake(0, 0, 100, 150)},
      {"3:2 dragged wide, up and left of the anchor", {300, 300}, {0, 200}, {3, 2}, CGRectMake(150, 200, 150, 100)},
      {"3:2 dragged tall, up from the anchor", {0, 300}, {100, 0}, {3, 2}, CGRectMake(0, 150, 100, 150)},
      {"square", {0, 0}, {50, 80}, {1, 1}, CGRectMake(0, 0, 50, 50)},
  };
  for (const Case& c : cases) EXPECT_EQ(cropDrawnRect(c.anchor, c.pointer, c.proportion), c.expected) << c.what;
}

TEST(ODCropPreviewRules, MovesStayInsideAndViewPointsMapToPixels) {
  const CGSize image{400, 300};
  // The pointer less the grab offset is (990, -60). The 100-wide rectangle can start at 300 at
  // most in a 400-wide image, and the negative y becomes 0.
  EXPECT_EQ(cropMovedRect(CGRectMake(0, 0, 100, 100), {1000, -50}, {10, 10}, image), CGRectMake(300, 0, 100, 100));
  EXPECT_EQ(cropMovedRect(CGRectMake(0, 0, 100, 100), {60, 70}, {10, 10}, image), CGRectMake(50, 60, 100, 100));
  EXPECT_EQ(cropNormalizedRect(CGRectMake(100, 80, -60, -30)), CGRectMake(40, 50, 60, 30));
  // A 400 x 300 picture in a 200 x 300 view: half size, centred vertically.
  const CGRect view = cropImageViewRect(CGRectMake(0, 0, 200, 300), 400, 300);
  EXPECT_EQ(view, CGRectMake(0, 75, 200, 150));
  EXPECT_EQ(cropVisibleRect(view, image, CGRectMake(100, 100, 200, 100)), CGRectMake(50, 125, 100, 50));
  EXPECT_EQ(cropImagePointFromViewPoint(view, image, {50.3, 125.2}), (CGPoint{101, 100}));
}

TEST(ODCropPreviewRules, DraggingTellsTheDelegateAndAPressOutsideDoesNothing) {
  ensureTestApplication();
  struct Recorder : ODCropImagePreviewViewDelegate {
    int calls = 0;
    CGRect last{};
    void cropPreviewViewDidChangeCropRect(ODCropImagePreviewView&, CGRect r) override {
      ++calls;
      last = r;
    }
  } recorder;
  ODCropImagePreviewView view;
  // The widget is as large as the image, so the scale is 1 and the mouse positions below equal
  // image pixels.
  view.resize(400, 300);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(nullptr, 400, 300, 8, 0, rgb, kCGImageAlphaPremultipliedFirst);
  CGColorSpaceRelease(rgb);
  CGImageRef picture = CGBitmapContextCreateImage(context);
  view.setImage(picture);
  // The view has retained the picture in setImage, so the test can drop its own reference.
  CGImageRelease(picture);
  CGContextRelease(context);
  view.setImageSize({400, 300});
  view.setCropRect(CGRectMake(100, 100, 100, 100));
  view.setDelegate(&recorder);

  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseMove(&view, QPoint(60, 60));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(60, 60));
  EXPECT_EQ(recorder.calls, 0);
  EXPECT_EQ(view.cropRect(), CGRectMake(100, 100, 100, 100));

  // Grabbed in the middle and pulled past the right edge: stopped there.
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(150, 150));
  // The press at (150, 150) on a rectangle at (100, 100) gives a grab offset of (50, 50). The
  // pointer's x of 600 is limited to 400, which leaves 350 and then stops at 300; y is 160 - 50 =
  // 110.
  QMouseEvent drag(QEvent::MouseMove, QPointF(600, 160), QPointF(600, 160), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&view, &drag);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(399, 160));
  // One call comes from the move and one from the release, which reads no position and so keeps
  // the rectangle the move set.
  EXPECT_GE(recorder.calls, 2);
  EXPECT_EQ(view.cropRect().origin.x, 300);
  EXPECT_EQ(view.cropRect().origin.y, 110);
  EXPECT_EQ(recorder.last, view.cropRect());
}

}  // namespace
}  // namespace od
