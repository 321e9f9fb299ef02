#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Backend/Shared/Editing/PendingAdjustmentValues.h"
#include "Backend/Utils/RowBands.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ImageViewFixture;
using testsupport::pixelAt;

class ImageViewCaches : public ImageViewFixture {
 protected:
  // A 1,650 x 1,500 picture of a pattern varying in every sample.
  std::shared_ptr<ODImageDocumentDataBridge> patternPicture() {
    auto data = picture(1650, 1500);
    CGContextRef layer = getCurrentImageContext(data->docData().get());
    auto* px = static_cast<std::uint8_t*>(CGBitmapContextGetData(layer));
    for (std::size_t y = 0; y < 1500; ++y)
      for (std::size_t x = 0; x < 1650; ++x) {
        std::uint8_t* p = px + y * CGBitmapContextGetBytesPerRow(layer) + 4 * x;
        p[0] = std::uint8_t(x * 3 + y), p[1] = std::uint8_t(y * 5), p[2] = std::uint8_t((x ^ y) * 7), p[3] = 255;
      }
    return data;
  }
};

std::uint8_t* layerPixel(ODImageDocumentDataBridge* data, std::size_t x, std::size_t y) {
  return const_cast<std::uint8_t*>(pixelAt(getCurrentImageContext(data->docData().get()), x, y));
}

// The image-size cache is built once per change and shares the ready bitmap's pixels; a
// rectangle update recomposes only the rectangle, a clear the whole bitmap. The bitmap is
// made of its own here (a pending adjustment) so that a recomposition shows.
TEST_F(ImageViewCaches, ImageSizeCacheIsBuiltOncePerChangeOverTheBitmapsPixels) {
  auto data = picture(40, 30);
  setDocAdjustBrightness(data->docData().get(), 101);
  view->setImageData(data);
  int contentPairs = 0;
  view->addObserver("contentImage", [&](const std::string&, KeyValueChange c) {
    if (c == KeyValueChange::didChange) ++contentPairs;
  });

  CGImageRef first = view->cachedImage();
  ASSERT_TRUE(first);
  CGContextRef ready = data->cachedImageReadyToDrawContext();
  ASSERT_NE(ready, getCurrentImageContext(data->docData().get()));
  EXPECT_EQ(CGImageGetBytePtr(first), CGBitmapContextGetData(ready));  // no copy
  EXPECT_EQ(view->contentImage(), first);

  // Changed behind the view's back: two requests without a change recompose nothing.
  layerPixel(data.get(), 2, 2)[1] ^= 0xFF;
  layerPixel(data.get(), 30, 20)[1] ^= 0xFF;
  const std::uint8_t before22 = pixelAt(ready, 2, 2)[1], before3020 = pixelAt(ready, 30, 20)[1];
  EXPECT_EQ(view->cachedImage(), first);
  EXPECT_EQ(pixelAt(ready, 2, 2)[1], before22);

  // A rectangle update recomposes the rectangle only.
  view->updateCachedImageForImageRect(CGRectMake(0, 0, 5, 5));
  EXPECT_EQ(contentPairs, 1);
  EXPECT_TRUE(view->cachedImage());
  EXPECT_NE(pixelAt(ready, 2, 2)[1], before22);
  EXPECT_EQ(pixelAt(ready, 30, 20)[1], before3020);

  // A clear recomposes the whole bitmap on the next request.
  view->invalidateCachedImage();
  EXPECT_EQ(contentPairs, 2);
  EXPECT_FALSE(view->updateImageFlag());
  EXPECT_TRUE(view->cachedImage());
  EXPECT_NE(pixelAt(data->cachedImageReadyToDrawContext(), 30, 20)[1], before3020);
}

