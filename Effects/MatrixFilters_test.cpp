#include "Effects/MatrixFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Effects/FilterMatrices.h"

namespace od {
namespace {

TEST(MatrixFilters, StrengthGivesCentreWeightAndPasses) {
  struct Case {
    SInt64 strength, centre, passes;
  } cases[] = {{0, 107, 1}, {1, 107, 1}, {100, 107, 2}, {10, 17, 1}, {50, 9, 1}, {99, 8, 1}, {250, 9, 3}, {1000, 107, 11}};
  for (const Case& c : cases) {
    SInt64 centre = 0, passes = 0;
    sharpenWeightAndPasses(c.strength, &centre, &passes);
    EXPECT_EQ(centre, c.centre) << c.strength;
    EXPECT_EQ(passes, c.passes) << c.strength;
  }
}

TEST(MatrixFilters, KernelsOfTheKinds) {
  struct Case {
    SInt16 kind;
    SInt64 centre;
    std::vector<SInt64> values;
    SInt64 divisor;
  } cases[] = {
      {200, 107, {0, -1, 0, -1, 107, -1, 0, -1, 0}, 103},
      {201, 9, {-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1},
      {202, 55, {0, -1, 0, -1, 8, -1, 0, -1, 0}, 4},
      {0, 0, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1},  // no stored matrix: the identity
  };
  for (const Case& c : cases) {
    FilterKernel3x3 k;
    buildFilterMatrix3x3(nullptr, c.kind, c.centre, &k);
    EXPECT_EQ(std::vector<SInt64>(k.values, k.values + 9), c.values) << c.kind;
    EXPECT_EQ(k.divisor, c.divisor) << c.kind;
  }
}

TEST(MatrixFilters, SinglePixelAndUniformImagesStayAsTheyAre) {
  // A 1 x 1 image sees itself as every neighbour: (107 - 4) v / 103 = v.
  CGContextRef one = ODQCreateBitmapContextForColorModel(1, 1, 8, kODQModelGray, false);
  static_cast<UInt8*>(CGBitmapContextGetData(one))[0] = 77;
  applyMatrixFilterToGrayContext8(nullptr, kFilterKindSharpenCross, 0, one);
  EXPECT_EQ(static_cast<UInt8*>(CGBitmapContextGetData(one))[0], 77);
  CGContextRelease(one);

  // Coefficients whose sums leave 32 bits: summed in 64 bits, a uniform image stays.
  std::vector<UInt8> gray(5 * 4, 200);
  std::vector<SInt64> huge(9, 1000000000);
  ASSERT_TRUE(convolveRows(gray.data(), 5, 5, 4, FilterPixelLayout::gray8, 3, huge.data(), 9000000000, false, nullptr));
  EXPECT_EQ(gray, std::vector<UInt8>(5 * 4, 200));
}

TEST(MatrixFilters, IdentityZeroAndAlphaHandlingOnRGB) {
  const std::size_t w = 4, h = 3;
  std::vector<UInt8> rgb(w * h * 4);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = UInt8(i * 13 + 5);
  const std::vector<UInt8> before = rgb;
  const SInt64 identity[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  ASSERT_TRUE(convolveRows(rgb.data(), w * 4, w, h, FilterPixelLayout::rgb8, 3, identity, 1, true, nullptr));
  EXPECT_EQ(rgb, before);
  const SInt64 zero[9] = {};
  ASSERT_TRUE(convolveRows(rgb.data(), w * 4, w, h, FilterPixelLayout::rgb8, 3, zero, 1, false, nullptr));
  for (std::size_t p = 0; p < w * h; ++p) {
    EXPECT_EQ(rgb[p * 4], before[p * 4]);  // the first byte is left alone
    EXPECT_EQ(rgb[p * 4 + 1] | rgb[p * 4 + 2] | rgb[p * 4 + 3], 0);
  }
}

TEST(MatrixFilters, UserMatrixEdgesReadReplicatedBorder) {
  // A 5 x 5 matrix on a 7 x 6 grey image equals the interior of the same filter on the
  // image with two rows and columns of its edge pixels added around it.
  const std::size_t w = 7, h = 6, pad = 2, pw = w + 2 * pad, ph = h + 2 * pad;
  std::vector<UInt16> image(w * h), padded(pw * ph);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = UInt16((i * 7919) % 65536);
  for (std::size_t y = 0; y < ph; ++y)
    for (std::size_t x = 0; x < pw; ++x) {
      const std::size_t sx = std::min(w - 1, x < pad ? 0 : x - pad), sy = std::min(h - 1, y < pad ? 0 : y - pad);
      padded[y * pw + x] = image[sy * w + sx];
    }
  std::vector<SInt64> m(25);
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = SInt64(i % 5) - 1;
  m[12] = 20;
  SInt64 sum = 0;
  for (SInt64 v : m) sum += v;
  ASSERT_TRUE(convolveRows(image.data(), w * 2, w, h, FilterPixelLayout::gray16, 5, m.data(), sum, false, nullptr));
  ASSERT_TRUE(convolveRows(padded.data(), pw * 2, pw, ph, FilterPixelLayout::gray16, 5, m.data(), sum, false, nullptr));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) EXPECT_EQ(image[y * w + x], padded[(y + pad) * pw + x + pad]) << x << "," << y;
}

TEST(MatrixFilters, BandsOnManyThreadsGiveTheOneThreadResult) {
  // Large enough for several bands: the rows either side of a band boundary must be read
  // as they were before any band wrote them.
  const std::size_t w = 301, h = 517;
  std::vector<UInt8> source(w * h * 4);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = UInt8((i * 2654435761u) >> 13);
  std::vector<SInt64> m(25);
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = SInt64(i % 7) - 3;
  m[12] = 40;
  for (const int size : {3, 5}) {
    std::vector<UInt8> one = source, all = source;
    rowBandThreadLimit = 1;
    ASSERT_TRUE(convolveRows(one.data(), w * 4, w, h, FilterPixelLayout::rgb8, size, m.data(), 17, true, nullptr));
    rowBandThreadLimit = 0;
    ASSERT_TRUE(convolveRows(all.data(), w * 4, w, h, FilterPixelLayout::rgb8, size, m.data(), 17, true, nullptr));
    EXPECT_TRUE(one == all) << size;
  }
}

// 8-bit rows against the plain definition: every output sample is the weighted sum of the
// edge-replicated neighbourhood, divided toward zero and clamped; sums below zero and
// divisors that are and are not powers of two alike.
TEST(MatrixFilters, EightBitRowsMatchThePlainSum) {
  struct Case {
    int size;
    std::vector<SInt64> weights;
    SInt64 divisor;
    bool alpha;
  };
  const Case cases[] = {
      {3, {-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8, false},  // the square sharpening of the command line
      {3, {0, -1, 0, -1, 9, -1, 0, -1, 0}, 5, true},
      {3, {-3, 0, 2, 1, 1, -7, 0, 4, 1}, -3, false},        // a negative divisor
      {5, std::vector<SInt64>(25, 1), 25, false},
      {3, {200000, 0, 0, 0, -200000, 0, 0, 0, 1}, 64, false},  // sums beyond 32 bits
      {3, {-1, -1, -1, -1, 17, -1, -1, -1, -1}, 9, false},  // -sharpen 10: no power of two
      {3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, true},
      {3, {4000000, 0, 0, 0, 4000000, 0, 0, 0, 0}, 1000003, false},  // sums close to 2^31
      {3, {4000000, 0, 0, 0, 4000000, 0, 0, 0, 0}, 7, false},
  };
  // Wider than the sums the rows are added up in at a time.
  const std::size_t w = 1031, h = 23;
  std::vector<UInt8> source(w * h * 4);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = UInt8((i * 2654435761u) >> 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.divisor);
    std::vector<UInt8> got = source;
    ASSERT_TRUE(convolveRows(got.data(), w * 4, w, h, FilterPixelLayout::rgb8, c.size, c.weights.data(), c.divisor,
                             c.alpha, nullptr));
    const long r = c.size / 2;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        for (std::size_t k = 0; k < 4; ++k) {
          SInt64 sum = 0;
          for (long dy = -r; dy <= r; ++dy)
            for (long dx = -r; dx <= r; ++dx) {
              const auto sy = std::size_t(std::clamp<long>(long(y) + dy, 0, long(h) - 1));
              const auto sx = std::size_t(std::clamp<long>(long(x) + dx, 0, long(w) - 1));
              sum += SInt64(source[(sy * w + sx) * 4 + k]) * c.weights[std::size_t((dy + r) * c.size + dx + r)];
            }
          const UInt8 expected = k == 0 && !c.alpha ? source[(y * w + x) * 4]
                                                    : UInt8(std::clamp<SInt64>(sum / c.divisor, 0, 255));
          ASSERT_EQ(got[(y * w + x) * 4 + k], expected) << x << "," << y << " component " << k;
        }
  }
}

// The sharpening kinds run their passes in one sweep over bands of rows: the result is
// that of each pass over the whole image in turn, for every layout, with bands smaller
// and larger than the passes' reach, one pass, several, and more than one sweep holds.
TEST(MatrixFilters, SharpeningPassesGiveThePassByPassResult) {
  struct Layout {
    std::size_t bitsPerPixel;
    int model;
    bool alpha;
    FilterPixelLayout layout;
    int (*apply)(ODBContextManager*, SInt16, SInt64, CGContextRef);
  };
  const Layout layouts[] = {
      {32, kODQModelRGB, false, FilterPixelLayout::rgb8, applyMatrixFilterToContext8},
      {32, kODQModelRGB, true, FilterPixelLayout::rgb8, applyMatrixFilterToContext8},
      {64, kODQModelRGB, true, FilterPixelLayout::rgb16, applyMatrixFilterToContext16},
      {8, kODQModelGray, false, FilterPixelLayout::gray8, applyMatrixFilterToGrayContext8},
      {16, kODQModelGray, false, FilterPixelLayout::gray16, applyMatrixFilterToGrayContext16},
  };
  struct Size {
    std::size_t width, height;
    unsigned bands;
  };
  const Size sizes[] = {{1, 1, 0}, {5, 2, 0}, {3, 9, 0}, {301, 97, 1}, {301, 97, 0}, {211, 40, 16}};
  const SInt64 strengths[] = {1, 150, 1000, 1099, 1250};
  for (const Layout& l : layouts)
    for (const Size& size : sizes)
      for (const SInt16 kind : {kFilterKindSharpenCross, kFilterKindSharpenSquare})
        for (const SInt64 strength : strengths) {
          SCOPED_TRACE(testing::Message() << l.bitsPerPixel << " bits, alpha " << l.alpha << ", " << size.width
                                          << " x " << size.height << ", bands " << size.bands << ", kind " << kind
                                          << ", strength " << strength);
          CGContextRef swept = ODQCreateBitmapContextForColorModel(size.width, size.height, l.bitsPerPixel, l.model, l.alpha);
          CGContextRef alone = ODQCreateBitmapContextForColorModel(size.width, size.height, l.bitsPerPixel, l.model, l.alpha);
          ASSERT_TRUE(swept && alone);
          const std::size_t bytes = CGBitmapContextGetBytesPerRow(swept) * size.height;
          auto* a = static_cast<UInt8*>(CGBitmapContextGetData(swept));
          auto* b = static_cast<UInt8*>(CGBitmapContextGetData(alone));
          // Noise with flat runs, so that sums both clamp and stay in range.
          for (std::size_t i = 0; i < bytes; ++i) a[i] = b[i] = (i / 64) % 3 == 0 ? UInt8(90) : UInt8((i * 2654435761u) >> 13);
          rowBandThreadLimit = size.bands;
          l.apply(nullptr, kind, strength, swept);
          SInt64 centre = 0, passes = 0;
          sharpenWeightAndPasses(strength, &centre, &passes);
          FilterKernel3x3 first, fixed;
          buildFilterMatrix3x3(nullptr, kind, centre, &first);
          buildFilterMatrix3x3(nullptr, kFilterKindSharpenFixed, 0, &fixed);
          applyMatrixFilter3x3ToContext(alone, l.layout, first.values);
          for (SInt64 pass = 1; pass < passes; ++pass) applyMatrixFilter3x3ToContext(alone, l.layout, fixed.values);
          rowBandThreadLimit = 0;
          EXPECT_TRUE(std::equal(a, a + bytes, b));
          CGContextRelease(swept);
          CGContextRelease(alone);
        }
}

}  // namespace
}  // namespace od
