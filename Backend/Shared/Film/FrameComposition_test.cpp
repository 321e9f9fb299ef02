/*
 * Checks how partial frames are composed into whole pictures and how the canvas grows around them.
 * The film under test consists of small grey squares on a 6 × 4 image, so the expected result can
 * be written out as one row of pixel values. The expansion tests set rectangles, disposal methods
 * and transparency first, then call expandFramesToFullCanvas and read the stored composites. The
 * last test calls enlargeCanvasForFrames and compares the image with its inverted alpha, where 0
 * is opaque and 255 transparent.
 */
#include "Backend/Shared/Film/FrameComposition.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
constexpr SInt64 kFrameW = 6, kFrameH = 4;

/// A grey film of 6 × 4: frame 0 fills the image with 10; frames 1 and 2 are 2 × 2
/// squares of 100 and 200 at (1, 1) and (3, 1), each with the disposal method asked.
struct Film {
  // doc has to be declared before r: members are initialised in this order, and r points into the
  // record that doc owns.
  std::shared_ptr<ODDocumentData> doc = ODDocumentData::create(nullptr);
  T_BildRecS* r = doc->bildPtr();
  Film(SInt32 disposal0, SInt32 disposal1, SInt32 disposal2) {
    r->Breite = kFrameW, r->Hoehe = kFrameH, r->BitsProPixel = 8;
    // The background colour is white, so a place cleared by disposal method 2 reads 255 and stands
    // out from the values 10, 100 and 200.
    r->HFarbe = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    ContextPtr image(ODQCreateGrayBitmapContext(kFrameW, kFrameH, 8));
    std::memset(CGBitmapContextGetData(image.get()), 10, kFrameW * kFrameH);
    setCurrentImageContext(doc.get(), image.get());
    r->FilmPtr = allocateFilmTable();
    r->FilmTyp = FOUR_CHAR_CODE("GIFf");
    add(0, 0, kFrameW, kFrameH, 10, disposal0);
    add(1, 1, 2, 2, 100, disposal1);
    add(3, 1, 2, 2, 200, disposal2);
  }
  // Appends a frame at index FilmBilderAnz and raises the count. The bitmap is only w × h in size;
  // FrameRect says where it lies, with right and bottom exclusive, so a 2 × 2 square at (3, 1)
  // gets {3, 1, 5, 3}.
  void add(SInt32 left, SInt32 top, SInt32 w, SInt32 h, UInt8 value, SInt32 disposal) {
    const SInt32 i = r->FilmBilderAnz++;
    ContextPtr pixels(ODQCreateGrayBitmapContext(std::size_t(w), std::size_t(h), 8));
    std::memset(CGBitmapContextGetData(pixels.get()), value, std::size_t(w * h));
    setFilmFrameContext(doc.get(), i, pixels.get());
    r->FilmPtr->BildArr[i].FrameRect = LongRectangleS{left, top, left + w, top + h};
    r->FilmPtr->BildArr[i].DisposalMethod = disposal;
  }
  /// Row 1 of frame i (the row the squares cross).
  std::vector<int> row1(SInt64 i) {
    // Reads kFrameW pixels, so frames 1 and 2 can be asked only after the expansion, when their
    // bitmaps are as wide as the image. The offset uses the context's row length, which may be
    // larger than the width.
    CGContextRef c = getFilmFrameContext(doc.get(), i);
    const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(c)) + CGBitmapContextGetBytesPerRow(c);
    return std::vector<int>(p, p + kFrameW);
  }
};

