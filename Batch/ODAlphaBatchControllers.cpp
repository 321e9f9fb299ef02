/*
 * Supplies the default settings and the descriptive text of the batch functions that deal with
 * alpha channels and transparency, and registers those functions. The defaults start from the
 * class's action number, to which batchDefaults adds the function's own entries; a controller
 * takes them over when it is created. The descriptions work the other way, turning a property
 * dictionary into text. Both are static and keep no state, so a stored dictionary can be described
 * without a controller. No pixels are touched here.
 */
#include "Batch/ODAlphaBatchControllers.h"

#include <cstdio>

#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchDescriptions.h"

namespace od {

// Has to run before a controller for one of these functions is asked for by name, since
// batchControllerNamed answers null for a name it cannot find. A new function of this group needs
// a line here as well as its declaration.
void registerAlphaBatchFunctions() {
  registerBatchFunctionClass<ODAddOpacifierBatchController>();
  registerBatchFunctionClass<ODSetOpacifierBatchController>();
  registerBatchFunctionClass<ODCreateAlphaFromPathBatchController>();
  registerBatchFunctionClass<ODCreateOpacifierFromTransparencyBatchController>();
  registerBatchFunctionClass<ODShowOpacifierBatchController>();
  registerBatchFunctionClass<ODInvertOpacifierBatchController>();
  registerBatchFunctionClass<ODRemoveOpacifierBatchController>();
  registerBatchFunctionClass<ODFlattenOpacifierBatchController>();
  registerBatchFunctionClass<ODNonPremultipliedToPremultipliedBatchController>();
  registerBatchFunctionClass<ODPremultipliedToNonPremultipliedBatchController>();
  registerBatchFunctionClass<ODGIFTransparentBatchController>();
  registerBatchFunctionClass<ODTransparentRGBBatchController>();
}

ODOrderedDictionary ODAddOpacifierBatchController::defaultBatchProperties() {
  // 0 stands for the first of the two conversions described below.
  return batchDefaults(kAction, {{"conversion", 0}});
}
ODBatchDescription ODAddOpacifierBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // A missing entry reads as 0 and so gets the default's text; any other number than 0 gets the
  // second one.
  return localizedDescription(integerEntry(p, "conversion", 0) == 0 ? "255 if RGB = 255" : "0 if RGB = 255");
}

ODOrderedDictionary ODSetOpacifierBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"alpha", 128}});
}
// The fallback here is 0 and not the default of 128: a dictionary without "alpha" is described as
// "0".
ODBatchDescription ODSetOpacifierBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  char buffer[48];
  // Prints the number without decimals, rounding it for display: 128 gives "128" and 127.6 would
  // give "128" too. The size limit cuts off an absurdly large number instead of writing past the
  // buffer.
  std::snprintf(buffer, sizeof buffer, "%.0f", numberEntry(p, "alpha", 0));
  return std::string(buffer);
}

// A function without settings: the defaults add nothing to the action, and the description is a
// fixed label that ignores the dictionary. The other functions without settings follow the same
// pattern.
ODOrderedDictionary ODCreateAlphaFromPathBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODCreateAlphaFromPathBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return batchLabelDescription("Creates an alpha channel from an embedded path.");
}

ODOrderedDictionary ODCreateOpacifierFromTransparencyBatchController::defaultBatchProperties() {
  return batchDefaults(kAction);
}
ODBatchDescription ODCreateOpacifierFromTransparencyBatchController::batchDescriptionForProperties(
    const ODOrderedDictionary&) {
  return batchLabelDescription("Creates an alpha channel from the transparent color.");
}

ODOrderedDictionary ODShowOpacifierBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODShowOpacifierBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return batchLabelDescription("Adds an alpha channel in which, for example, surfaces can be inserted.");
}

ODOrderedDictionary ODInvertOpacifierBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODInvertOpacifierBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return batchLabelDescription("Makes transparent areas non-transparent and vice versa.");
}

ODOrderedDictionary ODRemoveOpacifierBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODRemoveOpacifierBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return batchLabelDescription("Deletes the Alpha Channel.");
}

ODOrderedDictionary ODFlattenOpacifierBatchController::defaultBatchProperties() {
  // The colour is stored in its 6-byte form, the one batchColorEntry reads back below.
  return batchDefaults(kAction, {{"color", batchColorData(kBatchWhite)}});
}
// Built in three pieces because the swatch carries its own text colour while the rest is plain.
// White gives "{", the swatch in white, then " : #FFFFFF}". A missing or too short colour entry is
// read as black and so shows #000000.
ODBatchDescription ODFlattenOpacifierBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const RGBColor color = batchColorEntry(p, "color");
  ODBatchDescription d;
  appendPlainText(d, "{");
  appendColorSwatch(d, color);
  appendPlainText(d, " : " + batchColorHex(color) + "}");
  return d;
}

ODOrderedDictionary ODNonPremultipliedToPremultipliedBatchController::defaultBatchProperties() {
  return batchDefaults(kAction);
}
ODBatchDescription ODNonPremultipliedToPremultipliedBatchController::batchDescriptionForProperties(
    const ODOrderedDictionary&) {
  return batchLabelDescription("Non-Premultiplied to Premultiplied.");
}

ODOrderedDictionary ODPremultipliedToNonPremultipliedBatchController::defaultBatchProperties() {
  return batchDefaults(kAction);
}
ODBatchDescription ODPremultipliedToNonPremultipliedBatchController::batchDescriptionForProperties(
    const ODOrderedDictionary&) {
  return batchLabelDescription("Premultiplied to Non-Premultiplied.");
}

ODOrderedDictionary ODGIFTransparentBatchController::defaultBatchProperties() {
  // The index has an entry from the start, although it has no effect on the description until the
  // switch is on.
  return batchDefaults(kAction, {{"useTransparentIndex", 0}, {"index", 0}});
}
ODBatchDescription ODGIFTransparentBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // With the switch off the description is empty, which differs from having none:
  // batchDescriptionOfProperties uses nullopt for a function it cannot describe.
  if (integerEntry(p, "useTransparentIndex", 0) == 0) return std::string();
  // The text is localized before the index is filled in, so a translation has to keep the "%@"
  // placeholder. An index of 5 replaces it with "5".
  return fillFormat(localizedText("transparent index : %@"), {numberText(p.objectForKey("index"))});
}

ODOrderedDictionary ODTransparentRGBBatchController::defaultBatchProperties() {
  // White is the colour offered once the switch is turned on; until then it is stored but not
  // described.
  return batchDefaults(kAction, {{"useTransparentColor", 0}, {"transparentColor", batchColorData(kBatchWhite)}});
}
ODBatchDescription ODTransparentRGBBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // As with the palette index, the colour is ignored while its switch is 0 or missing.
  if (integerEntry(p, "useTransparentColor", 0) == 0) return std::string();
  return fillFormat("transparent color : %@}", {batchColorHex(batchColorEntry(p, "transparentColor"))});
}

}  // namespace od
