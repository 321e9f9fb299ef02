/*
 * Turns typed values and arrow keys into picture adjustments for two panels, each described by a
 * static table of rows. In the standard panel a setter clamps and stores a value, then hands it to
 * the bound document data; reset, last values and arrow keys take the same road through setValue.
 * An apply turns the values into named steps, runs them in order and stores the values for later.
 * The fast panel keeps numbers as given and loads them into its filters when a result is asked
 * for.
 */
#include "Controllers/ImageWindow/ODAdjustmentPanelRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

// ---- The standard panel -------------------------------------------------------------------

const std::array<ODAdjustValueRow, 9>& adjustValueRows() {
  using V = ODAdjustValue;
  // The rows must stand in the order of the enum, because adjustValueRow uses the enum value as
  // the index. The offset and divisor columns turn stored numbers into shown ones: gamma 45 is
  // shown as 0.45, brightness 130 as 30.
  static const std::array<ODAdjustValueRow, 9> rows = {{
      {V::brightness, "adjustBrightness", 100, "ODAdjustBrightnessLast", false, 100, 0, 200, 100, 1, -100, 100, 0},
      {V::contrast, "adjustContrast", 101, "ODAdjustContrastLast", false, 100, 0, 200, 100, 1, -100, 100, 0},
      {V::saturation, "adjustSaturation", 102, "ODAdjustSaturationLast", false, 100, 0, 200, 100, 1, -100, 100, 0},
      {V::gamma, "adjustGamma", 103, "ODAdjustGammaLast", false, 100, 10, 200, 0, 100, 0.1, 2, 2},
      {V::sharpness, "adjustSharpness", 104, "ODAdjustSharpnessLast", false, 0, 0, 500, 0, 1, 0, 500, 0},
      {V::levels, "adjustLevels", 105, "ODAdjustLevelsLast", false, 100, 0, 200, 100, 1, -100, 100, 0},
      {V::rotate, "adjustRotate", 106, "ODAdjustRotateLast", false, 100, 0, 200, 100, 10, -10, 10, 2},
      {V::shadows, "adjustShadows", 107, "ODAdjustShadowsLast", true, 0, -0.3, 1.0, 0, 1, -0.3, 1, 2},
      {V::highlights, "adjustHighlights", 108, "ODAdjustHighlightsLast", true, 0, 0, 1.6, 0, 1, 0, 1.6, 2},
  }};
  return rows;
}

const ODAdjustValueRow& adjustValueRow(ODAdjustValue value) { return adjustValueRows()[std::size_t(value)]; }

// The pointer leads into the static table, so it stays valid for the life of the program and is
// not the caller's to free.
const ODAdjustValueRow* adjustValueRowForTag(int tag) {
  for (const ODAdjustValueRow& row : adjustValueRows())
    if (row.sliderTag == tag) return &row;
  return nullptr;
}

// Built from the rows on the first call, so a new row gets its entry here without further work.
const std::map<std::string, int>& propertiesAndSliderTags() {
  static const std::map<std::string, int> tags = [] {
    std::map<std::string, int> made;
    for (const ODAdjustValueRow& row : adjustValueRows()) made[row.name] = row.sliderTag;
    return made;
  }();
  return tags;
}

// For rotation, stored 115 gives (115 - 100) / 10 = 1.5 degrees. adjustValueFromField is the
// inverse, apart from its clamp and rounding.
double adjustFieldValue(ODAdjustValue value, double stored) {
  const ODAdjustValueRow& row = adjustValueRow(value);
  return (stored - row.offset) / row.divisor;
}

std::optional<double> adjustValueFromField(ODAdjustValue value, double shown) {
  // This test has to come before the clamp, which would let a NaN through.
  if (!std::isfinite(shown)) return std::nullopt;
  const ODAdjustValueRow& row = adjustValueRow(value);
  // Each row's field range maps onto its setter's range (rotation -10 to 10 becomes 0 to 200), so
  // the setter has nothing left to cut off.
  const double held = std::clamp(shown, row.fieldMinimum, row.fieldMaximum);
  const double stored = held * row.divisor + row.offset;
  // Whole-valued rows lose what lies between two stored numbers: a typed rotation of 1.26 becomes
  // 112.6, is stored as 113 and then shows as 1.3.
  return row.isDouble ? stored : std::round(stored);
}

