/*
 * Checks the kernels on small contexts against values worked out by hand, at both component depths
 * where the depth matters. Most cases fill or randomise a context, run one kernel and read
 * components back by index, where 0 to 2 are red, green and blue and 3 is the remaining one. Cases
 * that must leave pixels alone take a copy of them first and compare afterwards, so a stray write
 * shows up as well as a wrong result.
 */
#include "Backend/Shared/Editing/CalculatorKernels.h"

#include <gtest/gtest.h>

#include "Effects/EffectTestSupport.h"

namespace od {
namespace {

using test::TestContext;

/// Every component of every pixel (the skip component included) set to v.
void fillComponents(const TestContext& c, int v) {
  // The fourth component is filled too because the calculator combines it like the colours.
  for (std::size_t y = 0; y < c.height(); ++y)
    for (std::size_t x = 0; x < c.width(); ++x)
      for (int k = 0; k < 4; ++k) c.set(x, y, k, v);
}

// Each row of the table fills two images with constants, so one expected value holds for the whole
// result.
TEST(CalculatorKernels, CombinesEveryComponentByOperation) {
  struct Case {
    int bits, op, a, b;
    long factor, offset;
    int expected;
  };
  // Factors and offsets are in thousandths, so a factor of 1000 with offset 0 shows the plain
  // operation. The 16-bit rows use values above 255 to catch arithmetic that works on single
  // bytes.
  const Case cases[] = {
      {8, kCalculatorAdd, 20, 30, 1000, 0, 50},
      {8, kCalculatorAdd, 200, 100, 1000, 0, 255},  // saturated sum
      {8, kCalculatorAdd, 20, 30, 500, 10000, 35},   // (10,000 + 500 x 50) / 1000
      {8, kCalculatorSubtract, 30, 20, 1000, 0, 10},
      {8, kCalculatorSubtract, 20, 30, 1000, 0, 0},  // never below 0
      {8, kCalculatorMultiply, 10, 12, 1000, 0, 120},
      {8, kCalculatorMultiply, 100, 100, 1000, 0, 255},
      {8, kCalculatorDivide, 200, 7, 1000, 0, 28},
      {8, kCalculatorDivide, 200, 0, 1000, 0, 200},  // b = 0 keeps a x factor
      {8, kCalculatorAnd, 0xF0, 0x3C, 1000, 0, 0x30},
      {8, kCalculatorOr, 0xF0, 0x3C, 1000, 0, 0xFC},
      {8, kCalculatorXor, 0xF0, 0x3C, 1000, 0, 0xCC},
      {8, kCalculatorMaximum, 40, 90, 1000, 0, 90},
      {8, kCalculatorMinimum, 40, 90, 1000, 0, 40},
      {8, kCalculatorSecond, 40, 90, 1000, 0, 90},
      // Negative factors and offsets end at 0, not wrapped round to the maximum.
      {8, kCalculatorSecond, 40, 90, -1000, 0, 0},
      {8, kCalculatorSubtract, 30, 20, 1000, -50000, 0},
      {16, kCalculatorAdd, 60000, 10000, 1000, 0, 65535},
      {16, kCalculatorAdd, 300, 200, 1000, 0, 500},
      {16, kCalculatorSubtract, 100, 40000, 1000, 0, 0},
      {16, kCalculatorMultiply, 200, 300, 1000, 0, 60000},
      {16, kCalculatorMultiply, 300, 300, 1000, 0, 65535},
      {16, kCalculatorDivide, 60000, 7, 1000, 0, 8571},
      {16, kCalculatorAnd, 0xF0F0, 0x0FF0, 1000, 0, 0x00F0},  // the whole 16-bit value
      {16, kCalculatorXor, 0xFF00, 0x0FF0, 1000, 0, 0xF0F0},
      {16, kCalculatorMaximum, 300, 40000, 1000, 0, 40000},
      {16, kCalculatorSecond, 5, 40000, -1000, 0, 0},
  };
  for (const Case& k : cases) {
    // The trace names the failing row, since all rows share the same assertions.
    SCOPED_TRACE("bits " + std::to_string(k.bits) + " op " + std::to_string(k.op) + " a " + std::to_string(k.a));
    // Four components per pixel give 32 bits for 8-bit rows and 64 bits for 16-bit rows.
    const std::size_t bpp = std::size_t(k.bits) * 4;
    TestContext a(3, 2, bpp), b(3, 2, bpp), out(3, 2, bpp);
    fillComponents(a, k.a);
    fillComponents(b, k.b);
    ASSERT_TRUE(combineContextsByOperation(a.c, b.c, out.c, k.op, k.factor, k.offset));
    // Every component is read, the fourth included, so a kernel that skipped alpha or ended a row
    // early would fail.
    for (std::size_t y = 0; y < 2; ++y)
      for (std::size_t x = 0; x < 3; ++x)
        for (int comp = 0; comp < 4; ++comp) ASSERT_EQ(out.get(x, y, comp), k.expected) << "component " << comp;
  }
}

// Each call breaks one condition while the others hold, so a refusal can be put down to that
// condition.
TEST(CalculatorKernels, RefusesUnknownOperationsAndMixedLayouts) {
  TestContext a(4, 4, 32), b(4, 4, 32), out(4, 4, 32), wide(4, 4, 64), small(2, 4, 32);
  a.fillRandom(1);
  b.fillRandom(2);
  out.fillRandom(3);
  // One snapshot serves all the calls: the comparison at the end fails if any refused call wrote
  // to the result first.
  const auto before = out.bytes();
  // 0 and 11 lie just outside the accepted range of 1 to 10.
  EXPECT_FALSE(combineContextsByOperation(a.c, b.c, out.c, 0, 1000, 0));
  EXPECT_FALSE(combineContextsByOperation(a.c, b.c, out.c, 11, 1000, 0));
  // The sizes agree here and only the depth differs.
  EXPECT_FALSE(combineContextsByOperation(a.c, wide.c, out.c, kCalculatorAdd, 1000, 0));
  // The second image is two pixels wide against four, so reading it at the first one's width would
  // run past its rows.
  EXPECT_FALSE(combineContextsByOperation(a.c, small.c, out.c, kCalculatorAdd, 1000, 0));
  EXPECT_FALSE(combineContextsByOperation(a.c, b.c, nullptr, kCalculatorAdd, 1000, 0));
  EXPECT_EQ(out.bytes(), before);
}

TEST(CalculatorKernels, ReadsAndWritesPixelComponents) {
  const std::uint8_t argb8[4] = {9, 10, 20, 30};
  PixelARGB p{};
  readPixelARGB(&p, argb8, 8, true);
  EXPECT_EQ((std::vector<std::int64_t>{p.alpha, p.red, p.green, p.blue}), (std::vector<std::int64_t>{9, 10, 20, 30}));
  // Without alpha first, alpha is the last sample, so the reader has to return 65535 from index 3
  // and start red at index 0.
  const std::uint16_t rgba16[4] = {1000, 2000, 3000, 65535};
  readPixelARGB(&p, rgba16, 16, false);
  EXPECT_EQ((std::vector<std::int64_t>{p.alpha, p.red, p.green, p.blue}),
            (std::vector<std::int64_t>{65535, 1000, 2000, 3000}));

  // The 7 stands in the component before firstIndex and must survive the write.
  std::uint8_t pixel[4] = {7, 0, 0, 0};
  writePixelRGB(PixelRGB{0x1FF, 2, 3}, pixel, 8, 1);  // the low 8 bits
  EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}), (std::vector<int>{7, 0xFF, 2, 3}));
  // Components are read as unsigned numbers, so -1 cannot come from a read and shows that the
  // field was left alone.
  PixelRGB rgb{-1, -1, -1};
  readPixelRGB(&rgb, pixel, 12, 1);  // other depths read nothing
  EXPECT_EQ(rgb.red, -1);
}

