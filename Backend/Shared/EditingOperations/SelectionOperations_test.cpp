/*
 * Runs the selection commands on small pictures and checks what they leave behind: the outline's
 * bounds, the floating pixels, the image and alpha bytes, and the undo records. Bounds are
 * compared as text and pixels as RGB triples. The patterned picture gives each pixel its own
 * colour, so a colour tells where a pixel came from. Steps within a test build on each other: an
 * outline is made first, and a resize starts with the lifted image and ends with the finalising
 * call. Documents are built per test or per table row, so no selection carries over.
 */
#include "Backend/Shared/EditingOperations/SelectionOperations.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/EditingOperations/EditingOperationsTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

/// Red 10 x, green 10 y, blue 77.
ContextPtr selectionPatterned(std::size_t w, std::size_t h) {
  // Ten per pixel keeps the values within a byte for sides up to 26 pixels; the 20 x 12 default
  // peaks at 190 and 110.
  return xrgbPicture(w, h, [](std::size_t x, std::size_t y) { return std::array<std::size_t, 3>{10 * x, 10 * y, 77}; });
}

// CGRect has no == of its own, and as text a failed check prints both rectangles. std::to_string
// keeps six decimals, so a fractional bound would show up.
std::string text(CGRect r) {
  return std::to_string(r.origin.x) + "," + std::to_string(r.origin.y) + " " + std::to_string(r.size.width) + "x" +
         std::to_string(r.size.height);
}

// Byte 0 of each pixel is skipped: the colour sits in bytes 1 to 3.
std::array<int, 3> selectionRgbAt(CGContextRef c, std::size_t x, std::size_t y) {
  const std::uint8_t* p = pixelAt(c, x, y);
  return {p[1], p[2], p[3]};
}

class SelectionOperationsTest : public CoreFixture {
 protected:
  // The expected rectangles depend on this default size: one starting at x 15 with width 10 is cut
  // to 5 at the edge, 20.
  Doc doc(std::size_t w = 20, std::size_t h = 12) { return newDocument(selectionPatterned(w, h)); }
  // Reads as CGRectZero once the selection is gone, which the table's third row relies on.
  static CGRect bounds(const Doc& d) { return getSelectionBounds(d.get()); }
};

TEST_F(SelectionOperationsTest, RectangleSelectionsAreClippedAndReplaceOrExtend) {
  struct Case {
    CGRect first;
    bool extend;
    CGRect second;
    CGRect expected;
  };
  const Case cases[] = {
      {CGRectMake(1, 1, 4, 4), false, CGRectMake(15, 8, 10, 10), CGRectMake(15, 8, 5, 4)},  // clipped
      {CGRectMake(1, 1, 4, 4), true, CGRectMake(6, 1, 2, 2), CGRectMake(1, 1, 7, 4)},      // extended
      {CGRectMake(1, 1, 4, 4), false, CGRectMake(6, 1, 0, 5), CGRectZero},                 // width 0: gone
      {CGRectMake(1, 1, 4, 4), true, CGRectMake(6, 1, 0, 5), CGRectMake(1, 1, 4, 4)},      // width 0: kept
      {CGRectMake(1, 1, 4, 4), false, CGRectMake(8, 6, -3, -2), CGRectMake(5, 4, 3, 2)},   // normalised
  };
  for (const Case& c : cases) {
    Doc d = doc();
    makeRectSelection(context, d.get(), false, false, c.first);
    makeRectSelection(context, d.get(), c.extend, false, c.second);
    EXPECT_EQ(text(bounds(d)), text(c.expected))
        << c.second.origin.x << "," << c.second.origin.y << " extend " << c.extend;
  }
}

TEST_F(SelectionOperationsTest, MinimumRectangleShrinksToTheContent) {
  // A white picture with a dark 3 x 2 block: the rectangle around it shrinks to the block.
  ContextPtr image(ODQCreateBitmapContextForColorModel(20, 12, 32, kODQModelRGB, false));
  for (std::size_t y = 4; y < 6; ++y)
    for (std::size_t x = 7; x < 10; ++x) {
      // The fixture hands out read-only pixels, hence the cast; only the colour bytes are written.
      auto* p = const_cast<std::uint8_t*>(pixelAt(image.get(), x, y));
      p[1] = p[2] = p[3] = 0;
    }
  Doc d = newDocument(std::move(image));
  // The background is set to the picture's white, so that the dark block alone counts as content
  // when the rectangle shrinks.
  d.rec()->HFarbe = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  makeRectSelection(context, d.get(), false, true, CGRectMake(2, 1, 15, 9));
  EXPECT_EQ(text(bounds(d)), text(CGRectMake(7, 4, 3, 2)));
}