ODBrightnessContrastValues::ODBrightnessContrastValues() = default;

// Serves brightness, contrast, saturation, levels and rotation, which share the range 0 to 200
// with 100 as neutral.
std::int64_t ODBrightnessContrastValues::correctedValue(std::int64_t value) { return std::clamp<std::int64_t>(value, 0, 200); }
std::int64_t ODBrightnessContrastValues::correctedGamma(std::int64_t value) { return std::clamp<std::int64_t>(value, 10, 200); }
std::int64_t ODBrightnessContrastValues::correctedSharpness(std::int64_t value) {
  return std::clamp<std::int64_t>(value, 0, 500);
}
// A NaN passes std::clamp unchanged, as the setter keeps it.
double ODBrightnessContrastValues::correctedShadows(double value) { return std::clamp(value, -0.3, 1.0); }
double ODBrightnessContrastValues::correctedHighlights(double value) { return std::clamp(value, 0.0, 1.6); }

// The nine setters follow one pattern: clamp, store, then push. The store must come first because
// pushed reads the member, not the argument. The push also happens when the value did not change.
void ODBrightnessContrastValues::setAdjustBrightness(std::int64_t v) {
  brightness_ = correctedValue(v);
  pushed(ODAdjustValue::brightness);
}
void ODBrightnessContrastValues::setAdjustContrast(std::int64_t v) {
  contrast_ = correctedValue(v);
  pushed(ODAdjustValue::contrast);
}
void ODBrightnessContrastValues::setAdjustSaturation(std::int64_t v) {
  saturation_ = correctedValue(v);
  pushed(ODAdjustValue::saturation);
}
void ODBrightnessContrastValues::setAdjustGamma(std::int64_t v) {
  gamma_ = correctedGamma(v);
  pushed(ODAdjustValue::gamma);
}
void ODBrightnessContrastValues::setAdjustSharpness(std::int64_t v) {
  sharpness_ = correctedSharpness(v);
  pushed(ODAdjustValue::sharpness);
}
void ODBrightnessContrastValues::setAdjustLevels(std::int64_t v) {
  levels_ = correctedValue(v);
  pushed(ODAdjustValue::levels);
}
void ODBrightnessContrastValues::setAdjustRotate(std::int64_t v) {
  rotate_ = correctedValue(v);
  pushed(ODAdjustValue::rotate);
}
void ODBrightnessContrastValues::setAdjustShadows(double v) {
  shadows_ = correctedShadows(v);
  pushed(ODAdjustValue::shadows);
}
void ODBrightnessContrastValues::setAdjustHighlights(double v) {
  highlights_ = correctedHighlights(v);
  pushed(ODAdjustValue::highlights);
}

double ODBrightnessContrastValues::value(ODAdjustValue value) const {
  switch (value) {
    case ODAdjustValue::brightness: return double(brightness_);
    case ODAdjustValue::contrast: return double(contrast_);
    case ODAdjustValue::saturation: return double(saturation_);
    case ODAdjustValue::gamma: return double(gamma_);
    case ODAdjustValue::sharpness: return double(sharpness_);
    case ODAdjustValue::levels: return double(levels_);
    case ODAdjustValue::rotate: return double(rotate_);
    case ODAdjustValue::shadows: return shadows_;
    case ODAdjustValue::highlights: return highlights_;
  }
  // Reached only by an enum value outside the nine named ones.
  return 0;
}

