/*
 * Builds the full screen preview of an image view over a 40 x 30 picture and reads the result back
 * pixel by pixel. Most tests follow one path: put a document into the view, start the preview,
 * then compare its buffer, mask and shown image with values worked out from the layers. The
 * fixture's set-up makes the first document; tests that need other layers or depths replace it and
 * must hand it to the view before the start. Preferences, host scale and visible area are shared
 * through the fixture, so a loop that changes them sets them anew for its next round.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ContextPtr;
using testsupport::ImageViewFixture;
using testsupport::pixelAt;

/// The image drawn into an 8-bit RGBA context of its size.
ContextPtr previewPixels(CGImageRef image) {
  // Zero bytes per row leaves the stride to Quartz. With the alpha last, a pixel's bytes 0 to 2
  // are red, green and blue, which is how the tests index the result.
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  ContextPtr c(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  CGContextDrawImage(c.get(), CGRectMake(0, 0, double(w), double(h)), image);
  return c;
}

class ImageViewPreview : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
    data = picture(40, 30);
    view->setImageData(data);
  }
  // Appends layers behind the one the picture already has in its list, so callers pass the wanted
  // total less one. The fill levels 50, 100, 150 and so on tell the layers apart; a sixth would
  // wrap round, 300 becoming 44.
  void addLayers(std::size_t count) {
    ODLayerList* layers = getLayerList(data->docData().get());
    for (std::size_t i = 0; i < count; ++i) {
      auto layer = std::make_shared<ODBitmapLayer>();
      layer->setImageContext(testsupport::filledContext(40, 30, 32, false, std::uint8_t(50 * (i + 1))).get());
      layers->push_back(layer);
    }
  }
  // The document the view shows. A test that assigns a new one must call setImageData again, or
  // the view keeps working on the old one.
  std::shared_ptr<ODImageDocumentDataBridge> data;
};

TEST_F(ImageViewPreview, NeighboursAreTheLayersInFrontAndBehind) {
  struct Case {
    std::size_t layers, current;
    bool before, after;
  };
  // The layer "before" is the one with the next higher index, "after" the one with the next lower.
  // With three layers, index 0 therefore has only a before, index 2 only an after, and index 1
  // both; a single layer has neither.
  const Case cases[] = {{1, 0, false, false}, {3, 1, true, true}, {3, 0, true, false}, {3, 2, false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.layers << " layers, current " << k.current);
    data = picture(40, 30);
    view->setImageData(data);
    addLayers(k.layers - 1);
    // The current layer is chosen before the start, because the neighbours are taken relative to
    // it.
    setCurrentLayerIndex(data->docData().get(), k.current);
    view->startFullScreenPreviewMode();
    ASSERT_TRUE(view->isInFullScreenPreviewMode());
    EXPECT_EQ(view->screenImageBefore() != nullptr, k.before);
    EXPECT_EQ(view->screenImageAfter() != nullptr, k.after);
    if (k.before) {
      EXPECT_EQ(CGImageGetWidth(view->screenImageBefore()), 40u);
    }
    // Stopping must drop the buffer and the mask, so pointers fetched during the preview may not
    // be used after this call. It also lets the next case start from a closed preview.
    view->stopFullScreenPreviewMode();
    EXPECT_FALSE(view->isInFullScreenPreviewMode());
    EXPECT_EQ(view->screenBufferBitmap(), nullptr);
    EXPECT_EQ(view->screenMask(), nullptr);
  }
}

TEST_F(ImageViewPreview, BuffersAreTheVisibleAreaInBackingPixels) {
  // The preview is not stopped between the rounds, so the second start also shows that a running
  // preview is rebuilt at the new size: 40 x 30 buffers at scale 1, 80 x 60 at scale 2.
  for (double scale : {1.0, 2.0}) {
    host->scale = scale;
    data->silentSetDisplayXFactor(scale);
    data->silentSetDisplayYFactor(scale);
    view->invalidateSize();
    view->startFullScreenPreviewMode();
    ASSERT_NE(view->screenBufferBitmap(), nullptr);
    EXPECT_EQ(CGBitmapContextGetWidth(view->screenBufferBitmap()), std::size_t(40 * scale));
    EXPECT_EQ(CGBitmapContextGetHeight(view->screenMask()), std::size_t(30 * scale));
    // A layer without an alpha context is opaque over its whole frame: the mask is black.
    EXPECT_EQ(pixelAt(view->screenMask(), 3, 3)[0], 0);
    // The last pixel of the mask, (79, 59) at scale 2, would stay unpainted if the mask were
    // filled in image pixels instead of backing pixels.
    EXPECT_EQ(pixelAt(view->screenMask(), std::size_t(40 * scale) - 1, std::size_t(30 * scale) - 1)[0], 0);
    // The buffer holds the layer: at 100 % each image pixel becomes scale x scale pixels.
    const std::uint8_t* source = pixelAt(getLayerList(data->docData().get())->front()->imageContext(), 7, 5);
    ContextPtr shown = previewPixels(view->screenImage());
    // At scale 2 the image pixel (7, 5) covers the four pixels from (14, 10) to (15, 11), and each
    // of them must have its colour.
    for (std::size_t dy = 0; dy < std::size_t(scale); ++dy)
      for (std::size_t dx = 0; dx < std::size_t(scale); ++dx) {
        const std::uint8_t* p = pixelAt(shown.get(), std::size_t(7 * scale) + dx, std::size_t(5 * scale) + dy);
        // The layer's pixels carry their colour in bytes 1 to 3, the preview's in bytes 0 to 2,
        // hence the shifted index.
        EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{source[1], source[2], source[3]}));
      }
  }
}

TEST_F(ImageViewPreview, EachEffectStartsFromTheUnchangedBuffer) {
  view->startFullScreenPreviewMode();
  ContextPtr before = previewPixels(view->screenImage());
  // Adds 10 to each byte of a row, whatever channel it belongs to, so it needs to know nothing of
  // the byte order. The cap keeps 250 + 10 at 255 where a plain byte would wrap to 4.
  const auto brighten = [](CGContextRef c) {
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c);
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
      for (std::size_t x = 0; x < rowBytes; ++x) p[y * rowBytes + x] = std::uint8_t(std::min(255, p[y * rowBytes + x] + 10));
  };
  view->applyFullScreenPreviewEffect(brighten);
  // The second call must give the same picture as the first: a rise of 10, not of 20, since an
  // effect works on a copy of the buffer and not on the last result.
  view->applyFullScreenPreviewEffect(brighten);
  ContextPtr after = previewPixels(view->screenImage());
  for (std::size_t x = 0; x < 40; x += 7) {
    const std::uint8_t* a = pixelAt(before.get(), x, 3);
    const std::uint8_t* b = pixelAt(after.get(), x, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(int(b[i]), std::min(255, a[i] + 10)) << "x " << x << " channel " << i;
  }
}

// The shown image is the buffer drawn through its mask, whether the mask holds only
// whole samples (moved straight across) or soft ones (drawn), at either depth.
TEST_F(ImageViewPreview, ShownImageIsTheBufferDrawnThroughItsMask) {
  struct Case {
    std::size_t bitsPerPixel;
    double hidden;  // the alpha context's level over the hidden corner (1: transparent)
  };
  const Case cases[] = {{32, 1}, {64, 1}, {32, 0.5}, {64, 0.5}, {32, 0}, {64, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.bitsPerPixel << " bits per pixel, hidden level " << k.hidden);
    data = picture(40, 30);
    // The document's depth is set along with the layer's, before the view gets the document, so
    // that the preview buffer is made at the depth under test.
    data->docData()->bildPtr()->BitsProPixel = SInt32(k.bitsPerPixel);
    ODBitmapLayer* layer = getLayerList(data->docData().get())->front().get();
    layer->setImageContext(testsupport::filledContext(40, 30, k.bitsPerPixel, false, 9).get());
    // In the alpha context 0 means visible. The grey level is painted over a corner 15 wide and 12
    // high, which holds the sample (35, 5) but not (5, 25).
    ContextPtr alpha = testsupport::grayFilled(40, 30, 0);
    CGContextSetGrayFillColor(alpha.get(), k.hidden, 1);
    CGContextFillRect(alpha.get(), CGRectMake(25, 0, 15, 12));
    layer->setImageAlphaContext(alpha.get());
    view->setImageData(data);
    view->invalidateSize();
    view->startFullScreenPreviewMode();
    ASSERT_TRUE(view->isInFullScreenPreviewMode());
    CGContextRef buffer = view->screenBufferBitmap();
    // Four components share a pixel: 32 bits give 8 per component, 64 give 16.
    EXPECT_EQ(CGBitmapContextGetBitsPerComponent(buffer), k.bitsPerPixel / 4);
    // An empty effect changes no pixel, so what is shown must equal the untouched buffer seen
    // through the mask.
    view->applyFullScreenPreviewEffect({});
    ContextPtr drawn(ODQCreateRGBBitmapContext(40, 30, CGBitmapContextGetBitsPerComponent(buffer),
                                               kCGImageAlphaPremultipliedLast));
    ODQDrawContextThroughMask(buffer, view->screenMask(), drawn.get(), nullptr, CGRectMake(0, 0, 40, 30));
    CGImageRef shown = view->screenImage();
    // Stride and depth are asserted first because the comparison below runs over raw bytes, row
    // padding included; with another stride it would compare unrelated pixels.
    ASSERT_EQ(CGImageGetBytesPerRow(shown), CGBitmapContextGetBytesPerRow(drawn.get()));
    ASSERT_EQ(CGImageGetBitsPerComponent(shown), CGBitmapContextGetBitsPerComponent(drawn.get()));
    const auto* expected = static_cast<const std::uint8_t*>(CGBitmapContextGetData(drawn.get()));
    const std::size_t size = ODQGetBitmapContextDataSize(drawn.get());
    const std::uint8_t* bytes = CGImageGetBytePtr(shown);
    ASSERT_NE(bytes, nullptr);
    const std::vector<std::uint8_t> want(expected, expected + size), got(bytes, bytes + size);
    EXPECT_EQ(got, want);
    // The corner is clear where hidden, the rest opaque (the alpha's high byte).
    const std::size_t alphaByte = k.bitsPerPixel == 64 ? 6 : 3;
    // A half hidden corner has no round alpha value to name here; the byte comparison above covers
    // it.
    if (k.hidden != 0.5) {
      EXPECT_EQ(pixelAt(drawn.get(), 35, 5)[alphaByte], k.hidden == 1 ? 0 : 255);
    }
    EXPECT_EQ(pixelAt(drawn.get(), 5, 25)[alphaByte], 255);
    view->stopFullScreenPreviewMode();
  }
}

TEST_F(ImageViewPreview, ColourMatchingIsOffWhileBuildingAndRestoredOnEveryPath) {
  ODUserDefaultsBridge* prefs = ODImageDocumentDataBridge::sharedContext()->userDefaults();
  // Both values are tried, so that a preview which merely wrote a fixed value at its end would
  // fail in one of the rounds.
  for (bool matching : {true, false}) {
    prefs->setValueForKey(PropertyValue(matching), "useColorSyncMatching");
    view->startFullScreenPreviewMode();
    EXPECT_TRUE(view->isInFullScreenPreviewMode());
    EXPECT_EQ(prefs->valueForKey("useColorSyncMatching"), PropertyValue(matching));
    // No visible area: no buffers, and the preference still comes back.
    host->visible = CGRectMake(500, 500, 10, 10);
    view->startFullScreenPreviewMode();
    EXPECT_FALSE(view->isInFullScreenPreviewMode());
    EXPECT_EQ(prefs->valueForKey("useColorSyncMatching"), PropertyValue(matching));
    // Puts the host's area back, since the next round expects its first start to succeed.
    host->visible = CGRectZero;
  }
}

}  // namespace
}  // namespace od
