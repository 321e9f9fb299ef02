// A thin image-filter layer over Quartz: an image with an extent in its own pixel space
// (a Quartz image placed at the extent's origin), a vector of up to four numbers and a
// drawing context over a Quartz context. Filters are not part of this layer: an output
// image is whatever the caller made, held here until it is drawn or rendered.
//
// Images and vectors are immutable and shared; identity (the same object) is what the
// image view compares when a new one is set.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class CIImage;
using CIImageRef = std::shared_ptr<const CIImage>;

class CIImage {
  struct Private {};

 public:
  /// The image placed at (0, 0) with its own size as extent; null for a null image.
  static CIImageRef imageWithCGImage(CGImageRef image);
  /// The image placed with its lower-left corner at origin.
  static CIImageRef imageWithCGImageAtOrigin(CGImageRef image, CGPoint origin);

  CIImage(Private, CGPtr<CGImage> image, CGRect extent, CGRect visible);

  /// The rectangle the image covers in its own space.
  CGRect extent() const { return extent_; }
  /// The same pixels limited to the rectangle (the intersection with the extent); an
  /// empty intersection gives an image with an empty extent.
  CIImageRef imageByCroppingToRect(CGRect rect) const;
  /// The Quartz image (its full pixels, placed at placement()); never null.
  CGImageRef cgImage() const { return image_.get(); }
  /// Where the whole Quartz image sits in the image's space.
  CGRect placement() const { return placement_; }

 private:
  CGPtr<CGImage> image_;
  CGRect placement_;
  CGRect extent_;
};

/// Up to four numbers read as X, Y, Z, W (a missing one reads 0).
class CIVector {
 public:
  CIVector() = default;
  CIVector(std::initializer_list<double> values) : values_(values) {}
  explicit CIVector(std::vector<double> values) : values_(std::move(values)) {}
  static CIVector vectorWithCGRect(CGRect r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }
  static CIVector vectorWithCGPoint(CGPoint p) { return {p.x, p.y}; }

  std::size_t count() const { return values_.size(); }
  double valueAtIndex(std::size_t i) const { return i < values_.size() ? values_[i] : 0.0; }
  double X() const { return valueAtIndex(0); }
  double Y() const { return valueAtIndex(1); }
  double Z() const { return valueAtIndex(2); }
  double W() const { return valueAtIndex(3); }
  const std::vector<double>& values() const { return values_; }
  friend bool operator==(const CIVector&, const CIVector&) = default;

 private:
  std::vector<double> values_;
};

/// Pixel formats of rendered images.
enum CIFormat : std::int32_t {
  kCIFormatARGB8 = 1,   // 8 bits per component, alpha first, premultiplied
  kCIFormatRGBA16 = 2,  // 16 bits per component, alpha last, premultiplied
};

class CIContext {
  struct Private {};

 public:
  /// A context drawing into the Quartz context (held weakly: the caller keeps it alive);
  /// null for a null context.
  static std::shared_ptr<CIContext> contextWithCGContext(CGContextRef context);
  CIContext(Private, CGContextRef context) : context_(context) {}

  /// Draws the part fromRect of the image (image space, cut to its extent) stretched over
  /// inRect of the context's user space, with the context's interpolation quality.
  void drawImage(const CIImage* image, CGRect inRect, CGRect fromRect) const;
  /// The part rect of the image as a new Quartz image in the context's default format:
  /// 8-bit premultiplied RGBA in device RGB. The caller releases it; null for a null image
  /// or an empty rectangle.
  CGImageRef createCGImage(const CIImage* image, CGRect fromRect) const;
  /// The same in the format and colour space (device RGB when null or not RGB).
  CGImageRef createCGImage(const CIImage* image, CGRect fromRect, CIFormat format, CGColorSpaceRef space) const;

 private:
  CGContextRef context_;
};

}  // namespace od
