// The filter interface: filters by name from a process-wide registry, each with its input
// keys, the attributes of every input (class, type, default, range, display name and
// description), values set and read by key and an output image. The registry holds
// definitions only; the filters themselves (their kernels) are registered by a hook the
// core start installs, run once on the first look-up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/CoreImage/CoreImage.h"

namespace od {

/// A colour of the filters: red, green, blue and alpha from 0 to 1, not premultiplied.
struct CIColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  friend bool operator==(const CIColor&, const CIColor&) = default;
};

/// An input's value: nothing, a number, a vector, a colour, an affine transform, an image
/// or a text.
using CIValue = std::variant<std::monostate, double, CIVector, CIColor, CGAffineTransform, CIImageRef, std::string>;

// Attribute names and the values of their class and type entries.
inline constexpr const char* kCIAttributeFilterName = "CIAttributeFilterName";
inline constexpr const char* kCIAttributeFilterCategories = "CIAttributeFilterCategories";
inline constexpr const char* kCIAttributeClass = "CIAttributeClass";
inline constexpr const char* kCIAttributeType = "CIAttributeType";
inline constexpr const char* kCIAttributeDefault = "CIAttributeDefault";
inline constexpr const char* kCIAttributeMin = "CIAttributeMin";
inline constexpr const char* kCIAttributeMax = "CIAttributeMax";
inline constexpr const char* kCIAttributeSliderMin = "CIAttributeSliderMin";
inline constexpr const char* kCIAttributeSliderMax = "CIAttributeSliderMax";
inline constexpr const char* kCIAttributeIdentity = "CIAttributeIdentity";
// Input keys the panels name.
inline constexpr const char* kCIInputImageKey = "inputImage";
inline constexpr const char* kCIInputBrightnessKey = "inputBrightness";
inline constexpr const char* kCIInputContrastKey = "inputContrast";
inline constexpr const char* kCIInputSaturationKey = "inputSaturation";
inline constexpr const char* kCIInputSharpnessKey = "inputSharpness";
inline constexpr const char* kCIInputTransformKey = "inputTransform";
inline constexpr const char* kCIAttributeDisplayName = "CIAttributeDisplayName";
inline constexpr const char* kCIAttributeDescription = "CIAttributeDescription";
inline constexpr const char* kCIAttributeTypePosition = "CIAttributeTypePosition";
inline constexpr const char* kCIAttributeTypePosition3 = "CIAttributeTypePosition3";
inline constexpr const char* kCIAttributeTypeRectangle = "CIAttributeTypeRectangle";
inline constexpr const char* kCIAttributeTypeOffset = "CIAttributeTypeOffset";
inline constexpr const char* kCIAttributeTypeBoolean = "CIAttributeTypeBoolean";
inline constexpr const char* kCIAttributeTypeScalar = "CIAttributeTypeScalar";
inline constexpr const char* kCIAttributeTypeDistance = "CIAttributeTypeDistance";
inline constexpr const char* kCIAttributeTypeAngle = "CIAttributeTypeAngle";
inline constexpr const char* kCIAttributeTypeTime = "CIAttributeTypeTime";

/// The attributes of one input.
struct CIFilterInputAttributes {
  std::string key;        ///< "inputRadius"
  std::string className;  ///< "NSNumber", "CIVector", "CIColor", "CIImage", "NSAffineTransform", ...
  std::string type;       ///< kCIAttributeType, empty when the input has none
  CIValue defaultValue;
  std::optional<double> minimum, maximum, sliderMinimum, sliderMaximum;
  std::string displayName, description;
  /// The value at which the input leaves the picture as it is (none when it has none).
  std::optional<double> identity{};
};

class CIFilter;
/// A filter's kernel: the output image of the filter's current values; null when it has
/// none (a missing input image, an extent too large to make).
using CIFilterKernel = std::function<CIImageRef(const CIFilter&)>;

