/*
 * Checks the colour tools on small synthetic pictures whose pixel values are computed from their
 * position, so that a wrong coordinate, depth or channel gives a wrong number. The tests drive the
 * public functions through a document and then read its record, alpha or undo stack. Where a tool
 * asks for modifier keys or shows a question, a HostServices stub supplies the answer and stays
 * installed for the later calls of that test.
 */
#include "Backend/Shared/EditingOperations/ColorPicking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/EditingOperations/EditingOperationsTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

class ColorPickingTest : public CoreFixture {
 protected:
  /// xRGB: red 10 x, green 10 y, blue 5.
  Doc rgbDoc(std::size_t w = 12, std::size_t h = 8) {
    return newDocument(
        xrgbPicture(w, h, [](std::size_t x, std::size_t y) { return std::array<std::size_t, 3>{10 * x, 10 * y, 5}; }));
  }
  /// Grey 8: value 20 x + y.
  Doc grayDoc() {
    // With y below 8, 20 x + y is different at each point, and the largest value, 20 * 11 + 7 =
    // 227, fits a byte.
    ContextPtr c(ODQCreateGrayBitmapContext(12, 8, 8));
    for (std::size_t y = 0; y < 8; ++y)
      for (std::size_t x = 0; x < 12; ++x) const_cast<std::uint8_t*>(pixelAt(c.get(), x, y))[0] = std::uint8_t(20 * x + y);
    return newDocument(std::move(c));
  }
};

TEST_F(ColorPickingTest, ColourAtAPointFollowsTheImageDepth) {
  struct Case {
    int depth;
    SInt32 bits, red, green, blue, index;
  };
  // All cases read pixel (3, 2). Grey gives 20 * 3 + 2 = 62, which is also its index; xRGB gives
  // 30, 20 and 5; the 64-bit row expects its samples unshifted, with index 0 for both colour
  // layouts.
  const Case cases[] = {{8, 8, 62, 62, 62, 62}, {32, 8, 30, 20, 5, 0}, {64, 16, 30000, 20000, 65535, 0}};
  for (const Case& c : cases) {
    Doc d = c.depth == 8 ? grayDoc() : rgbDoc();
    if (c.depth == 64) {
      ContextPtr wide(ODQCreateBitmapContextForColorModel(12, 8, 64, kODQModelRGB, false));
      // Only the pixel to be read is filled, with three different 16-bit samples, so swapped
      // channels or a reduction to 8 bits would show.
      auto* p = reinterpret_cast<std::uint16_t*>(const_cast<std::uint8_t*>(pixelAt(wide.get(), 3, 2)));
      p[0] = 30000, p[1] = 20000, p[2] = 65535;
      d = newDocument(std::move(wide));
    }
    // No expected value is -1, so an output that was never written fails the comparison.
    SInt32 bits = -1, r = -1, g = -1, b = -1, index = -1;
    // The fractions .9 and .2 both have to be dropped: rounding would read column 4.
    getColorAtImagePoint(context, d.get(), &bits, &r, &g, &b, 3.9, 2.2, &index, false);
    EXPECT_EQ((std::array<SInt32, 5>{bits, r, g, b, index}), (std::array<SInt32, 5>{c.bits, c.red, c.green, c.blue, c.index}))
        << c.depth;
  }
}

TEST_F(ColorPickingTest, EyedropperAveragesItsSquareExceptOnIndexedImages) {
  setParamEyedropperRadius(params, 3);
  Doc d = rgbDoc();
  pickToolColor(context, d.get(), 5, 4);  // 5 x 5 around (5, 4): means 50 and 40
  // The record holds 16-bit components, and an 8-bit value v widens to v * 257.
  EXPECT_EQ(d.rec()->VFarbe.red, 50 * 257);
  EXPECT_EQ(d.rec()->VFarbe.green, 40 * 257);
  HostServices host;
  host.modifierFlags = [] { return 1u << 8; };  // Command: the background colour
  installHostServices(host);
  // The reds of the five columns are 0, 0, 0, 10 and 20; their mean is 30 / 5 = 6.
  pickToolColor(context, d.get(), 0, 0);  // clamped at the corner: columns 0, 0, 0, 1, 2
  EXPECT_EQ(d.rec()->HFarbe.red, 6 * 257);
  // A background pick must leave the foreground colour of the first pick alone.
  EXPECT_EQ(d.rec()->VFarbe.red, 50 * 257);
  EXPECT_EQ(getParamLastHColor(params).red, d.rec()->HFarbe.red);
  Doc g = grayDoc();
  // The Command stub is still installed, so the pick lands in the background colour; 20 * 5 + 4 =
  // 104.
  pickToolColor(context, g.get(), 5, 4);  // grey is never averaged
  EXPECT_EQ(g.rec()->HFarbe.red, 104 * 257);
}

