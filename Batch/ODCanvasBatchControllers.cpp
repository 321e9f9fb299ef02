/*
 * Supplies default settings, list descriptions and panel behaviour for the functions that change a
 * picture's canvas or frame. Two of them let the user pick one of nine cells, numbered 0 to 8 row
 * by row from the top left, and show arrows around the chosen cell. Bring-to-size stores that
 * choice as separate x and y entries counted from the opposite corner, while canvas size stores
 * the cell number itself. Both hand the cell to drawMatrix, which publishes the new arrows. The
 * descriptions read just the stored dictionary and so need no controller object.
 */
#include "Batch/ODCanvasBatchControllers.h"

#include "Backend/Utils/PreferenceHooks.h"
#include "Batch/ODBatchColorKeys.h"
#include "Batch/ODBatchDescriptions.h"

namespace od {
namespace {

/// The arrow names by the direction from the anchor, indexed [dy + 1][dx + 1].
const std::string& arrowName(int dx, int dy) {
  // Built once and returned by reference, so callers can keep the reference. Both offsets must lie
  // between -1 and 1, as the index is not checked; 0, 0 is the cell itself and gives an empty
  // name.
  static const std::string names[3][3] = {
      {"CanvasArrow_Top_Left", "CanvasArrow_Top", "CanvasArrow_Top_Right"},
      {"CanvasArrow_Left", "", "CanvasArrow_Right"},
      {"CanvasArrow_Bottom_Left", "CanvasArrow_Bottom", "CanvasArrow_Bottom_Right"}};
  return names[dy + 1][dx + 1];
}

/// "W x H {" and, with a swatch, the swatch; then ":#HEX} ".
ODBatchDescription sizeAndColour(const std::string& size, RGBColor colour, bool swatch) {
  ODBatchDescription d;
  appendPlainText(d, size + " {");
  if (swatch) appendColorSwatch(d, colour);
  // The colour's hex text is written with or without the swatch, so functions that leave the
  // swatch out still tell their colour.
  appendPlainText(d, fillFormat(":%@} ", {batchColorHex(colour)}));
  return d;
}

std::string widthByHeight(const ODOrderedDictionary& p) {
  return fillFormat("%@x%@", {numberText(p.objectForKey("width")), numberText(p.objectForKey("height"))});
}

}  // namespace

void registerCanvasBatchFunctions() {
  registerBatchFunctionClass<ODBringToSizeBatchController>();
  registerBatchFunctionClass<ODCanvasSizeBatchController>();
  registerBatchFunctionClass<ODScaleToSizeWithCropBatchController>();
  registerBatchFunctionClass<ODScaleToHDWithCropBatchController>();
  registerBatchFunctionClass<ODScaleToUHDWithCropBatchController>();
  registerBatchFunctionClass<ODMakeSquareBatchController>();
}

// Refuses an anchor outside 0 to 8 before touching the images, so a caller's array is unchanged
// when this returns false.
bool positionMatrixImagesForAnchor(std::int64_t anchor, ODPositionMatrixImages* images) {
  if (anchor < 0 || anchor > 8) return false;
  // Column and row of the anchor: 5 gives column 2, row 1.
  const int ax = int(anchor % 3), ay = int(anchor / 3);
  for (int cell = 0; cell < 9; ++cell) {
    const int dx = cell % 3 - ax, dy = cell / 3 - ay;
    // Cells touching the anchor get an arrow, diagonals included; the anchor and those further off
    // are emptied. For anchor 0, cell 1 gets the right arrow, cell 3 the bottom one, cell 4 the
    // bottom right one, and the remaining six stay empty.
    const bool neighbour = (dx != 0 || dy != 0) && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
    (*images)[cell] = neighbour ? arrowName(dx, dy) : std::string();
  }
  return true;
}

// ---- the matrix

const std::string& ODPositionMatrixBatchController::arrowTopLeftImage() { return arrowName(-1, -1); }
const std::string& ODPositionMatrixBatchController::arrowTopImage() { return arrowName(0, -1); }
const std::string& ODPositionMatrixBatchController::arrowTopRightImage() { return arrowName(1, -1); }
const std::string& ODPositionMatrixBatchController::arrowLeftImage() { return arrowName(-1, 0); }
const std::string& ODPositionMatrixBatchController::arrowRightImage() { return arrowName(1, 0); }
const std::string& ODPositionMatrixBatchController::arrowBottomLeftImage() { return arrowName(-1, 1); }
const std::string& ODPositionMatrixBatchController::arrowBottomImage() { return arrowName(0, 1); }
const std::string& ODPositionMatrixBatchController::arrowBottomRightImage() { return arrowName(1, 1); }

void ODPositionMatrixBatchController::drawMatrix(std::int64_t anchor) {
  // Works on a copy, so an anchor out of range leaves the shown matrix alone and sends no change
  // notice. With a valid one the assignment stands between the two notices, so observers see the
  // old images before and the new ones after.
  ODPositionMatrixImages images = matrix_;
  if (!positionMatrixImagesForAnchor(anchor, &images)) return;
  willChangeValueForKey("positionMatrix");
  matrix_ = images;
  didChangeValueForKey("positionMatrix");
}

void ODPositionMatrixBatchController::setSizeRange() { setWholeNumberRange(formatter_, 5, 32000); }

// ---- bring to size

ODOrderedDictionary ODBringToSizeBatchController::defaultBatchProperties() {
  // Both positions 0 mean cell 8, the bottom right, from which the picture's arrows point left and
  // up.
  return batchDictionary({{"action", kAction},
                          {"width", 640},
                          {"height", 480},
                          {"xPosition", 0},
                          {"yPosition", 0},
                          {"color", batchColorData(kBatchWhite)}});
}

ODBatchDescription ODBringToSizeBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  ODBatchDescription d = sizeAndColour(widthByHeight(p), batchColorEntry(p, "color"), true);
  const std::int64_t x = integerEntry(p, "xPosition", 0), y = integerEntry(p, "yPosition", 0);
  // The stored x counts from the right-hand column: 0 is drawn as a left arrow, 1 as centred, and
  // any other value as a right arrow. The y entry below works the same way from the bottom row.
  const char* xArrow = x == 0 ? kLeftArrow : x == 1 ? kHorizontalSymbol : kRightArrow;
  const char* yArrow = y == 0 ? kUpArrow : y == 1 ? kVerticalSymbol : kDownArrow;
  appendPlainText(d, fillFormat(localizedText("{%@,%@}"), {xArrow, yArrow}));
  return d;
}

