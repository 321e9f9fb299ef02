/*
 * Converts stored values into what fields and labels show, and edits back into values to store:
 * transformedValue goes toward the display, reverseTransformedValue toward storage. Numeric
 * conversions read their input through numeric or numericInteger and use a fixed fallback when
 * there is no numeric reading. Every class has one const shared instance, made on first use.
 * registerApplicationValueTransformers enters instances under their names in a process-wide
 * registry, so a lookup by one of those names finds nothing until it, or a direct
 * setValueTransformer call, has run.
 */
#include "Extensions/FoundationCore/ODValueTransformers.h"

#include <cmath>
#include <limits>

#include "Extensions/FoundationCore/ODValueReading.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Lives outside any function so that propertyValueOf can return a reference to it when the variant
// holds something other than a property value.
const PropertyValue kNull;

// Made in place: GCC's optimiser takes the move of a whole property value into the
// variant for a read of uninitialised storage.
ODTransformerValue text(std::string s) { return ODTransformerValue(std::in_place_type<PropertyValue>, std::move(s)); }
ODTransformerValue integer(std::int64_t v) { return ODTransformerValue(std::in_place_type<PropertyValue>, v); }
ODTransformerValue real(double v) { return ODTransformerValue(std::in_place_type<PropertyValue>, v); }
ODTransformerValue flag(bool v) { return ODTransformerValue(std::in_place_type<PropertyValue>, v); }

/// The value's numeric reading when it answers one (a number or a string).
bool numeric(const ODTransformerValue& value, double* out) {
  const PropertyValue& v = propertyValueOf(value);
  // *out is written only when the answer is true; callers leave their variable uninitialised and
  // must not read it after false. Attributed strings and colours arrive here as null and are
  // refused.
  if (!isNumericValue(v)) return false;
  *out = doubleValueOf(v);
  return true;
}

bool numericInteger(const ODTransformerValue& value, std::int64_t* out) {
  const PropertyValue& v = propertyValueOf(value);
  // A string without digits is accepted too and reads as 0, so the callers' fallbacks are for null
  // and other kinds that are neither number nor string.
  if (!isNumericValue(v)) return false;
  *out = integerValueOf(v);
  return true;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // A sum can overflow only when both operands have the same sign, so the sign of b alone tells
  // which end to saturate to.
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // Neither operand is 0 when a product overflows, so comparing the signs is enough to choose the
  // end.
  if (__builtin_mul_overflow(a, b, &r))
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return r;
}

/// An angle brought into [0, period). fmod keeps huge inputs from looping for ever.
double wrapped(double angle, double period) {
  // fmod keeps the sign of the angle: for -90 and a period of 360 it gives -90, and adding the
  // period makes that 270.
  double a = std::fmod(angle, period);
  if (a < 0) a += period;
  // Adding the period to a tiny negative remainder can round to the period itself, which lies
  // outside the range; this brings it to 0.
  if (a >= period) a -= period;
  return a;
}

// Read anew at each conversion, so a changed setting applies to the next one. An edit is taken in
// the unit set when it is read back, not the one in force when the text was shown.
bool useMetricUnits() { return UserDefaults::standardUserDefaults().boolForKey("ODUseMetricUnits"); }

/// The text of the shadow-string transformers: a number's decimal text, a string
/// itself, no value as the empty text.
std::string shadowText(const ODTransformerValue& value) {
  // Must come first, because propertyValueOf would turn an attributed string into null and its
  // text would be lost. Only the text is kept; its old attributes give way to those of the label.
  if (const auto* a = std::get_if<ODAttributedString>(&value)) return a->string;
  const PropertyValue& v = propertyValueOf(value);
  if (v.isNull()) return {};
  if (auto s = stringValueOf(v)) return *s;
  return v.description();
}

ODTransformerValue shadowString(const ODTransformerValue& value, ODControlSize size) {
  auto font = ODFontDescription::systemFont(systemFontSizeForControlSize(size));
  // The attribute set is shared by all labels of the same font, so only the text is made anew for
  // each call.
  return ODAttributedString{shadowText(value), attributesDictionaryForWhileLabelTextForFont(font)};
}

}  // namespace

