#include "Backend/Shared/Editing/LayerCompositing.h"
#include "tests/UndoTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>


namespace od {
namespace {

using namespace od::testsupport;

struct RGB {
  int r, g, b;
};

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

void setPixel(CGContextRef c, std::size_t x, std::size_t y, RGB v) {
  auto* p = const_cast<std::uint8_t*>(pixelAt(c, x, y));
  p[1] = std::uint8_t(v.r);
  p[2] = std::uint8_t(v.g);
  p[3] = std::uint8_t(v.b);
}

RGB getPixel(CGContextRef c, std::size_t x, std::size_t y) {
  const std::uint8_t* p = pixelAt(c, x, y);
  return {p[1], p[2], p[3]};
}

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
  ContextPtr alpha(ODQCreateGrayBitmapContext(4, 2, 8));
  for (std::size_t y = 0; y < 2; ++y)
    for (std::size_t x = 2; x < 4; ++x) *const_cast<std::uint8_t*>(pixelAt(alpha.get(), x, y)) = 255;
  return {layerOf(top, alpha), layerOf(solid(4, 2, {200, 0, 0}))};
}

TEST(LayerCompositing, TwoLayersWithMaskTransparentColourAndOpacity) {
  const RGB red{200, 0, 0}, blue{0, 0, 200}, green{0, 200, 0}, grey{10, 20, 30}, half{100, 0, 100};
  const RGBColor transparentBlue{0, 0, 200 * 257};
  struct Case {
    const char* name;
    bool drawWithAlpha;
    const RGBColor* transparent;
    double topOpacity;
    bool topVisible, bottomVisible;
    RGB expected[2][4];  // [y][x]
  };
  const Case cases[] = {
      {"through the alpha mask", true, nullptr, 1, true, true, {{green, blue, red, red}, {blue, blue, red, red}}},
      {"transparent colour keyed out", false, &transparentBlue, 1, true, true,
       {{green, red, red, red}, {red, red, red, red}}},
      {"half opacity", true, nullptr, 0.5, true, true, {{{100, 100, 0}, half, red, red}, {half, half, red, red}}},
      {"no visible layer", true, nullptr, 1, false, false, {{grey, grey, grey, grey}, {grey, grey, grey, grey}}},
      {"plain copy", false, nullptr, 1, true, false, {{green, blue, blue, blue}, {blue, blue, blue, blue}}},
  };
  for (const Case& c : cases) {
    ODLayerList layers = twoLayers();
    layers[0]->setOpacity(c.topOpacity);
    layers[0]->setVisible(c.topVisible);
    layers[1]->setVisible(c.bottomVisible);
    ContextPtr target = solid(4, 2, {0, 0, 0});
    fillAndCompositeLayers(nullptr, target.get(), RGBColor{10 * 257, 20 * 257, 30 * 257}, c.transparent, layers,
                           c.drawWithAlpha, CGRectMake(0, 0, 4, 2), 0, nullptr);
    for (std::size_t y = 0; y < 2; ++y)
      for (std::size_t x = 0; x < 4; ++x) {
        const RGB got = getPixel(target.get(), x, y), want = c.expected[y][x];
        EXPECT_LE(std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b), 3)
            << c.name << " at " << x << "," << y << ": " << got.r << " " << got.g << " " << got.b;
      }
  }
}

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

class ComposeFixture : public CoreFixture {};

TEST_F(ComposeFixture, FlattensOverTheBackgroundAndRefusesEmptyLists) {
  Doc d = newDocument(solid(4, 2, {1, 2, 3}));
  d.rec()->FarbModus = 4;
  d.rec()->HFarbe = RGBColor{10 * 257, 20 * 257, 30 * 257};
  ODLayerList layers = twoLayers();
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
  CGContextRef image = CGContextRetain(stored.get());
  CGContextRef alpha = nullptr;
  PendingAdjustments a;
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
  EXPECT_EQ(CGBitmapContextGetWidth(image), std::size_t(std::ceil(20 * std::cos(rad) + 10 * std::sin(rad))));
  EXPECT_EQ(CGBitmapContextGetHeight(image), std::size_t(std::ceil(20 * std::sin(rad) + 10 * std::cos(rad))));
  EXPECT_EQ(CGBitmapContextGetWidth(alpha), CGBitmapContextGetWidth(image));
  EXPECT_EQ(*pixelAt(alpha, 0, 0), 255);  // uncovered corner: transparent
  EXPECT_EQ(getPixel(image, 11, 6).r, 100);  // the centre keeps its pixels
  CGContextRelease(image);
  CGContextRelease(alpha);
}

