// Exposure merging's rules: the order of the pictures, the preview's size, the copies at
// the base's size (cut or padded white from the top-left) and the pairwise chain.
#include "Effects/Dialogs/States/ODExposureMergeRules.h"

#include <gtest/gtest.h>

#include "Backend/Utils/ODQContexts.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

// Covers the order and the preview size together, as both are plain arithmetic and need no
// context.
TEST(ExposureMergeRules, BaseFirstThenBrightestFirst) {
  struct Case {
    std::vector<double> brightness;
    std::size_t base;
    std::vector<std::size_t> order;
  };
  // Base 5 lies outside its two-entry list, so no entry leads and both are sorted by brightness.
  for (const Case& c : {Case{{1, 5, 3}, 0, {0, 1, 2}}, Case{{1, 5, 3}, 2, {2, 1, 0}}, Case{{9, 2, 2, 7}, 1, {1, 0, 3, 2}},
                        Case{{4, 6}, 5, {1, 0}}, Case{{}, 0, {}}}) {
    EXPECT_EQ(exposureMergeOrder(c.brightness, c.base), c.order);
  }
  EXPECT_EQ(exposurePreviewSize(4000, 2000, 400, 300), (ODPixelSize{400, 200}));
  EXPECT_EQ(exposurePreviewSize(2000, 4000, 400, 300), (ODPixelSize{150, 300}));
  EXPECT_EQ(exposurePreviewSize(0, 4000, 400, 300), ODPixelSize{});
}

TEST(ExposureMergeRules, CopiesAtTheBasesSizeAreCutOrPaddedFromTheTopLeft) {
  // A 6 x 4 picture, black, into a 4 x 6 copy: its top-left 4 x 4 kept, white below.
  testsupport::ContextPtr black(ODQCreateXRGBBitmapContext(6, 4));
  CGContextSetRGBFillColor(black.get(), 0, 0, 0, 1);
  CGContextFillRect(black.get(), CGRectMake(0, 0, 6, 4));
  CGImageRef image = CGBitmapContextCreateImage(black.get());
  CGContextRef copy = newExposureWorkingContext(image, 4, 6);
  CGImageRelease(image);
  ASSERT_TRUE(copy);
  // Rows count from the bottom here: the picture fills rows 2 to 5 of the copy, so row 5 is its
  // top and row 1 is padding.
  EXPECT_EQ(testsupport::pixelAt(copy, 0, 5)[1], 0) << "top-left: the picture";
  EXPECT_EQ(testsupport::pixelAt(copy, 3, 2)[2], 0);
  EXPECT_EQ(testsupport::pixelAt(copy, 0, 1)[1], 255) << "below the picture: white";

  ODPixelSize small{2, 3};
  // The factor is 2 / 4 = 0.5, so the picture's four rows become the upper two of the preview's
  // three.
  CGContextRef preview = newExposurePreviewContext(copy, small);
  ASSERT_TRUE(preview);
  EXPECT_EQ(CGBitmapContextGetWidth(preview), 2u);
  EXPECT_EQ(testsupport::pixelAt(preview, 0, 2)[1], 0);

  EXPECT_FALSE(newMergedExposures({copy}, 500, 1500, 100)) << "one picture merges nothing";
  // Three entries take the chain past its first pair, so an intermediate result is merged and
  // released as well. The same context may stand in the list repeatedly because the inputs are
  // only read, and it is released once at the end.
  CGContextRef merged = newMergedExposures({copy, copy, copy}, 500, 1500, 100);
  ASSERT_TRUE(merged);
  EXPECT_EQ(CGBitmapContextGetWidth(merged), 4u);
  EXPECT_EQ(CGBitmapContextGetHeight(merged), 6u);
  EXPECT_FALSE(newMergedExposures({copy, preview}, 500, 1500, 100)) << "another size cannot merge";
  CGContextRelease(merged);
  CGContextRelease(preview);
  CGContextRelease(copy);
}

// Draws the thumbnail over blue, so that a masked pixel shows the ground and an unmasked one hides
// it.
TEST(ExposureMergeRules, ThumbnailMasksOutTheTransparentColourExactly) {
  // Left half pure red (the transparent colour), right half a red one step off.
  testsupport::ContextPtr preview(ODQCreateXRGBBitmapContext(4, 2));
  CGContextSetRGBFillColor(preview.get(), 1, 0, 0, 1);
  CGContextFillRect(preview.get(), CGRectMake(0, 0, 2, 2));
  CGContextSetRGBFillColor(preview.get(), 254 / 255.0, 0, 0, 1);
  CGContextFillRect(preview.get(), CGRectMake(2, 0, 2, 2));
  const RGBColor red{65535, 0, 0};
  // The null key is the control run: without masking, the pure red half must cover the blue.
  for (const RGBColor* key : {&red, static_cast<const RGBColor*>(nullptr)}) {
    CGImageRef image = newExposureThumbnailSource(preview.get(), key);
    ASSERT_TRUE(image);
    testsupport::ContextPtr shown(ODQCreateXRGBBitmapContext(4, 2));
    CGContextSetRGBFillColor(shown.get(), 0, 0, 1, 1);
    CGContextFillRect(shown.get(), CGRectMake(0, 0, 4, 2));
    CGContextDrawImage(shown.get(), CGRectMake(0, 0, 4, 2), image);
    CGImageRelease(image);
    // Byte 3 is blue and byte 1 is red in these pixels. With the key the left half shows 255 blue,
    // without it 0.
    EXPECT_EQ(testsupport::pixelAt(shown.get(), 0, 0)[3], key ? 255 : 0) << "the keyed colour lets the blue through";
    // 254 against the key's 255 is the smallest difference 8 bits can hold, so a tolerance above 0
    // in the masking would show here.
    EXPECT_EQ(testsupport::pixelAt(shown.get(), 3, 0)[1], 254) << "a near colour stays";
  }
  EXPECT_FALSE(newExposureThumbnailSource(nullptr, &red));
}

}  // namespace
}  // namespace od
