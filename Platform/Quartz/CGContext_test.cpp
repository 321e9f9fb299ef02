#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"
#include "Platform/Quartz/QuartzTasks.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Kind {
  const char* name;
  const char* space;
  std::size_t bpc;
  CGBitmapInfo info;
};

const Kind kKinds[] = {
    {"grey 8", kCGColorSpaceGenericGray, 8, 0},
    {"grey 16", kCGColorSpaceGenericGray, 16, 4096},
    {"xRGB", kCGColorSpaceGenericRGB, 8, 6},
    {"ARGB", kCGColorSpaceGenericRGB, 8, 2},
    {"RGBx 16", kCGColorSpaceGenericRGB, 16, 4101},
    {"RGBA 16", kCGColorSpaceGenericRGB, 16, 4097},
    {"RGB 555", kCGColorSpaceGenericRGB, 5, 6},
    {"CMYK 8", kCGColorSpaceGenericCMYK, 8, 0},
    {"CMYK 16", kCGColorSpaceGenericCMYK, 16, 4096},
};

CGPtr<CGContext> make(const Kind& k, std::size_t w, std::size_t h) {
  CGPtr<CGColorSpace> s(CGColorSpaceCreateWithName(k.space));
  return CGPtr<CGContext>(CGBitmapContextCreate(nullptr, w, h, k.bpc, 0, s.get(), k.info));
}

Bytes bytesOf(CGContextRef c) {
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  return Bytes(p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c));
}

// An 8-bit xRGB image over the given bytes (rows top-down).
CGPtr<CGImage> xrgbImage(const Bytes& px, std::size_t w, std::size_t h) {
  auto* copy = new Bytes(px);
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(copy, copy->data(), copy->size(),
                                                       [](void* info, const void*, std::size_t) {
                                                         delete static_cast<Bytes*>(info);
                                                       }));
  CGPtr<CGColorSpace> s(CGColorSpaceCreateDeviceRGB());
  return CGPtr<CGImage>(CGImageCreate(w, h, 8, 32, w * 4, s.get(), kCGImageAlphaNoneSkipFirst, p.get(), nullptr,
                                      true, kCGRenderingIntentDefault));
}

CGPtr<CGImage> grey8Image(const Bytes& px, std::size_t w, std::size_t h) {
  auto* copy = new Bytes(px);
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(copy, copy->data(), copy->size(),
                                                       [](void* info, const void*, std::size_t) {
                                                         delete static_cast<Bytes*>(info);
                                                       }));
  CGPtr<CGColorSpace> s(CGColorSpaceCreateDeviceGray());
  return CGPtr<CGImage>(
      CGImageCreate(w, h, 8, 8, w, s.get(), kCGImageAlphaNone, p.get(), nullptr, true, kCGRenderingIntentDefault));
}

TEST(CGBitmapContext, FillWritesEachKindsByteLayout) {
  // Fill colours are given in each kind's own model; ARGB and RGBA 16 get alpha 0.5.
  struct Case {
    std::size_t kind;
    std::vector<CGFloat> colour;  // components then alpha
    Bytes pixel;
  };
  const Case cases[] = {
      {0, {0.5, 1}, {0x80}},
      {1, {0.5, 1}, {0x00, 0x80}},
      {2, {1, 0.5, 0, 1}, {0xFF, 0xFF, 0x80, 0x00}},
      {3, {1, 0.5, 0, 0.5}, {0x80, 0x80, 0x40, 0x00}},
      {4, {1, 0.5, 0, 1}, {0xFF, 0xFF, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF}},
      {5, {1, 0.5, 0, 0.5}, {0x00, 0x80, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80}},
      {6, {1, 0.5, 0, 1}, {0x7E, 0x00}},
      {7, {1, 0.5, 0, 0.25, 1}, {0xFF, 0x80, 0x00, 0x40}},
      {8, {1, 0.5, 0, 0.25, 1}, {0xFF, 0xFF, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}},
  };
  for (const Case& c : cases) {
    const Kind& k = kKinds[c.kind];
    SCOPED_TRACE(k.name);
    auto ctx = make(k, 3, 2);
    ASSERT_TRUE(ctx);
    CGPtr<CGColorSpace> s(CGColorSpaceCreateWithName(k.space));
    CGPtr<CGColor> col(CGColorCreate(s.get(), c.colour.data()));
    CGContextSetFillColorWithColor(ctx.get(), col.get());
    CGContextFillRect(ctx.get(), CGRectMake(0, 0, 3, 2));
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(ctx.get()), 3 * c.pixel.size());
    Bytes expected;
    for (int i = 0; i < 6; ++i) expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
    EXPECT_EQ(bytesOf(ctx.get()), expected);
  }
}

