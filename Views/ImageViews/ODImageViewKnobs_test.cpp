#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ImageViewFixture;
using testsupport::ContextPtr;
using testsupport::pixelAt;

// A picture of 300 x 300 at factor 1 with the frame on, whose selection is the image
// rectangle (99, 99, 50, 20): the view rectangle (100, 100, 50, 20).
class ImageViewKnobs : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    data = picture(300, 300);
    view->setImageData(data);
  }
  void select(CGRect imageRect) {
    auto region = ODSelectionRegion::initEmptyWithSize(CGSizeMake(300, 300));
    region->addRect(imageRect);
    data->docData()->setSelectionRegion(region);
    data->sendChangePair("selectionShape");
  }
  /// The box of the pixels a drawing covered in a clear context (x, y from the bottom).
  static CGRect coveredBox(CGContextRef c) {
    long x0 = LONG_MAX, y0 = LONG_MAX, x1 = -1, y1 = -1;
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
      for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x)
        if (pixelAt(c, x, y)[0] != 0) {
          x0 = std::min(x0, long(x));
          y0 = std::min(y0, long(y));
          x1 = std::max(x1, long(x));
          y1 = std::max(y1, long(y));
        }
    return x1 < 0 ? CGRectZero : CGRectMake(double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1));
  }
  std::shared_ptr<ODImageDocumentDataBridge> data;
};

TEST_F(ImageViewKnobs, SelectionKnobsAreHitInTheirOrder) {
  // The tool first: a tool change drops the selection.
  data->setCurrentTool(3);
  select(CGRectMake(99, 99, 50, 20));
  ASSERT_EQ(view->selectionViewShapeBounds(), CGRectMake(100, 100, 50, 20));
  struct Case {
    CGPoint pointer;
    ODKnob expected;
  };
  const Case cases[] = {
      {{97, 100}, kODKnobBottomLeft},  // 3 points left of the corner
      {{94, 100}, kODKnobNone},        // 6 points left
      {{150, 100}, kODKnobBottomRight},
      {{100, 120}, kODKnobTopLeft},
      {{153, 123}, kODKnobTopRight},
      {{125, 100}, kODKnobBottomMiddle},
      {{110, 101}, kODKnobBottomEdge},
      {{100, 110}, kODKnobLeftMiddle},
      {{150, 110}, kODKnobRightMiddle},
      {{125, 120}, kODKnobTopMiddle},
      {{140, 119}, kODKnobTopEdge},
      {{165.5, 110.5}, kODKnobRotation},
      {{125, 110}, kODKnobNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pointer.x << ", " << c.pointer.y);
    EXPECT_EQ(view->knobUnderPoint(c.pointer), c.expected);
  }
  // Only the rectangle tool resizes; the rotation knob belongs to every tool, and only
  // while the rotation option is on.
  data->setCurrentTool(2);
  select(CGRectMake(99, 99, 50, 20));  // the tool change dropped it
  EXPECT_EQ(view->knobUnderPoint(CGPointMake(97, 100)), kODKnobNone);
  EXPECT_EQ(view->knobUnderPoint(CGPointMake(165.5, 110.5)), kODKnobRotation);
  defaults->setBool(false, "ODSelectionShowRotationOption");
  EXPECT_EQ(view->knobUnderPoint(CGPointMake(165.5, 110.5)), kODKnobNone);
}

TEST_F(ImageViewKnobs, KnobListsFollowTheHandlePreferences) {
  const CGRect r = CGRectMake(10, 20, 40, 30);
  EXPECT_EQ(ODImageView::getKnobPointsForRect(r, true).size(), 8u);
  EXPECT_EQ(ODImageView::getKnobPointsForRect(r, false).size(), 4u);
  defaults->setBool(false, "ODUseLargeHandles");
  defaults->setBool(true, "ODSelectionShowCenterDot");
  const auto centreOnly = ODImageView::getKnobPointsForRect(r, true);
  ASSERT_EQ(centreOnly.size(), 1u);
  EXPECT_EQ(centreOnly[0], CGPointMake(30, 35));
  EXPECT_EQ(ODImageView::knobPointsForFrameRect(r, true).size(), 8u);  // no preference
  EXPECT_EQ(ODImageView::knobFromKnobIndex(8), kODKnobNone);
  EXPECT_EQ(ODImageView::knobFromKnobIndex(5), kODKnobLeftEdge);
  // The bands of a view rectangle start at the edge's end.
  EXPECT_EQ(ODImageView::knobAtViewPointForViewRect(CGPointMake(-3, 20), CGRectMake(0, 0, 100, 50)), kODKnobLeftEdge);
  EXPECT_EQ(ODImageView::knobAtViewPointForViewRect(CGPointMake(-3, -3), CGRectMake(0, 0, 100, 50)),
            kODKnobBottomLeft);
  EXPECT_EQ(ODImageView::knobAtViewPointForViewRect(CGPointMake(101, 49), CGRectMake(0, 0, 100, 50)),
            kODKnobTopRight);
}

