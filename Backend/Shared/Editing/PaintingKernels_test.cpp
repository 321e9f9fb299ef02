#include "Backend/Shared/Editing/PaintingKernels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/Editing/PaintingStrokes.h"
#include "Backend/Utils/RowBands.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

std::uint8_t* mutablePixel(CGContextRef c, std::size_t x, std::size_t y) {
  return const_cast<std::uint8_t*>(pixelAt(c, x, y));
}

/// xRGB pixels with red 10 x, green 10 y, blue 7.
ContextPtr rampRGB(std::size_t w, std::size_t h) {
  ContextPtr c(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = mutablePixel(c.get(), x, y);
      p[1] = std::uint8_t(10 * x), p[2] = std::uint8_t(10 * y), p[3] = 7;
    }
  return c;
}

TEST(PaintingKernelsTest, SamplingAveragesTheClampedSquare) {
  ContextPtr rgb = rampRGB(8, 8);
  ContextPtr grey(ODQCreateGrayBitmapContext(8, 8, 8));
  for (std::size_t y = 0; y < 8; ++y)
    for (std::size_t x = 0; x < 8; ++x) *mutablePixel(grey.get(), x, y) = std::uint8_t(x + 8 * y);
  struct Case {
    CGContextRef context;
    SInt32 x, y, n;
    SInt32 index;
    int red, green;  // 8-bit averages
  };
  const Case cases[] = {
      {rgb.get(), 4, 4, 3, 0, 40, 40},   // 5 x 5 around the point
      {rgb.get(), 0, 0, 2, 0, 3, 3},     // 9 samples: columns 0, 0, 1 -> (0 + 0 + 10) / 3
      {rgb.get(), 5, 2, 0, 0, 0, 0},     // no samples
      {grey.get(), 3, 2, 3, 19, 19, 19}, // grey is never averaged: the index is the pixel
  };
  for (const Case& c : cases) {
    SInt32 index = -1;
    RGBColor color{1, 1, 1};
    averageColorInContext(c.context, c.x, c.y, &index, &color, c.n);
    EXPECT_EQ(index, c.index) << c.x << "," << c.y << " n " << c.n;
    EXPECT_EQ(color.red, c.red * 257) << c.x << "," << c.y << " n " << c.n;
    EXPECT_EQ(color.green, c.green * 257) << c.x << "," << c.y << " n " << c.n;
  }
}

TEST(PaintingKernelsTest, BrushMaskFallsFromFlowToZero) {
  CGContextRef hard = nullptr;
  createBrushMaskContext(&hard, 10, 1, 1);
  ContextPtr hardHolder(hard);
  ASSERT_TRUE(hard);
  EXPECT_EQ(CGBitmapContextGetWidth(hard), 20u);
  EXPECT_EQ(pixelAt(hard, 10, 10)[0], 255);
  EXPECT_EQ(pixelAt(hard, 10, 19)[0], 255);  // centre distance 9.5: still the flat core
  EXPECT_EQ(pixelAt(hard, 0, 0)[0], 0);      // the corner lies outside the disc

  CGContextRef soft = nullptr;
  createBrushMaskContext(&soft, 10, 1, 0);
  ContextPtr softHolder(soft);
  ASSERT_TRUE(soft);
  // Pixel (15, 10) has its centre 5.5 from the centre: just past r sqrt(0.3) = 5.48.
  EXPECT_NEAR(pixelAt(soft, 15, 10)[0] / 255.0, 0.3, 0.02);
  EXPECT_GT(pixelAt(soft, 10, 10)[0], 220);  // 0.7 from the centre
  EXPECT_EQ(pixelAt(soft, 10, 19)[1], 0);  // black
}

