/*
 * Checks the stereo conversions on pictures of plain colours, whose result pixels can be worked
 * out by hand. A test either has filmOf build a film directly in the image record or starts from a
 * plain image, with _is3D set where two halves are wanted. It then runs a conversion and samples
 * pixels, often on both sides of a border between a view and the black around it, so that a shift
 * by one pixel shows.
 */
#include "Backend/Shared/Entries/StereoEntries.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"

namespace od {
namespace {

using namespace testsupport;
using RGB = std::array<std::uint8_t, 3>;

class StereoEntries : public CoreFixture {
 protected:
  /// A frame animation of the frames (each the size of the image, at its FrameRect).
  Doc filmOf(std::vector<ContextPtr> frames, std::vector<LongRectangleS> rects = {}) {
    // The image is a copy of frame 0, so drawing into it could not alter the film's own frame.
    Doc d = newDocument(ContextPtr(ODQDuplicateBitmapContext(frames[0].get())));
    T_BildRecS* r = d.rec();
    r->FilmPtr = allocateFilmTable();
    // installConvertedPicture disposes of the frames only when FilmTyp is not blank, so the type
    // must be set for FilmPtr to end up null.
    r->FilmTyp = FOUR_CHAR_CODE("GIFf");
    r->FilmBilderAnz = SInt32(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      T_FrameRecS& f = r->FilmPtr->BildArr[i];
      const CGContextRef c = frames[i].get();
      f.FrameRect = i < rects.size() ? rects[i]
                                     : LongRectangleS{0, 0, SInt32(CGBitmapContextGetWidth(c)),
                                                      SInt32(CGBitmapContextGetHeight(c))};
      // The table takes its own reference, because the vector releases its references when it goes
      // away.
      f.frameContext = CGContextRetain(c);
      f.FrameBitsProPixel = SInt32(CGBitmapContextGetBitsPerPixel(c));
    }
    return d;
  }
};

TEST_F(StereoEntries, FramePackingOfATwoFrameFilm) {
  for (const bool swap : {false, true}) {
    defaults->setBool(swap, kSwapFramesDuringConversionKey);
    Doc d = filmOf({solidContext(1920, 1080, 255, 0, 0), solidContext(1920, 1080, 0, 0, 255)});
    ASSERT_TRUE(convertStereoToFramePacking(context, d.get()));
    CGContextRef image = getCurrentImageContext(d.get());
    ASSERT_EQ(d.rec()->Breite, 1920);
    ASSERT_EQ(d.rec()->Hoehe, 2205);
    const RGB first = swap ? RGB{0, 0, 255} : RGB{255, 0, 0}, second = swap ? RGB{255, 0, 0} : RGB{0, 0, 255};
    // The rows are the first and last of each zone: 0 and 1079 above the gap, 1080 and 1124 in it,
    // 1125 and 2204 below.
    for (const std::size_t row : {0u, 1079u}) EXPECT_EQ(rgbAt(image, 960, row), first) << row;
    for (const std::size_t row : {1080u, 1124u}) EXPECT_EQ(rgbAt(image, 960, row), (RGB{0, 0, 0})) << row;
    for (const std::size_t row : {1125u, 2204u}) EXPECT_EQ(rgbAt(image, 960, row), second) << row;
    EXPECT_EQ(d.rec()->FilmBilderAnz, 0);
    EXPECT_EQ(d.rec()->FilmPtr, nullptr);
    EXPECT_EQ(d.rec()->BitsProPixel, 32);
  }
}

// With neither a film nor _is3D the source is Single, so both targets show the same picture.
TEST_F(StereoEntries, FramePackingCentresASmallPictureUnenlarged) {
  Doc d = newDocument(solidContext(640, 480, 0, 255, 0), filledContext(640, 480, 8, true, 1));
  ASSERT_TRUE(convertStereoToFramePacking(context, d.get()));
  CGContextRef image = getCurrentImageContext(d.get());
  // Centred in each 1920 x 1080 target: x 640 to 1279, rows 300 to 779 of each.
  for (const std::size_t top : {0u, 1125u}) {
    EXPECT_EQ(rgbAt(image, 639, top + 400), (RGB{0, 0, 0}));
    EXPECT_EQ(rgbAt(image, 640, top + 300), (RGB{0, 255, 0}));
    EXPECT_EQ(rgbAt(image, 1279, top + 779), (RGB{0, 255, 0}));
    EXPECT_EQ(rgbAt(image, 1280, top + 400), (RGB{0, 0, 0}));
    EXPECT_EQ(rgbAt(image, 800, top + 780), (RGB{0, 0, 0}));
  }
  EXPECT_EQ(getCurrentAlphaContext(d.get()), nullptr);
}

TEST_F(StereoEntries, SizeChangingConversionsDropTheAlpha) {
  struct Case {
    const char* name;
    std::function<bool(ODBContextManager*, ODDocumentData*)> convert;
  };
  const Case cases[] = {
      {"interleaved 1080", [](auto* c, auto* d) { return convertStereoToInterleaved(c, d, true); }},
      {"half side by side", [](auto* c, auto* d) { return convertStereoToHalfSideBySide(c, d); }},
      {"anaglyph", [](auto* c, auto* d) { return convertStereoToAnaglyph(c, d, false, false); }},
  };
  // The source is 64 x 32 and the results are 1920 x 1080 twice and 32 x 32, so none keeps a size
  // the mask would fit.
  for (const Case& c : cases) {
    Doc d = newDocument(solidContext(64, 32, 1, 2, 3), filledContext(64, 32, 8, true, 1));
    d.rec()->_is3D = 1;
    ASSERT_TRUE(c.convert(context, d.get())) << c.name;
    EXPECT_EQ(getCurrentAlphaContext(d.get()), nullptr) << c.name;
  }
}

TEST_F(StereoEntries, RedCyanTakesRedFromTheLeftHalf) {
  Doc d = newDocument(rgbContext(200, 100, [](std::size_t x, std::size_t) {
    return x < 100 ? RGB{10, 20, 30} : RGB{40, 50, 60};
  }));
  d.rec()->_is3D = 1;
  d.rec()->_3DMode = 0;
  ASSERT_TRUE(convertStereoToAnaglyph(context, d.get(), false, false));
  EXPECT_EQ(d.rec()->Breite, 100);
  EXPECT_EQ(d.rec()->Hoehe, 100);
  // The left half gives only its red 10; green 50 and blue 60 come from the right half.
  EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 50, 50), (RGB{10, 50, 60}));
  EXPECT_EQ(d.rec()->_is3D, 0);

