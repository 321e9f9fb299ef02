// The six batch functions that bring every image to a frame: enlarge the canvas to at
// least a size, set the canvas to an exact size around an anchor, scale into a frame
// (of a chosen size, or HD, or UHD) filling or cutting what is left, and make the image
// square. The two canvas functions show their anchor in a 3 x 3 matrix whose cells
// around the anchor carry arrows pointing where the canvas grows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Batch/ODBatchController.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"

namespace od {

/// Registers the six classes.
void registerCanvasBatchFunctions();

/// The images of the nine cells of an anchor matrix (tags 0 to 8 row by row from the
/// top left): each neighbour of the anchor the arrow pointing from the anchor towards
/// it ("CanvasArrow_Top_Left" and so on), the anchor and every other cell none (empty).
using ODPositionMatrixImages = std::array<std::string, 9>;
/// The images for an anchor cell; false (and the images unchanged) for a cell outside
/// 0 to 8.
bool positionMatrixImagesForAnchor(std::int64_t anchor, ODPositionMatrixImages* images);

/// What both canvas functions share: the matrix's cell images and the arrows' names.
class ODPositionMatrixBatchController : public ODBatchController {
 public:
  /// Announced (as the key "positionMatrix") whenever the cells' images change.
  const ODPositionMatrixImages& positionMatrix() const { return matrix_; }
  ODNumberFormatter& formatter() { return formatter_; }

  static const std::string& arrowTopLeftImage();
  static const std::string& arrowTopImage();
  static const std::string& arrowTopRightImage();
  static const std::string& arrowLeftImage();
  static const std::string& arrowRightImage();
  static const std::string& arrowBottomLeftImage();
  static const std::string& arrowBottomImage();
  static const std::string& arrowBottomRightImage();

 protected:
  /// Draws the cells for an anchor; a cell outside 0 to 8 changes nothing.
  void drawMatrix(std::int64_t anchor);
  /// The size fields' range: 5 to 32000 whole pixels.
  void setSizeRange();

 private:
  ODPositionMatrixImages matrix_{};
  ODNumberFormatter formatter_{ODNumberFormatter::NumberStyle::none};
};

class ODBringToSizeBatchController : public ODPositionMatrixBatchController {
 public:
  static constexpr const char* kClassName = "ODBringToSizeBatchController";
  static constexpr const char* kNibName = "ODBringToSizeBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 19;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  /// The view's set-up: the formatter's range, and the anchor cell from the stored
  /// "xPosition" and "yPosition" (8 - 3 y - x).
  void awakeFromNib();
  std::int64_t position() const { return position_; }
  /// Stores the anchor cell, draws the matrix for it and stores "xPosition" 2 - cell
  /// mod 3 and "yPosition" 2 - cell / 3 through the key paths.
  void setPosition(std::int64_t cell);
  PropertyValue valueForKeyPath(const std::string& keyPath) const override;
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;

 private:
  std::int64_t position_ = 8;
};

class ODCanvasSizeBatchController : public ODPositionMatrixBatchController {
 public:
  static constexpr const char* kClassName = "ODCanvasSizeBatchController";
  static constexpr const char* kNibName = "ODCanvasSizeBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 46;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  void awakeFromNib();
  /// The matrix for "properties.position"; a value outside 0 to 8 changes nothing.
  void redrawPositionMatrix();
  void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) override;
};

class ODScaleToSizeWithCropBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODScaleToSizeWithCropBatchController";
  static constexpr const char* kNibName = "ODScaleToSizeWithCropBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 71;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);

  ODNumberFormatter& formatter() { return formatter_; }
  void awakeFromNib();

 private:
  ODNumberFormatter formatter_{ODNumberFormatter::NumberStyle::none};
};

class ODScaleToHDWithCropBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODScaleToHDWithCropBatchController";
  static constexpr const char* kNibName = "ODScaleToHDWithCropBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 95;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

class ODScaleToUHDWithCropBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODScaleToUHDWithCropBatchController";
  static constexpr const char* kNibName = "ODScaleToUHDWithCropBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 96;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

class ODMakeSquareBatchController : public ODBatchController {
 public:
  static constexpr const char* kClassName = "ODMakeSquareBatchController";
  static constexpr const char* kNibName = "ODMakeSquareBatch";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 58;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

}  // namespace od
