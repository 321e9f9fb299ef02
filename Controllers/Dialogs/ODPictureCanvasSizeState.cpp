/*
 * Keeps the values of the canvas size dialog and works out its texts, arrows and results.
 * prepareToShow loads the stored settings and has to run first, since the new size is 0 until
 * then; the setters change a value and announce the keys that depend on it; performOk stores the
 * settings for the next time. The new size is held in whole pixels and converted only when typed
 * or shown, so switching the unit does not alter it. The anchor position, 0 to 8 by rows from the
 * top left, drives both the arrows and the old image's offset.
 */
#include "Controllers/Dialogs/ODPictureCanvasSizeState.h"

#include <algorithm>

#include "Backend/Utils/Services/ODUtilities.h"

namespace od {
const char* ODPictureCanvasSizeState::arrowImageName(Arrow arrow) {
  switch (arrow) {
    case Arrow::topLeft: return "CanvasArrow_Top_Left";
    case Arrow::top: return "CanvasArrow_Top";
    case Arrow::topRight: return "CanvasArrow_Top_Right";
    case Arrow::left: return "CanvasArrow_Left";
    case Arrow::right: return "CanvasArrow_Right";
    case Arrow::bottomLeft: return "CanvasArrow_Bottom_Left";
    case Arrow::bottom: return "CanvasArrow_Bottom";
    case Arrow::bottomRight: return "CanvasArrow_Bottom_Right";
    // Arrow::none ends in the null return below, so callers must test the name before they use it.
    case Arrow::none: break;
  }
  return nullptr;
}

ODPictureCanvasSizeState::ODPictureCanvasSizeState(std::int64_t width, std::int64_t height, double xDpi, double yDpi,
                                                   std::int64_t bitsPerPixel)
    : documentWidth_(width), documentHeight_(height), xDpi_(xDpi), yDpi_(yDpi), bitsPerPixel_(bitsPerPixel) {}

void ODPictureCanvasSizeState::prepareToShow() {
  setOutputWidthMeasure(integerDefault("ODCanvasUnitWidth", 1));
  setOutputHeightMeasure(integerDefault("ODCanvasUnitHeight", 1));
  // Goes through the setter because that also fills the arrow cells.
  setPosition(integerDefault("ODCanvasPosition", 4));
  const bool rememberStored = integerDefault("ODCanvasRememberPrevValues", 0) != 0;
  std::int64_t w = documentWidth_, h = documentHeight_;
  if (rememberStored) {
    // Each remembered side replaces the image's by itself; 0 means none.
    if (const std::int64_t lw = integerDefault("ODCanvasLastWidth", 0); lw != 0)
      w = lw;
    if (const std::int64_t lh = integerDefault("ODCanvasLastHeight", 0); lh != 0)
      h = lh;
  }
  outputWidth_ = w;
  outputHeight_ = h;
  remember_ = rememberStored;
  // White stays in place when there is no store, no stored data or an archive that cannot be read.
  color_ = ArchivedColor::colorWithCalibratedRed(1, 1, 1, 1);
  if (ODUserDefaultsStore* d = standardDefaults()) {
    const PropertyValue stored = d->objectForKey("ODCanvasColor");
    if (const auto* data = stored.asData())
      if (auto c = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*data))
        color_ = calibratedRGBColor(*c);
  }
  transparent_ = boolDefault("ODChangeSizeUseTransparent", true);
  announce({"outputWidth", "outputHeight", "outputSize", "currentSize", "rememberPrevValue", "addedAreaColor",
            "transparentIfPossible", "enabledOKButton"});
}

void ODPictureCanvasSizeState::performOk() {
  ODUserDefaultsStore* d = standardDefaults();
  // Without a store nothing is kept, but the caller can still read the results from this object.
  if (!d)
    return;
  d->setInteger(position_, "ODCanvasPosition");
  d->setInteger(remember_ ? 1 : 0, "ODCanvasRememberPrevValues");
  // Written whether or not the size is to be remembered; prepareToShow reads it only when the flag
  // above is 1.
  d->setInteger(outputWidth_, "ODCanvasLastWidth");
  d->setInteger(outputHeight_, "ODCanvasLastHeight");
  d->setObject(PropertyValue(KeyedArchiver::archivedDataWithRootObject(*color_)), "ODCanvasColor");
  d->setInteger(widthUnit_, "ODCanvasUnitWidth");
  d->setInteger(heightUnit_, "ODCanvasUnitHeight");
  d->setBool(transparent_, "ODChangeSizeUseTransparent");
}

void ODPictureCanvasSizeState::anchorOffset(std::int64_t* dx, std::int64_t* dy) const {
  // A position outside the grid, which a stored value may be, counts as the centre.
  const std::int64_t p = position_ >= 0 && position_ <= 8 ? position_ : 4;
  const std::int64_t column = p % 3, row = p / 3;
  // Column 0, 1 or 2 gives none, half or all of the difference. Position 5 is column 2, row 1, so
  // growing 100x100 to 200x160 gives dx 100 and dy 30. A smaller canvas gives negative offsets,
  // and halves are cut towards zero: -3 / 2 is -1.
  if (dx)
    *dx = (outputWidth_ - documentWidth_) * column / 2;
  if (dy)
    *dy = (outputHeight_ - documentHeight_) * row / 2;
}

