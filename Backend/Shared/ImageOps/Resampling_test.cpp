#include "Backend/Shared/ImageOps/Resampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Backend/Shared/ImageOps/ImageOpsTestSupport.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
using testsupport::rowOf;

/// Resamples a whole context into a new one of the same kind.
ContextPtr resampled(CGContextRef source, std::int64_t width, std::int64_t height, SInt32 filter) {
  ContextPtr out(ODQCreateBitmapContextLike(source, std::size_t(width), std::size_t(height)));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(out.get());
  std::vector<std::uint8_t> work(rowBytes * CGBitmapContextGetHeight(source));
  const SInt16 err = resampleSeparable(
      CGBitmapContextGetData(source), work.data(), CGBitmapContextGetData(out.get()),
      std::int64_t(CGBitmapContextGetWidth(source)), std::int64_t(CGBitmapContextGetHeight(source)),
      std::int64_t(CGBitmapContextGetBytesPerRow(source)), SInt32(CGBitmapContextGetBitsPerPixel(source)), width,
      height, std::int64_t(rowBytes), std::int64_t(rowBytes), filter);
  EXPECT_EQ(err, 0);
  return out;
}

/// A smooth picture with some detail: gradients, a disc and a little noise.
ContextPtr photoLike(std::size_t w, std::size_t h) {
  ContextPtr c(ODQCreateXRGBBitmapContext(w, h));
  std::mt19937 random(7);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = rowOf(c.get(), y) + 4 * x;
      const double dx = double(x) - w / 2.0, dy = double(y) - h / 2.0;
      const bool disc = dx * dx + dy * dy < double(h * h) / 9;
      p[1] = std::uint8_t(40 + 170 * x / w + random() % 6);
      p[2] = std::uint8_t(disc ? 220 : 30 + 150 * y / h);
      p[3] = std::uint8_t(128 + 100 * std::sin(double(x + y) / 13));
    }
  return c;
}

