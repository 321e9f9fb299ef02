/*
 * Checks the fills against Pillow's own flood fill on random pictures, and against small hand-made
 * pictures whose result can be read off by eye. Bitmap owns the pixels and the visited mask, and
 * its fill and select pass both to the functions under test. The tests then read marks and pixels
 * back through visited, visitedPicture and at. The mask is zeroed only when a Bitmap is built, so
 * marks carry over from one call to the next on the same object. The byte-mask fill takes no mask
 * and is called directly on the pixels.
 */
#include "Backend/Shared/Editing/FloodFill.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/CarbonCore/MacErrors.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Copying a Bitmap copies both vectors, so a copy can be filled or selected without touching the
// first one.
struct Bitmap {
  std::int64_t width, height;
  int bits;
  std::size_t rowBytes;
  std::vector<std::uint8_t> pixels;
  std::size_t maskRowBytes;
  std::vector<std::uint8_t> mask;

  // Pixel rows are packed without padding, while mask rows are rounded up to whole 32-bit words:
  // width 3 gives 4 mask bytes, width 33 gives 8. Both vectors start as zeros, as the fills
  // require of the mask.
  Bitmap(std::int64_t w, std::int64_t h, int b)
      : width(w), height(h), bits(b), rowBytes(std::size_t(w) * std::size_t(b / 8)),
        pixels(rowBytes * std::size_t(h)), maskRowBytes(std::size_t((w + 31) / 32 * 4)),
        mask(maskRowBytes * std::size_t(h)) {}
  // No bounds check: x and y must lie inside the bitmap. At 32 bits, x = 2 is byte 8 of its row.
  std::uint8_t* at(std::int64_t x, std::int64_t y) { return pixels.data() + std::size_t(y) * rowBytes + std::size_t(x * bits / 8); }
  bool visited(std::int64_t x, std::int64_t y) const {
    // For x = 10 this reads byte 1 and shifts by 5, since the leftmost pixel sits in the top bit.
    return (mask[std::size_t(y) * maskRowBytes + std::size_t(x / 8)] >> (7 - x % 8)) & 1;
  }
  // markOnly keeps its default of false, so a fill through here both marks and writes.
  void fill(std::uint64_t reference, std::uint64_t colour, int tolerance, std::int64_t x, std::int64_t y,
            bool force = false) {
    floodFillWithColor(pixels.data(), rowBytes, width, height, bits, reference, colour, tolerance, x, y, mask.data(),
                       maskRowBytes, force);
  }
  void select(std::uint32_t reference, int tolerance, std::int64_t x, std::int64_t y) {
    floodFillSelectionMask(pixels.data(), rowBytes, width, height, bits, reference, tolerance, x, y, mask.data(),
                           maskRowBytes);
  }
  // Gives one text line per row, top row first, each ended by a newline, so a failed comparison
  // shows the shape of the area.
  std::string visitedPicture() const {
    std::string s;
    for (std::int64_t y = 0; y < height; ++y) {
      for (std::int64_t x = 0; x < width; ++x) s += visited(x, y) ? '#' : '.';
      s += '\n';
    }
    return s;
  }
};

void setRGB32(Bitmap& b, std::int64_t x, std::int64_t y, std::uint8_t a, std::uint8_t r, std::uint8_t g,
              std::uint8_t bl) {
  std::uint8_t* p = b.at(x, y);
  p[0] = a, p[1] = r, p[2] = g, p[3] = bl;
}
// Stores the low byte first whatever the host's byte order, matching the layout the fills expect.
void set16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

