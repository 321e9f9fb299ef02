// The six batch functions that cut every image down to a part of itself: crop to a
// size around the centre, crop to a rectangle, crop to an aspect ratio, trim a uniform
// border on chosen sides, trim a background colour on all sides, and detect a border
// of a given colour.
#pragma once

#include <cstdint>

#include "Batch/ODScaleBatchControllers.h"

namespace od {

/// Registers the six classes.
void registerCropBatchFunctions();

// The class itself holds only constants, defaults and limits. The static functions work on a
// dictionary passed in, so an entry can be described without creating a controller.
class ODCropBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODCropBatchController";
  static constexpr const char* kNibName = "ODCropBatch";
  static constexpr bool kHasProperties = true;
  // Stored under "action" in the default properties, which is how an entry tells its function.
  // Lists written to files carry it, so a changed number would no longer match them.
  static constexpr std::int32_t kAction = 20;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  // One pair of limits serves the whole class, so width and height share the range 0 to 32000.
  double minimum() const override { return 0; }
  double maximum() const override { return 32000; }
};

// Keeps four edges, left, right, top and bottom, where the centred crop keeps a width and a
// height; the limits are the same.
class ODCropRegionBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODCropRegionBatchController";
  static constexpr const char* kNibName = "ODCropRegionBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 31;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  double minimum() const override { return 0; }
  double maximum() const override { return 32000; }
};

// Derives from the plain controller, not the fixed-range one, so it declares no limits for its two
// ratio numbers.
class ODCropToRatioBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODCropToRatioBatchController";
  static constexpr const char* kNibName = "ODCropToRatioBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 97;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

// Besides the tolerance and the colour, its entry holds a 1 or 0 for each side.
class ODTrimBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODTrimBatchController";
  static constexpr const char* kNibName = "ODTrimBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 9;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  double minimum() const override { return 0; }
  double maximum() const override { return 255; }
};

// Has no switches for the sides, only a tolerance and a background colour.
class ODSmartTrimBatchController : public ODFixedRangeBatchController {
 public:
  static constexpr const char* kClassName = "ODSmartTrimBatchController";
  static constexpr const char* kNibName = "ODSmartTrimBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 47;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

 protected:
  double minimum() const override { return 0; }
  // One less than the limit of ODTrimBatchController, so a tolerance of 255 fits there but not
  // here.
  double maximum() const override { return 254; }
};

// Its defaults include a tolerance, yet it is no fixed-range controller and sets no limits for it.
class ODCropContentBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODCropContentBatchController";
  static constexpr const char* kNibName = "ODCropContentBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 89;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

}  // namespace od
