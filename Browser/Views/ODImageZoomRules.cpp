/*
 * Calculates where a zoomed and panned image lies in its view and which zoom comes next. The
 * fitted rectangle is the base: imageRect scales and shifts it, and the percentages come from its
 * width in device pixels. Both stepZoom and wheelZoom choose a target from the step table and hand
 * it to zoomTo, which sets the location before the zoom.
 */
#include "Browser/Views/ODImageZoomRules.h"

#include <algorithm>
#include <cmath>

namespace od {

CGRect ODImageZoomRules::fittedImageRect() const {
  if (imageWidth <= 0 || imageHeight <= 0) return CGRectZero;
  const double r = devicePixelRatio > 0 ? devicePixelRatio : 1;
  CGRect b = CGRectMake(bounds.origin.x * r, bounds.origin.y * r, bounds.size.width * r, bounds.size.height * r);
  const double aspect = imageWidth / imageHeight;
  CGRect f = b;
  // True when the width is the limit. A 2500 x 1000 image in a 1000 x 1000 view has aspect 2.5,
  // and 2500 > 1000, so the height becomes 400 and y becomes 300. Rounding happens in device
  // pixels, before the division by r.
  if (b.size.height * aspect > b.size.width) {
    const double h = b.size.width / aspect;
    f.origin.y += std::ceil((b.size.height - h) / 2);
    f.size.height = std::trunc(h);
  } else {
    const double w = b.size.height * aspect;
    f.origin.x += std::ceil((b.size.width - w) / 2);
    f.size.width = std::trunc(w);
  }
  return CGRectMake(f.origin.x / r, f.origin.y / r, f.size.width / r, f.size.height / r);
}

CGRect ODImageZoomRules::imageRect() const {
  const CGRect f = fittedImageRect();
  const double w = f.size.width * zoom, h = f.size.height * zoom;
  double x = (bounds.size.width - w) / 2, y = (bounds.size.height - h) / 2;
  const double ox = w - bounds.size.width, oy = h - bounds.size.height;
  // The location is a fraction of the overflow: at width 2500 in a 1000 wide view, x is -750 when
  // centred and -1500 at location 0.5, where the right edges meet. An axis without overflow stays
  // centred.
  if (ox > 0) x -= location.x * ox;
  if (oy > 0) y -= location.y * oy;
  return CGRectIntegral(CGRectMake(x, y, w, h));
}

CGSize ODImageZoomRules::overflow() const {
  const CGRect r = imageRect();
  return CGSizeMake(r.size.width - bounds.size.width, r.size.height - bounds.size.height);
}

double ODImageZoomRules::fittedWidthInPixels() const {
  return fittedImageRect().size.width * (devicePixelRatio > 0 ? devicePixelRatio : 1);
}

double ODImageZoomRules::zoomToPercents(double z) const {
  return imageWidth > 0 ? fittedWidthInPixels() * z / imageWidth * 100 : 0;
}

double ODImageZoomRules::percentsToZoom(double percent) const {
  const double fw = fittedWidthInPixels();
  // Without a fitted width the current zoom comes back, so a step changes nothing and nothing is
  // divided by zero.
  return fw > 0 ? percent / fw * imageWidth / 100 : zoom;
}

unsigned ODImageZoomRules::zoomInPercent() const {
  // Narrowing to float drops tiny double errors that ceil would otherwise lift to the next
  // percent, such as 33.000000000000004 to 34. The max keeps a negative value out of the unsigned
  // conversion.
  return unsigned(std::max(0.0f, std::ceil(float(zoomToPercents(zoom)))));
}

double ODImageZoomRules::higherZoomValue() const {
  // Rounded up, so 49.5 % counts as 50 and goes on to 66 instead of making a barely visible step.
  const double p = std::ceil(float(zoomToPercents(zoom)));
  if (p >= kSteps.back()) return zoom;
  for (std::size_t i = 0; i + 1 < kSteps.size(); ++i)
    if (kSteps[i] <= p && p < kSteps[i + 1]) return percentsToZoom(kSteps[i + 1]);
  return percentsToZoom(kSteps.front());
}

double ODImageZoomRules::lowerZoomValue() const {
  // Rounded down, the mirror of higherZoomValue: 50.4 % counts as 50 and goes to 33.
  const double p = std::floor(float(zoomToPercents(zoom)));
  if (p <= kSteps.front()) return zoom;
  for (std::size_t i = 0; i + 1 < kSteps.size(); ++i)
    if (kSteps[i] < p && p <= kSteps[i + 1]) return percentsToZoom(kSteps[i]);
  // Reached above the last step, so 6000 % comes down to 5000 %.
  return percentsToZoom(kSteps.back());
}

double ODImageZoomRules::originalSizeZoom() const {
  const double fw = fittedWidthInPixels();
  return fw > 0 ? imageWidth / fw : zoom;
}

void ODImageZoomRules::setLocation(CGPoint p) {
  location = CGPointMake(std::clamp(p.x, -0.5, 0.5), std::clamp(p.y, -0.5, 0.5));
}

CGPoint ODImageZoomRules::locationInRect(CGPoint point, CGRect r) {
  return CGPointMake((point.x - r.origin.x) / r.size.width - 0.5, (point.y - r.origin.y) / r.size.height - 0.5);
}

// Not clamped: a pointer dragged outside the view gives values beyond 0.5, which setLocation
// limits.
CGPoint ODImageZoomRules::locationFromPoint(CGPoint point) const {
  if (bounds.size.width <= 0 || bounds.size.height <= 0) return location;
  return CGPointMake(point.x / bounds.size.width - 0.5, point.y / bounds.size.height - 0.5);
}

bool ODImageZoomRules::zoomTo(double target, CGPoint keepStill) {
  if (target == zoom) return false;
  // Taken at the old zoom, so it must precede the assignment below. From a fitted 1000 wide image,
  // a pointer at x = 250 gives location -0.25; at zoom 1.25 the image starts at -62.5 before
  // rounding, and its quarter point is again at 250.
  const CGRect r = imageRect();
  if (CGRectContainsPoint(r, keepStill) && r.size.width > 0 && r.size.height > 0)
    setLocation(locationInRect(keepStill, r));
  zoom = target;
  return true;
}

bool ODImageZoomRules::stepZoom(bool up) {
  const CGPoint centre = CGPointMake(bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2);
  return zoomTo(up ? higherZoomValue() : lowerZoomValue(), centre);
}

bool ODImageZoomRules::wheelZoom(double delta, CGPoint pointer) {
  if (delta == 0) return false;
  // With minZoom 1 and a fitted image at 40 %, a turn down asks for 33 %, or zoom 0.825; it is
  // raised to 1, and zoomTo reports no change.
  return zoomTo(std::max(delta > 0 ? higherZoomValue() : lowerZoomValue(), minZoom), pointer);
}

void ODImageZoomRules::dragBy(CGPoint delta, CGSize overflowAtPress) {
  CGPoint p = location;
  // Dividing by the overflow makes the image follow the hand: with 1500 of overflow, a drag of 150
  // to the right lowers the location by 0.1, which moves the image 150 to the right.
  if (overflowAtPress.width > 0) p.x -= delta.x / overflowAtPress.width;
  if (overflowAtPress.height > 0) p.y -= delta.y / overflowAtPress.height;
  setLocation(p);
}

}  // namespace od