TEST(CGBitmapContext, DrawImageConvertsIntoEachKind) {
  // A 2 x 1 image, green then blue, drawn one to one.
  auto img = xrgbImage({0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF}, 2, 1);
  const Bytes expected[] = {
      {150, 28},
      {0x0A, 0x97, 0x29, 0x1C},
      {0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF},
      {0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF},
      {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
      {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x03, 0xE0, 0x00, 0x1F},
      {0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0},
      {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
  };
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    SCOPED_TRACE(kKinds[i].name);
    auto ctx = make(kKinds[i], 2, 1);
    ASSERT_TRUE(ctx);
    CGContextDrawImage(ctx.get(), CGRectMake(0, 0, 2, 1), img.get());
    EXPECT_EQ(bytesOf(ctx.get()), expected[i]);
  }
}

TEST(CGBitmapContext, OriginIsBottomLeftAndImageRowsTopDown) {
  auto ctx = make(kKinds[0], 1, 3);
  CGContextSetGrayFillColor(ctx.get(), 1, 1);
  CGContextFillRect(ctx.get(), CGRectMake(0, 0, 1, 1));  // bottom row = last memory row
  EXPECT_EQ(bytesOf(ctx.get()), (Bytes{0, 0, 255}));
  auto img = grey8Image({10, 20}, 1, 2);
  CGContextDrawImage(ctx.get(), CGRectMake(0, 1, 1, 2), img.get());  // the top two rows
  EXPECT_EQ(bytesOf(ctx.get()), (Bytes{10, 20, 255}));
}

TEST(CGBitmapContext, ImagesOfTheContextsOwnLayoutDrawTheSameByTheDirectCopy) {
  // An image of the context's own layout drawn at its size onto whole pixels is copied
  // row by row; a clip mask that covers everything forces the general compositing path
  // on a second context, and both must agree byte for byte (offset and cut at the edges).
  for (const Kind& k : kKinds) {
    if (k.bpc == 5) continue;
    SCOPED_TRACE(k.name);
    auto src = make(k, 5, 4);
    ASSERT_TRUE(src);
    CGContextSetRGBFillColor(src.get(), 0.2, 0.6, 0.9, 1);
    CGContextFillRect(src.get(), CGRectMake(0, 0, 5, 4));
    CGContextSetRGBFillColor(src.get(), 1, 0.1, 0.3, 0.5);
    CGContextFillRect(src.get(), CGRectMake(1, 1, 3, 2));
    CGPtr<CGImage> img(CGBitmapContextCreateImage(src.get()));
    auto direct = make(k, 5, 4), general = make(k, 5, 4);
    auto everything = grey8Image(Bytes(20, 255), 5, 4);
    CGContextClipToMask(general.get(), CGRectMake(0, 0, 5, 4), everything.get());
    for (CGContextRef c : {direct.get(), general.get()}) {
      CGContextDrawImage(c, CGRectMake(1, 1, 5, 4), img.get());
      CGContextSetBlendMode(c, kCGBlendModeCopy);
      CGContextDrawImage(c, CGRectMake(-2, 0, 5, 4), img.get());
    }
    EXPECT_EQ(bytesOf(direct.get()), bytesOf(general.get()));
  }
}

// The largest difference between two equally long byte runs.
int largestDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

TEST(CGBitmapContext, OpaqueRGBImagesDrawnIntoOtherRGBLayoutsMatchTheGeneralPath) {
  // An opaque 8-bit RGB image drawn into an opaque 8-bit RGB context of another layout
  // takes its bytes directly (nearest sample, byte for byte the general path's) or is
  // resampled in integers (bilinear, Lanczos: within one level of the general path's
  // floats, and the same bytes from the narrow and the wide vector kernels); a clip mask
  // that covers everything forces the general path on a second context. Every scale and
  // offset, cut at the edges; the larger picture runs the kernels' long rows and their
  // odd ends at the scales the view shows.
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  const auto picture = [&](std::size_t w, std::size_t h) {
    CGPtr<CGContext> src(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), kCGImageAlphaNoneSkipFirst));
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(src.get()));
    for (std::size_t i = 0; i < w * h * 4; ++i) p[i] = std::uint8_t(i * 37 + 11 + (i / 97) * (i % 5 == 0 ? 200 : 3));
    return CGPtr<CGImage>(CGBitmapContextCreateImage(src.get()));
  };
  const CGPtr<CGImage> small = picture(7, 5), large = picture(61, 43);
  struct Case {
    CGImageRef image;
    CGImageAlphaInfo target;
    CGInterpolationQuality quality;
    CGRect rect;
  };
  const Case cases[] = {
      {small.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationNone, CGRectMake(0, 0, 7, 5)},
      {small.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationHigh, CGRectMake(2, -1, 7, 5)},  // one to one
      {small.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationNone, CGRectMake(-3.3, 1.6, 28, 20)},
      {small.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationNone, CGRectMake(0.5, 0.25, 11.9, 8.5)},
      {small.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationNone, CGRectMake(1, 1, 4.2, 3)},
      {small.get(), kCGImageAlphaNoneSkipFirst, kCGInterpolationNone, CGRectMake(-1.5, 0, 13, 9)},
      {small.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationHigh, CGRectMake(-3.3, 1.6, 28, 20)},  // Lanczos enlarging
      {small.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationHigh, CGRectMake(0.5, 0.25, 11.9, 4.5)},
      {small.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationHigh, CGRectMake(1, 2, 3.1, 2.2)},  // reducing
      {small.get(), kCGImageAlphaNoneSkipFirst, kCGInterpolationDefault, CGRectMake(-1.5, 0.7, 13, 9)},  // bilinear
      {small.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationMedium, CGRectMake(2.25, 1, 2.5, 1.75)},
      {small.get(), kCGImageAlphaNoneSkipFirst, kCGInterpolationLow, CGRectMake(0, 0, 16, 3)},  // one axis each way
      // Lanczos at 1.7, 1.33, 2.5, 3.9 and 1.05 times, reduced to 0.85 and 0.6, bilinear at 1.7.
      {large.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationHigh, CGRectMake(-0.4, 0.3, 61 * 1.7, 43 * 1.7)},
      {large.get(), kCGImageAlphaNoneSkipFirst, kCGInterpolationHigh, CGRectMake(-7, -3, 61 * 1.3333, 43 * 1.3333)},
      {large.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationHigh, CGRectMake(-20.5, -11, 61 * 2.5, 43 * 2.5)},
      {large.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationHigh, CGRectMake(-60, -30.2, 61 * 3.9, 43 * 3.9)},
      {large.get(), kCGImageAlphaNoneSkipFirst, kCGInterpolationHigh, CGRectMake(3, 1, 61 * 1.05, 43 * 1.05)},
      {large.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationHigh, CGRectMake(0.3, 0, 61 * 0.85, 43 * 0.85)},
      {large.get(), kCGImageAlphaNoneSkipFirst, kCGInterpolationHigh, CGRectMake(1, 2, 61 * 0.6, 43 * 0.6)},
      {large.get(), kCGImageAlphaNoneSkipLast, kCGInterpolationDefault, CGRectMake(-5.5, -2, 61 * 1.7, 43 * 1.7)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.rect.origin.x << ", " << k.rect.size.width << " q " << k.quality);
    const std::size_t w = CGImageGetWidth(k.image) == 7 ? 16 : 101, h = CGImageGetWidth(k.image) == 7 ? 12 : 73;
    const auto draw = [&](bool general, bool narrow) {
      CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), k.target));
      if (general) {
        auto everything = grey8Image(Bytes(w * h, 255), w, h);
        CGContextClipToMask(c.get(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)), everything.get());
      }
      quartzNarrowFixedKernels = narrow;
      CGContextSetInterpolationQuality(c.get(), k.quality);
      CGContextDrawImage(c.get(), k.rect, k.image);
      quartzNarrowFixedKernels = false;
      return bytesOf(c.get());
    };
    const Bytes direct = draw(false, false), general = draw(true, false);
    const bool exact = k.quality == kCGInterpolationNone || (k.rect.size.width == 7 && k.rect.size.height == 5);
    if (exact)
      EXPECT_EQ(direct, general);
    else
      EXPECT_LE(largestDifference(direct, general), 1);
    EXPECT_EQ(direct, draw(false, true));
  }
}

