/*
 * Checks the selection region by comparing its pixels, bounds, outlines and error code with values
 * worked out by hand, by a second construction or by numpy. Most tests build a region over a small
 * grid with the add, subtract, intersect, offset and inset calls, then read it back through
 * containsPixel, bounds and the path functions. Coordinates have y pointing up, while text
 * pictures and bit rows start at the top, so rows are flipped as h - 1 - row wherever the two
 * meet. The later tests also run Python and plistutil as independent judges and hand data over in
 * a scratch folder.
 */
#include "Backend/Shared/Editing/ODSelectionRegion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace od {
namespace {

/// The pixels of a region over a small grid as text, top row first.
std::string picture(const ODSelectionRegion& r, int w, int h) {
  // Counts y down from h - 1 because the region's y axis points up, so the text reads like the
  // picture. Each row adds w characters and a line break, which makes two pictures comparable only
  // when they were taken with the same w and h.
  std::string s;
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) s += r.containsPixel(x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

TEST(SelectionRegion, SetOperationsBoundsAndShape) {
  auto r = ODSelectionRegion::initEmptyWithSize(CGSize{6, 4});
  EXPECT_TRUE(r->isEmpty());
  EXPECT_TRUE(CGRectIsEmpty(r->bounds()));
  r->addRect(CGRectMake(1, 1, 3, 2));
  EXPECT_TRUE(r->isRectangle());
  auto hole = ODSelectionRegion::initEmptyWithSize(CGSize{6, 4});
  // Cuts the single pixel (2, 1) out of the bottom row of the 3 x 2 rectangle, so the bounds stay
  // as they were but the region is no longer a rectangle.
  hole->addRect(CGRectMake(2, 1, 1, 1));
  r->subtractSelection(*hole);
  EXPECT_FALSE(r->isRectangle());
  EXPECT_EQ(picture(*r, 6, 4),
            "......\n"
            ".###..\n"
            ".#.#..\n"
            "......\n");
  r->inset(-1, -1);  // grows by a pixel on every side (square neighbourhood)
  // The block covered x 1 to 3 and y 1 to 2, so growing by one gives x 0 to 4 and y 0 to 3. The
  // hole closes as well, because its neighbours are selected.
  EXPECT_EQ(picture(*r, 6, 4),
            "#####.\n"
            "#####.\n"
            "#####.\n"
            "#####.\n");
  const CGRect b = r->bounds();
  EXPECT_EQ(b.origin.x, 0);
  EXPECT_EQ(b.size.width, 5);
  EXPECT_EQ(b.size.height, 4);
  // Clips to the whole grid, which takes no pixel away here, since the grown block already lies
  // inside 6 x 4. The move by one then has to shift the left edge from 0 to 1.
  r->intersectWithRect(CGRectMake(0, 0, 6, 4));
  r->offset(1, 0);
  EXPECT_EQ(r->bounds().origin.x, 1);
  auto other = ODSelectionRegion::initEmptyWithSize(CGSize{2, 2});
  other->addRect(CGRectMake(-3, 0, 1, 1));  // outside the grid: the grid grows
  r->unionWithSelection(*other);
  EXPECT_TRUE(r->containsPixel(-3, 0));
}

// Sends a region through its outline and back. The square with a bar attached and the separate
// pixel at (6, 6) make an outline of more than one plain rectangle, and comparing pictures instead
// of bounds also catches errors in the interior.
TEST(SelectionRegion, OutlineFillsExactlyTheSelectedPixels) {
  auto r = ODSelectionRegion::initEmptyWithSize(CGSize{8, 8});
  r->addRect(CGRectMake(1, 1, 3, 3));
  r->addRect(CGRectMake(4, 2, 2, 1));
  r->addRect(CGRectMake(6, 6, 1, 1));
  CGMutablePathRef path = r->newCGPath();
  ASSERT_NE(path, nullptr);
  auto back = ODSelectionRegion::initEmptyWithSize(CGSize{8, 8});
  back->addPath(path);
  // The caller owns the path from newCGPath and has to release it; later tests leave that to
  // CGPtr.
  CGPathRelease(path);
  EXPECT_EQ(picture(*back, 8, 8), picture(*r, 8, 8));
  // An empty region has no outline, and the result is null rather than an empty path, so callers
  // have to test for it.
  EXPECT_EQ(ODSelectionRegion::initEmptyWithSize(CGSize{2, 2})->newCGPath(), nullptr);
}

}  // namespace
}  // namespace od

#include <random>
#include <vector>

#include "Backend/Shared/Editing/ODPathBuilder.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

std::shared_ptr<ODSelectionRegion> empty100() { return ODSelectionRegion::initEmptyWithSize(CGSize{100, 100}); }

