/*
 * Checks the alpha, mask and 1-bit helpers on small bitmaps whose bytes are written directly, run
 * through one helper and read back as raw bytes. The row-based drawing functions are checked
 * differently: two destinations start with equal pixels, one is drawn by rows and the other with
 * images and clip masks, and the whole buffers must then be equal. Cases the row functions decline
 * must return false and leave the destination as it was. Contexts are held in owning pointers, so
 * an assertion that ends a test early still releases them.
 */
#include "Backend/Utils/ODQAlpha.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using Ctx = CGPtr<CGContext>;
using Bytes = std::vector<std::uint8_t>;

// Copies the whole buffer as the context lays it out, from the top row down. Comparing it with a
// plain list of pixel bytes works only while the rows carry no padding, as with the small sizes
// used here.
Bytes bytesOf(CGContextRef c) {
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  return Bytes(p, p + ODQGetBitmapContextDataSize(c));
}
// Nothing checks the length: the list must not be longer than the context's buffer, and a shorter
// one leaves the remaining bytes as they were.
void setBytes(CGContextRef c, const Bytes& b) {
  std::copy(b.begin(), b.end(), static_cast<std::uint8_t*>(CGBitmapContextGetData(c)));
}

TEST(ODQAlpha, UnpremultiplyAndPremultiply) {
  struct Case {
    Bytes premultiplied;  // A, R, G, B
    Bytes straight;
  };
  // The quotient is cut off, not rounded: 64 * 255 / 128 = 127.5 gives 127. In the last case 20 *
  // 255 / 10 = 510 is limited to 255, while 5 * 255 / 10 = 127.5 gives 127 again.
  const Case cases[] = {
      {{128, 64, 0, 128}, {128, 127, 0, 255}},
      {{0, 0, 0, 0}, {0, 255, 255, 255}},  // alpha 0 becomes white
      {{255, 200, 10, 0}, {255, 200, 10, 0}},
      {{10, 20, 5, 10}, {10, 255, 127, 255}},  // colours above alpha are limited to the maximum
  };
  for (const Case& c : cases) {
    Ctx ctx(ODQCreateARGBBitmapContext(1, 1));
    setBytes(ctx.get(), c.premultiplied);
    ODQUnpremultiplyBitmapContext(ctx.get(), false);
    EXPECT_EQ(bytesOf(ctx.get()), c.straight);
  }
  Ctx ctx(ODQCreateARGBBitmapContext(1, 1));
  // Multiplying gives 255 * 128 / 255 = 128 and 100 * 128 / 255 = 50.2, stored as 50.
  setBytes(ctx.get(), {128, 255, 100, 0});
  ODQPremultiplyBitmapContext(ctx.get());
  EXPECT_EQ(bytesOf(ctx.get()), (Bytes{128, 128, 50, 0}));
  // With clearAlpha the alpha still serves as the divisor and only then becomes 0. The way there
  // and back is not exact: 50 * 255 / 128 = 99.6 gives 99, not the 100 it began with.
  ODQUnpremultiplyBitmapContext(ctx.get(), true);
  EXPECT_EQ(bytesOf(ctx.get()), (Bytes{0, 255, 99, 0}));

  // 16 bits: RGBA, little-endian, alpha last.
  Ctx c16(ODQCreateRGB16BitmapContext(1, 1, true));
  setBytes(c16.get(), {0x00, 0x40, 0, 0, 0, 0, 0x00, 0x80});  // red 0x4000, alpha 0x8000
  // 0x4000 * 65535 / 0x8000 = 32767.5 is cut to 0x7FFF, stored low byte first as FF 7F. The alpha
  // stays at 0x8000 because it is not to be cleared here.
  ODQUnpremultiplyBitmapContext(c16.get(), false);
  EXPECT_EQ(bytesOf(c16.get()), (Bytes{0xFF, 0x7F, 0, 0, 0, 0, 0x00, 0x80}));
}

// A picture large enough to be split into bands on the workers: every pair of colour and
// alpha levels (the opaque ones kept as they are, clear ones white) comes out as one
// division of the colour by its alpha gives it, whichever band it falls in.
TEST(ODQAlpha, UnpremultiplyGivesEveryLevelPairItsQuotientInBands) {
  // The 65536 level pairs fill 64 rows of 1024 pixels, so 1200 rows repeat the full set 18 times
  // and a part of it once more. Each pair therefore turns up at many heights of the picture.
  const std::size_t width = 1024, height = 1200;
  Ctx ctx(ODQCreateARGBBitmapContext(width, height));
  ASSERT_TRUE(ctx);
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(ctx.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(ctx.get());
  auto levels = [&](std::size_t x, std::size_t y) {
    // The low byte is the colour and the high byte the alpha. At x = 64, y = 32, n is 32832 =
    // 0x8040, which gives colour 64 under alpha 128.
    const std::size_t n = (y * width + x) % 65536;
    return std::pair<unsigned, unsigned>(unsigned(n & 255), unsigned(n >> 8));  // colour, alpha
  };
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      const auto [v, a] = levels(x, y);
      std::uint8_t* px = base + y * rowBytes + 4 * x;
      // The three channels hold different functions of the colour, so swapped or mixed channels
      // would show. Many pixels have colours above their alpha on purpose, to reach the limit at
      // 255.
      px[0] = std::uint8_t(a), px[1] = std::uint8_t(v), px[2] = std::uint8_t(255 - v), px[3] = std::uint8_t(v / 2);
    }
  ODQUnpremultiplyBitmapContext(ctx.get(), false);
  // The reference result: white for alpha 0, otherwise the truncated quotient limited to 255. The
  // zero test has to come first, since it also keeps the division from dividing by 0.
  auto straight = [](unsigned v, unsigned a) { return a == 0 ? 255u : std::min(255u, v * 255u / a); };
  // Differences are counted and checked once, so a broken conversion reports one number instead of
  // over a million failures.
  std::size_t wrong = 0;
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      const auto [v, a] = levels(x, y);
      const std::uint8_t* px = base + y * rowBytes + 4 * x;
      wrong += px[0] != a || px[1] != straight(v, a) || px[2] != straight(255 - v, a) || px[3] != straight(v / 2, a);
    }
  EXPECT_EQ(wrong, 0u);
}

