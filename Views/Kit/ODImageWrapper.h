// An object that owns one Quartz image: it retains the image it is made with (none
// allowed) and releases it when freed.
#pragma once

#include <memory>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageWrapper {
 public:
  explicit ODImageWrapper(CGImageRef image);
  ~ODImageWrapper();
  ODImageWrapper(const ODImageWrapper&) = delete;
  ODImageWrapper& operator=(const ODImageWrapper&) = delete;

  static std::shared_ptr<ODImageWrapper> imageWithCGImage(CGImageRef image);
  /// The image, not retained for the caller.
  CGImageRef CGImage() const { return image_; }

 private:
  CGImageRef image_;
};

}  // namespace od
