/*
 * Runs the editing functions on small in-memory documents and reads single pixels back. Most
 * documents start from a pattern in which a pixel's colour tells its position, so a shifted,
 * mirrored or missing write shows up as the wrong coordinate. The usual path is to set a region,
 * float it, paint the floating context, then put it down or drop it and look at the layer, the
 * undo stack and the change mark. The fixture supplies the context, the parameters and the stored
 * defaults that the document tests work with, while the tests of rows and bitmap worlds need no
 * document.
 */
#include "Backend/Shared/Editing/EditContexts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/Editing/SelectionCommands.h"
#include "Backend/Utils/ODGWorld.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

// Byte 0 of a 32-bit pixel is the alpha and is skipped, so this suits only contexts with the alpha
// first. Here y counts from the bottom, as in the selection rectangles.
std::array<int, 3> contextRgbAt(CGContextRef c, std::size_t x, std::size_t y) {
  const std::uint8_t* p = pixelAt(c, x, y);
  return {p[1], p[2], p[3]};
}

// The colour encodes the position: (3, 5) gives {30, 50, 77}. Red and green stay within a byte
// only up to coordinate 25, which the 20 x 20 document below still respects.
std::array<int, 3> original(std::size_t x, std::size_t y) { return {int(10 * x), int(10 * y), 77}; }

// The pattern has blue 77 throughout, so {0, 0, 255} cannot be mistaken for an untouched pixel.
void fillBlue(CGContextRef c) {
  CGContextSetRGBFillColor(c, 0, 0, 1, 1);
  CGContextFillRect(c, ODQGetBitmapContextBounds(c));
}

class EditContextsTest : public CoreFixture {
 protected:
  // Width and height differ, so an operation that swaps the axes fails the expectations.
  Doc doc8x6() {
    Doc d = newDocument(patterned(8, 6));
    return d;
  }
  // Sets the region directly instead of calling addRegionToSelection, so no undo step arises and
  // no floating pixels are put down first. The rectangle is not limited here; the animation test
  // passes one that reaches past the image.
  void select(Doc& d, CGRect r) {
    auto region = ODSelectionRegion::initEmptyWithSize(CGSize{double(d.rec()->Breite), double(d.rec()->Hoehe)});
    region->addRect(r);
    d.data->setSelectionRegion(region);
  }
  // Fetched again for each check, because growing the layer gives it a new context and a pointer
  // kept from before would no longer be the layer's.
  CGContextRef layerImage(Doc& d) { return getCurrentImageContext(d.get()); }
};

// The answer tells only whether floating pixels were ended. With a plain selection it is false as
// well, although the region is dropped.
TEST_F(EditContextsTest, EndingWithoutFloatingPixels) {
  Doc d = doc8x6();
  EXPECT_FALSE(endFloatingSelection(context, d.get(), false));
  EXPECT_FALSE(d.bridge->undo.canUndo());
  select(d, CGRectMake(1, 1, 2, 2));
  EXPECT_FALSE(endFloatingSelection(context, d.get(), false));
  EXPECT_FALSE(hasSelectionRegion(d.get()));
  EXPECT_FALSE(d.bridge->undo.canUndo());  // a plain selection records nothing
  EXPECT_EQ(contextRgbAt(layerImage(d), 1, 1), original(1, 1));
}

