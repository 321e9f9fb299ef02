#include "Effects/Dialogs/States/ODVelcronPlusState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace od {

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

std::int16_t toField(std::int64_t v) {
  return std::int16_t(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX));
}

double truncated(double v) { return std::isfinite(v) ? std::trunc(v) : 0; }

}  // namespace

namespace velcronvalues {
std::int16_t correctionField(std::int64_t c) { return toField(c * 255 / 100); }
std::int64_t correctionValue(std::int16_t field) { return std::int64_t(field) * 100 / 255; }
// An arithmetic shift: the floor of half, also for negative differences.
std::int16_t brightnessField(std::int64_t b) { return toField((100 - b) >> 1); }
std::int64_t brightnessValue(std::int16_t field) { return 100 - 2 * std::int64_t(field); }
std::int16_t contrastField(std::int64_t k) { return toField(k * 160 / 200); }
std::int64_t contrastValue(std::int16_t field) { return std::int64_t(field) * 200 / 160; }
std::int16_t temperatureField(std::int64_t t) { return toField(t * 255 / 200 - 127); }
std::int64_t temperatureValue(std::int16_t field) { return (std::int64_t(field) * 200 + 25400) / 255; }
}  // namespace velcronvalues

void setVelcronCorrection(VelcronParms& p, std::int64_t c) { p.mCorrectionAmount = velcronvalues::correctionField(c); }
void setVelcronBrightness(VelcronParms& p, std::int64_t b) { p.mBrightnessFactor = velcronvalues::brightnessField(b); }
void setVelcronContrast(VelcronParms& p, std::int64_t k) { p.mContrastStrength = velcronvalues::contrastField(k); }
void setVelcronColorTemperature(VelcronParms& p, std::int64_t t) {
  p.mColourtemp = velcronvalues::temperatureField(t);
}
void setVelcronTint(VelcronParms& p, double factor, double angle) {
  p.mTintFactor = std::isfinite(factor) ? factor : 0;
  p.mTintAngle = toField(std::int64_t(truncated(angle)));
}

// ---- Zoom and pan --------------------------------------------------------------------

VelcronCut VelcronPan::cut(double W, double H, double pw, double ph, double z) {
  VelcronCut c{0, 0, W, H};
  if (z > 0) {
    if (lastZoom == 0) {
      xoff = yoff = 0;
    } else {
      xoff *= z / lastZoom;
      yoff *= z / lastZoom;
    }
    const double dw = (W - pw) * z, dh = (H - ph) * z;
    c.w = W - dw;
    c.h = H - dh;
    c.x = xoff + dw / 2;
    c.y = yoff + dh / 2;
    if (c.x < 0) c.x = 0;
    if (c.x + c.w > W) c.x = W - c.w;
    if (c.y < 0) c.y = 0;
    if (c.y + c.h > H) c.y = H - c.h;
    xoff = c.x - dw / 2;
    yoff = c.y - dh / 2;
  } else {
    xoff = yoff = 0;
  }
  lastZoom = z;
  return c;
}

void VelcronPan::drag(double dx, double dy, double z) {
  if (z <= 0) return;
  xoff += dx / z;
  yoff += dy / z;
}

void VelcronPan::wheel(double deltaX, double deltaY, double z) {
  if (z <= 0) return;
  xoff -= deltaX / z;
  yoff += deltaY / z;
}

// ---- Circular controls ---------------------------------------------------------------

VelcronCircleHit velcronCircleHit(double dx, double dy, double circleRadius) {
  VelcronCircleHit h;
  if (!(circleRadius > 0) || !std::isfinite(dx) || !std::isfinite(dy)) return h;
  dx /= circleRadius;
  dy /= circleRadius;
  h.currentRadius = std::sqrt(dx * dx + dy * dy);
  h.angle = std::atan2(dy, dx) * kDegreesPerRadian;
  if (h.angle < 0) h.angle += 360;
  h.inside = h.currentRadius <= 1;
  h.radius = h.inside ? h.currentRadius : 1;
  return h;
}

std::int64_t velcronArrowToCorrection(double arrow) { return std::int64_t(truncated((arrow - 135) * 200 / -90)); }
double velcronCorrectionToArrow(std::int64_t correction) { return double(correction) * -90 / 200 + 135; }
double velcronArrowForAngle(double angle) {
  const double mirrored = angle > 180 ? 360 - angle : angle;
  return std::clamp(mirrored, 45.0, 135.0);
}

int VelcronTopControl::hitTest(double dx, double dy, bool mouseDown, double* outRadius, double* outAngle,
                               double* outRedAngle) {
  const VelcronCircleHit h = velcronCircleHit(dx, dy, kVelcronTopRadius);
  currentRadius = h.currentRadius;
  const bool arrowZone = h.currentRadius > 1.05 || lastClick == 3;
  if (arrowZone && !(mouseDown && lastClick == 1)) {
    currentAngle = h.angle;
    if (outRedAngle) *outRedAngle = velcronArrowForAngle(h.angle);
    if (mouseDown) lastClick = 3;
    return 3;
  }
  if (mouseDown && lastClick != 0 && lastClick != 1) return 0;
  if (outRadius) *outRadius = h.radius;
  if (outAngle) *outAngle = h.angle;
  if (mouseDown) lastClick = 1;
  return 1;
}

