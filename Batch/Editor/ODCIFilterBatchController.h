// The image-filter batch function (action 86): its settings are one filter of the filter
// catalogue with its input values, kept in the property dictionary under "filter" as a
// plain record (the filter's class name, its description and its inputs in order, each
// with its display name and typed value). Position-like inputs are kept as percentages of
// the image size; the dictionary names them in "keysRelativeToWidthKey" and
// "keysRelativeToHeightKey", with "keysUsePercentValues" YES.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Batch/ODBatchController.h"

namespace od {

/// One input value of a filter.
struct ODFilterValue {
  enum class Type { number, vector, color, transform, image, text };
  Type type = Type::number;
  /// number: the value; vector: its components; colour: red, green, blue, alpha (0 to 1);
  /// transform: a, b, c, d, tx, ty; image: its extent x, y, width, height.
  std::vector<double> numbers;
  std::string text;  ///< other values: their text form

  static ODFilterValue number(double v) { return {Type::number, {v}, {}}; }
  static ODFilterValue vector(std::vector<double> v) { return {Type::vector, std::move(v), {}}; }
  static ODFilterValue color(double r, double g, double b, double a) { return {Type::color, {r, g, b, a}, {}}; }
};

struct ODFilterInput {
  std::string key;  ///< "inputRadius"
  std::string displayName;
  std::optional<ODFilterValue> value;
  bool relativeToWidth = false;
  bool relativeToHeight = false;
};

/// A filter with its input values.
struct ODFilterRecord {
  std::string className;
  std::optional<std::string> description;  ///< the filter's own description
  std::vector<ODFilterInput> inputs;       ///< in the filter's order

  const ODFilterInput* input(const std::string& key) const;
  ODFilterInput* input(const std::string& key);
  /// The inputs the settings panel shows: all but the main input image.
  bool hasEditableInputs() const;
  PropertyValue propertyValue() const;
  /// The record of a stored value; none for anything that is not a well-formed record.
  static std::optional<ODFilterRecord> fromPropertyValue(const PropertyValue& value);
};

/// The filter catalogue's factory: a filter by class name, set to its defaults with its
/// position-like inputs in percent of an assumed 100 by 100 extent; none for a name the
/// catalogue does not know (and while there is no catalogue).
using ODFilterFactory = std::function<std::optional<ODFilterRecord>(const std::string& className)>;
void setFilterFactory(ODFilterFactory factory);
std::optional<ODFilterRecord> makeFilterNamed(const std::string& className);

/// A filter description: its text, the range of the colour swatch with its colour, and
/// whether the text has the batch-label look (a filter's own description).
struct ODFilterDescription {
  std::string text;
  struct Swatch {
    std::size_t offset = 0, length = 0;  ///< bytes of the text
    double red = 0, green = 0, blue = 0, alpha = 1;
  };
  std::optional<Swatch> swatch;
  bool batchLabelLook = false;
};

class ODCIFilterBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODCIFilterBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 86;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  static ODFilterDescription describe(const ODOrderedDictionary& properties);

  /// The filter being edited; none when the function has none.
  std::optional<ODFilterRecord> filter() const;
  /// A change from the settings panel: the value is stored under the input key (a key
  /// the filter lacks changes nothing).
  void noteFilterDidChange(const std::string& key, const ODFilterValue& value);
  /// Announced after every change of the filter's values.
  static constexpr const char* kFilterKeyPath = "properties.filter";

 protected:
  void takeFromBatch(const ODBatch& batch) override;

 private:
  void storeFilter(const ODFilterRecord& filter);
};

}  // namespace od

namespace od {
/// Registers the image-filter function class. Called once at start, after the batch
/// functions are installed.
void registerFilterBatchFunction();
/// Makes the filter catalogue the source of the batch functions' "Core Image Filters"
/// group (one sub-group per category, by its localised name) and of the filters new
/// image-filter functions start with (set up without a picture, in percent). Called once
/// at start, before the catalogue of functions is first used.
void installImageFilterCatalogue();
}  // namespace od