// The reference points into the argument, or to kNull when the variant holds another type, so it
// must not be kept longer than the argument.
const PropertyValue& propertyValueOf(const ODTransformerValue& value) {
  const PropertyValue* v = std::get_if<PropertyValue>(&value);
  return v ? *v : kNull;
}

// By default the reverse is the class's own forward conversion applied again. A class whose
// conversion isn't its own inverse has to override this to get a true inverse.
std::optional<ODTransformerValue> ODValueTransformer::reverseTransformedValue(const ODTransformerValue& value) const {
  if (!allowsReverseTransformation()) return std::nullopt;
  return transformedValue(value);
}

// The local static is built once, even with several threads, and its address stays the same until
// the process ends. The registry relies on this, since it keeps plain pointers.
#define OD_DEFINE_SHARED(Class, reverse)                         \
  const Class& Class::sharedInstance() {                         \
    static const Class instance;                                 \
    return instance;                                             \
  }                                                              \
  bool Class::allowsReverseTransformation() const { return reverse; }

// The second argument decides what ODValueTransformer::reverseTransformedValue does. The classes
// given false hand their reverse on to it and so answer none for any input.
OD_DEFINE_SHARED(ODPercentStringTransformer, true)
OD_DEFINE_SHARED(ODPercent2StringTransformer, true)
OD_DEFINE_SHARED(ODPercentIntStringTransformer, true)
OD_DEFINE_SHARED(ODPixelStringTransformer, true)
OD_DEFINE_SHARED(ODGammaTransformer, true)
OD_DEFINE_SHARED(ODAdjustTransformer, true)
OD_DEFINE_SHARED(ODAdjustRotateTransformer, true)
OD_DEFINE_SHARED(ODIntensityTransformer, true)
OD_DEFINE_SHARED(ODHyperbolaTransformer, true)
OD_DEFINE_SHARED(ODRadianTransformer, true)
OD_DEFINE_SHARED(ODCircularSliderRadianTransformer, true)
OD_DEFINE_SHARED(ODStringWithShadowForMiniControlTransformer, false)
OD_DEFINE_SHARED(ODStringWithShadowForSmallControlTransformer, false)
OD_DEFINE_SHARED(ODPixel2UnitTransformer, true)
OD_DEFINE_SHARED(ODIsEmptyStringTransformer, false)
OD_DEFINE_SHARED(ODIsNotEmptyStringTransformer, false)
OD_DEFINE_SHARED(ODTransformerX10, true)
OD_DEFINE_SHARED(ODTransformerX100, true)
OD_DEFINE_SHARED(ODTransformerNilColor, true)
OD_DEFINE_SHARED(ODAdjustShadowsTransformer, true)
OD_DEFINE_SHARED(ODAdjustHighlightsTransformer, true)

#undef OD_DEFINE_SHARED

// ---- Percentages ------------------------------------------------------------------

ODTransformerValue ODPercentStringTransformer::transformedValue(const ODTransformerValue& value) const {
  double v;
  // A fraction shown as a whole percentage: 0.256 gives "26%".
  return text(numeric(value, &v) ? formatFixed(v * 100, 0) + "%" : "0%");
}
std::optional<ODTransformerValue> ODPercentStringTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  double v;
  // Reading stops at the percent sign, so "26%" stores 0.26. The digits rounded away for display
  // don't come back when the shown text is stored.
  return real(numeric(value, &v) ? v / 100 : 0.0);
}

ODTransformerValue ODPercent2StringTransformer::transformedValue(const ODTransformerValue& value) const {
  double v;
  // The same scale with two decimals: 0.1234 gives "12.34%".
  return text(numeric(value, &v) ? formatFixed(v * 100, 2) + "%" : "0.00%");
}
std::optional<ODTransformerValue> ODPercent2StringTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  double v;
  return real(numeric(value, &v) ? v / 100 : 0.0);
}