TEST_F(ColorPickingTest, MeasurementFillsTheSlotsInTurnAndMeasuresTheDifference) {
  setParamEyedropperRadius(params, 1);
  Doc d = rgbDoc();
  SInt64 slot = -1;
  RGBColor c{};
  // The third pick shows that the slots wrap round to 0.
  for (SInt64 expected : {0, 1, 0}) {
    pickMeasurementColor(context, d.get(), &slot, &c, 2, 1);
    EXPECT_EQ(slot, expected);
  }
  // Replaces the picked colours by pure red and pure blue, for which the differences are easy to
  // work out by hand.
  d.rec()->colorMeasurementColor0 = RGBColor{0xFFFF, 0, 0};
  d.rec()->colorMeasurementColor1 = RGBColor{0, 0, 0xFFFF};
  double luminance = 0, components = 0;
  measureColorDifference(d.get(), &luminance, &components);
  // Red has luma 299 * 255 / 1000 = 76.245 and blue 114 * 255 / 1000 = 29.07, which differ by
  // 47.175. The components differ by 255 + 0 + 255 = 510.
  EXPECT_NEAR(luminance, 47.175, 1e-9);
  EXPECT_EQ(components, 510);
}

// The transparent colour toggles, and Undo puts back the colour and every pixel: with the
// colour only named (no pixel changes, so the step keeps none) and with it made alpha.
TEST_F(ColorPickingTest, TransparentColourTogglesAndUndoesExactly) {
  setParamConvertTransparencyToAlpha(params, 0);
  Doc d = rgbDoc();
  const auto bytesOf = [](CGContextRef c) {
    const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
    // Copies the whole buffer, row padding included, into a vector of its own, so later changes to
    // the context cannot alter the reference.
    return std::vector<std::uint8_t>(p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c));
  };
  const auto pixels = bytesOf(getCurrentImageContext(d.get()));
  setTransparentColorAtPoint(context, d.get(), 4, 3);
  EXPECT_EQ(d.rec()->TransparentAktiv, 1);
  EXPECT_EQ(d.rec()->TransparentRGB.red, 40 * 257);
  // The second click on the same pixel finds its colour already active and turns it off. It is a
  // step of its own, hence the undo count of 2.
  setTransparentColorAtPoint(context, d.get(), 4, 3);
  EXPECT_EQ(d.rec()->TransparentAktiv, 0);
  EXPECT_EQ(d.bridge->undo.undoCount(), 2u);
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Transparency");
  // Takes back the turn-off, so the colour is active again; the next undo takes back the first
  // click.
  ASSERT_TRUE(d.bridge->undo.undo());
  EXPECT_EQ(d.rec()->TransparentAktiv, 1);
  EXPECT_EQ(d.rec()->TransparentRGB.red, 40 * 257);
  ASSERT_TRUE(d.bridge->undo.undo());
  EXPECT_EQ(d.rec()->TransparentAktiv, 0);
  EXPECT_TRUE(bytesOf(getCurrentImageContext(d.get())) == pixels);

  setParamConvertTransparencyToAlpha(params, 1);
  Doc e = rgbDoc();
  const auto before = bytesOf(getCurrentImageContext(e.get()));
  setTransparentColorAtPoint(context, e.get(), 4, 3);
  ASSERT_TRUE(getCurrentAlphaContext(e.get())) << "the colour became alpha";
  ASSERT_TRUE(e.bridge->undo.undo());
  EXPECT_TRUE(bytesOf(getCurrentImageContext(e.get())) == before);
  // Layer e had no alpha before the click, so Undo must remove the context and not merely reset
  // its values.
  EXPECT_FALSE(getCurrentAlphaContext(e.get()));
  EXPECT_EQ(e.rec()->TransparentAktiv, 0);
  setParamConvertTransparencyToAlpha(params, 0);
}