// An ellipse wholly off the picture adds nothing when extending, but when replacing it still drops
// the old selection.
TEST_F(SelectionOperationsTest, EllipseOutsideTheImageLeavesAnExtendedSelectionAlone) {
  Doc d = doc();
  makeRectSelection(context, d.get(), false, false, CGRectMake(2, 2, 5, 5));
  makeEllipseSelection(context, d.get(), true, CGRectMake(40, 40, 10, 10));
  EXPECT_EQ(text(bounds(d)), text(CGRectMake(2, 2, 5, 5)));
  makeEllipseSelection(context, d.get(), false, CGRectMake(40, 40, 10, 10));
  EXPECT_FALSE(hasSelectionRegion(d.get()));
}

TEST_F(SelectionOperationsTest, LassoSelectsTheClosedPolygon) {
  Doc d = doc();
  // The slanted side runs from (12, 2) to (2, 10): at x 10 it lies at y 3.6, so (10, 8) is
  // outside, while at x 3 it lies at 9.2, so (3, 3) is inside.
  const CGPoint triangle[] = {{2, 2}, {12, 2}, {2, 10}};
  makeLassoSelection(context, d.get(), triangle, 3, false);
  auto region = copySelectionRegion(d.get());
  ASSERT_TRUE(region);
  EXPECT_TRUE(region->containsPixel(3, 3));
  EXPECT_FALSE(region->containsPixel(10, 8));  // beyond the hypotenuse
  makeLassoSelection(context, d.get(), triangle, 0, false);
  EXPECT_TRUE(hasSelectionRegion(d.get()));  // no points: nothing happens
}

// Each side moves by the offset, so a size changes by twice as much: 12 x 10 less 3 a side is 6 x
// 4, with the origin 3 further in. A width of 5 would become -1, which ends the selection.
TEST_F(SelectionOperationsTest, InsetByMinusThreeShrinksOnEachSide) {
  Doc d = doc();
  makeRectSelection(context, d.get(), false, false, CGRectMake(2, 1, 12, 10));
  expandContractSelection(context, d.get(), -3, -3);
  EXPECT_EQ(text(bounds(d)), text(CGRectMake(5, 4, 6, 4)));
  expandContractSelection(context, d.get(), 2, 1);
  EXPECT_EQ(text(bounds(d)), text(CGRectMake(3, 3, 10, 6)));
  makeRectSelection(context, d.get(), false, false, CGRectMake(2, 1, 5, 10));  // narrower than 6
  expandContractSelection(context, d.get(), -3, -3);
  EXPECT_FALSE(hasSelectionRegion(d.get()));
}

TEST_F(SelectionOperationsTest, MovingTheOutlineKeepsItsShape) {
  Doc d = doc();
  makeRectSelection(context, d.get(), false, false, CGRectMake(2, 1, 4, 3));
  moveSelection(context, d.get(), 5, 2);
  EXPECT_EQ(text(bounds(d)), text(CGRectMake(7, 3, 4, 3)));
}

TEST_F(SelectionOperationsTest, RotatedRegionLeavesTheSelectionAlone) {
  Doc d = doc();
  makeRectSelection(context, d.get(), false, false, CGRectMake(4, 4, 10, 4));
  // The view asks again and again while the user drags: the outline must not move.
  for (double angle : {10.0, 45.0, 90.0}) {
    auto rotated = newRotatedSelectionRegion(d.get(), angle);
    ASSERT_TRUE(rotated);
    EXPECT_EQ(text(bounds(d)), text(CGRectMake(4, 4, 10, 4)));
  }
  // The bounds' centre, (9, 6), stays put: 10 x 4 becomes 4 x 10, starting at 9 - 2 = 7 and 6 - 5
  // = 1. Had the previews above turned the outline, this would start from another shape.
  rotateSelection(context, d.get(), true, 90);
  EXPECT_EQ(text(bounds(d)), text(CGRectMake(7, 1, 4, 10)));
}

TEST_F(SelectionOperationsTest, ClearingRecordsSelectionThenCutAndLeavesTheBackground) {
  // The alpha plane is inverted: 0 is opaque and 255 transparent.
  ContextPtr alpha(ODQCreateGrayBitmapContext(20, 12, 8));  // black: opaque
  Doc d = newDocument(selectionPatterned(20, 12), std::move(alpha));
  d.rec()->HFarbe = RGBColor{0x1111, 0x2222, 0x3333};
  makeRectSelection(context, d.get(), false, false, CGRectMake(2, 2, 3, 3));
  // Counted after the outline is made, so that the difference covers the clearing alone.
  const std::size_t before = d.bridge->undo.undoCount();
  clearSelectionContent(context, d.get());
  EXPECT_EQ(d.bridge->undo.undoCount(), before + 2);
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Cut");
  EXPECT_FALSE(hasSelectionRegion(d.get()));
  EXPECT_FALSE(hasSelectionContext(d.get()));
  CGContextRef image = getCurrentImageContext(d.get());
  EXPECT_EQ(selectionRgbAt(image, 3, 3), (std::array<int, 3>{0x11, 0x22, 0x33}));
  EXPECT_EQ(selectionRgbAt(image, 6, 3), (std::array<int, 3>{60, 30, 77}));
  EXPECT_EQ(pixelAt(getCurrentAlphaContext(d.get()), 3, 3)[0], 255);  // transparent
  EXPECT_EQ(pixelAt(getCurrentAlphaContext(d.get()), 6, 3)[0], 0);
}

