/*
 * Keeps a page's width and height as numbers in units of their own and works out the pixel sizes
 * on demand, through a shared converter that takes the resolution. A new resolution therefore
 * changes the pixel size of a page held in centimetres without touching its stored numbers.
 * Changing a unit converts the stored length; a preset or a whole parameter record replaces it.
 */
#include "CollageMaker/Document/ODCollageImageSettings.h"

#include <cmath>

#include "Backend/Utils/Services/ODUtilities.h"

namespace od {

namespace {

struct Preset {
  std::int32_t kind, unit;
  double width, height;
};
constexpr Preset kPresets[] = {
    {2, kUnitCentimetre, 21, 29.7}, {3, kUnitCentimetre, 29.7, 21}, {4, kUnitCentimetre, 14.8, 21},
    {5, kUnitCentimetre, 21, 14.8}, {6, kUnitInch, 8.5, 11},        {7, kUnitInch, 11, 8.5},
};

// Presets are compared in whole hundredths, so a length need not be exact: 29.704 and 29.7 both
// give 2970, 29.706 gives 2971.
long hundredths(double v) { return std::lround(float(v * 100)); }

/// Truncated toward zero, past the rounding noise of a unit's round trip: 1200 pixels
/// stored in centimetres read back as 1199.9999999998 are still 1200.
std::int64_t wholePixels(double v) {
  // Casting NaN, an infinity or a double beyond the 64-bit range is undefined in C++, so these
  // read as 0.
  if (!std::isfinite(v) || std::abs(v) >= 9.0e18) return 0;
  // The nudge points away from zero on both sides: -1199.9999999998 gives -1200, while 1199.5
  // stays 1199.
  return std::int64_t(std::trunc(v + std::copysign(1e-6, v)));
}

}  // namespace

double ODCollageImageSettings::toPixels(double value, std::int32_t unit) const {
  return ODUtilities::sharedUtilities().convertValue(value, unit, kUnitPixel, double(p_.resolution));
}

double ODCollageImageSettings::fromPixels(double pixels, std::int32_t unit) const {
  return ODUtilities::sharedUtilities().convertValue(pixels, kUnitPixel, unit, double(p_.resolution));
}

void ODCollageImageSettings::setCanvasParameters(const ODCollageCanvasParameters& parameters) {
  // The setter raises a resolution below 1 to 1. The lengths below are taken as given, without the
  // unit setters' conversion.
  setResolution(parameters.resolution);
  p_.documentHeightUnit = parameters.documentHeightUnit;
  p_.documentWidthUnit = parameters.documentWidthUnit;
  p_.documentHeightInUnits = parameters.documentHeightInUnits;
  p_.documentWidthInUnits = parameters.documentWidthInUnits;
}

std::int64_t ODCollageImageSettings::documentWidth() const {
  return wholePixels(toPixels(p_.documentWidthInUnits, p_.documentWidthUnit));
}

std::int64_t ODCollageImageSettings::documentHeight() const {
  return wholePixels(toPixels(p_.documentHeightInUnits, p_.documentHeightUnit));
}

void ODCollageImageSettings::setDocumentWidth(std::int64_t pixels) {
  p_.documentWidthInUnits = fromPixels(double(pixels), p_.documentWidthUnit);
}

void ODCollageImageSettings::setDocumentHeight(std::int64_t pixels) {
  p_.documentHeightInUnits = fromPixels(double(pixels), p_.documentHeightUnit);
}

void ODCollageImageSettings::setDocumentWidthUnit(std::int32_t unit) {
  if (unit == p_.documentWidthUnit) return;
  // Converts before the unit is replaced, because the old unit is still needed as the source.
  p_.documentWidthInUnits = ODUtilities::sharedUtilities().convertValue(p_.documentWidthInUnits, p_.documentWidthUnit,
                                                                       unit, double(p_.resolution));
  p_.documentWidthUnit = unit;
}

void ODCollageImageSettings::setDocumentHeightUnit(std::int32_t unit) {
  if (unit == p_.documentHeightUnit) return;
  p_.documentHeightInUnits = ODUtilities::sharedUtilities().convertValue(p_.documentHeightInUnits, p_.documentHeightUnit,
                                                                        unit, double(p_.resolution));
  p_.documentHeightUnit = unit;
}

double ODCollageImageSettings::validatedLengthInUnits(double value, std::int32_t unit) const {
  double pixels = toPixels(value, unit);
  // NaN and infinity become the minimum too. At 72 ppi one inch is 72 pixels, so it is raised to
  // 100 and returned as about 1.39 inches.
  if (!std::isfinite(pixels) || pixels < kODCollageMinimumPageSide) pixels = kODCollageMinimumPageSide;
  return fromPixels(pixels, unit);
}

std::int32_t ODCollageImageSettings::presetKind() const {
  if (p_.documentWidthUnit != p_.documentHeightUnit) return kODCollagePresetUserDefined;
  const long w = hundredths(p_.documentWidthInUnits), h = hundredths(p_.documentHeightInUnits);
  // The unit must be the table's own: 210 by 297 in millimetres is A4 in size but still counts as
  // user defined.
  for (const Preset& preset : kPresets)
    if (preset.unit == p_.documentWidthUnit && hundredths(preset.width) == w && hundredths(preset.height) == h)
      return preset.kind;
  return kODCollagePresetUserDefined;
}

void ODCollageImageSettings::setPresetKind(std::int32_t kind) {
  for (const Preset& preset : kPresets) {
    if (preset.kind != kind) continue;
    // Units go first, because their setters convert whatever length is stored. After the preset's
    // numbers, a page in inches would have its new 21 converted to 53.34 centimetres.
    setDocumentWidthUnit(preset.unit);
    setDocumentHeightUnit(preset.unit);
    p_.documentWidthInUnits = preset.width;
    p_.documentHeightInUnits = preset.height;
    return;
  }
}

int ODCollageImageSettings::fractionDigitsForUnit(std::int32_t unit) {
  switch (unit) {
    case kUnitPixel: return 0;
    case kUnitCentimetre: return 2;
    case kUnitMillimetre:
    case kUnitInch:
    case kUnitPoint:
    case kUnitPica: return 1;
    default: return -1;
  }
}

}  // namespace od
