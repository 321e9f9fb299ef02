/*
 * Supplies the default settings, list lines and property filtering of the condition and flow
 * functions; no batch is run here. The description functions are static and read only the
 * dictionary they are given, so a line can be made without a controller. The flow functions return
 * a fixed label, while the If and the name tests build theirs from the stored entries. Both ways
 * of setting a name test's text pass through cutText before the base class stores it.
 */
#include "Batch/ODConditionBatchControllers.h"

#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchDescriptions.h"
#include "Extensions/FoundationCore/ODTextAttributes.h"

namespace od {
namespace {

constexpr const char* kPortraitSymbol = "\u2337";   // ⌷
constexpr const char* kLandscapeSymbol = "\u25AD";  // ▭

// Only the action differs between the two name tests; the empty text makes their first list line a
// bare pair of quotes.
ODOrderedDictionary nameTestDefaults(std::int32_t action) {
  ODOrderedDictionary d;
  d.setObject(PropertyValue(action), "action");
  d.setObject(PropertyValue(""), "text");
  return d;
}

/// A text cut to the record's 255 bytes, never inside a character.
PropertyValue cutText(const PropertyValue& value) {
  // A value that is no string passes unchanged. With 254 letters and a three-byte character, 257
  // bytes in all, the limit falls inside the last character and 254 bytes are kept.
  const std::string* text = value.asString();
  if (!text || text->size() <= kNameTestTextBytes) return value;
  return PropertyValue(text->substr(0, utf8PrefixLength(*text, kNameTestTextBytes)));
}

/// The fixed line of a flow function, in the batch lists' grey label style.
ODBatchDescription labelText(const char* key) {
  return ODBatchDescription(localizedText(key), attributesDictionaryForBatchLabel());
}

}  // namespace

void registerConditionBatchFunctions() {
  registerBatchFunctionClass<ODIfBatchController>();
  registerBatchFunctionClass<ODElseIfBatchController>();
  registerBatchFunctionClass<ODEndIfBatchController>();
  registerBatchFunctionClass<ODDoNotExportBatchController>();
  registerBatchFunctionClass<ODStopBatchController>();
  registerBatchFunctionClass<ODDoNotExportIfNameBatchController>();
  registerBatchFunctionClass<ODDoExportIfNameBatchController>();
  registerBatchFunctionClass<ODIgnoreEvenPagesBatchController>();
}

// All tests start switched off, yet their ranges are filled in, so setting "depthActive" alone
// already gives "{depth:1...32}  ".
ODOrderedDictionary ODIfBatchController::defaultBatchProperties() {
  ODOrderedDictionary d;
  const std::pair<const char*, int> entries[] = {
      {"action", kAction}, {"depthActive", 0}, {"depthMin", 1},     {"depthMax", 32},     {"widthActive", 0},
      {"widthMin", 16},    {"widthMax", 1024}, {"heightActive", 0}, {"heightMin", 16},    {"heightMax", 1024},
      {"formatActive", 0}, {"format", 0},      {"sizeActive", 0},   {"comparingSizeType", 0}, {"size", 500}};
  for (const auto& [key, value] : entries) d.setObject(PropertyValue(value), key);
  return d;
}

// The order of the groups is fixed by the code, not by the dictionary. A missing flag counts as
// off. Limits go through numberText, which keeps a fraction such as 20.5.
ODBatchDescription ODIfBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  auto active = [&](const char* key) { return integerEntry(p, key, 0) != 0; };
  auto number = [&](const char* key) { return numberText(p.objectForKey(key)); };
  std::string text;
  if (active("depthActive"))
    text += fillFormat(localizedText("{depth:%@...%@}  "), {number("depthMin"), number("depthMax")});
  if (active("widthActive"))
    text += fillFormat("{%@:%@...%@}  ", {kHorizontalSymbol, number("widthMin"), number("widthMax")});
  if (active("heightActive"))
    text += fillFormat("{%@:%@...%@}  ", {kVerticalSymbol, number("heightMin"), number("heightMax")});
  if (active("formatActive"))
    text += fillFormat("{%@}  ", {integerEntry(p, "format", 0) != 0 ? kPortraitSymbol : kLandscapeSymbol});
  // The localized piece is only the opening "{size", so the sign and the number are joined on
  // afterwards: a size of 500 gives "{size>500}  ", or "<" when "comparingSizeType" is not 0.
  if (active("sizeActive"))
    text += localizedText("{size") + (integerEntry(p, "comparingSizeType", 0) != 0 ? "<" : ">") +
            fillFormat("%@}  ", {number("size")});
  return text;
}

void ODIfBatchController::awakeFromNib() {
  struct Range {
    ODNumberFormatter& formatter;
    double minimum, maximum;
    bool grouping;
  };
  // Each Range holds a reference, so the setters reach the controller's own formatters although
  // the loop variable is const.
  for (const Range& r : {Range{depthFormatter_, 1, 32, true}, Range{widthFormatter_, 0, 32000, false},
                         Range{sizeFormatter_, 0, 100000, false}}) {
    r.formatter.setMinValue(r.minimum);
    r.formatter.setMaxValue(r.maximum);
    r.formatter.setFractionDigits(0);
    if (!r.grouping) r.formatter.setGroupingSeparator("");
  }
}

// Action 27 is the plain Else of the syntax check, which accepts one at each If level.
ODBatchDescription ODElseIfBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return labelText("Can be used as a logical link after the If condition function is applied.");
}

ODBatchDescription ODEndIfBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return labelText("Can be used as a logical link and usually comes after the \u201CIf\u201D functions.");
}

ODBatchDescription ODDoNotExportBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return labelText("Prevents you from saving in speci\uFB01c cases that can be de\uFB01ned using the functions If, Else.");
}

ODBatchDescription ODStopBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return labelText(
      "Cancels the function which is useful if a picture does not ful\uFB01ll an If criterion and the function cannot "
      "be performed.");
}

ODBatchDescription ODIgnoreEvenPagesBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return labelText("Saves multi-page image documents without the even-numbered pages.");
}

ODBatchDescription ODNameTestBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const PropertyValue* text = p.objectForKey("text");
  // A missing text, or one that is no string, is shown as empty.
  const std::string* s = text ? text->asString() : nullptr;
  return "\"" + (s ? *s : std::string()) + "\"";
}

void ODNameTestBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  ODBatchController::setValueForKeyPath(keyPath == "properties.text" ? cutText(value) : value, keyPath);
}

void ODNameTestBatchController::setBatchProperties(const ODOrderedDictionary& properties) {
  // The parameter is const, so the cut is made in a copy. A dictionary without "text" does not
  // gain one.
  ODOrderedDictionary copy = properties;
  if (const PropertyValue* text = copy.objectForKey("text")) copy.setObject(cutText(*text), "text");
  ODBatchController::setBatchProperties(copy);
}

// The two bodies look alike, but kAction is each class's own constant: 50 here, 83 below.
ODOrderedDictionary ODDoNotExportIfNameBatchController::defaultBatchProperties() { return nameTestDefaults(kAction); }
ODOrderedDictionary ODDoExportIfNameBatchController::defaultBatchProperties() { return nameTestDefaults(kAction); }

}  // namespace od