VelcronBrightnessContrast velcronLeftValues(double radius, double angle) {
  const double a = angle / kDegreesPerRadian;
  return {std::int64_t(truncated(std::cos(a) * radius * 100 + 100)),
          std::int64_t(truncated(std::sin(a) * radius * 100 + 100))};
}

void velcronLeftPoint(std::int64_t b, std::int64_t k, double* radius, double* angle) {
  const double x = double(b - 100) / 100, y = double(k - 100) / 100;
  if (angle) *angle = std::atan2(y, x) * kDegreesPerRadian;
  if (radius) *radius = std::sqrt(x * x + y * y);
}

double velcronSliderValue(double x) { return std::isfinite(x) ? std::clamp((x - 30) / 82, 0.0, 1.0) : 0; }
double velcronSliderKnobX(double value) { return 32 + value * 82; }

VelcronFieldPixel velcronFieldPixel(double radius, double angle) {
  const double a = angle / kDegreesPerRadian;
  auto pixel = [](double v) { return int(std::clamp(std::isfinite(v) ? std::round(v) : 0.0, 0.0, 255.0)); };
  return {pixel(std::cos(a) * radius * 127.5 + 127.5), pixel(127.5 - std::sin(a) * radius * 127.5)};
}

bool velcronOverMarker(const VelcronCircleHit& hit, double markerRadius, double markerAngle) {
  if (!hit.inside || std::abs(hit.currentRadius - markerRadius) > 0.1) return false;
  double d = std::fmod(std::abs(hit.angle - markerAngle), 360.0);
  d = std::min(d, 360 - d);
  return d <= 10 || hit.currentRadius < 0.1;
}

// ---- Eyedropper ----------------------------------------------------------------------

VelcronRGB velcronAverage5x5(const std::uint8_t* pixels, std::int64_t bytesPerRow, std::int64_t width,
                             std::int64_t height, bool sixteenBit, std::int64_t column, std::int64_t row) {
  VelcronRGB out;
  if (!pixels || width < 1 || height < 1) return out;
  column = std::clamp<std::int64_t>(column, 0, width - 1);
  row = std::clamp<std::int64_t>(row, 0, height - 1);
  std::int64_t sum[3] = {0, 0, 0};
  for (std::int64_t dy = -2; dy <= 2; ++dy) {
    const std::uint8_t* line = pixels + std::clamp<std::int64_t>(row + dy, 0, height - 1) * bytesPerRow;
    for (std::int64_t dx = -2; dx <= 2; ++dx) {
      const std::int64_t x = std::clamp<std::int64_t>(column + dx, 0, width - 1);
      for (int c = 0; c < 3; ++c) {
        if (sixteenBit) {
          std::uint16_t v;
          std::memcpy(&v, line + x * 8 + c * 2, 2);
          sum[c] += v >> 8;
        } else {
          sum[c] += line[x * 4 + 1 + c];
        }
      }
    }
  }
  return {int(sum[0] / 25), int(sum[1] / 25), int(sum[2] / 25)};
}

VelcronRGB velcronCorrectColor(const VelcronParms& first, const VelcronParms* second, VelcronRGB c) {
  auto snapshot = takeVelcronSnapshot(first, second, second != nullptr);
  std::uint8_t px[4] = {0, std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)};
  applyVelcronSnapshot(*snapshot, px, 4, 1, 1, kVelcronLayoutXRGB8);
  return {px[1], px[2], px[3]};
}

// ---- Preview computation -------------------------------------------------------------

std::unique_ptr<VelcronSnapshot> takeVelcronSnapshot(const VelcronParms& first, const VelcronParms* second,
                                                     bool secondUsed) {
  auto s = std::make_unique<VelcronSnapshot>();
  s->first = first;
  s->secondUsed = secondUsed && second;
  if (s->secondUsed) s->second = *second;
  return s;
}

void applyVelcronSnapshot(VelcronSnapshot& s, void* pixels, std::int64_t bytesPerRow, std::int64_t width,
                          std::int64_t height, int layout) {
  computeVelcronCorrection(&s.first);
  applyVelcronCorrection(&s.first, pixels, bytesPerRow, width, height, layout);
  if (!s.secondUsed) return;
  computeVelcronCorrection(&s.second);
  applyVelcronCorrection(&s.second, pixels, bytesPerRow, width, height, layout);
}

// ---- Undo ----------------------------------------------------------------------------

VelcronUndoRing::VelcronUndoRing() { entries_.resize(std::size_t(kCapacity)); }

void VelcronUndoRing::storeBeforeChange(const VelcronUndo& current) {
  if (pos_ < count_) count_ = pos_;
  if (count_ == kCapacity) {
    std::rotate(entries_.begin(), entries_.begin() + 1, entries_.end());
    --count_;
    --pos_;
  }
  auto& slot = entries_[std::size_t(pos_)];
  if (!slot) slot = std::make_unique<VelcronUndo>();
  *slot = current;
  ++count_;
  ++pos_;
}

const VelcronUndo* VelcronUndoRing::undo(const VelcronUndo& current) {
  if (pos_ <= 0) return nullptr;
  if (pos_ == count_) {
    storeBeforeChange(current);
    --count_;
    --pos_;
  }
  --pos_;
  return entries_[std::size_t(pos_)].get();
}

const VelcronUndo* VelcronUndoRing::redo() {
  if (pos_ >= count_) return nullptr;
  ++pos_;
  return entries_[std::size_t(pos_)].get();
}

}  // namespace od