// A large drawing split into bands of rows gives the pixels of one drawing: at its own
// size, scaled down, enlarged and composited over pixels already there, in every
// interpolation quality.
TEST(CGBitmapContext, LargeDrawingsGiveTheSamePixelsInBandsOfRows) {
  const std::size_t w = 1301, h = 977;
  const Kind& xrgb = kKinds[2];
  const Kind& argb = kKinds[3];
  CGPtr<CGContext> opaque = make(xrgb, w, h), clear = make(argb, w, h);
  for (CGContextRef c : {opaque.get(), clear.get()}) {
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
    const std::size_t rb = CGBitmapContextGetBytesPerRow(c);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w * 4; ++x) p[y * rb + x] = std::uint8_t((x * 31 + y * 17 + (x * y) % 13) & 0xFF);
    if (c == clear.get())
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) p[y * rb + 4 * x] = std::min(p[y * rb + 4 * x], p[y * rb + 4 * x + 1]);
  }
  CGPtr<CGImage> opaqueImage(CGBitmapContextCreateImage(opaque.get()));
  CGPtr<CGImage> clearImage(CGBitmapContextCreateImage(clear.get()));
  struct Case {
    CGImageRef image;
    std::size_t width, height;
    CGInterpolationQuality quality;
  };
  const Case cases[] = {{opaqueImage.get(), w, h, kCGInterpolationDefault},  // the rows copied as they are
                        {opaqueImage.get(), 1251, 881, kCGInterpolationDefault},
                        {opaqueImage.get(), 1900, 1400, kCGInterpolationHigh},
                        {clearImage.get(), 1200, 1000, kCGInterpolationNone},
                        {clearImage.get(), 1150, 950, kCGInterpolationDefault}};
  auto draw = [&](const Case& c) {
    CGPtr<CGContext> out = make(xrgb, c.width, c.height);
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(out.get()));
    for (std::size_t i = 0; i < CGBitmapContextGetBytesPerRow(out.get()) * c.height; ++i) p[i] = std::uint8_t(i % 251);
    CGContextSetInterpolationQuality(out.get(), c.quality);
    CGContextDrawImage(out.get(), CGRectMake(0, 0, CGFloat(c.width), CGFloat(c.height)), c.image);
    return bytesOf(out.get());
  };
  // The bands on threads of their own, started in reverse order.
  QuartzTaskRunner runner;
  runner.bands = [] { return 7u; };
  runner.run = [](std::size_t count, void (*task)(void*, std::size_t), void* context) {
    std::vector<std::thread> threads;
    for (std::size_t i = count; i-- > 0;) threads.emplace_back(task, context, i);
    for (std::thread& t : threads) t.join();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    setQuartzTaskRunner({});
    const Bytes one = draw(c);
    setQuartzTaskRunner(runner);
    const Bytes bands = draw(c);
    setQuartzTaskRunner({});
    EXPECT_TRUE(one == bands);
  }
}

