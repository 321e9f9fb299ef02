/*
 * Builds small bitmaps with known pixels and compares the counts and colour lists made from them
 * with values worked out by hand. The histogram tests cover luminance rounding, rectangle limits,
 * grey and deep pixels, adding to bins already in use, and the split into bands across threads.
 * The colour tests call collectUsedColors through a fixture that supplies the context and a
 * document, whose palette gives indexed pixels their colours. Pixels are written straight into the
 * bitmaps through rowOf, so each test depends on the byte layout of its depth.
 */
#include "Backend/Shared/ImageOps/Histograms.h"

#include <gtest/gtest.h>

#include "Backend/Shared/ImageOps/ContextPixels.h"
#include "Backend/Shared/ImageOps/ImageOpsTestSupport.h"

#include <array>
#include <cstring>

#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using testsupport::rowOf;

using ContextPtr = CGPtr<CGContext>;
using Bins = std::array<std::int32_t, 256>;

// The result is opaque and owned by the returned pointer. Rows are reached through rowOf because a
// row may take more than 4 x w bytes.
ContextPtr xrgbFilled(std::size_t w, std::size_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  ContextPtr c(ODQCreateXRGBBitmapContext(w, h));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = rowOf(c.get(), y) + 4 * x;
      p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
    }
  return c;
}