TEST(SelectionRegion, RectangleQueries) {
  auto r = empty100();
  EXPECT_TRUE(r->isEmpty());
  EXPECT_EQ(r->bounds(), CGRectZero);
  // Emptiness does not count as a rectangle: isRectangle is false until something has been added.
  EXPECT_FALSE(r->isRectangle());
  r->addRect(CGRectMake(10, 10, 20, 30));
  EXPECT_EQ(r->bounds(), CGRectMake(10, 10, 20, 30));
  EXPECT_TRUE(r->isRectangle());
  struct Hit {
    CGPoint p;
    bool inside;
  };
  // Edges are half open: x = 10 is inside and x = 30, which is 10 + 20, is outside; y = 39 is
  // inside and y = 40 is not. The value 1e300 fits no integer type, so a hit test has to deal with
  // it before converting to a pixel index.
  for (const Hit& h : {Hit{{10, 10}, true}, Hit{{30, 10}, false}, Hit{{10, 39}, true}, Hit{{10, 40}, false},
                       Hit{{29.9, 39.9}, true}, Hit{{-1, 5}, false}, Hit{{1e300, 5}, false}})
    EXPECT_EQ(r->hitTest(h.p), h.inside) << h.p.x << "," << h.p.y;
  // The outline of a rectangle added to an empty region is that rectangle, not a trace.
  CGPtr<CGPath> outline(r->newTracedPath());
  std::vector<CGPathElementType> kinds;
  // The callback is a plain function pointer, so the lambda can capture nothing and the vector
  // travels through the info pointer.
  CGPathApply(outline.get(), &kinds, [](void* info, const CGPathElement* e) {
    static_cast<std::vector<CGPathElementType>*>(info)->push_back(e->type);
  });
  // A rectangle subpath has one move, three lines and one close, hence five elements.
  EXPECT_EQ(kinds.size(), 5u);
  EXPECT_EQ(CGPathGetBoundingBox(outline.get()), CGRectMake(10, 10, 20, 30));
}

TEST(SelectionRegion, TheMaskGrowsToHoldAdditionsAndMoves) {
  auto r = empty100();
  r->addRect(CGRectMake(-5, -5, 10, 10));
  EXPECT_EQ(r->maskSize(), (CGSize{105, 105}));
  // The grid gained five columns on the left and five rows below, so image pixel (0, 0) now sits
  // at (5, 5) inside the mask, and the available bounds start at (-5, -5).
  EXPECT_EQ(r->imageOrigin(), CGPointMake(5, 5));
  EXPECT_EQ(r->availableBounds(), CGRectMake(-5, -5, 105, 105));
  EXPECT_EQ(r->bounds(), CGRectMake(-5, -5, 10, 10));

  auto m = empty100();
  m->addRect(CGRectMake(90, 10, 10, 10));
  // A move this small must change neither the bounds nor the mask size; otherwise rounding noise
  // in a drag would make the grid grow.
  m->offset(0.000001, 0);
  EXPECT_EQ(m->bounds(), CGRectMake(90, 10, 10, 10));
  EXPECT_EQ(m->maskSize(), (CGSize{100, 100}));
  // The selection's right edge goes from 100 to 110, beyond the 100 wide grid. The mask has to
  // cover the new place and keep the old canvas, so at least x 0 to 110 is expected.
  m->offset(10, 0);
  EXPECT_EQ(m->bounds(), CGRectMake(100, 10, 10, 10));
  EXPECT_TRUE(CGRectContainsRect(m->availableBounds(), CGRectMake(0, 0, 110, 100))) << "both places covered";
}

// A rectangle keeps its exact coordinates in the bounds and the outline; the pixels
// are those whose centres it holds.
void expectNear(CGRect a, CGRect b) {
  // Allows a tiny error because values such as 10.3 have no exact binary form, and edges found by
  // adding and subtracting them may differ in the last bits.
  EXPECT_NEAR(a.origin.x, b.origin.x, 1e-9);
  EXPECT_NEAR(a.origin.y, b.origin.y, 1e-9);
  EXPECT_NEAR(a.size.width, b.size.width, 1e-9);
  EXPECT_NEAR(a.size.height, b.size.height, 1e-9);
}