TEST(CGBitmapContext, DrawsImagesUnderATurnedUserSpace) {
  // A 3 x 2 image (rows top down: 1 2 3 / 4 5 6) drawn with the user space turned a
  // quarter counter-clockwise about the origin and moved back into view: its top row
  // becomes the left column, read from the bottom up.
  auto img = grey8Image({1, 2, 3, 4, 5, 6}, 3, 2);
  struct Case {
    CGInterpolationQuality quality;
  };
  for (const Case& c : {Case{kCGInterpolationNone}, Case{kCGInterpolationDefault}}) {
    auto ctx = make(kKinds[0], 2, 3);
    CGContextSetInterpolationQuality(ctx.get(), c.quality);
    CGContextTranslateCTM(ctx.get(), 2, 0);
    CGContextRotateCTM(ctx.get(), M_PI / 2);
    CGContextDrawImage(ctx.get(), CGRectMake(0, 0, 3, 2), img.get());
    // Memory rows from the top: (3 6), (2 5), (1 4).
    EXPECT_EQ(bytesOf(ctx.get()), (Bytes{3, 6, 2, 5, 1, 4})) << c.quality;
  }
  // A turn of 45 degrees covers only the pixels whose centres fall inside the turned
  // rectangle; the corners of the context stay untouched.
  auto ctx = make(kKinds[0], 4, 4);
  auto white = grey8Image(Bytes(16, 200), 4, 4);
  CGContextTranslateCTM(ctx.get(), 2, 2);
  CGContextRotateCTM(ctx.get(), M_PI / 4);
  CGContextDrawImage(ctx.get(), CGRectMake(-1.5, -1.5, 3, 3), white.get());
  const Bytes px = bytesOf(ctx.get());
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[12], 0);
  EXPECT_EQ(px[15], 0);
  EXPECT_EQ(px[5], 200);
  EXPECT_EQ(px[10], 200);
}

TEST(CGBitmapContext, ResamplesByInterpolationQuality) {
  struct Case {
    CGInterpolationQuality q;
    Bytes src;
    std::size_t outW;
    Bytes expected;
  };
  const Case cases[] = {
      {kCGInterpolationNone, {0, 255}, 4, {0, 0, 255, 255}},
      {kCGInterpolationDefault, {0, 255}, 4, {0, 64, 191, 255}},
      {kCGInterpolationLow, {0, 0, 255, 255}, 2, {32, 223}},
      // One to one copies exactly, whatever the filter.
      {kCGInterpolationHigh, {3, 200, 17, 90}, 4, {3, 200, 17, 90}},
      {kCGInterpolationNone, {0, 100, 200, 255}, 2, {100, 255}},
  };
  for (const Case& c : cases) {
    auto ctx = make(kKinds[0], c.outW, 1);
    CGContextSetInterpolationQuality(ctx.get(), c.q);
    auto img = grey8Image(c.src, c.src.size(), 1);
    CGContextDrawImage(ctx.get(), CGRectMake(0, 0, CGFloat(c.outW), 1), img.get());
    EXPECT_EQ(bytesOf(ctx.get()), c.expected) << "quality " << c.q;
  }
}

TEST(CGBitmapContext, HighQualityEnlargementStaysSmoothAndFaithful) {
  auto ctx = make(kKinds[0], 8, 1);
  CGContextSetInterpolationQuality(ctx.get(), kCGInterpolationHigh);
  auto img = grey8Image({100, 100, 100, 100}, 4, 1);
  CGContextDrawImage(ctx.get(), CGRectMake(0, 0, 8, 1), img.get());
  EXPECT_EQ(bytesOf(ctx.get()), Bytes(8, 100));  // a flat image stays flat (weights sum to 1)
}

TEST(CGBitmapContext, ClipsToEvenOddPathsMasksAndRects) {
  auto ctx = make(kKinds[0], 4, 4);
  CGPtr<CGPath> ring(CGPathCreateMutable());
  CGPathAddRect(ring.get(), nullptr, CGRectMake(0, 0, 4, 4));
  CGPathAddRect(ring.get(), nullptr, CGRectMake(1, 1, 2, 2));
  CGContextSaveGState(ctx.get());
  CGContextAddPath(ctx.get(), ring.get());
  CGContextEOClip(ctx.get());
  CGContextSetGrayFillColor(ctx.get(), 1, 1);
  CGContextFillRect(ctx.get(), CGRectMake(0, 0, 4, 4));
  CGContextRestoreGState(ctx.get());
  EXPECT_EQ(bytesOf(ctx.get()), (Bytes{255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}));

  // An image mask of 2 x 1 stretched over the left half: 0 paints, 255 blocks.
  auto m = make(kKinds[0], 4, 1);
  std::uint8_t maskBytes[2] = {0, 255};
  CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(nullptr, maskBytes, 2, nullptr));
  CGPtr<CGImage> mask(CGImageMaskCreate(2, 1, 8, 8, 2, p.get(), nullptr, false));
  CGContextClipToMask(m.get(), CGRectMake(0, 0, 2, 1), mask.get());
  CGContextSetGrayFillColor(m.get(), 1, 1);
  CGContextFillRect(m.get(), CGRectMake(0, 0, 4, 1));
  EXPECT_EQ(bytesOf(m.get()), (Bytes{255, 0, 0, 0}));
}

