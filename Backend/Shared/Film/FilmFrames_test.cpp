/*
 * Exercises the editing operations of a film: selecting, deleting, moving, inserting, converting,
 * and changing delays, colour tables and transparency. Each test starts from makeFilm, which gives
 * frame i the grey value 10 + i, so one byte of a bitmap tells which frame it is. The tests then
 * check three things that have to agree: the order of the table, the index FilmAktBild with the
 * count FilmBilderAnz, and the pixels of the current image. Slots behind the count are expected to
 * be all zero bytes.
 */
#include "Backend/Shared/Film/FilmFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

constexpr SInt64 kW = 8, kH = 4;

// At 8 bits grey the first byte is the whole top left pixel. It stands for the entire bitmap
// wherever the fixture filled it with one value.
UInt8 firstByte(CGContextRef c) { return *static_cast<const UInt8*>(CGBitmapContextGetData(c)); }

/// A grey GIF animation of `frames` frames, frame i filled with 10 + i; frame 0 shown.
std::shared_ptr<ODDocumentData> makeFilm(int frames) {
  auto doc = ODDocumentData::create(nullptr);
  T_BildRecS* r = doc->bildPtr();
  r->Breite = kW;
  r->Hoehe = kH;
  r->BitsProPixel = 8;
  ContextPtr image(ODQCreateGrayBitmapContext(kW, kH, 8));
  setCurrentImageContext(doc.get(), image.get());
  r->FilmPtr = allocateFilmTable();
  r->FilmTyp = FOUR_CHAR_CODE("GIFf");
  for (int i = 0; i < frames; ++i) {
    ContextPtr frame(ODQCreateGrayBitmapContext(kW, kH, 8));
    // The value has to differ from frame to frame, because the tests recognise a moved frame by
    // its pixels and not by its index.
    std::memset(CGBitmapContextGetData(frame.get()), 10 + i, ODQGetBitmapContextDataSize(frame.get()));
    setFilmFrameContext(doc.get(), i, frame.get());
    r->FilmPtr->BildArr[i].FrameRect = LongRectangleS{0, 0, kW, kH};
    r->FilmPtr->BildArr[i].DelayZeit = 100;
    r->FilmPtr->BildArr[i].Gueltig = 1;
  }
  r->FilmBilderAnz = frames;
  // A film of 0 frames has nothing to select, so its image keeps the context set above.
  if (frames > 0) selectFilmFrame(doc.get(), 0);
  return doc;
}

/// The fill value of every frame in table order.
std::vector<int> frameOrder(ODDocumentData* doc) {
  // The length comes from FilmBilderAnz, so an empty film gives an empty list. In a film of three,
  // values 11, 12, 10 read back as 1, 2, 0.
  std::vector<int> order;
  for (SInt32 i = 0; i < doc->bildPtr()->FilmBilderAnz; ++i)
    order.push_back(firstByte(getFilmFrameContext(doc, i)) - 10);
  return order;
}

// Compares the whole record byte by byte, so a leftover delay, rectangle or context pointer is
// enough to make a slot count as occupied.
bool slotIsEmpty(const T_FrameRecS& slot) {
  static const T_FrameRecS zero{};
  return std::memcmp(&slot, &zero, sizeof zero) == 0;
}

// In a film of three, -1 means the last frame and an index past the end falls back to frame 0. The
// cases share one document, so each starts from the frame the case before left: index 3 is asked
// for while frame 2 is shown, which makes the change to 0 visible.
TEST(FilmFrames, SelectResolvesTheIndexAndShowsTheFrame) {
  struct Case {
    SInt64 index;
    SInt16 shown;
  } cases[] = {{-1, 2}, {3, 0}, {99, 0}, {1, 1}, {2, 2}};
  auto doc = makeFilm(3);
  for (const Case& c : cases) {
    selectFilmFrame(doc.get(), c.index);
    EXPECT_EQ(doc->bildPtr()->FilmAktBild, c.shown) << c.index;
    EXPECT_EQ(firstByte(getCurrentImageContext(doc.get())), 10 + c.shown) << c.index;
  }
}

// Deleting closes the gap, so the same index then names the frame that followed. With 3 frames and
// index 1, the list 0, 1, 2 becomes 0, 2 and index 1 now means old frame 2. Only when the last
// frame goes must the index step back, from 2 to 1.
TEST(FilmFrames, DeletingKeepsTheCurrentIndexInsideTheFilm) {
  struct Case {
    int frames;
    SInt16 current;
    SInt16 currentAfter;
    std::vector<int> orderAfter;
  } cases[] = {
      {3, 2, 1, {0, 1}},  // the last frame: the new last frame becomes current
      {3, 1, 1, {0, 2}},
      {3, 0, 0, {1, 2}},
      {1, 0, 0, {}},      // the only frame: an empty film, index 0
  };
  for (const Case& c : cases) {
    auto doc = makeFilm(c.frames);
    selectFilmFrame(doc.get(), c.current);
    deleteCurrentFilmFrame(nullptr, doc.get());
    const T_BildRecS* r = doc->bildPtr();
    EXPECT_EQ(r->FilmBilderAnz, c.frames - 1);
    EXPECT_EQ(r->FilmAktBild, c.currentAfter);
    EXPECT_EQ(frameOrder(doc.get()), c.orderAfter);
    // The vacated slot behind the film is empty again, and so is the spare.
    EXPECT_TRUE(slotIsEmpty(r->FilmPtr->BildArr[c.frames - 1]));
    EXPECT_TRUE(slotIsEmpty(r->FilmPtr->BildArr[c.frames]));
    if (r->FilmBilderAnz > 0) {
      EXPECT_LT(r->FilmAktBild, r->FilmBilderAnz);
      // Frame 0 has to keep a whole-canvas rectangle, also when the old frame 1 has moved down
      // into its slot.
      const LongRectangleS full{0, 0, kW, kH};
      EXPECT_EQ(std::memcmp(&r->FilmPtr->BildArr[0].FrameRect, &full, sizeof full), 0);
    }
    removeDocCurrentFilmFrame(nullptr, doc.get());  // an empty film stays empty
  }
}

