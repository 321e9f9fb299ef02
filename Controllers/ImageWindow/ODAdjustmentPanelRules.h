// The rules of the Adjust mode's two panels, without widgets.
//
// The standard panel (ODBrightnessContrastValues) holds nine whole or decimal values,
// each clamped by its setter; while it is bound to a picture's document data every
// value it takes is handed on at once, so the image core draws the preview, and its
// apply runs the core's own operations one after another on the full picture.
//
// The fast panel (ODCoreImageAdjustValues) holds six values that drive a chain of four
// image filters (colour controls, gamma, luminance sharpening, a turn about the
// centre); their neutral values and ranges are the filters' own. Its preview runs the
// chain on the picture as the canvas shows it, its apply on the full picture.
//
// Both remember what they applied in the user defaults for Last Values.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CoreImage/CIFilter.h"

namespace od {

class ODImageDocumentDataBridge;
class UserDefaults;

/// The user default that picks the fast panel.
inline constexpr const char kAdjustmentFastModeKey[] = "ODAdjustmentFastMode";

// ---- The standard panel -------------------------------------------------------------------

enum class ODAdjustValue { brightness, contrast, saturation, gamma, sharpness, levels, rotate, shadows, highlights };

/// One value of the standard panel: its name (the document data's property too), slider
/// tag, last-value default, neutral value and range, and how its field shows it.
struct ODAdjustValueRow {
  ODAdjustValue value;
  const char* name;
  int sliderTag;
  const char* lastValueKey;
  bool isDouble;
  double neutral, minimum, maximum;
  /// The field: shown = (stored - offset) / divisor, within fieldMinimum to fieldMaximum.
  double offset, divisor;
  double fieldMinimum, fieldMaximum;
  int fractionDigits;
};

/// The nine rows in the panel's order (brightness to highlights).
const std::array<ODAdjustValueRow, 9>& adjustValueRows();
const ODAdjustValueRow& adjustValueRow(ODAdjustValue value);
/// The row of a slider tag (100 to 108); none for another tag.
const ODAdjustValueRow* adjustValueRowForTag(int tag);
/// Value name → slider tag, for every value of the standard panel.
const std::map<std::string, int>& propertiesAndSliderTags();

/// What the field shows of a stored value, and the stored value of what was typed (the
/// field's range first, then the setter's clamp); none for a number that is not finite.
double adjustFieldValue(ODAdjustValue value, double stored);
std::optional<double> adjustValueFromField(ODAdjustValue value, double shown);

class ODBrightnessContrastValues {
 public:
  ODBrightnessContrastValues();

  // The clamps of the setters.
  static std::int64_t correctedValue(std::int64_t value);      ///< 0 to 200
  static std::int64_t correctedGamma(std::int64_t value);      ///< 10 to 200
  static std::int64_t correctedSharpness(std::int64_t value);  ///< 0 to 500
  static double correctedShadows(double value);                ///< -0.3 to 1.0
  static double correctedHighlights(double value);             ///< 0 to 1.6

  std::int64_t adjustBrightness() const { return brightness_; }
  std::int64_t adjustContrast() const { return contrast_; }
  std::int64_t adjustSaturation() const { return saturation_; }
  std::int64_t adjustGamma() const { return gamma_; }
  std::int64_t adjustSharpness() const { return sharpness_; }
  std::int64_t adjustLevels() const { return levels_; }
  std::int64_t adjustRotate() const { return rotate_; }
  double adjustShadows() const { return shadows_; }
  double adjustHighlights() const { return highlights_; }
  void setAdjustBrightness(std::int64_t v);
  void setAdjustContrast(std::int64_t v);
  void setAdjustSaturation(std::int64_t v);
  void setAdjustGamma(std::int64_t v);
  void setAdjustSharpness(std::int64_t v);
  void setAdjustLevels(std::int64_t v);
  void setAdjustRotate(std::int64_t v);
  /// A value that is not a number is kept as it came (it counts as a change, and is
  /// never applied).
  void setAdjustShadows(double v);
  void setAdjustHighlights(double v);

  /// The value by row, and set by row through its setter (whole values rounded).
  double value(ODAdjustValue value) const;
  void setValue(ODAdjustValue value, double v);

  /// Neutral values; the values of the last apply (clamped by the setters).
  void reset();
  void lastValues(const UserDefaults& defaults);
  bool hasChangesToApply() const;

  /// An arrow key on the slider of the tag: shadows and highlights by steps × 0.05,
  /// rotation by 10 (one degree) whatever the steps, the others by the steps; clamped by
  /// the setter. False for a tag not of this panel.
  bool sliderAskChange(int tag, bool isUp, int steps);

  // The live preview: while bound, every value set goes on to the document data.
  void bindDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  void unbindDocumentData();
  const std::shared_ptr<ODImageDocumentDataBridge>& boundDocumentData() const { return bound_; }
  /// The nine values into the document data; the document data's back to neutral.
  void updateAdjustSettingsForDocumentData(ODImageDocumentDataBridge& data) const;
  static void resetDocumentData(ODImageDocumentDataBridge& data);

