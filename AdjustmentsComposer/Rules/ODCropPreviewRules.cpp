/*
 * Models the crop preview's geometry and input across three spaces: fractions of the image (the
 * stored crop), image pixels, and view points with the origin at the bottom left. The image turns
 * by angle_ while the crop stays upright, so rectangles are mapped by their centre. layout()
 * computes the offset that the point maps add, so it has to follow a change of size, zoom or angle
 * before points are converted. mouseDown picks a mode and an anchor, mouseDragged recomputes the
 * crop or angle from them, and mouseUp settles the result and tells the delegate. Mode 0 is idle
 * or drawing a new crop, 1 moves it, 2 resizes it and 3 draws the straightening line.
 */
#include "AdjustmentsComposer/Rules/ODCropPreviewRules.h"

#include <algorithm>
#include <cmath>

#include "AdjustmentsComposer/Effects/ODImageEffectTypes.h"

namespace od {

namespace {

constexpr double kPi = 3.141592653589793;
double radians(double degrees) { return degrees * kPi / 180; }
double degrees(double radians) { return radians * 180 / kPi; }
// One decimal, halves away from zero: 12.34 becomes 123.4, then 123, then 12.3.
double roundedToTenth(double v) { return std::round(v * 10) / 10; }

}  // namespace

// ---- State -----------------------------------------------------------------------------------

void ODCropPreviewModel::setImageSize(CGSize size) {
  // One side that is zero or negative clears both, so a half-valid size is not stored.
  imageSize_ = (size.width > 0 && size.height > 0) ? size : CGSize{};
  refit();
}

bool ODCropPreviewModel::setCropRect(CGRect rect) {
  if (rect == cropRect_) return false;
  cropRect_ = rect;
  refit();
  return true;
}

bool ODCropPreviewModel::setImageCropRect(CGRect rect) {
  if (rect == imageCropRect_) return false;
  imageCropRect_ = rect;
  return true;
}

bool ODCropPreviewModel::setAngle(double degrees) {
  // NaN equals nothing, so it needs the isfinite test to be refused. The range is not limited
  // here; the mouse handlers clamp to ±45 before calling.
  if (degrees == angle_ || !std::isfinite(degrees)) return false;
  angle_ = degrees;
  refit();
  return true;
}

bool ODCropPreviewModel::setZoom(double zoom) {
  // Writing !(zoom > 0) instead of zoom <= 0 also refuses NaN. The maps divide by the display
  // zoom.
  if (zoom == zoom_ || !(zoom > 0) || !std::isfinite(zoom)) return false;
  zoom_ = zoom;
  return true;
}

void ODCropPreviewModel::togleRotateWithLineMode() {
  if (mode_ == 3) {
    mode_ = 0;
  } else {
    mode_ = 3;
    clearLine();
  }
}

// ---- Maps ------------------------------------------------------------------------------------

CGRect ODCropPreviewModel::turnedImageBox() const {
  // Turns the four scaled corners about the image's origin and takes their extremes. A 100 by 100
  // image at display zoom 1 and 45° has corner x values 0, 70.7, -70.7 and 0, so the box starts at
  // x = -70.7 and is 141.4 wide.
  const double z = displayZoom(), w = imageSize_.width * z, h = imageSize_.height * z;
  const double a = radians(angle_), c = std::cos(a), s = std::sin(a);
  const double xs[4] = {0, w * c, -h * s, w * c - h * s};
  const double ys[4] = {0, w * s, h * c, w * s + h * c};
  const double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
  const double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGSize ODCropPreviewModel::layout() {
  if (!hasImage()) return boundsSize_;
  const CGRect box = turnedImageBox();
  // This shift brings the box's lower-left corner to zero; in the 45° case above it adds 70.7 to
  // x. Without an image the previous bounds stay.
  originOffset_ = CGPointMake(-box.origin.x, -box.origin.y);
  boundsSize_ = CGSizeMake(std::floor(box.size.width) + 2 * kMargin, std::floor(box.size.height) + 2 * kMargin);
  return boundsSize_;
}

CGPoint ODCropPreviewModel::imagePointToViewPoint(CGPoint p) const {
  const double z = displayZoom(), a = radians(angle_), c = std::cos(a), s = std::sin(a);
  const double x = p.x * z, y = p.y * z;
  // The order is scale, turn, then shift by offset and margin. imagePointFromViewPoint undoes the
  // same steps backwards, so the two have to change together.
  return CGPointMake(x * c - y * s + originOffset_.x + kMargin, x * s + y * c + originOffset_.y + kMargin);
}

CGPoint ODCropPreviewModel::imagePointFromViewPoint(CGPoint p) const {
  const double z = displayZoom(), a = radians(-angle_), c = std::cos(a), s = std::sin(a);
  const double x = p.x - kMargin - originOffset_.x, y = p.y - kMargin - originOffset_.y;
  return CGPointMake((x * c - y * s) / z, (x * s + y * c) / z);
}

CGRect ODCropPreviewModel::imageRectToViewRect(CGRect r) const {
  if (!hasImage()) return r;
  const double z = displayZoom(), W = imageSize_.width, H = imageSize_.height;
  // The angle moves the centre but not the sides: half of a 200 by 100 image at display zoom 1 is
  // a 100 by 50 view rectangle at every angle.
  const double w = r.size.width * W * z, h = r.size.height * H * z;
  const CGPoint c =
      imagePointToViewPoint(CGPointMake((r.origin.x + r.size.width / 2) * W, (r.origin.y + r.size.height / 2) * H));
  return CGRectMake(c.x - w / 2, c.y - h / 2, w, h);
}

CGRect ODCropPreviewModel::imageRectFromViewRect(CGRect v) const {
  if (!hasImage()) return v;
  const double z = displayZoom(), W = imageSize_.width, H = imageSize_.height;
  const CGPoint c = imagePointFromViewPoint(CGPointMake(v.origin.x + v.size.width / 2, v.origin.y + v.size.height / 2));
  const double w = v.size.width / (W * z), h = v.size.height / (H * z);
  return CGRectMake(c.x / W - w / 2, c.y / H - h / 2, w, h);
}

CGRect ODCropPreviewModel::verifyAdjustCrop(CGRect r, bool scaleOnly) const {
  if (!hasImage()) return r;
  const double W = imageSize_.width, H = imageSize_.height;
  // The effect's check works in image pixels, so the fractions are scaled up for it and its answer
  // is scaled back down.
  const CGRect px = CGRectMake(r.origin.x * W, r.origin.y * H, r.size.width * W, r.size.height * H);
  const CGRect fit = ODImageEffectCropAndStraighten::verifyAdjustCrop(px, angle_, imageSize_, scaleOnly);
  return CGRectMake(fit.origin.x / W, fit.origin.y / H, fit.size.width / W, fit.size.height / H);
}

// ---- Angles ----------------------------------------------------------------------------------

double ODCropPreviewModel::foldedAngle(double a) {
  // Infinity would keep the loops below running forever, so non-finite input gives 0. Otherwise
  // quarter turns are taken off or added: 170 becomes 80, then -10.
  if (!std::isfinite(a)) return 0;
  while (a > 45) a -= 90;
  while (a < -45) a += 90;
  return a;
}

double ODCropPreviewModel::rotationAngle() const {
  // Folding makes the line's direction irrelevant and lets it follow a vertical edge as well: 178°
  // drawn leftwards gives -2, and a nearly upright 92° gives 2.
  return foldedAngle(degrees(std::atan2(endRotationPoint_.y - startRotationPoint_.y,
                                        endRotationPoint_.x - startRotationPoint_.x)));
}

double ODCropPreviewModel::rotationAngleForCenterAndPoint(CGPoint p) const {
  const CGPoint c = centre();
  // atan2 answers between -180 and 180; the loops bring that to 0 up to but not including 360, so
  // straight down is 270 rather than -90.
  double a = roundedToTenth(degrees(std::atan2(p.y - c.y, p.x - c.x)));
  while (a < 0) a += 360;
  while (a >= 360) a -= 360;
  return a;
}

// ---- Hit test and cursors --------------------------------------------------------------------

int ODCropPreviewModel::hitTestPoint(CGPoint p, CGRect f) {
  const double x = f.origin.x, y = f.origin.y, w = f.size.width, h = f.size.height;
  struct Box {
    int code;
    double ox, oy;
  };
  // Corners are listed before sides and the first match wins, so on a small frame where boxes
  // overlap the corner is grabbed.
  const Box boxes[] = {
      {kCropKnobBottomLeft, x - 2, y - 2},           {kCropKnobTopLeft, x - 2, y + h - 13},
      {kCropKnobTopRight, x + w - 13, y + h - 13},   {kCropKnobBottomRight, x + w - 13, y - 2},
      {kCropKnobLeft, x - 2, y + h / 2 - 7},         {kCropKnobRight, x + w - 13, y + h / 2 - 7},
      {kCropKnobTop, x + w / 2 - 7, y + h - 13},     {kCropKnobBottom, x + w / 2 - 7, y - 2},
  };
  for (const Box& b : boxes)
    if (p.x >= b.ox && p.x < b.ox + kKnobBox && p.y >= b.oy && p.y < b.oy + kKnobBox) return b.code;
  return (x < p.x && p.x < x + w && y < p.y && p.y < y + h) ? kCropKnobInside : kCropKnobOutside;
}

ODCropCursor ODCropPreviewModel::cursorForKnob(int knob) {
  switch (knob) {
    case kCropKnobInside: return ODCropCursor::openHandExtended;
    case kCropKnobTopRight:
    case kCropKnobBottomLeft: return ODCropCursor::resizeTopRight;
    case kCropKnobTopLeft:
    case kCropKnobBottomRight: return ODCropCursor::resizeBottomRight;
    case kCropKnobLeft:
    case kCropKnobRight: return ODCropCursor::resizeLeftRightExtended;
    case kCropKnobTop:
    case kCropKnobBottom: return ODCropCursor::resizeTopBottomExtended;
    default: return ODCropCursor::setupCrop;
  }
}

ODCropCursor ODCropPreviewModel::cursorForRotationForAngle(double a) {
  // Expects an angle from 0 up to 360. The right-hand sector spans the wrap, so both 10 and 350
  // land in it.
  if (a < 45 || a > 315) return ODCropCursor::rotationAtRight;
  if (a > 45 && a < 135) return ODCropCursor::rotationAtTop;
  if (a > 135 && a < 225) return ODCropCursor::rotationAtLeft;
  return ODCropCursor::rotationAtBottom;
}

ODCropCursor ODCropPreviewModel::cursorForViewPoint(CGPoint p, bool commandKey) const {
  // During a move or resize the cursor chosen at the press stays, even if the pointer passes over
  // another knob.
  if (mode_ == 1 || mode_ == 2) return ODCropCursor::keep;
  if (mode_ == 3) {
    if (!hasLine()) return ODCropCursor::setupAngle;
    // mouseUp subtracts the line's angle from the image's, so a positive line turns the image
    // clockwise.
    return rotationAngle() > 0 ? ODCropCursor::rotationClockwise : ODCropCursor::rotationCounterClockwise;
  }
  if (commandKey || trackRotation_) return cursorForRotationForAngle(rotationAngleForCenterAndPoint(p));
  return cursorForKnob(hitTestPoint(p, viewCropRect()));
}

// ---- Input -----------------------------------------------------------------------------------

CGPoint ODCropPreviewModel::checkAdjustViewPoint(CGPoint p) const {
  if (!hasImage()) return p;
  // Limits are applied in image space because the turned image's edges are slanted in the view,
  // where a plain x and y clamp would not follow them.
  CGPoint q = imagePointFromViewPoint(p);
  q.x = std::clamp(q.x, 0.0, imageSize_.width);
  q.y = std::clamp(q.y, 0.0, imageSize_.height);
  return imagePointToViewPoint(q);
}

// Answers true when a drag is now being tracked, and false without an image or after a double
// click has applied the crop.
bool ODCropPreviewModel::mouseDown(CGPoint p, bool commandKey, int clickCount) {
  if (!hasImage()) {
    mouseTracking_ = false;
    return false;
  }
  mouseTracking_ = true;
  clickPoint_ = p;
  if (mode_ == 3) {
    startRotationPoint_ = endRotationPoint_ = p;
    return true;
  }
  if (commandKey) {
    trackRotation_ = true;
    startRotationPoint_ = endRotationPoint_ = p;
    const CGPoint c = centre();
    // Kept in radians; each drag step adds the change since this angle, so the image does not jump
    // to the pointer at the first move.
    previousAngle_ = std::atan2(p.y - c.y, p.x - c.x);
    return true;
  }
  const CGRect f = viewCropRect();
  const double x = f.origin.x, y = f.origin.y, w = f.size.width, h = f.size.height;
  const int code = hitTestPoint(p, f);
  // On a side knob one axis is frozen: with constrainResizeX_ set, mouseDragged follows the
  // pointer's x but keeps y from the click.
  constrainResizeX_ = code == kCropKnobLeft || code == kCropKnobRight;
  constrainResizeY_ = code == kCropKnobTop || code == kCropKnobBottom;
  CGPoint grabbed = p;
  switch (code) {
    case kCropKnobOutside:
      // A press outside drops the old crop and makes the pressed point the anchor of a new one,
      // drawn in mode 0 while tracking is on.
      setCropRect(CGRectZero);
      originPoint_ = p;
      delta_ = CGPoint{};
      constrainResizeX_ = constrainResizeY_ = false;
      mode_ = 0;
      return true;
    case kCropKnobInside:
      if (clickCount > 1) {
        mode_ = 0;
        // Ending the tracking here makes the drag and release that follow the double click do
        // nothing.
        mouseTracking_ = false;
        if (delegate_) delegate_->applyCropFromCropPreviewView(*this);
        return false;
      }
      mode_ = 1;
      // For a move this is the crop's own origin at the press; for a resize it is the corner
      // opposite the grabbed one, which stays put.
      originPoint_ = CGPointMake(x, y);
      break;
    case kCropKnobTopRight:
      mode_ = 2;
      originPoint_ = CGPointMake(x, y);
      grabbed = CGPointMake(x + w, y + h);
      break;
    case kCropKnobBottomRight:
    case kCropKnobRight:
    case kCropKnobBottom:
      mode_ = 2;
      // The right and bottom knobs borrow the bottom-right corner's anchor, and the frozen axis
      // restores its own edge. With y = 0, h = 100 and a click on the right knob at 50, delta_.y
      // is 50, the anchor is at 100, and the drag computes 50 - 50 = 0, so the height holds.
      originPoint_ = CGPointMake(x, y + h);
      grabbed = CGPointMake(x + w, y);
      break;
    case kCropKnobBottomLeft:
      mode_ = 2;
      originPoint_ = CGPointMake(x + w, y + h);
      grabbed = CGPointMake(x, y);
      break;
    default:  // top-left, left, top
      mode_ = 2;
      originPoint_ = CGPointMake(x + w, y);
      grabbed = CGPointMake(x, y + h);
      break;
  }
  // The distance from pointer to grabbed corner keeps that corner from jumping under the pointer.
  // It is unsigned; mouseDragged chooses the sign from the pointer's side of the anchor.
  delta_ = code == kCropKnobInside ? p : CGPointMake(std::abs(grabbed.x - p.x), std::abs(grabbed.y - p.y));
  return true;
}

void ODCropPreviewModel::mouseDragged(CGPoint p) {
  if (!mouseTracking_) return;
  if (mode_ == 3) {
    endRotationPoint_ = p;
    return;
  }
  if (trackRotation_) {
    const CGPoint c = centre();
    const double a = std::atan2(p.y - c.y, p.x - c.x);
    // The loops below repair the jump of atan2 at ±180. Moving from 179° to -179° with the image
    // at 10° gives -348, which becomes 12, a turn of 2°.
    double next = roundedToTenth(degrees(a - previousAngle_ + radians(angle_)));
    while (next <= -180) next += 360;
    while (next > 180) next -= 360;
    next = std::clamp(next, -45.0, 45.0);
    setAngle(next);
    // Updated even when the clamp held the angle at its limit, so turning back takes effect at
    // once instead of first unwinding the excess.
    previousAngle_ = a;
    if (delegate_) delegate_->cropPreviewViewDidChangeAngle(*this, angle_);
    return;
  }
  if (mode_ == 0 || mode_ == 2) {
    const double px = constrainResizeY_ ? clickPoint_.x : p.x;
    const double py = constrainResizeX_ ? clickPoint_.y : p.y;
    CGPoint m = CGPointMake(std::floor(originPoint_.x < px ? px + delta_.x : px - delta_.x),
                            std::floor(originPoint_.y < py ? py + delta_.y : py - delta_.y));
    // Both corners are brought onto the image before the rectangle is built, so a new crop may be
    // started from outside it.
    const CGPoint anchor = checkAdjustViewPoint(originPoint_);
    m = checkAdjustViewPoint(m);
    CGRect r = CGRectMake(std::min(anchor.x, m.x), std::min(anchor.y, m.y), std::abs(m.x - anchor.x),
                          std::abs(m.y - anchor.y));
    if (proportionSize_.width > 0 && proportionSize_.height > 0) {
      double k = proportionSize_.width / proportionSize_.height;
      // The lock follows the drag's orientation: a tall drag takes the tall ratio.
      if ((k > 1 && r.size.height > r.size.width) || (k < 1 && r.size.width > r.size.height)) k = 1 / k;
      // One side is shrunk and none grown, so the result stays within the dragged rectangle. With
      // a 3:2 lock, a 90 by 120 drag is tall, so k becomes 2/3; 120 is not above 135, and the
      // width drops to 80.
      if (r.size.height > r.size.width / k) {
        const double h = r.size.width / k;
        // When the drag goes below the anchor, the anchor is the top edge, so the origin rises by
        // the height taken off; the x case below works alike.
        if (m.y < anchor.y) r.origin.y += r.size.height - h;
        r.size.height = h;
      } else {
        const double w = k * r.size.height;
        if (m.x < anchor.x) r.origin.x += r.size.width - w;
        r.size.width = w;
      }
    }
    // Two opposite corners on a turned image do not guarantee that the other two are on it, so the
    // whole rectangle is checked again.
    setCropRect(verifyAdjustCrop(imageRectFromViewRect(r), true));
  } else if (mode_ == 1) {
    CGRect v = viewCropRect();
    // Computed from the positions at the press rather than from the last step, so a crop stopped
    // at a limit meets the pointer again on its way back.
    v.origin = CGPointMake(p.x - (clickPoint_.x - originPoint_.x), p.y - (clickPoint_.y - originPoint_.y));
    setViewCropRect(v);
  }
  // The last argument is true while the drag lasts; mouseUp and the keys report with false.
  if (delegate_) delegate_->cropPreviewViewDidChangeCropRect(*this, cropRect_, true);
}

void ODCropPreviewModel::mouseUp(CGPoint) {
  if (!mouseTracking_) return;
  mouseTracking_ = false;
  if (mode_ == 3) {
    if (hasLine()) {
      // Subtracting the line's angle makes the line level or upright: an image at 5° with a line
      // at 3° goes to 2°. The line is cleared afterwards because rotationAngle reads its points;
      // mode 3 stays on for another line.
      setAngle(std::clamp(angle_ - rotationAngle(), -45.0, 45.0));
      if (delegate_) delegate_->cropPreviewViewDidChangeAngle(*this, angle_);
    }
    clearLine();
    return;
  }
  if (trackRotation_) {
    trackRotation_ = false;
    clearLine();
    return;
  }
  mode_ = 0;
  // Standardizing turns a negative width or height into a positive one with the origin moved to
  // match.
  const CGRect n = CGRectStandardize(cropRect_);
  cropRect_ = n;
  refit();
  if (delegate_) delegate_->cropPreviewViewDidChangeCropRect(*this, cropRect_, false);
}

bool ODCropPreviewModel::keyDown(ODCropKey key, bool shift) {
  switch (key) {
    case ODCropKey::returnKey:
    case ODCropKey::enter:
      if (delegate_) delegate_->applyCropFromCropPreviewView(*this);
      return false;
    case ODCropKey::escape:
      if (CGRectIsEmpty(cropRect_)) return true;
      setCropRect(CGRectZero);
      if (delegate_) delegate_->cropPreviewViewDidChangeCropRect(*this, cropRect_, false);
      return false;
    // Arrow keys answer true whether or not executeMove shifted anything, so the result does not
    // tell if the crop moved.
    case ODCropKey::up: executeMove(0, shift); return true;
    case ODCropKey::down: executeMove(1, shift); return true;
    case ODCropKey::left: executeMove(2, shift); return true;
    case ODCropKey::right: executeMove(3, shift); return true;
    case ODCropKey::other: return true;
  }
  return true;
}

bool ODCropPreviewModel::executeMove(int direction, bool shiftPressed) {
  // Refuses while a move or resize is under way, in line mode, and when there is no crop to shift.
  if (mode_ != 0 || CGRectIsEmpty(cropRect_)) return false;
  // Steps are view points, not image pixels: at a display zoom of 0.5 a single step covers two
  // image pixels.
  const double step = shiftPressed ? 5 : 1;
  CGRect v = viewCropRect();
  switch (direction) {
    case 0: v.origin.y += step; break;
    case 1: v.origin.y -= step; break;
    case 2: v.origin.x -= step; break;
    default: v.origin.x += step; break;
  }
  setViewCropRect(v);
  if (delegate_) delegate_->cropPreviewViewDidChangeCropRect(*this, cropRect_, false);
  return true;
}

// ---- Drawing geometry ------------------------------------------------------------------------

bool ODCropPreviewModel::showsCrop() const { return !CGRectIsEmpty(cropRect_) || mode_ == 3; }

CGRect ODCropPreviewModel::cropFrameForDrawing() const {
  // In line mode without a crop, the frame comes from the whole image fitted to the current angle;
  // cropRect_ itself stays empty.
  CGRect c = (mode_ == 3 && CGRectIsEmpty(cropRect_))
                 ? imageRectToViewRect(verifyAdjustCrop(CGRectMake(0, 0, 1, 1), false))
                 : viewCropRect();
  // The edges are floored, not the size. From x = 10.6 and width 20.6 the edges are 10 and 31, so
  // the width is 21.
  const double x0 = std::floor(c.origin.x), y0 = std::floor(c.origin.y);
  const double x1 = std::floor(c.origin.x + c.size.width), y1 = std::floor(c.origin.y + c.size.height);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

bool ODCropPreviewModel::drawsGrid(CGRect stroke) const {
  return mode_ != 3 && stroke.size.width > kGridMinimum && stroke.size.height > kGridMinimum;
}

std::array<double, 4> ODCropPreviewModel::gridLines(CGRect s) {
  const double x = s.origin.x, y = s.origin.y, w = s.size.width, h = s.size.height;
  // Two x positions come first, then two y positions; a frame from 0 to 100 gives 33 and 66.
  return {std::floor(x + w / 3), std::floor(x + 2 * w / 3), std::floor(y + h / 3), std::floor(y + 2 * h / 3)};
}

bool ODCropPreviewModel::drawKnobsForFrameOfSize(CGSize size, const KnobSizes& k) {
  // A middle knob has to fit between two corner knobs with more than 4 points to spare on both
  // axes, or no knobs are drawn.
  return size.width > k.h.width + k.lt.width + k.rt.width + 4 && size.height > k.v.height + k.lt.height + k.lb.height + 4;
}

std::array<CGPoint, 8> ODCropPreviewModel::knobOrigins(CGRect f, const KnobSizes& k) {
  const double x = f.origin.x, y = f.origin.y, w = f.size.width, h = f.size.height;
  // The order is bottom-left, top-left, top-right, bottom-right, top, bottom, left, right. The
  // side knobs come in a different order in hitTestPoint, so an index cannot be shared between the
  // two.
  return {CGPointMake(x - 2, y - 2),
          CGPointMake(x - 2, y + h - k.lt.height + 2),
          CGPointMake(x + w - k.rt.width + 2, y + h - k.rt.height + 2),
          CGPointMake(x + w - k.rb.width + 2, y - 2),
          CGPointMake(std::floor(x + w / 2) - k.h.width / 2, y + h),
          CGPointMake(std::floor(x + w / 2) - k.h.width / 2, y - 2),
          CGPointMake(x - 2, std::floor(y + h / 2) - k.v.height / 2),
          CGPointMake(x + w, std::floor(y + h / 2) - k.v.height / 2)};
}

}  // namespace od