TEST_F(EditContextsTest, FloatingPixelsArePutDownInsideTheRegionOrDropped) {
  for (bool keep : {true, false}) {
    Doc d = doc8x6();
    select(d, CGRectMake(2, 1, 3, 2));
    floatSelection(context, d.get());
    ASSERT_TRUE(hasSelectionContext(d.get()));
    EXPECT_EQ(CGBitmapContextGetWidth(getSelectionContext(d.get())), 3u);
    EXPECT_EQ(contextRgbAt(getSelectionContext(d.get()), 0, 0), original(2, 1));  // the selected pixels, not the layer
    // Painting the floating context makes its pixels differ from the layer's; otherwise putting
    // them down and dropping them would leave the same picture.
    fillBlue(getSelectionContext(d.get()));
    EXPECT_EQ(contextRgbAt(layerImage(d), 2, 1), original(2, 1));  // floating: the layer is untouched
    EXPECT_TRUE(endFloatingSelection(context, d.get(), keep));
    EXPECT_FALSE(hasSelectionRegion(d.get()));
    EXPECT_FALSE(hasSelectionContext(d.get()));
    EXPECT_EQ(d.bridge->imageUpdates, 1);
    // Dropping records the "Cut" step. Putting down inside the layer's frame records none, as the
    // layer need not grow.
    EXPECT_EQ(d.bridge->undo.canUndo(), !keep);
    EXPECT_EQ(d.bridge->undo.undoActionName(), keep ? "" : "Cut");
    for (std::size_t y = 0; y < 6; ++y)
      for (std::size_t x = 0; x < 8; ++x) {
        // The rectangle (2, 1, 3, 2) covers columns 2 to 4 and rows 1 to 2; the upper limits are
        // exclusive.
        const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
        const std::array<int, 3> blue{0, 0, 255};
        // Checks the whole layer: after dropping, the blue must appear nowhere, and after keeping,
        // it must not spill over the region's edge.
        EXPECT_EQ(contextRgbAt(layerImage(d), x, y), keep && inside ? blue : original(x, y)) << keep << " " << x << "," << y;
      }
  }
}

TEST_F(EditContextsTest, ErasingMovesTheImagePartsBelowUpWhenAsked) {
  struct Case {
    CGRect selection;
    bool moves;
  };
  // The first selection covers rows 2 and 3 and has two rows below it to move. The second stands
  // on the bottom edge, so nothing can move up and the layer must stay as it was.
  const Case cases[] = {{CGRectMake(1, 2, 2, 2), true}, {CGRectMake(1, 0, 2, 2), false}};
  for (const Case& c : cases) {
    Doc d = doc8x6();
    setParamMoveImagePartsUpWhenErase(params, 1);
    select(d, c.selection);
    floatSelection(context, d.get());
    EXPECT_TRUE(endFloatingSelection(context, d.get(), false));
    if (c.moves) {
      // Rows 0 and 1 below the selection moved up by its height; the bottom is white.
      EXPECT_EQ(contextRgbAt(layerImage(d), 1, 2), original(1, 0));
      EXPECT_EQ(contextRgbAt(layerImage(d), 2, 3), original(2, 1));
      EXPECT_EQ(contextRgbAt(layerImage(d), 1, 0), (std::array<int, 3>{255, 255, 255}));
      EXPECT_EQ(contextRgbAt(layerImage(d), 3, 0), original(3, 0));  // outside the columns
    } else {
      for (std::size_t y = 0; y < 6; ++y) EXPECT_EQ(contextRgbAt(layerImage(d), 1, y), original(1, y));
    }
    // The setting belongs to the shared parameters, not to the document, so it is put back after
    // each case.
    setParamMoveImagePartsUpWhenErase(params, 0);
  }
}

