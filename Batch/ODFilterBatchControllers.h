// The batch functions that filter pixels: sharpen edges, unsharp mask, a 3 x 3 filter
// matrix, edges, added noise, despeckle and the repair of bad sensor pixels by a map.
#pragma once

#include "Batch/ODBatchFunctionSupport.h"

namespace od {

// Covers all the classes declared below, including the two that are declared through the macro.
void registerFilterBatchFunctions();

/// The strength's range follows the kind: 1000 for the normal kernel, 50 for the
/// diagonal one; a switch to the diagonal kernel lowers a greater strength to 50.
class ODSharpenEdgesBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODSharpenEdgesBatchController";
  static constexpr bool kHasProperties = true;
  // The number handed to batchDefaults when default properties are made. The classes in this
  // header all use different ones, and a new class has to keep to that.
  static constexpr std::int32_t kAction = 25;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  ODNumberFormatter& formatter() { return formatter_; }
  void awakeFromNib();
  // Treats "properties.sharpenKind" specially, because that write may also change the strength and
  // the formatter's limit.
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;

 private:
  // Any kind other than 0 counts as diagonal, the same test as in the summary, so a stored 2 gets
  // the limit 50 and the label "diagonal".
  static double maximumForKind(std::int64_t kind) { return kind != 0 ? 50 : 1000; }
  // Its maximum changes while the panel is open, whenever a kind is written.
  ODNumberFormatter formatter_{ODNumberFormatter::NumberStyle::none};
};

// The three ranges do not depend on one another or on a stored entry, so awakeFromNib sets them
// once and no key path needs an override.
class ODUnsharpMaskBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODUnsharpMaskBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 37;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  ODNumberFormatter& radiusFormatter() { return radiusFormatter_; }
  ODNumberFormatter& amountFormatter() { return amountFormatter_; }
  ODNumberFormatter& thresholdFormatter() { return thresholdFormatter_; }
  void awakeFromNib();

 private:
  ODNumberFormatter radiusFormatter_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter amountFormatter_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter thresholdFormatter_{ODNumberFormatter::NumberStyle::none};
};

// The nine weights share one range, so a single formatter is enough for the matrix.
class ODFilterBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODFilterBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 14;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  ODNumberFormatter& formatter() { return formatter_; }
  // Negative weights are allowed, which kernels that sharpen or find edges need; the fields take
  // no decimals.
  void awakeFromNib() { setDecimalRange(formatter_, -255, 255, 0); }

 private:
  ODNumberFormatter formatter_{ODNumberFormatter::NumberStyle::none};
};

// The macro has to declare kAction and the two static methods, since the .cpp file defines and
// uses them. The description is a fixed label that ignores the properties.
OD_DECLARE_BATCH_FUNCTION(ODEdgesBatchController, 94, false);

class ODAddNoiseBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODAddNoiseBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 106;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  ODNumberFormatter& amountFormatter() { return amountFormatter_; }
  // The default amount of 2.0 lies near the lower end of this range.
  void awakeFromNib() { setDecimalRange(amountFormatter_, 0, 500, 0); }

 private:
  ODNumberFormatter amountFormatter_{ODNumberFormatter::NumberStyle::none};
};

/// The threshold is a fraction of full brightness; its field shows and takes levels of
/// 0 to 255 under the key path "thresholdLevel" (value / 255 is stored).
class ODDespeckleBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODDespeckleBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 105;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  ODNumberFormatter& radiusFormatter() { return radiusFormatter_; }
  ODNumberFormatter& thresholdFormatter() { return thresholdFormatter_; }
  void awakeFromNib();
  // Answers "thresholdLevel" from the stored fraction on each read, so no second copy can drift
  // from it.
  PropertyValue valueForKeyPath(const std::string& keyPath) const override;
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;
  // Needed besides setValueForKeyPath, because a new set of properties also changes the level that
  // the field shows.
  void setBatchProperties(const ODOrderedDictionary& properties) override;

 private:
  ODNumberFormatter radiusFormatter_{ODNumberFormatter::NumberStyle::none};
  // Works in levels of 0 to 255, unlike the stored threshold, so it must not be attached to
  // "properties.threshold".
  ODNumberFormatter thresholdFormatter_{ODNumberFormatter::NumberStyle::none};
};

OD_DECLARE_BATCH_FUNCTION(ODRemoveBadPixelBatchController, 51, true);

}  // namespace od
