/*
 * Checks the alpha commands and their kernels on pictures small enough to work out by hand, plus
 * one large picture keyed in row bands. A test fills bitmap contexts byte by byte, wraps them in a
 * document, runs a command with a null context manager and compares the resulting pixels, alpha
 * values and undo action name. The document gets retained references to the test's own contexts,
 * so a change made in place shows through the test's pointers. Where a command creates or drops a
 * context, the test asks the document for the current one instead.
 */
#include "Backend/Shared/ImageOps/AlphaOperations.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
// Serves images as well as alpha masks; row 0 is the top one. The step is the context's own bytes
// per row, which may exceed width times pixel size, so rows must not be addressed as one packed
// block.
std::uint8_t* alphaRowOf(CGContextRef c, std::size_t y = 0) {
  return static_cast<std::uint8_t*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
}

class AlphaOperationsTest : public testsupport::CoreFixture {
 protected:
  testsupport::Doc documentWith(CGContextRef image, CGContextRef alpha = nullptr) {
    return newDocument(ContextPtr::retained(image), ContextPtr::retained(alpha));
  }
};

// 16-bit components are read and written low byte first: 0x1201 lies in memory as 01 12. Going
// through single bytes means p needs no 2-byte alignment.
unsigned get16(const std::uint8_t* p) { return unsigned(p[0] | p[1] << 8); }
void set16(std::uint8_t* p, unsigned v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

TEST_F(AlphaOperationsTest, PremultiplyingAndUnpremultiplyingByOpacity) {
  struct Case {
    // Selects a 64-bit image with a 16-bit alpha; otherwise the pair is 32 bits with 8-bit alpha.
    // The commands accept no other pairing.
    bool wide;
    unsigned red, storedAlpha;  // stored alpha is inverted: opacity = max - stored
    unsigned unpremultiplied, premultiplied;
  };
  // Results are truncated. Stored 155 means opacity 100, so 200 x 100 / 255 = 78.4 gives 78.
  // Stored 32639 means opacity 32896, so 25700 x 65535 / 32896 gives 51199 and 25700 x 32896 /
  // 65535 gives 12900.
  const Case cases[] = {
      {false, 100, 127, 199, 50},              // opacity 128: 100 x 255 / 128 and 100 x 128 / 255
      {false, 100, 255, 255, 0},               // fully transparent: white, black
      {false, 200, 0, 200, 200},               // opaque: unchanged
      {false, 200, 155, 255, 78},              // 200 x 255 / 100 clamps to 255
      {true, 25700, 32639, 51199, 12900},      // the same opacity of 16-bit components
      {true, 25700, 65535, 65535, 0},
  };
  for (const Case& c : cases) {
    for (bool premultiply : {false, true}) {
      // Both commands overwrite the image in place, so each direction needs fresh contexts;
      // reusing them would feed the second command the first one's result.
      ContextPtr image(c.wide ? ODQCreateRGB16BitmapContext(1, 1, false) : ODQCreateXRGBBitmapContext(1, 1));
      ContextPtr alpha(ODQCreateGrayBitmapContext(1, 1, c.wide ? 16 : 8));
      if (c.wide) {
        set16(alphaRowOf(image.get()), c.red);
        set16(alphaRowOf(alpha.get()), c.storedAlpha);
      } else {
        // Byte 0 of a 32-bit pixel is the unused one and red is byte 1, whereas a 64-bit pixel
        // starts with red.
        alphaRowOf(image.get())[1] = std::uint8_t(c.red);
        alphaRowOf(alpha.get())[0] = std::uint8_t(c.storedAlpha);
      }
      auto doc = documentWith(image.get(), alpha.get());
      if (premultiply)
        premultiplyLayerByAlpha(nullptr, doc.get(), true);
      else
        unpremultiplyLayerByAlpha(nullptr, doc.get(), true);
      const unsigned red = c.wide ? get16(alphaRowOf(image.get())) : alphaRowOf(image.get())[1];
      EXPECT_EQ(red, premultiply ? c.premultiplied : c.unpremultiplied) << c.red << " " << c.storedAlpha;
      // Both directions record the same action name, so this shows that a step was kept but not
      // which command ran.
      EXPECT_EQ(doc.bridge->undo.undoActionName(), "Premultiplied to Non-Premultiplied");
    }
  }

  // Without alpha, or an alpha of the other depth, nothing happens and no step is kept.
  ContextPtr image(ODQCreateXRGBBitmapContext(1, 1));
  ContextPtr wideAlpha(ODQCreateGrayBitmapContext(1, 1, 16));
  alphaRowOf(image.get())[1] = 100;
  auto doc = documentWith(image.get(), wideAlpha.get());
  unpremultiplyLayerByAlpha(nullptr, doc.get(), true);
  EXPECT_EQ(alphaRowOf(image.get())[1], 100);
  EXPECT_FALSE(doc.bridge->undo.canUndo());
}

TEST_F(AlphaOperationsTest, TheTransparentColourBecomesAlpha) {
  // One row: the transparent colour, another colour, the transparent colour again.
  ContextPtr image(ODQCreateXRGBBitmapContext(3, 1));
  std::uint8_t* px = alphaRowOf(image.get());
  // The middle pixel differs from the transparent colour by 1 in blue alone, so a test that
  // skipped blue or allowed a tolerance would fail here.
  const std::uint8_t pixels[12] = {0, 10, 20, 30, 0, 10, 20, 31, 0, 10, 20, 30};
  std::memcpy(px, pixels, sizeof pixels);
  auto doc = documentWith(image.get());
  T_BildRecS* r = doc.get()->bildPtr();
  r->TransparentAktiv = 1;
  // An 8-bit level v is widened to v x 257, which repeats the byte: 10 becomes 2570 = 0x0A0A. Its
  // high byte is the 10 that a 32-bit pixel is compared with.
  r->TransparentRGB = RGBColor{10 * 257, 20 * 257, 30 * 257};
  convertTransparentColorToAlpha(doc.get());
  CGContextRef alpha = getCurrentAlphaContext(doc.get());
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alphaRowOf(alpha)[0], 255);
  EXPECT_EQ(alphaRowOf(alpha)[1], 0);
  EXPECT_EQ(alphaRowOf(alpha)[2], 255);
  EXPECT_EQ(r->TransparentAktiv, 0);

  // An existing alpha keeps its other values; 64-bit pixels compare all three words.
  ContextPtr wide(ODQCreateRGB16BitmapContext(2, 1, false));
  // A 64-bit pixel takes four 16-bit words, so the second pixel starts at byte 8; the fourth word
  // plays no part in the comparison.
  std::uint8_t* w = alphaRowOf(wide.get());
  set16(w, 1000), set16(w + 2, 2000), set16(w + 4, 3000);
  set16(w + 8, 1000), set16(w + 10, 2000), set16(w + 12, 3001);
  ContextPtr wideAlpha(ODQCreateGrayBitmapContext(2, 1, 16));
  // Starting values that are neither 0 nor the maximum: the 7 must be overwritten with 65535, and
  // the 9 shows that a pixel of another colour is left alone rather than set to 0.
  set16(alphaRowOf(wideAlpha.get()), 7);
  set16(alphaRowOf(wideAlpha.get()) + 2, 9);
  markTransparentColorInAlpha(wide.get(), wideAlpha.get(), 0, RGBColor{1000, 2000, 3000});
  EXPECT_EQ(get16(alphaRowOf(wideAlpha.get())), 65535u);
  EXPECT_EQ(get16(alphaRowOf(wideAlpha.get()) + 2), 9u);

  // Indexed (8-bit) images compare the index.
  ContextPtr gray(ODQCreateGrayBitmapContext(2, 1, 8));
  alphaRowOf(gray.get())[0] = 4;
  alphaRowOf(gray.get())[1] = 5;
  // The colour passed is black, which must not matter at 8 bits: index 5 alone decides.
  ContextPtr mask(createAlphaMaskForTransparentColor(gray.get(), 5, RGBColor{}));
  ASSERT_TRUE(mask);
  EXPECT_EQ(alphaRowOf(mask.get())[0], 0);
  EXPECT_EQ(alphaRowOf(mask.get())[1], 255);
}

