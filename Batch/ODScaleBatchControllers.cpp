/*
 * Supplies the batch functions that change an image's size or resolution, with their defaults,
 * their descriptions and the rules for editing lengths. ODUnitScaleBatchController holds the
 * shared part: each unit has a range, the number formatter follows the unit, and a change of unit
 * cuts lengths to the new range. Its subclasses plug in through rangeOfUnit, lengthKeys and
 * afterSetting. An edit enters at setValueForKeyPath, is stored first and then goes either to
 * changeUnit or to afterSetting, which may set a further property by the same route. The functions
 * without units take their limits once, in awakeFromNib of ODFixedRangeBatchController.
 */
#include "Batch/ODScaleBatchControllers.h"

#include <cmath>
#include <cstdio>

#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchDescriptions.h"

namespace od {
namespace {

ODOrderedDictionary entries(std::initializer_list<std::pair<const char*, PropertyValue>> list) {
  ODOrderedDictionary d;
  for (const auto& [key, value] : list) d.setObject(value, key);
  return d;
}

/// "{symbol : value unit} " with the value as a whole number or with two decimals.
std::string group(const char* symbol, double value, bool whole, const std::string& unit) {
  // The unit is passed as an argument and not pasted into the format, so a "%" unit is printed as
  // it is: 100 gives "100.00%". snprintf keeps the result within the buffer. The blank at the end
  // separates the group from whatever is appended next.
  char buffer[96];
  if (whole)
    std::snprintf(buffer, sizeof buffer, "{%s : %lld%s} ", symbol, static_cast<long long>(wholeNumber(value)),
                  unit.c_str());
  else
    std::snprintf(buffer, sizeof buffer, "{%s : %.2f%s} ", symbol, value, unit.c_str());
  return buffer;
}

// Localized before it is filled, so a translation can put the check mark where it wants.
std::string checked(const char* format) { return fillFormat(localizedText(format), {kCheckSymbol}); }

}  // namespace

void registerScaleBatchFunctions() {
  registerBatchFunctionClass<ODScaleBatchController>();
  registerBatchFunctionClass<ODScaleLongBatchController>();
  registerBatchFunctionClass<ODScaleLongVirtualBatchController>();
  registerBatchFunctionClass<ODScaleToPixelCountBatchController>();
  registerBatchFunctionClass<ODMaxSizeBatchController>();
  registerBatchFunctionClass<ODResolutionBatchController>();
}

// ---- lengths with units

void ODUnitScaleBatchController::adjustFormatter(std::int64_t units) {
  // A unit without a range leaves the formatter as the previous unit set it.
  const std::optional<UnitRange> range = rangeOfUnit(units);
  if (!range) return;
  formatter_.setMaxValue(range->maximum);
  formatter_.setFractionDigits(range->fractionDigits);
  if (range->fractionDigits == 0) {
    // Whole pixels: no separator and no fraction shown.
    formatter_.setAlwaysShowsDecimalSeparator(false);
    formatter_.setMinimumFractionDigits(0);
    formatter_.setMaximumFractionDigits(0);
  }
}

void ODUnitScaleBatchController::awakeFromNib() {
  // Brings the formatter in line with the unit already stored; later changes come through
  // changeUnit or setBatchProperties.
  adjustFormatter(integerEntry(*batchProperties(), "units", 0));
}

// Numbers are not converted between units, just limited: a long edge of 1920 pixels switched to
// inch becomes 1260, that unit's maximum, while 100 stays 100.
void ODUnitScaleBatchController::changeUnit(std::int64_t units) {
  adjustFormatter(units);
  const std::optional<UnitRange> range = rangeOfUnit(units);
  // Read from the formatter, not from range, so for an unknown unit the previous unit's limit
  // still applies.
  const double maximum = std::trunc(formatter_.maxValue());
  for (const std::string& key : lengthKeys())
    if (double(wholeNumber(numberEntry(properties(), key.c_str(), 0))) > maximum)
      setValueForKeyPath(PropertyValue(maximum), "properties." + key);
  // Stored again in the unit's form: whole pixels drop any fraction.
  for (const std::string& key : lengthKeys()) {
    const double value = numberEntry(properties(), key.c_str(), 0);
    const std::string path = "properties." + key;
    // storeProperty is used here instead of setValueForKeyPath, so afterSetting stays out and one
    // length does not overwrite the other. The change is therefore announced by hand, around the
    // store.
    willChangeValueForKey(path);
    if (range && range->pixels)
      storeProperty(key, PropertyValue(wholeNumber(value)));
    else
      storeProperty(key, PropertyValue(value));
    didChangeValueForKey(path);
  }
}

void ODUnitScaleBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  // Stored before anything else, because changeUnit and afterSetting read the new value back from
  // the properties.
  ODBatchController::setValueForKeyPath(value, keyPath);
  const std::string key = propertyKey(keyPath);
  // A new unit does not pass through afterSetting itself, so switching to percent leaves different
  // widths and heights apart until one is edited or cut.
  if (key == "units")
    changeUnit(integerEntry(properties(), "units", 0));
  else
    afterSetting(key);
}