TEST(ODQAlpha, SplitThenMergeKeepsStraightColours) {
  // Two ARGB pixels: half-transparent red (premultiplied) and opaque blue.
  Ctx work(ODQCreateARGBBitmapContext(2, 1));
  // Red 128 under alpha 128 is full red once divided: 128 * 255 / 128 = 255. Its inverted alpha is
  // 255 - 128 = 127, and the opaque pixel's is 0.
  setBytes(work.get(), {128, 128, 0, 0, 255, 0, 0, 255});
  CGContextRef colour = nullptr, alpha = nullptr;
  ASSERT_TRUE(ODQSplitAlphaContext(work.get(), &colour, &alpha, true, true));
  // The split hands over references the caller must release. The owners take them before the next
  // assertion, which may leave the test.
  Ctx colourOwner(colour), alphaOwner(alpha);
  ASSERT_TRUE(colour && alpha);
  EXPECT_EQ(CGBitmapContextGetAlphaInfo(colour), kCGImageAlphaNoneSkipFirst);
  EXPECT_EQ(bytesOf(colour), (Bytes{0, 255, 0, 0, 0, 0, 0, 255}));  // straight, unused 0
  EXPECT_EQ(bytesOf(alpha), (Bytes{127, 0}));                      // inverted alpha

  // Without an alpha context the copy is not clipped and keeps the straight colours, so the alpha
  // can be put in by a separate step below.
  Ctx joined(ODQCreateMaskedAlphaCopyOfContext(colour, nullptr));
  ASSERT_TRUE(joined);
  // The alpha has to be in place before premultiplying, which reads it: the mask's 127 becomes
  // alpha 128, and then red 255 becomes 255 * 128 / 255 = 128, the value the test began with.
  ODQWriteInvertedMaskIntoAlpha(joined.get(), alpha);
  ODQPremultiplyBitmapContext(joined.get());
  EXPECT_EQ(bytesOf(joined.get()), (Bytes{128, 128, 0, 0, 255, 0, 0, 255}));

  // Written back, the pair keeps the straight colours and the alpha.
  ODQSetUnusedComponent(colour, 1.0);
  // Storing divides the colours again, so the half-transparent red returns as 255 and its alpha as
  // 255 - 128 = 127. The unused bytes set to 255 just before must still read 255 afterwards.
  ASSERT_TRUE(ODQStoreAlphaContextInColorAndMask(joined.get(), colour, alpha));
  EXPECT_EQ(bytesOf(colour), (Bytes{255, 255, 0, 0, 255, 0, 0, 255}));
  EXPECT_EQ(bytesOf(alpha), (Bytes{127, 0}));
}

TEST(ODQAlpha, SplitLeavesOutAlphaThatDoesNotMatter) {
  Ctx opaque(ODQCreateARGBBitmapContext(2, 1));
  setBytes(opaque.get(), {255, 1, 2, 3, 255, 4, 5, 6});
  struct Case {
    bool onlyWhenMatters;
    bool alphaMade;
  };
  // The same opaque pixels are split both ways. When only an alpha that matters is wanted, the
  // call still succeeds but gives no alpha context; otherwise it gives one filled with 0, which is
  // fully opaque in inverted form.
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    CGContextRef colour = nullptr, alpha = nullptr;
    ASSERT_TRUE(ODQSplitAlphaContext(opaque.get(), &colour, &alpha, true, c.onlyWhenMatters));
    Ctx a(colour), b(alpha);
    EXPECT_TRUE(colour);
    ASSERT_EQ(alpha != nullptr, c.alphaMade);
    if (alpha) {
      EXPECT_EQ(bytesOf(alpha), (Bytes{0, 0}));
    }
  }
  Ctx xrgb(ODQCreateXRGBBitmapContext(1, 1));
  CGContextRef colour = nullptr, alpha = nullptr;
  ASSERT_TRUE(ODQSplitAlphaContext(xrgb.get(), &colour, &alpha, true, false));
  // Without alpha there is nothing to split: the colour output is the very same context, and no
  // alpha context is made even though one was asked for.
  EXPECT_EQ(colour, xrgb.get());
  EXPECT_EQ(alpha, nullptr);
  // The split retained the context for its caller. This releases that reference, while the owner
  // above still releases its own.
  CGContextRelease(colour);
}

TEST(ODQAlpha, MaskAndAlphaTests) {
  struct Case {
    Bytes grey;
    bool inUse;
    bool allZero;
  };
  // A mask that is 0 throughout or 255 throughout does not count as in use; one differing sample
  // is enough to change that. The second test asks only for zeros, so the two answers are
  // independent.
  const Case cases[] = {
      {{0, 0, 0}, false, true},
      {{255, 255, 255}, false, false},
      {{0, 255, 255}, true, false},
      {{255, 17, 255}, true, false},
  };
  for (const Case& c : cases) {
    Ctx g(ODQCreateGrayBitmapContext(3, 1, 8));
    setBytes(g.get(), c.grey);
    EXPECT_EQ(ODQIsMaskInUse(g.get()), c.inUse);
    EXPECT_EQ(ODQIsGrayContextAllZero(g.get()), c.allZero);
  }
  Ctx x(ODQCreateXRGBBitmapContext(1, 1));
  // Neither test accepts a colour context; both answer false whatever its pixels hold.
  EXPECT_FALSE(ODQIsMaskInUse(x.get()));
  EXPECT_FALSE(ODQIsGrayContextAllZero(x.get()));

  struct AlphaCase {
    Bytes argb;
    bool varying;
  };
  // Varying means anything but all clear or all opaque. The last case is uniform, yet a constant
  // alpha of 128 still counts, because leaving it out would turn half-transparent pixels opaque.
  const AlphaCase alphas[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, false},
      {{255, 0, 0, 0, 255, 0, 0, 0}, false},
      {{255, 0, 0, 0, 0, 0, 0, 0}, true},
      {{128, 0, 0, 0, 128, 0, 0, 0}, true},
  };
  for (const AlphaCase& c : alphas) {
    Ctx a(ODQCreateARGBBitmapContext(2, 1));
    setBytes(a.get(), c.argb);
    EXPECT_EQ(ODQHasVaryingAlpha(a.get()), c.varying);
  }
}