// A typed number is held within 0 to 32,000 in the shown unit, as the field holds it.
static double heldFieldNumber(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 32000.0) : 0.0; }

void ODPictureCanvasSizeState::setOutputWidth(double v) {
  outputWidth_ = unitInPixels(heldFieldNumber(v), xDpi_, widthUnit_);
  announce({"outputWidth", "outputSize", "enabledOKButton"});
}

void ODPictureCanvasSizeState::setOutputHeight(double v) {
  outputHeight_ = unitInPixels(heldFieldNumber(v), yDpi_, heightUnit_);
  announce({"outputHeight", "outputSize", "enabledOKButton"});
}

void ODPictureCanvasSizeState::setOutputWidthMeasure(std::int64_t unit) {
  widthUnit_ = unit;
  announce({"outputWidthMeasure", "currentWidth", "outputWidth"});
}

void ODPictureCanvasSizeState::setOutputHeightMeasure(std::int64_t unit) {
  heightUnit_ = unit;
  announce({"outputHeightMeasure", "currentHeight", "outputHeight"});
}

std::string ODPictureCanvasSizeState::unitTitle(std::int64_t unit) {
  static const char* const kTitles[] = {"pixels", "mm", "cm", "inches", "points", "picas"};
  // Units count from 1, hence the index less 1. Any other unit has an empty title, and
  // currentWidth and currentHeight then show the bare number.
  return unit >= 1 && unit <= 6 ? kTitles[unit - 1] : std::string();
}

std::string ODPictureCanvasSizeState::currentWidth() const {
  const std::string title = unitTitle(widthUnit_);
  const std::string n = pixelsInUnitText(documentWidth_, xDpi_, widthUnit_);
  return title.empty() ? n : n + " " + title;
}

std::string ODPictureCanvasSizeState::currentHeight() const {
  const std::string title = unitTitle(heightUnit_);
  const std::string n = pixelsInUnitText(documentHeight_, yDpi_, heightUnit_);
  return title.empty() ? n : n + " " + title;
}

std::string ODPictureCanvasSizeState::memoryText(std::int64_t w, std::int64_t h) const {
  // 64-bit integer arithmetic: whole bytes, rounded down.
  w = std::clamp<std::int64_t>(w, 0, INT64_C(1) << 31);
  // With both sides at most 2^31 the product is at most 2^62 and fits a signed 64-bit integer.
  h = std::clamp<std::int64_t>(h, 0, INT64_C(1) << 31);
  const std::int64_t bits = w * h;
  // The variable bits counts pixels here. Whole groups of 8 pixels and the rest are converted
  // separately, which keeps the intermediate product smaller: 9 pixels at 32 bits give 1 * 32 + 1
  // * 32 / 8 = 36 bytes.
  const std::int64_t bytes = bits / 8 * bitsPerPixel_ + bits % 8 * bitsPerPixel_ / 8;
  return ODUtilities::sharedUtilities().bytesInString(bytes, true);
}

std::string ODPictureCanvasSizeState::currentSize() const { return memoryText(documentWidth_, documentHeight_); }
std::string ODPictureCanvasSizeState::outputSize() const { return memoryText(outputWidth_, outputHeight_); }

void ODPictureCanvasSizeState::setPosition(std::int64_t p) {
  // Kept even when it is outside 0 to 8; the arrows then stay as they were.
  position_ = p;
  if (p >= 0 && p <= 8) {
    // Each neighbour of the anchor cell shows the arrow pointing from it to that cell.
    static const Arrow kToward[3][3] = {{Arrow::topLeft, Arrow::top, Arrow::topRight},
                                        {Arrow::left, Arrow::none, Arrow::right},
                                        {Arrow::bottomLeft, Arrow::bottom, Arrow::bottomRight}};
    const int row = int(p / 3), column = int(p % 3);
    for (int cell = 0; cell < 9; ++cell) {
      // Distance of the cell from the anchor. With the anchor at 0, cell 1 is (0, 1) and shows the
      // right arrow, cell 4 is (1, 1) and shows the bottom right one, and cell 8 is two steps away
      // and shows none.
      const int dr = cell / 3 - row, dc = cell % 3 - column;
      cells_[cell] = (dr >= -1 && dr <= 1 && dc >= -1 && dc <= 1) ? kToward[dr + 1][dc + 1] : Arrow::none;
    }
  }
  announce({"position"});
}

void ODPictureCanvasSizeState::setAddedAreaColor(const ArchivedColor& color) {
  // Converted before the comparison, so a colour from another colour space that comes out the same
  // is not announced as a change.
  auto next = calibratedRGBColor(color);
  if (sameColor(*next, *color_))
    return;
  color_ = next;
  announce({"addedAreaColor"});
}

bool ODPictureCanvasSizeState::enabledOKButton() const {
  // A new anchor or colour alone does not enable OK; at least one side has to differ.
  if (outputWidth_ == documentWidth_ && outputHeight_ == documentHeight_)
    return false;
  return outputWidth_ > 0 && outputHeight_ > 0;
}

}  // namespace od