TEST(ResamplingTest, ContributionListsAndKernelsGiveTheWorkedValues) {
  // Enlarging 4 pixels to 8 with the triangle: centres -0.25, 0.25, ... 3.25. The first
  // and the last position reach past the row and are mirrored about its border.
  ResampleContributions lists;
  ASSERT_EQ(computeResampleContributions(4, 8, 4, ResampleEdge::mirror, &lists), 0);
  struct Tap {
    std::int64_t pixel;
    double weight;
  };
  const std::vector<std::vector<Tap>> expected = {
      {{0, 0.25}, {0, 0.75}}, {{0, 0.75}, {1, 0.25}}, {{0, 0.25}, {1, 0.75}}, {{1, 0.75}, {2, 0.25}},
      {{1, 0.25}, {2, 0.75}}, {{2, 0.75}, {3, 0.25}}, {{2, 0.25}, {3, 0.75}}, {{3, 0.75}, {3, 0.25}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(lists.counts[i], std::int64_t(expected[i].size())) << i;
    for (std::size_t k = 0; k < expected[i].size(); ++k) {
      EXPECT_EQ(lists.list(i)[k].pixel, expected[i][k].pixel) << i << " " << k;
      EXPECT_DOUBLE_EQ(lists.list(i)[k].weight, expected[i][k].weight) << i << " " << k;
    }
  }
  // The same through the resampler on one row (all four components alike).
  ContextPtr row(ODQCreateXRGBBitmapContext(4, 1));
  const std::uint8_t values[4] = {0, 100, 200, 40};
  for (int x = 0; x < 4; ++x) std::memset(rowOf(row.get(), 0) + 4 * x, values[x], 4);
  ContextPtr wide = resampled(row.get(), 8, 1, 4);
  const int expectedRow[8] = {0, 25, 75, 125, 175, 160, 80, 40};
  for (int x = 0; x < 8; ++x)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(rowOf(wide.get(), 0)[4 * x + c], expectedRow[x]) << x << " " << c;

  // 1000 -> 300 with Lanczos 3: radius 10, lists of at most 21 entries, each summing to 1.
  ASSERT_EQ(computeResampleContributions(1000, 300, 8, ResampleEdge::mirror, &lists), 0);
  EXPECT_EQ(lists.capacity, 21);
  EXPECT_EQ(*std::max_element(lists.counts.begin(), lists.counts.end()), 20);  // centres never fall on a pixel
  // The sinc filter's raw weights sum to up to 1.27; the lists are normalised.
  ASSERT_EQ(computeResampleContributions(7, 5, 7, ResampleEdge::mirror, &lists), 0);
  for (std::size_t i = 0; i < lists.counts.size(); ++i) {
    double sum = 0;
    for (std::int64_t k = 0; k < lists.counts[i]; ++k) sum += lists.list(i)[k].weight;
    EXPECT_NEAR(sum, 1.0, 1e-12) << i;
  }

  // The box filter: a sample at -0.5 weighs 0, one at +0.5 weighs 1.
  EXPECT_EQ(resampleFilterKernel(3, -0.5), 0);
  EXPECT_EQ(resampleFilterKernel(3, 0.5), 1);
  EXPECT_EQ(resampleFilterSupport(8), 3.0);

  // Filter 10 is refused and nothing is touched.
  std::vector<std::uint8_t> source(64, 9), work(64, 1), destination(64, 2);
  EXPECT_EQ(resampleSeparable(source.data(), work.data(), destination.data(), 4, 4, 16, 32, 4, 4, 16, 16, 10), -1);
  EXPECT_EQ(destination, std::vector<std::uint8_t>(64, 2));
  EXPECT_EQ(work, std::vector<std::uint8_t>(64, 1));
  // A source narrower than Lanczos' support still reads only its own pixel.
  ContextPtr one(ODQCreateXRGBBitmapContext(1, 1));
  std::memset(rowOf(one.get(), 0), 77, 4);
  ContextPtr grown = resampled(one.get(), 20, 20, 8);
  EXPECT_EQ(rowOf(grown.get(), 19)[4 * 19 + 2], 77);
}

TEST(ResamplingTest, PictureKeepsItsPlaceAndFlatAreasStayFlat) {
  // A row symmetric about its middle stays symmetric: destination centres line up with
  // the source's (taking i / scale as the centre shifts the picture to the left).
  ContextPtr ramp(ODQCreateXRGBBitmapContext(1000, 1));
  for (int x = 0; x < 1000; ++x) std::memset(rowOf(ramp.get(), 0) + 4 * x, std::min({x, 999 - x, 255}), 4);
  ContextPtr small = resampled(ramp.get(), 300, 1, 8);
  for (int x = 0; x < 150; ++x)
    EXPECT_NEAR(rowOf(small.get(), 0)[4 * x + 1], rowOf(small.get(), 0)[4 * (299 - x) + 1], 1) << x;

  // Every filter, both component sizes, enlarging and reducing: a flat picture stays flat.
  for (bool wide : {false, true})
    for (unsigned value : {0u, 200u, 255u}) {
      const unsigned sample = wide ? value * 257 : value;
      ContextPtr flat(wide ? ODQCreateRGB16BitmapContext(37, 23, false) : ODQCreateXRGBBitmapContext(37, 23));
      auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(flat.get()));
      for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(flat.get()); i += wide ? 2 : 1) {
        p[i] = std::uint8_t(sample);
        if (wide) p[i + 1] = std::uint8_t(sample >> 8);
      }
      for (SInt32 filter = kFirstResampleFilter; filter <= kLastResampleFilter; ++filter)
        for (auto [w, h] : {std::pair{80, 50}, std::pair{16, 17}}) {
          ContextPtr out = resampled(flat.get(), w, h, filter);
          const auto* q = static_cast<const std::uint8_t*>(CGBitmapContextGetData(out.get()));
          for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(out.get()); i += wide ? 2 : 1) {
            const unsigned got = wide ? unsigned(q[i] | q[i + 1] << 8) : q[i];
            ASSERT_EQ(got, sample) << "filter " << filter << " wide " << wide << " at " << i;
          }
        }
      // The linear-light workers too: the halving and the resampling.
      ContextPtr half(ODQCreateBitmapContextLike(flat.get(), 18, 11));
      ASSERT_TRUE(reduceHalfLinearLight(flat.get(), half.get()));
      ContextPtr other(ODQCreateBitmapContextLike(flat.get(), 50, 9));
      ASSERT_TRUE(resampleLinearLight(flat.get(), other.get(), 3, false));
      for (CGContextRef c : {half.get(), other.get()}) {
        const auto* q = rowOf(c, 3);
        EXPECT_EQ(wide ? unsigned(q[2] | q[3] << 8) : q[2], sample) << wide << " " << value;
      }
    }
}