void ODBrightnessContrastValues::setValue(ODAdjustValue value, double v) {
  // Whole values from a number beyond 64 bits (or not one) come in at the range's edge.
  const auto whole = [v] {
    // The setter then moves this 0 into its own range, so a NaN becomes brightness 0 but gamma 10.
    if (std::isnan(v)) return std::int64_t(0);
    // Converting a double beyond the 64-bit range to an integer is undefined, so the number is cut
    // to a size that fits first. The bound is far outside the setters' ranges and so does not
    // affect their clamps.
    return std::int64_t(std::clamp(std::round(v), -1e15, 1e15));
  };
  switch (value) {
    case ODAdjustValue::brightness: setAdjustBrightness(whole()); break;
    case ODAdjustValue::contrast: setAdjustContrast(whole()); break;
    case ODAdjustValue::saturation: setAdjustSaturation(whole()); break;
    case ODAdjustValue::gamma: setAdjustGamma(whole()); break;
    case ODAdjustValue::sharpness: setAdjustSharpness(whole()); break;
    case ODAdjustValue::levels: setAdjustLevels(whole()); break;
    case ODAdjustValue::rotate: setAdjustRotate(whole()); break;
    // The two decimal values skip the rounding, and a NaN reaches their setters as it is.
    case ODAdjustValue::shadows: setAdjustShadows(v); break;
    case ODAdjustValue::highlights: setAdjustHighlights(v); break;
  }
}

// Goes through the setters, so a bound picture gets the neutral values too, one push per row.
void ODBrightnessContrastValues::reset() {
  for (const ODAdjustValueRow& row : adjustValueRows()) setValue(row.value, row.neutral);
}

// Reads each key as the type storeLastValues wrote it with. A stored number outside the range is
// clamped on the way in, and a bound picture shows the values at once.
void ODBrightnessContrastValues::lastValues(const UserDefaults& defaults) {
  for (const ODAdjustValueRow& row : adjustValueRows()) {
    if (row.isDouble)
      setValue(row.value, defaults.doubleForKey(row.lastValueKey));
    else
      setValue(row.value, double(defaults.integerForKey(row.lastValueKey)));
  }
}

// The neutral numbers are also written out in the row table, the members' initial values,
// resetDocumentData and applySteps; a change to one has to be made in all of them.
bool ODBrightnessContrastValues::hasChangesToApply() const {
  // A value that is not a number (!(x == 0)) counts as a change.
  return brightness_ != 100 || contrast_ != 100 || saturation_ != 100 || levels_ != 100 || gamma_ != 100 ||
         rotate_ != 100 || sharpness_ != 0 || !(shadows_ == 0) || !(highlights_ == 0);
}

// True means that the tag belongs to this panel, not that the value moved: brightness 199 raised
// by 5 steps is clamped to 200, and another step up leaves it there and still returns true.
bool ODBrightnessContrastValues::sliderAskChange(int tag, bool isUp, int steps) {
  const ODAdjustValueRow* row = adjustValueRowForTag(tag);
  if (!row) return false;
  const double sign = isUp ? 1 : -1;
  double by = double(steps);
  // Ten stored units are one degree, so a key press moves the rotation by a full degree.
  if (row->value == ODAdjustValue::rotate) by = 10;
  // Three steps up from shadows 0.1 add 0.15 and give 0.25.
  if (row->isDouble) by = double(steps) * 0.05;
  const double now = value(row->value);
  double next = now + sign * by;
  // Sums of twentieths drift in binary: the decimals the field shows are what counts.
  if (row->isDouble) next = std::round(next * 100) / 100;
  setValue(row->value, next);
  return true;
}

// Only remembers the document data and shares its ownership until the next bind or unbind. The
// current values are not sent here; updateAdjustSettingsForDocumentData does that.
void ODBrightnessContrastValues::bindDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  bound_ = data;
}

// The document data keeps the values pushed last; resetDocumentData is what puts them back to
// neutral.
void ODBrightnessContrastValues::unbindDocumentData() { bound_.reset(); }

