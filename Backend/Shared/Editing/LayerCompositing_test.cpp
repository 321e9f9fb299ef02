/*
 * Checks layer drawing by its pixels, on small contexts built in memory. One group of tests
 * composites hand-made layers and compares the result with colours worked out beforehand. Another
 * runs two routes to the same picture and compares them: row kernels against Quartz drawing, an
 * adjusted part against the whole adjusted layer, the previewed sharpening against the applied
 * filter. The helpers first make contexts, then wrap them into layers, and those go into the
 * compositing calls with a null context manager, except in the fixture test, which needs a
 * document. Random pictures come from fixed seeds, so a failing case repeats.
 */
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/Editing/SharpeningStrength.h"
#include "Effects/MatrixFilters.h"
#include "tests/UndoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>


namespace od {
namespace {

using namespace od::testsupport;

// Levels of an 8-bit pixel, held as int so that differences between two of them can be negative.
struct RGB {
  int r, g, b;
};

// Makes an opaque 8-bit RGB context of one colour. Byte 0 of each four-byte pixel is the unused
// sample and is left alone; the colour sits in bytes 1 to 3. The pixels are written as one run, so
// the rows must follow each other without padding.
ContextPtr solid(std::size_t w, std::size_t h, RGB c) {
  ContextPtr ctx(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(ctx.get()));
  for (std::size_t i = 0; i < w * h; ++i) {
    p[4 * i + 1] = std::uint8_t(c.r);
    p[4 * i + 2] = std::uint8_t(c.g);
    p[4 * i + 3] = std::uint8_t(c.b);
  }
  return ctx;
}

// Here y counts from the bottom row, as in Quartz: a layer moved to (1, 1) is looked for at y = 1.
// Only for 32-bit RGB contexts, since the colour is written to bytes 1 to 3.
void setPixel(CGContextRef c, std::size_t x, std::size_t y, RGB v) {
  auto* p = const_cast<std::uint8_t*>(pixelAt(c, x, y));
  p[1] = std::uint8_t(v.r);
  p[2] = std::uint8_t(v.g);
  p[3] = std::uint8_t(v.b);
}

// Reads the same three bytes setPixel writes, so it too fits only 32-bit RGB contexts.
RGB getPixel(CGContextRef c, std::size_t x, std::size_t y) {
  const std::uint8_t* p = pixelAt(c, x, y);
  return {p[1], p[2], p[3]};
}

// Without an alpha argument the layer gets a null alpha context, which stands for a fully opaque
// layer. The ContextPtr arguments end with the call, so the layer must hold its own references to
// the contexts.
std::shared_ptr<ODBitmapLayer> layerOf(ContextPtr image, ContextPtr alpha = {}) {
  auto l = std::make_shared<ODBitmapLayer>();
  l->setImageContext(image.get());
  l->setImageAlphaContext(alpha.get());
  return l;
}

// Two layers over a 4 x 2 image: the top one (element 0) blue with one green pixel at
// (0, 0), its left half opaque and its right half transparent in its alpha; the
// bottom one plain red.
ODLayerList twoLayers() {
  ContextPtr top = solid(4, 2, {0, 0, 200});
  setPixel(top.get(), 0, 0, {0, 200, 0});
  // In an alpha context 0 is opaque and 255 transparent. The left half relies on the new context
  // starting at 0; only columns 2 and 3 are written.
  ContextPtr alpha(ODQCreateGrayBitmapContext(4, 2, 8));
  for (std::size_t y = 0; y < 2; ++y)
    for (std::size_t x = 2; x < 4; ++x) *const_cast<std::uint8_t*>(pixelAt(alpha.get(), x, y)) = 255;
  return {layerOf(top, alpha), layerOf(solid(4, 2, {200, 0, 0}))};
}

TEST(LayerCompositing, TwoLayersWithMaskTransparentColourAndOpacity) {
  // The value half is blue at 0.5 over red: 0.5 * 200 + 0.5 * 200 spread over two channels gives
  // {100, 0, 100}.
  const RGB red{200, 0, 0}, blue{0, 0, 200}, green{0, 200, 0}, grey{10, 20, 30}, half{100, 0, 100};
  // RGBColor has 16-bit components. An 8-bit level v becomes v * 257, so that 255 maps to 65535
  // and 200 to 51400.
  const RGBColor transparentBlue{0, 0, 200 * 257};
  struct Case {
    const char* name;
    bool drawWithAlpha;
    const RGBColor* transparent;
    double topOpacity;
    bool topVisible, bottomVisible;
    // The first row is y = 0, the bottom one, which is where the green pixel lies.
    RGB expected[2][4];  // [y][x]
  };
  // With drawWithAlpha the right half shows red because the mask hides the top layer there.
  // Without it the mask plays no part: keying removes blue from both halves and leaves only the
  // green pixel, and the plain copy covers the right half with blue as well. With both layers
  // hidden, the background {10, 20, 30} must remain.
  const Case cases[] = {
      {"through the alpha mask", true, nullptr, 1, true, true, {{green, blue, red, red}, {blue, blue, red, red}}},
      {"transparent colour keyed out", false, &transparentBlue, 1, true, true,
       {{green, red, red, red}, {red, red, red, red}}},
      {"half opacity", true, nullptr, 0.5, true, true, {{{100, 100, 0}, half, red, red}, {half, half, red, red}}},
      {"no visible layer", true, nullptr, 1, false, false, {{grey, grey, grey, grey}, {grey, grey, grey, grey}}},
      {"plain copy", false, nullptr, 1, true, false, {{green, blue, blue, blue}, {blue, blue, blue, blue}}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because opacity and visibility are changed on the layers
    // themselves.
    ODLayerList layers = twoLayers();
    layers[0]->setOpacity(c.topOpacity);
    layers[0]->setVisible(c.topVisible);
    layers[1]->setVisible(c.bottomVisible);
    // Starts black, unlike the background, so that a missing fill shows up in the case without
    // visible layers.
    ContextPtr target = solid(4, 2, {0, 0, 0});
    fillAndCompositeLayers(nullptr, target.get(), RGBColor{10 * 257, 20 * 257, 30 * 257}, c.transparent, layers,
                           c.drawWithAlpha, CGRectMake(0, 0, 4, 2), 0, nullptr);
    for (std::size_t y = 0; y < 2; ++y)
      for (std::size_t x = 0; x < 4; ++x) {
        const RGB got = getPixel(target.get(), x, y), want = c.expected[y][x];
        // The limit of 3 is on the sum over the three channels, which leaves room for one level of
        // rounding in each.
        EXPECT_LE(std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b), 3)
            << c.name << " at " << x << "," << y << ": " << got.r << " " << got.g << " " << got.b;
      }
  }
}

// A 2 x 1 layer at (1, 1) covers x = 1 and 2 of the upper row only. The background is black, so
// blue must be 0 elsewhere.
TEST(LayerCompositing, OffsetLayerLandsAtItsPosition) {
  ODLayerList layers{layerOf(solid(2, 1, {0, 0, 200}))};
  layers[0]->setPosition(CGPointMake(1, 1));
  ContextPtr target = solid(4, 2, {0, 0, 0});
  fillAndCompositeLayers(nullptr, target.get(), RGBColor{}, nullptr, layers, true, CGRectMake(0, 0, 4, 2), 0, nullptr);
  for (std::size_t x = 0; x < 4; ++x) {
    EXPECT_EQ(getPixel(target.get(), x, 1).b, x == 1 || x == 2 ? 200 : 0) << x;
    EXPECT_EQ(getPixel(target.get(), x, 0).b, 0) << x;
  }
}

// Layers of 8 and 16 bits are composed by the row kernels as Quartz's drawing composes
// them, to a level or two: the rows against the same layers drawn through Quartz (a
// transparent colour that no pixel holds turns the row kernels off; layers with alpha
// drawn with alpha ignore it). Target with and without alpha, a bottom layer opaque or
// with alpha, a top layer at an offset and at several opacities, a pending adjustment of
// either layer (its part then joins the rows); widths that leave pixels past any group.
TEST(LayerCompositing, RowsEqualQuartzDrawingAtBothDepths) {
  // The rectangle drawn below is 198 pixels wide and the top layer 150; both leave 6 over after
  // groups of 16, so the ends of the rows are tested too.
  const std::size_t W = 203, H = 61;
  std::mt19937 random(7);
  // Fills the four samples of each pixel, the unused one included. Rows are stepped by the
  // context's own row length, which may exceed the pixels' bytes.
  const auto picture = [&](std::size_t w, std::size_t h, bool wide) {
    ContextPtr c(ODQCreateBitmapContextForColorModel(w, h, wide ? 64 : 32, kODQModelRGB, false));
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
    for (std::size_t y = 0; y < h; ++y) {
      std::uint8_t* row = p + y * CGBitmapContextGetBytesPerRow(c.get());
      for (std::size_t i = 0; i < 4 * w; ++i) {
        // Never the key below.
        if (wide)
          reinterpret_cast<std::uint16_t*>(row)[i] = std::uint16_t(random() % 65000);
        else
          row[i] = std::uint8_t(random() % 250);
      }
    }
    return c;
  };
  const auto alphaOf = [&](std::size_t w, std::size_t h) {
    ContextPtr c(ODQCreateGrayBitmapContext(w, h, 8));
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        // Every level, fully opaque and fully transparent runs among them.
        const unsigned v = random() % 300;
        // Values of 256 and above, 44 of the 300, become an extreme: even ones 0 and odd ones 255,
        // so 298 gives opaque and 299 transparent.
        p[y * CGBitmapContextGetBytesPerRow(c.get()) + x] = std::uint8_t(v >= 256 ? (v % 2) * 255 : v);
      }
    return c;
  };
  struct Case {
    const char* name;
    bool targetAlpha, drawWithAlpha, bottomAlpha;
    double topOpacity;
    SInt64 adjusted;  // the current layer when adjustments are pending, else -1
    PendingAdjustments adjustments;
  };
  PendingAdjustments brighter, turned;
  // Values that keep every colour below the key (white).
  brighter.gamma = 150;
  brighter.contrast = 90;
  // Turns by (120 - 100) / 10 = 2 degrees.
  turned.rotation = 120;
  // The fill must differ from the white key, or the uncovered corners would be keyed out in the
  // Quartz picture only.
  turned.rotationFill = RGBColor{65535, 0, 30000};
  const Case cases[] = {
      {"cleared target, opaque top", true, true, false, 1, -1, {}},
      {"cleared target, top at 0.6, bottom with alpha", true, true, true, 0.6, -1, {}},
      {"background fill, top at 0.25", false, true, false, 0.25, -1, {}},
      {"background fill, both with alpha at 0.8", false, true, true, 0.8, -1, {}},
      {"drawn without alpha: copies", true, false, true, 1, -1, {}},
      {"brighter bottom layer under the top at 0.6", true, true, false, 0.6, 1, brighter},
      {"turned top layer with its alpha", true, true, true, 0.8, 0, turned},
  };
  // White is out of reach of the random samples, which end at 249 and 64999, so keying it removes
  // no pixel and changes only the way of drawing.
  const RGBColor background{1000, 30000, 65535}, absent{65535, 65535, 65535};
  for (bool wide : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (wide ? ", 16 bits" : ", 8 bits"));
      ContextPtr bottom = picture(W, H, wide), top = picture(150, 40, wide);
      ContextPtr bottomAlpha = c.bottomAlpha ? alphaOf(W, H) : ContextPtr{};
      ODLayerList layers{layerOf(top, alphaOf(150, 40)), layerOf(bottom, bottomAlpha)};
      // The top layer spans x 41 to 191 and y -7 to 33, so its lowest rows hang out of the image
      // and must be clipped.
      layers[0]->setPosition(CGPointMake(41, -7));
      layers[0]->setOpacity(c.topOpacity);
      const std::size_t bpp = wide ? 64 : 32;
      ContextPtr rows(ODQCreateBitmapContextForColorModel(W, H, bpp, kODQModelRGB, c.targetAlpha));
      ContextPtr quartz(ODQCreateBitmapContextForColorModel(W, H, bpp, kODQModelRGB, c.targetAlpha));
      // Leaves a border of 3 pixels on the left, 2 on the right, 2 below and 1 above. The
      // comparison runs over the whole target, so the two pictures must agree in the border as
      // well.
      const CGRect rect = CGRectMake(3, 2, double(W) - 5, double(H) - 3);
      const PendingAdjustments* a = c.adjusted >= 0 ? &c.adjustments : nullptr;
      // The two calls differ only in the target and the key: the first may use the row kernels,
      // the second has to go through Quartz.
      fillAndCompositeLayers(nullptr, rows.get(), background, nullptr, layers, c.drawWithAlpha, rect, c.adjusted, a);
      fillAndCompositeLayers(nullptr, quartz.get(), background, &absent, layers, c.drawWithAlpha, rect, c.adjusted, a);
      int worst = 0;
      std::size_t zeros = 0;
      for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x)
          for (std::size_t k = 0; k < 4; ++k) {
            // The colour samples, and the alpha of a target with alpha.
            const bool alphaSample = wide ? k == 3 : k == 0;
            // In a target without alpha this sample is unused, and its value means nothing.
            if (alphaSample && !c.targetAlpha) continue;
            const auto sample = [&](CGContextRef t) {
              return wide ? int(reinterpret_cast<const std::uint16_t*>(pixelAt(t, x, y))[k]) : int(pixelAt(t, x, y)[k]);
            };
            worst = std::max(worst, std::abs(sample(rows.get()) - sample(quartz.get())));
            // Two blank pictures would also be equal. A blank one has at least three zero samples
            // per pixel, well above the limit of W * H, while a drawn one has few.
            zeros += sample(rows.get()) == 0;
          }
      EXPECT_LE(worst, 2);
      EXPECT_LT(zeros, W * H);  // something was drawn
    }
  // The cases with adjustments may leave preview buffers behind; they are freed here so that later
  // tests start without them.
  releaseAdjustedPartBuffers();
}