// A picture large enough to be keyed in several bands: the new alpha is transparent at
// exactly the pixels of the colour, on every row of every band, at both depths.
TEST_F(AlphaOperationsTest, TheTransparentColourBecomesAlphaOnEveryRowOfALargePicture) {
  // The limit is a variable shared with other code, so its value is kept and put back after both
  // depths have run.
  const unsigned limitWas = rowBandThreadLimit;
  rowBandThreadLimit = 5;
  const std::size_t w = 700, h = 450;
  for (bool wide : {false, true}) {
    ContextPtr image(wide ? ODQCreateRGB16BitmapContext(w, h, false) : ODQCreateXRGBBitmapContext(w, h));
    const std::size_t pixel = wide ? 8 : 4;
    // The keyed pixels shift from row to row: row 0 has them at x = 0, 11, 22 and row 1 at x = 2,
    // 13, 24. The pattern repeats only after 11 rows, so a band that wrote its result one row off
    // would be noticed.
    const auto keyed = [](std::size_t x, std::size_t y) { return (x * 3 + y * 5) % 11 == 0; };
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        std::uint8_t* p = alphaRowOf(image.get(), y) + x * pixel;
        // Keyed pixels get blue 30, the others 31 to 37, with red and green equal everywhere. In
        // the wide picture this becomes 3000 against 3100 to 3700.
        const unsigned blue = keyed(x, y) ? 30 : 31 + unsigned(x % 7);
        if (wide) set16(p, 1000), set16(p + 2, 2000), set16(p + 4, blue * 100);
        else p[1] = 10, p[2] = 20, p[3] = std::uint8_t(blue);
      }
    auto doc = documentWith(image.get());
    T_BildRecS* r = doc.get()->bildPtr();
    r->TransparentAktiv = 1;
    r->TransparentRGB = wide ? RGBColor{1000, 2000, 3000} : RGBColor{10 * 257, 20 * 257, 30 * 257};
    convertTransparentColorToAlpha(doc.get());
    CGContextRef alpha = getCurrentAlphaContext(doc.get());
    ASSERT_NE(alpha, nullptr);
    std::size_t wrong = 0;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* a = alphaRowOf(alpha, y) + x * (wide ? 2 : 1);
        const unsigned got = wide ? get16(a) : a[0], want = keyed(x, y) ? (wide ? 65535u : 255u) : 0u;
        // Every mismatch is counted, but only the first three are printed, so a broken band does
        // not flood the output with thousands of lines.
        if (got != want && wrong++ < 3) ADD_FAILURE() << "wide " << wide << " at " << x << "," << y << ": " << got;
      }
    EXPECT_EQ(wrong, 0u) << "wide " << wide;
  }
  rowBandThreadLimit = limitWas;
}