TEST(Histograms, LuminanceBinsAndRectangles) {
  struct Case {
    std::uint8_t r, g, b;
    std::int32_t left, top, right, bottom;
    int bin;
    std::int32_t expected;
  };
  const Case cases[] = {
      {10, 10, 10, 0, 0, 0, 0, 10, 30 * 40},    // all zero: the whole context
      {10, 10, 10, 10, 10, 20, 20, 10, 100},    // a 10 x 10 rectangle
      {0, 0, 5, 0, 0, 0, 0, 1, 30 * 40},        // s = 55 rounds up
      {0, 0, 4, 0, 0, 0, 0, 0, 30 * 40},        // s = 44 rounds down
      {255, 255, 255, 0, 0, 0, 0, 255, 30 * 40},
      {10, 10, 10, 20, 30, 500, 900, 10, 10 * 10},  // cut to the context
  };
  for (const Case& c : cases) {
    ContextPtr image = xrgbFilled(30, 40, c.r, c.g, c.b);
    // Fresh bins for each case, since a call adds to what is already there. The red bins count the
    // plain component without luminance weights, so red[c.r] is compared separately from the
    // luminance bin.
    Bins l{}, red{};
    computeHistogramsOfContext(l.data(), red.data(), nullptr, nullptr, image.get(), c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(l[std::size_t(c.bin)], c.expected) << int(c.b) << " " << c.left;
    EXPECT_EQ(red[c.r], c.expected);
  }
}

TEST(Histograms, GreyContextsAndAccumulation) {
  // 8-bit: the colour histograms become copies of the grey one, old counts included.
  ContextPtr gray8(ODQCreateGrayBitmapContext(4, 2, 8));
  std::memset(rowOf(gray8.get(), 0), 7, 4);
  std::memset(rowOf(gray8.get(), 1), 200, 4);
  Bins l{}, r{}, g{}, b{};
  // Counts planted before the call: l[7] must end at 5 + 4 = 9, while r[99] must vanish, because r
  // is expected to equal l, whose bin 99 is 0.
  l[7] = 5;
  r[99] = 3;
  computeHistogramsOfContext(l.data(), r.data(), g.data(), b.data(), gray8.get(), 0, 0, 0, 0);
  EXPECT_EQ(l[7], 9);
  EXPECT_EQ(l[200], 4);
  EXPECT_EQ(r, l);
  EXPECT_EQ(g, l);
  EXPECT_EQ(b, l);
  // Counting again without clearing doubles the new counts.
  Bins twice{};
  computeHistogramsOfContext(twice.data(), nullptr, nullptr, nullptr, gray8.get(), 0, 0, 0, 0);
  computeHistogramsOfContext(twice.data(), nullptr, nullptr, nullptr, gray8.get(), 0, 0, 0, 0);
  EXPECT_EQ(twice[7], 8);
  EXPECT_EQ(twice[200], 8);

  // 16-bit grey counts by the high byte in every histogram given.
  ContextPtr gray16(ODQCreateGrayBitmapContext(3, 1, 16));
  for (int x = 0; x < 3; ++x) storeSample16(rowOf(gray16.get(), 0) + 2 * x, 0x1234);
  Bins l16{}, g16{};
  computeHistogramsOfContext(l16.data(), nullptr, g16.data(), nullptr, gray16.get(), 0, 0, 0, 0);
  EXPECT_EQ(l16[0x12], 3);
  EXPECT_EQ(g16[0x12], 3);
}

TEST(Histograms, SixtyFourBitPixelsCountByHighBytes) {
  ContextPtr image(ODQCreateBitmapContextForColorModel(2, 1, 64, kODQModelRGB, false));
  std::uint8_t* p = rowOf(image.get(), 0);
  // Eight bytes a pixel, with red, green and blue at offsets 0, 2 and 4. Their high bytes 0xFF,
  // 0x80 and 0x01 give the expected bins 255, 128 and 1.
  for (int x = 0; x < 2; ++x) {
    storeSample16(p + 8 * x, 0xFFFF);
    storeSample16(p + 8 * x + 2, 0x8000);
    storeSample16(p + 8 * x + 4, 0x0100);
  }
  Bins l{}, r{}, g{}, b{};
  computeHistogramsOfContext(l.data(), r.data(), g.data(), b.data(), image.get(), 0, 0, 0, 0);
  // (30 x 65535 + 59 x 32768 + 11 x 256) / 100 = 39,029 -> bin 152
  EXPECT_EQ(l[152], 2);
  EXPECT_EQ(r[255], 2);
  EXPECT_EQ(g[128], 2);
  EXPECT_EQ(b[1], 2);
}

// Pictures large enough to be counted in bands on the pool: the counts on many threads
// (and on an odd number of bands) equal those on one, for the whole picture and for a
// rectangle that starts and ends inside bands, and no row is lost or counted twice.
TEST(Histograms, BandsOnThePoolCountAsOneThreadDoes) {
  const std::size_t w = 1500, h = 1000;
  for (std::size_t bits : {8u, 16u, 32u, 64u}) {
    ContextPtr image(bits <= 16 ? ODQCreateGrayBitmapContext(w, h, bits)
                                : ODQCreateBitmapContextForColorModel(w, h, bits, kODQModelRGB, false));
    ASSERT_TRUE(image) << bits;
    std::uint32_t noise = 5;
    for (std::size_t y = 0; y < h; ++y) {
      std::uint8_t* row = rowOf(image.get(), y);
      for (std::size_t i = 0; i < w * bits / 8; ++i) {
        // Unsigned arithmetic wraps, so the sequence is the same on each run. The top byte is used
        // because the low bits of such a generator repeat after short periods.
        noise = noise * 1103515245u + 12345u;
        row[i] = std::uint8_t((noise >> 24) + y);
      }
    }
    struct Rect {
      std::int32_t left, top, right, bottom;
    };
    for (Rect rect : {Rect{0, 0, 0, 0}, Rect{7, 33, 1401, 977}}) {
      std::array<Bins, 4> counts[3];
      // The first run, limited to one thread, is the reference for the other two. The value 0 is
      // also what is put back after the runs, so the limit does not leak into later tests.
      const unsigned limits[3] = {1, 0, 7};
      for (int run = 0; run < 3; ++run) {
        rowBandThreadLimit = limits[run];
        for (Bins& bins : counts[run]) bins.fill(0);
        computeHistogramsOfContext(counts[run][0].data(), counts[run][1].data(), counts[run][2].data(),
                                   counts[run][3].data(), image.get(), rect.left, rect.top, rect.right, rect.bottom);
      }
      rowBandThreadLimit = 0;
      EXPECT_EQ(counts[0], counts[1]) << bits;
      EXPECT_EQ(counts[0], counts[2]) << bits;
      // A right edge of 0 marks the whole picture, 1,500,000 pixels; the other rectangle has 1394
      // x 944 = 1,315,936. A pixel adds one count to each histogram, so each must sum to this
      // area.
      const std::int64_t area = rect.right ? std::int64_t(rect.right - rect.left) * (rect.bottom - rect.top)
                                           : std::int64_t(w * h);
      for (const Bins& bins : counts[1]) {
        std::int64_t sum = 0;
        for (std::int32_t v : bins) sum += v;
        EXPECT_EQ(sum, area) << bits;
      }
    }
  }
}

class UsedColorsTest : public testsupport::CoreFixture {};

TEST_F(UsedColorsTest, ListsTheSmallestColoursInOrderAndCountsThemAll) {
  // 300 distinct colours, written in descending order.
  ContextPtr image(ODQCreateXRGBBitmapContext(300, 1));
  for (int x = 0; x < 300; ++x) {
    std::uint8_t* p = rowOf(image.get(), 0) + 4 * x;
    // The first pixel gets 299, stored as green 1 and blue 43, and the last gets 0. The list must
    // therefore come out in the reverse of pixel order.
    const int c = 299 - x;
    p[0] = 255, p[1] = 0, p[2] = std::uint8_t(c >> 8), p[3] = std::uint8_t(c);
  }
  auto doc = newDocument(image);
  std::array<RGBColor, 256> colours{};
  SInt32 count = 0;
  ASSERT_EQ(collectUsedColors(context, doc.get(), image.get(), colours.data(), &count, false, false, 0), 0);
  // The count is the number of colours found, not the number listed: the array holds the 256
  // smallest and the other 44 appear in the count alone.
  EXPECT_EQ(count, 300);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(colours[std::size_t(i)].green, (i >> 8) * 257) << i;
    ASSERT_EQ(colours[std::size_t(i)].blue, (i & 255) * 257) << i;
  }

  // Accumulating appends after the colours already there.
  ContextPtr one = xrgbFilled(2, 2, 1, 2, 3);
  // With accumulation on, count is also an input: the new colour goes to index 10, over the entry
  // left by the first call, and the count becomes 11.
  count = 10;
  ASSERT_EQ(collectUsedColors(context, doc.get(), one.get(), colours.data(), &count, false, true, 0), 0);
  EXPECT_EQ(count, 11);
  EXPECT_EQ(colours[10].red, 257);
  EXPECT_EQ(colours[10].blue, 3 * 257);
}

