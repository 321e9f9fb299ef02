/*
 * Exercises the ready-to-draw context from its creation to the images made from it, then film
 * frames, then whole composed pictures. The tests of the context build a document, change its
 * record, layers, selection or pending adjustments, call update, and read bytes back. Order
 * matters: there is no cached image before the first update, and changed layer pixels reach a
 * composed context only through a further update. Layer lists run from the top layer at index 0 to
 * the bottom one at the back, and alpha contexts are inverted, 0 covering fully and 255 being
 * transparent. The last two tests compare whole pictures, first with another compositor and a
 * numpy model, then a partial update with a full one.
 */
#include "Backend/Shared/Editing/ReadyToDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/Editing/PendingAdjustmentValues.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

// Finds red by pixel depth: at 32 bits byte 0 holds the alpha or unused sample, so the colours
// start at byte 1, otherwise at byte 0. The three bytes are read as 8-bit samples, so the context
// must be RGB with 8 bits per sample.
std::array<int, 3> readyRgbAt(CGContextRef c, std::size_t x, std::size_t y) {
  const std::uint8_t* p = pixelAt(c, x, y);
  const std::size_t first = CGBitmapContextGetBitsPerPixel(c) == 32 ? 1 : 0;
  return {p[first], p[first + 1], p[first + 2]};
}

class ReadyToDrawTest : public CoreFixture {
 protected:
  // The region takes its size from the document's record, so the image dimensions must be final
  // before this is called. It only marks the rectangle; the pixels are lifted later, by
  // newFloatingSelectionContext.
  void select(Doc& d, CGRect r) {
    auto region = ODSelectionRegion::initEmptyWithSize(CGSize{double(d.rec()->Breite), double(d.rec()->Hoehe)});
    region->addRect(r);
    d.data->setSelectionRegion(region);
  }
  // The result is borrowed, so callers keep a bare pointer and do not release it. It may be the
  // layer's own context, in which case drawing into it changes the document, and a later update
  // may replace it.
  CGContextRef update(Doc& d, bool* reallocated = nullptr) {
    return updateReadyToDrawContext(context, d.get(), reallocated);
  }
};

TEST_F(ReadyToDrawTest, PlainLayerIsSharedOtherwiseComposedAndKept) {
  Doc d = newDocument(patterned(6, 4));
  bool fresh = false;
  // One opaque layer with nothing pending needs no composing, so the layer's own context is handed
  // out. The flag is true on this first update although no buffer was made; ImageReadyAllocated
  // tells the two cases apart, 0 for the borrowed layer and 1 for a buffer of the document's own.
  EXPECT_EQ(update(d, &fresh), getCurrentImageContext(d.get()));
  EXPECT_TRUE(fresh);
  EXPECT_EQ(d.rec()->ImageReadyAllocated, 0);
  EXPECT_EQ(getReadyToDrawContext(d.get()), getCurrentImageContext(d.get()));

  // An alpha channel: a composed RGB context with alpha, kept by the next update.
  setCurrentAlphaContext(d.get(), grayFilled(6, 4, 0).get());
  CGContextRef composed = update(d, &fresh);
  ASSERT_NE(composed, nullptr);
  EXPECT_NE(composed, getCurrentImageContext(d.get()));
  EXPECT_TRUE(fresh);
  EXPECT_EQ(d.rec()->ImageReadyAllocated, 1);
  EXPECT_TRUE(ODQHasBitmapContextAlpha(composed));
  EXPECT_EQ(CGBitmapContextGetWidth(composed), 6u);
  EXPECT_EQ(CGBitmapContextGetHeight(composed), 4u);
  // The alpha is 0 throughout, which covers fully, so the colours pass through unchanged. The
  // pattern's pixel (x, y) is (10x, 10y, 77), hence 20, 30, 77 at (2, 3); expected colours in the
  // other tests are read the same way.
  EXPECT_EQ(readyRgbAt(composed, 2, 3), (std::array<int, 3>{20, 30, 77}));
  // With size and kind unchanged the same buffer is composed into again, so the pointer stays
  // valid and the flag turns false.
  EXPECT_EQ(update(d, &fresh), composed);
  EXPECT_FALSE(fresh);

  // Removing it returns to the layer itself.
  setCurrentAlphaContext(d.get(), nullptr);
  EXPECT_EQ(update(d), getCurrentImageContext(d.get()));
  EXPECT_EQ(d.rec()->ImageReadyAllocated, 0);

  // A pending adjustment previews in a buffer of its own, without alpha here.
  setDocAdjustBrightness(d.get(), 101);
  CGContextRef adjusted = update(d);
  EXPECT_NE(adjusted, getCurrentImageContext(d.get()));
  EXPECT_EQ(d.rec()->ImageReadyAllocated, 1);
  EXPECT_FALSE(ODQHasBitmapContextAlpha(adjusted));
  setDocAdjustBrightness(d.get(), 100);
  EXPECT_EQ(update(d), getCurrentImageContext(d.get()));

  // A new image size is seen as stale and remakes the buffer.
  setCurrentAlphaContext(d.get(), grayFilled(6, 4, 0).get());
  // This update gives the document a 6 x 4 buffer first; without it there would be no old size to
  // be stale when the width becomes 5.
  update(d);
  setImageDimensions(d.get(), 5, 4);
  EXPECT_TRUE(isReadyToDrawSizeStale(d.get()));
  EXPECT_EQ(CGBitmapContextGetWidth(update(d, &fresh)), 5u);
  EXPECT_TRUE(fresh);
}