void ODUnitScaleBatchController::setBatchProperties(const ODOrderedDictionary& properties) {
  // The formatter gets the new dictionary's unit first, so it already has the matching range when
  // the base class takes the values: 20000 fits pixels but not percent.
  adjustFormatter(integerEntry(properties, "units", 0));
  ODBatchController::setBatchProperties(properties);
}

// ---- scale

ODOrderedDictionary ODScaleBatchController::defaultBatchProperties() {
  return entries({{"action", kAction},
                  {"units", 0},
                  {"width", 100},
                  {"height", 100},
                  {"scaleProportional", 1},
                  {"refHW", 1},
                  {"algorithm", 3},
                  {"useDither", 1}});
}

std::optional<ODUnitScaleBatchController::UnitRange> ODScaleBatchController::rangeOfUnit(std::int64_t units) const {
  // The codes are 0 percent, 1 pixels, 2 inch and 3 cm. The limits for inch and cm are nearly the
  // same length, as 1260 * 2.54 is about 3200.
  switch (units) {
    case 0: return UnitRange{5000, 1, false};
    case 1: return UnitRange{32000, 0, true};
    case 2: return UnitRange{1260, 2, false};
    case 3: return UnitRange{3200, 2, false};
    default: return std::nullopt;
  }
}

void ODScaleBatchController::afterSetting(const std::string& key) {
  // Width and height are kept equal just for proportional percentages; in a unit of length, equal
  // numbers would ask for a square.
  const bool coupled = integerEntry(properties(), "scaleProportional", 0) != 0 &&
                       integerEntry(properties(), "units", 0) == 0;
  const double width = numberEntry(properties(), "width", 0);
  const double height = numberEntry(properties(), "height", 0);
  // The comparison ends the recursion. Setting width to 50 beside a height of 100 sets height to
  // 50, and the nested call for height then finds both equal and stops.
  if (key == "width" && coupled && height != width) {
    setValueForKeyPath(*properties().objectForKey("width"), "properties.height");
  } else if (key == "height" && coupled && width != height) {
    setValueForKeyPath(*properties().objectForKey("height"), "properties.width");
  } else if (key == "scaleProportional" || key == "refHW") {
    // The two enabled states are computed from these properties and have no stored value of their
    // own, so their change has to be announced here.
    willChangeValueForKey("widthFieldEnable");
    willChangeValueForKey("heightFieldEnable");
    didChangeValueForKey("widthFieldEnable");
    didChangeValueForKey("heightFieldEnable");
  }
}

// Both fields are open unless scaleProportional is 1. Then refHW picks the one to edit: 1 leaves
// width open, 0 leaves height open.
bool ODScaleBatchController::widthFieldEnable() const {
  return integerEntry(properties(), "scaleProportional", 0) != 1 || integerEntry(properties(), "refHW", 0) == 1;
}

