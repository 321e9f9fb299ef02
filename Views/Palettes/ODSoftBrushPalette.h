// The soft brush's settings palette: radius, smoothness, spacing and opacity of the brush
// the soft brush tool paints with (the standard user defaults "ODToolBrushDiameter",
// "ODToolBrushHardness", "ODToolBrushSpacing" and "ODToolBrushAlpha"). Each field keeps
// its value within its range and to whole numbers; the palette keeps no copy.
#pragma once

#include <QLineEdit>
#include <optional>
#include <string>

#include "Views/Palettes/ODBrushPalette.h"

namespace od {

class ODSoftBrushPalette : public ODBrushPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODSoftBrushPalette";
  static ODSoftBrushPalette* sharedInstance() { return ODPalette::sharedInstance<ODSoftBrushPalette>(); }
  static ODSoftBrushPalette* sharedInstanceIfExists() { return ODPalette::sharedInstanceIfExists<ODSoftBrushPalette>(); }

  static constexpr ODBrushFieldFormat radiusFormatter{1, 500, false};
  static constexpr ODBrushFieldFormat smoothnessFormatter{0, 100, true};
  static constexpr ODBrushFieldFormat spacingFormatter{1, 200, true};
  static constexpr ODBrushFieldFormat alphaFormatter{0, 100, true};

  ODSoftBrushPalette();
  QLineEdit* radiusField() const { return radius_; }
  QLineEdit* smoothnessField() const { return smoothness_; }
  QLineEdit* spacingField() const { return spacing_; }
  QLineEdit* alphaField() const { return alpha_; }
  /// Shows the stored settings again.
  void refresh() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* radius_;
  QLineEdit* smoothness_;
  QLineEdit* spacing_;
  QLineEdit* alpha_;
};

}  // namespace od
