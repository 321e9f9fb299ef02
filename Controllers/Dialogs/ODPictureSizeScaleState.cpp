/*
 * Keeps pixel size, print size and resolution in step while one of them is edited in the picture
 * scaling dialog. W_ and H_ are pixels, SW_ and SH_ inches, RX_ and RY_ pixels per inch, and the
 * members with a 0 are the image's own values. With scalePicture_ on, the pixels follow a new
 * print size or resolution; with it off, those two follow each other and the pixels stay.
 * prepareToShow has to run before the setters, and performOk limits the size and stores it. A
 * smaller state at the end handles a target pixel count.
 */
#include "Controllers/Dialogs/ODPictureSizeScaleState.h"

#include <algorithm>
#include <cstdio>

#include "Backend/Utils/Services/ODUtilities.h"

namespace od {
namespace {

// A double, because std::clamp needs its limits in the type of W_ and H_.
constexpr double kMaxSide = 64000.0;

std::string threeDecimals(double v) {
  char buf[64];
  // Infinity and NaN read as 0.000, and snprintf cuts a number too long for the buffer.
  std::snprintf(buf, sizeof buf, "%.3f", std::isfinite(v) ? v : 0.0);
  return buf;
}

std::string oneDecimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", std::isfinite(v) ? v : 0.0);
  return buf;
}

// A divisor that is never 0: sizes and resolutions of 0 count as 1.
double nonZero(double v) { return v > 0 && std::isfinite(v) ? v : 1.0; }

}  // namespace

ODPictureSizeScaleState::ODPictureSizeScaleState(std::int64_t width, std::int64_t height, double xDpi, double yDpi,
                                                 std::int64_t bitsProPixel, std::uint64_t pictureType,
                                                 bool usingLastValues)
    : width_(width),
      height_(height),
      xDpi_(xDpi),
      yDpi_(yDpi),
      bitsProPixel_(bitsProPixel),
      pictureType_(pictureType),
      usingLastValues_(usingLastValues) {}

std::string ODPictureSizeScaleState::algorithmNameWithIndex(std::int64_t index) {
  static const char* const kNames[] = {"QuickDraw/Quartz", "Bicubic", "Bicubic with dither", "Smooth",
                                       "Box",              "Triangle", "Bell",                "B-Spline",
                                       "Sinus",            "Lanczos 3", "Mitchell"};
  // Algorithms count from 1, and an index outside 1 to 11 gives an empty name.
  return index >= 1 && index <= 11 ? kNames[index - 1] : std::string();
}