// Concentric circles from black at the centre to white at radius 10, not extended: the
// grey rises with the distance, and beyond the radius the context keeps its own value.
// Two circles with different centres take the larger parameter of a circle through
// each point; extended, the end colour reaches past the end circle.
TEST(CGBitmapContext, RadialGradientsFollowTheirCircles) {
  CGPtr<CGColorSpace> grey(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
  const CGFloat components[4] = {0, 1, 1, 1};
  CGPtr<CGGradient> g(CGGradientCreateWithColorComponents(grey.get(), components, nullptr, 2));
  auto at = [](CGContextRef c, int x, int y) {  // y from the bottom
    return static_cast<const std::uint8_t*>(CGBitmapContextGetData(c))[std::size_t(39 - y) * 40 + std::size_t(x)];
  };
  auto c = make(kKinds[0], 40, 40);
  std::memset(CGBitmapContextGetData(c.get()), 77, 40 * 40);
  CGContextDrawRadialGradient(c.get(), g.get(), CGPointMake(20, 20), 0, CGPointMake(20, 20), 10,
                              CGGradientDrawingOptions(0));
  EXPECT_LE(at(c.get(), 20, 20), 20);
  EXPECT_NEAR(at(c.get(), 25, 20), 140, 8);  // 5.5 of 10 out
  EXPECT_LT(at(c.get(), 23, 20), at(c.get(), 26, 20));
  EXPECT_EQ(at(c.get(), 35, 20), 77);
  EXPECT_EQ(at(c.get(), 28, 28), 77);

  std::memset(CGBitmapContextGetData(c.get()), 77, 40 * 40);
  CGContextDrawRadialGradient(c.get(), g.get(), CGPointMake(10, 20), 2, CGPointMake(20, 20), 12,
                              kCGGradientDrawsAfterEndLocation);
  EXPECT_EQ(at(c.get(), 39, 20), 255);  // beyond the end circle, extended
  EXPECT_EQ(at(c.get(), 10, 20), 77);   // inside the start circle, not extended
  EXPECT_NEAR(at(c.get(), 13, 20), 20, 8);
  EXPECT_NEAR(at(c.get(), 30, 20), 236, 8);
}

TEST(CGBitmapContext, RowsWiderThanOneSpanPaintAsOne) {
  // A grey strip several painting spans wide: a half-covering fill and a gradient across
  // it land on every column, at the value of its own place.
  constexpr std::size_t kWide = 10001;
  auto c = make(kKinds[0], kWide, 1);
  ASSERT_TRUE(c);
  const auto* px = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c.get()));
  CGContextSetGrayFillColor(c.get(), 1, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, kWide, 1));
  CGContextSetGrayFillColor(c.get(), 0, 0.5);
  CGContextFillRect(c.get(), CGRectMake(100, 0, kWide - 200, 1));
  for (std::size_t x = 0; x < kWide; ++x) {
    const bool covered = x >= 100 && x < kWide - 100;
    ASSERT_NEAR(px[x], covered ? 128 : 255, 1) << x;
  }

  CGPtr<CGColorSpace> grey(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
  const CGFloat components[4] = {0, 1, 1, 1};
  CGPtr<CGGradient> g(CGGradientCreateWithColorComponents(grey.get(), components, nullptr, 2));
  CGContextDrawLinearGradient(c.get(), g.get(), CGPointMake(0, 0), CGPointMake(kWide, 0), CGGradientDrawingOptions(0));
  for (std::size_t x = 0; x < kWide; ++x) ASSERT_NEAR(px[x], 255.0 * (double(x) + 0.5) / kWide, 1.5) << x;
}

TEST(CGBitmapContext, RefusesLayoutsAndSizesItCannotHold) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB()), grey(CGColorSpaceCreateDeviceGray());
  struct Case {
    std::size_t w, h, bpc, rowBytes;
    CGColorSpaceRef space;
    CGBitmapInfo info;
  };
  const Case refused[] = {
      {4, 4, 8, 0, grey.get(), kCGImageAlphaPremultipliedFirst},  // grey with alpha
      {4, 4, 8, 0, rgb.get(), kCGImageAlphaFirst},                // straight alpha
      {4, 4, 8, 0, rgb.get(), kCGImageAlphaNone},                 // 24-bit RGB
      {4, 4, 8, 15, rgb.get(), kCGImageAlphaNoneSkipFirst},       // rows too short
      {std::size_t(1) << 40, std::size_t(1) << 30, 8, 0, grey.get(), 0},  // beyond any memory
      {0, 4, 8, 0, grey.get(), 0},
  };
  for (const Case& c : refused)
    EXPECT_EQ(CGBitmapContextCreate(nullptr, c.w, c.h, c.bpc, c.rowBytes, c.space, c.info), nullptr);
}

TEST(CGImage, CropsShareRowsAndClipToTheImage) {
  auto img = grey8Image({1, 2, 3, 4, 5, 6}, 3, 2);
  CGPtr<CGImage> part(CGImageCreateWithImageInRect(img.get(), CGRectMake(1, 1, 5, 5)));
  ASSERT_TRUE(part);
  EXPECT_EQ(CGImageGetWidth(part.get()), 2u);
  EXPECT_EQ(CGImageGetHeight(part.get()), 1u);
  EXPECT_EQ(CGImageGetBytePtr(part.get())[0], 5);
  EXPECT_EQ(CGImageCreateWithImageInRect(img.get(), CGRectMake(5, 5, 1, 1)), nullptr);
}