TEST(PaintingKernelsTest, MasksFromOversizedPreferencesAreRefused) {
  // A radius typed into the preferences must not buy gigabytes of mask.
  CGContextRef mask = reinterpret_cast<CGContextRef>(1);
  createBrushMaskContext(&mask, 1e6, 1, 1);
  EXPECT_EQ(mask, nullptr);
  mask = reinterpret_cast<CGContextRef>(1);
  createBrushMaskContext(&mask, std::nan(""), 1, 1);
  EXPECT_EQ(mask, nullptr);
  mask = reinterpret_cast<CGContextRef>(1);
  createRoundToolMask(&mask, 4'000'000'000u, true, 0);
  EXPECT_EQ(mask, nullptr);
}

TEST(PaintingKernelsTest, RoundToolMaskIsWhiteAtTheRimAndBlackInside) {
  CGContextRef small = nullptr, bordered = nullptr, large = nullptr;
  createRoundToolMask(&small, 1, false, 0);
  createRoundToolMask(&bordered, 1, true, 0);
  createRoundToolMask(&large, 10, false, 0);
  ContextPtr h1(small), h2(bordered), h3(large);
  ASSERT_TRUE(small && bordered && large);
  EXPECT_EQ(CGBitmapContextGetWidth(small), 2u);
  EXPECT_EQ(CGBitmapContextGetWidth(bordered), 4u);
  for (std::size_t y = 0; y < 2; ++y)
    for (std::size_t x = 0; x < 2; ++x) EXPECT_LT(*pixelAt(small, x, y), 128);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(*pixelAt(bordered, i, 0), 255);
    EXPECT_EQ(*pixelAt(bordered, 0, i), 255);
  }
  EXPECT_LT(*pixelAt(bordered, 1, 1), 128);
  EXPECT_LE(*pixelAt(large, 10, 10), 2);   // centre
  EXPECT_EQ(*pixelAt(large, 0, 0), 255);   // outside the outer ring
  EXPECT_GT(*pixelAt(large, 10, 0), 200);  // the outermost ring
}

class PaintingKernelsDocTest : public CoreFixture {};

TEST_F(PaintingKernelsDocTest, SmudgeIsAClampedBoxFilterLikeNumpys) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "Debian's python3-numpy");
  const std::size_t w = 23, h = 17;
  ContextPtr c(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  std::mt19937 rng(7);
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c.get());
  for (std::size_t i = 0; i < rowBytes * h; ++i) base[i] = std::uint8_t(rng());
  std::vector<std::uint8_t> before(base, base + rowBytes * h);
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.raw"), before));
  const std::string script =
      "import sys, numpy as np\n"
      "w, h, rb = 23, 17, int(sys.argv[1])\n"
      "a = np.frombuffer(open(sys.argv[2], 'rb').read(), np.uint8).reshape(h, rb)[:, :w * 4].reshape(h, w, 4)\n"
      "p = np.pad(a.astype(np.int64), ((1, 1), (1, 1), (0, 0)), mode='edge')\n"
      "s = sum(p[dy:dy + h, dx:dx + w] for dy in range(3) for dx in range(3))\n"
      "out = a.copy()\n"
      "out[:, :, 1:] = np.floor(s[:, :, 1:] / 9.0 + 0.5).astype(np.uint8)\n"
      "open(sys.argv[3], 'wb').write(out.tobytes())\n";
  ASSERT_TRUE(test::runPython(folder.path(), script,
                              std::to_string(rowBytes) + " " + folder.file("in.raw") + " " + folder.file("out.raw")));
  const std::vector<std::uint8_t> expected = test::readFileBytes(folder.file("out.raw"));
  ASSERT_EQ(expected.size(), w * h * 4);
  DoSmudge(c.get());
  for (std::size_t y = 0; y < h; ++y)
    EXPECT_EQ(std::memcmp(base + y * rowBytes, expected.data() + y * w * 4, w * 4), 0) << "row " << y;
}

TEST_F(PaintingKernelsDocTest, SmudgeOfOneRowAndOfAUniformImage) {
  ContextPtr row(ODQCreateGrayBitmapContext(4, 1, 8));
  const std::uint8_t values[4] = {0, 9, 18, 90};
  std::memcpy(CGBitmapContextGetData(row.get()), values, 4);
  DoSmudge(row.get());
  const auto* out = static_cast<const std::uint8_t*>(CGBitmapContextGetData(row.get()));
  // The row is its own neighbour above and below: each value is its 3-column mean.
  EXPECT_EQ(out[0], 3);   // (0 + 0 + 9) / 3
  EXPECT_EQ(out[1], 9);   // (0 + 9 + 18) / 3
  EXPECT_EQ(out[3], 66);  // (18 + 90 + 90) / 3

  ContextPtr uniform = filledContext(5, 4, 64, false, 0);
  auto* data = static_cast<std::uint16_t*>(CGBitmapContextGetData(uniform.get()));
  for (std::size_t i = 0; i < 5 * 4 * 4; ++i) data[i] = std::uint16_t(i % 4 == 3 ? 11 : 40000 + i % 4);
  std::vector<std::uint16_t> before(data, data + 5 * 4 * 4);
  DoSmudge(uniform.get());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), data));
}