ODTransformerValue ODPercentIntStringTransformer::transformedValue(const ODTransformerValue& value) const {
  std::int64_t v;
  // The stored number is already a percentage and isn't scaled: 50 gives "50 %", and a real is
  // cut, so 12.7 gives "12 %".
  return text(numericInteger(value, &v) ? formatInteger(v) + " %" : "0 %");
}
std::optional<ODTransformerValue> ODPercentIntStringTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  std::int64_t v;
  // The kind differs by path: an edit with a numeric reading stores an integer, anything else a
  // real 0.
  if (numericInteger(value, &v)) return integer(v);
  return real(0.0);
}

// ---- Pixels ---------------------------------------------------------------------

ODTransformerValue ODPixelStringTransformer::transformedValue(const ODTransformerValue& value) const {
  const PropertyValue& v = propertyValueOf(value);
  // Strings are not parsed here, unlike in the numeric transformers: the number 12 shows as 12,
  // the string "12" as 0.
  std::int64_t count = isNumberValue(v) ? integerValueOf(v) : 0;
  return ODAttributedString{localizedTextWithInteger("%d pixel", count), attributesDictionaryForPopupModeText()};
}
std::optional<ODTransformerValue> ODPixelStringTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  return ODValueTransformer::reverseTransformedValue(value);
}

ODTransformerValue ODPixel2UnitTransformer::transformedValue(const ODTransformerValue& value) const {
  double v;
  if (!numeric(value, &v)) return text("0.00");
  // 72 units make an inch, so 144 shows as "2.00", or as "5.08" in centimetres with metric units.
  double length = v / 72;
  if (useMetricUnits()) length *= 2.54;
  return text(formatFixed(length, 2));
}
std::optional<ODTransformerValue> ODPixel2UnitTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  double v;
  if (!numeric(value, &v)) return real(0.0);
  // The metric factor is 72 / 2.54, the inverse of the forward conversion; change both together.
  // "2" stores 144 in inches.
  return real(v * (useMetricUnits() ? 28.346456692913385 : 72.0));
}

// ---- Adjustments ------------------------------------------------------------------

ODTransformerValue ODGammaTransformer::transformedValue(const ODTransformerValue& value) const {
  std::int64_t v;
  // The stored integer counts hundredths: 150 shows as "1.50".
  return text(numericInteger(value, &v) ? formatFixed(static_cast<double>(v) / 100, 2) : "0.00");
}
std::optional<ODTransformerValue> ODGammaTransformer::reverseTransformedValue(const ODTransformerValue& value) const {
  // A gamma below 0.10 is never stored.
  double v;
  if (!numeric(value, &v)) return integer(10);
  double t = v * 100;
  // NaN fails every comparison, so it needs its own test; without it truncateToInteger would turn
  // it into 0, below the least value of 10. Otherwise "1.5" stores 150 and "0.05" is raised to 10.
  return integer(t < 10 || std::isnan(t) ? 10 : truncateToInteger(t));
}

ODTransformerValue ODAdjustTransformer::transformedValue(const ODTransformerValue& value) const {
  std::int64_t v;
  // The stored scale has its neutral point at 100: 100 shows as "0", 150 as "50" and 30 as "-70".
  // Saturation keeps values near the integer limits from wrapping round.
  return text(numericInteger(value, &v) ? formatInteger(saturatingAdd(v, -100)) : "0");
}
std::optional<ODTransformerValue> ODAdjustTransformer::reverseTransformedValue(const ODTransformerValue& value) const {
  std::int64_t v;
  return integer(numericInteger(value, &v) ? saturatingAdd(v, 100) : 0);
}

ODTransformerValue ODAdjustRotateTransformer::transformedValue(const ODTransformerValue& value) const {
  std::int64_t v;
  if (!numericInteger(value, &v)) return text("0.00");
  // Stored in tenths around a neutral 100: 115 shows as "1.50" and 95 as "-0.50".
  return text(formatFixed((static_cast<double>(v) - 100) / 10, 2));
}
std::optional<ODTransformerValue> ODAdjustRotateTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  // Read as a double, not an integer, so that the decimals survive: "1.5" becomes 15 + 100 = 115,
  // where an integer reading would have given 110.
  double v;
  if (!numeric(value, &v)) return real(0.0);
  return integer(truncateToInteger(v * 10 + 100));
}