TEST_F(AlphaOperationsTest, AnUnusedColourIsFoundOrReportedMissing) {
  // The fixed seed makes the draws of the random searches below repeat from run to run.
  std::mt19937 random(7);
  RGBColor color{};
  SInt32 index = -1;

  // 8 bits: the first unused index of 0 to 254.
  ContextPtr gray(ODQCreateGrayBitmapContext(255, 1, 8));
  // Pixel 10 repeats index 0, which leaves 10 as the one free index. Index 255 is absent too, but
  // it is not a candidate, as the failing search below shows.
  for (int i = 0; i < 255; ++i) alphaRowOf(gray.get())[i] = std::uint8_t(i == 10 ? 0 : i);
  auto doc = documentWith(gray.get());
  ASSERT_TRUE(findUnusedColorInLayers(getLayerList(doc.get()), &color, &index, random));
  EXPECT_EQ(index, 10);
  EXPECT_EQ(color.red, 10 * 257);
  alphaRowOf(gray.get())[10] = 10;  // now 0 to 254 all occur
  EXPECT_FALSE(findUnusedColorInLayers(getLayerList(doc.get()), &color, &index, random));

  // 16 bits with every value in use: the search ends and finds nothing; with one value
  // missing it finds exactly that one.
  ContextPtr all(ODQCreateGrayBitmapContext(256, 256, 16));
  // Value v sits in row v / 256, column v % 256, so each 16-bit value occurs exactly once: 0x1201
  // is in row 0x12, column 1.
  for (unsigned v = 0; v < 65536; ++v) set16(alphaRowOf(all.get(), v / 256) + 2 * (v % 256), v);
  auto full = documentWith(all.get());
  EXPECT_FALSE(findUnusedColorInLayers(getLayerList(full.get()), &color, &index, random));
  // Overwrites column 0 of row 0x12, which held 0x1200, with a value that its neighbour already
  // has; this frees exactly one value.
  set16(alphaRowOf(all.get(), 0x12), 0x1201);  // 0x1200 is no longer used
  ASSERT_TRUE(findUnusedColorInLayers(getLayerList(full.get()), &color, &index, random));
  EXPECT_EQ(color.red, 0x1200);
  EXPECT_EQ(color.blue, 0x1200);

  // 32 bits: a colour that is not in the picture.
  ContextPtr rgb(ODQCreateXRGBBitmapContext(2, 1));
  auto colored = documentWith(rgb.get());
  ASSERT_TRUE(findUnusedColorInLayers(getLayerList(colored.get()), &color, &index, random));
  EXPECT_FALSE(color.red == 255 * 257 && color.green == 255 * 257 && color.blue == 255 * 257);
  // At 32 bits a component is a byte repeated as v x 257, so it leaves no remainder.
  EXPECT_EQ(color.red % 257, 0);
}