TEST(SelectionRegion, BoundsOfAddedRectanglesAreExact) {
  auto r = empty100();
  r->addRect(CGRectMake(10.3, 10.3, 5, 5));
  EXPECT_EQ(r->bounds(), CGRectMake(10.3, 10.3, 5, 5));
  CGPtr<CGPath> outline(r->newTracedPath());
  EXPECT_EQ(CGPathGetBoundingBox(outline.get()), CGRectMake(10.3, 10.3, 5, 5));
  EXPECT_TRUE(r->isRectangle());
  // Pixel 10 has its centre at 10.5, inside 10.3 to 15.3, and pixel 14 has its centre at 14.5.
  // Pixel 15 has its centre at 15.5, outside, although the rectangle covers part of it.
  EXPECT_TRUE(r->containsPixel(10, 10));
  EXPECT_TRUE(r->containsPixel(14, 14));
  EXPECT_FALSE(r->containsPixel(15, 14));
  r->addRect(CGRectMake(40.5, 2.25, 1.5, 1));
  // The union runs from x 10.3 to 42 and from y 2.25 to 15.3, which gives a width of 31.7 and a
  // height of 13.05.
  expectNear(r->bounds(), CGRectMake(10.3, 2.25, 31.7, 13.05));
  // A move keeps the shape of the bounds; a subtraction finds them from the pixels.
  r->offset(2, 1);
  expectNear(r->bounds(), CGRectMake(12.3, 3.25, 31.7, 13.05));
  auto cut = empty100();
  // Covers the second rectangle, which the move took to x 42.5 to 44 and y 3.25 to 4.25. What
  // remains is the first one, and its pixels are now 12 to 16 across and 11 to 15 up, so the
  // bounds become whole numbers.
  cut->addRect(CGRectMake(30, 0, 30, 30));
  r->subtractSelection(*cut);
  EXPECT_EQ(r->bounds(), CGRectMake(12, 11, 5, 5));
}

// A move the mask cannot follow (far beyond the canvas) leaves the selection where it
// was and says so, instead of emptying it.
TEST(SelectionRegion, AMoveFarBeyondTheCanvasKeepsTheSelection) {
  // Takes both directions and very different sizes, the last of them close to the 32-bit limit.
  for (double dx : {1e6, -5000.0, 2e9}) {
    SCOPED_TRACE(dx);
    auto r = empty100();
    r->addRect(CGRectMake(10, 10, 20, 30));
    r->offset(dx, 3);
    EXPECT_FALSE(r->isEmpty());
    EXPECT_EQ(r->bounds(), CGRectMake(10, 10, 20, 30));
    EXPECT_TRUE(r->containsPixel(10, 10));
    // The refusal shows only in this code. The bounds and pixels are the old ones, and the
    // vertical part of the move, 3, must not have been applied either.
    EXPECT_EQ(r->lastError(), -108);
  }
  auto near = empty100();
  near->addRect(CGRectMake(10, 10, 20, 30));
  // A move past the canvas that the mask can still follow succeeds: x goes from 10 to 160, and the
  // top right pixel is (179, 39), from 160 + 20 - 1 and 10 + 30 - 1.
  near->offset(150, 0);
  EXPECT_EQ(near->lastError(), 0);
  EXPECT_EQ(near->bounds(), CGRectMake(160, 10, 20, 30));
  EXPECT_TRUE(near->containsPixel(179, 39));
}

// A region built run by run (as the magic pen and the package reader build theirs) and
// its outline take time linear in the runs: 65,536 runs added from the top row down
// take a fraction of the bound, which the path that scanned the mask for every run
// missed by far.
TEST(SelectionRegion, ManyRunsAreAddedAndOutlinedInLinearTime) {
  constexpr int kSide = 1024;
  // Uses the steady clock because a change of the system time during the test must not alter the
  // measured span. The span covers building, the bounds and both outlines.
  const auto start = std::chrono::steady_clock::now();
  auto r = ODSelectionRegion::initEmptyWithSize(CGSize{kSide, kSide});
  for (int y = kSide - 1; y >= 0; --y)
    for (int x = 0; x < kSide; x += 16) r->addRect(CGRectMake(x, y, 8, 1));
  // The last run of a row starts at 1008 and ends at 1016, so the width is kSide - 8 and not
  // kSide.
  EXPECT_EQ(r->bounds(), CGRectMake(0, 0, kSide - 8, kSide));
  CGPtr<CGPath> runs(r->newCGPath());
  CGPtr<CGPath> again(r->newCGPath());  // the second one comes from the cache
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);
  ASSERT_TRUE(runs);
  // The runs of equal rows merge into one rectangle per column of runs.
  std::size_t elements = 0;
  CGPathApply(again.get(), &elements, [](void* info, const CGPathElement*) { ++*static_cast<std::size_t*>(info); });
  // Each row has 1024 / 16 = 64 runs. Merged over the rows they give 64 rectangles of five
  // elements, 320 in total; without merging there would be 65,536 rectangles.
  EXPECT_EQ(elements, 64u * 5u);
  EXPECT_EQ(CGPathGetBoundingBox(again.get()), CGRectMake(0, 0, kSide - 8, kSide));
  EXPECT_TRUE(r->containsPixel(7, 0));
  EXPECT_FALSE(r->containsPixel(8, 0));
}