TEST(ResamplingTest, ThreadsAndChunksGiveTheResultOfOneThread) {
  // The large picture runs chunk by chunk through a few work rows on one thread, and
  // through one work image of every source row when sixteen threads share it.
  struct Shape {
    std::size_t sourceWidth, sourceHeight;
    std::int64_t width, height;
  };
  for (const Shape& shape : {Shape{300, 200, 170, 450}, Shape{2000, 900, 1500, 700}}) {
    ContextPtr source = photoLike(shape.sourceWidth, shape.sourceHeight);
    rowBandThreadLimit = 1;
    ContextPtr single = resampled(source.get(), shape.width, shape.height, 8);
    const std::size_t bytes = ODQGetBitmapContextDataSize(single.get());
    for (unsigned threads : {3u, 16u, 0u}) {
      rowBandThreadLimit = threads;
      ContextPtr shared = resampled(source.get(), shape.width, shape.height, 8);
      EXPECT_EQ(std::memcmp(CGBitmapContextGetData(single.get()), CGBitmapContextGetData(shared.get()), bytes), 0)
          << threads;
      ContextPtr made(createResampledContext(nullptr, source.get(), shape.width, shape.height, 8, true, 0));
      ASSERT_TRUE(made);
      EXPECT_EQ(std::memcmp(CGBitmapContextGetData(single.get()), CGBitmapContextGetData(made.get()), bytes), 0)
          << threads;
    }
  }
  rowBandThreadLimit = 0;
}

// The tables of recent sizes are kept between calls: a repeat gives the bytes of the
// first call, whether its tables were kept or made again after other sizes pushed them
// out, and a call that shares only some of the key (the lengths, not the filter or the
// component size) never takes another's tables.
TEST(ResamplingTest, KeptTablesServeOnlyTheirOwnSizesAndFilter) {
  ContextPtr narrow = photoLike(61, 37);
  ContextPtr wide(ODQCreateRGB16BitmapContext(61, 37, false));
  auto* w = static_cast<std::uint8_t*>(CGBitmapContextGetData(wide.get()));
  for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(wide.get()); ++i) w[i] = std::uint8_t(i * 7 + i / 97);
  auto bytes = [](CGContextRef c) {
    const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
    return std::vector<std::uint8_t>(p, p + ODQGetBitmapContextDataSize(c));
  };
  auto separable = [&](CGContextRef c, SInt32 filter) { return bytes(resampled(c, 23, 41, filter).get()); };
  auto linear = [&](SInt32 algorithm) {
    ContextPtr out(ODQCreateXRGBBitmapContext(29, 19));
    EXPECT_TRUE(resampleLinearLight(narrow.get(), out.get(), algorithm, false));
    return bytes(out.get());
  };
  const auto lanczos = separable(narrow.get(), 8), wideLanczos = separable(wide.get(), 8);
  const auto nearest = linear(1), triangle = linear(2);
  EXPECT_NE(separable(narrow.get(), 4), lanczos);
  EXPECT_NE(nearest, triangle);
  EXPECT_EQ(separable(narrow.get(), 8), lanczos);
  EXPECT_EQ(linear(1), nearest);
  for (std::int64_t side = 2; side < 20; ++side) {
    resampled(narrow.get(), side, side + 1, 8);
    ContextPtr out(ODQCreateXRGBBitmapContext(std::size_t(side), std::size_t(side) + 1));
    ASSERT_TRUE(resampleLinearLight(narrow.get(), out.get(), 2, false));
  }
  EXPECT_EQ(separable(wide.get(), 8), wideLanczos);
  EXPECT_EQ(separable(narrow.get(), 8), lanczos);
  EXPECT_EQ(linear(2), triangle);
  EXPECT_EQ(linear(1), nearest);
}

