// The palettes of the five retouching brushes: dodge and burn (diameter, hardness,
// spacing, opacity, exposure and the tonal range they work on), blur and sharpen (radius,
// smoothness, spacing, opacity and strength) and sponge (those and whether it saturates or
// desaturates). Every field edits its tool's user default at once, within its range; the
// painting reads them when a stroke starts. One palette of each per process.
#pragma once

#include "Views/Palettes/ODBrushPalette.h"

namespace od {

// The palette for tool 29, and the base of the burn palette, which takes over its five formatters.
// Exposure and tonal range set this pair apart from the blur, sharpen and sponge palettes, which
// show a strength instead.
class ODDodgeBrushPalette : public ODBrushPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODDodgeBrushPalette";
  static ODDodgeBrushPalette* sharedInstance() { return ODPalette::sharedInstance<ODDodgeBrushPalette>(); }
  static ODDodgeBrushPalette* sharedInstanceIfExists() { return ODPalette::sharedInstanceIfExists<ODDodgeBrushPalette>(); }

  // The formatters work on the value shown, not on the one stored: "150" typed as exposure becomes
  // 100, shown as "100%", while the user default receives 1.
  static constexpr ODBrushFieldFormat diameterFormatter = kBrushDiameterFormat;
  static constexpr ODBrushFieldFormat hardnessFormatter = kBrushHardnessFormat;
  static constexpr ODBrushFieldFormat spacingFormatter = kBrushSpacingFormat;
  static constexpr ODBrushFieldFormat alphaFormatter = kBrushAlphaFormat;
  static constexpr ODBrushFieldFormat exposureFormatter = kBrushExposureFormat;

  ODDodgeBrushPalette();

 protected:
  // Lets a subclass hand in its own name, tool number and title in place of the dodge brush's.
  ODDodgeBrushPalette(const char* name, int tool, const QString& title);
};

class ODBurnBrushPalette : public ODDodgeBrushPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODBurnBrushPalette";
  // Has to be declared again here: without it, ODBurnBrushPalette::sharedInstance() would resolve
  // to the inherited function and return the dodge palette.
  static ODBurnBrushPalette* sharedInstance() { return ODPalette::sharedInstance<ODBurnBrushPalette>(); }
  static ODBurnBrushPalette* sharedInstanceIfExists() { return ODPalette::sharedInstanceIfExists<ODBurnBrushPalette>(); }
  ODBurnBrushPalette();
};

// The palette for tool 31 and the base of the sharpen palette. It has no choice field, so
// choiceField gives null for these two.
class ODBlurBrushPalette : public ODBrushPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODBlurBrushPalette";
  static ODBlurBrushPalette* sharedInstance() { return ODPalette::sharedInstance<ODBlurBrushPalette>(); }
  static ODBlurBrushPalette* sharedInstanceIfExists() { return ODPalette::sharedInstanceIfExists<ODBlurBrushPalette>(); }

  // The radius uses the diameter's format, so its range applies to the radius itself: 600 typed
  // becomes 500, stored as a diameter of 1000.
  static constexpr ODBrushFieldFormat radiusFormatter = kBrushDiameterFormat;
  // Smoothness is the hardness turned round: 20 % shown is stored as a hardness of 0.8.
  static constexpr ODBrushFieldFormat smoothnessFormatter = kBrushHardnessFormat;
  static constexpr ODBrushFieldFormat spacingFormatter = kBrushSpacingFormat;
  static constexpr ODBrushFieldFormat alphaFormatter = kBrushAlphaFormat;
  static constexpr ODBrushFieldFormat strengthFormatter = kBrushExposureFormat;

  ODBlurBrushPalette();

 protected:
  ODBlurBrushPalette(const char* name, int tool, const QString& title);
};

class ODSharpenBrushPalette : public ODBlurBrushPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODSharpenBrushPalette";
  // Hides the blur palette's version, which would otherwise be found by this name and return the
  // wrong palette.
  static ODSharpenBrushPalette* sharedInstance() { return ODPalette::sharedInstance<ODSharpenBrushPalette>(); }
  static ODSharpenBrushPalette* sharedInstanceIfExists() {
    return ODPalette::sharedInstanceIfExists<ODSharpenBrushPalette>();
  }
  ODSharpenBrushPalette();
};

// Has the same number formats as the blur palette but derives from ODBrushPalette directly; its
// Mode choice stores 0 or 1 for tool 33.
class ODSpongeBrushPalette : public ODBrushPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODSpongeBrushPalette";
  static ODSpongeBrushPalette* sharedInstance() { return ODPalette::sharedInstance<ODSpongeBrushPalette>(); }
  static ODSpongeBrushPalette* sharedInstanceIfExists() { return ODPalette::sharedInstanceIfExists<ODSpongeBrushPalette>(); }

  static constexpr ODBrushFieldFormat radiusFormatter = kBrushDiameterFormat;
  static constexpr ODBrushFieldFormat smoothnessFormatter = kBrushHardnessFormat;
  static constexpr ODBrushFieldFormat spacingFormatter = kBrushSpacingFormat;
  static constexpr ODBrushFieldFormat alphaFormatter = kBrushAlphaFormat;
  static constexpr ODBrushFieldFormat strengthFormatter = kBrushExposureFormat;

  ODSpongeBrushPalette();
};

}  // namespace od