void ODPictureSizeScaleState::prepareToShow() {
  if (usingLastValues_)
    title_ = "Scale with last values";
  scalePicture_ = recordInteger("scalePicture") != 0;
  widthUnit_ = recordInteger("sizeWidthUnit");
  heightUnit_ = recordInteger("sizeHeightUnit");
  xResUnit_ = recordInteger("sizeXResUnit");
  yResUnit_ = recordInteger("sizeYResUnit");
  scaleProportional_ = recordInteger("scaleProportional") != 0;
  scaleMovie_ = boolDefault("ODScaleMovie", true);
  // Where no algorithm can be chosen, 1 is used, and performOk then leaves the stored choice
  // alone.
  scalingAlgorithm_ = enableScalingAlgorithm() ? recordInteger("scalingAlgorithm") : 1;

  const std::int64_t edited = integerDefault("ODScaleLastEditedItem", 0);
  const std::int64_t lastW = integerDefault("ODScaleLastWidthPixel", 1024);
  const std::int64_t lastH = integerDefault("ODScaleLastHeightPixel", 768);
  // The last size needs both sides above 0; otherwise the dialog starts from the image's own size
  // and resolution.
  if (usingLastValues_ && lastW > 0 && lastH > 0) {
    W_ = double(lastW);
    H_ = double(lastH);
    if (scaleProportional_) {
      // The side edited last leads and the other follows this image's shape. With 1024x768 stored
      // and an image of 3000x4000, a width edit (0 or 1) gives 1024 x 1365.33 and a height edit (2
      // or 3) gives 576 x 768.
      if (edited == 2 || edited == 3)
        W_ = double(width_) * H_ / nonZero(double(height_));
      else
        H_ = double(height_) * W_ / nonZero(double(width_));
    }
    // Until the dialog has once been confirmed there is no stored reference
    // resolution: the image's own stands in for it.
    RX_ = recordDouble("scaleRefXRes");
    RY_ = recordDouble("scaleRefYRes");
    // Written as !(RX_ > 0) because that is also true for NaN, which RX_ <= 0 would let through.
    if (!(RX_ > 0) || !std::isfinite(RX_))
      RX_ = xDpi_;
    if (!(RY_ > 0) || !std::isfinite(RY_))
      RY_ = yDpi_;
  } else {
    W_ = double(width_);
    H_ = double(height_);
    RX_ = xDpi_;
    RY_ = yDpi_;
  }
  // The resolutions divide the pixel sizes from here on, so a 0 has to be replaced first.
  RX_ = nonZero(RX_);
  RY_ = nonZero(RY_);
  SW_ = W_ / RX_;
  SH_ = H_ / RY_;
  // Later edits take percentages and proportions from these values and not from the current size,
  // so rounding does not build up from edit to edit.
  W0_ = width_;
  H0_ = height_;
  X0_ = nonZero(xDpi_);
  Y0_ = nonZero(yDpi_);

  scaleDither_ = recordInteger("scaleWithDither") != 0;
  usesGammaAware_ = recordInteger("usesGammaAware") != 0;
  resetDisplayScale_ = boolDefault("ODResetDisplayScaleTo100PercentAfterScale", false);
  convertTransparent_ = boolDefault("ODScaleConvertTransparentColorToOpacifier", true);
  announce({"dimensionWidthPixel", "dimensionHeightPixel", "dimensionWidthPercent", "dimensionHeightPercent",
            "sizeWidth", "sizeHeight", "sizeXRes", "sizeYRes", "dimensionMemory", "scalePicture",
            "scaleProportional", "enabledDimensions", "enableScaleMovie"});

  // The field edited last gets the focus. With scaling off the focus goes to the print width
  // instead, whatever was edited.
  if (!scalePicture_)
    focus_ = Focus::printWidth;
  else if (edited == 1)
    focus_ = Focus::widthPercent;
  else if (edited == 2)
    focus_ = Focus::heightPixel;
  else if (edited == 3)
    focus_ = Focus::heightPercent;
  else
    focus_ = Focus::widthPixel;
}

// The items are 0 for width in pixels, 1 for width in percent, 2 and 3 for the same of the height.
// The item is written at the edit, not at OK, so it stays after a cancelled dialog too.
void ODPictureSizeScaleState::storeLastEdited(std::int64_t item) {
  if (ODUserDefaultsStore* d = standardDefaults())
    d->setInteger(item, "ODScaleLastEditedItem");
}

// The width changed by an edit: the proportional height and the print sizes follow.
void ODPictureSizeScaleState::widthChanged(bool derived) {
  // For a 4000x3000 image a width of 1001 gives 3000 * 1001 / 4000 = 750.75, so the height becomes
  // 751.
  if (scaleProportional_) {
    H_ = double(roundAway(double(H0_) * W_ / nonZero(double(W0_))));
    SH_ = H_ / RY_;
  }
  // derived is false when setSizeWidth calls: the print width was typed then and W_ came from it,
  // so it must not be worked out again.
  if (derived)
    SW_ = W_ / RX_;
  announce({"dimensionWidthPixel", "dimensionWidthPercent", "dimensionHeightPixel", "dimensionHeightPercent",
            "sizeWidth", "sizeHeight", "dimensionMemory"});
}

// The counterpart of widthChanged with the height leading; derived tells here whether SH_ has to
// follow.
void ODPictureSizeScaleState::heightChanged(bool derived) {
  if (scaleProportional_) {
    W_ = double(roundAway(double(W0_) * H_ / nonZero(double(H0_))));
    SW_ = W_ / RX_;
  }
  if (derived)
    SH_ = H_ / RY_;
  announce({"dimensionWidthPixel", "dimensionWidthPercent", "dimensionHeightPixel", "dimensionHeightPercent",
            "sizeWidth", "sizeHeight", "dimensionMemory"});
}

void ODPictureSizeScaleState::setDimensionWidthPixel(std::int64_t n) {
  W_ = double(n);
  widthChanged(true);
  storeLastEdited(0);
}