// Adds nothing to CoreFixture but a name for the suite; the test takes the context manager and the
// document from there.
class ComposeFixture : public CoreFixture {};

TEST_F(ComposeFixture, FlattensOverTheBackgroundAndRefusesEmptyLists) {
  Doc d = newDocument(solid(4, 2, {1, 2, 3}));
  // FarbModus 4 is the lowest value that gives an RGB result; 3, set further down, must give grey.
  d.rec()->FarbModus = 4;
  d.rec()->HFarbe = RGBColor{10 * 257, 20 * 257, 30 * 257};
  ODLayerList layers = twoLayers();
  // Alpha is asked for and the top layer has some, and the result has alpha only when both hold.
  ContextPtr flat(composeLayersIntoNewContext(context, d.get(), layers, true, nullptr, false));
  ASSERT_TRUE(flat);
  EXPECT_TRUE(ODQHasBitmapContextAlpha(flat.get()));
  EXPECT_EQ(CGBitmapContextGetWidth(flat.get()), 4u);
  ContextPtr none(composeLayersIntoNewContext(context, d.get(), ODLayerList{}, true, nullptr, false));
  EXPECT_FALSE(none);
  d.rec()->FarbModus = 3;
  ContextPtr gray(composeLayersIntoNewContext(context, d.get(), layers, true, nullptr, false));
  ASSERT_TRUE(gray);
  EXPECT_TRUE(ODQIsBitmapContextGray(gray.get()));
}