ODTransformerValue ODIntensityTransformer::transformedValue(const ODTransformerValue& value) const {
  double v;
  // The factor is 1/128, a power of two and so exact in a double: 128 shows as "1.00" and 64 as
  // "0.50". The reverse multiplies by 128.
  return text(numeric(value, &v) ? formatFixed(v * 0.0078125, 2) : "0.00");
}
std::optional<ODTransformerValue> ODIntensityTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  double v;
  return real(numeric(value, &v) ? v * 128 : 0.0);
}

ODTransformerValue ODHyperbolaTransformer::transformedValue(const ODTransformerValue& value) const {
  double v;
  // The stored value is the base-10 logarithm of the scale shown: 0 gives "1.00", 2 gives "100.00"
  // and -1 gives "0.10".
  return text(numeric(value, &v) ? formatFixed(std::pow(10.0, v), 2) : "0.00");
}
std::optional<ODTransformerValue> ODHyperbolaTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  double v;
  // Input with no numeric reading stores 0, a scale of 1. A string without a number does have a
  // reading, 0, and so meets the refusal below.
  if (!numeric(value, &v)) return real(0.0);
  // A scale is above 0: the logarithm of 0 or of a negative number is no value to
  // store, so such an edit is refused and the stored scale stays.
  if (!(v > 0)) return std::nullopt;
  return real(std::log10(v));
}

ODTransformerValue ODAdjustShadowsTransformer::transformedValue(const ODTransformerValue& value) const {
  double v;
  // Shown unscaled; only the display is rounded to two decimals.
  return text(numeric(value, &v) ? formatFixed(v, 2) : "0.00");
}
std::optional<ODTransformerValue> ODAdjustShadowsTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  double v;
  return real(numeric(value, &v) ? v : 0.0);
}

ODTransformerValue ODAdjustHighlightsTransformer::transformedValue(const ODTransformerValue& value) const {
  // Both directions go through the shadows transformer, so a change to its format or fallback
  // changes this one as well.
  return ODAdjustShadowsTransformer::sharedInstance().transformedValue(value);
}
std::optional<ODTransformerValue> ODAdjustHighlightsTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  return ODAdjustShadowsTransformer::sharedInstance().reverseTransformedValue(value);
}

// ---- Angles -----------------------------------------------------------------------

ODTransformerValue ODRadianTransformer::transformedValue(const ODTransformerValue& value) const {
  double v;
  // Radians to degrees with one decimal: a stored kPi shows as "180.0".
  return text(numeric(value, &v) ? formatFixed(v * 180 / kPi, 1) : "0.0");
}
std::optional<ODTransformerValue> ODRadianTransformer::reverseTransformedValue(const ODTransformerValue& value) const {
  double v;
  return real(numeric(value, &v) ? v * kPi / 180 : 0.0);
}

// The slider's angle runs counter-clockwise from the right in radians; the field shows
// whole degrees clockwise from the top.
ODTransformerValue ODCircularSliderRadianTransformer::transformedValue(const ODTransformerValue& value) const {
  double v;
  // fmod of an infinity is NaN and would show as "nan", so infinities and NaN take the fallback
  // here and in the reverse.
  if (!numeric(value, &v) || !std::isfinite(v)) return text("0");
  // The constant is 5/2 pi, a quarter turn plus a full one, and subtracting from it reverses the
  // direction. An angle of 0, at the right, shows as 90; pi/2, at the top, as 0; pi, at the left,
  // as 270.
  double a = wrapped(7.853981633974483 - v, kTwoPi);
  return text(formatFixed(a * 180 / kPi, 0));
}
std::optional<ODTransformerValue> ODCircularSliderRadianTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  double v;
  if (!numeric(value, &v) || !std::isfinite(v)) return real(0.0);
  // The same mirroring in degrees, which is its own inverse: a typed 90 gives 360, wraps to 0 and
  // stores 0 radians.
  double d = wrapped(450 - v, 360);
  return real(d * kPi / 180);
}

