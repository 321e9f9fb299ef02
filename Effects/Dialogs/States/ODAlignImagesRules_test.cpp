#include "Effects/Dialogs/States/ODAlignImagesRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace od {
namespace {

TEST(ODAlignImagesRules, TakesTheFirstTwoPinnedInListOrder) {
  using Pair = std::optional<std::pair<std::size_t, std::size_t>>;
  struct Case {
    std::vector<bool> pinned;
    Pair expected;
  };
  const Case cases[] = {
      {{true, false, true}, Pair{{0, 2}}},
      {{false, true, true, true}, Pair{{1, 2}}},  // a third pinned window is ignored
      {{false, true, false}, std::nullopt},       // one pin: nothing to align
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ODAlignImagesRules::alignPair(c.pinned), c.expected);
}

TEST(ODAlignImagesRules, WideFirstImageFillsTheWidthAndIsCentredVertically) {
  const auto o = ODAlignImagesRules::overlay(CGSizeMake(200, 200), CGSizeMake(400, 100), CGSizeMake(50, 50),
                                             CGPointMake(0, 0), CGPointMake(0, 0), 0, 100);
  ASSERT_TRUE(o);
  EXPECT_DOUBLE_EQ(o->fit, 0.5);
  EXPECT_DOUBLE_EQ(o->image1Rect.origin.x, 0);
  EXPECT_DOUBLE_EQ(o->image1Rect.origin.y, 75);
  EXPECT_DOUBLE_EQ(o->image1Rect.size.width, 200);
  EXPECT_DOUBLE_EQ(o->image1Rect.size.height, 50);
}

TEST(ODAlignImagesRules, SecondImageTurnsClockwiseAndScalesAboutTheCommonPin) {
  // Image 1 100 x 100 in a 100 x 100 view (fit 1), pin (40, 60); image 2's pin (10, 20).
  const CGPoint pin1 = CGPointMake(40, 60), pin2 = CGPointMake(10, 20);
  const auto o = ODAlignImagesRules::overlay(CGSizeMake(100, 100), CGSizeMake(100, 100), CGSizeMake(80, 80), pin1,
                                             pin2, 150, 50);
  ASSERT_TRUE(o);
  // Image 2's pin (the origin of image2Rect shifted by the pin) lands on image 1's pin.
  const CGPoint pinShown = CGPointApplyAffineTransform(
      CGPointMake(o->image2Rect.origin.x + pin2.x, o->image2Rect.origin.y + pin2.y), o->transform);
  EXPECT_NEAR(pinShown.x, 40, 1e-9);
  EXPECT_NEAR(pinShown.y, 60, 1e-9);
  // A point 20 to the right of image 2's pin: half the distance, 15 degrees below the
  // horizontal (clockwise with y upwards).
  const CGPoint right = CGPointApplyAffineTransform(
      CGPointMake(o->image2Rect.origin.x + pin2.x + 20, o->image2Rect.origin.y + pin2.y), o->transform);
  const double a = 15 * std::numbers::pi / 180;
  EXPECT_NEAR(right.x - 40, 10 * std::cos(a), 1e-9);
  EXPECT_NEAR(right.y - 60, -10 * std::sin(a), 1e-9);
  EXPECT_DOUBLE_EQ(o->image2Rect.size.width, 80);
}

TEST(ODAlignImagesRules, OnlyATurnOrAScaleChangesTheImages) {
  EXPECT_FALSE(ODAlignImagesRules::changesImages(0, 100));
  EXPECT_TRUE(ODAlignImagesRules::changesImages(1, 100));
  EXPECT_TRUE(ODAlignImagesRules::changesImages(0, 99));
  EXPECT_FALSE(ODAlignImagesRules::overlay(CGSizeMake(0, 10), CGSizeMake(1, 1), CGSizeMake(1, 1), {}, {}, 0, 100));
}

}  // namespace
}  // namespace od
