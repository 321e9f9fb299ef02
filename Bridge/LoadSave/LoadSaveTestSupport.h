// Shared by the loader and saver tests: the save road's fixture (built-in readers and
// writers, a fresh shared context) with models in memory and their pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"

namespace od::testsupport {

class LoadSaveFixture : public SaveRoadFixture {
 protected:
  void SetUp() override {
    SaveRoadFixture::SetUp();
    drainMainQueue();
  }
  /// A model of a width x height image, 32 bits per pixel (xRGB) or 64 (16 bits per
  /// component), holding a pattern.
  std::shared_ptr<ODImageDocumentDataBridge> imageModel(std::size_t width, std::size_t height,
                                                        std::size_t bitsPerPixel = 32) {
    auto bridge = ODImageDocumentDataBridge::create();
    ODDocumentData* d = bridge->docData().get();
    auto image = filledContext(width, height, bitsPerPixel, false, 11);
    setImageDimensions(d, SInt64(width), SInt64(height));
    d->bildPtr()->BitsProPixel = SInt64(bitsPerPixel);
    getLayerList(d)->front()->setImageContext(image.get());
    return bridge;
  }
};

/// The rows of the model's current image, without padding, with its depth in front.
inline std::vector<std::uint8_t> pixelsOf(ODImageDocumentDataBridge* bridge) {
  CGContextRef c = getCurrentImageContext(bridge->docData().get());
  if (!c) return {};
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c), w = CGBitmapContextGetWidth(c);
  const std::size_t h = CGBitmapContextGetHeight(c), rowBytes = CGBitmapContextGetBytesPerRow(c);
  std::vector<std::uint8_t> out{std::uint8_t(bpp), std::uint8_t(w), std::uint8_t(h)};
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  for (std::size_t y = 0; y < h; ++y) out.insert(out.end(), p + y * rowBytes, p + y * rowBytes + (w * bpp + 7) / 8);
  return out;
}

}  // namespace od::testsupport
