#include <gtest/gtest.h>

#include <cmath>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ImageViewFixture;

/// Answers every measuring message and records what the view reports.
struct MeasuringDelegate : ODImageViewDelegate {
  std::vector<CGRect> rects;
  std::vector<double> angles;
  std::vector<CGSize> sizes;
  std::vector<float> unitLengths;
  bool defineUnit = true;
  bool respondsTo(ODImageViewAbility) const override { return true; }
  void addCommentImageView(ODImageView*, CGRect r) override { rects.push_back(r); }
  void addCommentImageViewWithAngle(ODImageView*, double a) override { angles.push_back(a); }
  void updateCommentInImageView(ODImageView*, CGSize s) override { sizes.push_back(s); }
  bool showDefineUnitDialog(ODImageView*, float length) override {
    unitLengths.push_back(length);
    return defineUnit;
  }
};

// A 100 x 80 picture in solid red at 100 % with the caliper rule as its tool.
class ImageViewMeasuring : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
    data = solidPicture(100, 80, 255, 0, 0);
    view->setImageData(data);
    delegate = std::make_shared<MeasuringDelegate>();
    view->setDelegate(delegate);
    data->setCurrentTool(23);
    prefs = ODImageDocumentDataBridge::sharedContext()->userDefaults();
    prefs->setValueForKey(PropertyValue(false), "isGridActive");
    drainMainQueue();
  }
  /// The event at a window point given as an image point (the view shows the image at
  /// its origin at 100 %).
  static ODImageViewEvent at(double x, double y, bool shift = false) {
    ODImageViewEvent e;
    e.locationInWindow = CGPointMake(x, y);
    e.shift = shift;
    return e;
  }
  void setGrid(bool on, std::int64_t dx, std::int64_t dy) {
    prefs->setValueForKey(PropertyValue(on), "isGridActive");
    prefs->setValueForKey(PropertyValue(dx), "gridDistanceX");
    prefs->setValueForKey(PropertyValue(dy), "gridDistanceY");
  }
  std::shared_ptr<ODImageDocumentDataBridge> data;
  std::shared_ptr<MeasuringDelegate> delegate;
  ODUserDefaultsBridge* prefs = nullptr;
};

// The grid runs from the top-left corner (y is snapped top-down); a distance below one
// pixel would divide by zero and leaves its axis alone.
TEST_F(ImageViewMeasuring, GridSnapsFromTheTopLeftAndIgnoresDistancesBelowOne) {
  struct Case {
    std::int64_t gx, gy;
    CGPoint in, out;
  };
  const Case cases[] = {
      {10, 10, {14, 37}, {10, 40}},  // y: 80 - 10 * round(4.3)
      {10, 10, {15, 75}, {20, 70}},  // halves away from zero
      {7, 3, {10, 10}, {7, 11}},      // y: 80 - 3 * round(23.33)
      {0, 10, {14, 37}, {14, 40}},
      {10, 0, {14, 37}, {10, 37}},
      {0, 0, {14.5, 37.25}, {14.5, 37.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gx) + " x " + std::to_string(c.gy));
    setGrid(true, c.gx, c.gy);
    CGPoint p = c.in;
    view->adaptToGridPoint(&p);
    EXPECT_EQ(p, c.out);
  }
}

// Line rules: Shift makes the rule horizontal on a tie and vertical when it is taller,
// at once on a modifier change; the release reports the rule from the top-left corner.
TEST_F(ImageViewMeasuring, LineRuleFollowsShiftAndReportsTopDown) {
  data->setCaliperRuleMode(2);
  view->mouseDown(at(10, 10));
  EXPECT_EQ(view->caliperRuleStartPoint(), CGPointMake(10, 9));  // the window point's pixel
  view->mouseDragged(at(15, 15, true));
  EXPECT_EQ(view->caliperRuleEndPoint(), CGPointMake(15, 9));
  view->mouseDragged(at(15, 18));
  EXPECT_EQ(view->caliperRuleEndPoint(), CGPointMake(15, 17));
  view->flagsChanged(at(0, 0, true));
  EXPECT_EQ(view->caliperRuleEndPoint(), CGPointMake(10, 17));
  view->mouseUp(at(15, 18, true));
  ASSERT_EQ(delegate->rects.size(), 1u);
  EXPECT_EQ(delegate->rects[0], CGRectMake(10, 80 - 17, 0, 8));
  EXPECT_EQ(delegate->sizes.back(), CGSizeMake(-1, -1));
  EXPECT_EQ(view->caliperRuleEndPoint(), CGPointMake(0, 0));
  EXPECT_EQ(view->caliperRuleShape(), nullptr);
}

// Calibrating asks for the unit with the truncated length; a cancelled dialog adds no
// comment.
TEST_F(ImageViewMeasuring, CancelledCalibrationAddsNoComment) {
  data->setCaliperRuleMode(1);
  for (bool defined : {false, true}) {
    SCOPED_TRACE(defined);
    delegate->defineUnit = defined;
    delegate->rects.clear();
    view->mouseDown(at(10, 10));
    view->mouseDragged(at(13, 14));
    view->mouseUp(at(13, 14));
    EXPECT_EQ(delegate->unitLengths.back(), 5.0f);
    EXPECT_EQ(delegate->rects.size(), defined ? 1u : 0u);
  }
}