// Difference, luminosity and source-atop over ARGB: the rules of the separable and
// non-separable blend modes (W3C compositing), checked on opaque and half-covered pixels.
TEST(CGBitmapContext, DifferenceLuminosityAndSourceAtopBlendAsQuartzDoes) {
  struct Case {
    const char* name;
    CGBlendMode mode;
    double dst[4];  // straight r, g, b, a
    double src[4];
    int expected[4];  // A, R, G, B bytes
  };
  const Case cases[] = {
      // |s - d| per channel on opaque pixels.
      {"difference opaque", kCGBlendModeDifference, {0.8, 0.2, 0.5, 1}, {0.2, 0.6, 0.5, 1}, {255, 153, 102, 0}},
      // Light grey over black stays light grey; over a transparent pixel the source alone.
      {"difference light grey", kCGBlendModeDifference, {0, 0, 0, 1}, {0.8, 0.8, 0.8, 1}, {255, 204, 204, 204}},
      {"difference over clear", kCGBlendModeDifference, {0, 0, 0, 0}, {0.8, 0.8, 0.8, 1}, {255, 204, 204, 204}},
      // The source's luminosity with the backdrop's hue: grey source over grey gives the
      // source grey; a grey of luminosity 0.5 over pure red keeps red's hue: (1.2, 0.2, 0.2)
      // clipped around 0.5 to (1, 0.286, 0.286).
      {"luminosity grey", kCGBlendModeLuminosity, {0.2, 0.2, 0.2, 1}, {0.6, 0.6, 0.6, 1}, {255, 153, 153, 153}},
      {"luminosity red", kCGBlendModeLuminosity, {1, 0, 0, 1}, {0.5, 0.5, 0.5, 1}, {255, 255, 73, 73}},
      // Source-atop: the source only where the backdrop covers, alpha of the backdrop.
      {"atop half", kCGBlendModeSourceAtop, {0, 0, 1, 0.5}, {1, 0, 0, 1}, {128, 128, 0, 0}},
      {"atop clear", kCGBlendModeSourceAtop, {0, 0, 0, 0}, {1, 0, 0, 1}, {0, 0, 0, 0}},
      {"atop half source", kCGBlendModeSourceAtop, {0, 0, 1, 1}, {1, 0, 0, 0.5}, {255, 128, 0, 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ctx = make(kKinds[3], 1, 1);
    ASSERT_TRUE(ctx);
    CGContextSetRGBFillColor(ctx.get(), c.dst[0], c.dst[1], c.dst[2], c.dst[3]);
    CGContextSetBlendMode(ctx.get(), kCGBlendModeCopy);
    CGContextFillRect(ctx.get(), CGRectMake(0, 0, 1, 1));
    CGContextSetBlendMode(ctx.get(), c.mode);
    CGContextSetRGBFillColor(ctx.get(), c.src[0], c.src[1], c.src[2], c.src[3]);
    CGContextFillRect(ctx.get(), CGRectMake(0, 0, 1, 1));
    const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(ctx.get()));
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(int(p[k]), c.expected[k], 1) << "byte " << k;
  }
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// Clip masks are held over their bounding boxes only. Painting through masks placed
// inside, across each edge, wholly outside, nested with one another and with a path
// clip, and inside a saved state, gives each pixel the product of the coverages of the
// full-size masks (worked out here pixel by pixel) for fills and for drawn images alike.
TEST(CGBitmapContext, BoundedClipMasksClipAsFullSizeMasks) {
  constexpr std::size_t W = 12, H = 8, MW = 5, MH = 4;
  Bytes grey(MW * MH);
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = std::uint8_t((i * 53 + 17) % 256);
  const CGPtr<CGImage> mask = grey8Image(grey, MW, MH);
  // The coverage a mask at (x, y) (user space, y up) gives each memory row, full size.
  // path: the rectangle a path of the mask's size covers (255 inside).
  auto coverageOf = [&](long x, long y, bool path) {
    Bytes full(W * H, 0);
    for (long r = 0; r < long(MH); ++r)
      for (long k = 0; k < long(MW); ++k) {
        const long dx = x + k, dy = long(H) - (y + long(MH)) + r;
        if (dx >= 0 && dx < long(W) && dy >= 0 && dy < long(H))
          full[std::size_t(dy) * W + std::size_t(dx)] = path ? 255 : grey[std::size_t(r) * MW + std::size_t(k)];
      }
    return full;
  };
  struct Clip {
    long x, y;
    bool path;  // a rectangle path of the mask's size instead of the mask
  };
  struct Case {
    const char* name;
    std::vector<Clip> clips;
  };
  const Case cases[] = {
      {"inside", {{3, 2, false}}},
      {"across the left and bottom edges", {{-2, -1, false}}},
      {"across the right and top edges", {{9, 6, false}}},
      {"wholly outside", {{20, 2, false}}},
      {"nested, overlapping", {{2, 1, false}, {4, 2, false}}},
      {"nested, disjoint", {{0, 0, false}, {7, 4, false}}},
      {"nested, across edges", {{-3, 5, false}, {-1, 6, false}}},
      {"a path clip, then a mask", {{1, 1, true}, {3, 2, false}}},
      {"a mask, then a path clip", {{3, 2, false}, {5, 3, true}}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Bytes expected(W * H, 255);
    for (const Clip& c : t.clips) {
      const Bytes cov = coverageOf(c.x, c.y, c.path);
      for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = std::uint8_t((expected[i] * cov[i] + 127) / 255);
    }
    const CGPtr<CGImage> white = grey8Image(Bytes(W * H, 255), W, H);
    for (const bool drawImage : {false, true}) {
      SCOPED_TRACE(drawImage ? "drawn image" : "fill");
      auto ctx = make(kKinds[0], W, H);
      std::memset(CGBitmapContextGetData(ctx.get()), 0, W * H);
      CGContextSetGrayFillColor(ctx.get(), 1, 1);
      CGContextSaveGState(ctx.get());
      for (const Clip& c : t.clips) {
        const CGRect r = CGRectMake(CGFloat(c.x), CGFloat(c.y), CGFloat(MW), CGFloat(MH));
        if (c.path) {
          CGContextAddRect(ctx.get(), r);
          CGContextClip(ctx.get());
        } else {
          CGContextClipToMask(ctx.get(), r, mask.get());
        }
      }
      const CGRect all = CGRectMake(0, 0, CGFloat(W), CGFloat(H));
      if (drawImage)
        CGContextDrawImage(ctx.get(), all, white.get());
      else
        CGContextFillRect(ctx.get(), all);
      EXPECT_EQ(bytesOf(ctx.get()), expected);
      // The restored state has no mask left: the next fill covers everything.
      CGContextRestoreGState(ctx.get());
      CGContextFillRect(ctx.get(), all);
      EXPECT_EQ(bytesOf(ctx.get()), Bytes(W * H, 255));
    }
  }
}

// A deferred fill: the pixels a context is given at their first use.
struct Deferral {
  int fills = 0, releases = 0;
  static void fill(void* info, void* data, std::size_t rowBytes) {
    auto* d = static_cast<Deferral*>(info);
    ++d->fills;
    auto* p = static_cast<std::uint8_t*>(data);
    for (std::size_t y = 0; y < 6; ++y)
      for (std::size_t i = 0; i < 4 * 8; ++i) p[y * rowBytes + i] = std::uint8_t(i % 4 == 0 ? 255 : 3 * y + i);
  }
  static void release(void* info) { ++static_cast<Deferral*>(info)->releases; }
};

TEST(CGBitmapContext, DeferredPixelsAreFilledOnceAtTheirFirstUse) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  const auto fresh = [&](Deferral* d) {
    CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, 8, 6, 8, 0, rgb.get(), kCGImageAlphaNoneSkipFirst));
    EXPECT_TRUE(CGBitmapContextSetDeferredFill(c.get(), Deferral::fill, Deferral::release, d));
    return c;
  };
  Deferral reference;
  const Bytes filled = bytesOf(fresh(&reference).get());
  struct Case {
    const char* use;
    void (*run)(CGContextRef c);
    bool drawsTopLeftRed;
  };
  const Case cases[] = {
      {"pixels read", [](CGContextRef c) { (void)CGBitmapContextGetData(c); }, false},
      {"image made", [](CGContextRef c) { CGImageRelease(CGBitmapContextCreateImage(c)); }, false},
      {"rectangle drawn", [](CGContextRef c) {
         CGContextSetRGBFillColor(c, 1, 0, 0, 1);
         CGContextFillRect(c, CGRectMake(0, 3, 4, 3));
       }, true},
      {"drawn by four threads at once", [](CGContextRef c) {
         std::vector<std::thread> threads;
         for (int i = 0; i < 4; ++i) threads.emplace_back([c] { (void)CGBitmapContextGetData(c); });
         for (std::thread& t : threads) t.join();
       }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.use);
    Deferral d;
    CGPtr<CGContext> c = fresh(&d);
    // Its geometry and the pending fill's info are had without filling.
    EXPECT_EQ(CGBitmapContextGetWidth(c.get()), 8u);
    EXPECT_GE(CGBitmapContextGetBytesPerRow(c.get()), 32u);
    EXPECT_EQ(CGBitmapContextGetDeferredFillInfo(c.get(), Deferral::fill), &d);
    EXPECT_EQ(CGBitmapContextGetDeferredFillInfo(c.get(), nullptr), nullptr);
    EXPECT_FALSE(CGBitmapContextSetDeferredFill(c.get(), Deferral::fill, Deferral::release, &d));
    EXPECT_EQ(d.fills, 0);
    k.run(c.get());
    EXPECT_EQ(d.fills, 1);
    EXPECT_EQ(d.releases, 1);
    EXPECT_EQ(CGBitmapContextGetDeferredFillInfo(c.get(), Deferral::fill), nullptr);
    Bytes expected = filled;
    if (k.drawsTopLeftRed)
      for (std::size_t y = 0; y < 3; ++y)
        for (std::size_t x = 0; x < 4; ++x) std::memcpy(&expected[y * 32 + 4 * x], "\xff\xff\x00\x00", 4);
    EXPECT_EQ(bytesOf(c.get()), expected);
    EXPECT_EQ(d.fills, 1);
  }
  // A context that goes with its fill pending releases the info and fills nothing.
  Deferral unused;
  fresh(&unused);
  EXPECT_EQ(unused.fills, 0);
  EXPECT_EQ(unused.releases, 1);
}

