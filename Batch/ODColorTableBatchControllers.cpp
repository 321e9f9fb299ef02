/*
 * Supplies default settings and summaries for the batch steps that work on colour tables, single
 * colours, colour modes and profiles. The static pairs share nothing but their dictionary keys,
 * and some summaries carry colour swatches between pieces of plain text. The colour table
 * replacement also keeps a palette for its grid, a second copy of the stored "colorArray". That
 * copy is refreshed when the view wakes, when the properties are replaced and when a file is
 * loaded.
 */
#include "Batch/ODColorTableBatchControllers.h"

#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchDescriptions.h"

namespace od {

void registerColorTableBatchFunctions() {
  registerBatchFunctionClass<ODReplaceColorTableBatchController>();
  registerBatchFunctionClass<ODFindAndReplaceColorBatchController>();
  registerBatchFunctionClass<ODDitherBatchController>();
  registerBatchFunctionClass<ODChangeColorModeBatchController>();
  registerBatchFunctionClass<ODChangeColorProfileBatchController>();
  registerBatchFunctionClass<ODMergeProfileIntoImageBatchController>();
  registerBatchFunctionClass<ODMinimizeColorTableBatchController>();
  registerBatchFunctionClass<ODSortColorTableBatchController>();
  registerBatchFunctionClass<ODOrderedDitherBatchController>();
}

// ---- replace colour table

ODOrderedDictionary ODReplaceColorTableBatchController::defaultBatchProperties() {
  std::array<RGBColor, 256> table;
  getDefaultColorTable(table.data());
  // The table is stored in the dictionary as data made by colorTableData; colorTableEntry is the
  // matching reader used below.
  return batchDefaults(kAction, {{"colorArray", colorTableData(table)}});
}

ODBatchDescription ODReplaceColorTableBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const std::array<RGBColor, 256> table = colorTableEntry(p, "colorArray");
  ODBatchDescription d;
  // Only the first 8 of the 256 colours are drawn, and the dots after them stand for the rest,
  // which keeps the summary to one line.
  for (int i = 0; i < 8; ++i) appendColorSwatch(d, table[std::size_t(i)]);
  appendPlainText(d, " ... ");
  return d;
}

// The batch properties must be in place before this runs, since they are dereferenced to fill the
// grid.
void ODReplaceColorTableBatchController::awakeFromNib() {
  setColorPalette(colorTableEntry(*batchProperties(), "colorArray"));
}

void ODReplaceColorTableBatchController::setBatchProperties(const ODOrderedDictionary& properties) {
  // The base class has to store the new properties first, because the next line reads the palette
  // back from them. The parameter hides the method of the same name, hence the "this->" there.
  ODBatchController::setBatchProperties(properties);
  setColorPalette(colorTableEntry(this->properties(), "colorArray"));
}

// The file is read into a local table, so a failed load leaves both the grid and the stored entry
// as they were. On success both are set, as the palette is a separate copy.
bool ODReplaceColorTableBatchController::openColorTable(const std::string& path) {
  std::array<RGBColor, 256> table;
  if (!loadColorTableFromFile(path, &table)) return false;
  setColorPalette(table);
  setValueForKeyPath(colorTableData(table), "properties.colorArray");
  return true;
}

// An index outside 0 to 255 gives black instead of reading past the palette.
RGBColor ODReplaceColorTableBatchController::objectAtIndex(int index) const {
  return index >= 0 && index < 256 ? colorPalette_[std::size_t(index)] : kBatchBlack;
}

// ---- find and replace

ODOrderedDictionary ODFindAndReplaceColorBatchController::defaultBatchProperties() {
  // Both colours start as black with tolerance 0.
  return batchDefaults(kAction, {{"colorToFind", batchColorData(kBatchBlack)},
                                 {"colorToReplace", batchColorData(kBatchBlack)},
                                 {"tolerance", 0}});
}