TEST(ODQAlpha, InvertedAlphaMovesBetweenContexts) {
  Ctx argb(ODQCreateARGBBitmapContext(2, 2));
  setBytes(argb.get(), {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0});
  Ctx g(ODQCreateInvertedAlphaContext(argb.get()));
  ASSERT_TRUE(g);
  // Each sample is 255 minus the alpha byte, for example 255 - 10 = 245; the order of the rows is
  // kept.
  EXPECT_EQ(bytesOf(g.get()), (Bytes{245, 235, 225, 215}));
  // The source's top-left at the destination rectangle's top-left; pixels outside skipped.
  Ctx mask(ODQCreateGrayBitmapContext(3, 3, 8));
  // Quartz counts y upwards. The rectangle's top edge is at y = 2 in a context 3 high, so the
  // source's first row lands on row 3 - 2 = 1 from the top, and its columns on 1 and 2.
  ODQFillMaskFromInvertedAlpha(argb.get(), mask.get(), CGRectZero, CGRectMake(1, 0, 2, 2));
  EXPECT_EQ(bytesOf(mask.get()), (Bytes{0, 0, 0, 0, 245, 235, 0, 225, 215}));
  // The top edge is now at y = 4, one row above the context, so the source's first row falls off.
  // Of the second row only the left pixel still fits, in the last column: 255 - 30 = 225.
  ODQFillMaskFromInvertedAlpha(argb.get(), mask.get(), CGRectZero, CGRectMake(2, 2, 2, 2));
  EXPECT_EQ(bytesOf(mask.get())[2], 225);  // the source's second row lands on the top row
  Ctx xrgb(ODQCreateXRGBBitmapContext(1, 1));
  // A source without alpha sets the entire mask to 255, even with an empty destination rectangle.
  ODQFillMaskFromInvertedAlpha(xrgb.get(), mask.get(), CGRectZero, CGRectZero);
  // The parentheses matter: they make nine bytes of 255, where braces would make a list of the two
  // values 9 and 255.
  EXPECT_EQ(bytesOf(mask.get()), Bytes(9, 255));
  EXPECT_EQ(ODQCreateInvertedAlphaContext(Ctx(ODQCreateGrayBitmapContext(1, 1, 8)).get()), nullptr);
}

TEST(ODQAlpha, DrawingThroughAnAlphaContextMask) {
  Ctx src(ODQCreateBitmapContextForColorModel(2, 1, 8, kODQModelGray, false));  // white
  Ctx dst(ODQCreateGrayBitmapContext(2, 1, 8));                                  // black
  Ctx alpha(ODQCreateGrayBitmapContext(2, 1, 8));
  setBytes(alpha.get(), {0, 255});  // left opaque, right transparent
  // Where the mask is 0 the white source replaces the black; where it is 255 the destination keeps
  // its 0.
  ODQDrawContextThroughMask(src.get(), alpha.get(), dst.get(), nullptr, CGRectMake(0, 0, 2, 1));
  EXPECT_EQ(bytesOf(dst.get()), (Bytes{255, 0}));

  // The grey source ends up in an ARGB working context. The blocked pixel is 0 in all four bytes,
  // so its alpha is clear as well as its colour.
  Ctx work(ODQCreateMaskedAlphaCopyOfContext(src.get(), alpha.get()));
  ASSERT_TRUE(work);
  EXPECT_EQ(bytesOf(work.get()), (Bytes{255, 255, 255, 255, 0, 0, 0, 0}));
}

TEST(ODQAlpha, PacksGreyIntoOneBitRows) {
  Ctx g(ODQCreateGrayBitmapContext(10, 1, 8));
  setBytes(g.get(), {0, 128, 127, 255, 0, 0, 0, 0, 200, 1});
  std::size_t rowBytes = 0;
  // Samples of 128 or more set a bit: the first eight give 01010000 = 0x50. The last two give 10,
  // and the rest of the second byte is filled with zeros, hence 0x80.
  EXPECT_EQ(ODQCreate1BitDataWith8BitsContext(g.get(), &rowBytes), (Bytes{0x50, 0x80}));
  EXPECT_EQ(rowBytes, 2u);
  Ctx x(ODQCreateXRGBBitmapContext(2, 1));
  // Another pixel layout gives no data, and the row size may be left out by passing null.
  EXPECT_TRUE(ODQCreate1BitDataWith8BitsContext(x.get(), nullptr).empty());

  // A 1-bit image with two colours, drawn into xRGB.
  const std::uint8_t rows[] = {0x80};
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  // The top bit of 0x80 picks the colour of one, red, for the first pixel; the next bit picks the
  // colour of zero. Its 16-bit blue 0x1234 comes out as 0x12 in 8 bits.
  CGPtr<CGImage> img(ODQCreate1BitImageWithColors(rows, 2, 1, rgb.get(), {0xFFFF, 0, 0}, {0, 0, 0x1234}));
  ASSERT_TRUE(img);
  Ctx out(ODQCreateXRGBBitmapContext(2, 1));
  CGContextDrawImage(out.get(), CGRectMake(0, 0, 2, 1), img.get());
  EXPECT_EQ(bytesOf(out.get()), (Bytes{0xFF, 0xFF, 0, 0, 0xFF, 0, 0, 0x12}));
}