/// One registered filter.
struct CIFilterDefinition {
  std::string name;  ///< "CIGaussianBlur"
  std::string displayName, description;
  std::vector<std::string> categories;
  std::vector<CIFilterInputAttributes> inputs;  ///< in the filter's order
  CIFilterKernel kernel;
};

// The categories.
inline constexpr const char* kCICategoryGeometryAdjustment = "CICategoryGeometryAdjustment";
inline constexpr const char* kCICategoryDistortionEffect = "CICategoryDistortionEffect";
inline constexpr const char* kCICategoryBlur = "CICategoryBlur";
inline constexpr const char* kCICategorySharpen = "CICategorySharpen";
inline constexpr const char* kCICategoryColorAdjustment = "CICategoryColorAdjustment";
inline constexpr const char* kCICategoryColorEffect = "CICategoryColorEffect";
inline constexpr const char* kCICategoryStylize = "CICategoryStylize";
inline constexpr const char* kCICategoryHalftoneEffect = "CICategoryHalftoneEffect";
inline constexpr const char* kCICategoryTileEffect = "CICategoryTileEffect";
inline constexpr const char* kCICategoryGenerator = "CICategoryGenerator";
inline constexpr const char* kCICategoryGradient = "CICategoryGradient";
inline constexpr const char* kCICategoryTransition = "CICategoryTransition";
inline constexpr const char* kCICategoryCompositeOperation = "CICategoryCompositeOperation";

using CIFilterRef = std::shared_ptr<CIFilter>;

class CIFilter {
  struct Private {};

 public:
  /// A new filter of that name with its defaults set; null for a name the registry lacks.
  static CIFilterRef filterWithName(const std::string& name);
  /// The names of the registered filters of the category, in registration order.
  static std::vector<std::string> filterNamesInCategory(const std::string& category);
  static std::string localizedNameForFilterName(const std::string& name);
  static std::string localizedNameForCategory(const std::string& category);
  static std::string localizedDescriptionForFilterName(const std::string& name);

  /// Adds (or replaces) a definition; safe from any thread.
  static void registerFilter(CIFilterDefinition definition);
  /// The hook that fills the registry; run once, on the first look-up after it is set.
  static void setRegistrationHook(std::function<void()> hook);

  CIFilter(Private, std::shared_ptr<const CIFilterDefinition> definition);

  const std::string& name() const { return definition_->name; }
  const std::vector<std::string>& categories() const { return definition_->categories; }
  /// The input keys in order.
  std::vector<std::string> inputKeys() const;
  /// The input's attributes; null for a key the filter lacks.
  const CIFilterInputAttributes* attributesForKey(const std::string& key) const;
  const std::vector<CIFilterInputAttributes>& inputAttributes() const { return definition_->inputs; }

  /// Every input back to its default.
  void setDefaults();
  /// The input's value; nothing for a key the filter lacks.
  CIValue valueForKey(const std::string& key) const;
  /// Sets an input; a key the filter lacks changes nothing.
  void setValueForKey(const CIValue& value, const std::string& key);

  /// The output of the current values (null when the filter cannot make one).
  CIImageRef outputImage() const;
  /// The part of the plane an output without edges of its own (a generator's, a tile's)
  /// covers: 640 x 480 at the origin until set (to the picture the filter is set up for).
  CGRect outputExtentHint() const { return extentHint_; }
  void setOutputExtentHint(CGRect r) { extentHint_ = r; }

  // Typed reads for kernels: the value when it has that type, else the default's.
  double number(const std::string& key) const;
  CIVector vector(const std::string& key) const;
  CIColor color(const std::string& key) const;
  CGAffineTransform transform(const std::string& key) const;
  CIImageRef image(const std::string& key) const;

 private:
  std::shared_ptr<const CIFilterDefinition> definition_;
  std::map<std::string, CIValue> values_;
  CGRect extentHint_ = CGRectMake(0, 0, 640, 480);
};

/// The largest output a filter makes, in pixels; larger extents give no output.
inline constexpr std::uint64_t kCIFilterMaxOutputPixels = std::uint64_t(1) << 28;

}  // namespace od