// The backing-size cache holds the visible part with a margin, cut from the grid of the
// whole scaled area: its pixels are those of the document's image scaled whole.
TEST_F(ImageViewCaches, ScaledCacheHoldsTheVisiblePartOfTheWholeScaledImage) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  auto data = pillowPicture(400, 300);
  ASSERT_TRUE(data);
  data->silentSetDisplayXFactor(4);
  data->silentSetDisplayYFactor(4);
  view->setImageData(data);
  ASSERT_EQ(view->frame().size, CGSizeMake(1602, 1202));
  host->visible = CGRectMake(500, 400, 200, 150);

  CGImageRef part = view->cachedScaledImageWithInterpolation(kCGInterpolationNone);
  ASSERT_TRUE(part);
  const CGRect held = view->cachedScaledImageRect();
  EXPECT_EQ(held, CGRectMake(243, 143, 712, 662));  // (499, 399, 200, 150) and 256 around
  EXPECT_EQ(CGImageGetWidth(part), 712u);
  EXPECT_EQ(CGImageGetHeight(part), 662u);
  // The quality stays that of the first request until a clear.
  EXPECT_EQ(view->cachedScaledImageWithInterpolation(kCGInterpolationHigh), part);

  CGPtr<CGImage> whole(
      data->newCachedReadyToDrawImageMatchedWithProfileScaledToSize(CGSizeMake(1600, 1200), kCGInterpolationNone));
  ASSERT_TRUE(whole);
  ASSERT_EQ(CGImageGetBitsPerPixel(whole.get()), CGImageGetBitsPerPixel(part));
  const std::size_t bytes = CGImageGetBitsPerPixel(part) / 8;
  std::size_t differing = 0;
  for (std::size_t row = 0; row < 662; ++row) {  // rows from the top
    const std::size_t wholeRow = 1200 - (143 + 662) + row;
    const std::uint8_t* a = CGImageGetBytePtr(part) + row * CGImageGetBytesPerRow(part);
    const std::uint8_t* b = CGImageGetBytePtr(whole.get()) + wholeRow * CGImageGetBytesPerRow(whole.get()) + 243 * bytes;
    if (std::memcmp(a, b, 712 * bytes) != 0) ++differing;
  }
  EXPECT_EQ(differing, 0u);

  // Scrolled far: the part around the new visible area.
  host->visible = CGRectMake(1300, 1000, 200, 150);
  CGImageRef moved = view->cachedScaledImageWithInterpolation(kCGInterpolationNone);
  ASSERT_TRUE(moved);
  EXPECT_TRUE(CGRectContainsRect(view->cachedScaledImageRect(), CGRectMake(1299, 999, 200, 150)));
  // A size change clears it.
  view->invalidateSize();
  EXPECT_TRUE(CGRectIsEmpty(view->cachedScaledImageRect()));
}

// The reduced cache averages each source pixel once: at a third it equals Pillow's
// reduce(3) of the visible part with its margin, cut from the middle of the picture; with
// one axis halved and the other doubled, Pillow's reduce((2, 1)) enlarged by repetition.
TEST_F(ImageViewCaches, ReducedCacheAveragesTheAreaOfEachPixel) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  struct Case {
    int width, height;
    double fx, fy;
    CGRect visible;
    const char* oracle;  // Pillow: the reduced picture as the cache holds it, whole
  };
  const Case cases[] = {
      {1650, 1500, 1.0 / 3, 1.0 / 3, CGRectMake(270, 210, 40, 30), "img.reduce(3)"},
      {200, 100, 0.5, 2, CGRectZero, "img.reduce((2, 1)).resize((100, 200), Image.NEAREST)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oracle);
    auto data = pillowPicture(c.width, c.height);
    ASSERT_TRUE(data);
    data->silentSetDisplayXFactor(c.fx);
    data->silentSetDisplayYFactor(c.fy);
    view->setImageData(data);
    view->clearCachedScaledImage();
    host->visible = c.visible;
    CGImageRef part = view->cachedScaledImageWithInterpolation(kCGInterpolationDefault);
    ASSERT_TRUE(part);
    const CGRect held = view->cachedScaledImageRect();
    const std::string raw = folder.file("reduced.raw");
    ASSERT_TRUE(test::runPython(folder.path(),
                                "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
                                "out = " + std::string(c.oracle) + "\nprint(out.size)\n"
                                "open(sys.argv[2], 'wb').write(out.tobytes())\n",
                                folder.file("picture.png") + " " + raw));
    const std::vector<std::uint8_t> expected = test::readFileBytes(raw);
    const std::size_t fullW = std::size_t(std::floor(c.width * c.fx)), fullH = std::size_t(std::floor(c.height * c.fy));
    ASSERT_EQ(expected.size(), fullW * fullH * 3);
    if (!CGRectIsEmpty(c.visible)) {
      EXPECT_GT(held.origin.x, 0);  // a part, not the whole
    }
    const std::size_t x0 = std::size_t(held.origin.x), top = fullH - std::size_t(held.origin.y + held.size.height);
    const std::size_t bytes = CGImageGetBitsPerPixel(part) / 8;
    const CGImageAlphaInfo alpha = CGImageGetAlphaInfo(part);
    const std::size_t first = alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaPremultipliedFirst ? 1 : 0;
    int worst = 0;
    for (std::size_t r = 0; r < CGImageGetHeight(part); ++r)
      for (std::size_t i = 0; i < CGImageGetWidth(part); ++i)
        for (std::size_t k = 0; k < 3; ++k) {
          const int got = CGImageGetBytePtr(part)[r * CGImageGetBytesPerRow(part) + i * bytes + first + k];
          const int want = expected[((top + r) * fullW + x0 + i) * 3 + k];
          worst = std::max(worst, std::abs(got - want));
        }
    EXPECT_LE(worst, 1);
  }
}