// ---- Labels with a shadow ------------------------------------------------------------

ODTransformerValue ODStringWithShadowForMiniControlTransformer::transformedValue(
    const ODTransformerValue& value) const {
  return shadowString(value, ODControlSize::mini);
}
std::optional<ODTransformerValue> ODStringWithShadowForMiniControlTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  return ODValueTransformer::reverseTransformedValue(value);
}

ODTransformerValue ODStringWithShadowForSmallControlTransformer::transformedValue(
    const ODTransformerValue& value) const {
  return shadowString(value, ODControlSize::small);
}
std::optional<ODTransformerValue> ODStringWithShadowForSmallControlTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  return ODValueTransformer::reverseTransformedValue(value);
}

// ---- Tests of texts -------------------------------------------------------------------

ODTransformerValue ODIsEmptyStringTransformer::transformedValue(const ODTransformerValue& value) const {
  const std::string* s = propertyValueOf(value).asString();
  // Anything that isn't a plain string counts as empty, numbers and attributed strings included.
  // ODIsNotEmptyStringTransformer gives the opposite answer for the same input, so keep the two
  // tests in step.
  return flag(!s || s->empty());
}
std::optional<ODTransformerValue> ODIsEmptyStringTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  return ODValueTransformer::reverseTransformedValue(value);
}

ODTransformerValue ODIsNotEmptyStringTransformer::transformedValue(const ODTransformerValue& value) const {
  const std::string* s = propertyValueOf(value).asString();
  return flag(s && !s->empty());
}
std::optional<ODTransformerValue> ODIsNotEmptyStringTransformer::reverseTransformedValue(
    const ODTransformerValue& value) const {
  return ODValueTransformer::reverseTransformedValue(value);
}

// ---- Scales and colours ---------------------------------------------------------------

ODTransformerValue ODTransformerX10::transformedValue(const ODTransformerValue& value) const {
  const PropertyValue& v = propertyValueOf(value);
  // Whatever isn't a number passes through unchanged, strings included, whereas the reverse does
  // read strings.
  if (!std::holds_alternative<PropertyValue>(value) || !isNumberValue(v)) return value;
  // A real is cut before it is multiplied: 1.25 gives 10, not 12.
  return integer(saturatingMultiply(integerValueOf(v), 10));
}
std::optional<ODTransformerValue> ODTransformerX10::reverseTransformedValue(const ODTransformerValue& value) const {
  std::int64_t v;
  if (!numericInteger(value, &v)) return value;
  // Integer division drops the remainder: 25 stores 2, and the string "30" stores 3.
  return integer(v / 10);
}

ODTransformerValue ODTransformerX100::transformedValue(const ODTransformerValue& value) const {
  const PropertyValue& v = propertyValueOf(value);
  if (!std::holds_alternative<PropertyValue>(value) || !isNumberValue(v)) return value;
  // Multiplied before it is cut, so decimals count here: 1.25 gives 125, where ODTransformerX10
  // would lose them.
  return integer(truncateToInteger(doubleValueOf(v) * 100));
}
std::optional<ODTransformerValue> ODTransformerX100::reverseTransformedValue(const ODTransformerValue& value) const {
  std::int64_t v;
  if (!numericInteger(value, &v)) return value;
  // Divided as a double, so 125 stores 1.25. The input itself is cut to an integer first: "125.9"
  // stores 1.25 too.
  return real(static_cast<double>(v) / 100);
}

ODTransformerValue ODTransformerNilColor::transformedValue(const ODTransformerValue& value) const {
  // Only a null property value becomes white; the type test comes first because propertyValueOf
  // also answers null for a colour or an attributed string.
  if (std::holds_alternative<PropertyValue>(value) && propertyValueOf(value).isNull()) return ODRGBAColor::white();
  return value;
}
std::optional<ODTransformerValue> ODTransformerNilColor::reverseTransformedValue(
    const ODTransformerValue& value) const {
  // White isn't turned back into null, so once a colour is written back the value is an explicit
  // one.
  return value;
}