TEST_F(PaintingKernelsDocTest, RedEyeDotKeepsItsScreenSize) {
  struct Case {
    double zoom;
    long sizeAfter;
    int radius;
  };
  const Case cases[] = {{4, 10, 3}, {20, 20, 1}};
  for (const Case& c : cases) {
    Doc d = newDocument(filledContext(40, 40, 32, false, 0));
    std::memset(CGBitmapContextGetData(getCurrentImageContext(d.get())), 0xFF, 40 * 40 * 4);
    context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(10)), "redEyeSize");
    d.rec()->displayXFak = c.zoom;
    removeRedEyeAtPoint(context, d.get(), 20, 20);
    EXPECT_EQ(context->userDefaults()->integerForKey("redEyeSize"), c.sizeAfter);
    EXPECT_EQ(d.bridge->undo.undoActionName(), "Red Eye");
    // Changed pixels lie in the 2r x 2r square centred on the point; its white rim ring
    // leaves the outermost columns alone from radius 2 on.
    int minX = 40, maxX = -1;
    for (std::size_t y = 0; y < 40; ++y)
      for (std::size_t x = 0; x < 40; ++x)
        if (pixelAt(getCurrentImageContext(d.get()), x, y)[1] != 255) {
          minX = std::min(minX, int(x)), maxX = std::max(maxX, int(x));
          EXPECT_GE(int(y), 20 - c.radius);
          EXPECT_LT(int(y), 20 + c.radius);
        }
    const int rim = c.radius >= 2 ? 1 : 0;
    EXPECT_EQ(minX, 20 - c.radius + rim) << c.zoom;
    EXPECT_EQ(maxX, 20 + c.radius - 1 - rim) << c.zoom;
    EXPECT_LT(pixelAt(getCurrentImageContext(d.get()), 20, 20)[1], 128);
  }
}

TEST_F(PaintingKernelsDocTest, WhiteCorrectionBalancesOrStretches) {
  struct Case {
    bool scale;
    int red, green, blue;
  };
  const Case cases[] = {{true, 117, 117, 117}, {false, 255, 255, 255}};
  for (const Case& c : cases) {
    Doc d = newDocument(filledContext(3, 2, 32, false, 0));
    CGContextRef image = getCurrentImageContext(d.get());
    std::uint8_t* p = mutablePixel(image, 1, 1);
    p[0] = 0x5A, p[1] = 200, p[2] = 100, p[3] = 50;
    applyWhiteCorrectionToDocument(context, d.get(), true, 0, 0, 0, 1, 1, c.scale);
    EXPECT_EQ(d.bridge->undo.undoActionName(), "White Correction");
    EXPECT_EQ(p[0], 0x5A);  // the skip byte is left alone
    EXPECT_EQ(p[1], c.red);
    EXPECT_EQ(p[2], c.green);
    EXPECT_EQ(p[3], c.blue);
  }
  // A picked point outside the picture reads nothing and changes nothing.
  ContextPtr c = filledContext(3, 2, 32, false, 5);
  const std::vector<std::uint8_t> before(static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get())),
                                         static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get())) + 24);
  applyWhiteCorrectionToContext(c.get(), true, 0, 0, 0, 3, 7, true);
  EXPECT_EQ(std::memcmp(before.data(), CGBitmapContextGetData(c.get()), 24), 0);
}