// A 16-bit picture is reduced by area as the 8-bit one is: the same picture at both depths
// (samples v and 257 v) gives caches within the rounding of the 8-bit one, pixel for pixel
// and sample for sample; the largest counts the 16-bit sums take (a cache pixel of 120 x
// 120 source pixels of 65535) stay exact.
TEST_F(ImageViewCaches, SixteenBitPictureIsReducedByAreaAsTheEightBitOne) {
  struct Case {
    std::size_t width, height;
    double fx, fy;
    CGRect visible;
    bool top;  // every sample the top level
  };
  const Case cases[] = {
      {1650, 1500, 1.0 / 3, 1.0 / 3, CGRectMake(270, 210, 40, 30), false},
      {201, 100, 0.5, 2, CGRectZero, false},
      {1203, 960, 1.0 / 120, 1.0 / 120, CGRectZero, true},
  };
  const auto pictureAt = [&](const Case& c, bool wide) {
    auto data = picture(c.width, c.height);
    ODDocumentData* d = data->docData().get();
    d->bildPtr()->BitsProPixel = wide ? 64 : 32;
    testsupport::ContextPtr layer(ODQCreateBitmapContextForColorModel(c.width, c.height, wide ? 64 : 32, kODQModelRGB, false));
    auto* px = static_cast<std::uint8_t*>(CGBitmapContextGetData(layer.get()));
    for (std::size_t y = 0; y < c.height; ++y)
      for (std::size_t x = 0; x < c.width; ++x)
        for (std::size_t k = 0; k < 3; ++k) {
          const std::uint8_t v = c.top ? 255 : std::uint8_t((x * (3 + k) + y * (5 + 2 * k) + (x * y) % 7) & 0xFF);
          std::uint8_t* p = px + y * CGBitmapContextGetBytesPerRow(layer.get());
          if (wide) {
            reinterpret_cast<std::uint16_t*>(p)[4 * x + k] = std::uint16_t(v * 257);
          } else {
            p[4 * x + 1 + k] = v;
          }
        }
    getLayerList(d)->front()->setImageContext(layer.get());
    data->silentSetDisplayXFactor(c.fx);
    data->silentSetDisplayYFactor(c.fy);
    return data;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto narrow = pictureAt(c, false), wide = pictureAt(c, true);
    auto narrowHost = std::make_shared<testsupport::FakeImageViewHost>();
    ODImageView narrowView(narrowHost);
    narrowView.setImageData(narrow);
    view->setImageData(wide);
    host->visible = narrowHost->visible = c.visible;
    CGImageRef a = narrowView.cachedScaledImageWithInterpolation(kCGInterpolationDefault);
    CGImageRef b = view->cachedScaledImageWithInterpolation(kCGInterpolationDefault);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(CGImageGetBitsPerComponent(b), 16u);
    const CGRect heldA = narrowView.cachedScaledImageRect(), heldB = view->cachedScaledImageRect();
    ASSERT_EQ(heldA.origin.x, heldB.origin.x);
    ASSERT_EQ(heldA.origin.y, heldB.origin.y);
    ASSERT_EQ(CGImageGetWidth(a), CGImageGetWidth(b));
    ASSERT_EQ(CGImageGetHeight(a), CGImageGetHeight(b));
    int worst = 0;
    for (std::size_t r = 0; r < CGImageGetHeight(a); ++r)
      for (std::size_t i = 0; i < CGImageGetWidth(a); ++i)
        for (std::size_t k = 0; k < 3; ++k) {
          const int v8 = CGImageGetBytePtr(a)[r * CGImageGetBytesPerRow(a) + 4 * i + 1 + k];
          const int v16 =
              reinterpret_cast<const std::uint16_t*>(CGImageGetBytePtr(b) + r * CGImageGetBytesPerRow(b))[4 * i + k];
          if (c.top) {
            EXPECT_EQ(v16, 65535) << i << "," << r;
          }
          // The exact average times 257 lies within half a level of 257 v8, each rounded.
          worst = std::max(worst, std::abs(v16 - 257 * v8));
        }
    EXPECT_LE(worst, 129);
  }
}