TEST_F(EditContextsTest, AnimationFramesLimitWhereFloatingPixelsGo) {
  Doc d = doc8x6();
  d.rec()->FilmTyp = FOUR_CHAR_CODE("GIFf");
  d.rec()->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
  d.rec()->FilmBilderAnz = 1;
  // The fields run left, top, right, bottom, so the frame covers columns 0 to 3 of the 8 columns.
  d.rec()->FilmPtr->BildArr[0].FrameRect = LongRectangleS{0, 0, 4, 6};
  select(d, CGRectMake(2, 1, 8, 2));  // reaches past the frame and the image
  floatSelection(context, d.get());
  fillBlue(getSelectionContext(d.get()));
  EXPECT_TRUE(endFloatingSelection(context, d.get(), true));
  EXPECT_EQ(CGBitmapContextGetWidth(layerImage(d)), 8u);  // not grown
  // The floating pixels span columns 2 to 9, but only 2 and 3 lie in the frame. Column 3 is the
  // last one written and column 4 the first one kept.
  EXPECT_EQ(contextRgbAt(layerImage(d), 3, 1), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(contextRgbAt(layerImage(d), 4, 1), original(4, 1));

  // Outside an animation the layer grows to hold the pixels.
  Doc plain = doc8x6();
  // The selection ends at x = 10. The union with the layer's frame 0 to 8 is 10 wide, so here
  // putting the pixels down does record an undo step, the one for growing the layer.
  select(plain, CGRectMake(6, 1, 4, 2));
  floatSelection(context, plain.get());
  EXPECT_TRUE(endFloatingSelection(context, plain.get(), true));
  EXPECT_EQ(CGBitmapContextGetWidth(layerImage(plain)), 10u);
  EXPECT_EQ(plain.bridge->undo.undoActionName(), "Expand Layer");
}

TEST_F(EditContextsTest, EditContextsOfLayerSelectionAndFloatingPixels) {
  // The layer's own contexts: an existing selection is ignored, release marks nothing.
  Doc d = newDocument(patterned(8, 6), filledContext(8, 6, 8, true, 0));
  select(d, CGRectMake(1, 1, 2, 2));
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 w = 0, h = 0;
  // Both flags start as true, so the false values expected below prove that the call sets them.
  bool used = true, extracted = true;
  acquireEditContexts(context, d.get(), &image, &alpha, &w, &h, false, &used, &extracted);
  EXPECT_EQ(image, layerImage(d));
  EXPECT_NE(alpha, nullptr);
  EXPECT_FALSE(used);
  EXPECT_EQ(w, 8);
  d.rec()->Geaendert = 0;
  // Passing changed as true has no effect on the mark when no selection was used. A caller that
  // edits the layer's own contexts has to mark the document itself.
  releaseEditContexts(d.get(), &image, &alpha, used, extracted, true);
  EXPECT_EQ(d.rec()->Geaendert, 0);
  EXPECT_EQ(image, nullptr);

  // Extracted copies: written back into the layer inside the region only.
  acquireEditContexts(context, d.get(), &image, &alpha, &w, &h, true, &used, &extracted);
  EXPECT_TRUE(used && extracted);
  // The size is that of the selection bounds, not of the 8-pixel layer, so a caller must loop over
  // the returned size.
  EXPECT_EQ(w, 2);
  ASSERT_NE(alpha, nullptr);  // 32 bits per pixel: the alpha comes along
  fillBlue(image);
  releaseEditContexts(d.get(), &image, &alpha, used, extracted, true);
  EXPECT_EQ(d.rec()->Geaendert, 1);
  // The region covers columns 1 and 2, so this is its last column and the next check reads the
  // first one outside. The write-back must not touch that neighbour.
  EXPECT_EQ(contextRgbAt(layerImage(d), 2, 2), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(contextRgbAt(layerImage(d), 3, 2), original(3, 2));

  // Floating contexts: released changed, the document is marked, the layer not touched.
  floatSelection(context, d.get());
  // The previous release set the mark, so it is cleared to show that the next release sets it
  // again.
  d.rec()->Geaendert = 0;
  acquireEditContexts(context, d.get(), &image, &alpha, &w, &h, true, &used, &extracted);
  EXPECT_TRUE(used);
  EXPECT_FALSE(extracted);
  // The very same context is handed out, not a copy. Changes are therefore in the floating
  // selection at once and release has nothing to write back.
  EXPECT_EQ(image, getSelectionContext(d.get()));
  CGContextSetRGBFillColor(image, 1, 0, 0, 1);
  CGContextFillRect(image, ODQGetBitmapContextBounds(image));
  releaseEditContexts(d.get(), &image, &alpha, used, extracted, true);
  EXPECT_EQ(d.rec()->Geaendert, 1);
  // Still the blue from the extracted edit above: the red stays in the floating pixels until the
  // selection is ended.
  EXPECT_EQ(contextRgbAt(layerImage(d), 2, 2), (std::array<int, 3>{0, 0, 255}));

  // An 8-bit layer gives no alpha copy even though it has alpha.
  Doc gray = newDocument(filledContext(8, 6, 8, true, 3), filledContext(8, 6, 8, true, 0));
  select(gray, CGRectMake(1, 1, 3, 3));
  extractSelectionContexts(context, gray.get(), &image, &alpha);
  EXPECT_NE(image, nullptr);
  EXPECT_EQ(alpha, nullptr);
  // Contexts that were extracted directly belong to the caller. Without releaseEditContexts they
  // have to be released by hand.
  CGContextRelease(image);
}

TEST(BitmapRows, MirroringReversesPixelsAndKeepsPadding) {
  struct Case {
    int bits;
    std::size_t width;
    std::vector<std::uint8_t> row, expected;
  };
  // At 2 bits, 0b00011011 holds the pixels 0, 1, 2 and one pad pixel 3. Mirrored over the width of
  // 3 they become 2, 1, 0 with the pad cleared, which is 0b10010000. At 4 bits, 0x12 0x30 holds 1,
  // 2, 3 and becomes 0x32 0x10.
  const Case cases[] = {
      // 10 one-bit pixels 1100000001 -> 1000000011; the 6 pad bits stay 0, the pad byte untouched.
      {1, 10, {0xC0, 0x40, 0xEE}, {0x80, 0xC0, 0xEE}},
      {2, 3, {0b00011011, 0x55}, {0b10010000, 0x55}},
      {4, 3, {0x12, 0x30}, {0x32, 0x10}},
      {8, 3, {1, 2, 3, 9}, {3, 2, 1, 9}},
      {16, 2, {1, 2, 3, 4}, {3, 4, 1, 2}},
      {32, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 1, 2, 3, 4}},
      {24, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},  // other depths: nothing
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> row = c.row;
    // The row length in bytes is passed apart from the width in pixels, so bytes after the last
    // pixel's byte must survive.
    mirrorPixelRows(row.data(), row.size(), c.width, 1, c.bits);
    EXPECT_EQ(row, c.expected) << c.bits;
  }
  // The tables reverse the pixels within one byte, by single bits, pairs and nibbles in turn. For
  // pairs, 0x1B is 00 01 10 11 and becomes 11 10 01 00, which is 0xE4. An unknown number gives
  // null, so a caller must check.
  EXPECT_EQ(getPixelReversalTable(130)[0x01], 0x80);
  EXPECT_EQ(getPixelReversalTable(129)[0x1B], 0xE4);
  EXPECT_EQ(getPixelReversalTable(128)[0x12], 0x21);
  EXPECT_EQ(getPixelReversalTable(127), nullptr);
}

TEST_F(EditContextsTest, FlipsTurnSelectionOrLayerAndMirrorSlices) {
  Doc d = doc8x6();
  d.rec()->SliceAnz = 1;
  // Rect runs top, left, bottom, right, so the slice spans rows 1 to 2. Flipped in a height of 6,
  // its top becomes 6 - 2 = 4 and its bottom 6 - 1 = 5; the edges swap roles, which keeps top
  // below bottom in value.
  d.rec()->SliceArr[0].FrameRect = Rect{1, 0, 2, 3};
  flipImageVertically(context, d.get(), true, 0);
  EXPECT_EQ(contextRgbAt(layerImage(d), 3, 0), original(3, 5));
  EXPECT_EQ(d.rec()->SliceArr[0].FrameRect.top, 4);
  EXPECT_EQ(d.rec()->SliceArr[0].FrameRect.bottom, 5);
  flipImageHorizontally(context, d.get(), true);
  EXPECT_EQ(contextRgbAt(layerImage(d), 0, 0), original(7, 5));
  EXPECT_EQ(d.rec()->SliceArr[0].FrameRect.top, 4);

  // With a selection only the selected part turns; slices stay.
  Doc s = doc8x6();
  s.rec()->SliceAnz = 1;
  s.rec()->SliceArr[0].FrameRect = Rect{1, 0, 2, 3};
  select(s, CGRectMake(0, 0, 2, 2));
  flipImageVertically(context, s.get(), true, 0);
  // Only rows 0 and 1 are selected, so they trade places within the selection rather than within
  // the image height.
  EXPECT_EQ(contextRgbAt(layerImage(s), 0, 0), original(0, 1));
  EXPECT_EQ(contextRgbAt(layerImage(s), 0, 3), original(0, 3));
  EXPECT_EQ(s.rec()->SliceArr[0].FrameRect.top, 1);

  // A half turn moves every layer's position about the centre.
  Doc t = doc8x6();
  auto small = std::make_shared<ODBitmapLayer>();
  small->setImageContext(patterned(2, 1).get());
  small->setPosition(CGPointMake(1, 1));
  getLayerList(t.get())->push_back(small);
  // Both calls together make the half turn: one reverses the rows, the other the columns.
  flipRowsForHalfTurn(context, t.get(), true, 0);
  mirrorColumnsForHalfTurn(context, t.get(), true);
  // The 2 x 1 layer at (1, 1) lands at 8 - 1 - 2 = 5 and 6 - 1 - 1 = 4, as its own size has to be
  // subtracted too.
  EXPECT_EQ(small->position().x, 5);
  EXPECT_EQ(small->position().y, 4);
  EXPECT_EQ(contextRgbAt(layerImage(t), 0, 0), original(7, 5));
}

TEST_F(EditContextsTest, SnappingToBlocksAndGrid) {
  Doc d = doc8x6();
  setImageDimensions(d.get(), 90, 100);
  // The blocks are 8 pixels times the rate, so edges lie 16 apart across and 8 apart down.
  d.rec()->h_rate = 2;
  d.rec()->v_rate = 1;
  d.rec()->LossLessSaveMoeglich = 1;
  params->losslessJpegCropping = 1;
  struct Case {
    SInt32 x, y, ex, ey;
  };
  // Points go to the nearest edge and a tie goes up: x = 8 gives 16 and y = 12 gives 16. For 99
  // the nearest x edge is 96, which is cut to the image width of 90, while y = 96 fits into the
  // height of 100.
  for (const Case& c : {Case{7, 3, 0, 0}, Case{8, 4, 16, 8}, Case{13, 12, 16, 16}, Case{99, 99, 90, 96}}) {
    SInt32 x = c.x, y = c.y;
    snapPointToJPEGBlocksOrGrid(context, &x, &y, d.get());
    EXPECT_EQ(x, c.ex) << c.x;
    EXPECT_EQ(y, c.ey) << c.y;
  }
  params->losslessJpegCropping = 0;
  params->gridActive = 1;
  setParamGridDistanceX(params, 20);
  setParamGridDistanceY(params, 0);
  // With a distance of 20, 29 is nearer to 20 than to 40.
  SInt32 x = 29, y = 33;
  snapPointToJPEGBlocksOrGrid(context, &x, &y, d.get());
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 33);  // a distance of 0 leaves the coordinate
  params->gridActive = 0;
  x = 29;
  snapPointToJPEGBlocksOrGrid(context, &x, &y, d.get());
  EXPECT_EQ(x, 29);
}

