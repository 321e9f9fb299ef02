#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ContextPtr;
using testsupport::ImageViewFixture;

// A solid grey (90) 60 x 50 picture at 100 %: the feedback of the stamp, the layer move
// and the caliper rule inverts the grey under it (to 165) while the tool works, and is
// gone once it is done.
class ImageViewToolOverlays : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
    data = solidPicture(60, 50, 90, 90, 90);
    view->setImageData(data);
    drainMainQueue();
  }
  /// The red value of the drawn view at a view point (y up).
  int drawnAt(int x, int y) {
    const CGRect b = view->bounds();
    CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
    ContextPtr c(CGBitmapContextCreate(nullptr, std::size_t(b.size.width), std::size_t(b.size.height), 8, 0, rgb.get(),
                                       kCGImageAlphaNoneSkipLast));
    view->drawRect(c.get(), b);
    const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c.get()));
    const std::size_t row = std::size_t(b.size.height) - 1 - std::size_t(y);
    return p[row * CGBitmapContextGetBytesPerRow(c.get()) + std::size_t(x) * 4];
  }
  /// The red values of one column of the drawn view, bottom row first.
  std::vector<int> drawnColumn(int x) {
    std::vector<int> column;
    for (int y = 0; y < int(view->bounds().size.height); ++y) column.push_back(drawnAt(x, y));
    return column;
  }
  static ODImageViewEvent at(double x, double y, bool option = false) {
    ODImageViewEvent e;
    e.locationInWindow = CGPointMake(x, y);
    e.option = option;
    return e;
  }
  std::shared_ptr<ODImageDocumentDataBridge> data;
};

TEST_F(ImageViewToolOverlays, ToolFeedbackInvertsThePictureWhileTheToolWorks) {
  struct Case {
    const char* name;
    std::function<void()> start;   // the tool at work
    std::function<void()> finish;  // the tool done
    CGPoint marked;                // a view point of the feedback
  };
  const Case cases[] = {
      {"stamp source cross", [&] {
         data->setCurrentTool(22);
         view->mouseDown(at(20.5, 20.5, true));
         view->mouseUp(at(20.5, 20.5, true));
       },
       [&] { data->setCurrentTool(9); }, {25, 20}},
      {"caliper line", [&] {
         data->setCurrentTool(23);
         data->setCaliperRuleMode(2);
         view->mouseDown(at(10.5, 40.5));
         view->mouseDragged(at(50.5, 40.5));
       },
       [&] { view->mouseUp(at(50.5, 40.5)); }, {30, 40}},
      {"frame of a moved layer", [&] {
         data->setSpecialToolKind(11);
         view->mouseDown(at(30.5, 25.5));
         view->mouseDragged(at(33.5, 27.5));
       },
       [&] {
         view->mouseUp(at(33.5, 27.5));
         EXPECT_FALSE(view->isMovingCurrentLayer());
         ASSERT_TRUE(undo->undo());
       },
       {3, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int x = int(c.marked.x), y = int(c.marked.y);
    ASSERT_EQ(drawnAt(x, y), 90);
    c.start();
    EXPECT_EQ(drawnAt(x, y), 165);
    EXPECT_EQ(drawnAt(x + 3, y + 5), 90);
    c.finish();
    EXPECT_EQ(drawnAt(x, y), 90);
  }
}

// The pin's marker shows while a pin is set, with its tip on the pinned point.
TEST_F(ImageViewToolOverlays, ThePinShowsItsMarkerWhileSet) {
  ASSERT_NE(pinImage(), nullptr);
  const std::vector<int> plain = drawnColumn(12);
  view->takePinPoint(CGPointMake(15, 20));
  const std::vector<int> pinned = drawnColumn(12);
  EXPECT_NE(pinned, plain);
  // Nothing of the marker below its tip's row.
  for (int y = 0; y < 18; ++y) EXPECT_EQ(pinned[std::size_t(y)], 90) << y;
  view->clearPinPoint();
  EXPECT_EQ(drawnColumn(12), plain);
}

// The zoom rectangle: black dashes over grey while it is smaller than 16 points either
// way, over white from 16 by 16 points.
TEST_F(ImageViewToolOverlays, ZoomRectangleIsGreyBelowSixteenPoints) {
  struct Case {
    double side;
    std::set<int> under;  // the values along its bottom edge
  };
  for (const Case& c : {Case{15, {0, 127, 128}}, Case{16, {0, 255}}}) {
    SCOPED_TRACE(c.side);
    CGMutablePathRef path = CGPathCreateMutable();
    CGPathAddRect(path, nullptr, CGRectMake(10.5, 10.5, c.side, c.side));
    view->setZoomRectanglePath(path);
    CGPathRelease(path);
    std::set<int> seen;
    for (int x = 12; x < 24; ++x) seen.insert(drawnAt(x, 10));
    // Grey comes out as 127 or 128 depending on the rounding of the conversion.
    for (int v : seen) EXPECT_TRUE(c.under.count(v)) << v;
    EXPECT_TRUE(seen.count(0));
    EXPECT_EQ(seen.size(), 2u);
  }
  view->setZoomRectanglePath(nullptr);
  EXPECT_EQ(drawnAt(15, 10), 90);
}

}  // namespace
}  // namespace od