// A frame's method takes effect just before the next frame is drawn. With methods 1, 2, 1 frame 1
// still shows its 100s; before frame 2 is drawn, columns 1 and 2 turn to 255, and then 200 lands
// in columns 3 and 4. Frame 0's method is applied to the whole image, so 2 there leaves 255
// everywhere around frame 1's square.
TEST(FrameComposition, DisposalMethodsDecideWhatTheNextFrameSees) {
  struct Case {
    SInt32 d0, d1, d2;
    std::vector<int> frame1, frame2;
  };
  const Case cases[] = {
      {1, 1, 1, {10, 100, 100, 10, 10, 10}, {10, 100, 100, 200, 200, 10}},    // frames accumulate
      {0, 0, 0, {10, 100, 100, 10, 10, 10}, {10, 100, 100, 200, 200, 10}},    // none is like keep
      {1, 3, 1, {10, 100, 100, 10, 10, 10}, {10, 10, 10, 200, 200, 10}},      // 3 restores the place
      {1, 2, 1, {10, 100, 100, 10, 10, 10}, {10, 255, 255, 200, 200, 10}},    // own place to the background
      {2, 1, 1, {255, 100, 100, 255, 255, 255}, {255, 100, 100, 200, 200, 255}},  // frame 0 clears everything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.d0 << c.d1 << c.d2);
    // Expansion overwrites rectangles and bitmaps, so each case needs a fresh film.
    Film f(c.d0, c.d1, c.d2);
    expandFramesToFullCanvas(f.doc.get());
    // Holds for method 2 on frame 0 as well, because the clearing comes before its pixels are
    // drawn.
    EXPECT_EQ(f.row1(0), (std::vector<int>{10, 10, 10, 10, 10, 10}));
    EXPECT_EQ(f.row1(1), c.frame1);
    EXPECT_EQ(f.row1(2), c.frame2);
    EXPECT_EQ(f.r->FilmPtr->BildArr[2].FrameRect, (LongRectangleS{0, 0, kFrameW, kFrameH}));
    // The old place must survive in OrgFrameRect: the disposal of a frame is limited to that area,
    // while FrameRect already covers the whole image.
    EXPECT_EQ(f.r->FilmPtr->BildArr[2].OrgFrameRect, (LongRectangleS{3, 1, 5, 3}));
    EXPECT_EQ(f.r->FilmAktBild, 0);
  }
  // A transparent next frame: the disposed place takes its transparent colour.
  Film t(1, 2, 1);
  t.r->FilmPtr->BildArr[2].FrameTransparentAktiv = 1;
  // For a grey frame the transparent colour is looked up in the image's palette by this index;
  // FrameTransparentRGB serves the other contexts.
  t.r->FilmPtr->BildArr[2].FrameTransparentIndex = 7;
  // Multiplying by 257 spreads an 8-bit value over 16 bits: 50 * 257 = 12850, and 12850 / 65535 is
  // exactly 50 / 255, so the filled place reads 50.
  t.r->Palette[7] = RGBColor{50 * 257, 50 * 257, 50 * 257};
  expandFramesToFullCanvas(t.doc.get());
  EXPECT_EQ(t.row1(2), (std::vector<int>{10, 50, 50, 200, 200, 10}));
}

// Follows the inverted alpha through row 1. Frame 0 leaves 0, 0, 0, 255, 255, 255. Frame 1 covers
// columns 1 to 4: its transparent pixels leave columns 1 and 2 at 0, and its opaque ones turn
// columns 3 and 4 to 0. Only column 5 stays transparent, which gives the alpha values expected at
// the end.
TEST(FrameComposition, TransparentPixelsOfAFrameKeepWhatLiesBeneath) {
  // An image with alpha: frame 0 opaque red on the left half, transparent on the right;
  // frame 1 (kept frame 0) a 4 × 2 frame at (1, 1) whose left two pixels are transparent
  // and right two opaque blue.
  auto doc = ODDocumentData::create(nullptr);
  T_BildRecS* r = doc->bildPtr();
  r->Breite = kFrameW, r->Hoehe = kFrameH, r->BitsProPixel = 32;
  auto paint = [](CGContextRef c, auto colourAt) {
    auto* base = static_cast<UInt8*>(CGBitmapContextGetData(c));
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
      for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x) {
        // Four bytes in memory order: alpha, red, green, blue. The checks below rely on it, with
        // offset 1 for red and offset 3 for blue.
        const std::array<UInt8, 4> p = colourAt(x, y);
        std::memcpy(base + y * CGBitmapContextGetBytesPerRow(c) + 4 * x, p.data(), 4);
      }
  };
  ContextPtr image(ODQCreateARGBBitmapContext(kFrameW, kFrameH));
  paint(image.get(), [](std::size_t x, std::size_t) {
    return x < 3 ? std::array<UInt8, 4>{255, 255, 0, 0} : std::array<UInt8, 4>{0, 0, 0, 0};
  });
  setCurrentImageContext(doc.get(), image.get());
  // Without an alpha context the composition would have nowhere to gather the opacity of the
  // frames.
  setCurrentAlphaFromARGBContext(doc.get(), false, image.get());
  r->FilmPtr = allocateFilmTable();
  r->FilmTyp = FOUR_CHAR_CODE("GIFf");
  ContextPtr first(copyCurrentImageContext(doc.get()));
  setFilmFrameContext(doc.get(), 0, first.get());
  r->FilmPtr->BildArr[0].FrameRect = LongRectangleS{0, 0, kFrameW, kFrameH};
  r->FilmPtr->BildArr[0].DisposalMethod = 1;
  ContextPtr second(ODQCreateARGBBitmapContext(4, 2));
  paint(second.get(), [](std::size_t x, std::size_t) {
    return x < 2 ? std::array<UInt8, 4>{0, 0, 0, 0} : std::array<UInt8, 4>{255, 0, 0, 255};
  });
  setFilmFrameContext(doc.get(), 1, second.get());
  r->FilmPtr->BildArr[1].FrameRect = LongRectangleS{1, 1, 5, 3};
  // The frame's bitmap has alpha of its own, so its alpha decides what shows through, and no
  // colour is masked out.
  r->FilmPtr->BildArr[1].FrameTransparentAktiv = 1;
  // The count has to be set before expanding, since the expansion takes the number of frames from
  // it and returns at once for 0.
  r->FilmBilderAnz = 2;
  expandFramesToFullCanvas(doc.get());
  CGContextRef composite = getFilmFrameContext(doc.get(), 1);
  const auto* row = static_cast<const UInt8*>(CGBitmapContextGetData(composite)) +
                    CGBitmapContextGetBytesPerRow(composite);
  const std::array<int, kFrameW> alpha = {row[0], row[4], row[8], row[12], row[16], row[20]};
  EXPECT_EQ(alpha, (std::array<int, kFrameW>{255, 255, 255, 255, 255, 0}));
  EXPECT_EQ(row[4 + 1], 255);   // red stays under the transparent pixels
  EXPECT_EQ(row[12 + 3], 255);  // blue where the frame is opaque
}

