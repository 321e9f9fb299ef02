/*
 * Keeps a rectangle as whole pixels counted from the image's top left and converts to the chosen
 * unit only on the way in and out. Sizes and far edges are stored side by side; typeMode_ says
 * which pair counts, and a change of mode works out the new pair from the old. The constructor
 * turns a selection with its origin at the bottom left into this form, and appliedRect() turns it
 * back. load() is meant for a fresh state, as its lossless step snaps the rectangle just built.
 * Changes are announced by key name to observers.
 */
#include "Controllers/Dialogs/ODSelectionOptionsState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

namespace {
// A picture without a usable resolution counts as 72 ppi.
double usableDpi(double dpi) { return std::isfinite(dpi) && dpi > 0 ? dpi : 72.0; }

// Drops the fraction, so 12.9 gives 12 and -3.7 gives -3; infinities and NaN give 0. The limit
// keeps the cast defined and leaves room to add or subtract two results without overflowing 64
// bits.
std::int64_t truncatedPixels(double v) {
  if (!std::isfinite(v)) return 0;
  return std::int64_t(std::clamp(v, -9.0e15, 9.0e15));
}
}  // namespace

// Negative image sides count as 0, and the resolutions are made positive here because fromPixel()
// divides by them.
ODSelectionOptionsState::ODSelectionOptionsState(std::int64_t imageWidth, std::int64_t imageHeight, double xDpi,
                                                 double yDpi, std::optional<CGRect> selection)
    : imageWidth_(std::max<std::int64_t>(imageWidth, 0)),
      imageHeight_(std::max<std::int64_t>(imageHeight, 0)),
      xDpi_(usableDpi(xDpi)),
      yDpi_(usableDpi(yDpi)) {
  // An empty selection is treated like none.
  if (selection && !CGRectIsEmpty(*selection)) {
    const CGRect r = *selection;
    left_ = truncatedPixels(r.origin.x);
    width_ = truncatedPixels(r.size.width);
    height_ = truncatedPixels(r.size.height);
    right_ = left_ + width_;
    // Flips the vertical axis. In an image 600 high, a selection from y 100 with height 200 has
    // its upper side at 300 from the bottom, so top is 600 - 300 = 300 and bottom is 500.
    top_ = imageHeight_ - truncatedPixels(r.origin.y + r.size.height);
    bottom_ = top_ + height_;
  } else {
    // left_ and top_ keep their initial 0.
    right_ = width_ = imageWidth_;
    bottom_ = height_ = imageHeight_;
  }
}

// An inch is 25.4 mm, so 10 mm at 300 dpi is 118.11 and gives 118 pixels. The resolution plays no
// part when the unit is pixels.
std::int64_t ODSelectionOptionsState::toPixel(double value, double dpi) const {
  switch (unit_) {
    case kMillimetres: return truncatedPixels(value * dpi / 25.4);
    case kInches: return truncatedPixels(value * dpi);
    default: return truncatedPixels(value);
  }
}

double ODSelectionOptionsState::fromPixel(std::int64_t pixels, double dpi) const {
  switch (unit_) {
    case kMillimetres: return double(pixels) * 25.4 / dpi;
    case kInches: return double(pixels) / dpi;
    default: return double(pixels);
  }
}

// The notice before and the one after must enclose the assignment, so that observers can tell the
// old summary from the new. field refers to one of the six rectangle members.
void ODSelectionOptionsState::storePixels(std::int64_t& field, std::int64_t pixels) {
  willChangeValueForKey("selectionSummary");
  field = pixels;
  didChangeValueForKey("selectionSummary");
}

// Each setter changes its one value and leaves the rest: after setLeft() neither width_ nor right_
// has moved. Which of them then fixes the far side depends on typeMode_.
void ODSelectionOptionsState::setLeft(double v) { storePixels(left_, inputXToPixel(v)); }
void ODSelectionOptionsState::setTop(double v) { storePixels(top_, inputYToPixel(v)); }
void ODSelectionOptionsState::setRight(double v) { storePixels(right_, inputXToPixel(v)); }
void ODSelectionOptionsState::setBottom(double v) { storePixels(bottom_, inputYToPixel(v)); }
void ODSelectionOptionsState::setWidth(double v) { storePixels(width_, inputXToPixel(v)); }
void ODSelectionOptionsState::setHeight(double v) { storePixels(height_, inputYToPixel(v)); }

// An unknown unit, such as a stored 7, becomes pixels. All six values are announced though no
// pixel changes, because their getters compute with unit_.
void ODSelectionOptionsState::setSelectionUnit(std::int64_t unit) {
  if (unit < kPixels || unit > kInches) unit = kPixels;
  static const char* const keys[] = {"selectionSummary", "left", "top", "width", "height", "right", "bottom"};
  for (const char* k : keys) willChangeValueForKey(k);
  unit_ = unit;
  for (const char* k : keys) didChangeValueForKey(k);
}

ODFieldFormat ODSelectionOptionsState::widthHeightFormatter() const {
  return unit_ == kPixels ? ODFieldFormat{2, 16000, 0} : ODFieldFormat{0.1, 8000, 2};
}