// A picture large enough to be corrected in several bands, at both depths and in both
// ways, against the correction worked out pixel by pixel: every row of every band,
// every component, the levels at the top of the range.
TEST(PaintingKernelsTest, WhiteCorrectionOfALargePictureMatchesEachPixelsOwnCorrection) {
  const unsigned limitWas = rowBandThreadLimit;
  rowBandThreadLimit = 5;
  const std::size_t w = 640, h = 480, pickX = 37, pickY = 411;
  for (bool wide : {false, true})
    for (bool scale : {false, true}) {
      ContextPtr c(wide ? ODQCreateRGB16BitmapContext(w, h, false)
                        : ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
      auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
      const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c.get());
      const std::uint32_t maximum = wide ? 65535 : 255;
      // Component k of pixel (x, memory row y); the 8-bit pixels skip their first byte.
      const auto at = [&](std::size_t x, std::size_t y, int k) {
        return base + y * rowBytes + (wide ? x * 8 + 2 * std::size_t(k) : x * 4 + 1 + std::size_t(k));
      };
      const auto get = [&](std::size_t x, std::size_t y, int k) -> std::uint32_t {
        if (!wide) return *at(x, y, k);
        std::uint16_t v;
        std::memcpy(&v, at(x, y, k), 2);
        return v;
      };
      const auto put = [&](std::size_t x, std::size_t y, int k, std::uint32_t v) {
        if (!wide) *at(x, y, k) = std::uint8_t(v);
        else {
          const std::uint16_t s = std::uint16_t(v);
          std::memcpy(at(x, y, k), &s, 2);
        }
      };
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
          for (int k = 0; k < 3; ++k)
            put(x, y, k, std::uint32_t((x * 131 + y * 71 + std::size_t(k) * 29) * (wide ? 97 : 1)) % (maximum + 1));
      // The picked pixel (the layer's row pickY, counted from the bottom).
      const std::uint32_t reference[3] = {wide ? 51000u : 200u, wide ? 26000u : 100u, wide ? 13000u : 50u};
      for (int k = 0; k < 3; ++k) put(pickX, h - 1 - pickY, k, reference[k]);
      std::vector<std::uint32_t> before(w * h * 3);
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
          for (int k = 0; k < 3; ++k) before[(y * w + x) * 3 + std::size_t(k)] = get(x, y, k);
      applyWhiteCorrectionToContext(c.get(), true, 0, 0, 0, double(pickX) + 0.5, double(pickY) + 0.5, scale);
      const double mean = double(reference[0] + reference[1] + reference[2]) / 3;
      std::size_t wrong = 0;
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
          for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = before[(y * w + x) * 3 + std::size_t(k)];
            const std::uint32_t want =
                scale ? std::uint32_t(std::min<double>(maximum, std::round(double(v) * mean / reference[k])))
                : v < reference[k] ? std::uint32_t(std::uint64_t(v) * maximum / reference[k])
                                   : maximum;
            if (get(x, y, k) != want && wrong++ < 3)
              ADD_FAILURE() << "wide " << wide << " scale " << scale << " at " << x << "," << y << " component " << k
                            << ": " << get(x, y, k) << ", not " << want;
          }
      EXPECT_EQ(wrong, 0u) << "wide " << wide << " scale " << scale;
    }
  rowBandThreadLimit = limitWas;
}

TEST_F(PaintingKernelsDocTest, BucketFillsASmallerLayerInItsOwnCoordinates) {
  // Image 30 x 20; the layer 8 x 6 with alpha: the visited mask has the layer's size,
  // and the filled area (a 3 x 6 left band of one colour) becomes opaque exactly there.
  ContextPtr image(ODQCreateBitmapContextForColorModel(8, 6, 32, kODQModelRGB, false));
  for (std::size_t y = 0; y < 6; ++y)
    for (std::size_t x = 0; x < 8; ++x) mutablePixel(image.get(), x, y)[1] = x < 3 ? 10 : 200;
  ContextPtr alpha(ODQCreateGrayBitmapContext(8, 6, 8));
  std::memset(CGBitmapContextGetData(alpha.get()), 255, CGBitmapContextGetBytesPerRow(alpha.get()) * 6);
  Doc d = newDocument(image, alpha);
  setImageDimensions(d.get(), 30, 20);
  getCurrentLayer(d.get())->setPosition(CGPointMake(5, 4));
  d.rec()->VFarbe = RGBColor{0, 65535, 0};
  d.rec()->FuellMuster = 1;
  fillAtPoint(context, d.get(), 1, 2);
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Fill");
  for (std::size_t y = 0; y < 6; ++y)
    for (std::size_t x = 0; x < 8; ++x) {
      EXPECT_EQ(*pixelAt(alpha.get(), x, y), x < 3 ? 0 : 255) << x << "," << y;
      EXPECT_EQ(pixelAt(image.get(), x, y)[1], x < 3 ? 0 : 200) << x << "," << y;
    }
}

