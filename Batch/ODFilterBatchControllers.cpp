/*
 * Provides defaults, summaries and field limits for the filter batch functions. The static methods
 * work on a dictionary alone, while the instance methods work on the base class's current
 * properties. Two controllers do more than store values: sharpening ties the strength's limit to
 * the kind of kernel, and despeckling offers its stored fraction as a level. Both do so by
 * overriding setValueForKeyPath and calling the base version for the actual store.
 */
#include "Batch/ODFilterBatchControllers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchDescriptions.h"

namespace od {

// The list matches the seven classes of the header; a new filter class needs its own line here.
void registerFilterBatchFunctions() {
  registerBatchFunctionClass<ODSharpenEdgesBatchController>();
  registerBatchFunctionClass<ODUnsharpMaskBatchController>();
  registerBatchFunctionClass<ODFilterBatchController>();
  registerBatchFunctionClass<ODEdgesBatchController>();
  registerBatchFunctionClass<ODAddNoiseBatchController>();
  registerBatchFunctionClass<ODDespeckleBatchController>();
  registerBatchFunctionClass<ODRemoveBadPixelBatchController>();
}

// ---- sharpen edges

ODOrderedDictionary ODSharpenEdgesBatchController::defaultBatchProperties() {
  // 15 lies below both maxima, 50 and 1000, so the default strength survives a change of kind.
  return batchDefaults(kAction, {{"sharpenValue", 15}, {"sharpenKind", 0}});
}

ODBatchDescription ODSharpenEdgesBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  char value[48];
  // snprintf never writes past the buffer and always ends the text, so an extremely large number
  // is cut short.
  std::snprintf(value, sizeof value, "%.0f", numberEntry(p, "sharpenValue", 0));
  return fillFormat("%@ (%@)", {value, localizedText(integerEntry(p, "sharpenKind", 0) != 0 ? "diagonal" : "normal")});
}

void ODSharpenEdgesBatchController::awakeFromNib() {
  // The limit follows the stored kind, so the properties have to be set before this runs.
  setDecimalRange(formatter_, 0, maximumForKind(integerEntry(properties(), "sharpenKind", 0)), 0);
}

void ODSharpenEdgesBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  // Only a change of kind needs extra work; a strength written directly is stored without a check
  // against the limit.
  if (keyPath != "properties.sharpenKind") {
    ODBatchController::setValueForKeyPath(value, keyPath);
    return;
  }
  // The kind may arrive as an integer, a real or a boolean, depending on the control. Anything
  // else counts as 0 and gets the limit of the normal kernel, though the value itself is stored
  // unchanged.
  std::int64_t kind = 0;
  if (const std::int64_t* i = value.asInteger()) kind = *i;
  else if (const double* d = value.asReal()) kind = wholeNumber(*d);
  else if (const bool* b = value.asBool()) kind = *b ? 1 : 0;
  const double maximum = maximumForKind(kind);
  formatter_.setMaxValue(maximum);
  // The strength is lowered before the kind is stored, so the diagonal kind is never paired with a
  // strength it does not allow: 300 becomes 50, then the kind changes. Going back to normal only
  // raises the limit.
  if (double(integerEntry(properties(), "sharpenValue", 0)) > maximum)
    ODBatchController::setValueForKeyPath(PropertyValue(std::int64_t(maximum)), "properties.sharpenValue");
  ODBatchController::setValueForKeyPath(value, keyPath);
}

// ---- unsharp mask, matrix, edges, noise

ODOrderedDictionary ODUnsharpMaskBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"radius", 6.0}, {"amount", 50.0}, {"threshold", 0.0}});
}

ODBatchDescription ODUnsharpMaskBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  char radius[48];
  std::snprintf(radius, sizeof radius, "%.2f", numberEntry(p, "radius", 0));
  return fillFormat(localizedText("{radius : %@ pixels} {amount : %@} {threshold : %@ levels}"),
                    {radius, std::to_string(integerEntry(p, "amount", 0)), std::to_string(integerEntry(p, "threshold", 0))});
}

void ODUnsharpMaskBatchController::awakeFromNib() {
  setDecimalRange(radiusFormatter_, 0, 100, 2);
  // The amount is a fixed-point number to the engine, which applies its fraction: a
  // typed 50.5 is kept, where whole-number rounding stored 51.
  setDecimalRange(amountFormatter_, 1, 500, 2);
  setDecimalRange(thresholdFormatter_, 0, 255, 0);
}