bool ODScaleBatchController::heightFieldEnable() const {
  return integerEntry(properties(), "scaleProportional", 0) != 1 || integerEntry(properties(), "refHW", 0) == 0;
}

PropertyValue ODScaleBatchController::valueForKeyPath(const std::string& keyPath) const {
  // Answered before the base class is asked, since these two keys name computed states and not
  // stored properties.
  if (keyPath == "widthFieldEnable") return PropertyValue(widthFieldEnable());
  if (keyPath == "heightFieldEnable") return PropertyValue(heightFieldEnable());
  return ODUnitScaleBatchController::valueForKeyPath(keyPath);
}

ODBatchDescription ODScaleBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  static const char* const kUnits[] = {"pixels", "inch", "cm"};
  const std::int64_t units = integerEntry(p, "units", 0);
  // Codes 1 to 3 map to entries 0 to 2, and a code outside the list falls back to cm, which keeps
  // the index within the array. Percent has no word to localize.
  const std::string unit = units == 0 ? "%" : localizedText(kUnits[units >= 1 && units <= 3 ? units - 1 : 2]);
  const bool whole = units == 1;
  std::string text;
  // A proportional scale names just the reference edge, as the other one follows from the picture.
  // The defaults give one horizontal group with 100.00%, followed by the dither mark.
  if (integerEntry(p, "scaleProportional", 0) != 0) {
    text = localizedText("proportional ");
    if (integerEntry(p, "refHW", 0) == 1)
      text += group(kHorizontalSymbol, numberEntry(p, "width", 0), whole, unit);
    else
      text += group(kVerticalSymbol, numberEntry(p, "height", 0), whole, unit);
  } else {
    text = group(kHorizontalSymbol, numberEntry(p, "width", 0), whole, unit) +
           group(kVerticalSymbol, numberEntry(p, "height", 0), whole, unit);
  }
  if (integerEntry(p, "useDither", 0) != 0) text += checked("  %@dither");
  return text;
}

// ---- long edge

ODOrderedDictionary ODScaleLongBatchController::defaultBatchProperties() {
  return entries({{"action", kAction}, {"units", 0}, {"longEdge", 1920}, {"algorithm", 3}, {"useDither", 1}});
}

std::optional<ODUnitScaleBatchController::UnitRange> ODScaleLongBatchController::rangeOfUnit(
    std::int64_t units) const {
  // The codes are one lower than in ODScaleBatchController, because there is no percent: 0 is
  // pixels, 1 inch and 2 cm. A units value cannot be carried from one function to the other as it
  // stands.
  switch (units) {
    case 0: return UnitRange{32000, 0, true};
    case 1: return UnitRange{1260, 2, false};
    case 2: return UnitRange{3200, 2, false};
    default: return std::nullopt;
  }
}

ODBatchDescription ODScaleLongBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  static const char* const kUnits[] = {"pixels", "inch", "cm"};
  const std::int64_t units = integerEntry(p, "units", 0);
  // A negative or too large code shows cm instead of reading past the array.
  const std::string unit = localizedText(kUnits[units >= 0 && units <= 2 ? units : 2]);
  std::string text = group(kHorizontalSymbol, numberEntry(p, "longEdge", 0), units == 0, unit);
  if (integerEntry(p, "useDither", 0) != 0) text += checked("  %@dither");
  return text;
}

// ---- long edge, print size

ODOrderedDictionary ODScaleLongVirtualBatchController::defaultBatchProperties() {
  // Unit 1 is inch, so the default is a long edge of 7 inches. Neither an algorithm nor dithering
  // is stored here.
  return entries({{"action", kAction}, {"units", 1}, {"longEdge", 7}});
}

std::optional<ODUnitScaleBatchController::UnitRange> ODScaleLongVirtualBatchController::rangeOfUnit(
    std::int64_t units) const {
  // Inch and cm keep the codes of the long-edge function, but pixels (0) have no range: choosing
  // them leaves the formatter alone, and changeUnit stores the length as a fraction-capable
  // number.
  switch (units) {
    case 1: return UnitRange{1260, 2, false};
    case 2: return UnitRange{3200, 2, false};
    default: return std::nullopt;
  }
}