TEST(SelectionRegion, InsetContractsAndExpands) {
  struct Case {
    CGRect start;
    double dx, dy;
    CGRect expected;  // zero: empty
  };
  // Positive distances shrink and negative ones grow, each axis by itself. Fractions are rounded
  // down, not toward zero: 2.9 acts as 2, so x becomes 12 and the width 16, while -1.5 acts as -2,
  // so y becomes 8 and the height 34. An inset of 11 on a width of 20 leaves nothing, and the full
  // 100 x 100 grid also shrinks from its edges, since pixels outside it count as unselected.
  const Case cases[] = {
      {{10, 10, 20, 30}, 2, 2, {12, 12, 16, 26}},
      {{10, 10, 20, 30}, -2, -2, {8, 8, 24, 34}},
      {{10, 10, 20, 30}, 11, 0, {0, 0, 0, 0}},
      {{0, 0, 100, 100}, 5, 5, {5, 5, 90, 90}},
      {{0, 0, 4, 4}, -3, -3, {-3, -3, 10, 10}},
      {{10, 10, 20, 30}, 2.9, -1.5, {12, 8, 16, 34}},
      {{10, 10, 20, 30}, -1, 3, {9, 13, 22, 24}},
  };
  for (const Case& c : cases) {
    auto r = empty100();
    r->addRect(c.start);
    r->inset(c.dx, c.dy);
    EXPECT_EQ(r->bounds(), c.expected) << c.dx << "," << c.dy;
    // The shape is checked only where something is left, because an empty region reports that it
    // is not a rectangle.
    if (!CGRectIsEmpty(c.expected)) {
      EXPECT_TRUE(r->isRectangle());
    }
  }
  auto none = empty100();
  none->inset(3, 3);  // logged, nothing changes
  EXPECT_TRUE(none->isEmpty());
}

// Same-sign insets of any mask equal a square minimum (shrink) or maximum (grow) filter
// over the mask, pixels beyond its edge unselected.
TEST(SelectionRegion, InsetsOfRandomMasksMatchNumpy) {
  OD_REQUIRE_INSTALLED(od::test::havePythonModule("numpy"), "Debian's python3-numpy");
  od::test::ScratchFolder folder;
  // A fixed seed keeps the masks repeatable from run to run. The expected result is computed from
  // the mask read back below, not from the rectangles, so the comparison holds for whatever shapes
  // the generator produces.
  std::mt19937 rng(7);
  const int w = 40, h = 30;
  for (int d : {2, -2, 3, -1}) {
    auto r = ODSelectionRegion::initEmptyWithSize(CGSize{double(w), double(h)});
    for (int k = 0; k < 12; ++k)
      r->addRect(CGRectMake(double(rng() % w), double(rng() % h), double(1 + rng() % 12), double(1 + rng() % 9)));
    // A rectangle may start at column 39 and be 12 wide, so it can reach beyond the picture.
    // Clipping brings the selection back to the w x h pixels that are written to the file.
    r->intersectWithRect(CGRectMake(0, 0, w, h));
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bytes.push_back(r->containsPixel(x, y) ? 1 : 0);
    ASSERT_TRUE(od::test::writeFileBytes(folder.file("in.raw"), bytes));
    // Pads the mask by n + 1 zeros on each side and slides a window of 2n + 1 over it, so each
    // axis comes out as w + 2(n + 1) - 2n = w + 2. The minimum keeps a pixel only if its whole
    // neighbourhood is selected, and the maximum selects it if one neighbour is.
    const std::string script =
        "import sys\n"
        "import numpy as np\n"
        "from numpy.lib.stride_tricks import sliding_window_view as win\n"
        "w, h, d = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])\n"
        "m = np.fromfile(sys.argv[4], dtype=np.uint8).reshape(h, w)\n"
        "n = abs(d)\n"
        "p = np.pad(m, n + 1, constant_values=0)\n"
        "k = 2 * n + 1\n"
        "out = (win(p, (k, k)).min(axis=(2, 3)) if d > 0 else win(p, (k, k)).max(axis=(2, 3)))\n"
        "out.astype(np.uint8).tofile(sys.argv[5])\n";
    ASSERT_TRUE(od::test::runPython(folder.path(), script,
                                    std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(d) + " " +
                                        folder.file("in.raw") + " " + folder.file("out.raw")));
    const std::vector<std::uint8_t> expected = od::test::readFileBytes(folder.file("out.raw"));
    const int pw = w + 2, ph = h + 2;  // the result covers one pixel beyond the mask on each side
    ASSERT_EQ(expected.size(), std::size_t(pw * ph));
    if (r->isEmpty()) continue;
    r->inset(d, d);
    // Output column 0 stands for pixel -1, hence the - 1 on both axes. The file was written from y
    // = 0 upward and is read in the same order, so no flip is needed.
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x)
        ASSERT_EQ(r->containsPixel(x - 1, y - 1), expected[std::size_t(y * pw + x)] != 0)
            << "inset " << d << " at " << x - 1 << "," << y - 1;
  }
}

