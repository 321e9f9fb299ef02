/*
 * Checks quarter turns, half turns and straightening first on bare bitmap contexts, then on whole
 * documents. The context tests turn a patterned picture and compare it with ImageMagick's result,
 * with the source after turns that cancel out, or with the fill colour in the corners. The
 * document tests build a small document through the fixture, run a turn or a straightening on it,
 * and read back its record, contexts, slices, frames or selection. Those tests share the fixture's
 * context and user defaults, so a setting or host callback that matters is set before the turn
 * that depends on it.
 */
#include "Backend/Shared/ImageOps/QuarterTurns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/TurnTestSupport.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

using testsupport::bytesOf;
using testsupport::fillPattern;

// The name appears only in failure messages. The lambdas in the table capture nothing, so a plain
// function pointer can hold them.
struct Kind {
  const char* name;
  ContextPtr (*make)(std::size_t w, std::size_t h);
};
// Together the kinds cover the four pixel sizes the turning kernels accept: 1 byte (grey 8), 2
// (grey 16, RGB 555), 4 (xRGB, ARGB, CMYK 8) and 8 (the remaining 16-bit kinds).
const Kind kKinds[] = {
    {"grey 8", [](std::size_t w, std::size_t h) { return ContextPtr(ODQCreateGrayBitmapContext(w, h, 8)); }},
    {"grey 16", [](std::size_t w, std::size_t h) { return ContextPtr(ODQCreateGrayBitmapContext(w, h, 16)); }},
    {"RGB 555", [](std::size_t w, std::size_t h) { return ContextPtr(ODQCreateRGB555BitmapContext(w, h)); }},
    {"xRGB", [](std::size_t w, std::size_t h) { return ContextPtr(ODQCreateXRGBBitmapContext(w, h)); }},
    {"ARGB", [](std::size_t w, std::size_t h) { return ContextPtr(ODQCreateARGBBitmapContext(w, h)); }},
    {"CMYK 8", [](std::size_t w, std::size_t h) { return ContextPtr(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelCMYK, false)); }},
    {"RGBx 16", [](std::size_t w, std::size_t h) { return ContextPtr(ODQCreateRGB16BitmapContext(w, h, false)); }},
    {"RGBA 16", [](std::size_t w, std::size_t h) { return ContextPtr(ODQCreateRGB16BitmapContext(w, h, true)); }},
    {"CMYK 16", [](std::size_t w, std::size_t h) { return ContextPtr(ODQCreateBitmapContextForColorModel(w, h, 64, kODQModelCMYK, false)); }},
};

TEST(QuarterTurns, EqualImageMagickRotateOnOddSizesInEveryContextKind) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick's convert");
  test::ScratchFolder folder;
  // 67 is two tiles plus 3 pixels and 45 is one tile plus 13, so whole and partial tiles occur in
  // both directions.
  constexpr std::size_t w = 67, h = 45;  // odd, and past one 32-pixel tile each way
  for (const Kind& kind : kKinds) {
    ContextPtr source = kind.make(w, h);
    ASSERT_TRUE(source) << kind.name;
    fillPattern(source.get(), 3);
    const std::size_t bytes = CGBitmapContextGetBitsPerPixel(source.get()) / 8;
    // ImageMagick moves whole pixels of the same size: grey or RGBA, 8 or 16 bits deep.
    const std::string format = bytes == 1 ? "-depth 8 gray" : bytes == 2 ? "-depth 16 gray"
                               : bytes == 4 ? "-depth 8 rgba" : "-depth 16 rgba";
    // A raw file has no header, so the command has to state the size and the pixel format itself.
    ASSERT_TRUE(test::writeFileBytes(folder.file("in.raw"), bytesOf(source.get())));
    for (const double degrees : {90.0, -90.0}) {
      // Quartz's +90 turns counter-clockwise on screen, ImageMagick's +90 clockwise.
      const std::string command = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " " + format +
                                  ":" + folder.file("in.raw") + " -rotate " + (degrees > 0 ? "-90 " : "90 ") +
                                  format + ":" + folder.file("out.raw");
      ASSERT_TRUE(test::runCommand(command)) << command;
      // A quarter turn leaves no corner uncovered, so the fill colour has no effect on the
      // comparison.
      ContextPtr turned(createRotatedContext(source.get(), RGBColor{}, degrees));
      ASSERT_TRUE(turned) << kind.name;
      EXPECT_EQ(CGBitmapContextGetWidth(turned.get()), h);
      EXPECT_EQ(CGBitmapContextGetHeight(turned.get()), w);
      EXPECT_EQ(CGBitmapContextGetBitmapInfo(turned.get()), CGBitmapContextGetBitmapInfo(source.get()));
      EXPECT_EQ(bytesOf(turned.get()), test::readFileBytes(folder.file("out.raw"))) << kind.name << " " << degrees;
    }
  }
}