// Called by the setters after they have stored the clamped value, so the preview gets the same
// number that the panel holds. Without a bound picture the setters merely store.
void ODBrightnessContrastValues::pushed(ODAdjustValue value) {
  if (!bound_) return;
  const double v = this->value(value);
  switch (value) {
    case ODAdjustValue::brightness: bound_->setAdjustBrightness(brightness_); break;
    case ODAdjustValue::contrast: bound_->setAdjustContrast(contrast_); break;
    case ODAdjustValue::saturation: bound_->setAdjustSaturation(saturation_); break;
    case ODAdjustValue::gamma: bound_->setAdjustGamma(gamma_); break;
    case ODAdjustValue::sharpness: bound_->setAdjustSharpness(sharpness_); break;
    case ODAdjustValue::levels: bound_->setAdjustLevels(levels_); break;
    case ODAdjustValue::rotate: bound_->setAdjustRotate(rotate_); break;
    // The preview draws no value that is not a number: it shows neutral until a real one comes.
    case ODAdjustValue::shadows: bound_->setAdjustShadows(std::isnan(v) ? 0.0 : v); break;
    case ODAdjustValue::highlights: bound_->setAdjustHighlights(std::isnan(v) ? 0.0 : v); break;
  }
}

// Sends all nine values to the given document data, bound or not, with the same replacement of NaN
// by 0 as in pushed.
void ODBrightnessContrastValues::updateAdjustSettingsForDocumentData(ODImageDocumentDataBridge& data) const {
  data.setAdjustBrightness(brightness_);
  data.setAdjustContrast(contrast_);
  data.setAdjustSaturation(saturation_);
  data.setAdjustGamma(gamma_);
  data.setAdjustSharpness(sharpness_);
  data.setAdjustLevels(levels_);
  data.setAdjustRotate(rotate_);
  data.setAdjustShadows(std::isnan(shadows_) ? 0.0 : shadows_);
  data.setAdjustHighlights(std::isnan(highlights_) ? 0.0 : highlights_);
}

// Static, so the panel's own values stay as they are and can still be applied or stored after the
// preview has been cleared.
void ODBrightnessContrastValues::resetDocumentData(ODImageDocumentDataBridge& data) {
  data.setAdjustBrightness(100);
  data.setAdjustContrast(100);
  data.setAdjustSaturation(100);
  data.setAdjustGamma(100);
  data.setAdjustSharpness(0);
  data.setAdjustLevels(100);
  data.setAdjustRotate(100);
  data.setAdjustShadows(0);
  data.setAdjustHighlights(0);
}

// With brightness 120, rotation 130 and the rest neutral this gives prepareToAdjust, then
// adjustColorsByBrightness with 120 three times, 100 four times and 0 three times, then
// adjustColorsByRotate with 130. The operation names are matched as text in applyNow, so both
// places must change together.
std::vector<ODBrightnessContrastValues::Step> ODBrightnessContrastValues::applySteps() const {
  std::vector<Step> steps;
  const auto add = [&steps](std::string operation, std::vector<double> arguments) {
    // The preparation is added with the first real operation, so a panel at neutral gives an empty
    // list and the picture is not touched.
    if (steps.empty()) steps.push_back({"prepareToAdjust", {}});
    steps.push_back({std::move(operation), std::move(arguments)});
  };
  // One operation carries these three values, so a change to any of them sends the other two
  // along, neutral or not.
  if (brightness_ != 100 || contrast_ != 100 || saturation_ != 100) {
    const double b = double(brightness_), c = double(contrast_);
    add("adjustColorsByBrightness", {b, b, b, c, c, c, double(saturation_), 0, 0, 0});
  }
  if (sharpness_ != 0) add("adjustColorsBySharpness", {double(sharpness_)});
  if (levels_ != 100) add("adjustColorsByLevels", {double(levels_)});
  if (gamma_ != 100) add("adjustColorsByGamma", {double(gamma_)});
  // Not-a-number amounts are not applied: the core refuses them.
  const bool shadows = std::isfinite(shadows_) && shadows_ != 0, highlights = std::isfinite(highlights_) && highlights_ != 0;
  // Both amounts travel in one operation. If one is not finite it goes as 0 and the other still
  // takes effect: shadows NaN with highlights 0.4 gives the arguments 0 and 0.4.
  if (shadows || highlights)
    add("adjustColorsByShadows", {std::isfinite(shadows_) ? shadows_ : 0.0, std::isfinite(highlights_) ? highlights_ : 0.0});
  // The argument is the stored number, not degrees: 130 stands for a turn of 3 degrees.
  if (rotate_ != 100) add("adjustColorsByRotate", {double(rotate_)});
  return steps;
}

