/*
 * Turns typed sizes, paper presets, resolution and depth into whole pixels and a memory estimate
 * for a new image. Pixels are the stored truth; the size texts are computed from them, and each
 * reading also keeps the shown number. A change of resolution needs that shown number to work out
 * new pixels for a print size. Setters therefore change the value, announce the keys that depend
 * on it and read the text again. prepareToShow() loads the defaults, and performOk() writes them
 * back.
 */
#include "Controllers/Dialogs/ODNewDocumentState.h"

#include <algorithm>
#include <cstdlib>

#include "Backend/Utils/Services/ODUtilities.h"

namespace od {

// Index 1 gives 1 bit and every step doubles it: index 4 gives 8 bits, index 7 gives 64.
std::int64_t ODNewDocumentState::bitsForDepth(std::int64_t index) {
  return index >= 1 && index <= 7 ? std::int64_t(1) << (index - 1) : 0;
}

// Depths below 8 bits are counted as a whole byte per pixel, so this is not bitsForDepth() divided
// by 8.
std::int64_t ODNewDocumentState::bytesForDepth(std::int64_t index) {
  static const std::int64_t kBytes[] = {1, 1, 1, 1, 2, 4, 8};
  return index >= 1 && index <= 7 ? kBytes[index - 1] : 0;
}

void ODNewDocumentState::prepareToShow() {
  // The resolution comes first because setting the units below already formats the sizes with it.
  resolution_ = integerDefault("ODDefaultResolution", 72);
  setDocumentWidthMeasure(integerDefault("ODNewUnit1", 1));
  setDocumentHeightMeasure(integerDefault("ODNewUnit2", 1));
  width_ = integerDefault("ODDefaultWidth", 1024);
  height_ = integerDefault("ODDefaultHeight", 768);
  setDocumentDepth(integerDefault("ODDefaultIndex", 6));
  palette_ = integerDefault("ODDefaultPalette", 2);
  transparent_ = integerDefault("ODTransparentBackground", 0);
  announce({"presetKind", "sizeEnabled", "documentWidth", "documentHeight", "documentResolution", "documentPalette",
            "documentTransparentBackground", "memoryUsage"});
}

void ODNewDocumentState::performOk() {
  ODUserDefaultsStore* d = standardDefaults();
  if (!d)
    return;
  d->setInteger(widthUnit_, "ODNewUnit1");
  d->setInteger(heightUnit_, "ODNewUnit2");
  d->setInteger(resolution_, "ODDefaultResolution");
  d->setInteger(width_, "ODDefaultWidth");
  d->setInteger(height_, "ODDefaultHeight");
  d->setInteger(depth_, "ODDefaultIndex");
  d->setInteger(transparent_, "ODTransparentBackground");
  // The bit count is stored beside the index: index 6 is saved as 32.
  d->setInteger(bitsForDepth(depth_), "ODDefaultBitsProPixel");
  // Only depths up to 8 bits (index 4) store a palette; deeper images leave the saved one alone.
  // documentPalette() is called instead of reading the field, so that a palette the depth does not
  // allow is corrected first.
  if (depth_ <= 4)
    d->setInteger(documentPalette(), "ODDefaultPalette");
}

void ODNewDocumentState::setPresetKind(std::int64_t kind) {
  // The preset is stored at once, not at OK, because presetKind() and sizeEnabled() read it back
  // from the defaults.
  if (ODUserDefaultsStore* d = standardDefaults())
    d->setInteger(kind, "ODNewDocumentPreset");
  announce({"presetKind", "sizeEnabled"});
  struct Preset {
    std::int64_t unit;
    double width, height;
  };
  static const Preset kPresets[] = {{3, 21, 29.7}, {3, 29.7, 21}, {3, 14.8, 21},
                                    {3, 21, 14.8}, {4, 8.5, 11},  {4, 11, 8.5}};
  // Kinds 2 to 7 select rows 0 to 5. Any other kind, including 1 for a custom size, keeps the
  // current sizes.
  if (kind < 2 || kind > 7)
    return;
  const Preset& p = kPresets[kind - 2];
  // Units go before sizes: the size setters convert with the current unit, so 21 would otherwise
  // be taken in the old one.
  setDocumentWidthMeasure(p.unit);
  setDocumentHeightMeasure(p.unit);
  setDocumentWidth(p.width);
  setDocumentHeight(p.height);
}

std::int64_t ODNewDocumentState::pixelsFor(double v, std::int64_t unit) const {
  const ODUtilities& u = ODUtilities::sharedUtilities();
  // Held to the field's range first, so that a huge typed number cannot overflow.
  const double length = std::isfinite(v) ? std::clamp(v, -1.0e9, 1.0e9) : 0.0;
  // NaN and infinity arrive here as 0 and, like other values that are too small, end at 1 pixel.
  return u.valueInMarginTest(u.numberToIntWithKind(unit, length, double(resolution_)), kMinSide, kMaxSide);
}

std::string ODNewDocumentState::documentWidth() {
  const std::string text = ODUtilities::sharedUtilities().numberToStringWithKind(widthUnit_, width_, double(resolution_));
  // Parsing the finished text keeps the rounded number the user sees, such as 20.99, not the
  // unrounded length.
  displayedWidth_ = std::strtod(text.c_str(), nullptr);
  return text;
}

std::string ODNewDocumentState::documentHeight() {
  const std::string text =
      ODUtilities::sharedUtilities().numberToStringWithKind(heightUnit_, height_, double(resolution_));
  displayedHeight_ = std::strtod(text.c_str(), nullptr);
  return text;
}

void ODNewDocumentState::setDocumentWidth(double v) {
  width_ = pixelsFor(v, widthUnit_);
  announce({"documentWidth", "memoryUsage"});
  // Read for its side effect: the shown number is brought up to date even when no observer fetches
  // the text.
  documentWidth();
}

void ODNewDocumentState::setDocumentHeight(double v) {
  height_ = pixelsFor(v, heightUnit_);
  announce({"documentHeight", "memoryUsage"});
  documentHeight();
}

void ODNewDocumentState::setDocumentWidthMeasure(std::int64_t unit) {
  widthUnit_ = unit;
  announce({"documentWidthMeasure", "documentWidth"});
  documentWidth();
}

void ODNewDocumentState::setDocumentHeightMeasure(std::int64_t unit) {
  heightUnit_ = unit;
  announce({"documentHeightMeasure", "documentHeight"});
  documentHeight();
}

void ODNewDocumentState::setDocumentResolution(std::int64_t r) {
  resolution_ = std::clamp(r, kMinResolution, kMaxResolution);
  announce({"documentResolution"});
  // Print sizes stay as shown and the pixels follow the resolution; a size shown in
  // pixels keeps its pixels.
  if (widthUnit_ != 1) {
    // The shown length is converted afresh rather than scaling the old pixels: 20.99 cm gives 595
    // pixels at 72 ppi and 1190 at 144.
    width_ = pixelsFor(displayedWidth_, widthUnit_);
    height_ = pixelsFor(displayedHeight_, heightUnit_);
    announce({"documentWidth", "documentHeight", "memoryUsage"});
  }
}

void ODNewDocumentState::setDocumentDepth(std::int64_t index) {
  depth_ = index;
  // The palette is announced too, since its next reading may change with the depth.
  announce({"documentDepth", "memoryUsage", "documentPalette", "transparentCheckBoxEnabled"});
}

std::int64_t ODNewDocumentState::documentPalette() {
  // The correction is written back, so returning to 8 bits later does not bring the earlier
  // palette back.
  if (depth_ != 4 && palette_ >= 3)
    palette_ = 1;
  return palette_;
}

std::string ODNewDocumentState::memoryUsage() const {
  // The factors are 64-bit: 32,000 x 32,000 x 8 bytes is 8,192,000,000, beyond 32 bits.
  const std::int64_t bytes = width_ * height_ * bytesForDepth(depth_);
  return ODUtilities::sharedUtilities().bytesInString(bytes, true) + " (" + std::to_string(width_) + " x " +
         std::to_string(height_) + " pixels)";
}

}  // namespace od