// A grey layer alone could be shown as it is, but with a floating selection over it the ready
// context must be a separate RGB buffer.
TEST_F(ReadyToDrawTest, GrayImageWithFloatingSelectionComposesInRGB) {
  Doc d = newDocument(filledContext(4, 4, 8, true, 3));
  d.rec()->FarbModus = 3;
  select(d, CGRectMake(1, 1, 2, 2));
  // The returned context is retained, so CGPtr releases this reference. It is the same object the
  // document now holds as its selection context, not a copy.
  CGPtr<CGContext> floating(newFloatingSelectionContext(context, d.get()));
  ASSERT_TRUE(floating);
  EXPECT_EQ(getSelectionContext(d.get()), floating.get());  // the selection now floats
  CGContextRef ready = update(d);
  ASSERT_NE(ready, nullptr);
  EXPECT_FALSE(ODQIsBitmapContextGray(ready));
  EXPECT_EQ(d.rec()->ImageReadyAllocated, 1);

  // Without a selection there is nothing to lift.
  Doc plain = newDocument(filledContext(4, 4, 8, true, 3));
  EXPECT_EQ(newFloatingSelectionContext(context, plain.get()), nullptr);
  EXPECT_FALSE(hasSelectionContext(plain.get()));
}

TEST_F(ReadyToDrawTest, RectangleUpdateRecomposesOnlyAComposedContext) {
  // Shared: the ready context is the layer, which a rectangle update must not paint over.
  Doc d = newDocument(patterned(6, 4));
  // A red background makes a wrong repaint visible: had the rectangle update drawn into the shared
  // layer, pixel (1, 1) would no longer be 10, 10, 77.
  d.rec()->HFarbe = RGBColor{65535, 0, 0};
  update(d);
  updateReadyToDrawContextInRect(context, d.get(), CGRectMake(0, 0, 6, 4));
  EXPECT_EQ(readyRgbAt(getCurrentImageContext(d.get()), 1, 1), (std::array<int, 3>{10, 10, 77}));

  // Composed: only the rectangle takes the layer's new pixels.
  setCurrentAlphaContext(d.get(), grayFilled(6, 4, 0).get());
  CGContextRef ready = update(d);
  CGContextRef layer = getCurrentImageContext(d.get());
  // The layer turns blue as a whole, but the composed buffer is separate and keeps the old colours
  // until updated. After a 2 x 2 rectangle update, (1, 1) is blue while (3, 3) still has 30, 30,
  // 77.
  CGContextSetRGBFillColor(layer, 0, 0, 1, 1);
  CGContextFillRect(layer, CGRectMake(0, 0, 6, 4));
  updateReadyToDrawContextInRect(context, d.get(), CGRectMake(0, 0, 2, 2));
  EXPECT_EQ(readyRgbAt(ready, 1, 1), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(readyRgbAt(ready, 3, 3), (std::array<int, 3>{30, 30, 77}));
  CGPtr<CGImage> whole(newUpdatedReadyToDrawImageForRect(context, d.get(), CGRectMake(0, 0, 1, 1)));
  ASSERT_TRUE(whole);
  EXPECT_EQ(CGImageGetWidth(whole.get()), 6u);  // the whole image, not the rectangle
}

TEST_F(ReadyToDrawTest, FloatingSelectionWithTransparentCopyLeavesBackgroundOut) {
  for (bool transparentCopy : {true, false}) {
    SCOPED_TRACE(transparentCopy);
    Doc d = newDocument(patterned(6, 4));
    // White is made the background colour, the one a transparent copy leaves out of the floating
    // pixels.
    d.rec()->HFarbe = RGBColor{65535, 65535, 65535};
    setParamUseTransparentCopy(params, transparentCopy ? 1 : 0);
    select(d, CGRectMake(1, 1, 3, 2));
    // The fills below go into the document's own selection context, so the following update sees
    // them without setting anything back.
    CGPtr<CGContext> floating(newFloatingSelectionContext(context, d.get()));
    ASSERT_TRUE(floating);
    CGContextSetRGBFillColor(floating.get(), 1, 1, 1, 1);  // the background colour ...
    CGContextFillRect(floating.get(), CGRectMake(0, 0, 3, 2));
    CGContextSetRGBFillColor(floating.get(), 1, 0, 0, 1);  // ... but for one pixel
    CGContextFillRect(floating.get(), CGRectMake(0, 0, 1, 1));
    CGContextRef ready = update(d);
    ASSERT_NE(ready, nullptr);
    // The selection starts at (1, 1), so floating pixel (0, 0), the red one, lands here. Image
    // pixel (3, 2) is floating pixel (2, 1), which is white: the layer's 30, 20, 77 shows through
    // with transparent copy, white without it.
    EXPECT_EQ(readyRgbAt(ready, 1, 1), (std::array<int, 3>{255, 0, 0}));
    const std::array<int, 3> behind = transparentCopy ? std::array<int, 3>{30, 20, 77} : std::array<int, 3>{255, 255, 255};
    EXPECT_EQ(readyRgbAt(ready, 3, 2), behind);
    EXPECT_EQ(readyRgbAt(ready, 5, 3), (std::array<int, 3>{50, 30, 77}));  // outside the selection
  }
  setParamUseTransparentCopy(params, 0);
}

TEST_F(ReadyToDrawTest, CachedAndScaledImages) {
  Doc d = newDocument(patterned(8, 4));
  EXPECT_EQ(newCachedReadyToDrawImage(context, d.get(), false), nullptr);  // none before an update
  EXPECT_EQ(newScaledReadyToDrawImage(context, d.get(), true, kCGInterpolationHigh, 4, 2), nullptr);
  update(d);
  // Fractional sizes are cut, not rounded to the nearest: 4.9 x 2.2 gives 4 x 2.
  CGPtr<CGImage> scaled(newScaledReadyToDrawImage(context, d.get(), false, kCGInterpolationNone, 4.9, 2.2));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(CGImageGetWidth(scaled.get()), 4u);
  EXPECT_EQ(CGImageGetHeight(scaled.get()), 2u);

  // A plain layer's image has the transparent colour keyed out.
  d.rec()->TransparentAktiv = 1;
  // Record colours have 16 bits per sample; multiplying by 257 widens an 8-bit value exactly, 255
  // becoming 65535. The key is the pattern's colour at (2, 1), which is 20, 10, 77.
  d.rec()->TransparentRGB = RGBColor{20 * 257, 10 * 257, 77 * 257};
  // No update runs between setting the key and this call, so the keying is applied when the image
  // is made, not when the context is composed.
  CGPtr<CGImage> keyed(newCachedReadyToDrawImage(context, d.get(), false));
  ASSERT_TRUE(keyed);
  ContextPtr drawn(ODQCreateARGBBitmapContext(8, 4));
  CGContextDrawImage(drawn.get(), CGRectMake(0, 0, 8, 4), keyed.get());
  EXPECT_EQ(pixelAt(drawn.get(), 2, 1)[0], 0);    // the keyed colour is transparent
  EXPECT_EQ(pixelAt(drawn.get(), 3, 1)[0], 255);  // its neighbour is not
}

class FilmFrameTest : public ReadyToDrawTest {
 protected:
  // Builds a document with a single film frame. The film record and the frame count are in place
  // before the frame's context is set, and that context is separate from the document's layer, so
  // a frame may differ from the image in kind.
  Doc film(std::size_t w, std::size_t h, CGContextRef frameContext) {
    Doc d = newDocument(patterned(w, h));
    d.rec()->FilmTyp = FOUR_CHAR_CODE("GIFf");
    d.rec()->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
    d.rec()->FilmBilderAnz = 1;
    setFilmFrameContext(d.get(), 0, frameContext);
    return d;
  }
};

TEST_F(FilmFrameTest, FrameImagesKeepTheImageAspectRatio) {
  ContextPtr frame = patterned(300, 100);
  Doc d = film(300, 100, frame.get());
  struct Case {
    SInt32 w, h;
    std::size_t outW, outH;
  };
  // The frame is fitted into the box by its tighter side. For 300 x 100 in a 100 x 100 box the
  // height is 100 x 100 / 300 = 33.3, giving 33; a width of 1 would give a height of 0.33, which
  // is raised to 1; in 600 x 100 the height limits it to 300 x 100. An empty box yields no image.
  for (const Case& c : {Case{100, 100, 100, 33}, Case{1, 100, 1, 1}, Case{600, 100, 300, 100}, Case{0, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    CGPtr<CGImage> image(newFilmFrameImage(d.get(), 0, c.w, c.h, true));
    if (c.outW == 0) {
      EXPECT_FALSE(image);
      continue;
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetWidth(image.get()), c.outW);
    EXPECT_EQ(CGImageGetHeight(image.get()), c.outH);
  }
  // The film has one frame, so 0 is the only valid index; 1 and -1 test both sides of the range.
  EXPECT_EQ(newFilmFrameImage(d.get(), 1, 10, 10, true), nullptr);   // no such frame
  EXPECT_EQ(newFilmFrameImage(d.get(), -1, 10, 10, true), nullptr);
}

TEST_F(FilmFrameTest, FrameTransparentColour) {
  ContextPtr gray(ODQCreateGrayBitmapContext(4, 2, 8));
  Doc d = film(4, 2, gray.get());
  T_FrameRecS& f = d.rec()->FilmPtr->BildArr[0];
  // Starts as true so that the check below proves the function writes the flag itself when the
  // frame has no transparent colour.
  bool active = true;
  RGBColor color{};
  SInt32 index = -1;
  getFilmFrameTransparentColor(d.get(), 0, &active, &color, &index);
  EXPECT_FALSE(active);

  f.FrameTransparentAktiv = 1;
  f.FrameTransparentIndex = 7;
  f.FrameTransparentRGB = RGBColor{1, 2, 3};
  // Differs from FrameTransparentRGB on purpose of the check: the result shows which of the two
  // sources was read.
  d.rec()->Palette[7] = RGBColor{100, 200, 300};
  getFilmFrameTransparentColor(d.get(), 0, &active, &color, &index);
  EXPECT_TRUE(active);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(color, (RGBColor{100, 200, 300}));  // a grey frame's colour is its palette entry
  f.FrameTransparentIndex = 300;  // hostile: outside the table
  // An index beyond the palette must not be used to read from it; the colour falls back to black.
  getFilmFrameTransparentColor(d.get(), 0, &active, &color, &index);
  EXPECT_EQ(color, (RGBColor{0, 0, 0}));

  ContextPtr rgb = patterned(4, 2);
  setFilmFrameContext(d.get(), 0, rgb.get());
  // The index is still 300 here, yet the colour is valid: for an RGB frame it comes from
  // FrameTransparentRGB and the palette is not consulted. The frame's own context decides this, as
  // the document's layer was RGB all along.
  getFilmFrameTransparentColor(d.get(), 0, &active, &color, &index);
  EXPECT_EQ(color, (RGBColor{1, 2, 3}));
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// What the window shows is what the general compositor (exports, flattening) draws, byte
// for byte: random layers placed off the origin, partly outside, at several opacities,
// once all composed in one pass over the rows (the ready context) and once layer by layer
// (compositeLayersIntoContext over a filled target). Both are checked against the OVER of
// the layers in floating point (numpy), within the rounding of one level.
TEST_F(ReadyToDrawTest, ComposingByRowsMatchesTheGeneralCompositorAndTheOverFormula) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "Debian's python3-numpy");
  constexpr std::size_t W = 37, H = 23;
  // A fixed seed gives the same layers on each run, so a failure can be repeated.
  std::mt19937 random(7);
  auto randomContext = [&](std::size_t w, std::size_t h, bool gray) {
    ContextPtr c = filledContext(w, h, gray ? 8 : 32, gray, 0);
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
    // Random bytes also fill the unused first sample of colour pixels, so a compositor that
    // mistook it for alpha would be caught. In alpha contexts every fifth byte is then forced: 255
    // (transparent) at 0, 0 (opaque) at 5, 255 at 10, and so on.
    for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(c.get()); ++i) p[i] = std::uint8_t(random());
    // Some fully opaque and fully transparent pixels among the alpha values.
    if (gray)
      for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(c.get()); i += 5) p[i] = (i / 5) % 2 ? 0 : 255;
    return c;
  };
  test::ScratchFolder folder;
  for (double opacity : {1.0, 0.6, 0.35, 0.02}) {
    SCOPED_TRACE(opacity);
    defaults->setBool(true, "ODDisplayWithAlpha");
    Doc d = newDocument(randomContext(W, H, false));
    // The model starts from transparent black, so any trace of this background colour in the
    // result would be a mismatch.
    d.rec()->HFarbe = RGBColor{0, 30000, 65535};
    d.rec()->FarbModus = 4;  // colour: the flattened copy is RGB
    getLayerList(d.get())->back()->setImageAlphaContext(randomContext(W, H, true).get());
    struct Placed {
      std::size_t w, h;
      long x, y;
      double opacity;
      bool alpha;
    };
    // On the 37 x 23 image the first layer covers only columns 30 to 36 and rows 0 to 5, cut at
    // the right and the top; the third covers columns 0 to 12 and rows 5 to 22, cut at the left
    // and the bottom. The second lies wholly inside.
    const Placed placed[] = {{11, 9, 30, -3, opacity, true}, {20, 6, 4, 2, 1.0, false}, {15, 30, -2, 5, opacity, true}};
    ODLayerList* layers = getLayerList(d.get());
    for (const Placed& p : placed) {
      auto layer = std::make_shared<ODBitmapLayer>();
      layer->setImageContext(randomContext(p.w, p.h, false).get());
      if (p.alpha) layer->setImageAlphaContext(randomContext(p.w, p.h, true).get());
      layer->setPosition(CGPoint{double(p.x), double(p.y)});
      layer->setOpacity(p.opacity);
      // Inserting at the front puts each new layer above the earlier ones, so the last entry of
      // placed ends on top.
      layers->insert(layers->begin(), layer);
    }
    CGContextRef ready = update(d);
    ASSERT_NE(ready, nullptr);
    ASSERT_TRUE(ODQHasBitmapContextAlpha(ready));

    ContextPtr general(ODQCreateBitmapContextLike(ready, W, H));
    // The general compositor draws over what the target holds, so it must start fully transparent
    // to match the ready context.
    CGContextClearRect(general.get(), CGRectMake(0, 0, W, H));
    compositeLayersIntoContext(context, general.get(), nullptr, *layers, true, 0, CGRectMake(0, 0, W, H), nullptr);
    ContextPtr exported(composeLayersIntoNewContext(context, d.get(), *layers, true, nullptr, false));
    ASSERT_NE(exported.get(), nullptr);
    ASSERT_EQ(CGBitmapContextGetBitsPerPixel(exported.get()), 32u);
    for (CGContextRef other : {general.get(), exported.get()}) {
      std::size_t differing = 0;
      // Compares 4 x W bytes of each row, leaving out padding at the row's end, which has no
      // defined content.
      for (std::size_t y = 0; y < H; ++y)
        differing += std::memcmp(pixelAt(ready, 0, y), pixelAt(other, 0, y), 4 * W) != 0;
      EXPECT_EQ(differing, 0u) << "rows differing from the ready context";
    }

    // The layers bottom first for numpy: pixels in rows from y = 0 up, position, opacity.
    std::ofstream list(folder.file("layers.txt"));
    int n = 0;
    // Runs from the back of the list to index 0 while n counts up, so file n belongs to line n of
    // layers.txt and the script can stack them in reading order.
    for (std::size_t i = layers->size(); i-- > 0; ++n) {
      const ODBitmapLayer& l = *(*layers)[i];
      const std::size_t w = CGBitmapContextGetWidth(l.imageContext()), h = CGBitmapContextGetHeight(l.imageContext());
      std::vector<std::uint8_t> pixels, inverted;
      // Rows are copied without their padding, since the script reshapes each file to exactly h x
      // w pixels.
      for (std::size_t y = 0; y < h; ++y) {
        pixels.insert(pixels.end(), pixelAt(l.imageContext(), 0, y), pixelAt(l.imageContext(), 0, y) + 4 * w);
        if (l.imageAlphaContext())
          inverted.insert(inverted.end(), pixelAt(l.imageAlphaContext(), 0, y), pixelAt(l.imageAlphaContext(), 0, y) + w);
      }
      // A layer without alpha gets zeros, which in the inverted form mean full coverage.
      if (inverted.empty()) inverted.assign(w * h, 0);
      test::writeFileBytes(folder.file(std::to_string(n) + ".argb"), pixels);
      test::writeFileBytes(folder.file(std::to_string(n) + ".inv"), inverted);
      const CGAffineTransform t = l.layerToImageTransform();
      list << w << " " << h << " " << t.tx << " " << t.ty << " " << std::lround(l.opacity() * 255) << "\n";
    }
    // Flushes the list to disk; the script reads it while this stream is still in scope.
    list.close();
    std::vector<std::uint8_t> shown;
    for (std::size_t y = 0; y < H; ++y) shown.insert(shown.end(), pixelAt(ready, 0, y), pixelAt(ready, 0, y) + 4 * W);
    test::writeFileBytes(folder.file("shown.argb"), shown);
    // Stacks the layers in floating point, rounding after each, and fails if any sample is more
    // than one level off. Each layer is clipped to the image first: for 11 x 9 at (30, -3) it
    // takes the layer's rows 3 to 8 and columns 0 to 6. The one level allows for coverage times
    // opacity being rounded to 8 bits in the context but not here.
    ASSERT_TRUE(test::runPython(folder.path(), R"PY(
import sys
import numpy as np
d, W, H = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
out = np.zeros((H, W, 4))
for n, line in enumerate(open(d + '/layers.txt')):
    w, h, x, y, opacity = (int(float(v)) for v in line.split())
    s = np.fromfile(f'{d}/{n}.argb', np.uint8).reshape(h, w, 4).astype(float)
    s[:, :, 0] = 255
    c = (255 - np.fromfile(f'{d}/{n}.inv', np.uint8).reshape(h, w, 1)) / 255 * (opacity / 255)
    x0, y0, x1, y1 = max(x, 0), max(y, 0), min(x + w, W), min(y + h, H)
    part = out[y0:y1, x0:x1]
    sp, cp = s[y0 - y:y1 - y, x0 - x:x1 - x], c[y0 - y:y1 - y, x0 - x:x1 - x]
    out[y0:y1, x0:x1] = np.round(sp * cp + part * (1 - cp))
shown = np.fromfile(d + '/shown.argb', np.uint8).reshape(H, W, 4).astype(float)
worst = np.abs(shown - out).max()
print(worst)
sys.exit(0 if worst <= 1 else 1)
)PY", folder.path() + " " + std::to_string(W) + " " + std::to_string(H)))
        << test::captureCommand("cat " + folder.file("python.log"));
  }
}

// While adjustments are pending, a view's update composes only the part it shows, and
// that part equals the whole update's: over layers, alpha, a turned current layer that
// grows past its frame, on the row kernels (8 bits) and through Quartz (16 bits).
TEST_F(ReadyToDrawTest, ShownPartOfAPreviewEqualsTheWholePreview) {
  constexpr std::size_t W = 40, H = 30;
  std::mt19937 random(5);
  auto randomContext = [&](std::size_t w, std::size_t h, std::size_t bpp, bool gray) {
    ContextPtr c(ODQCreateBitmapContextForColorModel(w, h, bpp, gray ? kODQModelGray : kODQModelRGB, false));
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
    for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(c.get()); ++i) p[i] = std::uint8_t(random());
    return c;
  };
  struct Case {
    std::size_t bpp;
    bool withAlpha;
    UInt64 current;
    SInt32 brightness, sharpness, rotation;
  };
  // Index 0 makes the small top layer current, 1 the full-size bottom one. Where brightness is
  // 100, its neutral value, the preview depends on sharpness and rotation alone.
  const Case cases[] = {
      {32, true, 0, 100, 200, 120}, {32, true, 1, 130, 0, 100}, {32, false, 1, 100, 200, 80},
      {64, true, 0, 100, 200, 120}, {64, false, 1, 70, 0, 100},
  };
  // Covers columns 7 to 24 and rows 5 to 18, so it cuts through the top layer, which spans columns
  // 20 to 34 and rows 3 to 14.
  const CGRect shown = CGRectMake(7, 5, 18, 14);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bits, alpha " << c.withAlpha << ", layer " << c.current);
    defaults->setBool(c.withAlpha, "ODDisplayWithAlpha");
    Doc d = newDocument(randomContext(W, H, c.bpp, false), randomContext(W, H, 8, true));
    d.rec()->FarbModus = 4;
    auto top = std::make_shared<ODBitmapLayer>();
    top->setImageContext(randomContext(15, 12, c.bpp, false).get());
    top->setImageAlphaContext(randomContext(15, 12, 8, true).get());
    top->setPosition(CGPoint{20, 3});
    getLayerList(d.get())->insert(getLayerList(d.get())->begin(), top);
    // Set after the insertion, because the index counts from the top of the finished list.
    setCurrentLayerIndex(d.get(), c.current);
    setDocAdjustBrightness(d.get(), c.brightness);
    setDocAdjustSharpness(d.get(), c.sharpness);
    setDocAdjustRotate(d.get(), c.rotation);

    CGContextRef ready = update(d);
    ASSERT_NE(ready, nullptr);
    const std::size_t bytes = ODQGetBitmapContextDataSize(ready);
    // A copy is needed because the partial update below composes into this same buffer.
    std::vector<std::uint8_t> whole(static_cast<std::uint8_t*>(CGBitmapContextGetData(ready)),
                                    static_cast<std::uint8_t*>(CGBitmapContextGetData(ready)) + bytes);
    // Clearing removes the full result, so matching pixels inside must have been composed anew and
    // nonzero bytes outside must come from the partial update.
    std::memset(CGBitmapContextGetData(ready), 0, bytes);
    CGRect composed = CGRectNull;
    // The same buffer must come back, since the byte offsets into the saved copy depend on an
    // unchanged layout.
    ASSERT_EQ(updateReadyToDrawContextShowing(context, d.get(), shown, nullptr, &composed), ready);
    EXPECT_EQ(composed.origin.x, shown.origin.x);
    EXPECT_EQ(composed.size.height, shown.size.height);
    const std::size_t pixelBytes = CGBitmapContextGetBitsPerPixel(ready) / 8;
    std::size_t differing = 0, touchedOutside = 0;
    for (std::size_t y = 0; y < H; ++y)
      for (std::size_t x = 0; x < W; ++x) {
        const std::uint8_t* got = pixelAt(ready, x, y);
        const std::size_t offset = std::size_t(got - static_cast<std::uint8_t*>(CGBitmapContextGetData(ready)));
        // Tests the pixel's centre, which keeps clear of the rectangle's edges: column 24 is
        // tested at 24.5 and is inside, column 25 at 25.5 and is outside.
        const bool inside = CGRectContainsPoint(shown, CGPointMake(double(x) + 0.5, double(y) + 0.5));
        if (inside)
          differing += std::memcmp(got, whole.data() + offset, pixelBytes) != 0;
        else
          touchedOutside += std::any_of(got, got + pixelBytes, [](std::uint8_t v) { return v != 0; });
      }
    EXPECT_EQ(differing, 0u) << "pixels of the shown part differing from the whole update";
    EXPECT_EQ(touchedOutside, 0u) << "pixels composed outside the shown part";
  }
  // Without pending values the whole image is brought up to date.
  Doc plain = newDocument(randomContext(W, H, 32, false), randomContext(W, H, 8, true));
  CGRect composed = CGRectNull;
  // The reported rectangle is the part really composed, here 40 x 30 although a smaller one was
  // asked for, so a caller must rely on it and not on its own request.
  updateReadyToDrawContextShowing(context, plain.get(), shown, nullptr, &composed);
  EXPECT_EQ(composed.size.width, double(W));
  EXPECT_EQ(composed.size.height, double(H));
}

}  // namespace
}  // namespace od