  // One pixel whose colours start at component 1, so green is component 2. (50 + 21) / 2 is 35.5,
  // which the integer division cuts to 35.
  std::uint8_t left[4] = {0, 10, 21, 30}, right[4] = {0, 40, 50, 60}, out[4] = {};
  anaglyphRow(left, right, out, 1, 8, true);  // red-blue: green is the mean
  EXPECT_EQ(out[2], 35);
}

TEST_F(StereoEntries, InterleavedRowsAlternateTheViews) {
  // The 8 x 6 film gives two buffers of 3 rows: output rows 0 and 1 both come from buffer row 0,
  // rows 4 and 5 from buffer row 2, the last one.
  Doc d = filmOf({solidContext(8, 6, 255, 0, 0), solidContext(8, 6, 0, 0, 255)});
  ASSERT_TRUE(convertStereoToInterleaved(context, d.get(), false));
  CGContextRef image = getCurrentImageContext(d.get());
  // Swap off: even rows (from the top) show frame 1, odd rows frame 0.
  EXPECT_EQ(rgbAt(image, 4, 0), (RGB{0, 0, 255}));
  EXPECT_EQ(rgbAt(image, 4, 1), (RGB{255, 0, 0}));
  EXPECT_EQ(rgbAt(image, 4, 4), (RGB{0, 0, 255}));
  EXPECT_EQ(rgbAt(image, 4, 5), (RGB{255, 0, 0}));
}

TEST_F(StereoEntries, HalfSideBySideSqueezesEachView) {
  Doc d = newDocument(rgbContext(200, 100, [](std::size_t x, std::size_t) {
    return x < 100 ? RGB{255, 0, 0} : RGB{0, 0, 255};
  }));
  d.rec()->_is3D = 1;
  ASSERT_TRUE(convertStereoToHalfSideBySide(context, d.get()));
  CGContextRef image = getCurrentImageContext(d.get());
  // Each 100 x 100 view stays that size (never enlarged), centred at x 910, then
  // squeezed to 50 wide in its half.
  EXPECT_EQ(rgbAt(image, 454, 540), (RGB{0, 0, 0}));
  EXPECT_EQ(rgbAt(image, 455, 540), (RGB{255, 0, 0}));
  EXPECT_EQ(rgbAt(image, 504, 540), (RGB{255, 0, 0}));
  EXPECT_EQ(rgbAt(image, 505, 540), (RGB{0, 0, 0}));
  EXPECT_EQ(rgbAt(image, 1415, 540), (RGB{0, 0, 255}));
  EXPECT_EQ(rgbAt(image, 1464, 540), (RGB{0, 0, 255}));
  EXPECT_EQ(rgbAt(image, 1465, 540), (RGB{0, 0, 0}));
  // Only the width is halved: the height stays 100, centred from (1080 - 100) / 2 = row 490.
  EXPECT_EQ(rgbAt(image, 480, 489), (RGB{0, 0, 0}));
  EXPECT_EQ(rgbAt(image, 480, 490), (RGB{255, 0, 0}));
}

