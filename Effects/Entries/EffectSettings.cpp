/*
 * Turns loosely typed defaults values into numbers and colours that are in range. Values come
 * through the caller's lookup, and an empty lookup counts as nothing stored. A colour count or
 * colour that fails its check is read again from the registered dictionary, then from a built-in
 * value; the four-colour count and bounds become 0 instead.
 */
#include "Effects/Entries/EffectSettings.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

namespace {

// Text needs only a leading number: "12abc" gives 12, "abc" gives nothing. strtod also accepts
// "inf" and "nan", so callers test for finiteness.
std::optional<double> numberOf(const PropertyValue& v) {
  if (const double* d = v.asReal()) return *d;
  if (const std::int64_t* i = v.asInteger()) return double(*i);
  if (const bool* b = v.asBool()) return *b ? 1.0 : 0.0;
  if (const std::string* s = v.asString()) {
    char* end = nullptr;
    const double d = std::strtod(s->c_str(), &end);
    if (end != s->c_str()) return d;
  }
  return std::nullopt;
}

// The colour of an archive, components 0 to 1; nothing when it does not unarchive to a
// colour (only the colour class is accepted).
std::optional<EffectColor> colourOf(const PropertyValue& v) {
  const PropertyValue::Data* data = v.asData();
  auto colour = data ? KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*data) : nullptr;
  if (!colour) return std::nullopt;
  const bool white =
      colour->space == ArchivedColor::Space::calibratedWhite || colour->space == ArchivedColor::Space::deviceWhite;
  // std::clamp would let NaN through, hence the test before it.
  auto unit = [](double c) { return std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0; };
  return EffectColor{unit(white ? colour->white : colour->red), unit(white ? colour->white : colour->green),
                     unit(white ? colour->white : colour->blue)};
}

int intOf(const PropertyValue& v) {
  const std::optional<double> d = numberOf(v);
  return d && std::isfinite(*d) ? int(std::clamp(std::trunc(*d), -2147483648.0, 2147483647.0)) : 0;
}

}  // namespace

PropertyValue registeredDefault(const std::string& key) {
  static const std::shared_ptr<ODOrderedDictionary> registered = ODUserDefaults::defaultsToRegister();
  const PropertyValue* v = registered ? registered->objectForKey(key) : nullptr;
  return v ? *v : PropertyValue();
}

int changeColorUsageCount(const DefaultsLookup& lookup) {
  constexpr const char* kKey = "ODChangeColorUsageValue";
  // The limit is 257 because the fraction is cut afterwards: 256.9 passes and becomes 256, while
  // 1.9 fails.
  auto valid = [](std::optional<double> d) { return d && std::isfinite(*d) && *d >= 2 && *d < 257; };
  std::optional<double> n = numberOf(lookup ? lookup(kKey) : PropertyValue());
  if (!valid(n)) n = numberOf(registeredDefault(kKey));
  return valid(n) ? int(std::trunc(*n)) : 256;
}

FourColorSettings fourColorSettings(const DefaultsLookup& lookup) {
  auto stored = [&](const std::string& key) { return lookup ? lookup(key) : PropertyValue(); };
  FourColorSettings s;
  s.count = std::clamp(intOf(stored("ODFilterFourColorCount")), 0, 10);
  // Keys count from 1 and slots from 0, and all ten slots are filled whatever the count.
  for (int i = 0; i < 10; ++i) {
    const std::string key = "ODFilterFourColor" + std::to_string(i + 1);
    s.bounds[i] = intOf(stored(key + "Index"));
    std::optional<EffectColor> c = colourOf(stored(key));
    if (!c) c = colourOf(registeredDefault(key));
    s.colours[i] = c.value_or(EffectColor{});
  }
  return s;
}

}  // namespace od