// Random blobs of a few nearby colours on a background; pixels kept below 200 so that
// the fill colour (white) is far from all of them.
void paintBlobs(Bitmap& b, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> colour(0, 199), jitter(-6, 6), coord(0, int(b.width) - 1);
  for (std::int64_t y = 0; y < b.height; ++y)
    for (std::int64_t x = 0; x < b.width; ++x) {
      std::uint8_t* p = b.at(x, y);
      // Every byte gets the same value, the alpha byte included.
      for (int k = 0; k < b.bits / 8; ++k) p[k] = 100;
    }
  for (int blob = 0; blob < 25; ++blob) {
    // Radii run from 3 to 11. The centre row is drawn from the width's range and wrapped to the
    // height.
    const int cx = coord(rng), cy = coord(rng) % int(b.height), r = 3 + coord(rng) % 9;
    const int base = colour(rng);
    for (std::int64_t y = 0; y < b.height; ++y)
      for (std::int64_t x = 0; x < b.width; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
          std::uint8_t* p = b.at(x, y);
          // Each byte gets its own jitter, alpha too, so an alpha byte that took part in matching
          // would show up. Bytes of one blob differ by at most 12. The clamp holds the upper
          // limit: base 197 plus 6 becomes 199.
          for (int k = 0; k < b.bits / 8; ++k) p[k] = std::uint8_t(std::clamp(base + jitter(rng), 0, 199));
        }
  }
}

TEST(FloodFill, MatchesPillowOnRandomBlobs) {
  OD_REQUIRE_INSTALLED(od::test::havePillow(), "Debian's python3-pil");
  od::test::ScratchFolder folder;
  struct Case {
    int bits;
    int tolerance;
    unsigned seed;
  };
  // Only 8 and 32 bits are compared here, as the script is run with the modes L and RGB;
  // MatchRules covers 16 and 64 bits.
  const Case cases[] = {{8, 0, 1}, {8, 5, 2}, {32, 0, 3}, {32, 4, 4}, {32, 12, 5}};
  for (const Case& c : cases) {
    Bitmap b(64, 48, c.bits);
    paintBlobs(b, c.seed);
    const std::int64_t sx = 20, sy = 30;
    // The Pillow side gets the colour channels only (alpha never takes part).
    std::vector<std::uint8_t> channels;
    for (std::int64_t y = 0; y < b.height; ++y)
      for (std::int64_t x = 0; x < b.width; ++x) {
        const std::uint8_t* p = b.at(x, y);
        if (c.bits == 8) channels.push_back(p[0]);
        else channels.insert(channels.end(), p + 1, p + 4);
      }
    ASSERT_TRUE(od::test::writeFileBytes(folder.file("in.raw"), channels));
    const std::string script =
        "import sys\n"
        "from PIL import Image, ImageDraw\n"
        "mode, w, h, x, y, thresh = sys.argv[1], *map(int, sys.argv[2:7])\n"
        "im = Image.frombytes(mode, (w, h), open(sys.argv[7], 'rb').read())\n"
        "white = 255 if mode == 'L' else (255, 255, 255)\n"
        "ImageDraw.floodfill(im, (x, y), white, thresh=thresh)\n"
        "px = im.load()\n"
        "open(sys.argv[8], 'wb').write(bytes(1 if px[i, j] == white else 0 for j in range(h) for i in range(w)))\n";
    // Pillow compares the sum of the channel differences with its threshold, so a colour tolerance
    // of 4 becomes 12.
    const int thresh = c.bits == 8 ? c.tolerance : 3 * c.tolerance;
    ASSERT_TRUE(od::test::runPython(folder.path(), script,
                                    std::string(c.bits == 8 ? "L" : "RGB") + " 64 48 " + std::to_string(sx) + " " +
                                        std::to_string(sy) + " " + std::to_string(thresh) + " " +
                                        folder.file("in.raw") + " " + folder.file("out.raw")));
    const std::vector<std::uint8_t> expected = od::test::readFileBytes(folder.file("out.raw"));
    // Must stop the test on failure, because the loop below indexes expected without a check.
    ASSERT_EQ(expected.size(), std::size_t(64 * 48));

    const std::uint8_t* s = b.at(sx, sy);
    // Red, green and blue are bytes 1 to 3; byte 0 is alpha and stays out of the reference.
    const std::uint64_t reference = c.bits == 8 ? s[0] : (std::uint64_t(s[1]) << 16) | (s[2] << 8) | s[3];
    // Copied before the fill: once the area is white it no longer matches the reference, and the
    // mask would already hold marks.
    Bitmap selection = b;
    selection.select(std::uint32_t(reference), c.tolerance, sx, sy);
    b.fill(reference, c.bits == 8 ? 255 : 0xFFFFFF, c.tolerance, sx, sy);
    std::size_t taken = 0;
    for (std::int64_t y = 0; y < b.height; ++y)
      for (std::int64_t x = 0; x < b.width; ++x) {
        const bool want = expected[std::size_t(y * 64 + x)] != 0;
        taken += want;
        ASSERT_EQ(b.visited(x, y), want) << "bits " << c.bits << " tolerance " << c.tolerance << " at " << x << "," << y;
        ASSERT_EQ(selection.visited(x, y), want) << "magic pen, bits " << c.bits << " at " << x << "," << y;
        // No source byte exceeds 199, so 255 in the grey or red byte can only come from the fill.
        ASSERT_EQ(b.at(x, y)[c.bits == 8 ? 0 : 1] == 255, want);
      }
    EXPECT_GT(taken, 1u) << "the fixture should give an area, not a lone pixel";
  }
}