// Every cache pixel is the rounded mean of exactly the source pixels of its share of the
// grid (columns floor(i n / full) to floor((i + 1) n / full), at least one; the same for
// rows), each component on its own, for RGB and grey pictures at both depths and on one
// thread or two: computed here pixel by pixel from the ready bitmap, the cache must match
// it byte for byte. A grey picture is reduced as it lies, not drawn through the general
// converter (which gives other values).
TEST_F(ImageViewCaches, ReducedCacheIsTheExactRoundedAreaMeanOnAnyThreadCount) {
  struct Case {
    std::size_t width, height;
    double fx, fy;
    bool wide;
    std::size_t channels = 4;  // 1: grey
  };
  const Case cases[] = {
      {1650, 1500, 2.0 / 3, 2.0 / 3, false}, {1650, 1500, 0.5, 0.5, false}, {1650, 1500, 0.3, 0.45, false},
      {1650, 1500, 1.0 / 7, 1.0 / 7, false}, {601, 1500, 0.5, 1.5, false},  {1650, 1500, 2.0 / 3, 0.3, true},
      {1650, 1500, 0.21, 0.21, true},       {1650, 1500, 1.0 / 60, 1.0 / 60, false},
      {1650, 1500, 1.0 / 130, 1.0 / 130, false}, {1650, 1500, 1.0 / 300, 0.5, false},
      {1650, 1500, 0.3, 0.45, false, 1},    {601, 1500, 0.5, 1.5, false, 1},   {1650, 1500, 0.21, 0.21, true, 1},
      {1650, 1500, 1.0 / 130, 1.0 / 130, false, 1},
  };
  const auto boundsOf = [](std::size_t i, std::size_t n, std::size_t full) {
    const std::size_t a = std::min(n - 1, i * n / full);
    return std::pair{a, std::max(a + 1, std::min(n, (i + 1) * n / full))};
  };
  for (const Case& c : cases) {
    auto data = picture(c.width, c.height);
    ODDocumentData* d = data->docData().get();
    const std::size_t C = c.channels, bits = C * (c.wide ? 16 : 8);
    d->bildPtr()->BitsProPixel = SInt64(bits);
    testsupport::ContextPtr layer(
        ODQCreateBitmapContextForColorModel(c.width, c.height, bits, C == 1 ? kODQModelGray : kODQModelRGB, false));
    auto* px = static_cast<std::uint8_t*>(CGBitmapContextGetData(layer.get()));
    const std::size_t layerRow = CGBitmapContextGetBytesPerRow(layer.get());
    for (std::size_t y = 0; y < c.height; ++y)
      for (std::size_t x = 0; x < c.width; ++x)
        for (std::size_t k = 0; k < C; ++k) {
          const std::size_t v = x * (3 + k) + y * (5 + 2 * k) + (x * y) % 11;
          if (c.wide)
            reinterpret_cast<std::uint16_t*>(px + y * layerRow)[C * x + k] = std::uint16_t(v * 37);
          else
            px[y * layerRow + C * x + k] = std::uint8_t(v);
        }
    getLayerList(d)->front()->setImageContext(layer.get());
    data->silentSetDisplayXFactor(c.fx);
    data->silentSetDisplayYFactor(c.fy);
    for (const unsigned threads : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << c.fx << " x " << c.fy << (c.wide ? " 16-bit" : " 8-bit")
                                      << (C == 1 ? " grey" : " RGB") << ", " << threads << " threads");
      rowBandThreadLimit = threads;
      view->setImageData(data);
      view->clearCachedScaledImage();
      host->visible = CGRectZero;
      CGImageRef part = view->cachedScaledImageWithInterpolation(kCGInterpolationDefault);
      rowBandThreadLimit = 0;
      ASSERT_TRUE(part);
      CGContextRef ready = data->cachedImageReadyToDrawContext();
      ASSERT_TRUE(ready);
      ASSERT_EQ(CGBitmapContextGetBitsPerComponent(ready), c.wide ? 16u : 8u);
      ASSERT_EQ(CGBitmapContextGetBitsPerPixel(ready), bits);
      const auto* source = static_cast<const std::uint8_t*>(CGBitmapContextGetData(ready));
      const std::size_t sourceRow = CGBitmapContextGetBytesPerRow(ready);
      const std::size_t fullW = std::size_t(std::floor(c.width * c.fx)), fullH = std::size_t(std::floor(c.height * c.fy));
      ASSERT_EQ(CGImageGetWidth(part), fullW);
      ASSERT_EQ(CGImageGetHeight(part), fullH);
      std::size_t wrong = 0;
      for (std::size_t r = 0; r < fullH; ++r) {
        const auto [y0, y1] = boundsOf(r, c.height, fullH);
        for (std::size_t i = 0; i < fullW; ++i) {
          const auto [x0, x1] = boundsOf(i, c.width, fullW);
          const std::uint64_t count = (x1 - x0) * (y1 - y0);
          for (std::size_t k = 0; k < C; ++k) {
            std::uint64_t sum = 0;
            for (std::size_t y = y0; y < y1; ++y)
              for (std::size_t x = x0; x < x1; ++x)
                sum += c.wide ? reinterpret_cast<const std::uint16_t*>(source + y * sourceRow)[C * x + k]
                              : source[y * sourceRow + C * x + k];
            const std::uint64_t want = (sum + count / 2) / count;
            const std::uint8_t* row = CGImageGetBytePtr(part) + r * CGImageGetBytesPerRow(part);
            const std::uint64_t got = c.wide ? reinterpret_cast<const std::uint16_t*>(row)[C * i + k] : row[C * i + k];
            if (got != want && wrong++ < 5) ADD_FAILURE() << "pixel " << i << "," << r << " sample " << k << ": " << got
                                                          << " against " << want;
          }
        }
      }
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// Drawing fills the reduced cache only where it draws, tile by tile, and the next zoom
// reduces into the same memory: pieces drawn one after another, and a later zoom over
// the last one's bytes, show what a cache reduced whole in one pass shows.
TEST_F(ImageViewCaches, ReducedCacheDrawnInPiecesEqualsTheCacheReducedWhole) {
  struct Case {
    double scale, factor;  // backing scale, backing pixels per image pixel
  };
  const Case cases[] = {{1, 1.0 / 3}, {2, 2.0 / 3}, {1, 0.25}};
  auto pieces = patternPicture(), whole = patternPicture();
  auto wholeHost = std::make_shared<testsupport::FakeImageViewHost>();
  ODImageView wholeView(wholeHost);
  view->setImageData(pieces);
  wholeView.setImageData(whole);
  const CGRect shown = CGRectMake(100, 90, 300, 250);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    const std::size_t w = std::size_t(shown.size.width * c.scale), h = std::size_t(shown.size.height * c.scale);
    std::vector<std::uint32_t> a(w * h), b(w * h);
    for (auto* data : {pieces.get(), whole.get()}) {
      data->silentSetDisplayXFactor(c.factor);
      data->silentSetDisplayYFactor(c.factor);
    }
    host->scale = wholeHost->scale = c.scale;
    host->visible = wholeHost->visible = shown;
    view->invalidateSize();
    wholeView.invalidateSize();
    // The first drawing after a zoom may show the last zoom's cache stretched; the pieces
    // are drawn once the event loop has passed, as the user sees them after it.
    view->drawIntoBuffer(a.data(), w, h, 4 * w, c.scale, shown, shown);
    drainMainQueue();
    ASSERT_TRUE(wholeView.cachedScaledImageWithInterpolation(kCGInterpolationDefault));
    wholeView.drawIntoBuffer(b.data(), w, h, 4 * w, c.scale, shown, shown);
    for (const CGRect& dirty : {CGRectMake(100, 90, 120, 90), CGRectMake(210, 170, 150, 130), shown})
      view->drawIntoBuffer(a.data(), w, h, 4 * w, c.scale, shown, dirty);
    EXPECT_FALSE(CGRectIsEmpty(view->cachedScaledImageRect()));
    EXPECT_TRUE(a == b);
  }
}

// A stroke's step changes a rectangle: the reduced cache keeps its other tiles, and what
// is drawn next equals the cache of a view that reduces the changed picture anew.
TEST_F(ImageViewCaches, RectangleUpdateReducesOnlyTheTilesOverIt) {
  const CGRect shown = CGRectMake(100, 90, 300, 250);
  for (const double factor : {1.0 / 3, 0.25}) {
    SCOPED_TRACE(factor);
    auto painted = patternPicture(), fresh = patternPicture();
    auto freshHost = std::make_shared<testsupport::FakeImageViewHost>();
    ODImageView freshView(freshHost);
    for (auto* data : {painted.get(), fresh.get()}) {
      data->silentSetDisplayXFactor(factor);
      data->silentSetDisplayYFactor(factor);
    }
    view->setImageData(painted);
    host->visible = freshHost->visible = shown;
    view->invalidateSize();
    const std::size_t w = std::size_t(shown.size.width), h = std::size_t(shown.size.height);
    std::vector<std::uint32_t> a(w * h), b(w * h);
    view->drawIntoBuffer(a.data(), w, h, 4 * w, 1, shown, shown);
    CGImageRef cache = view->cachedScaledImageWithInterpolation(kCGInterpolationDefault);
    ASSERT_TRUE(cache);

    // A segment painted over (430, 400, 70, 50) and the one before it, both shown.
    const CGRect segments[] = {CGRectMake(430, 400, 70, 50), CGRectMake(497, 380, 40, 90)};
    for (const CGRect& r : segments) {
      for (auto* data : {painted.get(), fresh.get()})
        for (std::size_t y = std::size_t(r.origin.y); y < std::size_t(CGRectGetMaxY(r)); ++y)
          for (std::size_t x = std::size_t(r.origin.x); x < std::size_t(CGRectGetMaxX(r)); ++x)
            layerPixel(data, x, y)[1] ^= 0x5A;
      view->updateCachedImageForImageRect(r);
    }
    view->drawIntoBuffer(a.data(), w, h, 4 * w, 1, shown, shown);
    EXPECT_EQ(view->cachedScaledImageWithInterpolation(kCGInterpolationDefault), cache);  // not built anew

    freshView.setImageData(fresh);
    freshView.invalidateSize();
    freshView.drawIntoBuffer(b.data(), w, h, 4 * w, 1, shown, shown);
    EXPECT_TRUE(a == b);
  }
}

// A zoom from a wholly reduced cache answers with that cache stretched over the picture
// at the new zoom; the next pass of the event loop draws the new zoom's own reduction.
// A change of the pixels before that drops the stand-in: the stale picture never shows.
TEST_F(ImageViewCaches, ZoomShowsTheLastReductionUntilTheNextPass) {
  const auto drawn = [](ODImageView& v, const std::shared_ptr<testsupport::FakeImageViewHost>& h) {
    const CGRect shown = CGRectMake(0, 0, h->frame.size.width, h->frame.size.height);
    std::vector<std::uint32_t> out(std::size_t(shown.size.width) * std::size_t(shown.size.height));
    v.drawIntoBuffer(out.data(), std::size_t(shown.size.width), std::size_t(shown.size.height),
                     4 * std::size_t(shown.size.width), 1, shown, shown);
    return out;
  };
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited before the next pass" : "refined in the next pass");
    auto zoomed = patternPicture(), fresh = patternPicture();
    auto freshHost = std::make_shared<testsupport::FakeImageViewHost>();
    ODImageView freshView(freshHost);
    // The whole picture shown at a quarter: every tile of the cache is reduced.
    for (auto* data : {zoomed.get(), fresh.get()}) {
      data->silentSetDisplayXFactor(0.25);
      data->silentSetDisplayYFactor(0.25);
    }
    view->setImageData(zoomed);
    view->invalidateSize();
    const std::vector<std::uint32_t> quarter = drawn(*view, host);
    const std::size_t qw = std::size_t(host->frame.size.width), qh = std::size_t(host->frame.size.height);
    EXPECT_FALSE(view->drawsZoomStandIn());

    // Zoomed to a third: the stand-in covers the picture at its new size.
    for (auto* data : {zoomed.get(), fresh.get()}) {
      data->silentSetDisplayXFactor(1.0 / 3);
      data->silentSetDisplayYFactor(1.0 / 3);
    }
    view->invalidateSize();
    ASSERT_TRUE(view->drawsZoomStandIn());
    freshView.setImageData(fresh);
    freshView.invalidateSize();
    ASSERT_EQ(freshHost->frame.size, host->frame.size);
    if (edited) {
      for (auto* data : {zoomed.get(), fresh.get()})
        for (std::size_t y = 700; y < 760; ++y)
          for (std::size_t x = 800; x < 900; ++x) layerPixel(data, x, y)[1] ^= 0x5A;
      view->updateCachedImageForImageRect(CGRectMake(800, 700, 100, 60));
      EXPECT_FALSE(view->drawsZoomStandIn());
      EXPECT_TRUE(drawn(*view, host) == drawn(freshView, freshHost));
      continue;
    }
    const std::vector<std::uint32_t> standIn = drawn(*view, host);
    const std::vector<std::uint32_t> reduced = drawn(freshView, freshHost);
    EXPECT_FALSE(standIn == reduced) << "the first drawing is the stretched quarter";
    // Every pixel of the stand-in inside the frame's edge is a pixel of the quarter's
    // picture, one near the same place (the nearest, give or take the rounding of the grid).
    const std::size_t w = std::size_t(host->frame.size.width), h = std::size_t(host->frame.size.height);
    for (std::size_t y = 3; y + 3 < h; y += 37)
      for (std::size_t x = 3; x + 3 < w; x += 41) {
        const std::size_t qx = std::min(qw - 1, x * qw / w), qy = std::min(qh - 1, y * qh / h);
        bool near = false;
        for (std::size_t dy = qy - 2; dy <= std::min(qh - 1, qy + 2); ++dy)
          for (std::size_t dx = qx - 2; dx <= std::min(qw - 1, qx + 2); ++dx)
            near = near || (standIn[y * w + x] & 0xFFFFFFu) == (quarter[dy * qw + dx] & 0xFFFFFFu);
        EXPECT_TRUE(near) << x << ", " << y;
      }
    drainMainQueue();
    EXPECT_FALSE(view->drawsZoomStandIn());
    EXPECT_TRUE(drawn(*view, host) == reduced);
  }
}

