/*
 * Turns a zoom factor and a measuring unit into ruler marks, labels and the strip to redraw for a
 * moving line. The unit and the display factor go into countValues, which leaves the spacing, the
 * counts and the label format in members; hashMarks and labels only read those. A new display
 * factor therefore has no effect on the marks until the next recount, which setMeasurementUnits
 * does itself. The line is kept apart and does not depend on the counts.
 */
#include "Views/ImageViews/ODRulerModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {
namespace {

// Goes to float before rounding, so double noise just below a half disappears: 2.4999999999999996
// becomes 2.5f and gives 3, not 2.
float roundInSingle(double v) { return std::round(float(v)); }

bool rulerUnitIsCounted(const ODRulerUnit* unit) { return unit && (unit->name == "Pixels" || unit->name == "Points"); }

}  // namespace

const std::vector<ODRulerUnit>& ODRulerModel::units() {
  // Row i is unit number i + 1, and both lookups below rely on that order. The table is built once
  // and then stays put, so unit_ may keep pointing into it.
  static const std::vector<ODRulerUnit> table = [] {
    std::vector<ODRulerUnit> t = {
        {"Pixels", "pixel", 0, {5}, {0.5f}},       {"Millimeters", "mm", 0, {5}, {0.1f}},
        {"Centimeters", "cm", 0, {2}, {0.5f, 0.2f}}, {"Inches", "inch", 0, {2}, {0.5f}},
        {"Points", "point", 0, {5}, {0.5f}},       {"Picas", "pica", 0, {5}, {0.5f}},
    };
    for (std::size_t i = 0; i < t.size(); ++i)
      t[i].conversionFactor = float(ODUserDefaultsBridge::pixelsInUnit(int(i + 1)));
    return t;
  }();
  return table;
}

std::optional<std::string> ODRulerModel::unitNameFromODUnit(std::int64_t unit) {
  if (unit < 1 || unit > 6) return std::nullopt;
  return units()[std::size_t(unit - 1)].name;
}

std::int64_t ODRulerModel::ODUnitFromUnitName(const std::string& name) {
  const auto& t = units();
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i].name == name) return std::int64_t(i + 1);
  return 0;
}

std::int64_t ODRulerModel::preferredUnit() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  ODUserDefaultsBridge* prefs = context ? context->userDefaults() : nullptr;
  return prefs ? prefs->integerForKey("measurementUnits") : 1;
}

ODRulerModel::ODRulerModel(Orientation orientation) : orientation_(orientation) {
  // Must come first: the argument of value_or is evaluated even when the preference names a valid
  // unit.
  unit_ = &units().front();
  setMeasurementUnits(unitNameFromODUnit(preferredUnit()).value_or(unit_->name));
}

void ODRulerModel::setMeasurementUnits(const std::string& name) {
  const std::int64_t number = ODUnitFromUnitName(name);
  if (number != 0) unit_ = &units()[std::size_t(number - 1)];
  countValues();
}

void ODRulerModel::updateWithUnitName(const std::optional<std::string>& name, ODImageDocumentDataBridge* data,
                                      double backingScale) {
  if (!name) return;
  const bool horizontal = orientation_ == Orientation::horizontal;
  double factor = data ? (horizontal ? data->displayXFactor() : data->displayYFactor()) : 0;
  if (backingScale > 0) factor /= backingScale;
  if (*name != "Pixels") factor *= (data ? (horizontal ? data->imageXDpi() : data->imageYDpi()) : 0) / 72.0;
  // Stored before the unit is set, because setMeasurementUnits counts with it.
  displayFactor_ = factor;
  setMeasurementUnits(*name);
}

// Indexes from 1 walk stepUpCycle, those from 0 down walk the reciprocals of stepDownCycle, and
// both wrap around.
double ODRulerModel::stepForIndex(std::int64_t index) const {
  if (!unit_) return 1;
  if (index >= 1) {
    const auto& up = unit_->stepUpCycle;
    return double(up[std::size_t((index - 1) % std::int64_t(up.size()))]);
  }
  const auto& down = unit_->stepDownCycle;
  return double(1.0f / down[std::size_t((-index) % std::int64_t(down.size()))]);
}

