/*
 * Places Quartz images in a coordinate space, crops them, and draws or renders parts of them. An
 * image pairs its full pixels with a placement and a visible extent, so cropping narrows the
 * extent and shares the pixels. Rendering builds a bitmap and goes through the same drawing
 * routine, so both paths follow one mapping.
 */
#include "Platform/CoreImage/CoreImage.h"

#include <cmath>

namespace od {

CIImage::CIImage(Private, CGPtr<CGImage> image, CGRect extent, CGRect visible)
    : image_(std::move(image)), placement_(extent), extent_(visible) {}

CIImageRef CIImage::imageWithCGImageAtOrigin(CGImageRef image, CGPoint origin) {
  if (!image) return nullptr;
  // CGPtr takes over a reference instead of adding one, so the caller's image is retained first
  // and the caller keeps its own reference.
  CGImageRetain(image);
  const CGRect placed =
      CGRectMake(origin.x, origin.y, double(CGImageGetWidth(image)), double(CGImageGetHeight(image)));
  return std::make_shared<const CIImage>(Private{}, CGPtr<CGImage>(image), placed, placed);
}

CIImageRef CIImage::imageWithCGImage(CGImageRef image) { return imageWithCGImageAtOrigin(image, CGPointMake(0, 0)); }

CIImageRef CIImage::imageByCroppingToRect(CGRect rect) const {
  CGRect visible = CGRectIntersection(extent_, rect);
  // Disjoint rectangles intersect to the null rectangle, whose origin is infinite; zero keeps the
  // extent finite.
  if (CGRectIsNull(visible) || CGRectIsEmpty(visible)) visible = CGRectZero;
  CGImageRetain(image_.get());
  return std::make_shared<const CIImage>(Private{}, CGPtr<CGImage>(image_.get()), placement_, visible);
}

std::shared_ptr<CIContext> CIContext::contextWithCGContext(CGContextRef context) {
  return context ? std::make_shared<CIContext>(Private{}, context) : nullptr;
}

void CIContext::drawImage(const CIImage* image, CGRect inRect, CGRect fromRect) const {
  if (!image || !context_) return;
  const CGRect from = CGRectIntersection(fromRect, image->extent());
  if (CGRectIsNull(from) || CGRectIsEmpty(from) || CGRectIsEmpty(inRect) || fromRect.size.width <= 0 ||
      fromRect.size.height <= 0)
    return;
  // fromRect maps onto inRect; the whole Quartz image is drawn through that mapping,
  // clipped to where the cut part lands.
  const double sx = inRect.size.width / fromRect.size.width, sy = inRect.size.height / fromRect.size.height;
  // With fromRect (10, 0, 4, 2) and inRect (0, 0, 8, 4) the scale is 2: an extent of (11, 0, 2, 2)
  // becomes the clip (2, 0, 4, 4), while the whole image is drawn at (0, 0, 8, 4).
  const auto map = [&](CGRect r) {
    return CGRectMake(inRect.origin.x + (r.origin.x - fromRect.origin.x) * sx,
                      inRect.origin.y + (r.origin.y - fromRect.origin.y) * sy, r.size.width * sx, r.size.height * sy);
  };
  CGContextSaveGState(context_);
  CGContextClipToRect(context_, map(from));
  CGContextDrawImage(context_, map(image->placement()), image->cgImage());
  CGContextRestoreGState(context_);
}

CGImageRef CIContext::createCGImage(const CIImage* image, CGRect fromRect) const {
  return createCGImage(image, fromRect, kCIFormatARGB8, nullptr);
}

CGImageRef CIContext::createCGImage(const CIImage* image, CGRect fromRect, CIFormat format,
                                    CGColorSpaceRef space) const {
  if (!image) return nullptr;
  // Rounds outward to whole pixels: x from 0.5 to 2.5 becomes 0 to 3, three pixels wide. Drawing
  // uses this rounded rectangle too, so the scale stays 1.
  const CGRect r = CGRectIntegral(fromRect);
  if (CGRectIsNull(r) || r.size.width < 1 || r.size.height < 1) return nullptr;
  CGPtr<CGColorSpace> rgb;
  if (!space || CGColorSpaceGetModel(space) != kCGColorSpaceModelRGB) {
    rgb = CGPtr<CGColorSpace>(CGColorSpaceCreateDeviceRGB());
    space = rgb.get();
  }
  const bool wide = format == kCIFormatRGBA16;
  const CGBitmapInfo info = wide ? CGBitmapInfo(kCGImageAlphaPremultipliedLast) | kCGBitmapByteOrder16Little
                                 : CGBitmapInfo(kCGImageAlphaPremultipliedFirst);
  CGPtr<CGContext> target(CGBitmapContextCreate(nullptr, std::size_t(r.size.width), std::size_t(r.size.height),
                                                wide ? 16 : 8, 0, space, info));
  if (!target) return nullptr;
  CIContext(Private{}, target.get()).drawImage(image, CGRectMake(0, 0, r.size.width, r.size.height), r);
  return CGBitmapContextCreateImage(target.get());
}

}  // namespace od