TEST(ODQAlpha, PackBits) {
  struct Case {
    Bytes in;
    Bytes out;
  };
  // A run holds at most 128 bytes, so 130 equal ones become a run of 128, with the count byte 257
  // - 128 = 129 = 0x81, and a remainder of two. Two equal bytes are written as a literal: 1, 9, 9.
  Bytes run130(130, 9), literal129;
  for (int i = 0; i < 129; ++i) literal129.push_back(std::uint8_t(i));
  // A literal's count byte is its length less one, so 127 announces the 128 bytes that follow. The
  // one byte left over needs a count byte of its own, 0.
  Bytes literalOut{127};
  literalOut.insert(literalOut.end(), literal129.begin(), literal129.begin() + 128);
  literalOut.insert(literalOut.end(), {0, 128});
  // Runs start at three equal bytes: the pair in the first case stays inside a literal, while
  // three ones become 0xFE (257 - 3) and one byte. A run also ends the literal before it, as the
  // third case shows.
  const Case cases[] = {
      {{1, 1, 2}, {2, 1, 1, 2}},
      {{1, 1, 1}, {0xFE, 1}},
      {{5, 1, 1, 1, 1, 6}, {0, 5, 0xFD, 1, 0, 6}},
      {run130, {0x81, 9, 1, 9, 9}},
      {literal129, literalOut},
  };
  for (const Case& c : cases) {
    // This is exactly the room the encoder may need. The 129 different bytes use all of it: 129 +
    // (129 + 127) / 128 = 131.
    Bytes out(c.in.size() + (c.in.size() + 127) / 128, 0xEE);
    const std::uint8_t* s = c.in.data();
    std::uint8_t* d = out.data();
    // Both pointers are passed by address and moved on. The source must end just past its last
    // byte, and the destination's new position gives the encoded length, at which the buffer is
    // cut before comparing.
    ODQCompressPackBitsBytes(&s, &d, std::int16_t(c.in.size()));
    EXPECT_EQ(s, c.in.data() + c.in.size());
    out.resize(std::size_t(d - out.data()));
    EXPECT_EQ(out, c.out);
  }
}

TEST(ODQAlpha, CopyLeavesOutTheMaskedColour) {
  Ctx src(ODQCreateGrayBitmapContext(3, 1, 8));
  setBytes(src.get(), {255, 100, 255});
  Ctx dst(ODQCreateGrayBitmapContext(3, 1, 8));
  setBytes(dst.get(), {7, 7, 7});
  CGPtr<CGColor> white(CGColorCreateGenericGray(1, 1));
  // The two samples equal to white are skipped, so the destination keeps its 7 there; only the 100
  // is copied.
  ODQCopyContextRectMaskingColor(src.get(), dst.get(), nullptr, white.get(), CGRectMake(0, 0, 3, 1),
                                 CGRectMake(0, 0, 3, 1));
  EXPECT_EQ(bytesOf(dst.get()), (Bytes{7, 100, 7}));
}

// ---- Drawing a context's part through a mask by rows ---------------------------------------

// What the rows must give: a copy of the part drawn through the mask as images.
void drawThroughMaskAsImages(CGContextRef source, CGRect sourceRect, CGContextRef mask, CGContextRef destination,
                             CGRect rect) {
  if (source) {
    // The part is taken before anything is drawn. That order matters when source and destination
    // are the same context and the two rectangles overlap.
    CGPtr<CGImage> part(ODQCreateImageFromContextRect(source, false, sourceRect));
    ODQDrawImageThroughMask(part.get(), mask, destination, nullptr, rect);
    return;
  }
  // A null source stands for samples of 0, so the image route needs a real context of the
  // rectangle's size in the destination's layout.
  Ctx zero(ODQCreateBitmapContextLike(destination, std::size_t(rect.size.width), std::size_t(rect.size.height)));
  // The zeros are written out because a new context need not start black; the grey one made by
  // colour model in an earlier test starts white.
  std::fill_n(static_cast<std::uint8_t*>(CGBitmapContextGetData(zero.get())), ODQGetBitmapContextDataSize(zero.get()),
              0);
  ODQDrawContextThroughMask(zero.get(), mask, destination, nullptr, rect);
}

// The bytes depend only on the seed, so two contexts of equal size and layout filled with the same
// seed start out identical. All bytes are written, the unused or alpha byte of a pixel included.
void fillPattern(CGContextRef c, unsigned seed) {
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t n = ODQGetBitmapContextDataSize(c);
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Both ends of the range often: the mask's clear and full pixels.
    const unsigned v = (seed >> 16) & 0x1FF;
    // v runs from 0 to 511. An eighth of that range becomes 0 and another eighth 255; the rest
    // keeps its low byte, so 300 becomes 44.
    p[i] = std::uint8_t(v < 64 ? 0 : v < 128 ? 255 : v);
  }
}

