// The ready context of layers with alpha, 8 or 16 bits, composed by rows in bands over the
// cores: every sample is the OVER of the layers with exact rounding, and the same on one
// thread. A 16-bit alpha covers as a mask drawn through it does: at 8 bits, rounded.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "Backend/Utils/RowBands.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

class ReadyToDrawRowsTest : public CoreFixture {};

// The layer's pixel at coverage c over d, premultiplied: (s c + d (top - c)) / top rounded,
// the unused sample of the source counting as top. 8 bits: xRGB, top 255; 16 bits: RGBx,
// top 65535.
template <class T>
void over(T* d, const T* s, std::uint32_t c) {
  const std::uint32_t top = sizeof(T) == 1 ? 255 : 65535;
  const int unused = sizeof(T) == 1 ? 0 : 3;
  for (int k = 0; k < 4; ++k) {
    const std::uint64_t v = k == unused ? top : s[k];
    d[k] = T((v * c + std::uint64_t(d[k]) * (top - c) + top / 2) / top);
  }
}

// The coverage (of 255) of an alpha context's pixel, 8 or 16 bits: 255 less the value,
// or round((65535 - value) x 255 / 65535).
std::uint32_t coverageAt(CGContextRef alpha, std::size_t x, std::size_t y) {
  const std::uint8_t* p = pixelAt(alpha, x, y);
  if (CGBitmapContextGetBitsPerPixel(alpha) == 8) return 255u - *p;
  const unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
  return std::uint32_t(std::lround((65535.0 - v) * 255.0 / 65535.0));
}

// The pixels of the ready context of layers with alpha, at 8 or 16 bits, against the
// exact OVER: wrong ones counted, the first few reported.
template <class T>
std::size_t wrongPixels(CGContextRef ready, CGContextRef bottomImage, CGContextRef bottomAlpha, CGContextRef topImage,
                        CGContextRef topAlpha, long tx, long ty, std::size_t w, std::size_t h) {
  const std::uint32_t top = sizeof(T) == 1 ? 255 : 65535, scale = sizeof(T) == 1 ? 1 : 257;
  const std::uint32_t opacity = sizeof(T) == 1 ? 153 : 39321;  // 0.6 of top
  const std::size_t tw = CGBitmapContextGetWidth(topImage), th = CGBitmapContextGetHeight(topImage);
  std::size_t wrong = 0;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      T want[4] = {0, 0, 0, 0};
      over(want, reinterpret_cast<const T*>(pixelAt(bottomImage, x, y)), coverageAt(bottomAlpha, x, y) * scale);
      const long lx = long(x) - tx, ly = long(y) - ty;
      if (lx >= 0 && ly >= 0 && lx < long(tw) && ly < long(th)) {
        const std::uint32_t c = coverageAt(topAlpha, std::size_t(lx), std::size_t(ly)) * scale;
        over(want, reinterpret_cast<const T*>(pixelAt(topImage, std::size_t(lx), std::size_t(ly))),
             std::uint32_t((std::uint64_t(c) * opacity + top / 2) / top));
      }
      if (std::memcmp(want, pixelAt(ready, x, y), sizeof want) != 0 && ++wrong <= 5)
        ADD_FAILURE() << "at " << x << ", " << y;
    }
  return wrong;
}

