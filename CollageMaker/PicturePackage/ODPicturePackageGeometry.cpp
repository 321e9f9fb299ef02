/*
 * Does the rectangle arithmetic for zones and keeps no state; only drawZoneImage touches a
 * graphics context. fitPackageRect is the base of both picture placement and the page-to-view
 * transform. A mouse point becomes a knob code in knobUnderPoint, knobResizeSides turns such a
 * code into side flags, and validateResizeZoneBounds uses side flags to choose which edges stay
 * put.
 */
#include "CollageMaker/PicturePackage/ODPicturePackageGeometry.h"

#include <algorithm>
#include <cmath>

namespace od {

CGRect fitPackageRect(CGSize image, CGRect box) {
  // The guard avoids dividing by a zero side; the answer is then an empty rectangle at the box's
  // centre.
  if (image.width <= 0 || image.height <= 0 || box.size.width <= 0 || box.size.height <= 0)
    return {{box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2}, {0, 0}};
  // The smaller ratio makes both sides fit: a 400 by 200 image in a 100 by 100 box gets 0.25, so
  // it is drawn 100 by 50 with 25 free above and below.
  const double scale = std::min(box.size.width / image.width, box.size.height / image.height);
  const double w = image.width * scale, h = image.height * scale;
  return {{box.origin.x + (box.size.width - w) / 2, box.origin.y + (box.size.height - h) / 2}, {w, h}};
}

ODZonePicturePlacement placePictureInZone(CGSize picture, CGRect zone) {
  ODZonePicturePlacement placement;
  const bool zoneLandscape = isPackageLandscape(zone.size.width, zone.size.height);
  const bool pictureLandscape = isPackageLandscape(picture.width, picture.height);
  if (zoneLandscape == pictureLandscape) {
    placement.drawRect = fitPackageRect(picture, zone);
    return placement;
  }
  placement.turned = true;
  const double cx = zone.origin.x + zone.size.width / 2, cy = zone.origin.y + zone.size.height / 2;
  // Same centre, sides swapped: drawRect is laid out as it stands before the quarter turn. A zone
  // 100 by 150 at (0, 0) gives 150 by 100 at (-25, 25), which a 300 by 200 picture fills exactly.
  const CGRect turned{{cx - zone.size.height / 2, cy - zone.size.width / 2}, {zone.size.height, zone.size.width}};
  placement.drawRect = fitPackageRect(picture, turned);
  return placement;
}

void drawZoneImage(CGImageRef image, CGRect zone, CGContextRef context) {
  if (!image || !context) return;
  const CGSize size{double(CGImageGetWidth(image)), double(CGImageGetHeight(image))};
  const ODZonePicturePlacement placement = placePictureInZone(size, zone);
  if (!placement.turned) {
    CGContextDrawImage(context, placement.drawRect, image);
    return;
  }
  CGContextSaveGState(context);
  const double cx = zone.origin.x + zone.size.width / 2, cy = zone.origin.y + zone.size.height / 2;
  // Moving the origin to the zone's centre first makes the rotation turn about that point; the
  // centre is then subtracted from drawRect to match.
  CGContextTranslateCTM(context, cx, cy);
  // Clockwise as the page shows it: in a y-up context that is -90 degrees, in a
  // y-down one +90.
  const CGAffineTransform ctm = CGContextGetCTM(context);
  CGContextRotateCTM(context, ctm.d >= 0 ? -M_PI / 2 : M_PI / 2);
  const CGRect r = placement.drawRect;
  CGContextDrawImage(context, {{r.origin.x - cx, r.origin.y - cy}, r.size}, image);
  CGContextRestoreGState(context);
}

CGRect ODPackageViewTransform::pageRectToView(CGRect r) const {
  const CGPoint a = pageToView(r.origin);
  const CGPoint b = pageToView({r.origin.x + r.size.width, r.origin.y + r.size.height});
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::fabs(b.x - a.x), std::fabs(b.y - a.y)}};
}

