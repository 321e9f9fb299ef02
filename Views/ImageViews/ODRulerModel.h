// The rules of the image window's rulers without a widget: the six units, the step
// function of a unit, the counting of hash marks and labels from the zoom, the marks and
// labels of a strip, and the temporary line that follows the pointer.
//
// Ruler coordinates run along the ruler (left to right, or top to bottom on the vertical
// ruler, which counts downward from the image's top edge); one ruler point is one point
// of the image view.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageDocumentDataBridge;

struct ODRulerUnit {
  std::string name;
  std::string abbreviation;
  float conversionFactor;  // pixels per unit at 72 pixels per inch
  std::vector<std::int64_t> stepUpCycle;
  std::vector<float> stepDownCycle;
};

struct ODRulerMark {
  double position;  // ruler coordinate of the mark (a half-point position)
  double length;    // 16 at labels, 11 long, 8 middle, 4 short
};

struct ODRulerLabel {
  double position;  // ruler coordinate of the labelled mark
  std::string text;
};

class ODRulerModel {
 public:
  enum class Orientation { horizontal, vertical };

  /// Pixels, millimetres, centimetres, inches, points, picas: the unit numbers 1 to 6.
  static const std::vector<ODRulerUnit>& units();
  /// The name of a unit number; none outside 1 to 6.
  static std::optional<std::string> unitNameFromODUnit(std::int64_t unit);
  /// The number of a unit name; 0 for a name not in the table.
  static std::int64_t ODUnitFromUnitName(const std::string& name);

  /// Display factor 1, no line, the unit of the preference "measurementUnits".
  explicit ODRulerModel(Orientation orientation);

  Orientation orientation() const { return orientation_; }
  std::string measurementUnits() const { return unit_ ? unit_->name : std::string(); }
  /// Makes the named unit current (an unknown name keeps the current one) and recounts.
  void setMeasurementUnits(const std::string& name);
  /// The display factor for the unit from the data (its zoom on the ruler's axis over
  /// the backing scale; times the resolution over 72 for every unit but pixels), then
  /// setMeasurementUnits. Nothing without a name.
  void updateWithUnitName(const std::optional<std::string>& name, ODImageDocumentDataBridge* data,
                          double backingScale);
  /// The preference's unit number.
  static std::int64_t preferredUnit();

  double stepForIndex(std::int64_t index) const;
  /// Recounts the marks of the current unit at the display factor. Without a positive
  /// display factor (no data yet, no resolution) the ruler has no marks.
  void countValues();

  double displayFactor() const { return displayFactor_; }
  void setDisplayFactor(double factor) { displayFactor_ = factor; }
  double markDistance() const { return markDistance_; }
  double unitToRuler() const { return unitToRuler_; }
  std::uint64_t marksToLabel() const { return marksToLabel_; }
  std::uint64_t marksToBigMark() const { return marksToBigMark_; }
  std::uint64_t marksToMidMark() const { return marksToMidMark_; }
  const std::string& labelFormat() const { return labelFormat_; }

  /// The marks and labels between lo and hi (ruler coordinates) for the zero point z;
  /// none before the zero.
  std::vector<ODRulerMark> hashMarks(double z, double lo, double hi) const;
  std::vector<ODRulerLabel> labels(double z, double lo, double hi) const;

  double rulerline() const { return rulerline_; }
  /// The rectangle a line at the location occupies on a ruler with that baseline and
  /// thickness; empty for a negative location.
  CGRect rectFromLine(double location, double baseline, double thickness) const;
  /// Moves the line (a negative location removes it); answers the rectangle to redraw,
  /// empty when nothing moved.
  CGRect moveRulerline(double from, double to, double baseline, double thickness);

 private:
  Orientation orientation_;
  const ODRulerUnit* unit_ = nullptr;
  double displayFactor_ = 1;
  double markDistance_ = 0;
  double unitToRuler_ = 0;
  std::uint64_t marksToLabel_ = 0;
  std::uint64_t marksToBigMark_ = 0;
  std::uint64_t marksToMidMark_ = 0;
  std::string labelFormat_ = "%1.f";
  double rulerline_ = -1;
};

}  // namespace od