void ODRulerModel::countValues() {
  markDistance_ = unitToRuler_ = 0;
  marksToLabel_ = marksToBigMark_ = marksToMidMark_ = 0;
  labelFormat_ = "%1.f";
  const double s = double(unit_ ? unit_->conversionFactor : 0) * displayFactor_;
  // No zoom or no resolution yet: no marks until both are known (the counts would be
  // 0 / 0 and the marks loop forever).
  if (!(s > 0) || !std::isfinite(s)) return;
  unitToRuler_ = s;
  double md = s;
  const bool counted = rulerUnitIsCounted(unit_);
  std::int64_t d = 0;
  // Divides down to 5 or less, then multiplies back up to at least 5. Inches at factor 1: 72, 36,
  // 18, 9, 4.5, then the last step is undone, giving 9 with d at -3. Counted units skip the
  // division, so their marks never split a pixel or point.
  if (!counted)
    while (md > 5) md /= stepForIndex(d--);
  while (md > 0 && md < 5) md *= stepForIndex(++d);
  marksToMidMark_ = std::uint64_t(roundInSingle(stepForIndex(d + 1)));
  marksToBigMark_ = std::uint64_t(roundInSingle(stepForIndex(d + 2))) * marksToMidMark_;
  // The label distance goes on from the same d, so it is a whole number of marks. Inches: 9, 18,
  // 36, 72, a label every 8 marks.
  double L = md;
  if (!(counted && displayFactor_ >= 20))
    while (L > 0 && L < 60) L *= stepForIndex(++d);
  if (displayFactor_ == 20) {
    L *= 2;
    md *= 2;
  }
  markDistance_ = md;
  marksToLabel_ = std::uint64_t(roundInSingle(L / md));
  if (L / unitToRuler_ < 1) {
    // Enough decimals to tell neighbouring labels apart: 250 points at 500 per unit is half a
    // unit, log10(2) rounds up to 1.
    const int decimals = int(std::ceil(std::log10(float(unitToRuler_ / L))));
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", std::clamp(decimals, 0, 12));
    labelFormat_ = format;
  }
}

std::vector<ODRulerMark> ODRulerModel::hashMarks(double z, double lo, double hi) const {
  std::vector<ODRulerMark> marks;
  if (!(markDistance_ > 0) || marksToLabel_ == 0 || marksToBigMark_ == 0 || marksToMidMark_ == 0 || hi < lo)
    return marks;
  // Rounded outwards at both ends, so a mark lying just outside the strip is included; clamping at
  // 0 drops those before the zero.
  const auto first = std::int64_t(std::max(0.0f, std::floor(float((lo - z) / markDistance_))));
  const auto last = std::int64_t(std::max(0.0f, std::ceil(float((hi - z) / markDistance_))));
  for (std::int64_t i = first; i <= last; ++i) {
    const auto n = std::uint64_t(i);
    // The first match wins, so a mark that is both a label and a big mark gets 16.
    const double length = n % marksToLabel_ == 0 ? 16 : n % marksToBigMark_ == 0 ? 11 : n % marksToMidMark_ == 0 ? 8 : 4;
    marks.push_back({double(roundInSingle(double(i) * markDistance_ + z)) + 0.5, length});
  }
  return marks;
}

std::vector<ODRulerLabel> ODRulerModel::labels(double z, double lo, double hi) const {
  std::vector<ODRulerLabel> result;
  const double S = double(marksToLabel_) * markDistance_;
  if (!(S > 0) || !(unitToRuler_ > 0) || hi < lo) return result;
  const auto first = std::int64_t(std::max(0.0f, std::floor(float((lo - z) / S))));
  const auto last = std::int64_t(std::max(0.0f, std::floor(float((hi - z) / S))));
  for (std::int64_t j = first; j <= last; ++j) {
    const double q = double(float(double(j) * S + z));
    char text[64];
    // Taking off the zero point and dividing by the unit's size turns the ruler position back into
    // a value in units.
    std::snprintf(text, sizeof text, labelFormat_.c_str(), (q - z) / unitToRuler_);
    result.push_back({q, text});
  }
  return result;
}

CGRect ODRulerModel::rectFromLine(double location, double baseline, double thickness) const {
  if (location < 0) return CGRectZero;
  return orientation_ == Orientation::horizontal ? CGRectMake(std::floor(location), baseline, 1, thickness)
                                                 : CGRectMake(baseline, std::floor(location), thickness, 1);
}

CGRect ODRulerModel::moveRulerline(double from, double to, double baseline, double thickness) {
  if (from == to) return CGRectZero;
  rulerline_ = to >= 0 ? double(roundInSingle(to)) + 0.5 : to;
  const CGRect a = rectFromLine(from, baseline, thickness), b = rectFromLine(to, baseline, thickness);
  // CGRectZero lies at the origin, so a union with it would stretch the redraw area to 0.
  CGRect r = CGRectIsEmpty(a) ? b : CGRectIsEmpty(b) ? a : CGRectUnion(a, b);
  if (CGRectIsEmpty(r)) return CGRectZero;
  // One point wider each way along the ruler, since the line is rounded but its rectangle is
  // floored: at 10.6 the line is at 11.5, the rectangle starts at 10.
  return orientation_ == Orientation::horizontal ? CGRectInset(r, -1, 0) : CGRectInset(r, 0, -1);
}

}  // namespace od