CGRect ODPackageViewTransform::viewRectToPage(CGRect r) const {
  const CGPoint a = viewToPage(r.origin);
  const CGPoint b = viewToPage({r.origin.x + r.size.width, r.origin.y + r.size.height});
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::fabs(b.x - a.x), std::fabs(b.y - a.y)}};
}

ODPackageViewTransform packagePageToViewTransform(CGRect viewBounds, CGSize pageSize) {
  ODPackageViewTransform t;
  // A view smaller than its two margins leaves an empty box, so fitted has no size and both scales
  // are 0.
  const CGRect inside{{viewBounds.origin.x + kPackagePageMargin, viewBounds.origin.y + kPackagePageMargin},
                      {std::max(0.0, viewBounds.size.width - 2 * kPackagePageMargin),
                       std::max(0.0, viewBounds.size.height - 2 * kPackagePageMargin)}};
  t.fitted = fitPackageRect(pageSize, inside);
  t.sx = pageSize.width > 0 ? t.fitted.size.width / pageSize.width : 0;
  t.sy = pageSize.height > 0 ? t.fitted.size.height / pageSize.height : 0;
  return t;
}

CGRect zoneInsidePage(CGRect zone, CGSize pageSize) {
  const double x0 = std::max(zone.origin.x, 0.0), y0 = std::max(zone.origin.y, 0.0);
  const double x1 = std::min(zone.origin.x + zone.size.width, pageSize.width);
  const double y1 = std::min(zone.origin.y + zone.size.height, pageSize.height);
  // Written as negations so that NaN is refused too; a zone that merely touches the page's edge
  // counts as outside.
  if (!(x1 > x0) || !(y1 > y0)) return {};
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

std::uint32_t knobResizeSides(int knob) {
  // A corner's entry is the sum of its two edges' entries: code 1 has 5, the 1 of code 6 plus the
  // 4 of code 3. A side strip shares the value of its middle knob, as 10 and 11 do.
  static constexpr std::uint32_t kSides[13] = {0, 5, 4, 4, 6, 1, 1, 2, 2, 9, 8, 8, 10};
  return knob >= 1 && knob <= 12 ? kSides[knob] : 0;
}

CGRect knobRectForPoint(CGPoint p, CGSize knobSize) {
  const long w = long(knobSize.width), h = long(knobSize.height);
  return {{std::floor(p.x) - double(w / 2), std::floor(p.y) - double(h / 2)}, knobSize};
}

void enumerateKnobsForRect(CGRect r, bool includeSideKnobs, CGSize knobSize,
                           const std::function<bool(int, CGRect)>& block) {
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  const struct {
    int code;
    CGPoint at;
  } knobs[] = {{9, {x, y}},           {6, {x, y + h / 2}},     {1, {x, y + h}},  {3, {x + w / 2, y + h}},
               {4, {x + w, y + h}},   {8, {x + w, y + h / 2}}, {12, {x + w, y}}, {11, {x + w / 2, y}}};
  CGRect k9{}, k1{}, k4{}, k12{};
  for (const auto& k : knobs) {
    const CGRect rect = knobRectForPoint(k.at, knobSize);
    if (k.code == 9) k9 = rect;
    if (k.code == 1) k1 = rect;
    if (k.code == 4) k4 = rect;
    if (k.code == 12) k12 = rect;
    if (block(k.code, rect)) return;
  }
  if (!includeSideKnobs) return;
  const auto maxX = [](const CGRect& a) { return a.origin.x + a.size.width; };
  const auto maxY = [](const CGRect& a) { return a.origin.y + a.size.height; };
  // The strips along the sides come after the eight knobs and overlap some of them, so a caller
  // that stops at the first hit gets the knob.
  if (block(10, {{k9.origin.x, k9.origin.y}, {maxX(k12) - k9.origin.x, k9.size.height}})) return;
  if (block(5, {{k9.origin.x, maxY(k9)}, {k9.size.width, k1.origin.y - maxY(k9)}})) return;
  if (block(2, {{k1.origin.x, k1.origin.y}, {maxX(k4) - k1.origin.x, k1.size.height}})) return;
  block(7, {{k12.origin.x, maxY(k12)}, {k12.size.width, k4.origin.y - maxY(k12)}});
}

int knobUnderPoint(CGPoint p, CGRect zoneViewBounds, CGSize knobSize) {
  int found = 0;
  enumerateKnobsForRect(zoneViewBounds, true, knobSize, [&](int code, CGRect r) {
    // Unflipped mouse test: left edge in, right edge out; bottom edge out, top edge in.
    if (p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y > r.origin.y && p.y <= r.origin.y + r.size.height) {
      found = code;
      return true;
    }
    return false;
  });
  return found;
}

CGRect validateMoveZoneBounds(CGRect r, CGRect b) {
  if (r.origin.x < b.origin.x) r.origin.x = b.origin.x;
  else if (r.origin.x + r.size.width > b.origin.x + b.size.width) r.origin.x = b.origin.x + b.size.width - r.size.width;
  if (r.origin.y < b.origin.y) r.origin.y = b.origin.y;
  else if (r.origin.y + r.size.height > b.origin.y + b.size.height) r.origin.y = b.origin.y + b.size.height - r.size.height;
  return r;
}

// r is the proposal, o the zone before the resize, b the limits. The size is settled first; the
// origin is then worked out again from o, but only on an axis whose size had to change.
CGRect validateResizeZoneBounds(CGRect r, std::uint32_t sides, CGRect o, CGSize minimum, CGRect b, bool keepAspect) {
  double mw = minimum.width, mh = minimum.height, W, H;
  const double q = o.size.height != 0 ? o.size.width / o.size.height : 1;
  if (mw > r.size.width || mh > r.size.height) {
    if (keepAspect) {
      // Only the longer direction's minimum grows, so equal minimums of 0.05 with q = 2 become 0.1
      // by 0.05.
      if (q > 1) mw *= q;
      else if (q > 0) mh /= q;
    }
    W = std::max(mw, r.size.width);
    H = std::max(mh, r.size.height);
  } else {
    const bool inside = r.origin.x >= b.origin.x && r.origin.y >= b.origin.y &&
                        r.origin.x + r.size.width <= b.origin.x + b.size.width &&
                        r.origin.y + r.size.height <= b.origin.y + b.size.height;
    if (inside) {
      W = r.size.width;
      H = r.size.height;
    } else {
      const double x0 = std::max(r.origin.x, b.origin.x), x1 = std::min(r.origin.x + r.size.width, b.origin.x + b.size.width);
      const double y0 = std::max(r.origin.y, b.origin.y), y1 = std::min(r.origin.y + r.size.height, b.origin.y + b.size.height);
      W = std::max(0.0, x1 - x0);
      H = std::max(0.0, y1 - y0);
    }
  }
  if (keepAspect && q > 0) {
    // Proportion is restored by cutting a side, never by stretching one: 5 by 3 with q = 2 becomes
    // 5 by 2.5.
    if (W >= H * q) W = H * q;
    else H = W / q;
  }
  if (W != r.size.width) {
    // The edge opposite the moved one stays: with o from x = 2 to 6 and W = 3, the left flag gives
    // x = 3. With neither flag the zone is centred on o's middle.
    if (sides & kResizeLeft) r.origin.x = o.origin.x + o.size.width - W;
    else if (!(sides & kResizeRight)) r.origin.x = o.origin.x + o.size.width / 2 - W / 2;
    r.size.width = W;
  }
  if (H != r.size.height) {
    // kResizeBottom means the edge at the smaller y, so the one at the larger y is held.
    if (sides & kResizeBottom) r.origin.y = o.origin.y + o.size.height - H;
    else if (!(sides & kResizeTop)) r.origin.y = o.origin.y + o.size.height / 2 - H / 2;
    r.size.height = H;
  }
  return r;
}

}  // namespace od
