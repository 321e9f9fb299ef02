/*
 * Exercises the quantiser on images built in memory and checks the answers by looking each index
 * up in the returned palette or by recomputing the expected value directly. Image supplies the
 * pixels, quantize passes them on with tightly packed rows, and Result receives every output and
 * owns the index buffer. Histogram, median cut, inverse mapping and the small colour helpers are
 * called directly. The working-table limit is state outside any one test, so the test that lowers
 * it has to restore it.
 */
#include "Backend/Shared/Palette/ColorQuantizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

/// A 32-bit image, one xRGB pixel per colour value given, in raster order.
struct Image {
  SInt64 width, height;
  std::vector<UInt8> bytes;
  Image(SInt64 w, SInt64 h) : width(w), height(h), bytes(std::size_t(w * h * 4), 0) {}
  void set(SInt64 i, UInt32 rgb) {
    bytes[std::size_t(4 * i + 1)] = UInt8(rgb >> 16);
    bytes[std::size_t(4 * i + 2)] = UInt8(rgb >> 8);
    bytes[std::size_t(4 * i + 3)] = UInt8(rgb);
  }
  UInt32 at(SInt64 i) const {
    const UInt8* p = &bytes[std::size_t(4 * i)];
    return UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
  }
};

/// n distinct colours spread over the cube, in a scrambled order.
Image imageOfColors(int n, SInt64 width = 40) {
  // Three pixels per colour let the index i * 7919 run through every remainder of n, since 7919 is
  // prime and larger than each n used. Multiplying by the odd 0x9E3779 is one-to-one in 24 bits,
  // so n different remainders give n different colours.
  const SInt64 pixels = std::max<SInt64>(n * 3, width);
  // Rounds up to whole rows; the extra pixels repeat colours of the same set. For n = 257: 771
  // pixels, 20 rows of 40, 800 pixels.
  Image img(width, (pixels + width - 1) / width);
  for (SInt64 i = 0; i < img.width * img.height; ++i) img.set(i, (UInt32((i * 7919) % n) * 0x9E3779u + 0x030201u) & 0xFFFFFFu);
  return img;
}

// Takes the outputs of one quantize call. Use a new one for each call, because the destructor
// frees just the pointer held last.
struct Result {
  bool ok;
  UInt8* indices = nullptr;
  UInt8 palette[768] = {};
  // The start value -2 differs from the -1 that means no transparency, so an output left unwritten
  // is noticed.
  SInt32 transparent = -2, depth = 0, bits = 0;
  SInt64 rowBytes = 0;
  ~Result() { freeSizedBlock(&indices); }
};

// Passing a mask selects alpha mode 8; without one the mode is 0 and switchOn alone decides about
// transparency. Mask rows are taken to be width bytes long.
void quantize(const Image& img, Result& r, const UInt8* mask = nullptr, bool switchOn = false, RGBColor tc = {},
              SInt32 maxColors = 256) {
  r.ok = quantizeARGBToIndexed(img.width, img.height, 32, img.bytes.data(), img.width * 4, mask ? 8 : 0, mask,
                               img.width, &r.bits, &r.indices, &r.rowBytes, &r.transparent, r.palette, maxColors, 0,
                               nullptr, switchOn, tc, &r.depth);
}

// Packs triple k as Image::at packs a pixel, so the two compare directly.
UInt32 entry(const UInt8* palette, int k) {
  return UInt32(palette[3 * k]) << 16 | UInt32(palette[3 * k + 1]) << 8 | palette[3 * k + 2];
}

TEST(ColorQuantizer, FewColoursComeBackExactlyInIncreasingOrderAndOneMoreIsReduced) {
  for (int n : {1, 2, 3, 129, 256}) {
    const Image img = imageOfColors(n);
    Result r;
    quantize(img, r);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bits, 8);
    EXPECT_EQ(r.rowBytes, img.width);
    EXPECT_EQ(r.transparent, -1);
    // A strict comparison proves that the entries are distinct as well as ordered.
    for (int k = 1; k < n; ++k) EXPECT_LT(entry(r.palette, k - 1), entry(r.palette, k));
    for (SInt64 i = 0; i < img.width * img.height; ++i) ASSERT_EQ(entry(r.palette, r.indices[i]), img.at(i)) << n;
  }
  // 257 colours: the median-cut palette of 256 entries, diffusion on.
  const Image img = imageOfColors(257);
  Result r;
  quantize(img, r);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.depth, 8);
  // 256 entries cannot hold 257 colours, so at least one pixel has to come back changed.
  bool inexact = false;
  for (SInt64 i = 0; i < img.width * img.height; ++i) inexact |= entry(r.palette, r.indices[i]) != img.at(i);
  EXPECT_TRUE(inexact);
}

TEST(ColorQuantizer, PaletteDepthIsTheSmallestThatHoldsTheEntries) {
  struct Case { int colors; SInt32 depth; };
  // The counts sit on a power of two and just past it, where the depth must step; a single colour
  // still needs depth 1.
  for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{5, 3}, Case{16, 4}, Case{17, 5},
                        Case{64, 6}, Case{65, 7}, Case{128, 7}, Case{129, 8}, Case{256, 8}}) {
    Result r;
    quantize(imageOfColors(c.colors), r);
    EXPECT_EQ(r.depth, c.depth) << c.colors;
  }
}