// The index follows the frame and not the position. Moving 0 to 2 takes frame 0 out and puts it at
// the end, giving 1, 2, 0; the current frame 1 then sits at index 0. An invalid source or target
// leaves both order and index alone.
TEST(FilmFrames, MovingKeepsTheCurrentFrame) {
  struct Case {
    SInt64 from, to;
    SInt16 current, currentAfter;
    std::vector<int> order;
  } cases[] = {
      {0, 2, 1, 0, {1, 2, 0}},
      {2, 0, 1, 2, {2, 0, 1}},
      {1, 1, 1, 1, {0, 1, 2}},
      {0, 3, 1, 1, {0, 1, 2}},   // outside the film: nothing
      {-1, 0, 1, 1, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    auto doc = makeFilm(3);
    selectFilmFrame(doc.get(), c.current);
    moveDocFilmFrame(doc.get(), c.from, c.to);
    EXPECT_EQ(doc->bildPtr()->FilmAktBild, c.currentAfter) << c.from << "->" << c.to;
    EXPECT_EQ(frameOrder(doc.get()), c.order) << c.from << "->" << c.to;
  }
}

TEST(FilmFrames, InsertingGoesBehindTheCurrentFrameAndAFullTableIsRefused) {
  auto doc = makeFilm(2);
  ODGWorld* world = nullptr;
  ASSERT_EQ(createODGWorld(&world, kW, kH, 8), 0);
  // Zero differs from the fixture's values 10 and 11, so the inserted picture cannot be mistaken
  // for a neighbour.
  std::memset(world->pixels, 0, std::size_t(world->rowBytes * kH));
  selectFilmFrame(doc.get(), 0);
  ASSERT_TRUE(insertFilmFrameFromODGWorld(nullptr, world, doc.get()));
  T_BildRecS* r = doc->bildPtr();
  EXPECT_EQ(r->FilmBilderAnz, 3);
  EXPECT_EQ(r->FilmAktBild, 1);
  // The same delay as the fixture's frames have, although the world itself brings none.
  EXPECT_EQ(r->FilmPtr->BildArr[1].DelayZeit, 100);
  // The new frame needs a bitmap of its own; sharing one with frame 0 would let drawing on either
  // change both.
  EXPECT_NE(getFilmFrameContext(doc.get(), 1), getFilmFrameContext(doc.get(), 0));
  EXPECT_EQ(firstByte(getFilmFrameContext(doc.get(), 2)), 11);

  // Fill the table to its last frame: the spare slot must stay untouched.
  auto source = makeFilm(1);
  while (r->FilmBilderAnz < kMaxFilmFrames) ASSERT_TRUE(appendFilmFrameFromDocument(doc.get(), source.get(), false));
  // Capturing must begin before the refused call, as the message is written during it. The
  // insertion further down runs after the capture has ended, so only its result is checked.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(appendFilmFrameFromDocument(doc.get(), source.get(), false));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[OD] FilmBilderAnz is out of valid range"),
            std::string::npos);
  EXPECT_FALSE(insertFilmFrameFromODGWorld(nullptr, world, doc.get()));
  EXPECT_EQ(r->FilmBilderAnz, kMaxFilmFrames);
  // Index kMaxFilmFrames lies one behind the last usable frame. A refused insertion must not have
  // written there before giving up.
  EXPECT_TRUE(slotIsEmpty(r->FilmPtr->BildArr[kMaxFilmFrames]));
  disposeODGWorld(&world);
}

TEST(FilmFrames, PlainImageBecomesOneFrameAnimation) {
  auto doc = makeFilm(0);
  T_BildRecS* r = doc->bildPtr();
  // makeFilm sets the film type and allocates the table even for 0 frames. Both are taken back
  // here, so that the document counts as a plain image.
  r->FilmTyp = kBlankFourCharCode;
  freeSizedBlock(&r->FilmPtr);
  EXPECT_FALSE(isDocFilmFile(doc.get()));
  EXPECT_TRUE(isDocFilmLoop(doc.get()));  // not a frame animation: always loops
  ASSERT_TRUE(convertDocToGIFAnimation(nullptr, doc.get()));
  EXPECT_TRUE(isDocFilmLikeGIF(doc.get()));
  EXPECT_EQ(getDocFilmFrameCount(doc.get()), 1);
  EXPECT_EQ(r->FilmPtr->BildArr[0].DelayZeit, 60);
  EXPECT_NE(r->FilmPtr->BildArr[0].FramePalettePtr, nullptr);
  EXPECT_FALSE(convertDocToGIFAnimation(nullptr, doc.get()));  // already a film
}