void ODPictureSizeScaleState::setDimensionWidthPercent(double p) {
  // This may leave a fraction, as 12.5% of 1001 is 125.125; dimensionMemory and the stored pixel
  // size round it later.
  W_ = double(W0_) * p / 100.0;
  widthChanged(true);
  storeLastEdited(1);
}

void ODPictureSizeScaleState::setDimensionHeightPixel(std::int64_t n) {
  H_ = double(n);
  heightChanged(true);
  storeLastEdited(2);
}

void ODPictureSizeScaleState::setDimensionHeightPercent(double p) {
  H_ = double(H0_) * p / 100.0;
  heightChanged(true);
  storeLastEdited(3);
}

double ODPictureSizeScaleState::dimensionWidthPercent() const { return W_ / nonZero(double(W0_)) * 100.0; }
double ODPictureSizeScaleState::dimensionHeightPercent() const { return H_ / nonZero(double(H0_)) * 100.0; }

// Unit 1 is inches and any other value centimetres, so 10 inches read 10.000 or 25.400.
std::string ODPictureSizeScaleState::sizeWidth() const { return threeDecimals(widthUnit_ == 1 ? SW_ : SW_ * 2.54); }
std::string ODPictureSizeScaleState::sizeHeight() const {
  return threeDecimals(heightUnit_ == 1 ? SH_ : SH_ * 2.54);
}
// A resolution goes the other way, being counted per length: 300 per inch read 118.110 per
// centimetre.
std::string ODPictureSizeScaleState::sizeXRes() const { return threeDecimals(xResUnit_ == 1 ? RX_ : RX_ / 2.54); }
std::string ODPictureSizeScaleState::sizeYRes() const { return threeDecimals(yResUnit_ == 1 ? RY_ : RY_ / 2.54); }

void ODPictureSizeScaleState::setSizeWidth(double v) {
  if (!std::isfinite(v))
    return;
  // While scaling, the resolution is held and the pixels follow: 5 inches at 300 ppi make 1500
  // pixels.
  if (scalePicture_) {
    SW_ = lengthInInches(v, widthUnit_);
    W_ = SW_ * RX_;
    widthChanged(false);
    return;
  }
  // Only the resolution changes; a print size of 0 would make it unbounded, so the
  // resolution stays as it is then.
  const double inches = lengthInInches(v, widthUnit_);
  if (inches > 0) {
    // The image's pixels spread over the typed length give the resolution: 3000 pixels on 10
    // inches are 300 ppi.
    RX_ = double(W0_) / inches;
    if (scaleProportional_) {
      RY_ = RX_;
      SH_ = H_ / RY_;
    }
  }
  // Also runs after a length of 0, so the field returns to the size that the unchanged resolution
  // gives.
  SW_ = W_ / RX_;
  announce({"sizeWidth", "sizeHeight", "sizeXRes", "sizeYRes"});
}

// Works like setSizeWidth with the axes exchanged: the height leads, and when proportional the
// width or the horizontal resolution follows.
void ODPictureSizeScaleState::setSizeHeight(double v) {
  if (!std::isfinite(v))
    return;
  if (scalePicture_) {
    SH_ = lengthInInches(v, heightUnit_);
    H_ = SH_ * RY_;
    heightChanged(false);
    return;
  }
  const double inches = lengthInInches(v, heightUnit_);
  if (inches > 0) {
    RY_ = double(H0_) / inches;
    if (scaleProportional_) {
      RX_ = RY_;
      SW_ = W_ / RX_;
    }
  }
  SH_ = H_ / RY_;
  announce({"sizeWidth", "sizeHeight", "sizeXRes", "sizeYRes"});
}

void ODPictureSizeScaleState::setSizeXRes(double r) {
  const double ppi = resolutionInInch(r, xResUnit_);
  // A resolution of 0, below 0 or not finite is dropped before a member changes, since RX_ is used
  // as a divisor.
  if (!(ppi > 0) || !std::isfinite(ppi))
    return;
  RX_ = ppi;
  // While scaling, the print size is held: 10 inches going from 300 to 150 ppi drop from 3000 to
  // 1500 pixels. Otherwise the pixels are held, and 3000 of them at 150 ppi print 20 inches wide.
  if (scalePicture_) {
    if (scaleProportional_) {
      RY_ = RX_;
      H_ = double(roundAway(SH_ * RY_));
    }
    W_ = double(roundAway(SW_ * RX_));
  } else {
    if (scaleProportional_) {
      RY_ = RX_;
      SH_ = H_ / RY_;
    }
    SW_ = W_ / RX_;
  }
  announce({"sizeXRes", "sizeYRes", "sizeWidth", "sizeHeight", "dimensionWidthPixel", "dimensionHeightPixel",
            "dimensionWidthPercent", "dimensionHeightPercent", "dimensionMemory"});
}