ODBatchDescription ODScaleLongVirtualBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const std::string unit = localizedText(integerEntry(p, "units", 0) == 1 ? "inch" : "cm");
  return group(kHorizontalSymbol, numberEntry(p, "longEdge", 0), false, unit);
}

// ---- fixed ranges

void ODFixedRangeBatchController::awakeFromNib() {
  // A negative number of fraction digits means that none is prescribed, so just the limits are
  // set. The test also keeps negative values away from the unsigned cast below.
  if (fractionDigits() < 0) {
    formatter_.setMinValue(minimum());
    formatter_.setMaxValue(maximum());
  } else {
    setDecimalRange(formatter_, minimum(), maximum(), std::uint64_t(fractionDigits()));
  }
}

ODOrderedDictionary ODScaleToPixelCountBatchController::defaultBatchProperties() {
  return entries({{"action", kAction}, {"pixelCount", 1024}, {"algorithm", 1}});
}

std::optional<std::string> ODScaleToPixelCountBatchController::algorithmNameWithIndex(std::int64_t code) {
  static const char* const kNames[] = {"QuickDraw/Quartz", "Bicubic", "Bicubic with dither", "Smooth",
                                       "Box",              "Triangle", "Bell",                "B-Spline",
                                       "Sinus",            "Lanczos 3", "Mitchell"};
  // Codes start at 1 and the array at 0: code 1 is "QuickDraw/Quartz" and code 11 "Mitchell". A
  // missing code, read as 0, has no name.
  if (code < 1 || code > 11) return std::nullopt;
  return localizedText(kNames[code - 1]);
}

ODBatchDescription ODScaleToPixelCountBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // An unknown algorithm leaves the parentheses empty instead of dropping the whole text.
  return fillFormat(localizedText("%@pixels (%@)"),
                    {numberText(p.objectForKey("pixelCount")),
                     algorithmNameWithIndex(integerEntry(p, "algorithm", 0)).value_or(std::string())});
}

ODOrderedDictionary ODMaxSizeBatchController::defaultBatchProperties() {
  return entries({{"action", kAction},
                  {"maxWidth", 640},
                  {"maxHeight", 400},
                  {"invertFlag", 1},
                  {"proportionalFlag", 1},
                  {"fitToValueFlag", 0}});
}

ODBatchDescription ODMaxSizeBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // Not localized, as it holds nothing but symbols and numbers.
  std::string text = fillFormat("{%@ : %@} {%@ : %@} ", {kHorizontalSymbol, numberText(p.objectForKey("maxWidth")),
                                                         kVerticalSymbol, numberText(p.objectForKey("maxHeight"))});
  // Each flag that is set adds its own marked text, so the defaults show the first two and leave
  // out "fit to value".
  if (integerEntry(p, "invertFlag", 0) != 0) text += checked("  %@invert for vertical");
  if (integerEntry(p, "proportionalFlag", 0) != 0) text += checked("  %@proportional");
  if (integerEntry(p, "fitToValueFlag", 0) != 0) text += checked("  %@fit to value");
  return text;
}

ODOrderedDictionary ODResolutionBatchController::defaultBatchProperties() {
  return entries({{"action", kAction},
                  {"horizontalResolution", 300.0},
                  {"verticalResolution", 300.0},
                  {"convertPicture", 0}});
}

ODBatchDescription ODResolutionBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // The values fill the placeholders in this order, so a translated format has to keep horizontal
  // before vertical. The last part is localized by itself; with the defaults it reads "w/o
  // resample".
  return fillFormat(localizedText("%@x%@ ppi %@"),
                    {numberText(p.objectForKey("horizontalResolution")),
                     numberText(p.objectForKey("verticalResolution")),
                     localizedText(integerEntry(p, "convertPicture", 0) != 0 ? "with resample" : "w/o resample")});
}

}  // namespace od