TEST(SelectionRegion, SetOperationsKeepCopiesApart) {
  auto r = empty100();
  r->addEllipseInRect(CGRectMake(10, 10, 40, 20));
  EXPECT_TRUE(r->hitTest(CGPointMake(30, 20)));
  // The ellipse has its centre at (30, 20) with radii 20 and 10. The point (11, 11) lies in its
  // bounding box but gives 0.95² + 0.9² = 1.71, more than 1, so it is outside.
  EXPECT_FALSE(r->hitTest(CGPointMake(11, 11)));
  EXPECT_EQ(r->bounds(), CGRectMake(10, 10, 40, 20));
  auto copy = r->copyRegion();
  r->subtractSelection(*copy);
  EXPECT_TRUE(r->isEmpty());
  EXPECT_EQ(r->bounds(), CGRectZero);
  EXPECT_FALSE(copy->isEmpty()) << "the copy has its own mask";

  auto a = empty100(), b = empty100();
  a->addRect(CGRectMake(0, 0, 20, 20));
  b->addRect(CGRectMake(10, 10, 20, 20));
  a->intersectWithSelection(*b);
  EXPECT_EQ(a->bounds(), CGRectMake(10, 10, 10, 10));

  auto map = empty100();
  map->addRect(CGRectMake(0, 0, 20, 10));
  // Maps the source rectangle onto the target, with a move and a different scale on each axis: 20
  // wide becomes 16 and 10 high becomes 6.
  map->mapFromRect(CGRectMake(0, 0, 20, 10), CGRectMake(50, 50, 16, 6));
  EXPECT_EQ(map->bounds(), CGRectMake(50, 50, 16, 6));
}

TEST(SelectionRegion, BitmapsSelectTheirSetBits) {
  // One byte per row, top row first, with the highest bit as the leftmost pixel. The set bit is in
  // the first of two rows, so in y-up coordinates it is pixel (0, 1).
  const std::uint8_t bits[2] = {0x80, 0x00};
  ODQuickDrawBitMap bitmap{bits, 1, Rect{0, 0, 2, 8}};
  auto r = ODSelectionRegion::initWithBitmap(&bitmap);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->maskSize(), (CGSize{8, 2}));
  EXPECT_EQ(r->bounds(), CGRectMake(0, 1, 1, 1)) << "the leftmost pixel of the top row";
  EXPECT_EQ(ODSelectionRegion::initWithBitmap(nullptr), nullptr);
}

TEST(SelectionRegion, BitRowsSelectWhatTheirRunsAddedAsRectanglesSelect) {
  // Widths beside and on whole bytes, a mask grown beyond the image on the left and
  // below, pixels selected before, and bits past the image's width that must not count.
  struct Case {
    const char* what;
    std::int64_t width, height;
    std::size_t rowBytes;
    CGRect before;  // added first (empty for none)
  };
  const Case cases[] = {
      {"13 wide", 13, 5, 2, CGRectMake(0, 0, 0, 0)},
      {"64 wide, rows padded", 64, 3, 12, CGRectMake(0, 0, 0, 0)},
      {"grown mask", 21, 4, 3, CGRectMake(-5, -3, 2, 2)},
      {"pixels before", 40, 6, 5, CGRectMake(30, 1, 20, 3)},
  };
  std::uint32_t seed = 12345;
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bits(c.rowBytes * std::size_t(c.height));
    // A small generator with a fixed seed fills whole rows, including the spare bits after the
    // width: three in each 13 wide row and four whole bytes in each padded row. They must not show
    // up in the result.
    for (auto& b : bits) b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    auto expected = ODSelectionRegion::initEmptyWithSize(CGSize{double(c.width), double(c.height)});
    auto actual = ODSelectionRegion::initEmptyWithSize(CGSize{double(c.width), double(c.height)});
    expected->addRect(c.before);
    actual->addRect(c.before);
    // Builds the expected region bit by bit with addRect. The highest bit comes first, so x = 9 is
    // read from byte 1 with a shift of 6, and memory row 0 becomes the top line, height - 1.
    for (std::int64_t row = 0; row < c.height; ++row)
      for (std::int64_t x = 0; x < c.width; ++x)
        if ((bits[std::size_t(row) * c.rowBytes + std::size_t(x / 8)] >> (7 - x % 8)) & 1)
          expected->addRect(CGRectMake(double(x), double(c.height - 1 - row), 1, 1));
    actual->addBitRows(bits.data(), c.rowBytes, c.width, c.height);
    EXPECT_EQ(actual->bounds(), expected->bounds()) << c.what;
    EXPECT_EQ(actual->availableBounds(), expected->availableBounds()) << c.what;
    // Looks past the grid on each side, since stray selections from padding bits would appear to
    // the right of the image width.
    for (std::int64_t y = -4; y < c.height + 4; ++y)
      for (std::int64_t x = -6; x < c.width + 12; ++x)
        ASSERT_EQ(actual->containsPixel(x, y), expected->containsPixel(x, y)) << c.what << " at " << x << ", " << y;
  }
  // Nothing set selects nothing.
  const std::uint8_t none[4] = {};
  auto empty = ODSelectionRegion::initEmptyWithSize(CGSize{16, 2});
  empty->addBitRows(none, 2, 16, 2);
  EXPECT_TRUE(empty->isEmpty());
  EXPECT_EQ(empty->bounds(), CGRectMake(0, 0, 0, 0));
}

