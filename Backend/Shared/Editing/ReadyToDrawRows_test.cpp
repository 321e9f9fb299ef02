// The ready context of layers with alpha, composed by rows in bands over the cores: every
// byte is the OVER of the layers with exact rounding, and the same on one thread.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "Backend/Utils/RowBands.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

class ReadyToDrawRowsTest : public CoreFixture {};

// The layer's pixel (xRGB) at coverage c over d, premultiplied: (s c + d (255 - c)) / 255
// rounded, the first byte of the source counting as 255.
void over(std::uint8_t d[4], const std::uint8_t* s, unsigned c) {
  for (int k = 0; k < 4; ++k) {
    const unsigned v = k == 0 ? 255 : s[k];
    d[k] = std::uint8_t((v * c + d[k] * (255 - c) + 127) / 255);
  }
}

TEST_F(ReadyToDrawRowsTest, LayersWithAlphaAreExactOverAndTheSameOnOneThread) {
  // Wide and tall enough for several bands; widths that leave pixels after the last
  // group of eight; every alpha value occurs.
  const std::size_t w = 1037, h = 1100, tw = 1001, th = 1003;
  const long tx = 5, ty = -9;
  defaults->setBool(true, "ODDisplayWithAlpha");
  Doc d = newDocument(filledContext(w, h, 32, false, 3), filledContext(w, h, 8, true, 11));
  auto top = std::make_shared<ODBitmapLayer>();
  ContextPtr topImage = filledContext(tw, th, 32, false, 90), topAlpha = filledContext(tw, th, 8, true, 200);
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
  const std::size_t bytes = CGBitmapContextGetBytesPerRow(ready) * h;
  const std::vector<std::uint8_t> oneThread(static_cast<const std::uint8_t*>(CGBitmapContextGetData(ready)),
                                            static_cast<const std::uint8_t*>(CGBitmapContextGetData(ready)) + bytes);
  ASSERT_EQ(updateReadyToDrawContext(context, d.get(), nullptr), ready);
  EXPECT_EQ(std::memcmp(oneThread.data(), CGBitmapContextGetData(ready), bytes), 0);

  const unsigned opacity = 153;  // 0.6 x 255
  std::size_t wrong = 0;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t want[4] = {0, 0, 0, 0};
      over(want, pixelAt(bottomImage, x, y), 255u - *pixelAt(bottomAlpha, x, y));
      const long lx = long(x) - tx, ly = long(y) - ty;
      if (lx >= 0 && ly >= 0 && lx < long(tw) && ly < long(th)) {
        const unsigned c = 255u - *pixelAt(topAlpha.get(), std::size_t(lx), std::size_t(ly));
        over(want, pixelAt(topImage.get(), std::size_t(lx), std::size_t(ly)), (c * opacity + 127) / 255);
      }
      if (std::memcmp(want, pixelAt(ready, x, y), 4) != 0 && ++wrong <= 5)
        ADD_FAILURE() << "at " << x << ", " << y;
    }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace od