TEST_F(ImageViewKnobs, ResizingByAKnobRenumbersAnInvertedRectangle) {
  struct Case {
    ODKnob knob;
    CGPoint offset;
    bool normalise;
    CGRect expected;
    ODKnob knobAfter;
  };
  const Case cases[] = {
      {kODKnobBottomRight, {-15, 0}, true, {{-5, 0}, {5, 10}}, kODKnobBottomLeft},
      {kODKnobTopEdge, {0, -15}, true, {{0, -5}, {10, 5}}, kODKnobBottomEdge},
      {kODKnobBottomLeft, {15, 15}, true, {{10, 10}, {5, 5}}, kODKnobTopRight},
      {kODKnobBottomLeft, {15, 15}, false, {{15, 15}, {-5, -5}}, kODKnobBottomLeft},
      {kODKnobLeftMiddle, {12, 3}, true, {{10, 0}, {2, 10}}, kODKnobRightEdge},
      {kODKnobTopRight, {2, 3}, true, {{0, 0}, {12, 13}}, kODKnobTopRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.knob));
    ODKnob knob = c.knob;
    EXPECT_EQ(ODImageView::resizeImageRect(CGRectMake(0, 0, 10, 10), c.offset, &knob, c.normalise), c.expected);
    EXPECT_EQ(knob, c.knobAfter);
  }
}

TEST_F(ImageViewKnobs, KnobsFollowMirrorsAndTurns) {
  struct Case {
    ODKnob knob;
    double degrees;
    ODKnob expected;
  };
  const Case turns[] = {
      {kODKnobRightEdge, 90, kODKnobTopEdge},    {kODKnobRightEdge, 20, kODKnobRightEdge},
      {kODKnobRightEdge, 23, kODKnobTopRight},   {kODKnobRightEdge, -90, kODKnobBottomEdge},
      {kODKnobBottomRight, 350, kODKnobBottomRight}, {kODKnobTopMiddle, 180, kODKnobTopMiddle},
      {kODKnobRotation, 90, kODKnobRotation},
  };
  for (const Case& c : turns) {
    SCOPED_TRACE(::testing::Message() << int(c.knob) << " by " << c.degrees);
    EXPECT_EQ(ODImageView::adoptKnobToAngle(c.knob, c.degrees * M_PI / 180), c.expected);
  }
  EXPECT_EQ(ODImageView::adoptKnobToAngle(kODKnobRightEdge, M_PI / 2), kODKnobTopEdge);
  EXPECT_EQ(ODImageView::adoptKnobToScale(kODKnobTopRight, CGPointMake(-1, -1)), kODKnobBottomLeft);
  EXPECT_EQ(ODImageView::adoptKnobToScale(kODKnobLeftEdge, CGPointMake(-1, 1)), kODKnobRightEdge);
  EXPECT_EQ(ODImageView::adoptKnobToScale(kODKnobTopEdge, CGPointMake(1, -2)), kODKnobBottomEdge);
  EXPECT_EQ(ODImageView::adoptKnobToScaleAndAngle(kODKnobTopRight, CGPointMake(-1, 1), M_PI), kODKnobBottomRight);
}

// A knob picture is centred on whole points (its size halved toward zero), and moved down
// by its height while a text is edited (the view is flipped then).
TEST_F(ImageViewKnobs, KnobDrawnIntoAQuartzContextCoversItsSquare) {
  ContextPtr square(ODQCreateARGBBitmapContext(9, 9));
  CGContextSetRGBFillColor(square.get(), 0, 0, 0, 1);
  CGContextFillRect(square.get(), CGRectMake(0, 0, 9, 9));
  CGPtr<CGImage> knob(CGBitmapContextCreateImage(square.get()));
  for (bool flipped : {false, true}) {
    ContextPtr canvas(ODQCreateARGBBitmapContext(40, 40));
    view->setDrawingText(flipped);
    view->drawKnobAtViewPoint(canvas.get(), knob.get(), CGPointMake(10.7, 20.2));
    EXPECT_EQ(coveredBox(canvas.get()), flipped ? CGRectMake(6, 7, 9, 9) : CGRectMake(6, 16, 9, 9));
  }
  // Invalidation marks the same square, flipped or not.
  host->redrawnRects.clear();
  view->invalidateKnobOfSizeAtViewPoint(CGSizeMake(9, 9), CGPointMake(10.7, 20.2));
  ASSERT_EQ(host->redrawnRects.size(), 1u);
  EXPECT_EQ(host->redrawnRects[0], CGRectMake(6, 16, 9, 9));
  view->setDrawingText(false);

  // The slice knobs: the knob picture at 0.7 just inside each corner.
  CGImageRef sliceKnob = knobImage();
  ASSERT_TRUE(sliceKnob) << "the Knob picture of the interface images is missing";
  ASSERT_EQ(CGImageGetWidth(sliceKnob), 8u);
  ContextPtr canvas(ODQCreateARGBBitmapContext(60, 60));
  view->drawKnobsForSlice(canvas.get(), CGRectMake(10.5, 10.5, 30, 20));
  EXPECT_EQ(coveredBox(canvas.get()), CGRectMake(10, 10, 32, 22));
  EXPECT_NEAR(pixelAt(canvas.get(), 10, 10)[0], 0.7 * 255, 1.5);
  EXPECT_EQ(pixelAt(canvas.get(), 20, 20)[0], 0);
}