TEST_F(StereoEntries, SwappingTheViewsOfATwoFrameFilmExchangesTheFrames) {
  Doc d = filmOf({solidContext(4, 2, 255, 0, 0), solidContext(4, 2, 0, 0, 255)});
  // Starts on frame 1 so that the check for FilmAktBild 0 below proves that the swap moved it.
  d.rec()->FilmAktBild = 1;
  swapStereoViews(context, d.get());
  EXPECT_EQ(rgbAt(getFilmFrameContext(d.get(), 0), 0, 0), (RGB{0, 0, 255}));
  EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 0, 0), (RGB{0, 0, 255}));
  EXPECT_EQ(d.rec()->FilmAktBild, 0);
  EXPECT_FALSE(d.bridge->undo.canUndo());
}

TEST_F(StereoEntries, FilmstripAndSideBySide) {
  Doc d = filmOf({solidContext(4, 2, 255, 0, 0), solidContext(4, 2, 0, 255, 0)});
  // Frame 0 starts on the left of the 8-column strip; the swap that follows moves it right, so
  // column 7 is red.
  ASSERT_TRUE(convertTwoImagesToSideBySide(context, d.get()));
  CGContextRef image = getCurrentImageContext(d.get());
  EXPECT_EQ(d.rec()->Breite, 8);
  EXPECT_EQ(rgbAt(image, 0, 0), (RGB{0, 255, 0}));  // frame 1 on the left
  EXPECT_EQ(rgbAt(image, 7, 1), (RGB{255, 0, 0}));
}

TEST_F(StereoEntries, FilmToRGBReadsEachFrameWithinItsRectangle) {
  // Frame 1 covers only the right half: it is read there, the rest of green stays white.
  Doc d = filmOf({solidContext(4, 2, 100, 0, 0), solidContext(2, 2, 0, 50, 0), solidContext(4, 2, 0, 0, 70)},
                 {LongRectangleS{0, 0, 4, 2}, LongRectangleS{2, 0, 4, 2}, LongRectangleS{0, 0, 4, 2}});
  ASSERT_TRUE(convertFilmToRGBChannels(context, d.get()));
  CGContextRef image = getCurrentImageContext(d.get());
  // Column 0 lies left of frame 1's rectangle, so green stays 255 there; column 3 reads that
  // frame's own column 1 and gets 50.
  EXPECT_EQ(rgbAt(image, 0, 0), (RGB{100, 255, 70}));
  EXPECT_EQ(rgbAt(image, 3, 1), (RGB{100, 50, 70}));
  EXPECT_EQ(d.rec()->BitsProPixel, 32);

  // Two frames cannot fill three channels, so the conversion refuses.
  Doc two = filmOf({solidContext(4, 2, 1, 1, 1), solidContext(4, 2, 2, 2, 2)});
  EXPECT_FALSE(convertFilmToRGBChannels(context, two.get()));
}

TEST_F(StereoEntries, ReversingTheLargestFilm) {
  Doc d = newDocument(solidContext(2, 2, 0, 0, 0));
  T_BildRecS* r = d.rec();
  r->FilmPtr = allocateFilmTable();
  r->FilmTyp = FOUR_CHAR_CODE("GIFf");
  r->FilmBilderAnz = kMaxFilmFrames;
  // The test gives the frames no contexts; DelayZeit serves as a tag that shows where each record
  // went: the record tagged 0 must end up last.
  for (int i = 0; i < kMaxFilmFrames; ++i) r->FilmPtr->BildArr[i].DelayZeit = i;
  reverseFilmFrameOrder(context, d.get(), true);
  for (int i = 0; i < kMaxFilmFrames; ++i) ASSERT_EQ(r->FilmPtr->BildArr[i].DelayZeit, kMaxFilmFrames - 1 - i);
  EXPECT_EQ(r->FilmAktBild, 0);
}

}  // namespace
}  // namespace od