TEST(QuarterTurns, TurnedContextsOfAnyAngle) {
  ContextPtr source(ODQCreateXRGBBitmapContext(100, 100));
  fillPattern(source.get(), 9);
  // A half turn and a full turn are exact; four quarter turns of a large picture
  // (split over the cores) give the picture back.
  ContextPtr half(createRotatedContext(source.get(), RGBColor{}, 180));
  // The opposite half turn must undo the first one byte for byte, which resampling in either step
  // would spoil.
  ContextPtr back(createRotatedContext(half.get(), RGBColor{}, -180));
  EXPECT_EQ(bytesOf(back.get()), bytesOf(source.get()));
  ContextPtr same(createRotatedContext(source.get(), RGBColor{}, 360));
  EXPECT_EQ(bytesOf(same.get()), bytesOf(source.get()));

  ContextPtr large(ODQCreateXRGBBitmapContext(1501, 701));
  fillPattern(large.get(), 1);
  // The loop replaces its picture on each pass, so it starts from a duplicate and the original
  // stays available for the comparison.
  ContextPtr turned(ODQDuplicateBitmapContext(large.get()));
  // Each new copy is finished before the assignment lets go of the old one, so the source is alive
  // throughout the call. The size alternates between 1501 x 701 and 701 x 1501.
  for (int i = 0; i < 4; ++i) turned = ContextPtr(createRotatedContext(turned.get(), RGBColor{}, 90));
  EXPECT_EQ(bytesOf(turned.get()), bytesOf(large.get()));

  // 45 degrees on 100 x 100: 141 x 141 with the corners in the fill colour.
  const RGBColor fill{0x1200, 0x3400, 0x5600};
  // Each side becomes 100 cos 45 + 100 sin 45 = 141.4, rounded to 141, so 140 is the last row and
  // column tested below.
  ContextPtr diagonal(createRotatedContext(source.get(), fill, 45));
  ASSERT_TRUE(diagonal);
  EXPECT_EQ(CGBitmapContextGetWidth(diagonal.get()), 141u);
  EXPECT_EQ(CGBitmapContextGetHeight(diagonal.get()), 141u);
  for (const auto& [x, y] : {std::pair{0, 0}, {140, 0}, {0, 140}, {140, 140}}) {
    const std::uint8_t* p = testsupport::pixelAt(diagonal.get(), std::size_t(x), std::size_t(y));
    // Byte 0 of an xRGB pixel holds no colour, so red starts at byte 1. The 16-bit fill component
    // 0x1200 is expected as its high byte, 0x12.
    EXPECT_EQ(p[1], 0x12);
    EXPECT_EQ(p[2], 0x34);
    EXPECT_EQ(p[3], 0x56);
  }
}

class QuarterTurnDocuments : public testsupport::CoreFixture {
 protected:
  // Every value here differs from its counterpart after a quarter turn: the sides, the two
  // resolutions and the slice, which is 40 wide and 20 high (Rect lists top, left, bottom, right).
  // A swap that is left out therefore shows.
  testsupport::Doc document100x50() {
    ContextPtr image(ODQCreateXRGBBitmapContext(100, 50));
    ContextPtr alpha(ODQCreateGrayBitmapContext(100, 50, 8));
    fillPattern(image.get(), 5);
    fillPattern(alpha.get(), 77);
    testsupport::Doc d = newDocument(image, alpha);
    d.rec()->SliceAnz = 1;
    d.rec()->SliceArr[0].FrameRect = Rect{10, 20, 30, 60};
    d.rec()->Xdpi = 72;
    d.rec()->Ydpi = 300;
    return d;
  }
};