TEST_F(EditContextsTest, RectangleSelectionNormalisesAndLimits) {
  Doc d = doc8x6();
  selectLongRectangle(context, d.get(), LongRectangleS{6, 4, 2, 1}, false);  // left, top, right, bottom reversed
  ASSERT_TRUE(hasSelectionRegion(d.get()));
  CGRect b = getSelectionBounds(d.get());
  // {6, 4, 2, 1} is sorted to {2, 1, 6, 4}, hence a width of 4 and a height of 3.
  EXPECT_EQ(b.origin.x, 2);
  EXPECT_EQ(b.size.width, 4);
  EXPECT_EQ(b.size.height, 3);
  // Selecting also stores the path in the defaults, from where recallLastSelection can fetch it
  // for another document.
  EXPECT_TRUE(defaults->objectForKey(kLastSelectionPathKey).asData());
  selectLongRectangle(context, d.get(), LongRectangleS{5, -3, 20, 2}, true);  // added, limited to the image
  b = getSelectionBounds(d.get());
  // The added rectangle is cut to columns 5 to 7 and rows 0 to 1. Joined with the first one, the
  // bounds reach from x = 2 to 8 and start at y = 0.
  EXPECT_EQ(CGRectGetMaxX(b), 8);
  EXPECT_EQ(b.origin.y, 0);
  selectLongRectangle(context, d.get(), LongRectangleS{3, 1, 3, 5}, false);  // empty: drops the old one only
  EXPECT_FALSE(hasSelectionRegion(d.get()));
}

