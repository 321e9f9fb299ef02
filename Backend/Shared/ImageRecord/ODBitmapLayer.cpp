#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace od {
namespace {

void replaceRetained(CGContextRef* slot, CGContextRef context) {
  if (*slot == context) return;
  if (context) CGContextRetain(context);
  if (*slot) CGContextRelease(*slot);
  *slot = context;
}

}  // namespace

ODBitmapLayer::~ODBitmapLayer() {
  if (alphaContext_) CGContextRelease(alphaContext_);
  if (imageContext_) CGContextRelease(imageContext_);
}

void ODBitmapLayer::setImageContext(CGContextRef context) { replaceRetained(&imageContext_, context); }

void ODBitmapLayer::setImageAlphaContext(CGContextRef context) { replaceRetained(&alphaContext_, context); }

CGRect ODBitmapLayer::bounds() const {
  if (!imageContext_) return CGRectZero;
  return CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(imageContext_)),
                    CGFloat(CGBitmapContextGetHeight(imageContext_)));
}

CGAffineTransform ODBitmapLayer::layerToImageTransform() const {
  const double r = angle_ * std::numbers::pi / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  return CGAffineTransform{scale_.width * c, scale_.width * s, -scale_.height * s, scale_.height * c,
                           position_.x, position_.y};
}

CGRect ODBitmapLayer::frame() const {
  const CGRect b = bounds();
  const CGAffineTransform t = layerToImageTransform();
  const CGPoint corners[4] = {
      CGPointApplyAffineTransform(CGPointMake(0, 0), t),
      CGPointApplyAffineTransform(CGPointMake(b.size.width, 0), t),
      CGPointApplyAffineTransform(CGPointMake(0, b.size.height), t),
      CGPointApplyAffineTransform(CGPointMake(b.size.width, b.size.height), t),
  };
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const CGPoint& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace od