// A NaN is written as 0, the neutral value of both decimal rows, so it does not come back through
// lastValues.
void ODBrightnessContrastValues::storeLastValues(UserDefaults& defaults) const {
  for (const ODAdjustValueRow& row : adjustValueRows()) {
    const double v = value(row.value);
    if (row.isDouble)
      defaults.setDouble(std::isnan(v) ? 0.0 : v, row.lastValueKey);
    else
      defaults.setInteger(std::int64_t(v), row.lastValueKey);
  }
}

// Without document data no operation runs, but the values are still stored and the result is true.
bool ODBrightnessContrastValues::applyNow(ODImageDocumentDataBridge* data, UserDefaults& defaults) const {
  bool done = true;
  if (data) {
    // Nothing is lost in this conversion: the arguments it gets began as clamped whole numbers or
    // literal zeros.
    const auto whole = [](double v) { return std::int64_t(v); };
    for (const Step& step : applySteps()) {
      const std::vector<double>& a = step.arguments;
      // Starts as true because prepareToAdjust sets no result here. A new operation therefore
      // needs its own branch that sets it.
      bool ran = true;
      if (step.operation == "prepareToAdjust")
        data->prepareToAdjust();
      else if (step.operation == "adjustColorsByBrightness")
        ran = data->adjustColorsByBrightness(whole(a[0]), whole(a[1]), whole(a[2]), whole(a[3]), whole(a[4]),
                                             whole(a[5]), whole(a[6]), whole(a[7]), whole(a[8]), whole(a[9]));
      else if (step.operation == "adjustColorsBySharpness")
        ran = data->adjustColorsBySharpness(whole(a[0]));
      else if (step.operation == "adjustColorsByLevels")
        ran = data->adjustColorsByLevels(whole(a[0]));
      else if (step.operation == "adjustColorsByGamma")
        ran = data->adjustColorsByGamma(whole(a[0]));
      else if (step.operation == "adjustColorsByShadows")
        ran = data->adjustColorsByShadows(a[0], a[1]);
      else if (step.operation == "adjustColorsByRotate")
        ran = data->adjustColorsByRotate(whole(a[0]));
      // The first failure ends the loop. Operations that ran before it are not undone here.
      if (!ran) {
        std::fprintf(stderr, "[OD] The adjustment %s could not be applied.\n", step.operation.c_str());
        done = false;
        break;
      }
    }
  }
  // Also reached after a failure, since the break leaves just the loop, so Last Values can bring
  // the attempted values back.
  storeLastValues(defaults);
  return done;
}

// ---- The fast panel -------------------------------------------------------------------

const std::array<ODCoreImageValueRow, 6>& coreImageValueRows() {
  using V = ODCoreImageValue;
  // The slider tags are the same numbers as in the standard panel, with 105 left out because there
  // is no levels value here; a tag must be looked up in the table of the panel that sent it. The
  // defaults keys differ, so the two panels' last values do not overwrite each other.
  static const std::array<ODCoreImageValueRow, 6> rows = {{
      {V::brightness, "adjustBrightness", 100, "ODAdjustmentCoreImageBrightness"},
      {V::contrast, "adjustContrast", 101, "ODAdjustmentCoreImageContrast"},
      {V::saturation, "adjustSaturation", 102, "ODAdjustmentCoreImageSaturation"},
      {V::gamma, "adjustGamma", 103, "ODAdjustmentCoreImageGamma"},
      {V::sharpness, "adjustSharpness", 104, "ODAdjustmentCoreImageSharpness"},
      {V::rotate, "adjustRotate", 106, "ODAdjustmentCoreImageRotateAngle"},
  }};
  return rows;
}