TEST_F(EditContextsTest, RecordHelpers) {
  Doc d = doc8x6();
  d.rec()->BitsProPixel = 8;
  d.rec()->TransparentAktiv = 1;
  // An index above 255 has no entry in an 8-bit palette, so it is limited to 255.
  d.rec()->TransparentIndex = 300;
  SInt32 index = 0;
  RGBColor color{};
  bool active = false;
  getTransparentColorInfo(d.get(), &index, &color, &active);
  EXPECT_EQ(index, 255);
  EXPECT_EQ(color.red, 65280);
  EXPECT_EQ(color.blue, 65280);
  EXPECT_TRUE(active);

  RGBColor bw[2] = {{0, 0, 0}, {65535, 65535, 65535}};
  // True means that the two entries were exchanged, so that white comes first.
  EXPECT_TRUE(normalizeBilevelPalette(1, bw));
  EXPECT_EQ(bw[0].red, 65535);
  EXPECT_EQ(bw[1].red, 0);
  RGBColor ww[2] = {{65535, 65535, 65535}, {65535, 65535, 65535}};
  // Two equal white entries are no exchange, so the answer is false, yet entry 1 is still turned
  // black. The palette can thus change without a true answer.
  EXPECT_FALSE(normalizeBilevelPalette(1, ww));
  EXPECT_EQ(ww[1].red, 0);
  EXPECT_FALSE(normalizeBilevelPalette(8, ww));

  struct Case {
    SInt64 bits;
    bool gray, cmyk;
    SInt32 mode;
  };
  for (const Case& c : {Case{1, false, false, 1}, Case{8, true, false, 3}, Case{8, false, false, 2},
                        Case{16, true, false, 3}, Case{32, false, false, 4}, Case{64, false, true, 5},
                        Case{24, false, false, 77}}) {
    Doc m = newDocument(c.gray ? filledContext(2, 2, c.bits == 16 ? 16 : 8, true, 0) : patterned(2, 2));
    m.rec()->BitsProPixel = c.bits;
    m.rec()->QuellDatenSindCMYK = c.cmyk;
    // 77 is a marker that no rule yields. The 24-bit case expects it back, which shows that a
    // depth without a rule leaves the field alone.
    m.rec()->FarbModus = 77;
    // For the 8-bit colour case the layer gives up its context and the palette gets a red entry,
    // so that the document does not count as grey and mode 2 is expected rather than 3.
    if (!c.gray && c.bits == 8) getLayerList(m.get())->front()->setImageContext(nullptr);
    if (!c.gray && c.bits == 8) m.rec()->Palette[1] = RGBColor{65535, 0, 0};
    updateColorMode(m.get());
    EXPECT_EQ(m.rec()->FarbModus, c.mode) << c.bits;
  }

  std::uint8_t bytes[3] = {0, 0xF0, 0x0F};
  invertBytes(bytes, 3);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0x0F);
  // A count of 0 must leave the first byte as the call before made it.
  invertBytes(bytes, 0);
  EXPECT_EQ(bytes[0], 0xFF);
}