TEST(ColorQuantizer, TransparencyTakesOneMoreEntryOfAColourThePaletteLacks) {
  // The image holds black (0x000000) and 0x000001, so the entry gets 0x000002.
  Image img(4, 1);
  img.set(0, 0);
  img.set(1, 1);
  img.set(2, 0xFF0000);
  img.set(3, 0);
  // 128 and 129 lie on either side of the threshold: pixel 2 stays opaque, pixel 3 becomes
  // transparent although it is black like pixel 0.
  const UInt8 mask[4] = {0, 255, 128, 129};
  Result r;
  quantize(img, r, mask);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.transparent, 3);
  EXPECT_EQ(entry(r.palette, 3), 2u);
  // Three colours and the transparent entry make four, which just fit in 2 bits.
  EXPECT_EQ(r.depth, 2);
  const UInt8 expected[4] = {0, 3, 2, 3};  // mask bytes above 128 only
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.indices[i], expected[i]) << i;

  // With the transparent colour: its pixels take the entry.
  Result s;
  // The low bytes 0x12, 0x34 and 0x56 must be ignored: the high bytes FF, 00, 00 match the red
  // pixel 2.
  quantize(img, s, nullptr, true, RGBColor{0xFF12, 0x0034, 0x0056});
  EXPECT_EQ(s.transparent, 3);
  const UInt8 byColour[4] = {0, 1, 3, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.indices[i], byColour[i]) << i;

  // A masked image of 256 colours keeps 255 for its colours: median cut, then entry 255.
  const Image many = imageOfColors(256);
  // A mask of zeros marks no pixel, yet asking for transparency still reserves an entry, which
  // leaves 255 for 256 colours.
  std::vector<UInt8> none(std::size_t(many.width * many.height), 0);
  Result t;
  quantize(many, t, none.data());
  EXPECT_EQ(t.transparent, 255);
  for (SInt64 i = 0; i < many.width * many.height; ++i) ASSERT_LT(t.indices[i], 255);
  for (int k = 0; k < 255; ++k) EXPECT_NE(entry(t.palette, k), entry(t.palette, 255));
}

TEST(ColorQuantizer, WorkingTablesThatCannotBeHadGiveFalse) {
  const Image img = imageOfColors(300);
  testing_hooks::setQuantizerTableLimit(1 << 20);  // the 16 MiB colour table is refused
  Result r;
  quantize(img, r);
  // Restored before the checks, as the limit would otherwise also apply to the tests that run
  // later.
  testing_hooks::setQuantizerTableLimit(0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.indices, nullptr);
  // Still the initial 0, because a failed call writes nothing but the null buffer pointer.
  EXPECT_EQ(r.depth, 0);
}

TEST(ColorQuantizer, MedianCutOfTheHistogram) {
  // 2^15 cells, 5 bits for each of three channels.
  std::vector<UInt32> hist(1 << 15);
  RGBColor palette[256];
  // One cell asked for 256 colours: every box keeps or repeats that cell; white is 248.
  Image white(3, 3);
  for (int i = 0; i < 9; ++i) white.set(i, 0xFFFFFF);
  buildColorHistogram(hist.data(), 32, false, 3, 3, white.bytes.data(), nullptr, true, 12, 5);
  // 255 >> 3 is 31 in each channel, which packs to 0x7FFF.
  EXPECT_EQ(hist[0x7FFF], 9u);
  ASSERT_EQ(buildMedianCutPalette(nullptr, hist.data(), 8, 256, palette, 5), 1);
  // Cell 31 stands for 31 x 8 = 248, and 248 x 257 = 63736 as a 16-bit component.
  EXPECT_EQ(palette[0].red, 63736);
  EXPECT_EQ(palette[0].green, 63736);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(palette[k].red, 63736) << k;

  // The histogram accumulates unless cleared.
  buildColorHistogram(hist.data(), 32, false, 3, 3, white.bytes.data(), nullptr, false, 12, 5);
  EXPECT_EQ(hist[0x7FFF], 18u);

  // 512 well-separated cells into 256 boxes: 256 different colours, none lost or doubled.
  Image grid(512, 1);
  // Three bits of i go to each channel in steps of 32, so the 5-bit values are 0, 4, ... 28 and
  // each pixel gets a cell of its own.
  for (int i = 0; i < 512; ++i) grid.set(i, UInt32((i >> 6) * 32) << 16 | UInt32(((i >> 3) & 7) * 32) << 8 | (i & 7) * 32);
  buildColorHistogram(hist.data(), 32, false, 512, 1, grid.bytes.data(), nullptr, true, 2048, 5);
  ASSERT_EQ(buildMedianCutPalette(nullptr, hist.data(), 8, 256, palette, 5), 1);
  std::set<UInt32> distinct;
  for (const RGBColor& c : palette) distinct.insert(UInt32(c.red >> 8) << 16 | UInt32(c.green >> 8) << 8 | (c.blue >> 8));
  EXPECT_EQ(distinct.size(), 256u);

  // 16-bit pixels: the 5-5-5 value is the cell; in 16-bit mode a whole value beyond the
  // table counts nowhere rather than past its end.
  const UInt16 words[2] = {0xFFFF, 0x7C00};
  buildColorHistogram(hist.data(), 16, false, 2, 1, reinterpret_cast<const UInt8*>(words), nullptr, true, 4, 5);
  EXPECT_EQ(hist[0x7FFF], 1u);
  EXPECT_EQ(hist[0x7C00], 1u);
  // In this mode 0xFFFF is 65535, beyond the 32768 cells, while 0x7C00 still has a cell.
  buildColorHistogram(hist.data(), 16, true, 2, 1, reinterpret_cast<const UInt8*>(words), nullptr, true, 4, 5);
  EXPECT_EQ(hist[0x7FFF], 0u);
  EXPECT_EQ(hist[0x7C00], 1u);

  // Palette sources: 4-bit pixels take the high nibble first.
  RGBColor two[16] = {};
  two[1] = {0xFFFF, 0, 0};
  // The high nibble 1 is red, the low nibble 0 black.
  const UInt8 nibbles[1] = {0x10};
  buildColorHistogram(hist.data(), 4, false, 2, 1, nibbles, two, true, 1, 5);
  // Red occupies bits 10 to 14 of the cell number.
  EXPECT_EQ(hist[31 << 10], 1u);
  EXPECT_EQ(hist[0], 1u);
}