TEST_F(UsedColorsTest, FifteenBitAndIndexedColours) {
  // A 16-bit grey context stands in as storage for the 5-5-5 pixels. A component of 31 must expand
  // to 65535, so a plain shift by three, giving 248, would not be enough.
  ContextPtr wide(ODQCreateGrayBitmapContext(2, 1, 16));
  storeSample16(rowOf(wide.get(), 0), 0x7FFF);
  storeSample16(rowOf(wide.get(), 0) + 2, 0x0001);
  auto doc = newDocument(wide);
  std::array<RGBColor, 256> colours{};
  SInt32 count = 0;
  ASSERT_EQ(collectUsedColors(context, doc.get(), wide.get(), colours.data(), &count, false, false, 0), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(colours[0].blue, 2056);  // blue 1 -> 8 -> x 257
  EXPECT_EQ(colours[0].red, 0);
  EXPECT_EQ(colours[1].red, 65535);
  EXPECT_EQ(colours[1].green, 65535);
  EXPECT_EQ(colours[1].blue, 65535);

  // 8-bit pixels are palette indices of the document.
  ContextPtr indexed(ODQCreateGrayBitmapContext(3, 1, 8));
  rowOf(indexed.get(), 0)[0] = 9, rowOf(indexed.get(), 0)[1] = 2, rowOf(indexed.get(), 0)[2] = 9;
  doc.rec()->Palette[2] = RGBColor{1, 2, 3};
  doc.rec()->Palette[9] = RGBColor{4, 5, 6};
  // count still holds 2 from the call above. Without accumulation that value must be ignored, and
  // the repeated index 9 is listed once.
  ASSERT_EQ(collectUsedColors(context, doc.get(), indexed.get(), colours.data(), &count, false, false, 0), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(colours[0].blue, 3);
  EXPECT_EQ(colours[1].blue, 6);
}

}  // namespace
}  // namespace od
