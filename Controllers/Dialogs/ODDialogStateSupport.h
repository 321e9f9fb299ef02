// What the toolkit-free states of the image dialogs share: announcing changed keys to
// the bindings, and reading the standard user defaults with the value a fresh
// installation has when a key holds nothing.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/KeyValueObserving.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {

/// The base of a dialog's state: every change of a bound value is announced under its key.
class ODDialogState : public ODKeyValueObservable {
 public:
  /// The standard user defaults of the running program (a test's private ones in tests).
  static ODUserDefaultsStore* standardDefaults();
  /// The shared bridge over the current parameter record.
  static ODUserDefaultsBridge* recordDefaults();

  static std::int64_t integerDefault(const std::string& key, std::int64_t fallback);
  static double doubleDefault(const std::string& key, double fallback);
  static bool boolDefault(const std::string& key, bool fallback);
  static std::int64_t recordInteger(const std::string& key);
  static double recordDouble(const std::string& key);
  static void setRecordValue(const std::string& key, const PropertyValue& value);

 protected:
  void announce(std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
      willChangeValueForKey(k);
      didChangeValueForKey(k);
    }
  }
};

/// Nearest integer, halves away from zero; non-finite values give 0 and the result is
/// held within the 64-bit range.
inline std::int64_t roundAway(double v) {
  if (!std::isfinite(v))
    return 0;
  if (v >= 9.2e18)
    return INT64_C(9200000000000000000);
  if (v <= -9.2e18)
    return -INT64_C(9200000000000000000);
  return std::int64_t(std::llround(v));
}

/// A colour as the colour wells keep it: calibrated RGB (white colours spread to the
/// three components).
std::shared_ptr<ArchivedColor> calibratedRGBColor(const ArchivedColor& color);
/// Whether two colours have the same components and alpha.
bool sameColor(const ArchivedColor& a, const ArchivedColor& b);

/// Pixels as a text in a length unit (1 pixels ... 6 picas) with that unit's decimals
/// (0 for pixels, 2 for millimetres, centimetres and inches, 1 for points and picas).
std::string pixelsInUnitText(std::int64_t pixels, double dpi, std::int64_t unit);
/// Pixels as a number in a length unit.
double pixelsInUnit(std::int64_t pixels, double dpi, std::int64_t unit);
/// A length in a unit as whole pixels (halves away from zero); 0 for an unknown unit.
std::int64_t unitInPixels(double length, double dpi, std::int64_t unit);

}  // namespace od
