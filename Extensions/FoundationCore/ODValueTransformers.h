// The value transformers of the dialogs' bindings: stateless converters between a
// stored value (gamma in hundredths, rotation in tenths of a degree offset by 100,
// angles in radians, lengths in pixels at 72 per inch, fractions) and the text or
// value a control shows, and back when the user edits the shown text. Nineteen are
// registered under fixed names at launch so that dialogs can name them.
//
// Values are the shared property values (numbers, strings, null for no value), and
// for the few transformers that answer them, attributed texts and colours. Main
// thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Extensions/FoundationCore/ODTextAttributes.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

using ODTransformerValue = std::variant<PropertyValue, ODAttributedString, ODRGBAColor>;

/// The property value inside a transformer value; null for the other alternatives.
const PropertyValue& propertyValueOf(const ODTransformerValue& value);

class ODValueTransformer {
 public:
  virtual ~ODValueTransformer() = default;
  virtual bool allowsReverseTransformation() const = 0;
  /// Stored value -> shown value.
  virtual ODTransformerValue transformedValue(const ODTransformerValue& value) const = 0;
  /// Shown value -> stored value. None means the edit is refused and the stored value
  /// stays as it was. The base converts forward again when reversing is allowed, and
  /// refuses otherwise.
  virtual std::optional<ODTransformerValue> reverseTransformedValue(const ODTransformerValue& value) const;

 protected:
  ODValueTransformer() = default;
};

#define OD_DECLARE_VALUE_TRANSFORMER(Class)                                                               \
  class Class final : public ODValueTransformer {                                                         \
   public:                                                                                                \
    static const Class& sharedInstance();                                                                 \
    bool allowsReverseTransformation() const override;                                                    \
    ODTransformerValue transformedValue(const ODTransformerValue& value) const override;                  \
    std::optional<ODTransformerValue> reverseTransformedValue(const ODTransformerValue& value) const override; \
  };

OD_DECLARE_VALUE_TRANSFORMER(ODPercentStringTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODPercent2StringTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODPercentIntStringTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODPixelStringTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODGammaTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODAdjustTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODAdjustRotateTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODIntensityTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODHyperbolaTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODRadianTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODCircularSliderRadianTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODStringWithShadowForMiniControlTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODStringWithShadowForSmallControlTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODPixel2UnitTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODIsEmptyStringTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODIsNotEmptyStringTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODTransformerX10)
OD_DECLARE_VALUE_TRANSFORMER(ODTransformerX100)
OD_DECLARE_VALUE_TRANSFORMER(ODTransformerNilColor)
OD_DECLARE_VALUE_TRANSFORMER(ODAdjustShadowsTransformer)
OD_DECLARE_VALUE_TRANSFORMER(ODAdjustHighlightsTransformer)

#undef OD_DECLARE_VALUE_TRANSFORMER

// The registered names, in the order of registration.
inline constexpr const char* kODPercentStringTransformerName = "ODPercentStringTransformerName";
inline constexpr const char* kODPercent2StringTransformerName = "ODPercent2StringTransformerName";
inline constexpr const char* kODPercentIntStringTransformerName = "ODPercentIntStringTransformerName";
inline constexpr const char* kODPixelStringTransformerName = "ODPixelStringTransformerName";
inline constexpr const char* kODGammaTransformerName = "ODGammaTransformer";
inline constexpr const char* kODAdjustTransformerName = "ODAdjustTransformer";
inline constexpr const char* kODAdjustRotateTransformerName = "ODAdjustRotateTransformer";
inline constexpr const char* kODIntensityTransformerName = "ODIntensityTransformerName";
inline constexpr const char* kODHyperbolaTransformerName = "ODHyperbolaTransformer";
inline constexpr const char* kODRadianTransformerName = "ODRadianTransformerName";
inline constexpr const char* kODCircularSliderRadianTransformerName = "ODCircularSliderRadianTransformerName";
inline constexpr const char* kODStringWithShadowForMiniControlTransformerName =
    "ODStringWithShadowForMiniControlTransformer";
inline constexpr const char* kODStringWithShadowForSmallControlTransformerName =
    "ODStringWithShadowForSmallControlTransformer";
inline constexpr const char* kODPixel2UnitTransformerName = "ODPixel2UnitTransformerName";
inline constexpr const char* kODIsEmptyStringTransformerName = "ODIsEmptyStringTransformer";
inline constexpr const char* kODIsNotEmptyStringTransformerName = "ODIsNotEmptyStringTransformer";
inline constexpr const char* kODTransformerX10Name = "ODTransformerX10";
inline constexpr const char* kODTransformerX100Name = "ODTransformerX100";
inline constexpr const char* kODTransformerNilColorName = "ODTransformerNilColor";
// Names that exist beside them; their transformers are not registered.
inline constexpr const char* kODAdjustShadowsTransformerName = "ODAdjustShadowsTransformer";
inline constexpr const char* kODAdjustHighlightsTransformerName = "ODAdjustHighlightsTransformer";

/// The transformers registered by name, for the bindings of the dialogs.
class ODValueTransformerRegistry {
 public:
  /// Registers (or replaces) the transformer under the name; a null transformer
  /// removes the name.
  static void setValueTransformer(const ODValueTransformer* transformer, const std::string& name);
  /// Null when nothing is registered under the name.
  static const ODValueTransformer* valueTransformerForName(std::string_view name);
  /// The registered names in the order they were first registered.
  static std::vector<std::string> registeredNames();
};

/// The nineteen registered transformers with their names, in registration order.
std::vector<std::pair<const char*, const ODValueTransformer*>> applicationValueTransformers();
/// Registers the nineteen under their names (done once at launch).
void registerApplicationValueTransformers();

}  // namespace od