TEST_F(SelectionOperationsTest, ResizingScalesTheFloatingPixelsOrPutsThemDown) {
  Doc d = doc();
  makeRectSelection(context, d.get(), false, false, CGRectMake(2, 2, 3, 2));
  CGPtr<CGImage> image(newSelectionResizeImage(context, d.get()));
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image.get()), 3u);
  EXPECT_EQ(d.rec()->MarkierungMoved, 1);
  ASSERT_TRUE(hasSelectionContext(d.get()));
  // Twice the lifted 3 x 2 in both directions, so the floating context must come out 6 wide.
  finalizeSelectionResize(context, d.get(), CGRectMake(10, 5, 6, 4));
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Resize Selection");
  EXPECT_EQ(d.rec()->MarkierungMoved, 0);
  ASSERT_TRUE(hasSelectionContext(d.get()));  // still afloat, at the new place
  EXPECT_EQ(CGBitmapContextGetWidth(getSelectionContext(d.get())), 6u);
  EXPECT_EQ(text(bounds(d)), text(CGRectMake(10, 5, 6, 4)));

  Doc e = doc();
  makeRectSelection(context, e.get(), false, false, CGRectMake(2, 2, 3, 2));
  // Called to make the selection float; the holder only releases the returned image.
  CGPtr<CGImage> again(newSelectionResizeImage(context, e.get()));
  // A width of 0 leaves nothing to scale to: the pixels go back down where they were and the
  // selection ends.
  finalizeSelectionResize(context, e.get(), CGRectMake(10, 5, 0, 4));
  EXPECT_FALSE(hasSelectionRegion(e.get()));
  EXPECT_FALSE(hasSelectionContext(e.get()));
  EXPECT_EQ(selectionRgbAt(getCurrentImageContext(e.get()), 2, 2), (std::array<int, 3>{20, 20, 77}));  // put down unscaled
}

TEST_F(SelectionOperationsTest, MovingPixelsFloatsThemAndErasesTheirPlace) {
  Doc d = doc();
  // White occurs nowhere in the pattern, whose blue is 77 throughout, so the erased place can be
  // told from untouched pixels.
  d.rec()->HFarbe = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  makeRectSelection(context, d.get(), false, false, CGRectMake(2, 2, 3, 2));
  // Fractions are dropped, not rounded: 9.7 lands on 9.
  EXPECT_EQ(moveSelectionContentToPoint(context, d.get(), false, true, 9.7, 6.2), 1);
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Move");
  ASSERT_TRUE(hasSelectionContext(d.get()));
  EXPECT_EQ(text(bounds(d)), text(CGRectMake(9, 6, 3, 2)));
  // The floating context has its own origin: its (0, 0) holds what was at (2, 2) in the image.
  EXPECT_EQ(selectionRgbAt(getSelectionContext(d.get()), 0, 0), (std::array<int, 3>{20, 20, 77}));
  EXPECT_EQ(selectionRgbAt(getCurrentImageContext(d.get()), 2, 2), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(SelectionOperationsTest, MovingPixelsWithEraseContentFirstTrimsToThePicture) {
  // White all round a dark 3 x 2 block: the selection shrinks to the block before it floats.
  Doc d = newDocument(xrgbPicture(20, 12, [](std::size_t x, std::size_t y) {
    const bool block = x >= 7 && x < 10 && y >= 4 && y < 6;
    return std::array<int, 3>{block ? 0 : 255, block ? 0 : 255, block ? 0 : 255};
  }));
  d.rec()->HFarbe = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  makeRectSelection(context, d.get(), false, false, CGRectMake(2, 1, 15, 9));
  // The target applies to the trimmed bounds: the block's own corner lands on (1, 1). Measured
  // from the untrimmed rectangle at (2, 1), it would have landed on (6, 4).
  moveSelectionContentToPoint(context, d.get(), true, false, 1, 1);
  ASSERT_TRUE(hasSelectionContext(d.get()));
  EXPECT_EQ(CGBitmapContextGetWidth(getSelectionContext(d.get())), 3u);
  EXPECT_EQ(text(bounds(d)), text(CGRectMake(1, 1, 3, 2)));
}

}  // namespace
}  // namespace od