TEST(LayerCompositing, PendingAdjustmentsTouchOnlyTheDisplayedCopy) {
  ContextPtr stored = solid(20, 10, {100, 100, 100});
  // The call takes over the reference it is given. The extra retain keeps the stored context alive
  // for the comparison after its replacement.
  CGContextRef image = CGContextRetain(stored.get());
  CGContextRef alpha = nullptr;
  PendingAdjustments a;
  // The offset is 20 percent of the full range: 0.2 * 255 = 51, so 100 becomes 151.
  a.brightness = 120;  // +0.2
  applyPendingAdjustmentsToLayerImage(nullptr, &image, &alpha, a);
  ASSERT_NE(image, stored.get());
  EXPECT_EQ(getPixel(stored.get(), 3, 3).r, 100);
  EXPECT_NEAR(getPixel(image, 3, 3).r, 100 + 51, 1);
  CGContextRelease(image);

  // A rotation of 145 turns by 4.5 degrees into a larger context; other layers and the
  // stored pixels stay as they were.
  image = CGContextRetain(stored.get());
  ContextPtr a8(ODQCreateGrayBitmapContext(20, 10, 8));
  alpha = CGContextRetain(a8.get());
  PendingAdjustments turn;
  turn.rotation = 145;
  applyPendingAdjustmentsToLayerImage(nullptr, &image, &alpha, turn);
  const double rad = 4.5 * 3.14159265358979323846 / 180;
  // The box around the turned 20 x 10 layer: 19.94 + 0.78 = 20.72 gives a width of 21, and 1.57 +
  // 9.97 = 11.54 a height of 12.
  EXPECT_EQ(CGBitmapContextGetWidth(image), std::size_t(std::ceil(20 * std::cos(rad) + 10 * std::sin(rad))));
  EXPECT_EQ(CGBitmapContextGetHeight(image), std::size_t(std::ceil(20 * std::sin(rad) + 10 * std::cos(rad))));
  // Image and alpha must grow together, or the mask would no longer lie over its pixels.
  EXPECT_EQ(CGBitmapContextGetWidth(alpha), CGBitmapContextGetWidth(image));
  EXPECT_EQ(*pixelAt(alpha, 0, 0), 255);  // uncovered corner: transparent
  EXPECT_EQ(getPixel(image, 11, 6).r, 100);  // the centre keeps its pixels
  CGContextRelease(image);
  CGContextRelease(alpha);
}