// Teeth one pixel wide over a base row: scanning the teeth pushes one pending run per
// tooth before any is taken, far more than a fixed stack of 200,000 runs holds.
TEST(FloodFill, CoversAreasThatNeedMoreThanTwoHundredThousandPendingRuns) {
  // Odd columns become walls, which leaves 200,005 open teeth at the even columns 0 to 400,008.
  const std::int64_t width = 400'010;
  Bitmap b(width, 3, 8);
  for (std::int64_t x = 1; x < width; x += 2) *b.at(x, 0) = *b.at(x, 1) = 255;
  // The seed is in the base row, the only link between the teeth. A lost run would leave some
  // tooth pixel at 0 instead of 7.
  b.fill(0, 7, 0, 0, 2);
  for (std::int64_t y = 0; y < 3; ++y)
    for (std::int64_t x = 0; x < width; ++x) {
      const bool wall = y < 2 && x % 2 == 1;
      ASSERT_EQ(*b.at(x, y), wall ? 255 : 7) << x << "," << y;
    }
}

TEST(FloodFill, MatchRules) {
  // Corner-touching areas stay apart; the seed's colour answers only 4-neighbours.
  {
    Bitmap d(3, 3, 8);
    *d.at(0, 0) = 9, *d.at(1, 1) = 9, *d.at(2, 2) = 9;
    d.fill(9, 1, 0, 0, 0);
    EXPECT_EQ(d.visitedPicture(), "#..\n...\n...\n");
    EXPECT_EQ(*d.at(1, 1), 9);
  }
  // Alpha never takes part: a transparent and an opaque pixel of one colour are one area.
  {
    Bitmap b(3, 1, 32);
    setRGB32(b, 0, 0, 0, 10, 20, 30);
    setRGB32(b, 1, 0, 255, 10, 20, 30);
    // Red is off by one, a difference sum of 1 against a limit of 3 * 0, so this pixel stays out.
    setRGB32(b, 2, 0, 128, 11, 20, 30);
    b.fill(0x0A141E, 0x112233, 0, 0, 0);
    EXPECT_EQ(b.visitedPicture(), "##.\n");
    EXPECT_EQ(b.at(1, 0)[0], 255) << "the alpha byte is left alone";
    EXPECT_EQ(b.at(1, 0)[1], 0x11);
  }
  // At 16 and 64 bits tolerance 0 takes every pixel whose high bytes equal the seed's.
  {
    Bitmap g(3, 1, 16);
    set16(g.at(0, 0), 0x4A01);
    set16(g.at(1, 0), 0x4AFF);
    // Only one above its neighbour as a number, but its high byte is 0x4B, not 0x4A, so it ends
    // the area.
    set16(g.at(2, 0), 0x4B00);
    g.fill(0x4A01, 0xBEEF, 0, 0, 0);
    EXPECT_EQ(g.visitedPicture(), "##.\n");
    EXPECT_EQ(g.at(1, 0)[0], 0xEF) << "the fill level is stored little-endian";
    EXPECT_EQ(g.at(1, 0)[1], 0xBE);

    Bitmap c(3, 1, 64);
    // The second pixel differs from the seed in its low bytes and alpha only; the third differs in
    // red's high byte, 0x13 against 0x12.
    const std::uint16_t px[3][4] = {{0x1201, 0x3402, 0x5603, 0}, {0x12FF, 0x34FF, 0x56FF, 0xFFFF},
                                    {0x1301, 0x3402, 0x5603, 0}};
    for (int x = 0; x < 3; ++x)
      for (int k = 0; k < 4; ++k) set16(c.at(x, 0) + 2 * k, px[x][k]);
    c.fill(0x1201'3402'5603ULL, 0xAAAA'BBBB'CCCCULL, 0, 0, 0);
    EXPECT_EQ(c.visitedPicture(), "##.\n");
    EXPECT_EQ(c.at(1, 0)[6], 0xFF) << "the alpha component is left alone";
    EXPECT_EQ(c.at(1, 0)[1], 0xAA);
    // Byte 4 is the low byte of blue, the third component.
    EXPECT_EQ(c.at(1, 0)[4], 0xCC);

    Bitmap m = c;
    m.mask.assign(m.mask.size(), 0);
    m.select(0x123456, 0, 0, 0);
    EXPECT_EQ(m.visitedPicture(), "##.\n");
  }
}

