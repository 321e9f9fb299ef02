/*
 * Supplies the stored settings and the one-line summaries of the batch steps that change an
 * image's colours. Each class pairs a static function that builds its default dictionary, tagged
 * with its action number, with a static function that turns such a dictionary into text. The two
 * meet only through the key strings, so a key renamed in one must be renamed in the other. The
 * colour depth class also works as a live controller: it stores a loaded table in its properties
 * and announces two visibility flags derived from the chosen table kind.
 */
#include "Batch/ODColorModeBatchControllers.h"

#include <cmath>

#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchDescriptions.h"

namespace od {
namespace {

// The array has no initialiser, so its colours come from getDefaultColorTable, which must run
// before the return.
std::array<RGBColor, 256> blackTable() {
  std::array<RGBColor, 256> table;
  getDefaultColorTable(table.data());
  return table;
}

// Translates the format first and fills in the check mark afterwards, so a translation has to keep
// the "%@" and may move it within the text.
std::string checkedOption(const char* format) { return fillFormat(localizedText(format), {kCheckSymbol}); }

}  // namespace

// A class left out of this list is not registered by this call, even if its two static functions
// are complete.
void registerColorModeBatchFunctions() {
  registerBatchFunctionClass<ODColorsBatchController>();
  registerBatchFunctionClass<ODGrayscaleBatchController>();
  registerBatchFunctionClass<ODAutolevelBatchController>();
  registerBatchFunctionClass<ODInvertBatchController>();
  registerBatchFunctionClass<ODVideoBatchController>();
  registerBatchFunctionClass<ODAverageBatchController>();
  registerBatchFunctionClass<ODSepiaBatchController>();
  registerBatchFunctionClass<ODHistogramEqualizationBatchController>();
  registerBatchFunctionClass<ODAutomaticCorrectionBatchController>();
  registerBatchFunctionClass<ODColorPermutationBatchController>();
  registerBatchFunctionClass<ODMordaneBatchController>();
  registerBatchFunctionClass<ODAutomaticVelcronBatchController>();
}

// ---- colour depth and table

ODOrderedDictionary ODColorsBatchController::defaultBatchProperties() {
  // "depth" is an exponent, not a number of colours: 3 is described as 8 bit. The default table
  // kind 1 is the system table, yet "colorArray" is filled from the start, so switching to a
  // custom table finds colours there before a file has been loaded.
  return batchDefaults(kAction, {{"depth", 3},
                                 {"colorTable", 1},
                                 {"optimizeColorTable", 0},
                                 {"dither", 0},
                                 {"resColor", 0},
                                 {"colorArray", colorTableData(blackTable())}});
}

// Works from the dictionary alone, with no controller instance. The text starts with the depth,
// goes on with the table kind and ends with the options that are switched on.
ODBatchDescription ODColorsBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const std::int64_t depth = integerEntry(p, "depth", 0);
  // Depth 0 to 62 gives a power of two, so 5 becomes 32. Other values give 0, because a shift by a
  // negative count is undefined and 1 shifted by 63 does not fit a signed 64-bit number.
  const long long bits = depth >= 0 && depth < 63 ? (1LL << depth) : 0;
  std::string text = fillFormat(localizedText("{%@ Bit} "), {std::to_string(bits)});
  switch (integerEntry(p, "colorTable", -1)) {
    case 0: {
      // The stored value is a menu index, not the ratio itself: index 1 reads as 16. An index
      // outside 0 to 2 shows 0 instead of reading past the array.
      static const int ratios[] = {2, 16, 32};
      const std::int64_t index = integerEntry(p, "optimizeColorTable", 0);
      const int ratio = index >= 0 && index < 3 ? ratios[index] : 0;
      text += fillFormat(localizedText("{Optimize Color Table:%@} "), {std::to_string(ratio)});
      break;
    }
    case 1: text += localizedText("{System Color Table} "); break;
    case 2: text += localizedText("{Custom Color Table} "); break;
    case 3: text += localizedText("{Netscape 216 Colors} "); break;
    case 4: text += localizedText("{Windows Colors} "); break;
    case 5: text += localizedText("{Palm Colors} "); break;
    // An unknown kind adds no table text, while the depth before it and the options after it still
    // appear.
    default: break;
  }
  if (integerEntry(p, "dither", 0) != 0) text += checkedOption(" %@dither");
  if (integerEntry(p, "resColor", 0) != 0) text += checkedOption(" %@res. color");
  return text;
}

// Only kind 2, the custom table, shows the button; a missing entry counts as kind 0 and hides it.
bool ODColorsBatchController::chooseButtonHidden() const { return integerEntry(properties(), "colorTable", 0) != 2; }

// Only kind 0, the optimised table, shows the ratio menu, so the button and the menu are never
// visible together.
bool ODColorsBatchController::optimizeRatioHidden() const { return integerEntry(properties(), "colorTable", 0) != 0; }

// Reads into a local table and stores it only on success, which keeps the earlier "colorArray"
// when loading fails. The table kind is not touched here.
bool ODColorsBatchController::loadColorTable(const std::string& path) {
  std::array<RGBColor, 256> table;
  if (!loadColorTableFromFile(path, &table)) return false;
  setValueForKeyPath(colorTableData(table), "properties.colorArray");
  return true;
}