TEST(LayerCompositing, RotatedCurrentLayerStaysCentred) {
  ODLayerList layers{layerOf(solid(8, 8, {0, 0, 200})), layerOf(solid(20, 20, {200, 0, 0}))};
  // The 8 x 8 layer is centred on (10, 10). Turned by 45 degrees it needs 8 * 1.414 = 11.3, so 12
  // pixels each way, and to stay centred its box must start at (4, 4).
  layers[0]->setPosition(CGPointMake(6, 6));
  PendingAdjustments turn;
  turn.rotation = 550;  // 45 degrees
  turn.rotationFill = RGBColor{0, 65535, 0};
  ContextPtr target = solid(20, 20, {0, 0, 0});
  fillAndCompositeLayers(nullptr, target.get(), RGBColor{}, nullptr, layers, false, CGRectMake(0, 0, 20, 20), 0,
                         &turn);
  EXPECT_EQ(getPixel(target.get(), 10, 10).b, 200);  // the centre stays blue
  // The diamond reaches 5.66 below the centre, to about y = 4.3, whereas the unturned layer ended
  // at y = 6. Blue here shows that the larger image is drawn whole, not cut to the old frame.
  EXPECT_EQ(getPixel(target.get(), 10, 5).b, 200);   // near a corner of the diamond, below the old frame
  // This is the corner pixel of the enlarged box. Alpha is not used in this call, so the fill
  // colour shows instead of the layer below.
  EXPECT_EQ(getPixel(target.get(), 4, 4).g, 255);    // an uncovered corner takes the fill
  EXPECT_EQ(getPixel(target.get(), 0, 0).r, 200);    // the other layer is unchanged
}