TEST_F(PaintingKernelsDocTest, BucketWithItsOwnColourChangesNothingButAPatternStillPaints) {
  for (int pattern : {1, 2}) {
    ContextPtr image(ODQCreateBitmapContextForColorModel(6, 4, 32, kODQModelRGB, false));  // white
    Doc d = newDocument(image);
    d.rec()->VFarbe = RGBColor{65535, 65535, 65535};
    d.rec()->HFarbe = RGBColor{0, 0, 0};
    d.rec()->FuellMuster = SInt16(pattern);
    fillAtPoint(context, d.get(), 2, 2);
    int dark = 0;
    for (std::size_t y = 0; y < 4; ++y)
      for (std::size_t x = 0; x < 6; ++x) dark += pixelAt(image.get(), x, y)[1] < 128;
    if (pattern == 1) EXPECT_EQ(dark, 0);
    else EXPECT_GT(dark, 0) << "the pattern's background shows inside the area";
  }
}

// The bucket and the red eye change a small part of a picture of several tiles: the
// press tells the view the rectangle it changed (the bucket's area found before it
// recolours it, the red eye's dot), and the step holds what it needs to give every byte
// back, on the layouts readers give.
TEST_F(PaintingKernelsDocTest, FillAndRedEyeChangeTheirRectangleAndUndoExactly) {
  struct Layout {
    const char* name;
    std::size_t bitsPerPixel;
    ODQColorModel model;
    bool alpha;
  };
  const Layout layouts[] = {{"RGB", 32, kODQModelRGB, false},  {"RGB with alpha", 32, kODQModelRGB, true},
                            {"RGB 16", 64, kODQModelRGB, false}, {"grey", 8, kODQModelGray, false},
                            {"grey 16", 16, kODQModelGray, false}};
  const std::size_t w = 600, h = 520;
  // The area: 30 x 20 pixels of one value at (40, 30) from the bottom left, in a
  // checkerboard of far values that the fill does not spread into.
  const auto inArea = [&](std::size_t x, std::size_t row) {
    const std::size_t y = h - 1 - row;
    return x >= 40 && x < 70 && y >= 30 && y < 50;
  };
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(10)), "fillTolerance");
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(6)), "redEyeSize");
  for (const Layout& l : layouts)
    for (SInt16 tool : {SInt16(11), SInt16(26)}) {
      SCOPED_TRACE(testing::Message() << l.name << ", tool " << tool);
      ContextPtr image(ODQCreateBitmapContextForColorModel(w, h, l.bitsPerPixel, l.model, false));
      const std::size_t bytes = l.bitsPerPixel / 8;
      for (std::size_t row = 0; row < h; ++row)
        for (std::size_t x = 0; x < w; ++x)
          std::memset(static_cast<std::uint8_t*>(CGBitmapContextGetData(image.get())) +
                          row * CGBitmapContextGetBytesPerRow(image.get()) + x * bytes,
                      inArea(x, row) ? 90 : (x + row) % 2 ? 200 : 0, bytes);
      ContextPtr alpha;
      if (l.alpha) {
        alpha = ContextPtr(ODQCreateGrayBitmapContext(w, h, 8));
        std::memset(CGBitmapContextGetData(alpha.get()), 120, CGBitmapContextGetBytesPerRow(alpha.get()) * h);
      }
      Doc d = newDocument(image, alpha);
      d.rec()->Werkzeug = tool;
      d.rec()->VFarbe = RGBColor{0, 65535, 0};
      d.rec()->FuellMuster = 1;
      d.rec()->displayXFak = 1;
      const auto bytesOf = [](CGContextRef c) {
        const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
        return std::vector<std::uint8_t>(p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c));
      };
      const auto imageBefore = bytesOf(image.get());
      const auto alphaBefore = l.alpha ? bytesOf(alpha.get()) : std::vector<std::uint8_t>();
      const CGPoint at = tool == 11 ? CGPointMake(50.5, 40.5) : CGPointMake(300, 300);
      preparePainting(context, d.get(), 0, false, false, at.x, at.y, 1);
      finishPainting(d.get());
      const CGRect changed = lastPaintingChangedRect(d.get());
      if (tool == 11) {
        EXPECT_TRUE(changed.origin.x == 40 && changed.origin.y == 30 && changed.size.width == 30 &&
                    changed.size.height == 20)
            << changed.origin.x << "," << changed.origin.y << " " << changed.size.width << " x " << changed.size.height;
      } else {
        EXPECT_TRUE(CGRectContainsRect(CGRectMake(292, 292, 16, 16), changed) && !CGRectIsEmpty(changed));
      }
      // Nothing outside the rectangle changed.
      const auto after = bytesOf(image.get());
      std::size_t outside = 0;
      for (std::size_t row = 0; row < h; ++row)
        for (std::size_t x = 0; x < w; ++x) {
          const std::size_t i = row * CGBitmapContextGetBytesPerRow(image.get()) + x * bytes;
          if (std::memcmp(&after[i], &imageBefore[i], bytes) != 0 &&
              !CGRectContainsPoint(changed, CGPointMake(double(x) + 0.5, double(h - 1 - row) + 0.5)))
            ++outside;
        }
      EXPECT_EQ(outside, 0u);
      EXPECT_TRUE(after != imageBefore) << "the press changed the picture";
      ASSERT_TRUE(d.bridge->undo.undo());
      EXPECT_TRUE(bytesOf(image.get()) == imageBefore) << "Undo gives the picture back";
      if (l.alpha) {
        EXPECT_TRUE(bytesOf(alpha.get()) == alphaBefore) << "Undo gives the alpha back";
      }
    }
}