// Builds a text such as "{swatch:hex} -> {swatch:hex} tolerance:0", with each swatch directly
// before the hex value of the same colour.
ODBatchDescription ODFindAndReplaceColorBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const RGBColor find = batchColorEntry(p, "colorToFind"), replace = batchColorEntry(p, "colorToReplace");
  ODBatchDescription d;
  appendPlainText(d, "{");
  appendColorSwatch(d, find);
  appendPlainText(d, ":" + batchColorHex(find) + "} -> {");
  appendColorSwatch(d, replace);
  appendPlainText(d, ":" + batchColorHex(replace) + "} tolerance:" + numberText(p.objectForKey("tolerance")));
  return d;
}

// ---- dither, colour mode, profiles

ODOrderedDictionary ODDitherBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"ditherKind", 0}, {"matrixSize", 0}});
}

ODBatchDescription ODDitherBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // "matrixSize" is stored as an offset from the smallest matrix: 0 reads as 2x2 and 3 as 5x5.
  const std::string n = std::to_string(integerEntry(p, "matrixSize", 0) + 2);
  const std::int64_t kind = integerEntry(p, "ditherKind", 0);
  // Kinds other than 0 and 1 are shown as the random matrix.
  return n + "x" + n + " " +
         localizedText(kind == 0 ? "(Darken Linear)" : kind == 1 ? "(Triangle)" : "(Random Matrix)");
}

ODOrderedDictionary ODChangeColorModeBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"colorMode", 2}});
}

ODBatchDescription ODChangeColorModeBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // The order follows the stored "colorMode", so the default 2 reads as "RGB (32 bit)".
  static const char* const kModes[] = {"grayscale (8 bit)", "grayscale (16 bit)", "RGB (32 bit)", "RGB (64 bit)"};
  const std::int64_t mode = integerEntry(p, "colorMode", 0);
  // CMYK has no place in the array: it is the name for each value outside 0 to 3, negative ones
  // included.
  return localizedDescription(mode >= 0 && mode < 4 ? kModes[mode] : "CMYK");
}

ODOrderedDictionary ODChangeColorProfileBatchController::defaultBatchProperties() {
  // The entry starts with the location of the sRGB profile, so the step names a profile before the
  // user has chosen one.
  return batchDefaults(kAction, {{"filename", fileURLValue(ODQGetSRGBProfileURL())}});
}

ODBatchDescription ODChangeColorProfileBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  return fileEntryName(p, "filename");
}

ODOrderedDictionary ODMergeProfileIntoImageBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODMergeProfileIntoImageBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  return batchLabelDescription("Profile and EXIF data are removed after merge.");
}

// ---- carried without effect

ODOrderedDictionary ODMinimizeColorTableBatchController::defaultBatchProperties() { return batchDefaults(kAction); }
ODBatchDescription ODMinimizeColorTableBatchController::batchDescriptionForProperties(const ODOrderedDictionary&) {
  // The escape is the single "fi" ligature character and belongs to the text passed on; typing the
  // two letters instead would make it a different string.
  return batchLabelDescription(
      "Is used to keep \uFB01le size to a minimum when you are preparing graphic color tables for the Web.");
}

ODOrderedDictionary ODSortColorTableBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"sortingKind", 1}});
}
ODBatchDescription ODSortColorTableBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // A missing entry reads as normal order, whereas the defaults store 1, which reads as inverse.
  return localizedDescription(integerEntry(p, "sortingKind", 0) != 0 ? "order: inverse" : "order: normal");
}

ODOrderedDictionary ODOrderedDitherBatchController::defaultBatchProperties() {
  return batchDefaults(kAction, {{"orderedDither", 0}});
}
ODBatchDescription ODOrderedDitherBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  const std::int64_t kind = integerEntry(p, "orderedDither", 0);
  // The sizes are returned as they stand, without localizedText; values other than 0 and 1 read as
  // 6x6.
  return std::string(kind == 0 ? "2x2" : kind == 1 ? "4x4" : "6x6");
}

}  // namespace od