// A swap is its own inverse. Running each kind twice brings the original pixels back, so every
// kind starts from the same r, g and b.
TEST(CalculatorKernels, SwapsChannelPairs) {
  for (std::size_t bpp : {32u, 64u}) {
    SCOPED_TRACE(bpp);
    TestContext c(5, 3, bpp);
    c.fillRandom(7);
    const auto original = c.bytes();
    // One inner pixel is followed by value, while the byte comparisons cover the rest of the
    // context.
    const int r = c.get(1, 1, 0), g = c.get(1, 1, 1), b = c.get(1, 1, 2), fourth = c.get(1, 1, 3);
    swapColorChannels(c.c, 0);
    EXPECT_EQ((std::vector<int>{c.get(1, 1, 0), c.get(1, 1, 1), c.get(1, 1, 2), c.get(1, 1, 3)}),
              (std::vector<int>{g, r, b, fourth}));
    swapColorChannels(c.c, 0);
    EXPECT_EQ(c.bytes(), original);
    swapColorChannels(c.c, 1);
    EXPECT_EQ(c.get(1, 1, 0), b);
    EXPECT_EQ(c.get(1, 1, 2), r);
    swapColorChannels(c.c, 1);
    // Kind 1 has just been undone, so green and blue are again at their original places here.
    swapColorChannels(c.c, 2);
    EXPECT_EQ(c.get(1, 1, 1), b);
    EXPECT_EQ(c.get(1, 1, 2), g);
    swapColorChannels(c.c, 2);
    // Kind 3 is outside the range and must do nothing; the comparison below also proves that the
    // second kind 2 swap restored everything.
    swapColorChannels(c.c, 3);
    EXPECT_EQ(c.bytes(), original);
  }
}

