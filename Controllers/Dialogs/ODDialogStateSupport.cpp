/*
 * Reads and writes dialog settings through two stores and converts colours and lengths for
 * display. The default readers go through standardDefaults() and return the caller's fallback when
 * the store or the key is missing; the record functions go through recordDefaults() and give zero,
 * or write nothing, without a bridge. The unit functions share one ODUtilities instance and treat
 * a resolution that is not positive as 72 dpi.
 */
#include "Controllers/Dialogs/ODDialogStateSupport.h"

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/PropertyValue.h"
#include "Backend/Utils/Services/ODUtilities.h"

namespace od {

ODUserDefaultsStore* ODDialogState::standardDefaults() {
  auto* context = ODBContextManager::sharedInstance();
  return context ? context->stdUserDefaults() : nullptr;
}

ODUserDefaultsBridge* ODDialogState::recordDefaults() { return ODUserDefaultsBridge::sharedUserDefaults(); }

// The null test separates a missing key from a stored zero: with fallback 5, a stored 0 gives 0
// and a missing key gives 5.
std::int64_t ODDialogState::integerDefault(const std::string& key, std::int64_t fallback) {
  ODUserDefaultsStore* d = standardDefaults();
  if (!d || d->objectForKey(key).isNull())
    return fallback;
  return d->integerForKey(key);
}

double ODDialogState::doubleDefault(const std::string& key, double fallback) {
  ODUserDefaultsStore* d = standardDefaults();
  if (!d || d->objectForKey(key).isNull())
    return fallback;
  return d->doubleForKey(key);
}

bool ODDialogState::boolDefault(const std::string& key, bool fallback) {
  ODUserDefaultsStore* d = standardDefaults();
  if (!d || d->objectForKey(key).isNull())
    return fallback;
  return d->boolForKey(key);
}

std::int64_t ODDialogState::recordInteger(const std::string& key) {
  ODUserDefaultsBridge* b = recordDefaults();
  return b ? b->integerForKey(key) : 0;
}

double ODDialogState::recordDouble(const std::string& key) {
  ODUserDefaultsBridge* b = recordDefaults();
  if (!b)
    return 0.0;
  // The value's stored type decides the conversion: real 2.5 stays 2.5, integer 3 gives 3.0, true
  // gives 1.0, and anything else ends as 0.0.
  const PropertyValue v = b->valueForKey(key);
  if (const double* r = v.asReal())
    return *r;
  if (const std::int64_t* i = v.asInteger())
    return double(*i);
  if (const bool* f = v.asBool())
    return *f ? 1.0 : 0.0;
  return 0.0;
}

void ODDialogState::setRecordValue(const std::string& key, const PropertyValue& value) {
  if (ODUserDefaultsBridge* b = recordDefaults())
    b->setValueForKey(value, key);
}

std::shared_ptr<ArchivedColor> calibratedRGBColor(const ArchivedColor& c) {
  const bool white = c.space == ArchivedColor::Space::calibratedWhite || c.space == ArchivedColor::Space::deviceWhite;
  // A white of 0.5 becomes red, green and blue 0.5; alpha is kept in both cases.
  return white ? ArchivedColor::colorWithCalibratedRed(c.white, c.white, c.white, c.alpha)
               : ArchivedColor::colorWithCalibratedRed(c.red, c.green, c.blue, c.alpha);
}

bool sameColor(const ArchivedColor& a, const ArchivedColor& b) {
  // Exact comparison without tolerance. Neither space nor white is looked at, so white colours
  // belong through calibratedRGBColor() first.
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

std::string pixelsInUnitText(std::int64_t pixels, double dpi, std::int64_t unit) {
  SInt64 decimals = 0;
  const ODUtilities& u = ODUtilities::sharedUtilities();
  const UnitNumber n = u.pixelInUnitConversion(pixels, dpi > 0 ? dpi : 72.0, unit, &decimals);
  // A whole-number result is printed as it is; only a double uses the decimals filled in by the
  // conversion.
  if (std::holds_alternative<SInt64>(n))
    return std::to_string(std::get<SInt64>(n));
  return u.nativeExtendedInString(std::get<double>(n), decimals, false);
}

double pixelsInUnit(std::int64_t pixels, double dpi, std::int64_t unit) {
  return unitNumberValue(ODUtilities::sharedUtilities().pixelInUnitConversion(pixels, dpi > 0 ? dpi : 72.0, unit,
                                                                                nullptr));
}

std::int64_t unitInPixels(double length, double dpi, std::int64_t unit) {
  // Infinity and NaN are stopped before the conversion. Afterwards roundAway() turns 2.5 into 3
  // and -2.5 into -3.
  if (!std::isfinite(length))
    return 0;
  return roundAway(unitNumberValue(ODUtilities::sharedUtilities().unitInPixelConversion(length, dpi > 0 ? dpi : 72.0,
                                                                                          unit)));
}

}  // namespace od