// Rows made in order: each row's bytes are its number, and every call is noted.
struct RowDeferral {
  std::vector<std::pair<std::size_t, std::size_t>> calls;
  int releases = 0;
  static std::size_t fill(void* info, std::uint8_t* data, std::size_t rowBytes, std::size_t first, std::size_t end) {
    auto* d = static_cast<RowDeferral*>(info);
    end = std::min<std::size_t>(6, (end + 1) / 2 * 2);  // whole pairs of rows, as a strip maker gives them
    d->calls.emplace_back(first, end);
    for (std::size_t y = first; y < end; ++y) std::memset(data + y * rowBytes, int(y + 1), 32);
    return end;
  }
  static void release(void* info) { ++static_cast<RowDeferral*>(info)->releases; }
};

TEST(CGBitmapContext, RowsMadeInOrderAreMadeAsFarAsAskedAndTheRestAtAnyOtherUse) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  RowDeferral d;
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, 8, 6, 8, 32, rgb.get(), kCGImageAlphaNoneSkipFirst));
  ASSERT_TRUE(CGBitmapContextSetRowFill(c.get(), RowDeferral::fill, RowDeferral::release, &d));
  EXPECT_FALSE(CGBitmapContextSetDeferredFill(c.get(), Deferral::fill, Deferral::release, nullptr));
  EXPECT_TRUE(CGBitmapContextHasPendingRows(c.get()));
  auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetDataRows(c.get(), 1));
  EXPECT_EQ(CGBitmapContextGetDataRows(c.get(), 2), p);  // already made: no call
  {
    // Inside a reader's scope the pixels are had without making the rest.
    CGBitmapContextRowReads reads(c.get());
    EXPECT_EQ(CGBitmapContextGetData(c.get()), p);
    EXPECT_EQ(p[32 * 1], 2);
    EXPECT_EQ(p[32 * 2], 0);
  }
  EXPECT_EQ(d.calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}}));
  CGBitmapContextGetDataRows(c.get(), 3);
  EXPECT_TRUE(CGBitmapContextHasPendingRows(c.get()));
  EXPECT_EQ(d.releases, 0);
  // Any other use makes the rows left, once, and lets the fill go.
  Bytes rows;
  for (std::size_t y = 0; y < 6; ++y) rows.insert(rows.end(), 32, std::uint8_t(y + 1));
  EXPECT_EQ(bytesOf(c.get()), rows);
  EXPECT_EQ(d.calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {2, 4}, {4, 6}}));
  EXPECT_EQ(d.releases, 1);
  EXPECT_FALSE(CGBitmapContextHasPendingRows(c.get()));
  // Asking for every row ends the fill as well; a context going with rows pending lets it go.
  RowDeferral all, unused;
  CGPtr<CGContext> e(CGBitmapContextCreate(nullptr, 8, 6, 8, 32, rgb.get(), kCGImageAlphaNoneSkipFirst));
  ASSERT_TRUE(CGBitmapContextSetRowFill(e.get(), RowDeferral::fill, RowDeferral::release, &all));
  CGBitmapContextGetDataRows(e.get(), 100);
  EXPECT_EQ(all.releases, 1);
  EXPECT_FALSE(CGBitmapContextHasPendingRows(e.get()));
  {
    CGPtr<CGContext> g(CGBitmapContextCreate(nullptr, 8, 6, 8, 32, rgb.get(), kCGImageAlphaNoneSkipFirst));
    ASSERT_TRUE(CGBitmapContextSetRowFill(g.get(), RowDeferral::fill, RowDeferral::release, &unused));
  }
  EXPECT_TRUE(unused.calls.empty());
  EXPECT_EQ(unused.releases, 1);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// A fill colour set after a fill pattern ends the pattern, whichever setter sets it.