// Delays are set in milliseconds and read in ticks of 1/60 second, cut down and not rounded: 10 ms
// are 0.6 ticks and give 0, while 100 ms give exactly 6.
TEST(FilmFrames, DelaysColourTablesAndTransparency) {
  auto doc = makeFilm(2);
  struct Case {
    SInt32 milliseconds, ticks;
  } delays[] = {{100, 6}, {10, 0}, {1000, 60}};
  for (const Case& c : delays) {
    setDocCurrentFrameDelay(doc.get(), c.milliseconds, false);
    EXPECT_EQ(getDocFrameDelayTicks(doc.get()), c.ticks);
  }
  // Frame 0 is shown, yet frame 1 is the one checked: the last argument extends the change beyond
  // the current frame.
  setDocCurrentFrameDelay(doc.get(), 40, true);
  EXPECT_EQ(doc->bildPtr()->FilmPtr->BildArr[1].DelayZeit, 40);

  doc->bildPtr()->FilmPtr->BildArr[0].FrameCustomColorTable = 1;
  EXPECT_FALSE(hasDocCurrentFrameLocalColorTable(doc.get()));  // frame 0 never has one
  selectFilmFrame(doc.get(), 1);
  setDocCurrentFrameLocalColorTable(doc.get(), true);
  EXPECT_TRUE(hasDocCurrentFrameLocalColorTable(doc.get()));
  // 256 entries of RGBColor, each three 16-bit components: 256 * 6 = 1536 bytes.
  EXPECT_EQ(getSizedBlockSize(doc->bildPtr()->FilmPtr->BildArr[1].FramePalettePtr), 1536u);
  setDocCurrentFrameLocalColorTable(doc.get(), false);
  EXPECT_EQ(doc->bildPtr()->FilmPtr->BildArr[1].FramePalettePtr, nullptr);

  // On frame 1 the setting stays with the frame and the image's own TransparentAktiv remains 0.
  // Only the same call on frame 0, below, raises it, so this order shows the difference.
  setDocCurrentFrameTransparent(doc.get(), true, false);
  EXPECT_TRUE(isDocCurrentFrameTransparent(doc.get()));
  EXPECT_EQ(doc->bildPtr()->TransparentAktiv, 0);
  selectFilmFrame(doc.get(), 0);
  setDocCurrentFrameTransparent(doc.get(), true, false);
  EXPECT_EQ(doc->bildPtr()->TransparentAktiv, 1);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// A 4 × 2 picture goes into an 8 × 4 film. It is widened to the full canvas over the pixels of the
// frame shown, so the new frame reads 77 at x = 0 and frame 0's value 10 at x = 7.
TEST(FilmFrames, ClipboardPictureBecomesAFullCanvasFrame) {
  auto doc = makeFilm(2);
  // One flagged frame is enough for the film to count as using local tables, which is why the
  // inserted frame is expected to carry a palette.
  doc->bildPtr()->FilmPtr->BildArr[1].FrameCustomColorTable = 1;  // local tables in use
  ContextPtr small(ODQCreateGrayBitmapContext(4, 2, 8));
  std::memset(CGBitmapContextGetData(small.get()), 77, ODQGetBitmapContextDataSize(small.get()));
  CGPtr<CGImage> picture(CGBitmapContextCreateImage(small.get()));
  selectFilmFrame(doc.get(), 0);
  ASSERT_TRUE(insertDocFrameFromClipboard(nullptr, picture.get(), doc.get()));
  const T_BildRecS* r = doc->bildPtr();
  EXPECT_EQ(r->FilmBilderAnz, 3);
  EXPECT_EQ(r->FilmAktBild, 1);
  const T_FrameRecS& inserted = r->FilmPtr->BildArr[1];
  EXPECT_EQ(inserted.FrameRect.right, kW);  // expanded to the whole image
  EXPECT_EQ(inserted.FrameRect.bottom, kH);
  EXPECT_NE(inserted.FramePalettePtr, nullptr);
  CGContextRef pixels = getFilmFrameContext(doc.get(), 1);
  ASSERT_EQ(CGBitmapContextGetWidth(pixels), std::size_t(kW));
  const UInt8* top = static_cast<const UInt8*>(CGBitmapContextGetData(pixels));
  EXPECT_EQ(top[0], 77);                  // the picture sits at the top left
  EXPECT_EQ(top[kW - 1], 10);             // the rest shows the frame before
  EXPECT_EQ(firstByte(getCurrentImageContext(doc.get())), 77);  // and is shown
  EXPECT_EQ(firstByte(getFilmFrameContext(doc.get(), 2)), 11);
}

}  // namespace
}  // namespace od