// A preview step adjusts only what the view shows: each part must hold exactly what the
// whole layer adjusted holds there, at the layer's edges too, where the sharpening and
// the rotation read neighbours the part itself does not cover.
TEST(LayerCompositing, AdjustedPartsEqualTheWholeAdjustedLayer) {
  constexpr std::size_t W = 61, H = 47;
  std::mt19937 random(11);
  // Writes every byte of the context, the unused samples too, because the comparison below takes
  // whole pixels.
  auto randomContext = [&](std::size_t bpp, bool gray) {
    ContextPtr c(ODQCreateBitmapContextForColorModel(W, H, bpp, gray ? kODQModelGray : kODQModelRGB, false));
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
    for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(c.get()); ++i) p[i] = std::uint8_t(random());
    return c;
  };
  struct Layer {
    const char* name;
    ContextPtr image;
  };
  const Layer layers[] = {{"8-bit RGB", randomContext(32, false)},
                          {"16-bit RGB", randomContext(64, false)},
                          {"8-bit grey", randomContext(8, true)},
                          {"16-bit grey", randomContext(16, true)}};
  // Has the size of the layers, which is the condition for getting an alpha part back.
  const ContextPtr alpha = randomContext(8, true);
  // Starts from neutral values, lets the step set its own, and gives every step the same strong
  // fill colour, so that a wrongly placed corner is seen.
  auto with = [](auto set) {
    PendingAdjustments a;
    set(a);
    a.rotationFill = RGBColor{65535, 30000, 0};
    return a;
  };
  struct Step {
    const char* name;
    PendingAdjustments a;
  };
  // The single adjustments come first, so that a failure points to its stage; the last step runs
  // them in combination, where one stage's neighbours depend on the stage before.
  const Step steps[] = {
      {"brightness, contrast, saturation", with([](auto& a) { a.brightness = 130, a.contrast = 80, a.saturation = 150; })},
      {"sharpness 200", with([](auto& a) { a.sharpness = 200; })},
      {"sharpness 1000: eleven passes", with([](auto& a) { a.sharpness = 1000; })},
      {"levels, gamma, tone curve", with([](auto& a) { a.levels = 70, a.gamma = 160, a.shadows = 0.5, a.highlights = 0.3; })},
      {"rotation 2 degrees", with([](auto& a) { a.rotation = 120; })},
      {"rotation -4.5 degrees", with([](auto& a) { a.rotation = 55; })},
      {"everything", with([](auto& a) {
         a.brightness = 90, a.contrast = 120, a.saturation = 40, a.sharpness = 350, a.gamma = 70, a.rotation = 80;
       })},
  };
  for (const Layer& layer : layers)
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(layer.name) + ", " + step.name);
      CGContextRef whole = CGContextRetain(layer.image.get());
      CGContextRef wholeAlpha = CGContextRetain(alpha.get());
      applyPendingAdjustmentsToLayerImage(nullptr, &whole, &wholeAlpha, step.a);
      // The owners are made only after the call, since it may release the contexts passed in and
      // put others in their place.
      ContextPtr wholeOwner(whole), wholeAlphaOwner(wholeAlpha);
      const double nw = double(CGBitmapContextGetWidth(whole)), nh = double(CGBitmapContextGetHeight(whole));
      const CGSize size = adjustedLayerSize(layer.image.get(), step.a);
      ASSERT_EQ(size.width, nw);
      ASSERT_EQ(size.height, nh);
      // The whole layer, an inner part, two opposite corners, the last column, the top row, a
      // rectangle partly outside, and a single pixel. Unrotated, the one at (-5.5, 30.2) widens to
      // x -6 to 9 and y 30 to 71, and the 61 x 47 image cuts it to (0, 30, 9, 17).
      const CGRect rects[] = {CGRectMake(0, 0, nw, nh),          CGRectMake(12, 9, 23, 17),
                              CGRectMake(0, 0, 9, 6),            CGRectMake(nw - 9, nh - 6, 9, 6),
                              CGRectMake(nw - 1, 0, 1, nh),      CGRectMake(0, nh - 1, nw, 1),
                              CGRectMake(-5.5, 30.2, 14, 40),    CGRectMake(0, 0, 1, 1)};
      const std::size_t pixelBytes = CGBitmapContextGetBitsPerPixel(whole) / 8;
      for (const CGRect& rect : rects) {
        CGContextRef part = nullptr, partAlpha = nullptr;
        CGRect at = CGRectZero;
        ASSERT_TRUE(newAdjustedLayerPart(layer.image.get(), alpha.get(), step.a, rect, &part, &partAlpha, &at));
        // Ownership is taken at once, so that a failing ASSERT below still releases both contexts.
        ContextPtr partOwner(part), partAlphaOwner(partAlpha);
        const CGRect expected = CGRectIntersection(CGRectIntegral(rect), CGRectMake(0, 0, nw, nh));
        EXPECT_TRUE(at.origin.x == expected.origin.x && at.origin.y == expected.origin.y &&
                    at.size.width == expected.size.width && at.size.height == expected.size.height)
            << rect.origin.x << "," << rect.origin.y;
        ASSERT_EQ(double(CGBitmapContextGetWidth(part)), at.size.width);
        ASSERT_EQ(double(CGBitmapContextGetHeight(part)), at.size.height);
        ASSERT_TRUE(partAlpha);
        std::size_t differing = 0, differingAlpha = 0;
        for (std::size_t y = 0; y < std::size_t(at.size.height); ++y) {
          // Row y of the part is row origin.y + y of the whole layer, as both count from the same
          // side.
          const std::size_t wx = std::size_t(at.origin.x), wy = std::size_t(at.origin.y) + y;
          // Adds one for each differing row, so a bad part gives one message with a count and not
          // one per pixel.
          differing += std::memcmp(pixelAt(part, 0, y), pixelAt(whole, wx, wy), pixelBytes * std::size_t(at.size.width)) != 0;
          differingAlpha += std::memcmp(pixelAt(partAlpha, 0, y), pixelAt(wholeAlpha, wx, wy), std::size_t(at.size.width)) != 0;
        }
        EXPECT_EQ(differing, 0u) << "rows of the part at " << at.origin.x << "," << at.origin.y;
        EXPECT_EQ(differingAlpha, 0u) << "alpha rows of the part at " << at.origin.x << "," << at.origin.y;
      }
      // Starts 3 pixels past the right edge, so nothing of the layer is inside. The call must
      // refuse and leave the pointer null; it is also the case that passes no rectangle to fill.
      CGContextRef none = nullptr, noneAlpha = nullptr;
      EXPECT_FALSE(newAdjustedLayerPart(layer.image.get(), alpha.get(), step.a, CGRectMake(nw + 3, 0, 5, 5), &none,
                                        &noneAlpha, nullptr));
      EXPECT_EQ(none, nullptr);
    }
}