TEST_F(EditContextsTest, MergingAndErasingTheSelection) {
  // Adding to a floating selection puts its pixels down and keeps the union selected.
  Doc d = newDocument(patterned(8, 6), ContextPtr(ODQCreateGrayBitmapContext(8, 6, 8)));  // opaque
  select(d, CGRectMake(0, 0, 2, 2));
  floatSelection(context, d.get());
  fillBlue(getSelectionContext(d.get()));
  EXPECT_EQ(addRectToSelection(context, d.get(), CGRectMake(4, 4, 2, 2)), 1);
  EXPECT_FALSE(hasSelectionContext(d.get()));
  EXPECT_EQ(contextRgbAt(layerImage(d), 1, 1), (std::array<int, 3>{0, 0, 255}));
  const CGRect b = getSelectionBounds(d.get());
  // The union's bounds run from (0, 0) to (6, 6), although the two squares do not touch. The area
  // between them is not selected, which the check at (3, 3) below relies on.
  EXPECT_EQ(b.size.width, 6);
  EXPECT_EQ(b.size.height, 6);

  // Erasing fills the selected part with the background and makes it transparent,
  // with no undo step and no change mark.
  d.rec()->HFarbe = RGBColor{65535, 0, 0};
  d.rec()->Geaendert = 0;
  // Earlier calls may have left steps on the stack, so the count is compared instead of expecting
  // an empty one.
  const std::size_t steps = d.bridge->undo.undoCount();
  eraseSelectionToBackground(d.get());
  EXPECT_EQ(contextRgbAt(layerImage(d), 5, 5), (std::array<int, 3>{255, 0, 0}));
  // The layer's alpha is inverted: 255 is fully transparent.
  EXPECT_EQ(*pixelAt(getCurrentAlphaContext(d.get()), 5, 5), 255);
  EXPECT_EQ(contextRgbAt(layerImage(d), 3, 3), original(3, 3));
  EXPECT_EQ(d.rec()->Geaendert, 0);
  EXPECT_EQ(d.bridge->undo.undoCount(), steps);
}