const ODCoreImageValueRow* coreImageValueRowForTag(int tag) {
  for (const ODCoreImageValueRow& row : coreImageValueRows())
    if (row.sliderTag == tag) return &row;
  return nullptr;
}

// Maps the stretch from g to hi onto g down to lo, and the stretch from lo to g onto hi down to g,
// both linearly. With g 1, lo 0.25 and hi 4, a v of 2.5 gives 1 - 0.75 * 1.5 / 3 = 0.625, and a v
// of 0.25 gives 4. A v outside the range is not clamped but carried on along the same line.
double coreImageGammaPower(double v, double g, double lo, double hi) {
  // Returning the identity exactly lets resultImage recognise an unchanged gamma by plain
  // comparison.
  if (v == g) return v;
  // An empty stretch between g and hi would divide by zero, so it gives the identity; the next
  // line does the same for lo.
  if (v > g) return hi == g ? g : g - std::abs(g - lo) * (v - g) / (hi - g);
  return g == lo ? g : g + std::abs(hi - g) * (g - v) / (g - lo);
}

ODCoreImageAdjustValues::ODCoreImageAdjustValues()
    : colorControlsFilter_(CIFilter::filterWithName("CIColorControls")),
      gammaFilter_(CIFilter::filterWithName("CIGammaAdjust")),
      sharpenFilter_(CIFilter::filterWithName("CISharpenLuminance")),
      transformFilter_(CIFilter::filterWithName("CIAffineTransform")) {
  // Has to follow the filter setup, since the neutral values are read from the filters'
  // attributes.
  reset();
}

// Brightness, contrast and saturation are three inputs of one filter; the other values have a
// filter of their own.
const CIFilterInputAttributes* ODCoreImageAdjustValues::paramsOf(ODCoreImageValue value) const {
  switch (value) {
    case ODCoreImageValue::brightness:
      return colorControlsFilter_ ? colorControlsFilter_->attributesForKey(kCIInputBrightnessKey) : nullptr;
    case ODCoreImageValue::contrast:
      return colorControlsFilter_ ? colorControlsFilter_->attributesForKey(kCIInputContrastKey) : nullptr;
    case ODCoreImageValue::saturation:
      return colorControlsFilter_ ? colorControlsFilter_->attributesForKey(kCIInputSaturationKey) : nullptr;
    case ODCoreImageValue::gamma: return gammaFilter_ ? gammaFilter_->attributesForKey("inputPower") : nullptr;
    case ODCoreImageValue::sharpness:
      return sharpenFilter_ ? sharpenFilter_->attributesForKey(kCIInputSharpnessKey) : nullptr;
    case ODCoreImageValue::rotate:
      return transformFilter_ ? transformFilter_->attributesForKey(kCIInputTransformKey) : nullptr;
  }
  return nullptr;
}

const CIFilterInputAttributes* ODCoreImageAdjustValues::brightnessParams() const { return paramsOf(ODCoreImageValue::brightness); }
const CIFilterInputAttributes* ODCoreImageAdjustValues::contrastParams() const { return paramsOf(ODCoreImageValue::contrast); }
const CIFilterInputAttributes* ODCoreImageAdjustValues::saturationParams() const { return paramsOf(ODCoreImageValue::saturation); }
const CIFilterInputAttributes* ODCoreImageAdjustValues::gammaParams() const { return paramsOf(ODCoreImageValue::gamma); }
const CIFilterInputAttributes* ODCoreImageAdjustValues::sharpenParams() const { return paramsOf(ODCoreImageValue::sharpness); }
const CIFilterInputAttributes* ODCoreImageAdjustValues::transformParams() const { return paramsOf(ODCoreImageValue::rotate); }

