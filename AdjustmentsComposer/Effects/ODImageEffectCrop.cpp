/*
 * Cuts a picture to a rectangle and straightens it by an angle, both on the document and on a
 * preview context. The edges are kept as fractions of the picture measured from the left and the
 * top, or as pixel margins until convertToRelativeWithImageSize is called. Both ways of applying
 * go through imageCropRect, which scales the fractions, snaps them to whole pixels and fits the
 * turned rectangle into the picture. The document path then rotates first and turns the rectangle
 * into margin changes for the rotated size, while the preview path hands rectangle and angle to
 * the bridge in one call.
 */
#include <algorithm>
#include <cmath>

#include "AdjustmentsComposer/Effects/EffectStorage.h"
#include "AdjustmentsComposer/Effects/ODImageEffectTypes.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Entries/GeometryEntries.h"
#include "Backend/Shared/Entries/SizeEntries.h"
#include "Effects/Entries/ODEffectsBridge.h"

namespace od {

using namespace effectstorage;

namespace {

constexpr double kPi = 3.141592653589793;

// The bounding box of rect turned through degrees about its centre.
CGRect turnedBox(CGRect r, double degrees) {
  // The absolute values give the same box for a turn in any quadrant: 100 x 50 turned by 90
  // degrees gives 50 x 100 about the same centre.
  const double a = degrees * kPi / 180, c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
  const double w = r.size.width * c + r.size.height * s, h = r.size.width * s + r.size.height * c;
  const double cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
  return CGRectMake(cx - w / 2, cy - h / 2, w, h);
}

// A rectangle without a positive width and height counts as not enclosed, so verifyAdjustCrop does
// not return it early.
bool encloses(CGRect outer, CGRect inner) {
  if (!(inner.size.width > 0 && inner.size.height > 0)) return false;
  return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
         inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width &&
         inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
}

CGRect intersection(CGRect a, CGRect b) {
  const double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
  const double x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const double y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  // Rectangles that merely touch share no area and give the zero rectangle.
  if (x1 <= x0 || y1 <= y0) return CGRectMake(0, 0, 0, 0);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// The angle brought into -180..180, so that a stored angle of any size turns as
// little as it means.
double reducedAngle(double degrees) { return std::isfinite(degrees) ? std::remainder(degrees, 360.0) : 0.0; }

}  // namespace

// The stored angle stays as it is and is reduced on use: 450 turns by 90, 190 by -170, and 720
// does not turn at all.
double ODImageEffectCropAndStraighten::straighteningAngle() const { return reducedAngle(angle); }

// Compares with the relative defaults, the whole picture. The angle is the stored one, so 360
// counts as a change although it reduces to no turn; a NaN counts as a change too.
bool ODImageEffectCropAndStraighten::hasNonDefaultSettings() const {
  return !(topX == 0) || !(leftX == 0) || !(bottomX == 1) || !(rightX == 1) || !(angle == 0);
}

bool ODImageEffectCropAndStraighten::isUsableCrop() const {
  if (!std::isfinite(topX) || !std::isfinite(leftX) || !std::isfinite(bottomX) || !std::isfinite(rightX) ||
      !std::isfinite(angle))
    return false;
  // Pixel margins cannot be judged without the picture's size, so finite ones pass here. Relative
  // edges are compared after limiting: a top of 1.2 and a bottom of 1.5 both become 1 and leave
  // nothing.
  if (!relative) return true;
  return std::clamp(topX, 0.0, 1.0) < std::clamp(bottomX, 0.0, 1.0) &&
         std::clamp(leftX, 0.0, 1.0) < std::clamp(rightX, 0.0, 1.0);
}

// Margins count inwards from each side: on a 4000 x 3000 picture, 300 at top and bottom and 400 at
// left and right become top 0.1, bottom 0.9, left 0.1 and right 0.9. A second call returns at
// once, so fractions are not divided again.
void ODImageEffectCropAndStraighten::convertToRelativeWithImageSize(CGSize size) {
  if (relative) return;
  // Set before the edges are checked, because isUsableCrop tests their order for relative values
  // only.
  relative = true;
  const double w = size.width, h = size.height;
  if (!(w > 0 && h > 0)) {
    // Without a size the margins mean nothing: the edges become the whole picture and the angle is
    // left alone.
    topX = leftX = 0;
    bottomX = rightX = 1;
    return;
  }
  topX = topX / h;
  bottomX = 1 - bottomX / h;
  leftX = leftX / w;
  rightX = 1 - rightX / w;
  // Edges that leave nothing of the picture, or are no numbers, are no crop.
  if (!isUsableCrop()) {
    // reset clears the angle too, so a finite one is put aside and restored; straightening
    // survives a crop that is given up.
    const bool keepAngle = std::isfinite(angle);
    const double a = angle;
    reset();
    if (keepAngle) angle = a;
    return;
  }
  topX = std::clamp(topX, 0.0, 1.0);
  bottomX = std::clamp(bottomX, 0.0, 1.0);
  leftX = std::clamp(leftX, 0.0, 1.0);
  rightX = std::clamp(rightX, 0.0, 1.0);
}

// The stored edges run down from the top, while this rectangle has its origin at the bottom: top 0
// and bottom 0.75 give y 0.25 and height 0.75. The edges are taken as fractions without a look at
// "relative", so pixel margins must be converted first.
CGRect ODImageEffectCropAndStraighten::cropRect() const {
  return CGRectMake(leftX, 1 - bottomX, rightX - leftX, bottomX - topX);
}

// Fits the box of the turned rectangle into the picture by shrinking about the centre with the
// proportions kept, then shifting. In a 100 x 100 picture at angle 0, a 200 x 100 rectangle at the
// origin shrinks to 100 x 50 at (50, 25) and moves to (0, 25).
CGRect ODImageEffectCropAndStraighten::verifyAdjustCrop(CGRect rect, double angle, CGSize size, bool scaleOnly) {
  CGRect bounds = CGRectMake(0, 0, size.width, size.height);
  CGRect r = rect;
  CGRect e = turnedBox(r, angle);
  if (encloses(bounds, e)) return r;
  // Limits the box to the part already inside, so an overhanging rectangle shrinks instead of just
  // moving. A 50 x 50 rectangle at (-10, 0) in a 100 x 100 picture becomes 40 x 40 at (0, 5),
  // where the other mode keeps 50 x 50 at (0, 0).
  if (scaleOnly) bounds = intersection(bounds, e);
  if (e.size.width > bounds.size.width || e.size.height > bounds.size.height) {
    const double k = e.size.width / e.size.height, w0 = e.size.width;
    double w = e.size.width, h = e.size.height;
    if (w > bounds.size.width) {
      w = bounds.size.width;
      h = bounds.size.width / k;
    }
    // Checked after the width: if the height is still too large, the width is derived again from
    // it and can only get smaller, so both limits hold.
    if (h > bounds.size.height) {
      h = bounds.size.height;
      w = k * bounds.size.height;
    }
    // At a fixed angle the box grows in proportion to the rectangle, so the ratio of the box
    // widths is also the right factor for the rectangle's own sides.
    const double factor = w0 > 0 ? w / w0 : 0;
    const double cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
    r.size.width *= factor;
    r.size.height *= factor;
    r.origin.x = cx - r.size.width / 2;
    r.origin.y = cy - r.size.height / 2;
  }
  // The box has to be worked out again because the rectangle may have shrunk; the shifts below
  // rest on it being no larger than the bounds.
  e = turnedBox(r, angle);
  double dx = 0, dy = 0;
  if (e.origin.x < bounds.origin.x) dx = bounds.origin.x - e.origin.x;
  if (e.origin.x + dx + e.size.width > bounds.origin.x + bounds.size.width)
    dx -= e.origin.x + dx + e.size.width - (bounds.origin.x + bounds.size.width);
  if (e.origin.y < bounds.origin.y) dy = bounds.origin.y - e.origin.y;
  if (e.origin.y + dy + e.size.height > bounds.origin.y + bounds.size.height)
    dy -= e.origin.y + dy + e.size.height - (bounds.origin.y + bounds.size.height);
  r.origin.x += dx;
  r.origin.y += dy;
  return r;
}

// The order matters: scaling gives pixels, snapping removes the rounding of the fractions, fitting
// may shrink the rectangle, and the one-pixel minimum comes last so that it also covers a shrunken
// one.
CGRect ODImageEffectCropAndStraighten::imageCropRect(CGSize size) const {
  const CGRect n = cropRect();
  CGRect r = CGRectMake(n.origin.x * size.width, n.origin.y * size.height, n.size.width * size.width,
                        n.size.height * size.height);
  // Fractions times the size land a hair beside whole pixels (0.7 x 20 is 14.000000000000002),
  // and relative edges stored with six decimals land up to a few thousandths of a pixel
  // beside them on a camera picture (2000 of 3000 is kept as 0.666667): such values are
  // the whole pixels they mean, so that a crop typed in pixels keeps those pixels and the
  // core's cut and the context's rounded-up size agree.
  auto snapped = [](double v, double side) {
    const double n = std::round(v);
    // For a side of 3000 the tolerance is 0.006, so 0.666667 x 3000 = 2000.001 becomes 2000. A
    // width is the difference of two rounded edges, hence twice the error of one edge plus some
    // room.
    return std::abs(v - n) < std::max(1e-6, 2e-6 * side) ? n : v;
  };
  r = CGRectMake(snapped(r.origin.x, size.width), snapped(r.origin.y, size.height),
                 snapped(r.size.width, size.width), snapped(r.size.height, size.height));
  r = verifyAdjustCrop(r, straighteningAngle(), size, false);
  // A crop that would leave less than a pixel keeps one, about the same centre.
  auto atLeastOne = [](double& origin, double& side) {
    if (side >= 1 || !std::isfinite(side)) return;
    // Moves the origin so that the centre stays: origin 10 with side 0.4 becomes origin 9.7 with
    // side 1, both centred on 10.2.
    origin += side / 2 - 0.5;
    side = 1;
  };
  atLeastOne(r.origin.x, r.size.width);
  atLeastOne(r.origin.y, r.size.height);
  return r;
}

// Maps a point of the finished crop back to the picture by turning it the opposite way about the
// crop's centre. Without an angle this only adds the crop's origin: (0, 0) in a crop at (100, 50)
// is (100, 50).
CGPoint ODImageEffectCropAndStraighten::imagePointForCropPoint(CGPoint point, CGSize size) const {
  const CGRect c = imageCropRect(size);
  const double hw = c.size.width / 2, hh = c.size.height / 2;
  const double a = -straighteningAngle() * kPi / 180, cs = std::cos(a), sn = std::sin(a);
  const double px = point.x - hw, py = point.y - hh;
  return CGPointMake(c.origin.x + hw + px * cs - py * sn, c.origin.y + hh + px * sn + py * cs);
}

// Gives the change of margin for each side in pixels, negative where the picture is cut. A crop of
// 50 x 40 at (10, 20) in an unturned 100 x 80 picture gives -10 at the left, -40 at the right and
// -20 at both top and bottom.
ODImageEffectCropAndStraighten::Margins ODImageEffectCropAndStraighten::marginsForCrop(CGRect crop, double angle,
                                                                                     CGSize original,
                                                                                     CGSize rotated) {
  double x = crop.origin.x, y = crop.origin.y;
  const double w = crop.size.width, h = crop.size.height;
  if (angle != 0) {
    const double a = angle * kPi / 180, cs = std::cos(a), sn = std::sin(a);
    const double cx = x + w / 2, cy = y + h / 2;
    // Only the centre is turned, as the crop itself lies upright in the turned picture.
    // Subtracting the smallest corner moves the origin to the turned picture's own corner: at 90
    // degrees in a 100 x 50 picture, the centre (20, 10) goes to (-10, 20) and, with a smallest x
    // of -50, to (40, 20).
    const double rcx = cx * cs - cy * sn, rcy = cx * sn + cy * cs;
    const double W = original.width, H = original.height;
    const double xs[4] = {0, W * cs, -H * sn, W * cs - H * sn};
    const double ys[4] = {0, W * sn, H * cs, W * sn + H * cs};
    const double minX = *std::min_element(xs, xs + 4), minY = *std::min_element(ys, ys + 4);
    x = rcx - minX - w / 2;
    y = rcy - minY - h / 2;
  }
  // The kept area is whole pixels: as many as the crop's size rounded up (a whole-number
  // size stays that size, as the composer's preview makes it), placed about the crop's
  // centre on the nearest pixel edge. Cutting each edge on its own would round them
  // apart and keep a pixel more.
  auto whole = [](double v) { return std::clamp(v, -1e15, 1e15); };
  auto keptSide = [&](double side) {
    // The small allowance keeps 50.0000005 at 50, while 50.3 becomes 51. The result is at least 1,
    // and the limit in "whole" keeps the conversion to an integer within range.
    const double s = std::ceil(whole(std::abs(side)) - 1e-6);
    return std::int64_t(s < 1 ? 1 : s);
  };
  const std::int64_t keptW = keptSide(w), keptH = keptSide(h);
  const std::int64_t left = std::llround(whole(x + w / 2 - double(keptW) / 2));
  const std::int64_t low = std::llround(whole(y + h / 2 - double(keptH) / 2));
  // The upper and right margins are measured against the size the document really has after the
  // turn, not a computed one.
  const std::int64_t W = std::int64_t(rotated.width), H = std::int64_t(rotated.height);
  return {low + keptH - H, -low, -left, left + keptW - W};
}

void ODImageEffectCropAndStraighten::readFromXMP(const ODXMPMetaData& xmp) {
  // Nothing is assigned until the crop flag and all four edges have been read, so an incomplete
  // crop leaves the settings untouched; a missing angle counts as 0.
  if (!readTrue(xmp, "od:HasCrop")) return;
  const bool isRelative = readTrue(xmp, "od:RelativeCropValues");
  const auto top = readDouble(xmp, "od:CropTop"), left = readDouble(xmp, "od:CropLeft");
  const auto bottom = readDouble(xmp, "od:CropBottom"), right = readDouble(xmp, "od:CropRight");
  if (!top || !left || !bottom || !right) return;
  const double a = readDouble(xmp, "od:CropAngle").value_or(0.0);
  relative = isRelative;
  topX = *top;
  leftX = *left;
  bottomX = *bottom;
  rightX = *right;
  angle = a;
  // Values that are no numbers, or relative edges that leave nothing once limited to
  // the picture, make no crop.
  if (!isUsableCrop()) {
    reset();
    return;
  }
  // Pixel margins are left as read, since they can be limited only once the picture's size is
  // known.
  if (relative) {
    topX = std::clamp(topX, 0.0, 1.0);
    bottomX = std::clamp(bottomX, 0.0, 1.0);
    leftX = std::clamp(leftX, 0.0, 1.0);
    rightX = std::clamp(rightX, 0.0, 1.0);
  }
}

// Default values are written too, because readFromXMP ignores a crop that lacks any of its four
// edges.
void ODImageEffectCropAndStraighten::writeToXMP(ODXMPMetaData& xmp) const {
  appendOrder(xmp);
  xmp.setProperty(doubleText(topX), "od:CropTop", ns());
  xmp.setProperty(doubleText(leftX), "od:CropLeft", ns());
  xmp.setProperty(doubleText(bottomX), "od:CropBottom", ns());
  xmp.setProperty(doubleText(rightX), "od:CropRight", ns());
  xmp.setProperty(doubleText(angle), "od:CropAngle", ns());
  xmp.setProperty("True", "od:HasCrop", ns());
  xmp.setProperty(boolText(relative), "od:RelativeCropValues", ns());
}

// An effect of another type changes nothing, not even the active switch.
void ODImageEffectCropAndStraighten::update(const ODImageEffectBase& other) {
  if (other.effectType() != kEffectCropAndStraighten) return;
  const auto* o = dynamic_cast<const ODImageEffectCropAndStraighten*>(&other);
  if (!o) return;
  ODImageEffectBase::update(other);
  relative = o->relative;
  topX = o->topX;
  leftX = o->leftX;
  bottomX = o->bottomX;
  rightX = o->rightX;
  angle = o->angle;
}

void ODImageEffectCropAndStraighten::reset() {
  ODImageEffectBase::reset();
  relative = true;
  topX = leftX = 0;
  bottomX = rightX = 1;
  angle = 0;
}

void ODImageEffectCropAndStraighten::applyToBildPtr(ODDocumentData* document, ODBContextManager* context) const {
  if (!isUsableCrop()) return;
  const CGSize original = CGSizeMake(double(getDocImageWidth(document)), double(getDocImageHeight(document)));
  if (!(original.width > 0 && original.height > 0)) return;
  // The rectangle belongs to the unturned picture, so it is computed before the rotation; the size
  // is read again afterwards because turning changes it.
  const CGRect crop = imageCropRect(original);
  const double a = straighteningAngle();
  if (a != 0) rotateDocByAngle(context, document, a);
  const CGSize rotated = CGSizeMake(double(getDocImageWidth(document)), double(getDocImageHeight(document)));
  const Margins m = marginsForCrop(crop, a, original, rotated);
  // The margins are 64-bit while the call takes 32-bit values; limiting prevents a huge margin
  // from wrapping to the opposite sign.
  auto side = [](std::int64_t v) { return SInt32(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
  changeDocMargins(context, document, side(m.top), side(m.bottom), side(m.left), side(m.right));
}

CGContextRef ODImageEffectCropAndStraighten::createContextApplyToContext(CGContextRef context) const {
  // Retained so that the caller owns a reference whether or not there is a crop to make.
  if (!isUsableCrop()) return CGContextRetain(context);
  const CGSize size = CGSizeMake(double(CGBitmapContextGetWidth(context)), double(CGBitmapContextGetHeight(context)));
  return ODEffectsBridge::copyContextCropToRectRotatedBy(context, imageCropRect(size), straighteningAngle());
}

void ODImageEffectCropAndStraighten::encodeSettings(KeyedArchiver& coder) const {
  coder.encodeDouble(topX, "od:CropTop");
  coder.encodeDouble(leftX, "od:CropLeft");
  coder.encodeDouble(bottomX, "od:CropBottom");
  coder.encodeDouble(rightX, "od:CropRight");
  coder.encodeDouble(angle, "od:CropAngle");
  coder.encodeBool(relative, "od:RelativeCropValues");
}

// The values are taken unchecked; isUsableCrop is what holds back edges that leave nothing when
// the effect is applied.
void ODImageEffectCropAndStraighten::decodeSettings(KeyedUnarchiver& coder) {
  ODImageEffectBase::decodeSettings(coder);
  topX = coder.decodeDouble("od:CropTop");
  leftX = coder.decodeDouble("od:CropLeft");
  bottomX = coder.decodeDouble("od:CropBottom");
  rightX = coder.decodeDouble("od:CropRight");
  angle = coder.decodeDouble("od:CropAngle");
  relative = coder.decodeBool("od:RelativeCropValues");
}

}  // namespace od
