// The batch functions of an image's colours: a colour table loaded from a file, find and
// replace a colour, halftone dither, colour mode, conversion to an ICC profile, merging
// the profile into the pixels, and the colour-table functions batches carry without
// effect (minimise, sort, ordered dither).
#pragma once

#include <array>
#include <string>

#include "Batch/ODBatchFunctionSupport.h"

namespace od {

void registerColorTableBatchFunctions();

/// The new colour table, shown as a grid of 16 rows of 16 that clicks do not change.
class ODReplaceColorTableBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODReplaceColorTableBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 36;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  static void getDefaultColorTable(RGBColor table[256]) { od::getDefaultColorTable(table); }

  /// The grid's set-up: the palette of the stored "colorArray".
  void awakeFromNib();
  void setColorPalette(const std::array<RGBColor, 256>& table) { colorPalette_ = table; }
  /// Loads a colour-table file chosen in the open panel: the grid and "colorArray" take
  /// its colours; a file that cannot be read changes nothing.
  bool openColorTable(const std::string& path);

  // The grid's data source.
  bool isPaletteDisplay() const { return true; }
  int numberOfElementsInView() const { return 256; }
  int numberOfRowsInView() const { return 16; }
  RGBColor objectAtIndex(int index) const;
  /// Clicking a cell changes nothing.
  void setSelectedIndexInView(int) {}

  void setBatchProperties(const ODOrderedDictionary& properties) override;

 private:
  std::array<RGBColor, 256> colorPalette_{};
};

class ODFindAndReplaceColorBatchController : public ODColorKeyBatchController {
 public:
  static constexpr const char* kClassName = "ODFindAndReplaceColorBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 45;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
  ODNumberFormatter& formatter() { return formatter_; }
  void awakeFromNib() { setDecimalRange(formatter_, 0, 255, 0); }

 private:
  ODNumberFormatter formatter_{ODNumberFormatter::NumberStyle::none};
};

OD_DECLARE_BATCH_FUNCTION(ODDitherBatchController, 55, true);
OD_DECLARE_BATCH_FUNCTION(ODChangeColorModeBatchController, 43, true);
OD_DECLARE_BATCH_FUNCTION(ODChangeColorProfileBatchController, 44, true);
OD_DECLARE_BATCH_FUNCTION(ODMergeProfileIntoImageBatchController, 60, false);
OD_DECLARE_BATCH_FUNCTION(ODMinimizeColorTableBatchController, 11, false);
OD_DECLARE_BATCH_FUNCTION(ODSortColorTableBatchController, 21, true);
OD_DECLARE_BATCH_FUNCTION(ODOrderedDitherBatchController, 56, true);

}  // namespace od