TEST_F(AlphaOperationsTest, FlattenAndInvertAndPathAlpha) {
  // Red at half opacity over a white background.
  ContextPtr image(ODQCreateXRGBBitmapContext(1, 1));
  alphaRowOf(image.get())[1] = 255;
  ContextPtr alpha(ODQCreateGrayBitmapContext(1, 1, 8));
  // Stored 127 is opacity 128, so the white background contributes 255 x 127 / 255 = 127 to green
  // and blue, while red is 255 in both picture and background. The tolerance of 2 allows for
  // rounding in the compositing.
  alphaRowOf(alpha.get())[0] = 127;
  auto doc = documentWith(image.get(), alpha.get());
  doc.get()->bildPtr()->HFarbe = RGBColor{65535, 65535, 65535};
  flattenAlphaOntoBackground(nullptr, doc.get(), true);
  EXPECT_EQ(getCurrentAlphaContext(doc.get()), nullptr);
  const std::uint8_t* px = alphaRowOf(getCurrentImageContext(doc.get()));
  EXPECT_EQ(px[1], 255);
  EXPECT_NEAR(px[2], 127, 2);
  EXPECT_NEAR(px[3], 127, 2);
  EXPECT_EQ(doc.bridge->undo.undoActionName(), "Flatten Alpha Channel");

  // Inverting the alpha inverts every byte; without alpha only the step is kept.
  ContextPtr other(ODQCreateXRGBBitmapContext(2, 1));
  ContextPtr mask(ODQCreateGrayBitmapContext(2, 1, 8));
  alphaRowOf(mask.get())[0] = 0;
  alphaRowOf(mask.get())[1] = 200;
  auto masked = documentWith(other.get(), mask.get());
  invertDocAlphaMask(nullptr, masked.get(), false);
  EXPECT_EQ(alphaRowOf(mask.get())[0], 255);
  EXPECT_EQ(alphaRowOf(mask.get())[1], 55);
  EXPECT_EQ(masked.bridge->undo.undoActionName(), "Invert");

  // A path index at PathAnz changes nothing.
  masked.get()->bildPtr()->PathAnz = 0;
  // Index 0 is already at PathAnz, so the mask must remain the same context and the undo count
  // must stay at the 1 left by the inversion.
  createAlphaMaskFromEmbeddedPath(nullptr, masked.get(), 0, false);
  EXPECT_EQ(getCurrentAlphaContext(masked.get()), mask.get());
  EXPECT_EQ(masked.bridge->undo.undoCount(), 1u);
}

