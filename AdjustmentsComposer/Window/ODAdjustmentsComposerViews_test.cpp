// The composer's conversion of a render's picture for its views: the same image as the
// general drawing conversion, for the composer's own pictures and for others.
#include <gtest/gtest.h>

#include <cstring>

#include "AdjustmentsComposer/Window/ODAdjustmentsComposerViews.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {
namespace {

// An opaque xRGB picture of odd size with every byte varied (the unused one too), a
// part of it, and a picture with alpha: each converts to what drawing it gives, on one
// thread and in bands.
TEST(ComposerPicture, EqualsTheDrawnConversion) {
  const std::size_t w = 523, h = 517;
  CGPtr<CGContext> xrgb(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  CGPtr<CGContext> argb(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, true));
  for (CGContextRef c : {xrgb.get(), argb.get()}) {
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t i = 0; i < 4 * w; ++i) p[y * rowBytes + i] = std::uint8_t((y * 131 + i * 29 + (i % 4) * 77) % 251);
    // The marked corner: a flip or a shift shows.
    p[1] = 255, p[2] = 0, p[3] = 0;
  }
  CGPtr<CGImage> opaque(CGBitmapContextCreateImage(xrgb.get()));
  CGPtr<CGImage> part(CGImageCreateWithImageInRect(opaque.get(), CGRectMake(7, 11, 301, 203)));
  CGPtr<CGImage> withAlpha(CGBitmapContextCreateImage(argb.get()));
  ASSERT_TRUE(opaque && part && withAlpha);
  EXPECT_EQ(CGImageGetAlphaInfo(opaque.get()), kCGImageAlphaNoneSkipFirst);  // the fast road is taken
  for (unsigned bands : {1u, 0u}) {
    rowBandThreadLimit = bands;
    for (CGImageRef image : {opaque.get(), part.get(), withAlpha.get()}) {
      const QImage expected = imageWithCGImage(image), got = composerPicture(image);
      ASSERT_FALSE(expected.isNull());
      EXPECT_EQ(got.format(), expected.format());
      EXPECT_TRUE(got == expected) << CGImageGetWidth(image) << " wide, bands " << bands;
    }
  }
  rowBandThreadLimit = 0;
  EXPECT_TRUE(composerPicture(nullptr).isNull());
}

}  // namespace
}  // namespace od