TEST(CGContextFill, ColourAfterAPatternEndsThePattern) {
  const CGPatternCallbacks callbacks{0, [](void*, CGContextRef c) {
                                       CGContextSetGrayFillColor(c, 0, 1);
                                       CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
                                     },
                                     nullptr};
  const std::function<void(CGContextRef)> setters[] = {
      [](CGContextRef c) { CGContextSetGrayFillColor(c, 1, 1); },
      [](CGContextRef c) { CGContextSetRGBFillColor(c, 1, 1, 1, 1); },
      [](CGContextRef c) { CGContextSetCMYKFillColor(c, 0, 0, 0, 0, 1); },
      [](CGContextRef c) {
        CGPtr<CGColor> white(CGColorCreateGenericGray(1, 1));
        CGContextSetFillColorWithColor(c, white.get());
      },
  };
  for (std::size_t i = 0; i < std::size(setters); ++i) {
    SCOPED_TRACE(i);
    CGPtr<CGColorSpace> grey(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
    CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, grey.get(), 0));
    CGPtr<CGColorSpace> space(CGColorSpaceCreatePattern(nullptr));
    CGContextSetFillColorSpace(c.get(), space.get());
    CGPtr<CGPattern> p(CGPatternCreate(nullptr, CGRectMake(0, 0, 2, 2), CGAffineTransformIdentity, 2, 2,
                                       kCGPatternTilingConstantSpacing, true, &callbacks));
    const CGFloat alpha = 1;
    CGContextSetFillPattern(c.get(), p.get(), &alpha);
    setters[i](c.get());
    CGContextFillRect(c.get(), CGRectMake(0, 0, 4, 4));
    const auto* px = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c.get()));
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[CGBitmapContextGetBytesPerRow(c.get()) + 1], 255);
  }
}

}  // namespace
}  // namespace od