TEST_F(EditContextsTest, ToolColoursReachTheOtherOpenDocuments) {
  // Both documents must be open together, as the colours are handed from one to the other.
  Doc a = doc8x6(), b = doc8x6();
  const RGBColor fg{1, 2, 3}, bg{4, 5, 6};
  defaults->setBool(false, "ODWindowKeepColors");
  propagateToolColors(context, a.get(), fg, bg);
  EXPECT_NE(b.rec()->VFarbe.red, 1);
  defaults->setBool(true, "ODWindowKeepColors");
  propagateToolColors(context, a.get(), fg, bg);
  EXPECT_EQ(b.rec()->VFarbe.red, 1);
  EXPECT_EQ(b.rec()->HFarbe.blue, 6);
  EXPECT_NE(a.rec()->VFarbe.red, 1);  // the calling document is skipped
}

TEST(BitmapHelpers, WorldsFromHandlesAndWhiteErasing) {
  // Rows that would reach past the handle are refused and the handle stays.
  Handle h = NewHandle(2 * 6);
  std::memset(*h, 0x7F, 2 * 6);
  ODGWorld* world = nullptr;
  EXPECT_NE(loadODGWorldFromHandle(nullptr, &world, 2, 3, 24, &h, 6), noErr);
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(loadODGWorldFromHandle(nullptr, &world, 2, 2, 24, &h, 6), noErr);
  EXPECT_EQ(h, nullptr);  // disposed of on success
  ASSERT_NE(world, nullptr);
  // The 24-bit source is widened to 4 bytes per pixel, so the first source byte arrives at index
  // 1, behind the added byte.
  EXPECT_EQ(world->bitsPerPixel, 32);
  EXPECT_EQ(world->pixels[1], 0x7F);
  eraseODGWorldToWhite(world);
  EXPECT_EQ(world->pixels[0], 0);
  EXPECT_EQ(world->pixels[1], 255);
  disposeODGWorld(&world);

  ContextPtr g = filledContext(3, 2, 16, true, 1);
  const std::uint8_t before = *pixelAt(g.get(), 0, 0);
  invertGrayContext(g.get());
  // The operator ~ works on int, so the result is cut back to one byte before comparing.
  EXPECT_EQ(*pixelAt(g.get(), 0, 0), std::uint8_t(~before));
  ContextPtr argb(ODQCreateARGBBitmapContext(2, 2));
  clearContextToWhite(argb.get());
  EXPECT_EQ(pixelAt(argb.get(), 1, 1)[0], 0);  // transparent
}

// ---- Selection commands ----------------------------------------------------------------------

TEST_F(EditContextsTest, InvertAndEnlarge) {
  Doc d = doc8x6();
  // The inverse of the full image is empty. An empty region is not kept, but the undo step is
  // still recorded.
  select(d, CGRectMake(0, 0, 8, 6));
  invertDocSelection(context, d.get());
  EXPECT_FALSE(hasSelectionRegion(d.get()));  // all selected: nothing remains
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Selection");

  select(d, CGRectMake(0, 0, 2, 6));
  invertDocSelection(context, d.get());
  CGRect b = getSelectionBounds(d.get());
  EXPECT_EQ(b.origin.x, 2);
  EXPECT_EQ(b.size.width, 6);

  // A rectangle at the left and bottom edges grows only right and up.
  select(d, CGRectMake(0, 0, 3, 2));
  enlargeDocSelection(context, d.get());
  b = getSelectionBounds(d.get());
  EXPECT_EQ(b.origin.x, 0);
  EXPECT_EQ(b.origin.y, 0);
  EXPECT_EQ(b.size.width, 4);
  EXPECT_EQ(b.size.height, 3);

  // Any other shape grows by a pixel on every side, limited to the image.
  auto l = ODSelectionRegion::initEmptyWithSize(CGSize{8, 6});
  l->addRect(CGRectMake(2, 2, 2, 1));
  // The second rectangle is one column shorter, which makes an L instead of a rectangle. Its 2 x 2
  // bounds at (2, 2) grow by one on each side to 4 x 4 at (1, 1).
  l->addRect(CGRectMake(2, 3, 1, 1));
  d.data->setSelectionRegion(l);
  enlargeDocSelection(context, d.get());
  b = getSelectionBounds(d.get());
  EXPECT_EQ(b.origin.x, 1);
  EXPECT_EQ(b.size.width, 4);
  EXPECT_EQ(b.size.height, 4);
}

