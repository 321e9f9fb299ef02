/*
 * Checks the preview's fitting rules as plain functions, then the widget itself: when it
 * redisplays, what it paints, and how it behaves when a worker thread replaces the image.
 * CountingPreview overrides the redisplay hook to count calls and note their thread, while the
 * drawing tests render the view and compare single pixels. Images come from newSolidImage, whose
 * two coloured halves make a flip or a turn visible.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <thread>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/Kit/ODImagePreviewView.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

TEST(ODPreviewRules, FittingInDevicePixelsAndRotation) {
  struct Case {
    const char* what;
    CGRect bounds;
    double ratio, w, h;
    bool zoom;
    CGRect expected;
  };
  const Case cases[] = {
      {"small image zoomed in fills the width", CGRectMake(0, 0, 400, 400), 1, 100, 50, true,
       CGRectMake(0, 100, 400, 200)},
      {"small image without zooming in is centred", CGRectMake(0, 0, 400, 400), 1, 100, 50, false,
       CGRectMake(150, 175, 100, 50)},
      {"wide image scaled down", CGRectMake(0, 0, 200, 200), 1, 1000, 100, false, CGRectMake(0, 90, 200, 20)},
      {"wide image scaled down, zooming in", CGRectMake(0, 0, 200, 200), 1, 1000, 100, true,
       CGRectMake(0, 90, 200, 20)},
      {"tall image fills the height", CGRectMake(10, 20, 200, 100), 1, 50, 100, true, CGRectMake(85, 20, 50, 100)},
      {"two device pixels per point: 200 x 200 fills 100 x 100 unscaled", CGRectMake(0, 0, 100, 100), 2, 200, 200,
       false, CGRectMake(0, 0, 100, 100)},
      {"two device pixels per point: 100 x 100 is half the view", CGRectMake(0, 0, 100, 100), 2, 100, 100, false,
       CGRectMake(25, 25, 50, 50)},
      {"no image: an empty rectangle at the centre", CGRectMake(0, 0, 100, 60), 1, 0, 0, true,
       CGRectMake(50, 30, 0, 0)},
  };
  // In the tall case the bounds start at (10, 20): the image fills the height of 100, is 50 wide,
  // and so starts at x = 10 + (200 - 50) / 2 = 85. The row without an image must skip the aspect
  // ratio, which would divide zero by zero.
  for (const Case& c : cases)
    EXPECT_EQ(previewImageRectInPoints(c.bounds, c.ratio, c.w, c.h, c.zoom), c.expected) << c.what;

  const std::pair<long, long> rotations[] = {{-10, 350}, {370, 10}, {-360, 0}, {720, 0}, {359, 359}, {-725, 355}};
  for (const auto& [in, out] : rotations) EXPECT_EQ(normalizedPreviewRotation(in), out) << in;
}

// Counts the redisplays and the threads they ran on.
class CountingPreview : public ODImagePreviewView {
 public:
  using ODImagePreviewView::ODImagePreviewView;
  // Atomic, because a redisplay on the wrong thread, the very thing being counted, would change
  // the counters from there.
  std::atomic<int> displays{0};
  std::atomic<int> offMainThread{0};

 protected:
  // Counts requests, not paints: update() may merge several requests into one paint event, so
  // counting paints would give no fixed number.
  void setNeedsDisplay() override {
    ++displays;
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offMainThread;
    ODImagePreviewView::setNeedsDisplay();
  }
};

// The caller owns the returned image and releases it. An odd width gives the extra column to the
// right half: 9 columns are 4 left and 5 right.
CGImageRef newSolidImage(int w, int h, QColor left, QColor right) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixelColor(x, y, x < w / 2 ? left : right);
  return newCGImageFromQImage(image);
}

class ODPreviewWidgets : public ::testing::Test {
 protected:
  void SetUp() override { ensureTestApplication(); }
};

TEST_F(ODPreviewWidgets, SettersRedisplayOnlyOnChange) {
  CountingPreview view;
  view.resize(40, 40);
  CGImageRef image = newSolidImage(10, 10, Qt::red, Qt::red);
  view.setImage(image);
  EXPECT_EQ(view.displays, 1);
  view.setImage(image);  // the same image: no redisplay
  view.setRotation(-360);
  view.setFlipping(1, 1);
  view.setShouldZoomInImage(true);
  // None of the calls above changes anything: -360 normalises to the initial 0, and the flip and
  // zoom values are the defaults.
  EXPECT_EQ(view.displays, 1);
  view.setRotation(-10);
  EXPECT_EQ(view.rotation(), 350);
  view.setRotation(350);
  view.setFlipping(-1, 1);
  view.setShouldInterpolate(true);
  // Three more than before: the rotation to 350, the flip and the interpolation. Setting 350 again
  // after -10 is no change.
  EXPECT_EQ(view.displays, 4);
  EXPECT_EQ(view.imageWidth(), 10);
  CGImageRelease(image);  // the view keeps its own reference
  EXPECT_EQ(CGImageGetWidth(view.image()), 10u);
  view.setImage(nullptr);
  EXPECT_EQ(view.imageWidth(), 0);
  EXPECT_EQ(view.displays, 5);
}

TEST_F(ODPreviewWidgets, DrawsFillImageFrameWithFlipsAndRotation) {
  const QRgb frame = qRgb(84, 84, 84), white = qRgb(255, 255, 255);
  ODImagePreviewView view;
  view.resize(60, 40);
  // Without an image only the fill and the frame.
  QImage drawn = kittest::renderWidget(&view);
  EXPECT_EQ(drawn.pixel(30, 20), white);
  EXPECT_EQ(drawn.pixel(0, 20), frame);
  EXPECT_EQ(drawn.pixel(59, 20), frame);
  EXPECT_EQ(drawn.pixel(30, 0), frame);

  CGImageRef image = newSolidImage(30, 40, Qt::red, Qt::blue);  // fills the height: x 15 to 45
  view.setImage(image);
  CGImageRelease(image);
  drawn = kittest::renderWidget(&view);
  EXPECT_EQ(drawn.pixel(20, 20), qRgb(255, 0, 0));
  EXPECT_EQ(drawn.pixel(40, 20), qRgb(0, 0, 255));
  EXPECT_EQ(drawn.pixel(10, 20), white);

  view.setFlipping(-1, 1);  // mirrored left to right
  drawn = kittest::renderWidget(&view);
  EXPECT_EQ(drawn.pixel(20, 20), qRgb(0, 0, 255));
  EXPECT_EQ(drawn.pixel(40, 20), qRgb(255, 0, 0));

  view.setFlipping(1, 1);
  view.setRotation(90);  // about the centre (30, 20); the frame turns with the image
  drawn = kittest::renderWidget(&view);
  // Turned by 90 degrees, the 60 x 40 frame is 40 wide and 60 high about (30, 20), so it spans x
  // from 10 to 50. Column 0 shows just the fill, and rounding may put the frame's line in column 9
  // or 10.
  EXPECT_EQ(drawn.pixel(0, 20), white);
  const bool frameAtTen = drawn.pixel(10, 20) == frame || drawn.pixel(9, 20) == frame;
  EXPECT_TRUE(frameAtTen);
  // The image's left (red) half now lies in the lower half of the view.
  EXPECT_EQ(drawn.pixel(30, 30), qRgb(255, 0, 0));
  EXPECT_EQ(drawn.pixel(30, 10), qRgb(0, 0, 255));

  view.setRotation(0);
  view.setShouldNotDrawFrame(true);
  view.setShouldNotFillFrame(true);
  drawn = kittest::renderWidget(&view);
  EXPECT_EQ(qAlpha(drawn.pixel(0, 20)), 0);
  EXPECT_EQ(qAlpha(drawn.pixel(5, 20)), 0);
  CGColorRef grey = CGColorCreateGenericRGB(0.5, 0.5, 0.5, 1);
  // Setting the colour asks for no redisplay; the new grey shows because the view is rendered
  // again below.
  view.setFillColor(grey);
  CGColorRelease(grey);  // the view keeps its own reference
  view.setShouldNotFillFrame(false);
  EXPECT_NEAR(qRed(kittest::renderWidget(&view).pixel(5, 20)), 128, 1);
}

// A worker replaces the image a thousand times while the main thread draws; every
// redisplay runs on the main thread.
TEST_F(ODPreviewWidgets, WorkerThreadSetsImagesWhileTheMainThreadDraws) {
  CountingPreview view;
  view.resize(64, 48);
  std::atomic<bool> done{false};
  std::thread worker([&view, &done] {
    for (int i = 0; i < 1000; ++i) {
      // The view still holds the previous image while this one is made, so their pointers differ
      // and setImage cannot take the new one for the current one.
      CGImageRef image = newSolidImage(8 + i % 5, 6, QColor(i % 256, 0, 0), Qt::green);
      view.setImage(image);
      CGImageRelease(image);
    }
    done = true;
  });
  // At least one draw, even when the worker is done before the main thread gets here.
  int draws = 0;
  do {
    kittest::renderWidget(&view);
    ++draws;
  } while (!done);
  worker.join();
  // Runs the redisplays queued by the worker. It has to follow the join, when the last of them has
  // been queued, or the count below could fall short of 1000.
  QCoreApplication::processEvents();
  EXPECT_GT(draws, 0);
  EXPECT_EQ(view.offMainThread, 0);
  EXPECT_EQ(view.displays, 1000);
  // The last image has i = 999, and 999 % 5 is 4, so its width is 12.
  EXPECT_EQ(view.imageWidth(), 8 + 999 % 5);
}

}  // namespace
}  // namespace od
