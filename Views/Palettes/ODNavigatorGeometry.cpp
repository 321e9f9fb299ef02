/*
 * Converts between image, document and view coordinates with plain arithmetic. The overview
 * functions keep no state: the fitted image rectangle comes first, the visible frame is derived
 * from it, and both feed the scroll points. ODDetailViewState keeps the zoom step and pointer
 * position, from which it places the middle cell and the picture.
 */
#include "Views/Palettes/ODNavigatorGeometry.h"

#include <cmath>

namespace od {

CGRect overviewImageRect(CGSize imageSize, CGRect b) {
  const double W = imageSize.width, H = imageSize.height;
  if (W <= 0 || H <= 0 || b.size.width <= 0 || b.size.height <= 0) return CGRectZero;
  // The smaller ratio wins so that both sides fit: 4000 x 1000 in 200 x 200 gives 0.05 across
  // against 0.2 up, so s is 0.05 and the picture 200 x 50.
  const double s = b.size.height / H > b.size.width / W ? b.size.width / W : b.size.height / H;
  const double midX = b.origin.x + b.size.width / 2, midY = b.origin.y + b.size.height / 2;
  const CGRect r = CGRectMake(std::ceil(float(midX - W * s / 2)), std::floor(float(midY - H * s / 2)),
                              std::floor(float(W * s)), std::floor(float(H * s)));
  return CGRectInset(r, 0.5, 0.5);
}

CGRect overviewVisibleImageRect(CGRect R, CGRect C, CGRect D, bool hasH, bool hasV) {
  // An empty document has no ratio to scale by, so the frame covers the whole image.
  if (D.size.width <= 0 || D.size.height <= 0) return R;
  const double kx = R.size.width / D.size.width, ky = R.size.height / D.size.height;
  CGRect v = CGRectMake(R.origin.x + C.origin.x * kx, R.origin.y + C.origin.y * ky, C.size.width * kx,
                        C.size.height * ky);
  if (!hasH) {
    v.origin.x = R.origin.x;
    v.size.width = R.size.width;
  }
  if (!hasV) {
    v.origin.y = R.origin.y;
    v.size.height = R.size.height;
  }
  return v;
}

CGPoint overviewGrabPoint(CGPoint p, CGRect V, CGRect R) {
  // Keeps the pointer's offset within the frame, measured from the image's corner. Subtracting
  // this point from the pointer later gives the frame's offset in the image, so a drag starts
  // without a jump.
  return CGPointMake(p.x - V.origin.x + R.origin.x, p.y - V.origin.y + R.origin.y);
}

namespace {
CGSize scaleToDocument(CGRect R, CGRect D) {
  return CGSizeMake(R.size.width > 0 ? D.size.width / R.size.width : 0,
                    R.size.height > 0 ? D.size.height / R.size.height : 0);
}
}  // namespace

CGPoint overviewDragScrollPoint(CGPoint q, CGPoint a, CGRect R, CGRect D) {
  const CGSize k = scaleToDocument(R, D);
  return CGPointMake((q.x - a.x) * k.width, (q.y - a.y) * k.height);
}

CGPoint overviewClickScrollPoint(CGPoint p, CGRect V, CGRect R, CGRect D) {
  const CGSize k = scaleToDocument(R, D);
  // Taking off half the frame puts its centre, not its corner, at the click. The result is not
  // clamped and can be negative near an edge.
  return CGPointMake((p.x - V.size.width / 2 - R.origin.x) * k.width,
                     (p.y - V.size.height / 2 - R.origin.y) * k.height);
}

double ODDetailViewState::scaleFactor() const { return std::ldexp(1.0, scale_ - 1); }

void ODDetailViewState::baseViewDidChange() {
  cursor_ = CGPointMake(-1, -1);
  if (scale_ <= 0) scale_ = 2;
}

bool ODDetailViewState::zoomIn() {
  if (scale_ >= 7) return false;
  ++scale_;
  return true;
}

bool ODDetailViewState::zoomOut() {
  if (scale_ <= 1) return false;
  --scale_;
  return true;
}

CGPoint ODDetailViewState::cellOrigin(CGRect b, double backing) const {
  const double s = scaleFactor();
  const double cx = b.size.width / 2 * backing, cy = b.size.height / 2 * backing;
  // Works in device pixels and floors to a whole one: 200 points at backing 1 and step 1 give
  // 99.5, so 99. Callers replace a backing scale of zero or less beforehand.
  return CGPointMake(std::floor(cx - s / 2), std::floor(cy - s / 2));
}

CGRect ODDetailViewState::centralPointRect(CGRect b, double backing) const {
  if (backing <= 0) backing = 1;
  const double s = scaleFactor();
  const CGPoint o = cellOrigin(b, backing);
  return CGRectMake(o.x / backing, o.y / backing, s / backing, s / backing);
}

CGRect ODDetailViewState::rectForDraw(CGRect b, double backing, CGSize imageSize) const {
  if (backing <= 0) backing = 1;
  const double s = scaleFactor();
  const CGPoint o = cellOrigin(b, backing);
  // Shifts the picture back by the pointer's scaled position, so that pixel starts at the cell's
  // corner.
  const double x = o.x - std::floor(float(cursor_.x * s)), y = o.y - std::floor(float(cursor_.y * s));
  return CGRectMake(x / backing, y / backing, imageSize.width * s / backing, imageSize.height * s / backing);
}

std::array<CGRect, 4> ODDetailViewState::markerBars(CGRect b, CGRect c) {
  return {CGRectMake(c.origin.x, b.size.height - 16, c.size.width, 16), CGRectMake(c.origin.x, 0, c.size.width, 16),
          CGRectMake(b.size.width - 16, c.origin.y, 16, c.size.height), CGRectMake(0, c.origin.y, 16, c.size.height)};
}

}  // namespace od