  /// One operation of an apply: the document data's member and its arguments.
  struct Step {
    std::string operation;
    std::vector<double> arguments;
    bool operator==(const Step&) const = default;
  };
  /// The operations of an apply in their order: "prepareToAdjust" once before the first
  /// that runs, then brightness/contrast/saturation, sharpness, levels, gamma, shadows
  /// and highlights, rotation, each only when its value is not neutral.
  std::vector<Step> applySteps() const;
  /// Runs the steps on the document data, then writes the nine last-value defaults
  /// (also when nothing ran). False when an operation failed (the rest do not run).
  bool applyNow(ODImageDocumentDataBridge* data, UserDefaults& defaults) const;
  void storeLastValues(UserDefaults& defaults) const;

 private:
  void pushed(ODAdjustValue value);

  std::int64_t brightness_ = 100, contrast_ = 100, saturation_ = 100, gamma_ = 100, sharpness_ = 0, levels_ = 100,
               rotate_ = 100;
  double shadows_ = 0, highlights_ = 0;
  std::shared_ptr<ODImageDocumentDataBridge> bound_;
};

// ---- The fast panel -------------------------------------------------------------------

/// The six values of the fast panel, their slider tags and user defaults.
enum class ODCoreImageValue { brightness, contrast, saturation, gamma, sharpness, rotate };
struct ODCoreImageValueRow {
  ODCoreImageValue value;
  const char* name;
  int sliderTag;
  const char* defaultsKey;
};
const std::array<ODCoreImageValueRow, 6>& coreImageValueRows();
const ODCoreImageValueRow* coreImageValueRowForTag(int tag);

/// The gamma filter's power for the panel's gamma value v, with the input's identity g
/// and slider range lo to hi: above g the power falls towards lo, below it rises towards
/// hi (the panel's slider runs the other way from the filter's power).
double coreImageGammaPower(double v, double g, double lo, double hi);

class ODCoreImageAdjustValues {
 public:
  ODCoreImageAdjustValues();

  // The four filters of the chain (null when the catalogue lacks one: that step is left out).
  const CIFilterRef& colorControlsFilter() const { return colorControlsFilter_; }
  const CIFilterRef& gammaFilter() const { return gammaFilter_; }
  const CIFilterRef& sharpenFilter() const { return sharpenFilter_; }
  const CIFilterRef& transformFilter() const { return transformFilter_; }

  // The attributes of the inputs the values drive (null without the filter).
  const CIFilterInputAttributes* brightnessParams() const;
  const CIFilterInputAttributes* contrastParams() const;
  const CIFilterInputAttributes* saturationParams() const;
  const CIFilterInputAttributes* gammaParams() const;
  const CIFilterInputAttributes* sharpenParams() const;
  const CIFilterInputAttributes* transformParams() const;
  /// The input's identity (rotation: 100), its slider minimum and maximum (rotation: 0
  /// to 200) and its description (the slider's tooltip).
  double identity(ODCoreImageValue value) const;
  double minimum(ODCoreImageValue value) const;
  double maximum(ODCoreImageValue value) const;
  std::string toolTip(ODCoreImageValue value) const;
  double brightnessMin() const { return minimum(ODCoreImageValue::brightness); }
  double brightnessMax() const { return maximum(ODCoreImageValue::brightness); }
  std::string brightnessToolTip() const { return toolTip(ODCoreImageValue::brightness); }
  double sharpenMin() const { return minimum(ODCoreImageValue::sharpness); }
  double sharpenMax() const { return maximum(ODCoreImageValue::sharpness); }
  std::string sharpenToolTip() const { return toolTip(ODCoreImageValue::sharpness); }

  double value(ODCoreImageValue value) const { return values_[std::size_t(value)]; }
  /// Typed values are stored as they come (the fields' formatters hold them to range).
  void setValue(ODCoreImageValue value, double v);
  double adjustBrightness() const { return value(ODCoreImageValue::brightness); }
  double adjustRotate() const { return value(ODCoreImageValue::rotate); }

  void reset();
  void lastValues(const UserDefaults& defaults);
  void storeValues(UserDefaults& defaults) const;
  bool hasChangesToApply() const;

  /// An arrow key: rotation by 10 whatever the steps, the others by steps × 0.01, held
  /// to the asking slider's range; stored only when it differs. False for a tag not of
  /// this panel or when nothing changed.
  bool sliderAskChange(int tag, bool isUp, int steps, double sliderMinimum, double sliderMaximum);

  /// The chain's input (the colour controls' input image).
  CIImageRef inputImage() const;
  void setInputImage(const CIImageRef& image);
  /// The chain on the input with the current values; null without an input.
  CIImageRef resultImage() const;

 private:
  const CIFilterInputAttributes* paramsOf(ODCoreImageValue value) const;

  CIFilterRef colorControlsFilter_, gammaFilter_, sharpenFilter_, transformFilter_;
  std::array<double, 6> values_{};
};

}  // namespace od
