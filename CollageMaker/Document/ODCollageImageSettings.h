// The rules of the collage's image settings dialog, without a toolkit: the page's width
// and height, each in a unit of its own (1 pixel, 2 millimetre, 3 centimetre, 4 inch,
// 5 point, 6 pica), the resolution, the paper presets and the smallest page (100 pixels
// a side, edited values below it are raised).
#pragma once

#include <cstdint>

namespace od {

/// The dialog's values as one record.
struct ODCollageCanvasParameters {
  std::int32_t documentWidthUnit = 1;
  std::int32_t documentHeightUnit = 1;
  double documentWidthInUnits = 0;
  double documentHeightInUnits = 0;
  std::int64_t resolution = 72;
};

/// Paper presets: 1 user defined, 2 A4 portrait, 3 A4 landscape, 4 A5 portrait,
/// 5 A5 landscape (centimetres), 6 US Letter portrait, 7 US Letter landscape (inches).
inline constexpr std::int32_t kODCollagePresetUserDefined = 1;
inline constexpr std::int32_t kODCollagePresetLast = 7;
inline constexpr double kODCollageMinimumPageSide = 100;

class ODCollageImageSettings {
 public:
  const ODCollageCanvasParameters& canvasParameters() const { return p_; }
  /// Sets the resolution, the height unit, the width unit, the height and the width.
  void setCanvasParameters(const ODCollageCanvasParameters& parameters);

  /// The sizes in pixels, truncated toward zero.
  std::int64_t documentWidth() const;
  std::int64_t documentHeight() const;
  /// A pixel count stored in the current unit.
  void setDocumentWidth(std::int64_t pixels);
  void setDocumentHeight(std::int64_t pixels);
  std::int64_t resolution() const { return p_.resolution; }
  void setResolution(std::int64_t ppi) { p_.resolution = ppi > 0 ? ppi : 1; }
  double documentWidthInUnits() const { return p_.documentWidthInUnits; }
  double documentHeightInUnits() const { return p_.documentHeightInUnits; }
  void setDocumentWidthInUnits(double v) { p_.documentWidthInUnits = v; }
  void setDocumentHeightInUnits(double v) { p_.documentHeightInUnits = v; }
  std::int32_t documentWidthUnit() const { return p_.documentWidthUnit; }
  std::int32_t documentHeightUnit() const { return p_.documentHeightUnit; }
  /// A different unit converts the stored value into it; the same unit does nothing.
  void setDocumentWidthUnit(std::int32_t unit);
  void setDocumentHeightUnit(std::int32_t unit);

  /// An edited value in the unit, raised to 100 pixels when it is smaller (never fails).
  double validatedLengthInUnits(double value, std::int32_t unit) const;

  /// The preset the current values match; 1 for none (mixed units included).
  std::int32_t presetKind() const;
  /// Kinds 2 to 7 set both units and both values (the resolution stays); others nothing.
  void setPresetKind(std::int32_t kind);

  /// Fraction digits a unit's field shows: pixels 0, centimetres 2, the others 1; -1 for
  /// numbers outside 1 to 6.
  static int fractionDigitsForUnit(std::int32_t unit);

 private:
  double toPixels(double value, std::int32_t unit) const;
  double fromPixels(double pixels, std::int32_t unit) const;
  ODCollageCanvasParameters p_;
};

}  // namespace od
