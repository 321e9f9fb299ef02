// The batch functions that change an image's colour mode or apply one fixed adjustment:
// colour depth and table, greyscale, automatic levels, invert, video fields, average
// colour, sepia, histogram equalisation, automatic correction, colour permutation and
// the toned black-and-white conversion.
#pragma once

#include <array>
#include <string>

#include "Batch/ODBatchFunctionSupport.h"

namespace od {

/// Registers the eleven classes.
void registerColorModeBatchFunctions();

/// Colour depth and colour table. The choose button shows for a custom table only, the
/// ratio menu for an optimised table only; a loaded table lives in "colorArray".
class ODColorsBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODColorsBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 4;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  static void getDefaultColorTable(RGBColor table[256]) { od::getDefaultColorTable(table); }

  bool chooseButtonHidden() const;
  bool optimizeRatioHidden() const;
  /// Loads the colour-table file the open panel chose into "colorArray"; a file that
  /// cannot be read changes nothing.
  bool loadColorTable(const std::string& path);
  PropertyValue valueForKeyPath(const std::string& keyPath) const override;
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;
};

OD_DECLARE_BATCH_FUNCTION(ODGrayscaleBatchController, 3, true);
OD_DECLARE_BATCH_FUNCTION(ODAutolevelBatchController, 35, true);
OD_DECLARE_BATCH_FUNCTION(ODInvertBatchController, 5, false);
OD_DECLARE_BATCH_FUNCTION(ODVideoBatchController, 13, true);
OD_DECLARE_BATCH_FUNCTION(ODAverageBatchController, 88, false);
OD_DECLARE_BATCH_FUNCTION(ODSepiaBatchController, 67, false);
OD_DECLARE_BATCH_FUNCTION(ODHistogramEqualizationBatchController, 72, false);
OD_DECLARE_BATCH_FUNCTION(ODAutomaticCorrectionBatchController, 99, true);
OD_DECLARE_BATCH_FUNCTION(ODColorPermutationBatchController, 93, true);
OD_DECLARE_BATCH_FUNCTION(ODMordaneBatchController, 102, true);
/// The automatic Velcron enhancement of each image: nothing to set.
OD_DECLARE_BATCH_FUNCTION(ODAutomaticVelcronBatchController, 69, false);

}  // namespace od