TEST_F(EditContextsTest, RecallLastSelection) {
  Doc d = doc8x6();
  recallLastSelection(context, d.get());  // nothing stored
  EXPECT_FALSE(hasSelectionRegion(d.get()));

  Doc big = newDocument(patterned(20, 20));
  selectLongRectangle(context, big.get(), LongRectangleS{5, 16, 10, 20}, false);  // the 4 top rows
  recallLastSelection(context, d.get());
  // Stored from the top edge: on the 6-row image the 4 top rows are selected, cut to 8 columns.
  CGRect b = getSelectionBounds(d.get());
  EXPECT_EQ(b.origin.x, 5);
  EXPECT_EQ(b.size.width, 3);
  // The stored rows lie 0 to 4 below the top edge, so on a height of 6 they start at 6 - 4 = 2.
  // Columns 5 to 9 are cut at 8, leaving 3.
  EXPECT_EQ(b.origin.y, 2);
  EXPECT_EQ(b.size.height, 4);

  // Columns 12 to 17 lie wholly outside an 8-pixel image, so nothing can be selected; the floating
  // selection that was there is ended all the same.
  selectLongRectangle(context, big.get(), LongRectangleS{12, 16, 18, 20}, false);  // right of the small image
  select(d, CGRectMake(1, 1, 2, 2));
  floatSelection(context, d.get());
  recallLastSelection(context, d.get());
  EXPECT_FALSE(hasSelectionRegion(d.get()));
  EXPECT_FALSE(hasSelectionContext(d.get()));
}

TEST_F(EditContextsTest, FillFrameAndHighlight) {
  Doc d = doc8x6();
  d.rec()->VFarbe = RGBColor{0, 65535, 0};
  select(d, CGRectMake(1, 1, 3, 2));
  fillDocSelectionWithForeColor(context, d.get());
  ASSERT_TRUE(hasSelectionContext(d.get()));
  // Filling floats the selection, so the colour is found in the floating context first. Its (1, 1)
  // is the layer's (2, 2), which is read after the pixels are put down.
  EXPECT_EQ(contextRgbAt(getSelectionContext(d.get()), 1, 1), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Fill Selection with Foreground Color");
  EXPECT_TRUE(endFloatingSelection(context, d.get(), true));
  EXPECT_EQ(contextRgbAt(layerImage(d), 2, 2), (std::array<int, 3>{0, 255, 0}));

  select(d, CGRectMake(0, 0, 8, 6));
  highlightDocSelection(context, d.get());
  const auto h = contextRgbAt(getSelectionContext(d.get()), 7, 5);
  // The selection covers the whole layer, so both use the same coordinates. The pixel was {70, 50,
  // 77}, and the smaller of 70 and 0xB3 (179) is 70.
  EXPECT_EQ(h[0], std::min(70, 0xB3));
  EXPECT_EQ(h[2], 77);  // darken keeps the darker component

  Doc f = doc8x6();
  f.rec()->VFarbe = RGBColor{65535, 65535, 65535};
  f.rec()->StiftBreite = 2;
  select(f, CGRectMake(2, 2, 4, 3));
  frameDocSelectionWithForeColor(context, f.get());
  // Unlike filling, framing draws into the layer and leaves no selection behind.
  EXPECT_FALSE(hasSelectionRegion(f.get()));
  EXPECT_EQ(contextRgbAt(layerImage(f), 2, 3), (std::array<int, 3>{255, 255, 255}));  // on the outline
  EXPECT_EQ(contextRgbAt(layerImage(f), 0, 0), original(0, 0));
  EXPECT_EQ(f.bridge->undo.undoActionName(), "Frame Selection with Foreground Color");
}

}  // namespace
}  // namespace od