ODOrderedDictionary ODFilterBatchController::defaultBatchProperties() {
  // Only the centre weight is 1, which is the identity kernel of a convolution: a new filter
  // leaves pixels as they are until a weight is changed.
  return batchDefaults(kAction, {{"value00", 0}, {"value01", 0}, {"value02", 0}, {"value10", 0}, {"value11", 1},
                                 {"value12", 0}, {"value20", 0}, {"value21", 0}, {"value22", 0}});
}

ODBatchDescription ODFilterBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  std::string text;
  for (int row = 0; row < 3; ++row) {
    text += "{";
    for (int column = 0; column < 3; ++column) {
      // The first digit is the row and the second the column, as in the defaults, so "value12" is
      // the middle row's last weight. The default matrix reads "{0,0,0}{0,1,0}{0,0,0}".
      const std::string key = "value" + std::to_string(row) + std::to_string(column);
      text += (column ? "," : "") + numberText(p.objectForKey(key));
    }
    text += "}";
  }
  return text;
}

ODOrderedDictionary ODEdgesBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODEdgesBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return batchLabelDescription("Edges");
}

ODOrderedDictionary ODAddNoiseBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"amount", 2.0}});
}

ODBatchDescription ODAddNoiseBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  char amount[48];
  std::snprintf(amount, sizeof amount, "%.0f", numberEntry(p, "amount", 0));
  return fillFormat(localizedText("{amount : %@}"), {amount});
}

// ---- despeckle

ODOrderedDictionary ODDespeckleBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"radius", 1.0}, {"threshold", 0.5}});
}

ODBatchDescription ODDespeckleBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  char radius[48], threshold[48];
  std::snprintf(radius, sizeof radius, "%.2f", numberEntry(p, "radius", 0));
  // The summary shows the stored fraction, not the level of the field: the default reads 0.50 here
  // and 128 in the panel.
  std::snprintf(threshold, sizeof threshold, "%.2f", numberEntry(p, "threshold", 0));
  return fillFormat(localizedText("{radius : %@} {threshold : %@}"), {radius, threshold});
}

void ODDespeckleBatchController::awakeFromNib() {
  setDecimalRange(radiusFormatter_, 0, 100, 2);
  // This range is in levels, because the field is bound to "thresholdLevel" and not to the
  // fraction.
  setDecimalRange(thresholdFormatter_, 0, 255, 0);
}

PropertyValue ODDespeckleBatchController::valueForKeyPath(const std::string& keyPath) const {
  if (keyPath == "thresholdLevel") {
    // The default 0.5 gives 127.5, which lround takes away from zero to 128. Clamping first keeps
    // a stored fraction outside 0 to 1 within the field's range.
    const double level = std::clamp(numberEntry(properties(), "threshold", 0) * 255.0, 0.0, 255.0);
    return PropertyValue(std::int64_t(std::lround(level)));
  }
  return ODBatchController::valueForKeyPath(keyPath);
}

void ODDespeckleBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  if (keyPath != "thresholdLevel") {
    ODBatchController::setValueForKeyPath(value, keyPath);
    // A direct write of the fraction changes the derived level too, so its observers are told.
    if (keyPath == "properties.threshold") {
      willChangeValueForKey("thresholdLevel");
      didChangeValueForKey("thresholdLevel");
    }
    return;
  }
  double level = 0;
  // NaN is turned into 0 here because std::clamp would let it through into the stored threshold. A
  // value that is no number returns before anything is stored or announced.
  if (const std::int64_t* i = value.asInteger()) level = double(*i);
  else if (const double* d = value.asReal()) level = std::isnan(*d) ? 0 : *d;
  else return;
  willChangeValueForKey("thresholdLevel");
  // A level of 51 is stored as 0.2. Calling the base directly avoids the override's own
  // announcement, which would nest a second pair inside this one.
  ODBatchController::setValueForKeyPath(PropertyValue(std::clamp(level, 0.0, 255.0) / 255.0), "properties.threshold");
  didChangeValueForKey("thresholdLevel");
}

void ODDespeckleBatchController::setBatchProperties(const ODOrderedDictionary& properties) {
  // Replacing the whole dictionary can change the threshold without a write to its key path, so
  // the level is announced around the replacement.
  willChangeValueForKey("thresholdLevel");
  ODBatchController::setBatchProperties(properties);
  didChangeValueForKey("thresholdLevel");
}

// ---- bad pixels

ODOrderedDictionary ODRemoveBadPixelBatchController::defaultBatchProperties() { return batchDefaults(kAction); }

ODBatchDescription ODRemoveBadPixelBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const std::string name = fileEntryName(p, "filename");
  // An empty name would leave the summary blank, so a placeholder stands in for it.
  return name.empty() ? std::string("<none>") : name;
}

}  // namespace od