TEST(FloodFill, SeedsThatChangeNothing) {
  Bitmap b(4, 2, 8);
  std::memset(b.pixels.data(), 5, b.pixels.size());
  const std::vector<std::uint8_t> before = b.pixels;
  b.fill(5, 5, 0, 0, 0);
  EXPECT_EQ(b.visitedPicture(), "....\n....\n") << "the colour it already has, without force";
  // Column 4 is the first one past the right edge of a bitmap 4 wide.
  b.fill(5, 9, 0, 4, 0);
  b.fill(5, 9, 0, 0, -1);
  b.select(5, 0, -3, 1);
  EXPECT_EQ(b.pixels, before) << "seeds outside the bitmap";
  EXPECT_EQ(b.visitedPicture(), "....\n....\n");
  // The mask is still empty here, so all eight marks come from this call.
  b.fill(5, 5, 0, 0, 0, true);
  EXPECT_EQ(b.visitedPicture(), "####\n####\n") << "force still marks the area";
}

TEST(FloodFill, LabelsWidenTheBoundingBox) {
  Bitmap b(5, 4, 8);
  const char* picture =
      "..#.."
      ".###."
      "..#.#"
      ".....";
  // Works as a flat index because rows are packed: pixel (x, y) is byte y * 5 + x.
  for (int i = 0; i < 20; ++i) b.pixels[std::size_t(i)] = picture[i] == '#' ? 1 : 0;
  // The box starts as the seed pixel (2, 1) alone; the plus shape around it widens it to columns 1
  // to 3 and rows 0 to 2.
  std::int64_t minX = 2, minY = 1, maxX = 2, maxY = 1;
  EXPECT_EQ(floodFillByteMask(b.pixels.data(), b.rowBytes, 5, 4, 7, 2, 1, &minX, &minY, &maxX, &maxY), noErr);
  EXPECT_EQ((std::vector<std::int64_t>{minX, minY, maxX, maxY}), (std::vector<std::int64_t>{1, 0, 3, 2}));
  // Byte 14 is (4, 2), which meets the plus only diagonally at (3, 1).
  EXPECT_EQ(b.pixels[14], 1) << "the corner-touching pixel is another spot";
  EXPECT_EQ(b.pixels[7], 7);

  // The seed byte is 7 after the first call, so asking for 7 again must leave this box as it was.
  std::int64_t same[4] = {2, 1, 2, 1};
  EXPECT_EQ(floodFillByteMask(b.pixels.data(), b.rowBytes, 5, 4, 7, 2, 1, &same[0], &same[1], &same[2], &same[3]), noErr);
  EXPECT_EQ((std::vector<std::int64_t>(same, same + 4)), (std::vector<std::int64_t>{2, 1, 2, 1}))
      << "a new value equal to the seed byte returns at once";
}

}  // namespace
}  // namespace od