// Works like setSizeXRes with the vertical resolution leading; when proportional, RX_ takes its
// value.
void ODPictureSizeScaleState::setSizeYRes(double r) {
  const double ppi = resolutionInInch(r, yResUnit_);
  if (!(ppi > 0) || !std::isfinite(ppi))
    return;
  RY_ = ppi;
  if (scalePicture_) {
    if (scaleProportional_) {
      RX_ = RY_;
      W_ = double(roundAway(SW_ * RX_));
    }
    H_ = double(roundAway(SH_ * RY_));
  } else {
    if (scaleProportional_) {
      RX_ = RY_;
      SW_ = W_ / RX_;
    }
    SH_ = H_ / RY_;
  }
  announce({"sizeXRes", "sizeYRes", "sizeWidth", "sizeHeight", "dimensionWidthPixel", "dimensionHeightPixel",
            "dimensionWidthPercent", "dimensionHeightPercent", "dimensionMemory"});
}

// The length stays in inches inside, so the unit changes only how it reads; the next typed number
// is taken in the new unit.
void ODPictureSizeScaleState::setSizeWidthUnit(std::int64_t u) {
  widthUnit_ = u;
  announce({"sizeWidthUnit", "sizeWidth"});
}
void ODPictureSizeScaleState::setSizeHeightUnit(std::int64_t u) {
  heightUnit_ = u;
  announce({"sizeHeightUnit", "sizeHeight"});
}
void ODPictureSizeScaleState::setSizeXResUnit(std::int64_t u) {
  xResUnit_ = u;
  announce({"sizeXResUnit", "sizeXRes"});
}
void ODPictureSizeScaleState::setSizeYResUnit(std::int64_t u) {
  yResUnit_ = u;
  announce({"sizeYResUnit", "sizeYRes"});
}

void ODPictureSizeScaleState::setScaleProportional(bool f) {
  scaleProportional_ = f;
  // With scaling on this runs for either value of f: the height returns to the image's proportions
  // for the current width and the resolutions to the image's own. With scaling off only the flag
  // changes.
  if (scalePicture_) {
    H_ = double(H0_) * W_ / nonZero(double(W0_));
    RX_ = X0_;
    RY_ = Y0_;
    SW_ = W_ / RX_;
    SH_ = H_ / RY_;
  }
  announce({"scaleProportional", "dimensionWidthPixel", "dimensionHeightPixel", "dimensionWidthPercent",
            "dimensionHeightPercent", "sizeWidth", "sizeHeight", "sizeXRes", "sizeYRes", "dimensionMemory"});
}

void ODPictureSizeScaleState::setScalePicture(bool f) {
  scalePicture_ = f;
  // Switching in either direction starts again from the image's own pixel size, so a size typed
  // before is dropped.
  W_ = double(width_);
  H_ = double(height_);
  focus_ = f ? Focus::widthPixel : Focus::printWidth;
  announce({"scalePicture", "enableScaleMovie", "enabledDimensions", "dimensionWidthPixel", "dimensionHeightPixel",
            "dimensionWidthPercent", "dimensionHeightPercent", "dimensionMemory"});
}

void ODPictureSizeScaleState::setScaleDither(bool f) {
  scaleDither_ = f;
  announce({"scaleDither"});
}

void ODPictureSizeScaleState::setUsesGammaAware(bool f) {
  usesGammaAware_ = f;
  announce({"usesGammaAware"});
}

