/*
 * Drives the crop view's model with mouse, key and drawing calls, then checks the crop rectangles,
 * angles and delegate reports that come back. A fixture joins a model to a recording delegate and
 * lays it out, so that view points in the tests are plain numbers, two more than the image pixels.
 * The later tests check the composer's zoom and crop arithmetic as pure functions. The last one
 * joins the crop panel's controller to a fake composer, which holds pixels and calls an observer,
 * so a typed width travels out, is rounded and returns as a field change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AdjustmentsComposer/Rules/ODCropAndStraightenImageAdjustmentController.h"
#include "AdjustmentsComposer/Rules/ODComposerZoomRules.h"
#include "AdjustmentsComposer/Rules/ODCropPreviewRules.h"

namespace od {
namespace {

// Records what the crop view tells its delegate.
struct RecordingDelegate : ODImageAdjustmentCropPreviewViewDelegate {
  // Kept in order of arrival with the tracking flag, so a test can tell the first drag step (true)
  // from the closing report (false).
  std::vector<std::pair<CGRect, bool>> rects;
  std::vector<double> angles;
  int applies = 0, zoomIns = 0, zoomOuts = 0;
  void cropPreviewViewDidChangeCropRect(ODCropPreviewModel&, CGRect r, bool tracking) override {
    rects.emplace_back(r, tracking);
  }
  void cropPreviewViewDidChangeAngle(ODCropPreviewModel&, double a) override { angles.push_back(a); }
  void applyCropFromCropPreviewView(ODCropPreviewModel&) override { ++applies; }
  void cropPreviewViewZoomInAtPoint(ODCropPreviewModel&, CGPoint) override { ++zoomIns; }
  void cropPreviewViewZoomOutAtPoint(ODCropPreviewModel&, CGPoint) override { ++zoomOuts; }
  void cropPreviewViewZoomAtPoint(ODCropPreviewModel&, CGPoint, double) override {}
};

// A 300 x 200 image at zoom 1 on a 1x screen: the view is 304 x 204, image pixel (x, y)
// at view point (x + 2, y + 2).
struct CropFixture {
  // The model holds a plain pointer to the delegate beside it, so a copied fixture would still
  // report to the delegate of the one it was copied from.
  ODCropPreviewModel view;
  RecordingDelegate delegate;
  explicit CropFixture(double zoom = 1, double scale = 1, double angle = 0) {
    view.setDelegate(&delegate);
    view.setImageSize(CGSizeMake(300, 200));
    view.setZoom(zoom);
    view.setScaleFactor(scale);
    view.setAngle(angle);
    // Layout comes last because the origin offset and the bounds depend on the size, zoom, scale
    // and angle set above. Changing one of these later needs another layout before view points are
    // used.
    view.layout();
  }
  // Plays a whole gesture: press, a step at the midpoint, a step at the end, release. It stops
  // after the press when the model declines to track, so an ignored press sends no drag or
  // release.
  void drag(CGPoint from, CGPoint to, bool command = false, int clicks = 1) {
    if (!view.mouseDown(from, command, clicks)) return;
    view.mouseDragged(CGPointMake((from.x + to.x) / 2, (from.y + to.y) / 2));
    view.mouseDragged(to);
    view.mouseUp(to);
  }
  // The crop in image pixels.
  CGRect pixels() const {
    // Reads the fitted crop, not the one asked for, since the fitted one is what is drawn. The
    // factors 300 and 200 are the fixture's image size, so the result is wrong for a model given
    // another size.
    const CGRect r = view.imageCropRect();
    return CGRectMake(r.origin.x * 300, r.origin.y * 200, r.size.width * 300, r.size.height * 200);
  }
};

// Compares side by side with a tolerance, because going from points to fractions and back leaves
// rounding errors that an exact comparison would reject.
void expectNear(CGRect a, CGRect b, double tolerance, const std::string& what) {
  EXPECT_NEAR(a.origin.x, b.origin.x, tolerance) << what;
  EXPECT_NEAR(a.origin.y, b.origin.y, tolerance) << what;
  EXPECT_NEAR(a.size.width, b.size.width, tolerance) << what;
  EXPECT_NEAR(a.size.height, b.size.height, tolerance) << what;
}

// Half zoom on a 1x screen puts pixel 100 at 100 × 0.5 + 2 = 52, and the frame is 150 + 4 by 100 +
// 4. A quarter turn makes the box 200 x 300 and spreads the image over x from -200 to 0, so the
// offset adds 200 plus the margin: pixel (0, 0) lands at (202, 2) and (300, 0) at (202, 302).
TEST(CropPreviewMaps, ZoomOverScaleAngleAndMargin) {
  struct Case {
    double zoom, scale, angle;
    CGPoint image, view;
    CGSize frame;
  } cases[] = {
      {1, 1, 0, {0, 0}, {2, 2}, {304, 204}},
      {1, 1, 0, {300, 200}, {302, 202}, {304, 204}},
      {2, 2, 0, {150, 100}, {152, 102}, {304, 204}},   // zoom over the screen's scale
      {0.5, 1, 0, {100, 100}, {52, 52}, {154, 104}},
      // Turned a quarter: the image's bottom-left lands at the box's right-hand side.
      {1, 1, 90, {0, 0}, {202, 2}, {204, 304}},
      {1, 1, 90, {300, 0}, {202, 302}, {204, 304}},
  };
  for (const Case& c : cases) {
    ODCropPreviewModel v;
    v.setImageSize(CGSizeMake(300, 200));
    v.setZoom(c.zoom);
    v.setScaleFactor(c.scale);
    v.setAngle(c.angle);
    // The maps below rely on the offset this call works out; before it they would miss the margin
    // and the shift of a turned image.
    const CGSize frame = v.layout();
    EXPECT_EQ(frame, c.frame) << c.zoom << "/" << c.scale << " at " << c.angle;
    const CGPoint p = v.imagePointToViewPoint(c.image);
    EXPECT_NEAR(p.x, c.view.x, 1e-9) << c.angle;
    EXPECT_NEAR(p.y, c.view.y, 1e-9) << c.angle;
    const CGPoint back = v.imagePointFromViewPoint(p);
    EXPECT_NEAR(back.x, c.image.x, 1e-9);
    EXPECT_NEAR(back.y, c.image.y, 1e-9);
  }
  // Rectangles are scaled without turning and centred where the centre maps.
  ODCropPreviewModel v;
  v.setImageSize(CGSizeMake(300, 200));
  v.setAngle(90);
  v.layout();
  const CGRect r = v.imageRectToViewRect(CGRectMake(0, 0, 0.5, 0.5));
  // The quarter image is 150 x 100 pixels with its centre at (75, 50). Turned by 90° the centre
  // goes to (-50, 75), in the view (152, 77). Taking off half the unturned size gives the origin
  // (77, 27), and the sides stay 150 x 100.
  expectNear(r, CGRectMake(202 - 50 - 75, 2 + 75 - 50, 150, 100), 1e-9, "turned rectangle");
  expectNear(v.imageRectFromViewRect(r), CGRectMake(0, 0, 0.5, 0.5), 1e-12, "and back");
}

// A corner box starts 2 points outside the frame and is 15 wide, so at the left it covers 98 up to
// but not including 113, and at the right 287 up to 302. The side knobs' boxes lie at 143 to 158
// in height and 193 to 208 across. Knobs win over the inside: (112.9, 112.9) is within the frame
// too but answers the corner.
TEST(CropPreviewHitTest, KnobBoxesIncludeLeftAndBottomEdgesOnly) {
  const CGRect f = CGRectMake(100, 100, 200, 100);  // x, y, w, h
  struct Case {
    CGPoint p;
    int code;
  } cases[] = {
      {{98, 98}, kCropKnobBottomLeft},    {{112.9, 112.9}, kCropKnobBottomLeft},
      {{113, 113}, kCropKnobInside},      {{97.9, 98}, kCropKnobOutside},
      {{98, 187}, kCropKnobTopLeft},      {{287, 187}, kCropKnobTopRight},
      {{301.9, 201.9}, kCropKnobTopRight}, {{302, 201}, kCropKnobOutside},
      {{287, 98}, kCropKnobBottomRight},  {{98, 143}, kCropKnobLeft},
      {{287, 157.9}, kCropKnobRight},     {{193, 187}, kCropKnobTop},
      {{207.9, 98}, kCropKnobBottom},     {{208, 98}, kCropKnobOutside},
      {{200, 150}, kCropKnobInside},      {{300, 150}, kCropKnobRight},
      {{150, 200}, kCropKnobOutside},  // on the top edge between knobs: neither inside nor a knob
  };
  for (const Case& c : cases)
    EXPECT_EQ(ODCropPreviewModel::hitTestPoint(c.p, f), c.code) << c.p.x << "," << c.p.y;
}

TEST(CropPreviewDrag, NewCropStopsAtTheImageEdgeAndEndsNormalised) {
  CropFixture f;
  f.drag({250, 150}, {400, -50});  // right and down, beyond the image
  // The press at (250, 150) is pixel (248, 148); the end maps to (398, -52) and is held to (300,
  // 0). The crop therefore spans 248 to 300 and 0 to 148, with positive sides although the drag
  // went downwards.
  expectNear(f.pixels(), CGRectMake(248, 0, 52, 148), 1e-9, "held to the image");
  ASSERT_FALSE(f.delegate.rects.empty());
  EXPECT_TRUE(f.delegate.rects.front().second);
  EXPECT_FALSE(f.delegate.rects.back().second) << "the release reports the end of tracking";
  EXPECT_EQ(f.view.mode(), 0);
}

TEST(CropPreviewDrag, SideKnobChangesOnlyTheWidthAndCornerFollowsTheLock) {
  CropFixture f;
  f.view.setCropRect(CGRectMake(0.2, 0.25, 0.4, 0.5));  // pixels 60,50 120 x 100
  // In view points the crop is (62, 52) and 120 x 100. The press two points left of the right
  // edge, at (180, 102), falls in the right knob's box.
  const CGRect before = f.view.viewCropRect();
  // Right side knob, pulled right and far up: only the width changes.
  f.drag({before.origin.x + before.size.width - 2, before.origin.y + before.size.height / 2},
         {before.origin.x + before.size.width + 38, before.origin.y + 90});
  // The pointer travels from x = 180 to 220, and the width grows by the same 40, from 120 to 160.
  // The edge moves with the pointer's travel and does not jump to the pointer, which would give
  // 158.
  expectNear(f.pixels(), CGRectMake(60, 50, 160, 100), 1e-9, "side knob");

  // A 3 : 2 lock on a corner drag: wide drags give 3 : 2, tall drags 2 : 3.
  struct Case {
    CGPoint to;
    double ratio;
  } cases[] = {{{250, 140}, 1.5}, {{140, 190}, 2.0 / 3.0}};
  // The lock takes its orientation from the drag: 230 across by 120 up is wide and gives 3 : 2,
  // while 120 across by 170 up is tall and gives 2 : 3. A new fixture per case keeps the first
  // crop from being hit by the second press.
  for (const Case& c : cases) {
    CropFixture g;
    g.view.setProportionSize(CGSizeMake(3, 2));
    g.drag({20, 20}, c.to);
    const CGRect p = g.pixels();
    EXPECT_NEAR(p.size.width / p.size.height, c.ratio, 1e-9) << c.to.x;
    EXPECT_NEAR(p.origin.x, 18, 1e-9);
    EXPECT_NEAR(p.origin.y, 18, 1e-9) << "the edge at the anchor stays";
  }
  // Dragged down-left of the anchor, the anchor's corner stays where it was.
  CropFixture h;
  h.view.setProportionSize(CGSizeMake(3, 2));
  h.drag({200, 150}, {50, 10});
  const CGRect p = h.pixels();
  // The anchor is pixel (198, 148), here the top-right corner. Its right and top edges are checked
  // because the origin moves when the lock changes the sides.
  EXPECT_NEAR(p.origin.x + p.size.width, 198, 1e-9);
  EXPECT_NEAR(p.origin.y + p.size.height, 148, 1e-9);
  EXPECT_NEAR(p.size.width / p.size.height, 1.5, 1e-9);
}

TEST(CropPreviewDrag, MoveKeepsTheSizeAndDoubleClickApplies) {
  CropFixture f;
  f.view.setCropRect(CGRectMake(0.2, 0.25, 0.4, 0.5));
  f.drag({150, 100}, {170, 90});
  // The pointer moves by (20, -10), so the origin goes from (60, 50) to (80, 40) with the size
  // kept.
  expectNear(f.pixels(), CGRectMake(80, 40, 120, 100), 1e-9, "moved");
  // Moving past the edge keeps the drawn crop inside the image.
  f.drag({150, 100}, {400, 100});
  // The move asks for x = 80 + 250 = 330, but a crop 120 wide can start no further right than 300
  // - 120 = 180.
  expectNear(f.pixels(), CGRectMake(180, 40, 120, 100), 1e-9, "held inside");

  const CGRect kept = f.view.cropRect();
  const int applies = f.delegate.applies;
  // The crop now covers x from 182 to 302 in the view, so this point is inside it and clear of the
  // knobs, as a double click must be to apply.
  f.view.mouseDown({230, 90}, false, 2);
  EXPECT_EQ(f.delegate.applies, applies + 1);
  EXPECT_FALSE(f.view.mouseTracking());
  EXPECT_EQ(f.view.cropRect(), kept) << "a double click does not move the crop";
}

TEST(CropPreviewRotation, CommandDragIsRoundedAndLimitedAndLinesFold) {
  CropFixture f;
  // Around the centre (152, 102): from the right-hand side a quarter turn up.
  f.view.mouseDown({252, 102}, true, 1);
  f.view.mouseDragged({152 + 100 * std::cos(0.2), 102 + 100 * std::sin(0.2)});
  EXPECT_DOUBLE_EQ(f.view.angle(), 11.5) << "0.2 rad is 11.459°, rounded to a tenth";
  // The pointer is now straight above the centre, a quarter turn from the press, so the limit and
  // not the rounding decides the angle.
  f.view.mouseDragged({152, 202});
  EXPECT_DOUBLE_EQ(f.view.angle(), 45) << "stops at 45";
  f.view.mouseUp({152, 202});
  EXPECT_FALSE(f.view.trackRotation());
  // One report for each of the two drag steps; the release adds none.
  ASSERT_EQ(f.delegate.angles.size(), 2u);

  struct Case {
    double lineDegrees, angle;
  } cases[] = {{30, -30}, {80, 10}, {-100, 10}, {0, 0}};
  // The image turns against the line's folded direction. A line at 30° gives -30; one at 80° is
  // nearer the vertical, folds to 80 - 90 = -10 and gives 10; one at -100° folds to -100 + 90 =
  // -10 and also gives 10.
  for (const Case& c : cases) {
    CropFixture g;
    g.view.togleRotateWithLineMode();
    const double a = c.lineDegrees * 3.141592653589793 / 180;
    g.drag({100, 100}, {100 + 80 * std::cos(a), 100 + 80 * std::sin(a)});
    EXPECT_NEAR(g.view.angle(), c.angle, 1e-9) << c.lineDegrees;
    EXPECT_TRUE(g.view.rotateWithLine());
    // The release uses up the line but leaves straighten mode on, so another line can be drawn at
    // once.
    EXPECT_FALSE(g.view.hasLine());
  }
  // Folding goes by quarter turns: 135 - 90 = 45 stays at the upper limit and does not become -45,
  // while -46 + 90 = 44.
  EXPECT_NEAR(ODCropPreviewModel::foldedAngle(135), 45, 1e-12);
  EXPECT_NEAR(ODCropPreviewModel::foldedAngle(-46), 44, 1e-12);
}

TEST(CropPreviewKeys, ReturnEscapeAndArrows) {
  CropFixture f;
  // True means the key was not used here. Return and Enter below answer false and still apply,
  // even without a crop.
  EXPECT_TRUE(f.view.keyDown(ODCropKey::escape, false)) << "without a crop Escape is passed on";
  EXPECT_FALSE(f.view.executeMove(0, false)) << "without a crop the arrows scroll";
  EXPECT_FALSE(f.view.keyDown(ODCropKey::returnKey, false));
  EXPECT_FALSE(f.view.keyDown(ODCropKey::enter, false));
  EXPECT_EQ(f.delegate.applies, 2);

  f.view.setCropRect(CGRectMake(0.2, 0.25, 0.4, 0.5));
  f.view.keyDown(ODCropKey::right, true);
  f.view.keyDown(ODCropKey::up, false);
  // At zoom 1 on a 1x screen a point is a pixel, so the origin goes from (60, 50) to (65, 51).
  // Arrow moves report with the tracking flag false, as they are complete in one step.
  expectNear(f.pixels(), CGRectMake(65, 51, 120, 100), 1e-9, "Shift-right 5, up 1");
  EXPECT_FALSE(f.delegate.rects.back().second);
  EXPECT_FALSE(f.view.keyDown(ODCropKey::escape, false));
  // With a crop present Escape uses the key itself: it clears the crop and reports that as a
  // finished change.
  EXPECT_TRUE(CGRectIsEmpty(f.view.cropRect()));
  EXPECT_FALSE(f.delegate.rects.back().second);
}

TEST(CropPreviewDrawing, GridKnobsAndStraightenFrame) {
  const ODCropPreviewModel::KnobSizes knobs{{9, 5}, {5, 9}, {11, 11}, {11, 11}, {11, 11}, {11, 11}};
  CropFixture f;
  EXPECT_FALSE(f.view.showsCrop());
  f.view.setCropRect(CGRectMake(0.1, 0.1, 0.5, 0.5));
  EXPECT_TRUE(f.view.showsCrop());
  const CGRect c = f.view.cropFrameForDrawing();
  // The crop is 30, 20 and 150 x 100 in pixels; the margin of 2 shifts the origin to (32, 22).
  EXPECT_EQ(c, CGRectMake(32, 22, 150, 100));
  const CGRect s = ODCropPreviewModel::strokeRect(c);
  EXPECT_TRUE(f.view.drawsGrid(s));
  const auto lines = ODCropPreviewModel::gridLines(s);
  // The stroke is 149 x 99, so the lines fall at 32 + 49.67 = 81.67 and 32 + 99.33 = 131.33,
  // floored to 81 and 131, and at 22 + 33 = 55 and 22 + 66 = 88.
  EXPECT_EQ(lines, (std::array<double, 4>{81, 131, 55, 88}));
  EXPECT_FALSE(f.view.drawsGrid(CGRectMake(0, 0, 30, 90))) << "30 points or less: no grid";
  EXPECT_TRUE(ODCropPreviewModel::drawKnobsForFrameOfSize({36, 36}, knobs));
  // One short side is enough to hide the knobs, however long the other is.
  EXPECT_FALSE(ODCropPreviewModel::drawKnobsForFrameOfSize({35, 100}, knobs)) << "smaller than the knobs";

  // Straighten mode without a crop frames the largest crop the angle allows; no grid.
  CropFixture g(1, 1, 10);
  g.view.togleRotateWithLineMode();
  EXPECT_TRUE(g.view.showsCrop());
  const CGRect fit = g.view.cropFrameForDrawing();
  EXPECT_GT(fit.size.width, 100);
  EXPECT_LT(fit.size.width, 300);
  // The frame is more than 100 wide, so it is straighten mode and not the width that hides the
  // grid.
  EXPECT_FALSE(g.view.drawsGrid(ODCropPreviewModel::strokeRect(fit)));

  // Cursors follow the knob under the pointer, the Command key and the line.
  EXPECT_EQ(f.view.cursorForViewPoint({100, 70}, false), ODCropCursor::openHandExtended);
  EXPECT_EQ(f.view.cursorForViewPoint({5, 200}, false), ODCropCursor::setupCrop);
  // Straight above the view's centre (152, 102), so the direction is 90°. With Command down the
  // direction picks the cursor, not the crop.
  EXPECT_EQ(f.view.cursorForViewPoint({152, 190}, true), ODCropCursor::rotationAtTop);
  EXPECT_EQ(ODCropPreviewModel::cursorForRotationForAngle(45), ODCropCursor::rotationAtBottom);
  EXPECT_EQ(g.view.cursorForViewPoint({1, 1}, false), ODCropCursor::setupAngle);
}

TEST(CropPreviewNoImage, IgnoresClicksAndPassesRectanglesThrough) {
  ODCropPreviewModel v;
  // Without an image there is nothing to scale by, so a press starts no tracking and the maps
  // answer their input unchanged.
  EXPECT_FALSE(v.mouseDown({10, 10}, false, 1));
  const CGRect r = CGRectMake(0.1, 0.2, 0.3, 0.4);
  EXPECT_EQ(v.imageRectToViewRect(r), r);
  EXPECT_EQ(v.verifyAdjustCrop(r, false), r);
}

// ---- The composer's zoom and crop rules -----------------------------------------------------

TEST(ComposerZoomRules, GradationsPercentAndSteps) {
  using namespace ODComposerZoomRules;
  EXPECT_EQ(clampedZoom(3.0), 2.0);
  EXPECT_EQ(clampedZoom(0.01), 0.05);
  // 0.30 is not itself a step, so its gradation is fractional. Zooming in goes up to the
  // neighbouring step 0.3333 and zooming out goes down to 0.25.
  const double g = imageScaleGradation(0.30);
  EXPECT_GT(g, 5);
  EXPECT_LT(g, 6);
  EXPECT_DOUBLE_EQ(*zoomInTarget(0.30), 0.3333);
  EXPECT_DOUBLE_EQ(*zoomOutTarget(0.30), 0.25);
  EXPECT_DOUBLE_EQ(imageScaleGradation(1.0), 10);
  EXPECT_DOUBLE_EQ(imageScaleGradation(2.5), 12);
  // At either end of the range there is no further step, and the answer is empty, not the same
  // zoom again. Callers must test it before reading the value.
  EXPECT_FALSE(zoomInTarget(2.0));
  EXPECT_FALSE(zoomOutTarget(0.05));
  EXPECT_FALSE(zoomForImageScaleGradation(13));
  struct Case {
    double zoom;
    const char* text;
  } texts[] = {{0.6667, "66.7%"}, {0.85, "85%"}, {0.8, "80%"}, {0.05, "5.0%"}, {2, "200%"}};
  for (const Case& c : texts) EXPECT_EQ(imageScaleAsPercent(c.zoom), c.text);
  EXPECT_DOUBLE_EQ(*zoomForPercentText("150%"), 1.5);
  EXPECT_FALSE(zoomForPercentText("abc"));

  // These are whole menu tags: 0.9 shares tag 10 with 1.0. Tags run on to 18 for larger zooms, but
  // only those up to 12 are valid here.
  EXPECT_EQ(imageAllScaleGradation(1.0), 10);
  EXPECT_EQ(imageAllScaleGradation(0.9), 10);
  EXPECT_EQ(imageAllScaleGradation(60), 18);
  for (int tag = 0; tag <= 18; ++tag) EXPECT_EQ(isValidAllScaleGradation(tag), tag <= 12) << tag;
  const MenuItemState hundred = validateZoomByPercents(10, 1.0), half = validateZoomByPercents(7, 1.0);
  EXPECT_TRUE(hundred.enabled && *hundred.on);
  EXPECT_TRUE(half.enabled && !*half.on);
  EXPECT_FALSE(validateZoomByPercents(13, 1.0).enabled);
  // The fitted item counts as on when the zooms are close: a difference of 0.0054 passes and one
  // of 0.0099 does not.
  EXPECT_TRUE(*validateFittedZoom(0.2455, 0.2401).on);
  EXPECT_FALSE(*validateFittedZoom(0.25, 0.2401).on);

  EXPECT_DOUBLE_EQ(originSizeZoom(300, 150), 0.24);
  EXPECT_EQ(originSizeZoom(0, 72), 0);
  // The margin comes off first: (604 - 4) / 6000 = 0.1, and (404 - 4) / 4000 gives the same. On a
  // 2x screen the zoom doubles, since it is later divided by the scale.
  EXPECT_DOUBLE_EQ(windowSizeZoom({604, 404}, 1, {6000, 4000}), 0.1);
  EXPECT_DOUBLE_EQ(windowSizeZoom({604, 404}, 2, {6000, 4000}), 0.2);
  EXPECT_EQ(windowSizeZoom({604, 404}, 1, {0, 0}), 0);
  // The working copy: never above full size, never below what fills the window.
  EXPECT_DOUBLE_EQ(workingScale(0.05, 0.1), 0.1);
  EXPECT_DOUBLE_EQ(workingScale(0.5, 0.1), 0.5);
  EXPECT_DOUBLE_EQ(workingScale(2.0, 0.1), 1.0);
  // Full size wins when the two limits conflict: filling the window would take 3.0, but the copy
  // stays at 1.0.
  EXPECT_DOUBLE_EQ(workingScale(0.5, 3.0), 1.0);
}

TEST(ComposerCropRules, ConversionsRoundTripAndTypedSides) {
  using namespace ODComposerCropRules;
  // The edges are left, right, top and bottom, the last two measured down from the top. The
  // rectangle's origin is at the bottom, so its y is 1 - 0.6 = 0.4 and its height 0.6 - 0.2 = 0.4.
  const Edges e{0.1, 0.7, 0.2, 0.6};
  const CGRect r = rectForEdges(e);
  expectNear(r, CGRectMake(0.1, 0.4, 0.6, 0.4), 1e-12, "edges to rectangle");
  const Edges back = edgesForRect(r);
  EXPECT_NEAR(back.left, 0.1, 1e-12);
  EXPECT_NEAR(back.right, 0.7, 1e-12);
  EXPECT_NEAR(back.top, 0.2, 1e-12);
  EXPECT_NEAR(back.bottom, 0.6, 1e-12);
  EXPECT_EQ(edgesForRect(CGRectZero), Edges{}) << "the zero rectangle is no crop";
  EXPECT_EQ(viewRectForEdges(Edges{}), CGRectZero);

  // Zero stands for the full side, and a side longer than the image is cut to it. Likewise a side
  // under one pixel gives the fraction 1 below.
  EXPECT_EQ(validatedSide(0, 6000), 6000);
  EXPECT_EQ(validatedSide(7000, 6000), 6000);
  EXPECT_EQ(validatedSide(1500, 6000), 1500);
  EXPECT_EQ(fractionForSide(0.5, 6000), 1);
  EXPECT_DOUBLE_EQ(fractionForSide(1500, 6000), 0.25);

  // With a fixed proportion a typed width keeps the top edge and changes the height.
  const CGRect view = rectWithWidthFraction(CGRectMake(0.1, 0.4, 0.6, 0.4), 0.3, true);
  // Halving the width from 0.6 to 0.3 halves the height from 0.4 to 0.2. The top edge stays at
  // 0.8, so y rises to 0.6.
  expectNear(view, CGRectMake(0.1, 0.6, 0.3, 0.2), 1e-12, "view width with lock");
  expectNear(rectWithHeightFraction(CGRectMake(0.1, 0.4, 0.6, 0.4), 0.2, false), CGRectMake(0.1, 0.6, 0.6, 0.2),
             1e-12, "view height keeps the top");
  expectNear(rectWithWidthFraction(CGRectZero, 0.5, true), CGRectMake(0, 0.5, 0.5, 0.5), 1e-12,
             "no crop starts from the whole image");
  const Edges locked = edgesWithWidthFraction(e, 0.3, true);
  // Edges keep the left and top: right is 0.1 + 0.3 = 0.4, and the halved height of 0.2 puts the
  // bottom at 0.2 + 0.2 = 0.4.
  EXPECT_NEAR(locked.right, 0.4, 1e-12);
  EXPECT_NEAR(locked.bottom, 0.4, 1e-12);
  const Edges taller = edgesWithHeightFraction(e, 0.2, false);
  EXPECT_NEAR(taller.bottom, 0.4, 1e-12);
  EXPECT_NEAR(taller.right, 0.7, 1e-12);
}

// ---- The crop panel's controller --------------------------------------------------------------

struct FakeCropComposer : ODCropComposer {
  double width = 10, height = 30, imageWidth = 6000, imageHeight = 4000;
  // Starts at a value the test never expects, so a proportion of (0, 0) proves that the controller
  // sent it.
  CGSize proportion{-1, -1};
  std::function<void(const std::string&)> observer;
  int cropToggles = 0, straightenToggles = 0;
  double cropWidth() const override { return width; }
  double cropHeight() const override { return height; }
  void setCropWidth(double w) override {
    // Stores before notifying, so an observer that reads the width back sees the new value. Only
    // this setter notifies.
    width = w;
    if (observer) observer("cropWidth");
  }
  void setCropHeight(double h) override { height = h; }
  std::optional<double> validateCropWidth(std::optional<double> w) const override {
    return w ? std::optional<double>(ODComposerCropRules::validatedSide(*w, imageWidth)) : w;
  }
  std::optional<double> validateCropHeight(std::optional<double> h) const override {
    return h ? std::optional<double>(ODComposerCropRules::validatedSide(*h, imageHeight)) : h;
  }
  void setCropProportionSize(CGSize s) override { proportion = s; }
  double cropAngle() const override { return 0; }
  void setCropAngle(double) override {}
  void togleCropTool() override { ++cropToggles; }
  void togleStraightenTool() override { ++straightenToggles; }
  std::uint64_t addCropObserver(std::function<void(const std::string&)> o) override {
    observer = std::move(o);
    // A fixed token, so the removal below can check that the controller hands back the one it was
    // given.
    return 7;
  }
  void removeCropObserver(std::uint64_t token) override {
    EXPECT_EQ(token, 7u);
    observer = nullptr;
  }
};

TEST(CropPanelController, UnitsWithoutSourceLockValidationAndObservation) {
  auto effect = std::make_shared<ODImageEffectCropAndStraighten>();
  auto controller = std::dynamic_pointer_cast<ODCropAndStraightenImageAdjustmentController>(
      ODCropAndStraightenImageAdjustmentController::create(effect));
  // The cast gives null if the factory made another type; the test must stop here because the
  // lines below use the pointer.
  ASSERT_TRUE(controller);
  FakeCropComposer composer;
  std::vector<std::string> heard;
  controller->setFieldsChanged([&](const std::string& k) { heard.push_back(k); });
  controller->setComposerWindowController(&composer);
  EXPECT_EQ(controller->width(), 10);
  EXPECT_EQ(controller->angleFormatter().suffix, "\u00B0");
  EXPECT_EQ(controller->angleFormatter().minimum, -45);

  // Without source data the resolution is 1: 10 pixels are 254 millimetres.
  struct Case {
    std::int64_t unit;
    double width;
    int digits;
  } cases[] = {{2, 254, 1}, {3, 25.4, 2}, {4, 10, 2}, {5, 720, 1}, {6, 60, 1}, {1, 10, 0}};
  // The 10 pixels count as 10 inches: × 25.4 = 254, × 2.54 = 25.4, × 72 = 720 and × 6 = 60. Unit 1
  // comes last so that the format has no fraction digits when the unknown unit is tried next.
  for (const Case& c : cases) {
    controller->setWidthMeasureUnit(c.unit);
    EXPECT_EQ(controller->heightMeasureUnit(), c.unit) << "both fields share the unit";
    EXPECT_NEAR(controller->width(), c.width, 1e-9) << c.unit;
    EXPECT_EQ(controller->widthFormatter().maximumFractionDigits, c.digits) << c.unit;
    EXPECT_EQ(controller->heightFormatter().minimumFractionDigits, c.digits) << c.unit;
  }
  controller->setHeightMeasureUnit(99);
  EXPECT_EQ(controller->widthMeasureUnit(), 99);
  EXPECT_EQ(controller->widthFormatter().maximumFractionDigits, 0) << "an unknown unit leaves the format";
  controller->setWidthMeasureUnit(1);

  // Drops what was announced during the setup and the unit changes, so the comparison below sees
  // the width change alone.
  heard.clear();
  controller->setWidth(2.5);
  EXPECT_EQ(composer.width, 3) << "whole pixels";
  EXPECT_EQ(heard, std::vector<std::string>{"width"}) << "the composer's change is re-announced";
  EXPECT_EQ(*controller->validateWidth(9000.0), 6000) << "the composer's answer in the unit";
  EXPECT_FALSE(controller->validateWidth(std::nullopt));

  // Written straight to the fields, so no observer is called; the lock has to read the composer's
  // sides when it is switched on.
  composer.width = 4;
  composer.height = 3;
  controller->setAspectRatioLock(true);
  EXPECT_EQ(composer.proportion, CGSizeMake(4, 3));
  controller->setAspectRatioLock(false);
  EXPECT_EQ(composer.proportion, CGSizeMake(0, 0));
  controller->togleCropTool();
  controller->togleStraightenTool();
  EXPECT_EQ(composer.cropToggles + composer.straightenToggles, 2);
  // The composer is declared after the controller and so destroyed first; letting go of it here
  // keeps the controller from holding a pointer to a dead object.
  controller->setComposerWindowController(nullptr);
  EXPECT_FALSE(composer.observer) << "a new composer stops the old observation";
}

}  // namespace
}  // namespace od
