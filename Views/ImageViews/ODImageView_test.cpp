#include <gtest/gtest.h>

#include <cmath>

#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ImageViewFixture;
using testsupport::RecordingImageViewDelegate;

class ImageViewGeometry : public ImageViewFixture {};

TEST_F(ImageViewGeometry, CreationValues) {
  EXPECT_EQ(view->zoomPoint(), CGPointMake(-1, -1));
  EXPECT_EQ(view->pinPoint(), CGPointMake(-1, -1));
  EXPECT_EQ(view->mouseMovePolygonPoint(), CGPointMake(-1, -1));
  EXPECT_EQ(view->selectedTextIndex(), -1);
  EXPECT_FALSE(view->recordMouseClicksEnabled());
  EXPECT_FALSE(view->isSettingPin());
  EXPECT_FALSE(view->isFlipped());
  // The temporary tools: Space's hand over Option's eyedropper over the document's tool.
  auto data = picture(10, 10);
  view->setImageData(data);
  data->setCurrentTool(22);
  EXPECT_EQ(view->effectiveTool(), 22);
  view->setEyedropperTool(true);
  EXPECT_EQ(view->effectiveTool(), 10);
  view->setHandTool(true);
  EXPECT_EQ(view->effectiveTool(), 1);
}

// The seven view-to-image conversions and their rounding and clamping, on a picture 100
// pixels wide.
TEST_F(ImageViewGeometry, ViewToImageConversionsRoundAndClampAsSpecified) {
  auto data = picture(100, 100);
  view->setImageData(data);
  enum Op { plain, shapes, rounded, withoutRound, unlimited, roundedUnlimited, notRounded };
  struct Case {
    bool margins;
    double factor;
    CGPoint viewPoint;
    Op op;
    CGPoint expected;
  };
  const Case cases[] = {
      {false, 1, {100.0, 5}, plain, {99, 5}},
      {false, 1, {100.0, 5}, shapes, {100, 5}},
      {false, 1, {100.0, 5}, rounded, {100, 5}},
      {false, 1, {99.5, 5}, plain, {99, 5}},
      {false, 1, {99.5, 5}, shapes, {99, 5}},
      {false, 1, {99.5, 5}, rounded, {100, 5}},
      {false, 1, {99.5, 5}, withoutRound, {99.5, 5}},
      {false, 1, {250, -3}, withoutRound, {100, 0}},
      {true, 1, {1, 1}, plain, {0, 0}},
      {true, 1, {0.5, 0.5}, plain, {0, 0}},
      {true, 1, {0.5, 0.5}, rounded, {0, 0}},
      {true, 1, {0.5, 0.5}, unlimited, {-1, -1}},
      {true, 1, {0.5, 0.5}, notRounded, {-0.5, -0.5}},
      {true, 1, {-2.5, 300}, roundedUnlimited, {-4, 299}},  // halves away from zero
      {false, 4, {10, 10}, plain, {2, 2}},
      // 0.3 / 0.1 is 2.9999999999999996 in double precision and 3 in single: the
      // rounding conversions round the single-precision quotient.
      {false, 0.1, {0.3, 0.3}, unlimited, {3, 3}},
      {false, 0.1, {0.3, 0.3}, shapes, {3, 3}},
      {false, 0.1, {0.3, 0.3}, notRounded, {0.3 / 0.1, 0.3 / 0.1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "margins " << c.margins << " factor " << c.factor << " point ("
                                      << c.viewPoint.x << ", " << c.viewPoint.y << ") op " << c.op);
    defaults->setBool(c.margins, "ODGradientFrame");
    data->silentSetDisplayXFactor(c.factor);
    data->silentSetDisplayYFactor(c.factor);
    CGPoint got{};
    switch (c.op) {
      case plain: got = view->imagePointFromViewPoint(c.viewPoint); break;
      case shapes: got = view->imagePointFromViewPointForShapes(c.viewPoint); break;
      case rounded: got = view->imagePointRoundedFromViewPoint(c.viewPoint); break;
      case withoutRound: got = view->imagePointFromViewPointWithoutRound(c.viewPoint); break;
      case unlimited: got = view->imagePointWithoutLimitFromViewPoint(c.viewPoint); break;
      case roundedUnlimited: got = view->imagePointRoundedWithoutLimitFromViewPoint(c.viewPoint); break;
      case notRounded: got = view->imagePointWithoutLimitFromViewPointNotRounded(c.viewPoint); break;
    }
    EXPECT_EQ(got, c.expected);
    // Image to view is the inverse of the unrounded conversion.
    const CGPoint back = view->viewPointFromImagePoint(view->imagePointWithoutLimitFromViewPointNotRounded(c.viewPoint));
    EXPECT_NEAR(back.x, c.viewPoint.x, 1e-9);
  }
}

TEST_F(ImageViewGeometry, RoundedViewPointsRectanglesAndPaths) {
  EXPECT_EQ(ODImageView::roundedViewPoint(CGPointMake(10.2, 20.0)), CGPointMake(10, 19));
  EXPECT_EQ(ODImageView::roundedViewPoint(CGPointMake(10.2, 20.3)), CGPointMake(10, 20));

  auto data = picture(100, 80);
  view->setImageData(data);
  defaults->setBool(false, "ODGradientFrame");
  // A negative width comes back positive, its origin the converted far corner.
  EXPECT_EQ(view->viewRectFromImageRect(CGRectMake(10, 10, -4, 3)), CGRectMake(6, 10, 4, 3));
  data->silentSetDisplayXFactor(2);
  data->silentSetDisplayYFactor(2);
  defaults->setBool(true, "ODGradientFrame");
  EXPECT_EQ(view->viewRectFromImageRect(CGRectMake(1, 2, 3, 4)), CGRectMake(3, 5, 6, 8));
  EXPECT_EQ(view->imageRectFromViewRectWithoutRounding(CGRectMake(3, 5, 6, 8)), CGRectMake(1, 2, 3, 4));
  EXPECT_EQ(view->imageRectRoundedWithoutLimitFromViewRect(CGRectMake(3.2, 5, 5.6, 8)), CGRectMake(1, 2, 3, 4));

  CGMutablePathRef square = CGPathCreateMutable();
  CGPathAddRect(square, nullptr, CGRectMake(1, 2, 3, 4));
  CGPtr<CGPath> owner(square);
  CGPtr<CGPath> viewPath = imageViewAdoptedPath(view->copyViewPathForImagePath(square));
  ASSERT_TRUE(viewPath);
  EXPECT_EQ(CGPathGetBoundingBox(viewPath.get()), CGRectMake(3, 5, 6, 8));
  EXPECT_EQ(view->copyViewPathWithoutLimitForImagePath(nullptr), nullptr);
  CGMutablePathRef line = CGPathCreateMutable();
  CGPathMoveToPoint(line, nullptr, 0.35, 0.75);
  CGPathAddLineToPoint(line, nullptr, 2, 2);
  CGPtr<CGPath> lineOwner(line);
  CGPtr<CGPath> integral = imageViewAdoptedPath(view->copyIntegralViewPathWithoutLimitForImagePath(line));
  ASSERT_TRUE(integral);
  EXPECT_EQ(CGPathGetBoundingBox(integral.get()), CGRectMake(1, 2, 4, 3));  // (1.7, 2.5) rounded down
  CGPtr<CGPath> empty(CGPathCreateMutable());
  EXPECT_EQ(view->copyViewPathWithoutLimitForImagePath(empty.get()), nullptr);
}

// Without document data the factors are 0: every conversion answers (0, 0), the unclamped
// ones too, instead of infinite or not-a-number points that clicks and slices would turn
// into integers.
TEST_F(ImageViewGeometry, WithoutDocumentDataEveryConversionAnswersTheOrigin) {
  EXPECT_EQ(view->displayXFactor(), 0);
  for (bool margins : {true, false}) {
    defaults->setBool(margins, "ODGradientFrame");
    for (CGPoint p : {CGPointMake(0, 0), CGPointMake(37.5, -12), CGPointMake(1, 1)}) {
      const CGPoint answers[] = {view->imagePointFromViewPoint(p),
                                 view->imagePointFromViewPointForShapes(p),
                                 view->imagePointRoundedFromViewPoint(p),
                                 view->imagePointFromViewPointWithoutRound(p),
                                 view->imagePointWithoutLimitFromViewPoint(p),
                                 view->imagePointRoundedWithoutLimitFromViewPoint(p),
                                 view->imagePointWithoutLimitFromViewPointNotRounded(p)};
      for (const CGPoint& a : answers) EXPECT_EQ(a, CGPointMake(0, 0));
    }
  }
  view->recordMouseClicksStart();
  view->recordMouseClicksAddPoint(view->imagePointWithoutLimitFromViewPointNotRounded(CGPointMake(5, 5)));
  view->recordMouseClicksCopy();
  EXPECT_EQ(host->pasteboard, "0\t0\n");
}

// The window's backing scale divides the document's factor: at 100 % on a display of
// scale 2 the document factor is 2 and a view point is an image pixel.
TEST_F(ImageViewGeometry, BackingScaleDividesTheDocumentFactor) {
  auto data = picture(100, 60);
  host->scale = 2;
  data->silentSetDisplayXFactor(2);
  data->silentSetDisplayYFactor(2);
  view->setImageData(data);
  EXPECT_EQ(view->displayXFactor(), 1);
  EXPECT_EQ(view->frame().size, CGSizeMake(102, 62));
  data->setDisplayXFactor(1);  // the observer sizes the view again
  data->setDisplayYFactor(1);
  EXPECT_EQ(view->displayXFactor(), 0.5);
  EXPECT_EQ(view->frame().size, CGSizeMake(52, 32));
  EXPECT_EQ(view->imageViewBounds(), CGRectMake(1, 1, 50, 30));
  ODImageView outside;  // no window: scale 1
  EXPECT_EQ(outside.scaleFactor(), 1);
}

// A zoom-tool click keeps its point centred; a zoom from the menu (no anchor) keeps the
// visible centre at the same fraction of the image.
TEST_F(ImageViewGeometry, SizeChangesKeepTheAnchorOrTheVisibleCentre) {
  auto data = picture(100, 100);
  host->scrollView = true;
  host->content = CGSizeMake(40, 30);
  view->setImageData(data);
  ASSERT_EQ(view->frame().size, CGSizeMake(102, 102));

  // Zoom tool at the view point (31, 61): the image pixel under it stays centred.
  const CGPoint anchor = CGPointMake(31, 61);
  const CGPoint pixel = view->imagePointFromViewPointWithoutRound(anchor);
  view->setZoomPoint(anchor);
  data->setDisplayXFactor(2);
  data->setDisplayYFactor(2);
  ASSERT_EQ(view->frame().size, CGSizeMake(202, 202));
  ASSERT_FALSE(host->scrolls.empty());
  const CGPoint centre = CGPointMake(host->scrolls.back().x + 20, host->scrolls.back().y + 15);
  EXPECT_EQ(view->zoomPoint(), centre);
  const CGPoint now = view->imagePointFromViewPointWithoutRound(centre);
  EXPECT_NEAR(now.x, pixel.x, 0.5);
  EXPECT_NEAR(now.y, pixel.y, 0.5);
  EXPECT_GT(host->tiles, 0);

  // From the menu: the visible centre's fraction of the frame stays.
  view->setZoomPoint(CGPointMake(-1, -1));
  host->visible = CGRectMake(20, 120, 40, 30);  // centre (40, 135) of 202 x 202
  data->silentSetDisplayXFactor(1);  // both factors at once, as the window's zoom sets them
  data->silentSetDisplayYFactor(1);
  view->invalidateSize();
  const CGPoint c = CGPointMake(host->scrolls.back().x + 20, host->scrolls.back().y + 15);
  EXPECT_NEAR(c.x / 51.0, 40.0 / 101.0, 1e-12);
  EXPECT_NEAR(c.y / 51.0, 135.0 / 101.0, 1e-12);
}

// Same data twice: nothing the second time. A switch to another document with slices
// shows only its slices, each observed once.
TEST_F(ImageViewGeometry, SwitchingDocumentsShowsOnlyTheNewSlicesObservedOnce) {
  auto delegate = std::make_shared<RecordingImageViewDelegate>();
  delegate->abilities = {ODImageViewAbility::setHasSlice, ODImageViewAbility::setCurrentSlice};
  view->setDelegate(delegate);
  auto first = picture(50, 50), second = picture(60, 40);
  for (CGRect r : {CGRectMake(0, 0, 10, 10), CGRectMake(10, 10, 10, 10)})
    first.get()->addSlice(ODSlice::sliceWithRect(r).get());
  for (CGRect r : {CGRectMake(1, 1, 5, 5), CGRectMake(6, 1, 5, 5), CGRectMake(11, 1, 5, 5)})
    second.get()->addSlice(ODSlice::sliceWithRect(r).get());

  view->setImageData(first);
  const auto firstSlices = view->sliceArray();
  ASSERT_EQ(firstSlices.size(), 2u);
  const std::size_t callsAfterFirst = delegate->calls.size();
  const int redrawsAfterFirst = host->wholeRedraws;
  view->setImageData(first);
  EXPECT_EQ(delegate->calls.size(), callsAfterFirst);
  EXPECT_EQ(host->wholeRedraws, redrawsAfterFirst);
  EXPECT_EQ(view->sliceArray().size(), 2u);

  view->setImageData(second);
  ASSERT_EQ(view->sliceArray().size(), 3u);
  EXPECT_EQ(view->sliceArray()[2]->rect(), CGRectMake(11, 1, 5, 5));
  EXPECT_EQ(view->sliceArray()[0]->undoManagerInterface(), undo);
  for (const auto& old : firstSlices) EXPECT_EQ(old->undoManagerInterface(), nullptr);
  int before = host->wholeRedraws;
  for (const auto& old : firstSlices) old->setRect(CGRectMake(0, 0, 7, 7));
  EXPECT_EQ(host->wholeRedraws, before);
  before = host->wholeRedraws;
  view->sliceArray()[1]->setRect(CGRectMake(6, 1, 6, 6));
  EXPECT_EQ(host->wholeRedraws, before + 1);
}

// The delegate is asked once for each of its 34 abilities, in order; a zoom needs both
// its ability and that of the matching question.
TEST_F(ImageViewGeometry, DelegateAbilitiesAreReadOnceAndZoomsNeedBoth) {
  auto delegate = std::make_shared<RecordingImageViewDelegate>();
  delegate->abilities = {ODImageViewAbility::zoomIn, ODImageViewAbility::zoomOut, ODImageViewAbility::canZoomOut};
  view->setDelegate(delegate);
  ASSERT_EQ(delegate->asked.size(), std::size_t(kODImageViewAbilityCount));
  for (int i = 0; i < kODImageViewAbilityCount; ++i) EXPECT_EQ(int(delegate->asked[std::size_t(i)]), i);
  view->setDelegate(delegate);
  EXPECT_EQ(delegate->asked.size(), std::size_t(kODImageViewAbilityCount));
  EXPECT_EQ(view->delegateFor(ODImageViewAbility::zoomIn), nullptr);
  EXPECT_EQ(view->delegateFor(ODImageViewAbility::zoomOut), delegate.get());
  EXPECT_EQ(view->delegateFor(ODImageViewAbility::setHasSlice), nullptr);
  view->setDelegate(nullptr);
  EXPECT_EQ(view->delegateFor(ODImageViewAbility::zoomOut), nullptr);
}

}  // namespace
}  // namespace od