std::string ODPictureSizeScaleState::dimensionMemory() const {
  // Held to a size a row length can describe; the product is 64-bit.
  const std::int64_t w = std::clamp<std::int64_t>(roundAway(W_), 0, 1 << 24);
  const std::int64_t h = std::clamp<std::int64_t>(roundAway(H_), 0, 1 << 24);
  const ODUtilities& u = ODUtilities::sharedUtilities();
  const std::int64_t bytes = h * u.nativeBPSModify(SInt32(bitsProPixel_), SInt32(w));
  const std::string m = u.bytesInString(bytes, true);
  // The percentages come from the rounded pixels, not from W_ and H_, so they match the size
  // printed before them.
  const std::string pw = oneDecimal(double(w) / double(W0_ == 0 ? 1 : W0_) * 100.0);
  const std::string ph = oneDecimal(double(h) / double(H0_ == 0 ? 1 : H0_) * 100.0);
  std::string line = m + " at " + std::to_string(w) + "x" + std::to_string(h) + " pixel, " + pw + "%";
  // The texts are compared, not the numbers: 4000x3000 scaled to 1001x751 is 25.025% and 25.033%,
  // both read 25.0, and the value is written once.
  if (pw != ph)
    line += "x" + ph + "%";
  return line;
}

void ODPictureSizeScaleState::performOk() {
  setRecordValue("scaleProportional", PropertyValue(std::int64_t(scaleProportional_)));
  setRecordValue("scalePicture", PropertyValue(std::int64_t(scalePicture_)));
  // At most 64,000 on a side, and at least one pixel: a print size of 0 or a tiny
  // percentage must not reach the scale operation as an empty image.
  W_ = std::clamp(std::isfinite(W_) ? W_ : 1.0, 1.0, kMaxSide);
  // The limited values replace W_ and H_ themselves, so reading the size after OK agrees with what
  // is stored below.
  H_ = std::clamp(std::isfinite(H_) ? H_ : 1.0, 1.0, kMaxSide);
  ODUserDefaultsStore* d = standardDefaults();
  // A picture of type kNoFilm leaves the stored movie setting as it was.
  if (pictureType_ != kNoFilm && d)
    d->setBool(scaleMovie_, "ODScaleMovie");
  // Without this test the 1 that prepareToShow puts in when no algorithm can be chosen would
  // overwrite the user's stored choice.
  if (enableScalingAlgorithm())
    setRecordValue("scalingAlgorithm", PropertyValue(scalingAlgorithm_));
  if (d) {
    d->setInteger(roundAway(W_), "ODScaleLastWidthPixel");
    d->setInteger(roundAway(H_), "ODScaleLastHeightPixel");
    // Taken from the limited size before rounding: 2000 of 4000 pixels store 50.
    d->setDouble(W_ * 100.0 / nonZero(double(width_)), "ODScaleLastWidthPercent");
    d->setDouble(H_ * 100.0 / nonZero(double(height_)), "ODScaleLastHeightPercent");
  }
  // prepareToShow reads these back as the starting resolution when it opens with the last values.
  setRecordValue("scaleRefXRes", PropertyValue(RX_));
  setRecordValue("scaleRefYRes", PropertyValue(RY_));
  setRecordValue("usesGammaAware", PropertyValue(std::int64_t(usesGammaAware_)));
  setRecordValue("sizeWidthUnit", PropertyValue(widthUnit_));
  setRecordValue("sizeHeightUnit", PropertyValue(heightUnit_));
  setRecordValue("sizeXResUnit", PropertyValue(xResUnit_));
  setRecordValue("sizeYResUnit", PropertyValue(yResUnit_));
  if (d) {
    d->setBool(resetDisplayScale_, "ODResetDisplayScaleTo100PercentAfterScale");
    d->setBool(convertTransparent_, "ODScaleConvertTransparentColorToOpacifier");
  }
}

void ODPictureSizeScaleToPixelCountState::prepareToShow() {
  // The same rule as in the scaling dialog, and both share the stored algorithm, so a choice
  // confirmed in one appears in the other.
  algorithm_ = enableAlgorithm() ? recordInteger("scalingAlgorithm") : 1;
  pixels_ = recordInteger("scalePixelCount");
  announce({"pixels", "algorithm"});
}

void ODPictureSizeScaleToPixelCountState::setPixels(std::int64_t n) {
  // Takes the number as typed, also outside the limits, which are applied at OK.
  pixels_ = n;
  announce({"pixels"});
}

void ODPictureSizeScaleToPixelCountState::performOk() {
  if (enableAlgorithm())
    setRecordValue("scalingAlgorithm", PropertyValue(algorithm_));
  // Only the stored count is held between kMinPixels and kMaxPixels; pixels_ itself keeps the
  // typed number after OK.
  setRecordValue("scalePixelCount", PropertyValue(std::clamp(pixels_, kMinPixels, kMaxPixels)));
}

}  // namespace od