TEST_F(ImageViewCaches, UpdateRectanglesFollowTheToolsDiameters) {
  auto data = picture(100, 100);
  view->setImageData(data);
  defaults->setDouble(6, "ODToolBrushDiameter");
  data->setToolSize(1);
  struct Case {
    std::int32_t tool;
    CGPoint p, q;
    double pressure;
    CGRect expected;
  };
  const Case cases[] = {
      {28, {10, 10}, {20, 10}, 0.5, {{8, 7}, {14, 6}}},   // brush: d = 6 x 0.5
      {9, {0, 0}, {0, 0}, 1, {{0, 0}, {1, 2}}},           // pen, clipped to the image
      {9, {50, 50}, {50, 50}, 0.5, {{49, 48}, {2, 4}}},   // pen: size x pressure
      {13, {200, 200}, {300, 300}, 1, {{0, 0}, {0, 0}}},  // outside the image: empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    data->setCurrentTool(c.tool);
    EXPECT_EQ(view->imageUpdateRectForImagePoints(c.p, c.q, c.pressure), c.expected);
  }

  // With the frame on at factor 2 the pixel (0, 0) needs the view square (0, 0, 4, 4).
  data->setDisplayXFactor(2);
  data->setDisplayYFactor(2);
  EXPECT_EQ(view->viewUpdateRectFromImageUpdateRect(CGRectMake(0, 0, 1, 1)), CGRectMake(0, 0, 4, 4));

  // Redrawing is clipped to the view.
  host->redrawnRects.clear();
  view->setNeedsDisplayInRect(CGRectMake(-10, 195, 30, 30));
  ASSERT_EQ(host->redrawnRects.size(), 1u);
  EXPECT_EQ(host->redrawnRects[0], CGRectMake(0, 195, 20, 7));
  view->setNeedsDisplayInRect(CGRectMake(500, 500, 5, 5));
  EXPECT_EQ(host->redrawnRects.size(), 1u);
}

