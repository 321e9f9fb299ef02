// The six batch functions that change an image's pixel size or resolution: scale by a
// factor or to a size, scale the long edge, set the long edge's printed length, scale to
// a pixel count, limit to a maximum size, and set the resolution. Each keeps its
// settings in the keys the batch engine reads; the formatter of its value fields follows
// the unit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Batch/ODBatchController.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"

namespace od {

/// Registers the six classes.
void registerScaleBatchFunctions();

/// A scale function whose length fields follow a unit: the formatter's range and
/// fraction digits change with "units", lengths past the new maximum are clamped and
/// are stored again as integers in pixels, as decimals otherwise.
class ODUnitScaleBatchController : public ODBatchController {
 public:
  ODNumberFormatter& formatter() { return formatter_; }
  /// Sets the formatter's maximum and fraction digits for a unit; a unit without a
  /// range leaves it as it is.
  void adjustFormatter(std::int64_t units);
  /// The view's set-up: the formatter for the unit in the properties.
  void awakeFromNib();
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;
  /// Stored settings bring their unit's formatter along, so that the fields show them
  /// in that unit's form.
  void setBatchProperties(const ODOrderedDictionary& properties) override;

 protected:
  struct UnitRange {
    double maximum;
    std::uint64_t fractionDigits;
    bool pixels;
  };
  /// The range of a unit; none for a unit without one.
  virtual std::optional<UnitRange> rangeOfUnit(std::int64_t units) const = 0;
  /// The length keys, in order.
  virtual std::vector<std::string> lengthKeys() const = 0;
  virtual void afterSetting(const std::string&) {}

 private:
  void changeUnit(std::int64_t units);

  ODNumberFormatter formatter_{ODNumberFormatter::NumberStyle::none};
};

class ODScaleBatchController : public ODUnitScaleBatchController {
 public:
  static constexpr const char* kClassName = "ODScaleBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 1;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  /// Whether the width field can be edited: always unless the scale is proportional,
  /// then only when the width is the reference dimension.
  bool widthFieldEnable() const;
  bool heightFieldEnable() const;
  PropertyValue valueForKeyPath(const std::string& keyPath) const override;

 protected:
  std::optional<UnitRange> rangeOfUnit(std::int64_t units) const override;
  std::vector<std::string> lengthKeys() const override { return {"width", "height"}; }
  void afterSetting(const std::string& key) override;
};

class ODScaleLongBatchController : public ODUnitScaleBatchController {
 public:
  static constexpr const char* kClassName = "ODScaleLongBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 90;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  std::optional<UnitRange> rangeOfUnit(std::int64_t units) const override;
  std::vector<std::string> lengthKeys() const override { return {"longEdge"}; }
};

class ODScaleLongVirtualBatchController : public ODUnitScaleBatchController {
 public:
  static constexpr const char* kClassName = "ODScaleLongVirtualBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 100;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  std::optional<UnitRange> rangeOfUnit(std::int64_t units) const override;
  std::vector<std::string> lengthKeys() const override { return {"longEdge"}; }
};

/// A function whose one formatter has a fixed range.
class ODFixedRangeBatchController : public ODBatchController {
 public:
  ODNumberFormatter& formatter() { return formatter_; }
  /// The view's set-up: the class's range and fraction digits.
  void awakeFromNib();

 protected:
  virtual double minimum() const = 0;
  virtual double maximum() const = 0;
  /// Whole numbers by default; negative leaves the formatter's own digits.
  virtual int fractionDigits() const { return 0; }

 private:
  ODNumberFormatter formatter_{ODNumberFormatter::NumberStyle::none};
};

class ODScaleToPixelCountBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODScaleToPixelCountBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 38;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  /// The localised name of a resampling method code; none for an unknown code.
  static std::optional<std::string> algorithmNameWithIndex(std::int64_t code);

 protected:
  double minimum() const override { return 1024; }
  double maximum() const override { return 20480000; }
};

class ODMaxSizeBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODMaxSizeBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 10;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  double minimum() const override { return 5; }
  double maximum() const override { return 32000; }
};

class ODResolutionBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODResolutionBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 2;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  double minimum() const override { return 1; }
  double maximum() const override { return 5000; }
};

}  // namespace od