TEST(ColorQuantizer, MappingWithoutDiffusionIsTheNearestEntryAtSixBits) {
  UInt8 palette[3 * 40];
  // 97 is odd, so the 120 bytes all differ and no two entries are equal.
  for (int i = 0; i < 120; ++i) palette[i] = UInt8((i * 97 + 13) % 256);
  Image img(64, 64);
  for (int i = 0; i < 64 * 64; ++i) img.set(i, UInt32(i) * 0x9E3779B1u >> 8);
  std::vector<UInt8> out(64 * 64);
  mapARGBToPalette(64, 64, img.bytes.data(), 256, palette, 40, out.data(), false);
  for (int i = 0; i < 64 * 64; ++i) {
    const UInt32 c = img.at(i);
    int best = 0, bestDistance = 1 << 30;
    for (int k = 0; k < 40; ++k) {
      // The pixel is cut to its 6-bit cell while the palette keeps all 8 bits; that mirrors how
      // the inverse map measures distance.
      const int d = std::abs(int((c >> 16) & 0xFC) - palette[3 * k]) + std::abs(int((c >> 8) & 0xFC) - palette[3 * k + 1]) +
                    std::abs(int(c & 0xFC) - palette[3 * k + 2]);
      // The strict comparison keeps the lowest index on a tie, as the map does.
      if (d < bestDistance) bestDistance = d, best = k;
    }
    ASSERT_EQ(out[i], best) << i;
  }
}

TEST(ColorQuantizer, SmallColourOperations) {
  RGBColor a, b;
  setRGBColorComponents(&a, 0x1234, 0x1299, 0x12FF);
  setRGBColorComponents(&b, 0x1200, 0x1200, 0x1200);
  EXPECT_EQ(isSameRGBColor8(&a, &b), 1);
  EXPECT_EQ(isEqualRGBColor(&a, &b), 0);
  EXPECT_EQ(isGrayRGBColor(&a), 0);
  EXPECT_EQ(isGrayRGBColor(&b), 1);
  EXPECT_EQ(isRGBColorEqualTo(&a, 0x1234, 0x1299, 0x12FF), 1);
  RGBColor pal[4] = {a, b, b, {0, 0, 1}};
  EXPECT_EQ(isGrayPalette(pal, 1), 1);
  // The last entry {0, 0, 1} counts as grey because its high bytes are all 0; with {0x100, 0, 0}
  // the red high byte is 1.
  EXPECT_EQ(isGrayPalette(pal, 2), 1);
  pal[3] = {0x100, 0, 0};
  EXPECT_EQ(isGrayPalette(pal, 2), 0);
  // 9 bits would mean 512 entries where pal has four, so the answer must come without reading
  // them.
  EXPECT_EQ(isGrayPalette(pal, 9), 0);
  double v = -3;
  clampDoubleToRange(&v, 0, 1);
  EXPECT_EQ(v, 0);
  v = 7;
  clampDoubleToRange(&v, 0, 1);
  EXPECT_EQ(v, 1);
  // From the top bits down these bytes hold 3, 2, 1, 0 and 0, 1, 2, 3; the leftmost pixel lands in
  // the high nibble.
  const UInt8 src[2] = {0b11100100, 0b00011011};
  UInt8 dst[4];
  expand2BitTo4BitPixels(src, dst, 2);
  EXPECT_EQ(dst[0], 0x32);
  EXPECT_EQ(dst[1], 0x10);
  EXPECT_EQ(dst[2], 0x01);
  EXPECT_EQ(dst[3], 0x23);
}

}  // namespace
}  // namespace od