TEST_F(ImageViewCaches, EraserSizesInImagePixelsAndViewPoints) {
  auto data = picture(100, 100);
  view->setImageData(data);
  struct Case {
    bool actualSize;
    int width, height;
    double factor;
    std::int64_t pixels;
    CGSize points;
  };
  const Case cases[] = {
      {true, 10, 4, 0.25, 40, {10, 4}},  // points on the screen cover 4 pixels each
      {true, 10, 4, 3, 4, {10, 4}},
      {false, 5, 3, 2, 5, {10, 6}},
      {false, 5, 3, 0.3, 5, {2, 1}},  // 1.5 and 0.9 rounded up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    setParamIsEraserActualSize(params, c.actualSize);
    setParamEraserToolWidth(params, SInt16(c.width));
    setParamEraserToolHeight(params, SInt16(c.height));
    data->silentSetDisplayXFactor(c.factor);
    data->silentSetDisplayYFactor(c.factor);
    EXPECT_EQ(view->eraserToolPointSize(), c.pixels);
    EXPECT_EQ(view->eraserToolSize(), c.points);
  }
}

TEST_F(ImageViewCaches, ScaledLayerCopyIsFullSizeUnlessBothFactorsReduce) {
  auto data = picture(80, 40);
  view->setImageData(data);
  CGPtr<CGImage> full(view->copyScaledLayerImage(false, false, false));
  ASSERT_TRUE(full);
  EXPECT_EQ(CGImageGetWidth(full.get()), 80u);
  data->setDisplayXFactor(0.5);
  data->setDisplayYFactor(0.5);
  CGPtr<CGImage> reduced(view->copyScaledLayerImage(false, false, false));
  ASSERT_TRUE(reduced);
  EXPECT_EQ(CGImageGetWidth(reduced.get()), 40u);
  EXPECT_EQ(CGImageGetHeight(reduced.get()), 20u);
  EXPECT_TRUE(CGImageGetBitsPerPixel(reduced.get()) == 32);
}