TEST(LayerCompositing, RotatedCurrentLayerStaysCentred) {
  ODLayerList layers{layerOf(solid(8, 8, {0, 0, 200})), layerOf(solid(20, 20, {200, 0, 0}))};
  layers[0]->setPosition(CGPointMake(6, 6));
  PendingAdjustments turn;
  turn.rotation = 550;  // 45 degrees
  turn.rotationFill = RGBColor{0, 65535, 0};
  ContextPtr target = solid(20, 20, {0, 0, 0});
  fillAndCompositeLayers(nullptr, target.get(), RGBColor{}, nullptr, layers, false, CGRectMake(0, 0, 20, 20), 0,
                         &turn);
  EXPECT_EQ(getPixel(target.get(), 10, 10).b, 200);  // the centre stays blue
  EXPECT_EQ(getPixel(target.get(), 10, 5).b, 200);   // near a corner of the diamond, below the old frame
  EXPECT_EQ(getPixel(target.get(), 4, 4).g, 255);    // an uncovered corner takes the fill
  EXPECT_EQ(getPixel(target.get(), 0, 0).r, 200);    // the other layer is unchanged
}

// A preview step adjusts only what the view shows: each part must hold exactly what the
// whole layer adjusted holds there, at the layer's edges too, where the sharpening and
// the rotation read neighbours the part itself does not cover.
TEST(LayerCompositing, AdjustedPartsEqualTheWholeAdjustedLayer) {
  constexpr std::size_t W = 61, H = 47;
  std::mt19937 random(11);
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
  const ContextPtr alpha = randomContext(8, true);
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
  const Step steps[] = {
      {"brightness, contrast, saturation", with([](auto& a) { a.brightness = 130, a.contrast = 80, a.saturation = 150; })},
      {"sharpness 200", with([](auto& a) { a.sharpness = 200; })},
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
      ContextPtr wholeOwner(whole), wholeAlphaOwner(wholeAlpha);
      const double nw = double(CGBitmapContextGetWidth(whole)), nh = double(CGBitmapContextGetHeight(whole));
      const CGSize size = adjustedLayerSize(layer.image.get(), step.a);
      ASSERT_EQ(size.width, nw);
      ASSERT_EQ(size.height, nh);
      const CGRect rects[] = {CGRectMake(0, 0, nw, nh),          CGRectMake(12, 9, 23, 17),
                              CGRectMake(0, 0, 9, 6),            CGRectMake(nw - 9, nh - 6, 9, 6),
                              CGRectMake(nw - 1, 0, 1, nh),      CGRectMake(0, nh - 1, nw, 1),
                              CGRectMake(-5.5, 30.2, 14, 40),    CGRectMake(0, 0, 1, 1)};
      const std::size_t pixelBytes = CGBitmapContextGetBitsPerPixel(whole) / 8;
      for (const CGRect& rect : rects) {
        CGContextRef part = nullptr, partAlpha = nullptr;
        CGRect at = CGRectZero;
        ASSERT_TRUE(newAdjustedLayerPart(layer.image.get(), alpha.get(), step.a, rect, &part, &partAlpha, &at));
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
          const std::size_t wx = std::size_t(at.origin.x), wy = std::size_t(at.origin.y) + y;
          differing += std::memcmp(pixelAt(part, 0, y), pixelAt(whole, wx, wy), pixelBytes * std::size_t(at.size.width)) != 0;
          differingAlpha += std::memcmp(pixelAt(partAlpha, 0, y), pixelAt(wholeAlpha, wx, wy), std::size_t(at.size.width)) != 0;
        }
        EXPECT_EQ(differing, 0u) << "rows of the part at " << at.origin.x << "," << at.origin.y;
        EXPECT_EQ(differingAlpha, 0u) << "alpha rows of the part at " << at.origin.x << "," << at.origin.y;
      }
      CGContextRef none = nullptr, noneAlpha = nullptr;
      EXPECT_FALSE(newAdjustedLayerPart(layer.image.get(), alpha.get(), step.a, CGRectMake(nw + 3, 0, 5, 5), &none,
                                        &noneAlpha, nullptr));
      EXPECT_EQ(none, nullptr);
    }
}

// The sharpening matrix itself, at a corner (the edges repeat their pixels) and inside.
TEST(LayerCompositing, SharpeningWeighsTheFourNeighbours) {
  ContextPtr source = solid(3, 3, {100, 100, 100});
  setPixel(source.get(), 0, 0, {160, 100, 250});
  setPixel(source.get(), 1, 1, {200, 100, 0});
  CGContextRef image = CGContextRetain(source.get());
  PendingAdjustments a;
  a.sharpness = 50;  // centre 3, neighbours -0.5
  applyPendingAdjustmentsToLayerImage(nullptr, &image, nullptr, a);
  ContextPtr owner(image);
  // (0, 0): itself twice (left and below repeat it), (1, 0) and (0, 1) at 100.
  EXPECT_EQ(getPixel(image, 0, 0).r, 220);  // 3 * 160 - 0.5 * (160 + 160 + 100 + 100)
  EXPECT_EQ(getPixel(image, 0, 0).g, 100);
  EXPECT_EQ(getPixel(image, 0, 0).b, 255);  // 3 * 250 - 0.5 * 700, clamped
  EXPECT_EQ(getPixel(image, 1, 1).r, 255);  // 3 * 200 - 0.5 * 400, clamped
  EXPECT_EQ(getPixel(image, 1, 1).b, 0);    // 3 * 0 - 0.5 * 400, clamped
  EXPECT_EQ(getPixel(image, 1, 0).r, 20);   // 3 * 100 - 0.5 * (160 + 100 + 200 + 100)
}

}  // namespace
}  // namespace od