void ODSelectionOptionsState::setTypeMode(std::int64_t mode) {
  mode = mode == 1 ? 1 : 0;
  // Leaving early matters: working out the pair again would replace values typed in the current
  // mode with ones from the other, idle pair.
  if (mode == typeMode_) return;
  willChangeValueForKey("selectionSummary");
  typeMode_ = mode;
  if (mode == 1) {
    willChangeValueForKey("right");
    willChangeValueForKey("bottom");
    // The idle pair may be out of date, so it is rebuilt from the one in use: left 10 and width
    // 100 give right 110. Values on the 8-pixel grid stay on it, as sums and differences of
    // multiples of 8 are multiples too.
    right_ = left_ + width_;
    bottom_ = top_ + height_;
    didChangeValueForKey("right");
    didChangeValueForKey("bottom");
  } else {
    willChangeValueForKey("width");
    willChangeValueForKey("height");
    width_ = right_ - left_;
    height_ = bottom_ - top_;
    didChangeValueForKey("width");
    didChangeValueForKey("height");
  }
  announce({"typeMode"});
  didChangeValueForKey("selectionSummary");
}

std::int64_t ODSelectionOptionsState::loslessValueFromValue(std::int64_t value, std::int64_t maxValue) {
  // Floor to a multiple of 8, also for negative values.
  const std::int64_t base = value >= 0 ? value / 8 * 8 : -((-value + 7) / 8) * 8;
  // 12 is 4 above 8 and goes down to 8; 13 is 5 above and goes up to 16, unless the maximum is
  // below 16, when it stays at 8. For -3 the base is -8, the distance 5 and the result 0, given a
  // maximum of at least 0.
  if (value - base < 5 || base + 8 > maxValue) return base;
  return base + 8;
}

double ODSelectionOptionsState::value(Field field) const {
  switch (field) {
    case Field::left: return left();
    case Field::top: return top();
    case Field::right: return right();
    case Field::bottom: return bottom();
    case Field::width: return width();
    case Field::height: return height();
  }
  return 0;
}

void ODSelectionOptionsState::setValue(Field field, double v) {
  switch (field) {
    case Field::left: setLeft(v); break;
    case Field::top: setTop(v); break;
    case Field::right: setRight(v); break;
    case Field::bottom: setBottom(v); break;
    case Field::width: setWidth(v); break;
    case Field::height: setHeight(v); break;
  }
}

// The typed value becomes pixels before it snaps, so the grid holds in any unit: 1.1 inches at 72
// dpi is 79 pixels and snaps to 80 in an image large enough.
void ODSelectionOptionsState::endEdit(Field field, double v) {
  setValue(field, v);
  if (!useJPEGCropping_) return;
  // Picks the image side that limits the snapping; top, bottom and height go by the image's
  // height.
  const bool horizontal = field == Field::left || field == Field::right || field == Field::width;
  std::int64_t* stored = field == Field::left     ? &left_
                         : field == Field::top    ? &top_
                         : field == Field::right  ? &right_
                         : field == Field::bottom ? &bottom_
                         : field == Field::width  ? &width_
                                                  : &height_;
  storePixels(*stored, loslessValueFromValue(*stored, horizontal ? imageWidth_ : imageHeight_));
}

// Snaps only when the flag goes from off to on; turning it off leaves the snapped values. Each
// value snaps by itself, so right need not equal left plus width afterwards.
void ODSelectionOptionsState::setUseJPEGCropping(bool on) {
  if (on && !useJPEGCropping_) {
    // The grid is one of pixels whatever the unit shown, so the stored pixels snap
    // (a millimetre value snapped to multiples of 8 would miss the blocks).
    willChangeValueForKey("selectionSummary");
    left_ = loslessValueFromValue(left_, imageWidth_);
    right_ = loslessValueFromValue(right_, imageWidth_);
    width_ = loslessValueFromValue(width_, imageWidth_);
    height_ = loslessValueFromValue(height_, imageHeight_);
    top_ = loslessValueFromValue(top_, imageHeight_);
    bottom_ = loslessValueFromValue(bottom_, imageHeight_);
    didChangeValueForKey("selectionSummary");
    announce({"left", "right", "width", "height", "top", "bottom"});
  }
  useJPEGCropping_ = on;
}

// Gives pixels whatever unit is shown. A translated format must keep the same placeholders in the
// same order, and the casts to long match its %ld.
std::string ODSelectionOptionsState::selectionSummary() const {
  char text[256];
  if (typeMode_ == 1)
    std::snprintf(text, sizeof text,
                  getLocalizedString("Left: %ld, top: %ld, right: %ld, bottom: %ld (pixel) ").c_str(), long(left_),
                  long(top_), long(right_), long(bottom_));
  else
    std::snprintf(text, sizeof text,
                  getLocalizedString("Left: %ld, top: %ld, width: %ld, height: %ld (pixel) ").c_str(), long(left_),
                  long(top_), long(width_), long(height_));
  char at[96];
  // Equal resolutions are given once, as in "at 300.0 ppi".
  if (xDpi_ == yDpi_)
    std::snprintf(at, sizeof at, getLocalizedString("at %.1lf ppi").c_str(), xDpi_);
  else
    std::snprintf(at, sizeof at, getLocalizedString("at %.1lfx%.1lf ppi").c_str(), xDpi_, yDpi_);
  return std::string(text) + at;
}