TEST_F(ReadyToDrawRowsTest, LayersWithAlphaAreExactOverAndTheSameOnOneThread) {
  // Wide and tall enough for several bands; widths that leave pixels after the last
  // group of eight; every alpha value occurs.
  const std::size_t w = 1037, h = 1100, tw = 1001, th = 1003;
  const long tx = 5, ty = -9;
  defaults->setBool(true, "ODDisplayWithAlpha");
  // Pixel depth, alpha depth: a 16-bit picture gets a 16-bit alpha of its own (the
  // transparent colour made alpha) as well as an 8-bit one.
  const std::pair<std::size_t, std::size_t> layouts[] = {{32, 8}, {64, 8}, {64, 16}};
  for (const auto& [bpp, alphaBits] : layouts) {
    SCOPED_TRACE(testing::Message() << bpp << " bits, alpha " << alphaBits);
    Doc d = newDocument(filledContext(w, h, bpp, false, 3), filledContext(w, h, alphaBits, true, 11));
    auto top = std::make_shared<ODBitmapLayer>();
    ContextPtr topImage = filledContext(tw, th, bpp, false, 90), topAlpha = filledContext(tw, th, alphaBits, true, 200);
    ASSERT_TRUE(alphaBits == 8 ||
                (CGBitmapContextGetBitmapInfo(topAlpha.get()) & kCGBitmapByteOrderMask) == kCGBitmapByteOrder16Little);
    top->setImageContext(topImage.get());
    top->setImageAlphaContext(topAlpha.get());
    top->setPosition(CGPoint{double(tx), double(ty)});
    top->setOpacity(0.6);
    ODLayerList* layers = getLayerList(d.get());
    layers->insert(layers->begin(), top);
    CGContextRef bottomImage = layers->back()->imageContext(), bottomAlpha = layers->back()->imageAlphaContext();

    rowBandThreadLimit = 1;
    CGContextRef ready = updateReadyToDrawContext(context, d.get(), nullptr);
    rowBandThreadLimit = 0;
    ASSERT_NE(ready, nullptr);
    ASSERT_EQ(CGBitmapContextGetBitsPerPixel(ready), bpp);
    const std::size_t bytes = CGBitmapContextGetBytesPerRow(ready) * h;
    const std::vector<std::uint8_t> oneThread(static_cast<const std::uint8_t*>(CGBitmapContextGetData(ready)),
                                              static_cast<const std::uint8_t*>(CGBitmapContextGetData(ready)) + bytes);
    ASSERT_EQ(updateReadyToDrawContext(context, d.get(), nullptr), ready);
    EXPECT_EQ(std::memcmp(oneThread.data(), CGBitmapContextGetData(ready), bytes), 0);
    const std::size_t wrong =
        bpp == 32 ? wrongPixels<std::uint8_t>(ready, bottomImage, bottomAlpha, topImage.get(), topAlpha.get(), tx, ty, w, h)
                  : wrongPixels<std::uint16_t>(ready, bottomImage, bottomAlpha, topImage.get(), topAlpha.get(), tx, ty, w, h);
    EXPECT_EQ(wrong, 0u);
  }
}

// A CMYK layer with alpha (the transparent colour made alpha) is shown in the colours the
// drawing gives it, (1 - c)(1 - k) of each ink rounded to 8 bits, at every coverage the
// exact OVER, and the same on one thread.
TEST_F(ReadyToDrawRowsTest, CMYKLayerWithAlphaShowsTheDrawingsColoursAtEveryCoverage) {
  const std::size_t w = 1031, h = 1040;
  defaults->setBool(true, "ODDisplayWithAlpha");
  ContextPtr inks(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelCMYK, false));
  ASSERT_NE(inks.get(), nullptr);
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(inks.get()));
  for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(inks.get()); ++i) p[i] = std::uint8_t(i * 7 + i / 4093);
  ContextPtr alpha = filledContext(w, h, 8, true, 11);
  Doc d = newDocument(inks, alpha);
  rowBandThreadLimit = 1;
  CGContextRef ready = updateReadyToDrawContext(context, d.get(), nullptr);
  rowBandThreadLimit = 0;
  ASSERT_NE(ready, nullptr);
  ASSERT_EQ(CGBitmapContextGetBitsPerPixel(ready), 32u);
  const std::size_t bytes = CGBitmapContextGetBytesPerRow(ready) * h;
  const std::vector<std::uint8_t> oneThread(static_cast<const std::uint8_t*>(CGBitmapContextGetData(ready)),
                                            static_cast<const std::uint8_t*>(CGBitmapContextGetData(ready)) + bytes);
  ASSERT_EQ(updateReadyToDrawContext(context, d.get(), nullptr), ready);
  EXPECT_EQ(std::memcmp(oneThread.data(), CGBitmapContextGetData(ready), bytes), 0);
  std::size_t wrong = 0;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* ink = pixelAt(inks.get(), x, y);
      std::uint8_t shown[4] = {255, 0, 0, 0};
      for (int k = 0; k < 3; ++k)
        shown[1 + k] = std::uint8_t(std::lround((1 - ink[k] / 255.0) * (1 - ink[3] / 255.0) * 255));
      std::uint8_t want[4] = {0, 0, 0, 0};
      over(want, shown, coverageAt(alpha.get(), x, y));
      if (std::memcmp(want, pixelAt(ready, x, y), sizeof want) != 0 && ++wrong <= 5)
        ADD_FAILURE() << "at " << x << ", " << y;
    }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace od