// ---- Registry ---------------------------------------------------------------------------

namespace {

// Being a local static, the list exists as soon as it is first asked for, even during the start-up
// of other static objects. It keeps the order of registration.
std::vector<std::pair<std::string, const ODValueTransformer*>>& registry() {
  static std::vector<std::pair<std::string, const ODValueTransformer*>> entries;
  return entries;
}

}  // namespace

// Each name has at most one entry: a second registration replaces the pointer in place, and a null
// transformer removes the name, or does nothing if it is unknown. The pointer is kept without
// ownership, so the transformer must outlive its entry.
void ODValueTransformerRegistry::setValueTransformer(const ODValueTransformer* transformer, const std::string& name) {
  auto& entries = registry();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->first != name) continue;
    if (transformer)
      it->second = transformer;
    else
      entries.erase(it);
    // Leaving here also matters because erase has made the iterator invalid for the loop.
    return;
  }
  if (transformer) entries.emplace_back(name, transformer);
}

const ODValueTransformer* ODValueTransformerRegistry::valueTransformerForName(std::string_view name) {
  for (const auto& [n, t] : registry())
    if (n == name) return t;
  return nullptr;
}

// Returns copies, so the caller's list is unaffected by later registrations.
std::vector<std::string> ODValueTransformerRegistry::registeredNames() {
  std::vector<std::string> names;
  for (const auto& entry : registry()) names.push_back(entry.first);
  return names;
}

// A new class needs an entry here as well as its OD_DEFINE_SHARED line to be registered with the
// others. Building the list also creates the shared instances named in it.
std::vector<std::pair<const char*, const ODValueTransformer*>> applicationValueTransformers() {
  return {
      {kODPercentStringTransformerName, &ODPercentStringTransformer::sharedInstance()},
      {kODPercent2StringTransformerName, &ODPercent2StringTransformer::sharedInstance()},
      {kODPercentIntStringTransformerName, &ODPercentIntStringTransformer::sharedInstance()},
      {kODPixelStringTransformerName, &ODPixelStringTransformer::sharedInstance()},
      {kODGammaTransformerName, &ODGammaTransformer::sharedInstance()},
      {kODAdjustTransformerName, &ODAdjustTransformer::sharedInstance()},
      {kODAdjustRotateTransformerName, &ODAdjustRotateTransformer::sharedInstance()},
      {kODIntensityTransformerName, &ODIntensityTransformer::sharedInstance()},
      {kODHyperbolaTransformerName, &ODHyperbolaTransformer::sharedInstance()},
      {kODRadianTransformerName, &ODRadianTransformer::sharedInstance()},
      {kODCircularSliderRadianTransformerName, &ODCircularSliderRadianTransformer::sharedInstance()},
      {kODStringWithShadowForMiniControlTransformerName,
       &ODStringWithShadowForMiniControlTransformer::sharedInstance()},
      {kODStringWithShadowForSmallControlTransformerName,
       &ODStringWithShadowForSmallControlTransformer::sharedInstance()},
      {kODPixel2UnitTransformerName, &ODPixel2UnitTransformer::sharedInstance()},
      {kODIsEmptyStringTransformerName, &ODIsEmptyStringTransformer::sharedInstance()},
      {kODIsNotEmptyStringTransformerName, &ODIsNotEmptyStringTransformer::sharedInstance()},
      {kODTransformerX10Name, &ODTransformerX10::sharedInstance()},
      {kODTransformerX100Name, &ODTransformerX100::sharedInstance()},
      {kODTransformerNilColorName, &ODTransformerNilColor::sharedInstance()},
  };
}

void registerApplicationValueTransformers() {
  // Running this again adds no duplicates, since each name is replaced in place; it does override
  // a different transformer set earlier under one of these names.
  for (const auto& [name, transformer] : applicationValueTransformers())
    ODValueTransformerRegistry::setValueTransformer(transformer, name);
}

}  // namespace od