/// Selects the rectangle (image coordinates, origin lower left).
void selectRect(ODDocumentData* document, CGRect rect) {
  auto region = ODSelectionRegion::initEmptyWithSize(getImageSizeAsDoubles(document));
  region->addRect(rect);
  document->setSelectionRegion(region);
}

TEST_F(AlphaOperationsTest, TheSelectionBecomesTransparent) {
  // 4 x 1 RGB with alpha; the right half is selected.
  ContextPtr image(ODQCreateXRGBBitmapContext(4, 1));
  std::memset(alphaRowOf(image.get()), 0x40, 16);
  ContextPtr alpha(ODQCreateGrayBitmapContext(4, 1, 8));
  std::memset(alphaRowOf(alpha.get()), 0, 4);
  auto doc = documentWith(image.get(), alpha.get());
  // Covers x from 2 up to 4, thus pixels 2 and 3 of the row.
  selectRect(doc.get(), CGRectMake(2, 0, 2, 1));
  ASSERT_TRUE(makeDocSelectionTransparent(nullptr, doc.get()));
  const T_BildRecS* r = doc.get()->bildPtr();
  EXPECT_EQ(r->TransparentAktiv, 1);
  EXPECT_FALSE(hasSelectionRegion(doc.get()));
  const std::uint8_t* px = alphaRowOf(getCurrentImageContext(doc.get()));
  // Pixel 3 starts at byte 12, so its red is byte 13. The chosen colour is not known beforehand;
  // the pixel is compared with the high bytes of whatever the record now holds.
  EXPECT_EQ(px[4 * 3 + 1], r->TransparentRGB.red >> 8);
  EXPECT_EQ(px[4 * 3 + 3], r->TransparentRGB.blue >> 8);
  EXPECT_EQ(px[1], 0x40);  // the unselected half stays
  EXPECT_EQ(alphaRowOf(alpha.get())[0], 0);
  EXPECT_EQ(alphaRowOf(alpha.get())[3], 255);
  EXPECT_EQ(doc.bridge->undo.undoActionName(), "Make Selection Transparent");

  // An 8-bit image whose layers use every value of 0 to 254 has no colour to spare.
  ContextPtr gray(ODQCreateGrayBitmapContext(255, 1, 8));
  for (int i = 0; i < 255; ++i) alphaRowOf(gray.get())[i] = std::uint8_t(i);
  auto full = documentWith(gray.get());
  // A selection must exist here, because without one the command also answers false and the test
  // would not reach the colour search.
  selectRect(full.get(), CGRectMake(0, 0, 3, 1));
  EXPECT_FALSE(makeDocSelectionTransparent(nullptr, full.get()));
  EXPECT_EQ(full.get()->bildPtr()->TransparentAktiv, 0);
}

TEST_F(AlphaOperationsTest, InvertingTheAlphaKeepsToTheSelection) {
  ContextPtr image(ODQCreateXRGBBitmapContext(4, 1));
  ContextPtr alpha(ODQCreateGrayBitmapContext(4, 1, 8));
  std::memset(alphaRowOf(alpha.get()), 0, 4);
  auto doc = documentWith(image.get(), alpha.get());
  selectRect(doc.get(), CGRectMake(0, 0, 2, 1));
  invertDocAlphaMask(nullptr, doc.get(), false);
  const std::uint8_t* a = alphaRowOf(getCurrentAlphaContext(doc.get()));
  EXPECT_EQ(a[0], 255);
  EXPECT_EQ(a[1], 255);
  EXPECT_EQ(a[2], 0);
  EXPECT_EQ(a[3], 0);
}

}  // namespace
}  // namespace od