void ODBringToSizeBatchController::awakeFromNib() {
  setSizeRange();
  // Inverse of the formulas in setPosition: x 0 and y 1 give 8 - 3 - 0 = cell 5, which setPosition
  // turns back into 2 - 5 % 3 = 0 and 2 - 5 / 3 = 1. Absent entries count as 0 and are written to
  // the dictionary by this call.
  setPosition(8 - 3 * integerEntry(properties(), "yPosition", 0) - integerEntry(properties(), "xPosition", 0));
}

// Keeps three things in step: the cell the panel is bound to, the arrows, and the two stored
// entries. Changing just one of them would leave the panel and the stored function disagreeing.
void ODBringToSizeBatchController::setPosition(std::int64_t cell) {
  willChangeValueForKey("position");
  position_ = cell;
  didChangeValueForKey("position");
  drawMatrix(cell);
  // Whole-number division toward zero, as the stored keys have always been made.
  ODBatchController::setValueForKeyPath(PropertyValue(2 - cell % 3), "properties.xPosition");
  ODBatchController::setValueForKeyPath(PropertyValue(2 - cell / 3), "properties.yPosition");
}

PropertyValue ODBringToSizeBatchController::valueForKeyPath(const std::string& keyPath) const {
  // The cell number is not in the dictionary, so it is answered from the member; other paths go to
  // the base class.
  if (keyPath == "position") return PropertyValue(position_);
  return ODBatchController::valueForKeyPath(keyPath);
}

void ODBringToSizeBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  if (keyPath == "position") {
    // A value that is not an integer is ignored, and "position" is never passed on to the base
    // class, so it does not become a stored entry.
    if (const std::int64_t* cell = value.asInteger()) setPosition(*cell);
    return;
  }
  ODBatchController::setValueForKeyPath(value, keyPath);
}

// ---- canvas size

ODOrderedDictionary ODCanvasSizeBatchController::defaultBatchProperties() {
  // Position 4 is the middle cell, so a new function shows arrows in all eight directions.
  return batchDictionary({{"action", kAction},
                          {"width", 2048},
                          {"height", 2048},
                          {"position", 4},
                          {"transparent", true},
                          {"color", batchColorData(kBatchBlack)}});
}

ODBatchDescription ODCanvasSizeBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  ODBatchDescription d = sizeAndColour(widthByHeight(p), batchColorEntry(p, "color"), true);
  const std::int64_t position = integerEntry(p, "position", 0);
  // The cell number is read directly here, and arrows point away from the chosen side. Cell 8 has
  // column 2 and lies in the last row, giving left and up; cell 4 gives the two centred symbols. A
  // number outside 0 to 8 ends at the down arrow.
  const std::int64_t column = position % 3;
  const char* xArrow = column == 2 ? kLeftArrow : column == 1 ? kHorizontalSymbol : kRightArrow;
  const char* yArrow = position >= 6 && position <= 8   ? kUpArrow
                       : position >= 3 && position <= 5 ? kVerticalSymbol
                                                        : kDownArrow;
  appendPlainText(d, fillFormat(localizedText("position:(%@,%@)"), {xArrow, yArrow}));
  return d;
}

void ODCanvasSizeBatchController::awakeFromNib() {
  setSizeRange();
  redrawPositionMatrix();
}

void ODCanvasSizeBatchController::redrawPositionMatrix() {
  const PropertyValue* v = properties().objectForKey("position");
  // An entry that is absent or not a number leaves the arrows as they are, instead of being taken
  // for cell 0.
  if (!v || (!v->asInteger() && !v->asReal() && !v->asBool())) return;
  drawMatrix(integerEntry(properties(), "position", -1));
}

void ODCanvasSizeBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  // Storing comes first because the redraw reads the position back from the dictionary; the other
  // way round the arrows would lag one choice behind.
  ODBatchController::setValueForKeyPath(value, keyPath);
  if (keyPath == "properties.position") redrawPositionMatrix();
}

// ---- frames

ODOrderedDictionary ODScaleToSizeWithCropBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction},
                          {"width", 1024},
                          {"height", 768},
                          {"behaviour", 1},
                          {"color", batchColorData(kBatchWhite)}});
}

ODBatchDescription ODScaleToSizeWithCropBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  return sizeAndColour(widthByHeight(p), batchColorEntry(p, "color"), false);
}

void ODScaleToSizeWithCropBatchController::awakeFromNib() { setWholeNumberRange(formatter_, 5, 32000); }

ODOrderedDictionary ODScaleToHDWithCropBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"behaviour", 1}, {"color", batchColorData(kBatchWhite)}});
}

ODBatchDescription ODScaleToHDWithCropBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // The frame is fixed, so the size is literal text and no width or height is looked up, matching
  // the defaults, which have neither.
  return sizeAndColour("1920x1080 HD", batchColorEntry(p, "color"), false);
}

ODOrderedDictionary ODScaleToUHDWithCropBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"behaviour", 1}, {"color", batchColorData(kBatchWhite)}});
}

ODBatchDescription ODScaleToUHDWithCropBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  return sizeAndColour("3840x2160 UHD", batchColorEntry(p, "color"), false);
}

// ---- square

ODOrderedDictionary ODMakeSquareBatchController::defaultBatchProperties() {
  return batchDictionary({{"action", kAction}, {"cropKind", 0}, {"cropColor", batchColorData(kBatchWhite)}});
}

ODBatchDescription ODMakeSquareBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // Any value other than 0 counts as the largest side; an absent entry reads as 0, the shortest.
  return ODBatchDescription(
      localizedText(integerEntry(p, "cropKind", 0) != 0 ? "Crop to largest side" : "Crop to shortest side"));
}

}  // namespace od