// Rectangle rules cover the start and the end pixel; the circle is always square; a
// rule reaching left of or above the image is reported clipped there.
TEST_F(ImageViewMeasuring, RectangleRulesCoverWholePixelsAndAreClipped) {
  struct Case {
    const char* name;
    std::int32_t mode;
    CGPoint from, to;
    bool shift;
    CGRect reported;
  };
  const Case cases[] = {
      {"pixel (10, 10) to pixel (12, 12)", 3, {10.5, 10.5}, {12.5, 12.5}, false, {10, 80 - 13, 3, 3}},
      {"dragged back", 5, {12.5, 12.5}, {10.5, 10.5}, false, {10, 80 - 13, 3, 3}},
      {"circle is square", 4, {10.5, 10.5}, {15.5, 12.5}, false, {10, 80 - 16, 6, 6}},
      {"Shift squares the rectangle", 3, {10.5, 10.5}, {15.5, 12.5}, true, {10, 80 - 16, 6, 6}},
      {"left of the image", 3, {-5.5, 20.5}, {10.5, 30.5}, false, {0, 80 - 31, 17, 11}},
      {"above the image", 3, {20.5, 70.5}, {30.5, 90.5}, false, {20, 0, 11, 21}},
      {"a press without a drag", 3, {20.5, 20.5}, {20.5, 20.5}, false, {20, 60, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data->setCaliperRuleMode(c.mode);
    delegate->rects.clear();
    view->mouseDown(at(c.from.x, c.from.y, c.shift));
    if (!(c.to == c.from)) view->mouseDragged(at(c.to.x, c.to.y, c.shift));
    view->mouseUp(at(c.to.x, c.to.y, c.shift));
    ASSERT_EQ(delegate->rects.size(), 1u);
    EXPECT_EQ(delegate->rects[0], c.reported);
  }
}

// The legs come from the preferences (top-down) unless one lies outside the image; the
// angle between them is in [0, 180].
TEST_F(ImageViewMeasuring, AngleLegsFallBackToTheDefaultsOutsideTheImage) {
  data->setCaliperRuleMode(6);
  const auto store = [&](std::array<CGPoint, 4> legs) {
    const char* keys[] = {"caliperAngleLine1StartPoint", "caliperAngleLine1EndPoint", "caliperAngleLine2StartPoint",
                          "caliperAngleLine2EndPoint"};
    for (std::size_t i = 0; i < 4; ++i)
      prefs->setValueForKey(PropertyValue(PropertyValue::Array{PropertyValue(legs[i].x), PropertyValue(legs[i].y)}),
                            keys[i]);
  };
  struct Case {
    const char* name;
    std::array<CGPoint, 4> stored;
    std::array<CGPoint, 4> shown;
    double angle;
  };
  const Case cases[] = {
      {"outside the image", {{{10, 10}, {200, 10}, {10, 10}, {10, 300}}}, {{{10, 70}, {200, 70}, {10, 70}, {10, -120}}}, 90},
      {"same direction", {{{5, 5}, {50, 5}, {5, 20}, {60, 20}}}, {{{5, 75}, {50, 75}, {5, 60}, {60, 60}}}, 0},
      {"opposite", {{{50, 5}, {90, 5}, {50, 20}, {10, 20}}}, {{{50, 75}, {90, 75}, {50, 60}, {10, 60}}}, 180},
      {"right angle", {{{20, 40}, {60, 40}, {20, 40}, {20, 10}}}, {{{20, 40}, {60, 40}, {20, 40}, {20, 70}}}, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store(c.stored);
    view->updateCaliperRuleAngleLines();
    EXPECT_EQ(view->caliperAngleLines(), c.shown);
    EXPECT_DOUBLE_EQ(view->caliperRuleAngle(), c.angle);
  }
  // Dragging a leg's end stores the legs top-down and reports the angle.
  const CGPoint end = view->caliperAngleLines()[3];  // (20, 70)
  const CGPoint v = view->viewPointFromImagePoint(end);
  view->mouseDown(at(v.x + 0.5, v.y + 0.5));
  view->mouseDragged(at(50.5, 70.5));
  view->mouseUp(at(50.5, 70.5));
  ASSERT_EQ(delegate->angles.size(), 1u);
  EXPECT_NEAR(delegate->angles[0], 45, 1e-9);
  const PropertyValue stored = prefs->valueForKey("caliperAngleLine2EndPoint");
  ASSERT_TRUE(stored.asArray());
  EXPECT_EQ(stored, PropertyValue(PropertyValue::Array{PropertyValue(50.0), PropertyValue(10.0)}));
}

// Contrast clicks: the first colour line, then the second with the difference line, then
// a new pair; each colour in two hex digits a component.
TEST_F(ImageViewMeasuring, ContrastClicksWriteTheirPairIntoTheComment) {
  data->setCaliperRuleMode(7);
  data->setComment(std::nullopt);
  for (int i = 0; i < 3; ++i) {
    view->mouseDown(at(20.5 + i, 20.5));
    EXPECT_EQ(view->activeTracker(), ODImageViewTracker::none);
    view->mouseUp(at(20.5 + i, 20.5));
  }
  EXPECT_EQ(data->comment().value_or(""),
            "1. color #ff0000\n2. color #ff0000\nBrightness difference: 0, color difference: 0\n1. color #ff0000");
}

TEST_F(ImageViewMeasuring, AddCommentStartsALineOnlyAfterText) {
  struct Case {
    std::optional<std::string> before;
    std::string after;
  };
  for (const Case& c : {Case{std::nullopt, "x"}, Case{"", "x"}, Case{"abc", "abc\nx"}, Case{"abc\n", "abc\nx"}}) {
    SCOPED_TRACE(c.before.value_or("(none)"));
    data->setComment(c.before);
    view->addComment("x");
    EXPECT_EQ(data->comment().value_or(""), c.after);
  }
}

}  // namespace
}  // namespace od