// A preview composes only what the view shows, and a scroll past it brings the newly
// shown part up to date: the pixels are the whole preview's.
TEST_F(ImageViewCaches, PreviewComposesTheShownPartAndFollowsScrolling) {
  auto data = picture(300, 200);
  ODDocumentData* document = data->docData().get();
  setDocAdjustBrightness(document, 130);
  data->updateImageReadyToDrawContext();
  CGContextRef ready = data->cachedImageReadyToDrawContext();
  ASSERT_NE(ready, getCurrentImageContext(document));
  const std::size_t bytes = CGBitmapContextGetBytesPerRow(ready) * CGBitmapContextGetHeight(ready);
  auto* pixels = static_cast<std::uint8_t*>(CGBitmapContextGetData(ready));
  const std::vector<std::uint8_t> whole(pixels, pixels + bytes);
  std::memset(pixels, 0, bytes);
  auto sameAsWhole = [&](std::size_t x, std::size_t y) {
    const std::uint8_t* p = pixelAt(ready, x, y);
    return std::memcmp(p, whole.data() + (p - pixels), 4) == 0;
  };

  view->setImageData(data);
  host->visible = CGRectMake(0, 0, 100, 80);
  ASSERT_TRUE(view->cachedImage());
  ASSERT_EQ(data->cachedImageReadyToDrawContext(), ready);
  EXPECT_TRUE(sameAsWhole(50, 40));
  EXPECT_EQ(pixelAt(ready, 250, 150)[2], 0);  // not shown: not adjusted

  host->visible = CGRectMake(200, 120, 100, 80);
  ASSERT_TRUE(view->cachedImage());
  EXPECT_TRUE(sameAsWhole(250, 150));
  EXPECT_TRUE(sameAsWhole(50, 40));
}

}  // namespace
}  // namespace od
