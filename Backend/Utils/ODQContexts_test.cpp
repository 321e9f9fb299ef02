/*
 * Exercises the bitmap context helpers by building tiny contexts and comparing raw bytes, row
 * lengths and band rectangles with values worked out by hand. Created contexts and images go into
 * CGPtr holders, so an assertion that leaves a test early still releases them. Memory rows run
 * from the top down while rectangles count y from the bottom up, and many expected values depend
 * on that difference.
 */
#include "Backend/Utils/ODQContexts.h"

#include <gtest/gtest.h>

#include <vector>

namespace od {
namespace {

using Ctx = CGPtr<CGContext>;
using Img = CGPtr<CGImage>;
using Bytes = std::vector<std::uint8_t>;

// Copies the whole pixel buffer, so two contexts compare by value and the copy outlives the
// context. The context must not be null and must own readable bitmap data.
Bytes contextBytesOf(CGContextRef c) {
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  return Bytes(p, p + ODQGetBitmapContextDataSize(c));
}

TEST(ODQContexts, ColorModelRulesPickTheKind) {
  struct Case {
    int model;
    std::size_t bpp;
    bool alpha;
    bool made;
    std::size_t bpc;
    CGBitmapInfo info;
    Bytes firstPixel;  // white for kinds without alpha, untouched (zero) with alpha
  };
  // The sample size follows from bpp and model together: RGB at 24 still takes four bytes a pixel,
  // and RGB at 48 takes eight. White is all ones for gray and RGB but all zeros for CMYK, where it
  // means no ink.
  const Case cases[] = {
      {kODQModelGray, 1, false, true, 8, 0, {0xFF}},
      {kODQModelGray, 12, false, false, 0, 0, {}},
      {kODQModelGray, 16, false, true, 16, 4096, {0xFF, 0xFF}},
      {kODQModelGray, 8, true, false, 0, 0, {}},
      {kODQModelRGB, 24, false, true, 8, 6, {0xFF, 0xFF, 0xFF, 0xFF}},
      {kODQModelRGB, 32, true, true, 8, 2, {0, 0, 0, 0}},
      {kODQModelRGB, 48, true, true, 16, 4097, Bytes(8, 0)},
      {kODQModelRGB, 64, false, true, 16, 4101, Bytes(8, 0xFF)},
      {kODQModelRGB, 96, false, false, 0, 0, {}},
      {kODQModelCMYK, 32, false, true, 8, 0, {0, 0, 0, 0}},
      {kODQModelCMYK, 64, false, true, 16, 4096, Bytes(8, 0)},
      {kODQModelCMYK, 32, true, false, 0, 0, {}},
      {7, 32, false, false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " bpp " << c.bpp << " alpha " << c.alpha);
    Ctx ctx(ODQCreateBitmapContextForColorModel(3, 2, c.bpp, c.model, c.alpha));
    // Stops the test on a mismatch, because the checks below dereference the context. A rejected
    // combination expects null and has nothing further to check.
    ASSERT_EQ(bool(ctx), c.made);
    if (!ctx) continue;
    EXPECT_EQ(CGBitmapContextGetBitsPerComponent(ctx.get()), c.bpc);
    EXPECT_EQ(CGBitmapContextGetBitmapInfo(ctx.get()), c.info);
    // The length of firstPixel doubles as the expected bytes per pixel, so a width of 3 gives 12
    // for a four-byte pixel and no padding.
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(ctx.get()), 3 * c.firstPixel.size());
    const Bytes all = contextBytesOf(ctx.get());
    EXPECT_EQ(Bytes(all.begin(), all.begin() + long(c.firstPixel.size())), c.firstPixel);
  }
}

TEST(ODQContexts, RowBytes) {
  struct Case {
    std::int32_t bpp, width, expected;
  };
  // Rows round up to a multiple of four bytes: 33 pixels of 8 bits need 33 bytes and take 36,
  // while 3 pixels of 24 bits need 9 and take 12.
  const Case aligned[] = {{1, 1, 4}, {8, 33, 36}, {8, 32, 32}, {16, 3, 8}, {24, 3, 12}, {32, 3, 12}, {64, 3, 24}};
  for (const Case& c : aligned) EXPECT_EQ(computeAlignedRowBytes(c.bpp, c.width), c.expected) << c.bpp << "/" << c.width;
  // The context constructors pack rows tightly.
  Ctx grey(ODQCreateGrayBitmapContext(33, 2, 8));
  EXPECT_EQ(CGBitmapContextGetBytesPerRow(grey.get()), 33u);
  Ctx rgb555(ODQCreateRGB555BitmapContext(33, 2));
  EXPECT_EQ(CGBitmapContextGetBytesPerRow(rgb555.get()), 66u);
  // The new context takes its pixel format from rgb555 but not its size: 5 pixels of 2 bytes give
  // 10.
  Ctx like(ODQCreateBitmapContextLike(rgb555.get(), 5, 5));
  EXPECT_EQ(CGBitmapContextGetBytesPerRow(like.get()), 10u);
}

TEST(ODQContexts, LargeImagesAreDrawnInBands) {
  const CGRect r = CGRectMake(0, 0, 10000, 10001);
  // A hundred million pixels still fit one band; one more row of 10000 forces a second.
  EXPECT_EQ(ODQComputeImageBands(10000, 10000, r).size(), 1u);
  const auto bands = ODQComputeImageBands(10000, 10001, r);
  ASSERT_EQ(bands.size(), 2u);
  // Band 0 holds the first 10000 image rows, which are the upper ones, so its destination starts
  // at y 1 and leaves y 0 to the last row.
  EXPECT_EQ(bands[0], (ODQImageBand{0, 10000, CGRectMake(0, 1, 10000, 10000)}));
  EXPECT_EQ(bands[1], (ODQImageBand{10000, 1, CGRectMake(0, 0, 10000, 1)}));
  // Drawn at half size the bands keep their share of the rectangle.
  const auto half = ODQComputeImageBands(10000, 10001, CGRectMake(0, 0, 5000, 5000.5));
  // The exact boundary lies at y 0.5. The upper band is expected to start at 0 and the lower one
  // to be a full unit high, so the two overlap instead of leaving a gap.
  EXPECT_EQ(half[0].destination, CGRectMake(0, 0, 5000, 5000));
  EXPECT_EQ(half[1].destination, CGRectMake(0, 0, 5000, 1));
}

TEST(ODQContexts, ImageOfARectangleReachingOutside) {
  Ctx c(ODQCreateXRGBBitmapContext(100, 100));
  // With true the rectangle is cut to the context: x from -10 to 10 keeps only 0 to 10, hence a
  // width of 10.
  Img clipped(ODQCreateImageFromContextRect(c.get(), true, CGRectMake(-10, -10, 20, 20)));
  ASSERT_TRUE(clipped);
  EXPECT_EQ(CGImageGetWidth(clipped.get()), 10u);
  // With false the image keeps the requested 20 by 20. The context covers only its upper right
  // quarter, which is columns 10 to 19 of rows 0 to 9 counted from the top.
  Img full(ODQCreateImageFromContextRect(c.get(), false, CGRectMake(-10, -10, 20, 20)));
  ASSERT_TRUE(full);
  ASSERT_EQ(CGImageGetWidth(full.get()), 20u);
  ASSERT_EQ(CGImageGetHeight(full.get()), 20u);
  const std::uint8_t* p = CGImageGetBytePtr(full.get());
  const std::size_t rb = CGImageGetBytesPerRow(full.get());
  EXPECT_EQ(p[19 * rb + 0], 0);          // bottom-left pixel: transparent
  EXPECT_EQ(p[0 * rb + 19 * 4], 0xFF);   // top-right pixel: the white context, opaque
  // This pixel and the next one touch diagonally at the inner corner of the covered quarter, so an
  // offset of one pixel either way fails here.
  EXPECT_EQ(p[9 * rb + 10 * 4], 0xFF);
  EXPECT_EQ(p[10 * rb + 9 * 4], 0);
}

TEST(ODQContexts, CropsDuplicatesAndCopies) {
  Ctx c(ODQCreateGrayBitmapContext(4, 2, 8));
  std::uint8_t* d = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  for (int i = 0; i < 8; ++i) d[i] = std::uint8_t(10 * (i + 1));  // top row 10..40, bottom 50..80
  // A rectangle wholly outside the context yields null, not an empty context.
  EXPECT_EQ(ODQCreateCroppedBitmapContext(c.get(), CGRectMake(10, 10, 2, 2)), nullptr);
  Ctx crop(ODQCreateCroppedBitmapContext(c.get(), CGRectMake(1, 0, 2, 1)));
  ASSERT_TRUE(crop);
  // y 0 is the bottom row, 50 to 80, and columns 1 and 2 of it hold 60 and 70.
  EXPECT_EQ(contextBytesOf(crop.get()), (Bytes{60, 70}));
  Ctx dup(ODQDuplicateBitmapContext(c.get()));
  EXPECT_EQ(contextBytesOf(dup.get()), contextBytesOf(c.get()));

  // A source rectangle reaching beyond the source copies only the inside part, stretched.
  Ctx dst(ODQCreateGrayBitmapContext(4, 1, 8));
  // Without interpolation each target pixel takes one source value, which makes the exact byte
  // comparison possible.
  CGContextSetInterpolationQuality(dst.get(), kCGInterpolationNone);
  // Only source columns 2 and 3 exist, holding 70 and 80; they fill all four target pixels, two
  // each.
  ODQCopyContextRect(c.get(), dst.get(), nullptr, CGRectMake(2, 0, 5, 1), CGRectMake(0, 0, 4, 1));
  EXPECT_EQ(contextBytesOf(dst.get()), (Bytes{70, 70, 80, 80}));

  Ctx xrgb(ODQCreateXRGBBitmapContext(1, 1));
  Ctx argb(ODQDuplicateBitmapContextAsARGB(xrgb.get()));
  ASSERT_TRUE(argb);
  EXPECT_EQ(CGBitmapContextGetAlphaInfo(argb.get()), kCGImageAlphaPremultipliedFirst);
  // The bytes can match because the white pixel's unused byte is already 0xFF, which reads as
  // opaque alpha.
  EXPECT_EQ(contextBytesOf(argb.get()), contextBytesOf(xrgb.get()));
}

TEST(ODQContexts, ScalingSupportsOnlyItsLayouts) {
  Ctx g16(ODQCreateGrayBitmapContext(4, 4, 16)), g16b(ODQCreateGrayBitmapContext(2, 2, 16));
  // Scaling reports an unsupported layout, here 16-bit gray, by returning false.
  EXPECT_FALSE(ODQScaleBitmapContext(g16.get(), g16b.get()));
  Ctx x(ODQCreateBitmapContextForColorModel(4, 4, 32, kODQModelRGB, false)), xs(ODQCreateXRGBBitmapContext(2, 2));
  EXPECT_TRUE(ODQScaleBitmapContext(x.get(), xs.get()));
  // White must stay white through the scaling: 2 by 2 pixels of four bytes make 16 bytes of 0xFF.
  EXPECT_EQ(contextBytesOf(xs.get()), Bytes(16, 0xFF));
}

TEST(ODQContexts, ExtendedCanvasPlacesTheSourceAtTheTop) {
  Ctx c(ODQCreateGrayBitmapContext(1, 1, 8));
  static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()))[0] = 7;
  Ctx e(ODQCreateExtendedCanvasContext(c.get(), CGRectMake(0, 0, 2, 2)));
  ASSERT_TRUE(e);
  // The first byte in memory is the top left pixel, so the source lands there and the added area
  // is white.
  EXPECT_EQ(contextBytesOf(e.get()), (Bytes{7, 255, 255, 255}));
}

}  // namespace
}  // namespace od