// The two flags are computed on request from "colorTable" and have no storage of their own; other
// key paths go to the base class.
PropertyValue ODColorsBatchController::valueForKeyPath(const std::string& keyPath) const {
  if (keyPath == "chooseButtonHidden") return PropertyValue(chooseButtonHidden());
  if (keyPath == "optimizeRatioHidden") return PropertyValue(optimizeRatioHidden());
  return ODBatchController::valueForKeyPath(keyPath);
}

// Both flags depend on "colorTable", so writing that key must also announce them, or views
// observing the flags would keep their old state.
void ODColorsBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  if (keyPath != "properties.colorTable") {
    ODBatchController::setValueForKeyPath(value, keyPath);
    return;
  }
  // Read before the base class stores the new value, since leaving a kind matters as much as
  // entering it.
  const std::int64_t before = integerEntry(properties(), "colorTable", -1);
  ODBatchController::setValueForKeyPath(value, keyPath);
  const std::int64_t after = integerEntry(properties(), "colorTable", -1);
  // Going from 1 to 2 announces the button only, from 0 to 2 both flags, and from 1 to 3 neither.
  if (before == 2 || after == 2) {
    willChangeValueForKey("chooseButtonHidden");
    didChangeValueForKey("chooseButtonHidden");
  }
  if (before == 0 || after == 0) {
    willChangeValueForKey("optimizeRatioHidden");
    didChangeValueForKey("optimizeRatioHidden");
  }
}

// ---- greyscale, levels, video

ODOrderedDictionary ODGrayscaleBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"grayscale", 0}, {"useDither", 0}});
}

ODBatchDescription ODGrayscaleBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  static const char* const kGrays[] = {"4 grays", "16 grays", "256 grays"};
  const std::int64_t kind = integerEntry(p, "grayscale", -1);
  // A kind outside 0 to 2 yields an empty name, and the dither mark can then stand alone.
  std::string text = kind >= 0 && kind < 3 ? localizedText(kGrays[kind]) : std::string();
  if (integerEntry(p, "useDither", 0) != 0) text += checkedOption("  %@dither");
  return text;
}

ODOrderedDictionary ODAutolevelBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"autolevelKind", 0}});
}

ODBatchDescription ODAutolevelBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const std::int64_t kind = integerEntry(p, "autolevelKind", 0);
  // Values other than 0 and 1 read as "black only", so an unexpected number still gets a text.
  return localizedDescription(kind == 0 ? "black&white" : kind == 1 ? "white only" : "black only");
}

ODOrderedDictionary ODVideoBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"videoKind", 0}});
}

ODBatchDescription ODVideoBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const std::int64_t kind = integerEntry(p, "videoKind", 0);
  // As with the levels, the last name covers all values other than 0 and 1.
  return localizedDescription(kind == 0 ? "even field" : kind == 1 ? "odd field" : "swap fields");
}

// ---- functions without settings

ODOrderedDictionary ODInvertBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODInvertBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  // The dictionary parameter is unnamed because the text does not depend on any entry.
  return batchLabelDescription("Inverts the colors of a picture from positive to negative or vice-versa.");
}

ODOrderedDictionary ODAverageBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODAverageBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return batchLabelDescription("Calculates the Average of the Image.");
}

ODOrderedDictionary ODSepiaBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODSepiaBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return batchLabelDescription("Convert the image to sepia.");
}

ODOrderedDictionary ODAutomaticVelcronBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODAutomaticVelcronBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return batchLabelDescription("Apply the Velcron (automatic) filter.");
}

ODOrderedDictionary ODHistogramEqualizationBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODHistogramEqualizationBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return batchLabelDescription("Apply the histogram equalization filter.");
}

ODOrderedDictionary ODAutomaticCorrectionBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODAutomaticCorrectionBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return std::string();
}

// ---- colour permutation, toned black and white

ODOrderedDictionary ODColorPermutationBatchController::defaultBatchProperties() {
  // "angle" matters to the description only when "permutationKind" is 6, but it is stored for the
  // other kinds too.
  return batchDefaults(kAction, {{"permutationKind", 0}, {"angle", 0}});
}

ODBatchDescription ODColorPermutationBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // The order is tied to the stored "permutationKind", so inserting or moving a name would relabel
  // saved batches.
  static const char* const kKinds[] = {"Chromatic Involution",     "Color Rotation by 15 Degrees Clockwise ",
                                       "Centric Involution",       "Cold-Warm Involution",
                                       "Isothermal Involution",    "Involution Around the Red-Green Axis"};
  const std::int64_t kind = integerEntry(p, "permutationKind", -1);
  if (kind >= 0 && kind < 6) return localizedDescription(kKinds[kind]);
  // Kind 6 has no fixed name and is built from the angle: an angle of 30 ends the text with "30".
  // Kinds below 0 or above 6 give an empty description.
  if (kind == 6)
    return fillFormat("%@ %@", {localizedText("Color Rotation with angle: "), std::to_string(integerEntry(p, "angle", 0))});
  return std::string();
}

ODOrderedDictionary ODMordaneBatchController::defaultBatchProperties() {
  // The six numbers travel as one comma-separated string under a single key, and the description
  // shows that string without splitting it.
  return batchDefaults(kAction, {{"options", "0.0,0.0,0.0,0.0,0.0,0.0"}});
}

ODBatchDescription ODMordaneBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  return numberText(p.objectForKey("options"));
}

}  // namespace od