TEST(ODQAlpha, ContextPartThroughMaskByRowsMatchesTheImages) {
  struct Case {
    const char* what;
    std::size_t bitsPerPixel;  // 32 xRGB, 8 grey
    long width, height;        // destination and source
    CGRect rect, sourceRect;
    bool sharedPixels, zeroSource;
  };
  // Rectangles have their origin at the bottom left and may reach past the destination. In the
  // left edge case x = -6 cuts six of the 17 columns, so drawing starts with source column 2 + 6 =
  // 8 and mask column 6. The parts taken from the source lie wholly inside it.
  const Case cases[] = {
      {"colour dab inside", 32, 80, 70, CGRectMake(12, 9, 50, 50), CGRectMake(20, 4, 50, 50), false, false},
      {"grey dab inside", 8, 80, 70, CGRectMake(12, 9, 50, 50), CGRectMake(20, 4, 50, 50), false, false},
      {"over the left edge", 32, 40, 30, CGRectMake(-6, 3, 17, 13), CGRectMake(2, 2, 17, 13), false, false},
      {"over the bottom edge", 32, 40, 30, CGRectMake(5, -4, 17, 13), CGRectMake(2, 2, 17, 13), false, false},
      {"over the right edge", 8, 40, 30, CGRectMake(31, 7, 17, 13), CGRectMake(2, 2, 17, 13), false, false},
      {"over the top edge", 32, 40, 30, CGRectMake(9, 24, 17, 13), CGRectMake(2, 2, 17, 13), false, false},
      {"past a corner", 32, 40, 30, CGRectMake(35, 27, 17, 13), CGRectMake(2, 2, 17, 13), false, false},
      {"wholly outside", 32, 40, 30, CGRectMake(45, 2, 7, 5), CGRectMake(2, 2, 7, 5), false, false},
      {"one pixel", 32, 9, 9, CGRectMake(4, 4, 1, 1), CGRectMake(0, 8, 1, 1), false, false},
      {"odd sizes", 8, 23, 19, CGRectMake(3, 2, 7, 5), CGRectMake(15, 13, 7, 5), false, false},
      {"source overlapping in the same pixels", 32, 60, 50, CGRectMake(10, 10, 30, 30), CGRectMake(13, 8, 30, 30),
       true, false},
      {"grey overlapping in the same pixels", 8, 60, 50, CGRectMake(10, 10, 30, 30), CGRectMake(7, 14, 30, 30), true,
       false},
      {"zero source", 8, 40, 30, CGRectMake(-3, 20, 17, 13), CGRectMake(0, 0, 17, 13), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t w = std::size_t(c.width), h = std::size_t(c.height);
    auto make = [&] {
      return Ctx(c.bitsPerPixel == 8 ? ODQCreateGrayBitmapContext(w, h, 8)
                                     : ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
    };
    Ctx byRows = make(), byImages = make(), source = make();
    fillPattern(byRows.get(), 7);
    fillPattern(byImages.get(), 7);
    fillPattern(source.get(), 99);
    // The mask has the size of the full rectangle, not of what remains after cutting at the edges,
    // so its samples must be skipped along with the source's.
    Ctx mask(ODQCreateGrayBitmapContext(std::size_t(c.rect.size.width), std::size_t(c.rect.size.height), 8));
    fillPattern(mask.get(), 3);
    // With shared pixels each route reads from its own destination; reading from the other's would
    // mix the two results.
    CGContextRef fromRows = c.zeroSource ? nullptr : c.sharedPixels ? byRows.get() : source.get();
    CGContextRef fromImages = c.zeroSource ? nullptr : c.sharedPixels ? byImages.get() : source.get();
    // True is expected even for the rectangle wholly outside: having nothing to draw is a handled
    // case, not a refusal.
    ASSERT_TRUE(ODQDrawContextRectThroughMaskByRows(fromRows, c.sourceRect, mask.get(), byRows.get(), c.rect));
    drawThroughMaskAsImages(fromImages, c.sourceRect, mask.get(), byImages.get(), c.rect);
    EXPECT_EQ(bytesOf(byRows.get()), bytesOf(byImages.get()));
  }
}

TEST(ODQAlpha, ContextPartThroughMaskByRowsMatchesEverySampleAndCoverage) {
  // Every source sample (column) under every mask sample (row), over each destination value.
  Ctx source(ODQCreateGrayBitmapContext(256, 256, 8)), mask(ODQCreateGrayBitmapContext(256, 256, 8));
  auto* s = static_cast<std::uint8_t*>(CGBitmapContextGetData(source.get()));
  auto* m = static_cast<std::uint8_t*>(CGBitmapContextGetData(mask.get()));
  const std::size_t sRow = CGBitmapContextGetBytesPerRow(source.get()), mRow = CGBitmapContextGetBytesPerRow(mask.get());
  for (std::size_t y = 0; y < 256; ++y)
    for (std::size_t x = 0; x < 256; ++x) s[y * sRow + x] = std::uint8_t(x), m[y * mRow + x] = std::uint8_t(y);
  const CGRect all = CGRectMake(0, 0, 256, 256);
  Ctx byRows(ODQCreateGrayBitmapContext(256, 256, 8)), byImages(ODQCreateGrayBitmapContext(256, 256, 8));
  // With the 65536 pairs of source and mask in each pass, 256 passes go through every combination
  // of three 8-bit values.
  for (int d = 0; d < 256; ++d) {
    // Both destinations are filled anew for each value, since the pass before has drawn over them.
    for (CGContextRef c : {byRows.get(), byImages.get()})
      std::fill_n(static_cast<std::uint8_t*>(CGBitmapContextGetData(c)), ODQGetBitmapContextDataSize(c), std::uint8_t(d));
    ASSERT_TRUE(ODQDrawContextRectThroughMaskByRows(source.get(), all, mask.get(), byRows.get(), all));
    drawThroughMaskAsImages(source.get(), all, mask.get(), byImages.get(), all);
    ASSERT_EQ(bytesOf(byRows.get()), bytesOf(byImages.get())) << "destination " << d;
  }
}

TEST(ODQAlpha, ContextPartThroughMaskByRowsMatchesEveryColourSampleAndCoverage) {
  // The colour pixels go four at a time: every source sample (column) under every mask
  // sample (a column's rows hold them all, neighbours differ), over every destination
  // value, odd ones in red and even ones in green.
  constexpr std::size_t kSide = 256;
  auto colour = [] { return Ctx(ODQCreateBitmapContextForColorModel(kSide, kSide, 32, kODQModelRGB, false)); };
  Ctx source = colour(), mask(ODQCreateGrayBitmapContext(kSide, kSide, 8));
  auto* s = static_cast<std::uint8_t*>(CGBitmapContextGetData(source.get()));
  auto* m = static_cast<std::uint8_t*>(CGBitmapContextGetData(mask.get()));
  const std::size_t sRow = CGBitmapContextGetBytesPerRow(source.get()), mRow = CGBitmapContextGetBytesPerRow(mask.get());
  for (std::size_t y = 0; y < kSide; ++y)
    for (std::size_t x = 0; x < kSide; ++x) {
      std::uint8_t* px = s + y * sRow + 4 * x;
      // The unused byte varies too, so its handling is compared along with the colours. Blue runs
      // against red and green.
      px[0] = std::uint8_t(y), px[1] = px[2] = std::uint8_t(x), px[3] = std::uint8_t(255 - x);
      // The sum wraps at 256, so going down any column meets each mask value once; column 3 has
      // its 0 in row 253.
      m[y * mRow + x] = std::uint8_t(y + x);
    }
  const CGRect all = CGRectMake(0, 0, kSide, kSide);
  Ctx byRows = colour(), byImages = colour();
  // Each pass tests two destination values, d in red and d - 1 in green, over equal source
  // samples. 128 passes thus cover all 256 values.
  for (int d = 1; d < 256; d += 2) {
    for (CGContextRef c : {byRows.get(), byImages.get()}) {
      auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
      for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(c); i += 4)
        p[i] = std::uint8_t(i), p[i + 1] = std::uint8_t(d), p[i + 2] = std::uint8_t(d - 1),
        p[i + 3] = std::uint8_t(d * 37);
    }
    ASSERT_TRUE(ODQDrawContextRectThroughMaskByRows(source.get(), all, mask.get(), byRows.get(), all));
    drawThroughMaskAsImages(source.get(), all, mask.get(), byImages.get(), all);
    ASSERT_EQ(bytesOf(byRows.get()), bytesOf(byImages.get())) << "destination " << d;
  }
}

TEST(ODQAlpha, ContextPartThroughMaskByRowsMatchesTheImagesAlongAStroke) {
  // A clone stroke: dabs a pixel apart, each from a part of the same pixels at a fixed
  // distance, under a mask that is clear at its corners, full in its middle and graded
  // between; after a few dabs most samples already equal the source's.
  for (const std::size_t bitsPerPixel : {std::size_t(32), std::size_t(8)}) {
    SCOPED_TRACE(bitsPerPixel);
    auto make = [&] {
      return Ctx(bitsPerPixel == 8 ? ODQCreateGrayBitmapContext(120, 60, 8)
                                   : ODQCreateBitmapContextForColorModel(120, 60, 32, kODQModelRGB, false));
    };
    Ctx byRows = make(), byImages = make();
    fillPattern(byRows.get(), 41);
    fillPattern(byImages.get(), 41);
    constexpr std::size_t kDab = 21;
    Ctx mask(ODQCreateGrayBitmapContext(kDab, kDab, 8));
    auto* m = static_cast<std::uint8_t*>(CGBitmapContextGetData(mask.get()));
    for (std::size_t y = 0; y < kDab; ++y)
      for (std::size_t x = 0; x < kDab; ++x) {
        const double dx = double(x) - 10, dy = double(y) - 10, r = std::sqrt(dx * dx + dy * dy) / 10;
        // The distance from the centre pixel (10, 10) is in units of ten pixels. Five pixels out r
        // is 0.5, and 255 * 0.25 = 63.75 is stored as 63; from ten pixels on the mask blocks
        // completely.
        m[y * CGBitmapContextGetBytesPerRow(mask.get()) + x] = std::uint8_t(r >= 1 ? 255 : r < 0.3 ? 0 : 255 * r * r);
      }
    for (int k = 0; k < 30; ++k) {
      // The dab moves right by one pixel each time and up by one every third time, with its source
      // 55 to the left and 12 below. The last source ends before column 55 and painting starts at
      // column 60, so the stroke never reads pixels it has painted.
      const CGRect dab = CGRectMake(60 + k, 20 + k / 3, kDab, kDab), from = CGRectOffset(dab, -55, -12);
      // The destinations are not refilled between dabs, so a difference of a single level would
      // stay in the pixels and be carried into later ones.
      ASSERT_TRUE(ODQDrawContextRectThroughMaskByRows(byRows.get(), from, mask.get(), byRows.get(), dab));
      drawThroughMaskAsImages(byImages.get(), from, mask.get(), byImages.get(), dab);
      ASSERT_EQ(bytesOf(byRows.get()), bytesOf(byImages.get())) << "dab " << k;
    }
  }
}

TEST(ODQAlpha, ContextPartThroughMaskByRowsLeavesOtherKindsToTheImages) {
  Ctx colour(ODQCreateBitmapContextForColorModel(20, 20, 32, kODQModelRGB, false));
  Ctx deep(ODQCreateBitmapContextForColorModel(20, 20, 64, kODQModelRGB, false));
  Ctx withAlpha(ODQCreateARGBBitmapContext(20, 20));
  Ctx grey(ODQCreateGrayBitmapContext(20, 20, 8));
  Ctx mask(ODQCreateGrayBitmapContext(5, 5, 8)), largerMask(ODQCreateGrayBitmapContext(10, 10, 8));
  const CGRect r = CGRectMake(2, 2, 5, 5);
  struct Case {
    const char* what;
    CGContextRef source, mask, destination;
    CGRect sourceRect, rect;
  };
  // Each case breaks one condition for drawing by rows and keeps the others. In the last one the
  // part spans 18 to 23 in a source only 20 wide.
  const Case cases[] = {
      {"16-bit samples", deep.get(), mask.get(), deep.get(), r, r},
      {"alpha in the pixels", withAlpha.get(), mask.get(), withAlpha.get(), r, r},
      {"source of another layout", grey.get(), mask.get(), colour.get(), r, r},
      {"mask stretched", colour.get(), largerMask.get(), colour.get(), r, r},
      {"between pixels", colour.get(), mask.get(), colour.get(), r, CGRectOffset(r, 0.5, 0)},
      {"part beyond the source", colour.get(), mask.get(), colour.get(), CGRectOffset(r, 16, 0), r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fillPattern(c.destination, 5);
    // A false answer promises that nothing was drawn, so the pixels are compared with a copy as
    // well.
    const Bytes before = bytesOf(c.destination);
    EXPECT_FALSE(ODQDrawContextRectThroughMaskByRows(c.source, c.sourceRect, c.mask, c.destination, c.rect));
    EXPECT_EQ(bytesOf(c.destination), before);
  }
  // A transformed destination draws elsewhere than the rows would.
  CGContextTranslateCTM(colour.get(), 1, 0);
  // This comes last because the translation stays on the context and would affect any case after
  // it.
  EXPECT_FALSE(ODQDrawContextRectThroughMaskByRows(colour.get(), r, mask.get(), colour.get(), r));
}


// The layer part through its alpha, then the fill through the fill mask and the alpha,
// drawn as the compositor draws them with image masks.
void drawLayerWithFillAsImages(CGContextRef d, CGContextRef image, CGContextRef alpha, CGPoint offset, double opacity,
                               CGRect rect, CGContextRef fillMask, CGRect fillRect, CGColorRef color,
                               double fillOpacity) {
  CGContextSaveGState(d);
  // The opacity applies to the layer image only; the fill sets its own below.
  CGContextSetAlpha(d, opacity);
  CGContextConcatCTM(d, CGAffineTransformMakeTranslation(offset.x, offset.y));
  CGPtr<CGImage> piece(ODQCreateImageFromContextRect(image, true, rect));
  CGPtr<CGImage> alphaPiece(ODQCreateImageFromContextRect(alpha, true, rect));
  CGPtr<CGImage> alphaMask(ODQCreateImageMask(alphaPiece.get()));
  // The clip is set after the translation, so the rectangle is in the layer's coordinates. It
  // stays in force for the fill, which is therefore limited by the layer's alpha as well as by its
  // own mask.
  CGContextClipToMask(d, rect, alphaMask.get());
  ODQDrawImageInBands(d, piece.get(), rect);
  if (!CGRectIsEmpty(fillRect)) {
    CGContextSaveGState(d);
    // Setting the alpha replaces the layer's opacity and does not multiply with it: at 0.55 and
    // 0.8 the fill is drawn at 0.8. The colour's own alpha does multiply, so 0.6 at 0.37 gives
    // about 0.22.
    CGContextSetAlpha(d, fillOpacity);
    CGPtr<CGImage> part(ODQCreateImageFromContextRect(fillMask, true, fillRect));
    CGPtr<CGImage> clip(ODQCreateImageMask(part.get()));
    // Clips add up, so a pixel the alpha blocks stays blocked whatever the fill mask holds there.
    CGContextClipToMask(d, fillRect, clip.get());
    CGContextSetFillColorWithColor(d, color);
    CGContextFillRect(d, fillRect);
    CGContextRestoreGState(d);
  }
  CGContextRestoreGState(d);
}

Ctx colourContext(std::size_t w, std::size_t h, bool premultipliedAlpha) {
  return Ctx(premultipliedAlpha ? ODQCreateARGBBitmapContext(w, h)
                                : ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
}

TEST(ODQAlpha, LayerWithFillThroughMasksByRowsMatchesTheImages) {
  struct Case {
    const char* what;
    bool premultipliedAlpha;  // the destination's pixels
    long width, height;       // destination; the layer is 60 x 50
    CGPoint offset;
    CGRect rect, fillRect;
    double opacity, fillOpacity;
    double colour[4];
  };
  // Both rectangles are in the layer's coordinates, and the offset carries them into the
  // destination. In the left and bottom case x = 4 - 12 = -8 and y = 3 - 9 = -6, which leaves 32
  // of 40 columns and 24 of 30 rows.
  const Case cases[] = {
      {"inside, opaque colour", false, 90, 80, CGPointMake(10, 12), CGRectMake(5, 6, 40, 30), CGRectMake(9, 8, 25, 20),
       1, 1, {0.2, 0.4, 0.8, 1}},
      {"destination with alpha", true, 90, 80, CGPointMake(10, 12), CGRectMake(5, 6, 40, 30),
       CGRectMake(9, 8, 25, 20), 1, 1, {0.2, 0.4, 0.8, 1}},
      {"translucent colour and fill", true, 90, 80, CGPointMake(3, 4), CGRectMake(0, 0, 60, 50),
       CGRectMake(0, 0, 60, 50), 1, 0.37, {0.9, 0.1, 0.33, 0.6}},
      {"layer at an opacity", false, 90, 80, CGPointMake(3, 4), CGRectMake(2, 2, 50, 40), CGRectMake(20, 10, 30, 30),
       0.55, 0.8, {1, 1, 0, 1}},
      {"no fill", true, 90, 80, CGPointMake(0, 0), CGRectMake(7, 3, 21, 17), CGRectZero, 1, 1, {0, 0, 0, 1}},
      {"fill in one pixel", false, 90, 80, CGPointMake(1, 1), CGRectMake(7, 3, 21, 17), CGRectMake(10, 10, 1, 1), 1,
       1, {0.5, 0.5, 0.5, 1}},
      {"over the left and bottom edges", true, 40, 30, CGPointMake(-12, -9), CGRectMake(4, 3, 40, 30),
       CGRectMake(6, 5, 20, 20), 1, 1, {0.2, 0.4, 0.8, 1}},
      {"over the right and top edges", false, 40, 30, CGPointMake(20, 15), CGRectMake(4, 3, 40, 30),
       CGRectMake(6, 5, 30, 25), 0.9, 1, {0.7, 0.2, 0.1, 0.9}},
      {"wholly outside", true, 40, 30, CGPointMake(100, 0), CGRectMake(4, 3, 20, 20), CGRectMake(6, 5, 10, 10), 1, 1,
       {0.2, 0.4, 0.8, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t w = std::size_t(c.width), h = std::size_t(c.height);
    Ctx byRows = colourContext(w, h, c.premultipliedAlpha), byImages = colourContext(w, h, c.premultipliedAlpha);
    // In a destination with alpha this pattern also makes colours greater than their alpha; the
    // two routes must agree on those too.
    fillPattern(byRows.get(), 7);
    fillPattern(byImages.get(), 7);
    Ctx image = colourContext(60, 50, false);
    Ctx alpha(ODQCreateGrayBitmapContext(60, 50, 8)), fillMask(ODQCreateGrayBitmapContext(60, 50, 8));
    // Different seeds keep the image, its alpha and the fill mask from having the same bytes.
    fillPattern(image.get(), 99);
    fillPattern(alpha.get(), 3);
    fillPattern(fillMask.get(), 11);
    CGPtr<CGColor> colour(CGColorCreateGenericRGB(c.colour[0], c.colour[1], c.colour[2], c.colour[3]));
    ASSERT_TRUE(ODQDrawLayerRectWithFillThroughMasksByRows(byRows.get(), image.get(), alpha.get(), c.offset,
                                                           c.opacity, c.rect, fillMask.get(), c.fillRect,
                                                           colour.get(), c.fillOpacity, kCGBlendModeNormal));
    drawLayerWithFillAsImages(byImages.get(), image.get(), alpha.get(), c.offset, c.opacity, c.rect, fillMask.get(),
                              c.fillRect, colour.get(), c.fillOpacity);
    EXPECT_EQ(bytesOf(byRows.get()), bytesOf(byImages.get()));
  }
}

TEST(ODQAlpha, LayerWithFillThroughMasksByRowsMatchesEveryCoverageAndValue) {
  // Every alpha sample (column) under every fill mask sample (row), the layer's samples
  // and the destination's varying, over destinations with and without alpha.
  Ctx image = colourContext(256, 256, false);
  Ctx alpha(ODQCreateGrayBitmapContext(256, 256, 8)), fillMask(ODQCreateGrayBitmapContext(256, 256, 8));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(image.get()));
  auto* a = static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha.get()));
  auto* f = static_cast<std::uint8_t*>(CGBitmapContextGetData(fillMask.get()));
  const std::size_t pRow = CGBitmapContextGetBytesPerRow(image.get()), aRow = CGBitmapContextGetBytesPerRow(alpha.get());
  const std::size_t fRow = CGBitmapContextGetBytesPerRow(fillMask.get());
  for (std::size_t y = 0; y < 256; ++y)
    for (std::size_t x = 0; x < 256; ++x) {
      // Alpha grows along x and the fill mask along y, so the 65536 pixels hold each pair of the
      // two values once.
      a[y * aRow + x] = std::uint8_t(x), f[y * fRow + x] = std::uint8_t(y);
      for (std::size_t k = 1; k < 4; ++k) p[y * pRow + 4 * x + k] = std::uint8_t(x * 7 + y * 3 + k * 85);
    }
  const CGRect all = CGRectMake(0, 0, 256, 256);
  CGPtr<CGColor> colour(CGColorCreateGenericRGB(0.3, 0.65, 0.9, 0.8));
  for (const auto& [premultiplied, opacity] : {std::pair{false, 1.0}, {true, 1.0}, {false, 0.9}, {true, 0.9}}) {
    Ctx byRows = colourContext(256, 256, premultiplied), byImages = colourContext(256, 256, premultiplied);
    // Steps of 15 reach both ends of the range, 0 and 255, in 18 passes.
    for (int d = 0; d < 256; d += 15) {
      for (CGContextRef c : {byRows.get(), byImages.get()}) {
        auto* q = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
        // The factor 13 gives neighbouring bytes different values, so alpha and the colours differ
        // within a pixel. Both contexts get the same bytes again before each pass.
        for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(c); ++i) q[i] = std::uint8_t(d + i * 13);
        if (premultiplied)  // valid premultiplied pixels: colours not above alpha
          for (std::size_t i = 0; i + 3 < ODQGetBitmapContextDataSize(c); i += 4)
            for (std::size_t k = 1; k < 4; ++k) q[i + k] = std::min(q[i + k], q[i]);
      }
      ASSERT_TRUE(ODQDrawLayerRectWithFillThroughMasksByRows(byRows.get(), image.get(), alpha.get(), CGPointMake(0, 0),
                                                             opacity, all, fillMask.get(), all, colour.get(), 0.7,
                                                             kCGBlendModeNormal));
      drawLayerWithFillAsImages(byImages.get(), image.get(), alpha.get(), CGPointMake(0, 0), opacity, all,
                                fillMask.get(), all, colour.get(), 0.7);
      ASSERT_EQ(bytesOf(byRows.get()), bytesOf(byImages.get()))
          << "destination " << d << " alpha " << premultiplied << " opacity " << opacity;
    }
  }
}

TEST(ODQAlpha, LayerWithFillThroughMasksByRowsLeavesOtherKindsToTheImages) {
  Ctx colour = colourContext(20, 20, false), destination = colourContext(30, 30, true);
  Ctx deep(ODQCreateBitmapContextForColorModel(20, 20, 64, kODQModelRGB, false));
  Ctx grey(ODQCreateGrayBitmapContext(20, 20, 8)), smallMask(ODQCreateGrayBitmapContext(10, 10, 8));
  Ctx greyDestination(ODQCreateGrayBitmapContext(30, 30, 8));
  CGPtr<CGColor> rgb(CGColorCreateGenericRGB(0.2, 0.4, 0.8, 1)), grey50(CGColorCreateGenericGray(0.5, 1));
  const CGRect r = CGRectMake(2, 2, 5, 5);
  struct Case {
    const char* what;
    CGContextRef destination, image, alpha, fillMask;
    CGPoint offset;
    CGRect rect, fillRect;
    CGColorRef colour;
    CGBlendMode mode;
  };
  // Each case changes one thing the row drawing depends on. A layer part from 18 to 23 runs past
  // the layer's 20 pixels, and a fill moved by 0.25 no longer covers whole pixels.
  const Case cases[] = {
      {"16-bit layer", destination.get(), deep.get(), grey.get(), grey.get(), CGPointMake(0, 0), r, r, rgb.get(),
       kCGBlendModeNormal},
      {"grey destination", greyDestination.get(), colour.get(), grey.get(), grey.get(), CGPointMake(0, 0), r, r, rgb.get(),
       kCGBlendModeNormal},
      {"alpha of another size", destination.get(), colour.get(), smallMask.get(), grey.get(), CGPointMake(0, 0), r, r,
       rgb.get(), kCGBlendModeNormal},
      {"fill mask of another size", destination.get(), colour.get(), grey.get(), smallMask.get(), CGPointMake(0, 0), r, r,
       rgb.get(), kCGBlendModeNormal},
      {"grey colour", destination.get(), colour.get(), grey.get(), grey.get(), CGPointMake(0, 0), r, r, grey50.get(),
       kCGBlendModeNormal},
      {"another blend mode", destination.get(), colour.get(), grey.get(), grey.get(), CGPointMake(0, 0), r, r, rgb.get(),
       kCGBlendModeDifference},
      {"between pixels", destination.get(), colour.get(), grey.get(), grey.get(), CGPointMake(0.5, 0), r, r,
       rgb.get(), kCGBlendModeNormal},
      {"fill between pixels", destination.get(), colour.get(), grey.get(), grey.get(), CGPointMake(0, 0), r,
       CGRectOffset(r, 0, 0.25), rgb.get(), kCGBlendModeNormal},
      {"part beyond the layer", destination.get(), colour.get(), grey.get(), grey.get(), CGPointMake(0, 0),
       CGRectOffset(r, 16, 0), r, rgb.get(), kCGBlendModeNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fillPattern(c.destination, 5);
    const Bytes before = bytesOf(c.destination);
    EXPECT_FALSE(ODQDrawLayerRectWithFillThroughMasksByRows(c.destination, c.image, c.alpha, c.offset, 1, c.rect,
                                                            c.fillMask, c.fillRect, c.colour, 1, c.mode));
    EXPECT_EQ(bytesOf(c.destination), before);
  }
  // A clipped destination draws less than the rows would.
  CGContextClipToRect(destination.get(), CGRectMake(0, 0, 10, 10));
  // The part from 2 to 7 lies wholly inside the clip from 0 to 10, and the call must still refuse:
  // having a clip at all is enough. The clip stays on the destination, so this check follows the
  // loop that draws on it.
  EXPECT_FALSE(ODQDrawLayerRectWithFillThroughMasksByRows(destination.get(), colour.get(), grey.get(), CGPointMake(0, 0), 1,
                                                          r, grey.get(), r, rgb.get(), 1, kCGBlendModeNormal));
}

}  // namespace
}  // namespace od