TEST(FrameComposition, EnlargingKeepsTheImageAndGrowsTheAlpha) {
  Film f(1, 1, 1);
  ContextPtr alpha(ODQCreateGrayBitmapContext(kFrameW, kFrameH, 8));
  setCurrentAlphaContext(f.doc.get(), alpha.get());  // opaque all over
  f.r->Palette[3] = RGBColor{60 * 257, 60 * 257, 60 * 257};
  // Margins of 2 left, 1 above, 0 right and 3 below turn 6 × 4 into 8 × 8, filled from palette
  // entry 3.
  enlargeCanvasForFrames(f.doc.get(), 2, 1, 0, 3, 3);
  EXPECT_EQ(f.r->Breite, kFrameW + 2);
  EXPECT_EQ(f.r->Hoehe, kFrameH + 4);
  // Both contexts are fetched after the call because enlarging replaces them with new ones.
  CGContextRef image = getCurrentImageContext(f.doc.get());
  CGContextRef grown = getCurrentAlphaContext(f.doc.get());
  ASSERT_EQ(CGBitmapContextGetWidth(image), std::size_t(kFrameW + 2));
  ASSERT_EQ(CGBitmapContextGetWidth(grown), std::size_t(kFrameW + 2));
  ASSERT_EQ(CGBitmapContextGetHeight(grown), std::size_t(kFrameH + 4));
  const auto* px = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  const auto* a = static_cast<const UInt8*>(CGBitmapContextGetData(grown));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(image), arb = CGBitmapContextGetBytesPerRow(grown);
  EXPECT_EQ(px[0], 60);           // margin: the fill entry
  EXPECT_EQ(a[0], 255);           // and transparent
  EXPECT_EQ(px[rb + 2], 10);      // the old image at (2, 1)
  EXPECT_EQ(a[arb + 2], 0);       // still opaque
  // The old image now fills rows 1 to 4, so row kFrameH + 1 = 5 is the first row of the lower
  // margin.
  EXPECT_EQ(px[(kFrameH + 1) * rb + 2], 60);
  // Nothing happens when the image would vanish.
  enlargeCanvasForFrames(f.doc.get(), -(kFrameW + 2), 0, 0, 0, 0);
  // Taking 8 columns from a width of 8 leaves 0, so the call returns before it touches the
  // document.
  EXPECT_EQ(f.r->Breite, kFrameW + 2);
}

}  // namespace
}  // namespace od
