// An object that owns one Quartz image: it retains the image it is made with (none
// allowed) and releases it when freed. The browser's previews and the interface's image
// views hand pictures around in it.
#pragma once

#include <memory>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageWrapper {
 public:
  /// Keeps the picture for the wrapper's life.
  explicit ODImageWrapper(CGImageRef image) : image_(image ? CGImageRetain(image) : nullptr) {}
  ODImageWrapper(const ODImageWrapper&) = delete;
  ODImageWrapper& operator=(const ODImageWrapper&) = delete;

  static std::shared_ptr<ODImageWrapper> imageWithCGImage(CGImageRef image) {
    return std::make_shared<ODImageWrapper>(image);
  }
  /// The image, not retained for the caller.
  CGImageRef CGImage() const { return image_.get(); }

 private:
  CGPtr<struct CGImage> image_;
};

}  // namespace od