TEST(CalculatorKernels, OptimizesBlueAndMovesGreysIntoRed) {
  TestContext c(4, 1, 32);
  c.setRGB(0, 0, 90, 90, 90);     // grey stays grey
  c.setRGB(1, 0, 100, 50, 200);   // blue above the mean of red and green loses blue
  c.setRGB(2, 0, 200, 220, 20);   // below it gains blue
  c.setRGB(3, 0, 255, 255, 255);
  optimizeBlueChannel(c.c);
  EXPECT_EQ(c.get(0, 0, 2), 90);
  // Mean 75, divisor (1 - 0.588 / 2.5) x 9 = 6.88: blue loses 125 / 6.88 = 18.2 and 181.8 is
  // truncated.
  EXPECT_EQ(c.get(1, 0, 2), 181);
  // Mean 210, divisor (1 - 1.647 / 2.5) x 9 = 3.07: blue gains 190 / 3.07 = 61.9 and 81.9 is
  // truncated.
  EXPECT_EQ(c.get(2, 0, 2), 81);
  EXPECT_EQ(c.get(1, 0, 0), 100);
  EXPECT_EQ(c.get(1, 0, 1), 50);

  for (std::size_t bpp : {32u, 64u}) {
    TestContext g(2, 1, bpp);
    // White has to come out as the full component maximum at both depths, which shows that the
    // weights lose nothing.
    const int white = bpp == 32 ? 255 : 65535;
    g.setRGB(0, 0, white, white, white);
    g.setRGB(1, 0, 100, 50, 200);
    moveGraysIntoRedChannel(g.c);
    EXPECT_EQ((std::vector<int>{g.get(0, 0, 0), g.get(0, 0, 1), g.get(0, 0, 2)}), (std::vector<int>{white, 0, 0}));
    EXPECT_EQ(g.get(1, 0, 0), 81);  // (3,000 + 2,950 + 2,200) / 100 truncated
  }
}

TEST(CalculatorKernels, CopiesLuminanceIntoTheTopLeftOfGreen) {
  // The source is smaller and of another depth, so the test covers both the limited area and the
  // unscaled level.
  TestContext destination(6, 5, 64), source(2, 3, 32);
  destination.fillRandom(3);
  source.fillRandom(4);
  source.setRGB(1, 2, 100, 50, 200);
  const TestContext& d = destination;
  // Values are stored in the order y, x, component; the comparison loop below walks the same order
  // so that i finds the matching entry.
  std::vector<int> before;
  for (std::size_t y = 0; y < 5; ++y)
    for (std::size_t x = 0; x < 6; ++x)
      for (int k = 0; k < 4; ++k) before.push_back(d.get(x, y, k));
  ASSERT_TRUE(copyLuminanceIntoGreenChannel(destination.c, source.c));
  std::size_t i = 0;
  for (std::size_t y = 0; y < 5; ++y)
    for (std::size_t x = 0; x < 6; ++x)
      for (int k = 0; k < 4; ++k, ++i) {
        // Only component 1 inside the 2 x 3 source area may change; everything else is compared
        // with its old value.
        if (k == 1 && x < 2 && y < 3) {
          const int grey = (30 * source.get(x, y, 0) + 59 * source.get(x, y, 1) + 11 * source.get(x, y, 2)) / 100;
          EXPECT_EQ(d.get(x, y, k), grey) << x << "," << y;
        } else {
          EXPECT_EQ(d.get(x, y, k), before[i]) << x << "," << y << " component " << k;
        }
      }
  // (3000 + 2950 + 2200) / 100 = 81 stays 81 in the 16-bit destination; rescaling would have made
  // it 20817.
  EXPECT_EQ(d.get(1, 2, 1), 81);
  // A context of 8 bits per pixel has no separate colour components to read, so it is refused.
  TestContext grey(2, 2, 8);
  EXPECT_FALSE(copyLuminanceIntoGreenChannel(destination.c, grey.c));
}

}  // namespace
}  // namespace od