TEST_F(QuarterTurnDocuments, SizeResolutionAndSlicesTurn) {
  struct Case {
    bool clockwise;
    Rect slice;
  };
  // Counter-clockwise, the new top is the old width less the old right edge, 100 - 60 = 40, and
  // the new left is the old top, 10. Clockwise, the new top is the old left, 20, and the new left
  // is the old height less the old bottom, 50 - 30 = 20.
  for (const Case& c : {Case{false, Rect{40, 10, 80, 30}}, Case{true, Rect{20, 20, 60, 40}}}) {
    testsupport::Doc d = document100x50();
    // Made before the document is turned, because afterwards its current image is already the
    // turned one.
    ContextPtr expected(createRotatedContext(getCurrentImageContext(d.get()), RGBColor{}, c.clockwise ? -90 : 90));
    ASSERT_TRUE(rotateDocumentQuarterTurn(context, d.get(), true, 0, c.clockwise));
    EXPECT_EQ(d.rec()->Breite, 50);
    EXPECT_EQ(d.rec()->Hoehe, 100);
    EXPECT_EQ(d.rec()->Xdpi, 300);
    EXPECT_EQ(d.rec()->Ydpi, 72);
    EXPECT_EQ(d.rec()->SliceArr[0].FrameRect, c.slice);
    EXPECT_EQ(bytesOf(getCurrentImageContext(d.get())), bytesOf(expected.get()));
    EXPECT_EQ(CGBitmapContextGetWidth(getCurrentAlphaContext(d.get())), 50u);
  }
  // The single-layer turn of the load pipeline does the same counter-clockwise.
  testsupport::Doc d = document100x50();
  ASSERT_TRUE(rotateImage90Counterclockwise(context, d.get(), false));
  EXPECT_EQ(d.rec()->Breite, 50);
  EXPECT_EQ(d.rec()->Ydpi, 72);
  EXPECT_EQ(d.rec()->SliceArr[0].FrameRect, (Rect{40, 10, 80, 30}));
}

TEST_F(QuarterTurnDocuments, FourTurnsGiveEverythingBack) {
  testsupport::Doc d = document100x50();
  const auto image = bytesOf(getCurrentImageContext(d.get()));
  const auto alpha = bytesOf(getCurrentAlphaContext(d.get()));
  // The slice goes from 10, 20, 30, 60 through 40, 10, 80, 30, then 20, 40, 40, 80, then 20, 20,
  // 60, 40 and back. Each step has to use the width the document has at that moment, 100 or 50 in
  // turn.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(rotateDocumentQuarterTurn(context, d.get(), false, 0, false));
  EXPECT_EQ(bytesOf(getCurrentImageContext(d.get())), image);
  EXPECT_EQ(bytesOf(getCurrentAlphaContext(d.get())), alpha);
  EXPECT_EQ(d.rec()->SliceArr[0].FrameRect, (Rect{10, 20, 30, 60}));
  EXPECT_EQ(d.rec()->Xdpi, 72);
  EXPECT_EQ(d.rec()->Breite, 100);
  // The layer must not drift: an offset left over from any of the turns would show here.
  EXPECT_EQ(getLayerList(d.get())->front()->position(), (CGPoint{0, 0}));
}

TEST_F(QuarterTurnDocuments, AnimationFramesTurnOnlyWhenAsked) {
  for (const bool turnFrames : {false, true}) {
    testsupport::Doc d = document100x50();
    // Set explicitly in both passes, so neither depends on a value left behind earlier.
    defaults->setBool(turnFrames, kRotateAllFramesOfAnimationsKey);
    d.rec()->FilmTyp = FOUR_CHAR_CODE("GIFf");
    d.rec()->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
    d.rec()->FilmBilderAnz = 1;
    ContextPtr frame(ODQCreateXRGBBitmapContext(100, 50));
    setFilmFrameContext(d.get(), 0, frame.get());
    d.rec()->FilmPtr->BildArr[0].FrameRect = LongRectangleS{0, 0, 100, 50};
    ASSERT_TRUE(rotateDocumentQuarterTurn(context, d.get(), false, 0, true));
    EXPECT_EQ(CGBitmapContextGetWidth(getFilmFrameContext(d.get(), 0)), turnFrames ? 50u : 100u);
    // This rectangle has the width third and the height fourth, unlike the slice's Rect, so
    // turning a frame at the origin swaps its last two values.
    EXPECT_EQ(d.rec()->FilmPtr->BildArr[0].FrameRect,
              turnFrames ? (LongRectangleS{0, 0, 50, 100}) : (LongRectangleS{0, 0, 100, 50}));
  }
}