double ODCoreImageAdjustValues::identity(ODCoreImageValue value) const {
  // The transform input takes a whole transform, not a number, so rotation uses the standard
  // panel's scale with 100 as no turn.
  if (value == ODCoreImageValue::rotate) return 100;
  const CIFilterInputAttributes* a = paramsOf(value);
  if (!a) return 0;
  // The declared identity comes first, then the default value if it is a double, and 0 if there is
  // neither.
  if (a->identity) return *a->identity;
  const double* d = std::get_if<double>(&a->defaultValue);
  return d ? *d : 0;
}

double ODCoreImageAdjustValues::minimum(ODCoreImageValue value) const {
  if (value == ODCoreImageValue::rotate) return 0;
  const CIFilterInputAttributes* a = paramsOf(value);
  // Without a declared limit the range shrinks to the identity. For gamma that makes
  // coreImageGammaPower return the identity on that side.
  return a && a->sliderMinimum ? *a->sliderMinimum : identity(value);
}

double ODCoreImageAdjustValues::maximum(ODCoreImageValue value) const {
  if (value == ODCoreImageValue::rotate) return 200;
  const CIFilterInputAttributes* a = paramsOf(value);
  return a && a->sliderMaximum ? *a->sliderMaximum : identity(value);
}

std::string ODCoreImageAdjustValues::toolTip(ODCoreImageValue value) const {
  const CIFilterInputAttributes* a = paramsOf(value);
  return a ? a->description : std::string();
}

// Neither clamps nor tests for a finite number; resultImage replaces numbers that are not finite
// when it uses them.
void ODCoreImageAdjustValues::setValue(ODCoreImageValue value, double v) { values_[std::size_t(value)] = v; }

void ODCoreImageAdjustValues::reset() {
  for (const ODCoreImageValueRow& row : coreImageValueRows()) setValue(row.value, identity(row.value));
}

void ODCoreImageAdjustValues::lastValues(const UserDefaults& defaults) {
  for (const ODCoreImageValueRow& row : coreImageValueRows()) {
    // Fetched as an object so that a value of another kind than a number can be told apart; in
    // that case the identity stays. Whole numbers are accepted as well as decimals.
    const PropertyValue stored = defaults.objectForKey(row.defaultsKey);
    double v = identity(row.value);
    if (const double* r = stored.asReal())
      v = *r;
    else if (const std::int64_t* i = stored.asInteger())
      v = double(*i);
    // A stored value that is no finite number is not taken.
    setValue(row.value, std::isfinite(v) ? v : identity(row.value));
  }
}

void ODCoreImageAdjustValues::storeValues(UserDefaults& defaults) const {
  for (const ODCoreImageValueRow& row : coreImageValueRows()) defaults.setDouble(value(row.value), row.defaultsKey);
}

bool ODCoreImageAdjustValues::hasChangesToApply() const {
  // Written as a negated equality so that a NaN counts as a change.
  for (const ODCoreImageValueRow& row : coreImageValueRows())
    if (!(value(row.value) == identity(row.value))) return true;
  return false;
}

bool ODCoreImageAdjustValues::sliderAskChange(int tag, bool isUp, int steps, double sliderMinimum,
                                             double sliderMaximum) {
  const ODCoreImageValueRow* row = coreImageValueRowForTag(tag);
  if (!row) return false;
  const double by = row->value == ODCoreImageValue::rotate ? 10.0 : double(steps) * 0.01;
  const double now = value(row->value);
  double next = now + (isUp ? by : -by);
  // Rounding to hundredths keeps repeated steps from drifting in binary. It comes before the
  // clamp, so a slider limit with more decimals can still be reached exactly.
  if (row->value != ODCoreImageValue::rotate) next = std::round(next * 100) / 100;
  // std::clamp needs its lower bound first, so the limits are sorted for a slider that runs from
  // high to low.
  next = std::clamp(next, std::min(sliderMinimum, sliderMaximum), std::max(sliderMinimum, sliderMaximum));
  // At the end of the range nothing moves: rotation 200 asked to go up on a slider ending at 200
  // returns false.
  if (next == now) return false;
  setValue(row->value, next);
  return true;
}