TEST_F(ImageViewKnobs, SelectionBoundsRedrawAreasAndContainment) {
  // No selection: the data is asked again on every call while the answer is zero.
  EXPECT_EQ(view->selectionShapeBounds(), CGRectZero);
  auto region = ODSelectionRegion::initEmptyWithSize(CGSizeMake(300, 300));
  region->addRect(CGRectMake(99, 99, 50, 20));
  data->docData()->setSelectionRegion(region);
  EXPECT_EQ(view->selectionShapeBounds(), CGRectMake(99, 99, 50, 20));
  region->addRect(CGRectMake(0, 0, 5, 5));  // unannounced: the cache holds
  EXPECT_EQ(view->selectionShapeBounds(), CGRectMake(99, 99, 50, 20));

  select(CGRectMake(99, 99, 50, 20));
  host->redrawnRects.clear();
  view->redrawSelectionShape();
  ASSERT_EQ(host->redrawnRects.size(), 1u);
  EXPECT_EQ(host->redrawnRects[0], CGRectMake(94, 94, 77, 32));

  view->setSelectionShapeBoundsForMoving(CGRectMake(99, 99, 50, 20));
  view->redrawSelectionWhileMoving();
  EXPECT_EQ(host->redrawnRects.back(), CGRectMake(93, 93, 79, 34));

  CGMutablePathRef turned = CGPathCreateMutable();
  CGPathAddRect(turned, nullptr, CGRectMake(99, 99, 50, 20));
  view->setRotatedPath(turned);
  CGPathRelease(turned);
  view->setSelectionTransform(CGAffineTransformMakeTranslation(0, 0));
  view->redrawSelectionShapeRotated();
  EXPECT_EQ(host->redrawnRects.back(), CGRectMake(94, 94, 63, 32));

  ASSERT_TRUE(view->selectionShape());
  EXPECT_EQ(CGPathGetBoundingBox(view->selectionShape()), CGRectMake(99, 99, 50, 20));
  EXPECT_TRUE(view->selectedShapeContainsRect(CGRectMake(100, 100, 40, 10)));
  EXPECT_FALSE(view->selectedShapeContainsRect(CGRectMake(99, 99, 51, 20)));  // one pixel wider

  // No selection any more: nothing to redraw, nothing contained.
  data->docData()->setSelectionRegion(nullptr);
  data->sendChangePair("selectionShape");
  host->redrawnRects.clear();
  view->redrawSelectionShape();
  EXPECT_TRUE(host->redrawnRects.empty());
  EXPECT_EQ(view->selectionViewShapeBounds(), CGRectZero);
}

// The rotation handle: a light grey line in the difference mode from the centre to the
// knob 15 points right of the rectangle, drawn only while the rotation option is on.
TEST_F(ImageViewKnobs, RotationHandleIsDrawnOnlyWithTheRotationOption) {
  auto whiteCanvas = [] {
    ContextPtr c(ODQCreateARGBBitmapContext(200, 200));
    CGContextSetRGBFillColor(c.get(), 1, 1, 1, 1);
    CGContextFillRect(c.get(), CGRectMake(0, 0, 200, 200));
    return c;
  };
  ContextPtr on = whiteCanvas();
  view->drawSelectionRotationControlForViewRect(on.get(), CGRectMake(100, 100, 50, 20), false);
  EXPECT_LT(pixelAt(on.get(), 140, 110)[1], 200);  // on the line (y 110.5)
  EXPECT_LT(pixelAt(on.get(), 164, 110)[1], 200);  // up to the knob's centre
  EXPECT_EQ(pixelAt(on.get(), 140, 113)[1], 255);
  EXPECT_EQ(pixelAt(on.get(), 120, 110)[1], 255);  // starts at the centre (125.5)

  defaults->setBool(false, "ODSelectionShowRotationOption");
  ContextPtr off = whiteCanvas();
  view->drawSelectionRotationControlForViewRect(off.get(), CGRectMake(100, 100, 50, 20), true);
  EXPECT_EQ(pixelAt(off.get(), 140, 110)[1], 255);
}

}  // namespace
}  // namespace od