TEST_F(QuarterTurnDocuments, FramesSharingAContextAreTurnedOnce) {
  // Frames that show the same picture share one context; turning it twice would give
  // it back unturned.
  testsupport::Doc d = document100x50();
  defaults->setBool(true, kRotateAllFramesOfAnimationsKey);
  d.rec()->FilmTyp = FOUR_CHAR_CODE("GIFf");
  d.rec()->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
  d.rec()->FilmBilderAnz = 3;
  ContextPtr shared(ODQCreateXRGBBitmapContext(100, 50));
  // The pointer is taken before the turn and read again after it, so the test also requires the
  // half turn to end up in the memory of the shared context itself.
  auto* pixels = static_cast<UInt8*>(CGBitmapContextGetData(shared.get()));
  pixels[1] = 255;  // red in the first pixel of the first row
  for (SInt64 i = 0; i < 3; ++i) setFilmFrameContext(d.get(), i, shared.get());
  turnAnimationFramesHalfTurn(context, d.get());
  // Offset of the pixel in column 99 of row 49, where a half turn sends the first pixel. It uses
  // the context's own row length, since rows may be padded beyond 400 bytes.
  const std::size_t last = 49 * CGBitmapContextGetBytesPerRow(shared.get()) + 99 * 4;
  EXPECT_EQ(pixels[1], 0);
  EXPECT_EQ(pixels[last + 1], 255);
}

TEST_F(QuarterTurnDocuments, SelectionStickingOutOffersMargins) {
  // A 40 x 11 selection of a 100 x 30 picture turns into 11 x 40: 10 rows too tall.
  for (const int answer : {0, 1}) {
    ContextPtr image(ODQCreateXRGBBitmapContext(100, 30));
    testsupport::Doc d = newDocument(image);
    addRectToSelection(context, d.get(), CGRectMake(10, 10, 40, 11));
    int asked = 0;
    HostServices host;
    // The callback refers to locals of this pass, so it may be called only while the pass is
    // running.
    host.alert = [&](const HostAlert& a) {
      ++asked;
      EXPECT_EQ(a.message, kSelectionExceedsPictureMessage);
      EXPECT_EQ(a.buttons, (std::vector<std::string>{"Add", "Don't Add"}));
      return answer;
    };
    installHostServices(host);
    ASSERT_TRUE(rotateImage90Counterclockwise(context, d.get(), true));
    EXPECT_EQ(asked, 1);
    // The left edge stays at 10 and the upper y edge at 10 + 11 = 21. With a height of 40 the
    // lower edge lands at -19, outside the picture.
    EXPECT_EQ(getSelectionBounds(d.get()), CGRectMake(10, 21 - 40, 11, 40));
    EXPECT_EQ(CGBitmapContextGetWidth(getSelectionContext(d.get())), 11u);
    // "Add" grows the canvas by 5 rows on top and 5 at the bottom.
    EXPECT_EQ(d.rec()->Hoehe, answer == 0 ? 40 : 30);
    EXPECT_EQ(d.rec()->Breite, 100);
  }
}

TEST_F(QuarterTurnDocuments, StraighteningCutsTheCornersAndKeepsProportions) {
  struct Case {
    bool keepProportions;
    SInt64 width, height;
  };
  // At 2 degrees, 400 sin 2 = 13.96 cuts 14 rows from top and bottom, leaving 272, and 300 sin 2 =
  // 10.47 cuts 10 columns from each side, leaving 380. Restoring 4:3 would need a width of 362.7;
  // the expected 364 takes 8 whole columns more from each side.
  for (const Case& c : {Case{false, 380, 272}, Case{true, 364, 272}}) {
    ContextPtr image(ODQCreateXRGBBitmapContext(400, 300));
    testsupport::Doc d = newDocument(image);
    // A factor other than 1 makes it visible if cropping resets the display scale.
    d.rec()->displayXFak = 0.5;
    straightenContext(context, d.get(), image.get(), true, c.keepProportions, 2);
    EXPECT_EQ(d.rec()->Breite, c.width);
    EXPECT_EQ(d.rec()->Hoehe, c.height);
    EXPECT_EQ(CGBitmapContextGetWidth(getCurrentImageContext(d.get())), std::size_t(c.width));
    EXPECT_EQ(d.rec()->displayXFak, 0.5);
  }
}

}  // namespace
}  // namespace od