// The mask keeps only a rectangle around the selected pixels; shapes at and over the
// grid's edges, moves that shift that rectangle to the edges, growth beyond it and
// combinations of regions whose rectangles differ must select exactly the pixels the
// shapes define, and the run and traced outlines must fill exactly those.
TEST(SelectionRegion, StoredPixelsMatchTheShapesAtTheEdges) {
  using Pixel = bool (*)(std::int64_t, std::int64_t);
  struct Case {
    const char* what;
    void (*build)(ODSelectionRegion&);
    Pixel expected;  // image pixel (x, y) selected
  };
  // Each case pairs a build step with a formula for the pixels it should select on a 40 x 30 grid.
  // The formulas are written from the geometry alone, so they do not depend on how the region
  // stores its mask.
  const Case cases[] = {
      {"rectangle over the lower-left corner", [](ODSelectionRegion& r) { r.addRect(CGRectMake(-3, -2, 8, 6)); },
       [](std::int64_t x, std::int64_t y) { return x >= -3 && x < 5 && y >= -2 && y < 4; }},
      {"ellipse over the upper-right corner",
       [](ODSelectionRegion& r) { r.addEllipseInRect(CGRectMake(30, 22, 14, 10)); },
       [](std::int64_t x, std::int64_t y) {  // no pixel centre lies near the curve
         const double dx = (double(x) + 0.5 - 37) / 7, dy = (double(y) + 0.5 - 27) / 5;
         return dx * dx + dy * dy < 1;
       }},
      {"moved to the top edge and back",
       [](ODSelectionRegion& r) {
         // The block goes from (10, 10) to (10, 26), then to (0, 26) and finally to (3, 6), which
         // gives x 3 to 7 and y 6 to 9.
         r.addRect(CGRectMake(10, 10, 5, 4));
         r.offset(0, 16);  // rows 26..29: the grid's top row is 29
         r.offset(-10, 0);
         r.offset(3, -20);
       },
       [](std::int64_t x, std::int64_t y) { return x >= 3 && x < 8 && y >= 6 && y < 10; }},
      {"far apart shapes then a move",
       [](ODSelectionRegion& r) {
         r.addRect(CGRectMake(0, 0, 2, 2));
         r.addRect(CGRectMake(36, 27, 4, 3));
         r.offset(-1, 0);
       },
       [](std::int64_t x, std::int64_t y) {
         return (x >= -1 && x < 1 && y >= 0 && y < 2) || (x >= 35 && x < 39 && y >= 27 && y < 30);
       }},
      {"a move that takes the stored rectangle past the edge",
       [](ODSelectionRegion& r) {
         r.addRect(CGRectMake(10, 10, 2, 2));
         r.addRect(CGRectMake(14, 10, 2, 2));  // the stored rectangle takes room beyond
         // The two squares land on columns 34, 35, 38 and 39. Column 39 is the last of the grid,
         // so the selected pixels still fit even where the stored rectangle around them does not.
         r.offset(24, 0);
       },
       [](std::int64_t x, std::int64_t y) { return (x == 34 || x == 35 || x == 38 || x == 39) && y >= 10 && y < 12; }},
      {"grown beyond the stored pixels",
       [](ODSelectionRegion& r) {
         r.addRect(CGRectMake(20, 12, 2, 3));
         r.inset(-4, -2);
       },
       [](std::int64_t x, std::int64_t y) { return x >= 16 && x < 26 && y >= 10 && y < 17; }},
      {"grown at the edge, then shrunk",
       [](ODSelectionRegion& r) {
         // Growing gives -2 to 8 on both axes. Shrinking by 3 across and 1 up then leaves x 1 to 4
         // and y -1 to 6.
         r.addRect(CGRectMake(0, 0, 6, 6));
         r.inset(-2, -2);
         r.inset(3, 1);
       },
       [](std::int64_t x, std::int64_t y) { return x >= 1 && x < 5 && y >= -1 && y < 7; }},
      {"combined with regions stored elsewhere",
       [](ODSelectionRegion& r) {
         r.addRect(CGRectMake(0, 0, 40, 30));
         auto hole = ODSelectionRegion::initEmptyWithSize(CGSize{40, 30});
         hole->addRect(CGRectMake(30, 2, 6, 5));
         r.subtractSelection(*hole);
         auto keep = ODSelectionRegion::initEmptyWithSize(CGSize{40, 30});
         keep->addRect(CGRectMake(25, 0, 15, 10));
         r.intersectWithSelection(*keep);
         auto far = ODSelectionRegion::initEmptyWithSize(CGSize{40, 30});
         far->addRect(CGRectMake(1, 25, 3, 5));
         r.unionWithSelection(*far);
       },
       [](std::int64_t x, std::int64_t y) {
         const bool box = x >= 25 && x < 40 && y >= 0 && y < 10 && !(x >= 30 && x < 36 && y >= 2 && y < 7);
         return box || (x >= 1 && x < 4 && y >= 25 && y < 30);
       }},
      {"a copy changed apart from its original",
       [](ODSelectionRegion& r) {
         r.addRect(CGRectMake(5, 5, 10, 10));
         auto copy = r.copyRegion();
         // The later changes to the copy must leave r alone, and the move of r must leave the copy
         // alone; only r is compared with the formula.
         copy->addRect(CGRectMake(20, 20, 5, 5));
         copy->intersectWithRect(CGRectMake(0, 0, 8, 8));
         r.offset(1, 1);
         copy->offset(30, 0);
       },
       [](std::int64_t x, std::int64_t y) { return x >= 6 && x < 16 && y >= 6 && y < 16; }},
  };
  for (const Case& c : cases) {
    auto r = ODSelectionRegion::initEmptyWithSize(CGSize{40, 30});
    c.build(*r);
    const CGRect grid = r->availableBounds();
    CGPtr<CGPath> runs(r->newCGPath()), traced(r->newTracedPath());
    // Wrong pixels are counted and reported once per case, so one mistake does not flood the log
    // with a message for each pixel.
    int wrong = 0;
    for (std::int64_t y = std::int64_t(grid.origin.y) - 2; y < std::int64_t(CGRectGetMaxY(grid)) + 2; ++y)
      for (std::int64_t x = std::int64_t(grid.origin.x) - 2; x < std::int64_t(CGRectGetMaxX(grid)) + 2; ++x) {
        const bool want = c.expected(x, y);
        // Tests the paths at pixel centres, which lie on no outline edge. The run outline is
        // filled by the winding rule and the traced one by the even-odd rule, as the last argument
        // of each call says.
        const CGPoint centre = CGPointMake(double(x) + 0.5, double(y) + 0.5);
        if (r->containsPixel(x, y) != want || CGPathContainsPoint(runs.get(), nullptr, centre, false) != want ||
            CGPathContainsPoint(traced.get(), nullptr, centre, true) != want)
          ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

TEST(SelectionRegion, TracedOutlinesDescribeTheMaskByTheEvenOddRule) {
  // A ring with an island in its hole, and two squares touching at a corner.
  const char* rows[] = {
      "#######...",
      "#.....#...",
      "#.###.#...",
      "#.#.#.#...",
      "#.###.#...",
      "#.....#...",
      "#######...",
      ".......##.",
      ".....##.##",
      ".....##...",
  };
  const int w = 10, h = 10;
  auto r = ODSelectionRegion::initEmptyWithSize(CGSize{double(w), double(h)});
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x)
      if (rows[row][x] == '#') r->addRect(CGRectMake(x, h - 1 - row, 1, 1));
  CGPtr<CGPath> outline(r->newTracedPath());
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x)
      EXPECT_EQ(CGPathContainsPoint(outline.get(), nullptr, CGPointMake(x + 0.5, h - 1 - row + 0.5), true),
                rows[row][x] == '#')
          << x << "," << row;
  // Each subpath starts with one move. Pixels that meet at a corner share an outline, and the
  // ring's lower right pixel meets the shape below it that way, so these give one subpath. The
  // other three are the ring's hole, the island and the island's own hole.
  int subpaths = 0;
  CGPathApply(outline.get(), &subpaths, [](void* info, const CGPathElement* e) {
    if (e->type == kCGPathElementMoveToPoint) ++*static_cast<int*>(info);
  });
  EXPECT_EQ(subpaths, 4) << "ring, hole, island, and the corner-touching squares as one outline";

  // The context form leaves the caller's context unchanged.
  CGPtr<CGContext> c(ODQCreateGrayBitmapContext(3, 2, 8));
  auto* data = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  // Clears both rows, including any padding at their ends, so the only set pixel is the one
  // written next.
  std::memset(data, 0, CGBitmapContextGetBytesPerRow(c.get()) * 2);
  data[1] = 255;  // top row, middle pixel
  CGPtr<CGPath> small(ODPathBuilder::pathFromContext(c.get()));
  EXPECT_EQ(CGPathGetBoundingBox(small.get()), CGRectMake(1, 1, 1, 1));
  EXPECT_EQ(data[1], 255);
}

TEST(SelectionRegion, KeyedCodingAndPasteboard) {
  OD_REQUIRE_INSTALLED(od::test::haveTool("plistutil"), "plistutil (libplist-utils)");
  // Registers the class before anything is archived or read back.
  ODSelectionRegion::registerArchiveClass();
  auto r = empty100();
  // Starts below zero on both axes so that the mask grows and the image origin is not (0, 0); a
  // coding that dropped the origin would shift the pixels compared below.
  r->addRect(CGRectMake(-5, -3, 10, 10));
  r->addEllipseInRect(CGRectMake(40, 40, 30, 20));
  const auto data = KeyedArchiver::archivedDataWithRootObject(ODSelectionRegionArchive(r));
  od::test::ScratchFolder folder;
  ASSERT_TRUE(od::test::writeFileBytes(folder.file("region.plist"), data));
  bool ok = false;
  const std::string xml = od::test::captureCommand("plistutil -i " + folder.file("region.plist") + " -f xml", &ok);
  ASSERT_TRUE(ok);
  // Searches for the name between tag brackets, so a longer name that merely contains it does not
  // count as a match.
  for (const char* key : {"size", "imageOrigin", "path", "ODSelectionRegion", "NSBezierPath"})
    EXPECT_NE(xml.find(std::string(">") + key + "<"), std::string::npos) << key;

  auto back = KeyedUnarchiver::unarchiveObjectOfClass<ODSelectionRegionArchive>(data);
  ASSERT_TRUE(back && back->region);
  EXPECT_EQ(back->region->bounds(), r->bounds());
  EXPECT_EQ(back->region->imageOrigin(), r->imageOrigin());
  EXPECT_EQ(back->region->maskSize(), r->maskSize());
  for (int y = -3; y < 70; ++y)
    for (int x = -5; x < 80; ++x) ASSERT_EQ(back->region->containsPixel(x, y), r->containsPixel(x, y)) << x << "," << y;

  // Pasteboard rectangles: exactly 32 bytes; anything else is ignored.
  const double rect[4] = {2, 3, 4, 5};
  // Copies the four doubles, 4 x 8 = 32 bytes, in the machine's own byte order.
  std::vector<std::uint8_t> rectData(reinterpret_cast<const std::uint8_t*>(rect),
                                     reinterpret_cast<const std::uint8_t*>(rect) + 32);
  auto fromRect = ODSelectionRegion::initWithPasteboard(nullptr, &rectData, CGSize{50, 50});
  ASSERT_TRUE(fromRect);
  EXPECT_EQ(fromRect->bounds(), CGRectMake(2, 3, 4, 5));
  // Makes the data 33 bytes long. The result is then an empty region of the given size, not null.
  rectData.push_back(0);
  auto longer = ODSelectionRegion::initWithPasteboard(nullptr, &rectData, CGSize{50, 50});
  ASSERT_TRUE(longer);
  EXPECT_TRUE(longer->isEmpty());

  // A rectangle far away grows the mask only as far as the area around the canvas.
  const double far[4] = {-1e9, -1e9, 2e9, 2e9};
  std::vector<std::uint8_t> farData(reinterpret_cast<const std::uint8_t*>(far),
                                    reinterpret_cast<const std::uint8_t*>(far) + 32);
  auto huge = ODSelectionRegion::initWithPasteboard(nullptr, &farData, CGSize{50, 50});
  ASSERT_TRUE(huge);
  // The rectangle spans two billion units each way, so a mask of its full size could not be
  // allocated. The limit applies to the area of the mask, while the canvas itself must still be
  // selected.
  EXPECT_LE(huge->maskSize().width * huge->maskSize().height, 3000.0 * 3000.0);
  EXPECT_TRUE(huge->hitTest(CGPointMake(25, 25)));
}

}  // namespace
}  // namespace od