TEST_F(PaintingKernelsDocTest, MagicPenRegionSpansLayersWiderThanSixteenBitRowBytes) {
  // 300,000 pixels need 37,504 bytes a mask row: beyond a 16-bit row byte count.
  const std::size_t w = 300'000;
  ContextPtr image(ODQCreateGrayBitmapContext(w, 2, 8));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(image.get()));
  std::memset(p, 40, CGBitmapContextGetBytesPerRow(image.get()) * 2);
  p[w - 1] = 250;  // top row, last column: another colour
  Doc d = newDocument(image);
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(0)), "magicPenTolerance");
  auto region = FindOutContour(context, d.get(), 10, 0);
  ASSERT_TRUE(region);
  EXPECT_EQ(region->bounds(), CGRectMake(0, 0, double(w), 2));
  EXPECT_TRUE(region->containsPixel(std::int64_t(w) - 2, 1));
  EXPECT_FALSE(region->containsPixel(std::int64_t(w) - 1, 1));
  EXPECT_TRUE(region->containsPixel(std::int64_t(w) - 1, 0));
}

TEST_F(PaintingKernelsDocTest, MagicPenSelectsInImageCoordinates) {
  ContextPtr image = rampRGB(6, 4);
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 2; ++x) mutablePixel(image.get(), x, y)[1] = 0, mutablePixel(image.get(), x, y)[2] = 0;
  Doc d = newDocument(image);
  setImageDimensions(d.get(), 20, 20);
  getCurrentLayer(d.get())->setPosition(CGPointMake(3, 5));
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(0)), "magicPenTolerance");
  selectWithMagicPen(context, d.get(), false, 0, 0);
  ASSERT_TRUE(hasSelectionRegion(d.get()));
  EXPECT_EQ(getSelectionBounds(d.get()), CGRectMake(3, 5, 2, 4));
}

// The magic pen over a ragged comb: a white picture crossed every eight columns by a
// black wall from the top down to a depth of its own, above a white band. The area
// selected from the band is made of a run per tooth and row, some 370,000 runs; built
// and outlined in time linear in the runs, it takes a fraction of a second, where a
// region that looked over its whole mask for every run took seconds.
TEST_F(PaintingKernelsDocTest, MagicPenOnARaggedCombTakesTimeLinearInItsRuns) {
  constexpr std::size_t w = 2000, h = 1500;
  ContextPtr image(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(image.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image.get());
  std::memset(p, 255, rowBytes * h);
  for (std::size_t x = 7; x < w; x += 8)
    for (std::size_t row = 0; row < h - 8 - (x * 37) % 350; ++row) std::memset(p + row * rowBytes + 4 * x, 0, 4);
  Doc d = newDocument(image);
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(0)), "magicPenTolerance");
  const auto start = std::chrono::steady_clock::now();
  selectWithMagicPen(context, d.get(), false, 2, 2);
  ASSERT_TRUE(hasSelectionRegion(d.get()));
  auto* region = dynamic_cast<ODSelectionRegion*>(d.get()->selectionRegion().get());
  ASSERT_TRUE(region);
  CGPtr<CGPath> outline(region->newCGPath());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took.count(), 3.0);
  EXPECT_EQ(getSelectionBounds(d.get()), CGRectMake(0, 0, double(w), double(h)));
  EXPECT_TRUE(region->containsPixel(6, std::int64_t(h) - 1));    // the top of the first tooth
  EXPECT_FALSE(region->containsPixel(7, std::int64_t(h) - 1));   // the first wall
  EXPECT_TRUE(region->containsPixel(7, 0));                      // below it, the band
}

}  // namespace
}  // namespace od
