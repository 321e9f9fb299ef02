// The six batch functions that change the geometry or the edge of every image: add or
// remove margins, rotate, mirror, unskew a quadrilateral, feather the edge and add a
// drop shadow. Rotate, unskew and feathering announce the states their views enable
// controls by.
#pragma once

#include <cstdint>

#include "Batch/ODBatchController.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"

namespace od {

/// Registers the six classes.
void registerGeometryBatchFunctions();

// The base class takes the limits from minimum() and maximum(), so no formatter is held here. The
// limits lie on both sides of 0, as a margin may be negative.
class ODBordertrimBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODBordertrimBatchController";
  static constexpr const char* kNibName = "ODBordertrimBatch";
  static constexpr bool kHasProperties = true;
  // Stored under "action" in the default settings; the tests pin the number.
  static constexpr std::int32_t kAction = 0;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  double minimum() const override { return -5000; }
  double maximum() const override { return 5000; }
};

// Holds its own formatter, because the typed angle has a decimal and gets its range in
// awakeFromNib. The two states are computed from the properties, and the key-path overrides make
// them readable by name and announced.
class ODRotateBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODRotateBatchController";
  static constexpr const char* kNibName = "ODRotateBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 6;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  ODNumberFormatter& formatter() { return formatter_; }
  // Must run before the formatter is used, since the range is set here and not at construction.
  void awakeFromNib();
  // True while "angle" is exactly 3.
  bool rotateByOtherAngle() const;
  // True while "errorCorrection" is exactly 1.
  bool useErrorCorrection() const;
  PropertyValue valueForKeyPath(const std::string& keyPath) const override;
  // Announces a derived state after the base class has stored the value it depends on.
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;

 private:
  ODNumberFormatter formatter_{ODNumberFormatter::NumberStyle::none};
};

// Has neither a formatter nor derived states: its one setting besides the action is "axis", so the
// base class's key-path handling is enough.
class ODMirrorBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODMirrorBatchController";
  static constexpr const char* kNibName = "ODMirrorBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 7;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

// Uses two formatters, since a size starts at 1 and a corner coordinate at 0.
class ODUnskewBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODUnskewBatchController";
  static constexpr const char* kNibName = "ODUnskewBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 64;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  ODNumberFormatter& formatter() { return formatter_; }
  // Returned by reference; it lives as long as the controller.
  ODNumberFormatter& pointFormatter() { return pointFormatter_; }
  void awakeFromNib();
  /// The fixed output size is used ("unskewKind" 1).
  bool enableWH() const;
  PropertyValue valueForKeyPath(const std::string& keyPath) const override;
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;

 private:
  ODNumberFormatter formatter_{ODNumberFormatter::NumberStyle::none};
  ODNumberFormatter pointFormatter_{ODNumberFormatter::NumberStyle::none};
};

// Combines a fixed range with a derived state, so both key-path overrides pass on to
// ODFixedRangeBatchController.
class ODFeatheringBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODFeatheringBatchController";
  static constexpr const char* kNibName = "ODFeatheringBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 59;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  /// The edge fades to the fill colour ("kindOfFeathering" 1).
  bool useFillColor() const;
  PropertyValue valueForKeyPath(const std::string& keyPath) const override;
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;

 protected:
  // The default of 20 pixels lies inside; a typed 2 becomes 5.
  double minimum() const override { return 5; }
  double maximum() const override { return 300; }
};

// Adds just limits, defaults and a description to the range class.
class ODShadowBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODShadowBatchController";
  static constexpr const char* kNibName = "ODShadowBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 53;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  // A shadow width has no negative side, unlike a margin.
  double minimum() const override { return 0; }
  double maximum() const override { return 5000; }
};

}  // namespace od
