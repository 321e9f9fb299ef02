#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"
#include "Platform/Quartz/ImageReduction.h"

namespace od {
namespace {

// A picture of smooth ramps with a block of detail, 8-bit, opaque (xRGB) or with alpha
// (premultiplied ARGB, the right half half transparent).
CGPtr<CGImage> picture(std::size_t w, std::size_t h, bool withAlpha) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, w * 4, rgb.get(),
                                           withAlpha ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst));
  auto* px = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(c.get());
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = px + y * rb + x * 4;
      const bool detail = x < w / 4 && y < h / 4 && ((x / 3 + y / 3) % 2);
      const std::uint8_t a = withAlpha && x >= w / 2 ? 128 : 255;
      const auto premultiplied = [&](unsigned v) { return std::uint8_t(v * a / 255); };
      p[0] = a;
      p[1] = premultiplied(detail ? 255 : unsigned(255 * x / w));
      p[2] = premultiplied(unsigned(255 * y / h));
      p[3] = premultiplied(detail ? 0 : 160);
    }
  return CGPtr<CGImage>(CGBitmapContextCreateImage(c.get()));
}

std::vector<std::uint8_t> bytesOf(CGImageRef image, CGImageAlphaInfo* alpha) {
  *alpha = CGImageGetAlphaInfo(image);
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, w * 4, rgb.get(), kCGImageAlphaPremultipliedFirst));
  CGContextDrawImage(c.get(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)), image);
  const auto* px = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c.get()));
  return {px, px + w * h * 4};
}

// Reduced in steps, a picture looks as it does reduced in one drawing with the same
// filter: the mean difference well under a level, no sample far off; it keeps its size,
// its opacity or its alpha.
TEST(ImageReduction, StepsLookAsOneDrawingDoes) {
  struct Case {
    std::size_t w, h, tw, th;
    bool alpha;
    CGInterpolationQuality quality;
  };
  const Case cases[] = {
      {3000, 2000, 256, 171, false, kCGInterpolationHigh},   // a camera picture's large thumbnail
      {3000, 2000, 160, 107, false, kCGInterpolationDefault},  // its EXIF thumbnail, with the tent
      {2000, 3000, 128, 192, true, kCGInterpolationHigh},    // upright, with alpha
      {1000, 700, 200, 140, false, kCGInterpolationHigh},    // five times: one drawing as before
  };
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " to " << k.tw << "x" << k.th);
    const CGPtr<CGImage> source = picture(k.w, k.h, k.alpha);
    const CGPtr<CGImage> reduced(createReducedImage(source.get(), k.tw, k.th, rgb.get(), k.quality));
    ASSERT_TRUE(reduced);
    EXPECT_EQ(CGImageGetWidth(reduced.get()), k.tw);
    EXPECT_EQ(CGImageGetHeight(reduced.get()), k.th);
    // The one drawing, for comparison.
    CGPtr<CGContext> direct(CGBitmapContextCreate(nullptr, k.tw, k.th, 8, k.tw * 4, rgb.get(),
                                                  k.alpha ? kCGImageAlphaPremultipliedFirst
                                                          : kCGImageAlphaNoneSkipFirst));
    CGContextSetInterpolationQuality(direct.get(), k.quality);
    CGContextDrawImage(direct.get(), CGRectMake(0, 0, CGFloat(k.tw), CGFloat(k.th)), source.get());
    const CGPtr<CGImage> once(CGBitmapContextCreateImage(direct.get()));
    CGImageAlphaInfo reducedAlpha{}, onceAlpha{};
    const std::vector<std::uint8_t> a = bytesOf(reduced.get(), &reducedAlpha), b = bytesOf(once.get(), &onceAlpha);
    EXPECT_EQ(reducedAlpha, k.alpha ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst);
    ASSERT_EQ(a.size(), b.size());
    double sum = 0;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const int d = std::abs(int(a[i]) - int(b[i]));
      sum += d;
      largest = std::max(largest, d);
    }
    EXPECT_LT(sum / double(a.size()), 1.0);
    EXPECT_LE(largest, 48);  // the detail block's edge, filtered apart
    if (k.w <= 8 * k.tw) {
      EXPECT_EQ(a, b);
    }
  }
}

TEST(ImageReduction, RefusesWhatItCannotMake) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  const CGPtr<CGImage> source = picture(64, 48, false);
  EXPECT_EQ(createReducedImage(nullptr, 8, 6, rgb.get(), kCGInterpolationHigh), nullptr);
  EXPECT_EQ(createReducedImage(source.get(), 0, 6, rgb.get(), kCGInterpolationHigh), nullptr);
  EXPECT_EQ(createReducedImage(source.get(), 8, 6, nullptr, kCGInterpolationHigh), nullptr);
}

}  // namespace
}  // namespace od