TEST(ResamplingTest, LinearLightHalvesExactlyAndResamplesOtherSizes) {
  // 0, 0, 255, 255 average to 186 in linear light, not 127.
  ContextPtr block(ODQCreateXRGBBitmapContext(2, 2));
  std::memset(rowOf(block.get(), 1), 255, 8);
  ContextPtr one(ODQCreateXRGBBitmapContext(1, 1));
  rowOf(one.get(), 0)[0] = 0x5A;
  ASSERT_TRUE(reduceHalfLinearLight(block.get(), one.get()));
  EXPECT_EQ(rowOf(one.get(), 0)[1], 186);
  EXPECT_EQ(rowOf(one.get(), 0)[0], 0x5A);  // the unused byte is never written

  // 1001 x 801 drawn into 500 x 400 takes the 2 x 2 average (halves rounded down); into
  // 501 x 400 the float resample.
  ContextPtr source = photoLike(1001, 801);
  auto linear = [](unsigned v) { return std::pow(double(v), 2.2); };
  for (int width : {500, 501}) {
    ContextPtr out(ODQCreateXRGBBitmapContext(std::size_t(width), 400));
    for (std::size_t y = 0; y < 400; ++y)
      for (int x = 0; x < width; ++x) rowOf(out.get(), y)[4 * x] = 0x5A;
    drawContextScaledLinear(source.get(), out.get(), true, 3, false, CGRectMake(0, 0, width, 400));
    int averaged = 0, unused = 0;
    for (std::size_t y = 0; y < 400; y += 7)
      for (int x = 0; x < width - 1; x += 5) {
        const double sum = linear(rowOf(source.get(), 2 * y)[8 * x + 1]) +
                           linear(rowOf(source.get(), 2 * y)[8 * x + 5]) +
                           linear(rowOf(source.get(), 2 * y + 1)[8 * x + 1]) +
                           linear(rowOf(source.get(), 2 * y + 1)[8 * x + 5]);
        averaged += rowOf(out.get(), y)[4 * x + 1] == unsigned(std::pow(sum / 4, 1 / 2.2) + 255e-6);
        unused += rowOf(out.get(), y)[4 * x] == 0x5A;
      }
    if (width == 500)
      EXPECT_EQ(averaged, 58 * 100);
    else
      EXPECT_LT(averaged, 58 * 100 * 3 / 4);  // a resample, not the block average
    EXPECT_EQ(unused, 58 * 100) << width;
  }
}

/// PSNR of the colour components of two xRGB contexts of one size.
double psnr(CGContextRef a, CGContextRef b) {
  double squares = 0;
  std::size_t n = 0;
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(a); ++y)
    for (std::size_t x = 0; x < CGBitmapContextGetWidth(a); ++x)
      for (int c = 1; c < 4; ++c, ++n) {
        const double d = double(rowOf(a, y)[4 * x + c]) - double(rowOf(b, y)[4 * x + c]);
        squares += d * d;
      }
  return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (squares / double(n)));
}

TEST(ResamplingTest, AgreesWithImageMagick) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick's convert");
  test::ScratchFolder folder;
  ContextPtr source = photoLike(240, 180);
  std::vector<std::uint8_t> ppm;
  const std::string header = "P6\n240 180\n255\n";
  ppm.assign(header.begin(), header.end());
  for (std::size_t y = 0; y < 180; ++y)
    for (std::size_t x = 0; x < 240; ++x) ppm.insert(ppm.end(), rowOf(source.get(), y) + 4 * x + 1, rowOf(source.get(), y) + 4 * x + 4);
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), ppm));
  struct Case {
    const char* filter;
    SInt32 index;
    int width, height;
  };
  for (const Case& c : {Case{"Triangle", 4, 97, 73}, Case{"Triangle", 4, 500, 375}, Case{"Lanczos", 8, 97, 73},
                        Case{"Lanczos", 8, 500, 375}}) {
    const std::string out = folder.file("out.ppm");
    ASSERT_TRUE(test::runCommand("convert '" + folder.file("in.ppm") + "' -filter " + c.filter + " -resize " +
                                 std::to_string(c.width) + "x" + std::to_string(c.height) + "! -depth 8 '" + out +
                                 "'"));
    const std::vector<std::uint8_t> bytes = test::readFileBytes(out);
    const std::string expectedHeader = "P6\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n255\n";
    ASSERT_GE(bytes.size(), expectedHeader.size() + std::size_t(c.width * c.height * 3));
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(expectedHeader.size())), expectedHeader);
    ContextPtr theirs(ODQCreateXRGBBitmapContext(std::size_t(c.width), std::size_t(c.height)));
    const std::uint8_t* p = bytes.data() + expectedHeader.size();
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x, p += 3) std::memcpy(rowOf(theirs.get(), std::size_t(y)) + 4 * x + 1, p, 3);
    ContextPtr ours = resampled(source.get(), c.width, c.height, c.index);
    EXPECT_GE(psnr(ours.get(), theirs.get()), 40.0) << c.filter << " " << c.width;
  }
}

}  // namespace
}  // namespace od