// The colour controls filter itself holds the picture; there is no separate member for it.
CIImageRef ODCoreImageAdjustValues::inputImage() const {
  return colorControlsFilter_ ? colorControlsFilter_->image(kCIInputImageKey) : nullptr;
}

void ODCoreImageAdjustValues::setInputImage(const CIImageRef& image) {
  if (colorControlsFilter_) colorControlsFilter_->setValueForKey(image ? CIValue(image) : CIValue(), kCIInputImageKey);
}

// Runs colour controls, gamma, sharpening and the turn in that order, each on the output of the
// one before. Though const, it writes to the filters' inputs, so the filters keep the numbers of
// the last run. If a filter gives no image, the later steps are skipped and null is returned.
CIImageRef ODCoreImageAdjustValues::resultImage() const {
  CIImageRef image = inputImage();
  if (!image) return nullptr;
  const auto finite = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
  if (colorControlsFilter_) {
    // This step has no test for identity, so its three inputs are set and it runs whenever the
    // filter exists.
    colorControlsFilter_->setValueForKey(finite(value(ODCoreImageValue::brightness), identity(ODCoreImageValue::brightness)),
                                         kCIInputBrightnessKey);
    colorControlsFilter_->setValueForKey(finite(value(ODCoreImageValue::contrast), identity(ODCoreImageValue::contrast)),
                                         kCIInputContrastKey);
    colorControlsFilter_->setValueForKey(
        finite(value(ODCoreImageValue::saturation), identity(ODCoreImageValue::saturation)), kCIInputSaturationKey);
    image = colorControlsFilter_->outputImage();
  }
  // A step at its identity leaves the picture as it is: it is skipped, which spares the
  // full picture's passes on an apply.
  const double g = identity(ODCoreImageValue::gamma);
  // The panel's number is turned into the filter's power here and nowhere else; values_ keeps the
  // panel's number.
  const double power = coreImageGammaPower(finite(value(ODCoreImageValue::gamma), g), g,
                                           minimum(ODCoreImageValue::gamma), maximum(ODCoreImageValue::gamma));
  if (gammaFilter_ && image && power != g) {
    gammaFilter_->setValueForKey(image, kCIInputImageKey);
    gammaFilter_->setValueForKey(power, "inputPower");
    image = gammaFilter_->outputImage();
  }
  const double sharpness = finite(value(ODCoreImageValue::sharpness), identity(ODCoreImageValue::sharpness));
  if (sharpenFilter_ && image && sharpness != identity(ODCoreImageValue::sharpness)) {
    sharpenFilter_->setValueForKey(image, kCIInputImageKey);
    sharpenFilter_->setValueForKey(sharpness, kCIInputSharpnessKey);
    image = sharpenFilter_->outputImage();
  }
  // A stored 115 gives 1.5 degrees, and 85 gives -1.5.
  const double degrees = (finite(value(ODCoreImageValue::rotate), 100) - 100) / 10;
  if (transformFilter_ && image && degrees != 0) {
    // A turn about the centre of the input's extent.
    const CGRect extent = inputImage()->extent();
    const double cx = extent.origin.x + extent.size.width / 2, cy = extent.origin.y + extent.size.height / 2;
    // The first transform of a concatenation acts first: the centre moves to the origin, the turn
    // happens there, and the centre moves back. For a 400 by 300 extent at the origin, the point
    // (200, 150) goes to (0, 0) and returns to where it was.
    CGAffineTransform t = CGAffineTransformMakeTranslation(-cx, -cy);
    t = CGAffineTransformConcat(t, CGAffineTransformMakeRotation(degrees * std::numbers::pi / 180));
    t = CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(cx, cy));
    transformFilter_->setValueForKey(image, kCIInputImageKey);
    transformFilter_->setValueForKey(t, kCIInputTransformKey);
    image = transformFilter_->outputImage();
  }
  return image;
}

}  // namespace od
