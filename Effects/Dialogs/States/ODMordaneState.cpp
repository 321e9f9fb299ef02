/*
 * Turns control points and control values into the numbers the Mordane record stores, and prints
 * the record as text. Each conversion to a whole-number field goes through one truncating and
 * clamping helper, so fractions are dropped towards zero and non-finite input becomes 0.
 */
#include "Effects/Dialogs/States/ODMordaneState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Effects/Dialogs/States/ODVelcronPlusState.h"

namespace od {

namespace {
std::int64_t truncatedInt(double v) {
  // Clamped before the cast, since casting a double outside the target's range is undefined.
  return std::isfinite(v) ? std::int64_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)) : 0;
}
std::int16_t shortField(double v) { return std::int16_t(std::clamp<std::int64_t>(truncatedInt(v), INT16_MIN, INT16_MAX)); }
}  // namespace

std::int16_t mordaneBrightnessField(double value) { return shortField((value - 100) * 0.5); }
double mordaneBrightnessValue(std::int16_t field) { return double(field) * 2 + 100; }
// 101 gives 80.5 and is stored as 80, which reads back as 2 × 80 - 60 = 100, so odd control values
// do not survive the round trip.
std::int16_t mordaneContrastField(double value) { return shortField((value - 100) * 0.5 + 80); }
double mordaneContrastValue(std::int16_t field) { return double(field) * 2 - 60; }

void setMordaneMix(MordaneRec& rec, double radius, double angle) {
  rec.factor = std::isfinite(radius) ? radius : 0;
  rec.alpha = std::int32_t(truncatedInt(angle));
}

void setMordaneTint(MordaneRec& rec, double radius, double angle) {
  rec.tintFactor = std::isfinite(radius) ? radius : 0;
  rec.tintAlpha = std::int32_t(truncatedInt(angle));
}

void setMordaneBrightnessContrast(MordaneRec& rec, double radius, double angle) {
  // The same point-to-values rule as the Velcron brightness and contrast control.
  const VelcronBrightnessContrast v = velcronLeftValues(radius, angle);
  rec.brightness = mordaneBrightnessField(double(v.brightness));
  rec.contrast = mordaneContrastField(double(v.contrast));
}

std::string mordaneSettingsText(const MordaneRec& rec) {
  char text[256];
  // The whole-number fields are widened because %lf reads a double; snprintf cuts the text at the
  // buffer's end.
  std::snprintf(text, sizeof text, "%.2lf,%.2lf,%.2lf,%.2lf,%.2lf,%.2lf", rec.factor, double(rec.contrast),
                double(rec.brightness), double(rec.alpha), rec.tintFactor, double(rec.tintAlpha));
  return text;
}

}  // namespace od
