// The nine adjustment effects. Each keeps its settings as plain members, stores them
// under its od keys and hands the same effective values to every way of applying
// (the core's document entry, the bitmap-context form, and the open image's bridge,
// which reads them through the accessors below).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffect.h"
#include "Platform/Foundation/KeyedArchive.h"

// The operations each effect answers with its own settings (stored form, update, reset,
// the two ways of applying, coding), declared alike in every effect class; it ends the
// class's public part.
#define OD_IMAGE_EFFECT_OPERATIONS(Class)                                                        \
  void readFromXMP(const ODXMPMetaData& xmp) override;                                          \
  void writeToXMP(ODXMPMetaData& xmp) const override;                                           \
  void update(const ODImageEffectBase& other) override;                                         \
  void reset() override;                                                                        \
  void applyToBildPtr(ODDocumentData* document, ODBContextManager* context) const override;     \
  CGContextRef createContextApplyToContext(CGContextRef context) const override;                \
  void decodeSettings(KeyedUnarchiver& coder) override;                                         \
                                                                                                \
 protected:                                                                                     \
  std::string archiveClassName() const override { return #Class; }                              \
  void encodeSettings(KeyedArchiver& coder) const override;

namespace od {

// ---- 1: colour (brightness, contrast, hue, saturation) ----------------------------

class ODImageEffectBrightnessContrast : public ODImageEffectBase {
 public:
  static constexpr std::int64_t brightnessContrastOffsetValue() { return 100; }
  static constexpr std::int64_t brightnessContrastMinValue() { return -100; }
  static constexpr std::int64_t brightnessContrastMaxValue() { return 100; }
  static constexpr std::int64_t hueMinValue() { return -43; }
  static constexpr std::int64_t hueMaxValue() { return 43; }
  static constexpr std::int64_t brightnessDefaultValue() { return 100; }
  static constexpr std::int64_t contrastDefaultValue() { return 100; }
  static constexpr std::int64_t hueDefaultValue() { return 0; }
  static constexpr std::int64_t saturationDefaultValue() { return 100; }

  ODImageEffectBrightnessContrast() { reset(); }
  std::int64_t brightnessAll = 100, brightnessR = 100, brightnessG = 100, brightnessB = 100;
  std::int64_t contrastAll = 100, contrastR = 100, contrastG = 100, contrastB = 100;
  std::int64_t hueAll = 0, hueR = 0, hueG = 0, hueB = 0;
  std::int64_t saturation = 100;

  /// Brightness red, green, blue; contrast red, green, blue; saturation; hue red,
  /// green, blue: the sums formed in 64 bits and limited before they are narrowed.
  std::array<int, 10> effectiveValues() const;

  unsigned effectType() const override { return kEffectBrightnessContrast; }
  std::string name() const override { return "Color"; }
  std::string controllerClassName() const override { return "ODBrightnessContrastImageAdjustmentController"; }
  std::vector<std::string> keysForValuesToObserveForUndo() const override;
  bool hasNonDefaultSettings() const override;
  OD_IMAGE_EFFECT_OPERATIONS(ODImageEffectBrightnessContrast)
};

// ---- 2: brightness with curve -------------------------------------------------------

class ODImageEffectBrightnessWithCurve : public ODImageEffectBase {
 public:
  static constexpr std::int64_t brightnessDefaultValue() { return 1; }
  static std::vector<CGPoint> defaultCurve();
  /// The most points a stored curve may have; a longer one is not read.
  static constexpr std::size_t kMaxCurvePoints = 1024;

  ODImageEffectBrightnessWithCurve() { reset(); }
  std::int64_t brightness = 1;
  std::vector<CGPoint> curve;

  bool curveIsDefaultCurve() const;
  /// Whether the curve can be applied: at least two points, all finite within 0-255.
  bool curveIsUsable() const;
  /// The amount as the kernels take it.
  int effectiveStrength() const;

  unsigned effectType() const override { return kEffectBrightnessWithCurve; }
  std::string name() const override { return "Brightness with Curve"; }
  std::string controllerClassName() const override { return "ODBrightnessWithCurveImageAdjustmentController"; }
  std::vector<std::string> keysForValuesToObserveForUndo() const override {
    return {"isActive", "brightness", "curve"};
  }
  bool hasNonDefaultSettings() const override { return brightness != brightnessDefaultValue(); }
  OD_IMAGE_EFFECT_OPERATIONS(ODImageEffectBrightnessWithCurve)
};

// ---- 3: levels -------------------------------------------------------------------------

class ODImageEffectLevels : public ODImageEffectBase {
 public:
  static constexpr std::int64_t lowDefaultValue() { return 0; }
  static constexpr double mediumDefaultValue() { return 1.0; }
  static constexpr std::int64_t highDefaultValue() { return 255; }
  static constexpr std::int64_t outLowDefaultValue() { return 0; }
  static constexpr std::int64_t outHighDefaultValue() { return 255; }

  ODImageEffectLevels() { reset(); }
  std::int64_t low = 0;
  double medium = 1.0;
  std::int64_t high = 255;
  std::int64_t outLow = 0, outHigh = 255;

  /// The gamma the grey knob can show for the proposed one; a range of less than two
  /// levels has no knob position, and the proposal is kept.
  double validateMedium(double proposed) const;

  /// The five values as the levels routine takes them: the points within 0-255 with
  /// the input white above the black, a finite positive gamma.
  struct Values {
    int low, high, outLow, outHigh;
    double gamma;
  };
  Values effectiveValues() const;

  unsigned effectType() const override { return kEffectLevels; }
  std::string name() const override { return "Levels"; }
  std::string controllerClassName() const override { return "ODLevelsImageAdjustmentController"; }
  std::vector<std::string> keysForValuesToObserveForUndo() const override {
    return {"isActive", "low", "medium", "high", "outLow", "outHigh"};
  }
  bool hasNonDefaultSettings() const override;
  OD_IMAGE_EFFECT_OPERATIONS(ODImageEffectLevels)
};

// ---- 4: highlights and shadows ---------------------------------------------------------

class ODImageEffectHighlightsShadows : public ODImageEffectBase {
 public:
  static constexpr double highlightsDefaultValue() { return 1.0; }
  static constexpr double shadowsDefaultValue() { return 0.0; }

  ODImageEffectHighlightsShadows() { reset(); }
  double highlights = 1.0, shadows = 0.0;
  /// Whether both amounts are numbers the kernel can take; others apply nothing.
  bool amountsAreUsable() const;

  unsigned effectType() const override { return kEffectHighlightsShadows; }
  std::string name() const override { return "Highlights and Shadows"; }
  std::string controllerClassName() const override { return "ODHighlightsShadowsImageAdjustmentController"; }
  std::vector<std::string> keysForValuesToObserveForUndo() const override {
    return {"isActive", "highlights", "shadows"};
  }
  bool hasNonDefaultSettings() const override;
  OD_IMAGE_EFFECT_OPERATIONS(ODImageEffectHighlightsShadows)
};

// ---- 5: white correction ---------------------------------------------------------------

class ODImageEffectWhiteCorrection : public ODImageEffectBase {
 public:
  ODImageEffectWhiteCorrection() { reset(); }
  /// The reference colour; none means no correction.
  std::shared_ptr<ArchivedColor> color;
  /// Red, green and blue 0-1 of the colour; false without a colour or for one whose
  /// components are not numbers.
  bool effectiveColor(double rgb[3]) const;
  /// The most bytes of a stored colour archive that are decoded.
  static constexpr std::size_t kMaxColorArchiveBytes = 16 * 1024;

  unsigned effectType() const override { return kEffectWhiteCorrection; }
  std::string name() const override { return "White Correction"; }
  std::string controllerClassName() const override { return "ODWhiteCorrectionImageAdjustmentController"; }
  std::vector<std::string> keysForValuesToObserveForUndo() const override { return {"isActive", "color"}; }
  bool hasNonDefaultSettings() const override { return color != nullptr; }
  OD_IMAGE_EFFECT_OPERATIONS(ODImageEffectWhiteCorrection)
};

// ---- 6: curves (three tone curves) ----------------------------------------------------

class ODImageEffectCurves : public ODImageEffectBase {
 public:
  ODImageEffectCurves() { reset(); }
  /// The straight line from (0, 0) to (255, 255).
  static std::vector<CGPoint> identityCurve();
  std::vector<CGPoint> redCurve, greenCurve, blueCurve;
  /// Whether each curve can be applied (two or more finite points within 0-255).
  bool curvesAreUsable() const;
  /// The most points a channel's curve has (one per level).
  static constexpr std::size_t kMaxCurvePoints = 256;
  /// A curve a channel takes: 2 to 256 points, finite within 0-255, x ascending.
  static bool isToneCurve(const std::vector<CGPoint>& points);

  unsigned effectType() const override { return kEffectCurves; }
  std::string name() const override { return "Curves"; }
  std::string controllerClassName() const override { return "ODCurvesImageAdjustmentController"; }
  std::vector<std::string> keysForValuesToObserveForUndo() const override {
    return {"isActive", "redCurve", "greenCurve", "blueCurve"};
  }
  /// Some curve is neither empty nor the straight line.
  bool hasNonDefaultSettings() const override;
  OD_IMAGE_EFFECT_OPERATIONS(ODImageEffectCurves)
};

// ---- 7: colour balance -----------------------------------------------------------------

class ODImageEffectColorBalance : public ODImageEffectBase {
 public:
  static constexpr double defaultValue() { return 0.0; }

  ODImageEffectColorBalance() { reset(); }
  double allCyanRed = 0, allMagentaGreen = 0, allYellowBlue = 0;
  double shadowsCyanRed = 0, shadowsMagentaGreen = 0, shadowsYellowBlue = 0;
  double midtonesCyanRed = 0, midtonesMagentaGreen = 0, midtonesYellowBlue = 0;
  double highlightsCyanRed = 0, highlightsMagentaGreen = 0, highlightsYellowBlue = 0;
  bool preserveLuminosity = true;

  /// Shadows cyan-red, magenta-green, yellow-blue, then midtones, then highlights:
  /// each the whole-range value plus the range's, limited to -0.5 to 0.5 (a value that
  /// is not a number counts as 0).
  std::array<double, 9> effectiveShifts() const;

  unsigned effectType() const override { return kEffectColorBalance; }
  std::string name() const override { return "Balance"; }
  std::string controllerClassName() const override { return "ODColorBalanceImageAdjustmentController"; }
  std::vector<std::string> keysForValuesToObserveForUndo() const override;
  bool hasNonDefaultSettings() const override;
  OD_IMAGE_EFFECT_OPERATIONS(ODImageEffectColorBalance)

 private:
  std::array<double*, 12> values();
  std::array<const double*, 12> values() const;
};

// ---- 8: sharpen edges ------------------------------------------------------------------

class ODImageEffectSharpenEdges : public ODImageEffectBase {
 public:
  static constexpr std::int64_t sharpnessDefaultValue() { return 0; }
  static constexpr std::int64_t methodDefaultValue() { return 0; }

  ODImageEffectSharpenEdges() { reset(); }
  std::int64_t sharpness = 0, method = 0;
  bool isNormalMethod() const { return method == 0; }
  int effectiveSharpness() const;

  unsigned effectType() const override { return kEffectSharpenEdges; }
  std::string name() const override { return "Sharpen Edges"; }
  std::string controllerClassName() const override { return "ODSharpenEdgesImageAdjustmentController"; }
  std::vector<std::string> keysForValuesToObserveForUndo() const override {
    return {"isActive", "sharpness", "method"};
  }
  bool hasNonDefaultSettings() const override { return sharpness != sharpnessDefaultValue(); }
  OD_IMAGE_EFFECT_OPERATIONS(ODImageEffectSharpenEdges)
};

// ---- 9: crop and straighten ------------------------------------------------------------

class ODImageEffectCropAndStraighten : public ODImageEffectBase {
 public:
  ODImageEffectCropAndStraighten() { reset(); }
  /// Edges as fractions of the unrotated image from its top-left corner (relative), or
  /// top and left in pixels from the top and left and bottom and right in pixels from
  /// the bottom and right (absolute, only right after reading).
  double topX = 0, leftX = 0, bottomX = 1, rightX = 1;
  bool relative = true;
  /// Degrees, counter-clockwise with y up.
  double angle = 0;

  void convertToRelativeWithImageSize(CGSize size);
  /// The angle every way of applying turns by: brought into -180 to 180, 0 when it is
  /// no number.
  double straighteningAngle() const;
  /// Whether the edges and the angle describe a crop that can be made: finite values,
  /// top above bottom and left before right once limited to the image. Others are
  /// read as no crop at all.
  bool isUsableCrop() const;
  /// The normalised crop with a bottom-left origin.
  CGRect cropRect() const;
  /// The crop in pixels of an image of that size, fitted to the image; at least one
  /// pixel wide and high.
  CGRect imageCropRect(CGSize size) const;
  /// The fit rule of a crop rectangle turned by the angle within an image.
  static CGRect verifyAdjustCrop(CGRect rect, double angle, CGSize size, bool scaleOnly);
  /// A point of the cropped, straightened result (bottom-left origin) mapped to the
  /// unrotated source.
  CGPoint imagePointForCropPoint(CGPoint point, CGSize size) const;
  /// The margin changes (top, bottom, left, right; negative cuts) that cut the crop out
  /// of a picture of the rotated size after turning; used by every way of applying.
  struct Margins {
    std::int64_t top, bottom, left, right;
  };
  static Margins marginsForCrop(CGRect crop, double angle, CGSize original, CGSize rotated);

  unsigned effectType() const override { return kEffectCropAndStraighten; }
  std::string name() const override { return "Crop & Straighten"; }
  std::string controllerClassName() const override { return "ODCropAndStraightenImageAdjustmentController"; }
  std::vector<std::string> keysForValuesToObserveForUndo() const override {
    return {"isActive", "topX", "leftX", "bottomX", "rightX", "angle"};
  }
  bool hasNonDefaultSettings() const override;
  OD_IMAGE_EFFECT_OPERATIONS(ODImageEffectCropAndStraighten)
};

}  // namespace od

#undef OD_IMAGE_EFFECT_OPERATIONS