// The preview's sharpening is the apply's filter: the cross mask whose strength sets the
// first pass's centre and the number of passes, held to the filter's range, with the
// edges repeating their pixels. Compared on the colour samples (the apply also filters
// the unused byte of 32-bit pixels).
TEST(LayerCompositing, SharpeningPreviewEqualsTheAppliedFilter) {
  constexpr std::size_t W = 23, H = 17;
  std::mt19937 random(5);
  // The fields first and components pick the colour samples out of a pixel: 8-bit RGB skips its
  // leading unused byte and compares 3 bytes, 16-bit RGB compares the 6 bytes before its unused
  // last sample.
  struct Kind {
    const char* name;
    std::size_t bpp;
    bool gray;
    int (*apply)(ODBContextManager*, SInt16, SInt64, CGContextRef);
    std::size_t first, components, sampleBytes;
  };
  const Kind kinds[] = {{"8-bit RGB", 32, false, applyMatrixFilterToContext8, 1, 3, 1},
                        {"16-bit RGB", 64, false, applyMatrixFilterToContext16, 0, 3, 2},
                        {"8-bit grey", 8, true, applyMatrixFilterToGrayContext8, 0, 1, 1},
                        {"16-bit grey", 16, true, applyMatrixFilterToGrayContext16, 0, 1, 2}};
  for (const Kind& kind : kinds) {
    ContextPtr source(ODQCreateBitmapContextForColorModel(W, H, kind.bpp, kind.gray ? kODQModelGray : kODQModelRGB, false));
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(source.get()));
    for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(source.get()); ++i) p[i] = std::uint8_t(random());
    // Values on both sides of 100 and its multiples, where the number of passes may change, and
    // two far values, -20 and 5000, at which both routes must still agree.
    for (SInt32 sharpness : {1, 50, 99, 100, 150, 200, 350, -20, 5000}) {
      SCOPED_TRACE(std::string(kind.name) + ", sharpness " + std::to_string(sharpness));
      CGContextRef previewed = CGContextRetain(source.get());
      PendingAdjustments a;
      a.sharpness = sharpness;
      // A null alpha pointer is passed, as there is no mask to adjust along with the image.
      applyPendingAdjustmentsToLayerImage(nullptr, &previewed, nullptr, a);
      ContextPtr previewOwner(previewed);
      ContextPtr applied(ODQCreateBitmapContextLike(source.get(), W, H));
      // The filter changes its context in place, so it gets a copy. The source is still as it was
      // filled, since the preview replaces its reference and does not touch the stored pixels.
      std::memcpy(CGBitmapContextGetData(applied.get()), p, ODQGetBitmapContextDataSize(source.get()));
      kind.apply(nullptr, kFilterKindSharpenCross, adjustmentSharpnessStrength(sharpness), applied.get());
      const std::size_t pixelBytes = kind.bpp / 8;
      std::size_t differing = 0;
      for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x)
          differing += std::memcmp(pixelAt(previewed, x, y) + kind.first * kind.sampleBytes,
                                   pixelAt(applied.get(), x, y) + kind.first * kind.sampleBytes,
                                   kind.components * kind.sampleBytes) != 0;
      EXPECT_EQ(differing, 0u) << "of " << W * H << " pixels (" << pixelBytes << " bytes each)";
    }
  }
}

}  // namespace
}  // namespace od
