// The viewport the image-view benchmarks paint into: 1,920 x 1,080 points of a scroll view
// at a backing scale, showing the part of the view from origin on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/ODQContexts.h"
#include "Views/ImageViews/ODImageView.h"

namespace od::bench {

inline constexpr double kViewWidth = 1920;
inline constexpr double kViewHeight = 1080;

struct BenchViewport : ODImageViewHost {
  double scale = 1;
  CGRect frame{};
  CGPoint origin{};  // the visible part's lower-left corner
  double backingScaleFactor() const override { return scale; }
  void setFrame(CGRect f) override { frame = f; }
  CGRect visibleRect() const override {
    return CGRectIntersection(CGRectMake(origin.x, origin.y, kViewWidth, kViewHeight),
                              CGRectMake(0, 0, frame.size.width, frame.size.height));
  }
  bool hasScrollView() const override { return true; }
  CGSize contentSize() const override { return CGSizeMake(kViewWidth, kViewHeight); }
  void scrollPoint(CGPoint p) override { origin = p; }
  void setNeedsDisplay() override {}
  void setNeedsDisplayInRect(CGRect) override {}
  void setPasteboardString(const std::string&) override {}
};

/// The core started as the program starts it (drawing runs on the process's worker pool),
/// with registered defaults in a dictionary as the standard user defaults.
inline std::shared_ptr<ODDictionaryUserDefaults> startBenchCore() {
  startCore();
  auto defaults = std::make_shared<ODDictionaryUserDefaults>(ODUserDefaults::defaultsToRegister());
  ODBContextManager::sharedInstance()->setStandardUserDefaults(defaults);
  return defaults;
}

/// A document of one 32-bit RGB layer of width x height whose pixel bytes (the first one
/// skipped) fill(x, y, pixel) sets; the layer's context comes back in *picture.
template <typename Fill>
std::shared_ptr<ODImageDocumentDataBridge> benchDocument(std::size_t width, std::size_t height, Fill fill,
                                                         CGPtr<CGContext>* picture = nullptr) {
  auto data = ODImageDocumentDataBridge::create();
  ODDocumentData* d = data->docData().get();
  setImageDimensions(d, std::int64_t(width), std::int64_t(height));
  d->bildPtr()->BitsProPixel = 32;
  CGPtr<CGContext> image(ODQCreateBitmapContextForColorModel(width, height, 32, kODQModelRGB, false));
  auto* px = static_cast<std::uint8_t*>(CGBitmapContextGetData(image.get()));
  const std::size_t row = CGBitmapContextGetBytesPerRow(image.get());
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) fill(x, y, px + y * row + 4 * x);
  getLayerList(d)->front()->setImageContext(image.get());
  if (picture) *picture = std::move(image);
  return data;
}

}  // namespace od::bench