// A click of the transparency tool clears exactly the pixels of the clicked pixel's
// colour in every pixel layout: not those differing from it in a single sample (any of
// the four inks on CMYK), and only those. Grey pictures keep the colour as the
// document's transparent colour, which is what their saved alpha is made from.
TEST_F(ColorPickingTest, ClickClearsExactlyThePixelsOfTheClickedColourInEveryLayout) {
  struct Layout {
    const char* name;
    int model;
    // For 8-bit RGB the colour starts at byte 1, because byte 0 of each pixel is the unused x of
    // xRGB.
    std::size_t bitsPerPixel, samples, first;  // colour samples from `first` in each pixel
    bool alpha;
  };
  const Layout layouts[] = {
      {"RGB 8", kODQModelRGB, 32, 3, 1, false},   {"RGB 8 + alpha", kODQModelRGB, 32, 3, 1, true},
      {"RGB 16", kODQModelRGB, 64, 3, 0, false},  {"RGB 16 + alpha", kODQModelRGB, 64, 3, 0, true},
      {"CMYK 8", kODQModelCMYK, 32, 4, 0, false}, {"CMYK 8 + alpha", kODQModelCMYK, 32, 4, 0, true},
      {"CMYK 16", kODQModelCMYK, 64, 4, 0, false}, {"CMYK 16 + alpha", kODQModelCMYK, 64, 4, 0, true},
      {"grey 8", kODQModelGray, 8, 1, 0, false},  {"grey 8 + alpha", kODQModelGray, 8, 1, 0, true},
      {"grey 16", kODQModelGray, 16, 1, 0, false},
  };
  constexpr std::size_t W = 8, H = 3;
  setParamConvertTransparencyToAlpha(params, 1);
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    // One 16-bit grey sample or four 16-bit samples per pixel; the remaining layouts use 8-bit
    // samples.
    const bool wide = l.bitsPerPixel == 16 || l.bitsPerPixel == 64;
    ContextPtr image(ODQCreateBitmapContextForColorModel(W, H, l.bitsPerPixel, l.model, false));
    ASSERT_TRUE(image);
    // Row 0: the clicked colour at x = 0, 3 and 6; pixels differing from it in one
    // sample each; the other rows other colours. Samples are distinct per place so a
    // read one sample off shows.
    const auto sampleOf = [&](std::size_t k) { return std::uint32_t(60 + 30 * k); };
    std::vector<bool> same(W * H, false);
    for (std::size_t y = 0; y < H; ++y)
      for (std::size_t x = 0; x < W; ++x) {
        auto* px = const_cast<std::uint8_t*>(pixelAt(image.get(), x, y));
        // Columns 1, 2, 4, 5 and 7 yield 0, 1, 2, 3 and 4 before the modulo. On CMYK they alter
        // samples 0, 1, 2, 3 and 0, and on RGB 0, 1, 2, 0 and 1, so each sample is the lone
        // difference at least once.
        const std::size_t differing = x % 3 == 0 ? SIZE_MAX : (x - x / 3 - 1) % l.samples;
        same[y * W + x] = y == 0 && differing == SIZE_MAX;
        for (std::size_t k = 0; k < l.samples; ++k) {
          // Rows 1 and 2 add 7 and 14 to every sample, too much for the single +1 to bring them
          // back to the clicked colour. The largest value, 150 + 14 + 1 = 165, fits a byte, and
          // times 257 it fits 16 bits.
          std::uint32_t v = sampleOf(k) + (y ? 7 * std::uint32_t(y) : 0) + (k == differing ? 1 : 0);
          if (wide) {
            v *= 257;
            // Copies the low two bytes of v, which relies on little-endian order.
            std::memcpy(px + 2 * (l.first + k), &v, 2);
          } else {
            px[l.first + k] = std::uint8_t(v);
          }
        }
      }
    ContextPtr alpha;
    if (l.alpha) {
      alpha = ContextPtr(ODQCreateGrayBitmapContext(W, H, wide ? 16 : 8));
      // Alpha is stored inverted, so zeros make the layer fully opaque and any 0xFF found later
      // comes from the click.
      std::memset(CGBitmapContextGetData(alpha.get()), 0, CGBitmapContextGetBytesPerRow(alpha.get()) * H);
    }
    Doc d = newDocument(std::move(image), std::move(alpha));
    // Truncates to pixel (3, 0), one of the three in row 0 that carry the clicked colour.
    setTransparentColorAtPoint(context, d.get(), 3.5, 0.5);
    CGContextRef layer = getCurrentImageContext(d.get());
    // Declared outside the branch because it owns the grey mask that cleared points to during the
    // comparison.
    ContextPtr made;
    CGContextRef cleared = getCurrentAlphaContext(d.get());
    if (l.model == kODQModelGray) {
      ASSERT_EQ(d.rec()->TransparentAktiv, 1);
      made = ContextPtr(createAlphaMaskForTransparentColor(layer, d.rec()->TransparentIndex, d.rec()->TransparentRGB));
      cleared = made.get();
    }
    ASSERT_TRUE(cleared);
    std::string wrong;
    // The first byte is enough at both depths: a fully cleared sample is 0xFF or 0xFFFF.
    // Mismatches are gathered into one string, so a failure names all the wrong pixels of the
    // layout.
    for (std::size_t y = 0; y < H; ++y)
      for (std::size_t x = 0; x < W; ++x)
        if ((pixelAt(cleared, x, y)[0] == 0xFF) != same[y * W + x])
          wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    EXPECT_EQ(wrong, "") << "pixels cleared other than those of the clicked colour";
  }
  setParamConvertTransparencyToAlpha(params, 0);
}

