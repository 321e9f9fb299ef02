/*
 * Holds the values behind the dialogs for resolution, display size, margins and splitting, apart
 * from any window. Where a class has prepareToShow(), that reads the stored settings and resets
 * what the last showing left behind. Setters hold typed numbers to a range and announce the keys
 * that changed, including those of derived values. performOk() then stores settings or works out
 * the final result, so results such as the display factors are to be read after it.
 */
#include "Controllers/Dialogs/ODSizeDialogStates.h"

#include <algorithm>

namespace od {
// ---- resolution ---------------------------------------------------------------------------

ODPictureResolutionState::ODPictureResolutionState(double xDpi, double yDpi)
    : xDpi_(xDpi), yDpi_(yDpi), unifiedDpi_(xDpi) {}

// The check for finite values comes first because std::clamp() would hand a NaN through unchanged.
double ODPictureResolutionState::held(double v) {
  return std::isfinite(v) ? std::clamp(v, kMinDpi, kMaxDpi) : kMinDpi;
}

void ODPictureResolutionState::prepareToShow() {
  resample_ = boolDefault("ODResolutionChangeResample", true);
  // Mode 0 means one value for both axes. The field is set directly, as setEnterResSeparate()
  // would copy the unified value over both axes and turn 300 by 150 into 300 by 300.
  separate_ = integerDefault("ODResolutionChangeEnterResSeparate", 0);
  // Unequal axes cannot be shown as one value.
  if (separate_ == 0 && xDpi_ != yDpi_)
    separate_ = 1;
  // The steppers start as copies of the fields. No limit is applied here, so merely opening the
  // dialog does not alter a resolution outside the range.
  xStepper_ = xDpi_;
  yStepper_ = yDpi_;
  unifiedStepper_ = unifiedDpi_;
  announce({"resample", "enterResSeparate", "enableVertHorControls", "enableUnifiedControl", "xDpiStepper",
            "yDpiStepper", "unifiedStepper"});
}

void ODPictureResolutionState::performOk() {
  if (ODUserDefaultsStore* d = standardDefaults()) {
    d->setBool(resample_, "ODResolutionChangeResample");
    d->setInteger(separate_, "ODResolutionChangeEnterResSeparate");
  }
  // In unified mode the typed value reaches the axes only now; afterwards xDpi_ and yDpi_ hold the
  // result in either mode.
  if (separate_ == 0)
    xDpi_ = yDpi_ = unifiedDpi_;
}

// Field and stepper take the same held value, so the next step starts from what the field shows.
// The other axis is not touched.
void ODPictureResolutionState::setXDpi(double v) {
  xDpi_ = xStepper_ = held(v);
  announce({"xDpi", "xDpiStepper"});
}
void ODPictureResolutionState::setYDpi(double v) {
  yDpi_ = yStepper_ = held(v);
  announce({"yDpi", "yDpiStepper"});
}
void ODPictureResolutionState::setUnifiedDpi(double v) {
  unifiedDpi_ = unifiedStepper_ = held(v);
  announce({"unifiedDpi", "unifiedStepper"});
}
// The stepper setters go through the field setters, so a step obeys the same limits and moves the
// field along.
void ODPictureResolutionState::setXDpiStepper(double s) { setXDpi(s); }
void ODPictureResolutionState::setYDpiStepper(double s) { setYDpi(s); }
void ODPictureResolutionState::setUnifiedStepper(double s) { setUnifiedDpi(s); }

// Going to separate values starts both axes from the unified one. Going back keeps the horizontal
// value and drops the vertical: 300 by 150 becomes 300.
void ODPictureResolutionState::setEnterResSeparate(std::int64_t mode) {
  separate_ = mode;
  if (mode != 0) {
    xDpi_ = xStepper_ = unifiedDpi_;
    yDpi_ = yStepper_ = unifiedDpi_;
  } else {
    unifiedDpi_ = unifiedStepper_ = xDpi_;
  }
  announce({"enterResSeparate", "xDpi", "yDpi", "unifiedDpi", "xDpiStepper", "yDpiStepper", "unifiedStepper",
            "enableVertHorControls", "enableUnifiedControl"});
}

// ---- display sizes ------------------------------------------------------------------------

double ODChangeSizeProportionalState::held(double percent) {
  // A value that is not finite counts as 100 percent.
  return std::isfinite(percent) ? std::clamp(percent, displayFactorMin(), displayFactorMax()) : 100.0;
}

void ODChangeSizeProportionalState::setDisplayFactor(double percent) {
  displayFactor_ = held(percent);
  announce({"displayFactor"});
}

// Turns the factors into whole pixels, dropping the fraction: 333 pixels at 0.5 give 166. The
// helper's limit lies inside the 64-bit range, as casting a larger double would be undefined.
ODChangeSizeNonProportionalState::ODChangeSizeNonProportionalState(std::int64_t imageWidth, std::int64_t imageHeight,
                                                                   double displayFactorX, double displayFactorY)
    : imageWidth_(imageWidth), imageHeight_(imageHeight), factorX_(displayFactorX), factorY_(displayFactorY) {
  const auto truncated = [](double v) {
    return std::isfinite(v) ? std::int64_t(std::clamp(v, -9.0e18, 9.0e18)) : std::int64_t(0);
  };
  displayWidth_ = truncated(double(imageWidth_) * factorX_);
  displayHeight_ = truncated(double(imageHeight_) * factorY_);
}

// Five percent of the image's width, so 50 for 1000 pixels, but at least 1 so that a tiny image
// cannot reach a width of 0.
std::int64_t ODChangeSizeNonProportionalState::displayWidthMin() const {
  return std::max<std::int64_t>(1, roundAway(double(imageWidth_) * 0.05));
}
// Fifty times the width. The floor of 1 matters for an image of width 0, where the upper limit
// would otherwise fall below the lower one, which std::clamp() does not allow.
std::int64_t ODChangeSizeNonProportionalState::displayWidthMax() const {
  return std::max<std::int64_t>(1, imageWidth_ * 50);
}
std::int64_t ODChangeSizeNonProportionalState::displayHeightMin() const {
  return std::max<std::int64_t>(1, roundAway(double(imageHeight_) * 0.05));
}
std::int64_t ODChangeSizeNonProportionalState::displayHeightMax() const {
  return std::max<std::int64_t>(1, imageHeight_ * 50);
}

// Width and height are held separately; changing one does not adjust the other.
void ODChangeSizeNonProportionalState::setDisplayWidth(std::int64_t w) {
  displayWidth_ = std::clamp(w, displayWidthMin(), displayWidthMax());
  announce({"displayWidth"});
}

void ODChangeSizeNonProportionalState::setDisplayHeight(std::int64_t h) {
  displayHeight_ = std::clamp(h, displayHeightMin(), displayHeightMax());
  announce({"displayHeight"});
}

void ODChangeSizeNonProportionalState::performOk() {
  // The fields start unchecked from the factors; a size below one pixel would give a
  // factor of 0.
  displayWidth_ = std::clamp(displayWidth_, displayWidthMin(), displayWidthMax());
  displayHeight_ = std::clamp(displayHeight_, displayHeightMin(), displayHeightMax());
  // The factors are worked out again from whole pixels and can differ a little from those passed
  // in: 166 of 333 pixels is about 0.4985, not 0.5. An image side of 0 gives 1.0 instead of a
  // division by zero.
  factorX_ = imageWidth_ > 0 ? double(displayWidth_) / double(imageWidth_) : 1.0;
  factorY_ = imageHeight_ > 0 ? double(displayHeight_) / double(imageHeight_) : 1.0;
}

// ---- margins ------------------------------------------------------------------------------

ODBordertrimizeState::ODBordertrimizeState(std::int64_t width, std::int64_t height, double xDpi, double yDpi,
                                           std::shared_ptr<ArchivedColor> backgroundColor)
    : imageWidth_(width),
      imageHeight_(height),
      xDpi_(xDpi),
      yDpi_(yDpi),
      background_(backgroundColor ? std::move(backgroundColor) : ArchivedColor::colorWithCalibratedRed(1, 1, 1, 1)),
      color_(calibratedRGBColor(*background_)) {}

// Each opening starts with zero margins and the background colour given at construction; the unit
// and the transparency choice come from the defaults.
void ODBordertrimizeState::prepareToShow() {
  setMeasureUnit(integerDefault("ODMarginSizeRandUnit", 1));
  top_ = bottom_ = left_ = right_ = 0;
  color_ = calibratedRGBColor(*background_);
  transparent_ = boolDefault("ODChangeSizeUseTransparent", true);
  // Needed although setMeasureUnit() has made the same call: that one still counted the margins of
  // the previous showing.
  setupValuesForView();
  announce({"topMarginSize", "bottomMarginSize", "leftMarginSize", "rightMarginSize", "currentBackgroundColor",
            "transparentIfPossible"});
}

// Stores just the unit and the transparency choice. Margins and colour stay in this object for the
// caller to read.
void ODBordertrimizeState::performOk() {
  if (ODUserDefaultsStore* d = standardDefaults()) {
    d->setInteger(unit_, "ODMarginSizeRandUnit");
    d->setBool(transparent_, "ODChangeSizeUseTransparent");
  }
}

// The limit applies to the number as typed, before conversion, so the greatest margin in pixels
// depends on unit and resolution. The caller passes the resolution of the margin's own axis:
// vertical for top and bottom, horizontal for left and right.
std::int64_t ODBordertrimizeState::marginInPixels(double v, double dpi) const {
  // The field holds typed numbers within +-32,767 in the shown unit.
  if (!std::isfinite(v))
    return 0;
  return unitInPixels(std::clamp(v, -kFieldLimit, kFieldLimit), dpi, unit_);
}

// The margin has to be stored before setupValuesForView(), which adds it into the total shown. The
// other three margin setters work the same way.
void ODBordertrimizeState::setTopMarginSize(double v) {
  top_ = marginInPixels(v, yDpi_);
  setupValuesForView();
  announce({"topMarginSize"});
}
void ODBordertrimizeState::setBottomMarginSize(double v) {
  bottom_ = marginInPixels(v, yDpi_);
  setupValuesForView();
  announce({"bottomMarginSize"});
}
void ODBordertrimizeState::setLeftMarginSize(double v) {
  left_ = marginInPixels(v, xDpi_);
  setupValuesForView();
  announce({"leftMarginSize"});
}
void ODBordertrimizeState::setRightMarginSize(double v) {
  right_ = marginInPixels(v, xDpi_);
  setupValuesForView();
  announce({"rightMarginSize"});
}

// The margins keep their pixel counts; the totals are put into the new unit, and the margin keys
// are announced along with it.
void ODBordertrimizeState::setMeasureUnit(std::int64_t unit) {
  unit_ = unit;
  setupValuesForView();
  announce({"measureUnit", "topMarginSize", "bottomMarginSize", "leftMarginSize", "rightMarginSize"});
}

// Colours are compared after conversion to calibrated RGB, and an equal one causes no
// announcement. background_ stays as it was, so the next prepareToShow() returns to it.
void ODBordertrimizeState::setCurrentBackgroundColor(const ArchivedColor& color) {
  auto next = calibratedRGBColor(color);
  if (sameColor(*next, *color_))
    return;
  color_ = next;
  announce({"currentBackgroundColor"});
}

// Shows the resulting size, not the margins alone: 1000 pixels with margins of 50 and -20 make
// 1030. It must run after any change of margin or unit, since both texts are stored and not
// computed on request.
void ODBordertrimizeState::setupValuesForView() {
  horizontal_ = pixelsInUnitText(imageWidth_ + left_ + right_, xDpi_, unit_);
  vertical_ = pixelsInUnitText(imageHeight_ + top_ + bottom_, yDpi_, unit_);
  announce({"horizontalMargin", "verticalMargin"});
}

// ---- split --------------------------------------------------------------------------------

void ODSplitState::prepareToShow() {
  presentation_ = recordInteger("segmentsWidthPresentation");
  numberByWidth_ = recordInteger("segmentsNumberByWidth");
  numberByHeight_ = recordInteger("segmentsNumberByHeight");
  width_ = recordInteger("segmentsWidth");
  height_ = recordInteger("segmentsHeight");
  // Set first on each showing, so that it remains when the defaults hold no string under the key.
  naming_ = "n-cc-rr.x";
  if (ODUserDefaultsStore* d = standardDefaults()) {
    const PropertyValue stored = d->objectForKey("ODSplitStr");
    if (const std::string* s = stored.asString())
      naming_ = *s;
  }
  announce({"segmentsWidthPresentation", "segmentsNumberByWidth", "segmentsNumberByHeight", "segmentsWidth",
            "segmentsHeight", "segmentsNaming"});
}

// The segment values go to the record and the naming text to the defaults, matching where
// prepareToShow() reads them.
void ODSplitState::performOk() {
  setRecordValue("segmentsWidthPresentation", PropertyValue(presentation_));
  setRecordValue("segmentsNumberByWidth", PropertyValue(numberByWidth_));
  setRecordValue("segmentsNumberByHeight", PropertyValue(numberByHeight_));
  setRecordValue("segmentsWidth", PropertyValue(width_));
  setRecordValue("segmentsHeight", PropertyValue(height_));
  if (ODUserDefaultsStore* d = standardDefaults())
    d->setObject(PropertyValue(naming_), "ODSplitStr");
  // Written here and not in the setters, so editing the fields alone does not set it.
  setRecordValue("split", PropertyValue(std::int64_t(1)));
}

// Both notices are sent even if the value stays the same. An observer thus hears of a typed 500
// that was held to 128 when 128 was already stored, and can show the held number.
void ODSplitState::store(std::int64_t* field, std::int64_t v, const char* key) {
  willChangeValueForKey(key);
  if (*field != v)
    *field = v;
  didChangeValueForKey(key);
}

// Takes any nonzero value as 1.
void ODSplitState::setSegmentsWidthPresentation(std::int64_t v) {
  store(&presentation_, v != 0 ? 1 : 0, "segmentsWidthPresentation");
}
// The number of segments is held to 1 to 128 in each direction, so 0 becomes 1.
void ODSplitState::setSegmentsNumberByWidth(std::int64_t v) {
  store(&numberByWidth_, std::clamp<std::int64_t>(v, 1, 128), "segmentsNumberByWidth");
}
void ODSplitState::setSegmentsNumberByHeight(std::int64_t v) {
  store(&numberByHeight_, std::clamp<std::int64_t>(v, 1, 128), "segmentsNumberByHeight");
}
// The size of a segment has limits of its own, 5 to 4096; 3 becomes 5.
void ODSplitState::setSegmentsWidth(std::int64_t v) {
  store(&width_, std::clamp<std::int64_t>(v, 5, 4096), "segmentsWidth");
}
void ODSplitState::setSegmentsHeight(std::int64_t v) {
  store(&height_, std::clamp<std::int64_t>(v, 5, 4096), "segmentsHeight");
}
// Follows the pattern of store(), which handles integers only. The text is taken as it is, an
// empty one included.
void ODSplitState::setSegmentsNaming(const std::string& v) {
  willChangeValueForKey("segmentsNaming");
  if (naming_ != v)
    naming_ = v;
  didChangeValueForKey("segmentsNaming");
}

}  // namespace od