CGRect ODSelectionOptionsState::appliedRect() const {
  std::int64_t x = left_, y = top_, w = width_, h = height_;
  if (typeMode_ == 1) {
    // Edges may be typed in either order: left 500 and right 200 give x 200 and width 300.
    x = std::min(left_, right_);
    w = std::llabs(right_ - left_);
    y = std::min(top_, bottom_);
    h = std::llabs(bottom_ - top_);
  }
  // In an image 800 wide, left 700 and width 200 leave a width of 100. A left edge at or beyond
  // 800 leaves 0 or less, which the caller has to check for.
  if (x + w > imageWidth_) w = imageWidth_ - x;
  if (y + h > imageHeight_) h = imageHeight_ - y;
  // Reverses the constructor's flip: top 300 and height 200 in an image 600 high give y 100 again.
  return CGRectMake(double(x), double(imageHeight_ - (y + h)), double(w), double(h));
}

// The order counts. The lossless flag snaps the rectangle first; setTypeMode() then derives right
// and bottom from the snapped values if edge mode was stored. The key strings must match those in
// storePrefs() letter for letter.
void ODSelectionOptionsState::load() {
  setSelectionUnit(integerDefault("ODSelectionUnit", 0));
  setUseJPEGCropping(boolDefault("ODUseLosslessCroppingIfPossible", false));
  predefinedWidth_ = integerDefault("ODPrefdefinedWidth", 300);
  predefinedHeight_ = integerDefault("ODPrefdefinedHeight", 200);
  transparentCopy_ = recordInteger("useTransparentCopy") != 0;
  setTypeMode(recordInteger("selectionWidthAndHeight"));
  cropWidth_ = integerDefault("ODCropWidth", 768);
  cropHeight_ = integerDefault("ODCropHeight", 512);
  // Goes through the setter to be held to 72 to 600, so a stored 50 becomes 72.
  setCropResolution(integerDefault("ODCropResolution", 72));
  cropUponReturn_ = boolDefault("ODCropUponReturn", false);
  goldenRatio_ = integerDefault("ODCropGoldenRatio", 0);
  drawFromCenter_ = boolDefault("ODDrawFromCenter", false);
  announce({"predefinedWidth", "predefinedHeight", "transparentCopy", "cropWidth", "cropHeight", "cropResolution",
            "cropUponReturn", "goldenRatio", "drawFromCenter"});
}

// Without a defaults store the first group is skipped, while the mode and the transparency flag
// still go to the record, where load() looks for them.
void ODSelectionOptionsState::storePrefs() {
  if (ODUserDefaultsStore* d = standardDefaults()) {
    d->setBool(useJPEGCropping_, "ODUseLosslessCroppingIfPossible");
    d->setInteger(predefinedWidth_, "ODPrefdefinedWidth");
    d->setInteger(predefinedHeight_, "ODPrefdefinedHeight");
    d->setInteger(cropWidth_, "ODCropWidth");
    d->setInteger(cropHeight_, "ODCropHeight");
    d->setInteger(cropResolution_, "ODCropResolution");
    d->setBool(cropUponReturn_, "ODCropUponReturn");
    d->setInteger(unit_, "ODSelectionUnit");
    d->setInteger(goldenRatio_, "ODCropGoldenRatio");
    d->setBool(drawFromCenter_, "ODDrawFromCenter");
  }
  setRecordValue("selectionWidthAndHeight", PropertyValue(typeMode_));
  setRecordValue("useTransparentCopy", PropertyValue(std::int64_t(transparentCopy_ ? 1 : 0)));
}

// Yellow is the answer without a store, without stored data or when the data does not decode to a
// colour. The key must stay the same as in setGoldenRatioColor().
std::shared_ptr<ArchivedColor> ODSelectionOptionsState::goldenRatioColor() {
  if (ODUserDefaultsStore* d = standardDefaults()) {
    const PropertyValue stored = d->objectForKey("ODSeletionGoldenRatioColor");
    if (const auto* data = stored.asData())
      if (auto c = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*data)) return calibratedRGBColor(*c);
  }
  return ArchivedColor::yellowColor();
}

void ODSelectionOptionsState::setGoldenRatioColor(const ArchivedColor& colour) {
  if (ODUserDefaultsStore* d = standardDefaults())
    d->setObject(PropertyValue(KeyedArchiver::archivedDataWithRootObject(colour)), "ODSeletionGoldenRatioColor");
}

// Returns the stored number unchecked; the caller compares it with the tabs it has.
std::int64_t ODSelectionOptionsState::selectedTab() { return integerDefault("ODSelectionOptionsTab", 0); }

void ODSelectionOptionsState::setSelectedTab(std::int64_t tab) {
  if (ODUserDefaultsStore* d = standardDefaults()) d->setInteger(tab, "ODSelectionOptionsTab");
}

}  // namespace od