TEST_F(ColorPickingTest, ChangeCurrentFrameLeavesTheOtherFramesAndTheRecord) {
  Doc d = grayDoc();
  T_BildRecS* r = d.rec();
  r->FilmTyp = FOUR_CHAR_CODE("GIFf");
  r->FilmPtr = allocateFilmTable();
  r->FilmBilderAnz = 5;
  // Deliberately not frame 0, since changing frame 0 alone would also rewrite the record.
  r->FilmAktBild = 3;
  // A value that neither click samples (41 and 61), so it shows whether the record was touched.
  r->TransparentIndex = 7;
  r->TransparentAktiv = 1;
  std::string asked;
  HostServices host;
  host.alert = [&](const HostAlert& alert) {
    asked = alert.message;
    return 1;  // "Change Current"
  };
  installHostServices(host);
  setTransparentColorAtPoint(context, d.get(), 2, 1);  // value 41
  EXPECT_EQ(asked, kTransparentFramesQuestion);
  EXPECT_EQ(r->FilmPtr->BildArr[3].FrameTransparentIndex, 41);
  EXPECT_EQ(r->FilmPtr->BildArr[3].FrameTransparentAktiv, 1);
  for (int i : {0, 1, 2, 4}) EXPECT_EQ(r->FilmPtr->BildArr[i].FrameTransparentAktiv, 0) << i;
  EXPECT_EQ(r->TransparentIndex, 7);
  host.alert = [](const HostAlert&) { return 0; };  // "Change All"
  installHostServices(host);
  // Frame 3 holds 41 by now, so sampling 20 * 3 + 1 = 61 sets a new index instead of toggling the
  // old one off.
  setTransparentColorAtPoint(context, d.get(), 3, 1);  // value 61
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r->FilmPtr->BildArr[i].FrameTransparentIndex, 61) << i;
  EXPECT_EQ(r->TransparentIndex, 61);
}

}  // namespace
}  // namespace od
